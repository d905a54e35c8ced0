// One map of an open library, read by the map window's own loader but a tile at a time: the
// loader is configured from the selected map and opened (connections, header row with colour
// coding, geo-reference and layer information), and single picture tiles with their
// colour-coding tiles are loaded by it (MapLoader::loadPictures), through the same tile-row
// source as the window's: a library file the SQLite way. The value functions read those stores
// exactly as they read the window's.
#pragma once

#include "analysis/Values.h"
#include "mapview/MapLoader.h"

#include <QString>
#include <memory>

namespace kv {

class MapTiles {
public:
    MapTiles();
    MapTiles(const MapTiles&) = delete;
    MapTiles& operator=(const MapTiles&) = delete;

    // Configures and opens the loader for the selected map (ToolSession::selectMap). 0, or -1
    // with `error` set.
    int open(QString& error);

    const MapData& data() const { return loader_.data(); }
    const ColorCodingSet& coding() const { return data().Coding; }
    const ImportColorList& importList() const { return *data().ImportList; }
    const GeoReference& geo() const { return data().Geo; }

    // Loads the picture tile (layer, row, column) from every map library and, on a MASK map,
    // its colour-coding tile: one statement each. Tiles of one layer are kept together; a tile
    // of another layer, or a full store, empties the stores first.
    void load(int layer, int row, int column);

    // The colour of pixel (x, y) of a held picture tile; false when there is none.
    bool pixel(int layer, int row, int column, int x, int y, Rgb& out) const;
    // What the value functions read: the coding, the list, the data tiles and the pictures of
    // the layer currently held.
    ValueView valueView() const;

    // Tile and colour-coding statements run.
    int statements() const { return data().Stats.tileQueries + data().Stats.maskQueries; }

private:
    MapLoader loader_;
    std::unique_ptr<PictureTileSource> pictures_;
    int layer_ = -1;
};

} // namespace kv
