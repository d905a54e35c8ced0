#include "app/Menus.h"

#include "app/Commands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kv {
namespace {

struct PopupSpec {
    const char* english;
    const char* chinese;
    std::initializer_list<MenuEntry> entries;
};

const PopupSpec kFile{"File",
                      "文件",
                      {{cmd::FileOpen, "Open...", "打开..."},
                       {cmd::TableBrowser, "Browse Tables...", "浏览数据表..."},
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
                        {cmd::ToolsExitNote, "Exit Note/Track", "退出 笔记/轨迹"}}};

const PopupSpec kHelp{
    "Help",
    "帮助",
    {{cmd::HelpAbout, "About", "关于"}, {0, nullptr, nullptr}, {cmd::HelpHelp, "Help", "帮助"}}};

// Pop-up menu resources with the entries later windows show (English resource captions).
const std::map<int, std::vector<MenuEntry>>& popupResources() {
    static const std::map<int, std::vector<MenuEntry>> r{
        {cmd::MenuItemPlain,
         {{40113, "View Information", "查阅信息"},
          {40114, "Add Information to ViewBaord", "添加信息到阅读板"}}},
        {cmd::MenuMap,
         {{40092, "Zoom In", "下层地图"},
          {40093, "Zoom Out", "上层地图"},
          {0, nullptr, nullptr},
          {40095, "Display Map/Image", "显示地图"},
          {40135, "Display Area Name", "显示地名"},
          {40116, "Display Item", "显示目标"},
          {0, nullptr, nullptr},
          {40107, "Get Image Pixel Data", "获取像素数据"},
          {40126, "Image 3D Study", "图像 三维显示"},
          {40151, "Image Shaded Relief (On/Off)", "图像 阴影渲染 (开/关)"},
          {40128, "Line's Profile", "图线处 剖面"},
          {0, nullptr, nullptr},
          {40110, "Open temporary MemoBoard", "打开信息阅读板"},
          {0, nullptr, nullptr},
          {40124, "Image Filter", "图像过滤显示"},
          {40125, "Image Filter Off", "关闭图像过滤显示"}}},
        {cmd::MenuItemPhoto,
         {{40102, "View Information", "查阅信息"},
          {40101, "View Photograph", "查阅图片"},
          {40109, "Add to temporary MemoBoard", "添加信息到阅读板"}}},
        {cmd::MenuJumpTo, {{40122, "View Detail", "跳 转 "}, {40123, "Ignore", "忽略"}}},
        // Entries of the profile and 3D windows' menus arrive with those windows.
        {cmd::Menu178, {}},
        {cmd::Menu180, {}},
        {cmd::Menu221, {}},
        {cmd::Menu222, {}},
    };
    return r;
}

} // namespace

const int kViewMenuIds[8] = {40111, 40029, 40136, 40033, 40120, 40104, 40105, 40115};
const int kToolsMenuIds[14] = {40152, 40150, 40137, 40138, 40139, 40142, 40140,
                               40141, 40143, 40144, 40146, 40145, 40147, 40148};

void MenuBar::build(QMenuBar* bar, int language, std::function<void(int)> onCommand) {
    bar->clear();
    actions_.clear();
    auto add = [&](const PopupSpec& spec) {
        QMenu* m = bar->addMenu(QString::fromUtf8(language ? spec.chinese : spec.english));
        for (const MenuEntry& e : spec.entries) {
            if (e.id == 0) {
                m->addSeparator();
                continue;
            }
            QAction* a = m->addAction(QString::fromUtf8(language ? e.chinese : e.english));
            a->setData(e.id);
            const int id = e.id;
            QObject::connect(a, &QAction::triggered, bar, [onCommand, id] { onCommand(id); });
            actions_[id] = a;
        }
        return m;
    };
    add(kFile);
    view_ = add(kView);
    tools_ = add(kTools);
    add(kHelp);
}

QAction* MenuBar::action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void MenuBar::setEnabled(int id, bool enabled) {
    if (QAction* a = action(id)) a->setEnabled(enabled);
}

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

QAction* PopupMenus::action(int resource, int id) const {
    QMenu* m = menu(resource);
    if (!m) return nullptr;
    for (QAction* a : m->actions())
        if (a->data().toInt() == id) return a;
    return nullptr;
}

} // namespace kv
