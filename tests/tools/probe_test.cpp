// korvane-probe on libraries made from the real elevation files: at many points its values are
// the raster's own, as GDAL's location query reads them (the cell holding the point, found
// through the raster's geotransform).
#include "MapTiles.h"
#include "Probe.h"
#include "ToolFixtures.h"
#include "ToolSession.h"
#include "support/CommaLocale.h"

#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstring>
#include <gdal.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sstream>

namespace {

// A raster read as GDAL's location query reads it.
class GdalRaster {
public:
    // GDAL drivers are registered before the open; when the open fails, ds_ stays null, the
    // geotransform stays all zeros and the size stays 0 by 0, which ok() reports.
    explicit GdalRaster(const QString& path) {
        GDALAllRegister();
        ds_ = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
        if (!ds_) return;
        // In GDAL's geotransform gt_[0] and gt_[3] are the west and north edges, gt_[1] the cell
        // width and gt_[5] the cell height, which is negative for a north-up raster; the rotation
        // terms gt_[2] and gt_[4] are not used here.
        GDALGetGeoTransform(ds_, gt_);
        w_ = GDALGetRasterXSize(ds_);
        h_ = GDALGetRasterYSize(ds_);
    }
    ~GdalRaster() {
        if (ds_) GDALClose(ds_);
    }
    bool ok() const { return ds_ != nullptr; }
    // Outer edges, degrees.
    double west() const { return gt_[0]; }
    double north() const { return gt_[3]; }
    double east() const { return gt_[0] + w_ * gt_[1]; }
    // gt_[5] is negative, so adding h rows of it moves south from the north edge.
    double south() const { return gt_[3] + h_ * gt_[5]; }
    // The cell width alone serves for both axes in the test's point placement, so the rasters used
    // must have square cells.
    double cell() const { return gt_[1]; }
    int width() const { return w_; }
    int height() const { return h_; }
    // The cell holding (lat, lon), and its value.
    std::pair<int, int> cellOf(double lat, double lon) const {
        // Flooring picks the cell holding the point: with west 10, width 0.5 and lon 11.2, (11.2 -
        // 10) / 0.5 = 2.4 gives column 2; with north 50, height -0.5 and lat 48.9, -1.1 / -0.5 =
        // 2.2 gives row 2.
        return {int(std::floor((lon - gt_[0]) / gt_[1])), int(std::floor((lat - gt_[3]) / gt_[5]))};
    }
    // Reads one cell of band 1 as a double; a failed read gives NAN.
    double value(int col, int row) const {
        double v = NAN;
        if (GDALRasterIO(GDALGetRasterBand(ds_, 1), GF_Read, col, row, 1, 1, &v, 1, 1, GDT_Float64,
                         0, 0) != CE_None)
            return NAN;
        return v;
    }

private:
    GDALDatasetH ds_ = nullptr;
    double gt_[6] = {};
    int w_ = 0, h_ = 0;
};

class ProbeOnDem : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        // The parameter is a file name under the test data's dem folder; the test is skipped, not
        // failed, when that file is absent.
        dem = kvtest::TestData() + "/dem/" + GetParam();
        if (!QFileInfo::exists(dem)) GTEST_SKIP() << "test data absent: " << dem.toStdString();
        // The library is built from the elevation file itself, so its values can be compared with
        // the raster's own.
        library = kvtest::MadeLibrary({"--dem", dem});
        ASSERT_FALSE(library.isEmpty());
    }
    kvtest::OdbcSandbox sandbox;
    QString dem, library;
};

