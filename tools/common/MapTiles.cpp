/*
 * Reads one map's picture tiles through a MapLoader, one tile at a time. open configures the
 * loader from the stored map definition, checks that the map has pictures and a tile table, and
 * connects; load then fetches single tiles into the loader's stores. pixel reads a colour from a
 * held tile, and valueView hands the value functions pointers into the same stores plus a
 * HeldPictures adapter. load must follow a successful open, and pixel only finds tiles that a load
 * has brought in.
 */
#include "MapTiles.h"

#include "db/Libraries.h"
#include "platform/AppGlobals.h"

#include <QByteArray>
#include <QImage>

namespace kv {
namespace {

class HeldPictures : public PictureTileSource {
public:
    HeldPictures(const MapTiles& m, const int& layer) : m_(m), layer_(layer) {}
    bool pixelAt(int row, int column, int x, int y, Rgb& out) const override {
        return m_.pixel(layer_, row, column, x, y, out);
    }

private:
    const MapTiles& m_;
    // A reference to MapTiles::layer_, not a copy, so pixelAt always reads the layer the most
    // recent load set.
    const int& layer_;
};

} // namespace

MapTiles::MapTiles() {
    // The adapter keeps references to this object and its layer_, so MapTiles must stay in place;
    // copying is deleted for that reason.
    pictures_ = std::make_unique<HeldPictures>(*this, layer_);
}

int MapTiles::open(QString& error) {
    loader_.configure(StoredMapDefinition());
    const MapData& d = loader_.data();
    if (!d.HasPictures) {
        error = Tx("map \"%1\" has no pictures", "地图 \"%1\" 没有图像").arg(d.MapName);
        return -1;
    }
    if (d.TableName[SlotMap].isEmpty() || d.Columns[SlotMap][0].Name.isEmpty()) {
        error = Tx("the map library has no tile table", "地图库没有图块表");
        return -1;
    }
    loader_.open();
    if (!d.Conn.Slots[SlotMap].handles.dbc) {
        error = Tx("the map library cannot be connected", "无法连接地图库");
        return -1;
    }
    return 0;
}

void MapTiles::load(int layer, int row, int column) {
    MapData& d = loader_.data();
    // Nothing is fetched when this layer's tile, or its colour-coding tile, is already held, so
    // repeated reads of one tile run no statement.
    if (layer == layer_ &&
        (d.Tiles.find(layer, row, column) >= 0 || d.MaskTiles.find(row, column) != nullptr))
        return;
    // Room for one tile from every map library and its colour-coding tile.
    if (layer != layer_ || d.Tiles.count() + 10 > kTileSlots ||
        d.MaskTiles.count() + 1 > kDataTileSlots) {
        // Both stores are emptied together, so they never mix layers and a new fetch always has
        // room.
        d.Tiles.clear();
        d.MaskTiles.purgeAll();
    }
    layer_ = layer;
    // The query asks for the key of this layer on a fixed row, with a column range from and to the
    // same column: one tile.
    KeyQuery q;
    q.prefix = d.KeyPrefix;
    q.layer = layer;
    q.rowForm = true;
    q.fixed = row;
    q.from = q.to = column;
    q.ordered = false;
    q.table = d.TableName[SlotMap];
    q.keyColumn = d.Columns[SlotMap][0].Name;
    loader_.loadPictures(q);
}

bool MapTiles::pixel(int layer, int row, int column, int x, int y, Rgb& out) const {
    const TileStore& tiles = data().Tiles;
    const int i = tiles.find(layer, row, column);
    // Tile-relative coordinates outside 0 to kTileSide - 1 report no pixel, as does a tile that is
    // not held.
    if (i < 0 || x < 0 || y < 0 || x >= kTileSide || y >= kTileSide) return false;
    // The packed picture bytes are tried first; the decoded QImage is used only when they yield no
    // pixel.
    if (PackedDibPixel(tiles.buffer(i), kTilePictureBytes, x, y, out)) return true;
    const QImage& img = tiles.slot(i).Image;
    if (img.isNull() || x >= img.width() || y >= img.height()) return false;
    const QRgb c = img.pixel(x, y);
    out.red = qRed(c), out.green = qGreen(c), out.blue = qBlue(c);
    return true;
}

ValueView MapTiles::valueView() const {
    ValueView v;
    v.coding = &data().Coding;
    v.list = data().ImportList.get();
    v.dataTiles = &data().MaskTiles;
    v.pictures = pictures_.get();
    return v;
}

} // namespace kv
