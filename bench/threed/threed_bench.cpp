// Frame times of the 3D study on a 1 000 x 800 client: a drag (projection and drawing only) at
// N = 240 in fast-surface mode and at N = 120 in curved-surface mode, and a new grid at N = 240
// (extraction from a map view's data tiles and picture, heights, colours, projection, drawing).
// The terrain is the Colorado Front Range elevation model, mirrored to cover the view (a smooth
// synthetic surface stands in when the test data is absent). Run on one core:
//   taskset -c 0 build/bench/threed/bench_threed
#include "analysis/ThreeDGrid.h"
#include "analysis/ThreeDRender.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1000, kHeight = 800;

// Elevation at layer pixel (x, y): the DEM reflected at its edges.
struct Terrain {
    int cols = 0, rows = 0;
    std::vector<int> v;
    int at(int x, int y) const {
        if (cols == 0) return 2500 + int(400 * std::sin(x / 37.0) * std::cos(y / 29.0));
        auto fold = [](int p, int n) {
            p %= 2 * n;
            if (p < 0) p += 2 * n;
            return p < n ? p : 2 * n - 1 - p;
        };
        return v[size_t(fold(y, rows)) * size_t(cols) + size_t(fold(x, cols))];
    }
};

Terrain LoadTerrain() {
    Terrain t;
    QFile f(QStringLiteral(KORVANE_TESTDATA
                           "/dem/SRTMGL3_40.09_-105.56_40.209999999999994_-105.44.asc"));
    if (!f.open(QIODevice::ReadOnly)) return t;
    const QList<QByteArray> words = f.readAll().simplified().split(' ');
    if (words.size() < 12) return t;
    t.cols = words[1].toInt();
    t.rows = words[3].toInt();
    for (qsizetype i = 12; i < words.size(); ++i)
        t.v.push_back(words[i].toInt());
    if (t.v.size() != size_t(t.cols) * size_t(t.rows)) t = {};
    return t;
}

// A map view of the terrain: 16-bit data tiles and the picture, coloured by height.
struct MapView {
    kv::DataTileStore store;
    kv::ColorCodingSet coding;
    QImage screen{kWidth, kHeight, QImage::Format_RGB32};
    kv::PatchSource source;

    MapView() {
        const Terrain t = LoadTerrain();
        coding.mask = true;
        coding.fields[kv::DataName] = QStringLiteral("Elevation");
        const int tilesX = kWidth / 60 + 1, tilesY = kHeight / 60 + 1;
        for (int r = 1; r <= tilesY; ++r)
            for (int c = 1; c <= tilesX; ++c) {
                QByteArray s(kv::kTileSamples * 2, '\0');
                for (int y = 0; y < 60; ++y)
                    for (int x = 0; x < 60; ++x) {
                        const int v = t.at((c - 1) * 60 + x, (r - 1) * 60 + y);
                        s[2 * (y * 60 + x)] = char(v >> 8);
                        s[2 * (y * 60 + x) + 1] = char(v & 255);
                    }
                store.store(QString("TL2R%1C%2").arg(r).arg(c), "16\t3600\t0\t9999", s);
            }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int v = t.at(x - 15, y - 15);
                const kv::Rgb c = kv::HslToRgb((v / 8) % 239, 200, 60 + (v / 30) % 120);
                screen.setPixel(x, y, qRgb(c.red, c.green, c.blue));
            }
        source.values = {&coding, nullptr, &store, nullptr,
                         kv::ViewGeometry{kWidth, kHeight, 1, 1}};
        source.screen = &screen;
        source.layer = 2;
    }
};

MapView& View() {
    static MapView view;
    return view;
}

struct Scene {
    std::unique_ptr<kv::ThreeDGrid> grid = std::make_unique<kv::ThreeDGrid>();
    kv::ThreeDSettings settings;
    std::unique_ptr<kv::ThreeDRenderer> renderer = std::make_unique<kv::ThreeDRenderer>();
    kv::ThreeDFrame frame = kv::FrameForClient(kWidth, kHeight);
    QImage image{kWidth, kHeight, QImage::Format_RGB32};

    Scene(int n, int mode) {
        kv::ExtractPatch(View().source, kWidth / 2, kHeight / 2, n, false, *grid);
        renderer->setGeometry(*grid, settings, true);
        kv::ApplyClientSize(settings, n, kWidth, kHeight);
        settings.renderMode = mode;
        renderer->renderAll(image, *grid, settings, frame, {}, true);
    }
};

// One drag step: new angles, then only projection and drawing.
void BM_ThreeDDrag(benchmark::State& state) {
    Scene scene(int(state.range(0)), int(state.range(1)));
    int step = 0;
    for (auto _ : state) {
        const int x = 200 + (step * 37) % 600, y = 100 + (step * 23) % 500;
        ++step;
        kv::DragAngles(scene.settings, scene.frame, x, y);
        scene.renderer->project(*scene.grid, scene.settings, scene.frame);
        scene.renderer->draw(scene.image, *scene.grid, scene.settings, scene.frame,
                             {false, true, QPoint(x, y)});
        benchmark::DoNotOptimize(scene.image.constBits());
    }
}
BENCHMARK(BM_ThreeDDrag)
    ->ArgNames({"N", "mode"})
    ->Args({240, kv::kRenderFastSurface})
    ->Args({120, kv::kRenderSurface})
    ->Args({240, kv::kRenderSurface})
    ->Args({60, kv::kRenderBars})
    ->Unit(benchmark::kMillisecond);

// A new grid as a right-drag on the map delivers it: extraction and the whole pipeline.
void BM_ThreeDNewGrid(benchmark::State& state) {
    const int n = int(state.range(0));
    Scene scene(n, kv::kRenderFastSurface);
    int step = 0;
    for (auto _ : state) {
        const int cx = 300 + (step * 7) % 400, cy = 250 + (step * 5) % 300;
        ++step;
        kv::ExtractPatch(View().source, cx, cy, n, false, *scene.grid);
        scene.renderer->renderAll(scene.image, *scene.grid, scene.settings, scene.frame, {}, true);
        benchmark::DoNotOptimize(scene.image.constBits());
    }
}
BENCHMARK(BM_ThreeDNewGrid)->Arg(240)->Arg(120)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the info bar
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
