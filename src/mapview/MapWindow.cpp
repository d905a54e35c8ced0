#include "mapview/MapWindow.h"

#include "db/Libraries.h"
#include "db/OdbcStatement.h"
#include "db/SqlText.h"
#include "mapview/AreaNameDialog.h"
#include "mapview/MapCursors.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/DialogRunner.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"

#include <QAction>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <cstring>

namespace kv {
namespace {

DrawDiagram* g_current = nullptr;

constexpr QRgb kRulerGrey = qRgb(192, 192, 192);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr int kMaskBufferBytes = kDataTileBytes;

// Table-check entry whose table (and column descriptions) each of slots 0-6 uses.
constexpr int kSlotCheckEntry[7] = {1, 3, 4, 7, 8, 2, 5};

FontSpec rulerFont(bool bold) {
    return FontSpec{QStringLiteral("Arial"), 11, bold, false};
}

// The picture tiles of the current layer as the value functions read them: the packed bitmap
// of the slot where its depth is one they read directly, else the decoded image.
class TileStorePictures : public PictureTileSource {
public:
    explicit TileStorePictures(const MapRecord& r) : r_(r) {}
    bool pixelAt(int row, int column, int x, int y, struct Rgb& out) const override {
        const int i = r_.Tiles.find(r_.Layer, row, column);
        if (i < 0 || x < 0 || y < 0 || x >= kTile || y >= kTile) return false;
        if (PackedDibPixel(r_.Tiles.buffer(i), kTileBufferBytes, x, y, out)) return true;
        const QImage& img = r_.Tiles.slot(i).Image;
        if (img.isNull() || x >= img.width() || y >= img.height()) return false;
        const QRgb c = img.pixel(x, y);
        out.red = qRed(c), out.green = qGreen(c), out.blue = qBlue(c);
        return true;
    }

private:
    const MapRecord& r_;
};

} // namespace

DrawDiagram* DrawDiagram::current() {
    return g_current;
}

DrawDiagram::DrawDiagram(QWidget* parent, bool startTimer)
    : ChildWindow(parent), rec_(std::make_unique<MapRecord>()),
      picture_(new uchar[kTileBufferBytes]) {
    setObjectName(QStringLiteral("DrawDiagram"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Diagram Name"));
    vbar_ = new QScrollBar(Qt::Vertical, this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    auto wire = [this](QScrollBar* bar, bool vertical) {
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, vertical](int action) {
            ScrollAction a;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                a = ScrollAction::LineBack;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                a = ScrollAction::LineForward;
                break;
            case QAbstractSlider::SliderPageStepSub:
                a = ScrollAction::PageBack;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                a = ScrollAction::PageForward;
                break;
            default:
                return;
            }
            vertical ? onVScroll(a) : onHScroll(a);
            // The bars are direction controls: the thumb goes back to the middle.
            QTimer::singleShot(0, bar, [bar] { bar->setValue((bar->maximum() + 1) / 2); });
        });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, vertical] {
            const int p = bar->sliderPosition();
            vertical ? onVScroll(ScrollAction::Thumb, p) : onHScroll(ScrollAction::Thumb, p);
            bar->setValue((bar->maximum() + 1) / 2);
        });
    };
    wire(vbar_, true);
    wire(hbar_, false);

    initialise();
    G().MapViewReady = 0;
    loadTimer_ = new QTimer(this);
    loadTimer_->setSingleShot(true);
    connect(loadTimer_, &QTimer::timeout, this, [this] { onTimer(mapcmd::TimerLoad); });
    if (startTimer) loadTimer_->start(20);
    highlightTimer_ = new QTimer(this);
    highlightTimer_->setSingleShot(true);
    connect(highlightTimer_, &QTimer::timeout, this, [this] { onTimer(mapcmd::TimerFoundArea); });
    pictures_ = std::make_unique<TileStorePictures>(*rec_);
    ++G().OpenWindowCount;
    g_current = this;
}

DrawDiagram::~DrawDiagram() {
    disconnectSlots();
    if (g_current == this) g_current = nullptr;
}

