// A team at the scale of a real team: desks reading one server through the cluster's connection
// pooler (PgBouncer in transaction mode), the server's max_connections at 50.
//
// Each desk is what a Korvane with five maps open holds: two ODBC connections per map window
// (its map and diagram libraries, made from the data source keys Korvane registers for a pooled
// library) and one libpq connection for tile rows. Every second the desk reloads the view of
// one of its windows in turn, as a window's full reload reads it: the view's tile rows through
// libpq in binary (one statement, unnamed, as the pooled tile reader sends it), its area names
// on the window's map connection and its items on its diagram connection (bound statements).
// While the desks read, a writer adds a map to the library (korvane-libmake --add-map, on the
// server directly).
//
//   Desks/1     one desk alone: its reload latencies are the reference
//   Desks/100   a hundred desks at once
// Counters: reloads, failed_reads, refused_connections (a desk connection the pooler or the
// server refused), median_ms and p95_ms of the reloads, server_connections_max (client
// sessions on the server, sampled twice a second) and max_connections (the server's limit),
// writer_ok (the added map is in the catalogue).
//
// Run by hand: build/bench/server/bench_load. KV_LOAD_SECONDS (default 60), KV_LOAD_VIEW
// (default 1920x1080) and KV_LOAD_DESKS (default 100) change the run; it skips when the server
// programs or the pooler are missing.
#include "db/ServerLibrary.h"
#include "mapview/TileKey.h"
#include "platform/TileGeometry.h"

#include "PrivateOdbc.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWindowsPerDesk = 5;
constexpr int kDefaultSeconds = 60;
constexpr int kDefaultDesks = 100;
constexpr int kServerMaxConnections = 50;
// The terrain map's layer 1 (the library made with the default largest side, 2400 pixels).
const QString kMap = QStringLiteral("Kestrel-Terrain");
constexpr int kLayer = 1;
constexpr int kLayerColumns = 40, kLayerRows = 34;

QString g_state; // the cluster's state folder

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// The view in tiles: KV_LOAD_VIEW "WxH" pixels, whole tiles plus the part tile at the edges.
std::pair<int, int> viewTiles() {
    const QByteArray view = qgetenv("KV_LOAD_VIEW");
    int w = 1920, h = 1080;
    if (const qsizetype x = view.indexOf('x'); x > 0) {
        w = std::max(1, view.left(x).toInt());
        h = std::max(1, view.mid(x + 1).toInt());
    }
    return {w / kv::kTileSide + 1, h / kv::kTileSide + 1};
}

// The ODBC connection text of a pooled library schema: the keys Korvane registers for it.
QByteArray connectionText(const QString& service, const QString& schema) {
    kv::ServerLibraryRef ref{service, schema, true};
    QByteArray text = QByteArray("Driver={") + kv::kPostgresDriverName + "}";
    for (const auto& [key, value] : kv::ServerDataSourceKeys(ref, QStringLiteral("load"), true))
        if (key != QLatin1String("Description"))
            text += ";" + key.toUtf8() + "={" + value.toUtf8() + "}";
    return text;
}

class OdbcConnection {
public:
    explicit OdbcConnection(const QByteArray& text) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        connected_ =
            SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)text.constData(), SQL_NTS,
                                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    }
    ~OdbcConnection() {
        if (connected_) SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    bool connected() const { return connected_; }

    // Runs the statement with its values bound and reads every row; the rows, or -1.
    int rows(const kv::KeyedStatement& st) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h))) return -1;
        std::vector<QByteArray> values;
        std::vector<SQLLEN> lengths(st.values.size());
        for (const QString& v : st.values)
            values.push_back(v.toUtf8());
        const QByteArray sql = st.sql.toUtf8();
        bool ok = SQL_SUCCEEDED(SQLPrepare(h, (SQLCHAR*)sql.constData(), SQL_NTS));
        for (size_t i = 0; ok && i < values.size(); ++i) {
            lengths[i] = SQLLEN(values[i].size());
            ok = SQL_SUCCEEDED(SQLBindParameter(h, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                                SQL_VARCHAR, SQLULEN(values[i].size()), 0,
                                                values[i].data(), lengths[i], &lengths[i]));
        }
        int n = -1;
        if (ok && SQL_SUCCEEDED(SQLExecute(h))) {
            n = 0;
            SQLRETURN rc;
            while (SQL_SUCCEEDED(rc = SQLFetch(h)))
                ++n;
            if (rc != SQL_NO_DATA) n = -1;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return n;
    }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
};

