// Paints a map window's picture from its viewport and its loaded data onto any image: the
// window's back buffer, a print page, the command-line renderer or a test image. No widget is
// involved, so what the window shows and what is printed or tested are the same pixels.
#pragma once

#include "mapview/MapLoader.h"
#include "mapview/Overlays.h"
#include "mapview/Viewport.h"

#include <QImage>
#include <QRegion>

#include <algorithm>
#include <vector>

namespace kv {

class Canvas;

// What the map's owner decides about the picture: which parts are shown.
struct MapLook {
    bool map = true;   // the tile pictures (off: the tile area is white)
    bool items = true; // items and lines
    bool itemNotes = false;
    bool grid = false;    // grey lines along the tile edges
    bool chinese = false; // area names in the Chinese form
    const AreaNameOptions* areaNames = nullptr;
};

// The whole picture. `settled` is a repaint of a loaded view (empty tile positions are filled
// white, the grid goes under the overlays); otherwise the image is cleared to white first and
// the grid drawn over the overlays, as while a view is first laid out.
void RenderMap(QImage& image, const Viewport& v, const MapData& d, const MapLook& look,
               bool settled);
// A settled picture painted only inside the rectangles of `area`: the pixels there are those
// RenderMap gives, the others are left as they are. Each rectangle is painted by itself: text
// clipped to anything but a rectangle is drawn another way, with other pixels.
void RenderMapArea(QImage& image, const Viewport& v, const MapData& d, const MapLook& look,
                   const std::vector<QRect>& area);

// The caches whose entries LoadedPaintExtent looks at.
enum class LoadedKind { Tile, Item, Line, Area };
// Where the loaded tiles and overlays that `picks(kind, slot, row, column)` picks may paint in
// view v: a rectangle that holds every pixel they can touch (the tile pictures, item symbols
// and notes, lines with their pen, area squares and names), empty when none is picked.
template <class F> QRect LoadedPaintExtent(const Viewport& v, const MapData& d, F&& picks);

// After a scroll of one row or column (`reason` RowUp, RowDown, ColumnLeft, ColumnRight) from
// a settled picture of the neighbouring view: moves the tile area of the image (of any whole
// number of bytes per pixel, so planes kept beside the picture move alike) by one tile, and
// the ruler along the scroll with it, and returns the area that must be painted anew: the
// uncovered line, the other ruler and what the rulers may spill into the tile area. `changed`
// adds where what left and what arrived paint.
std::vector<QRect> ShiftTileArea(QImage& image, int reason, const std::vector<QRect>& changed);
// The area ShiftTileArea returns for an image of `size`, without moving anything; the whole
// image when it is too small for the move (ShiftTileArea then moves nothing).
std::vector<QRect> ShiftedTileArea(QSize size, int reason, const std::vector<QRect>& changed);

// The parts, in the order RenderMap uses them.
void DrawRulers(QImage& image, const Viewport& v);
void DrawTiles(QImage& image, const Viewport& v, const TileStore& tiles, bool showMap,
               bool fillEmpty);
// One stored tile, if it lies in the view's grid on its layer (a tile arriving during a load).
void DrawTile(QImage& image, const Viewport& v, const TileSlot& t);
void DrawGrid(QImage& image);
// Only inside `area` when one is given.
void DrawMapOverlays(QImage& image, const Viewport& v, const MapData& d, const MapLook& look,
                     const QRect* area = nullptr);
// Sets the painter's clip to the tile area (right of and below the rulers).
void ClipToTileArea(Canvas& c, const QImage& image);

namespace detail {
QRect TilePaintRect(const Viewport& v, const TileSlot& t);
} // namespace detail

template <class F> QRect LoadedPaintExtent(const Viewport& v, const MapData& d, F&& picks) {
    QRect out;
    for (int i = 0; i < kTileSlots; ++i) {
        const TileSlot& t = d.Tiles.slot(i);
        if (t.InUse && picks(LoadedKind::Tile, i, t.Row, t.Column))
            out |= detail::TilePaintRect(v, t);
    }
    const OverlayCaches& o = *d.Overlay;
    const OverlayView view{v.firstRow(), v.firstColumn()};
    for (int i = 0; i < std::max(o.itemEnd(), o.lineEnd()); ++i) {
        const ItemEntry& it = o.Items[size_t(i)];
        if (it.State != kStateFree && picks(LoadedKind::Item, i, it.Row, it.Column))
            out |= ItemPaintBounds(it, d.Symbols, view, true);
        const LineEntry& ln = o.Lines[size_t(i)];
        if (ln.State != kStateFree && picks(LoadedKind::Line, i, ln.Row, ln.Column))
            out |= LinePaintBounds(ln, view);
    }
    for (int i = 0; i < o.areaEnd(); ++i) {
        const AreaNameEntry& e = o.Areas[size_t(i)];
        if (e.InUse && picks(LoadedKind::Area, i, e.Row, e.Column))
            out |= AreaNamePaintBounds(e, view, true);
    }
    return out;
}

} // namespace kv
