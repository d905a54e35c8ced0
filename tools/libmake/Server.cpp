/*
 * Copies the library's SQLite files into PostgreSQL schemas inside a single transaction.
 * WriteToServer first opens every file, reads each one's tables, columns and indexes, and counts
 * rows for progress, all before any statement reaches the server. Then, for each file, it checks
 * or replaces the schema, creates the tables with types from ServerColumnType, and streams the
 * rows through COPY in the text form built by appendCopyValue. It then adds the indexes and
 * grants. Server wraps one libpq connection and supplies quoting, plain statements and the COPY
 * steps. Names are folded to lower case, and the file's own spelling is kept as a comment on the
 * object.
 */
#include "Server.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace kv::libmake {

namespace fs = std::filesystem;

namespace {

// Works byte by byte. The cast to unsigned char keeps bytes above 127 valid arguments for tolower.
std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A library file read through SQLite's C API.
class SqliteFile {
public:
    // The file is opened read-only, and a failure to open it throws.
    explicit SqliteFile(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot read " + file.string());
    }
    ~SqliteFile() { sqlite3_close(db_); }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // Runs a query and hands each row's statement to `row`.
    template <class F> void each(const std::string& sql, F row) {
        sqlite3_stmt* st = nullptr;
        // Stepping runs until no more rows. Any ending other than SQLITE_DONE throws after the
        // statement has been finalised.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot read the library file: ") +
                                     sqlite3_errmsg(db_));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("cannot read the library file: ") +
                                     sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_ = nullptr;
};

// A NULL column yields an empty string. The length comes from sqlite3_column_bytes, read after the
// text, so embedded zero bytes are kept.
std::string text(sqlite3_stmt* st, int column) {
    const unsigned char* t = sqlite3_column_text(st, column);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           size_t(sqlite3_column_bytes(st, column)))
             : std::string();
}

struct TableShape {
    std::string name;
    std::vector<std::pair<std::string, std::string>> columns; // name, declared type
    struct Index {
        std::string name;
        bool unique = false;
        std::vector<std::string> columns;
    };
    std::vector<Index> indexes;
};

