// Go to on a map window over the terrain the library maker made from the real Colorado
// elevation file: a latitude and longitude typed into the dialog moves the view there and
// marks it with the cross, and the position read back at the cross is the one typed.
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "geo/GoToDialog.h"
#include "mapview/GoToTool.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

const QString kAsc =
    QStringLiteral(KORVANE_TESTDATA "/dem/SRTMGL3_40.09_-105.56_40.209999999999994_-105.44.asc");

class GoToWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        if (!QFile::exists(kAsc)) GTEST_SKIP() << "test data absent: " << kAsc.toStdString();
        QProcess p;
        p.start(KORVANE_LIBMAKE, {"--dem", kAsc, dir.path() + "/lib"});
        ASSERT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0);
        QDirIterator it(dir.path(), {"dbMap.sqlite"}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(it.hasNext());
        kv::G().reset();
        kvtest::OdbcSandbox::addDataSource("TMapLib", it.next());
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
        kv::Libraries()[1].DataSourceName = "TMapLib";
        kv::Libraries()[1].DriverText = "SQLite3";
        kv::Libraries()[1].Registered = 1;
        ASSERT_EQ(kv::GetTablesName(1), 0);
        ASSERT_EQ(kv::GetTableStructure(1), 0);
        auto& sel = kv::SelectedMap();
        sel = kv::SelectedMapEntry{};
        sel.store(0, "Kestrel-Terrain");
        sel.store(1, "Kestrel-Terrain");
        sel.store(2, "TMapLib");
        sel.store(9, "N");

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
        auto w = std::make_unique<kv::DrawDiagram>(nullptr, false);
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
}

} // namespace
