// The filter and relief passes on a small view whose values are known: a 2 x 2 tile view over
// an east-rising ramp, one tile without data (NO_WATER_DEM, all at the threshold) and one tile
// not cached.
#include "analysis/PixelPass.h"
#include "support/ReliefReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kv {
namespace {

constexpr int kSide = kRuler + 2 * kTileSide; // client 135 x 135: two tiles each way
constexpr long long kThreshold = 50, kMaximum = 400;

QByteArray Ramp16(int column, bool noData) {
    QByteArray b(kTileSamples * 2, '\0');
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x) {
            const int v = noData ? int(kThreshold) : 100 + (column - 1) * kTileSide + x;
            const size_t i = size_t(y * kTileSide + x);
            b[int(2 * i)] = char(v & 0xFF);
            b[int(2 * i + 1)] = char((v >> 8) & 0xFF);
        }
    return b;
}

struct RampView : testing::Test {
    DataTileStore store;
    ColorCodingSet coding;
    ValueView view;
    QImage image{kSide, kSide, QImage::Format_RGB32};
    RampView() {
        coding.mask = true;
        coding.noWaterDem = true;
        coding.lowByteFirst = true;
        const QString header = QStringLiteral("16\t3600\t50\t400");
        store.store("MAPL1R1C1", header, Ramp16(1, false));
        store.store("MAPL1R1C2", header, Ramp16(2, false));
        store.store("MAPL1R2C1", header, Ramp16(1, true)); // no data; R2C2 is not cached
        view.coding = &coding;
        view.dataTiles = &store;
        view.geometry = ViewGeometry{kSide - 1, kSide - 1, 1, 1};
        image.fill(qRgb(200, 60, 60));
    }
    // The value a pixel has, worked out from the fixture's layout, or false for none.
    static bool Expected(int x, int y, long long& v) {
        if (x < 16 || y < 16) return false;
        const int row = (y - kRuler) / kTileSide + 1;
        if (row != 1) return false; // row 2: no data, or not cached
        v = 100 + (x - kRuler);
        return true;
    }
};

