// Copies the library files of a made library folder into a PostgreSQL server: each file becomes
// a schema of the service's database with the same tables, columns (in the same order) and
// indexes, all in one transaction, so a library on the server is whole or absent. Names are
// written in lower case (the program's statements name them unquoted, which the server folds);
// a table or column whose name has capitals gets that name as its comment.
#pragma once

#include "Library.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kv::libmake {

// One library file and the schema it becomes.
struct ServerFile {
    std::filesystem::path file; // a SQLite library file
    std::string schema;         // lower case: dbsymbo, dbmap, dbmap0, ...
};

enum class ServerWrite {
    Create,  // the schemas must not exist (or are replaced when `replace`)
    Replace, // existing schemas of these names are dropped first, in the same transaction
    Append,  // the schemas and tables must exist; the files' rows are added to them
};

// The column type a declared SQLite column type becomes: VARCHAR(n) stays, TEXT -> text (long
// text), INTEGER -> integer, BLOB -> bytea (long binary), REAL -> double precision.
std::string ServerColumnType(const std::string& declared);

// Writes the files into the service (a libpq connection service) in one transaction. With a
// reader role, that role gets USAGE on each schema and SELECT on its tables, nothing more.
// 0, or -1 with `error` set; nothing is written then. Progress is reported as rows written.
int WriteToServer(const std::string& service, const std::vector<ServerFile>& files,
                  ServerWrite mode, const std::string& readerRole, std::string& error,
                  const ProgressFn& progress = {});

// The data-source name prefix of the library on the service: what its catalogue (the diagram
// schema's DiagramH) names before "KVMapLib" as a map's data source. Throws when the catalogue
// cannot be read or names no map library.
std::string ServerDataSourcePrefix(const std::string& service, const std::string& diagramSchema);

// The files and schemas of a library folder made with these options.
std::vector<ServerFile> ServerFiles(const std::filesystem::path& folder, const Options& options);

} // namespace kv::libmake
