#include "db/TileRows.h"

#include "db/OdbcStatement.h"
#include "db/OdbcText.h"
#include "db/ServerTileRows.h"

#include <odbcinst.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <vector>

namespace kv {

namespace {

constexpr int kTextBuffer = kTileRowTextBytes + 1;
// The SQLite3 driver's busy timeout when its data source names none (milliseconds).
constexpr int kDefaultBusyTimeout = 100000;

// The rows of an executed statement: key and link as text, the value into `buffer` (at least
// `capacity` bytes). The rows handed over, or -1 on a failure (reported).
int fetchRows(OdbcStatement& st, QByteArray& buffer, size_t capacity,
              const std::function<bool(const TileRow&)>& row) {
    if (st.bindText(1, kTextBuffer) < 0 || st.bindText(2, kTextBuffer) < 0 ||
        st.bindBinary(3, buffer.data(), SQLLEN(capacity)) < 0)
        return -1;
    int handed = 0;
    for (;;) {
        const int r = st.fetch();
        if (r < 0) return -1;
        if (r == 0) break;
        TileRow t;
        t.key = st.string(1);
        t.link = st.string(2);
        t.data = reinterpret_cast<const uchar*>(buffer.constData());
        t.size = size_t(st.length(3));
        ++handed;
        if (!row(t)) break;
    }
    return handed;
}

class OdbcReader : public TileRowReader {
public:
    explicit OdbcReader(OdbcHandles& h) : h_(h) {}

    int read(const QString& sql, size_t capacity,
             const std::function<bool(const TileRow&)>& row) override {
        if (size_t(buffer_.size()) < capacity) buffer_.resize(capacity);
        OdbcStatement st(h_);
        if (!st.ok() || st.execute(sql) < 0) return -1;
        return fetchRows(st, buffer_, capacity, row);
    }
    const char* way() const override { return "ODBC"; }

private:
    OdbcHandles& h_;
    QByteArray buffer_;
};

// A text column as the SQLite3 driver delivers it into a 256-byte buffer.
QString columnText(sqlite3_stmt* st, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    if (!bytes) return {};
    int n = std::min(sqlite3_column_bytes(st, column), kTileRowTextBytes);
    while (n > 0 && bytes[n - 1] == ' ')
        --n;
    return DriverText(bytes, n);
}

// Values the driver does not deliver as their own bytes: a blob in a text column becomes its
// X'..' literal, and a text in the binary column that starts like one is decoded from hex.
bool convertedByDriver(sqlite3_stmt* st) {
    if (sqlite3_column_type(st, 0) == SQLITE_BLOB || sqlite3_column_type(st, 1) == SQLITE_BLOB)
        return true;
    if (sqlite3_column_type(st, 2) != SQLITE_TEXT) return false;
    const unsigned char* t = sqlite3_column_text(st, 2);
    return t && (t[0] == 'X' || t[0] == 'x') && t[1] == '\'';
}

class SqliteReader : public TileRowReader {
public:
    SqliteReader(sqlite3* db, OdbcHandles& h) : db_(db), odbc_(h) {}
    ~SqliteReader() override {
        for (auto& [sql, st] : prepared_)
            sqlite3_finalize(st);
        sqlite3_close_v2(db_);
    }

    int read(const QString& sql, size_t capacity,
             const std::function<bool(const TileRow&)>& row) override {
        sqlite3_stmt* st = prepare(sql);
        if (!st) return viaOdbc(sql, capacity, row, 0);
        const int handed = run(st, capacity, row, [&] { return sql; });
        sqlite3_finalize(st);
        return handed;
    }

    int read(const KeyedStatement& statement, size_t capacity,
             const std::function<bool(const TileRow&)>& row) override {
        // The prepared statement leaves the cache while it runs, so a read from inside `row`
        // prepares its own.
        sqlite3_stmt* st = nullptr;
        if (auto it = prepared_.find(statement.sql); it != prepared_.end()) {
            st = it->second;
            prepared_.erase(it);
        } else {
            st = prepare(statement.sql);
            if (!st) return viaOdbc(statement.literal(), capacity, row, 0);
        }
        if (!bind(st, statement.values)) {
            sqlite3_finalize(st);
            return viaOdbc(statement.literal(), capacity, row, 0);
        }
        const int handed = run(st, capacity, row, statement.literal);
        // Reset, so that no read transaction stays open between reads.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (prepared_.size() >= kPreparedKept) {
            for (auto& [sql, kept] : prepared_)
                sqlite3_finalize(kept);
            prepared_.clear();
        }
        prepared_.emplace(statement.sql, st);
        return handed;
    }
    const char* way() const override { return "SQLite"; }

private:
    // The statements a map window reads with are few: tiles and colour-coding tiles, by row and
    // by column.
    static constexpr size_t kPreparedKept = 16;