TEST_F(RampView, FilterCountsMatchTheValuesAndHideWhatHasNone) {
    struct Case {
        const char* name;
        int state;
        long long t, lower, upper;
    };
    const Case cases[] = {
        {"below", FilterBelow, 160, 0, 0},       {"above", FilterAbove, 160, 0, 0},
        {"equal", FilterEqual, 160, 0, 0},       {"not equal", FilterNotEqual, 160, 0, 0},
        {"between", FilterBetween, 0, 150, 180}, {"unknown state", 9, 160, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image.fill(qRgb(200, 60, 60));
        FilterSettings s;
        s.FilterState = c.state;
        s.FilterByHue = false;
        s.FilterSample = c.t;
        s.FilterLower = c.lower;
        s.FilterUpper = c.upper;
        const FilterCounts got = ApplyFilterPass(image, view, s);
        long long shown = 0, scanned = 0;
        for (int y = kRuler; y < kSide; ++y)
            for (int x = kRuler; x < kSide; ++x) {
                ++scanned;
                long long v = 0;
                bool pass = false;
                if (Expected(x, y, v)) {
                    switch (c.state) {
                    case FilterBelow:
                        pass = v < c.t;
                        break;
                    case FilterAbove:
                        pass = v > c.t;
                        break;
                    case FilterEqual:
                        pass = v == c.t;
                        break;
                    case FilterNotEqual:
                        pass = v != c.t;
                        break;
                    case FilterBetween:
                        pass = c.lower <= v && v <= c.upper;
                        break;
                    default:
                        break;
                    }
                }
                shown += pass;
                const QRgb p = image.pixel(x, y);
                // Grey style: failing pixels turn grey with their luminosity, passing stay.
                if (pass)
                    ASSERT_EQ(p, qRgb(200, 60, 60)) << x << "," << y;
                else
                    ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
            }
        EXPECT_EQ(got.shown, shown);
        EXPECT_EQ(got.scanned(), scanned);
    }
}

TEST_F(RampView, HueFilterGreyAndLuminosityBand) {
    // Left half grey, right half pure red (hue 0).
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            image.setPixel(x, y, x < 75 ? qRgb(128, 128, 128) : qRgb(255, 0, 0));
    const QImage original = image;
    FilterSettings s;
    s.FilterState = FilterEqual;
    s.FilterByHue = true;
    s.FilterSample = 0;
    s.FilterStyle = kFilterHighlightStyle;
    s.OpaqueHighlight = true;
    s.HighlightColour = Rgb{0, 0, 255};
    FilterCounts got = ApplyFilterPass(image, view, s);
    // The grey pixels have hue 0 too, but no saturation: always hidden.
    EXPECT_EQ(got.shown, (kSide - 75) * (kSide - kRuler));
    EXPECT_EQ(got.scanned(), (kSide - kRuler) * (kSide - kRuler));
    // Passing: the highlight colour, through the program's HSL scales (which truncate).
    const Hsl blue = RgbToHsl(0, 0, 255);
    const auto painted = HslToRgb(blue.hue, blue.saturation, blue.luminosity);
    EXPECT_EQ(image.pixel(100, 100), qRgb(painted.red, painted.green, painted.blue));
    EXPECT_EQ(image.pixel(40, 100), qRgb(128, 128, 128)); // hidden: left alone

    image = original;
    s.LuminosityFilterOn = true;
    s.LuminosityLow = 0;
    s.LuminosityHigh = 240;
    got = ApplyFilterPass(image, view, s);
    EXPECT_EQ(got.hidden, 0);
    s.LuminosityLow = 121; // red and this grey both have luminosity 120
    image = original;
    got = ApplyFilterPass(image, view, s);
    EXPECT_EQ(got.shown, 0);
}

TEST_F(RampView, PluginValuesDecideAndNoneHides) {
    struct RedOnly : PixelPlugin {
        std::optional<long long> value(const Rgb& c) const override {
            if (c.red == 255) return 7;
            return std::nullopt;
        }
    } plugin;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            image.setPixel(x, y, x < 75 ? qRgb(0, 255, 0) : qRgb(255, 0, 0));
    FilterSettings s;
    s.FilterState = FilterEqual;
    s.FilterSample = 7;
    const FilterCounts got = ApplyFilterPass(image, view, s, &plugin);
    EXPECT_EQ(got.shown, (kSide - 75) * (kSide - kRuler));
    EXPECT_EQ(got.hidden, (75 - kRuler) * (kSide - kRuler));
}

TEST(ReliefContrast, NeverDividesByZeroOrTurnsNegative) {
    struct Case {
        long long M, T, v;
        double k;
    };
    const Case cases[] = {
        {100, 0, 0, 1.0},                         // T = 0: no depth scale
        {100, 10, 5, 1.0},                        // T > 0
        {50, 60, 70, 1.6},                        // M < T: the override is skipped, 80/M
        {40, 0, 20, 2.0},                         // maximum 40 doubles
        {0, 0, 0, 1.0},                           // M = T
        {-10, -20, -15, 1.8}, {-10, -20, 5, 1.0}, // M <= 0
        {60, 10, 150, 1.6},                       // beyond the maximum: 80/(M - T), not 80/M
    };
    for (const Case& c : cases) {
        const double k = ReliefContrast(c.M, c.T, c.v);
        EXPECT_TRUE(std::isfinite(k) && k > 0) << c.M << " " << c.T << " " << c.v;
        EXPECT_NEAR(k, c.k, 1e-9) << c.M << " " << c.T << " " << c.v;
    }
    EXPECT_EQ(ReliefShade(0), 0);
    EXPECT_EQ(ReliefShade(1), 4);
    EXPECT_EQ(ReliefShade(25), 25);
    EXPECT_EQ(ReliefShade(-25), 25);
}

TEST_F(RampView, ReliefLightsTheRampFromEachSun) {
    // The ramp rises to the east by 1 a pixel: a sun in the west lights it, one in the east
    // leaves it in shade, north and south see it flat.
    enum Look { Darker, Flat, Lighter };
    struct Case {
        int sun;
        Look look;
    };
    const Case cases[] = {{11, Lighter}, {12, Flat}, {13, Darker},  {14, Darker},
                          {15, Darker},  {16, Flat}, {17, Lighter}, {18, Lighter}};
    const int x = 50, y = 40; // inside tile R1C1
    const long long v = 100 + (x - kRuler);
    for (const int colouring : {int(ReliefFalseColour), int(ReliefSingleColour)})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "colouring " << colouring << " sun " << c.sun);
            image.fill(qRgb(1, 2, 3));
            ReliefSettings s;
            s.ReliefColouring = colouring;
            s.Single = Hsl{100, 200, 120};
            s.SunPosition = c.sun;
            // Row 1: y 16-74 over x 16-134; row 2: only its first tile (no data, but cached).
            EXPECT_EQ(DrawReliefPass(image, view, s), 59 * 119 + 60 * 59);
            const int hue =
                colouring == ReliefFalseColour ? FalseColorHue(kMaximum, kThreshold, v) : 100;
            const int sat = colouring == ReliefFalseColour ? 130 : 200;
            const int base = colouring == ReliefFalseColour ? 60 : 120;
            const Rgb flat = HslToRgb(hue, sat, base);
            const QRgb p = image.pixel(x, y);
            const int lum = RgbToHsl(qRed(p), qGreen(p), qBlue(p)).luminosity;
            const int baseLum = RgbToHsl(flat.red, flat.green, flat.blue).luminosity;
            switch (c.look) {
            case Flat:
                EXPECT_EQ(p, qRgb(flat.red, flat.green, flat.blue));
                break;
            case Lighter:
                EXPECT_GT(lum, baseLum);
                break;
            case Darker:
                EXPECT_LT(lum, baseLum);
                break;
            }
        }
    // Pixels over the uncached tile keep their picture.
    EXPECT_EQ(image.pixel(100, 100), qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(15, 40), qRgb(1, 2, 3)); // the ruler's edge is not painted
}