// SQLite quoting of a name read from the file itself.
std::string sqliteName(const std::string& name) {
    // Wraps the name in double quotes and doubles each quote inside it, so a"b becomes "a""b".
    std::string q = "\"";
    for (char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::vector<TableShape> readShapes(SqliteFile& f) {
    std::vector<TableShape> tables;
    // Tables come in sqlite_master rowid order. In LIKE the underscore matches any single
    // character, so any name beginning with "sqlite" followed by at least one more character is
    // left out.
    f.each("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
           "ORDER BY rowid",
           [&](sqlite3_stmt* st) {
               tables.push_back({text(st, 0), {}, {}});
           });
    for (TableShape& t : tables) {
        f.each("PRAGMA table_info(" + sqliteName(t.name) + ")",
               [&](sqlite3_stmt* st) { t.columns.emplace_back(text(st, 1), text(st, 2)); });
        std::vector<TableShape::Index> indexes;
        f.each("PRAGMA index_list(" + sqliteName(t.name) + ")", [&](sqlite3_stmt* st) {
            // Column 3 of index_list is the index's origin. Indexes made by UNIQUE or PRIMARY KEY
            // constraints are skipped, so they are not recreated on the server.
            if (text(st, 3) == "c") // made by CREATE INDEX, not by a constraint
                indexes.push_back({text(st, 1), sqlite3_column_int(st, 2) != 0, {}});
        });
        for (auto& ix : indexes)
            f.each("PRAGMA index_info(" + sqliteName(ix.name) + ")",
                   [&](sqlite3_stmt* st) { ix.columns.push_back(text(st, 2)); });
        // Reversing puts the indexes back in creation order, and the server builds them in that
        // same order.
        std::reverse(indexes.begin(), indexes.end()); // index_list lists the newest first
        t.indexes = std::move(indexes);
    }
    return tables;
}

class Server {
public:
    explicit Server(const std::string& service) {
        // The service is a keyword's value, never part of a connection text.
        const char* keys[] = {"service", "application_name", nullptr};
        const char* values[] = {service.c_str(), "korvane-libmake", nullptr};
        // The last argument, 0, keeps libpq from reading the service value as a connection string.
        // A failed connection still returns a handle, which is where message() reads the error.
        conn_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error("cannot connect to the server of service '" + service +
                                     "': " + message());
    }
    ~Server() { PQfinish(conn_); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::string message() const {
        std::string m = PQerrorMessage(conn_);
        // Strips the trailing newline and spaces from libpq's message before it is put into an
        // error text.
        while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
            m.pop_back();
        return m;
    }
    // A name in the server's quoting (lower case: the program's statements name tables and
    // columns unquoted, which the server folds to lower case).
    std::string name(const std::string& n) const {
        // For example, "MapH" becomes "maph" and is returned inside double quotes.
        const std::string l = lower(n);
        char* q = PQescapeIdentifier(conn_, l.c_str(), l.size());
        if (!q) throw std::runtime_error(message());
        std::string out = q;
        PQfreemem(q);
        return out;
    }
    // A text in the server's literal quoting.
    std::string literal(const std::string& t) const {
        char* q = PQescapeLiteral(conn_, t.c_str(), t.size());
        if (!q) throw std::runtime_error(message());
        std::string out = q;
        PQfreemem(q);
        return out;
    }
    // Records a table's or column's name as the library file spells it, when the server's
    // lower-case name differs: the program shows that spelling (item information, the table
    // browser) while its statements keep naming the lower-case one.
    void recordName(const std::string& what, const std::string& original) {
        // Only a spelling that differs from its lower-case form is recorded. "DiagramH" leads to
        // COMMENT ON TABLE ... IS 'DiagramH', while "diagramh" adds nothing.
        if (original != lower(original)) exec("COMMENT ON " + what + " IS " + literal(original));
    }
    // The values of one column (from 0) of a query's rows.
    std::vector<std::string> column(const std::string& sql, int c) {
        PGresult* r = PQexec(conn_, sql.c_str());
        std::vector<std::string> values;
        // Throws when the query returned no row set or has fewer than c + 1 columns. NULL values
        // come back from PQgetvalue as empty strings.
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQnfields(r) > c;
        for (int i = 0; ok && i < PQntuples(r); ++i)
            values.emplace_back(PQgetvalue(r, i, c));
        PQclear(r);
        if (!ok) throw std::runtime_error(message());
        return values;
    }
    void exec(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        const auto status = PQresultStatus(r);
        PQclear(r);
        // Accepts both plain-command and row-returning results. The result is cleared first, and
        // the error text is then read from the connection.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(message());
    }
    bool schemaExists(const std::string& schema) {
        const char* values[] = {schema.c_str()};
        // The name is sent as a parameter, so it needs no quoting. It must be spelled as stored in
        // pg_namespace, which is why callers pass it already lower-cased.
        PGresult* r = PQexecParams(conn_, "SELECT 1 FROM pg_namespace WHERE nspname = $1", 1,
                                   nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        const bool found = ok && PQntuples(r) > 0;
        PQclear(r);
        if (!ok) throw std::runtime_error(message());
        return found;
    }
    void copyBegin(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        const auto status = PQresultStatus(r);
        PQclear(r);
        // After this call the connection is in COPY mode, and copyData and copyEnd must follow
        // before any other statement is sent.
        if (status != PGRES_COPY_IN) throw std::runtime_error(message());
    }
    void copyData(const std::string& data) {
        // On a blocking connection PQputCopyData returns 1 for success, so any other value throws.
        if (PQputCopyData(conn_, data.data(), int(data.size())) != 1)
            throw std::runtime_error(message());
    }
    void copyEnd() {
        if (PQputCopyEnd(conn_, nullptr) != 1) throw std::runtime_error(message());
        PGresult* r;
        bool ok = true;
        // Every result is drained even after a failure, so the connection is back to idle before
        // the error is raised.
        while ((r = PQgetResult(conn_)) != nullptr) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK) ok = false;
            PQclear(r);
        }
        if (!ok) throw std::runtime_error(message());
    }

private:
    PGconn* conn_ = nullptr;
};

// One value in COPY's text form.
void appendCopyValue(std::string& out, sqlite3_stmt* st, int column, bool binaryColumn) {
    const int type = sqlite3_column_type(st, column);
    if (type == SQLITE_NULL) {
        out += "\\N";
        return;
    }
    if (binaryColumn) { // bytea's hexadecimal input form, its backslash escaped for COPY
        static const char hex[] = "0123456789abcdef";
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, column));
        const int n = sqlite3_column_bytes(st, column);
        // COPY turns the doubled backslash into a single one, so bytea receives \x followed by
        // hex. Bytes 0x1F 0xA0 become \\x1fa0, and an empty blob becomes an empty bytea.
        out += "\\\\x";
        for (int i = 0; i < n; ++i) {
            out += hex[p[i] >> 4];
            out += hex[p[i] & 15];
        }
        return;
    }
    // sqlite3_column_text turns integer and real values into their text form before they are
    // escaped.
    for (char c : text(st, column)) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
}