void DrawDiagram::initialise() {
    MapRecord& r = *rec_;
    const SelectedMapEntry& sel = SelectedMap();
    r.WindowKind = G().OpenMode == 1 ? 1 : 0;
    r.KeyText[2] = sel.Fields[0];
    r.KeyText[1] = r.KeyText[5] = sel.Fields[1];
    for (int k = 0; k < 4; ++k)
        r.OptionFlags[size_t(k)] = sel.Fields[size_t(7 + k)];
    setWindowTitle(r.KeyText[2]);

    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        r.VisibleRows = s->size().height() / kTile + 1;
        r.VisibleColumns = s->size().width() / kTile + 1;
    } else {
        r.VisibleRows = 18, r.VisibleColumns = 32;
    }

    // Connections: library entries by slot.
    const auto& libs = Libraries();
    const bool photo = r.WindowKind == 1;
    const bool numberedMaps = !libs[8].DataSourceName.isEmpty() && libs[8].Registered;
    const bool numberedExt = !libs[18].DataSourceName.isEmpty() && libs[18].Registered;
    auto assign = [&](int slot, int entry) {
        r.Conn.assign(slot, libs[size_t(entry)].DataSourceName, libs[size_t(entry)].DriverText);
    };
    r.Conn.credentials = LibraryCredentials();
    assign(SlotSymbol, 0);
    assign(SlotMap, photo ? 3 : (numberedMaps ? 8 : 1));
    assign(SlotDiagram, photo ? 4 : 2);
    if (!photo && libs[7].Registered) assign(SlotExt, 7);
    if (!photo && numberedExt) assign(SlotExt, 18);
    if (!photo && numberedMaps)
        for (int k = 1; k <= 9 && 8 + k < 18; ++k)
            if (libs[size_t(8 + k)].Registered) assign(SlotMoreMaps + k - 1, 8 + k);
    if (!photo && numberedExt)
        for (int k = 1; k <= 9 && 18 + k < 28; ++k)
            if (libs[size_t(18 + k)].Registered) assign(SlotMoreExt + k - 1, 18 + k);
    r.Conn.assign(SlotHeader, sel.Fields[2], sel.Fields[3]);

    // Tables and their column descriptions.
    const auto& checks = TableChecks();
    if (r.KeyText[1].size() < 2) {
        r.MapDisplay = -1;
        r.TableName[SlotHeader] = checks[2].TableName;
    } else {
        r.MapDisplay = 1;
        for (int slot = 0; slot < 7; ++slot) {
            const int entry = kSlotCheckEntry[slot];
            r.TableName[size_t(slot)] = checks[size_t(entry)].TableName;
            r.ColumnCount[size_t(slot)] = checks[size_t(entry)].ColumnCount;
            r.Columns[size_t(slot)] = TableColumns()[size_t(entry)];
        }
    }
}

void DrawDiagram::connectSlots() {
    MapRecord& r = *rec_;
    ConnectSlot(r.Conn, SlotSymbol);
    if (!r.KeyText[1].isEmpty()) ConnectSlot(r.Conn, SlotMap);
    ConnectSlot(r.Conn, SlotDiagram);
    if (r.WindowKind == 0) {
        ConnectSlot(r.Conn, SlotExt);
        for (int s = SlotMoreMaps; s < kConnectionSlotCount; ++s)
            ConnectSlot(r.Conn, s);
    }
}

void DrawDiagram::disconnectSlots() {
    for (int s = 0; s < kConnectionSlotCount; ++s) {
        ConnectionSlot& slot = rec_->Conn.Slots[size_t(s)];
        if (slot.handles.dbc || slot.handles.env) DisconnectSlot(rec_->Conn, s);
    }
}

void DrawDiagram::onTimer(int id) {
    if (id == mapcmd::TimerLoad) {
        loadTimer_->stop();
        deferredLoad();
    } else if (id == mapcmd::TimerFoundArea) {
        // The highlight ends: the first highlighted entry goes back to its display state.
        highlightTimer_->stop();
        for (AreaNameEntry& e : rec_->Overlay->Areas)
            if (e.InUse && e.Highlight) {
                e.Highlight = 0;
                repaintNow();
                break;
            }
    }
}

