// Distances, boundary lengths and areas on libraries made from real rasters, in a geographic
// coordinate system (the Colorado grid, the Clipperton Island tile) and in a projected one (the
// Colorado grid warped by GDAL to UTM zone 13 N, which the library maker warps back), measured
// by the map window's tools and by korvane-measure.
//
// Reference: GeographicLib on WGS 84 - Geodesic::Inverse for each side, PolygonArea for the
// perimeter and the area of the figure through the same corners (Karney's algorithms; Korvane
// computes lengths by Vincenty's formula and areas pixel by pixel). Agreement within 0.5 %.
#include "MeasureTool.h"
#include "ToolFixtures.h"

#include "geo/LatLong.h"
#include "mapview/FieldTool.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"
#include "support/DemTerrain.h"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gdal.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using LatLon = std::pair<double, double>;

// A relative tolerance of 0.5 %: a 27 km reference allows 135 m either way.
constexpr double kTolerance = 0.005;

// The Colorado grid in UTM zone 13 N as a GeoTIFF, made once per test program.
QString ProjectedColorado() {
    // The temporary folder and the path are static, so the warp runs once per program. After a
    // failure made stays empty, and the next call tries again.
    static QTemporaryDir dir;
    static QString made;
    if (!made.isEmpty()) return made;
    GDALAllRegister();
    GDALDatasetH src = GDALOpen(kvtest::kColoradoDem.toUtf8().constData(), GA_ReadOnly);
    if (!src) return {};
    // GDAL's argument list is null-terminated and its API takes char**, hence the const_cast. The
    // grid is reprojected from WGS 84 geographic to UTM 13 N with bilinear resampling.
    const char* args[] = {"-s_srs", "EPSG:4326", "-t_srs", "EPSG:32613", "-r", "bilinear",
                          "-of",    "GTiff",     nullptr};
    GDALWarpAppOptions* o = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
    const QString path = dir.filePath("colorado-utm13n.tif");
    int usage = 0;
    GDALDatasetH out = GDALWarp(path.toUtf8().constData(), nullptr, 1, &src, o, &usage);
    GDALWarpAppOptionsFree(o);
    GDALClose(src);
    // A failed warp or a usage error yields an empty path, and SetUp then skips the case.
    if (!out || usage) return {};
    GDALClose(out);
    return made = path;
}

QString RasterPath(const QString& name) {
    // The warped grid is made only when the Colorado file exists; otherwise the empty path skips
    // the case.
    if (name == "colorado-utm13n") return QFile::exists(kvtest::kColoradoDem) ? ProjectedColorado() : "";
    if (name == "colorado") return kvtest::kColoradoDem;
    // Any other name, here "clipperton", means the Clipperton Island tile in the test data folder.
    return kvtest::TestData() + "/dem/N10W110.hgt";
}

struct Reference {
    double length = 0; // the sides one after the other (closed: back to the first too)
    double perimeter = 0, area = 0; // closed figures
};

Reference Geodesics(const std::vector<LatLon>& pts, bool closed) {
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    Reference r;
    // An open path of n points has n - 1 sides, and a closed one has n. The modulo joins the last
    // point back to the first: with 4 closed points the fourth side runs from pts[3] to pts[0].
    const size_t sides = closed ? pts.size() : pts.size() - 1;
    for (size_t i = 0; i < sides; ++i) {
        const LatLon &a = pts[i], &b = pts[(i + 1) % pts.size()];
        double s12 = 0;
        g.Inverse(a.first, a.second, b.first, b.second, s12);
        r.length += s12;
    }
    if (closed) {
        GeographicLib::PolygonArea polygon(g);
        for (const LatLon& p : pts)
            polygon.AddPoint(p.first, p.second);
        // Compute without reversal and with signed area fills the closed perimeter and the area.
        // The sign depends on the order of the corners, so fabs makes the area independent of
        // drawing direction.
        polygon.Compute(false, true, r.perimeter, r.area);
        r.area = std::fabs(r.area);
    }
    return r;
}

// A length as the panel gives it ("... 27.27 km", "... 512.3 m"), in metres.
double Metres(const QString& line) {
    // Takes the last two words as number and unit: "Distance: 27.27 km" gives 27270. Fewer than
    // two words, or a unit other than km or m, gives -1, which fails any tolerance check.
    const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
    if (parts.size() < 2) return -1;
    const double v = parts[parts.size() - 2].toDouble();
    return parts.back() == "km" ? v * 1000 : parts.back() == "m" ? v : -1;
}

