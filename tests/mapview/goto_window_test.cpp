// Go to on a map window over the terrain the library maker made from the real Colorado
// elevation file: a latitude and longitude typed into the dialog moves the view there and
// marks it with the cross, and the position read back at the cross is the one typed.
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "geo/GoToDialog.h"
#include "mapview/GoToTool.h"
#include "mapview/ImageFilter.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "support/DemTerrain.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

const QString& kAsc = kvtest::kColoradoDem;

// Pixels of the client area the map's cached tiles of the current layer cover.
long long MapPixels(const kv::DrawDiagram& w) {
    const kv::MapRecord& r = w.record();
    const QRect client(kv::kRuler, kv::kRuler, w.backBuffer().width() - kv::kRuler,
                       w.backBuffer().height() - kv::kRuler);
    long long n = 0;
    for (int i = 0; i < kv::kTileSlots; ++i)
        if (const kv::TileSlot& t = w.data().Tiles.slot(i);
            t.InUse && t.Layer == r.Layer && r.showsTile(t.Row, t.Column)) {
            const QRect on = QRect(r.tileLeft(t.Column), r.tileTop(t.Row), kv::kTileSide,
                                   kv::kTileSide)
                                 .intersected(client);
            n += (long long)on.width() * on.height();
        }
    return n;
}

class GoToWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        if (!QFile::exists(kAsc)) GTEST_SKIP() << "test data absent: " << kAsc.toStdString();
        const QString failed = kvtest::SelectDemTerrain(dir.path());
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();

        QFile f(kAsc);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&f);
        QString key;
        in >> key >> cols >> key >> rows >> key >> xll >> key >> yll >> key >> cell;
    }
    void TearDown() override {
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
    }
    std::unique_ptr<kv::DrawDiagram> open() {
        auto w = std::make_unique<kv::DrawDiagram>(kv::StoredMapDefinition(), nullptr, false);
        w->onSize(700, 500);
        w->onSize(700, 500);
        w->onTimer(kv::cmd::TimerMapLoad);
        return w;
    }

    QTemporaryDir dir;
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    int cols = 0, rows = 0;
    double xll = 0, yll = 0, cell = 0;
};

TEST_F(GoToWindowTest, LatitudeLongitudeRoundTripWithTheCross) {
    auto w = open();
    ASSERT_TRUE(w->ready());
    for (auto [c, r] : {std::pair{100, 60}, {20, 130}, {143, 143}}) {
        SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
        const long long lon = std::llabs(std::llround((xll + (c + 0.5) * cell) * 3600));
        const long long lat = std::llround((yll + (rows - r - 0.5) * cell) * 3600);
        const std::array<QString, 6> typed = {
            QString::number(lon / 3600),      QString::number(lon % 3600 / 60),
            QString::number(lon % 60),        QString::number(lat / 3600),
            QString::number(lat % 3600 / 60), QString::number(lat % 60)};
        dialogs.answers.insert({kv::kGoToTemplate, {true, [typed](void* m) {
                                                        auto* model =
                                                            static_cast<kv::GoToModel*>(m);
                                                        model->selectMode(kv::kGoToByPosition);
                                                        model->Position = typed;
                                                        model->East = false; // west of Greenwich
                                                        model->North = true;
                                                    }}});
        w->onCommand(kv::cmd::ViewGoto);
        EXPECT_TRUE(messages.messages.empty());
        const kv::MapRecord& rec = w->record();
        EXPECT_EQ(rec.Layer, int(w->data().Geo.v(1, 0)));
        const kv::GoToTool* tool = w->tool<kv::GoToTool>();
        ASSERT_TRUE(tool && tool->crossShown());
        EXPECT_NEAR(double(tool->crossX()), c, 1.0);
        EXPECT_NEAR(double(tool->crossY()), r, 1.0);

        // The position read at the cross on screen is the one typed, within a pixel.
        const int x = int(tool->crossX() - (rec.firstColumn() - 1) * 60 + kv::kRuler);
        const int y = int(tool->crossY() - (rec.firstRow() - 1) * 60 + kv::kRuler);
        kv::GeoPosition back;
        kv::PixelToGeo(w->geoView(), x, y, back);
        EXPECT_NEAR(back.longitude.totalSeconds(), -double(lon), cell * 3600);
        EXPECT_NEAR(back.latitude.totalSeconds(), double(lat), cell * 3600);
        // The etched arms stand in the back buffer.
        auto px = [&w](int px, int py) { return w->backBuffer().pixel(px, py) & 0xFFFFFF; };
        EXPECT_EQ(px(x + 5, y), 0xFFFFFFu);
        EXPECT_EQ(px(x + 5, y - 1), 0x808080u);
        EXPECT_EQ(px(x, y - 7), 0xFFFFFFu);
        EXPECT_EQ(px(x - 1, y - 7), 0x808080u);
    }

    // By area: the view shows the tile asked for; the cross goes.
    dialogs.answers.insert({kv::kGoToTemplate, {true, [](void* m) {
                                                    auto* model = static_cast<kv::GoToModel*>(m);
                                                    model->selectMode(kv::kGoToByArea);
                                                    model->Layer = "0", model->Row = "1",
                                                    model->Column = "1";
                                                }}});
    w->onCommand(kv::cmd::ToolGoto);
    EXPECT_EQ(w->record().Layer, 0);
    EXPECT_FALSE(w->tool<kv::GoToTool>()->crossShown());

    // Cancel leaves the view where it is.
    const kv::Viewport before = w->record();
    w->onCommand(kv::cmd::ViewGoto); // no scripted answer: cancelled
    EXPECT_EQ(w->record().Layer, before.Layer);
    EXPECT_EQ(w->record().FirstRow, before.FirstRow);
    EXPECT_EQ(w->record().FirstColumn, before.FirstColumn);
    EXPECT_EQ(dialogs.shown.size(), 5u);

    // A place far outside the map: the view and the image stay, the message says where the
    // map is.
    const QImage picture = w->backBuffer().copy();
    dialogs.answers.insert({kv::kGoToTemplate, {true, [](void* m) {
                                                    auto* model = static_cast<kv::GoToModel*>(m);
                                                    EXPECT_TRUE(model->PositionAvailable);
                                                    model->selectMode(kv::kGoToByPosition);
                                                    model->Position = {"8", "0", "0",
                                                                       "46", "30", "0"};
                                                    model->East = model->North = true;
                                                }}});
    w->onCommand(kv::cmd::ViewGoto);
    EXPECT_EQ(w->record().Layer, before.Layer);
    EXPECT_EQ(w->record().FirstRow, before.FirstRow);
    EXPECT_EQ(w->record().FirstColumn, before.FirstColumn);
    EXPECT_FALSE(w->tool<kv::GoToTool>()->crossShown());
    EXPECT_EQ(w->backBuffer(), picture);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].second.startsWith(
        QString::fromUtf8("The place N46° 30' 0\" E8° 0' 0\" is outside this map; the view "
                          "stays where it is.\r\nThis map reaches from Lat.=N40")))
        << messages.messages[0].second.toStdString();
}