    // A read-only statement of at least three columns, or null.
    sqlite3_stmt* prepare(const QString& sql) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr) !=
                SQLITE_OK ||
            !st || sqlite3_column_count(st) < 3 || !sqlite3_stmt_readonly(st)) {
            sqlite3_finalize(st);
            return nullptr;
        }
        return st;
    }

    // Binds the values as the literals SqlLiteral writes would read: a NUL is dropped.
    static bool bind(sqlite3_stmt* st, const std::vector<QString>& values) {
        if (sqlite3_bind_parameter_count(st) != int(values.size())) return false;
        for (size_t i = 0; i < values.size(); ++i) {
            QString v = values[i];
            v.remove(QChar(u'\0'));
            const QByteArray text = v.toUtf8();
            if (sqlite3_bind_text(st, int(i) + 1, text.constData(), int(text.size()),
                                  SQLITE_TRANSIENT) != SQLITE_OK)
                return false;
        }
        return true;
    }

    // Steps through the statement's rows; at a row the driver would convert, or an error, the
    // statement `literal` gives goes the ODBC way from there.
    template <class Literal>
    int run(sqlite3_stmt* st, size_t capacity, const std::function<bool(const TileRow&)>& row,
            const Literal& literal) {
        int handed = 0;
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW || convertedByDriver(st)) {
                sqlite3_reset(st);
                return viaOdbc(literal(), capacity, row, handed);
            }
            TileRow t;
            t.key = columnText(st, 0);
            t.link = columnText(st, 1);
            t.data = static_cast<const uchar*>(sqlite3_column_blob(st, 2));
            t.size = std::min(size_t(sqlite3_column_bytes(st, 2)), capacity);
            ++handed;
            if (!row(t)) break;
        }
        return handed;
    }

    // The statement the ODBC way from its first row on, the rows already handed over skipped:
    // both ways run the same statement on the same file, so the rows come in the same order.
    int viaOdbc(const QString& sql, size_t capacity, const std::function<bool(const TileRow&)>& row,
                int skip) {
        int seen = 0;
        return odbc_.read(sql, capacity,
                          [&](const TileRow& t) { return ++seen <= skip || row(t); });
    }

    sqlite3* db_;
    OdbcReader odbc_;
    std::map<QString, sqlite3_stmt*> prepared_;
};

// Hexadecimal text to bytes, two digits at a time through one table. `pairs` pairs are read;
// a character that is no hexadecimal digit counts as 0.
void DecodeHexPairs(const char* in, size_t pairs, uchar* out) {
    static const std::vector<uchar> table = [] {
        auto digit = [](int c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return 0;
        };
        std::vector<uchar> t(65536);
        for (int first = 0; first < 256; ++first)
            for (int second = 0; second < 256; ++second)
                t[size_t(uchar(first)) | size_t(uchar(second)) << 8] =
                    uchar(digit(first) << 4 | digit(second));
        return t;
    }();
    const auto* bytes = reinterpret_cast<const uchar*>(in);
    for (size_t i = 0; i < pairs; ++i)
        out[i] = table[size_t(bytes[2 * i]) | size_t(bytes[2 * i + 1]) << 8];
}

