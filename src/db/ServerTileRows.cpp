#include "db/ServerTileRows.h"

#include "db/OdbcText.h"

#include <libpq-fe.h>
#include <odbcinst.h>

#include <QByteArray>

#include <algorithm>
#include <dlfcn.h>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace kv {

namespace {

// libpq, loaded the first time a server library's tile rows are read rather than linked: a
// process that never reads one (the tools and the program on library files) does not load it and
// the dozen libraries it needs (Kerberos, LDAP, TLS), which would cost every start several
// milliseconds. Null when it cannot be loaded; the ODBC way then reads every row.
struct LibPq {
    decltype(&::PQclear) clear;
    decltype(&::PQconnectdb) connectdb;
    decltype(&::PQexec) exec;
    decltype(&::PQexecParams) execParams;
    decltype(&::PQexecPrepared) execPrepared;
    decltype(&::PQfinish) finish;
    decltype(&::PQftype) ftype;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQnfields) nfields;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQprepare) prepare;
    decltype(&::PQreset) reset;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQsetClientEncoding) setClientEncoding;
    decltype(&::PQstatus) status;
};

const LibPq* LoadLibPq() {
    static const LibPq* const loaded = []() -> const LibPq* {
        // The library's ABI name, unchanged since PostgreSQL 8.2.
        void* handle = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        static LibPq api;
        bool complete = true;
        auto take = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::dlsym(handle, name));
            complete = complete && function;
        };
        take(api.clear, "PQclear");
        take(api.connectdb, "PQconnectdb");
        take(api.exec, "PQexec");
        take(api.execParams, "PQexecParams");
        take(api.execPrepared, "PQexecPrepared");
        take(api.finish, "PQfinish");
        take(api.ftype, "PQftype");
        take(api.getisnull, "PQgetisnull");
        take(api.getlength, "PQgetlength");
        take(api.getvalue, "PQgetvalue");
        take(api.nfields, "PQnfields");
        take(api.ntuples, "PQntuples");
        take(api.prepare, "PQprepare");
        take(api.reset, "PQreset");
        take(api.resultStatus, "PQresultStatus");
        take(api.setClientEncoding, "PQsetClientEncoding");
        take(api.status, "PQstatus");
        return complete ? &api : nullptr;
    }();
    return loaded;
}

// The loaded library; only called where LoadLibPq() answered.
const LibPq& Pq() {
    return *LoadLibPq();
}

// Type identifiers of the server's catalogue (pg_type) for the columns read here.
constexpr Oid kByteaOid = 17, kNameOid = 19, kTextOid = 25, kBpcharOid = 1042, kVarcharOid = 1043;
constexpr int kBinaryResults = 1;
// Statement shapes kept prepared on one connection before they are all let go: a window reads
// with a few (tiles and colour-coding tiles of a line or of a view), each window size its own.
constexpr size_t kPreparedKept = 64;

bool isText(Oid type) {
    return type == kTextOid || type == kVarcharOid || type == kBpcharOid || type == kNameOid;
}

