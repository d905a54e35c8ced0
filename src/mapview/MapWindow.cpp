#include "mapview/MapWindow.h"

#include "db/ConnectionLoss.h"
#include "mapview/FirstView.h"
#include "mapview/MapRenderer.h"
#include "mapview/MapStatus.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"

#include <QGuiApplication>
#include <QHoverEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <optional>

namespace kv {
namespace {

DrawDiagram* g_current = nullptr;

// The pointer's marks on the rulers at (x, y), in XOR ink: drawn again, they are erased.
void XorRulerMark(QImage& image, int x, int y) {
    Canvas c(image);
    c.setInk(Ink::Xor);
    c.setPen(PenStyle::Solid, 1, qRgb(90, 90, 90));
    c.line(2, y + 1, 11, y + 1);
    c.line(x + 1, 3, x + 1, 11);
    c.setPen(PenStyle::Solid, 1, qRgb(0, 255, 0));
    c.line(2, y, 11, y);
    c.line(x, 3, x, 11);
}

// Where a one-line scroll moves the picture's pixels: one tile towards the rulers going forward,
// away from them going back.
QPoint PictureMove(int reason) {
    switch (reason) {
    case RowDown:
        return {0, -kTileSide};
    case RowUp:
        return {0, kTileSide};
    case ColumnRight:
        return {-kTileSide, 0};
    case ColumnLeft:
        return {kTileSide, 0};
    default:
        return {};
    }
}

// The picture tiles of the current layer as the value functions read them: the packed bitmap
// of the slot where its depth is one they read directly, else the decoded image.
class TileStorePictures : public PictureTileSource {
public:
    explicit TileStorePictures(const DrawDiagram& w) : w_(w) {}
    bool pixelAt(int row, int column, int x, int y, struct Rgb& out) const override {
        const TileStore& tiles = w_.data().Tiles;
        const int i = tiles.find(w_.record().Layer, row, column);
        if (i < 0 || x < 0 || y < 0 || x >= kTileSide || y >= kTileSide) return false;
        if (PackedDibPixel(tiles.buffer(i), kTilePictureBytes, x, y, out)) return true;
        const QImage& img = tiles.slot(i).Image;
        if (img.isNull() || x >= img.width() || y >= img.height()) return false;
        const QRgb c = img.pixel(x, y);
        out.red = qRed(c), out.green = qGreen(c), out.blue = qBlue(c);
        return true;
    }

private:
    const DrawDiagram& w_;
};

std::optional<ScrollAction> scrollActionOf(int sliderAction) {
    switch (sliderAction) {
    case QAbstractSlider::SliderSingleStepSub:
        return ScrollAction::LineBack;
    case QAbstractSlider::SliderSingleStepAdd:
        return ScrollAction::LineForward;
    case QAbstractSlider::SliderPageStepSub:
        return ScrollAction::PageBack;
    case QAbstractSlider::SliderPageStepAdd:
        return ScrollAction::PageForward;
    default:
        return std::nullopt;
    }
}

} // namespace

DrawDiagram* DrawDiagram::current() {
    return g_current;
}

DrawDiagram::DrawDiagram(const MapDefinition& definition, QWidget* parent, bool startTimer)
    : ChildWindow(parent), rec_(std::make_unique<MapRecord>()) {
    setObjectName(QStringLiteral("DrawDiagram"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {vbar_, hbar_}) {
        const bool vertical = bar == vbar_;
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, vertical](int action) {
            const auto a = scrollActionOf(action);
            if (!a) return;
            vertical ? onVScroll(*a) : onHScroll(*a);
            // The bars are direction controls: the thumb goes back to the middle.
            QTimer::singleShot(0, bar, [bar] { bar->setValue((bar->maximum() + 1) / 2); });
        });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, vertical] {
            const int p = bar->sliderPosition();
            vertical ? onVScroll(ScrollAction::Thumb, p) : onHScroll(ScrollAction::Thumb, p);
            bar->setValue((bar->maximum() + 1) / 2);
        });
    }

    MapRecord& r = *rec_;
    r.WindowKind = definition.kind;
    r.Options = definition.options;
    setWindowTitle(definition.name);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        r.VisibleRows = s->size().height() / kTileSide + 1;
        r.VisibleColumns = s->size().width() / kTileSide + 1;
    } else {
        r.VisibleRows = 18, r.VisibleColumns = 32;
    }
    loader_.configure(definition);
    r.MapDisplay = data().HasPictures ? MapPictures::Shown : MapPictures::Absent;

    G().MapViewReady = 0;
    loadTimer_ = new QTimer(this);
    loadTimer_->setSingleShot(true);
    connect(loadTimer_, &QTimer::timeout, this, [this] { onTimer(cmd::TimerMapLoad); });
    if (startTimer) loadTimer_->start(20);
    pictures_ = std::make_unique<TileStorePictures>(*this);
    InstallMapTools(*this);
    ++G().OpenWindowCount;
    g_current = this;
}

