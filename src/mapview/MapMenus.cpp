// Menus, pop-up menus, display toggles, the overlay actions (hit test, found-area highlight,
// locating a Find result) and the command table of the map window.
#include "mapview/AreaNameDialog.h"
#include "mapview/MapWindow.h"

#include "db/OdbcStatement.h"
#include "db/SqlText.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/DialogRunner.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace kv {
namespace {

constexpr int kHighlightMs = 1600;

void setEntry(QMenu& menu, int id, const QString* caption, bool enabled) {
    for (QAction* a : menu.actions())
        if (a->data().toInt() == id) {
            if (caption) a->setText(*caption);
            a->setEnabled(enabled);
        }
}

QString mapCaption(int flag) {
    return flag == 1 ? Tx("Hide Map/Image", "隐藏地图") : Tx("Display Map/Image", "显示地图");
}
QString areaCaption(int flag) {
    return flag == 1 ? Tx("Hide Area Name", "隐藏地名") : Tx("Display Area Name", "显示地名");
}
QString itemCaption(int flag) {
    return flag == 1 ? Tx("Hide Item", "隐藏目标") : Tx("Display Item", "显示目标");
}
QString pixelCaption(int flag) {
    return flag == 1 ? Tx("Get Image Pixel Data Off", "获取像素数据 终止")
                     : Tx("Get Image Pixel Data", "获取像素数据");
}

// The selection as the shared go-to texts carry it: name, key and kind letter; never pending.
void mirrorSelection(const SelectionState& s) {
    GoToRequest& g = G().GoTo;
    g.Pending = QStringLiteral("0");
    g.Layer = s.Name, g.Row = s.Key, g.Column = s.Letter;
}

} // namespace

// ---- conditions ---------------------------------------------------------------------------

bool DrawDiagram::geoLayer() const {
    return HasLayerReference(rec_->Geo, rec_->Layer);
}

bool DrawDiagram::pixelLayer() const {
    return LayerCarriesData(rec_->Coding, rec_->Layer);
}

bool DrawDiagram::toolActive() const {
    const int t = rec_->ToolCode;
    return geoLayer() && (t == 300 || t == 310 || t == 315 || t == 320 || t == 325 || t == 326);
}

bool DrawDiagram::plugInPixelStudy() const {
    return G().PlugInLib != nullptr && rec_->PlugInPixelStudy;
}

bool DrawDiagram::memoBoardHasEntries() const {
    for (int e : rec_->MemoBoard)
        if (e != -1) return true;
    return false;
}

int DrawDiagram::itemsPresent(bool message) const {
    const int n = rec_->Overlay->itemCount();
    if (n == 0 && message)
        ShowMessage(Tx("Message", "注 意"),
                    Tx("No vector graphic items available in current window",
                       "当 前 视 窗 内 没 有 标 识 符 可 显 示"));
    return n;
}

GeoView DrawDiagram::geoView() const {
    const MapRecord& r = *rec_;
    GeoView v;
    v.ref = &r.Geo;
    v.layer = r.Layer;
    v.firstRow = r.FirstRow[size_t(r.Layer)];
    v.firstColumn = r.FirstColumn[size_t(r.Layer)];
    return v;
}

const PictureTileSource& DrawDiagram::pictures() const {
    return *pictures_;
}

ValueView DrawDiagram::valueView() const {
    const MapRecord& r = *rec_;
    ValueView v;
    v.coding = &r.Coding;
    v.list = r.ImportList.get();
    v.dataTiles = &r.MaskTiles;
    v.pictures = pictures_.get();
    v.geometry.clientRight = buffer_.width() - 1;
    v.geometry.clientBottom = buffer_.height() - 1;
    v.geometry.firstRow = r.FirstRow[size_t(r.Layer)];
    v.geometry.firstColumn = r.FirstColumn[size_t(r.Layer)];
    return v;
}

// ---- overlays -----------------------------------------------------------------------------

int DrawDiagram::hitTest(int x, int y, bool restrict, int column, int row) {
    const MapRecord& r = *rec_;
    const OverlayView view{r.FirstRow[size_t(r.Layer)], r.FirstColumn[size_t(r.Layer)]};
    const int i = HitTest(*r.Overlay, view, x, y, restrict, column, row, Selection());
    mirrorSelection(Selection());
    return i;
}