// One libpq connection, shared by every reader of the process with the same options.
class Session {
public:
    Session(const std::string& options, bool keepPrepared)
        : options_(options), keepPrepared_(keepPrepared) {}
    ~Session() {
        if (conn_) Pq().finish(conn_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The connection, made (again) when there is none or the last one was lost; null when none
    // can be made now.
    PGconn* connection() {
        if (conn_ && Pq().status(conn_) == CONNECTION_OK) return conn_;
        prepared_.clear(); // a new session knows none of the old one's statements
        if (conn_) {
            Pq().reset(conn_);
        } else {
            conn_ = Pq().connectdb(options_.c_str());
        }
        if (!conn_ || Pq().status(conn_) != CONNECTION_OK) return nullptr;
        // Texts come as UTF-8 bytes whatever the service names.
        Pq().setClientEncoding(conn_, "UTF8");
        return conn_;
    }

    // Whether statements stay prepared on the server between reads: not through a pooler in
    // transaction mode, whose next transaction may run on another server session.
    bool keepsPrepared() const { return keepPrepared_; }

    // The name the statement is prepared under on the connection, preparing it first; "" when
    // the server refuses it.
    std::string prepared(PGconn* conn, const std::string& sql, int parameters) {
        if (auto it = prepared_.find(sql); it != prepared_.end()) return it->second;
        if (prepared_.size() >= kPreparedKept) {
            Pq().clear(Pq().exec(conn, "DEALLOCATE ALL"));
            prepared_.clear();
        }
        const std::string name = "kv_tiles_" + std::to_string(++counter_);
        PGresult* r = Pq().prepare(conn, name.c_str(), sql.c_str(), parameters, nullptr);
        const bool ok = Pq().resultStatus(r) == PGRES_COMMAND_OK;
        Pq().clear(r);
        if (!ok) return {};
        prepared_.emplace(sql, name);
        return name;
    }

private:
    std::string options_;
    bool keepPrepared_ = true;
    PGconn* conn_ = nullptr;
    std::map<std::string, std::string> prepared_; // statement text -> prepared name
    unsigned counter_ = 0;
};

std::map<std::string, std::weak_ptr<Session>>& sessions() {
    static std::map<std::string, std::weak_ptr<Session>> all;
    return all;
}

std::shared_ptr<Session> sessionFor(const std::string& options, bool keepPrepared) {
    auto& all = sessions();
    if (auto it = all.find(options); it != all.end())
        if (auto s = it->second.lock()) return s;
    auto s = std::make_shared<Session>(options, keepPrepared);
    all[options] = s;
    return s;
}

// The statement with its `?` markers (outside quoted texts and names) as $1, $2, ...; "" when
// their count is not `values`.
std::string numberedMarkers(const QString& sql, size_t values) {
    const QByteArray in = sql.toUtf8();
    std::string out;
    out.reserve(size_t(in.size()) + values * 2);
    size_t n = 0;
    char quote = 0;
    for (char c : in) {
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + std::to_string(++n);
        } else {
            out += c;
        }
    }
    return n == values ? out : std::string();
}

// A text column's value as the ODBC way delivers it: cut at 255 bytes, trailing blanks removed.
QString text(const PGresult* r, int row, int column) {
    if (Pq().getisnull(r, row, column)) return {};
    const char* bytes = Pq().getvalue(r, row, column);
    int n = std::min(Pq().getlength(r, row, column), kTileRowTextBytes);
    while (n > 0 && bytes[n - 1] == ' ')
        --n;
    return DriverText(bytes, n);
}

class BinaryReader : public TileRowReader {
public:
    BinaryReader(std::shared_ptr<Session> session, std::unique_ptr<TileRowReader> fallback)
        : session_(std::move(session)), fallback_(std::move(fallback)) {}

    int read(const QString& sql, size_t capacity,
             const std::function<bool(const TileRow&)>& row) override {
        return fallback_->read(sql, capacity, row);
    }

    int read(const KeyedStatement& statement, size_t capacity,
             const std::function<bool(const TileRow&)>& row) override {
        PGresult* r = execute(statement);
        if (!r) return fallback_->read(statement, capacity, row);
        const int rows = Pq().ntuples(r);
        int handed = 0;
        for (int i = 0; i < rows; ++i) {
            TileRow t;
            t.key = text(r, i, 0);
            t.link = text(r, i, 1);
            if (!Pq().getisnull(r, i, 2)) {
                t.data = reinterpret_cast<const uchar*>(Pq().getvalue(r, i, 2));
                t.size = std::min(size_t(Pq().getlength(r, i, 2)), capacity);
            }
            ++handed;
            if (!row(t)) break;
        }
        Pq().clear(r);
        return handed;
    }

