// What windows in other modules may ask of the frame: its menus, its toolbar, posting a command
// to it, its pop-up menus, its timers. The frame installs itself; tests may install their own.
#pragma once

#include <QString>
#include <functional>

class QMenu;

namespace kv {

class FrameLink {
public:
    virtual ~FrameLink() = default;
    virtual void setMenuEnabled(int id, bool enabled) = 0;
    virtual void setMenuCaption(int id, const QString& caption) = 0;
    // Every View and Tools entry grayed (a non-map window became active).
    virtual void grayViewAndTools() = 0;
    // Command 1299 to the toolbar: reset when no window is open, repaint.
    virtual void refreshToolbar() = 0;
    virtual void postFrameCommand(int id, long long param = 0) = 0;
    virtual QMenu* popupMenu(int resource) = 0;
    // A repeating frame timer (GPS read requests, 313): `tick` runs on the user-interface
    // thread every `ms` milliseconds until the timer is stopped. Starting it again restarts it.
    virtual void startFrameTimer(int id, int ms, std::function<void()> tick) {
        (void)id, (void)ms, (void)tick;
    }
    virtual void stopFrameTimer(int id) { (void)id; }
};

FrameLink* Frame();                       // nullptr when there is no frame
FrameLink* SetFrameLink(FrameLink* link); // returns the previous one

} // namespace kv
