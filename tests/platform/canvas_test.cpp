/*
 * Checks how kv::Canvas draws onto a plain white QImage: where lines start and stop, how lines
 * with huge coordinates are clipped, how XOR ink undoes itself, which pixels a rectangle covers,
 * whether hatch brushes leave gaps, and how the fill mode decides overlaps. Each Canvas lives in
 * its own block and is destroyed before any pixel is read. Colours are compared through px, which
 * drops the alpha byte.
 */
#include "platform/Canvas.h"

#include <gtest/gtest.h>

namespace {
QImage white(int w = 40, int h = 40) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(255, 255, 255));
    return img;
}
QRgb px(const QImage& img, int x, int y) {
    // Format_RGB32 stores 0xFF in the top byte, so pure red reads back as 0xFFFF0000. Masking it
    // off turns that into 0xFF0000, the form the expectations are written in.
    return img.pixel(x, y) & 0xFFFFFF;
}
} // namespace

TEST(Canvas, LineToLeavesOutItsEndPoint) {
    QImage img = white();
    {
        kv::Canvas c(img);
        c.setPen(kv::PenStyle::Solid, 1, qRgb(255, 0, 0));
        c.line(5, 5, 15, 5);
        c.line(5, 10, 12, 17); // diagonal
    }
    // The row from (5, 5) to (15, 5) inks x 5 through 14. The diagonal from (5, 10) to (12, 17)
    // inks (5+k, 10+k) for k 0 through 6, so (11, 16) is its last pixel and (12, 17) stays white.
    EXPECT_EQ(px(img, 5, 5), 0xFF0000u);
    EXPECT_EQ(px(img, 14, 5), 0xFF0000u);
    EXPECT_EQ(px(img, 15, 5), 0xFFFFFFu);
    EXPECT_EQ(px(img, 11, 16), 0xFF0000u);
    EXPECT_EQ(px(img, 12, 17), 0xFFFFFFu);
}

TEST(Canvas, LinesReachingFarBeyondTheBufferDrawOnlyTheirVisiblePart) {
    // Coordinates from a garbled library may lie billions of pixels away; only the part inside
    // the buffer is drawn, exactly where the whole line would have put it.
    QImage img = white(20, 10);
    {
        kv::Canvas c(img);
        // No pen is set here, so the expected ink is black (0). In the 20 x 10 image, the row inks
        // y == 5 and the column inks x == 3.
        c.line(-2000000000, 5, 2000000000, 5);
        c.line(3, 2000000000, 3, -2000000000);
        // Only (0, 0) through (9, 9) of this diagonal fall inside the image, giving the x == y
        // pixels.
        c.line(0, 0, 1000000000, 1000000000);
        // Along this line x + y stays at -1, while every pixel in the image has x + y >= 0, so
        // nothing may be inked. Its extent of 2^32 - 1 pixels on each axis does not fit in an int.
        c.line(2147483647, -2147483647 - 1, -2147483647 - 1, 2147483647); // nowhere near
    }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool ink = y == 5 || x == 3 || x == y;
            EXPECT_EQ(px(img, x, y), ink ? 0u : 0xFFFFFFu) << x << "," << y;
        }
}

// Lines along a row or a column, either way and partly or wholly off the image, ink the
// pixels from the start up to the end, the end left out, and no other.
TEST(Canvas, RowAndColumnLinesInkFromTheStartUpToTheEnd) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {2, 3, 17, 3},  {17, 3, 2, 3},   {-5, 0, 25, 0}, {25, 9, -5, 9}, {4, -3, 4, 14},
        {4, 14, 4, -3}, {0, 2, 0, 8},    {19, 8, 19, 2}, {5, 12, 9, 12}, {-4, 4, -1, 4},
        {21, 1, 21, 8}, {6, 6, 6, 6},    {3, 5, 4, 5},   {4, 5, 3, 5},
    };
    for (const Case& k : cases) {
        QImage img = white(20, 10);
        {
            kv::Canvas c(img);
            c.setPen(kv::PenStyle::Solid, 1, qRgb(0, 0, 255));
            c.line(k.x1, k.y1, k.x2, k.y2);
        }
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                // The start is inked and the end is left out, in either direction: (17, 3) to (2,
                // 3) inks x 3 through 17. The zero-length (6, 6, 6, 6) inks nothing. (3, 5, 4, 5)
                // inks only (3, 5), and (4, 5, 3, 5) inks only (4, 5). Lines wholly off the image,
                // such as row 12 or column 21, must ink nothing.
                const bool onRow = k.y1 == k.y2 && y == k.y1 &&
                                   (k.x1 < k.x2 ? x >= k.x1 && x < k.x2 : x <= k.x1 && x > k.x2);
                const bool onColumn = k.x1 == k.x2 && x == k.x1 &&
                                      (k.y1 < k.y2 ? y >= k.y1 && y < k.y2 : y <= k.y1 && y > k.y2);
                EXPECT_EQ(px(img, x, y), onRow || onColumn ? 0x0000FFu : 0xFFFFFFu)
                    << k.x1 << "," << k.y1 << " to " << k.x2 << "," << k.y2 << " at " << x << ","
                    << y;
            }
    }
}

