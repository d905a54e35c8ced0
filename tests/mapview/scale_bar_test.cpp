// The scale bar's round lengths, the ground-scale text, and where a map has a ground scale.
#include "geo/GeoReference.h"
#include "geo/LayerInfo.h"
#include "mapview/ScaleBar.h"
#include "platform/AppGlobals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(ScaleBar, TheLongestRoundLengthThatFits) {
    struct Case {
        double metresPerPixel;
        int maxPixels;
        double metres;
        int pixels;
        const char* label;
    } cases[] = {
        {30.9, 160, 2000, 65, "2 km"},      // 4 944 m fit: 5 km do not
        {1.0, 160, 100, 100, "100 m"},      // 160 m fit
        {1.0, 100, 100, 100, "100 m"},      // exactly the room
        {1.0, 99, 50, 50, "50 m"},          // one pixel short of 100 m
        {0.01, 160, 1, 100, "1 m"},         //
        {0.001, 160, 0.1, 100, "0.1 m"},    // below a metre
        {1600, 160, 200000, 125, "200 km"}, // a small-scale chart
        {3.0, 160, 200, 67, "200 m"},       // 480 m fit: 500 m do not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metresPerPixel << " m per pixel in " << c.maxPixels);
        const kv::ScaleBar bar = kv::ChooseScaleBar(c.metresPerPixel, c.maxPixels);
        ASSERT_TRUE(bar.shown());
        EXPECT_DOUBLE_EQ(bar.metres, c.metres);
        EXPECT_EQ(bar.pixels, c.pixels);
        EXPECT_EQ(bar.label, c.label);
        EXPECT_LE(bar.pixels, c.maxPixels);
    }
    for (double none : {0.0, -2.0, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(kv::ChooseScaleBar(none, 160).shown()) << none;
    EXPECT_FALSE(kv::ChooseScaleBar(1.0, 0).shown());
}

TEST(ScaleBar, GroundScaleTextInBothLanguages) {
    EXPECT_EQ(kv::GroundScaleText(30.9), "1 pixel = 30.9 m");
    EXPECT_EQ(kv::GroundScaleText(26.51234), "1 pixel = 26.51 m");
    EXPECT_EQ(kv::GroundScaleText(1543.0), "1 pixel = 1.543 km");
    EXPECT_EQ(kv::GroundScaleText(0.0), "");
    kv::G().LanguageFlag = 1;
    EXPECT_EQ(kv::GroundScaleText(30.9), "1 像素 = 30.9 m");
    kv::G().LanguageFlag = 0;
}

// A linear reference converts its own layer only; where it cannot, the stated ground length
// serves on the reference layer when its unit is known.
TEST(ScaleBar, GroundMetresOnTheReferenceLayerOnly) {
    kv::GeoReference ref;
    // Layer 1, pixel (0, 0) at 47 N 8 E, pixel (3600, 3600) at 46 N 9 E: one second a pixel.
    ref.set(0, 0, "W");
    ref.set(1, 0, "1");
    ref.set(0, 12, "0"), ref.set(0, 13, "0"), ref.set(1, 12, "3600"), ref.set(1, 13, "3600");
    ref.set(0, 14, "47"), ref.set(1, 14, "8"), ref.set(2, 14, "46"), ref.set(3, 14, "9");
    kv::LayerInfo info = kv::ParseLayerInfo("MapLayerN<1><10><10><10><10><30.9><m><Y><1><m3><N><N>");
    // One second of longitude at 46.5 N: about 21.3 m.
    const double m = kv::GroundMetresPerPixel(ref, info, 1, 1800, 1800);
    EXPECT_NEAR(m, 21.3, 0.1);
    EXPECT_EQ(kv::GroundMetresPerPixel(ref, info, 0, 1800, 1800), 0.0);
    EXPECT_EQ(kv::GroundMetresPerPixel(ref, info, 2, 1800, 1800), 0.0);

    kv::GeoReference unconvertible;
    unconvertible.set(0, 0, "X"); // a kind no scheme converts
    unconvertible.set(1, 0, "1");
    EXPECT_DOUBLE_EQ(kv::GroundMetresPerPixel(unconvertible, info, 1, 0, 0), 30.9);
    info.lengthUnit = "km";
    EXPECT_DOUBLE_EQ(kv::GroundMetresPerPixel(unconvertible, info, 1, 0, 0), 30900.0);
    info.lengthUnit = "furlong"; // unknown: no scale rather than a wrong one
    EXPECT_EQ(kv::GroundMetresPerPixel(unconvertible, info, 1, 0, 0), 0.0);
    info.lengthUnit = "m";
    info.groundLength = "NULL";
    EXPECT_EQ(kv::GroundMetresPerPixel(unconvertible, info, 1, 0, 0), 0.0);
    EXPECT_EQ(kv::GroundMetresPerPixel(kv::GeoReference{}, info, 0, 0, 0), 0.0);
}

TEST(ScaleBar, DrawnInTheLowerLeftCornerAboveTheHintBand) {
    QImage img(600, 400, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 10));
    const kv::ScaleBar bar = kv::ChooseScaleBar(1.0, kv::kScaleBarMaxPixels);
    kv::DrawScaleBar(img, bar);
    const QRect area = kv::ScaleBarArea(img.size());
    ASSERT_FALSE(area.isEmpty());
    EXPECT_GT(area.left(), 15);
    EXPECT_LE(area.bottom(), 400 - 22 - 1);
    // Everything outside the area is the picture as it was.
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            if (!area.contains(x, y)) ASSERT_EQ(img.pixel(x, y), qRgb(10, 200, 10)) << x << "," << y;
    EXPECT_EQ(img.pixel(area.left() + 2, area.top() + 2), qRgb(255, 255, 255));
    // Too small a picture holds no bar, and a bar that is not shown draws nothing.
    QImage small(120, 60, QImage::Format_RGB32);
    small.fill(qRgb(1, 2, 3));
    kv::DrawScaleBar(small, bar);
    EXPECT_TRUE(kv::ScaleBarArea(small.size()).isEmpty());
    EXPECT_EQ(small.pixel(60, 30), qRgb(1, 2, 3));
    QImage same(600, 400, QImage::Format_RGB32);
    same.fill(qRgb(10, 200, 10));
    const QImage before = same.copy();
    kv::DrawScaleBar(same, kv::ScaleBar{});
    EXPECT_EQ(same, before);
}
