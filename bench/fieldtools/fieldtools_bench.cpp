// Field tools: area and surface capacity of a 100-vertex polygon over a 1920 x 1080 view and of
// one reaching far beyond it, and reading a note file of 100 records.
#include "fieldtools/Measure.h"
#include "fieldtools/NoteFile.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Values exist only in 0..1919 x 0..1079; anywhere else the sample is NotLoaded. For example, (10,
// 10) gives (70 + 130) % 1500 = 200.
class Terrain : public kv::LayerValues {
public:
    long long X1 = 1919, Y1 = 1079;
    Sample sample(long long X, long long Y, long long& v) const override {
        if (X < 0 || Y < 0 || X > X1 || Y > Y1) return NotLoaded;
        v = (X * 7 + Y * 13) % 1500;
        return Value;
    }
    void loaded(long long& a, long long& b, long long& c, long long& d) const override {
        a = 0, b = 0, c = X1, d = Y1;
    }
};

// 99 vertices at equal angles, then slot 99 repeats slot 0 to close the outline, for 100 in all.
kv::MarkerStore Polygon(double cx, double cy, double rx, double ry) {
    kv::MarkerStore s;
    for (int i = 0; i < 99; ++i) {
        const double a = 2 * 3.14159265358979 * i / 99;
        // A wavy outline, so that rows cross many edges.
        const double k = 1.0 + 0.05 * std::sin(7 * a);
        s[i].X = std::llround(cx + rx * k * std::cos(a));
        s[i].Y = std::llround(cy + ry * k * std::sin(a));
        s[i].inUse = true;
    }
    s[99] = s[0];
    return s;
}

kv::MeasureContext Ground() {
    kv::MeasureContext c;
    c.groundScale = 1;
    c.groundLength = 92.6;
    c.capacityFactor = 1;
    return c;
}

void BM_CapacityOverView(benchmark::State& state) {
    // With k ≤ 1.05 the polygon spans x from 960 ± 955.5 (4.5..1915.5) and y from 540 ± 535.5
    // (4.5..1075.5), all inside the loaded 0..1919 x 0..1079.
    const kv::MarkerStore s = Polygon(960, 540, 910, 510);
    const Terrain t;
    for (auto _ : state) {
        kv::AreaResult r;
        benchmark::DoNotOptimize(kv::AreaAndCapacity(Ground(), kv::ModeSurface, s, &t, r));
    }
}
BENCHMARK(BM_CapacityOverView)->Unit(benchmark::kMillisecond);

void BM_CapacityFarOffView(benchmark::State& state) {
    // Radii of 400 000 by 300 000 put nearly all of this polygon's area outside the loaded region.
    const kv::MarkerStore s = Polygon(0, 0, 400000, 300000);
    const Terrain t;
    for (auto _ : state) {
        kv::AreaResult r;
        benchmark::DoNotOptimize(kv::AreaAndCapacity(Ground(), kv::ModeSurface, s, &t, r));
    }
}
BENCHMARK(BM_CapacityFarOffView)->Unit(benchmark::kMillisecond);

void BM_Read100Records(benchmark::State& state) {
    std::vector<kv::Marker> markers(100);
    for (int i = 0; i < 100; ++i) {
        markers[size_t(i)].position = {"N40", QString::number(i % 60), "3.5", "W105", "30", "1"};
        markers[size_t(i)].name = QString::number(i + 1);
        markers[size_t(i)].text = "a note text of some length";
    }
    // The bytes are built once, outside the loop, so only parsing is timed.
    const QByteArray bytes = kv::NoteFileBytes(kv::NoteKind::Note, markers);
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::ParseNoteFile(bytes));
}
BENCHMARK(BM_Read100Records)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
