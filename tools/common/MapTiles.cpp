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
    const int& layer_;
};

} // namespace

MapTiles::MapTiles() : rows_(MakeOdbcTileRows()) {
    pictures_ = std::make_unique<HeldPictures>(*this, layer_);
}

int MapTiles::open(QString& error) {
    loader_.configure(SelectedMap(), false);
    const MapData& d = loader_.data();
    if (!d.HasPictures) {
        error = Tx("map \"%1\" has no pictures", "地图 \"%1\" 没有图像").arg(d.KeyText[2]);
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
    if (layer == layer_ &&
        (d.Tiles.find(layer, row, column) >= 0 || d.MaskTiles.find(row, column) != nullptr))
        return;
    // Room for one tile from every map library and its colour-coding tile.
    if (layer != layer_ || d.Tiles.count() + 10 > kTileSlots ||
        d.MaskTiles.count() + 1 > kDataTileSlots) {
        d.Tiles.clear();
        d.MaskTiles.purgeAll();
    }
    layer_ = layer;
    KeyQuery q;
    q.prefix = d.KeyText[1];
    q.layer = layer;
    q.rowForm = true;
    q.fixed = row;
    q.from = q.to = column;
    q.ordered = false;
    q.table = d.TableName[SlotMap];
    q.keyColumn = d.Columns[SlotMap][0].Name;
    // The map library first, then every further one, all into the same store.
    for (int s = SlotMap; s < SlotMoreExt; s = (s == SlotMap ? SlotMoreMaps : s + 1)) {
        ConnectionSlot& slot = d.Conn.Slots[size_t(s)];
        if (!slot.handles.dbc) continue;
        ++statements_;
        rows_->read(slot, q, kTilePictureBytes, [&](const TileRow& r) {
            return d.Tiles.store(r.key, r.link, r.data, r.size) >= 0 ||
                   d.Tiles.count() < kTileSlots;
        });
    }
    q.table = d.TableName[SlotMask];
    q.keyColumn = d.Columns[SlotMask][0].Name;
    ConnectionSlot& map = d.Conn.Slots[SlotMap];
    if (!IsMaskMap(d.Coding) || q.table.isEmpty() || q.keyColumn.isEmpty() || !map.handles.dbc)
        return;
    ++statements_;
    rows_->read(map, q, kDataTileBytes, [&](const TileRow& r) {
        const QByteArray bytes(reinterpret_cast<const char*>(r.data), int(r.size));
        return d.MaskTiles.store(r.key, r.link, bytes) >= 0;
    });
}

bool MapTiles::pixel(int layer, int row, int column, int x, int y, Rgb& out) const {
    const TileStore& tiles = data().Tiles;
    const int i = tiles.find(layer, row, column);
    if (i < 0 || x < 0 || y < 0 || x >= kTileSide || y >= kTileSide) return false;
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
