#pragma once

namespace kv {

// Connects the frame to the services of the other modules (data sources, import of Access
// libraries, the commands whose windows live elsewhere). Called once by the entry point before
// the frame is created.
void InstallStartupServices();

} // namespace kv