void DrawDiagram::deferredLoad() {
    WaitCursorScope wait;
    connectSlots();
    // The symbol table is read once, then its connection is let go.
    MapRecord& r = *rec_;
    if (r.Conn.Slots[SlotSymbol].handles.dbc && !r.TableName[SlotSymbol].isEmpty())
        LoadSymbols(r.Conn.Slots[SlotSymbol].handles, r.TableName[SlotSymbol], r.Symbols);
    DisconnectSlot(r.Conn, SlotSymbol);
    loadHeaderRow();
    reload(FullReload);
    refreshMenus();
    ready_ = true;
    G().MapViewReady = 1;
}

void DrawDiagram::loadHeaderRow() {
    MapRecord& r = *rec_;
    if (r.WindowKind == 1 || r.TableName[SlotHeader].isEmpty()) return;
    ConnectionSlot& slot = r.Conn.Slots[SlotHeader];
    if (slot.DataSourceName.isEmpty() || ConnectSlot(r.Conn, SlotHeader) < 0) return;
    GeogMapRow row;
    {
        const QString keyColumn = r.Columns[SlotHeader][0].Name.isEmpty()
                                      ? QStringLiteral("KeyWord")
                                      : r.Columns[SlotHeader][0].Name;
        OdbcStatement st(slot.handles);
        const QString sql = QStringLiteral("SELECT * FROM ") + r.TableName[SlotHeader] +
                            QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" =") +
                            SqlLiteral(r.KeyText[2]);
        if (!st.ok() || st.execute(sql) < 0) {
            row.fetchFailed = true;
        } else {
            const int n = st.columnCount();
            for (int c = 1; c <= n; ++c)
                st.bindText(c, kMemoBufferSize);
            const int got = st.fetch();
            row.fetchFailed = got < 0;
            row.found = got == 1;
            // Long-text columns (the layer text, the packed colour list) keep their whole text;
            // the others are cut to their display size as their buffers would.
            for (int c = 1; row.found && c <= n; ++c) {
                const ColumnInfo* info =
                    c <= kMaxDescribedColumns ? &r.Columns[SlotHeader][size_t(c - 1)] : nullptr;
                const bool described = info && !info->Name.isEmpty();
                const bool memo = !described || info->SqlType == SQL_LONGVARCHAR ||
                                  info->SqlType == SQL_WLONGVARCHAR;
                const int size =
                    described ? ColumnDisplayWidth(info->SqlType, info->Precision, info->Name)
                              : 255;
                row.columns.push_back({st.string(c), memo, size});
            }
        }
    }
    DisconnectSlot(r.Conn, SlotHeader);
    LoadColorCodingSet(row, r.WindowKind == 1, r.Coding, *r.ImportList);
    LoadGeoReference(row, r.Geo);
    r.Layers = ParseLayerInfo(GeogMapColumnText(row, 2));
}

bool DrawDiagram::hasMaskCoding() const {
    return IsMaskMap(rec_->Coding);
}

// ---- loading -------------------------------------------------------------------------------

void DrawDiagram::purge(int reason) {
    MapRecord& r = *rec_;
    const int L = r.Layer;
    if (reason == FullReload) {
        r.Tiles.clear();
        r.MaskTiles.purgeAll();
        r.Overlay->clearAll();
        return;
    }
    // Keep exactly the loaded grid (first .. first + visible count). Keeping one row or column
    // more would let a scroll back and forth load that row again beside the kept copy, and the
    // copies would pile up until the caches are full.
    const int r0 = r.FirstRow[size_t(L)], r1 = r0 + r.VisibleRows;
    const int c0 = r.FirstColumn[size_t(L)], c1 = c0 + r.VisibleColumns;
    r.Tiles.purgeOutside(r0, r1, c0, c1);
    r.MaskTiles.purgeOutside(r0, r1, c0, c1);
    r.Overlay->purgeOutside(r0, r1, c0, c1);
}

void DrawDiagram::loadFor(int reason) {
    MapRecord& r = *rec_;
    if (r.MapDisplay == -1) return;
    const int L = r.Layer;
    const int row0 = r.FirstRow[size_t(L)], col0 = r.FirstColumn[size_t(L)];
    switch (reason) {
    case FullReload:
        for (int row = row0; row <= row0 + r.VisibleRows; ++row)
            loadRow(row);
        break;
    case RowUp:
        loadRow(row0);
        break;
    case RowDown:
        loadRow(row0 + r.VisibleRows);
        break;
    case ColumnLeft:
        loadColumn(col0);
        break;
    case ColumnRight:
        loadColumn(col0 + r.VisibleColumns);
        break;
    default:
        break;
    }
}

