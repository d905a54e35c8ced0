// The image filter by data-tile values against the plain per-pixel way (support/
// FilterReference.h): every sample width and byte order, data below the threshold with and
// without NO_WATER_DEM, a tile not cached, every condition and paint style, whole passes and
// passes over parts that start and end inside tiles.
#include "analysis/PixelPass.h"
#include "support/FilterReference.h"

#include <gtest/gtest.h>

#include <random>

namespace kv {
namespace {

struct Samples {
    const char* name;
    int bits;
    bool lowByteFirst, noWaterDem;
    long long threshold, low, high;
};

const Samples kSamples[] = {
    {"16-bit, no data at the threshold", 16, true, true, 50, -20, 400},
    {"16-bit big-endian, sea kept", 16, false, false, 50, -600, 2600},
    {"16-bit big-endian, no data at the threshold", 16, false, true, -7, -300, 300},
    {"16-bit full range", 16, true, false, -32768, -32768, 32767},
    {"8-bit", 8, true, false, 0, 0, 255},
    {"24-bit", 24, true, false, 0, 0, 255},
    {"32-bit", 32, true, false, 0, -200000, 1000000},
    {"unknown width", 12, true, false, 0, 0, 100},
};

// A 3 x 3 tile view from row 4, column 7, its middle right tile not cached, over a picture of
// many colours; the client reaches a part of a fourth row and column.
struct ValueFilterView {
    DataTileStore store;
    ColorCodingSet coding;
    ValueView view;
    QImage picture{kRuler + 3 * kTileSide + 23, kRuler + 3 * kTileSide + 11,
                   QImage::Format_RGB32};

    explicit ValueFilterView(const Samples& d) {
        coding.mask = true;
        coding.noWaterDem = d.noWaterDem;
        coding.lowByteFirst = d.lowByteFirst;
        std::mt19937 random(unsigned(d.bits * 31 + d.high));
        std::uniform_int_distribution<long long> value(d.low, d.high);
        const int bytes = d.bits == 12 ? 2 : d.bits / 8;
        const QString header =
            QStringLiteral("%1\t3600\t%2\t%3").arg(d.bits).arg(d.threshold).arg(d.high);
        for (int r = 4; r <= 7; ++r)
            for (int c = 7; c <= 10; ++c) {
                if (r == 5 && c == 9) continue;
                QByteArray s(kTileSamples * bytes, '\0');
                for (int i = 0; i < kTileSamples; ++i) {
                    // Runs of one value and values at the threshold, as real heights have.
                    const long long v = i % 7 == 0 ? d.threshold : value(random);
                    for (int b = 0; b < bytes; ++b) {
                        const int shift = d.lowByteFirst ? 8 * b : 8 * (bytes - 1 - b);
                        s[i * bytes + b] = char((v >> shift) & 0xFF);
                    }
                }
                store.store(QStringLiteral("MAPL2R%1C%2").arg(r).arg(c), header, s);
            }
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 7 % 256, y * 3 % 256, (x * y) % 253));
        view.coding = &coding;
        view.dataTiles = &store;
        view.geometry = ViewGeometry{picture.width() - 1, picture.height() - 1, 4, 7};
    }
    // A threshold some pixels pass and some fail: the value under a pixel of the first tile.
    long long someValue() const { return SampleAt(view, 40, 40).value; }
};

