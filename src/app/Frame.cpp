#include "app/Frame.h"

#include "app/FrameStatus.h"
#include "app/Icons.h"
#include "app/SysNameFile.h"
#include "app/Toolbar.h"
#include "app/Welcome.h"
#include "db/ConnectionLoss.h"
#include "geo/Gps.h"
#include "platform/AppGlobals.h"
#include "platform/ChildWindow.h"
#include "platform/Commands.h"
#include "platform/Launcher.h"
#include "platform/Messages.h"
#include "platform/QtTranslations.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace kv {
namespace {

AccessG* g_frame = nullptr;
AccessG::LibraryHooks g_hooks;

constexpr int kToolbarHeight = 43;

// The frame's client area: the toolbar strip on top, the MDI client below it.
class FrameClient : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize) onResize();
    }
};

} // namespace

AccessG* AccessG::instance() {
    return g_frame;
}

void AccessG::setLibraryHooks(LibraryHooks hooks) {
    g_hooks = std::move(hooks);
}

QString FindHelpPage(const QString& programFolder, const QString& libraryFolder, bool chinese) {
    const QString page = chinese ? QStringLiteral("HelpCN.html") : QStringLiteral("Help.html");
    const QDir program(programFolder);
    for (const QString& candidate :
         {program.filePath(page),
          QDir::cleanPath(program.filePath(QStringLiteral(KORVANE_DATA_RELDIR "/") + page))}) {
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return QDir(libraryFolder).filePath(page);
}

AccessG::AccessG(const QString& folder, QWidget* parent)
    : QMainWindow(parent), folder_(QDir(folder).absolutePath()) {
    g_frame = this;
    SetFrameLink(this);
    setObjectName(QStringLiteral("AccessG"));
    setWindowTitle(QStringLiteral("Korvane"));
    // The installed icon theme's (sharp at every size and screen scale), else the drawn one.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("korvane"),
                                   QIcon(QPixmap::fromImage(ProgramIcon()))));
    AppGlobals& g = G();

    // 2. System-name file and language.
    ReadSysNameFile(folder_, g.SysName);
    g.LanguageFlag = g.SysName[11].startsWith(QLatin1Char('C')) ? 1 : 0;
    if (!UseQtTranslation(g.LanguageFlag))
        std::fprintf(stderr, "korvane: Qt's Chinese texts are not in %s (qt6-translations-l10n)\n",
                     qPrintable(QtTranslationFolder()));

    // 3. Help page.
    helpPath_ = FindHelpPage(QCoreApplication::applicationDirPath(), folder_, g.LanguageFlag == 1);

    // 4. Toolbar flags and window count.
    g.ToolbarEnabled.fill(0);
    g.ToolbarEnabled[ButtonOpen] = 1;
    g.OpenWindowCount = 0;

    // 5, 6. Toolbar strip and MDI client, placed by resizeEvent.
    auto* client = new FrameClient(this);
    client->onResize = [this] { placeChildren(); };
    central_ = client;
    setCentralWidget(central_);
    toolbar_ = new ToolbarBase(central_);
    toolbar_->setPoster([this](int id) { postCommand(id); });
    mdi_ = new QMdiArea(central_);
    mdi_->setObjectName(QStringLiteral("MDICLIENT"));
    mdi_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    mdi_->setBackground(QBrush(QColor(128, 128, 128)));
    mdi_->viewport()->installEventFilter(this);
    status_ = new FrameStatus(*this);
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        auto* child = sub ? qobject_cast<ChildWindow*>(sub->widget()) : nullptr;
        // The status bar follows the active window (and goes blank with none).
        if (!sub || child) status_->follow(child);
        if (!child) return;
        // Only a map window keeps the View and Tools entries alive.
        if (child->windowClass() != QLatin1String("DrawDiagram")) grayViewAndTools();
        child->onActivated();
    });

    // 7. Welcome window; its slide timer starts with it.
    welcome_ = new BackgroundWindow(folder_);
    welcomeSub_ = addChild(welcome_);
    welcomeSub_->resize(600, 300);

    // 8, 9. Pop-up menus and the menu bar in the chosen language.
    popups_ = std::make_unique<PopupMenus>(this);
    menus_.build(menuBar(), g.LanguageFlag, [this](int id) { onCommand(id); });
    connect(menus_.windowMenu(), &QMenu::aboutToShow, this, [this] { fillWindowMenu(); });
    fillRecentMenu();

    // 10, 11. Connection slots and library data sources.
    if (registerLibraries() < 0) {
        startupFailed_ = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }

    // 12. Caption.
    setWindowTitle(Tx("Welcome to ", "欢迎你使用 ") + g.SysName[1] + QStringLiteral(" -> ") +
                   g.SysName[0]);

    // 13. Automatic Open after 30 seconds.
    startTimer(cmd::TimerAutoOpen, 30000, true);
    g.AutoOpenPending = 1;

    // 14. No map window yet.
    grayViewAndTools();
    resize(1024, 768);
}