void DrawDiagram::toggleItems() {
    MapRecord& r = *rec_;
    r.ItemDisplay = r.ItemDisplay == 1 ? 0 : 1;
    if (FrameLink* f = Frame()) f->setMenuCaption(40120, itemCaption(r.ItemDisplay));
    r.Reason = FullReload;
    repaintNow();
}

void DrawDiagram::toggleAreaNames() {
    MapRecord& r = *rec_;
    if (r.AreaNames.Display == 1) {
        r.AreaNames.Display = 0;
    } else if (RunAreaNameDialog(r.AreaNames, this)) {
        r.AreaNames.Display = 1;
    }
    if (FrameLink* f = Frame()) f->setMenuCaption(40136, areaCaption(r.AreaNames.Display));
    r.Reason = FullReload;
    repaintNow();
}

void DrawDiagram::toggleItemNote() {
    MapRecord& r = *rec_;
    r.ItemNoteDisplay = r.ItemNoteDisplay == 1 ? 0 : 1;
    if (itemsPresent(true) > 0) repaintNow();
}

bool DrawDiagram::highlightTimerActive() const {
    return highlightTimer_->isActive();
}

void DrawDiagram::highlightArea(const QString& name) {
    MapRecord& r = *rec_;
    for (AreaNameEntry& e : r.Overlay->Areas) {
        if (!e.InUse || e.Name != name) continue;
        e.Highlight = 1;
        highlightTimer_->start(kHighlightMs);
        if (!buffer_.isNull()) {
            Canvas c(buffer_);
            DrawHighlightedArea(
                c, e, OverlayView{r.FirstRow[size_t(r.Layer)], r.FirstColumn[size_t(r.Layer)]});
            update();
        }
        return;
    }
}

int DrawDiagram::locateFindResult() {
    MapRecord& r = *rec_;
    const GoToRequest request = G().GoTo;
    const QString name = request.Layer;
    const QString kind = request.Row;
    const bool area = kind == QLatin1String("G");
    const bool object = kind == QLatin1String("S");
    if (!area && !object) return -1; // notes and tracks are located by their own tool
    const int slot = area ? SlotDiagram : SlotItems; // the table
    const int conn = area ? SlotMap : SlotDiagram;   // the connection
    const ColumnArray& cols = r.Columns[size_t(slot)];
    const QString& table = r.TableName[size_t(slot)];
    OdbcHandles& h = r.Conn.Slots[size_t(conn)].handles;
    auto notFound = [](bool failed) {
        ShowMessage(failed ? Tx("Message", "错误") : Tx("Message", "消息"),
                    Tx("The target was not found", "没有找到目标"));
        return -1;
    };
    if (table.isEmpty() || cols[0].Name.isEmpty() || cols[1].Name.isEmpty() || !h.dbc)
        return notFound(true);
    QString key;
    {
        OdbcStatement st(h);
        const QString where = area ? cols[0].Name : cols[1].Name;
        const QString sql = QStringLiteral("SELECT ") + cols[0].Name + QLatin1Char(',') +
                            cols[1].Name + QStringLiteral(" FROM ") + table +
                            QStringLiteral(" WHERE ") + where + QLatin1Char('=') + SqlLiteral(name);
        if (!st.ok() || st.execute(sql) < 0) return notFound(true);
        st.bindText(1, 255);
        st.bindText(2, 255);
        const int got = st.fetch();
        if (got < 0) return notFound(true);
        if (got == 0) return notFound(false);
        key = area ? st.string(2) : st.string(1);
    }
    const TileKeyParts p = ParseTileKey(key);
    if (p.layer < 0 || p.layer >= kLayers || p.row < 0 || p.column < 0) return notFound(false);
    clearFocus();
    r.Layer = p.layer;
    r.FirstRow[size_t(p.layer)] = std::max(1, p.row - (r.VisibleRows - 1) / 2);
    r.FirstColumn[size_t(p.layer)] = std::max(1, p.column - (r.VisibleColumns - 1) / 2);
    r.FocusRow[size_t(p.layer)] = r.FocusColumn[size_t(p.layer)] = -1;
    {
        WaitCursorScope wait;
        reload(FullReload);
    }
    if (area) {
        highlightArea(name);
        showJumpToMenu(0, 0);
        return 0;
    }
    // An object: hit-test the centre of its box and offer the item menu there.
    const OverlayView view{r.FirstRow[size_t(r.Layer)], r.FirstColumn[size_t(r.Layer)]};
    for (int i = 1; i < kItemSlots; ++i) {
        const ItemEntry& it = r.Overlay->Items[size_t(i)];
        if (it.State == kStateFree || it.Name != name) continue;
        const int x = view.tileLeft(it.Column) + it.BoxX + it.BoxWidth / 2;
        const int y = view.tileTop(it.Row) + it.BoxY + it.BoxHeight / 2;
        if (hitTest(x, y, false, 0, 0) >= 0 && Selection().Kind == 1) showItemMenu(x, y);
        break;
    }
    return 0;
}

