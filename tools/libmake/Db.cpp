/*
 * Describes the library's table layouts as Table values and writes them to an SQLite file through
 * Database. Each Table is a name plus an ordered list of column names and declared SQL types. The
 * constructor opens the file and starts one transaction. create issues CREATE TABLE plus key
 * indexes, insert binds one Row per call by column position, and close finalizes, commits and
 * closes. No other shown method commits, so the calls run in the order constructor, create,
 * insert, close. A Row must list its values in the same column order as its Table.
 */
#include "Db.h"

#include <stdexcept>

namespace kv::libmake {

// Linear search that returns the first column with that name, or -1 when none matches.
int Table::indexOf(const std::string& column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column) return int(i);
    return -1;
}

namespace {
std::string Varchar(int n) {
    return "VARCHAR(" + std::to_string(n) + ")";
}
const std::string kInt = "INTEGER";
const std::string kText = "TEXT";
const std::string kBlob = "BLOB";
} // namespace

Table SymbolHTable() {
    return {"SymbolH",
            {{"SymbolName", Varchar(78)},
             {"Description", Varchar(99)},
             {"RecordCount", kInt},
             {"BoxWidth", kInt},
             {"BoxHeight", kInt}}};
}

// Builds 35 columns: the name, 13 integer drawing fields, ten X coordinates, then ten Y
// coordinates (every X before any Y), and a trailing reserved integer.
Table SymbolDTable() {
    Table t{"SymbolD", {{"SymbolName", Varchar(78)}}};
    for (const char* n :
         {"Seq", "PenStyle", "PenWidth", "PenRed", "PenGreen", "PenBlue", "FillMode", "HatchStyle",
          "FillRed", "FillGreen", "FillBlue", "Primitive", "PointCount"})
        t.columns.push_back({n, kInt});
    for (int i = 0; i < 10; ++i)
        t.columns.push_back({"X" + std::to_string(i), kInt});
    for (int i = 0; i < 10; ++i)
        t.columns.push_back({"Y" + std::to_string(i), kInt});
    t.columns.push_back({"Reserved", kInt});
    return t;
}

// Indices 2..69 are 68 geo-reference cells named as four blocks of 17; index 20 gives (18 / 17, 18
// % 17), which is B1F1. Indices 74..92 become CodingParam0..18 and 93..102 become
// CodingField23..32, numbered from index minus 70. Indices outside 0..108 give an empty name.
std::string GeogMapHColumnName(int i) {
    if (i == 0) return "MapName";
    if (i == 1) return "LayerInfo";
    if (i >= 2 && i <= 69)
        return "B" + std::to_string((i - 2) / 17) + "F" + std::to_string((i - 2) % 17);
    // The explicit names are checked before the ranges, and none of their cases falls inside
    // 74..102.
    switch (i) {
    case 70:
        return "DataName";
    case 71:
        return "DataUnit";
    case 72:
        return "DataLayers";
    case 73:
        return "CodingType";
    case 103:
        return "DemMarker";
    case 104:
        return "ListHue";
    case 105:
        return "ListLum";
    case 106:
        return "GroupHue";
    case 107:
        return "GroupCount";
    case 108:
        return "GroupFirst";
    default:
        break;
    }
    if (i >= 74 && i <= 92) return "CodingParam" + std::to_string(i - 74);
    if (i >= 93 && i <= 102) return "CodingField" + std::to_string(i - 70);
    return {};
}

Table GeogMapHTable() {
    Table t{"GeogMapH", {}};
    // Builds 109 columns, indices 0..108, named by GeogMapHColumnName. The map name is
    // VARCHAR(60), LayerInfo and the packed lists from 104 on are TEXT, the geo-reference cells
    // are VARCHAR(7), and fields 70..103 are VARCHAR(64).
    for (int i = 0; i < 109; ++i) {
        std::string type;
        if (i == 0)
            type = Varchar(60);
        else if (i == 1 || i >= 104)
            type = kText;
        else if (i <= 69)
            type = Varchar(7);
        else
            type = Varchar(64);
        t.columns.push_back({GeogMapHColumnName(i), type});
    }
    return t;
}