TEST_P(ProbeOnDem, ValuesAgreeWithTheRasterAtManyPoints) {
    const GdalRaster raster(dem);
    ASSERT_TRUE(raster.ok());
    // Points spread over the raster, none on a cell edge; the highest cell; a corner cell.
    std::mt19937 random(20261213);
    // Offsets between 0.05 and 0.95 of a cell keep every point off a cell edge, where the probe
    // and cellOf could round the same place into neighbouring cells.
    std::uniform_real_distribution<double> u(0.0, 1.0), inside(0.05, 0.95);
    struct Point {
        double lat, lon;
    };
    std::vector<Point> points;
    for (int k = 0; k < 300; ++k) {
        // u stays below 1, so col and row stay below the width and height.
        const int col = int(u(random) * raster.width()), row = int(u(random) * raster.height());
        // Latitude falls as the row grows, so the point lies row + offset cells below the north
        // edge and col + offset cells east of the west edge.
        points.push_back({raster.north() - (row + inside(random)) * raster.cell(),
                          raster.west() + (col + inside(random)) * raster.cell()});
    }
    int topCol = 0, topRow = 0;
    double top = -1e9;
    // Only every third row and column is scanned, to bound the number of reads; a NAN cell never
    // compares greater, so a cell without data is never chosen, and the point is put at the chosen
    // cell's centre.
    for (int row = 0; row < raster.height(); row += 3)
        for (int col = 0; col < raster.width(); col += 3)
            if (raster.value(col, row) > top)
                top = raster.value(col, row), topCol = col, topRow = row;
    points.push_back({raster.north() - (topRow + 0.5) * raster.cell(),
                      raster.west() + (topCol + 0.5) * raster.cell()});
    // 0.3 of a cell inside the south and east edges lands in the last row and last column.
    points.push_back({raster.south() + 0.3 * raster.cell(), raster.east() - 0.3 * raster.cell()});

    // The first line is a comment the probe skips; nine decimals keep each point well inside its
    // cell.
    QByteArray input = "# lat lon\n";
    for (const Point& p : points)
        input += QByteArray::number(p.lat, 'f', 9) + ' ' + QByteArray::number(p.lon, 'f', 9) + '\n';
    const kvtest::ToolRun run =
        kvtest::RunTool(KORVANE_PROBE_EXE, {"--json", library, "Kestrel-Terrain"}, input);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The probe answers one JSON line per input point, in input order, so line i belongs to
    // points[i].
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[qsizetype(i)]).object();
        const auto [col, row] = raster.cellOf(points[i].lat, points[i].lon);
        SCOPED_TRACE(testing::Message() << "point " << i << " cell " << col << "," << row);
        EXPECT_EQ(o["layer"].toInt(), 1);
        // The probe's pixel x and y must be GDAL's column and row for the same place.
        EXPECT_EQ(o["x"].toInt(), col);
        EXPECT_EQ(o["y"].toInt(), row);
        EXPECT_EQ(o["interpretation"].toString(), "data");
        ASSERT_TRUE(o["value"].isDouble()) << o["reason"].toString().toStdString();
        // Both sides are compared as whole numbers, the raster value truncated by the int
        // conversion.
        EXPECT_EQ(o["value"].toInt(), int(raster.value(col, row)));
        EXPECT_EQ(o["text"].toString(), QString("Elevation=%1 (m)").arg(o["value"].toInt()));
        EXPECT_EQ(o["unit"].toString(), "m");
        EXPECT_EQ(o["rgb"].toArray().size(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(RealDem, ProbeOnDem,
                         ::testing::Values("SRTMGL3_40.09_-105.56_40.209999999999994_-105.44.asc",
                                           "N10W110.hgt"),
                         [](const auto& info) { return std::string(info.index ? "Hgt" : "Asc"); });

// The synthetic sample library: places with and without values, as text and as JSON.
class ProbeOnSample : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        library = kvtest::SampleLibrary();
        ASSERT_FALSE(library.isEmpty());
    }
    // The sample opened in `session` with its terrain map selected, and `tiles` opened on it.
    void openTerrain(kv::ToolSession& session, kv::MapTiles& tiles) {
        QString error;
        ASSERT_EQ(session.open(library, "en", error), 0) << error.toStdString();
        ASSERT_EQ(session.selectMap("Kestrel-Terrain", error), 0) << error.toStdString();
        ASSERT_EQ(tiles.open(error), 0) << error.toStdString();
    }
    kvtest::OdbcSandbox sandbox;
    QString library;
};

