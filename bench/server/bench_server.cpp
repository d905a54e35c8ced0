// A library on a PostgreSQL server (a private cluster on a Unix socket, started for the run)
// against the same library in SQLite files, in one run:
//   FullReload/files      the map window's full reload of a 1920 x 1080 view of the terrain's
//                         layer 1 from the files (tile rows the SQLite way)
//   FullReload/server     the same view from the server (tile rows through libpq in binary);
//                         the goal is within 3 x of the files
//   FullReload/server_odbc  the same with KORVANE_TILE_READS=odbc (tile rows through the
//                         PostgreSQL ODBC driver, as text)
//   EightProbeClients     eight korvane-probe processes at once on the server library, each
//                         studying 200 points of layer 1 (start-up, registration, map, tiles);
//                         items_per_second counts finished probe processes
// Run by hand: build/bench/server/bench_server (skips when the server programs are missing).
#include "ToolSession.h"
#include "db/ServerTileRows.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include "PrivateOdbc.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

QString g_files, g_server;
const QString g_serverOdbc = QStringLiteral("odbc");

void FullReload(benchmark::State& state, const QString* library) {
    const bool odbc = library == &g_serverOdbc;
    if (odbc) {
        qputenv("KORVANE_TILE_READS", "odbc");
        library = &g_server;
    }
    kv::ToolSession session;
    QString error;
    if (session.open(*library, "en", error) < 0 ||
        session.selectMap("Kestrel-Terrain", error) < 0) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    kv::DrawDiagram w(kv::StoredMapDefinition(), nullptr, false);
    w.record().AreaNames.Display = 1;
    w.onSize(300, 300);
    const QSize bars = QSize(300, 300) - w.backBuffer().size();
    w.onSize(1920 + bars.width(), 1080 + bars.height());
    w.onTimer(kv::cmd::TimerMapLoad);
    w.goTo(kv::GoToTarget{1, 1, 1});
    for (auto _ : state)
        w.reload(kv::FullReload);
    state.counters["tiles"] = double(w.data().Tiles.count());
    state.counters["libpq_connections"] = double(kv::ServerTileRowConnections());
    if (odbc) qunsetenv("KORVANE_TILE_READS");
}

void EightProbeClients(benchmark::State& state) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> x(0, 1799), y(0, 1199);
    QByteArray points;
    for (int i = 0; i < 200; ++i)
        points += "1 " + QByteArray::number(x(random)) + " " + QByteArray::number(y(random)) + "\n";
    QStringList args{g_server, "Kestrel-Terrain"};
    for (const QByteArray& line : points.split('\n')) {
        if (line.isEmpty()) continue;
        args << "--pixel";
        for (const QByteArray& v : line.split(' '))
            args << QString::fromLatin1(v);
    }
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> clients;
        for (int i = 0; i < 8; ++i) {
            clients.push_back(std::make_unique<QProcess>());
            clients.back()->start(KORVANE_PROBE, args);
        }
        for (auto& c : clients) {
            c->waitForFinished(300000);
            if (c->exitCode() != 0) {
                state.SkipWithError(c->readAllStandardError().constData());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 8);
}

} // namespace

BENCHMARK_CAPTURE(FullReload, files, &g_files)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullReload, server, &g_server)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullReload, server_odbc, &g_serverOdbc)->Unit(benchmark::kMillisecond);
BENCHMARK(EightProbeClients)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    kvbench::UsePrivateOdbc(dir);

    // The cluster and the two copies of the sample library (default size); stopped at the end,
    // and by the script's own watcher should this program die first.
    const QString state = dir.filePath("cluster");
    if (QProcess::execute(KORVANE_PG_CLUSTER, {"start", state, KORVANE_LIBMAKE, "2400"}) != 0)
        return 1;
    if (QFile::exists(state + "/skip")) {
        QFile skip(state + "/skip");
        skip.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "bench_server skipped: %s", skip.readAll().constData());
        return 0;
    }
    QFile env(state + "/env");
    env.open(QIODevice::ReadOnly);
    for (const QByteArray& line : env.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (key.startsWith("PG")) qputenv(key.constData(), value);
        if (key == "KV_SERVER_LIBRARY") g_server = QString::fromUtf8(value);
        if (key == "KV_SQLITE_LIBRARY") g_files = QString::fromUtf8(value);
    }
    kv::MessageRecorder messages;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QProcess::execute(KORVANE_PG_CLUSTER, {"stop", state});
    return 0;
}
