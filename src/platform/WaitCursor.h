#pragma once

namespace kv {

// The hourglass around long operations: on = 0 shows it (saving the current cursor), on = 1
// restores the saved cursor. Calls nest.
void WaitCursor(int on);

// Scoped form.
struct WaitCursorScope {
    WaitCursorScope() { WaitCursor(0); }
    ~WaitCursorScope() { WaitCursor(1); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

} // namespace kv
