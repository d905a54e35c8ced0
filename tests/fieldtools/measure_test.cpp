// Measurement arithmetic: distances, completion, result texts, area and surface capacity, the
// pixel-area estimate and the profile samples of a segment.
#include "fieldtools/Measure.h"
#include "fieldtools/ProfileLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

using kv::Marker;
using kv::MarkerStore;

constexpr double kPi = 3.14159265358979323846;

Marker At(long long X, long long Y) {
    Marker m;
    m.X = X, m.Y = Y, m.inUse = true;
    return m;
}

Marker Geo(const char* lat, const char* latMin, const char* latSec, const char* lon,
           const char* lonMin, const char* lonSec) {
    Marker m = At(0, 0);
    m.position = {lat, latMin, latSec, lon, lonMin, lonSec};
    return m;
}

MarkerStore Store(const std::vector<std::array<long long, 2>>& pts) {
    MarkerStore s;
    for (size_t i = 0; i < pts.size(); ++i)
        s[int(i)] = At(pts[i][0], pts[i][1]);
    return s;
}

kv::MeasureContext Ground(double perPixel) {
    kv::MeasureContext c;
    c.groundScale = 1;
    c.groundLength = perPixel;
    c.capacityFactor = 1.0;
    c.lengthUnit = "m";
    c.volumeUnit = "m3";
    return c;
}

TEST(Distance, GreatCircleAndPixels) {
    kv::MeasureContext c = Ground(1.0);
    // One degree of longitude at the equator.
    EXPECT_NEAR(kv::SegmentLength(c, Geo("N0", "0", "0", "E10", "0", "0"),
                                  Geo("N0", "0", "0", "E11", "0", "0")),
                111.23, 0.01);
    // Across the equator and the prime meridian: signs from the hemisphere letters.
    EXPECT_NEAR(kv::SegmentLength(c, Geo("S0", "30", "0", "W0", "0", "0"),
                                  Geo("N0", "30", "0", "W0", "0", "0")),
                111.23, 0.01);
    // Two markers on one point, and antipodes: no NaN.
    EXPECT_EQ(kv::SegmentLength(c, Geo("N40", "1", "2", "W105", "3", "4"),
                                Geo("N40", "1", "2", "W105", "3", "4")),
              0.0);
    EXPECT_NEAR(kv::GreatCircleKm(0, 0, 0, 180), kPi * kv::kEarthRadiusKm, 1e-6);
    EXPECT_NEAR(kv::GreatCircleKm(90, 0, -90, 0), kPi * kv::kEarthRadiusKm, 1e-6);
    c.groundScale = -1;
    EXPECT_EQ(kv::SegmentLength(c, At(0, 0), At(3, 4)), 5.0);
}

TEST(Distance, SignedDegreesOfPositionTexts) {
    struct Row {
        const char *d, *m, *s;
        double want;
    } rows[] = {{"N35", "30", "0", 35.5},   {"S35", "30", "0", -35.5},
                {"S0", "30", "0", -0.5},    {"W105", "3", "36.9", -(105 + 3 / 60.0 + 36 / 3600.0)},
                {"东10", "0", "36", 10.01}, {"南1", "6", "0", -1.1},
                {"E0", "0", "0", 0.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.d);
        EXPECT_NEAR(kv::SignedDegrees(QString::fromUtf8(r.d), r.m, r.s), r.want, 1e-9);
    }
}

