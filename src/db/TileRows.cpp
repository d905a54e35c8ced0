#include "db/TileRows.h"

#include "db/OdbcStatement.h"
#include "db/OdbcText.h"

#include <odbcinst.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace kv {

namespace {

constexpr int kTextBuffer = kTileRowTextBytes + 1;
// The SQLite3 driver's busy timeout when its data source names none (milliseconds).
constexpr int kDefaultBusyTimeout = 100000;

class OdbcReader : public TileRowReader {
public:
    explicit OdbcReader(OdbcHandles& h) : h_(h) {}

    int read(const QString& sql, size_t capacity,
             const std::function<bool(const TileRow&)>& row) override {
        if (buffer_.size() < capacity) buffer_.resize(capacity);
        OdbcStatement st(h_);
        if (!st.ok() || st.execute(sql) < 0) return -1;
        if (st.bindText(1, kTextBuffer) < 0 || st.bindText(2, kTextBuffer) < 0 ||
            st.bindBinary(3, buffer_.data(), SQLLEN(capacity)) < 0)
            return -1;
        int handed = 0;
        for (;;) {
            const int r = st.fetch();
            if (r < 0) return -1;
            if (r == 0) break;
            TileRow t;
            t.key = st.string(1);
            t.link = st.string(2);
            t.data = reinterpret_cast<const uchar*>(buffer_.constData());
            t.size = size_t(st.length(3));
            ++handed;
            if (!row(t)) break;
        }
        return handed;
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
    if (qEnvironmentVariable("KORVANE_TILE_READS")
                .compare(QLatin1String("odbc"), Qt::CaseInsensitive) == 0 ||
        connection.dbc == SQL_NULL_HDBC)
        return OdbcTileRows(connection);
    char driver[256] = {0};
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetInfo(connection.dbc, SQL_DRIVER_NAME, driver, SQLSMALLINT(sizeof driver), &length);
    if (!SQL_SUCCEEDED(rc) || !IsSqlite3OdbcDriver(QString::fromUtf8(driver)))
        return OdbcTileRows(connection);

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
