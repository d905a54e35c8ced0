/*
 * Shows the frame either with its saved geometry, unmaximised as restored, or maximised over the
 * primary screen.
 */
#include "app/FrameLayout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kv {

void ShowFrame(QWidget& frame, const QByteArray& layout) {
    if (!layout.isEmpty() && frame.restoreGeometry(layout)) {
        frame.show();
        return;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        frame.setGeometry(screen->availableGeometry());
    frame.showMaximized();
}

} // namespace kv