class MeasureOnRealRasters : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        const QString raster = RasterPath(GetParam());
        if (raster.isEmpty() || !QFile::exists(raster))
            GTEST_SKIP() << "test data absent (or not warped): " << GetParam();
        // Builds a library from the raster in the temporary folder and sets library; a non-empty
        // return is the error text.
        const QString failed = kvtest::SelectDemTerrain(dir.path(), raster, &library);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        w = std::make_unique<kv::DrawDiagram>(kv::StoredMapDefinition(), nullptr, false);
        w->onSize(700, 500);
        w->onSize(700, 500);
        // The map-load timer is fired by hand, since no event loop runs. The window then goes to
        // row 1, column 1 of the layer named by the map's Geo data, which must be geo-referenced.
        w->onTimer(kv::cmd::TimerMapLoad);
        w->goTo(kv::GoToTarget{int(w->data().Geo.v(1, 0)), 1, 1});
        ASSERT_TRUE(w->geoLayer());
        w->tool<kv::PixelStudy>()->setOn(false);
    }
    // Clears every library entry and the language flag so the next case opens its library from a
    // blank state.
    void TearDown() override {
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
        kv::G().LanguageFlag = 0;
    }
    // Clicks the points, the last one a double click (the terminal marker).
    void draw(int tool, const std::vector<QPoint>& pts) {
        w->onCommand(tool);
        // Every point but the last is a click followed by the marker-click timer. The last gets
        // the up, double-click, up sequence and then the double-click timer, which ends the
        // figure.
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            w->onLButtonUp(pts[i].x(), pts[i].y());
            w->onTimer(kv::cmd::TimerMarkerClick);
        }
        const QPoint last = pts.back();
        w->onLButtonUp(last.x(), last.y());
        w->onLButtonDblClk(last.x(), last.y());
        w->onLButtonUp(last.x(), last.y());
        w->onTimer(kv::cmd::TimerMarkerDoubleClick);
    }
    std::vector<LatLon> positions(const std::vector<QPoint>& pts) const {
        std::vector<LatLon> out;
        for (const QPoint& p : pts) {
            kv::GeoPosition g;
            // Converts each window pixel through the current geo view; seconds / 3600 gives
            // degrees, so 144360 seconds is 40.1.
            kv::PixelToGeo(w->geoView(), p.x(), p.y(), g);
            out.emplace_back(g.latitude.totalSeconds() / 3600, g.longitude.totalSeconds() / 3600);
        }
        return out;
    }
    kv::FieldTool& tool() { return *w->tool<kv::FieldTool>(); }
    kvtest::ToolRun measure(const QStringList& args) {
        return kvtest::RunTool(QStringLiteral(KORVANE_MEASURE_EXE),
                               QStringList{"--json"} + args);
    }

    QTemporaryDir dir;
    QString library; // the library folder, for korvane-measure
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    std::unique_ptr<kv::DrawDiagram> w;
    // A path east, south and back west-north-west; a quadrilateral with slanted sides.
    const std::vector<QPoint> path{{30, 30}, {150, 30}, {150, 130}, {40, 100}};
    const std::vector<QPoint> figure{{30, 40}, {140, 25}, {150, 135}, {35, 120}};
};

TEST_P(MeasureOnRealRasters, TheWindowsToolsAgreeWithGeographicLib) {
    draw(kv::cmd::ToolsDistance, path);
    const Reference along = Geodesics(positions(path), false);
    // The panel's second line carries the total length; -1, -1 means no cursor position.
    const double distance = Metres(tool().panelLines(*w, -1, -1, false)[1]);
    EXPECT_NEAR(distance, along.length, along.length * kTolerance);

    draw(kv::cmd::ToolsArea, figure);
    // The double click must have closed and finished the figure before its results are read.
    ASSERT_EQ(tool().figureState(), kv::kFigureFinished);
    const Reference closed = Geodesics(positions(figure), true);
    const auto lines = tool().panelLines(*w, -1, -1, false);
    const double boundary = Metres(lines[1]);
    EXPECT_NEAR(boundary, closed.perimeter, closed.perimeter * kTolerance) << lines[1].toStdString();
    kv::AreaResult a;
    ASSERT_EQ(tool().areaResult(*w, a), 0);
    EXPECT_NEAR(a.areaValue, closed.area, closed.area * kTolerance) << lines[2].toStdString();
    // The panel's third line is built from the same area text and unit that areaResult returns.
    EXPECT_EQ(lines[2], "Total Area: " + a.area + " square " + a.areaUnit);
}