TEST_F(ProbeOnSample, ReasonsInterpretationsAndErrors) {
    struct Case {
        QStringList args;
        const char* interpretation; // nullptr: none
        bool value;
        const char* reason; // when there is no value
    };
    const Case cases[] = {
        // Land, on the terrain's referenced layer.
        {{"Kestrel-Terrain", "--pixel", "1", "500", "100"}, "data", true, nullptr},
        // Beyond the last tile of the layer, and above or left of the first.
        {{"Kestrel-Terrain", "--pixel", "1", "60000", "100"}, nullptr, false, "outside"},
        {{"Kestrel-Terrain", "--lat", "80", "--lon", "7"}, nullptr, false, "outside"},
        // The sea in the south-west corner carries no data.
        {{"Kestrel-Terrain", "--pixel", "1", "5", "1190"}, "data", false, "no data"},
        // An imported colour list and a hue breakpoint table.
        {{"Kestrel-Rainfall", "--pixel", "0", "100", "100"}, "list", true, nullptr},
        {{"Kestrel-Moisture", "--pixel", "0", "100", "100"}, "breakpoint", true, nullptr},
        // A map without colour coding.
        {{"Kestrel-Network", "--pixel", "0", "100", "100"}, nullptr, false, "no colour coding"},
    };
    // Every run here must exit with 0, even without a value: a place with no value is an answer,
    // not an error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const kvtest::ToolRun run =
            kvtest::RunTool(KORVANE_PROBE_EXE, QStringList{"--json", library} + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(run.out).object();
        ASSERT_FALSE(o.isEmpty()) << run.out.toStdString();
        // A null interpretation is expected where the place is outside the layer or the map has no
        // colour coding.
        if (c.interpretation)
            EXPECT_EQ(o["interpretation"].toString(), c.interpretation);
        else
            EXPECT_TRUE(o["interpretation"].isNull());
        EXPECT_EQ(o["value"].isDouble(), c.value) << run.out.toStdString();
        if (c.reason) {
            EXPECT_EQ(o["reason"].toString(), c.reason);
        } else {
            // The reason key is written only when there is no value.
            EXPECT_FALSE(o.contains("reason"));
        }
    }
    // The text form, in Chinese.
    const kvtest::ToolRun zh =
        kvtest::RunTool(KORVANE_PROBE_EXE, {"--language", "zh", library, "Kestrel-Terrain",
                                            "--pixel", "1", "500", "100"});
    ASSERT_EQ(zh.exitCode, 0) << zh.err.toStdString();
    const QString text = QString::fromUtf8(zh.out);
    // Tiles are 60 pixels and row and column are counted from 1: pixel x 500 is 8 * 60 + 20,
    // column 9, at 20 in the tile, and pixel y 100 is 1 * 60 + 40, row 2, at 40.
    EXPECT_TRUE(text.contains("层 1, 行 2, 列 9, 像素 20 40")) << text.toStdString();
    EXPECT_TRUE(text.contains("纬度=北46度")) << text.toStdString();
    // The value text stays in the library's own words in either language.
    EXPECT_TRUE(text.contains("Elevation=")) << text.toStdString();
    // Errors: no such map, no library, an incomplete place.
    EXPECT_EQ(kvtest::RunTool(KORVANE_PROBE_EXE, {library, "No-Such-Map", "--pixel", "0", "1", "1"})
                  .exitCode,
              1);
    // The sandbox folder is given where a library is expected, so the run fails with 1.
    EXPECT_EQ(kvtest::RunTool(KORVANE_PROBE_EXE, {sandbox.path(), "Kestrel-Terrain"}).exitCode, 1);
    // A latitude without a longitude is wrong use and gives 2, not 1.
    EXPECT_EQ(
        kvtest::RunTool(KORVANE_PROBE_EXE, {library, "Kestrel-Terrain", "--lat", "46"}).exitCode,
        2);
    // Nothing stays registered.
    EXPECT_FALSE(kvtest::OdbcSandbox::readIni("odbc.ini").contains("KVMapLib"));
    // After all the runs above, neither ini file may still name the library's data source.
    EXPECT_FALSE(kvtest::OdbcSandbox::readIni("user.ini").contains("KVMapLib"));
}

