// korvane-render writing TIFF on libraries made from the real elevation files: at random points
// of a view on the geo-referenced layer, the colour GDAL reads from the GeoTIFF for a latitude
// and longitude (gdallocationinfo -wgs84, and GDAL's own geotransform) is the colour
// korvane-probe reports there; off that layer a plain TIFF, said so, equal to the PNG; the whole
// layer, block by block, holds the same pixels as the views.
#include "Render.h"
#include "ToolFixtures.h"
#include "ToolSession.h"

#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cmath>
#include <gdal.h>
#include <gtest/gtest.h>
#include <random>

namespace {

// An RGB (Geo)TIFF as GDAL reads it.
class Tiff {
public:
    // Registers GDAL's drivers before opening read-only. When the open fails, the dimensions and
    // transform stay zero and ok() is false, so each test asserts ok() before it reads pixels.
    explicit Tiff(const QString& path) {
        GDALAllRegister();
        ds_ = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
        if (!ds_) return;
        // geo_ records only whether GDAL found a geotransform. The six values in gt_ are later
        // read as origin x = gt[0], pixel width = gt[1], origin y = gt[3] and pixel height =
        // gt[5], which is negative for a north-up image; the rotation terms are not used.
        geo_ = GDALGetGeoTransform(ds_, gt_) == CE_None;
        w_ = GDALGetRasterXSize(ds_);
        h_ = GDALGetRasterYSize(ds_);
    }
    ~Tiff() {
        if (ds_) GDALClose(ds_);
    }
    // An RGB TIFF needs exactly three bands; a single-band or RGBA file fails here.
    bool ok() const { return ds_ && GDALGetRasterCount(ds_) == 3; }
    bool geo() const { return geo_; }
    QString srs() const { return ds_ ? QString::fromUtf8(GDALGetProjectionRef(ds_)) : QString(); }
    int width() const { return w_; }
    int height() const { return h_; }
    const double* transform() const { return gt_; }
    QRgb rgb(int x, int y) const {
        unsigned char c[3] = {};
        // Reads bands 1 to 3 of one pixel into c as R, G, B: pixel spacing 3, line spacing 3 and
        // band spacing 1 interleave them byte by byte.
        GDALDatasetRasterIO(ds_, GF_Read, x, y, 1, 1, c, 1, 1, GDT_Byte, 3, nullptr, 3, 3, 1);
        return qRgb(c[0], c[1], c[2]);
    }
    // Reads the whole raster straight into an RGB888 image. Line spacing is bytesPerLine because
    // Qt may pad each row; the result becomes RGB32 so it compares with images loaded from PNG in
    // the same format.
    QImage picture() const {
        QImage out(w_, h_, QImage::Format_RGB888);
        GDALDatasetRasterIO(ds_, GF_Read, 0, 0, w_, h_, out.bits(), w_, h_, GDT_Byte, 3, nullptr, 3,
                            int(out.bytesPerLine()), 1);
        return out.convertToFormat(QImage::Format_RGB32);
    }

private:
    GDALDatasetH ds_ = nullptr;
    double gt_[6] = {};
    bool geo_ = false;
    int w_ = 0, h_ = 0;
};

// One real elevation file with the view tried on it. size is the rendered image, rulers included,
// written "WxH" for --size and for sscanf.
struct DemCase {
    const char* file;
    const char* name;
    int row, column; // the view's first tile on layer 1
    const char* size;
};

// Lets gtest print the parameter as the file name instead of raw struct bytes.
void PrintTo(const DemCase& c, std::ostream* out) {
    *out << c.file;
}

class GeoTiffOnDem : public ::testing::TestWithParam<DemCase> {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        const QString dem = kvtest::TestData() + "/dem/" + GetParam().file;
        // A missing file skips the case rather than failing it. The library comes from
        // MadeLibrary, which keeps one per option list, so the tests on one file share it.
        if (!QFileInfo::exists(dem)) GTEST_SKIP() << "test data absent: " << dem.toStdString();
        library = kvtest::MadeLibrary({"--dem", dem});
        ASSERT_FALSE(library.isEmpty());
    }
    kvtest::ToolRun render(const QStringList& options, const QString& out) {
        // Removes any earlier output so a stale file cannot pass for the new render.
        QFile::remove(out);
        return kvtest::RunTool(KORVANE_RENDER_EXE,
                               QStringList{library, "Kestrel-Terrain", "-o", out} + options);
    }
    // The view on the geo-referenced layer 1, starting at the case's tile. For the Hgt case this
    // is row 4, column 6 at 700x500.
    QStringList view() const {
        const DemCase& c = GetParam();
        return {"--layer",  "1",
                "--row",    QString::number(c.row),
                "--column", QString::number(c.column),
                "--size",   c.size};
    }
    kvtest::OdbcSandbox sandbox;
    QString library;
};

