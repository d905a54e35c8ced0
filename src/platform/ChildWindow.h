// What every MDI child of the frame offers: commands, timers, and the close question.
#pragma once

#include <QCloseEvent>
#include <QString>
#include <QWidget>

namespace kv {

// What the frame's status bar shows for the active window: the position under the pointer, the
// value there (with its unit), the layer shown and the ground scale. An empty text leaves its
// field blank.
struct StatusTexts {
    QString position, value, layer, scale;
    bool operator==(const StatusTexts&) const = default;
};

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
    // The status bar's texts for this window (none by default); statusChanged() says when they
    // change.
    virtual StatusTexts statusTexts() const { return {}; }

signals:
    void statusChanged();

protected:
    // A close request from the window's own close box (or Ctrl+F4) asks the same question the
    // frame asks at Exit, so a window counts itself out whichever way it is closed.
    void closeEvent(QCloseEvent* e) override { queryEndSession() ? e->accept() : e->ignore(); }
};

} // namespace kv