// Places that are no place on the earth are refused as such, and a line that is no point gets
// its own answer while the others are answered.
TEST_F(ProbeOnSample, ImpossiblePlacesAndBadLinesGetTheirOwnAnswers) {
    // A land point of the terrain, as the probe itself names it.
    const kvtest::ToolRun land = kvtest::RunTool(
        KORVANE_PROBE_EXE, {"--json", library, "Kestrel-Terrain", "--pixel", "1", "500", "100"});
    ASSERT_EQ(land.exitCode, 0) << land.err.toStdString();
    const QJsonObject l = QJsonDocument::fromJson(land.out).object();
    ASSERT_TRUE(l["value"].isDouble());
    // The land point's own latitude and longitude, seven decimals, are reused below so two input
    // lines land on that pixel.
    const QByteArray lat = QByteArray::number(l["lat"].toDouble(), 'f', 7);
    const QByteArray lon = QByteArray::number(l["lon"].toDouble(), 'f', 7);

    // 91 and -90.5 are out of the latitude range, and 1e308 is finite but no latitude; each run
    // exits with 2 yet still writes its JSON answer, with the given latitude echoed back.
    for (const char* given : {"91", "-90.5", "1e308"}) {
        SCOPED_TRACE(given);
        const kvtest::ToolRun run =
            kvtest::RunTool(KORVANE_PROBE_EXE,
                            {"--json", library, "Kestrel-Terrain", "--lat", given, "--lon", "7"});
        EXPECT_EQ(run.exitCode, 2);
        const QJsonObject o = QJsonDocument::fromJson(run.out).object();
        EXPECT_EQ(o["reason"].toString(), "impossible position") << run.out.toStdString();
        EXPECT_TRUE(o["value"].isNull());
        EXPECT_EQ(o["position"].toString(), "");
        EXPECT_EQ(o["lat"].toDouble(), std::strtod(given, nullptr));
    }
    const kvtest::ToolRun east = kvtest::RunTool(
        KORVANE_PROBE_EXE, {"--json", library, "Kestrel-Terrain", "--lat", "46", "--lon", "181"});
    EXPECT_EQ(QJsonDocument::fromJson(east.out).object()["reason"].toString(),
              "impossible position");

    const QByteArray input =
        "# lat lon\n" + lat + " " + lon + "\nnot a point\n91 7\n" + lat + "," + lon + "\n";
    const kvtest::ToolRun run =
        kvtest::RunTool(KORVANE_PROBE_EXE, {"--json", library, "Kestrel-Terrain"}, input);
    // One bad line is enough for exit status 2, while every other line is still answered.
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    // Answers 0 and 3 are the land point given with a space and with a comma, and both must match
    // the single probe.
    for (int i : {0, 3}) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
        EXPECT_EQ(o["value"], l["value"]) << lines[i].toStdString();
        EXPECT_EQ(o["x"], l["x"]);
    }
    const QJsonObject bad = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(bad["line"].toInt(), 3);
    EXPECT_EQ(bad["input"].toString(), "not a point");
    EXPECT_EQ(bad["error"].toString(), "not LAT LON");
    EXPECT_EQ(QJsonDocument::fromJson(lines[2]).object()["reason"].toString(),
              "impossible position");

    // The text form, in both languages.
    const kvtest::ToolRun en =
        kvtest::RunTool(KORVANE_PROBE_EXE, {"--language", "en", library, "Kestrel-Terrain"}, input);
    EXPECT_EQ(en.exitCode, 2);
    EXPECT_TRUE(en.out.contains("line 3: not a point\n  not a point: a line holds \"LAT LON\" in "
                                "decimal degrees\n"))
        << en.out.toStdString();
    EXPECT_TRUE(en.out.contains("lat 91.000000, lon 7.000000\n  no value: no place on the earth: "
                                "latitudes run from -90 to 90 degrees, longitudes from -180 to "
                                "180\n"))
        << en.out.toStdString();
    const kvtest::ToolRun zh =
        kvtest::RunTool(KORVANE_PROBE_EXE, {"--language", "zh", library, "Kestrel-Terrain"}, input);
    EXPECT_TRUE(QString::fromUtf8(zh.out).contains(QString::fromUtf8(
        "第 3 行: not a point\n  不是一个点: 每行应为十进制度数的 \"纬度 经度\"\n")))
        << zh.out.toStdString();
    // Only the two land lines carry a value text.
    EXPECT_EQ(zh.out.count("Elevation="), 2);
}

TEST_F(ProbeOnSample, EveryNeededTileIsLoadedOnce) {
    // Any message recorded while probing is reported as a failure at the end of the test.
    kv::MessageRecorder messages;
    kv::G().reset();
    // The working directory is restored after the inner scope, once the session and tiles are
    // destroyed, so later tests start where this one did.
    const QString previous = QDir::currentPath();
    {
        kv::ToolSession session;
        kv::MapTiles tiles;
        ASSERT_NO_FATAL_FAILURE(openTerrain(session, tiles));
        // 3000 places on three tiles of layer 1, given in mixed order.
        std::vector<kv::ProbeQuery> queries;
        for (int k = 0; k < 3000; ++k) {
            kv::ProbeQuery q;
            q.byPosition = false;
            q.layer = 1;
            // k % 3 switches tile at each query: x runs over 120–179, 180–239 and 240–299 (columns
            // 3, 4 and 5) and y over 240–299 (row 5), so the three tiles are asked in turn, never
            // in blocks.
            const int tile = k % 3;
            q.x = 60 * (2 + tile) + k % 60;
            q.y = 60 * 4 + (k / 60) % 60;
            queries.push_back(q);
        }
        const auto results = kv::Probe(tiles, queries);
        ASSERT_EQ(results.size(), queries.size());
        // One statement for the picture tile and one for its colour-coding tile, per tile.
        EXPECT_EQ(tiles.statements(), 3 * 2);
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].row, 5);
            EXPECT_EQ(results[i].column, 3 + int(i % 3));
            // Each query lies inside the layer, so the only allowed answer without a value is no
            // data.
            EXPECT_TRUE(results[i].hasValue || results[i].reason == kv::ProbeReason::NoData);
        }
    }
    QDir::setCurrent(previous);
    EXPECT_FALSE(kvtest::OdbcSandbox::readIni("odbc.ini").contains("KVMapLib"));
    for (const auto& m : messages.messages)
        ADD_FAILURE() << m.first.toStdString() << ": " << m.second.toStdString();
}

