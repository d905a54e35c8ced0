// The frame window `AccessG`: menu bar, toolbar strip, MDI client, the welcome window, the
// command dispatch and orderly shutdown.
#pragma once

#include "app/Menus.h"
#include "platform/ChildWindow.h"
#include "platform/FrameLink.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QTimer;

namespace kv {

class BackgroundWindow;
class ChildWindow;
class FrameStatus;
class ToolbarBase;

// The help page in the language asked for: beside the program (the build folder), else in the
// installed data folder found from the program's folder (<prefix>/share/korvane beside
// <prefix>/bin, whatever the prefix), else in the library folder (where the program then
// reports it missing).
QString FindHelpPage(const QString& programFolder, const QString& libraryFolder, bool chinese);

class AccessG : public QMainWindow, public FrameLink {
    Q_OBJECT
public:
    // Runs the frame's creation steps for the library folder `folder` (the folder that holds
    // KVLib/). The frame is not shown; the caller shows it maximised.
    explicit AccessG(const QString& folder, QWidget* parent = nullptr);
    ~AccessG() override;

    // The one frame of the process (nullptr before creation and after destruction).
    static AccessG* instance();

    // Command dispatch: the frame's own commands, everything else forwarded to the active child.
    void onCommand(int id, long long param = 0);
    // Queued command, as a posted message.
    void postCommand(int id, long long param = 0);
    void onTimer(int id);

    // Children.
    QMdiSubWindow* addChild(ChildWindow* child);
    ChildWindow* activeChild() const;
    int childCount() const;
    void closeAllChildren();

    // Everything the frame's destruction does; runs once whichever way the program ends. A
    // connected GPS receiver is disconnected (its reader joined, its port closed) first.
    void shutdown();

    QMdiArea* mdi() const { return mdi_; }
    // The status bar's texts as shown (those of the active child).
    StatusTexts statusTexts() const;
    ToolbarBase* toolbar() const { return toolbar_; }
    MenuBar& menus() { return menus_; }
    PopupMenus* popups() const { return popups_.get(); }
    BackgroundWindow* welcome() const;
    const QString& folder() const { return folder_; }
    QString helpPath() const { return helpPath_; }
    bool timerActive(int id) const;
    // The Window menu's list of open windows, as it is about to be shown.
    void fillWindowMenu();

    // File > Open library: closes the open windows (each asked first), removes this library's
    // data sources, registers those of `folder` (the folder that holds KVLib/) and shows its
    // welcome window; the language stays as it started. 0, or -1 when the folder holds no
    // library, a window stays open, or the new data sources cannot be registered.
    int openLibrary(const QString& folder);
    void chooseLibrary(); // the folder chooser, then openLibrary
    // The libraries opened lately, newest first (platform/Settings.h keeps them); the program
    // remembers the one it started on and each one File > Open library opens.
    static QStringList recentLibraries();
    void rememberLibrary(const QString& folder);
    // Start-up failed (the library data sources could not be created): the frame closes and
    // the program ends with a non-zero status.
    bool startupFailed() const { return startupFailed_; }
    // Help > Help: the desktop's browser, or the program's own window when none takes the page.
    void showHelp();
    QTextBrowser* helpWindow() const { return helpWindow_.data(); }

    // FrameLink: what the other windows ask of the frame.
    void setMenuEnabled(int id, bool enabled) override { menus_.setEnabled(id, enabled); }
    void setMenuCaption(int id, const QString& caption) override { menus_.setCaption(id, caption); }
    void grayViewAndTools() override;
    void refreshToolbar() override;
    void postFrameCommand(int id, long long param) override { postCommand(id, param); }
    QMenu* popupMenu(int resource) override { return popups_ ? popups_->menu(resource) : nullptr; }
    void startFrameTimer(int id, int ms, std::function<void()> tick) override;
    void stopFrameTimer(int id) override;

    // Commands the frame owns whose windows live in other modules (photograph 1300, 3D 1302,
    // profile 9022, table browser 40041, plug-ins 40150 and 40137 (called only while a plug-in
    // is loaded), GPS 40152) register their handler here.
    // A frame-owned command without a handler is ignored, never forwarded.
    void setCommandHandler(int id, std::function<void(long long)> handler) {
        handlers_[id] = std::move(handler);
    }

    // Hook for the Open command once the catalogue exists: returns 0 or -1.
    using OpenHandler = std::function<int(AccessG&)>;
    void setOpenMapHandler(OpenHandler h) { openMapHandler_ = std::move(h); }
    // Open a map as the Open command does (the automatic Open cancelled, the welcome window
    // gone, open mode 0), with `open` in place of the hook: a map named at start.
    int openMapWith(const OpenHandler& open);

    // Hooks run at creation steps 10 and 11 and at destruction (connection slots, data sources).
    struct LibraryHooks {
        std::function<void()> resetConnections;
        std::function<int()> registerLibraries;
        std::function<void()> unregisterLibraries;
    };
    static void setLibraryHooks(LibraryHooks hooks);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent*) override;

private:
    int openMap();
    void placeChildren();
    void destroyWelcome();
    void startTimer(int id, int ms, bool singleShot);
    void stopTimer(int id);
    void showAbout();
    void activateRecent();
    int registerLibraries();
    void unregisterLibraries();
    void fillRecentMenu();

    QString folder_;
    QString helpPath_;
    ToolbarBase* toolbar_ = nullptr;
    FrameStatus* status_ = nullptr;
    QMdiArea* mdi_ = nullptr;
    QWidget* central_ = nullptr;
    // The user may close the welcome window by hand: these forget it when it goes.
    QPointer<BackgroundWindow> welcome_;
    QPointer<QMdiSubWindow> welcomeSub_;
    QPointer<QTextBrowser> helpWindow_;
    std::vector<QPointer<QMdiSubWindow>> recent_; // activation history, oldest first
    MenuBar menus_;
    std::unique_ptr<PopupMenus> popups_;
    std::map<int, QTimer*> timers_;
    std::map<int, std::function<void()>> timerTicks_; // timers other modules started
    OpenHandler openMapHandler_;
    std::map<int, std::function<void(long long)>> handlers_;
    bool librariesRegistered_ = false;
    bool startupFailed_ = false;
    bool shutDown_ = false;
};

} // namespace kv
