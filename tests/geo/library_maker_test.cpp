// A library written by the library maker from a real elevation file: the map's header row and
// its data tiles, read the way the map window hands them over, answer SampleAt and the
// position readout with the file's own values and coordinates.
#include "GeoFixtures.h"

#include "analysis/Values.h"
#include "geo/GoTo.h"
#include "platform/Messages.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

const QString kAsc =
    QStringLiteral(KORVANE_TESTDATA "/dem/SRTMGL3_40.09_-105.56_40.209999999999994_-105.44.asc");

struct Library {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    ~Library() {
        if (db) sqlite3_close(db);
    }
};

// Builds a library from the elevation file; false (with the reason) when that cannot be done.
bool MakeLibrary(Library& lib, std::string& why) {
#ifndef KORVANE_LIBMAKE
    why = "the library maker is not part of this build";
    return false;
#else
    if (!QFile::exists(kAsc)) {
        why = "test data absent: " + kAsc.toStdString();
        return false;
    }
    const QString out = lib.dir.path() + "/lib";
    QProcess p;
    p.start(KORVANE_LIBMAKE, {"--dem", kAsc, out});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        why = "library maker failed: " + p.readAllStandardError().toStdString();
        return false;
    }
    QDirIterator it(out, {"dbMap.sqlite"}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext()) {
        why = "no dbMap.sqlite written";
        return false;
    }
    return sqlite3_open_v2(it.next().toUtf8().constData(), &lib.db, SQLITE_OPEN_READONLY,
                           nullptr) == SQLITE_OK;
#endif
}

// The GeogMapH row of a map, as the map window fetches it: every column as text.
GeogMapRow HeaderRow(sqlite3* db, const QString& map) {
    GeogMapRow row;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM GeogMapH WHERE MapName = ?", -1, &st, nullptr);
    const QByteArray name = map.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) {
        row.found = true;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            GeogMapColumn c;
            const char* type = sqlite3_column_decltype(st, i);
            const QString t = type ? QString(type) : QString();
            c.memo = t == "TEXT";
            if (t.startsWith("VARCHAR(")) c.displaySize = t.mid(8).chopped(1).toInt();
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            c.text = text ? QString::fromUtf8(text) : QString();
            row.columns.push_back(c);
        }
    }
    sqlite3_finalize(st);
    return row;
}

void LoadDataTiles(sqlite3* db, const QString& prefix, DataTileStore& store) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM MaskData WHERE KeyWord LIKE ? ORDER BY KeyWord", -1, &st,
                       nullptr);
    const QByteArray like = (prefix + "%").toUtf8();
    sqlite3_bind_text(st, 1, like.constData(), int(like.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString key =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        const QString header =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        const QByteArray samples(static_cast<const char*>(sqlite3_column_blob(st, 2)),
                                 sqlite3_column_bytes(st, 2));
        ASSERT_GE(store.store(key, header, samples), 0);
    }
    sqlite3_finalize(st);
}

// The elevation file itself: its grid and every value, row by row from the north.
struct Dem {
    int cols = 0, rows = 0;
    double xll = 0, yll = 0, cell = 0, nodata = 0;
    std::vector<int> values;
};

Dem ReadDem() {
    Dem d;
    QFile f(kAsc);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return d;
    QTextStream in(&f);
    QString key;
    in >> key >> d.cols >> key >> d.rows >> key >> d.xll >> key >> d.yll >> key >> d.cell >> key >>
        d.nodata;
    d.values.resize(size_t(d.cols) * size_t(d.rows));
    for (int& x : d.values)
        in >> x;
    return d;
}