// Places on one pixel share one study: each answer is the one the place gets when it is asked
// alone, whatever the others (pixels and latitudes/longitudes, several tiles and layers, places
// outside).
TEST_F(ProbeOnSample, PlacesOnOnePixelAreAnsweredAsEachAlone) {
    kv::MessageRecorder messages;
    kv::G().reset();
    const QString previous = QDir::currentPath();
    {
        kv::ToolSession session;
        kv::MapTiles tiles;
        ASSERT_NO_FATAL_FAILURE(openTerrain(session, tiles));
        std::vector<kv::ProbeQuery> queries;
        for (int k = 0; k < 240; ++k) {
            kv::ProbeQuery q;
            q.byPosition = false;
            // Every eleventh query asks layer 2, so two layers are mixed.
            q.layer = k % 11 == 0 ? 2 : 1;
            // x takes 478 to 482, plus 0, 60 or 120, so the pixels straddle the tile edges at 480,
            // 540 and 600; e.g. k = 2 gives 478 + 2 + 120 = 600; y takes 100, 105, 110 or 115.
            q.x = 478 + k % 5 + (k % 3) * 60; // pixels on both sides of tile edges, repeated
            q.y = 100 + (k / 5) % 4 * 5;
            // y 1195 is in the sea without data and 1205 lies beyond the layer; with the next
            // line, k = 0 gets x -1, y 1195 and layer 2.
            if (k % 13 == 0) q.y = 1195 + k % 2 * 10; // the sea without data, and beyond
            if (k % 17 == 0) q.x = -1 - k;
            queries.push_back(q);
        }
        // Latitudes/longitudes on the same pixels, a little off their centres.
        const auto named =
            kv::Probe(tiles, std::vector<kv::ProbeQuery>(queries.begin(), queries.begin() + 40));
        for (size_t k = 0; k < named.size(); ++k) {
            if (!named[k].hasPosition || named[k].layer != 1) continue;
            kv::ProbeQuery q;
            q.lat = named[k].lat + 1e-7 * double(k % 3);
            q.lon = named[k].lon - 1e-7 * double(k % 2);
            // Each earlier insert shifts the later positions by one, so the latitude/longitude
            // queries end up spread between the pixel queries.
            queries.insert(queries.begin() + qsizetype(k * 3), q);
        }
        const auto together = kv::Probe(tiles, queries);
        ASSERT_EQ(together.size(), queries.size());
        int values = 0;
        for (size_t i = 0; i < queries.size(); ++i) {
            // Each query asked alone is the reference: JSON and text from the batch must equal it
            // exactly.
            const auto alone = kv::Probe(tiles, {queries[i]});
            EXPECT_EQ(kv::ProbeJson(together[i]), kv::ProbeJson(alone[0])) << i;
            EXPECT_EQ(kv::ProbeText(together[i]), kv::ProbeText(alone[0])) << i;
            values += together[i].hasValue;
        }
        EXPECT_GT(values, 20); // land, not only sea and outside
    }
    QDir::setCurrent(previous);
    for (const auto& m : messages.messages)
        ADD_FAILURE() << m.first.toStdString() << ": " << m.second.toStdString();
}

} // namespace

