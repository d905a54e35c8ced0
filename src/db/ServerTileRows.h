// Tile rows of a library on a PostgreSQL server through libpq, in PostgreSQL's binary result
// format.
//
// The PostgreSQL ODBC driver can only ask for results as text: a picture comes over as twice its
// size in hexadecimal digits and is decoded again on the client. libpq asks for the binary form,
// in which a bytea value is its own bytes and a text value its own UTF-8 bytes, so a view's tiles
// cost what they weigh. Only tile rows are read this way (the statements TileRowReader runs with
// values); every other statement stays on ODBC.
//
// The connection is made from the data source's libpq options (its "Pqopt" value: the service,
// the schema's search_path, the session settings), so host, user and password come from the
// user's pg_service.conf and .pgpass exactly as for the driver; nothing of them passes through
// Korvane. All readers of one process with the same options share one connection (the program
// reads on one thread), so five windows on one library hold one libpq connection between them.
//
// What a row holds is what the ODBC way hands over (TileRows.h): texts cut at 255 bytes, trailing
// blanks removed, NULL as ""; the binary value's bytes cut at the capacity, NULL as 0 bytes. A
// statement whose columns are of other types, that the server refuses, or that meets a lost
// connection is run by the fallback reader (the ODBC way on the window's connection), which
// reports its failure as every statement's failure is reported; the libpq connection is made
// again at the next read.
#pragma once

#include "db/TileRows.h"

#include <QString>
#include <memory>

namespace kv {

// A reader on the libpq connection `options` describe (libpq connection options,
// "service=NAME ..."), running whatever it cannot read there on `fallback`. Returns `fallback`
// itself when `options` is empty, libpq cannot be loaded (it is loaded at the first call, not
// linked) or no connection can be made now. Without `keepPrepared`
// (a pooler in transaction mode) every statement goes to the server unnamed, nothing stays
// prepared in a server session.
std::unique_ptr<TileRowReader> ServerBinaryTileRows(const QString& options,
                                                    std::unique_ptr<TileRowReader> fallback,
                                                    bool keepPrepared = true);

// The libpq options a data source of the PostgreSQL driver carries (its "Pqopt" value), "" when
// it has none.
QString DataSourceServerOptions(const QString& dataSource);

// Whether the data source keeps statements prepared on the server (its "UseServerSidePrepare"
// is not 0).
bool DataSourceKeepsPrepared(const QString& dataSource);

// libpq connections this process holds open for tile rows (for tests and benchmarks).
int ServerTileRowConnections();

} // namespace kv