Table GeogMapDTable() {
    return {"GeogMapD",
            {{"KeyWord", Varchar(100)}, {"LinkInfo", Varchar(121)}, {"Picture", kBlob}}};
}

Table LocationTable() {
    return {"Location",
            {{"AreaName", Varchar(69)},
             {"KeyWord", Varchar(84)},
             {"NameInfo", Varchar(69)},
             {"TypeCode", Varchar(4)},
             {"PosX", kInt},
             {"PosY", kInt}}};
}

Table MaskDataTable() {
    return {"MaskData", {{"KeyWord", Varchar(100)}, {"Header", Varchar(64)}, {"Samples", kBlob}}};
}

Table DiagramHTable() {
    return {
        "DiagramH",
        {{"NetName", Varchar(60)},      {"MapKey", Varchar(60)},      {"HeaderSource", Varchar(50)},
         {"HeaderDriver", Varchar(50)}, {"HeaderTable", Varchar(50)}, {"TileTable", Varchar(50)},
         {"Description", Varchar(99)},  {"ObjectSearch", Varchar(4)}, {"Option2", Varchar(4)},
         {"GridLines", Varchar(4)},     {"Option4", Varchar(4)},      {"MapKind", Varchar(2)},
         {"AreaTable", Varchar(49)},    {"ItemTable", Varchar(49)},   {"LineTable", Varchar(49)},
         {"LayerCount", Varchar(2)},    {"TopLayer", Varchar(2)},     {"Reserved17", Varchar(2)},
         {"Region", Varchar(99)},       {"Scale", Varchar(99)},       {"Source", Varchar(99)},
         {"Author", Varchar(99)},       {"Revision", Varchar(99)},    {"Remark1", Varchar(99)},
         {"Remark2", Varchar(99)},      {"Remark3", Varchar(99)},     {"Remark4", Varchar(99)}}};
}

Table NetDevTable() {
    return {"NetDev",
            {{"KeyWord", Varchar(84)},
             {"Name", Varchar(60)},
             {"SymbolName", Varchar(84)},
             {"DataSource", Varchar(20)},
             {"InfoTable", Varchar(20)},
             {"InfoKey", Varchar(20)},
             {"PhotoFlag", Varchar(1)},
             {"PosX", kInt},
             {"PosY", kInt},
             {"BoxWidth", kInt},
             {"BoxHeight", kInt},
             {"Note1", Varchar(99)},
             {"Note2", Varchar(99)},
             {"Note3", Varchar(99)},
             {"Text15", Varchar(99)},
             {"Text16", Varchar(99)}}};
}

Table NetLineTable() {
    return {"NetLine",
            {{"KeyWord", Varchar(84)},
             {"Name", Varchar(62)},
             {"LineKind", kInt},
             {"X1", kInt},
             {"X2", kInt},
             {"Y1", kInt},
             {"Y2", kInt},
             {"PenStyle", kInt},
             {"PenWidth", kInt},
             {"Red", kInt},
             {"Green", kInt},
             {"Blue", kInt},
             {"Diameter", kInt},
             {"Length", kInt},
             {"Material", Varchar(30)},
             {"Remark", Varchar(99)}}};
}

Table CategoryTable() {
    return {"Category",
            {{"MainCategory", Varchar(64)},
             {"SubCategory", Varchar(64)},
             {"NetName", Varchar(19)},
             {"Description", Varchar(99)}}};
}

Table ItemInfoTable(const std::string& name, const std::vector<std::string>& freeColumns) {
    // The item name comes first and Web last, with the free columns between them; all are
    // VARCHAR(60) except Web.
    Table t{name, {{"KeyWord", Varchar(60)}}};
    for (const std::string& c : freeColumns)
        t.columns.push_back({c, Varchar(60)});
    t.columns.push_back({"Web", Varchar(199)});
    return t;
}

Database::Database(const std::string& path) : path_(path) {
    check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
          "open");
    // page_size only takes effect before the first page is written, so it is set first. Turning
    // the journal and synchronous writes off drops the rollback journal and disk syncs.
    exec("PRAGMA page_size=4096");
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    // This transaction stays open across every create and insert until close commits it.
    exec("BEGIN");
}

