// Measurement arithmetic: distances, completion, result texts, area and surface capacity, the
// pixel-area estimate and the profile samples of a segment.
#include "fieldtools/Measure.h"
#include "fieldtools/ProfileLine.h"
#include "geo/GeoFixtures.h"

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

MarkerStore Closed(std::vector<std::array<long long, 2>> pts) {
    pts.push_back(pts.front());
    return Store(pts);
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

TEST(Distance, GeodesicOnTheEllipsoidAndPixels) {
    kv::MeasureContext c = Ground(1.0);
    // One degree of longitude at the equator: the equator's radius times pi/180 (a sphere of
    // 6372.795 km would give 111.23 km).
    EXPECT_NEAR(kv::SegmentLength(c, Geo("N0", "0", "0", "E10", "0", "0"),
                                  Geo("N0", "0", "0", "E11", "0", "0")),
                kv::kEllipsoidA * kPi / 180 / 1000, 1e-6);
    // Across the equator and the prime meridian: signs from the hemisphere letters. One degree
    // of the meridian at the equator is 110.574 km (the sphere read it 0.6 % long).
    EXPECT_NEAR(kv::SegmentLength(c, Geo("S0", "30", "0", "W0", "0", "0"),
                                  Geo("N0", "30", "0", "W0", "0", "0")),
                110.574, 0.001);
    // Fractions of a second count: 0.5" of latitude is about 15 m.
    EXPECT_NEAR(kv::SegmentLength(c, Geo("N40", "0", "0", "W105", "0", "0"),
                                  Geo("N40", "0", "0.500", "W105", "0", "0")) *
                    1000,
                15.43, 0.01);
    // Two markers on one point, and antipodes: no NaN.
    EXPECT_EQ(kv::SegmentLength(c, Geo("N40", "1", "2", "W105", "3", "4"),
                                Geo("N40", "1", "2", "W105", "3", "4")),
              0.0);
    EXPECT_NEAR(kv::SegmentLength(c, Geo("N0", "0", "0", "E0", "0", "0"),
                                  Geo("N0", "0", "0", "E180", "0", "0")),
                20004.0, 15.0);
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
                {"S0", "30", "0", -0.5},    {"W105", "3", "36.9", -(105 + 3 / 60.0 + 36.9 / 3600.0)},
                {"东10", "0", "36", 10.01}, {"南1", "6", "0", -1.1},
                {"E0", "0", "0", 0.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.d);
        EXPECT_NEAR(kv::SignedDegrees(QString::fromUtf8(r.d), r.m, r.s), r.want, 1e-9);
    }
}

TEST(Completion, EachModeHasItsRule) {
    struct Row {
        kv::ToolMode mode;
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
              "Milestone: 3;    Distance: 111.3194908 km");
    EXPECT_EQ(kv::MeasureResultLine(c, kv::ModeDistance, s, 1.5, true),
              "Milestone: 3;    Distance: 112.8194908 km"); // live: the last segment and the cursor
    c.chinese = true;
    EXPECT_EQ(kv::MeasureResultLine(c, kv::ModeArea, s, 0, false),
              QString::fromUtf8("测量点: 3;    边长: 222.6389816 km"));
    EXPECT_EQ(kv::MeasureResultLine(c, kv::ModeRadius, Store({{0, 0}}), 2.5, true),
              QString::fromUtf8("测量点: 1;    半径: 2.5 km"));
    // Below a kilometre the length is given in metres.
    EXPECT_EQ(kv::MeasureResultLine(c, kv::ModeRadius, Store({{0, 0}}), 0.25, true),
              QString::fromUtf8("测量点: 1;    半径: 250 m"));
}

// A figure closed by a double click on its last corner holds the corners and a copy of the
// first: its boundary length is all four sides, the closing one too.
TEST(ResultLine, BoundaryLengthOfAClosedFigureHasEverySide) {
    const kv::MeasureContext c = Ground(1.0);
    struct Corner {
        double lat, lon;
    } corners[] = {{40.2, -105.5}, {40.2, -105.45}, {40.1, -105.45}, {40.1, -105.5}};
    MarkerStore s;
    double sides = 0.0;
    for (int i = 0; i < 4; ++i) {
        s[i] = At(i, i);
        s[i].position = kv::MarkerPosition(corners[i].lat, corners[i].lon);
        const Corner& next = corners[(i + 1) % 4];
        sides += kv::GeodesicMetres(corners[i].lat, corners[i].lon, next.lat, next.lon) / 1000;
    }
    s[4] = s[0];
    s[4].terminalCopy = true;
    for (kv::ToolMode mode : {kv::ModeArea, kv::ModeSurface}) {
        const QString line = kv::MeasureResultLine(c, mode, s, 0, false);
        ASSERT_TRUE(line.startsWith("Milestone: 5;    Boundary Length: ")) << line.toStdString();
        EXPECT_NEAR(line.section(' ', 7, 7).toDouble(), sides, 1e-6) << line.toStdString();
        EXPECT_TRUE(line.endsWith(" km"));
    }
    // Closed by a single click near the first corner: the short closing side is added too.
    s[4] = At(1, 1);
    s[4].position = kv::MarkerPosition(40.2, -105.5);
    EXPECT_NEAR(kv::ResultLength(c, kv::ModeArea, s, 0, false), sides, 1e-6);
    // A path's terminal copy adds nothing; live, the pointer's distance is added.
    s[4] = s[3];
    EXPECT_NEAR(kv::ResultLength(c, kv::ModeDistance, s, 0, false),
                sides - kv::GeodesicMetres(40.1, -105.5, 40.2, -105.5) / 1000, 1e-6);
    EXPECT_NEAR(kv::ResultLength(c, kv::ModeDistance, s, 2.0, true),
                sides - kv::GeodesicMetres(40.1, -105.5, 40.2, -105.5) / 1000 + 2.0, 1e-6);
}

