// Per-pixel value and position paths, timed per million calls (each benchmark iteration is one
// million calls, so the reported time is the time per million).
#include "analysis/Values.h"
#include "geo/LatLong.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kCalls = 1000000;

void BM_RgbToHsl(benchmark::State& state) {
    for (auto _ : state) {
        int acc = 0;
        for (int i = 0; i < kCalls; ++i) {
            // Red takes bits 0-7 of i and green bits 8-15, while blue cycles as (i * 7) & 255, so
            // all three stay in 0-255 as the combinations change.
            const kv::Hsl h = kv::RgbToHsl(i & 255, (i >> 8) & 255, (i * 7) & 255);
            // Summing the results and passing acc to DoNotOptimize keeps the compiler from
            // dropping calls whose results would otherwise go unused.
            acc += h.hue + h.luminosity;
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_RgbToHsl)->Unit(benchmark::kMillisecond);

void BM_HslToRgb(benchmark::State& state) {
    for (auto _ : state) {
        int acc = 0;
        for (int i = 0; i < kCalls; ++i) {
            // The arguments stay within 0-238, 0-240 and 0-240, and they change at different rates
            // because i is shifted by 0, 3 and 5 bits.
            const kv::Rgb c = kv::HslToRgb(i % 239, (i >> 3) % 241, (i >> 5) % 241);
            acc += c.red + c.blue;
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_HslToRgb)->Unit(benchmark::kMillisecond);

// A full 1920 x 1080 view of 16-bit data tiles (33 x 18 tiles), sampled window point by point.
void BM_SampleAt(benchmark::State& state) {
    // The store is static and filled only while empty, so the tiles are built once however often
    // the library reruns this function.
    static kv::DataTileStore store;
    if (store.count() == 0) {
        // Each sample takes two bytes, and each byte is i * 13 cut to a char.
        QByteArray s(kv::kTileSamples * 2, '\0');
        for (int i = 0; i < s.size(); ++i)
            s[i] = char(i * 13);
        // Stores one tile per key ML2R<r>C<c>, for rows 1-19 and columns 1-33, all sharing one
        // header text and one sample buffer.
        for (int r = 1; r <= 19; ++r)
            for (int c = 1; c <= 33; ++c)
                store.store(QString("ML2R%1C%2").arg(r).arg(c), "16\t3600\t-100\t9000", s);
    }
    // The derived flags are set directly instead of being loaded from a header row, so every text
    // field stays empty.
    kv::ColorCodingSet coding;
    coding.mask = true;
    coding.noWaterDem = true;
    kv::ValueView view{&coding, nullptr, &store, nullptr, kv::ViewGeometry{1920, 1080, 1, 1}};
    for (auto _ : state) {
        long long acc = 0;
        // x runs from 16 to 1920 (1905 points) before y steps, and y wraps back to 16 after 1080,
        // so a million calls cover about 525 rows.
        int x = 16, y = 16;
        for (int i = 0; i < kCalls; ++i) {
            const kv::SampleResult r = kv::SampleAt(view, x, y);
            acc += r.value + r.status;
            if (++x > 1920) {
                x = 16;
                if (++y > 1080) y = 16;
            }
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_SampleAt)->Unit(benchmark::kMillisecond);

// The numbers go in as decimal text, and the three benchmarks below that call this all time the
// same reference.
kv::GeoReference LinearRef() {
    kv::GeoReference g;
    auto set = [&g](int b, int j, long long v) { g.set(b, j, QString::number(v)); };
    g.set(0, 0, "W");
    set(1, 0, 2);
    set(0, 12, 0), set(0, 13, 0), set(1, 12, 36000), set(1, 13, 36000);
    set(0, 14, 41), set(1, 14, -106), set(2, 14, 40), set(3, 14, -105);
    return g;
}

void BM_PixelToGeoLinear(benchmark::State& state) {
    const kv::GeoReference g = LinearRef();
    kv::GeoView v{&g, nullptr, 2, 10, 10};
    kv::GeoPosition pos;
    for (auto _ : state) {
        double acc = 0;
        for (int i = 0; i < kCalls; ++i) {
            // x takes the low ten bits of i and y the next ten, so each call hits a distinct
            // point, with x in 16-1039 and y in 16-992.
            kv::PixelToGeo(v, 16 + (i & 1023), 16 + ((i >> 10) & 1023), pos);
            acc += pos.latitude.seconds;
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_PixelToGeoLinear)->Unit(benchmark::kMillisecond);

// The readout line into a fixed buffer (no allocation) ...
void BM_PositionLineFixedBuffer(benchmark::State& state) {
    const kv::GeoReference g = LinearRef();
    kv::GeoView v{&g, nullptr, 2, 10, 10};
    kv::GeoPosition pos;
    // One stack buffer is reused by every call, and the int each call returns is summed.
    char buf[160];
    for (auto _ : state) {
        long long acc = 0;
        for (int i = 0; i < kCalls; ++i) {
            kv::PixelToGeo(v, 16 + (i & 1023), 16 + ((i >> 10) & 1023), pos);
            acc += kv::FormatPositionLine(pos, false, buf, int(sizeof buf));
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_PositionLineFixedBuffer)->Unit(benchmark::kMillisecond);

// ... and as the map window title uses it (texts).
void BM_PixelToPosition(benchmark::State& state) {
    const kv::GeoReference g = LinearRef();
    kv::GeoView v{&g, nullptr, 2, 10, 10};
    for (auto _ : state) {
        long long acc = 0;
        for (int i = 0; i < kCalls; ++i)
            acc += kv::PixelToPositionLine(v, 16 + (i & 1023), 16 + ((i >> 10) & 1023)).size();
        benchmark::DoNotOptimize(acc);
    }
}
// Iterations(2) fixes the run at two iterations instead of letting the library choose the count.
BENCHMARK(BM_PixelToPosition)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PixelToGeoConverging(benchmark::State& state) {
    kv::GeoReference g;
    auto set = [&g](int b, int j, long long v) { g.set(b, j, QString::number(v)); };
    g.set(0, 0, "N");
    set(1, 0, 3);
    // parallels about (20000, -150000), meridians through it (see the converging tests)
    set(0, 1, 16900), set(0, 2, 7889), set(0, 3, 23000), set(0, 4, 7891), set(0, 5, 7920);
    set(0, 6, 40), set(1, 5, 0), set(1, 6, 42);
    set(0, 7, 16000), set(0, 8, 10000), set(0, 9, 17000), set(0, 10, -30000), set(0, 11, -106);
    set(1, 7, 24000), set(1, 8, 10000), set(1, 9, 23000), set(1, 10, -30000), set(1, 11, -104);
    kv::GeoView v{&g, nullptr, 3, 1, 300};
    kv::GeoPosition pos;
    for (auto _ : state) {
        double acc = 0;
        for (int i = 0; i < kCalls; ++i) {
            // y steps by 4, so it reaches 16 + 976 * 4 = 3920.
            kv::PixelToGeo(v, 16 + (i & 1023), 16 + ((i >> 10) & 1023) * 4, pos);
            acc += pos.longitude.seconds;
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_PixelToGeoConverging)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