TEST_P(GeoTiffOnDem, ColoursAtLatLongAreTheProbesAtRandomPoints) {
    const QString tif = sandbox.file("view.tif");
    const kvtest::ToolRun run = render(view(), tif);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // On the geo-referenced layer no plain-TIFF notice may appear on standard error.
    EXPECT_FALSE(run.err.contains("plain TIFF")) << run.err.toStdString();
    const Tiff t(tif);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.geo());
    EXPECT_TRUE(t.srs().contains("WGS 84") || t.srs().contains("WGS_1984"))
        << t.srs().toStdString();
    // The rulers are left out: the tile area of the view.
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(GetParam().size, "%dx%d", &w, &h), 2);
    // The rulers take 15 pixels on each axis: 200x190 gives a 185x175 TIFF, and 700x500 gives
    // 685x485.
    EXPECT_EQ(t.width(), w - 15);
    EXPECT_EQ(t.height(), h - 15);

    // Random points of the view, as latitude/longitude.
    std::mt19937 random(34);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double* gt = t.transform();
    std::vector<std::array<double, 2>> points;
    QByteArray probeInput, gdalInput;
    for (int k = 0; k < 200; ++k) {
        // Points are drawn uniformly over the image's extent from the transform. The probe input
        // is "lat lon" per line and the gdallocationinfo input is "lon lat", its x y order.
        const double lon = gt[0] + u(random) * t.width() * gt[1];
        const double lat = gt[3] + u(random) * t.height() * gt[5];
        points.push_back({lat, lon});
        probeInput +=
            QByteArray::number(lat, 'f', 10) + ' ' + QByteArray::number(lon, 'f', 10) + '\n';
        gdalInput +=
            QByteArray::number(lon, 'f', 10) + ' ' + QByteArray::number(lat, 'f', 10) + '\n';
    }
    const kvtest::ToolRun probe =
        kvtest::RunTool(KORVANE_PROBE_EXE, {"--json", library, "Kestrel-Terrain"}, probeInput);
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    const QList<QByteArray> lines = probe.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(points.size()));
    // gdallocationinfo itself, when GDAL's programs are installed: three band values a point.
    QList<QByteArray> located;
    // Without gdallocationinfo on the PATH, located stays empty and only the test's own
    // geotransform lookup is compared.
    if (!QStandardPaths::findExecutable("gdallocationinfo").isEmpty()) {
        const kvtest::ToolRun g =
            kvtest::RunTool("gdallocationinfo", {"-wgs84", "-valonly", tif}, gdalInput);
        ASSERT_EQ(g.exitCode, 0) << g.err.toStdString();
        located = g.out.trimmed().split('\n');
        // -valonly prints one value per band on its own line, so each point takes three lines in
        // band order.
        ASSERT_EQ(located.size(), qsizetype(3 * points.size()));
    }
    int compared = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(testing::Message()
                     << "point " << i << " " << points[i][0] << ", " << points[i][1]);
        const QJsonObject o = QJsonDocument::fromJson(lines[qsizetype(i)]).object();
        const QJsonArray rgb = o["rgb"].toArray();
        // The probe gives no three-value rgb for a point off the layer's tiles; such points are
        // not counted.
        if (rgb.size() != 3) continue; // beyond the layer's tiles: nothing to compare
        ++compared;
        const QRgb probeRgb = qRgb(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt());
        // Maps the longitude back to a column with the same transform. A longitude of gt[0] + 2.5
        // * gt[1] gives floor(2.5) = 2.
        const int x = int(std::floor((points[i][1] - gt[0]) / gt[1]));
        const int y = int(std::floor((points[i][0] - gt[3]) / gt[5]));
        EXPECT_EQ(t.rgb(x, y), probeRgb) << "cell " << x << "," << y;
        if (!located.isEmpty()) {
            const QRgb g =
                qRgb(located[qsizetype(3 * i)].toInt(), located[qsizetype(3 * i + 1)].toInt(),
                     located[qsizetype(3 * i + 2)].toInt());
            EXPECT_EQ(g, probeRgb);
        }
    }
    // More than half of the 200 points must have landed on tiles.
    EXPECT_GT(compared, 100);
}