TEST(Units, ReadableMetricLengthsAndAreas) {
    kv::MeasureContext c = Ground(1.0);
    struct LengthRow {
        double km;
        const char* text;
    } lengths[] = {{0.25, "250 m"}, {0.9994, "999.4 m"}, {1.0, "1 km"}, {45.77, "45.77 km"}};
    for (const LengthRow& r : lengths)
        EXPECT_EQ(kv::LengthText(c, r.km), r.text);
    c.groundScale = -1; // layer pixels, named by the map's unit as before
    EXPECT_EQ(kv::LengthText(c, 250), "250 m");
    struct AreaRow {
        double squareMetres;
        const char *number, *unit;
    } areas[] = {{5000, "5000", "m"}, {999999, "999999", "m"}, {114577200, "114.5772", "km"}};
    for (const AreaRow& r : areas) {
        QString number, unit;
        kv::AreaTexts(r.squareMetres, number, unit);
        EXPECT_EQ(number, r.number);
        EXPECT_EQ(unit, r.unit);
    }
    // A polygon and a circle of one map are given in the same unit.
    c = Ground(30.0);
    kv::AreaResult polygon, circle;
    ASSERT_EQ(kv::AreaAndCapacity(c, kv::ModeArea, Closed({{0, 0}, {400, 0}, {400, 300}, {0, 300}}),
                                  nullptr, polygon),
              0);
    MarkerStore radius = Store({{0, 0}, {300, 0}});
    radius[0].position = kv::MarkerPosition(40.1, -105.5);
    radius[1].position = kv::MarkerPosition(40.1, -105.4);
    ASSERT_EQ(kv::AreaAndCapacity(c, kv::ModeRadius, radius, nullptr, circle), 0);
    EXPECT_EQ(polygon.areaUnit, "km");
    EXPECT_EQ(polygon.area, "108"); // 400 x 300 pixels of 30 m
    EXPECT_EQ(circle.areaUnit, "km");
    const double r = kv::GeodesicMetres(40.1, -105.5, 40.1, -105.4);
    EXPECT_NEAR(circle.area.toDouble(), r * r * 3.1415926 / 1e6, 1e-6);
}