// The ODBC way for a server's driver. A statement with values is prepared on the server once
// and executed again with new values, so the server parses and plans each shape of statement
// once instead of for every line of every reload. Anything the driver will not prepare, bind
// or execute runs as its literal statement through the plain ODBC way, which reports what
// fails: the rows and the failures stay those of the literal statement.
//
// PostgreSQL sends a binary value as hexadecimal text, which its ODBC driver decodes a byte at
// a time: on a reload of many tiles that decoding costs more than everything else the client
// does. From PostgreSQL the reader therefore asks for the value's text itself
// (encode(value, 'hex'), the same digits the server would send) and decodes it here, two
// digits at a time. The rows are the same rows in the same order.
class ServerReader : public TileRowReader {
public:
    explicit ServerReader(OdbcHandles& h) : h_(h), odbc_(h) {
        char dbms[64] = {0};
        SQLSMALLINT length = 0;
        postgres_ = SQL_SUCCEEDED(SQLGetInfo(h.dbc, SQL_DBMS_NAME, dbms, SQLSMALLINT(sizeof dbms),
                                             &length)) &&
                    QByteArray(dbms) == "PostgreSQL";
    }
    ~ServerReader() override { clear(); }

    int read(const QString& sql, size_t capacity,
             const std::function<bool(const TileRow&)>& row) override {
        return odbc_.read(sql, capacity, row);
    }

    int read(const KeyedStatement& statement, size_t capacity,
             const std::function<bool(const TileRow&)>& row) override {
        // The statement leaves the cache while it runs, so a read from inside `row` prepares
        // its own.
        Prepared p = take(statement.sql);
        if (!p.st) return odbc_.read(statement.literal(), capacity, row);
        bool bound = true;
        for (size_t i = 0; bound && i < statement.values.size(); ++i)
            bound = p.st->tryBindParameter(int(i) + 1, statement.values[i]);
        if (!bound || !p.st->tryExecute()) {
            drop(std::move(p.st));
            return odbc_.read(statement.literal(), capacity, row);
        }
        if (size_t(buffer_.size()) < capacity) buffer_.resize(qsizetype(capacity));
        int handed;
        if (p.hex) {
            if (size_t(hex_.size()) < 2 * capacity) hex_.resize(qsizetype(2 * capacity));
            handed = fetchRows(*p.st, hex_, 2 * capacity, [&](const TileRow& text) {
                TileRow t = text;
                t.size = std::min(text.size / 2, capacity);
                DecodeHexPairs(hex_.constData(), t.size, reinterpret_cast<uchar*>(buffer_.data()));
                t.data = reinterpret_cast<const uchar*>(buffer_.constData());
                return row(t);
            });
        } else {
            handed = fetchRows(*p.st, buffer_, capacity, row);
        }
        if (handed < 0) { // reported; the statement went with the failure
            drop(std::move(p.st));
            return -1;
        }
        p.st->closeCursor();
        keep(statement.sql, std::move(p));
        return handed;
    }
    const char* way() const override { return "ODBC"; }
    bool remote() const override { return true; }

private:
    // A map window reads with few statements: tiles and colour-coding tiles of a line or of a
    // whole view.
    static constexpr size_t kPreparedKept = 16;

    struct Prepared {
        std::unique_ptr<OdbcStatement> st;
        bool hex = false; // the third column is the value's hexadecimal text
    };

    Prepared take(const QString& sql) {
        if (auto it = prepared_.find(sql); it != prepared_.end()) {
            Prepared p = std::move(it->second);
            prepared_.erase(it);
            if (dbc_ == h_.dbc && p.st->ok()) return p;
            drop(std::move(p.st));
        }
        if (!h_.dbc) return {};
        if (dbc_ != h_.dbc) clear(); // connected anew: the old statements went with the old one
        dbc_ = h_.dbc;
        Prepared p{prepare(sql)};
        if (!p.st || !postgres_) return p;
        const QString hexSql = hexForm(*p.st, sql);
        if (hexSql.isEmpty()) return p;
        if (std::unique_ptr<OdbcStatement> hex = prepare(hexSql)) {
            drop(std::move(p.st));
            return {std::move(hex), true};
        }
        return p;
    }

    std::unique_ptr<OdbcStatement> prepare(const QString& sql) {
        auto st = std::make_unique<OdbcStatement>(h_);
        if (st->ok() && st->tryPrepare(sql)) return st;
        drop(std::move(st));
        return nullptr;
    }

