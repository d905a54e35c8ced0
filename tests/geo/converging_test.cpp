#include "GeoFixtures.h"

#include "platform/Messages.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::Set;
using test::ViewAt;

constexpr int kLayer = 3;

// A converging-meridian reference whose pole lies `poleAbove` above (or below) the map:
// parallels are arcs about (20000, cy), meridians straight lines through it with slopes of
// 40 pixels per pixel. Block a holds the parallel at radius ra and the left meridian, block a+1
// the parallel at radius rb and the right meridian.
GeoReference Converging(bool north, long long latA, long long latB, long long lonA,
                        long long lonB) {
    GeoReference g;
    g.set(0, 0, "N");
    Set(g, 1, 0, kLayer);
    const int a = north ? 0 : 2, b = a + 1;
    const long long cx = 20000, ra = 157920, rb = 150000;
    const long long cy = north ? -rb : 7920 + rb;
    const long long sign = north ? 1 : -1; // arcs bulge away from the pole
    auto arc = [&](int blk, long long r) {
        const double y1 = double(cy) + sign * std::sqrt(double(r) * r - 3100.0 * 3100.0);
        const double y2 = double(cy) + sign * std::sqrt(double(r) * r - 3000.0 * 3000.0);
        Set(g, blk, 1, cx - 3100);
        Set(g, blk, 2, std::llround(y1));
        Set(g, blk, 3, cx + 3000);
        Set(g, blk, 4, std::llround(y2));
        Set(g, blk, 5, cy + sign * r);
    };
    arc(a, ra);
    arc(b, rb);
    Set(g, a, 6, latA);
    Set(g, b, 6, latB);
    // Meridians through the pole: x = cx -/+ (y - cy) / 40 (north), mirrored for the south.
    auto meridian = [&](int blk, long long side) {
        Set(g, blk, 7, cx + side * 4000);
        Set(g, blk, 8, cy + sign * 160000);
        Set(g, blk, 9, cx + side * 3000);
        Set(g, blk, 10, cy + sign * 120000);
    };
    meridian(a, -1);
    meridian(b, 1);
    Set(g, a, 11, lonA);
    Set(g, b, 11, lonB);
    return g;
}

TEST(ConvergingScheme, NorthernReadout) {
    const GeoReference g = Converging(true, 40, 42, -106, -104);
    ASSERT_EQ(GeoVariant(g), 'N');
    int wx, wy;
    // Straight below the pole, on the lower reference parallel's apex row.
    GeoView v = ViewAt(&g, kLayer, 20000, 7920, wx, wy);
    PositionText t;
    QString line;
    PixelToPosition(v, wx, wy, t, line);
    EXPECT_EQ(t.slot[0], "40"); // on the parallel: its latitude, no hemisphere mark
    EXPECT_EQ(t.slot[1], "0");
    EXPECT_EQ(t.slot[2], "0");
    EXPECT_FALSE(t.slot[3].isEmpty());
    EXPECT_EQ(t.workX, "20000"); // the meridians' apex replaced the centre
    EXPECT_EQ(t.workY, "-150000");
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("Lat.=40° 0'0\"; Long.=")));

    // Higher up the map lies nearer the pole: farther north, at second resolution.
    v = ViewAt(&g, kLayer, 20000, 7920 - 792, wx, wy);
    GeoPosition pos;
    PixelToGeo(v, wx, wy, pos);
    ASSERT_TRUE(pos.latitude.set);
    EXPECT_EQ(pos.latitude.unit, 1);
    EXPECT_NEAR(pos.latitude.totalSeconds(), 40 * 3600 + 720, 2);
    // Left of the map's middle is farther west.
    GeoPosition left, right;
    v = ViewAt(&g, kLayer, 18000, 4000, wx, wy);
    PixelToGeo(v, wx, wy, left);
    v = ViewAt(&g, kLayer, 22000, 4000, wx, wy);
    PixelToGeo(v, wx, wy, right);
    ASSERT_TRUE(left.longitude.set && right.longitude.set);
    EXPECT_LT(left.longitude.totalSeconds(), right.longitude.totalSeconds());
    // Worked by hand: apex (20000, -150000), r = 154012, edge points (16150, 3966) and
    // (23850, 3966), w = 7700, v = 1850: 2 x 3600 x 1850 / 7700 = 1729 s east of 106 W.
    EXPECT_EQ(left.longitude.degrees, -106);
    EXPECT_EQ(left.longitude.minutes, 28);
    EXPECT_EQ(left.longitude.seconds, 49);
}

