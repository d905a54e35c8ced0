// The whole-view pixel passes on a 1920 x 1080 client over 16-bit data tiles of rolling terrain
// coloured like a hypsometric map: the image filter by hue, by luminosity band, by MASK value
// and by IMPO value, and the false-colour and single-colour relief. One iteration is one pass.
// Beside the relief, the yardstick: GDAL's hillshade (a 3 x 3 kernel per cell) of the same
// terrain as a 1920 x 1080 Int16 grid, in this process, from memory to memory.
#include "analysis/PixelPass.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <cmath>

namespace {

// The view's client size; the GDAL grid below uses the same 1920 x 1080 cells, so the pixel passes
// and the hillshade cover equal areas.
constexpr int kW = 1920, kH = 1080;

// Built once and shared by every benchmark. The view holds pointers to coding, list and store, so
// these members must stay where they are for as long as the view is used.
struct Terrain {
    kv::DataTileStore store;
    kv::ColorCodingSet coding;
    std::unique_ptr<kv::ImportColorList> list = std::make_unique<kv::ImportColorList>();
    QImage picture{kW, kH, QImage::Format_RGB32};
    kv::ValueView view;

    // Heights stay within 1500 ± 900 ± 300, so 300..2700, which fits both the 16-bit tiles and
    // GDAL's Int16. For example, Height(0, 0) = 1500 + 900·0·1 + 300·0 = 1500.
    static int Height(int X, int Y) {
        return int(1500 + 900 * std::sin(X / 170.0) * std::cos(Y / 230.0) +
                   300 * std::sin(X / 37.0));
    }

    Terrain() {
        coding.mask = true;
        coding.noWaterDem = true;
        coding.lowByteFirst = true;
        // Tile origins step by 60 samples, so 33 columns reach x = 1980 and 19 rows reach y =
        // 1140, which covers the 1920 x 1080 view.
        for (int r = 1; r <= 19; ++r)
            for (int c = 1; c <= 33; ++c) {
                // Two bytes per sample.
                QByteArray s(kv::kTileSamples * 2, '\0');
                for (int y = 0; y < kv::kTileSide; ++y)
                    for (int x = 0; x < kv::kTileSide; ++x) {
                        const int v = Height((c - 1) * 60 + x, (r - 1) * 60 + y);
                        const int i = y * 60 + x;
                        // The low byte is written first, matching coding.lowByteFirst; for
                        // example, 1500 = 0x05DC is stored as DC then 05.
                        s[2 * i] = char(v & 0xFF);
                        s[2 * i + 1] = char((v >> 8) & 0xFF);
                    }
                // The row and column in the key are 1-based, like the loop counters.
                store.store(QString("ML2R%1C%2").arg(r).arg(c), "16\t3600\t0\t3000", s);
            }
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int v = Height(x, y);
                // Luminosity runs 100..106 across every 7 columns, so the luminosity benchmark's
                // band of 100..103 keeps 4 of every 7 columns.
                const kv::Rgb c = kv::HslToRgb(kv::FalseColorHue(3000, 0, v), 200, 100 + (x % 7));
                picture.setPixel(x, y, qRgb(c.red, c.green, c.blue));
            }
        // An imported colour list of 160 hue groups of 10 luminosities.
        for (int g = 0; g < 160; ++g) {
            list->groupHue[size_t(g)] = g;
            list->groupCount[size_t(g)] = 10;
            list->groupFirst[size_t(g)] = g * 10;
            for (int j = 0; j < 10; ++j)
                list->entryLuminosity[size_t(g * 10 + j)] = 60 + 10 * j;
        }
        // 1600 entries = 160 groups × 10 luminosities, as filled in above.
        coding.CodingParams[kv::ListCount] = 1600;
        coding.CodingParams[kv::ReferenceHue] = 80;
        coding.CodingParams[kv::CoarseStep] = 5;
        coding.CodingParams[kv::BreakValue] = 100;
        view.coding = &coding;
        view.list = list.get();
        view.dataTiles = &store;
        view.geometry = kv::ViewGeometry{kW - 1, kH - 1, 1, 1};
    }
};

// Function-local static, built on the first call. Each benchmark calls it before its timed loop,
// so construction is never timed.
Terrain& Data() {
    static Terrain t;
    return t;
}

void Filter(benchmark::State& state, kv::FilterSettings s, bool import) {
    Terrain& t = Data();
    // Import and mask are set as opposites for the run, then put back so later benchmarks see mask
    // on and import off.
    t.coding.import = import;
    t.coding.mask = !import;
    for (auto _ : state) {
        // The copy is made outside the timing, so each pass starts from the unfiltered picture and
        // only the pass itself is measured.
        state.PauseTiming();
        QImage img = t.picture.copy();
        state.ResumeTiming();
        const kv::FilterCounts c = kv::ApplyFilterPass(img, t.view, s);
        benchmark::DoNotOptimize(c.shown);
    }
    t.coding.import = false;
    t.coding.mask = true;
}

