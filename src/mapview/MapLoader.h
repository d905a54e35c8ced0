// The data side of a map window: which data source each connection slot uses, the tables and
// their column descriptions, the header row's colour coding, geo-reference and layer texts, and
// the caches of what is in view (picture tiles, colour-coding tiles, overlays, symbols). The
// loader fills and purges the caches for a viewport and a reload reason; it knows nothing of
// widgets, so the renderer, the command-line tools and the tests read the same data.
//
// Picture and colour-coding tile rows are read through one seam, TileRowSource: a query names
// the table, its key column and the keys; a source yields (key, link, bytes) rows. The default
// source reads each slot's rows the way its data source reads fastest (db/TileRows.h): an SQLite
// library file with SQLite itself, every other driver through ODBC on the slot's connection.
// Another source plugs in with setTileRows.
#pragma once

#include "analysis/ColorCoding.h"
#include "analysis/DataTiles.h"
#include "catalogue/AreaSearch.h"
#include "catalogue/MapDefinition.h"
#include "db/Odbc.h"
#include "db/TileRows.h"
#include "geo/GeoReference.h"
#include "geo/LayerInfo.h"
#include "mapview/Overlays.h"
#include "mapview/TileKey.h"
#include "mapview/TileStore.h"
#include "mapview/Viewport.h"

#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace kv {

// Connection slots and the table each one names.
enum Slot : int {
    SlotSymbol = 0,  // SymbolD
    SlotMap = 1,     // GeogMapD
    SlotDiagram = 2, // Location
    SlotItems = 3,   // NetDev (runs on the diagram connection)
    SlotExt = 4,     // NetLine
    SlotHeader = 5,  // GeogMapH
    SlotMask = 6,    // MaskData (runs on the map connection)
    SlotMoreMaps = 7,
    SlotMoreExt = 16,
};

// Counts of what the loading did, for the window's own checks and for tests.
struct LoadStats {
    int tileQueries = 0;
    int maskQueries = 0;
    int tilesStored = 0;
    int tilesUndecodable = 0; // rows skipped because their picture could not be decoded
    int tilesRefused = 0;     // queries stopped because the tile store was full
    int areaQueries = 0;
    int itemQueries = 0; // NetDev and NetLine queries
    void reset() { *this = LoadStats{}; }
};

// Rows of picture or colour-coding tile queries are TileRows (db/TileRows.h): the key, the link
// (picture tiles) or header (colour-coding tiles), and the stored bytes, cut at the capacity.
// Receives each row; false stops the reading (the store is full).
using TileRowSink = std::function<bool(const TileRow&)>;

class TileRowSource {
public:
    virtual ~TileRowSource() = default;
    // Reads the rows `query` selects (its table, key column, keys and order) on the slot's data
    // source and hands each row with a non-empty key to `sink`, until the rows end or the sink
    // says stop. Blobs longer than `capacity` bytes are cut. The rows handed on, or -1 when the
    // query could not run (reported through the message sink).
    virtual int read(ConnectionSlot& slot, const KeyQuery& query, size_t capacity,
                     const TileRowSink& sink) = 0;
    // Whether each query on the slot is a round trip to a server (TileRowReader::remote): the
    // loader then reads a whole view's tiles in one query rather than a line at a time.
    virtual bool remote(ConnectionSlot&) { return false; }
    // The slots' connections are about to be let go or made anew: whatever the source keeps on
    // them (prepared statements) goes now, while they still stand.
    virtual void forgetConnections() {}
};

// The default source: BuildKeyQuery's statement on each slot's reader (OpenTileRows), the
// SQLite way for a library file of the SQLite3 driver, else (or with KORVANE_TILE_READS=odbc)
// through ODBC.
std::unique_ptr<TileRowSource> MakeLibraryTileRows();
// Every slot through ODBC on its connection, whatever its driver.
std::unique_ptr<TileRowSource> MakeOdbcTileRows();

struct MapData {
    ConnectionSlotSet Conn;
    QString MapName;   // the catalogue key: the window's title, the header row's key
    QString KeyPrefix; // what the map's tile keys start with
    std::array<QString, kConnectionSlotCount> TableName;
    std::array<int, kConnectionSlotCount> ColumnCount{};
    std::array<ColumnArray, 9> Columns; // descriptions of the tables of slots 0-8
    bool Photograph = false;            // an item's tiled photograph rather than a map
    bool HasPictures = true;            // false: the map has no key, nothing is loaded

