// A raster larger than the main layer keeps its own cells: the library maker writes the main
// layer ten times coarser and the layer below it whole, and korvane-probe at that finest layer
// answers the raster's own cell values, as GDAL reads them, at random points.
#include "ToolFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gdal.h>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr int kWidth = 1234, kHeight = 1071; // not multiples of the tile or the layer step
constexpr int16_t kNoData = -9999;

// Heights with ridges, single-cell pits far below their neighbours' average (so the raw lowest
// cell lies below the main layer's lowest average) and no-data patches.
int16_t Height(int x, int y) {
    if ((x / 90 + y / 70) % 11 == 3 && x % 5 == 0) return kNoData;
    if (x % 97 == 13 && y % 89 == 7) return int16_t(-120 - (x + y) % 40);
    return int16_t(900 + 700 * std::sin(x / 41.0) * std::cos(y / 57.0) + (x * 7 + y * 13) % 60);
}

// The synthetic raster as a GeoTIFF (Int16, geographic, no-data set).
bool WriteRaster(const QString& path) {
    GDALAllRegister();
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    GDALDatasetH ds =
        GDALCreate(gtiff, path.toUtf8().constData(), kWidth, kHeight, 1, GDT_Int16, nullptr);
    if (!ds) return false;
    double gt[6] = {-105.5, 0.0001, 0, 40.2, 0, -0.0001};
    GDALSetGeoTransform(ds, gt);
    GDALSetProjection(ds, "EPSG:4326");
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetRasterNoDataValue(band, kNoData);
    std::vector<int16_t> row(kWidth);
    bool ok = true;
    for (int y = 0; y < kHeight && ok; ++y) {
        for (int x = 0; x < kWidth; ++x)
            row[size_t(x)] = Height(x, y);
        ok = GDALRasterIO(band, GF_Write, 0, y, kWidth, 1, row.data(), kWidth, 1, GDT_Int16, 0,
                          0) == CE_None;
    }
    GDALClose(ds);
    return ok;
}

TEST(LargeRaster, TheFinestLayerAnswersTheRastersOwnCells) {
    KV_REQUIRE_SQLITE_DRIVER();
    kvtest::OdbcSandbox sandbox;
    QTemporaryDir dir;
    const QString tif = dir.filePath("large.tif");
    ASSERT_TRUE(WriteRaster(tif));
    // A main layer of at most 150 cells: the raster is read ten times coarser there.
    const QString library = kvtest::MadeLibrary({"--max-size", "150", "--dem", tif});
    ASSERT_FALSE(library.isEmpty());

    std::mt19937 random(34);
    std::uniform_int_distribution<int> ux(0, kWidth - 1), uy(0, kHeight - 1);
    std::vector<std::pair<int, int>> cells = {{0, 0}, {kWidth - 1, kHeight - 1}, {13, 7}};
    for (int k = 0; k < 150; ++k)
        cells.push_back({ux(random), uy(random)});
    for (int x = 0; x < kWidth && cells.size() < 170; ++x) // pits and no-data cells too
        for (int y = 0; y < kHeight && cells.size() < 170; y += 37)
            if (Height(x, y) < 0) cells.push_back({x, y});
    QStringList args{"--json", library, "Kestrel-Terrain"};
    for (const auto& [x, y] : cells)
        args << "--pixel"
             << "2" << QString::number(x) << QString::number(y);
    // One cell of the main layer, and nothing below the finest layer.
    args << "--pixel"
         << "1"
         << "60"
         << "50"
         << "--pixel"
         << "3"
         << "10"
         << "10";
    const kvtest::ToolRun run = kvtest::RunTool(KORVANE_PROBE_EXE, args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(cells.size() + 2));

    GDALDatasetH ds = GDALOpen(tif.toUtf8().constData(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    int noData = 0, pits = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto [x, y] = cells[i];
        SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
        int16_t v = 0;
        ASSERT_EQ(GDALRasterIO(band, GF_Read, x, y, 1, 1, &v, 1, 1, GDT_Int16, 0, 0), CE_None);
        const QJsonObject o = QJsonDocument::fromJson(lines[qsizetype(i)]).object();
        EXPECT_EQ(o["layer"].toInt(), 2);
        if (v == kNoData) {
            ++noData;
            EXPECT_FALSE(o["value"].isDouble());
            continue;
        }
        pits += v < 0;
        ASSERT_TRUE(o["value"].isDouble()) << o["reason"].toString().toStdString();
        EXPECT_EQ(o["value"].toInt(), v);
    }
    EXPECT_GT(noData, 0);
    EXPECT_GT(pits, 0);
    GDALClose(ds);
    // The main layer holds averages of 10 x 10 cells: a value near them.
    const QJsonObject main = QJsonDocument::fromJson(lines[qsizetype(cells.size())]).object();
    ASSERT_TRUE(main["value"].isDouble()) << main["reason"].toString().toStdString();
    double sum = 0;
    int n = 0;
    for (int y = 500; y < 510; ++y)
        for (int x = 600; x < 610; ++x)
            if (Height(x, y) != kNoData) sum += Height(x, y), ++n;
    EXPECT_NEAR(main["value"].toDouble(), sum / n, 1.0);
    const QJsonObject below = QJsonDocument::fromJson(lines.back()).object();
    EXPECT_FALSE(below["value"].isDouble());
}

} // namespace