void DrawDiagram::loadRow(int row) {
    loadLine(true, row);
}

void DrawDiagram::loadColumn(int column) {
    loadLine(false, column);
}

// One row (rowForm) or one column of the visible grid: tiles, colour-coding tiles, overlays.
void DrawDiagram::loadLine(bool rowForm, int fixed) {
    const MapRecord& r = *rec_;
    const int L = r.Layer;
    KeyQuery q;
    q.prefix = r.KeyText[1];
    q.layer = L;
    q.rowForm = rowForm;
    q.fixed = fixed;
    q.from = rowForm ? r.FirstColumn[size_t(L)] : r.FirstRow[size_t(L)];
    q.to = q.from + (rowForm ? r.VisibleColumns : r.VisibleRows);
    q.table = r.TableName[SlotMap];
    q.keyColumn = r.Columns[SlotMap][0].Name;
    runTileQuery(q);
    if (hasMaskCoding()) {
        q.table = r.TableName[SlotMask];
        q.keyColumn = r.Columns[SlotMask][0].Name;
        runMaskQuery(q);
    }
    loadOverlays(rowForm, fixed, q.from, q.to);
}

void DrawDiagram::loadOverlays(bool rowForm, int fixed, int from, int to) {
    MapRecord& r = *rec_;
    KeyQuery q;
    q.layer = r.Layer;
    q.rowForm = rowForm;
    q.fixed = fixed;
    q.from = from;
    q.to = to;
    // Area names: keyed by the map key, column 2 of Location, on the map library.
    q.prefix = r.KeyText[1];
    q.table = r.TableName[SlotDiagram];
    q.keyColumn = r.Columns[SlotDiagram][1].Name;
    q.ordered = true;
    OdbcHandles& map = r.Conn.Slots[SlotMap].handles;
    if (map.dbc && !q.table.isEmpty() && !q.keyColumn.isEmpty()) {
        ++r.Stats.areaQueries;
        LoadAreaNames(map, BuildKeyQuery(q), *r.Overlay);
    }
    // Items and lines: keyed by the map name, column 1, on the diagram library.
    OdbcHandles& diagram = r.Conn.Slots[SlotDiagram].handles;
    if (!diagram.dbc) return;
    q.prefix = r.KeyText[2];
    q.ordered = false;
    for (int slot : {int(SlotItems), int(SlotExt)}) {
        q.table = r.TableName[size_t(slot)];
        q.keyColumn = r.Columns[size_t(slot)][0].Name;
        if (q.table.isEmpty() || q.keyColumn.isEmpty()) continue;
        ++r.Stats.itemQueries;
        const QString sql = BuildKeyQuery(q);
        if (slot == SlotItems)
            LoadItems(diagram, sql, r.ColumnCount[size_t(slot)], *r.Overlay);
        else
            LoadLines(diagram, sql, r.ColumnCount[size_t(slot)], *r.Overlay);
    }
}

void DrawDiagram::runTileQuery(const KeyQuery& q) {
    MapRecord& r = *rec_;
    if (q.table.isEmpty() || q.keyColumn.isEmpty()) return;
    const QString sql = BuildKeyQuery(q);
    const int L = r.Layer;
    const int row0 = r.FirstRow[size_t(L)], col0 = r.FirstColumn[size_t(L)];
    // The map library first, then every further map library, all into the same store.
    for (int s = SlotMap; s < SlotMoreExt; s = (s == SlotMap ? SlotMoreMaps : s + 1)) {
        ConnectionSlot& slot = r.Conn.Slots[size_t(s)];
        if (!slot.handles.dbc) continue;
        ++r.Stats.tileQueries;
        OdbcStatement st(slot.handles);
        if (!st.ok() || st.execute(sql) < 0) continue;
        st.bindText(1, 256);
        st.bindText(2, 256);
        st.bindBinary(3, picture_.get(), kTileBufferBytes);
        for (;;) {
            std::memset(picture_.get(), 0, kTileBufferBytes);
            if (st.fetch() != 1) break;
            const QString key = st.string(1);
            if (key.isEmpty()) continue;
            const int i = r.Tiles.store(key, st.string(2), picture_.get(), size_t(st.length(3)));
            if (i < 0) break; // store full, or a picture that cannot be decoded
            ++r.Stats.tilesStored;
            const TileSlot& t = r.Tiles.slot(i);
            if (r.MapDisplay == 1 && t.Layer == L && t.Row >= row0 &&
                t.Row <= row0 + r.VisibleRows && t.Column >= col0 &&
                t.Column <= col0 + r.VisibleColumns && !buffer_.isNull()) {
                Canvas c(buffer_);
                c.drawImage((t.Column - col0) * kTile + kRuler, (t.Row - row0) * kTile + kRuler,
                            t.Image);
            }
        }
    }
}