DrawDiagram::~DrawDiagram() {
    if (g_current == this) g_current = nullptr;
}

void DrawDiagram::addTool(std::unique_ptr<MapTool> tool) {
    tools_.push_back(std::move(tool));
}

void DrawDiagram::onTimer(int id) {
    ConnectionLossScope action;
    if (id == cmd::TimerMapLoad) {
        loadTimer_->stop();
        deferredLoad();
        return;
    }
    askTools([&](MapTool& t) { return t.timer(*this, id); });
}

void DrawDiagram::deferredLoad() {
    WaitCursorScope wait;
    loader_.open();
    // Whether the view chosen is the one the last look loaded (no second load of it).
    bool loaded = false;
    if (rec_->WindowKind == MapWindowKind::Map && !buffer_.isNull()) {
        // The layer and place that fill the window (FirstView.h), each looked at by a load.
        const Viewport start = *rec_;
        Viewport looked = start;
        const GoToTarget first =
            ChooseFirstView(start, buffer_.size(), [this, &looked](const Viewport& v) {
                MapRecord& r = *rec_;
                static_cast<Viewport&>(r) = v;
                looked = v;
                loader_.purge(r, FullReload);
                load(FullReload);
                std::vector<QPoint> cells;
                for (int i = 0; i < kTileSlots; ++i)
                    if (const TileSlot& t = data().Tiles.slot(i);
                        t.InUse && t.Layer == v.Layer && v.showsTile(t.Row, t.Column))
                        cells.emplace_back(t.Column, t.Row);
                return cells;
            });
        static_cast<Viewport&>(*rec_) = GoTo(start, first).view;
        loaded = looked.Layer == first.layer && looked.firstRow() == first.row &&
                 looked.firstColumn() == first.column;
    }
    if (loaded) {
        rec_->Reason = FullReload;
        repaintNow();
        for (auto& t : tools_)
            t->viewChanged(*this);
        updateStatus(pointer_);
    } else {
        reload(FullReload);
    }
    refreshMenus();
    ready_ = true;
    G().MapViewReady = 1;
}

// ---- loading and painting --------------------------------------------------------------------

void DrawDiagram::load(int reason) {
    // Every load is followed by a repaint before events are handled again, so tiles are not
    // drawn one by one as they arrive: the repaint draws each of them once.
    loader_.load(*rec_, reason);
}

