// Real elevation files answer SampleAt and the position readout with their own values and
// coordinates. The data tiles and the reference are made here the way a library holds them
// (60 x 60 tiles of 16-bit samples, a kind-W reference from the file's bounds).
#include "GeoFixtures.h"

#include "analysis/Values.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

const QString kDem = QStringLiteral(KORVANE_TESTDATA "/dem/");

struct Grid {
    int cols = 0, rows = 0;
    std::vector<int> v;
    int at(int c, int r) const { return v[size_t(r) * size_t(cols) + size_t(c)]; }
};

// Tiles (first tile row tr0 .. +nr, first tile column tc0 .. +nc) of the grid, 16-bit.
void StoreTiles(const Grid& g, int tr0, int tc0, int nr, int nc, bool lowFirst,
                DataTileStore& store) {
    for (int tr = tr0; tr < tr0 + nr; ++tr)
        for (int tc = tc0; tc < tc0 + nc; ++tc) {
            QByteArray s(kTileSamples * 2, '\0');
            for (int y = 0; y < kTileSide; ++y)
                for (int x = 0; x < kTileSide; ++x) {
                    const int c = (tc - 1) * 60 + x, r = (tr - 1) * 60 + y;
                    if (c >= g.cols || r >= g.rows) continue;
                    const uint16_t w = uint16_t(int16_t(g.at(c, r)));
                    const int i = 2 * (y * 60 + x);
                    s[i] = char(lowFirst ? w & 0xFF : w >> 8);
                    s[i + 1] = char(lowFirst ? w >> 8 : w & 0xFF);
                }
            ASSERT_GE(store.store(QString("DemL0R%1C%2").arg(tr).arg(tc), "16\t3600\t0\t9999", s),
                      0);
        }
}

// The readout line of whole arc-seconds, built independently of the converter.
QString Expected(long long lat, long long lon) {
    auto part = [](long long s, char pos, char neg) {
        const long long a = std::llabs(s);
        return QString("%1%2° %3'%4.000\"")
            .arg(QChar(s < 0 ? neg : pos))
            .arg(a / 3600)
            .arg(a % 3600 / 60)
            .arg(a % 60);
    };
    return "Lat.=" + part(lat, 'N', 'S') + "; Long.=" + part(lon, 'E', 'W');
}