TEST_F(RampView, ReliefAtTheRightEdgeReadsNoPixelOutsideAndSeesNoCliff) {
    // With the sun in the west the neighbour of the last column lies beyond the window and on no
    // cached tile: it counts as level, so the last column is flat, not lit by a false cliff.
    ReliefSettings s;
    s.SunPosition = 18;
    image.fill(qRgb(1, 2, 3));
    DrawReliefPass(image, view, s);
    const long long v = 100 + (kSide - 1 - kRuler);
    const Rgb flat = HslToRgb(FalseColorHue(kMaximum, kThreshold, v), 130, 60);
    EXPECT_EQ(image.pixel(kSide - 1, 40), qRgb(flat.red, flat.green, flat.blue));
}


// Views of 3 x 3 tiles whose samples cover each sample width, byte order and the range a width
// can hold (cliffs beyond the shade table, values beyond 16 bits), with one tile not cached and
// a client that ends inside the last tiles.
struct ReliefData {
    const char* name;
    int bits;
    bool lowByteFirst, noWaterDem;
    long long threshold, maximum;
    long long low, high; // sample range
};
const ReliefData kReliefData[] = {
    {"16-bit terrain", 16, true, true, 50, 3000, 0, 3200},
    {"16-bit big-endian, sea", 16, false, false, -400, 2500, -600, 2600},
    {"16-bit full range", 16, true, false, -32768, 32767, -32768, 32767},
    {"16-bit small maximum", 16, true, false, 0, 60, -20, 70},
    {"8-bit", 8, true, false, 0, 255, 0, 255},
    {"24-bit", 24, true, false, 0, 200, 0, 255},
    {"32-bit wide", 32, true, false, -100000, 900000, -200000, 1000000},
    {"unknown width", 12, true, false, 0, 100, 0, 100},
};

struct ReliefView {
    DataTileStore store;
    ColorCodingSet coding;
    ValueView view;
    QImage picture{kRuler + 2 * kTileSide + 37, kRuler + 2 * kTileSide + 23, QImage::Format_RGB32};