void BM_FilterHue(benchmark::State& state) {
    kv::FilterSettings s;
    s.FilterState = kv::FilterBetween;
    s.FilterLower = 30, s.FilterUpper = 60;
    Filter(state, s, false);
}
BENCHMARK(BM_FilterHue)->Unit(benchmark::kMillisecond);

void BM_FilterLuminosity(benchmark::State& state) {
    kv::FilterSettings s;
    s.FilterState = kv::FilterBelow;
    s.LuminosityFilterOn = true;
    s.LuminosityLow = 100, s.LuminosityHigh = 103;
    Filter(state, s, false);
}
BENCHMARK(BM_FilterLuminosity)->Unit(benchmark::kMillisecond);

void BM_FilterMaskValue(benchmark::State& state) {
    kv::FilterSettings s;
    s.FilterState = kv::FilterBetween;
    s.FilterByHue = false;
    // The band 1200..1800 sits inside the terrain's 300..2700 range.
    s.FilterLower = 1200, s.FilterUpper = 1800;
    s.FilterStyle = kv::kFilterHighlightStyle;
    Filter(state, s, false);
}
BENCHMARK(BM_FilterMaskValue)->Unit(benchmark::kMillisecond);

void BM_FilterImportValue(benchmark::State& state) {
    kv::FilterSettings s;
    s.FilterState = kv::FilterAbove;
    s.FilterByHue = false;
    s.FilterSample = 0;
    Filter(state, s, true);
}
BENCHMARK(BM_FilterImportValue)->Unit(benchmark::kMillisecond);

void Relief(benchmark::State& state, int colouring) {
    Terrain& t = Data();
    kv::ReliefSettings s;
    s.ReliefColouring = colouring;
    s.Single = kv::Hsl{40, 180, 120};
    for (auto _ : state) {
        state.PauseTiming();
        QImage img = t.picture.copy();
        state.ResumeTiming();
        benchmark::DoNotOptimize(kv::DrawReliefPass(img, t.view, s));
    }
}
void BM_ReliefFalseColour(benchmark::State& state) {
    Relief(state, kv::ReliefFalseColour);
}
BENCHMARK(BM_ReliefFalseColour)->Unit(benchmark::kMillisecond);
void BM_ReliefSingleColour(benchmark::State& state) {
    Relief(state, kv::ReliefSingleColour);
}
BENCHMARK(BM_ReliefSingleColour)->Unit(benchmark::kMillisecond);

// The same terrain as a GDAL in-memory Int16 grid, 3" cells; each iteration makes its hillshade
// in memory (the default sun, north-west at 45 degrees) and lets it go.
void BM_GdalHillshade(benchmark::State& state) {
    GDALAllRegister();
    GDALDriverH mem = GDALGetDriverByName("MEM");
    if (!mem) {
        state.SkipWithError("GDAL has no MEM driver");
        return;
    }
    GDALDatasetH src = GDALCreate(mem, "", kW, kH, 1, GDT_Int16, nullptr);
    // Cells are 1/1200 of a degree, that is 3 arc-seconds. The negative row step makes the grid
    // north-up, with its top-left corner at -105.5, 40.2.
    double transform[6] = {-105.5, 1.0 / 1200, 0, 40.2, 0, -1.0 / 1200};
    GDALSetGeoTransform(src, transform);
    // Row-major grid: index = y·1920 + x.
    std::vector<int16_t> grid(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            grid[size_t(y) * kW + size_t(x)] = int16_t(Terrain::Height(x, y));
    // The grid is written once, before timing, so the loop times only the hillshade.
    if (GDALRasterIO(GDALGetRasterBand(src, 1), GF_Write, 0, 0, kW, kH, grid.data(), kW, kH,
                     GDT_Int16, 0, 0) != CE_None) {
        state.SkipWithError("the grid could not be written");
        GDALClose(src);
        return;
    }
    // With horizontal units in degrees and heights in metres, -s 111120 gives the
    // metres-per-degree ratio that gdaldem needs.
    char* args[] = {const_cast<char*>("-of"), const_cast<char*>("MEM"),
                    const_cast<char*>("-s"), const_cast<char*>("111120"), nullptr};
    GDALDEMProcessingOptions* options = GDALDEMProcessingOptionsNew(args, nullptr);
    for (auto _ : state) {
        int failed = 0;
        // Each iteration creates a new in-memory dataset; closing it at the end of the iteration
        // keeps memory from growing across iterations.
        GDALDatasetH out = GDALDEMProcessing("", src, "hillshade", nullptr, options, &failed);
        if (!out || failed) {
            state.SkipWithError("GDAL's hillshade failed");
            break;
        }
        benchmark::DoNotOptimize(out);
        GDALClose(out);
    }
    // Released only after the loop, because every iteration reuses the same options and source.
    GDALDEMProcessingOptionsFree(options);
    GDALClose(src);
}
BENCHMARK(BM_GdalHillshade)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