int AccessG::registerLibraries() {
    if (g_hooks.resetConnections) g_hooks.resetConnections();
    if (!g_hooks.registerLibraries) return 0;
    if (g_hooks.registerLibraries() < 0) return -1;
    librariesRegistered_ = true;
    return 0;
}

void AccessG::unregisterLibraries() {
    if (librariesRegistered_ && g_hooks.unregisterLibraries) g_hooks.unregisterLibraries();
    librariesRegistered_ = false;
}

StatusTexts AccessG::statusTexts() const {
    return status_->shown();
}

BackgroundWindow* AccessG::welcome() const {
    return welcome_.data();
}

AccessG::~AccessG() {
    shutdown();
    if (g_frame == this) g_frame = nullptr;
    if (Frame() == this) SetFrameLink(nullptr);
}

void AccessG::grayViewAndTools() {
    for (int id : kViewMenuIds)
        menus_.setEnabled(id, false);
    for (int id : kToolsMenuIds)
        menus_.setEnabled(id, false);
}

void AccessG::refreshToolbar() {
    toolbar_->onCommand(cmd::ToolbarRefresh);
}

void AccessG::startTimer(int id, int ms, bool singleShot) {
    QTimer*& t = timers_[id];
    if (!t) {
        t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this, id] { onTimer(id); });
    }
    t->setSingleShot(singleShot);
    t->start(ms);
}

void AccessG::stopTimer(int id) {
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
}

bool AccessG::timerActive(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

bool AccessG::eventFilter(QObject* watched, QEvent* e) {
    // The activation history as it was before a window closes: closing moves the client's own
    // choice of the next window (the oldest one) into the history.
    if (e->type() == QEvent::Close && qobject_cast<QMdiSubWindow*>(watched)) {
        recent_.clear();
        for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::ActivationHistoryOrder))
            if (sub != watched) recent_.push_back(sub);
    }
    if (watched == mdi_->viewport() && e->type() == QEvent::Resize && welcomeSub_) {
        // The welcome window stays centred in the MDI client at 600 x 300.
        const QSize client = mdi_->viewport()->size();
        welcomeSub_->setGeometry(client.width() / 2 - 300, client.height() / 2 - 150, 600, 300);
    }
    return QMainWindow::eventFilter(watched, e);
}

void AccessG::placeChildren() {
    const int w = central_->width(), h = central_->height();
    toolbar_->setGeometry(0, 0, w, kToolbarHeight);
    mdi_->setGeometry(0, kToolbarHeight + 1, w, std::max(0, h - kToolbarHeight));
}

QMdiSubWindow* AccessG::addChild(ChildWindow* child) {
    QMdiSubWindow* sub = mdi_->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->installEventFilter(this);
    // After a window closes, the one the user was in before it takes over.
    connect(sub, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, [this] { activateRecent(); }); });
    sub->setWindowTitle(child->windowTitle());
    sub->show();
    mdi_->setActiveSubWindow(sub);
    return sub;
}