TEST(ValueFilterPass, GivesThePixelsCountsAndOutcomesOfThePerPixelWay) {
    struct Condition {
        const char* name;
        int state;
    };
    const Condition conditions[] = {{"below", FilterBelow},         {"above", FilterAbove},
                                    {"equal", FilterEqual},         {"not equal", FilterNotEqual},
                                    {"between", FilterBetween},     {"unknown state", 9}};
    struct Style {
        int style;
        bool opaque;
    };
    const Style styles[] = {{kFilterGreyStyle, false},
                            {kFilterHighlightStyle, false},
                            {kFilterHighlightStyle, true}};
    const QRect areas[] = {QRect(), QRect(0, 0, 80, 17), QRect(74, 16, 61, 130),
                           QRect(16, 70, 500, 61), QRect(15, 15, 1, 1)};
    for (const Samples& d : kSamples) {
        const ValueFilterView v(d);
        // A threshold inside the values, and ones beyond what the samples can hold either way.
        for (const long long t : {v.someValue(), d.high + 70000, d.low - 70000})
        for (const Condition& c : conditions)
            for (const Style& st : styles)
                for (const QRect& area : areas) {
                    SCOPED_TRACE(testing::Message()
                                 << d.name << ", t " << t << ", " << c.name << ", style " << st.style
                                 << (st.opaque ? " opaque" : "") << ", area " << area.x() << ","
                                 << area.y() << " " << area.width() << "x" << area.height());
                    FilterSettings s;
                    s.FilterState = c.state;
                    s.FilterByHue = false;
                    s.FilterSample = t;
                    s.FilterLower = t - (d.high - d.low) / 4, s.FilterUpper = t + 20;
                    s.FilterStyle = st.style;
                    s.OpaqueHighlight = st.opaque;
                    s.HighlightColour = Rgb{20, 200, 90};
                    QImage fast = v.picture, plain = v.picture;
                    QImage fastOut(fast.size(), QImage::Format_Grayscale8), plainOut = fastOut;
                    fastOut.fill(0), plainOut.fill(0);
                    const FilterCounts got = ApplyFilterPass(fast, v.view, s, nullptr, area, &fastOut);
                    const FilterCounts want =
                        kvtest::PerPixelValueFilterPass(plain, v.view, s, area, &plainOut);
                    EXPECT_EQ(got.shown, want.shown);
                    EXPECT_EQ(got.hidden, want.hidden);
                    ASSERT_EQ(fast, plain);
                    ASSERT_EQ(fastOut, plainOut);
                }
        // The fixture shows both outcomes: a test that could not tell them apart proves nothing.
        const long long t = v.someValue();
        FilterSettings between;
        between.FilterState = FilterBetween;
        between.FilterByHue = false;
        between.FilterLower = t - 50, between.FilterUpper = t + 50;
        QImage p = v.picture;
        const FilterCounts n = ApplyFilterPass(p, v.view, between);
        if (d.bits != 12) {
            EXPECT_GT(n.shown, 0) << d.name;
        }
        EXPECT_GT(n.hidden, 0) << d.name;
    }
}

} // namespace
} // namespace kv

namespace kv {
namespace {

// The counts of a plane of outcomes over rectangles of every width and start, on planes with
// long runs and with stray bytes that are no outcome.
TEST(FilterOutcomes, CountsAreThoseOfEachByte) {
    std::mt19937 random(7);
    for (const int kinds : {2, 3, 4}) {
        QImage plane(83, 9, QImage::Format_Grayscale8);
        for (int y = 0; y < plane.height(); ++y)
            for (int x = 0; x < plane.width(); ++x)
                plane.scanLine(y)[x] = uint8_t(y % 3 == 0 ? 1 + x / 40 : random() % unsigned(kinds) + (kinds == 2));
        for (int left = 0; left < 12; ++left)
            for (int width = 0; width < plane.width() - left; width += 5) {
                const QRect r(left, 1, width, plane.height() - 2);
                FilterCounts want;
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x) {
                        want.shown += plane.constScanLine(y)[x] == FilterShownPixel;
                        want.hidden += plane.constScanLine(y)[x] == FilterHiddenPixel;
                    }
                const FilterCounts got = CountFilterOutcomes(plane, r);
                ASSERT_EQ(got.shown, want.shown) << kinds << " " << left << " " << width;
                ASSERT_EQ(got.hidden, want.hidden) << kinds << " " << left << " " << width;
            }
    }
}

} // namespace
} // namespace kv
