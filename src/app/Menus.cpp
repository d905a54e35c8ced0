/*
 * Builds the menus from static tables of MenuEntry, where an id of 0 marks a separator.
 * MenuBar::build clears the bar and turns each PopupSpec into a QMenu. Each action in it carries
 * its identifier as data, calls onCommand with that identifier and is recorded in actions_. The
 * Recent libraries submenu goes right after Open library. The lookup helpers use actions_, so they
 * see only the actions of the latest build and do nothing for an unknown identifier. PopupMenus
 * builds one QMenu without a parent for each pop-up resource when it is constructed, with English
 * captions only, and deletes them in its destructor.
 */
#include "app/Menus.h"

#include "platform/Commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace kv {
namespace {

// One top-level menu: its English and Chinese titles and its entries in display order.
struct PopupSpec {
    const char* english;
    const char* chinese;
    std::initializer_list<MenuEntry> entries;
};

const PopupSpec kFile{"File",
                      "文件",
                      {{cmd::FileOpen, "Open...", "打开..."},
                       {cmd::TableBrowser, "Browse Tables...", "浏览数据表..."},
                       {cmd::FileOpenLibrary, "Open library...", "打开资料库..."},
                       {0, nullptr, nullptr},
                       {cmd::FileCopy, "Copy", "拷贝"},
                       {cmd::FilePrint, "Print", "打印"},
                       {0, nullptr, nullptr},
                       {cmd::FileExit, "Exit", "退出"}}};

const PopupSpec kView{"View",
                      "查阅",
                      {{cmd::ViewHome, "Back to Home", "返回起点"},
                       {cmd::ViewGoto, "Go To ...", "移至指定位置"},
                       {0, nullptr, nullptr},
                       {cmd::ViewMap, "Display Map/Image", "显示地图"},
                       {cmd::ViewAreaName, "Display Area Name", "显示地名"},
                       {cmd::ViewItem, "Display Item", "显示目标"},
                       {0, nullptr, nullptr},
                       {cmd::ViewPixel, "Get Image Pixel Data", "获取像素数据"},
                       {cmd::ViewItemNote, "Item Note", "目标注释"},
                       {0, nullptr, nullptr},
                       {cmd::ViewMemoBoard, "Open temporary MemoBoard", "打开信息阅读板"}}};

const PopupSpec kTools{"Tools",
                       "工具",
                       {{cmd::ToolsGps, "GPS Connection", "全球定位(GPS)设备连接"},
                        {0, nullptr, nullptr},
                        {cmd::ToolsOpenPlugin, "Open plug-in", "打开插入功能库 "},
                        {cmd::ToolsCallPlugin, "Call plug-in", "调用插入功能库 "},
                        {0, nullptr, nullptr},
                        {cmd::ToolsDistance, "Distance", "距离 "},
                        {cmd::ToolsArea, "Area", "面积 "},
                        {cmd::ToolsSurface, "Surface Capacity", "区域地表容积 "},
                        {cmd::ToolsRadius, "Area by Radius", "辐射面积 "},
                        {cmd::ToolsExitMeasure, "Exit Measurement", "退出测算 "},
                        {0, nullptr, nullptr},
                        {cmd::ToolsSetNote, "Set User Note", "设置用户笔记"},
                        {cmd::ToolsSetTrack, "Set User Track", "设置用户轨迹"},
                        {cmd::ToolsSaveNote, "Save Note/Track", "保存 笔记/轨迹"},
                        {cmd::ToolsSaveAs, "Save As ...", "另存为 ..."},
                        {cmd::ToolsOpenNote, "Open Note/Track File", "打开 笔记/轨迹 文件"},
                        {cmd::ToolsExportGpx, "Export GPX ...", "导出 GPX ..."},
                        {cmd::ToolsImportGpx, "Import GPX ...", "导入 GPX ..."},
                        {cmd::ToolsExitNote, "Exit Note/Track", "退出 笔记/轨迹"}}};

// Only two entries; build adds a separator after them.
const PopupSpec kWindow{
    "Window", "窗口", {{cmd::WindowCascade, "Cascade", "层叠"}, {cmd::WindowTile, "Tile", "平铺"}}};

// The usual desktop shortcuts, on entries where they clash with nothing the map window's own
// keys (arrows, pages, Home, + and -) do.
QKeySequence shortcutOf(int id) {
    // QKeySequence::Open, Copy and Print follow the platform's standard keys, while Exit, Go To
    // and Help are fixed to Ctrl+Q, Ctrl+G and F1. Any other identifier gets an empty sequence,
    // which leaves its action without a shortcut.
    switch (id) {
    case cmd::FileOpen:
        return QKeySequence::Open;
    case cmd::FileCopy:
        return QKeySequence::Copy;
    case cmd::FilePrint:
        return QKeySequence::Print;
    case cmd::FileExit:
        return QKeySequence(Qt::CTRL | Qt::Key_Q);
    case cmd::ViewGoto:
        return QKeySequence(Qt::CTRL | Qt::Key_G);
    case cmd::HelpHelp:
        return QKeySequence(Qt::Key_F1);
    default:
        return {};
    }
}

// A pop-up's title with its access letter: "&File", "文件(&F)".
QString titleWithAccessLetter(const PopupSpec& spec, int language) {
    // English puts '&' before the first letter. Chinese adds the English first letter as a
    // bracketed access key: "Window" in language 1 gives "窗口(&W)".
    const QString english = QString::fromUtf8(spec.english);
    if (!language) return u'&' + english;
    return QString::fromUtf8(spec.chinese) + QStringLiteral("(&") + english.left(1) + u')';
}

const PopupSpec kHelp{
    "Help",
    "帮助",
    {{cmd::HelpAbout, "About", "关于"}, {0, nullptr, nullptr}, {cmd::HelpHelp, "Help", "帮助"}}};

// Pop-up menu resources with the entries later windows show (English resource captions).
const std::map<int, std::vector<MenuEntry>>& popupResources() {
    // Keyed by pop-up resource number. std::map keeps the keys sorted, and PopupMenus builds the
    // menus in that order.
    static const std::map<int, std::vector<MenuEntry>> r{
        {cmd::MenuItemPlain,
         {{cmd::ItemInformation, "View Information", "查阅信息"},
          {cmd::ItemAddToBoard, "Add Information to ViewBaord", "添加信息到阅读板"}}},
        {cmd::MenuMap,
         {{cmd::MapZoomIn, "Zoom In", "下层地图"},
          {cmd::MapZoomOut, "Zoom Out", "上层地图"},
          {0, nullptr, nullptr},
          {cmd::MapDisplay, "Display Map/Image", "显示地图"},
          {cmd::MapAreaName, "Display Area Name", "显示地名"},
          {cmd::MapItem, "Display Item", "显示目标"},
          {0, nullptr, nullptr},
          {cmd::MapPixel, "Get Image Pixel Data", "获取像素数据"},
          {cmd::Map3D, "Image 3D Study", "图像 三维显示"},
          {cmd::MapRelief, "Image Shaded Relief (On/Off)", "图像 阴影渲染 (开/关)"},
          {cmd::MapProfile, "Line's Profile", "图线处 剖面"},
          {0, nullptr, nullptr},
          {cmd::MapMemoBoard, "Open temporary MemoBoard", "打开信息阅读板"},
          {0, nullptr, nullptr},
          {cmd::MapFilterOn, "Image Filter", "图像过滤显示"},
          {cmd::MapFilterOff, "Image Filter Off", "关闭图像过滤显示"}}},
        {cmd::MenuItemPhoto,
         {{cmd::PhotoItemInformation, "View Information", "查阅信息"},
          {cmd::PhotoItemPhotograph, "View Photograph", "查阅图片"},
          {cmd::PhotoItemAddToBoard, "Add to temporary MemoBoard", "添加信息到阅读板"}}},
        {cmd::MenuJumpTo,
         {{cmd::JumpToDetail, "View Detail", "跳 转 "}, {cmd::JumpToIgnore, "Ignore", "忽略"}}},
        // Entries of the profile and 3D windows' menus arrive with those windows.
        {cmd::StudyMenus[0], {}},
        {cmd::StudyMenus[1], {}},
        {cmd::StudyMenus[2], {}},
        {cmd::StudyMenus[3], {}},
    };
    return r;
}

} // namespace