TEST_P(GeoTiffOnDem, OffTheReferencedLayerAPlainTiffSaysSo) {
    const QString tif = sandbox.file("overview.tif"), png = sandbox.file("overview.png");
    // Without --layer the render is of layer 0; the tool must say on standard error that this is
    // not the geo-referenced layer 1.
    const kvtest::ToolRun run = render({"--size", "400x300"}, tif);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("layer 0 is not the map's geo-referenced layer (1): a plain "
                                 "TIFF without geo-reference was written"))
        << run.err.toStdString();
    const Tiff t(tif);
    ASSERT_TRUE(t.ok());
    EXPECT_FALSE(t.geo());
    // The same view rendered to PNG must match the plain TIFF pixel for pixel.
    ASSERT_EQ(render({"--size", "400x300"}, png).exitCode, 0);
    EXPECT_EQ(t.picture(), QImage(png).convertToFormat(QImage::Format_RGB32));
}

TEST_P(GeoTiffOnDem, TheWholeLayerHoldsTheViewsPixelsWhateverTheBlocks) {
    const QString whole = sandbox.file("whole.tif"), part = sandbox.file("part.tif");
    const kvtest::ToolRun run = render({"--whole-layer", "--layer", "1"}, whole);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(render(view(), part).exitCode, 0);
    const Tiff w(whole), p(part);
    ASSERT_TRUE(w.ok() && p.ok() && w.geo() && p.geo());
    // The whole layer is a whole number of 60-pixel tiles. The view starts at the case's tile: row
    // 4, column 6 gives x0 = 300 and y0 = 180.
    EXPECT_EQ(w.width() % 60, 0);
    EXPECT_EQ(w.height() % 60, 0);
    // The view is the part of the whole layer at its first tile; the geotransforms agree.
    const int x0 = (GetParam().column - 1) * 60, y0 = (GetParam().row - 1) * 60;
    // The view's origin is the whole layer's origin moved by x0 and y0 pixels.
    EXPECT_NEAR(p.transform()[0], w.transform()[0] + x0 * w.transform()[1], 1e-9);
    EXPECT_NEAR(p.transform()[3], w.transform()[3] + y0 * w.transform()[5], 1e-9);
    const QImage wi = w.picture(), pi = p.picture();
    // The view can reach past the layer's edge, so only the overlap is compared, shifted into the
    // view's own coordinates.
    const QRect common = QRect(x0, y0, pi.width(), pi.height()).intersected(wi.rect());
    ASSERT_FALSE(common.isEmpty());
    EXPECT_EQ(wi.copy(common), pi.copy(common.translated(-x0, -y0)));

    // In process with blocks of 2 x 2 tiles: the same file, and a progress report per block.
    kv::MessageRecorder messages;
    // Application globals are reset before a tool session is opened in this process, and the
    // working directory is saved so it can be restored at the end.
    kv::G().reset();
    const QString previous = QDir::currentPath();
    const QString small = sandbox.file("small-blocks.tif");
    std::vector<std::pair<int, int>> reports;
    {
        kv::ToolSession session;
        QString error;
        ASSERT_EQ(session.open(library, "en", error), 0) << error.toStdString();
        ASSERT_EQ(session.selectMap("Kestrel-Terrain", error), 0) << error.toStdString();
        kv::RenderRequest q;
        q.layer = 1;
        kv::RenderedView rendered;
        // The 2 asks for blocks of 2 x 2 tiles. The callback records each progress report, and the
        // call returns 0 on success.
        ASSERT_EQ(kv::RenderWholeLayer(q, small, error, &rendered, 2,
                                       [&](int done, int total) {
                                           reports.push_back({done, total});
                                       }),
                  0)
            << error.toStdString();
        EXPECT_TRUE(rendered.geo);
    }
    QDir::setCurrent(previous);
    // Blocks per axis are tiles / 2, rounded up: 5 x 3 tiles give 3 * 2 = 6 blocks, so six reports
    // are expected, the last (6, 6).
    const int blocks = ((w.width() / 60 + 1) / 2) * ((w.height() / 60 + 1) / 2);
    ASSERT_EQ(int(reports.size()), blocks);
    EXPECT_EQ(reports.back(), std::make_pair(blocks, blocks));
    // Rendering in blocks must give exactly the pixels of the file the tool wrote in one go.
    EXPECT_EQ(Tiff(small).picture(), wi);
}

// The case's name field becomes the test name suffix (Asc, Hgt).
INSTANTIATE_TEST_SUITE_P(
    RealDem, GeoTiffOnDem,
    ::testing::Values(DemCase{"SRTMGL3_40.09_-105.56_40.209999999999994_-105.44.asc", "Asc", 1, 1,
                              "200x190"},
                      DemCase{"N10W110.hgt", "Hgt", 4, 6, "700x500"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