    explicit ReliefView(const ReliefData& d) {
        coding.mask = true;
        coding.noWaterDem = d.noWaterDem;
        coding.lowByteFirst = d.lowByteFirst;
        std::mt19937 random(unsigned(d.bits * 7 + d.high));
        std::uniform_int_distribution<long long> value(d.low, d.high);
        std::uniform_int_distribution<int> step(-3, 3), jump(0, 40);
        const int bytes = d.bits == 12 ? 2 : d.bits / 8;
        const QString header = QStringLiteral("%1\t3600\t%2\t%3").arg(d.bits).arg(d.threshold).arg(d.maximum);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) {
                if (r == 2 && c == 3) continue; // not cached
                QByteArray s(kTileSamples * bytes, '\0');
                long long v = value(random);
                for (int i = 0; i < kTileSamples; ++i) {
                    // Mostly gentle slopes, now and then a cliff anywhere in the range.
                    v = jump(random) == 0 ? value(random) : std::clamp(v + step(random), d.low, d.high);
                    for (int b = 0; b < bytes; ++b) {
                        const int shift = d.lowByteFirst ? 8 * b : 8 * (bytes - 1 - b);
                        s[i * bytes + b] = char((v >> shift) & 0xFF);
                    }
                }
                store.store(QStringLiteral("MAPL1R%1C%2").arg(r).arg(c), header, s);
            }
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x % 251, y % 241, (x * y) % 239));
        view.coding = &coding;
        view.dataTiles = &store;
        view.geometry = ViewGeometry{picture.width() - 1, picture.height() - 1, 1, 1};
    }
};

DyeColours SomeDye(const QImage& picture) {
    DyeColours dye;
    dye.width = picture.width();
    dye.height = picture.height();
    dye.colours.resize(size_t(dye.width) * size_t(dye.height));
    dye.known.resize(dye.colours.size());
    for (size_t i = 0; i < dye.colours.size(); ++i) {
        dye.colours[i] = Hsl{int(i % 160), int(i * 7 % 241), int(i * 13 % 241)};
        dye.known[i] = i % 11 != 0;
    }
    return dye;
}

TEST(ReliefPass, GivesThePixelsOfThePerPixelWay) {
    for (const ReliefData& d : kReliefData) {
        const ReliefView v(d);
        const DyeColours dye = SomeDye(v.picture);
        for (const int colouring : {int(ReliefFalseColour), int(ReliefSingleColour),
                                    int(ReliefTrueColour)})
            for (int sun = kSunNorthWest - 1; sun <= kSunWest; ++sun) {
                SCOPED_TRACE(testing::Message() << d.name << ", colouring " << colouring
                                                << ", sun " << sun);
                ReliefSettings s;
                s.ReliefColouring = colouring;
                s.Single = sun % 2 ? Hsl{40, 180, 120} : Hsl{200, 0, 30};
                s.SunPosition = sun;
                QImage fast = v.picture, plain = v.picture;
                const long long painted = DrawReliefPass(fast, v.view, s, &dye);
                EXPECT_EQ(painted, kvtest::PerPixelReliefPass(plain, v.view, s, &dye));
                EXPECT_GT(painted, 0);
                ASSERT_EQ(fast, plain);
            }
    }
}

// The window keeps one memo while the relief shows and starts a new one when it is switched on
// again: one memo carried through passes over every kind of data set (its tables made, grown
// and given up as base colours change), whole and over bands along each edge of the picture
// (odd widths of tile spans), gives the pixels of the per-pixel way every time.
TEST(ReliefPass, OneMemoThroughManyPassesGivesThePerPixelWay) {
    ReliefMemo memo;
    const Hsl singles[] = {Hsl{40, 180, 120}, Hsl{200, 0, 30}, Hsl{239, 240, 230}};
    for (const ReliefData& d : kReliefData) {
        const ReliefView v(d);
        const int w = v.picture.width(), h = v.picture.height();
        const QRect bands[] = {QRect(), QRect(0, h - kTileSide - 1, w, kTileSide + 1),
                               QRect(0, 0, w, kRuler + kTileSide + 1),
                               QRect(w - kTileSide - 1, 0, kTileSide + 1, h),
                               QRect(0, 0, kRuler + kTileSide + 1, h), QRect(77, 33, 61, 59)};
        for (const int colouring : {int(ReliefFalseColour), int(ReliefSingleColour)})
            for (const Hsl& single : singles)
                for (const int sun : {kSunNorthWest, 13, 16, kSunWest}) {
                    SCOPED_TRACE(testing::Message() << d.name << ", colouring " << colouring
                                                    << ", single hue " << single.hue << ", sun "
                                                    << sun);
                    ReliefSettings s;
                    s.ReliefColouring = colouring;
                    s.Single = single;
                    s.SunPosition = sun;
                    QImage whole = v.picture;
                    kvtest::PerPixelReliefPass(whole, v.view, s);
                    for (const QRect& band : bands) {
                        QImage fast = v.picture;
                        DrawReliefPass(fast, v.view, s, nullptr, band, &memo);
                        QImage expected = v.picture;
                        const QRect box = band.isNull() ? expected.rect() : band;
                        for (int y = box.top(); y <= box.bottom(); ++y)
                            for (int x = box.left(); x <= box.right(); ++x)
                                expected.setPixel(x, y, whole.pixel(x, y));
                        ASSERT_EQ(fast, expected) << band.x() << "," << band.y() << " "
                                                  << band.width() << "x" << band.height();
                    }
                }
    }
}

