// One map of an open library, read the way the map window reads it but a tile at a time: its
// header row (colour coding, geo-reference, layer information) through the map's own data
// source, and single picture tiles with their colour-coding tiles through the map libraries.
//
// The selected map (ToolSession::selectMap) and the registered libraries name everything;
// nothing is drawn. The tile stores are the map window's own kinds, so the value functions
// read them exactly as they read the window's.
#pragma once

#include "analysis/ColorCoding.h"
#include "analysis/DataTiles.h"
#include "analysis/Values.h"
#include "db/Odbc.h"
#include "geo/GeoReference.h"
#include "geo/LayerInfo.h"
#include "mapview/TileStore.h"

#include <QString>
#include <memory>

namespace kv {

class MapTiles {
public:
    MapTiles();
    ~MapTiles(); // disconnects
    MapTiles(const MapTiles&) = delete;
    MapTiles& operator=(const MapTiles&) = delete;

    // Connects the map libraries and reads the header row. 0, or -1 with `error` set.
    int open(QString& error);

    const QString& mapName() const { return name_; }
    const QString& keyPrefix() const { return prefix_; }
    const ColorCodingSet& coding() const { return coding_; }
    const ImportColorList& importList() const { return *list_; }
    const GeoReference& geo() const { return geo_; }
    const LayerInfo& layers() const { return layers_; }

    // Loads the picture tile (layer, row, column) from every map library and, on a MASK map,
    // its colour-coding tile: one statement each. Tiles of one layer are kept together; a tile
    // of another layer, or a full store, empties the stores first. Loading a tile that is
    // already held does nothing.
    void load(int layer, int row, int column);
    bool held(int layer, int row, int column) const;

    // The colour of pixel (x, y) of a held picture tile; false when there is none.
    bool pixel(int layer, int row, int column, int x, int y, Rgb& out) const;
    // What the value functions read: the coding, the list, the data tiles and the pictures of
    // the layer currently held.
    ValueView valueView() const;

    int statements() const { return statements_; } // tile and colour-coding statements run

private:
    void clear();
    void readHeaderRow();

    ConnectionSlotSet conn_;
    QString name_, prefix_;
    QString tileTable_, tileKey_, maskTable_, maskKey_, headerTable_, headerKey_;
    ColumnArray headerColumns_{};
    ColorCodingSet coding_;
    std::unique_ptr<ImportColorList> list_;
    GeoReference geo_;
    LayerInfo layers_;
    TileStore tiles_;
    DataTileStore maskTiles_;
    std::unique_ptr<PictureTileSource> pictures_;
    std::unique_ptr<uchar[]> fetch_;
    int layer_ = -1;
    int statements_ = 0;
};

} // namespace kv
