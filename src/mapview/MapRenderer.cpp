#include "mapview/MapRenderer.h"

#include "platform/Canvas.h"

#include <QPainter>

namespace kv {
namespace {

constexpr QRgb kRulerGrey = qRgb(192, 192, 192);
constexpr QRgb kWhite = qRgb(255, 255, 255);
// The first tile edge after the ruler: ruler width plus one tile.
constexpr int kFirstEdge = kRuler + kTileSide;

FontSpec rulerFont(bool bold) {
    return FontSpec{QStringLiteral("Arial"), 11, bold, false};
}

// A ruler number with its light shadow one pixel down and right.
void embossed(Canvas& c, int x, int y, const QString& text) {
    c.setFont(rulerFont(true));
    c.setTextColor(qRgb(228, 228, 228));
    c.textOut(x + 1, y + 1, text);
    c.setFont(rulerFont(false));
    c.setTextColor(qRgb(128, 128, 128));
    c.textOut(x, y, text);
}

} // namespace

void ClipToTileArea(Canvas& c, const QImage& image) {
    c.painter().setClipRect(QRect(kRuler, kRuler, image.width(), image.height()));
}

void DrawRulers(QImage& image, const Viewport& v) {
    Canvas c(image);
    const int w = image.width(), h = image.height();
    c.fillRect(QRect(0, 0, w, kRuler), kRulerGrey);
    c.fillRect(QRect(0, 0, kRuler, h), kRulerGrey);
    c.setPen(PenStyle::Solid, 1, qRgb(0, 0, 0));
    c.line(kRuler - 1, 0, kRuler - 1, h);
    c.line(0, kRuler - 1, w, kRuler - 1);
    for (int x = kFirstEdge; x < w; x += kTileSide)
        c.line(x, 8, x, kRuler - 1);
    for (int y = kFirstEdge; y < h; y += kTileSide)
        c.line(8, y, kRuler - 1, y);
    c.setFont(rulerFont(false));
    c.setTextColor(qRgb(0, 0, 0));
    c.textOut(3, 0, QString::number(v.Layer));
    for (int k = 0; k <= v.VisibleColumns; ++k)
        embossed(c, kTileSide * k + 18, 0, QString::number(v.firstColumn() + k));
    // Row numbers stand upright, one digit under the other.
    for (int j = 0; j <= v.VisibleRows; ++j) {
        const QString n = QString::number(v.firstRow() + j);
        for (int d = 0; d < n.size(); ++d)
            embossed(c, 3, kTileSide * j + 17 + 10 * d, n.mid(d, 1));
    }
}

void DrawTile(QImage& image, const Viewport& v, const TileSlot& t) {
    if (image.isNull() || t.Layer != v.Layer || !v.showsTile(t.Row, t.Column)) return;
    Canvas c(image);
    c.drawImage(v.tileLeft(t.Column), v.tileTop(t.Row), t.Image);
}

void DrawTiles(QImage& image, const Viewport& v, const TileStore& tiles, bool showMap,
               bool fillEmpty) {
    Canvas c(image);
    ClipToTileArea(c, image);
    if (showMap) {
        for (int i = 0; i < kTileSlots; ++i) {
            const TileSlot& t = tiles.slot(i);
            if (!t.InUse || t.Row < 0 || t.Column < 0 || t.Layer != v.Layer) continue;
            c.drawImage(v.tileLeft(t.Column), v.tileTop(t.Row), t.Image);
        }
    }
    if (!fillEmpty) return;
    for (int j = 0; j <= v.VisibleRows; ++j)
        for (int k = 0; k <= v.VisibleColumns; ++k)
            if (!showMap || tiles.find(v.Layer, v.firstRow() + j, v.firstColumn() + k) < 0)
                c.fillRect(
                    QRect(kRuler + kTileSide * k, kRuler + kTileSide * j, kTileSide, kTileSide),
                    kWhite);
}

void DrawGrid(QImage& image) {
    Canvas c(image);
    c.setPen(PenStyle::Solid, 1, kRulerGrey);
    for (int x = kFirstEdge; x < image.width(); x += kTileSide)
        c.line(x, kRuler, x, image.height());
    for (int y = kFirstEdge; y < image.height(); y += kTileSide)
        c.line(kRuler, y, image.width(), y);
}

void DrawMapOverlays(QImage& image, const Viewport& v, const MapData& d, const MapLook& look) {
    const OverlayView view{v.firstRow(), v.firstColumn()};
    Canvas c(image);
    ClipToTileArea(c, image);
    if (look.items) {
        DrawItems(c, *d.Overlay, d.Symbols, view, look.itemNotes);
        DrawLines(c, *d.Overlay, view);
    }
    if (look.areaNames) DrawAreaNames(c, *d.Overlay, *look.areaNames, view, look.chinese);
}

void RenderMap(QImage& image, const Viewport& v, const MapData& d, const MapLook& look,
               bool settled) {
    if (image.isNull()) return;
    if (!settled) image.fill(kWhite);
    DrawRulers(image, v);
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