void AccessG::fillWindowMenu() {
    QMenu* menu = menus_.windowMenu();
    // Everything after the separator is the list of the open windows, made anew each time.
    const QList<QAction*> actions = menu->actions();
    bool list = false;
    for (QAction* a : actions) {
        if (list) {
            menu->removeAction(a);
            delete a;
        }
        list = list || a->isSeparator();
    }
    int n = 0;
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        ++n;
        const QString number =
            n < 10 ? QStringLiteral("&%1 ").arg(n) : QStringLiteral("%1 ").arg(n);
        QAction* a = menu->addAction(number + sub->windowTitle());
        a->setCheckable(true);
        a->setChecked(sub == mdi_->activeSubWindow());
        QPointer<QMdiSubWindow> target(sub);
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            mdi_->setActiveSubWindow(target);
        });
    }
}

void AccessG::activateRecent() {
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
        QMdiSubWindow* sub = *it;
        if (!sub || !sub->isVisible() || sub->isMinimized()) continue;
        if (mdi_->activeSubWindow() != sub) mdi_->setActiveSubWindow(sub);
        break;
    }
    recent_.clear();
}

ChildWindow* AccessG::activeChild() const {
    QMdiSubWindow* sub = mdi_->currentSubWindow();
    if (!sub) sub = mdi_->activeSubWindow();
    return sub ? qobject_cast<ChildWindow*>(sub->widget()) : nullptr;
}

int AccessG::childCount() const {
    return int(mdi_->subWindowList().size());
}

void AccessG::closeAllChildren() {
    // Ask each child in turn, as long as the client reports one; a child that refuses stays.
    QList<QMdiSubWindow*> subs = mdi_->subWindowList();
    for (QMdiSubWindow* sub : subs) {
        auto* child = qobject_cast<ChildWindow*>(sub->widget());
        if (child && !child->queryEndSession()) continue;
        if (sub == welcomeSub_) welcomeSub_ = nullptr, welcome_ = nullptr;
        mdi_->removeSubWindow(sub);
        delete sub;
    }
}

void AccessG::destroyWelcome() {
    if (!welcomeSub_) return;
    QMdiSubWindow* sub = welcomeSub_;
    welcomeSub_ = nullptr;
    welcome_ = nullptr;
    mdi_->removeSubWindow(sub);
    delete sub;
}

void AccessG::postCommand(int id, long long param) {
    QPointer<AccessG> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, id, param] {
            if (self) self->onCommand(id, param);
        },
        Qt::QueuedConnection);
}

void AccessG::showHelp() {
    if (OpenWithSystem(helpPath_) == 0) return;
    // No desktop program took the page: show it in a window of our own.
    if (!QFileInfo::exists(helpPath_)) {
        ShowMessage(Tx("Error message", "错误"),
                    Tx("The help page cannot be found:\n", "找不到帮助页面:\n") +
                        QDir::toNativeSeparators(helpPath_));
        return;
    }
    if (!helpWindow_) {
        helpWindow_ = new QTextBrowser(this);
        helpWindow_->setWindowFlag(Qt::Window);
        helpWindow_->setAttribute(Qt::WA_DeleteOnClose);
        helpWindow_->setOpenExternalLinks(true);
        helpWindow_->setWindowTitle(Tx("Help", "帮助"));
        helpWindow_->resize(760, 640);
    }
    helpWindow_->setSource(QUrl::fromLocalFile(helpPath_));
    helpWindow_->show();
    helpWindow_->raise();
    helpWindow_->activateWindow();
}

void AccessG::onTimer(int id) {
    switch (id) {
    case cmd::TimerAutoOpen:
        if (G().AutoOpenPending != 1) return; // fired already, or an Open came first
        // Never on top of a modal dialog the user is in: try again once it has closed.
        if (QApplication::activeModalWidget()) {
            startTimer(cmd::TimerAutoOpen, 500, true);
            return;
        }
        G().AutoOpenPending = 0;
        stopTimer(cmd::TimerAutoOpen);
        onCommand(cmd::ToolOpen);
        break;
    default:
        if (auto it = timerTicks_.find(id); it != timerTicks_.end() && it->second) it->second();
        break;
    }
}

void AccessG::startFrameTimer(int id, int ms, std::function<void()> tick) {
    timerTicks_[id] = std::move(tick);
    startTimer(id, ms, false);
}