// What the window does on a scroll: the whole pass over a picture is the same as passes over
// parts of it, in any order, the parts overlapping or not.
TEST(ReliefPass, PassesOverPartsGiveTheWholePass) {
    const ReliefView v(kReliefData[0]);
    const QRect parts[][3] = {
        {QRect(0, 0, 400, 75), QRect(0, 75, 400, 60), QRect(0, 135, 400, 100)},
        {QRect(0, 0, 16, 400), QRect(100, 0, 300, 400), QRect(10, 0, 95, 400)},
        {QRect(50, 50, 1, 1), QRect(0, 0, 400, 51), QRect(0, 50, 400, 400)},
    };
    for (int sun = kSunNorthWest; sun <= kSunWest; ++sun)
        for (const auto& p : parts) {
            ReliefSettings s;
            s.SunPosition = sun;
            QImage whole = v.picture, pieces = v.picture;
            const long long painted = DrawReliefPass(whole, v.view, s);
            long long inParts = 0;
            for (const QRect& r : p)
                inParts += DrawReliefPass(pieces, v.view, s, nullptr, r);
            EXPECT_GE(inParts, painted) << sun;
            ASSERT_EQ(pieces, whole) << sun;
        }
}

TEST_F(RampView, FilterOverPartsGivesTheWholePassAndItsOutcomes) {
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            image.setPixel(x, y, qRgb((x * 5) % 256, (y * 3) % 256, 90));
    const QImage original = image;
    FilterSettings s;
    s.FilterState = FilterBetween;
    s.FilterLower = 20, s.FilterUpper = 120;
    QImage whole = original;
    const FilterCounts all = ApplyFilterPass(whole, view, s);
    QImage outcomes(image.size(), QImage::Format_Grayscale8);
    outcomes.fill(0);
    FilterCounts sum;
    for (const QRect& r : {QRect(0, 0, kSide, 40), QRect(0, 40, 70, 200), QRect(70, 40, 200, 200)}) {
        const FilterCounts c = ApplyFilterPass(image, view, s, nullptr, r, &outcomes);
        sum.shown += c.shown, sum.hidden += c.hidden;
    }
    EXPECT_EQ(image, whole);
    EXPECT_EQ(sum.shown, all.shown);
    EXPECT_EQ(sum.hidden, all.hidden);
    const FilterCounts held = CountFilterOutcomes(outcomes, outcomes.rect());
    EXPECT_EQ(held.shown, all.shown);
    EXPECT_EQ(held.hidden, all.hidden);
    long long shown = 0, hidden = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint8_t o = outcomes.constScanLine(y)[x];
            shown += o == FilterShownPixel, hidden += o == FilterHiddenPixel;
            // A hidden pixel turned grey; one shown kept its colour.
            if (o == FilterShownPixel) {
                EXPECT_EQ(whole.pixel(x, y), original.pixel(x, y));
            }
            if (x < kRuler || y < kRuler) {
                EXPECT_EQ(o, 0);
            }
        }
    EXPECT_EQ(shown, all.shown);
    EXPECT_EQ(hidden, all.hidden);
}

} // namespace
} // namespace kv