// These hold each non-separator entry of kView and kTools, 8 and 16 of them. An entry added to
// either menu therefore needs the matching array grown here and in the header.
const int kViewMenuIds[8] = {cmd::ViewHome,  cmd::ViewGoto,     cmd::ViewAreaName,
                             cmd::ViewMap,   cmd::ViewItem,     cmd::ViewItemNote,
                             cmd::ViewPixel, cmd::ViewMemoBoard};
const int kToolsMenuIds[16] = {
    cmd::ToolsGps,      cmd::ToolsOpenPlugin, cmd::ToolsCallPlugin, cmd::ToolsDistance,
    cmd::ToolsArea,     cmd::ToolsSurface,    cmd::ToolsRadius,     cmd::ToolsExitMeasure,
    cmd::ToolsSetNote,  cmd::ToolsSetTrack,   cmd::ToolsSaveNote,   cmd::ToolsSaveAs,
    cmd::ToolsOpenNote, cmd::ToolsExportGpx,  cmd::ToolsImportGpx,  cmd::ToolsExitNote};

void MenuBar::build(QMenuBar* bar, int language, std::function<void(int)> onCommand) {
    // actions_ is emptied along with the bar, so a lookup never reaches an action from an earlier
    // build.
    bar->clear();
    actions_.clear();
    // The lambda captures by reference: it fills actions_ through this and reads language. It
    // returns the new menu so that callers can keep the ones they need.
    auto add = [&](const PopupSpec& spec) {
        QMenu* m = bar->addMenu(titleWithAccessLetter(spec, language));
        for (const MenuEntry& e : spec.entries) {
            if (e.id == 0) {
                m->addSeparator();
                continue;
            }
            QAction* a = m->addAction(QString::fromUtf8(language ? e.chinese : e.english));
            a->setData(e.id);
            a->setShortcut(shortcutOf(e.id));
            const int id = e.id;
            // The connection uses bar as its context, so it ends when the bar is destroyed. The
            // identifier is captured by value, so each action reports its own id.
            QObject::connect(a, &QAction::triggered, bar, [onCommand, id] { onCommand(id); });
            // If two entries shared an identifier, the later one would overwrite the earlier here,
            // and only it would be reachable through action().
            actions_[id] = a;
        }
        return m;
    };
    QMenu* file = add(kFile);
    // Recent libraries, below Open library.
    recent_ = new QMenu(QString::fromUtf8(language ? "最近的资料库" : "Recent libraries"), file);
    const QList<QAction*> fileEntries = file->actions();
    // indexOf finds Open library among the File actions (index 2), and value(3) returns the
    // separator that follows it; insertMenu places the submenu just before that separator. If Open
    // library were absent, indexOf would give -1 and value(0) the first action, so the submenu
    // would land at the top.
    file->insertMenu(fileEntries.value(fileEntries.indexOf(action(cmd::FileOpenLibrary)) + 1),
                     recent_);
    view_ = add(kView);
    tools_ = add(kTools);
    window_ = add(kWindow);
    window_->addSeparator();
    add(kHelp);
}