void AccessG::stopFrameTimer(int id) {
    stopTimer(id);
    timerTicks_.erase(id);
}

int AccessG::openMap() {
    return openMapWith(openMapHandler_);
}

int AccessG::openMapWith(const OpenHandler& open) {
    AppGlobals& g = G();
    if (g.AutoOpenPending == 1) {
        g.AutoOpenPending = 0;
        stopTimer(cmd::TimerAutoOpen);
    }
    destroyWelcome();
    g.OpenMode = 0;
    return open ? open(*this) : 0;
}

void AccessG::showAbout() {
    ShowMessage(Tx("About", "关于"), Tx("Korvane %1\nMap and diagram library browser\n2026\n"
                                        "Made by the Korvane team\nhttps://korvane.example.org",
                                        "Korvane %1\n地图与图表资料库浏览器\n2026\n"
                                        "Korvane 开发组\nhttps://korvane.example.org")
                                         .arg(QCoreApplication::applicationVersion()));
}

void AccessG::onCommand(int id, long long param) {
    ConnectionLossScope action;
    id &= 0xFFFF;
    switch (id) {
    case cmd::ToolOpen:
    case cmd::FileOpen:
        openMap();
        return;
    case cmd::FileExit:
        closeAllChildren();
        close();
        QCoreApplication::quit();
        return;
    case cmd::HelpAbout:
        showAbout();
        return;
    case cmd::FileOpenLibrary:
        chooseLibrary();
        return;
    case cmd::WindowCascade:
        mdi_->cascadeSubWindows();
        return;
    case cmd::WindowTile:
        mdi_->tileSubWindows();
        return;
    case cmd::HelpHelp:
        showHelp();
        return;
    case cmd::ToolsCallPlugin:
        if (!G().PlugInLib) {
            ShowMessage(Tx("Error Message", "错误"),
                        Tx("No plug-in is open: open one first (Tools, Open plug-in)",
                           "尚未打开插入功能库: 请先用 工具 - 打开插入功能库"));
            return;
        }
        [[fallthrough]];
    case cmd::OpenPhotograph:
    case cmd::TableBrowser:
    case cmd::Open3D:
    case cmd::OpenProfile:
    case cmd::ToolsOpenPlugin:
    case cmd::ToolsGps: {
        auto it = handlers_.find(id);
        if (it == handlers_.end() || !it->second) return;
        // The welcome window goes with the first photograph or table window too.
        if (id == cmd::OpenPhotograph || id == cmd::TableBrowser) destroyWelcome();
        // The user chose the table browser: the Open map dialog must not pop up over it.
        if (id == cmd::TableBrowser && G().AutoOpenPending == 1) {
            G().AutoOpenPending = 0;
            stopTimer(cmd::TimerAutoOpen);
        }
        it->second(param);
        return;
    }
    case cmd::FileCopy:
    case cmd::FilePrint: {
        // Copy and Print act on the active map, table or study; the welcome window has none.
        const ChildWindow* child = activeChild();
        if (!child || child->windowClass() == QLatin1String("BackgroundWindow")) {
            ShowMessage(Tx("Message", "消息"),
                        Tx("Copy and Print work on the active window: open a map or a table "
                           "first.",
                           "拷贝和打印作用于当前窗口: 请先打开地图或数据表。"));
            return;
        }
        break;
    }
    default:
        break;
    }
    if (ChildWindow* child = activeChild()) child->onCommand(id, param);
}

void AccessG::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // The layout the user left, for the next start (a frame never shown has none to keep).
    if (isVisible()) RememberFrameLayout(saveGeometry());
    Gps().disconnect();
    for (auto& [id, t] : timers_)
        t->stop();
    closeAllChildren();
    // A child that stayed goes with the frame's widgets, after this object is no frame any more.
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        disconnect(sub, &QObject::destroyed, this, nullptr);
    unregisterLibraries();
    popups_.reset();
}

void AccessG::closeEvent(QCloseEvent* e) {
    shutdown();
    e->accept();
}

} // namespace kv