TEST(RealDem, ClippertonHgt) {
    QFile f(kDem + "N10W110.hgt");
    if (!f.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "test data absent: " << f.fileName().toStdString();
    const QByteArray raw = f.readAll();
    ASSERT_EQ(raw.size(), 1201 * 1201 * 2);
    Grid g;
    g.cols = g.rows = 1201;
    g.v.resize(size_t(1201) * 1201);
    for (size_t i = 0; i < g.v.size(); ++i) // big-endian signed
        g.v[i] = int16_t(uint16_t(uint8_t(raw[int(2 * i)]) << 8 | uint8_t(raw[int(2 * i + 1)])));

    // The island lies in tile rows 14-15 and columns 16-17.
    DataTileStore store;
    StoreTiles(g, 14, 16, 2, 2, false, store);
    ColorCodingSet coding;
    coding.mask = true;
    coding.noWaterDem = true; // ocean samples (0) carry no data
    ValueView view{&coding, nullptr, &store, nullptr, ViewGeometry{15 + 120, 15 + 120, 14, 16}};

    // Sample centres: row 0 = 11 N, column 0 = 110 W, 3 arc-seconds apart.
    const GeoReference ref =
        test::Linear(0, 0, 0, 11 * 3600, -110 * 3600, 1200, 1200, 10 * 3600, -109 * 3600);
    GeoView geo;
    geo.ref = &ref;
    geo.layer = 0;
    geo.firstRow = 14;
    geo.firstColumn = 16;

    int land = 0, bestC = 0, bestR = 0, best = -1;
    for (int wy = 16; wy < 15 + 120; ++wy)
        for (int wx = 16; wx < 15 + 120; ++wx) {
            const int c = 15 * 60 + wx - 15, r = 13 * 60 + wy - 15;
            const SampleResult s = SampleAt(view, wx, wy);
            if (g.at(c, r) > 0) {
                ASSERT_EQ(s.status, 0);
                ASSERT_EQ(s.value, g.at(c, r));
                ++land;
                if (g.at(c, r) > best) best = g.at(c, r), bestC = c, bestR = r;
            } else {
                ASSERT_EQ(s.status, -1) << c << "," << r;
            }
        }
    EXPECT_GT(land, 100);
    EXPECT_LE(best, 9);
    const int wx = bestC - 15 * 60 + 15, wy = bestR - 13 * 60 + 15;
    const long long lat = 11 * 3600 - 3LL * bestR, lon = -110 * 3600 + 3LL * bestC;
    EXPECT_EQ(PixelToPositionLine(geo, wx, wy), Expected(lat, lon));
    // Where the island is: 10.285-10.320 N, 109.235-109.198 W.
    EXPECT_GT(lat, 10.285 * 3600);
    EXPECT_LT(lat, 10.320 * 3600);
    EXPECT_GT(lon, -109.235 * 3600);
    EXPECT_LT(lon, -109.198 * 3600);
}

TEST(RealDem, ColoradoAsciiGrid) {
    QFile f(kDem + "SRTMGL3_40.09_-105.56_40.209999999999994_-105.44.asc");
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        GTEST_SKIP() << "test data absent: " << f.fileName().toStdString();
    QTextStream in(&f);
    QString key;
    double xll = 0, yll = 0, cell = 0, nodata = 0;
    Grid g;
    in >> key >> g.cols >> key >> g.rows >> key >> xll >> key >> yll >> key >> cell >> key >>
        nodata;
    ASSERT_EQ(g.cols, 144);
    g.v.resize(size_t(g.cols) * size_t(g.rows));
    for (int& x : g.v)
        in >> x;
    ASSERT_EQ(in.status(), QTextStream::Ok);

    DataTileStore store;
    StoreTiles(g, 1, 1, 3, 3, true, store);
    ColorCodingSet coding;
    coding.mask = true;
    coding.lowByteFirst = true;
    ValueView view{&coding, nullptr, &store, nullptr, ViewGeometry{2000, 2000, 1, 1}};
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c) {
            const SampleResult s = SampleAt(view, 15 + c, 15 + r);
            if (c == 0 || r == 0) {
                EXPECT_EQ(s.status, -1); // x = 15 and y = 15 are the ruler's edge
                continue;
            }
            ASSERT_EQ(s.status, 0);
            ASSERT_EQ(s.value, g.at(c, r)) << c << "," << r;
        }
    EXPECT_EQ(SampleAt(view, 1, 1, 0, 0).value, g.at(0, 0));

    // Sample centres in whole arc-seconds, from the header.
    auto lonOf = [&](int c) { return std::llround((xll + (c + 0.5) * cell) * 3600); };
    auto latOf = [&](int r) { return std::llround((yll + (g.rows - r - 0.5) * cell) * 3600); };
    EXPECT_EQ(lonOf(0), -(105 * 3600 + 33 * 60 + 36));
    EXPECT_EQ(latOf(0), 40 * 3600 + 12 * 60 + 36);
    const GeoReference ref =
        test::Linear(0, 0, 0, latOf(0), lonOf(0), 143, 143, latOf(143), lonOf(143));
    for (auto [c, r] : {std::pair{0, 0}, {143, 143}, {77, 12}, {5, 130}}) {
        int wx, wy;
        const GeoView geo = test::ViewAt(&ref, 0, c, r, wx, wy);
        EXPECT_EQ(PixelToPositionLine(geo, wx, wy), Expected(latOf(r), lonOf(c))) << c << "," << r;
    }
}

} // namespace
} // namespace kv