void DrawDiagram::runMaskQuery(const KeyQuery& q) {
    MapRecord& r = *rec_;
    if (q.table.isEmpty() || q.keyColumn.isEmpty()) return;
    ConnectionSlot& slot = r.Conn.Slots[SlotMap];
    if (!slot.handles.dbc) return;
    ++r.Stats.maskQueries;
    std::unique_ptr<uchar[]> samples(new uchar[kMaskBufferBytes]);
    OdbcStatement st(slot.handles);
    if (!st.ok() || st.execute(BuildKeyQuery(q)) < 0) return;
    st.bindText(1, 256);
    st.bindText(2, 256);
    st.bindBinary(3, samples.get(), kMaskBufferBytes);
    while (st.fetch() == 1) {
        const QString key = st.string(1);
        if (key.isEmpty()) continue;
        const QByteArray bytes(reinterpret_cast<const char*>(samples.get()), int(st.length(3)));
        if (r.MaskTiles.store(key, st.string(2), bytes) < 0) break;
    }
}

void DrawDiagram::reload(int reason) {
    rec_->Reason = reason;
    purge(reason);
    loadFor(reason);
    repaintNow();
}

// ---- painting ------------------------------------------------------------------------------

void DrawDiagram::drawRulers() {
    const MapRecord& r = *rec_;
    Canvas c(buffer_);
    const int w = buffer_.width(), h = buffer_.height();
    c.fillRect(QRect(0, 0, w, kRuler), kRulerGrey);
    c.fillRect(QRect(0, 0, kRuler, h), kRulerGrey);
    c.setPen(PenStyle::Solid, 1, qRgb(0, 0, 0));
    c.line(kRuler - 1, 0, kRuler - 1, h);
    c.line(0, kRuler - 1, w, kRuler - 1);
    for (int x = 75; x < w; x += kTile)
        c.line(x, 8, x, kRuler - 1);
    for (int y = 75; y < h; y += kTile)
        c.line(8, y, kRuler - 1, y);
    c.setFont(rulerFont(false));
    c.setTextColor(qRgb(0, 0, 0));
    c.textOut(3, 0, QString::number(r.Layer));
    const int col0 = r.FirstColumn[size_t(r.Layer)], row0 = r.FirstRow[size_t(r.Layer)];
    for (int k = 0; k <= r.VisibleColumns; ++k) {
        const QString n = QString::number(col0 + k);
        c.setFont(rulerFont(true));
        c.setTextColor(qRgb(228, 228, 228));
        c.textOut(kTile * k + 19, 1, n);
        c.setFont(rulerFont(false));
        c.setTextColor(qRgb(128, 128, 128));
        c.textOut(kTile * k + 18, 0, n);
    }
    for (int j = 0; j <= r.VisibleRows; ++j) {
        const QString n = QString::number(row0 + j);
        for (int d = 0; d < n.size(); ++d) {
            const int y = kTile * j + 17 + 10 * d;
            c.setFont(rulerFont(true));
            c.setTextColor(qRgb(228, 228, 228));
            c.textOut(4, y + 1, n.mid(d, 1));
            c.setFont(rulerFont(false));
            c.setTextColor(qRgb(128, 128, 128));
            c.textOut(3, y, n.mid(d, 1));
        }
    }
}

