// Find dialog benchmarks through the ODBC driver manager and the SQLite3 driver, in a private
// ODBC configuration, on a generated library: map "Net1" with 10 000 area names beginning with
// "K" (and 10 000 with other letters) in 500 categories, sharing its Location table with map
// "Net10" (10 000 more names beginning with "K"):
//   SearchAreas10k      the statement, the fetch and the sort of 10 000 matches (the model)
//   SearchAndList10k    the same and the result list filled in the dialog (one bulk insertion)
//   ObjectSearch10k     10 000 NetDev names of the map, sorted, the first "K" one selected
//   ReadCategories      SELECT DISTINCT NameInfo into a fresh cache (once per window)
//   OpenFind            opening the dialog's model with the categories already cached
#include "PrivateOdbc.h"
#include "catalogue/FindDialog.h"
#include "db/Odbc.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kMatches = 10000;

struct Env {
    QTemporaryDir dir;
    kv::OdbcHandles connection;
    kv::NameInfoCache cache;
    QString drawn = "All";
    kv::FindContext ctx;

    bool setUp() {
        const QString ini = kvbench::UsePrivateOdbc(dir);
        const QString file = dir.filePath("lib.sqlite");
        QFile user(ini + "/user.ini");
        if (!user.open(QIODevice::WriteOnly)) return false;
        user.write("[TFindBench]\nDriver=SQLite3\nDatabase=" + file.toUtf8() + "\n");
        user.close();
        if (!makeLibrary(file)) return false;
        if (kv::ConnectHandles(connection, "TFindBench", kv::OdbcCredentials{}) < 0) return false;
        ctx.areas = {&connection, "Location", &cache, "Net1"};
        ctx.objectConnection = &connection;
        ctx.objectTable = "NetDev";
        ctx.objectKeyColumn = "KeyWord";
        ctx.catalogueKey = "Net1";
        ctx.areaFilter = &drawn;
        return true;
    }
    ~Env() { kv::DisconnectHandles(connection); }

    static bool makeLibrary(const QString& file) {
        sqlite3* db = nullptr;
        if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
        std::string sql =
            "CREATE TABLE Location (AreaName VARCHAR(69), KeyWord VARCHAR(84), NameInfo "
            "VARCHAR(69), TypeCode VARCHAR(4), PosX INTEGER, PosY INTEGER);"
            "CREATE TABLE NetDev (KeyWord VARCHAR(84), Name VARCHAR(60), SymbolName VARCHAR(84));"
            "BEGIN;";
        for (int i = 0; i < kMatches; ++i) {
            const std::string n = std::to_string((i * 7919) % kMatches);
            const std::string cat = "'Category " + std::to_string(i % 500) + "'";
            const std::string key =
                "'Net1L1R" + std::to_string(i % 90 + 1) + "C" + std::to_string(i / 90 + 1) + "'";
            sql += "INSERT INTO Location VALUES ('Kestrel " + n + "', " + key + ", " + cat +
                   ", '1', 5, 5);";
            sql += "INSERT INTO Location VALUES ('Lake " + n + "', " + key + ", " + cat +
                   ", '5', 9, 9);";
            sql += "INSERT INTO Location VALUES ('Kite " + n + "', 'Net10L0R1C1', " + cat +
                   ", '1', 5, 5);";
            sql += "INSERT INTO NetDev VALUES (" + key + ", 'Kiosk " + n + "', 'Box');";
        }
        sql += "COMMIT;";
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        sqlite3_free(error);
        sqlite3_close(db);
        return rc == SQLITE_OK;
    }
};

Env* g_env = nullptr;

void SearchAreas10k(benchmark::State& state) {
    kv::FindModel m(g_env->ctx);
    m.open();
    m.chooseLetter(int(m.Letters.indexOf("K")));
    for (auto _ : state)
        m.searchNow();
    state.counters["found"] = m.Count;
    if (m.Count != kMatches) state.SkipWithError("unexpected match count");
}
BENCHMARK(SearchAreas10k)->Unit(benchmark::kMillisecond);

void SearchAndList10k(benchmark::State& state) {
    kv::FindModel m(g_env->ctx);
    m.open();
    kv::FindDialog dialog(m);
    m.chooseLetter(int(m.Letters.indexOf("K")));
    for (auto _ : state) {
        m.searchNow();
        dialog.refresh();
    }
    state.counters["found"] = m.Count;
}
BENCHMARK(SearchAndList10k)->Unit(benchmark::kMillisecond);

void ObjectSearch10k(benchmark::State& state) {
    kv::FindModel m(g_env->ctx);
    m.open();
    m.chooseLetter(int(m.Letters.indexOf("K")));
    m.chooseKind(kv::FindKind::Object);
    for (auto _ : state)
        m.searchNow();
    state.counters["found"] = m.Count;
}
BENCHMARK(ObjectSearch10k)->Unit(benchmark::kMillisecond);

void ReadCategories(benchmark::State& state) {
    int values = 0;
    for (auto _ : state) {
        kv::NameInfoCache fresh;
        kv::AreaSource source{&g_env->connection, "Location", &fresh, "Net1"};
        kv::LoadNameInfo(source);
        values = int(fresh.Values.size());
    }
    state.counters["categories"] = values;
}
BENCHMARK(ReadCategories)->Unit(benchmark::kMillisecond);

void OpenFind(benchmark::State& state) {
    kv::FindContext ctx = g_env->ctx;
    ctx.objectSearch = false;
    for (auto _ : state) {
        kv::FindModel m(ctx);
        m.open(); // categories cached; searches "A" (no match)
        benchmark::DoNotOptimize(m.Count);
    }
    state.counters["reads"] = g_env->cache.Reads;
}
BENCHMARK(OpenFind)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Env env;
    if (!env.setUp()) {
        fprintf(stderr, "bench_catalogue_find: the library could not be made or opened\n");
        return 1;
    }
    g_env = &env;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
