#include "mapview/MapLoader.h"

#include "analysis/GeogMapRow.h"
#include "catalogue/AreaSearch.h"
#include "db/ConnectionLoss.h"
#include "db/OdbcStatement.h"
#include "db/SqlText.h"
#include "platform/Messages.h"

#include <QSet>

#include <map>

namespace kv {
namespace {

// Each slot's rows through a reader of the slot's connection; `open` makes it when the slot is
// first read, and again when the slot has been connected anew or names another data source.
class SlotTileRows : public TileRowSource {
public:
    using Open = std::unique_ptr<TileRowReader> (*)(ConnectionSlot&);
    explicit SlotTileRows(Open open) : open_(open) {}

    int read(ConnectionSlot& slot, const KeyQuery& query, size_t capacity,
             const TileRowSink& sink) override {
        int handed = 0;
        const std::shared_ptr<const KeyedStatement> statement = statements_.of(query);
        const int rows =
            reader(slot).read(*statement, capacity, [&](const TileRow& row) {
                if (row.key.isEmpty()) return true;
                ++handed;
                return sink(row);
            });
        return rows < 0 ? -1 : handed;
    }

    bool remote(ConnectionSlot& slot) override { return slot.handles.dbc && reader(slot).remote(); }
    void forgetConnections() override { readers_.clear(); }

private:
    TileRowReader& reader(ConnectionSlot& slot) {
        Reader& r = readers_[&slot];
        if (!r.reader || r.dbc != slot.handles.dbc || r.dataSource != slot.DataSourceName) {
            r.reader = open_(slot);
            r.dbc = slot.handles.dbc;
            r.dataSource = slot.DataSourceName;
        }
        return *r.reader;
    }

    struct Reader {
        SQLHDBC dbc = SQL_NULL_HDBC;
        QString dataSource;
        std::unique_ptr<TileRowReader> reader;
    };
    Open open_;
    std::map<const ConnectionSlot*, Reader> readers_;
    KeyStatements statements_;
};

} // namespace

std::shared_ptr<const KeyedStatement> KeyStatements::of(const KeyQuery& q) {
    Key key{q.table, q.keyColumn, q.prefix, q.layer, q.rowForm, q.fixed,
            q.from,  q.to,        q.ordered, q.lines};
    if (auto it = kept_.find(key); it != kept_.end()) return it->second;
    if (kept_.size() >= kKept) kept_.clear();
    auto made = std::make_shared<const KeyedStatement>(BuildKeyStatement(q));
    kept_.emplace(std::move(key), made);
    return made;
}

// The overlay statements of a map window. Every row of a reload and every scroll runs the same
// three statements with other keys: each is prepared once on its connection and executed again,
// rather than parsed anew by the driver each time. The loader drops them before it disconnects;
// one whose connection was released under it (a failure that frees the connection) is
// forgotten without touching its handle.
class PreparedOverlays {
public:
    // The statement executed with its keys, or null when the driver would not prepare or run
    // it: the caller then runs its literal() as before, which reports what fails.
    OdbcStatement* execute(OdbcHandles& h, OverlayKind kind, const KeyedStatement& ks) {
        // Each window size and map has its own statements: those of earlier ones are let go.
        if (statements_.size() >= kKept && !statements_.count({&h, ks.sql})) clear();
        Entry& e = statements_[{&h, ks.sql}];
        // One whose connection changed is forgotten; one a failure has released is made again.
        if (e.st && (e.dbc != h.dbc || !e.st->ok())) {
            e.st->abandon();
            e.st.reset();
        }
        if (!e.st) {
            e.st = std::make_unique<OdbcStatement>(h, OverlayFetchMode(kind));
            e.dbc = h.dbc;
            if (!e.st->tryPrepare(ks.sql)) {
                e.st.reset();
                return nullptr;
            }
        }
        for (size_t i = 0; i < ks.values.size(); ++i)
            if (!e.st->tryBindParameter(int(i) + 1, ks.values[i])) {
                e.st->closeCursor();
                return nullptr;
            }
        if (!e.st->tryExecute()) {
            e.st->closeCursor();
            return nullptr;
        }
        return e.st.get();
    }

    ~PreparedOverlays() { clear(); }

private:
    static constexpr size_t kKept = 16;