TEST(ConvergingScheme, DegenerateReferencesConvertNothing) {
    MessageRecorder rec;
    int wx, wy;
    struct Case {
        const char* name;
        int block, field;
        long long value;
    };
    // equal y of the arc points; arc points whose chord is steeper than one (g = 0);
    // parallel meridians; a vertical meridian (zero x difference)
    const Case cases[] = {{"equal arc y", 0, 4, 0},
                          {"steep chord", 0, 3, 16900},
                          {"parallel meridians", 1, 10, 0},
                          {"vertical meridian", 0, 9, 16000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoReference g = Converging(true, 40, 42, -106, -104);
        if (std::string(c.name) == "equal arc y")
            Set(g, 0, 4, g.v(0, 2));
        else if (std::string(c.name) == "parallel meridians") {
            Set(g, 1, 8, g.v(0, 8));
            Set(g, 1, 10,
                g.v(0, 8) +
                    (g.v(0, 10) - g.v(0, 8)) / (g.v(0, 9) - g.v(0, 7)) * (g.v(1, 9) - g.v(1, 7)));
        } else
            Set(g, c.block, c.field, c.value);
        GeoView v = ViewAt(&g, kLayer, 20000, 4000, wx, wy);
        GeoPosition pos;
        PixelToGeo(v, wx, wy, pos);
        const bool latitudeBroken = c.block == 0 && (c.field == 4 || c.field == 3);
        EXPECT_EQ(pos.latitude.set, !latitudeBroken);
        EXPECT_EQ(pos.longitude.set, latitudeBroken);
    }
    // Without a variant the scheme has nothing to convert from.
    GeoReference g = Converging(true, 40, 42, -106, -104);
    g.set(1, 6, "");
    GeoView v = ViewAt(&g, kLayer, 20000, 4000, wx, wy);
    EXPECT_TRUE(PixelToPositionLine(v, wx, wy).isEmpty());
}

// The meridian search always ends: a meridian that never reaches the distance (the pixel is
// far beyond the pole) still gives an answer, the nearest point seen.
TEST(ConvergingScheme, MeridianSearchIsBounded) {
    const GeoReference g = Converging(true, 40, 42, -106, -104);
    GeoPosition pos;
    LayerPixelToGeo(g, kLayer, 20000, -900000, pos);
    EXPECT_TRUE(pos.latitude.set);
    LayerPixelToGeo(g, kLayer, 3000000, 5000000, pos);
    EXPECT_TRUE(pos.latitude.set);
}

// Pixel -> position -> pixel within one pixel, both variants, across the equator and the
// prime meridian too.
TEST(ConvergingScheme, RoundTripSweep) {
    struct Ref {
        const char* name;
        bool north;
        long long latA, latB, lonA, lonB;
    };
    const Ref refs[] = {
        {"north west", true, 40, 42, -106, -104},
        {"north east", true, 50, 52, 10, 12},
        {"equator and prime meridian", true, -1, 1, -1, 1},
        {"south east", false, -42, -40, 150, 152},
        {"south west", false, -32, -30, -72, -70},
    };
    for (const Ref& r : refs) {
        SCOPED_TRACE(r.name);
        const GeoReference g = Converging(r.north, r.latA, r.latB, r.lonA, r.lonB);
        int checked = 0;
        for (long long X = 16700; X <= 23300; X += 331)
            for (long long Y = 150; Y <= 7750; Y += 379) {
                int wx, wy;
                GeoView v = ViewAt(&g, kLayer, X, Y, wx, wy);
                std::array<QString, 6> parts;
                PixelToPositionFields(v, wx, wy, false, parts);
                const TargetPosition target = TargetFromSlots(parts);
                v.target = &target;
                QString xt, yt;
                MessageRecorder rec;
                ASSERT_EQ(PositionToPixel(v, xt, yt), 0) << X << "," << Y;
                EXPECT_LE(std::llabs(xt.toLongLong() - X), 1) << X << "," << Y;
                EXPECT_LE(std::llabs(yt.toLongLong() - Y), 1) << X << "," << Y;
                ++checked;
            }
        EXPECT_GT(checked, 300);
    }
}

TEST(ConvergingScheme, TargetOutsideTheReferencedArea) {
    MessageRecorder rec;
    const GeoReference g = Converging(true, 40, 42, -106, -104);
    TargetPosition target;
    target.text = {"-103", "0", "0", "41", "0", "0"};
    GeoView v;
    v.ref = &g;
    v.target = &target;
    QString x, y;
    EXPECT_EQ(PositionToPixel(v, x, y), -1);
    EXPECT_TRUE(rec.has("Error message", "LONGITUDE=[-103][0][0]\r\nLATITUDE=[41][0][0]"));
}

} // namespace
} // namespace kv
