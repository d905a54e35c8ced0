/*
 * Drives Qt's override-cursor stack; without a QApplication nothing happens, and a restore with no
 * override left is ignored.
 */
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QGuiApplication>

namespace kv {

void WaitCursor(int on) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (on == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace kv