QAction* MenuBar::action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void MenuBar::setEnabled(int id, bool enabled) {
    if (QAction* a = action(id)) a->setEnabled(enabled);
}

// An unknown identifier reads as disabled.
bool MenuBar::isEnabled(int id) const {
    QAction* a = action(id);
    return a && a->isEnabled();
}

void MenuBar::setCaption(int id, const QString& caption) {
    if (QAction* a = action(id)) a->setText(caption);
}

QString MenuBar::caption(int id) const {
    QAction* a = action(id);
    return a ? a->text() : QString();
}

// The QObject argument is not used. The menus have no Qt parent, which is why the destructor
// deletes them. Each menu's object name is its resource number written in decimal, and its
// captions are English whatever the language.
PopupMenus::PopupMenus(QObject*) {
    for (const auto& [resource, entries] : popupResources()) {
        auto* m = new QMenu;
        m->setObjectName(QString::number(resource));
        for (const MenuEntry& e : entries) {
            if (e.id == 0) {
                m->addSeparator();
                continue;
            }
            m->addAction(QString::fromUtf8(e.english))->setData(e.id);
        }
        menus_[resource] = m;
    }
}

PopupMenus::~PopupMenus() {
    for (auto& [resource, m] : menus_)
        delete m;
}

QMenu* PopupMenus::menu(int resource) const {
    auto it = menus_.find(resource);
    return it == menus_.end() ? nullptr : it->second;
}

// Scans the menu's actions one by one, comparing each action's data as an int. A separator carries
// no data and reads as 0, so a search for id 0 would return the first separator.
QAction* PopupMenus::action(int resource, int id) const {
    QMenu* m = menu(resource);
    if (!m) return nullptr;
    for (QAction* a : m->actions())
        if (a->data().toInt() == id) return a;
    return nullptr;
}

} // namespace kv