namespace {

// The JSON object as QJsonDocument writes it: what the probe's own writer must give, byte for
// byte.
QByteArray QtJson(const kv::ProbeResult& r) {
    QJsonObject o;
    // Whole numbers are given to QJsonValue as doubles, the form in which it holds every number;
    // an unknown one becomes null.
    auto intOrNull = [&](bool known, long long v) {
        return known ? QJsonValue(double(v)) : QJsonValue(QJsonValue::Null);
    };
    o["layer"] = intOrNull(r.located, r.layer);
    o["row"] = intOrNull(r.located, r.row);
    o["column"] = intOrNull(r.located, r.column);
    o["x"] = intOrNull(r.located, r.x);
    o["y"] = intOrNull(r.located, r.y);
    o["tile_x"] = intOrNull(r.located, r.tileX);
    o["tile_y"] = intOrNull(r.located, r.tileY);
    o["lat"] = r.hasPosition ? QJsonValue(r.lat) : QJsonValue(QJsonValue::Null);
    o["lon"] = r.hasPosition ? QJsonValue(r.lon) : QJsonValue(QJsonValue::Null);
    // The position text is written even when empty.
    o["position"] = r.position;
    o["value"] = intOrNull(r.hasValue, r.value);
    o["text"] = r.text;
    o["unit"] = r.unit;
    o["rgb"] = r.hasColour ? QJsonValue(QJsonArray{r.rgb.red, r.rgb.green, r.rgb.blue})
                           : QJsonValue(QJsonValue::Null);
    o["hsl"] = r.hasColour ? QJsonValue(QJsonArray{r.hsl.hue, r.hsl.saturation, r.hsl.luminosity})
                           : QJsonValue(QJsonValue::Null);
    o["interpretation"] =
        r.interpretation == kv::Interpretation::None
            ? QJsonValue(QJsonValue::Null)
            : QJsonValue(QString::fromLatin1(kv::InterpretationWord(r.interpretation)));
    // The reason is added only for an answer without value, as the earlier probe runs expect.
    if (!r.hasValue) o["reason"] = QString::fromLatin1(kv::ReasonWord(r.reason));
    // QJsonObject keeps its keys sorted, and Compact leaves out every space and line break, so the
    // probe's writer must give the keys in that order without spacing.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TEST(ProbeJson, WritesWhatQtsJsonWriterWrites) {
    std::mt19937 random(33);
    std::uniform_int_distribution<int> coin(0, 1), small(-5, 300), kind(0, 7);
    std::uniform_real_distribution<double> degrees(-180, 180);
    // The texts hold non-ASCII text, a quote and a backslash, control characters and DEL, a degree
    // sign, and a surrogate pair followed by a lone low and a lone high surrogate, so every
    // escaping path of the writer is met.
    const QString texts[] = {"",
                             "Elevation=2468 (m)",
                             QString::fromUtf8("高程=12 (米)"),
                             "quote \" back \\ slash",
                             QString("tab\tnew\nline\r\x01\x1f") + QChar(0x7f),
                             QString::fromUtf8("Lat.=40°12'03\"N; Long.=105°30'00\"W"),
                             QString(QChar(0xD83D)) + QChar(0xDE00) + QChar(0xDC00) + "x" +
                                 QChar(0xD800)};
    for (int i = 0; i < 400; ++i) {
        kv::ProbeResult r;
        r.located = coin(random);
        r.layer = small(random), r.row = small(random), r.column = small(random);
        r.x = small(random) * 1000003LL, r.y = -small(random), r.tileX = small(random), r.tileY = 0;
        r.hasPosition = coin(random);
        // Whole-number doubles at and beyond 2^53 (9007199254740992), among them 2^53 + 2 and
        // 1e17, beside a small negative whole and a 16-digit one.
        const double wholes[] = {
            9007199254740992.0, -9007199254740992.0, 9007199254740994.0, 1e17, -3.0, 2.03e15};
        // Two in three latitudes are random within ±90; every third is taken from the whole
        // numbers above.
        r.lat = i % 3 ? degrees(random) / 2 : wholes[size_t(i) % std::size(wholes)];
        // Every fifth longitude is a small multiple of 1e-7, which can be zero or negative.
        r.lon = i % 5 ? degrees(random) : 1e-7 * small(random);
        r.position = texts[size_t(kind(random)) % std::size(texts)];
        r.hasColour = coin(random);
        r.rgb = kv::Rgb{small(random), 0, 255};
        r.hsl = kv::Hsl{small(random), 240, 7};
        // kind % 4 gives enumerator values 0 to 3, and the reason below takes values 0 to 7.
        r.interpretation = kv::Interpretation(kind(random) % 4);
        r.hasValue = coin(random);
        r.value = (long long)small(random) * (i % 2 ? -99991 : 1);
        r.text = texts[size_t(kind(random)) % std::size(texts)];
        r.unit = texts[size_t(i) % std::size(texts)];
        r.reason = kv::ProbeReason(kind(random));
        std::string ours;
        // Both the appending writer and ProbeJson must agree with Qt for the same result.
        kv::AppendProbeJson(r, ours);
        ASSERT_EQ(ours, QtJson(r).toStdString()) << i;
        EXPECT_EQ(kv::ProbeJson(r), QString::fromUtf8(QtJson(r)));
    }
}

// Latitudes and longitudes of every size and number of digits: the writer's own short form of a
// number must be Qt's, digit for digit.
TEST(ProbeJson, WritesNumbersAsQtsJsonWriterWrites) {
    std::mt19937_64 random(71);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-9, 9), digits(0, 17);
    kv::ProbeResult r;
    r.hasPosition = true;
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes run from 1e-9 to 1e9, positive and negative.
        const double scaled = unit(random) * std::pow(10.0, exponent(random));
        // Rounded to a number of decimals, as points are usually given, or not at all.
        const int d = digits(random);
        const double p = std::pow(10.0, d);
        // d = 17 leaves the number unrounded; otherwise it is rounded to d decimals, e.g. d = 2
        // turns 3.14159 into round(314.159) / 100 = 3.14.
        r.lat = d == 17 ? scaled : std::round(scaled * p) / p;
        // The neighbouring double in the direction of 1.0, one unit in the last place away, needs
        // the writer's full precision to be told from lat.
        r.lon = std::nextafter(r.lat, 1.0);
        std::string ours;
        kv::AppendProbeJson(r, ours);
        // Hex float shows the exact bits of a failing latitude.
        ASSERT_EQ(ours, QtJson(r).toStdString()) << std::hexfloat << r.lat;
    }
    // Values on both sides of 1e-3 and of 1e6, the inexact 0.1 and 0.30000000000000004, the
    // smallest subnormal and the largest double.
    for (double v : {1e-3, -1e-3, 0.00099999999999999, 999999.99999999, 1e6 - 0.5, 1e6 + 0.5, 0.1,
                     0.30000000000000004, 5e-324, 1.7976931348623157e308}) {
        r.lat = v;
        r.lon = -v;
        std::string ours;
        kv::AppendProbeJson(r, ours);
        EXPECT_EQ(ours, QtJson(r).toStdString()) << v;
    }
}

} // namespace

