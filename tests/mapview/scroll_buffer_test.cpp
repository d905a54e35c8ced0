// The scroll buffer moves a picture (or a plane of one byte a pixel) by moving where it starts
// in its block: every pixel outside the area it returns must be the one ShiftTileArea gives by
// moving the bytes, for each direction, through runs long enough to move the picture back to
// the middle of its block, with a copy of the picture held between scrolls.
#include "mapview/MapRenderer.h"
#include "mapview/ScrollBuffer.h"

#include <gtest/gtest.h>

#include <random>

namespace kv {
namespace {

QRegion Outside(const QImage& image, const std::vector<QRect>& area) {
    QRegion r(image.rect());
    for (const QRect& a : area)
        r -= a;
    return r;
}

// Fills every pixel with bytes that differ from its neighbours'.
void Scribble(QImage& image, std::mt19937& random) {
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
            line[i] = uchar(random());
    }
    if (image.format() == QImage::Format_RGB32)
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] |= 0xFF000000u;
}

TEST(ScrollBuffer, MovesAsShiftTileAreaDoesOutsideTheAreaItReturns) {
    struct Run {
        const char* name;
        int reason;
        int steps;
    };
    const Run runs[] = {{"down", RowDown, 9},     {"up", RowUp, 9},       {"right", ColumnRight, 9},
                        {"left", ColumnLeft, 9},  {"down", RowDown, 2},   {"right", ColumnRight, 2}};
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_Grayscale8})
        for (const QSize size : {QSize(15 + 4 * 60 + 7, 15 + 3 * 60 + 21), QSize(301, 250)}) {
            ScrollBuffer buffer(format);
            QImage moved = buffer.make(size);
            ASSERT_EQ(moved.format(), format);
            std::mt19937 random(unsigned(size.width()));
            Scribble(moved, random);
            for (const Run& run : runs)
                for (int step = 0; step < run.steps; ++step) {
                    SCOPED_TRACE(testing::Message() << "format " << int(format) << ", "
                                                    << size.width() << "x" << size.height()
                                                    << ", " << run.name << " step " << step);
                    QImage expected = moved.copy();
                    const QImage held = step % 3 == 1 ? moved : QImage(); // a copy in use
                    const QImage before = held.isNull() ? QImage() : moved.copy();
                    const std::vector<QRect> want = ShiftTileArea(expected, run.reason, {});
                    const std::vector<QRect> got = buffer.shift(moved, run.reason, {});
                    ASSERT_EQ(got, want);
                    ASSERT_EQ(moved.format(), format);
                    const QRegion outside = Outside(moved, got);
                    ASSERT_FALSE(outside.isEmpty());
                    for (const QRect& r : outside)
                        for (int y = r.top(); y <= r.bottom(); ++y)
                            for (int x = r.left(); x <= r.right(); ++x)
                                ASSERT_EQ(moved.pixel(x, y), expected.pixel(x, y))
                                    << x << "," << y;
                    // What the window paints anew after the move.
                    for (const QRect& r : got)
                        for (int y = r.top(); y <= r.bottom(); ++y)
                            for (int x = r.left(); x <= r.right(); ++x)
                                moved.setPixel(x, y, format == QImage::Format_RGB32
                                                         ? qRgb(int(random() % 256), x % 256, y % 256)
                                                         : uint(random() % 256));
                    if (!held.isNull()) {
                        EXPECT_EQ(held, before); // the copy kept the old picture
                    }
                }
        }
}

} // namespace
} // namespace kv
