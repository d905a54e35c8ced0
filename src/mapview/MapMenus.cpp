// Menus, pop-up menus, display toggles, the overlay actions (hit test, locating a Find result)
// and the command table of the map window.
#include "catalogue/AreaNameOptionsDialog.h"
#include "catalogue/FindDialog.h"
#include "db/ConnectionLoss.h"
#include "mapview/ItemInfoTool.h"
#include "mapview/MapTools.h"
#include "mapview/MapWindow.h"
#include "mapview/NoteIndex.h"
#include "mapview/PixelStudy.h"

#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"
#include "plugins/PluginHost.h"

#include <QAction>
#include <QMenu>

namespace kv {
namespace {

// Applies to every action in the menu whose data holds `id`, not just the first one found. A null
// caption leaves the entry's text as it is, so only its enabled state changes.
void setEntry(QMenu& menu, int id, const QString& caption, bool enabled) {
    for (QAction* a : menu.actions())
        if (a->data().toInt() == id) {
            if (!caption.isNull()) a->setText(caption);
            a->setEnabled(enabled);
        }
}

// Lets the tools' `mapMenu` hooks set entries of the pop-up through `setEntry`. It keeps a
// reference to the menu, so it must not outlive it; `showMapMenu` keeps it local for that reason.
class QMenuEntries : public MenuEntries {
public:
    explicit QMenuEntries(QMenu& menu) : menu_(menu) {}
    void set(int id, const QString& caption, bool enabled) override {
        setEntry(menu_, id, caption, enabled);
    }

private:
    QMenu& menu_;
};

// The caption names what choosing the entry will do. While pictures are shown it offers hiding
// them; for `Hidden` and for `Absent` it offers displaying them.
QString mapCaption(MapPictures shown) {
    return shown == MapPictures::Shown ? Tx("Hide Map/Image", "隐藏地图") : Tx("Display Map/Image", "显示地图");
}
// Only a flag of 1 counts as names being drawn; any other value gets the "Display" caption.
QString areaCaption(int flag) {
    return flag == 1 ? Tx("Hide Area Name", "隐藏地名") : Tx("Display Area Name", "显示地名");
}
QString itemCaption(bool shown) {
    return shown ? Tx("Hide Item", "隐藏目标") : Tx("Display Item", "显示目标");
}

} // namespace

// ---- conditions ---------------------------------------------------------------------------

bool DrawDiagram::geoLayer() const {
    // Whether the geo-reference covers the layer in view. `refreshMenus` enables the GPS entry
    // from this.
    return HasLayerReference(data().Geo, rec_->Layer);
}

bool DrawDiagram::pixelLayer() const {
    // Whether the colour coding marks the current layer as carrying pixel data. Together with an
    // active plug-in, this enables the pixel button.
    return LayerCarriesData(data().Coding, rec_->Layer);
}

bool DrawDiagram::toolActive() const {
    // True as soon as any tool takes clicks in this window.
    for (const auto& t : tools_)
        if (t->takesClicks(*this)) return true;
    return false;
}

bool DrawDiagram::plugInPixelStudy() const {
    return PluginHost::current().active();
}

bool DrawDiagram::memoBoardHasEntries() const {
    const ItemInfoTool* info = tool<ItemInfoTool>();
    return info && !info->board().empty();
}

// Returns the overlay's item count. The message appears only when the count is zero and the caller
// asked for it; the menu code passes false and only tests for more than zero.
int DrawDiagram::itemsPresent(bool message) const {
    const int n = data().Overlay->itemCount();
    if (n == 0 && message)
        ShowMessage(Tx("Message", "注 意"),
                    Tx("No vector graphic items available in current window",
                       "当 前 视 窗 内 没 有 标 识 符 可 显 示"));
    return n;
}

// The view holds pointers into the window's data and its target, so it stays valid only while the
// window does.
GeoView DrawDiagram::geoView() const {
    GeoView v;
    v.ref = &data().Geo;
    v.target = &target_;
    v.layer = rec_->Layer;
    v.firstRow = rec_->firstRow();
    v.firstColumn = rec_->firstColumn();
    return v;
}

const PictureTileSource& DrawDiagram::pictures() const {
    return *pictures_;
}

ValueView DrawDiagram::valueView() const {
    ValueView v;
    v.coding = &data().Coding;
    v.list = data().ImportList.get();
    v.dataTiles = &data().MaskTiles;
    v.pictures = pictures_.get();
    // Client edges are inclusive pixel indices: a buffer 800 pixels wide gives a `clientRight` of
    // 799.
    v.geometry.clientRight = buffer_.width() - 1;
    v.geometry.clientBottom = buffer_.height() - 1;
    v.geometry.firstRow = rec_->firstRow();
    v.geometry.firstColumn = rec_->firstColumn();
    return v;
}

// ---- overlays -----------------------------------------------------------------------------

int DrawDiagram::hitTest(int x, int y, bool restrict, int column, int row) {
    // Overlay positions are measured from the view's first row and column, so the hit test needs
    // both to map the click.
    const OverlayView view{rec_->firstRow(), rec_->firstColumn()};
    return HitTest(*data().Overlay, view, x, y, restrict, column, row, Selection());
}

void DrawDiagram::toggleItems() {
    MapRecord& r = *rec_;
    // The flag flips first, then the reason is set to `FullReload`. The next paint therefore
    // purges and reads everything again under the new setting.
    r.ItemDisplay = !r.ItemDisplay;
    if (FrameLink* f = Frame()) f->setMenuCaption(cmd::ViewItem, itemCaption(r.ItemDisplay));
    r.Reason = FullReload;
    repaintNow();
}

void DrawDiagram::toggleAreaNames() {
    MapRecord& r = *rec_;
    // Hiding takes effect at once. Showing needs the area-name options dialog to be accepted; if
    // it is cancelled, `Display` keeps its old value, yet the caption and a full reload still
    // follow.
    if (r.AreaNames.Display == 1) {
        r.AreaNames.Display = 0;
    } else if (AreaSource source = areaSource();
               RunAreaNameOptionsDialog(source, r.AreaNames, this)) {
        r.AreaNames.Display = 1;
    }
    if (FrameLink* f = Frame())
        f->setMenuCaption(cmd::ViewAreaName, areaCaption(r.AreaNames.Display));
    r.Reason = FullReload;
    repaintNow();
}

void DrawDiagram::toggleItemNote() {
    MapRecord& r = *rec_;
    r.ItemNoteDisplay = !r.ItemNoteDisplay;
    // The note flag flips even when there are no items. In that case `itemsPresent` shows its
    // message and nothing is repainted.
    if (itemsPresent(true) > 0) repaintNow();
}

void DrawDiagram::toggleMapDisplay() {
    MapRecord& r = *rec_;
    // A map without pictures is `Absent`; the toggle leaves it so, and it never becomes `Shown`.
    if (r.MapDisplay == MapPictures::Absent) return;
    r.MapDisplay = r.MapDisplay == MapPictures::Shown ? MapPictures::Hidden : MapPictures::Shown;
    if (FrameLink* f = Frame()) f->setMenuCaption(cmd::ViewMap, mapCaption(r.MapDisplay));
    r.Reason = FullReload;
    repaintNow();
}

// Kind 'N' goes to the note index, 'G' to an area, 'S' to an object; any other kind gives -1. The
// result is 0 when the target was centred, -1 when it was not found.
int DrawDiagram::locateFindResult(const FindResult& found) {
    const bool area = found.kind == u'G';
    if (found.kind == u'N') {
        return notes_ ? notes_->locateNote(*this, found.name) : -1;
    }
    if (!area && found.kind != u'S') return -1;
    QString key;
    const int got = loader_.locate(found.name, area, key);
    const TileKeyParts p = ParseTileKey(key);
    // The key must parse into a layer in [0, kLayers) and a non-negative row and column. The
    // message title depends on whether the query failed (got < 0) or found nothing.
    if (got <= 0 || p.layer < 0 || p.layer >= kLayers || p.row < 0 || p.column < 0) {
        ShowMessage(got < 0 ? Tx("Message", "错误") : Tx("Message", "消息"),
                    Tx("The target was not found", "没有找到目标"));
        return -1;
    }
    apply(Centre(*rec_, GoToTarget{p.layer, p.row, p.column}));
    if (area) {
        if (auto* h = tool<FoundAreaHighlight>()) h->highlight(*this, found.name);
        // After an area is centred, the jump menu is offered at the window's origin, provided the
        // focused tile carries a jump link.
        showJumpToMenu(0, 0);
        return 0;
    }
    // An object: hit-test the centre of its box and offer the item menu there.
    const MapRecord& r = *rec_;
    // Item slots are used from index 1 on; `showItemMenu` likewise requires an index above 0. Free
    // slots are skipped, and the first item with a matching name ends the search.
    for (int i = 1; i < kItemSlots; ++i) {
        const ItemEntry& it = data().Overlay->Items[size_t(i)];
        if (it.State == kStateFree || it.Name != found.name) continue;
        // The point is the centre of the item's box in window pixels. For example, tileLeft 256,
        // BoxX 10 and BoxWidth 20 give x = 276.
        const int x = r.tileLeft(it.Column) + it.BoxX + it.BoxWidth / 2;
        const int y = r.tileTop(it.Row) + it.BoxY + it.BoxHeight / 2;
        // The item menu opens only if the hit test there selects something and the selection is an
        // item (Kind 1).
        if (hitTest(x, y, false, 0, 0) >= 0 && Selection().Kind == 1) showItemMenu(x, y);
        break;
    }
    return 0;
}

// The area names as Find and the area-name options read them, on the window's connections:
// those a stopped server left dead are made anew first.
AreaSource DrawDiagram::areaSource() {
    // Connections a stopped server dropped are rebuilt before the dialog is given the handles to
    // read area names with.
    loader_.reconnectLost();
    MapData& d = data();
    // Area names are read through the map slot's connection from the table named for
    // `SlotDiagram`.
    return AreaSource{&d.Conn.Slots[SlotMap].handles, d.TableName[SlotDiagram], &d.Categories,
                      d.KeyPrefix};
}

int DrawDiagram::find() {
    MapData& d = data();
    MapRecord& r = *rec_;
    FindContext ctx;
    ctx.areas = areaSource();
    // Objects are searched on the diagram slot's connection in the `SlotItems` table, keyed by
    // that table's first column.
    ctx.objectConnection = &d.Conn.Slots[SlotDiagram].handles;
    ctx.objectTable = d.TableName[SlotItems];
    ctx.objectKeyColumn = d.Columns[SlotItems][0].Name;
    ctx.catalogueKey = d.MapName;
    ctx.photograph = r.WindowKind == MapWindowKind::Photograph;
    ctx.objectSearch = r.Options.objectSearch();
    ctx.areaFilter = &r.AreaNames.Category;
    if (notes_) {
        ctx.noteNames = notes_->noteNames();
        ctx.notesOpen = notes_->notesShown();
    }
    // Find can change the category through `areaFilter`. The old one is kept so that a change is
    // repainted even when the dialog is cancelled.
    const QString drawnCategory = r.AreaNames.Category;
    FindChoice choice;
    const int ended = RunFindDialog(ctx, choice, this);
    // A category chosen in Find is the one the map draws from now on.
    if (r.AreaNames.Category != drawnCategory) repaintNow();
    // Any ending other than 1 returns 1 without locating anything.
    if (ended != 1) return 1;
    return locateFindResult(FindResult{choice.name, choice.kind});
}

// ---- pop-up menus -------------------------------------------------------------------------

void DrawDiagram::showJumpToMenu(int x, int y) {
    TileKeyParts target;
    const int i = focusTileSlot();
    // There is nothing to offer unless a tile has focus and its link parses as a jump target.
    if (i < 0 || !ParseJumpTo(data().Tiles.slot(i).Link, target)) return;
    // "View Detail" goes there; "Ignore" or closing the menu forgets it.
    jumpTarget_ = GoToTarget{target.layer, target.row, target.column};
    FrameLink* frame = Frame();
    QMenu* menu = frame ? frame->popupMenu(cmd::MenuJumpTo) : nullptr;
    if (!menu) return;
    setEntry(*menu, cmd::JumpToDetail, Tx("View Detail", "跳 转 "), true);
    setEntry(*menu, cmd::JumpToIgnore, Tx("Ignore", "忽略"), true);
    // A choice of zero (menu closed without a pick) runs no command. Any other choice runs before
    // the target is reset.
    if (const int choice = Dialogs().trackPopup(*menu, mapToGlobal(QPoint(x, y))))
        onCommand(choice);
    jumpTarget_.reset();
}

void DrawDiagram::showItemMenu(int x, int y) {
    const SelectionState& sel = Selection();
    bool photo = false;
    // The photo menu applies only to a selected item (Kind 1, index above 0) that has a
    // photograph.
    if (sel.Found && sel.Kind == 1 && sel.Index > 0)
        photo = data().Overlay->Items[size_t(sel.Index)].hasPhotograph();
    FrameLink* frame = Frame();
    if (!frame) return;
    // Photograph windows and items without a photograph get the plain menu. The two menus use
    // different command ids for the same actions.
    const bool plain = rec_->WindowKind == MapWindowKind::Photograph || !photo;
    QMenu* menu = frame->popupMenu(plain ? cmd::MenuItemPlain : cmd::MenuItemPhoto);
    if (!menu) return;
    const QString info = Tx("View Information", "查阅信息");
    if (plain) {
        setEntry(*menu, cmd::ItemInformation, info, true);
        setEntry(*menu, cmd::ItemAddToBoard, Tx("Add Information to ViewBaord", "添加信息到阅读板"),
                 true);
    } else {
        setEntry(*menu, cmd::PhotoItemInformation, info, true);
        setEntry(*menu, cmd::PhotoItemPhotograph, Tx("View Photograph", "查阅图片"), true);
        setEntry(*menu, cmd::PhotoItemAddToBoard,
                 Tx("Add to temporary MemoBoard", "添加信息到阅读板"), true);
    }
    if (const int choice = Dialogs().trackPopup(*menu, mapToGlobal(QPoint(x, y))))
        onCommand(choice);
}

void DrawDiagram::showMapMenu(int x, int y) {
    const MapRecord& r = *rec_;
    FrameLink* frame = Frame();
    QMenu* menu = frame ? frame->popupMenu(cmd::MenuMap) : nullptr;
    if (!menu) return;
    const bool items = itemsPresent(false) > 0;

    // Zoom In needs a jump link at the focused tile; Zoom Out is offered on any layer but the top
    // one, layer 0.
    setEntry(*menu, cmd::MapZoomIn, Tx("Zoom In", "下层地图"), jumpToAtFocus());
    setEntry(*menu, cmd::MapZoomOut, Tx("Zoom Out", "上层地图"), r.Layer != 0);
    setEntry(*menu, cmd::MapDisplay, mapCaption(r.MapDisplay), true);
    setEntry(*menu, cmd::MapAreaName, areaCaption(r.AreaNames.Display),
             data().Overlay->areaCount() > 0);
    setEntry(*menu, cmd::MapItem, itemCaption(r.ItemDisplay), items);
    QMenuEntries entries(*menu);
    // Tools adjust the menu after the fixed entries, so a tool's setting for a shared id wins.
    for (auto& t : tools_)
        t->mapMenu(*this, entries);

    if (const int choice = Dialogs().trackPopup(*menu, mapToGlobal(QPoint(x, y))))
        onCommand(choice);
}

// ---- menus and toolbar --------------------------------------------------------------------

void DrawDiagram::refreshMenus() {
    const MapRecord& r = *rec_;
    const bool pixel = pixelLayer();
    const bool geo = geoLayer();
    const bool items = itemsPresent(false) > 0;
    auto& tb = G().ToolbarEnabled;
    // Each refresh starts with every button enabled and then clears the ones that do not apply. A
    // button disabled on an earlier refresh therefore comes back once it applies again.
    tb.fill(1);
    if (!zoomInEnabled()) tb[ButtonZoomIn] = 0;
    if (r.Layer == 0) tb[ButtonZoomOut] = 0;
    // The pixel button is on when the layer carries data or a plug-in is active.
    tb[ButtonPixel] = pixel || plugInPixelStudy() ? 1 : 0;
    if (!items) tb[ButtonItemNote] = 0;
    FrameLink* f = Frame();
    // Without a frame, the toolbar flags are still updated, but no toolbar or menu is refreshed.
    if (!f) return;
    f->refreshToolbar();
    for (int id : {cmd::ViewHome, cmd::ViewGoto, cmd::ViewMap})
        f->setMenuEnabled(id, true);
    f->setMenuCaption(cmd::ViewMap, mapCaption(r.MapDisplay));
    f->setMenuCaption(cmd::ViewAreaName, areaCaption(r.AreaNames.Display));
    f->setMenuEnabled(cmd::ViewAreaName, data().Overlay->areaCount() > 0);
    f->setMenuCaption(cmd::ViewItem, itemCaption(r.ItemDisplay));
    f->setMenuEnabled(cmd::ViewItem, items);
    f->setMenuEnabled(cmd::ViewItemNote, items);
    f->setMenuEnabled(cmd::ToolsOpenPlugin, true);
    f->setMenuEnabled(cmd::ToolsCallPlugin, G().PlugInLib != nullptr);
    f->setMenuEnabled(cmd::ToolsGps, geo);
    // Tools go last, so their state for their own ids overrides the settings above.
    for (auto& t : tools_)
        t->refreshMenus(*this, *f);
}

// ---- commands -----------------------------------------------------------------------------

void DrawDiagram::onCommand(int id, long long param) {
    // The scope spans one command, the action within which a lost server is reported only once.
    ConnectionLossScope action;
    // Tools see every command first, a posted command with its parameter before a plain one. If
    // any tool handles it, the window's own switch is skipped.
    if (askTools(
            [&](MapTool& t) { return t.postedCommand(*this, id, param) || t.command(*this, id); }))
        return;
    switch (id) {
    case cmd::ToolItemNote:
    case cmd::ViewItemNote:
        clearFocus();
        toggleItemNote();
        break;
    case cmd::ToolHome:
    case cmd::ViewHome:
        home();
        refreshMenus();
        break;
    case cmd::ToolZoomIn:
    case cmd::MapZoomIn: {
        // Zooming loads the new layer's data, so the wait cursor stays up until the zoom returns.
        WaitCursorScope wait;
        zoomIn();
        break;
    }
    case cmd::ToolZoomOut:
    case cmd::MapZoomOut: {
        WaitCursorScope wait;
        zoomOut();
        break;
    }
    case cmd::ViewMap:
    case cmd::MapDisplay:
        clearFocus();
        toggleMapDisplay();
        break;
    case cmd::PhotoItemPhotograph:
        clearFocus();
        if (FrameLink* f = Frame()) f->postFrameCommand(cmd::OpenPhotograph);
        break;
    case cmd::MapItem:
    case cmd::ViewItem:
        clearFocus();
        toggleItems();
        break;
    case cmd::JumpToDetail:
        // The command does nothing unless a jump menu set a target; the target is cleared either
        // way.
        if (jumpTarget_) goTo(*jumpTarget_);
        jumpTarget_.reset();
        refreshMenus();
        break;
    case cmd::ToolFind:
        clearFocus();
        find();
        refreshMenus();
        break;
    case cmd::MapAreaName:
    case cmd::ViewAreaName:
        clearFocus();
        toggleAreaNames();
        break;
    default:
        // Commands of tools this window does not offer yet are accepted and ignored.
        break;
    }
}

} // namespace kv