// ---- pop-up menus -------------------------------------------------------------------------

void DrawDiagram::showJumpToMenu(int x, int y) {
    MapRecord& r = *rec_;
    TileKeyParts target;
    const int i = focusTileSlot();
    if (i < 0 || !ParseJumpTo(r.Tiles.slot(i).Link, target)) return;
    G().GoTo.set("1", target.layer, target.row, target.column);
    FrameLink* frame = Frame();
    QMenu* menu = frame ? frame->popupMenu(171) : nullptr;
    if (!menu) return;
    const QString detail = Tx("View Detail", "跳 转 "), ignore = Tx("Ignore", "忽略");
    setEntry(*menu, 40122, &detail, true);
    setEntry(*menu, 40123, &ignore, true);
    const int choice = Dialogs().trackPopup(*menu, mapToGlobal(QPoint(x, y)));
    if (choice) onCommand(choice);
}

void DrawDiagram::showItemMenu(int x, int y) {
    const MapRecord& r = *rec_;
    const SelectionState& sel = Selection();
    bool photo = false;
    if (sel.Found && sel.Kind == 1 && sel.Index > 0)
        photo = r.Overlay->Items[size_t(sel.Index)].hasPhotograph();
    FrameLink* frame = Frame();
    if (!frame) return;
    QMenu* menu = nullptr;
    if (r.WindowKind == 1 || !photo) {
        menu = frame->popupMenu(170);
        if (!menu) return;
        const QString info = Tx("View Information", "查阅信息");
        const QString add = Tx("Add Information to ViewBaord", "添加信息到阅读板");
        setEntry(*menu, 40113, &info, true);
        setEntry(*menu, 40114, &add, true);
    } else {
        menu = frame->popupMenu(147);
        if (!menu) return;
        const QString info = Tx("View Information", "查阅信息");
        const QString photograph = Tx("View Photograph", "查阅图片");
        const QString add = Tx("Add to temporary MemoBoard", "添加信息到阅读板");
        setEntry(*menu, 40102, &info, true);
        setEntry(*menu, 40101, &photograph, true);
        setEntry(*menu, 40109, &add, true);
    }
    const int choice = Dialogs().trackPopup(*menu, mapToGlobal(QPoint(x, y)));
    if (choice) onCommand(choice);
}

void DrawDiagram::showMapMenu(int x, int y) {
    const MapRecord& r = *rec_;
    FrameLink* frame = Frame();
    QMenu* menu = frame ? frame->popupMenu(145) : nullptr;
    if (!menu) return;
    const bool pixel = pixelLayer();
    const bool plugIn = plugInPixelStudy();
    const bool items = itemsPresent(false) > 0;
    const bool areas = r.Overlay->areaCount() > 0;
    const QString& quantity = r.Coding.field(DataName);
    const bool study = r.PixelStudy == 1;

    QString s = Tx("Zoom In", "下层地图");
    setEntry(*menu, 40092, &s, jumpToAtFocus());
    s = Tx("Zoom Out", "上层地图");
    setEntry(*menu, 40093, &s, r.Layer != 0);
    s = mapCaption(r.MapDisplay);
    setEntry(*menu, 40095, &s, true);
    s = areaCaption(r.AreaNames.Display);
    setEntry(*menu, 40135, &s, areas);
    s = itemCaption(r.ItemDisplay);
    setEntry(*menu, 40116, &s, items);
    s = pixelCaption(r.PixelStudy);
    setEntry(*menu, 40107, &s, pixel || plugIn);

    const bool enable3D = pixel || plugIn;
    if (plugIn)
        s = Tx("Image 3D Study ", "图像三维显示 ") + Tx("<PlugIn-", "<插入-") + r.PlugInName +
            QLatin1Char('>');
    else if (enable3D)
        s = quantity + Tx(" 3D Study", " 三维显示");
    else
        s = Tx("Image 3D Study", "图像 三维显示");
    setEntry(*menu, 40126, &s, enable3D);

    const bool relief = pixel && r.Coding.hasCoding();
    s = relief ? quantity + Tx(" Shaded Relief (On/Off)", " 阴影渲染 (开/关)")
               : Tx("Image Shaded Relief (On/Off)", "图像 阴影渲染 (开/关)");
    setEntry(*menu, 40151, &s, relief);

    s = pixel ? Tx("Line's ", "图线处 ") + quantity + Tx(" Profile", " 剖面")
              : Tx("Line's Profile", "图线处 剖面");
    setEntry(*menu, 40128, &s, pixel && !items);

    s = QStringLiteral("打开信息阅读板");
    setEntry(*menu, 40110, G().LanguageFlag == 1 ? &s : nullptr, memoBoardHasEntries());
    s = Tx("Image Filter", "图像过滤显示");
    setEntry(*menu, 40124, &s, study && pixel);
    s = Tx("Image Filter Off", "关闭图像过滤显示");
    setEntry(*menu, 40125, &s, study && pixel);

    const int choice = Dialogs().trackPopup(*menu, mapToGlobal(QPoint(x, y)));
    if (choice) onCommand(choice);
}