TEST(Completion, EachModeHasItsRule) {
    struct Row {
        int mode;
        std::vector<std::array<long long, 2>> pts;
        bool finished;
    } rows[] = {
        {kv::ModeDistance, {{0, 0}}, false},
        {kv::ModeDistance, {{0, 0}, {50, 0}}, false},
        {kv::ModeDistance, {{0, 0}, {50, 0}, {52, 1}}, true},
        {kv::ModeTrack, {{0, 0}, {50, 0}, {50, 0}}, true},
        {kv::ModeArea, {{0, 0}, {50, 0}, {50, 50}, {2, 2}}, true},
        {kv::ModeArea, {{0, 0}, {50, 0}, {50, 50}, {3, 3}}, false},
        {kv::ModeSurface, {{0, 0}, {50, 0}, {50, 50}}, false},
        {kv::ModeRadius, {{0, 0}}, true},
        {kv::ModeRadius, {{0, 0}, {9, 9}}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        EXPECT_EQ(kv::IsFinished(r.mode, Store(r.pts)), r.finished);
    }
}

TEST(ResultLine, DistanceBoundaryAndRadiusInBothLanguages) {
    kv::MeasureContext c = Ground(1.0);
    c.groundScale = -1; // the texts are the same with great-circle lengths; pixels are exact
    MarkerStore s = Store({{0, 0}, {30, 40}, {30, 40}});
    EXPECT_EQ(kv::MeasureResultLine(c, kv::ModeDistance, s, 7, false), "");
    c.groundScale = 1;
    s[0] = Geo("N0", "0", "0", "E10", "0", "0");
    s[1] = Geo("N0", "0", "0", "E11", "0", "0");
    s[2] = s[1];
    EXPECT_EQ(kv::MeasureResultLine(c, kv::ModeDistance, s, 0, false),
              "Milestone: 3;    Distance: 111.2262553 km");
    EXPECT_EQ(kv::MeasureResultLine(c, kv::ModeDistance, s, 1.5, true),
              "Milestone: 3;    Distance: 112.7262553 km"); // live: the last segment and the cursor
    c.chinese = true;
    EXPECT_EQ(kv::MeasureResultLine(c, kv::ModeArea, s, 0, false),
              QString::fromUtf8("测量点: 3;    边长: 222.4525106 km"));
    EXPECT_EQ(kv::MeasureResultLine(c, kv::ModeRadius, Store({{0, 0}}), 2.5, true),
              QString::fromUtf8("测量点: 1;    半径: 2.5 km"));
}

// Values laid out by a function over the layer, loaded within a rectangle.
class FnValues : public kv::LayerValues {
public:
    std::function<Sample(long long, long long, long long&)> f;
    long long X0 = -1000000, Y0 = -1000000, X1 = 1000000, Y1 = 1000000;
    mutable long long asked = 0;
    Sample sample(long long X, long long Y, long long& v) const override {
        ++asked;
        if (X < X0 || X > X1 || Y < Y0 || Y > Y1) return NotLoaded;
        return f(X, Y, v);
    }
    void loaded(long long& a, long long& b, long long& c, long long& d) const override {
        a = X0, b = Y0, c = X1, d = Y1;
    }
};

MarkerStore Closed(std::vector<std::array<long long, 2>> pts) {
    pts.push_back(pts.front());
    return Store(pts);
}

TEST(Area, PixelCountsOfKnownShapes) {
    struct Row {
        const char* what;
        std::vector<std::array<long long, 2>> pts;
        long long pixels;
    } rows[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100},
        {"triangle", {{0, 0}, {20, 0}, {0, 20}}, 210},
        {"bow tie (winding rule)", {{0, 0}, {20, 20}, {20, 0}, {0, 20}}, 200},
        {"doubly wound square counts once",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}},
         100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        kv::AreaResult a;
        ASSERT_EQ(kv::AreaAndCapacity(Ground(2.0), kv::ModeArea, Closed(r.pts), nullptr, a), 0);
        EXPECT_NEAR(double(a.pixels), double(r.pixels), r.pixels * 0.03);
        EXPECT_EQ(a.areaValue, double(a.pixels) * 4.0);
        EXPECT_EQ(a.area, kv::Significant(a.areaValue));
    }
    kv::AreaResult open;
    EXPECT_EQ(kv::AreaAndCapacity(Ground(1), kv::ModeArea, Store({{0, 0}, {10, 0}, {10, 10}}),
                                  nullptr, open),
              -1);
    EXPECT_EQ(kv::AreaAndCapacity(Ground(1), kv::ModeDistance, Closed({{0, 0}, {10, 0}, {10, 10}}),
                                  nullptr, open),
              -1);
}

