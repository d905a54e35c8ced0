#include "mapview/MapRenderer.h"

#include "platform/Canvas.h"

#include <QPainter>

#include <cstring>

namespace kv {
namespace {

constexpr QRgb kRulerGrey = qRgb(192, 192, 192);
constexpr QRgb kWhite = qRgb(255, 255, 255);
// The first tile edge after the ruler: ruler width plus one tile.
constexpr int kFirstEdge = kRuler + kTileSide;
// The ruler numbers' place: the column numbers (and the layer) at the top from x = 18 + one
// tile per column, the layer and the row digits at the left from x = 3.
constexpr int kColumnNumberX = 18, kRowDigitX = 3;
// The widest glyph of the ruler fonts, in pixels.
constexpr int kRulerGlyphWidth = 12;

FontSpec rulerFont(bool bold) {
    return FontSpec{QStringLiteral("Arial"), 11, bold, false};
}

void embossedText(Canvas& c, int x, int y, const QString& text) {
    c.setFont(rulerFont(true));
    c.setTextColor(qRgb(228, 228, 228));
    c.textOut(x + 1, y + 1, text);
    c.setFont(rulerFont(false));
    c.setTextColor(qRgb(128, 128, 128));
    c.textOut(x, y, text);
}

// How far the ruler numbers paint, measured once with the fonts this process draws them with:
// every digit, embossed as the rulers draw it and plain as the layer is, on a white picture.
struct RulerReach {
    int depth = 0;       // rows a number drawn at y paints: y to y + depth - 1
    int down = kRuler;   // the first row of the image below everything the top ruler paints
    int across = kRuler; // the first column right of everything the left ruler paints
};

const RulerReach& MeasuredRulerReach() {
    static const RulerReach reach = [] {
        QImage probe(4 * kRulerGlyphWidth, 4 * kRulerGlyphWidth, QImage::Format_RGB32);
        probe.fill(kWhite);
        {
            Canvas c(probe);
            for (int d = 0; d <= 9; ++d) {
                embossedText(c, kRowDigitX, 0, QString::number(d));
                c.setFont(rulerFont(false));
                c.setTextColor(qRgb(0, 0, 0));
                c.textOut(kRowDigitX, 0, QString::number(d));
            }
        }
        int bottom = -1, right = -1;
        for (int y = 0; y < probe.height(); ++y)
            for (int x = 0; x < probe.width(); ++x)
                if (probe.pixel(x, y) != kWhite)
                    bottom = std::max(bottom, y), right = std::max(right, x);
        RulerReach r;
        // A pixel to spare on each side, for the edge of a glyph drawn elsewhere on the line.
        r.depth = bottom + 2;
        r.down = std::max(kRuler, bottom + 2);
        r.across = std::max(kRuler, right + 2);
        // A probe too small for the glyphs: take the ruler's old allowance.
        if (bottom >= probe.height() - 2 || right >= probe.width() - 2)
            r.depth = r.down = r.across = kRuler + 24;
        return r;
    }();
    return reach;
}

// A ruler number with its light shadow one pixel down and right. Left out when `area` is given
// and the number cannot reach into it: shaping text costs far more than clipping it.
void embossed(Canvas& c, int x, int y, const QString& text, const QRect* area) {
    if (area && !area->intersects(QRect(x - 2, y - 2, kRulerGlyphWidth * int(text.size()) + 4,
                                        MeasuredRulerReach().depth + 2)))
        return;
    embossedText(c, x, y, text);
}

// How far the rulers' numbers may reach into the tile area below the top ruler and right of the
// left one.
int rulerSpillDown() {
    return MeasuredRulerReach().down - kRuler;
}
int rulerSpillAcross() {
    return MeasuredRulerReach().across - kRuler;
}

// Limits a painter to `area` when one is given (within the clip it already has).
void limitTo(Canvas& c, const QRect* area) {
    if (area)
        c.painter().setClipRect(*area,
                                c.painter().hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

// A line along an axis from (x0, y0) up to (x1, y1), that end left out as Canvas::line leaves
// it, drawn only inside `area` when one is given: the canvas's lines ignore the painter's clip.
void axisLine(Canvas& c, const QRect* area, int x0, int y0, int x1, int y1) {
    if (area) {
        if (x0 == x1) {
            if (x0 < area->left() || x0 > area->right()) return;
            y0 = std::max(y0, area->top()), y1 = std::min(y1, area->bottom() + 1);
            if (y0 >= y1) return;
        } else {
            if (y0 < area->top() || y0 > area->bottom()) return;
            x0 = std::max(x0, area->left()), x1 = std::min(x1, area->right() + 1);
            if (x0 >= x1) return;
        }
    }
    c.line(x0, y0, x1, y1);
}

void drawRulers(QImage& image, const Viewport& v, const QRect* area);
void drawTiles(QImage& image, const Viewport& v, const TileStore& tiles, bool showMap,
               bool fillEmpty, const QRect* area);
void drawGrid(QImage& image, const QRect* area);
void drawMapOverlays(QImage& image, const Viewport& v, const MapData& d, const MapLook& look,
                     const QRect* area);

} // namespace

void ClipToTileArea(Canvas& c, const QImage& image) {
    c.painter().setClipRect(QRect(kRuler, kRuler, image.width(), image.height()));
}

void DrawRulers(QImage& image, const Viewport& v) {
    drawRulers(image, v, nullptr);
}

void DrawTiles(QImage& image, const Viewport& v, const TileStore& tiles, bool showMap,
               bool fillEmpty) {
    drawTiles(image, v, tiles, showMap, fillEmpty, nullptr);
}

void DrawGrid(QImage& image) {
    drawGrid(image, nullptr);
}

void DrawMapOverlays(QImage& image, const Viewport& v, const MapData& d, const MapLook& look,
                     const QRect* area) {
    drawMapOverlays(image, v, d, look, area);
}

namespace {

void drawRulers(QImage& image, const Viewport& v, const QRect* area) {
    Canvas c(image);
    limitTo(c, area);
    const int w = image.width(), h = image.height();
    c.fillRect(QRect(0, 0, w, kRuler), kRulerGrey);
    c.fillRect(QRect(0, 0, kRuler, h), kRulerGrey);
    c.setPen(PenStyle::Solid, 1, qRgb(0, 0, 0));
    axisLine(c, area, kRuler - 1, 0, kRuler - 1, h);
    axisLine(c, area, 0, kRuler - 1, w, kRuler - 1);
    // Ticks outside the area are left out, as the numbers are.
    for (int x = kFirstEdge; x < w; x += kTileSide)
        if (!area || area->intersects(QRect(x - 1, 7, 3, kRuler - 6))) c.line(x, 8, x, kRuler - 1);
    for (int y = kFirstEdge; y < h; y += kTileSide)
        if (!area || area->intersects(QRect(7, y - 1, kRuler - 6, 3))) c.line(8, y, kRuler - 1, y);
    c.setFont(rulerFont(false));
    c.setTextColor(qRgb(0, 0, 0));
    const RulerReach& reach = MeasuredRulerReach();
    if (!area || area->intersects(QRect(0, 0, reach.across, reach.down)))
        c.textOut(kRowDigitX, 0, QString::number(v.Layer));
    for (int k = 0; k <= v.VisibleColumns; ++k)
        embossed(c, kTileSide * k + kColumnNumberX, 0, QString::number(v.firstColumn() + k), area);
    // Row numbers stand upright, one digit under the other.
    for (int j = 0; j <= v.VisibleRows; ++j) {
        const QString n = QString::number(v.firstRow() + j);
        for (int d = 0; d < n.size(); ++d)
            embossed(c, kRowDigitX, kTileSide * j + 17 + 10 * d, n.mid(d, 1), area);
    }
}

// An opaque picture drawn over one of the same format only replaces pixels: the lines of its
// part inside `clip` are copied. False (nothing done) for any other pair of formats.
bool copyOpaque(uchar* bits, qsizetype bpl, const QRect& clip, QPoint at, const QImage& tile) {
    if (tile.format() != QImage::Format_RGB32) return false;
    const QRect r = QRect(at, tile.size()) & clip;
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(bits + y * bpl + qsizetype(r.left()) * 4,
                    tile.constScanLine(y - at.y()) + qsizetype(r.left() - at.x()) * 4,
                    size_t(r.width()) * 4);
    return true;
}

void drawTiles(QImage& image, const Viewport& v, const TileStore& tiles, bool showMap,
               bool fillEmpty, const QRect* area) {
    // Where the painter below may paint: the tile area, within `area`.
    const QRect clip = QRect(kRuler, kRuler, image.width(), image.height()) &
                       (area ? *area : image.rect()) & image.rect();
    const bool direct = image.format() == QImage::Format_RGB32;
    uchar* bits = direct ? image.bits() : nullptr;
    const qsizetype bpl = image.bytesPerLine();
    Canvas c(image);
    ClipToTileArea(c, image);
    limitTo(c, area);
    if (showMap) {
        for (int i = 0; i < kTileSlots; ++i) {
            const TileSlot& t = tiles.slot(i);
            if (!t.InUse || t.Row < 0 || t.Column < 0 || t.Layer != v.Layer) continue;
            const QPoint at(v.tileLeft(t.Column), v.tileTop(t.Row));
            // A tile wholly outside the area would not change a pixel.
            if (area && !area->intersects(QRect(at, t.Image.size()))) continue;
            if (direct && copyOpaque(bits, bpl, clip, at, t.Image)) continue;
            c.drawImage(at.x(), at.y(), t.Image);
        }
    }
    if (!fillEmpty) return;
    for (int j = 0; j <= v.VisibleRows; ++j)
        for (int k = 0; k <= v.VisibleColumns; ++k) {
            const QRect cell(kRuler + kTileSide * k, kRuler + kTileSide * j, kTileSide, kTileSide);
            if (area && !area->intersects(cell)) continue;
            if (!showMap || tiles.find(v.Layer, v.firstRow() + j, v.firstColumn() + k) < 0)
                c.fillRect(cell, kWhite);
        }
}

void drawGrid(QImage& image, const QRect* area) {
    Canvas c(image);
    limitTo(c, area);
    c.setPen(PenStyle::Solid, 1, kRulerGrey);
    for (int x = kFirstEdge; x < image.width(); x += kTileSide)
        axisLine(c, area, x, kRuler, x, image.height());
    for (int y = kFirstEdge; y < image.height(); y += kTileSide)
        axisLine(c, area, kRuler, y, image.width(), y);
}

void drawMapOverlays(QImage& image, const Viewport& v, const MapData& d, const MapLook& look,
                     const QRect* area) {
    const OverlayView view{v.firstRow(), v.firstColumn()};
    Canvas c(image);
    ClipToTileArea(c, image);
    limitTo(c, area);
    if (look.items) {
        DrawItems(c, *d.Overlay, d.Symbols, view, look.itemNotes, area);
        DrawLines(c, *d.Overlay, view, area);
    }
    if (look.areaNames) DrawAreaNames(c, *d.Overlay, *look.areaNames, view, look.chinese, area);
}

} // namespace

void DrawTile(QImage& image, const Viewport& v, const TileSlot& t) {
    if (image.isNull() || t.Layer != v.Layer || !v.showsTile(t.Row, t.Column)) return;
    Canvas c(image);
    c.drawImage(v.tileLeft(t.Column), v.tileTop(t.Row), t.Image);
}

namespace {

// Whether DrawTiles paints every pixel of the tile area the rulers' numbers reach into: the
// grid's cells reach the image's edges, and each picture in the first row or column of the
// view is opaque and fills its cell (a cell without one is filled white).
bool coversRulerSpill(const QImage& image, const Viewport& v, const TileStore& tiles,
                      bool showMap) {
    if (rulerSpillDown() <= 0 && rulerSpillAcross() <= 0) return true; // they reach none
    if (kRuler + kTileSide * (v.VisibleColumns + 1) < image.width() ||
        kRuler + kTileSide * (v.VisibleRows + 1) < image.height())
        return false;
    if (!showMap) return true;
    for (int i = 0; i < kTileSlots; ++i) {
        const TileSlot& t = tiles.slot(i);
        if (!t.InUse || t.Row < 0 || t.Column < 0 || t.Layer != v.Layer) continue;
        if (t.Row != v.firstRow() && t.Column != v.firstColumn()) continue;
        if (t.Image.width() < kTileSide || t.Image.height() < kTileSide ||
            t.Image.hasAlphaChannel())
            return false;
    }
    return true;
}

} // namespace

void RenderMapArea(QImage& image, const Viewport& v, const MapData& d, const MapLook& look,
                   const std::vector<QRect>& area) {
    if (image.isNull()) return;
    // The same steps as a settled RenderMap. The rulers are painted whole, as they change with
    // every scroll; tiles, grid and overlays only inside each rectangle. Of the first rulers
    // only what their numbers spill into the tile area could stay in sight; when opaque
    // pictures or the white of empty cells cover that band, they are left out.
    if (!coversRulerSpill(image, v, d.Tiles, look.map)) drawRulers(image, v, nullptr);
    // Each rectangle ends with the rulers inside it, so wherever rectangles overlap the last
    // one painted leaves the pixels of the whole order (tiles, grid, overlays, rulers).
    for (size_t i = 0; i < area.size(); ++i) {
        const QRect r = area[i] & image.rect();
        if (r.isEmpty()) continue;
        // A rectangle inside another gets the same pixels from that one; the rulers' numbers,
        // the dearest part, are then not drawn twice.
        bool inside = false;
        for (size_t k = 0; k < area.size() && !inside; ++k)
            inside = k != i && (area[k] & image.rect()).contains(r) &&
                     (k < i || (area[k] & image.rect()) != r);
        if (inside) continue;
        drawTiles(image, v, d.Tiles, look.map, true, &r);
        if (look.grid) drawGrid(image, &r);
        drawMapOverlays(image, v, d, look, &r);
        drawRulers(image, v, &r);
    }
}

namespace detail {

QRect TilePaintRect(const Viewport& v, const TileSlot& t) {
    const QSize size = t.Image.size().expandedTo(QSize(kTileSide, kTileSide));
    return QRect(QPoint(v.tileLeft(t.Column), v.tileTop(t.Row)), size);
}

} // namespace detail

std::vector<QRect> ShiftedTileArea(QSize size, int reason, const std::vector<QRect>& changed) {
    const int w = size.width(), h = size.height();
    const QRect whole(0, 0, w, h);
    const bool vertical = reason == RowUp || reason == RowDown;
    // Content moves towards the rulers (forward) or away from them (back).
    const bool forward = reason == RowDown || reason == ColumnRight;
    // How far the other ruler's numbers reach into the tile area.
    const int spill = vertical ? rulerSpillDown() : rulerSpillAcross();
    const int span = vertical ? h - kRuler : w - kRuler;
    if (span <= kTileSide + std::max(spill, 1)) return {whole};
    // The ruler along the scroll moves with the picture, its numbers with their rows or
    // columns. The other ruler stays as it was where the rows move (its numbers are those of
    // the same columns); where the columns move, its band is painted anew. Either way what it
    // spills into the tile area, the uncovered line, and, where the picture moves away from the
    // rulers, the line that took the old spill are painted anew. The band next to the ruler is
    // at least one pixel deep: the first tick and grid line move onto it, where the rulers'
    // edge has none.
    const int band = std::max(spill, 1);
    std::vector<QRect> area;
    if (vertical)
        area = forward ? std::vector<QRect>{QRect(0, kRuler, w, band),
                                            QRect(0, h - kTileSide, w, kTileSide)}
                       : std::vector<QRect>{QRect(0, kRuler, w, band + kTileSide)};
    else
        area = forward ? std::vector<QRect>{QRect(0, 0, kRuler + band, h),
                                            QRect(w - kTileSide, 0, kTileSide, h)}
                       : std::vector<QRect>{QRect(0, 0, kRuler + band + kTileSide, h)};
    for (const QRect& c : changed)
        if (!(c & whole).isEmpty()) area.push_back(c & whole);
    return area;
}

std::vector<QRect> ShiftTileArea(QImage& image, int reason, const std::vector<QRect>& changed) {
    std::vector<QRect> area = ShiftedTileArea(image.size(), reason, changed);
    if (area.size() == 1 && area.front() == image.rect()) return area; // too small to move
    const int w = image.width(), h = image.height();
    const bool vertical = reason == RowUp || reason == RowDown;
    const bool forward = reason == RowDown || reason == ColumnRight;
    const qsizetype bpl = image.bytesPerLine();
    uchar* bits = image.bits();
    const size_t px = size_t(image.depth() / 8);
    if (vertical) {
        // The lines below the top ruler lie one after the other: one move for them all.
        const size_t bytes = size_t(h - kRuler - kTileSide) * size_t(bpl);
        uchar* top = bits + kRuler * bpl;
        if (forward)
            std::memmove(top, top + kTileSide * bpl, bytes);
        else
            std::memmove(top + kTileSide * bpl, top, bytes);
    } else {
        const size_t bytes = size_t(w - kRuler - kTileSide) * px;
        for (int y = 0; y < h; ++y) {
            uchar* line = bits + y * bpl + kRuler * px;
            if (forward)
                std::memmove(line, line + kTileSide * px, bytes);
            else
                std::memmove(line + kTileSide * px, line, bytes);
        }
    }
    return area;
}

void RenderMap(QImage& image, const Viewport& v, const MapData& d, const MapLook& look,
               bool settled) {
    if (image.isNull()) return;
    if (!settled) image.fill(kWhite);
    // The rulers are drawn last, whole, over everything in their bands; drawn first too, they
    // leave pixels only where their numbers spill into a tile area the tiles do not cover.
    if (!settled || !coversRulerSpill(image, v, d.Tiles, look.map)) DrawRulers(image, v);
    DrawTiles(image, v, d.Tiles, look.map, settled);
    if (settled) {
        if (look.grid) DrawGrid(image);
        DrawMapOverlays(image, v, d, look);
    } else {
        DrawMapOverlays(image, v, d, look);
        if (look.grid) DrawGrid(image);
    }
    // The rulers again: wide area names and items may reach into them.
    DrawRulers(image, v);
}

} // namespace kv