// The statement with `$1`, `$2`, ... for its `?` markers (the key statements quote nothing).
std::string numbered(const QString& sql) {
    std::string out;
    int n = 0;
    for (char c : sql.toStdString())
        out += c == '?' ? "$" + std::to_string(++n) : std::string(1, c);
    return out;
}

struct Desk {
    std::vector<std::unique_ptr<OdbcConnection>> maps, diagrams; // one of each per window
    PGconn* tiles = nullptr;
    ~Desk() {
        if (tiles) PQfinish(tiles);
    }
};

struct Tally {
    std::mutex lock;
    std::vector<double> latencies; // ms
    int failedReads = 0, refused = 0;
};

// A window's full reload of a view at (row, column) of layer 1: tile rows, area names, items.
bool reloadView(Desk& desk, int window, int row, int column, std::pair<int, int> view) {
    kv::KeyQuery q;
    q.layer = kLayer;
    q.rowForm = true;
    q.fixed = row;
    q.lines = view.second;
    q.from = column;
    q.to = column + view.first - 1;
    q.prefix = kMap;
    q.table = QStringLiteral("GeogMapD");
    q.keyColumn = QStringLiteral("KeyWord");
    const kv::KeyedStatement tiles = kv::BuildKeyStatement(q);
    std::vector<QByteArray> bytes;
    std::vector<const char*> values;
    for (const QString& v : tiles.values)
        bytes.push_back(v.toUtf8());
    for (const QByteArray& b : bytes)
        values.push_back(b.constData());
    PGresult* r = PQexecParams(desk.tiles, numbered(tiles.sql).c_str(), int(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 1);
    const bool tilesRead = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
    PQclear(r);
    q.table = QStringLiteral("Location");
    const int areas = desk.maps[size_t(window)]->rows(kv::BuildKeyStatement(q));
    q.table = QStringLiteral("NetDev");
    q.ordered = false;
    const int items = desk.diagrams[size_t(window)]->rows(kv::BuildKeyStatement(q));
    return tilesRead && areas >= 0 && items >= 0;
}

// Client sessions on the server now (the administrator's own direct session included).
int serverSessions(PGconn* admin) {
    PGresult* r = PQexec(admin, "SELECT count(*) FROM pg_stat_activity "
                                "WHERE backend_type = 'client backend'");
    const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return n;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void Desks(benchmark::State& state) {
    const int desks = int(state.range(0));
    const int seconds = desks == 1 ? std::min(15, envInt("KV_LOAD_SECONDS", kDefaultSeconds))
                                   : envInt("KV_LOAD_SECONDS", kDefaultSeconds);
    const std::pair<int, int> view = viewTiles();
    const QByteArray mapText = connectionText(QStringLiteral("kvpool_reader"), "dbmap");
    const QByteArray diagramText = connectionText(QStringLiteral("kvpool_reader"), "dbdiagr");
    PGconn* admin = PQconnectdb("service=kvteam dbname=team");
    if (PQstatus(admin) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(admin));
        PQfinish(admin);
        return;
    }
    for (auto _ : state) {
        Tally tally;
        std::atomic<bool> stop{false};
        std::atomic<int> maxSessions{0};
        std::thread monitor([&] {
            while (!stop) {
                const int n = serverSessions(admin);
                int seen = maxSessions;
                while (n > seen && !maxSessions.compare_exchange_weak(seen, n)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
        const Clock::time_point start = Clock::now();
        const Clock::time_point end = start + std::chrono::seconds(seconds);
        std::vector<std::thread> threads;
        for (int k = 0; k < desks; ++k)
            threads.emplace_back([&, k] {
                // Desks come in over the first seconds, each reloading at its own moment of the
                // second.
                std::mt19937 random(unsigned(k) + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3000));
                Desk desk;
                int refused = 0;
                for (int w = 0; w < kWindowsPerDesk; ++w) {
                    desk.maps.push_back(std::make_unique<OdbcConnection>(mapText));
                    desk.diagrams.push_back(std::make_unique<OdbcConnection>(diagramText));
                    refused += !desk.maps.back()->connected() + !desk.diagrams.back()->connected();
                }
                desk.tiles = PQconnectdb("service=kvpool_reader dbname=dbmap");
                refused += PQstatus(desk.tiles) != CONNECTION_OK;
                std::vector<double> mine;
                int failed = 0;
                Clock::time_point next = Clock::now();
                for (int n = 0; !refused && Clock::now() < end; ++n) {
                    const Clock::time_point t0 = Clock::now();
                    const int row = 1 + int(random() % unsigned(kLayerRows - view.second + 1));
                    const int column = 1 + int(random() % unsigned(kLayerColumns - view.first + 1));
                    if (!reloadView(desk, n % kWindowsPerDesk, std::max(1, row),
                                    std::max(1, column), view))
                        ++failed;
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    next += std::chrono::seconds(1);
                    std::this_thread::sleep_until(next);
                }
                std::lock_guard<std::mutex> g(tally.lock);
                tally.latencies.insert(tally.latencies.end(), mine.begin(), mine.end());
                tally.failedReads += failed;
                tally.refused += refused;
            });
        // The writer adds a map while the desks read.
        bool writerOk = true;
        if (desks > 1) {
            std::this_thread::sleep_for(std::chrono::seconds(std::min(10, seconds / 3)));
            QProcess writer;
            writer.start(KORVANE_LIBMAKE, {"--quiet", "--server", "kvteam", "--add-map",
                                           QStringLiteral("Added-Load")});
            writer.waitForFinished(600000);
            writerOk = writer.exitCode() == 0;
            if (!writerOk)
                std::fprintf(stderr, "writer: %s\n", writer.readAllStandardError().constData());
        }
        for (std::thread& t : threads)
            t.join();
        stop = true;
        monitor.join();
        PGresult* r = PQexec(admin, "SELECT count(*) FROM dbdiagr.diagramh "
                                    "WHERE netname = 'Added-Load'");
        const bool added = PQresultStatus(r) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(r, 0, 0));
        PQclear(r);
        state.counters["desks"] = desks;
        state.counters["connections_per_desk"] = 2 * kWindowsPerDesk + 1;
        state.counters["view_tiles"] = view.first * view.second;
        state.counters["seconds"] = seconds;
        state.counters["reloads"] = double(tally.latencies.size());
        state.counters["failed_reads"] = tally.failedReads;
        state.counters["refused_connections"] = tally.refused;
        state.counters["median_ms"] = percentile(tally.latencies, 0.5);
        state.counters["p95_ms"] = percentile(tally.latencies, 0.95);
        state.counters["server_connections_max"] = maxSessions.load();
        state.counters["max_connections"] = kServerMaxConnections;
        state.counters["writer_ok"] = desks > 1 ? double(writerOk && added) : 1.0;
    }
    PQfinish(admin);
}

} // namespace

BENCHMARK(Desks)
    ->Arg(1)
    ->Arg(envInt("KV_LOAD_DESKS", kDefaultDesks))
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    kvbench::UsePrivateOdbc(dir);
    // The cluster with the library on the server, its pooler, and the server's limit at 50;
    // stopped at the end, and by the script's own watcher should this program die first.
    g_state = dir.filePath("cluster");
    qputenv("KV_PG_MAX_CONNECTIONS", QByteArray::number(kServerMaxConnections));
    if (QProcess::execute(KORVANE_PG_CLUSTER, {"start", g_state, KORVANE_LIBMAKE, "2400"}) != 0)
        return 1;
    for (const char* skip : {"/skip", "/pooler-skip"}) {
        QFile f(g_state + skip);
        if (f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_load skipped: %s", f.readAll().constData());
            QProcess::execute(KORVANE_PG_CLUSTER, {"stop", g_state});
            return 0;
        }
    }
    QFile env(g_state + "/env");
    env.open(QIODevice::ReadOnly);
    for (const QByteArray& line : env.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.startsWith("PG")) qputenv(line.left(eq).constData(), line.mid(eq + 1));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QProcess::execute(KORVANE_PG_CLUSTER, {"stop", g_state});
    return 0;
}