    const char* way() const override { return "libpq"; }
    bool remote() const override { return true; }

private:
    // The statement's rows in binary form, or null when they are not to be read here.
    PGresult* execute(const KeyedStatement& statement) {
        if (refused_.count(statement.sql)) return nullptr;
        PGconn* conn = session_->connection();
        if (!conn) return nullptr;
        const std::string sql = numberedMarkers(statement.sql, statement.values.size());
        const bool keep = session_->keepsPrepared();
        const std::string name = sql.empty() || !keep
                                     ? std::string()
                                     : session_->prepared(conn, sql, int(statement.values.size()));
        if (sql.empty() || (keep && name.empty())) {
            if (Pq().status(conn) == CONNECTION_OK) refused_.insert(statement.sql);
            return nullptr;
        }
        // The values as SqlLiteral would write them in: a NUL is dropped.
        std::vector<QByteArray> bytes;
        std::vector<const char*> values;
        bytes.reserve(statement.values.size());
        for (const QString& v : statement.values) {
            QString value = v;
            value.remove(QChar(u'\0'));
            bytes.push_back(value.toUtf8());
        }
        for (const QByteArray& b : bytes)
            values.push_back(b.constData());
        PGresult* r = keep ? Pq().execPrepared(conn, name.c_str(), int(values.size()),
                                               values.data(), nullptr, nullptr, kBinaryResults)
                           : Pq().execParams(conn, sql.c_str(), int(values.size()), nullptr,
                                             values.data(), nullptr, nullptr, kBinaryResults);
        if (Pq().resultStatus(r) != PGRES_TUPLES_OK || Pq().nfields(r) < 3 ||
            !isText(Pq().ftype(r, 0)) || !isText(Pq().ftype(r, 1)) ||
            !(Pq().ftype(r, 2) == kByteaOid || isText(Pq().ftype(r, 2)))) {
            // Columns of other types convert as the driver converts them; a failure is reported
            // by the driver's own run of the statement.
            if (Pq().resultStatus(r) == PGRES_TUPLES_OK) refused_.insert(statement.sql);
            Pq().clear(r);
            return nullptr;
        }
        return r;
    }

    std::shared_ptr<Session> session_;
    std::unique_ptr<TileRowReader> fallback_;
    std::set<QString> refused_; // statements the ODBC way reads
};

} // namespace

std::unique_ptr<TileRowReader> ServerBinaryTileRows(const QString& options,
                                                    std::unique_ptr<TileRowReader> fallback,
                                                    bool keepPrepared) {
    if (options.trimmed().isEmpty() || !LoadLibPq()) return fallback;
    std::shared_ptr<Session> session = sessionFor(options.toStdString(), keepPrepared);
    if (!session->connection()) return fallback;
    return std::make_unique<BinaryReader>(std::move(session), std::move(fallback));
}

QString DataSourceServerOptions(const QString& dataSource) {
    if (dataSource.isEmpty()) return {};
    SQLSetConfigMode(ODBC_BOTH_DSN);
    char value[1024] = {0};
    const QByteArray name = dataSource.toUtf8();
    const int n = SQLGetPrivateProfileString(name.constData(), "Pqopt", "", value,
                                             int(sizeof value), "odbc.ini");
    return n > 0 ? QString::fromUtf8(value, n) : QString();
}

bool DataSourceKeepsPrepared(const QString& dataSource) {
    if (dataSource.isEmpty()) return true;
    SQLSetConfigMode(ODBC_BOTH_DSN);
    char value[16] = {0};
    const QByteArray name = dataSource.toUtf8();
    const int n = SQLGetPrivateProfileString(name.constData(), "UseServerSidePrepare", "1", value,
                                             int(sizeof value), "odbc.ini");
    return !(n == 1 && value[0] == '0');
}

int ServerTileRowConnections() {
    int open = 0;
    for (const auto& [options, weak] : sessions())
        if (!weak.expired()) ++open;
    return open;
}

} // namespace kv