// ---- menus and toolbar --------------------------------------------------------------------

void DrawDiagram::refreshMenus() {
    const MapRecord& r = *rec_;
    const bool pixel = pixelLayer();
    const bool geo = geoLayer();
    const bool items = itemsPresent(false) > 0;
    auto& tb = G().ToolbarEnabled;
    tb.fill(1);
    if (geo || !jumpToAtFocus()) tb[4] = 0;
    if (r.Layer == 0) tb[5] = 0;
    tb[6] = pixel || plugInPixelStudy() ? 1 : 0;
    if (!items) tb[7] = 0;
    FrameLink* f = Frame();
    if (!f) return;
    f->refreshToolbar();
    // View menu.
    f->setMenuEnabled(40111, true);
    f->setMenuEnabled(40029, true);
    f->setMenuEnabled(40033, true);
    f->setMenuCaption(40033, mapCaption(r.MapDisplay));
    f->setMenuCaption(40136, areaCaption(r.AreaNames.Display));
    f->setMenuEnabled(40136, r.Overlay->areaCount() > 0);
    f->setMenuCaption(40120, itemCaption(r.ItemDisplay));
    f->setMenuEnabled(40120, items);
    f->setMenuEnabled(40104, items);
    f->setMenuCaption(40105, pixelCaption(r.PixelStudy));
    f->setMenuEnabled(40105, pixel);
    f->setMenuEnabled(40115, memoBoardHasEntries());
    // Tools menu.
    f->setMenuEnabled(40150, true);
    f->setMenuEnabled(40137, G().PlugInLib != nullptr);
    f->setMenuEnabled(40152, geo);
    const bool measure = geo && r.Layers.hasGroundScale();
    for (int id : {40138, 40139, 40142, 40140, 40141})
        f->setMenuEnabled(id, measure);
    for (int id : {40143, 40144, 40146, 40145, 40147, 40148})
        f->setMenuEnabled(id, geo);
}

void DrawDiagram::toggleMapDisplay() {
    MapRecord& r = *rec_;
    if (r.MapDisplay == -1) return;
    r.MapDisplay = r.MapDisplay == 1 ? 0 : 1;
    if (FrameLink* f = Frame()) f->setMenuCaption(40033, mapCaption(r.MapDisplay));
    r.Reason = FullReload;
    repaintNow();
}

// ---- commands -----------------------------------------------------------------------------

void DrawDiagram::onCommand(int id, long long) {
    switch (id) {
    case 2004:
    case 40104:
        clearFocus();
        toggleItemNote();
        break;
    case 2006:
    case 40111: {
        WaitCursorScope wait;
        home();
        refreshMenus();
        break;
    }
    case 2008:
    case 40092: {
        WaitCursorScope wait;
        zoomIn();
        break;
    }
    case 2009:
    case 40093: {
        WaitCursorScope wait;
        zoomOut();
        break;
    }
    case 40033:
    case 40095:
        clearFocus();
        toggleMapDisplay();
        break;
    case 40101:
        clearFocus();
        if (FrameLink* f = Frame()) f->postFrameCommand(1300);
        break;
    case 40116:
    case 40120:
        clearFocus();
        toggleItems();
        break;
    case 40122:
        goTo();
        refreshMenus();
        break;
    case 40135:
    case 40136:
        clearFocus();
        toggleAreaNames();
        break;
    default:
        // Commands of tools this window does not offer yet are accepted and ignored.
        break;
    }
}

} // namespace kv
