// The frame's menu bar (built at run time in the chosen language) and the pop-up menus.
#pragma once

#include <QString>
#include <functional>
#include <map>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

namespace kv {

struct MenuEntry {
    int id; // 0 = separator
    const char* english;
    const char* chinese;
};

// The menu bar of the frame: File, View, Tools, Window and Help, each title with its access
// letter; the Window menu's list of open windows follows its separator and is the frame's.
class MenuBar {
public:
    // Removes whatever `bar` holds and fills it in the given language (1 Chinese, 0 English).
    // Every entry sends its identifier to `onCommand`.
    void build(QMenuBar* bar, int language, std::function<void(int)> onCommand);

    QMenu* viewMenu() const { return view_; }
    QMenu* toolsMenu() const { return tools_; }
    QMenu* windowMenu() const { return window_; }
    QMenu* recentMenu() const { return recent_; } // File > Recent libraries, filled by the frame
    QAction* action(int id) const;                // nullptr for an unknown identifier

    void setEnabled(int id, bool enabled);
    bool isEnabled(int id) const;
    void setCaption(int id, const QString& caption);
    QString caption(int id) const;

private:
    QMenu* view_ = nullptr;
    QMenu* tools_ = nullptr;
    QMenu* window_ = nullptr;
    QMenu* recent_ = nullptr;
    std::map<int, QAction*> actions_;
};

// Identifiers of the View and Tools entries that are grayed while no map window is active.
extern const int kViewMenuIds[8];
extern const int kToolsMenuIds[16];

// The pop-up menus loaded once by the frame: 170, 145, 147, 171, 178, 180, 221, 222. Their entries
// carry English captions; windows re-caption them before showing in Chinese.
class PopupMenus {
public:
    explicit PopupMenus(QObject* owner);
    ~PopupMenus();
    QMenu* menu(int resource) const; // nullptr for an unknown resource
    // Finds an entry of a pop-up by its identifier.
    QAction* action(int resource, int id) const;

private:
    std::map<int, QMenu*> menus_;
};

} // namespace kv
