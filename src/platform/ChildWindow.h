// What every MDI child of the frame offers: commands, timers, and the close question.
#pragma once

#include <QCloseEvent>
#include <QWidget>

namespace kv {

class ChildWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // A command forwarded by the frame (menu, toolbar or another window).
    virtual void onCommand(int id, long long param = 0) { (void)id, (void)param; }
    virtual void onTimer(int id) { (void)id; }
    // Asked before the frame closes the window; every window of the program agrees.
    virtual bool queryEndSession() { return true; }
    // The window became the active MDI child.
    virtual void onActivated() {}
    // Window class name, as the frame and menus know it ("DrawDiagram", "BackgroundWindow" ...).
    virtual QString windowClass() const = 0;

protected:
    // A close request from the window's own close box (or Ctrl+F4) asks the same question the
    // frame asks at Exit, so a window counts itself out whichever way it is closed.
    void closeEvent(QCloseEvent* e) override { queryEndSession() ? e->accept() : e->ignore(); }
};

} // namespace kv