void DrawDiagram::drawTiles(bool fillEmpty) {
    const MapRecord& r = *rec_;
    const int L = r.Layer;
    const int row0 = r.FirstRow[size_t(L)], col0 = r.FirstColumn[size_t(L)];
    Canvas c(buffer_);
    c.painter().setClipRect(QRect(kRuler, kRuler, buffer_.width(), buffer_.height()));
    if (r.MapDisplay == 1) {
        for (int i = 0; i < kTileSlots; ++i) {
            const TileSlot& t = r.Tiles.slot(i);
            if (!t.InUse || t.Row < 0 || t.Column < 0 || t.Layer != L) continue;
            c.drawImage((t.Column - col0) * kTile + kRuler, (t.Row - row0) * kTile + kRuler,
                        t.Image);
        }
    }
    if (fillEmpty) {
        for (int j = 0; j <= r.VisibleRows; ++j)
            for (int k = 0; k <= r.VisibleColumns; ++k)
                if (r.MapDisplay != 1 || r.Tiles.find(L, row0 + j, col0 + k) < 0)
                    c.fillRect(QRect(kRuler + kTile * k, kRuler + kTile * j, kTile, kTile), kWhite);
    }
    rec_->RulerCount = 0;
    rec_->RulerX = rec_->RulerY = -1;
}

void DrawDiagram::drawGrid() {
    if (rec_->OptionFlags[2] != QLatin1String("Y")) return;
    Canvas c(buffer_);
    c.setPen(PenStyle::Solid, 1, kRulerGrey);
    for (int x = 75; x < buffer_.width(); x += kTile)
        c.line(x, kRuler, x, buffer_.height());
    for (int y = 75; y < buffer_.height(); y += kTile)
        c.line(kRuler, y, buffer_.width(), y);
}

void DrawDiagram::paintAll(bool now) {
    if (buffer_.isNull()) return;
    if (!now) buffer_.fill(kWhite);
    rec_->FocusBoxX = rec_->FocusBoxY = -1; // the picture under the box is new
    drawRulers();
    drawTiles(now);
    if (now) {
        drawGrid();
        drawOverlays();
    } else {
        drawOverlays();
        drawGrid();
    }
    drawRulers();
    const int L = rec_->Layer;
    if (rec_->FocusRow[size_t(L)] >= 0 && rec_->FocusColumn[size_t(L)] >= 0 && !geoLayer())
        drawFocusBox(kRuler + kTile * rec_->FocusColumn[size_t(L)] - 1,
                     kRuler + kTile * rec_->FocusRow[size_t(L)] - 1);
    update();
}

void DrawDiagram::repaintNow() {
    paintAll(true);
}

void DrawDiagram::drawOverlays() {
    const MapRecord& r = *rec_;
    const OverlayView view{r.FirstRow[size_t(r.Layer)], r.FirstColumn[size_t(r.Layer)]};
    Canvas c(buffer_);
    c.painter().setClipRect(QRect(kRuler, kRuler, buffer_.width(), buffer_.height()));
    if (r.ItemDisplay == 1) {
        DrawItems(c, *r.Overlay, r.Symbols, view, r.ItemNoteDisplay == 1);
        DrawLines(c, *r.Overlay, view);
    }
    DrawAreaNames(c, *r.Overlay, r.AreaNames, view, G().LanguageFlag == 1);
}

void DrawDiagram::drawFocusBox(int x, int y) {
    Canvas c(buffer_);
    c.setInk(Ink::Xor);
    c.setPen(PenStyle::Solid, 1, qRgb(255, 255, 0));
    c.setNullBrush();
    c.rectangle(x, y, x + 61, y + 61);
    if (rec_->FocusBoxX == x && rec_->FocusBoxY == y)
        rec_->FocusBoxX = rec_->FocusBoxY = -1; // drawn twice: erased
    else
        rec_->FocusBoxX = x, rec_->FocusBoxY = y;
    update();
}

void DrawDiagram::clearFocus() {
    MapRecord& r = *rec_;
    if (r.FocusBoxX >= 0) drawFocusBox(r.FocusBoxX, r.FocusBoxY);
    r.FocusRow[size_t(r.Layer)] = r.FocusColumn[size_t(r.Layer)] = -1;
}

void DrawDiagram::selectFocus(int x, int y) {
    MapRecord& r = *rec_;
    if (x < kRuler || y < kRuler) return;
    const int j = (y - kRuler) / kTile, k = (x - kRuler) / kTile;
    if (r.FocusBoxX >= 0) drawFocusBox(r.FocusBoxX, r.FocusBoxY);
    r.FocusRow[size_t(r.Layer)] = j;
    r.FocusColumn[size_t(r.Layer)] = k;
    if (!geoLayer()) drawFocusBox(kRuler + kTile * k - 1, kRuler + kTile * j - 1);
}