// Go to on a layer whose map has no latitude/longitude offers the area only, up front.
TEST_F(GoToWindowTest, WithoutLatitudeLongitudeTheAreaIsOfferedUpFront) {
    auto w = open();
    w->data().Geo.set(0, 0, "C"); // a reference Go to cannot reach
    bool offered = true;
    dialogs.answers.insert({kv::kGoToTemplate, {true, [&offered](void* m) {
                                                    auto* model = static_cast<kv::GoToModel*>(m);
                                                    offered = model->PositionAvailable;
                                                    EXPECT_EQ(model->Mode, kv::kGoToByArea);
                                                    model->Layer = "0", model->Row = "1",
                                                    model->Column = "2";
                                                }}});
    w->onCommand(kv::cmd::ViewGoto);
    EXPECT_FALSE(offered);
    EXPECT_EQ(w->record().Layer, 0);
    EXPECT_EQ(w->record().firstColumn(), 2);
    EXPECT_TRUE(messages.messages.empty());
}

// The image filter on the real elevations: a band of heights around a picked pixel shows
// exactly the pixels whose raster cell lies in the band (pixels beyond the raster, where the
// tiles run on, are counted from the tiles).
TEST_F(GoToWindowTest, FilterOnABandOfRealHeightsMatchesTheRaster) {
    auto w = open();
    ASSERT_TRUE(w->ready());
    w->goTo(kv::GoToTarget{1, 1, 1}); // layer 1 holds the raster cell for cell
    ASSERT_EQ(w->record().Layer, 1);
    QFile f(kAsc);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    QString key, value;
    for (int i = 0; i < 6; ++i)
        in >> key >> value;
    std::vector<long long> raster(size_t(cols) * size_t(rows));
    for (auto& v : raster)
        in >> v;

    const int x = 100, y = 100;
    w->onMouseMove(x, y, false, false);
    const long long picked = raster[size_t(y - 16 + 1) * size_t(cols) + size_t(x - 16 + 1)];
    ASSERT_EQ(w->tool<kv::PixelStudy>()->readoutValue().toLongLong(), picked);
    const long long lo = picked - 40, hi = picked + 40;
    dialogs.answers.insert({kv::kFilterTemplate, {true, [&](void* p) {
                                                      auto* m =
                                                          static_cast<kv::FilterDialogModel*>(p);
                                                      m->selectAnalysis(false);
                                                      m->selectCondition(kv::FilterBetween);
                                                      m->Lower = QString::number(lo);
                                                      m->Upper = QString::number(hi);
                                                      m->KeepOn = true;
                                                  }}});
    w->onCommand(kv::cmd::MapFilterOn);
    const kv::FilterCounts got = w->tool<kv::ImageFilter>()->counts();
    const int W = w->backBuffer().width(), H = w->backBuffer().height();
    long long shown = 0;
    const kv::ValueView view = w->valueView();
    for (int py = 16; py < H; ++py)
        for (int px = 16; px < W; ++px) {
            const int X = px - kv::kRuler, Y = py - kv::kRuler; // first row and column are 1
            long long v = 0;
            if (X < cols && Y < rows) {
                v = raster[size_t(Y) * size_t(cols) + size_t(X)];
            } else {
                const kv::SampleResult s = kv::SampleAt(view, px, py);
                if (s.status != 0) continue;
                v = s.value;
            }
            shown += lo <= v && v <= hi;
        }
    EXPECT_GT(shown, 0);
    EXPECT_EQ(got.shown, shown);
    EXPECT_EQ(got.scanned(), MapPixels(*w)); // the map's own pixels only
}

} // namespace