TEST(LibraryMaker, TerrainFromRealElevationFile) {
    Library lib;
    std::string why;
    if (!MakeLibrary(lib, why)) GTEST_SKIP() << why;

    const Dem dem = ReadDem();
    ASSERT_GT(dem.cols, 0);
    const int cols = dem.cols, rows = dem.rows;
    const double xll = dem.xll, yll = dem.yll, cell = dem.cell;
    const std::vector<int>& v = dem.values;

    const GeogMapRow row = HeaderRow(lib.db, "Kestrel-Terrain");
    ASSERT_TRUE(row.found);
    ColorCodingSet coding;
    ImportColorList list;
    ASSERT_EQ(LoadColorCodingSet(row, false, coding, list), 0);
    ASSERT_TRUE(IsMaskMap(coding));
    GeoReference ref;
    LoadGeoReference(row, ref);
    ASSERT_EQ(ref.kind, 'W');
    const int layer = int(ref.v(1, 0));
    ASSERT_TRUE(LayerCarriesData(coding, layer));

    DataTileStore store;
    LoadDataTiles(lib.db, QString("Kestrel-TerrainL%1R").arg(layer), store);
    ASSERT_GT(store.count(), 0);
    ValueView view{&coding, &list, &store, nullptr, ViewGeometry{4000, 4000, 1, 1}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const SampleResult s = SampleAt(view, r / 60 + 1, c / 60 + 1, c % 60, r % 60);
            ASSERT_EQ(s.status, 0) << c << "," << r;
            ASSERT_EQ(s.value, v[size_t(r) * size_t(cols) + size_t(c)]) << c << "," << r;
        }

    auto lonOf = [&](int c) { return std::llround((xll + (c + 0.5) * cell) * 3600); };
    auto latOf = [&](int r) { return std::llround((yll + (rows - r - 0.5) * cell) * 3600); };
    for (auto [c, r] : {std::pair{0, 0}, {143, 143}, {77, 12}, {5, 130}, {100, 60}}) {
        int wx, wy;
        const GeoView geo = test::ViewAt(&ref, layer, c, r, wx, wy);
        GeoPosition pos;
        PixelToGeo(geo, wx, wy, pos);
        EXPECT_DOUBLE_EQ(pos.latitude.totalSeconds(), double(latOf(r))) << c << "," << r;
        EXPECT_DOUBLE_EQ(pos.longitude.totalSeconds(), double(lonOf(c))) << c << "," << r;
        // As the map window's title shows it while the mouse is over the cell.
        EXPECT_TRUE(PositionTitle(geo, "Kestrel-Terrain", wx, wy)
                        .startsWith(QString::fromUtf8("Kestrel-Terrain ( Lat.=N40° ")));
    }
}

// Go to a cell's latitude and longitude on the real terrain: the view moves so that the cross
// stands on that cell, and the position read back there is the cell's own.
TEST(LibraryMaker, GoToReachesTheTerrainCells) {
    Library lib;
    std::string why;
    if (!MakeLibrary(lib, why)) GTEST_SKIP() << why;
    const Dem dem = ReadDem();
    ASSERT_GT(dem.cols, 0);
    const int rows = dem.rows;
    const double xll = dem.xll, yll = dem.yll, cell = dem.cell;
    const GeogMapRow row = HeaderRow(lib.db, "Kestrel-Terrain");
    ASSERT_TRUE(row.found);
    GeoReference ref;
    LoadGeoReference(row, ref);
    const int layer = int(ref.v(1, 0));
    const double secondsPerPixel = cell * 3600;

    for (auto [c, r] : {std::pair{16, 16}, {77, 30}, {30, 130}, {100, 60}, {143, 143}}) {
        SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
        const long long lon = std::llround((xll + (c + 0.5) * cell) * 3600);
        const long long lat = std::llround((yll + (rows - r - 0.5) * cell) * 3600);
        TargetPosition target; // signed D/M/S, every part carrying the sign
        for (auto [first, value] : {std::pair{0, lon}, {3, lat}}) {
            const long long a = std::llabs(value), sign = value < 0 ? -1 : 1;
            target.text[size_t(first)] = QString::number(sign * (a / 3600));
            target.text[size_t(first + 1)] = QString::number(sign * (a % 3600 / 60));
            target.text[size_t(first + 2)] = QString::number(sign * (a % 60));
        }
        GeoView view;
        view.ref = &ref, view.target = &target, view.layer = 0;
        MessageRecorder messages;
        GoToPlace place;
        ASSERT_EQ(GoToPosition(view, 10, 16, place), 0);
        ASSERT_TRUE(place.move);
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(place.layer, layer);

        GeoView moved = view;
        moved.layer = place.layer, moved.firstRow = place.row, moved.firstColumn = place.column;
        EXPECT_NEAR(double(LayerPixelX(moved, place.crossX)), c, 1.0);
        EXPECT_NEAR(double(LayerPixelY(moved, place.crossY)), r, 1.0);
        GeoPosition back;
        PixelToGeo(moved, place.crossX, place.crossY, back);
        EXPECT_NEAR(back.longitude.totalSeconds(), double(lon), secondsPerPixel);
        EXPECT_NEAR(back.latitude.totalSeconds(), double(lat), secondsPerPixel);
    }
}

