#include "MapTiles.h"

#include "analysis/GeogMapRow.h"
#include "db/Libraries.h"
#include "db/OdbcStatement.h"
#include "db/SqlText.h"
#include "mapview/TileKey.h"
#include "platform/AppGlobals.h"

#include <QImage>
#include <cstring>

namespace kv {
namespace {

// Connection slots, as the map window numbers them.
constexpr int kSlotMap = 1, kSlotHeader = 5, kSlotMoreMaps = 7, kSlotMoreExt = 16;
// Table-check entries of the tables read here.
constexpr int kCheckHeader = 2, kCheckTiles = 3, kCheckMask = 5;

class HeldPictures : public PictureTileSource {
public:
    explicit HeldPictures(const MapTiles& m, const int& layer) : m_(m), layer_(layer) {}
    bool pixelAt(int row, int column, int x, int y, Rgb& out) const override {
        return m_.pixel(layer_, row, column, x, y, out);
    }

private:
    const MapTiles& m_;
    const int& layer_;
};

} // namespace

MapTiles::MapTiles()
    : list_(std::make_unique<ImportColorList>()), fetch_(new uchar[kTileBufferBytes]) {
    pictures_ = std::make_unique<HeldPictures>(*this, layer_);
}

MapTiles::~MapTiles() {
    for (int s = 0; s < kConnectionSlotCount; ++s)
        if (conn_.Slots[size_t(s)].handles.dbc) DisconnectSlot(conn_, s);
}

int MapTiles::open(QString& error) {
    const SelectedMapEntry& sel = SelectedMap();
    name_ = sel.Fields[0];
    prefix_ = sel.Fields[1];
    if (prefix_.size() < 2) {
        error = Tx("map \"%1\" has no pictures", "地图 \"%1\" 没有图像").arg(name_);
        return -1;
    }
    // The map libraries: the single one, or the numbered ones, each in its own slot.
    const auto& libs = Libraries();
    const bool numbered = !libs[8].DataSourceName.isEmpty() && libs[8].Registered;
    conn_.credentials = LibraryCredentials();
    const int first = numbered ? 8 : 1;
    conn_.assign(kSlotMap, libs[size_t(first)].DataSourceName, libs[size_t(first)].DriverText);
    if (numbered)
        for (int k = 1; k <= 9 && 8 + k < 18; ++k)
            if (libs[size_t(8 + k)].Registered)
                conn_.assign(kSlotMoreMaps + k - 1, libs[size_t(8 + k)].DataSourceName,
                             libs[size_t(8 + k)].DriverText);
    conn_.assign(kSlotHeader, sel.Fields[2], sel.Fields[3]);

    const auto& checks = TableChecks();
    tileTable_ = checks[kCheckTiles].TableName;
    tileKey_ = TableColumns()[kCheckTiles][0].Name;
    maskTable_ = checks[kCheckMask].TableName;
    maskKey_ = TableColumns()[kCheckMask][0].Name;
    headerTable_ = checks[kCheckHeader].TableName;
    headerColumns_ = TableColumns()[kCheckHeader];
    headerKey_ =
        headerColumns_[0].Name.isEmpty() ? QStringLiteral("KeyWord") : headerColumns_[0].Name;
    if (tileTable_.isEmpty() || tileKey_.isEmpty()) {
        error = Tx("the map library has no tile table", "地图库没有图块表");
        return -1;
    }
    for (int s = kSlotMap; s < kSlotMoreExt; s = (s == kSlotMap ? kSlotMoreMaps : s + 1))
        if (ConnectSlot(conn_, s) < 0) {
            error = Tx("the map library cannot be connected", "无法连接地图库");
            return -1;
        }
    readHeaderRow();
    return 0;
}

// The header row as the map window fetches it: every column as text, long-text columns whole,
// the others cut to their display size.
void MapTiles::readHeaderRow() {
    GeogMapRow row;
    if (headerTable_.isEmpty() || ConnectSlot(conn_, kSlotHeader) < 0) return;
    {
        OdbcStatement st(conn_.Slots[kSlotHeader].handles);
        const QString sql = QStringLiteral("SELECT * FROM ") + headerTable_ +
                            QStringLiteral(" WHERE ") + headerKey_ + QStringLiteral(" =") +
                            SqlLiteral(name_);
        if (!st.ok() || st.execute(sql) < 0) {
            row.fetchFailed = true;
        } else {
            const int n = st.columnCount();
            for (int c = 1; c <= n; ++c)
                st.bindText(c, kMemoBufferSize);
            const int got = st.fetch();
            row.fetchFailed = got < 0;
            row.found = got == 1;
            for (int c = 1; row.found && c <= n; ++c) {
                const ColumnInfo* info =
                    c <= kMaxDescribedColumns ? &headerColumns_[size_t(c - 1)] : nullptr;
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
    DisconnectSlot(conn_, kSlotHeader);
    LoadColorCodingSet(row, false, coding_, *list_);
    LoadGeoReference(row, geo_);
    layers_ = ParseLayerInfo(GeogMapColumnText(row, 2));
}

void MapTiles::clear() {
    tiles_.clear();
    maskTiles_.purgeAll();
}

bool MapTiles::held(int layer, int row, int column) const {
    return layer == layer_ && tiles_.find(layer, row, column) >= 0;
}

void MapTiles::load(int layer, int row, int column) {
    if (layer == layer_ &&
        (tiles_.find(layer, row, column) >= 0 || maskTiles_.find(row, column) != nullptr))
        return;
    // Room for one tile from every map library and its colour-coding tile.
    if (layer != layer_ || tiles_.count() + 10 > kTileSlots ||
        maskTiles_.count() + 1 > kDataTileSlots)
        clear();
    layer_ = layer;
    KeyQuery q;
    q.prefix = prefix_;
    q.layer = layer;
    q.rowForm = true;
    q.fixed = row;
    q.from = q.to = column;
    q.ordered = false;
    q.table = tileTable_;
    q.keyColumn = tileKey_;
    const QString sql = BuildKeyQuery(q);
    for (int s = kSlotMap; s < kSlotMoreExt; s = (s == kSlotMap ? kSlotMoreMaps : s + 1)) {
        ConnectionSlot& slot = conn_.Slots[size_t(s)];
        if (!slot.handles.dbc) continue;
        ++statements_;
        OdbcStatement st(slot.handles);
        if (!st.ok() || st.execute(sql) < 0) continue;
        st.bindText(1, 256);
        st.bindText(2, 256);
        st.bindBinary(3, fetch_.get(), kTileBufferBytes);
        for (;;) {
            std::memset(fetch_.get(), 0, kTileBufferBytes);
            if (st.fetch() != 1) break;
            const QString key = st.string(1);
            if (key.isEmpty()) continue;
            if (tiles_.store(key, st.string(2), fetch_.get(), size_t(st.length(3))) < 0) break;
        }
    }
    if (!IsMaskMap(coding_) || maskTable_.isEmpty() || maskKey_.isEmpty()) return;
    ConnectionSlot& slot = conn_.Slots[kSlotMap];
    if (!slot.handles.dbc) return;
    q.table = maskTable_;
    q.keyColumn = maskKey_;
    ++statements_;
    std::unique_ptr<uchar[]> samples(new uchar[kDataTileBytes]);
    OdbcStatement st(slot.handles);
    if (!st.ok() || st.execute(BuildKeyQuery(q)) < 0) return;
    st.bindText(1, 256);
    st.bindText(2, 256);
    st.bindBinary(3, samples.get(), kDataTileBytes);
    while (st.fetch() == 1) {
        const QString key = st.string(1);
        if (key.isEmpty()) continue;
        const QByteArray bytes(reinterpret_cast<const char*>(samples.get()), int(st.length(3)));
        if (maskTiles_.store(key, st.string(2), bytes) < 0) break;
    }
}

bool MapTiles::pixel(int layer, int row, int column, int x, int y, Rgb& out) const {
    const int i = tiles_.find(layer, row, column);
    if (i < 0 || x < 0 || y < 0 || x >= kTileSide || y >= kTileSide) return false;
    if (PackedDibPixel(tiles_.buffer(i), kTileBufferBytes, x, y, out)) return true;
    const QImage& img = tiles_.slot(i).Image;
    if (img.isNull() || x >= img.width() || y >= img.height()) return false;
    const QRgb c = img.pixel(x, y);
    out.red = qRed(c), out.green = qGreen(c), out.blue = qBlue(c);
    return true;
}

ValueView MapTiles::valueView() const {
    ValueView v;
    v.coding = &coding_;
    v.list = list_.get();
    v.dataTiles = &maskTiles_;
    v.pictures = pictures_.get();
    return v;
}

} // namespace kv