void DrawDiagram::reload(int reason) {
    rec_->Reason = reason;
    const Viewport& v = *rec_;
    const bool shift = canShift(reason);
    // Where what leaves and what arrives paint: apart, as they lie on opposite sides.
    std::vector<QRect> changed(2);
    // What paints in the picture: the tiles; items and lines while shown; area names while
    // shown or highlighted.
    const bool items = look().items;
    auto paints = [&, items](LoadedKind k, int i) {
        switch (k) {
        case LoadedKind::Tile:
            return true;
        case LoadedKind::Item:
        case LoadedKind::Line:
            return items;
        case LoadedKind::Area:
            return rec_->AreaNames.Display == 1 || data().Overlay->Areas[size_t(i)].Highlight;
        }
        return true;
    };
    if (shift) {
        // What the purge drops still paints in the old picture: where it painted is changed.
        const int r0 = v.firstRow(), r1 = r0 + v.VisibleRows;
        const int c0 = v.firstColumn(), c1 = c0 + v.VisibleColumns;
        changed[0] = LoadedPaintExtent(v, data(), [&](LoadedKind k, int i, int row, int column) {
            return paints(k, i) && (row < r0 || row > r1 || column < c0 || column > c1);
        });
    }
    loader_.purge(*rec_, reason);
    // The entries in use before the load: every other one arrives with it, whichever tile
    // its key names.
    std::array<std::vector<bool>, 4> kept;
    if (shift) {
        kept[0].resize(kTileSlots), kept[1].resize(kItemSlots), kept[2].resize(kItemSlots);
        kept[3].resize(kAreaNameSlots);
        LoadedPaintExtent(v, data(), [&](LoadedKind k, int i, int, int) {
            kept[size_t(k)][size_t(i)] = true;
            return false;
        });
    }
    load(reason);
    if (shift) {
        // And so is where what arrived paints.
        changed[1] = LoadedPaintExtent(v, data(), [&](LoadedKind k, int i, int, int) {
            return paints(k, i) && !kept[size_t(k)][size_t(i)];
        });
        // The scale bar stays where it is while the picture moves: its place, and where the
        // move took the old bar, are painted anew (with a pixel's edge round its box, and room
        // on the right for a label longer than the box).
        if (const QRect bar = ScaleBarArea(buffer_.size()); !bar.isEmpty())
            changed.push_back((bar | bar.translated(PictureMove(reason))).adjusted(-2, -2, kTileSide, 2));
        paintShifted(reason, changed);
    } else {
        repaintNow();
    }
    for (auto& t : tools_)
        t->viewChanged(*this);
    updateStatus(pointer_);
}

MapLook DrawDiagram::look() const {
    const MapRecord& r = *rec_;
    MapLook look;
    look.map = r.MapDisplay == MapPictures::Shown;
    look.items = r.ItemDisplay;
    look.itemNotes = r.ItemNoteDisplay;
    look.grid = r.Options.gridLines();
    look.chinese = G().LanguageFlag == 1;
    look.areaNames = &r.AreaNames;
    return look;
}

void DrawDiagram::renderPicture(QImage& image, bool settled) {
    RenderMap(image, *rec_, data(), look(), settled);
    {
        Canvas c(image);
        ClipToTileArea(c, image);
        for (auto& t : tools_)
            t->paint(*this, c);
    }
    DrawScaleBar(image, scaleBar());
}

ScaleBar DrawDiagram::scaleBar() const {
    if (buffer_.isNull()) return {};
    return ChooseScaleBar(ViewMetresPerPixel(geoView(), data().Layers, buffer_.size()),
                          kScaleBarMaxPixels);
}

void DrawDiagram::updateStatus(std::optional<QPoint> pointer) {
    pointer_ = pointer;
    const StatusTexts now =
        MapStatusAt(geoView(), valueView(), data().Layers, buffer_.size(), pointer);
    if (now == status_) return;
    status_ = now;
    emit statusChanged();
}

bool DrawDiagram::canShift(int reason) const {
    const PaintedView& p = painted_;
    const MapRecord& r = *rec_;
    if (!p.valid || buffer_.isNull() || p.size != buffer_.size() || marks_.focusBoxX >= 0)
        return false;
    for (const auto& t : tools_)
        if (t->marksOnPicture(*this)) return false;
    const MapLook now = look();
    // Shown overlays are painted anew with the whole picture: moving them with the map has
    // given pixels that differ from a whole repaint where their texts overlap.
    const OverlayCaches& o = *data().Overlay;
    if (now.items && o.itemCount() > 0) return false;
    for (int i = 0; i < o.areaEnd(); ++i)
        if (const AreaNameEntry& e = o.Areas[size_t(i)];
            e.InUse && (r.AreaNames.Display == 1 || e.Highlight))
            return false;
    const AreaNameOptions& a = r.AreaNames;
    if (now.map != p.look.map || now.items != p.look.items || now.itemNotes != p.look.itemNotes ||
        now.grid != p.look.grid || now.chinese != p.look.chinese ||
        a.Display != p.areaNames.Display || a.Style != p.areaNames.Style ||
        a.Category != p.areaNames.Category || a.Letters != p.areaNames.Letters)
        return false;
    const Viewport& was = p.view;
    if (was.Layer != r.Layer || was.VisibleRows != r.VisibleRows ||
        was.VisibleColumns != r.VisibleColumns)
        return false;
    const int dr = r.firstRow() - was.firstRow(), dc = r.firstColumn() - was.firstColumn();
    switch (reason) {
    case RowUp:
        return dr == -1 && dc == 0;
    case RowDown:
        return dr == 1 && dc == 0;
    case ColumnLeft:
        return dr == 0 && dc == -1;
    case ColumnRight:
        return dr == 0 && dc == 1;
    default:
        return false;
    }
}

