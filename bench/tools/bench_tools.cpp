// The command-line tools on the sample library's terrain map, in a private ODBC configuration:
//   Probe10000           korvane-probe's whole work for 10 000 random points of layer 1: the
//                        library opened and its data sources registered, the map selected, its
//                        header row read, every needed tile loaded once, every point studied
//   ToolOpen             what both tools do first, as the program does at start: the library
//                        opened, its data sources registered, the map's catalogue row and tables
//                        checked
//   Render1920x1080      korvane-render's drawing: a 1920 x 1080 map window created off-screen,
//                        loaded at layer 1, painted and its back buffer encoded as PNG as the
//                        tool writes it by default (uncompressed)
//   WindowFullReload     the map window's own full reload (reason 41) of the same 1920 x 1080
//                        view of layer 1: what the render is measured against
#include "MapTiles.h"
#include "Probe.h"
#include "Render.h"
#include "ToolSession.h"

#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include "PrivateOdbc.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

QString g_library;

// The sample library opened and its terrain map selected, as both tools begin.
bool OpenTerrain(kv::ToolSession& session, benchmark::State& state) {
    QString error;
    if (session.open(g_library, "en", error) < 0 ||
        session.selectMap("Kestrel-Terrain", error) < 0) {
        state.SkipWithError(error.toUtf8().constData());
        return false;
    }
    return true;
}

std::vector<kv::ProbeQuery> RandomPoints(int n) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, 1799), y(0, 1199);
    std::vector<kv::ProbeQuery> q(static_cast<size_t>(n));
    for (auto& p : q) {
        p.byPosition = false;
        p.layer = 1;
        p.x = x(random);
        p.y = y(random);
    }
    return q;
}

void Probe10000(benchmark::State& state) {
    const auto points = RandomPoints(10000);
    size_t values = 0;
    for (auto _ : state) {
        kv::ToolSession session;
        kv::MapTiles tiles;
        QString error;
        if (!OpenTerrain(session, state)) return;
        if (tiles.open(error) < 0) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const auto results = kv::Probe(tiles, points);
        values = 0;
        for (const auto& r : results)
            values += r.hasValue;
        state.counters["statements"] = tiles.statements();
    }
    state.counters["values"] = double(values);
}

// What every run of either tool starts with, as the program starts: system-name file, data
// source registration, catalogue row and table checks.
void ToolOpen(benchmark::State& state) {
    for (auto _ : state) {
        kv::ToolSession session;
        if (!OpenTerrain(session, state)) return;
    }
}

// The render proper on an opened library: window, load, view, paint, PNG.
void Render1920x1080(benchmark::State& state) {
    kv::ToolSession session;
    if (!OpenTerrain(session, state)) return;
    QString error;
    kv::RenderRequest request;
    request.layer = 1;
    for (auto _ : state) {
        QImage picture;
        if (kv::RenderSelectedMap(request, picture, error) < 0) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        kv::SavePng(picture, out);
        state.counters["png_bytes"] = double(png.size());
    }
}

void WindowFullReload(benchmark::State& state) {
    kv::ToolSession session;
    if (!OpenTerrain(session, state)) return;
    kv::DrawDiagram w(nullptr, false);
    w.record().AreaNames.Display = 1;
    w.onSize(300, 300);
    const QSize bars = QSize(300, 300) - w.backBuffer().size();
    w.onSize(1920 + bars.width(), 1080 + bars.height());
    w.onTimer(kv::cmd::TimerMapLoad);
    w.goTo(kv::GoToTarget{1, 1, 1});
    for (auto _ : state)
        w.reload(kv::FullReload);
}

} // namespace

BENCHMARK(Probe10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ToolOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(Render1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowFullReload)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    kvbench::UsePrivateOdbc(dir);
    g_library = dir.filePath("sample");
    if (QProcess::execute(KORVANE_LIBMAKE, {"--quiet", g_library}) != 0) return 1;
    kv::MessageRecorder messages;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