    // Colour coding (quantity name, per-layer pixel-data flags) and its data tiles.
    ColorCodingSet Coding;
    std::unique_ptr<ImportColorList> ImportList = std::make_unique<ImportColorList>();
    DataTileStore MaskTiles;
    TileStore Tiles;
    // Geo-reference and layer information of the same header row.
    GeoReference Geo;
    LayerInfo Layers;
    // Overlays: area names, items, lines and the symbol table.
    std::unique_ptr<OverlayCaches> Overlay = std::make_unique<OverlayCaches>();
    SymbolTable Symbols;
    // The map's area-name categories, read once per window by Find or the area-name options.
    NameInfoCache Categories;

    LoadStats Stats;
};

class PreparedOverlays;

// The statements of the key queries a window runs, each built once: a reload runs the same few
// dozen again and again, and building one spells out every key of its line.
class KeyStatements {
public:
    // Shared, so a statement stays whole while it runs even if a read nested in it (from a
    // row's handler) makes the cache start afresh.
    std::shared_ptr<const KeyedStatement> of(const KeyQuery& q);

private:
    static constexpr size_t kKept = 256; // beyond it the statements are built afresh
    using Key = std::tuple<QString, QString, QString, int, bool, int, int, int, bool, int>;
    std::map<Key, std::shared_ptr<const KeyedStatement>> kept_;
};

class MapLoader {
public:
    MapLoader();
    ~MapLoader(); // disconnects every slot
    MapLoader(const MapLoader&) = delete;
    MapLoader& operator=(const MapLoader&) = delete;

    MapData& data() { return d_; }
    const MapData& data() const { return d_; }

    // From the map's definition: each slot's data source, the tables and their columns.
    void configure(const MapDefinition& definition);
    // The deferred first load: connects, reads the symbols (then lets that connection go) and
    // the header row.
    void open();
    void disconnect();

    // Frees what a reload for `reason` replaces: everything for a full reload, else what lies
    // outside the grid of `v`.
    void purge(const Viewport& v, int reason);
    // Loads the rows or columns `reason` exposes in `v`: tiles, colour-coding tiles, overlays.
    // `stored` hears of each picture tile as it is stored. The errors of one load are shown as
    // one message.
    void load(const Viewport& v, int reason,
              const std::function<void(const TileSlot&)>& stored = {});

    // The tile key of a named area (kind 'G') or object ('S'): 1 found, 0 not found, -1 the
    // query failed or the tables are unknown.
    int locate(const QString& name, bool area, QString& key);

    void setTileRows(std::unique_ptr<TileRowSource> source) { rows_ = std::move(source); }

    // Loads the picture tiles `q` selects from every map library and, on a MASK map, their
    // colour-coding tiles into the stores, as a load does for a line (the overlays stay as they
    // are): tools that read single tiles take the window's own path this way.
    void loadPictures(KeyQuery q, const std::function<void(const TileSlot&)>& stored = {});

    // Reads the picture tile rows `q` selects from every map library, as the loading does, but
    // stores nothing: the caches stay exactly as they are (tools that need tiles outside the
    // view read them this way). The rows handed on, or -1 when a query could not run.
    int readPictureRows(const KeyQuery& q, const TileRowSink& sink);

    // Makes anew the connections of server library slots that their server left dead (it
    // stopped or restarted), so the window reads again once the server is back; a load does it
    // first. While the server is still gone the first attempt says so (once for the current
    // action, ConnectionLoss.h) and the slot stays unconnected until the next attempt. After an
    // open that found a server gone, the whole open is made again. Library files are left alone.
    void reconnectLost();

private:
    void loadHeaderRow();
    void dropStatements();
    KeyQuery lineQuery(const Viewport& v, bool rowForm, int fixed) const;
    void loadLine(const Viewport& v, bool rowForm, int fixed,
                  const std::function<void(const TileSlot&)>& stored);
    void loadView(const Viewport& v, const std::function<void(const TileSlot&)>& stored);
    void loadTiles(const KeyQuery& q, const std::function<void(const TileSlot&)>& stored);
    void loadMaskTiles(const KeyQuery& q);
    void loadOverlays(const KeyQuery& line);

    MapData d_;
    std::unique_ptr<TileRowSource> rows_;
    // The overlay statements, each prepared once on its connection and run again with other
    // keys; dropped before the connections are.
    std::unique_ptr<PreparedOverlays> prepared_;
    KeyStatements overlayStatements_;
    // Server library slots whose connection a stopped server took and that could not be made
    // anew yet.
    std::array<bool, kConnectionSlotCount> lost_{};
    // Each slot's server library service (empty for a library file): the slots of one service
    // go and come back together.
    std::array<QString, kConnectionSlotCount> services_;
    bool reopen_ = false; // the last open found a server library gone
};

} // namespace kv