// The library maker's converging-meridian chart converts pixels to positions and back.
TEST(LibraryMaker, ConvergingChartRoundTrip) {
    Library lib;
    std::string why;
    if (!MakeLibrary(lib, why)) GTEST_SKIP() << why;
    const GeogMapRow row = HeaderRow(lib.db, "Alpine-Chart");
    if (!row.found) GTEST_SKIP() << "the library has no converging chart";
    GeoReference ref;
    LoadGeoReference(row, ref);
    ASSERT_EQ(ref.kind, 'N');
    ASSERT_NE(GeoVariant(ref), ' ');
    const int layer = int(ref.v(1, 0));
    const int a = GeoVariant(ref) == 'N' ? 0 : 2;
    // Inside the quadrilateral of the reference parallels and meridians.
    const long long x0 = std::max(ref.v(a, 7), ref.v(a, 9)) + 40;
    const long long x1 = std::min(ref.v(a + 1, 7), ref.v(a + 1, 9)) - 40;
    const long long y0 = std::min(ref.v(a, 5), ref.v(a + 1, 5)) + 40;
    const long long y1 = std::max(ref.v(a, 5), ref.v(a + 1, 5)) - 40;
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    int checked = 0, worst = 0;
    for (long long X = x0; X <= x1; X += 41)
        for (long long Y = y0; Y <= y1; Y += 37) {
            int wx, wy;
            GeoView v = test::ViewAt(&ref, layer, X, Y, wx, wy);
            std::array<QString, 6> parts;
            PixelToPositionFields(v, wx, wy, false, parts);
            const TargetPosition target = TargetFromSlots(parts);
            v.target = &target;
            QString xt, yt;
            MessageRecorder rec;
            ASSERT_EQ(PositionToPixel(v, xt, yt), 0) << X << "," << Y;
            // The pixel found converts to the very position it came from ...
            GeoPosition back, there;
            LayerPixelToGeo(ref, layer, xt.toLongLong(), yt.toLongLong(), back);
            LayerPixelToGeo(ref, layer, X, Y, there);
            ASSERT_EQ(back.latitude.totalSeconds(), there.latitude.totalSeconds()) << X << "," << Y;
            ASSERT_EQ(back.longitude.totalSeconds(), there.longitude.totalSeconds())
                << X << "," << Y;
            worst = std::max<int>({worst, int(std::llabs(xt.toLongLong() - X)),
                                   int(std::llabs(yt.toLongLong() - Y))});
            ++checked;
        }
    EXPECT_GT(checked, 100);
    RecordProperty("worst", worst);
    // ... and lies near it: this chart resolves whole minutes, about one pixel each, and its
    // integer geometry makes some minutes a few pixels wide.
    EXPECT_LE(worst, 3);
}

} // namespace
} // namespace kv