namespace {

// How the probe read its standard input before it read it in one block: line by line with
// std::getline and strtod. The block reader must answer exactly as it did.
std::vector<kv::ProbeInputLine> ReadLineByLine(const std::string& input) {
    std::vector<kv::ProbeInputLine> out;
    std::istringstream in(input);
    std::string line;
    long lineNo = 0;
    // getline splits on '\n' only, so a '\r' stays in the line.
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines and lines whose first non-blank character is '#' are skipped, yet still
        // counted in lineNo.
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        kv::ProbeInputLine l;
        l.line = lineNo;
        std::string text = line.substr(start);
        // Commas, tabs and semicolons turn into spaces, so "1,2" reads as two numbers and "40,5 7"
        // as three.
        for (char& c : text)
            if (c == ',' || c == '\t' || c == ';') c = ' ';
        kv::ProbeQuery& q = l.query;
        char* end = nullptr;
        const char* p = text.c_str();
        // strtod skips leading white space, including '\v' and '\f', and follows the C library
        // locale, which is the C locale wherever this is called before a locale change.
        q.lat = std::strtod(p, &end);
        // end equal to p means no number was read.
        bool ok = end != p;
        if (ok) {
            p = end;
            q.lon = std::strtod(p, &end);
            ok = end != p;
        }
        if (ok) {
            // After the second number only spaces and '\r' may follow: "40 7\f" is no point, since
            // '\f' is not skipped, and a third number or a '#' also refuses the line.
            while (*end == ' ' || *end == '\r')
                ++end;
            q.byPosition = true;
            // NaN and infinities are refused, and so is 1e400, which strtod turns into infinity;
            // 4e-400 underflows to a finite zero and is accepted.
            ok = *end == 0 && std::isfinite(q.lat) && std::isfinite(q.lon);
        }
        l.point = ok;
        // The text kept is the line as read, not the trimmed and separator-replaced copy, with
        // trailing '\r' removed.
        if (!ok) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            l.text = line;
        }
        out.push_back(l);
    }
    return out;
}

void ExpectSameLines(const std::string& input) {
    // PrintToString escapes control and NUL bytes, so the failing input can be read in the trace.
    SCOPED_TRACE(::testing::PrintToString(input));
    const auto expected = ReadLineByLine(input);
    const auto got = kv::ParseProbeInput(input);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].line, expected[i].line) << i;
        EXPECT_EQ(got[i].point, expected[i].point) << i;
        EXPECT_EQ(got[i].text, expected[i].text) << i;
        if (!expected[i].point) continue;
        // The same doubles, bit for bit (a negative zero too).
        EXPECT_EQ(std::memcmp(&got[i].query.lat, &expected[i].query.lat, sizeof(double)), 0)
            << i << ": " << got[i].query.lat << " " << expected[i].query.lat;
        EXPECT_EQ(std::memcmp(&got[i].query.lon, &expected[i].query.lon, sizeof(double)), 0)
            << i << ": " << got[i].query.lon << " " << expected[i].query.lon;
        // Every accepted line must be marked as a question by position.
        EXPECT_TRUE(got[i].query.byPosition);
    }
}

