// Where the frame window stands on the screen, between runs.
#pragma once

#include <QByteArray>

class QWidget;

namespace kv {

// Shows `frame` as the user left it: `layout` is what QWidget::saveGeometry gave at the end of
// the last run (platform/Settings.h keeps it). Without one, or with one Qt cannot use, the frame
// opens maximised over the primary screen (filling it itself, as there may be no window manager
// to maximise it).
void ShowFrame(QWidget& frame, const QByteArray& layout);

} // namespace kv
