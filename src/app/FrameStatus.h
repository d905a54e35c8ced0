// The frame's status bar: the position under the pointer, the value there, the layer and the
// ground scale of the active map window. It follows whichever child is active and shows that
// child's texts (ChildWindow::statusTexts) as they change; a child without texts leaves it blank.
#pragma once

#include "platform/ChildWindow.h"

#include <QMetaObject>
#include <QPointer>
#include <array>

class QLabel;
class QMainWindow;

namespace kv {

class FrameStatus : public QObject {
    Q_OBJECT
public:
    // Puts the status bar with its four fields on `frame`.
    explicit FrameStatus(QMainWindow& frame);

    // Shows the texts of `child` from now on (nullptr: none).
    void follow(ChildWindow* child);
    // What the fields show now.
    StatusTexts shown() const;

private:
    void show(const StatusTexts& texts);

    std::array<QLabel*, 4> fields_{}; // position, value, layer, scale
    QPointer<ChildWindow> child_;
    QMetaObject::Connection connection_;
};

} // namespace kv