    // Frees the statements whose connection is still the one they were prepared on.
    void clear() {
        for (auto& [key, e] : statements_)
            if (e.st && key.first->dbc != e.dbc) e.st->abandon();
        statements_.clear();
    }
    struct Entry {
        SQLHDBC dbc = SQL_NULL_HDBC;
        std::unique_ptr<OdbcStatement> st;
    };
    std::map<std::pair<const OdbcHandles*, QString>, Entry> statements_;
};

std::unique_ptr<TileRowSource> MakeLibraryTileRows() {
    return std::make_unique<SlotTileRows>(
        [](ConnectionSlot& slot) { return OpenTileRows(slot.handles, slot.DataSourceName); });
}

std::unique_ptr<TileRowSource> MakeOdbcTileRows() {
    return std::make_unique<SlotTileRows>(
        [](ConnectionSlot& slot) { return OdbcTileRows(slot.handles); });
}

MapLoader::MapLoader() : rows_(MakeLibraryTileRows()) {}

MapLoader::~MapLoader() {
    disconnect();
}

void MapLoader::configure(const MapDefinition& definition) {
    MapData& d = d_;
    const bool photo = definition.kind == MapWindowKind::Photograph;
    d.Photograph = photo;
    d.MapName = definition.name;
    d.KeyPrefix = definition.keyPrefix;

    // Connections: the definition's libraries by slot.
    services_.fill(QString());
    auto assign = [&](int slot, const MapLibrary& library) {
        d.Conn.assign(slot, library.dataSource, library.driver);
        services_[size_t(slot)] = library.service;
    };
    d.Conn.credentials = definition.credentials;
    assign(SlotSymbol, definition.symbols);
    assign(SlotMap, definition.maps);
    assign(SlotDiagram, definition.diagrams);
    if (!photo) {
        if (definition.lines) assign(SlotExt, *definition.lines);
        for (size_t k = 0; k < definition.moreMaps.size() && SlotMoreMaps + int(k) < SlotMoreExt;
             ++k)
            assign(SlotMoreMaps + int(k), definition.moreMaps[k]);
        for (size_t k = 0;
             k < definition.moreLines.size() && SlotMoreExt + int(k) < kConnectionSlotCount; ++k)
            assign(SlotMoreExt + int(k), definition.moreLines[k]);
    }
    assign(SlotHeader, definition.header);

    // Tables and their column descriptions.
    d.HasPictures = d.KeyPrefix.size() >= 2;
    if (!d.HasPictures) {
        d.TableName[SlotHeader] = definition.tables.header.name;
        return;
    }
    const std::pair<int, const MapTable*> slotTables[] = {
        {SlotSymbol, &definition.tables.symbols},    {SlotMap, &definition.tables.tiles},
        {SlotDiagram, &definition.tables.locations}, {SlotItems, &definition.tables.items},
        {SlotExt, &definition.tables.lines},         {SlotHeader, &definition.tables.header},
        {SlotMask, &definition.tables.mask},
    };
    for (const auto& [slot, table] : slotTables) {
        d.TableName[size_t(slot)] = table->name;
        d.ColumnCount[size_t(slot)] = table->columnCount;
        d.Columns[size_t(slot)] = table->columns;
    }
}

void MapLoader::open() {
    ConnectionLossScope oneReport; // a server gone is told once, not once per slot
    dropStatements();              // the connections are made anew
    lost_.fill(false);
    MapData& d = d_;
    ConnectSlot(d.Conn, SlotSymbol);
    if (!d.KeyPrefix.isEmpty()) ConnectSlot(d.Conn, SlotMap);
    ConnectSlot(d.Conn, SlotDiagram);
    if (!d.Photograph) {
        ConnectSlot(d.Conn, SlotExt);
        for (int s = SlotMoreMaps; s < kConnectionSlotCount; ++s)
            ConnectSlot(d.Conn, s);
    }
    // The symbol table is read once, then its connection is let go.
    if (d.Conn.Slots[SlotSymbol].handles.dbc && !d.TableName[SlotSymbol].isEmpty())
        LoadSymbols(d.Conn.Slots[SlotSymbol].handles, d.TableName[SlotSymbol], d.Symbols);
    DisconnectSlot(d.Conn, SlotSymbol);
    loadHeaderRow();
    // A server library found gone on the way: the symbols or the header row may be missing, so
    // the next load opens again rather than only connecting.
    reopen_ = ConnectionLossShown();
}

// The statements kept on the slots' connections (overlays, and a server's tile reads), freed
// while their connections still stand. A connection made anew may get the very handle of the one
// let go, so nothing kept may outlive the connection it was made on.
void MapLoader::dropStatements() {
    prepared_.reset();
    if (rows_) rows_->forgetConnections();
}

void MapLoader::disconnect() {
    dropStatements();
    for (int s = 0; s < kConnectionSlotCount; ++s) {
        const ConnectionSlot& slot = d_.Conn.Slots[size_t(s)];
        if (slot.handles.dbc || slot.handles.env) DisconnectSlot(d_.Conn, s);
    }
}

void MapLoader::loadHeaderRow() {
    MapData& d = d_;
    if (d.Photograph || d.TableName[SlotHeader].isEmpty()) return;
    ConnectionSlot& slot = d.Conn.Slots[SlotHeader];
    if (slot.DataSourceName.isEmpty() || ConnectSlot(d.Conn, SlotHeader) < 0) return;
    GeogMapRow row;
    {
        const ColumnArray& cols = d.Columns[SlotHeader];
        const QString keyColumn = cols[0].Name.isEmpty() ? QStringLiteral("KeyWord") : cols[0].Name;
        OdbcStatement st(slot.handles);
        const BoundSql sql{QStringLiteral("SELECT * FROM ") + d.TableName[SlotHeader] +
                               QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" = ?"),
                           {d.MapName}};
        if (!st.ok() || st.execute(sql) < 0) {
            row.fetchFailed = true;
        } else {
            const int n = st.columnCount();
            for (int c = 1; c <= n; ++c)
                st.bindText(c, kMemoBufferSize);
            const int got = st.fetch();
            row.fetchFailed = got < 0;
            row.found = got == 1;
            // Long-text columns (the layer text, the packed colour list) keep their whole text;
            // the others are cut to their display size as their buffers would.
            for (int c = 1; row.found && c <= n; ++c) {
                const ColumnInfo* info = c <= kMaxDescribedColumns ? &cols[size_t(c - 1)] : nullptr;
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
    DisconnectSlot(d.Conn, SlotHeader);
    LoadColorCodingSet(row, d.Photograph, d.Coding, *d.ImportList);
    LoadGeoReference(row, d.Geo);
    d.Layers = ParseLayerInfo(GeogMapColumnText(row, 2));
}

void MapLoader::purge(const Viewport& v, int reason) {
    MapData& d = d_;
    if (reason == FullReload) {
        d.Tiles.clear();
        d.MaskTiles.purgeAll();
        d.Overlay->clearAll();
        return;
    }
    // Keep exactly the loaded grid (first .. first + visible count). Keeping one row or column
    // more would let a scroll back and forth load that row again beside the kept copy, and the
    // copies would pile up until the caches are full.
    const int r0 = v.firstRow(), r1 = r0 + v.VisibleRows;
    const int c0 = v.firstColumn(), c1 = c0 + v.VisibleColumns;
    d.Tiles.purgeOutside(r0, r1, c0, c1);
    d.MaskTiles.purgeOutside(r0, r1, c0, c1);
    d.Overlay->purgeOutside(r0, r1, c0, c1);
}

void MapLoader::load(const Viewport& v, int reason,
                     const std::function<void(const TileSlot&)>& stored) {
    if (!d_.HasPictures) return;
    // A connection that fails does so for every row of the reload: say it once.
    MessageBatch oneMessage;
    ConnectionLossScope oneReport;
    reconnectLost();
    const int row0 = v.firstRow(), col0 = v.firstColumn();
    switch (reason) {
    case FullReload:
        if (rows_ && rows_->remote(d_.Conn.Slots[SlotMap])) {
            loadView(v, stored);
            break;
        }
        for (int row = row0; row <= row0 + v.VisibleRows; ++row)
            loadLine(v, true, row, stored);
        break;
    case RowUp:
        loadLine(v, true, row0, stored);
        break;
    case RowDown:
        loadLine(v, true, row0 + v.VisibleRows, stored);
        break;
    case ColumnLeft:
        loadLine(v, false, col0, stored);
        break;
    case ColumnRight:
        loadLine(v, false, col0 + v.VisibleColumns, stored);
        break;
    default:
        break;
    }
}

void MapLoader::reconnectLost() {
    if (reopen_) {
        open();
        return;
    }
    // The server libraries' slots (items, the header row and the symbols connect for
    // themselves; the mask reads on the map connection), and the services of those found dead:
    // a server that stopped took every connection to it, whether its driver noticed yet or not.
    std::vector<std::pair<int, QString>> serverSlots;
    QSet<QString> gone;
    for (int s = SlotMap; s < kConnectionSlotCount; ++s) {
        if (s == SlotItems || s == SlotHeader || s == SlotMask) continue;
        const ConnectionSlot& slot = d_.Conn.Slots[size_t(s)];
        const QString& service = services_[size_t(s)];
        if (service.isEmpty() || (!slot.handles.dbc && !lost_[size_t(s)])) continue;
        serverSlots.emplace_back(s, service);
        if (slot.handles.dbc ? ConnectionDead(slot.handles.dbc) : lost_[size_t(s)])
            gone.insert(service);
    }
    std::vector<int> again;
    for (const auto& [s, service] : serverSlots)
        if (gone.contains(service)) again.push_back(s);
    if (again.empty()) return;
    dropStatements(); // their statements belong to the connections that are let go
    for (int s : again) {
        DisconnectSlot(d_.Conn, s);
        lost_[size_t(s)] = ConnectSlot(d_.Conn, s) < 0;
    }
}

// The tile query of one row (rowForm) or one column of the visible grid.
KeyQuery MapLoader::lineQuery(const Viewport& v, bool rowForm, int fixed) const {
    const MapData& d = d_;
    KeyQuery q;
    q.prefix = d.KeyPrefix;
    q.layer = v.Layer;
    q.rowForm = rowForm;
    q.fixed = fixed;
    q.from = rowForm ? v.firstColumn() : v.firstRow();
    q.to = q.from + (rowForm ? v.VisibleColumns : v.VisibleRows);
    q.table = d.TableName[SlotMap];
    q.keyColumn = d.Columns[SlotMap][0].Name;
    return q;
}

// Tiles and colour-coding tiles of the lines `q` names.
void MapLoader::loadPictures(KeyQuery q, const std::function<void(const TileSlot&)>& stored) {
    loadTiles(q, stored);
    if (IsMaskMap(d_.Coding)) {
        q.table = d_.TableName[SlotMask];
        q.keyColumn = d_.Columns[SlotMask][0].Name;
        loadMaskTiles(q);
    }
}

// One row (rowForm) or one column of the visible grid: tiles, colour-coding tiles, overlays.
void MapLoader::loadLine(const Viewport& v, bool rowForm, int fixed,
                         const std::function<void(const TileSlot&)>& stored) {
    const KeyQuery q = lineQuery(v, rowForm, fixed);
    loadPictures(q, stored);
    loadOverlays(q);
}

// The whole visible grid from a server: the tiles and colour-coding tiles of every row in one
// query each, so the reload pays a few round trips rather than a few per row. The overlays
// stay row by row: their statements are small, and the rows' order decides which area name
// and item is drawn over which, exactly as a reload line by line draws them.
void MapLoader::loadView(const Viewport& v, const std::function<void(const TileSlot&)>& stored) {
    const int row0 = v.firstRow();
    KeyQuery q = lineQuery(v, true, row0);
    q.lines = v.VisibleRows + 1;
    q.ordered = false;
    loadPictures(q, stored);
    for (int row = row0; row <= row0 + v.VisibleRows; ++row)
        loadOverlays(lineQuery(v, true, row));
}

void MapLoader::loadTiles(const KeyQuery& q, const std::function<void(const TileSlot&)>& stored) {
    MapData& d = d_;
    if (q.table.isEmpty() || q.keyColumn.isEmpty()) return;
    // The map library first, then every further map library, all into the same store.
    for (int s = SlotMap; s < SlotMoreExt; s = (s == SlotMap ? SlotMoreMaps : s + 1)) {
        ConnectionSlot& slot = d.Conn.Slots[size_t(s)];
        if (!slot.handles.dbc) continue;
        ++d.Stats.tileQueries;
        rows_->read(slot, q, kTilePictureBytes, [&](const TileRow& row) {
            const int i = d.Tiles.store(row.key, row.link, row.data, row.size);
            if (i == TileStore::Full) {
                ++d.Stats.tilesRefused;
                return false;
            }
            if (i == TileStore::Undecodable) {
                ++d.Stats.tilesUndecodable; // that position stays empty; the others load
                return true;
            }
            ++d.Stats.tilesStored;
            if (stored) stored(d.Tiles.slot(i));
            return true;
        });
    }
}

int MapLoader::readPictureRows(const KeyQuery& q, const TileRowSink& sink) {
    MapData& d = d_;
    if (q.table.isEmpty() || q.keyColumn.isEmpty() || !rows_) return -1;
    int total = 0;
    for (int s = SlotMap; s < SlotMoreExt; s = (s == SlotMap ? SlotMoreMaps : s + 1)) {
        ConnectionSlot& slot = d.Conn.Slots[size_t(s)];
        if (!slot.handles.dbc) continue;
        const int n = rows_->read(slot, q, kTilePictureBytes, sink);
        if (n < 0) return -1;
        total += n;
    }
    return total;
}

void MapLoader::loadMaskTiles(const KeyQuery& q) {
    MapData& d = d_;
    if (q.table.isEmpty() || q.keyColumn.isEmpty()) return;
    ConnectionSlot& slot = d.Conn.Slots[SlotMap];
    if (!slot.handles.dbc) return;
    ++d.Stats.maskQueries;
    rows_->read(slot, q, kDataTileBytes, [&](const TileRow& row) {
        return d.MaskTiles.store(row.key, row.link, row.data, row.size) >= 0;
    });
}

void MapLoader::loadOverlays(const KeyQuery& line) {
    MapData& d = d_;
    KeyQuery q = line;
    // Area names: keyed by the map key, column 2 of Location, on the map library.
    q.prefix = d.KeyPrefix;
    q.table = d.TableName[SlotDiagram];
    q.keyColumn = d.Columns[SlotDiagram][1].Name;
    q.ordered = true;
    OdbcHandles& map = d.Conn.Slots[SlotMap].handles;
    // Each statement prepared once when the driver allows, else run as text.
    auto run = [&](OdbcHandles& h, OverlayKind kind, const auto& read, const auto& load) {
        const std::shared_ptr<const KeyedStatement> statement = overlayStatements_.of(q);
        const KeyedStatement& ks = *statement;
        if (!prepared_) prepared_ = std::make_unique<PreparedOverlays>();
        if (OdbcStatement* st = prepared_->execute(h, kind, ks)) {
            read(*st);
            st->closeCursor();
        } else {
            load(ks.literal());
        }
    };
    if (map.dbc && !q.table.isEmpty() && !q.keyColumn.isEmpty()) {
        ++d.Stats.areaQueries;
        run(
            map, OverlayKind::AreaNames, [&](OdbcStatement& st) { ReadAreaNames(st, *d.Overlay); },
            [&](const QString& sql) { LoadAreaNames(map, sql, *d.Overlay); });
    }
    // Items and lines: keyed by the map name, column 1, on the diagram library.
    OdbcHandles& diagram = d.Conn.Slots[SlotDiagram].handles;
    if (!diagram.dbc) return;
    q.prefix = d.MapName;
    q.ordered = false;
    for (int slot : {int(SlotItems), int(SlotExt)}) {
        q.table = d.TableName[size_t(slot)];
        q.keyColumn = d.Columns[size_t(slot)][0].Name;
        if (q.table.isEmpty() || q.keyColumn.isEmpty()) continue;
        ++d.Stats.itemQueries;
        const int columns = d.ColumnCount[size_t(slot)];
        if (slot == SlotItems)
            run(
                diagram, OverlayKind::Items,
                [&](OdbcStatement& st) { ReadItems(st, columns, *d.Overlay); },
                [&](const QString& sql) { LoadItems(diagram, sql, columns, *d.Overlay); });
        else
            run(
                diagram, OverlayKind::Lines,
                [&](OdbcStatement& st) { ReadLines(st, columns, *d.Overlay); },
                [&](const QString& sql) { LoadLines(diagram, sql, columns, *d.Overlay); });
    }
}

int MapLoader::locate(const QString& name, bool area, QString& key) {
    const int table = area ? SlotDiagram : SlotItems; // the table
    const int conn = area ? SlotMap : SlotDiagram;    // the connection
    const ColumnArray& cols = d_.Columns[size_t(table)];
    const QString& tableName = d_.TableName[size_t(table)];
    OdbcHandles& h = d_.Conn.Slots[size_t(conn)].handles;
    if (tableName.isEmpty() || cols[0].Name.isEmpty() || cols[1].Name.isEmpty() || !h.dbc)
        return -1;
    OdbcStatement st(h);
    // Only this map's rows: maps that share a table must not move this window to another map's
    // key. Areas are keyed by the map key prefix, objects by the map name, each then "L".
    const QString where = area ? cols[0].Name : cols[1].Name;
    const QString keyColumn = area ? cols[1].Name : cols[0].Name;
    const QString owner = (area ? d_.KeyPrefix : d_.MapName) + QLatin1Char('L');
    BoundSql sql{QStringLiteral("SELECT ") + cols[0].Name + QLatin1Char(',') + cols[1].Name +
                     QStringLiteral(" FROM ") + tableName + QStringLiteral(" WHERE ") + where +
                     QStringLiteral(" = ? AND "),
                 {name}};
    sql += SqlStartsWith(keyColumn, owner);
    if (!st.ok() || st.execute(sql) < 0) return -1;
    st.bindText(1, 255);
    st.bindText(2, 255);
    const int got = st.fetch();
    if (got <= 0) return got;
    key = area ? st.string(2) : st.string(1);
    return 1;
}

} // namespace kv
