// Korvane's windows need a display. Without one, Qt's own platform start-up would abort the
// process with a page about platform plug-ins; this check says it in one line instead.
#pragma once

#include <QString>
#include <functional>

namespace kv {

// Reads an environment variable; empty when it is not set.
using EnvironmentReader = std::function<QString(const char* name)>;

// The one-line reason this process cannot show a window, in English (`chinese` 0) or Chinese;
// empty when it can. Looks only at the environment: QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY. A platform other than X11 or Wayland (offscreen, vnc, ...) needs no display.
// A display that is named but cannot be reached is left to Qt.
QString MissingDisplayText(const EnvironmentReader& env, int chinese);

// For main, before the application object: when MissingDisplayText has a reason, prints it on
// standard error in the language of the library in `folder` and returns 1; otherwise 0.
int RefuseWithoutDisplay(const QString& folder);

} // namespace kv
