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
//   ProbeProcessDem      korvane-probe --json as a whole process answering 10 000 latitude/
//                        longitude points from standard input, on a library made from a 95 x 90
//                        geographic DEM (3" cells)
//   GdalLocationInfoDem  gdallocationinfo -valonly -wgs84 answering the same points on the
//                        raster itself: the yardstick (skipped when GDAL's tools are absent);
//                        its counters say at how many points the probe's value differs from
//                        GDAL's, on this raster ("differing") and on the same grid moved half a
//                        cell, so that its cell corners rather than its centres lie on whole
//                        arc-seconds ("differing_corner_aligned", see WriteDem)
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

QString g_library;
QString g_demLibrary, g_dem; // the DEM library and its raster
QString g_cornerLibrary, g_cornerDem; // the same grid with its corners on whole seconds
QByteArray g_demPoints;      // 10 000 "LAT LON" lines inside the raster
QByteArray g_demPointsXY;    // the same points as gdallocationinfo reads them: "LON LAT"

// A 95 x 90 grid of rolling heights, 3" cells, as an ESRI ASCII grid with its WGS 84 description
// beside it. Its cell centres lie on whole arc-seconds, as SRTM's samples do (the north-west
// cell's centre at 40.2 N, 105.5 W): a library's geo-reference holds whole seconds at whole
// pixels, which places such a grid exactly. With `cornerAligned` the grid is moved half a cell
// so that its corners lie on whole seconds instead; then no whole-second reference can place
// its cells exactly, and the library is off by the rounding (up to a sixth of a cell). The
// points are drawn from the first grid in both cases.
bool WriteDem(const QString& path, bool cornerAligned) {
    constexpr int cols = 95, rows = 90;
    constexpr double cell = 1.0 / 1200;
    const double shift = cornerAligned ? 0.0 : cell / 2;
    const double west = -105.5 - shift, north = 40.2 + shift;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray text = "ncols 95\nnrows 90\nxllcorner " + QByteArray::number(west, 'f', 9) +
                      "\nyllcorner " + QByteArray::number(north - rows * cell, 'f', 9) +
                      "\ncellsize " + QByteArray::number(cell, 'f', 12) + "\nNODATA_value -9999\n";
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x)
            text += QByteArray::number(int(2400 + 500 * std::sin(x / 9.0) * std::cos(y / 13.0) +
                                           40 * ((x * 7 + y * 3) % 11))) +
                    (x + 1 < cols ? " " : "\n");
    }
    f.write(text);
    QFile prj(QString(path).replace(".asc", ".prj"));
    if (!prj.open(QIODevice::WriteOnly)) return false;
    prj.write("GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
              "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]");
    if (cornerAligned) return true;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> lat(north - rows * cell * 0.98, north - rows * cell * 0.02),
        lon(west + cols * cell * 0.02, west + cols * cell * 0.98);
    for (int i = 0; i < 10000; ++i) {
        const QByteArray y = QByteArray::number(lat(random), 'f', 7);
        const QByteArray x = QByteArray::number(lon(random), 'f', 7);
        g_demPoints += y + ' ' + x + '\n';
        g_demPointsXY += x + ' ' + y + '\n';
    }
    return true;
}

// One whole process with the points on standard input; false (and the error) when it fails.
bool RunWithPoints(benchmark::State& state, const QString& program, const QStringList& args,
                   const QByteArray& points, qsizetype& lines, QByteArray* output = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) {
        state.SkipWithError("the program did not start");
        return false;
    }
    p.write(points);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        state.SkipWithError(p.readAllStandardError().constData());
        return false;
    }
    lines = out.count('\n');
    if (output) *output = out;
    return true;
}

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
    kv::DrawDiagram w(kv::StoredMapDefinition(), nullptr, false);
    w.record().AreaNames.Display = 1;
    w.onSize(300, 300);
    const QSize bars = QSize(300, 300) - w.backBuffer().size();
    w.onSize(1920 + bars.width(), 1080 + bars.height());
    w.onTimer(kv::cmd::TimerMapLoad);
    w.goTo(kv::GoToTarget{1, 1, 1});
    for (auto _ : state)
        w.reload(kv::FullReload);
}

void ProbeProcessDem(benchmark::State& state) {
    qsizetype lines = 0;
    for (auto _ : state)
        if (!RunWithPoints(state, KORVANE_PROBE, {"--json", g_demLibrary, "Kestrel-Terrain"},
                           g_demPoints, lines))
            return;
    state.counters["answers"] = double(lines);
}

void GdalLocationInfoDem(benchmark::State& state) {
    const QString program = QStandardPaths::findExecutable("gdallocationinfo");
    if (program.isEmpty()) {
        state.SkipWithError("gdallocationinfo is not installed (gdal-bin)");
        return;
    }
    qsizetype lines = 0;
    for (auto _ : state)
        if (!RunWithPoints(state, program, {"-valonly", "-wgs84", g_dem}, g_demPointsXY, lines))
            return;
    state.counters["answers"] = double(lines);
    // The probe's values beside GDAL's, point by point (not timed).
    auto differing = [&](const QString& raster, const QString& library) -> double {
        QByteArray gdal, probe;
        if (!RunWithPoints(state, program, {"-valonly", "-wgs84", raster}, g_demPointsXY, lines,
                           &gdal) ||
            !RunWithPoints(state, KORVANE_PROBE, {"--json", library, "Kestrel-Terrain"},
                           g_demPoints, lines, &probe))
            return -1;
        const QList<QByteArray> g = gdal.trimmed().split('\n'), p = probe.trimmed().split('\n');
        if (g.size() != p.size()) return -1;
        int differ = 0;
        for (qsizetype i = 0; i < g.size(); ++i) {
            const QJsonValue v = QJsonDocument::fromJson(p[i]).object().value("value");
            differ += !v.isDouble() || QByteArray::number(v.toInteger()) != g[i].trimmed();
        }
        return differ;
    };
    state.counters["differing"] = differing(g_dem, g_demLibrary);
    state.counters["differing_corner_aligned"] = differing(g_cornerDem, g_cornerLibrary);
}

} // namespace

BENCHMARK(ProbeProcessDem)->Unit(benchmark::kMillisecond);
BENCHMARK(GdalLocationInfoDem)->Unit(benchmark::kMillisecond);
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
    g_dem = dir.filePath("dem95x90.asc");
    g_demLibrary = dir.filePath("dem");
    g_cornerDem = dir.filePath("corner95x90.asc");
    g_cornerLibrary = dir.filePath("corner");
    if (!WriteDem(g_dem, false) ||
        QProcess::execute(KORVANE_LIBMAKE, {"--quiet", "--dem", g_dem, g_demLibrary}) != 0 ||
        !WriteDem(g_cornerDem, true) ||
        QProcess::execute(KORVANE_LIBMAKE, {"--quiet", "--dem", g_cornerDem, g_cornerLibrary}) != 0)
        return 1;
    kv::MessageRecorder messages;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
