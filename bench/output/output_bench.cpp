// Copy and print of a window picture the size of a maximised map window (1920 x 1080), with map-
// like content (smooth areas, edges and noise, so the PDF's image compression has real work):
//   - CopyWindowPicture: the picture onto the clipboard;
//   - PrintWindowPicture: recorded, then one page printed to a PDF file (the scripted printer).
//
// Run: build/bench/output/bench_output
#include "output/Printing.h"
#include "platform/DialogRunner.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QImage MapLikePicture() {
    QImage img(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator random(14);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(random.bounded(12));
            line[x] = qRgb((x / 60 * 37) % 200 + n, (y / 60 * 53) % 200 + n, 150 + n);
        }
    }
    QPainter p(&img);
    p.setPen(QPen(Qt::darkBlue, 3));
    for (int k = 0; k < 40; ++k)
        p.drawLine(k * 48, 0, 1919 - k * 40, 1079);
    p.drawText(100, 100, QStringLiteral("Kestrel Reservoir"));
    return img;
}

void BM_CopyWindowPicture(benchmark::State& state) {
    const QImage picture = MapLikePicture();
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::CopyWindowPicture(picture));
}
BENCHMARK(BM_CopyWindowPicture)->Unit(benchmark::kMillisecond);

void BM_PrintWindowPicture(benchmark::State& state) {
    const QImage picture = MapLikePicture();
    QTemporaryDir dir;
    kv::ScriptedDialogs dialogs;
    for (auto _ : state) {
        dialogs.printFiles << dir.filePath(QStringLiteral("page.pdf"));
        const int r = kv::PrintWindowPicture(picture.size(),
                                             [&](QPainter& p) { p.drawImage(0, 0, picture); });
        if (r != 0) state.SkipWithError("print failed");
    }
}
BENCHMARK(BM_PrintWindowPicture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