TEST(Position, MarkerTextsRoundToTheThousandthOfASecond) {
    EXPECT_EQ(kv::MarkerPosition(40.5, -105.25),
              (std::array<QString, 6>{"N40", "30", "0.000", "W105", "15", "0.000"}));
    // 59.9996" rounds up into the next minute.
    EXPECT_EQ(kv::MarkerPosition(-(10 + 59 / 60.0 + 59.9996 / 3600), 0.0),
              (std::array<QString, 6>{"S11", "0", "0.000", "E0", "0", "0.000"}));
    const auto p = kv::MarkerPosition(40.123456, -105.654321);
    EXPECT_NEAR(kv::SignedDegrees(p[0], p[1], p[2]), 40.123456, 0.0005 / 3600);
    EXPECT_NEAR(kv::SignedDegrees(p[3], p[4], p[5]), -105.654321, 0.0005 / 3600);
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

// 3" x 3" pixels from 40 12'36" N, 105 33'36" W, as the library maker writes the Colorado grid:
// a pixel is about 92.5 m tall and 70.9 m wide on the ground.
struct ColoradoPixels {
    static constexpr long long lat0 = 40 * 3600 + 12 * 60 + 36, lon0 = -(105 * 3600 + 33 * 60 + 36);
    kv::GeoReference ref = kv::test::Linear(1, 0, 0, lat0, lon0, 140, 140, lat0 - 420, lon0 + 420);
    kv::MeasureContext context(double groundLength) const {
        kv::MeasureContext c = Ground(groundLength);
        c.geo = &ref;
        c.layer = 1;
        return c;
    }
    Marker at(long long X, long long Y) const {
        kv::GeoPosition p;
        kv::LayerPixelToGeo(ref, 1, X, Y, p);
        Marker m = At(X, Y);
        m.position = kv::MarkerPosition(p.latitude.totalSeconds() / 3600,
                                        p.longitude.totalSeconds() / 3600);
        return m;
    }
};

// Metres per degree on WGS 84 by the usual cosine series (a reference apart from the code's
// radii of curvature).
double DegreeOfLatitude(double lat) {
    const double p = lat * kPi / 180;
    return 111132.92 - 559.82 * std::cos(2 * p) + 1.175 * std::cos(4 * p);
}
double DegreeOfLongitude(double lat) {
    const double p = lat * kPi / 180;
    return 111412.84 * std::cos(p) - 93.5 * std::cos(3 * p);
}

TEST(Area, PixelsThatAreNotSquareOnTheGroundAreMeasuredInBothDirections) {
    const ColoradoPixels map;
    // Group 6 gives the north-south length; a square of 140 x 140 pixels covers 420" x 420".
    const kv::MeasureContext c = map.context(92.6);
    kv::AreaResult a;
    ASSERT_EQ(kv::AreaAndCapacity(c, kv::ModeArea, Closed({{0, 0}, {140, 0}, {140, 140}, {0, 140}}),
                                  nullptr, a),
              0);
    EXPECT_EQ(a.pixels, 140 * 140);
    const double mid = (map.lat0 - 210) / 3600.0, side = 420 / 3600.0;
    const double ground = DegreeOfLatitude(mid) * side * DegreeOfLongitude(mid) * side;
    EXPECT_NEAR(a.areaValue, ground, ground * 0.001) << "one length for both axes gives "
                                                     << 19600 * 92.6 * 92.6;
    EXPECT_EQ(a.areaUnit, "km");
    EXPECT_NEAR(a.area.toDouble(), ground / 1e6, ground / 1e6 * 0.001);
    // The same without a ground length in the layer information.
    ASSERT_EQ(kv::AreaAndCapacity(map.context(0.0), kv::ModeArea,
                                  Closed({{0, 0}, {140, 0}, {140, 140}, {0, 140}}), nullptr, a),
              0);
    EXPECT_NEAR(a.areaValue, ground, ground * 0.001);
}

TEST(ProfileLine, EachStepHasItsOwnGroundLength) {
    const ColoradoPixels map;
    const kv::MeasureContext c = map.context(92.6);
    const double mid = (map.lat0 - 50) / 3600.0;
    const double tall = DegreeOfLatitude(mid) * 3 / 3600, wide = DegreeOfLongitude(mid) * 3 / 3600;
    struct Row {
        long long dx, dy;
        double metres;
    } rows[] = {{100, 0, wide}, {0, 100, tall}, {100, 100, std::hypot(wide, tall)},
                {-100, 50, std::hypot(wide, tall / 2)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dx * 1000 + r.dy);
        const double step = kv::ProfileGroundStep(c, map.at(20, 20), map.at(20 + r.dx, 20 + r.dy));
        EXPECT_NEAR(step, r.metres, r.metres * 0.002);
    }
    // In kilometres when that is the map's unit.
    kv::MeasureContext km = c;
    km.metresPerUnit = 1000;
    EXPECT_NEAR(kv::ProfileGroundStep(km, map.at(20, 20), map.at(120, 120)),
                std::hypot(wide, tall) / 1000, 0.001);
}

// The area by radius is a circle on the ground: on pixels 92.6 m tall and 70.9 m wide an
// ellipse of pixels, wider than tall.
TEST(Area, RadiusIsAGroundCircle) {
    const ColoradoPixels map;
    double rx = 0, ry = 0;
    ASSERT_TRUE(kv::RadiusInPixels(map.context(92.6), map.at(70, 70), map.at(100, 70), rx, ry));
    EXPECT_NEAR(rx, 30.0, 0.05);
    const double mid = (map.lat0 - 210) / 3600.0;
    EXPECT_NEAR(ry, 30.0 * DegreeOfLongitude(mid) / DegreeOfLatitude(mid), 0.1);
    kv::MeasureContext pixels = map.context(92.6);
    pixels.groundScale = -1;
    EXPECT_FALSE(kv::RadiusInPixels(pixels, map.at(70, 70), map.at(100, 70), rx, ry));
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
    a.areaUnit = "m";
    a.capacity = "99";
    a.rimKnown = true;
    p.mode = kv::ModeSurface;
    p.area = &a;
    lines = kv::PanelLines(c, s, p);
    EXPECT_EQ(lines[0], "Left-click to set measurement marker (maximum: 100)");
    EXPECT_EQ(lines[2], "Total Area: 1234.5 square m;   Surface Capacity: 99 cubic m3 ");
    p.mode = kv::ModeRadius;
    a.areaUnit = "km";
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
