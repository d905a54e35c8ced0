// The plug-in paths at their sizes of use, through the host and the example plug-in:
//   a per-pixel pass of the image filter over a full 1920 x 1080 view (two calls per pixel),
//   one pixel-study readout at the largest window (59 x 59 samples),
//   one 3D hand-off of the largest grid (240 x 240 samples, smoothed and read back).
#include "platform/AppGlobals.h"
#include "plugins/PluginHost.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace {

// A host with `path` loaded, its functions chosen and switched on.
kv::PluginHost& Host(const char* path, const char* pixel, const char* threeD) {
    static kv::PluginHost host;
    if (host.path() != QString::fromUtf8(path)) {
        if (host.load(QString::fromUtf8(path)) != 0 || host.select(pixel, threeD) != 0) {
            std::fprintf(stderr, "cannot load %s\n", path);
            std::exit(1);
        }
    } else if (host.select(pixel, threeD) != 0) {
        std::exit(1);
    }
    host.setSwitch(true);
    return host;
}

void BM_PerPixelPassFullView(benchmark::State& state) {
    kv::PluginHost& host = Host(EXAMPLE_PLUGIN, "Luminosity", "Smooth 3x3");
    constexpr int kWidth = 1920, kHeight = 1080;
    for (auto _ : state) {
        long long sum = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                long long v = 0;
                if (host.pixelValue(x & 255, y & 255, (x + y) & 255, v) != 1) std::exit(1);
                sum += v;
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PerPixelPassFullView)->Unit(benchmark::kMillisecond);

void BM_PixelStudyWindow59(benchmark::State& state) {
    // The example asks for 5 x 5; the fake plug-in of the tests asks for what it is told.
    kv::PluginHost& host = Host(FAKE_PLUGIN, "alpha", "Fake 3D");
    using SetFn = void (*)(const char*, int32_t);
    auto set = reinterpret_cast<SetFn>(dlsym(kv::G().PlugInLib, "FakePluginSet"));
    if (!set) std::exit(1);
    set("pixelSize", 59);
    host.select("alpha", "Fake 3D");
    host.setSwitch(true);
    const kv::PluginPixelSampler sampler = [](int x, int y, kv::PluginSample& s) {
        s = kv::PluginSample{x & 255, y & 255, 0, x + y};
        return true;
    };
    int x = 100;
    for (auto _ : state) {
        kv::PluginPixelReadout out;
        if (host.pixelStudy(x++ % 1000 + 100, 300, sampler, out) != 1) std::exit(1);
        benchmark::DoNotOptimize(out.value);
    }
    state.counters["samples"] = host.pixelWindowSide() * host.pixelWindowSide();
}
BENCHMARK(BM_PixelStudyWindow59)->Unit(benchmark::kMillisecond);

void BM_ThreeDGrid240(benchmark::State& state) {
    kv::PluginHost& host = Host(EXAMPLE_PLUGIN, "Mean value", "Smooth 3x3");
    constexpr int kN = 240;
    std::vector<int32_t> red(kN * kN), green(red), blue(red), value(red);
    for (int i = 0; i < kN * kN; ++i) {
        red[size_t(i)] = i & 255;
        value[size_t(i)] = i % 997;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int32_t> v = value;
        state.ResumeTiming();
        kv::PluginGridView grid{kN, kN, red.data(), green.data(), blue.data(), v.data()};
        QString title;
        if (host.process3D(grid, title) != 1) std::exit(1);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_ThreeDGrid240)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