void DrawDiagram::drawRulerMarks(int x, int y) {
    MapRecord& r = *rec_;
    if (r.RulerCount++ < 1) return; // from the second move after a repaint on
    Canvas c(buffer_);
    c.setInk(Ink::Xor);
    auto mark = [&](int mx, int my) {
        c.setPen(PenStyle::Solid, 1, qRgb(90, 90, 90));
        c.line(2, my + 1, 11, my + 1);
        c.line(mx + 1, 3, mx + 1, 11);
        c.setPen(PenStyle::Solid, 1, qRgb(0, 255, 0));
        c.line(2, my, 11, my);
        c.line(mx, 3, mx, 11);
    };
    if (r.RulerX >= 0) mark(r.RulerX, r.RulerY);
    mark(x, y);
    r.RulerX = x, r.RulerY = y;
    update();
}

void DrawDiagram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, buffer_);
}

// ---- navigation ----------------------------------------------------------------------------

int DrawDiagram::focusTileSlot() const {
    const MapRecord& r = *rec_;
    const int L = r.Layer;
    if (r.FocusRow[size_t(L)] < 0 || r.FocusColumn[size_t(L)] < 0) return -1;
    return r.Tiles.find(L, r.FirstRow[size_t(L)] + r.FocusRow[size_t(L)],
                        r.FirstColumn[size_t(L)] + r.FocusColumn[size_t(L)]);
}

bool DrawDiagram::jumpToAtFocus() const {
    const int i = focusTileSlot();
    return i >= 0 && rec_->Tiles.slot(i).Link.contains(QLatin1String("JumpTo"));
}

void DrawDiagram::goTo() {
    GoToRequest& g = G().GoTo;
    if (g.Pending != QLatin1String("1")) return;
    MapRecord& r = *rec_;
    const int L = int(DecimalValue(g.Layer));
    if (L < 0 || L >= kLayers) return; // a layer that does not exist is refused
    clearFocus();
    r.Layer = L;
    r.FirstRow[size_t(L)] = int(DecimalValue(g.Row));
    r.FirstColumn[size_t(L)] = int(DecimalValue(g.Column));
    r.FocusRow[size_t(L)] = r.FocusColumn[size_t(L)] = -1;
    WaitCursorScope wait;
    reload(FullReload);
}

void DrawDiagram::home() {
    G().GoTo.set("1", 0, 1, 1);
    goTo();
}

void DrawDiagram::zoomIn() {
    MapRecord& r = *rec_;
    const int L = r.Layer;
    if (r.FocusRow[size_t(L)] < 0 || r.FocusColumn[size_t(L)] < 0) {
        ShowMessage(
            Tx("Message", "提 示"),
            Tx("You should first click on current map to select a focal area then start Zoom In",
               "你 应 首 先 在 当 前 地 图 层 用 鼠 标 点 击 指 定 一 焦 点 区 域 然 后 再 启 动 "
               "'下 层 地 图' 功 能"));
        return;
    }
    TileKeyParts target;
    const int i = focusTileSlot();
    if (i < 0 || !ParseJumpTo(r.Tiles.slot(i).Link, target)) {
        ShowMessage(Tx("Message", "提 示"),
                    Tx("No maps/images available for Zoom In from currently selected area",
                       "在 当 前 位 置 的 下 层 没 有 详 细 地 图 / 图 像'"));
        return;
    }
    G().GoTo.set("1", target.layer, target.row, target.column);
    goTo();
    r.FocusRow[size_t(r.Layer)] = r.FocusColumn[size_t(r.Layer)] = -1;
    refreshMenus();
}

