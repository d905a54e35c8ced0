// Reading the rows of the tile-keyed tables a map window draws from (map tiles, colour-coding
// data tiles): statements whose first three result columns are a key text, a second text (the
// link text, or the data tile's description) and a binary value (the picture, or the samples).
//
// Two ways read them, with the same rows as the result:
//  - ODBC, on the window's own connection, as every other statement: any driver;
//  - SQLite's C API, for a data source of the SQLite3 ODBC driver: the file the registration
//    names (its "Database" value, a "file:" URI included), opened read-only. That driver hands
//    blobs over as hexadecimal text and decodes them byte by byte; this way reads the same rows
//    at the speed of the file.
// The environment variable KORVANE_TILE_READS=odbc takes every library the ODBC way.
//
// What a row holds, whichever way it was read (the SQLite3 driver's conversions):
//  - the texts: a text value's bytes, a number in SQLite's text form; cut at 255 bytes, then
//    trailing blanks removed, decoded as UTF-8 or GBK (OdbcText.h); NULL reads as "";
//  - the binary value: a blob's bytes, a text's bytes, a number's text form; cut at the
//    capacity the caller gives; NULL reads as 0 bytes.
// Values the SQLite3 driver converts in its own ways (a blob in a text column, a text that
// spells a hexadecimal blob literal in the binary column) and any statement the C API cannot
// run, or that would write, are taken the ODBC way from that row on, so those rows and those
// errors are exactly the driver's.
#pragma once

#include "db/Odbc.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

inline constexpr int kTileRowTextBytes = 255;

struct TileRow {
    QString key;                 // column 1
    QString link;                // column 2: the link text, or a data tile's description
    const uchar* data = nullptr; // column 3, valid until the callback returns
    size_t size = 0;
};

// A statement whose `?` markers take `values` as texts, in order, given with the same statement
// with each value written in as a literal (SqlLiteral, SqlText.h) instead: both must name the same
// rows in the same order. The ODBC way on a library file runs `literal()`, so the SQLite3 driver
// sees the statement it always saw; the SQLite way, and the ODBC way on a server, prepare `sql`
// once and bind the values on every later run, instead of parsing a new statement for every set
// of keys.
struct KeyedStatement {
    QString sql;
    std::vector<QString> values;
    std::function<QString()> literal;
};

class TileRowReader {
public:
    virtual ~TileRowReader() = default;

    // Runs one statement and hands its rows, in the statement's order, to `row`; `row` returns
    // false to stop. Binary values longer than `capacity` are cut. Returns the number of rows
    // handed over, or -1 when the statement failed (reported as any statement's failure is,
    // Odbc.h; rows handed over before a failure stay handed over).
    virtual int read(const QString& sql, size_t capacity,
                     const std::function<bool(const TileRow&)>& row) = 0;

    // The same for a statement with values (above); the rows and failures are those of its
    // `literal()` statement. The default runs `literal()`.
    virtual int read(const KeyedStatement& statement, size_t capacity,
                     const std::function<bool(const TileRow&)>& row) {
        return read(statement.literal(), capacity, row);
    }

    // "SQLite", "ODBC" or "libpq".
    virtual const char* way() const = 0;

    // Whether every statement is a round trip to a server process: a caller that reads many
    // lines of tiles then does better to ask for them in one statement.
    virtual bool remote() const { return false; }
};

// The ODBC way on a connection (which must stay connected while the reader is used).
std::unique_ptr<TileRowReader> OdbcTileRows(OdbcHandles& connection);

// The reader for a connected data source: the SQLite way when the connection's driver is the
// SQLite3 ODBC driver, the data source's file opens read-only and KORVANE_TILE_READS is not
// "odbc"; the ODBC way otherwise. For any other driver (a library on a server) the reader is
// remote() and prepares each statement with values once on the connection, executing it again
// with new values; whatever the driver refuses runs as the literal statement. A data source of
// the PostgreSQL driver reads those statements through libpq in binary (ServerTileRows.h)
// unless KORVANE_TILE_READS is "odbc".
std::unique_ptr<TileRowReader> OpenTileRows(OdbcHandles& connection, const QString& dataSource);

// Whether a driver's file name (SQL_DRIVER_NAME) is the SQLite3 ODBC driver.
bool IsSqlite3OdbcDriver(const QString& driverFile);

// The "Database" value of a data source as the driver reads it from the registration (user
// data sources first, then system ones); "" when there is none.
QString DataSourceDatabase(const QString& dataSource);

} // namespace kv
