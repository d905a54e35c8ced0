// Paints a map window's picture from its viewport and its loaded data onto any image: the
// window's back buffer, a print page, the command-line renderer or a test image. No widget is
// involved, so what the window shows and what is printed or tested are the same pixels.
#pragma once

#include "mapview/MapLoader.h"
#include "mapview/Overlays.h"
#include "mapview/Viewport.h"

#include <QImage>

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

// The parts, in the order RenderMap uses them.
void DrawRulers(QImage& image, const Viewport& v);
void DrawTiles(QImage& image, const Viewport& v, const TileStore& tiles, bool showMap,
               bool fillEmpty);
// One stored tile, if it lies in the view's grid on its layer (a tile arriving during a load).
void DrawTile(QImage& image, const Viewport& v, const TileSlot& t);
void DrawGrid(QImage& image);
void DrawMapOverlays(QImage& image, const Viewport& v, const MapData& d, const MapLook& look);
// Sets the painter's clip to the tile area (right of and below the rulers).
void ClipToTileArea(Canvas& c, const QImage& image);

} // namespace kv
