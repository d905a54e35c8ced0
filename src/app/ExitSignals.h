#pragma once

namespace kv {

class AccessG;

// SIGINT, SIGTERM and SIGHUP end the program the way File > Exit does: the frame closes its
// windows and removes its data sources, and the event loop ends. The signal only wakes the event
// loop; the exit itself runs there. Call once, after the frame exists.
void ExitOnSignals(AccessG& frame);

} // namespace kv