    // "SELECT * FROM ..." whose third column is binary, as "SELECT "a", "b", encode("c", 'hex')
    // FROM ..." with the names the server gave; "" for any other statement.
    static QString hexForm(OdbcStatement& st, const QString& sql) {
        static const QString select = QStringLiteral("SELECT * FROM ");
        if (!sql.startsWith(select)) return {};
        QString names[3];
        for (int c = 1; c <= 3; ++c) {
            ColumnInfo info;
            // Names of 31 characters may have been cut.
            if (DescribeColumn(st.handle(), c, info) != SQL_SUCCESS || info.Name.isEmpty() ||
                info.Name.size() >= 31)
                return {};
            if (c == 3 && info.SqlType != SQL_LONGVARBINARY && info.SqlType != SQL_VARBINARY &&
                info.SqlType != SQL_BINARY)
                return {};
            QString quoted = info.Name;
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            names[c - 1] = QLatin1Char('"') + quoted + QLatin1Char('"');
        }
        return QStringLiteral("SELECT %1, %2, encode(%3, 'hex') FROM ")
                   .arg(names[0], names[1], names[2]) +
               sql.mid(select.size());
    }

    void keep(const QString& sql, Prepared p) {
        if (prepared_.size() >= kPreparedKept) clear();
        prepared_.emplace(sql, std::move(p));
    }

    // Frees a statement whose connection is still the one it was made on; one whose connection
    // was released under it went with that connection.
    void drop(std::unique_ptr<OdbcStatement> st) {
        if (st && (dbc_ != h_.dbc || !h_.dbc)) st->abandon();
    }

    void clear() {
        for (auto& [sql, p] : prepared_)
            drop(std::move(p.st));
        prepared_.clear();
    }

    OdbcHandles& h_;
    bool postgres_ = false;
    SQLHDBC dbc_ = SQL_NULL_HDBC; // the connection the kept statements were prepared on
    OdbcReader odbc_;
    QByteArray buffer_, hex_;
    std::map<QString, Prepared> prepared_;
};

QString profileValue(const QString& section, const char* key) {
    char value[1024] = {0};
    const QByteArray name = section.toUtf8();
    const int n =
        SQLGetPrivateProfileString(name.constData(), key, "", value, int(sizeof value), "odbc.ini");
    return n > 0 ? QString::fromUtf8(value, n) : QString();
}

} // namespace

std::unique_ptr<TileRowReader> OdbcTileRows(OdbcHandles& connection) {
    return std::make_unique<OdbcReader>(connection);
}

bool IsSqlite3OdbcDriver(const QString& driverFile) {
    return QFileInfo(driverFile)
        .fileName()
        .contains(QLatin1String("sqlite3odbc"), Qt::CaseInsensitive);
}

QString DataSourceDatabase(const QString& dataSource) {
    if (dataSource.isEmpty()) return {};
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return profileValue(dataSource, "Database");
}

std::unique_ptr<TileRowReader> OpenTileRows(OdbcHandles& connection, const QString& dataSource) {
    if (connection.dbc == SQL_NULL_HDBC) return OdbcTileRows(connection);
    char driver[256] = {0};
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetInfo(connection.dbc, SQL_DRIVER_NAME, driver, SQLSMALLINT(sizeof driver), &length);
    if (!SQL_SUCCEEDED(rc)) return OdbcTileRows(connection);
    const bool odbcOnly = qEnvironmentVariable("KORVANE_TILE_READS")
                              .compare(QLatin1String("odbc"), Qt::CaseInsensitive) == 0;
    if (!IsSqlite3OdbcDriver(QString::fromUtf8(driver))) {
        auto odbc = std::make_unique<ServerReader>(connection);
        if (odbcOnly) return odbc;
        return ServerBinaryTileRows(DataSourceServerOptions(dataSource), std::move(odbc),
                                    DataSourceKeepsPrepared(dataSource));
    }
    if (odbcOnly) return OdbcTileRows(connection);

    const QString database = DataSourceDatabase(dataSource);
    if (database.isEmpty()) return OdbcTileRows(connection);
    int flags = SQLITE_OPEN_READONLY;
    if (database.startsWith(QLatin1String("file:"))) flags |= SQLITE_OPEN_URI;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return OdbcTileRows(connection);
    }
    const int timeout = profileValue(dataSource, "Timeout").toInt();
    sqlite3_busy_timeout(db, timeout > 0 ? timeout : kDefaultBusyTimeout);
    // Pages straight from the operating system's file cache instead of a read() into SQLite's
    // own cache for every page of every reload.
    sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    return std::make_unique<SqliteReader>(db, connection);
}

} // namespace kv
