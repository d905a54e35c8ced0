// The library tables (names, column order, declared types) and a small SQLite writer.
#pragma once

#include "Encode.h"

#include <sqlite3.h>
#include <string>
#include <variant>
#include <vector>

namespace kv::libmake {

struct Column {
    std::string name;
    std::string type; // declared type: VARCHAR(n), TEXT, INTEGER or BLOB
};

struct Table {
    std::string name;
    std::vector<Column> columns;
    int indexOf(const std::string& column) const;
};

// The fixed library tables, columns in the positions the browser reads them.
Table SymbolHTable();
Table SymbolDTable();
Table GeogMapHTable();
Table GeogMapDTable();
Table LocationTable();
Table MaskDataTable();
Table DiagramHTable();
Table NetDevTable();
Table NetLineTable();
Table CategoryTable();
// Item description tables of the object library: a `KeyWord` column holding the item name,
// free columns, and a `Web` column.
Table ItemInfoTable(const std::string& name, const std::vector<std::string>& freeColumns);

// Name of GeogMapH column `index` (0-based): MapName, LayerInfo, B<b>F<j> (geo-reference),
// the colour-coding fields and the packed colour list.
std::string GeogMapHColumnName(int index);

using Value = std::variant<std::monostate, long long, std::string, Bytes>;
using Row = std::vector<Value>;

class Database {
public:
    // Creates a new database file (the file must not exist). Throws std::runtime_error.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& sql);
    void create(const Table& table);
    void insert(const Table& table, const Row& row);
    // Commits everything and closes the file.
    void close();

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    std::string lastTable_;
    sqlite3_stmt* stmt_ = nullptr;
    void check(int rc, const char* what);
};

} // namespace kv::libmake
