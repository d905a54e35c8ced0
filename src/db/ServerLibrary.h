// Libraries kept on a PostgreSQL server instead of in a folder.
//
// A folder field of the system-name file may name a server library instead of a folder:
//
//   postgresql:SERVICE            the library file is the schema named after it (below)
//   postgresql:SERVICE/SCHEMA     the library file is the schema SCHEMA
//   postgresql-pooled:SERVICE[/SCHEMA]
//                                 the same schema reached through a connection pooler in
//                                 transaction mode (PgBouncer): SERVICE names the pooler, and
//                                 the pooler's database named after the schema (dbmap, ...)
//                                 leads to the library's database with its search_path set to
//                                 that schema (README, "Team libraries")
//
// SERVICE is a libpq connection service: host, port, database and user live in the user's own
// pg_service.conf (PGSERVICEFILE, ~/.pg_service.conf or the system one) and a password, when
// the server asks for one, in the user's .pgpass (PGPASSFILE). Nothing secret is ever in a
// library's files or in what Korvane registers, logs or shows: the data source names only the
// service and the schema.
//
// One library set lives in one database; each library file is one schema in it with the same
// tables, columns and indexes as the file. A schema (not a database per file) because the
// library maker can then create or replace a whole library in one transaction (a database
// cannot be created inside one), one service reaches the whole set, and read rights are granted
// per schema.
//
// Default schema names: the file's base name in lower case (dbsymbo, dbmap, dbdiagr, dbphot,
// dbobjdg, dbobj, kviumdb), "dbmapex" for the map extension library; numbered map or extension
// libraries append their number (dbmap0, dbmap1, ...; with /SCHEMA: SCHEMA0, SCHEMA1, ...).
//
// A pooler in transaction mode hands each transaction to whichever server session is free, so a
// pooled data source keeps nothing in a session: no startup options (the pooler's database sets
// the search_path), no statements prepared on the server (the driver binds values itself,
// quoting them as the session's own settings require, and the tile reader sends each statement
// unnamed). Values are bound either way, so a server whose sessions take backslash escapes in
// string literals reads every value as written.
//
// Accepted names (refused otherwise, so that neither can change the connection settings or SQL
// they are placed in): SERVICE letters, digits, "_", "-" and "." starting with a letter or
// digit; SCHEMA letters, digits and "_" starting with a letter or "_", at most 63 characters,
// taken in lower case.
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

inline constexpr char kPostgresDriverName[] = "PostgreSQL Unicode";
inline constexpr char kServerFieldPrefix[] = "postgresql:";
inline constexpr char kPooledServerFieldPrefix[] = "postgresql-pooled:";

struct ServerLibraryRef {
    QString Service;
    QString Schema;      // lower case
    bool Pooled = false; // through a pooler in transaction mode
};

// Whether a folder field names a server library (starts with "postgresql:" or
// "postgresql-pooled:", letter case ignored).
bool IsServerFolderField(const QString& field);

// The service and schema a server folder field names, `defaultSchema` when it names none, with
// `number` appended to the schema (numbered libraries). nullopt with `error` set when a name
// is not accepted.
std::optional<ServerLibraryRef> ParseServerFolderField(const QString& field,
                                                       const QString& defaultSchema,
                                                       const QString& number, QString* error);

// The default schema of a library kind from its file base name ("dbMap" -> "dbmap"); the map
// extension library gets "dbmapex".
QString DefaultServerSchema(const QString& baseName, bool extension);

// The data source keys of a server library for the PostgreSQL Unicode driver: the service and
// the schema as libpq options (search_path; standard_conforming_strings on, so that a literal
// is read as written on any server), read-only when marked, bytea described as long
// binary and text as long text (as the library tables are described from a file). No host,
// user or password: those come from the service. A pooled library names the service and the
// pooler's database of the schema (dbname=SCHEMA), with no options, and keeps no statement
// prepared on the server (UseServerSidePrepare=0).
std::vector<std::pair<QString, QString>>
ServerDataSourceKeys(const ServerLibraryRef& ref, const QString& description, bool readOnly);

// Whether `name` is an accepted service / schema name (see above).
bool IsServiceName(const QString& name);
bool IsSchemaName(const QString& name);

} // namespace kv