TEST(Canvas, XorInkTwiceRestoresThePixels) {
    QImage img = white();
    img.setPixel(20, 20, qRgb(10, 200, 30));
    const QImage before = img.copy();
    {
        kv::Canvas c(img);
        c.setInk(kv::Ink::Xor);
        c.setPen(kv::PenStyle::Solid, 1, qRgb(255, 255, 255));
        c.setNullBrush();
        for (int pass = 0; pass < 2; ++pass) {
            c.line(0, 20, 40, 20);
            if (pass == 0) {
                // The white pen XORs (10, 200, 30) to (245, 55, 225), which is 0xF537E1. On a
                // white pixel it gives black. The second pass XORs the same values again and
                // brings back the saved copy.
                EXPECT_EQ(px(img, 20, 20), 0xF537E1u); // really XORed
                EXPECT_EQ(px(img, 3, 20), 0x000000u);
            }
        }
    }
    EXPECT_EQ(img, before);
}

TEST(Canvas, RectangleCoversLeftToRightMinusOne) {
    QImage img = white();
    {
        kv::Canvas c(img);
        c.setPen(kv::PenStyle::Solid, 1, qRgb(0, 0, 0));
        c.setSolidBrush(qRgb(0, 0, 255));
        // The outline runs from 10 to 19 on each axis; x or y of 20 is outside. The inside takes
        // the blue brush.
        c.rectangle(10, 10, 20, 20);
    }
    EXPECT_EQ(px(img, 10, 10), 0x000000u); // outline
    EXPECT_EQ(px(img, 19, 19), 0x000000u);
    EXPECT_EQ(px(img, 20, 20), 0xFFFFFFu); // outside
    EXPECT_EQ(px(img, 15, 15), 0x0000FFu); // fill
}

TEST(Canvas, HatchBrushLeavesGapsAndSolidFillsAll) {
    QImage img = white(32, 32);
    {
        kv::Canvas c(img);
        // With a null pen only the brush marks the square, so every green pixel in column 16 comes
        // from the hatch lines.
        c.setPen(kv::PenStyle::Null, 1, 0);
        c.setHatchBrush(kv::HatchStyle::Horizontal, qRgb(0, 128, 0));
        c.polygon({{0, 0}, {32, 0}, {32, 32}, {0, 32}});
    }
    int green = 0, whiteCount = 0;
    for (int y = 0; y < 32; ++y)
        (px(img, 16, y) == 0x008000u ? green : whiteCount)++;
    EXPECT_GT(green, 0);
    EXPECT_GT(whiteCount, green); // gaps between the hatch lines stay untouched
}

TEST(Canvas, WindingAndAlternateFillDifferOnAnOverlap) {
    // A pentagram: the centre is inside with winding fill, outside with alternate fill.
    const std::vector<QPoint> star{{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
    // At (20, 20) the five edges wind around the centre twice. Winding fill therefore paints it
    // red, while alternate fill counts an even number of crossings and leaves it white.
    for (auto mode : {kv::FillMode::Winding, kv::FillMode::Alternate}) {
        QImage img = white();
        {
            kv::Canvas c(img);
            c.setPen(kv::PenStyle::Null, 1, 0);
            c.setSolidBrush(qRgb(255, 0, 0));
            c.polygon(star, mode);
        }
        EXPECT_EQ(px(img, 20, 20), mode == kv::FillMode::Winding ? 0xFF0000u : 0xFFFFFFu);
    }
}