void DrawDiagram::zoomOut() {
    MapRecord& r = *rec_;
    const int L = r.Layer;
    if (L == 0) {
        ShowMessage(Tx("Message", "消息"), Tx("You are on the top layer now", "这已是最顶层画板"));
        return;
    }
    const int t = r.FocusRow[size_t(L)] + r.FirstRow[size_t(L)];
    const int u = r.FocusColumn[size_t(L)] + r.FirstColumn[size_t(L)];
    clearFocus();
    int row = t / 10 - r.VisibleRows / 2, col = u / 10 - r.VisibleColumns / 2;
    r.FirstRow[size_t(L - 1)] = row <= 0 ? 1 : row;
    r.FirstColumn[size_t(L - 1)] = col <= 0 ? 1 : col;
    r.Layer = L - 1;
    WaitCursorScope wait;
    reload(FullReload);
    r.FocusRow[size_t(r.Layer)] = r.FocusColumn[size_t(r.Layer)] = -1;
    refreshMenus();
}

void DrawDiagram::afterScroll() {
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
    MapRecord& r = *rec_;
    const int L = r.Layer;
    // The axis scrolled and the other one, which keeps its first row or column.
    int& first = (vertical ? r.FirstRow : r.FirstColumn)[size_t(L)];
    const int other = (vertical ? r.FirstColumn : r.FirstRow)[size_t(L)];
    const int visible = vertical ? r.VisibleRows : r.VisibleColumns;
    const int back = vertical ? RowUp : ColumnLeft, forward = vertical ? RowDown : ColumnRight;
    auto goFirst = [&](int value) {
        G().GoTo.set("1", L, vertical ? value : other, vertical ? other : value);
        goTo();
    };
    clearFocus();
    WaitCursorScope wait;
    switch (a) {
    case ScrollAction::LineBack:
        if (first > 1) {
            --first;
            reload(back);
        } else {
            r.Reason = back; // at the first row or column nothing moves
        }
        break;
    case ScrollAction::LineForward:
        ++first;
        reload(forward);
        break;
    case ScrollAction::PageBack:
        if (first <= 1)
            r.Reason = back;
        else
            goFirst(std::max(1, first + 1 - visible));
        break;
    case ScrollAction::PageForward:
        goFirst(first + visible - 1);
        break;
    case ScrollAction::Thumb: {
        const int half = thumbMiddle(vertical);
        const int step = std::max(1, std::abs(half - position) / 30);
        goFirst(position > half ? first + step : std::max(1, first - step));
        break;
    }
    }
    afterScroll();
}

int DrawDiagram::thumbMiddle(bool vertical) const {
    return ((vertical ? vbar_ : hbar_)->maximum() + 1) / 2;
}

void DrawDiagram::onWheel(int delta) {
    if (!ready_ || delta == 0) return;
    onVScroll(delta > 0 ? ScrollAction::LineBack : ScrollAction::LineForward);
}

// Mouse actions: MapMouse.cpp. Menus, toggles and commands: MapMenus.cpp.

// ---- size, activation, close ---------------------------------------------------------------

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
    buffer_ = QImage(cw, ch, QImage::Format_RGB32);
    buffer_.fill(kWhite);
    r.VisibleRows = (ch - kRuler) / kTile + 1;
    r.VisibleColumns = (cw - kRuler) / kTile + 1;
    r.Reason = FullReload;
    purge(FullReload);
    if (r.ResizedOnce) {
        loadFor(FullReload);
    }
    r.ResizedOnce = 1;
    paintAll(false);
    clearFocus();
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
    if (FrameLink* f = Frame()) {
        QTimer::singleShot(0, [] {
            if (FrameLink* fr = Frame()) fr->refreshToolbar();
        });
        (void)f;
    }
    return true;
}

} // namespace kv

namespace kv {

// ---- the window's frame ---------------------------------------------------------------------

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
    }
    return ChildWindow::eventFilter(watched, e);
}

void DrawDiagram::onFrameMoved() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea()) return;
    const int clientHeight = sub->mdiArea()->viewport()->height();
    // The top edge stays at least 43 pixels below the client's top; a window that would then
    // reach below the client's bottom is made shorter.
    if (sub->y() < 43) sub->move(sub->x(), 43);
    if (sub->y() + sub->height() > clientHeight && clientHeight > 44)
        sub->resize(sub->width(), clientHeight - 44);
}

void DrawDiagram::onNonClientMouseMove() {
    const ConnectionSlot& slot = rec_->Conn.Slots[SlotDiagram];
    setWindowTitle(rec_->KeyText[2] + QStringLiteral(" <- ") + slot.DataSourceName +
                   QStringLiteral(" <- ") + slot.DriverText);
}

} // namespace kv
