/*
 * Checks the conversion between map pixels and latitude/longitude on geo-referenced map layers.
 * Positions are held as signed arc-seconds, with south and west negative. A GeoReference is either
 * loaded from a map row's columns or built by Linear from two reference points. ViewAt gives the
 * window coordinates of a layer pixel. The conversions run both ways: from a pixel to degree,
 * minute and second text in English or Chinese, and from target text back to a pixel. The tests
 * also cover error messages, a comma-decimal locale, degenerate references and a round-trip sweep
 * over seven reference areas.
 */
#include "GeoFixtures.h"
#include "support/CommaLocale.h"

#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace kv {
namespace {

using test::Linear;
using test::ViewAt;

// Arc-seconds per degree and per minute, so 40°30'15" S is written -(40 * D + 30 * M + 15).
constexpr long long D = 3600, M = 60;

// Always resets the flag to 0 (English) on scope exit, not to its earlier value, so a failed
// Chinese expectation cannot leave Chinese on for later tests.
struct LanguageGuard {
    explicit LanguageGuard(int flag) { G().LanguageFlag = flag; }
    ~LanguageGuard() { G().LanguageFlag = 0; }
};

TEST(GeoReference, LoadedFromTheRow) {
    GeogMapRow row;
    row.found = true;
    // The blocks used below start at index 2 (B0), 19 (B1) and 36 (B2). The display size of 7
    // given to every column caps the text that LoadGeoReference keeps.
    row.columns.resize(104);
    for (auto& c : row.columns)
        c.displaySize = 7;
    row.columns[2].text = "W      ";          // column 3: B0.F0
    row.columns[19].text = "2";               // column 20: B1.F0
    row.columns[2 + 14].text = "-40";         // B0.F14
    row.columns[2 + 15].text = "-30 ";        // B0.F15
    row.columns[2 + 16].text = "-15";         // B0.F16
    row.columns[36 + 6].text = "12345678901"; // B2.F6: display size 7 + 9, held as 7
    GeoReference g;
    LoadGeoReference(row, g);
    EXPECT_EQ(g.kind, 'W');
    EXPECT_EQ(g.t(0, 0), "W");
    EXPECT_EQ(g.t(2, 6), "1234567");
    // The three signed fields combine as -(144000 + 1800 + 15) = -145815. The blank after "-30"
    // and the padding of "W      " do not stop the parse.
    EXPECT_EQ(ReferenceSeconds(g, 0), -(40 * D + 30 * M + 15));
    // B1.F0 holds "2", so layer 2 is the only one with a reference.
    EXPECT_TRUE(HasLayerReference(g, 2));
    EXPECT_FALSE(HasLayerReference(g, 0));
    EXPECT_EQ(GeoVariant(g), ' ');

    GeogMapRow missing; // no row: every field stays empty
    GeoReference none;
    LoadGeoReference(missing, none);
    EXPECT_EQ(none.kind, 0);
    EXPECT_FALSE(HasLayerReference(none, 0)); // empty B1.F0 is no layer, even layer 0
}

TEST(GeoReference, VariantLetters) {
    struct Case {
        bool b0, b1, b2, b3;
        char variant;
    };
    // In these cases N appears whenever B0.F6 and B1.F6 are both set, even with all four set. S
    // appears when B2.F6 and B3.F6 are set without that pair. The other mixes give a blank.
    const Case cases[] = {{true, true, false, false, 'N'}, {true, true, true, true, 'N'},
                          {true, false, true, true, 'S'},  {false, false, true, true, 'S'},
                          {true, false, false, true, ' '}, {false, false, false, false, ' '}};
    for (const Case& c : cases) {
        GeoReference g;
        g.set(0, 0, "N");
        if (c.b0) g.set(0, 6, "40");
        if (c.b1) g.set(1, 6, "41");
        if (c.b2) g.set(2, 6, "-40");
        if (c.b3) g.set(3, 6, "-41");
        EXPECT_EQ(GeoVariant(g), c.variant);
    }
}

// Latitude falls 1800 s and longitude rises 1800 s over 900 pixels on each axis, which is 2
// arc-seconds per pixel.
TEST(PixelToPosition, ReferencePointGivesReferenceValues) {
    // P0 at layer pixel (120, 60): 40 30'15" N, 105 20'10" W; P1 900 pixels on.
    const GeoReference g = Linear(2, 120, 60, 40 * D + 30 * M + 15, -(105 * D + 20 * M + 10), 1020,
                                  960, 40 * D + 15, -(104 * D + 50 * M + 10));
    int wx, wy;
    const GeoView v = ViewAt(&g, 2, 120, 60, wx, wy);
    PositionText t;
    QString line;
    EXPECT_EQ(PixelToPosition(v, wx, wy, t, line), 0);
    // Each degree slot carries its hemisphere letter. The seconds slots always show three
    // decimals.
    EXPECT_EQ(t.slot[0], "N40");
    EXPECT_EQ(t.slot[1], "30");
    EXPECT_EQ(t.slot[2], "15.000");
    EXPECT_EQ(t.slot[3], "W105");
    EXPECT_EQ(t.slot[5], "10.000");
    EXPECT_EQ(line, QString::fromUtf8("Lat.=N40° 30'15.000\"; Long.=W105° 20'10.000\""));
    EXPECT_EQ(t.viewX, QString::number(wx - 15));

    // One pixel right and down: half an arc-second each way (1800 s over 900 pixels).
    const GeoView v2 = ViewAt(&g, 2, 121, 61, wx, wy);
    // One pixel on, latitude goes from 30'15" to 30'13". The west longitude shrinks toward P1,
    // from 20'10" to 20'8".
    EXPECT_EQ(PixelToPositionLine(v2, wx, wy),
              QString::fromUtf8("Lat.=N40° 30'13.000\"; Long.=W105° 20'8.000\""));

    // The allocation-free writer builds the same line.
    GeoPosition pos;
    // The returned view is discarded. The call only resets wx and wy to pixel (120, 60), which the
    // step above overwrote, so v is reused as it was.
    ViewAt(&g, 2, 120, 60, wx, wy);
    PixelToGeo(v, wx, wy, pos);
    char buf[160];
    // The byte count is returned and the line is decoded with it, because the degree sign takes
    // two UTF-8 bytes.
    const int n = FormatPositionLine(pos, false, buf, int(sizeof buf));
    EXPECT_EQ(QString::fromUtf8(buf, n), line);
}

TEST(PixelToPosition, NegativeBelowOneDegreeAndChinese) {
    // Latitude 0 at Y0 to -1 degree at Y1; longitude -1 degree at X0 to 0 at X1.
    const GeoReference g = Linear(0, 0, 0, 0, -D, 3600, 3600, -D, 0);
    int wx, wy;
    const GeoView v = ViewAt(&g, 0, 1800, 1800, wx, wy); // -0 30'
    PositionText t;
    QString line;
    PixelToPosition(v, wx, wy, t, line);
    // Zero degrees still carries S and W, so the letter follows the sign of the whole arc-second
    // value.
    EXPECT_EQ(t.slot[0], "S0");
    EXPECT_EQ(t.slot[1], "30");
    EXPECT_EQ(t.slot[2], "0.000");
    EXPECT_EQ(t.slot[3], "W0");
    EXPECT_EQ(t.slot[4], "30");

    const GeoView v2 = ViewAt(&g, 0, 3599, 1, wx, wy); // -1 arc-second
    EXPECT_EQ(PixelToPositionLine(v2, wx, wy),
              QString::fromUtf8("Lat.=S0° 0'1.000\"; Long.=W0° 0'1.000\""));
    // Below one second, with a leading zero.
    const GeoReference fine = Linear(0, 0, 0, 0, -1, 3600, 3600, -1, 0);
    // Y 1800 is half of a one-second span, which gives latitude -0.5 s. X 3420 leaves 180 of 3600
    // pixels to P1, which gives longitude -1 + 0.95 = -0.05 s.
    const GeoView v3 = ViewAt(&fine, 0, 3420, 1800, wx, wy);
    EXPECT_EQ(PixelToPositionLine(v3, wx, wy),
              QString::fromUtf8("Lat.=S0° 0'0.500\"; Long.=W0° 0'0.050\""));

    LanguageGuard chinese(1);
    const GeoView v4 = ViewAt(&g, 0, 1800, 1800, wx, wy);
    EXPECT_EQ(PixelToPositionLine(v4, wx, wy),
              QString::fromUtf8("纬度=南0度 30'0.000\"; 经度=西0度 30'0.000\""));
    std::array<QString, 6> out, note;
    PixelToPositionFields(v4, wx, wy, false, out);
    EXPECT_EQ(out[0], QString::fromUtf8("南0"));
    // With the flag set, note also receives the English-letter form while Chinese is active.
    PixelToPositionFields(v4, wx, wy, true, out, &note);
    EXPECT_EQ(note[0], "S0");
    EXPECT_EQ(note[3], "W0");
    EXPECT_EQ(note[2], "0.000");
    const GeoReference ne = Linear(0, 0, 0, 10 * D, 20 * D, 3600, 3600, 9 * D, 21 * D);
    // At 1 s per pixel, ten pixels from P0 give latitude 36000 - 10 = 35990 s, which is 9°59'50"
    // N. Longitude becomes 72000 + 10 s, which is still E20.
    const GeoView v5 = ViewAt(&ne, 0, 10, 10, wx, wy);
    PixelToPositionFields(v5, wx, wy, true, out, &note);
    EXPECT_EQ(note[0], "N9");
    EXPECT_EQ(note[1], "59");
    EXPECT_EQ(note[2], "50.000");
    EXPECT_EQ(note[3], "E20");
}

TEST(PixelToPosition, MessagesWhenNothingConverts) {
    MessageRecorder rec;
    GeoReference none;
    GeoView v;
    v.ref = &none;
    PositionText t;
    // A report value of '1' makes PixelToPosition tell the user. PixelToPositionLine below stays
    // silent in the same case.
    t.report = '1';
    QString line;
    PixelToPosition(v, 100, 100, t, line);
    EXPECT_TRUE(line.isEmpty());
    EXPECT_TRUE(rec.has("Message", "Do not have Latitude/Longitude for current map"));

    const GeoReference g = Linear(3, 0, 0, D, D, 100, 100, 0, 2 * D);
    v.ref = &g;
    // The reference belongs to layer 3, so viewing layer 2 gives a different message from having
    // no reference at all.
    v.layer = 2;
    rec.clear();
    PixelToPosition(v, 100, 100, t, line);
    EXPECT_TRUE(line.isEmpty());
    EXPECT_TRUE(rec.has("Message", "No Latitude/Longitude available for current map layer"));

    v.layer = 3;
    rec.clear();
    PixelToPosition(v, 15, 15, t, line);
    ASSERT_EQ(rec.messages.size(), 1u);
    // With a position converted and reporting on, exactly one "Current" message carries the same
    // line that is returned.
    EXPECT_EQ(rec.messages[0].first, "Current");
    EXPECT_EQ(rec.messages[0].second, line);

    // Silent without the report flag.
    rec.clear();
    v.layer = 2;
    EXPECT_TRUE(PixelToPositionLine(v, 100, 100).isEmpty());
    EXPECT_TRUE(rec.messages.empty());
}

TEST(PositionTitle, GeoLayerShowsThePosition) {
    const GeoReference g = Linear(1, 0, 0, 10 * D, 20 * D, 3600, 3600, 9 * D, 21 * D);
    GeoView v;
    v.ref = &g;
    v.layer = 1;
    EXPECT_EQ(PositionTitle(v, "Terrain", 15, 15),
              QString::fromUtf8("Terrain ( Lat.=N10° 0'0.000\"; Long.=E20° 0'0.000\" )"));
    v.layer = 0;
    EXPECT_EQ(PositionTitle(v, "Terrain", 15, 15), "Terrain"); // no inner names
}

TEST(PositionToPixel, OutsideTheAreaAndWithoutReference) {
    MessageRecorder rec;
    const GeoReference g = Linear(0, 100, 100, 10 * D, 20 * D, 1000, 1000, 9 * D, 21 * D);
    TargetPosition target;
    target.text = {"22", "0", "0", "9", "30", "0"}; // longitude beyond P1
    GeoView v;
    v.ref = &g;
    v.target = &target;
    QString x, y;
    EXPECT_EQ(PositionToPixel(v, x, y), -1);
    EXPECT_TRUE(rec.has("Error message", "LONGITUDE=[22][0][0]\r\nLATITUDE=[9][30][0]"));
    // x is still written when the call fails. At 4 s per pixel (3600 s over 900 pixels), 2° past
    // P0 is 100 + 7200 / 4 = 1900, beyond P1's 1000.
    EXPECT_EQ(x, "1900");

    target.text = {"20", "30", "0", "9", "30", "0"};
    rec.clear();
    EXPECT_EQ(PositionToPixel(v, x, y), 0);
    // 30' past P0 on each axis is 1800 s / 4 = 450 pixels, so 100 + 450 = 550.
    EXPECT_EQ(x, "550");
    EXPECT_EQ(y, "550");
    EXPECT_TRUE(rec.messages.empty());
    // With true, index 0 reads the target's longitude and index 1 its latitude. With false, index
    // 3 gives 21°, which is P1's longitude.
    EXPECT_EQ(ReferenceSeconds(v, 0, true), 20 * D + 30 * M);
    EXPECT_EQ(ReferenceSeconds(v, 1, true), 9 * D + 30 * M);
    EXPECT_EQ(ReferenceSeconds(v, 3, false), 21 * D);

    GeoReference none;
    v.ref = &none;
    EXPECT_EQ(PositionToPixel(v, x, y), -1);
    EXPECT_TRUE(rec.has("Message", "Do not have Latitude/Longitude for current map"));
}

TEST(PixelToPosition, SecondsKeepTheDecimalPointUnderAnyLocale) {
    // optional lets the comma locale end at a chosen point instead of at scope exit. name() is
    // empty when no such locale could be set.
    std::optional<kvtest::CommaLocale> comma(std::in_place);
    if (comma->name().empty()) GTEST_SKIP() << "no comma-decimal locale available";
    const std::string name = comma->name();
    const GeoReference fine = Linear(0, 0, 0, 0, -1, 3600, 3600, -1, 0);
    int wx, wy;
    const GeoView v = ViewAt(&fine, 0, 3420, 1800, wx, wy);
    const QString line = PixelToPositionLine(v, wx, wy);
    GeoPosition pos;
    PixelToGeo(v, wx, wy, pos);
    char buf[160];
    const int n = FormatPositionLine(pos, false, buf, int(sizeof buf));
    // The locale is restored before the expectations, so only the conversions above run under it.
    comma.reset();
    EXPECT_EQ(line.toStdString(), "Lat.=S0° 0'0.500\"; Long.=W0° 0'0.050\"") << name;
    EXPECT_EQ(std::string(buf, size_t(n)), line.toStdString());
}

TEST(LinearScheme, DegenerateReferencesStayFinite) {
    MessageRecorder rec;
    // Equal reference values and equal reference pixels: no division by zero, no crash.
    const GeoReference same = Linear(0, 100, 100, 5 * D, 5 * D, 100, 100, 5 * D, 5 * D);
    int wx, wy;
    const GeoView v = ViewAt(&same, 0, 400, 700, wx, wy);
    GeoPosition pos;
    PixelToGeo(v, wx, wy, pos);
    ASSERT_TRUE(pos.latitude.set);
    EXPECT_TRUE(std::isfinite(pos.latitude.seconds));
    // Even with no scale, the result stays normalized, with minutes below 60.
    EXPECT_LT(pos.latitude.minutes, 60);
    TargetPosition target;
    target.text = {"5", "0", "1", "5", "0", "0"};
    GeoView tv = v;
    tv.target = &target;
    QString x, y;
    EXPECT_EQ(PositionToPixel(tv, x, y), 0); // no scale: everything lands on P0
    EXPECT_EQ(x, "100");
    // Distinct pixels with equal values give a zero rate but a nonzero divisor, and a longitude
    // must still come out.
    const GeoReference flat = Linear(0, 100, 100, 5 * D, 5 * D, 900, 900, 5 * D, 5 * D);
    PixelToGeo(ViewAt(&flat, 0, 500, 500, wx, wy), wx, wy, pos);
    EXPECT_TRUE(pos.longitude.set);
}

// Pixel -> position -> pixel lands within one pixel, over many pixels of references in
// every hemisphere and across the equator and the prime meridian.
TEST(LinearScheme, RoundTripSweep) {
    struct Ref {
        const char* name;
        long long lat0, lon0, lat1, lon1;
    };
    // 2000 x 1500 pixels spanning 2400 x 1800 arc-seconds and more (below 1 pixel per second).
    const Ref refs[] = {
        {"NE", 40 * D + 30 * M, 105 * D, 39 * D + 30 * M, 106 * D},
        {"NW", 40 * D + 30 * M, -(105 * D + 40 * M), 39 * D + 30 * M, -(104 * D + 40 * M)},
        {"SE", -(33 * D + 10 * M), 151 * D, -(34 * D + 10 * M), 152 * D},
        {"SW", -(12 * D), -(77 * D + 5), -(13 * D), -(76 * D + 5)},
        {"equator", 20 * M, 30 * D, -(40 * M), 31 * D},
        {"prime meridian", 51 * D + 30 * M, -(25 * M), 50 * D + 30 * M, 35 * M},
        {"both", 30 * M + 7, -(30 * M + 11), -(30 * M + 7), 40 * M},
    };
    for (const Ref& r : refs) {
        SCOPED_TRACE(r.name);
        const GeoReference g = Linear(4, 300, 200, r.lat0, r.lon0, 2300, 1700, r.lat1, r.lon1);
        int checked = 0;
        for (long long X = 300; X <= 2300; X += 37)
            for (long long Y = 200; Y <= 1700; Y += 41) {
                int wx, wy;
                GeoView v = ViewAt(&g, 4, X, Y, wx, wy);
                std::array<QString, 6> parts;
                PixelToPositionFields(v, wx, wy, false, parts);
                // The position makes its return trip through display text, not the exact value, so
                // the pixel it lands on may differ by one.
                const TargetPosition target = TargetFromSlots(parts);
                v.target = &target;
                QString xt, yt;
                MessageRecorder rec;
                ASSERT_EQ(PositionToPixel(v, xt, yt), 0) << X << "," << Y;
                ASSERT_LE(std::llabs(xt.toLongLong() - X), 1) << X << "," << Y;
                ASSERT_LE(std::llabs(yt.toLongLong() - Y), 1) << X << "," << Y;
                ++checked;
            }
        // Steps of 37 and 41 give 55 X by 37 Y values, 2035 checks per reference. The bound fails
        // the test if the loops stop covering the area.
        EXPECT_GT(checked, 1000);
    }
}

} // namespace
} // namespace kv
