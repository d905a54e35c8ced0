// The line profile's hot paths on a 1900 x 300 profile window (the bottom quarter of a large
// screen): taking a feed of 3000 samples with their place texts and drawing it, a redraw of the
// chart alone, and one crosshair move (XOR and the readout bar, no redraw). Runs offscreen.
#include "analysis/ProfileWindow.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

kv::ProfileFeed longFeed() {
    kv::ProfileFeed f;
    f.yTitle = "Elevation (m)";
    f.xSource = "Segment 1";
    f.groundStep = 30;
    f.verticalFactor = 1;
    f.lengthKm = 90;
    for (int i = 0; i < kv::kMaxProfileSamples; ++i) {
        kv::ProfileSample s;
        s.valid = i % 97 != 0;
        s.value = int(1500 + 800 * std::sin(i / 150.0));
        s.real = s.value;
        s.place = QStringLiteral(" N39:%1:%2.5 W105:%3:%4.1")
                      .arg(i % 60)
                      .arg(i % 59)
                      .arg(i % 58)
                      .arg(i % 57);
        f.samples.push_back(s);
    }
    f.currentSample = 1700;
    return f;
}

kv::StudyRequest profileRequest() {
    kv::StudyRequest r;
    r.kind = &kv::ProfileStudy();
    return r;
}

struct Window {
    Window() : w(profileRequest(), false) { w.onSize(1900, 300); }
    kv::DrawLineElevationCove w;
};

// The line tool hands over a feed; the posted refresh lays out, scrolls and draws.
void BM_FeedAndRefresh3000(benchmark::State& state) {
    Window win;
    const kv::ProfileFeed feed = longFeed();
    for (auto _ : state) {
        win.w.deliverSamples(feed);
        win.w.refresh();
    }
}
BENCHMARK(BM_FeedAndRefresh3000)->Unit(benchmark::kMillisecond);

void BM_ChartRedraw(benchmark::State& state) {
    Window win;
    win.w.deliverSamples(longFeed());
    win.w.refresh();
    win.w.record().stepWidth = 2;
    QImage image(win.w.backBuffer().size(), QImage::Format_RGB32);
    for (auto _ : state)
        kv::DrawProfileChart(image, win.w.record(), false);
}
BENCHMARK(BM_ChartRedraw)->Unit(benchmark::kMillisecond);

void BM_CrosshairMove(benchmark::State& state) {
    Window win;
    win.w.deliverSamples(longFeed());
    win.w.refresh();
    int x = 100;
    for (auto _ : state) {
        win.w.onMouseMove(x, 120);
        x = x == 1200 ? 100 : x + 1;
    }
}
BENCHMARK(BM_CrosshairMove)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