TEST_P(MeasureOnRealRasters, KorvaneMeasureAgreesWithGeographicLibAndTheWindow) {
    auto args = [&](const std::vector<LatLon>& pts) {
        QStringList a{library, "Kestrel-Terrain"};
        for (const LatLon& p : pts)
            a << QString::number(p.first, 'f', 9) + "," + QString::number(p.second, 'f', 9);
        return a;
    };
    const std::vector<LatLon> along = positions(path);
    const kvtest::ToolRun pathRun = measure(args(along));
    ASSERT_EQ(pathRun.exitCode, 0) << pathRun.err.constData();
    const QJsonObject p = QJsonDocument::fromJson(pathRun.out).object();
    EXPECT_EQ(p["figure"].toString(), "path");
    const double length = Geodesics(along, false).length;
    EXPECT_NEAR(p["distance_m"].toDouble(), length, length * kTolerance);

    const std::vector<LatLon> corners = positions(figure);
    const kvtest::ToolRun run = measure(QStringList{"--closed"} << args(corners));
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    const Reference ref = Geodesics(corners, true);
    EXPECT_EQ(o["figure"].toString(), "closed");
    EXPECT_EQ(o["points"].toInt(), 4);
    EXPECT_NEAR(o["boundary_m"].toDouble(), ref.perimeter, ref.perimeter * kTolerance);
    EXPECT_NEAR(o["area_m2"].toDouble(), ref.area, ref.area * kTolerance);

    // The same figure drawn on the window: the same pixels, the same figures.
    draw(kv::cmd::ToolsSurface, figure);
    kv::AreaResult a;
    ASSERT_EQ(tool().areaResult(*w, a), 0);
    EXPECT_EQ(o["pixels"].toDouble(), double(a.pixels));
    EXPECT_NEAR(o["area_m2"].toDouble(), a.areaValue, a.areaValue * 1e-9);
    EXPECT_EQ(o["line"].toString(), tool().panelLines(*w, -1, -1, false)[1]);
    ASSERT_TRUE(a.rimKnown);
    EXPECT_EQ(o["rim_level"].toDouble(), a.rimLevel);
    // The absolute 1e-6 keeps the check meaningful when the capacity is at or near zero.
    EXPECT_NEAR(o["capacity"].toDouble(), a.capacityValue, std::fabs(a.capacityValue) * 1e-9 + 1e-6);
    EXPECT_EQ(o["capacity_unit"].toString(), "m3");
}

INSTANTIATE_TEST_SUITE_P(Rasters, MeasureOnRealRasters,
                         ::testing::Values("colorado", "clipperton", "colorado-utm13n"),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so "colorado-utm13n" becomes "colorado_utm13n".
                             std::string s = info.param;
                             for (char& c : s)
                                 if (c == '-') c = '_';
                             return s;
                         });

// What the tool refuses, each with a message and exit status 1 (2 for a usage error).
TEST(KorvaneMeasure, RefusalsSayWhy) {
    KV_REQUIRE_SQLITE_DRIVER();
    const QString sample = kvtest::SampleLibrary();
    ASSERT_FALSE(sample.isEmpty());
    struct Row {
        QStringList args;
        QByteArray input;
        int exit;
        const char* says;
    } rows[] = {
        {{sample, "Kestrel-Terrain", "46.6,7.3"}, {}, 1, "a path needs at least 2 points"},
        {{"--closed", sample, "Kestrel-Terrain", "46.6,7.3", "46.6,7.4"},
         {},
         1,
         "a closed figure needs at least 3 points"},
        {{sample, "Kestrel-Terrain", "46.6,7.3", "91,7.4"}, {}, 1, "is no latitude/longitude"},
        {{sample, "Kestrel-Terrain", "46.6,7.3", "10,7.4"}, {}, 1, "lies outside the map"},
        {{sample, "Kestrel-Terrain"}, "46.6 7.3\nnorth\n", 1, "line 2 is not \"LAT LON\""},
        {{sample, "Nowhere", "46.6,7.3", "46.6,7.4"}, {}, 1, "Nowhere"},
        {{sample + "/absent", "Kestrel-Terrain", "46.6,7.3", "46.6,7.4"}, {}, 1, "absent"},
        {{sample, "Kestrel-Terrain", "46.6;7.3", "--wide"}, {}, 2, "unknown option --wide"},
        {{sample}, {}, 2, "a library folder and a map name are needed"},
    };
    // Every refusal must leave standard output empty and name its reason on standard error. In the
    // "--wide" row the unknown option is reported as a usage error with status 2, ahead of the
    // malformed point.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const kvtest::ToolRun run = kvtest::RunTool(QStringLiteral(KORVANE_MEASURE_EXE), r.args,
                                                r.input);
        EXPECT_EQ(run.exitCode, r.exit);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
        EXPECT_TRUE(run.err.contains(r.says)) << run.err.constData();
    }
    // Points on standard input, a closed figure by its repeated first point, in Chinese.
    const kvtest::ToolRun zh = kvtest::RunTool(
        QStringLiteral(KORVANE_MEASURE_EXE), {"--language", "zh", sample, "Kestrel-Terrain"},
        "# corners\n46.60 7.30\n46.60,7.40\n46.55 7.40\n\n46.60 7.30\n");
    ASSERT_EQ(zh.exitCode, 0) << zh.err.constData();
    const QString text = QString::fromUtf8(zh.out);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("测量点: 4;    边长: "))) << zh.out.constData();
    EXPECT_TRUE(text.contains(QString::fromUtf8("总面积: "))) << zh.out.constData();
    EXPECT_TRUE(text.contains(QString::fromUtf8(" 平方 km\n"))) << zh.out.constData();
    EXPECT_TRUE(text.contains(QString::fromUtf8("边缘水平: "))) << zh.out.constData();
}

} // namespace