long long rowCount(SqliteFile& f, const std::string& table) {
    long long n = 0;
    f.each("SELECT count(*) FROM " + sqliteName(table),
           [&](sqlite3_stmt* st) { n = sqlite3_column_int64(st, 0); });
    return n;
}

} // namespace

// Maps a declared SQLite type to a server type by exact match after lower-casing. Declarations
// starting with "varchar", such as "VARCHAR(20)", are kept as written in lower case, and "int"
// becomes integer. Anything unmatched becomes text; this includes "bigint", "double precision" and
// an empty declaration.
std::string ServerColumnType(const std::string& declared) {
    const std::string d = lower(declared);
    if (d.rfind("varchar", 0) == 0) return d;
    if (d == "integer" || d == "int") return "integer";
    if (d == "blob") return "bytea";
    if (d == "real" || d == "double") return "double precision";
    return "text";
}

// Returns 0 on success. On any exception it returns -1 and puts the message in error.
int WriteToServer(const std::string& service, const std::vector<ServerFile>& files,
                  ServerWrite mode, const std::string& readerRole, std::string& error,
                  const ProgressFn& progress) {
    try {
        Server server(service);
        std::vector<std::unique_ptr<SqliteFile>> sources;
        std::vector<std::vector<TableShape>> shapes;
        long long total = 0, done = 0;
        // Every file is opened and counted before BEGIN, so a missing or unreadable file fails
        // before the server is touched. total covers all files, and progress uses it.
        for (const ServerFile& f : files) {
            sources.push_back(std::make_unique<SqliteFile>(f.file));
            shapes.push_back(readShapes(*sources.back()));
            for (const TableShape& t : shapes.back())
                total += rowCount(*sources.back(), t.name);
        }
        server.exec("BEGIN");
        for (size_t i = 0; i < files.size(); ++i) {
            // The quoted name is used in statements, while the lookup needs the bare lower-case
            // spelling.
            const std::string schema = server.name(files[i].schema);
            const bool exists = server.schemaExists(lower(files[i].schema));
            if (mode == ServerWrite::Append && !exists)
                throw std::runtime_error("the library '" + files[i].schema +
                                         "' is not on the server of service '" + service + "'");
            if (mode == ServerWrite::Create && exists)
                throw std::runtime_error("the library '" + files[i].schema +
                                         "' is already on the server of service '" + service +
                                         "' (use --force to replace it)");
            // Because everything runs inside the transaction, the drop is undone if a later step
            // fails.
            if (mode == ServerWrite::Replace && exists)
                server.exec("DROP SCHEMA " + schema + " CASCADE");
            if (mode != ServerWrite::Append) server.exec("CREATE SCHEMA " + schema);

            for (const TableShape& t : shapes[i]) {
                const std::string table = schema + "." + server.name(t.name);
                std::string columns;
                std::vector<bool> binary;
                for (const auto& [name, type] : t.columns) {
                    if (!columns.empty()) columns += ", ";
                    columns += server.name(name);
                    // The flags follow table_info's column order, which is also the order SELECT *
                    // returns, so index c lines up with the row columns below.
                    binary.push_back(ServerColumnType(type) == "bytea");
                }
                // Append creates nothing, and its rows go into the existing tables, matched by
                // column name.
                if (mode != ServerWrite::Append) {
                    std::string create = "CREATE TABLE " + table + " (";
                    for (size_t c = 0; c < t.columns.size(); ++c)
                        create += (c ? ", " : "") + server.name(t.columns[c].first) + " " +
                                  ServerColumnType(t.columns[c].second);
                    server.exec(create + ")");
                    server.recordName("TABLE " + table, t.name);
                    for (const auto& [name, type] : t.columns)
                        server.recordName("COLUMN " + table + "." + server.name(name), name);
                }
                // Reports progress before each table. The check on total avoids dividing by zero
                // when the files have no rows.
                if (progress) progress(total ? double(done) / double(total) : 0.0, t.name);
                server.copyBegin("COPY " + table + " (" + columns + ") FROM STDIN");
                std::string chunk;
                sources[i]->each("SELECT * FROM " + sqliteName(t.name) + " ORDER BY rowid",
                                 [&](sqlite3_stmt* st) {
                                     for (int c = 0; c < int(binary.size()); ++c) {
                                         if (c) chunk += '\t';
                                         appendCopyValue(chunk, st, c, binary[size_t(c)]);
                                     }
                                     chunk += '\n';
                                     // Flushes whenever the buffer passes 1 << 20 = 1048576 bytes,
                                     // which keeps memory bounded on tables of large blobs.
                                     if (chunk.size() > (1 << 20)) {
                                         server.copyData(chunk);
                                         chunk.clear();
                                     }
                                     // Reports progress every 256 rows.
                                     if (progress && ++done % 256 == 0)
                                         progress(double(done) / double(total), t.name);
                                 });
                // The remaining rows must be sent and the COPY ended before the index statements
                // can run.
                if (!chunk.empty()) server.copyData(chunk);
                server.copyEnd();
                if (mode != ServerWrite::Append) {
                    // Indexes are built only after their table's data has been loaded.
                    for (const auto& ix : t.indexes) {
                        std::string cols;
                        for (const std::string& c : ix.columns)
                            cols += (cols.empty() ? "" : ", ") + server.name(c);
                        server.exec(std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") +
                                    "INDEX " + server.name(ix.name) + " ON " + table + " (" + cols +
                                    ")");
                    }
                }
            }
            if (!readerRole.empty() && mode != ServerWrite::Append) {
                // The role name is lower-cased and quoted in the same way as a table name.
                const std::string role = server.name(readerRole);
                server.exec("GRANT USAGE ON SCHEMA " + schema + " TO " + role);
                server.exec("GRANT SELECT ON ALL TABLES IN SCHEMA " + schema + " TO " + role);
            }
        }
        // Progress reaches 1.0 before COMMIT, which may itself take time.
        if (progress) progress(1.0, "committing");
        server.exec("COMMIT");
    } catch (const std::exception& e) {
        // The transaction ends with the connection: nothing of it is visible.
        error = e.what();
        return -1;
    }
    return 0;
}