void DrawDiagram::paintShifted(int reason, const std::vector<QRect>& changed) {
    MapRecord& r = *rec_;
    // The pointer's marks on the rulers go first: the moved picture would carry them away from
    // where they are drawn again (and erased) and keep them on the ruler that stays.
    if (marks_.rulerX >= 0) XorRulerMark(buffer_, marks_.rulerX, marks_.rulerY);
    marks_.rulerMoves = 0;
    marks_.rulerX = marks_.rulerY = -1;
    std::vector<QRect> area = scrollBuffer_.shift(buffer_, reason, changed);
    shifted_ = true;
    for (auto& t : tools_)
        t->pictureShifted(*this, reason);
    // The tools' passes read the pixel beside each pixel (the relief's neighbour): what is
    // painted anew reaches one pixel further, so the pixels next to what changed are worked out
    // again too.
    for (QRect& a : area)
        a = a.adjusted(-kPassReach, -kPassReach, kPassReach, kPassReach) & buffer_.rect();
    RenderMapArea(buffer_, r, data(), look(), area);
    finishPaint(&area);
}

void DrawDiagram::paintAll(bool settled) {
    if (buffer_.isNull()) return;
    MapRecord& r = *rec_;
    RenderMap(buffer_, r, data(), look(), settled);
    shifted_ = false;
    marks_.focusBoxX = marks_.focusBoxY = -1; // the picture under the box is new
    marks_.rulerMoves = 0;
    marks_.rulerX = marks_.rulerY = -1;
    painted_.valid = false;
    finishPaint(nullptr);
    painted_.valid = settled;
}

// The tools' marks and the focus box over a newly painted map; records what the buffer shows.
void DrawDiagram::finishPaint(const std::vector<QRect>* area) {
    MapRecord& r = *rec_;
    // After a scroll the tools paint each pixel painted anew once: over rectangles that do not
    // overlap, so a pass over the picture never works on its own output.
    QRegion fresh;
    if (area)
        for (const QRect& a : *area)
            fresh |= a;
    const std::vector<QRect> parts(fresh.begin(), fresh.end());
    for (size_t k = 0; k < (area ? parts.size() : 1); ++k) {
        Canvas c(buffer_);
        ClipToTileArea(c, buffer_);
        if (area) c.painter().setClipRect(parts[k], Qt::IntersectClip);
        for (auto& t : tools_)
            t->paint(*this, c);
    }
    // Over the map and the tools' marks, at a fixed place of the window.
    DrawScaleBar(buffer_, scaleBar());
    painted_.view = r;
    painted_.look = look();
    painted_.areaNames = r.AreaNames;
    painted_.size = buffer_.size();
    if (r.hasFocus() && !geoLayer())
        drawFocusBox(kRuler + kTileSide * r.FocusColumn[size_t(r.Layer)] - 1,
                     kRuler + kTileSide * r.FocusRow[size_t(r.Layer)] - 1);
    update();
}

void DrawDiagram::repaintNow() {
    paintAll(true);
}

void DrawDiagram::drawFocusBox(int x, int y) {
    Canvas c(buffer_);
    c.setInk(Ink::Xor);
    c.setPen(PenStyle::Solid, 1, qRgb(255, 255, 0));
    c.setNullBrush();
    c.rectangle(x, y, x + kTileSide + 1, y + kTileSide + 1);
    if (marks_.focusBoxX == x && marks_.focusBoxY == y)
        marks_.focusBoxX = marks_.focusBoxY = -1; // drawn twice: erased
    else
        marks_.focusBoxX = x, marks_.focusBoxY = y;
    update();
}

void DrawDiagram::clearFocus() {
    MapRecord& r = *rec_;
    if (marks_.focusBoxX >= 0) drawFocusBox(marks_.focusBoxX, marks_.focusBoxY);
    r.FocusRow[size_t(r.Layer)] = r.FocusColumn[size_t(r.Layer)] = -1;
}