TEST(Area, RadiusArea) {
    kv::MeasureContext c = Ground(1.0);
    c.groundScale = -1;
    kv::AreaResult a;
    EXPECT_EQ(kv::AreaAndCapacity(c, kv::ModeRadius, Store({{0, 0}}), nullptr, a), -1);
    ASSERT_EQ(kv::AreaAndCapacity(c, kv::ModeRadius, Store({{0, 0}, {30, 40}}), nullptr, a), 0);
    EXPECT_EQ(a.area, kv::Significant(25.0 * 25.0 * 4 * 3.1415926));
}

// A crater of depth h and radius R: the capacity below a rim at 0 is pi R^2 h / 3.
TEST(Capacity, ConeFlatSeaAndOffView) {
    const long long R = 200, h = 300;
    std::vector<std::array<long long, 2>> circle;
    for (int i = 0; i < 99; ++i) // and the closing copy: a full store
        circle.push_back({std::llround(R * std::cos(2 * kPi * i / 99)),
                          std::llround(R * std::sin(2 * kPi * i / 99))});
    FnValues crater;
    crater.f = [&](long long X, long long Y, long long& v) {
        const double r = std::hypot(double(X), double(Y));
        v = r >= R ? 0 : -std::llround(h * (1 - r / R));
        return kv::LayerValues::Value;
    };
    kv::AreaResult a;
    ASSERT_EQ(kv::AreaAndCapacity(Ground(1.0), kv::ModeSurface, Closed(circle), &crater, a), 0);
    EXPECT_NEAR(a.capacityValue, kPi * R * R * h / 3, kPi * R * R * h / 3 * 0.01);
    EXPECT_FALSE(a.partial());

    FnValues flat;
    flat.f = [](long long, long long, long long& v) { return v = 1200, kv::LayerValues::Value; };
    ASSERT_EQ(kv::AreaAndCapacity(Ground(1.0), kv::ModeSurface, Closed(circle), &flat, a), 0);
    EXPECT_EQ(a.capacity, "0");
    // A hill adds nothing above the rim.
    FnValues hill;
    hill.f = [](long long X, long long, long long& v) {
        return v = X > 0 ? 500 : 0, kv::LayerValues::Value;
    };
    ASSERT_EQ(kv::AreaAndCapacity(Ground(1.0), kv::ModeSurface,
                                  Closed({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}), &hill, a),
              0);
    // Rim = mean of the vertices' values, the closing copy included (two at 500, three at 0):
    // 200; 11 x 20 pixels at 0 lie below it.
    EXPECT_EQ(a.capacityValue, 200.0 * 220);

    // Sea inside: no value there, counted apart; the capacity uses the rest.
    FnValues sea = crater;
    sea.f = [&](long long X, long long Y, long long& v) {
        if (X > 0) return kv::LayerValues::NoData;
        return crater.f(X, Y, v);
    };
    ASSERT_EQ(kv::AreaAndCapacity(Ground(1.0), kv::ModeSurface, Closed(circle), &sea, a), 0);
    EXPECT_NEAR(a.capacityValue, kPi * R * R * h / 6, kPi * R * R * h / 6 * 0.02);
    EXPECT_GT(a.noData, 0);
    EXPECT_FALSE(a.partial());

    // Vertices far off the loaded view: bounded work, and the result says it is partial.
    FnValues view = flat;
    view.X0 = 0, view.Y0 = 0, view.X1 = 1919, view.Y1 = 1079;
    view.asked = 0;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(
        kv::AreaAndCapacity(
            Ground(1.0), kv::ModeSurface,
            Closed({{-400000, -300000}, {400000, -300000}, {400000, 300000}, {-400000, 300000}}),
            &view, a),
        0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(a.pixels, 800000LL * 600000LL);
    EXPECT_LE(view.asked, 1920LL * 1080 + 10);
    EXPECT_TRUE(a.partial());
    EXPECT_EQ(a.notLoaded, a.pixels - 1920LL * 1080);
}

TEST(Area, PixelAreaEstimateWithoutGroundLength) {
    kv::MeasureContext c;
    c.groundScale = -1; // pixel lengths: a pixel is 1 x 1
    EXPECT_DOUBLE_EQ(kv::EstimatePixelArea(c, Closed({{0, 0}, {40, 0}, {40, 30}, {0, 30}}), 5),
                     1.0);
    // A slanted figure: the edge nearest a diagonal.
    EXPECT_NEAR(kv::EstimatePixelArea(c, Closed({{0, 0}, {40, 40}, {80, 0}}), 4), 1.0, 1e-12);
    // Thin slivers along one axis: finite, from that axis.
    EXPECT_DOUBLE_EQ(kv::EstimatePixelArea(c, Closed({{0, 0}, {40, 1}, {80, 0}}), 4), 1.0);
    EXPECT_DOUBLE_EQ(kv::EstimatePixelArea(c, Closed({{0, 0}, {1, 40}, {0, 80}}), 4), 1.0);
    EXPECT_EQ(kv::EstimatePixelArea(c, Closed({{5, 5}, {5, 5}, {5, 5}}), 4), 0.0);
}

TEST(Panel, LinesOfEachMode) {
    kv::MeasureContext c = Ground(1.0);
    MarkerStore s;
    kv::PanelState p;
    p.mode = kv::ModeNote;
    p.referenceLayer = true;
    auto lines = kv::PanelLines(c, s, p);
    EXPECT_EQ(lines[0], "Left-click to set Note marker (maximum: 100)");
    EXPECT_EQ(lines[1], "Note marker: 0;");
    EXPECT_EQ(lines[3], "");
    c.chinese = true;
    p.mode = kv::ModeTrack;
    lines = kv::PanelLines(c, s, p);
    EXPECT_EQ(lines[0], QString::fromUtf8("点击鼠标左键-设置系列轨迹标置点 (最多: 100 点)"));
    EXPECT_EQ(lines[3], QString::fromUtf8("双点击鼠标左键设置终端标置点"));
    c.chinese = false;
    kv::AreaResult a;
    a.area = "1234.5";
    a.capacity = "99";
    a.rimKnown = true;
    p.mode = kv::ModeSurface;
    p.area = &a;
    lines = kv::PanelLines(c, s, p);
    EXPECT_EQ(lines[0], "Left-click to set measurement marker (maximum: 100)");
    EXPECT_EQ(lines[2], "Total Area: 1234.5 square m;   Surface Capacity: 99 cubic m3 ");
    p.mode = kv::ModeRadius;
    lines = kv::PanelLines(c, s, p);
    EXPECT_EQ(lines[0], "Left-click to set center and radius");
    EXPECT_EQ(lines[2], "Total Area: 1234.5 square km");
    EXPECT_EQ(lines[3], "");
}

TEST(ProfileLine, OneSamplePerStepAlongTheLongerAxis) {
    const auto px = kv::ProfilePixels({10, 10}, {20, 14});
    ASSERT_EQ(px.size(), 11u);
    EXPECT_EQ(px.front(), QPoint(10, 10));
    EXPECT_EQ(px.back(), QPoint(20, 14));
    const auto up = kv::ProfilePixels({5, 30}, {1, 26}); // equal extents: vertical axis
    ASSERT_EQ(up.size(), 5u);
    EXPECT_EQ(up[1], QPoint(4, 29));
    EXPECT_EQ(kv::ProfilePixels({0, 0}, {5000, 0}).size(), size_t(kv::kMaxProfileSamples));

    kv::ProfileReaders read;
    read.value = [](int x, int, long long& v) {
        v = x * 10;
        return x != 13; // a gap
    };
    read.place = [](int x, int y) { return QStringLiteral(" %1,%2").arg(x).arg(y); };
    const kv::ProfileFeed f = kv::SampleProfile({10, 10}, {20, 14}, read);
    ASSERT_EQ(f.samples.size(), 11u);
    EXPECT_TRUE(f.samples[0].valid);
    EXPECT_EQ(f.samples[0].value, 100);
    EXPECT_FALSE(f.samples[3].valid);
    EXPECT_EQ(f.dataMax, 200.0);
    EXPECT_EQ(f.dataMin, 100.0);
    EXPECT_EQ(f.samples[10].place, " 20,14");
    EXPECT_EQ(kv::NearestProfileSample({10, 10}, {20, 14}, {14, 30}), 4);
    EXPECT_EQ(kv::NearestProfileSample({10, 10}, {20, 14}, {99, 0}), 10);
}

} // namespace