std::string ServerDataSourcePrefix(const std::string& service, const std::string& diagramSchema) {
    // Opens its own connection. From column 2 of the catalogue's rows it returns what precedes the
    // first value ending in "KVMapLib0" or "KVMapLib", so "srvKVMapLib" yields "srv". It throws
    // when no row matches, including when the table is empty.
    Server server(service);
    // The catalogue's third column names the data source of each map's header row.
    for (const std::string& source :
         server.column("SELECT * FROM " + server.name(diagramSchema) + ".diagramh", 2))
        for (const std::string suffix : {"KVMapLib0", "KVMapLib"})
            if (source.size() >= suffix.size() &&
                source.compare(source.size() - suffix.size(), suffix.size(), suffix) == 0)
                return source.substr(0, source.size() - suffix.size());
    throw std::runtime_error("the library on service '" + service +
                             "' has no catalogue of maps to add to");
}

// Lists the six fixed library files with their lower-case schemas, then the map files. When
// mapLibraries is 2 or more, folders map0, map1 and so on become dbmap0, dbmap1 and so on; 3 gives
// nine files in all. Any smaller value gives one unnumbered dbmap.
std::vector<ServerFile> ServerFiles(const fs::path& folder, const Options& o) {
    const LibraryLayout l;
    std::vector<ServerFile> files = {
        {folder / l.symbol / "dbSymbo.sqlite", "dbsymbo"},
        {folder / l.diagram / "dbDiagr.sqlite", "dbdiagr"},
        {folder / l.object / "dbObj.sqlite", "dbobj"},
        {folder / l.photo / "dbPhot.sqlite", "dbphot"},
        {folder / l.objectDiagram / "dbObjDg.sqlite", "dbobjdg"},
        {folder / l.unit / "KViUMdb.sqlite", "kviumdb"},
    };
    if (o.mapLibraries >= 2) {
        for (int k = 0; k < o.mapLibraries; ++k)
            files.push_back({folder / (l.map + std::to_string(k)) / "dbMap.sqlite",
                             "dbmap" + std::to_string(k)});
    } else {
        files.push_back({folder / l.map / "dbMap.sqlite", "dbmap"});
    }
    return files;
}

} // namespace kv::libmake