TEST(ProbeInput, ReadsEveryLineAsTheLineReaderDid) {
    const char* const cases[] = {
        "",
        "40.15 -105.45",
        "40.15 -105.45\n",
        "\n\n40.15 -105.45\n\n",
        "   \n\t\n\r\n\r\r\n# comment\n  # indented\n\t#x\n",
        "40.16,-105.46\r\n40.17;-105.47\n40.18\t-105.48\n  40.19   -105.49   \n",
        "40.1 -105.4 junk\nabc def\n40.1\n,40.1 -105.45\n40.15,,-105.45\n40.15 - 105.45\n",
        "nan -105.45\ninf 1\n-inf 1\n-nan 1\ninfinity 2\n1e400 1\n4e-400 1\n-1e-320 2\n",
        "0x28.2p0 -105.45\n-0x1p-2 0x10\n1e1 2e1\n1E+1 -2e-1\n1e 2\n5. .5\n-.5 -0.\n+40 +7\n",
        "-0 -0\n0 0\n00012.5000 -0007\n40.150000000000000000000001 -105.4500000000000000001\n",
        "40.15 -105.45 #c\n40.15\r-105.45\n40.15\v-105.45\n\f40 7\n40 7\f\n40\r\r7\r\r\n",
        "95 10\n40.15 -181\n-90.0000001 180.0000001\n1e308 1e308\n-1.7976931348623157e308 1\n",
        "\xe4\xb8\xad 1\n\"q\\x\" 1\n40 7\xc2\xa0\n",
        "0.1000000000000000055511151231257827 0.30000000000000004\n9007199254740993 1\n",
        "--1 2\n1-2 3\n1 2 3\n1,2,3\n1;2;\n;1 2\n1 2;\n",
    };
    for (const char* c : cases)
        ExpectSameLines(c);
    // A NUL byte ends a line's text.
    ExpectSameLines(std::string("40 7\0junk\n41 8\n\0\n", 18));
    ExpectSameLines(std::string("40\0 7\n", 6));

    // Random lines from the pieces the cases use.
    std::mt19937 random(5);
    // Three newline pieces make the random inputs hold many short lines.
    const char* const pieces[] = {"40",
                                  "-105",
                                  ".25",
                                  "1e-3",
                                  "E5",
                                  "-",
                                  "+",
                                  "0x1p",
                                  "inf",
                                  "nan",
                                  " ",
                                  "  ",
                                  "\t",
                                  ",",
                                  ";",
                                  "\r",
                                  "#",
                                  "x",
                                  "7",
                                  "0",
                                  ".",
                                  "e",
                                  "123456789012345678901234567890",
                                  "\n",
                                  "\n",
                                  "\n"};
    // Each input has up to 400 pieces.
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1), length(0, 400);
    for (int round = 0; round < 300; ++round) {
        std::string input;
        for (size_t k = length(random); k > 0; --k)
            input += pieces[piece(random)];
        ExpectSameLines(input);
    }
}

// Points on standard input have a decimal point whatever the user's locale is (a Qt program
// takes the user's locale at start): under a comma-decimal locale they are read as in the C
// locale, on both the quick and the strtod path, and a comma still separates the numbers.
TEST(ProbeInput, ReadsADecimalPointUnderACommaLocale) {
    const std::string input = "40.15 -105.45\n40.16,-105.46\n1e-1 0x1p-1\n40,5 7\n";
    // Read before the comma locale is set, so this is the C-locale answer.
    const auto inC = ReadLineByLine(input);
    kvtest::CommaLocale comma;
    // name() is empty when no comma-decimal locale can be set, and the test is then skipped.
    if (comma.name().empty()) GTEST_SKIP() << "no comma-decimal locale can be had";
    const auto got = kv::ParseProbeInput(input);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].point, inC[i].point) << i;
        EXPECT_EQ(got[i].query.lat, inC[i].query.lat) << i;
        EXPECT_EQ(got[i].query.lon, inC[i].query.lon) << i;
    }
    EXPECT_DOUBLE_EQ(got[0].query.lon, -105.45);
    // 0x1p-1 is the hex float 0.5, read by strtod rather than the quick path.
    EXPECT_DOUBLE_EQ(got[2].query.lon, 0.5);
    EXPECT_DOUBLE_EQ(got[3].query.lat, 40.0); // "40,5 7" is three numbers: no point
    EXPECT_FALSE(got[3].point);
}

} // namespace
