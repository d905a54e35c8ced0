#include "analysis/Hsl.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

struct HslCase {
    int r, g, b, hue, sat, lum;
};

TEST(RgbToHsl, KnownColours) {
    const HslCase cases[] = {
        {128, 128, 128, 0, 0, 120}, // grey: no hue, no saturation
        {77, 77, 77, 0, 0, 72},     // another grey
        {0, 0, 0, 0, 0, 0},         // black
        {255, 255, 255, 0, 0, 240}, // white
        {255, 0, 0, 0, 240, 120},   // pure red
        {0, 255, 0, 79, 240, 120},  // green: 1/3 x 239 = 79.67 truncates
        {0, 0, 255, 159, 240, 120}, // pure blue
        {255, 0, 255, 199, 240, 120},
        {255, 0, 1, 238, 240, 120}, // just below a full turn: never 239
        {200, 100, 50, 13, 144, 117},
    };
    for (const HslCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        const Hsl h = RgbToHsl(c.r, c.g, c.b);
        EXPECT_EQ(h.hue, c.hue);
        EXPECT_EQ(h.saturation, c.sat);
        EXPECT_EQ(h.luminosity, c.lum);
    }
    const HslText t = RgbToHslText(0, 0, 255);
    EXPECT_EQ(t.hue, "159");
    EXPECT_EQ(t.saturation, "240");
    EXPECT_EQ(t.luminosity, "120");
}

TEST(HslToRgb, KnownColours) {
    const HslCase cases[] = {
        {127, 127, 127, 0, 0, 120}, // grey truncates: 255 x 0.5 = 127.5
        {0, 0, 0, 0, 0, 0},         {255, 255, 255, 0, 0, 240},
        {255, 0, 0, 0, 240, 120},   {0, 2, 255, 159, 240, 120}, // 159/239 is just short of 2/3
        {0, 255, 2, 80, 240, 120},  {191, 63, 63, 0, 120, 120},
    };
    for (const HslCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << "," << c.sat << "," << c.lum);
        const Rgb rgb = HslToRgb(c.hue, c.sat, c.lum);
        EXPECT_EQ(rgb.red, c.r);
        EXPECT_EQ(rgb.green, c.g);
        EXPECT_EQ(rgb.blue, c.b);
    }
}

// Over the whole colour cube the scales hold and the way back lands near the start.
TEST(RgbToHsl, ScalesAndWayBackOverTheCube) {
    int worst = 0;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 7) {
                const Hsl h = RgbToHsl(r, g, b);
                ASSERT_GE(h.hue, 0);
                ASSERT_LT(h.hue, 239);
                ASSERT_GE(h.saturation, 0);
                ASSERT_LE(h.saturation, 240);
                ASSERT_GE(h.luminosity, 0);
                ASSERT_LE(h.luminosity, 240);
                const Rgb back = HslToRgb(h.hue, h.saturation, h.luminosity);
                worst = std::max({worst, std::abs(back.red - r), std::abs(back.green - g),
                                  std::abs(back.blue - b)});
            }
    // Truncation on both ways loses a few steps, never more.
    EXPECT_LE(worst, 8);
}

} // namespace
} // namespace kv
