/*
 * Keeps area names, items and lines in fixed-slot caches, loads them and the symbol table from
 * ODBC queries, and draws and hit-tests them. Each Load function runs its statement and hands it
 * to the matching Read function, which binds the columns and files each fetched row through
 * storeItem, storeLine or storeArea. Each cache keeps an end marker one past its highest used
 * slot, so clearing, purging, drawing and hit tests walk only that far. When a draw gets a clip
 * area, it skips any entry whose paint bounds (worked out in 64-bit by Box) miss that area.
 * Symbols are grouped by name with buildGroups, which must run after Records change and before
 * findGroup is used.
 */
#include "mapview/Overlays.h"

#include "db/OdbcStatement.h"
#include "mapview/TileKey.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdlib>

namespace kv {
namespace {

// Codes 1 to 5 pick the broken or null styles; any other value, including 0 and negatives, draws a
// solid pen.
PenStyle penStyleOf(int v) {
    switch (v) {
    case 1:
        return PenStyle::Dash;
    case 2:
        return PenStyle::Dot;
    case 3:
        return PenStyle::DashDot;
    case 4:
        return PenStyle::DashDotDot;
    case 5:
        return PenStyle::Null;
    default:
        return PenStyle::Solid;
    }
}

// Codes 1 to 5 pick the other patterns; any other value, 0 included, gives horizontal hatching.
HatchStyle hatchStyleOf(int v) {
    switch (v) {
    case 1:
        return HatchStyle::Vertical;
    case 2:
        return HatchStyle::FDiagonal;
    case 3:
        return HatchStyle::BDiagonal;
    case 4:
        return HatchStyle::Cross;
    case 5:
        return HatchStyle::DiagCross;
    default:
        return HatchStyle::Horizontal;
    }
}

// Each channel is clamped, so a stored (300, -5, 128) paints as (255, 0, 128) instead of wrapping.
QRgb colour(int r, int g, int b) {
    return qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

QString cut(const QString& s, int chars) {
    return CutChars(s, chars);
}

// A code is kept only when neither of its first two characters is a blank.
QString codeText(const QString& s) {
    // For example " AB" and "A B" give an empty code, while "A" alone passes because the second
    // check needs two characters.
    if (s.isEmpty() || s.at(0) == u' ' || (s.size() > 1 && s.at(1) == u' ')) return {};
    return cut(s, 20);
}

void tilePosition(const QString& key, int& row, int& column) {
    const TileKeyParts p = ParseTileKey(key);
    row = p.row, column = p.column;
}

// Walks the segment pixel by pixel (the longer axis one step at a time) and reports whether a
// walked point lies within Manhattan distance `reach` of (x, y).
bool segmentNear(int x1, int y1, int x2, int y2, int x, int y, int reach) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    // A zero-length segment is a single point, which is tested directly; this also keeps the loop
    // below from dividing by zero.
    if (steps == 0) return std::abs(x1 - x) + std::abs(y1 - y) <= reach;
    for (int i = 0; i <= steps; ++i) {
        // Rounded to the nearest pixel along the shorter axis.
        const int px = x1 + (2 * dx * i + (dx >= 0 ? steps : -steps)) / (2 * steps);
        // For example, from (0,0) to (6,3) there are 6 steps; at i = 1, py = (6 + 6) / 12 = 1, so
        // a half pixel rounds away from zero, and negative deltas round the same way because the
        // offset takes the delta's sign.
        const int py = y1 + (2 * dy * i + (dy >= 0 ? steps : -steps)) / (2 * steps);
        if (std::abs(px - x) + std::abs(py - y) <= reach) return true;
    }
    return false;
}

} // namespace

// ---- symbol table -------------------------------------------------------------------------

void SymbolTable::buildGroups() {
    // GroupStart gets the first index of each run of equal names plus a closing Records.size(), so
    // group g spans [GroupStart[g], GroupStart[g+1]). Names A, A, B give {0, 2, 3}; no records
    // give {0}. Equal names must be adjacent, because a name seen again after another name starts
    // a second group.
    GroupStart.clear();
    for (int i = 0; i < int(Records.size()); ++i)
        if (i == 0 || Records[size_t(i)].Name != Records[size_t(i - 1)].Name)
            GroupStart.push_back(i);
    GroupStart.push_back(int(Records.size()));
}

// Linear search over the leading record of each group: the first match wins, and -1 means no group
// has that name.
int SymbolTable::findGroup(const QString& name) const {
    for (int g = 0; g < groupCount(); ++g)
        if (Records[size_t(GroupStart[size_t(g)])].Name == name) return g;
    return -1;
}

// ---- caches -------------------------------------------------------------------------------

int OverlayCaches::storeArea(const AreaNameEntry& e) {
    // Area slots start at 0. The first free slot is filled, and -1 means all kAreaNameSlots are in
    // use.
    for (int i = 0; i < kAreaNameSlots; ++i)
        if (!Areas[size_t(i)].InUse) {
            Areas[size_t(i)] = e;
            // InUse is set after the copy, so the flag carried by the passed entry never matters.
            Areas[size_t(i)].InUse = 1;
            areaEnd_ = std::max(areaEnd_, i + 1);
            return i;
        }
    return -1;
}

int OverlayCaches::storeItem(const ItemEntry& e) {
    // Slot 0 is skipped, so with Capacity 100 the usable slots are 1 to 99. The smaller of
    // Capacity and kItemSlots bounds the search.
    const int n = std::min(Capacity, kItemSlots);
    for (int i = 1; i < n; ++i)
        if (Items[size_t(i)].State == kStateFree) {
            Items[size_t(i)] = e;
            Items[size_t(i)].State = kStateLoaded;
            itemEnd_ = std::max(itemEnd_, i + 1);
            return i;
        }
    return -1;
}

// Lines share Capacity with items but have their own array and end marker.
int OverlayCaches::storeLine(const LineEntry& e) {
    const int n = std::min(Capacity, kItemSlots);
    for (int i = 1; i < n; ++i)
        if (Lines[size_t(i)].State == kStateFree) {
            Lines[size_t(i)] = e;
            Lines[size_t(i)].State = kStateLoaded;
            lineEnd_ = std::max(lineEnd_, i + 1);
            return i;
        }
    return -1;
}

// A free entry is always a cleared one (entries are filled whole and freed by clearing), so
// only the entries in use are cleared: a reload does not write the thousands of free ones.
void OverlayCaches::clearItems() {
    // Slot 0 is never used; the slots from the ends on hold default entries already.
    for (int i = 0; i < itemEnd_; ++i)
        if (Items[size_t(i)].State != kStateFree) Items[size_t(i)] = ItemEntry{};
    for (int i = 0; i < lineEnd_; ++i)
        if (Lines[size_t(i)].State != kStateFree) Lines[size_t(i)] = LineEntry{};
    // The ends return to 1, not 0, because slot 0 never holds an item or line.
    itemEnd_ = lineEnd_ = 1;
}

// Area slots start at 0, so their end falls to 0, unlike the item and line ends.
void OverlayCaches::clearAll() {
    clearItems();
    for (int i = 0; i < areaEnd_; ++i)
        if (Areas[size_t(i)].InUse) Areas[size_t(i)] = AreaNameEntry{};
    areaEnd_ = 0;
}

// Bounds are inclusive on both sides. Holes left in the middle stay free and are taken again by
// the next store, while the trailing free slots are trimmed off the end markers below so later
// walks stop sooner.
void OverlayCaches::purgeOutside(int r0, int r1, int c0, int c1) {
    auto outside = [&](int row, int column) {
        return row < r0 || row > r1 || column < c0 || column > c1;
    };
    for (int i = 0; i < areaEnd_; ++i) {
        AreaNameEntry& e = Areas[size_t(i)];
        if (e.InUse && outside(e.Row, e.Column)) e = AreaNameEntry{};
    }
    for (int i = 1; i < itemEnd_; ++i) {
        ItemEntry& e = Items[size_t(i)];
        if (e.State != kStateFree && outside(e.Row, e.Column)) e = ItemEntry{};
    }
    for (int i = 1; i < lineEnd_; ++i) {
        LineEntry& e = Lines[size_t(i)];
        if (e.State != kStateFree && outside(e.Row, e.Column)) e = LineEntry{};
    }
    while (areaEnd_ > 0 && !Areas[size_t(areaEnd_ - 1)].InUse)
        --areaEnd_;
    while (itemEnd_ > 1 && Items[size_t(itemEnd_ - 1)].State == kStateFree)
        --itemEnd_;
    while (lineEnd_ > 1 && Lines[size_t(lineEnd_ - 1)].State == kStateFree)
        --lineEnd_;
}

// Only slots below areaEnd_ can be in use, so the count stops there.
int OverlayCaches::areaCount() const {
    return int(std::count_if(Areas.begin(), Areas.begin() + areaEnd_,
                             [](const auto& e) { return e.InUse != 0; }));
}

// Items and lines are counted together in one total.
int OverlayCaches::itemCount() const {
    int n = 0;
    for (int i = 1; i < itemEnd_; ++i)
        n += Items[size_t(i)].State != kStateFree;
    for (int i = 1; i < lineEnd_; ++i)
        n += Lines[size_t(i)].State != kStateFree;
    return n;
}

// ---- drawing ------------------------------------------------------------------------------

namespace {

// The points of a symbol record in its item box: hundredths of the box, in steps of a tenth.
std::vector<QPoint> symbolPoints(const std::array<int, kSymbolInts>& v, int left, int top,
                                 int width, int height) {
    // v[12] holds the point count minus one, clamped to give 1 to 10 points; the x values come
    // from v[13..22] and the y values from v[23..32]. With width 57 and v = 50, x = left + 5 * 50
    // / 10 = left + 25, since width / 10 drops the remainder first.
    const int count = std::clamp(v[12], 0, 9) + 1;
    std::vector<QPoint> pts;
    pts.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        pts.emplace_back(left + (width / 10) * v[size_t(13 + i)] / 10,
                         top + (height / 10) * v[size_t(23 + i)] / 10);
    return pts;
}

// A growing box of 64-bit edges, made a QRect only when it is safely inside int range.
struct Box {
    // The edges start inverted, so the box is empty until the first point is added.
    long long l = 0, t = 0, r = -1, b = -1; // empty while r < l
    bool unbounded = false;
    // The first point sets all four edges; later points only widen them.
    void add(long long x, long long y) {
        if (r < l)
            l = r = x, t = b = y;
        else
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    }
    // Unboundedness spreads through a merge, and an empty box adds no points.
    void add(const Box& o) {
        unbounded = unbounded || o.unbounded;
        if (o.r >= o.l) add(o.l, o.t), add(o.r, o.b);
    }
    // An empty box stays empty when grown.
    Box grown(long long by) const {
        Box g = *this;
        if (g.r >= g.l) g.l -= by, g.t -= by, g.r += by, g.b += by;
        return g;
    }
    QRect rect() const {
        constexpr long long kFar = 1LL << 28;
        // Edges beyond 2^28 or a text that cannot be bounded give kUnboundedPaint, not a QRect
        // whose int edges could overflow. An empty box gives a null QRect, which intersects
        // nothing, so a clipped draw skips that entry.
        if (unbounded || l < -kFar || t < -kFar || r > kFar || b > kFar) return kUnboundedPaint;
        if (r < l) return {};
        return QRect(QPoint(int(l), int(t)), QPoint(int(r), int(b)));
    }
};

// Room around a shape for its pen: wide pens have round caps and joins reaching half their
// width, thin ones paint on the shape; a pixel more for rounding.
long long penReach(int width) {
    // For example, width 5 reserves 7 pixels. llabs makes a negative stored width reserve room as
    // well.
    return std::llabs(width) + 2;
}

// No character of these ranges is drawn wider than kCharBound by the overlay fonts (10 to 12
// pixels high), nor further than kCharBound above or below its line.
constexpr int kCharBound = 24;
// Printable ASCII, the upper Latin-1 range, CJK symbols and punctuation, CJK unified ideographs
// and the fullwidth forms.
bool boundableCharacter(char16_t ch) {
    return (ch >= 0x20 && ch <= 0x7E) || (ch >= 0xA0 && ch <= 0xFF) ||
           (ch >= 0x3000 && ch <= 0x303F) || (ch >= 0x4E00 && ch <= 0x9FFF) ||
           (ch >= 0xFF01 && ch <= 0xFF5E);
}

// Where textOut(x, y, text) may paint: its background box and its glyphs.
Box textBox(long long x, long long y, const QString& text) {
    // An empty text gives an empty box, and any character outside the boundable ranges makes the
    // whole box unbounded. "Ab" at (100, 50) gives (76, 26) to (172, 98).
    Box box;
    if (text.isEmpty()) return box;
    for (const QChar ch : text)
        if (!boundableCharacter(ch.unicode())) {
            box.unbounded = true;
            return box;
        }
    box.add(x - kCharBound, y - kCharBound);
    box.add(x + (long long)(text.size() + 1) * kCharBound, y + 2 * kCharBound);
    return box;
}

Box symbolRecordBox(const std::array<int, kSymbolInts>& v, int left, int top, int width,
                    int height) {
    const std::vector<QPoint> pts = symbolPoints(v, left, top, width, height);
    Box box;
    for (const QPoint& p : pts)
        box.add(p.x(), p.y());
    // The arc's ellipse reaches the first point mirrored through the second across, the second
    // mirrored through the first down.
    const QPoint p0 = pts[0], p1 = pts.size() > 1 ? pts[1] : pts[0];
    // With p0 = (10, 20) and p1 = (30, 40), the point (50, 0) is added, so the box covers 10..50
    // by 0..40, which is the arc's bounding box in DrawSymbolRecord.
    if (v[11] == 203) box.add(2LL * p1.x() - p0.x(), 2LL * p0.y() - p1.y());
    // v[2] is the pen width that DrawSymbolRecord sets.
    return box.grown(penReach(v[2]));
}

bool outside(const QRect* area, const QRect& bounds) {
    // A null area means no clipping, so nothing counts as outside it.
    return area && !area->intersects(bounds);
}

} // namespace

// Computes the same positions DrawItems paints at: each record of the item's symbol group in the
// item box, and the note lines at the box's lower right, 10 pixels apart. Both functions must
// change together, or clipped paints will leave out parts of items.
QRect ItemPaintBounds(const ItemEntry& it, const SymbolTable& symbols, const OverlayView& view,
                      bool notes) {
    const int left = view.tileLeft(it.Column) + it.BoxX;
    const int top = view.tileTop(it.Row) + it.BoxY;
    Box box;
    const int g = symbols.findGroup(it.Symbol);
    if (g >= 0)
        for (int k = symbols.GroupStart[size_t(g)]; k < symbols.GroupStart[size_t(g + 1)]; ++k)
            box.add(symbolRecordBox(symbols.Records[size_t(k)].V, left, top, it.BoxWidth,
                                    it.BoxHeight));
    if (notes && !it.Name.isEmpty()) {
        const QStringList lines = ItemNoteLines(it);
        for (int k = 0; k < lines.size(); ++k)
            box.add(textBox((long long)left + it.BoxWidth,
                            (long long)top + it.BoxHeight + 10LL * k, lines[k]));
    }
    return box.rect();
}

QRect LinePaintBounds(const LineEntry& ln, const OverlayView& view) {
    const int left = view.tileLeft(ln.Column), top = view.tileTop(ln.Row);
    Box box;
    box.add((long long)left + ln.X1, (long long)top + ln.Y1);
    box.add((long long)left + ln.X2, (long long)top + ln.Y2);
    // Pen[1] is the width DrawLines uses for this line.
    return box.grown(penReach(ln.Pen[1])).rect();
}

QRect AreaNamePaintBounds(const AreaNameEntry& e, const OverlayView& view, bool withName) {
    const long long x = (long long)view.tileLeft(e.Column) + e.X;
    const long long y = (long long)view.tileTop(e.Row) + e.Y;
    Box box;
    // This is the 5 x 5 square areaSquare draws, grown for its 1-pixel pen; the name sits at (x +
    // 3, y - 2) as in DrawAreaNames.
    box.add(x - 2, y - 2), box.add(x + 2, y + 2);
    box = box.grown(penReach(1));
    if (withName) box.add(textBox(x + 3, y - 2, e.Name));
    return box.rect();
}

void DrawSymbolRecord(Canvas& c, const std::array<int, kSymbolInts>& v, int left, int top,
                      int width, int height) {
    const std::vector<QPoint> pts = symbolPoints(v, left, top, width, height);
    // v[1] is the pen style, v[2] the width and v[3..5] its colour. v[6] picks the brush (1 solid,
    // 2 hatched with style v[7], else none), filled with v[8..10]. v[11] picks the shape below.
    c.setPen(penStyleOf(v[1]), v[2], colour(v[3], v[4], v[5]));
    switch (v[6]) {
    case 1:
        c.setSolidBrush(colour(v[8], v[9], v[10]));
        break;
    case 2:
        c.setHatchBrush(hatchStyleOf(v[7]), colour(v[8], v[9], v[10]));
        break;
    default:
        c.setNullBrush();
        break;
    }
    // A one-point record uses its point twice, so l == r and t == b.
    const QPoint p0 = pts[0], p1 = pts.size() > 1 ? pts[1] : pts[0];
    const int l = std::min(p0.x(), p1.x()), r = std::max(p0.x(), p1.x());
    const int t = std::min(p0.y(), p1.y()), b = std::max(p0.y(), p1.y());
    switch (v[11]) {
    case 202:
        c.polyline(pts);
        break;
    case 203: {
        // The ellipse centred at (x of point 1, y of point 0) through both points.
        const int mx = 2 * p1.x() - p0.x(), my = 2 * p0.y() - p1.y();
        // With p0 = (10, 20) and p1 = (30, 40), mx = 50 and my = 0, so the box is (10, 0) to (50,
        // 40), from p0 to p1.
        c.arc(std::min(p0.x(), mx), std::min(p1.y(), my), std::max(p0.x(), mx),
              std::max(p1.y(), my), p0.x(), p0.y(), p1.x(), p1.y());
        break;
    }
    case 204: {
        // A Bézier run needs 1 + 3n points; the points beyond the last whole curve are unused.
        const size_t n = pts.size() >= 4 ? 1 + 3 * ((pts.size() - 1) / 3) : 0;
        if (n) c.polyBezier(std::vector<QPoint>(pts.begin(), pts.begin() + long(n)));
        break;
    }
    case 205:
        c.rectangle(l, t, r, b);
        break;
    case 206:
        c.polygon(pts);
        break;
    case 207:
        c.ellipse(l, t, r, b);
        break;
    case 208:
        // The corner size is a quarter of each side, so a 40 x 20 box gets 10 by 5.
        c.roundRect(l, t, r, b, (r - l) / 4, (b - t) / 4);
        break;
    // An unknown shape code draws nothing, though the pen and brush above have still been set.
    default:
        break;
    }
}

// An item with no name has no note lines, even when it has notes. Otherwise its name comes first,
// then each note, with an empty note shown as "NULL".
QStringList ItemNoteLines(const ItemEntry& item) {
    QStringList lines;
    if (item.Name.isEmpty()) return lines;
    lines << item.Name;
    for (const QString& n : item.Note)
        lines << (n.isEmpty() ? QStringLiteral("NULL") : n);
    return lines;
}

void DrawItems(Canvas& c, const OverlayCaches& caches, const SymbolTable& symbols,
               const OverlayView& view, bool notes, const QRect* area) {
    c.setBackground(qRgb(255, 255, 255), true); // hatch gaps as on a fresh device context
    for (int i = 1; i < caches.itemEnd(); ++i) {
        const ItemEntry& it = caches.Items[size_t(i)];
        // Hidden entries keep their slot but are not drawn.
        if (it.State == kStateFree || it.State == kStateHidden) continue;
        // Each item sets its own pens, brushes and fonts: one left out changes no other.
        if (area && outside(area, ItemPaintBounds(it, symbols, view, notes))) continue;
        const int left = view.tileLeft(it.Column) + it.BoxX;
        const int top = view.tileTop(it.Row) + it.BoxY;
        const int g = symbols.findGroup(it.Symbol);
        if (g >= 0)
            for (int k = symbols.GroupStart[size_t(g)]; k < symbols.GroupStart[size_t(g + 1)]; ++k)
                DrawSymbolRecord(c, symbols.Records[size_t(k)].V, left, top, it.BoxWidth,
                                 it.BoxHeight);
        if (notes && !it.Name.isEmpty()) {
            c.setFont(FontSpec{QStringLiteral("Arial"), 11, false, false});
            c.setTextColor(qRgb(0, 0, 0));
            c.setBackground(qRgb(255, 255, 255), false);
            const QStringList lines = ItemNoteLines(it);
            for (int k = 0; k < lines.size(); ++k)
                c.textOut(left + it.BoxWidth, top + it.BoxHeight + 10 * k, lines[k]);
            c.setBackground(qRgb(255, 255, 255), true);
        }
    }
    // The canvas is left with the same background setting the note text used.
    c.setBackground(qRgb(255, 255, 255), false);
}

void DrawLines(Canvas& c, const OverlayCaches& caches, const OverlayView& view,
               const QRect* area) {
    for (int i = 1; i < caches.lineEnd(); ++i) {
        const LineEntry& ln = caches.Lines[size_t(i)];
        if (ln.State == kStateFree || ln.State == kStateHidden) continue;
        if (area && outside(area, LinePaintBounds(ln, view))) continue;
        const int left = view.tileLeft(ln.Column), top = view.tileTop(ln.Row);
        // Pen[0] is the style, Pen[1] the width and Pen[2..4] the colour, clamped like symbol
        // colours.
        c.setPen(penStyleOf(ln.Pen[0]), ln.Pen[1], colour(ln.Pen[2], ln.Pen[3], ln.Pen[4]));
        c.polyline({QPoint(left + ln.X1, top + ln.Y1), QPoint(left + ln.X2, top + ln.Y2)});
    }
}

QRgb AreaSquareColour(const QString& type) {
    static const QRgb table[9] = {qRgb(128, 255, 0),   qRgb(0, 128, 0), qRgb(217, 217, 0),
                                  qRgb(128, 128, 255), qRgb(0, 0, 255), qRgb(255, 0, 128),
                                  qRgb(255, 128, 64),  qRgb(255, 0, 0), qRgb(128, 0, 0)};
    const QString t = type.trimmed();
    // Only a single digit 1 to 9, after trimming, picks a table colour; "10", an empty type or any
    // other text gets grey.
    if (t.size() == 1 && t.at(0) >= u'1' && t.at(0) <= u'9') return table[t.at(0).unicode() - '1'];
    return qRgb(90, 90, 90);
}

bool AreaNamePasses(const AreaNameEntry& e, const AreaNameOptions& options) {
    if (options.Category != kAllCategories && options.Category != e.Category) return false;
    if (options.Letters.isEmpty()) return true;
    // Letters lists the allowed first letters, matched case-insensitively, and an empty list lets
    // every name pass. Once letters are set, an unnamed area never passes.
    return !e.Name.isEmpty() && options.Letters.contains(e.Name.at(0), Qt::CaseInsensitive);
}

namespace {
void areaSquare(Canvas& c, const AreaNameEntry& e, int x, int y) {
    c.setPen(PenStyle::Solid, 1, qRgb(255, 255, 255));
    c.setSolidBrush(AreaSquareColour(e.Type));
    c.rectangle(x - 2, y - 2, x + 2, y + 2);
}
} // namespace

void DrawAreaNames(Canvas& c, const OverlayCaches& caches, const AreaNameOptions& options,
                   const OverlayView& view, bool chinese, const QRect* area) {
    // The font is 12 pixels high in Chinese mode and 10 otherwise, which is within the range
    // kCharBound assumes.
    c.setFont(FontSpec{QStringLiteral("Arial"), chinese ? 12 : 10, false, false});
    c.setTextColor(qRgb(90, 90, 90));
    c.setBackground(qRgb(255, 255, 255), true);
    for (int i = 0; i < caches.areaEnd(); ++i) {
        const AreaNameEntry& e = caches.Areas[size_t(i)];
        if (!e.InUse || !AreaNamePasses(e, options)) continue;
        // Unless Display is 1, only highlighted areas are drawn.
        if (options.Display != 1 && !e.Highlight) continue;
        const bool named = e.Highlight || options.Style == kAreaIconAndName;
        if (area && outside(area, AreaNamePaintBounds(e, view, named))) continue;
        const int x = view.tileLeft(e.Column) + e.X, y = view.tileTop(e.Row) + e.Y;
        areaSquare(c, e, x, y);
        if (named) c.textOut(x + 3, y - 2, e.Name);
    }
    c.setBackground(qRgb(255, 255, 255), false);
}

// The options and filters are not checked here: the area is drawn at once with its name, whatever
// its category or display setting.
void DrawHighlightedArea(Canvas& c, const AreaNameEntry& e, const OverlayView& view) {
    const int x = view.tileLeft(e.Column) + e.X, y = view.tileTop(e.Row) + e.Y;
    areaSquare(c, e, x, y);
    c.setFont(FontSpec{QStringLiteral("ABCDabcd"), 12, false, false});
    c.setTextColor(qRgb(90, 90, 90));
    c.setBackground(qRgb(255, 255, 255), true);
    c.textOut(x + 3, y - 2, e.Name);
    c.setBackground(qRgb(255, 255, 255), false);
}

// ---- hit test -----------------------------------------------------------------------------

SelectionState& Selection() {
    // One selection, created on first use, is shared by every caller that passes Selection().
    static SelectionState s;
    return s;
}

// Items are tried first, by a half-open test of their box; with restrict, only those in the tile
// at (view.firstColumn + column, view.firstRow + row) count. Then lines within 3 pixels (Manhattan
// distance) are tried. Only free slots are skipped. The result is the slot index, or -1 with sel
// left cleared.
int HitTest(const OverlayCaches& caches, const OverlayView& view, int x, int y, bool restrict,
            int column, int row, SelectionState& sel) {
    sel.clear();
    auto selectItem = [&](int i) {
        const ItemEntry& it = caches.Items[size_t(i)];
        sel.Found = 1, sel.Kind = 1, sel.Index = i;
        sel.Name = it.Name, sel.Key = it.Key, sel.Letter = QStringLiteral("S");
        sel.Code = it.Code[1];
        return i;
    };
    for (int i = 1; i < caches.itemEnd(); ++i) {
        const ItemEntry& it = caches.Items[size_t(i)];
        if (it.State == kStateFree) continue;
        if (restrict && (it.Row != view.firstRow + row || it.Column != view.firstColumn + column))
            continue;
        const int l = view.tileLeft(it.Column) + it.BoxX, t = view.tileTop(it.Row) + it.BoxY;
        if (x >= l && x < l + it.BoxWidth && y >= t && y < t + it.BoxHeight) return selectItem(i);
    }
    for (int i = 1; i < caches.lineEnd(); ++i) {
        const LineEntry& ln = caches.Lines[size_t(i)];
        if (ln.State == kStateFree) continue;
        const int l = view.tileLeft(ln.Column), t = view.tileTop(ln.Row);
        if (!segmentNear(l + ln.X1, t + ln.Y1, l + ln.X2, t + ln.Y2, x, y, 3)) continue;
        // A line whose name matches a loaded item selects that item, with Kind 1 and the item's
        // index, not the line.
        for (int k = 1; k < caches.itemEnd(); ++k)
            if (caches.Items[size_t(k)].State != kStateFree &&
                caches.Items[size_t(k)].Name == ln.Name)
                return selectItem(k);
        sel.Found = 1, sel.Kind = 2, sel.Index = i;
        sel.Name = ln.Name, sel.Key = ln.Key, sel.Letter = QStringLiteral("L");
        return i;
    }
    return -1;
}

// ---- loading ------------------------------------------------------------------------------

OdbcStatement::FetchMode OverlayFetchMode(OverlayKind kind) {
    // Area names use a plain fetch, while items and lines use the extended one.
    return kind == OverlayKind::AreaNames ? OdbcStatement::FetchMode::Plain
                                          : OdbcStatement::FetchMode::Extended;
}

int LoadItems(OdbcHandles& h, const QString& sql, int columnCount, OverlayCaches& caches) {
    OdbcStatement st(h, OverlayFetchMode(OverlayKind::Items));
    // A statement that fails to open or execute returns -1; otherwise the number of rows stored is
    // returned.
    if (!st.ok() || st.execute(sql) < 0) return -1;
    return ReadItems(st, columnCount, caches);
}

// Expected columns: 1 to 7 are key, name, symbol, three codes and photo as text; 8 to 11 are the
// box x, y, width and height; 12 to 14 are notes, read when columnCount is at least 12; 15 and 16
// are extra texts, read when it exceeds 14.
int ReadItems(OdbcStatement& st, int columnCount, OverlayCaches& caches) {
    std::array<SQLINTEGER, 4> box{};
    for (int c = 1; c <= 7; ++c)
        st.bindText(c, 500);
    for (int c = 8; c <= 11; ++c)
        st.bindLong(c, &box[size_t(c - 8)]);
    const bool notes = columnCount >= 12;
    if (notes)
        for (int c = 12; c <= 14; ++c)
            st.bindText(c, 500);
    const bool more = columnCount > 14;
    if (more)
        for (int c = 15; c <= 16; ++c)
            st.bindText(c, 510);
    int stored = 0;
    for (;;) {
        // The bound integers are zeroed before each fetch, so a row that leaves one unwritten
        // never carries over the previous row's box.
        box.fill(0);
        if (st.fetch() != 1) break;
        ItemEntry e;
        e.Key = cut(st.string(1), 84);
        e.Name = cut(st.string(2), 60);
        e.Symbol = cut(st.string(3), 84);
        for (int k = 0; k < 3; ++k)
            e.Code[size_t(k)] = codeText(st.string(4 + k));
        e.Photo = st.string(7);
        e.BoxX = box[0], e.BoxY = box[1], e.BoxWidth = box[2], e.BoxHeight = box[3];
        if (notes)
            for (int k = 0; k < 3; ++k)
                e.Note[size_t(k)] = cut(st.string(12 + k), 99);
        if (more)
            for (int k = 0; k < 2; ++k)
                e.Text[size_t(k)] = cut(st.string(15 + k), 99);
        tilePosition(e.Key, e.Row, e.Column);
        // Reading goes on after the cache fills, so every remaining row is fetched and dropped;
        // the returned count covers only stored rows.
        if (caches.storeItem(e) < 0) continue; // full: the row is dropped
        ++stored;
    }
    return stored;
}

int LoadLines(OdbcHandles& h, const QString& sql, int columnCount, OverlayCaches& caches) {
    OdbcStatement st(h, OverlayFetchMode(OverlayKind::Lines));
    if (!st.ok() || st.execute(sql) < 0) return -1;
    return ReadLines(st, columnCount, caches);
}

int ReadLines(OdbcStatement& st, int columnCount, OverlayCaches& caches) {
    // Columns 3 to 14 fill v: the value, X1, X2, Y1, Y2 (in that order), five pen values and two
    // extras.
    std::array<SQLINTEGER, 12> v{};
    st.bindText(1, 500);
    st.bindText(2, 500);
    for (int c = 3; c <= 14; ++c)
        st.bindLong(c, &v[size_t(c - 3)]);
    if (columnCount > 14)
        for (int c = 15; c <= 16; ++c)
            st.bindText(c, 510); // read, not kept
    int stored = 0;
    for (;;) {
        v.fill(0);
        if (st.fetch() != 1) break;
        LineEntry e;
        e.Key = cut(st.string(1), 84);
        e.Name = cut(st.string(2), 62);
        e.Value = v[0];
        e.X1 = v[1], e.X2 = v[2], e.Y1 = v[3], e.Y2 = v[4];
        for (int k = 0; k < 5; ++k)
            e.Pen[size_t(k)] = v[size_t(5 + k)];
        e.Extra = {v[10], v[11]};
        tilePosition(e.Key, e.Row, e.Column);
        if (caches.storeLine(e) < 0) continue;
        ++stored;
    }
    return stored;
}

int LoadAreaNames(OdbcHandles& h, const QString& sql, OverlayCaches& caches) {
    OdbcStatement st(h, OverlayFetchMode(OverlayKind::AreaNames));
    if (!st.ok() || st.execute(sql) < 0) return -1;
    return ReadAreaNames(st, caches);
}

// All six columns are read as text: name, tile key, category, type, x and y.
int ReadAreaNames(OdbcStatement& st, OverlayCaches& caches) {
    for (int c = 1; c <= 6; ++c)
        st.bindText(c, 255);
    int stored = 0;
    while (st.fetch() == 1) {
        AreaNameEntry e;
        e.Name = cut(st.string(1), 69);
        const QString key = st.string(2);
        // Rows with no name or no tile key are skipped and not counted.
        if (e.Name.isEmpty() || key.isEmpty()) continue;
        e.Category = cut(st.string(3), 69);
        e.Type = cut(st.string(4), 4);
        // x is parsed from at most its first 4 characters and y from its first 5.
        e.X = int(DecimalValue(cut(st.string(5), 4)));
        e.Y = int(DecimalValue(cut(st.string(6), 5)));
        tilePosition(key, e.Row, e.Column);
        if (caches.storeArea(e) < 0) break; // all 5 000 in use
        ++stored;
    }
    return stored;
}

int LoadSymbols(OdbcHandles& h, const QString& table, SymbolTable& symbols) {
    // The table is emptied first, so after a failure it holds no records.
    symbols.clear();
    OdbcStatement st(h, OdbcStatement::FetchMode::Extended);
    if (!st.ok() || st.execute(QStringLiteral("SELECT * FROM ") + table) < 0) return -1;
    // Columns beyond the name and kSymbolInts values are ignored; with fewer columns, the
    // remaining V entries keep their default values.
    const int n = std::min(st.columnCount(), 1 + kSymbolInts);
    if (n < 1) return -1;
    // Generous buffers: a cut value would end an extended fetch early.
    for (int c = 1; c <= n; ++c)
        st.bindText(c, c == 1 ? 78 * 4 + 4 : 64 + 4);
    // Reading stops at kSymbolRecordCapacity records even if rows remain.
    while (int(symbols.Records.size()) < kSymbolRecordCapacity && st.fetch() == 1) {
        SymbolRecord rec;
        rec.Name = cut(st.string(1), 78);
        for (int c = 2; c <= n; ++c)
            rec.V[size_t(c - 2)] = int(DecimalValue(st.string(c).trimmed()));
        symbols.Records.push_back(std::move(rec));
    }
    // The groups are rebuilt after every load, because findGroup reads GroupStart.
    symbols.buildGroups();
    return int(symbols.Records.size());
}

} // namespace kv