void DrawDiagram::selectFocus(int x, int y) {
    MapRecord& r = *rec_;
    int j = 0, k = 0;
    if (!GridCellAt(x, y, j, k)) return;
    if (marks_.focusBoxX >= 0) drawFocusBox(marks_.focusBoxX, marks_.focusBoxY);
    r.FocusRow[size_t(r.Layer)] = j;
    r.FocusColumn[size_t(r.Layer)] = k;
    if (!geoLayer()) drawFocusBox(kRuler + kTileSide * k - 1, kRuler + kTileSide * j - 1);
}

void DrawDiagram::drawRulerMarks(int x, int y) {
    if (marks_.rulerMoves++ < 1) return; // from the second move after a repaint on
    if (marks_.rulerX >= 0) XorRulerMark(buffer_, marks_.rulerX, marks_.rulerY);
    XorRulerMark(buffer_, x, y);
    marks_.rulerX = x, marks_.rulerY = y;
    update();
}

void DrawDiagram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, buffer_);
}

// ---- navigation ----------------------------------------------------------------------------

int DrawDiagram::focusTileSlot() const {
    const MapRecord& r = *rec_;
    if (!r.hasFocus()) return -1;
    return data().Tiles.find(r.Layer, r.firstRow() + r.FocusRow[size_t(r.Layer)],
                             r.firstColumn() + r.FocusColumn[size_t(r.Layer)]);
}

bool DrawDiagram::jumpToAtFocus() const {
    const int i = focusTileSlot();
    return i >= 0 && data().Tiles.slot(i).Link.contains(QLatin1String("JumpTo"));
}

void DrawDiagram::apply(const ViewStep& step) {
    if (!step.reload) {
        rec_->Reason = step.reason;
        return;
    }
    clearFocus();
    static_cast<Viewport&>(*rec_) = step.view;
    WaitCursorScope wait;
    reload(step.reason);
}

void DrawDiagram::goTo(GoToTarget target) {
    apply(GoTo(*rec_, target));
}

void DrawDiagram::home() {
    apply(Home(*rec_));
}

void DrawDiagram::zoomIn() {
    MapRecord& r = *rec_;
    if (!r.hasFocus()) {
        ShowMessage(
            Tx("Message", "提 示"),
            Tx("You should first click on current map to select a focal area then start Zoom In",
               "你 应 首 先 在 当 前 地 图 层 用 鼠 标 点 击 指 定 一 焦 点 区 域 然 后 再 启 动 "
               "'下 层 地 图' 功 能"));
        return;
    }
    TileKeyParts target;
    const int i = focusTileSlot();
    if (i < 0 || !ParseJumpTo(data().Tiles.slot(i).Link, target)) {
        ShowMessage(Tx("Message", "提 示"),
                    Tx("No maps/images available for Zoom In from currently selected area",
                       "在 当 前 位 置 的 下 层 没 有 详 细 地 图 / 图 像'"));
        return;
    }
    goTo(GoToTarget{target.layer, target.row, target.column});
    refreshMenus();
}

void DrawDiagram::zoomOut() {
    if (rec_->Layer == 0) {
        ShowMessage(Tx("Message", "消息"), Tx("You are on the top layer now", "这已是最顶层画板"));
        return;
    }
    apply(ZoomOut(*rec_));
    refreshMenus();
}

void DrawDiagram::onVScroll(ScrollAction a, int position) {
    scroll(true, a, position);
}

void DrawDiagram::onHScroll(ScrollAction a, int position) {
    scroll(false, a, position);
}

void DrawDiagram::scroll(bool vertical, ScrollAction a, int position) {
    if (!ready_) return;
    ConnectionLossScope action;
    clearFocus();
    // The last row (column) of the layer that holds a tile in the window, as far as the tiles
    // loaded tell: a page forward does not run past a small layer into empty rows.
    int lastFilled = kLayerEndUnknown;
    if (a == ScrollAction::PageForward && data().Tiles.count() > 0) {
        lastFilled = 0;
        for (int i = 0; i < kTileSlots; ++i) {
            const TileSlot& t = data().Tiles.slot(i);
            if (t.InUse && t.Layer == rec_->Layer && rec_->showsTile(t.Row, t.Column))
                lastFilled = std::max(lastFilled, vertical ? t.Row : t.Column);
        }
        if (lastFilled == 0) lastFilled = kLayerEndUnknown; // nothing here to judge by
    }
    apply(Scroll(*rec_, vertical, a, position, thumbMiddle(vertical), lastFilled));
    refreshMenus();
}