// Runs when close was never called: it releases the statement and connection without committing
// and ignores both return codes.
Database::~Database() {
    if (stmt_) sqlite3_finalize(stmt_);
    if (db_) sqlite3_close(db_);
}

// Only SQLITE_OK, SQLITE_DONE and SQLITE_ROW count as success. The message names the file and uses
// the connection's last error text while a connection exists, else the generic text for the code.
void Database::check(int rc, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    std::string msg = std::string("SQLite ") + what + " failed on " + path_ + ": ";
    msg += db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    throw std::runtime_error(msg);
}

void Database::exec(const std::string& sql) {
    // No callback is passed, so any result rows are discarded; failures surface only through
    // check.
    check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), "statement");
}

void Database::create(const Table& table) {
    std::string sql = "CREATE TABLE " + table.name + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i) sql += ", ";
        sql += table.columns[i].name + " " + table.columns[i].type;
    }
    // Definitions are joined in Table order, and the table exists before any index on it is
    // created; each index is named <table>_<key>, as Location_KeyWord.
    exec(sql + ")");
    // Records are looked up by their key (tiles, names, items by tile key; the catalogue by
    // NetName), a row or a column of keys at a time: index the key as a library would.
    for (const char* key : {"KeyWord", "NetName"})
        if (table.indexOf(key) >= 0)
            exec("CREATE INDEX " + table.name + "_" + key + " ON " + table.name + " (" + key + ")");
}

void Database::insert(const Table& table, const Row& row) {
    // A Row must hold exactly one value per column; a mismatch throws before anything is bound.
    if (row.size() != table.columns.size())
        throw std::runtime_error("row of " + std::to_string(row.size()) + " values for table " +
                                 table.name);
    // The prepared statement is kept across calls and rebuilt only when the table name changes.
    // Many consecutive rows for one table reuse it, while alternating tables re-prepares on every
    // switch.
    if (!stmt_ || lastTable_ != table.name) {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        std::string sql = "INSERT INTO " + table.name + " VALUES (";
        for (size_t i = 0; i < row.size(); ++i)
            sql += i ? ",?" : "?";
        check(sqlite3_prepare_v2(db_, (sql + ")").c_str(), -1, &stmt_, nullptr), "prepare");
        lastTable_ = table.name;
    }
    for (size_t i = 0; i < row.size(); ++i) {
        // SQLite numbers statement parameters from 1.
        const int k = int(i) + 1;
        const Value& v = row[i];
        if (std::holds_alternative<long long>(v)) {
            sqlite3_bind_int64(stmt_, k, std::get<long long>(v));
        } else if (std::holds_alternative<std::string>(v)) {
            const std::string& s = std::get<std::string>(v);
            // SQLITE_TRANSIENT makes SQLite copy the text or blob when it is bound, so the Row
            // need not outlive the call.
            sqlite3_bind_text(stmt_, k, s.data(), int(s.size()), SQLITE_TRANSIENT);
        } else if (std::holds_alternative<Bytes>(v)) {
            const Bytes& b = std::get<Bytes>(v);
            sqlite3_bind_blob(stmt_, k, b.data(), int(b.size()), SQLITE_TRANSIENT);
        } else {
            // std::monostate is stored as NULL.
            sqlite3_bind_null(stmt_, k);
        }
    }
    // Stepping an INSERT yields SQLITE_DONE, which check accepts. reset then readies the statement
    // for the next insert into this table, which rebinds every parameter.
    check(sqlite3_step(stmt_), "insert");
    sqlite3_reset(stmt_);
}

void Database::close() {
    // Finalizing comes first because sqlite3_close returns SQLITE_BUSY while statements remain
    // unfinalized.
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    // Ends the transaction begun in the constructor.
    exec("COMMIT");
    check(sqlite3_close(db_), "close");
    // Cleared so the destructor does not close the connection a second time.
    db_ = nullptr;
}

} // namespace kv::libmake