int DrawDiagram::thumbMiddle(bool vertical) const {
    return ((vertical ? vbar_ : hbar_)->maximum() + 1) / 2;
}

void DrawDiagram::onWheel(int delta) {
    if (!ready_ || delta == 0) return;
    onVScroll(delta > 0 ? ScrollAction::LineBack : ScrollAction::LineForward);
}

// Mouse actions: MapMouse.cpp. Menus, toggles and commands: MapMenus.cpp.

// ---- size, activation, close, frame -------------------------------------------------------

void DrawDiagram::onSize(int width, int height) {
    MapRecord& r = *rec_;
    const int bar = vbar_->sizeHint().width(), barH = hbar_->sizeHint().height();
    vbar_->setGeometry(width - bar, 0, bar, std::max(0, height - barH));
    hbar_->setGeometry(0, height - barH, std::max(0, width - bar), barH);
    for (QScrollBar* b : {vbar_, hbar_}) {
        const int span = b == vbar_ ? height : width;
        b->setRange(0, std::max(0, span - 1));
        b->setPageStep(std::max(1, span / 4));
        b->setValue(span / 2);
    }
    const int cw = std::max(1, width - bar), ch = std::max(1, height - barH);
    buffer_ = scrollBuffer_.make(QSize(cw, ch));
    r.VisibleRows = (ch - kRuler) / kTileSide + 1;
    r.VisibleColumns = (cw - kRuler) / kTileSide + 1;
    r.Reason = FullReload;
    loader_.purge(r, FullReload);
    // The first resize comes before the deferred load, which loads the view itself.
    if (resizedOnce_) load(FullReload);
    resizedOnce_ = true;
    paintAll(false);
    clearFocus();
    for (auto& t : tools_)
        t->viewChanged(*this);
    updateStatus(std::nullopt);
}

void DrawDiagram::resizeEvent(QResizeEvent*) {
    onSize(width(), height());
}

void DrawDiagram::onActivated() {
    g_current = this;
    refreshMenus();
    clearFocus();
}

bool DrawDiagram::queryEndSession() {
    if (G().OpenWindowCount > 0) --G().OpenWindowCount;
    if (Frame()) {
        QTimer::singleShot(0, [] {
            if (FrameLink* fr = Frame()) fr->refreshToolbar();
        });
    }
    return true;
}

bool DrawDiagram::event(QEvent* e) {
    // Placed in an MDI frame: watch the frame's moves and the pointer over its edges.
    if (e->type() == QEvent::ParentChange) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            sub->setAttribute(Qt::WA_Hover);
            sub->installEventFilter(this);
        }
    }
    return ChildWindow::event(e);
}

bool DrawDiagram::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget()) {
        if (e->type() == QEvent::Move) onFrameMoved();
        if (e->type() == QEvent::HoverMove) {
            const QPoint p = static_cast<QHoverEvent*>(e)->position().toPoint();
            if (!geometry().contains(p)) onNonClientMouseMove();
        }
        // The readouts are for the pointer over the map only.
        if (e->type() == QEvent::HoverLeave) setWindowTitle(data().MapName);
    }
    return ChildWindow::eventFilter(watched, e);
}

void DrawDiagram::onFrameMoved() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea()) return;
    const int clientHeight = sub->mdiArea()->viewport()->height();
    // The top edge stays inside the client; a window that would then reach below the client's
    // bottom is made shorter (a maximised one fills the client as it is).
    if (sub->isMaximized()) return;
    if (sub->y() < 0) sub->move(sub->x(), 0);
    if (sub->y() + sub->height() > clientHeight && clientHeight > sub->y())
        sub->resize(sub->width(), clientHeight - sub->y());
}

void DrawDiagram::onNonClientMouseMove() {
    // Over the frame the title is the map's name alone: the position readout is for the map.
    setWindowTitle(data().MapName);
}

} // namespace kv
