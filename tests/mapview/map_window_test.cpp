#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QHoverEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

namespace {

// A map library with tiles on layers 0 and 1: every tile of layer 0 rows/columns 1-30 is a
// uniform colour; tile L0R1C1 is red and links to L1R5C7.
std::string fixtureSql(int rows, int columns, const char* colour) {
    std::ostringstream s;
    s << "CREATE TABLE GeogMapH (KeyWord VARCHAR(60), Layers TEXT);"
         "INSERT INTO GeogMapH VALUES ('Demo', '');"
         "CREATE TABLE GeogMapD (KeyWord VARCHAR(171), Link VARCHAR(121), Picture BLOB);"
         "CREATE TABLE Location (AreaName VARCHAR(60), KeyWord VARCHAR(171), NameInfo VARCHAR(60));"
         "CREATE TABLE MaskData (KeyWord VARCHAR(171), Header VARCHAR(100), Samples BLOB);"
         "BEGIN;";
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            const bool first = r == 1 && c == 1;
            s << "INSERT INTO GeogMapD VALUES ('AreaL0R" << r << "C" << c << "', '"
              << (first ? "JumpToL1R5C7" : "") << "', '" << (first ? "RGB\t255\t0\t0\t" : colour)
              << "');";
        }
    s << "INSERT INTO GeogMapD VALUES ('AreaL1R5C7', '', 'RGB\t0\t0\t255\t');COMMIT;";
    return s.str();
}

class MapWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        kv::G().reset();
        const QString file = sandbox.file("dbMap.sqlite");
        kvtest::Sqlite(file, fixtureSql(30, 30, "RGB\t0\t128\t0\t"));
        kvtest::OdbcSandbox::addDataSource("TMapLib", file);
        kvtest::OdbcSandbox::addDataSource("TDiagLib", file);
        useLibraries({{1, "TMapLib"}, {2, "TDiagLib"}});
        ASSERT_EQ(kv::GetTablesName(1), 0);
        ASSERT_EQ(kv::GetTableStructure(1), 0);
        auto& sel = kv::SelectedMap();
        sel = kv::SelectedMapEntry{};
        sel.store(0, "Demo");
        sel.store(1, "Area");
        sel.store(2, "TMapLib");
        sel.store(9, "N");
    }
    void TearDown() override {
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
    }
    static void useLibraries(std::vector<std::pair<int, QString>> entries) {
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
        for (auto& [i, name] : entries) {
            kv::Libraries()[size_t(i)].DataSourceName = name;
            kv::Libraries()[size_t(i)].DriverText = "SQLite3";
            kv::Libraries()[size_t(i)].Registered = 1;
        }
    }
    // A window of exactly `rows` x `columns` visible tiles, loaded.
    std::unique_ptr<kv::DrawDiagram> open(int rows = 4, int columns = 5) {
        auto w = std::make_unique<kv::DrawDiagram>(kv::StoredMapDefinition(), nullptr, false);
        w->onSize(300, 300); // the first resize only purges
        const QSize client = w->backBuffer().size();
        const int barW = 300 - client.width(), barH = 300 - client.height();
        w->onSize(kv::kRuler + 60 * (columns - 1) + barW + 1,
                  kv::kRuler + 60 * (rows - 1) + barH + 1);
        w->onTimer(kv::cmd::TimerMapLoad);
        EXPECT_EQ(w->record().VisibleRows, rows);
        EXPECT_EQ(w->record().VisibleColumns, columns);
        return w;
    }
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
};

QRgb px(const kv::DrawDiagram& w, int x, int y) {
    return w.backBuffer().pixel(x, y) & 0xFFFFFF;
}

} // namespace

TEST_F(MapWindowTest, FullReloadLoadsEveryVisibleRowAndDrawsTiles) {
    auto w = open(4, 5);
    // One query per visible row (rows first .. first + visible), every tile of them stored.
    EXPECT_EQ(w->data().Stats.tileQueries, 5);
    EXPECT_EQ(w->data().Tiles.count(), 5 * 6);
    EXPECT_TRUE(w->ready());
    // The red uniform tile L0R1C1 fills the first grid position; its neighbour is green.
    EXPECT_EQ(px(*w, 15, 15), 0xFF0000u);
    EXPECT_EQ(px(*w, 74, 74), 0xFF0000u);
    EXPECT_EQ(px(*w, 75, 20), 0x008000u);
    // The rulers stay grey.
    EXPECT_EQ(px(*w, 5, 150), 0xC0C0C0u);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MapWindowTest, ScrollingLoadsOnlyTheExposedRowOrColumn) {
    auto w = open(4, 5);
    auto& r = w->record();
    using A = kv::DrawDiagram::ScrollAction;
    struct Step {
        bool vertical;
        A action;
        int firstRow, firstColumn, queries, reason;
    };
    const Step steps[] = {
        {true, A::LineBack, 1, 1, 0, 21},     // at row 1: nothing moves, nothing loads
        {true, A::LineForward, 2, 1, 1, 22},  // one row query
        {false, A::LineForward, 2, 2, 1, 32}, // one column query
        {false, A::LineBack, 2, 1, 1, 31},    {true, A::LineBack, 1, 1, 1, 21},
        {false, A::LineBack, 1, 1, 0, 31},
    };
    for (const Step& s : steps) {
        w->data().Stats.reset();
        s.vertical ? w->onVScroll(s.action) : w->onHScroll(s.action);
        EXPECT_EQ(r.FirstRow[0], s.firstRow);
        EXPECT_EQ(r.FirstColumn[0], s.firstColumn);
        EXPECT_EQ(w->data().Stats.tileQueries, s.queries);
        EXPECT_EQ(r.Reason, s.reason);
        // After each step exactly the kept rows and columns are cached.
        for (int i = 0; i < kv::kTileSlots; ++i) {
            const auto& t = w->data().Tiles.slot(i);
            if (!t.InUse) continue;
            EXPECT_GE(t.Row, s.firstRow);
            EXPECT_LE(t.Row, s.firstRow + r.VisibleRows);
            EXPECT_GE(t.Column, s.firstColumn);
            EXPECT_LE(t.Column, s.firstColumn + r.VisibleColumns);
        }
    }
    // A row down: the exposed bottom row is row first + visible rows.
    w->data().Stats.reset();
    w->onVScroll(A::LineForward);
    EXPECT_EQ(w->data().Tiles.find(0, 2 + r.VisibleRows, 3) >= 0, true);
    EXPECT_EQ(w->data().Stats.tileQueries, 1);
}

TEST_F(MapWindowTest, ScrollingBackAndForthKeepsOneCopyOfEachTile) {
    auto w = open(4, 5);
    auto& r = w->record();
    using A = kv::DrawDiagram::ScrollAction;
    // Every position of the fixture has a tile, so the store always holds exactly the grid.
    const int grid = (r.VisibleRows + 1) * (r.VisibleColumns + 1);
    for (int round = 0; round < 3; ++round)
        for (bool vertical : {true, false})
            for (A a : {A::LineForward, A::LineBack}) {
                SCOPED_TRACE(testing::Message() << round << (vertical ? " v " : " h ") << int(a));
                vertical ? w->onVScroll(a) : w->onHScroll(a);
                EXPECT_EQ(w->data().Tiles.count(), grid);
            }
}

TEST_F(MapWindowTest, PagingAndThumbGoToWholeScreens) {
    auto w = open(4, 5);
    auto& r = w->record();
    using A = kv::DrawDiagram::ScrollAction;
    r.FirstRow[0] = 3;
    r.VisibleRows = 10;
    w->onVScroll(A::PageBack);
    EXPECT_EQ(r.FirstRow[0], 1); // max(1, 3 + 1 - 10)
    w->onVScroll(A::PageForward);
    EXPECT_EQ(r.FirstRow[0], 10);
    w->onHScroll(A::PageForward);
    EXPECT_EQ(r.FirstColumn[0], 5);
    // Thumb released 100 pixels below the middle: 100 / 30 = 3 rows on.
    const int half = w->thumbMiddle(true);
    w->onVScroll(A::Thumb, half + 100);
    EXPECT_EQ(r.FirstRow[0], 13);
    w->onVScroll(A::Thumb, half - 5); // less than 30 pixels still moves one row
    EXPECT_EQ(r.FirstRow[0], 12);
}

TEST_F(MapWindowTest, ZoomOutByArithmetic) {
    auto w = open(4, 5);
    auto& r = w->record();
    r.Layer = 2;
    r.FirstRow[2] = 35;
    r.FirstColumn[2] = 200;
    r.FocusRow[2] = 4;
    r.FocusColumn[2] = 3;
    r.VisibleRows = 11;
    w->zoomOut();
    EXPECT_EQ(r.Layer, 1);
    EXPECT_EQ(r.FirstRow[1], 1); // 39 / 10 - 5 = -2, raised to 1
    EXPECT_EQ(r.FirstColumn[1], 203 / 10 - r.VisibleColumns / 2);
    r.Layer = 0;
    w->zoomOut();
    EXPECT_TRUE(messages.has("Message", "You are on the top layer now"));
    EXPECT_EQ(r.Layer, 0);
}

TEST_F(MapWindowTest, ZoomInFollowsTheFocusTilesLink) {
    auto w = open(4, 5);
    auto& r = w->record();
    w->zoomIn();
    EXPECT_TRUE(messages.has("Message", "You should first click on current map to select a "
                                        "focal area then start Zoom In"));
    w->selectFocus(80, 20); // tile R1C2: no link
    w->zoomIn();
    EXPECT_TRUE(messages.has("Message", "No maps/images available for Zoom In from currently "
                                        "selected area"));
    EXPECT_EQ(r.Layer, 0);
    w->selectFocus(20, 20); // tile R1C1 links to L1R5C7
    EXPECT_TRUE(w->jumpToAtFocus());
    w->onCommand(kv::cmd::ToolZoomIn);
    EXPECT_EQ(r.Layer, 1);
    EXPECT_EQ(r.FirstRow[1], 5);
    EXPECT_EQ(r.FirstColumn[1], 7);
    EXPECT_EQ(r.FocusRow[1], -1);
    EXPECT_EQ(px(*w, 20, 20), 0x0000FFu); // the blue detail tile at the top left
    w->onCommand(kv::cmd::ViewHome);      // Back to Home
    EXPECT_EQ(r.Layer, 0);
    EXPECT_EQ(r.FirstRow[0], 1);
}

// Keys take the scroll bars' own steps; + zooms only where the Zoom In button would.
TEST_F(MapWindowTest, KeysMoveTheMapByTheScrollBarsSteps) {
    auto w = open(4, 5);
    auto& r = w->record();
    struct Step {
        int key;
        int layer, firstRow, firstColumn;
    };
    const Step steps[] = {
        {Qt::Key_Down, 0, 2, 1},     {Qt::Key_Right, 0, 2, 2}, {Qt::Key_Up, 0, 1, 2},
        {Qt::Key_Left, 0, 1, 1},     {Qt::Key_Left, 0, 1, 1}, // at column 1: stays
        {Qt::Key_PageDown, 0, 4, 1},                          // first row + visible rows - 1
        {Qt::Key_PageUp, 0, 1, 1},   {Qt::Key_Plus, 0, 1, 1}, // no focus tile: no zoom
        {Qt::Key_Minus, 0, 1, 1},                             // top layer: nothing, and no message
    };
    for (const Step& s : steps) {
        QKeyEvent press(QEvent::KeyPress, s.key, Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &press);
        SCOPED_TRACE(s.key);
        EXPECT_TRUE(press.isAccepted());
        EXPECT_EQ(r.Layer, s.layer);
        EXPECT_EQ(r.FirstRow[0], s.firstRow);
        EXPECT_EQ(r.FirstColumn[0], s.firstColumn);
    }
    EXPECT_TRUE(messages.messages.empty());
    w->selectFocus(20, 20); // tile R1C1 links to L1R5C7
    EXPECT_TRUE(w->onKey(Qt::Key_Plus));
    EXPECT_EQ(r.Layer, 1);
    EXPECT_EQ(r.FirstRow[1], 5);
    EXPECT_TRUE(w->onKey(Qt::Key_Minus));
    EXPECT_EQ(r.Layer, 0);
    w->onKey(Qt::Key_Down);
    EXPECT_TRUE(w->onKey(Qt::Key_Home));
    EXPECT_EQ(r.FirstRow[0], 1);
    EXPECT_FALSE(w->onKey(Qt::Key_A));
}

TEST_F(MapWindowTest, CtrlWheelZoomsInAlongTheLinkUnderThePointerAndOut) {
    auto w = open(4, 5);
    auto& r = w->record();
    w->onZoomWheel(80, 20, 120); // tile R1C2: no link, nothing happens
    EXPECT_EQ(r.Layer, 0);
    w->onZoomWheel(20, 20, -120); // top layer: nothing
    EXPECT_EQ(r.Layer, 0);
    w->onZoomWheel(20, 20, 120); // tile R1C1 links to L1R5C7
    EXPECT_EQ(r.Layer, 1);
    EXPECT_EQ(r.FirstColumn[1], 7);
    QWheelEvent out(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w.get(), &out);
    EXPECT_EQ(r.Layer, 0);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MapWindowTest, DragPansFromThirtyPixelsOn) {
    auto w = open(4, 5);
    auto& r = w->record();
    r.FirstRow[0] = 5;
    r.FirstColumn[0] = 5;
    auto drag = [&](int dx, int dy) {
        w->onMouseMove(100, 100, true, false);
        w->onMouseMove(100 + dx / 2, 100 + dy / 2, true, false);
        w->onLButtonUp(100 + dx, 100 + dy);
    };
    drag(29, 0); // a click, no pan
    EXPECT_EQ(r.FirstColumn[0], 5);
    EXPECT_GE(r.FocusColumn[0], 0);
    drag(0, 30); // 30 / 60 = 0 tiles, but it is a pan (focus cleared by the go-to)
    EXPECT_EQ(r.FirstRow[0], 5);
    EXPECT_EQ(r.FocusRow[0], -1);
    drag(130, 0);
    EXPECT_EQ(r.FirstColumn[0], 3);
    drag(400, 0);
    EXPECT_EQ(r.FirstColumn[0], 1); // never below 1
}

TEST_F(MapWindowTest, ClickOnALinkedTileOffersJumpToAndIgnoreLeavesTheView) {
    kv::ScriptedDialogs dialogs;
    auto w = open(4, 5);
    // No frame: no pop-up menu; the click still selects the focus.
    w->onLButtonUp(20, 20);
    EXPECT_TRUE(dialogs.popupsShown.empty());
    EXPECT_EQ(w->record().FocusRow[0], 0);
    // A click on the rulers does nothing.
    w->clearFocus();
    w->onLButtonUp(10, 100);
    EXPECT_EQ(w->record().FocusRow[0], -1);
}

TEST_F(MapWindowTest, FocusBoxIsXorInkAndErasesCleanly) {
    auto w = open(4, 5);
    const QImage before = w->backBuffer().copy();
    w->selectFocus(200, 100);
    // Yellow XOR on the green tile: green 0x008000 ^ 0xFFFF00 = 0xFF7F00.
    EXPECT_EQ(px(*w, 15 + 180 - 1, 15 + 60 + 10), 0xFF7F00u);
    w->clearFocus();
    EXPECT_EQ(w->backBuffer(), before);
}

TEST_F(MapWindowTest, TwoMapLibrariesDrawATileTwice) {
    const QString second = sandbox.file("dbMap1.sqlite");
    kvtest::Sqlite(second, fixtureSql(2, 2, "RGB\t0\t0\t0\t"));
    kvtest::OdbcSandbox::addDataSource("TMapLib1", second);
    useLibraries({{8, "TMapLib"}, {9, "TMapLib1"}, {2, "TDiagLib"}});
    auto w = open(4, 5);
    // Each row query runs on both libraries; tiles of the second come on top.
    EXPECT_EQ(w->data().Stats.tileQueries, 10);
    EXPECT_EQ(w->data().Tiles.count(), 30 + 4);
    EXPECT_EQ(px(*w, 90, 20), 0x000000u); // R1C2 from the second library
    EXPECT_EQ(px(*w, 20, 20), 0xFF0000u); // R1C1 red in both
}

TEST_F(MapWindowTest, MapWithoutKeyShowsNoPictures) {
    kv::SelectedMap().store(1, "");
    auto w = open(4, 5);
    EXPECT_EQ(w->record().MapDisplay, kv::MapPictures::Absent);
    EXPECT_EQ(w->data().Stats.tileQueries, 0);
    EXPECT_EQ(px(*w, 100, 100), 0xFFFFFFu);
    w->toggleMapDisplay();
    EXPECT_EQ(w->record().MapDisplay, kv::MapPictures::Absent);
}

TEST_F(MapWindowTest, DisplayMapToggleHidesThePictures) {
    auto w = open(4, 5);
    w->onCommand(kv::cmd::ViewMap);
    EXPECT_EQ(w->record().MapDisplay, kv::MapPictures::Hidden);
    EXPECT_EQ(px(*w, 100, 100), 0xFFFFFFu);
    w->onCommand(kv::cmd::ViewMap);
    EXPECT_EQ(px(*w, 100, 100), 0x008000u);
}

TEST_F(MapWindowTest, ImportedColourListKeepsItsWholeLongTexts) {
    // A header row of 109 columns: key, layer text, 68 geo-reference texts, 34 coding fields,
    // then the five packed list columns as long texts. 400 entries of 3 digits = 1 200 characters.
    std::ostringstream create, values;
    create << "DROP TABLE GeogMapH; CREATE TABLE GeogMapH (KeyWord VARCHAR(60), Layers TEXT";
    values << "INSERT INTO GeogMapH VALUES ('Demo', ''";
    for (int i = 3; i <= 70; ++i)
        create << ", G" << i << " VARCHAR(7)", values << ", ''";
    for (int k = 0; k < 34; ++k) {
        create << ", F" << k << " VARCHAR(64)";
        values << ", '" << (k == 0 ? "Rain" : k == 3 ? "IMPO" : "") << "'";
    }
    std::string hues;
    for (int e = 0; e < 400; ++e)
        hues += std::to_string(100 + e % 140);
    for (int c = 105; c <= 109; ++c) {
        create << ", L" << c << " TEXT";
        values << ", '" << (c == 105 ? hues : std::string()) << "'";
    }
    create << ");";
    values << ");";
    kvtest::Sqlite(sandbox.file("dbMap.sqlite"), create.str() + values.str());
    ASSERT_EQ(kv::GetTableStructure(1), 0);
    auto w = open(4, 5);
    EXPECT_TRUE(kv::IsImportMap(w->data().Coding));
    EXPECT_EQ(w->data().ImportList->entryHue[0], 100);
    EXPECT_EQ(w->data().ImportList->entryHue[399],
              100 + 399 % 140); // far beyond the first 264 characters
}

TEST_F(MapWindowTest, FrameStaysInsideTheClientAndShowsOnlyTheMapNameInTheTitle) {
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    auto w = open(4, 5);
    kv::DrawDiagram* map = w.release();
    QMdiSubWindow* sub = area.addSubWindow(map);
    sub->show();
    const int client = area.viewport()->height();
    sub->setGeometry(10, -30, 300, 200); // above the client's top
    EXPECT_EQ(sub->y(), 0);
    sub->setGeometry(10, 5, 300, 200); // no band at the top is kept clear
    EXPECT_EQ(sub->y(), 5);
    sub->setGeometry(0, 100, 300, client + 200); // would reach below the client's bottom
    EXPECT_EQ(sub->y(), 100);
    EXPECT_EQ(sub->height(), client - 100);
    sub->showMaximized(); // a maximised window fills the client from its top
    EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), area.viewport()->size()));
    sub->showNormal();
    // The pointer over the frame (outside the map's client area): the map's name, no inner names.
    map->setWindowTitle("Bay; ");
    QHoverEvent hover(QEvent::HoverMove, QPointF(2, 2), QPointF(2, 2), QPointF(1, 1));
    QCoreApplication::sendEvent(sub, &hover);
    EXPECT_EQ(map->windowTitle(), "Demo");
    // Leaving the frame brings the plain title back.
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(2, 2));
    QCoreApplication::sendEvent(sub, &leave);
    EXPECT_EQ(map->windowTitle(), "Demo");
}

TEST_F(MapWindowTest, AnUndecodableTileIsSkippedAndTheRestOfItsRowLoads) {
    // Tile R1C2 is a bitmap of 7 bits per pixel, which no decoder reads. Its row query returns
    // it before R1C3 .. R1C6.
    kvtest::Sqlite(sandbox.file("dbMap.sqlite"),
                   "UPDATE GeogMapD SET Picture = X'280000003C0000003C00000001000700010000000000'"
                   " WHERE KeyWord = 'AreaL0R1C2';");
    auto w = open(4, 5);
    const auto& stats = w->data().Stats;
    EXPECT_EQ(stats.tilesUndecodable, 1);
    EXPECT_EQ(stats.tilesRefused, 0);
    EXPECT_EQ(w->data().Tiles.count(), 5 * 6 - 1);
    EXPECT_EQ(px(*w, 15 + 60 + 30, 30), 0xFFFFFFu);     // R1C2 stays empty
    EXPECT_EQ(px(*w, 15 + 2 * 60 + 30, 30), 0x008000u); // R1C3 after it is there
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MapWindowTest, AFullTileStoreStopsTheQueryAndSaysSo) {
    // Two map libraries of 30 x 30 tiles each: 1 800 tiles for a store of 1 000.
    const QString second = sandbox.file("dbMap1.sqlite");
    kvtest::Sqlite(second, fixtureSql(30, 30, "RGB\t0\t0\t0\t"));
    kvtest::OdbcSandbox::addDataSource("TMapLib1", second);
    useLibraries({{8, "TMapLib"}, {9, "TMapLib1"}, {2, "TDiagLib"}});
    auto w = open(4, 5);
    w->record().VisibleRows = w->record().VisibleColumns = 40;
    w->data().Stats.reset();
    w->reload(kv::FullReload);
    EXPECT_EQ(w->data().Tiles.count(), kv::kTileSlots);
    EXPECT_GT(w->data().Stats.tilesRefused, 0);
    EXPECT_EQ(w->data().Stats.tilesUndecodable, 0);
}

TEST_F(MapWindowTest, KeysAndTargetsBeyondTheGridsRangeAreRefused) {
    // A link from library data that points past the largest row an int can hold.
    kvtest::Sqlite(sandbox.file("dbMap.sqlite"),
                   "UPDATE GeogMapD SET Link = 'JumpToL1R2147483647C1' WHERE KeyWord = "
                   "'AreaL0R1C1'; INSERT INTO GeogMapD VALUES ('AreaL0R2147483647C1', '', "
                   "'RGB\t0\t0\t0\t');");
    auto w = open(4, 5);
    auto& r = w->record();
    w->selectFocus(20, 20);
    w->zoomIn();
    EXPECT_TRUE(messages.has("Message", "No maps/images available for Zoom In from currently "
                                        "selected area"));
    EXPECT_EQ(r.Layer, 0);
    // A go-to that far is kept at the last row the grid has; scrolling on stays there.
    w->goTo({0, INT_MAX, INT_MAX - 1});
    EXPECT_EQ(r.FirstRow[0], kv::kMaxTileIndex);
    EXPECT_EQ(r.FirstColumn[0], kv::kMaxTileIndex);
    w->onVScroll(kv::ScrollAction::LineForward);
    w->onHScroll(kv::ScrollAction::PageForward);
    EXPECT_EQ(r.FirstRow[0], kv::kMaxTileIndex);
    EXPECT_EQ(r.FirstColumn[0], kv::kMaxTileIndex);
    EXPECT_EQ(w->data().Tiles.count(), 0);
}

TEST_F(MapWindowTest, AReloadsFailingStatementsAreReportedOnce) {
    auto w = open(4, 5);
    ASSERT_TRUE(messages.messages.empty());
    // Every row query of the next reload fails the same way.
    kvtest::Sqlite(sandbox.file("dbMap.sqlite"), "DROP TABLE GeogMapD;");
    w->reload(kv::FullReload);
    EXPECT_EQ(w->data().Stats.tileQueries, 5 + 5);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].second.contains("GeogMapD"))
        << messages.messages[0].second.toStdString();
}

// A map tool added from outside takes the mouse and paints without the window knowing it.
TEST_F(MapWindowTest, MapToolsTakeTheMouseCommandsAndPaintAfterTheMap) {
    // A command no built-in tool takes, so that the added tool is the one asked.
    constexpr int kToolCommand = 59999;
    struct Cross : kv::MapTool {
        int clicks = 0, commands = 0, moves = 0, viewChanges = 0;
        QPoint lastMove{-1, -1};
        QString name() const override { return "cross"; }
        bool mouseMove(kv::DrawDiagram&, int x, int y, bool, bool) override {
            ++moves;
            lastMove = QPoint(x, y);
            return false; // the window still shows its position
        }
        void viewChanged(kv::DrawDiagram&) override { ++viewChanges; }
        bool leftButtonUp(kv::DrawDiagram&, int, int) override { return ++clicks, true; }
        bool command(kv::DrawDiagram&, int id) override { return id == kToolCommand && ++commands; }
        void paint(kv::DrawDiagram&, kv::Canvas& c) override {
            c.fillRect(QRect(100, 100, 3, 3), qRgb(255, 0, 255));
        }
    };
    auto w = open(4, 5);
    auto owned = std::make_unique<Cross>();
    Cross* cross = owned.get();
    w->addTool(std::move(owned));
    EXPECT_EQ(w->tool<Cross>(), cross);
    w->onMouseMove(130, 140, false, false);
    EXPECT_EQ(cross->moves, 1);
    EXPECT_EQ(cross->lastMove, QPoint(130, 140));
    EXPECT_EQ(w->windowTitle().left(4), "Demo"); // passed on: the window's own handling ran
    w->onLButtonUp(20, 20);
    EXPECT_EQ(cross->clicks, 1);
    EXPECT_EQ(w->record().FocusRow[0], -1); // the tool took the click
    w->onCommand(kToolCommand);
    w->onCommand(kv::cmd::ViewHome);
    EXPECT_EQ(cross->commands, 1);
    EXPECT_EQ(px(*w, 101, 101), 0xFF00FFu); // painted over the repainted map
    const int changes = cross->viewChanges;
    w->onVScroll(kv::DrawDiagram::ScrollAction::LineForward);
    EXPECT_EQ(cross->viewChanges, changes + 1);
    EXPECT_EQ(px(*w, 101, 101), 0xFF00FFu); // its marks keep the scroll from moving the picture
}

// The window is made from the values of its definition: what the process selected or registered
// later is not read.
TEST_F(MapWindowTest, AWindowIsMadeFromItsDefinitionAlone) {
    kv::MapDefinition definition = kv::StoredMapDefinition();
    EXPECT_EQ(definition.name, "Demo");
    EXPECT_EQ(definition.keyPrefix, "Area");
    EXPECT_EQ(definition.maps.dataSource, "TMapLib");
    EXPECT_EQ(definition.diagrams.dataSource, "TDiagLib");
    EXPECT_EQ(definition.tables.tiles.name, "GeogMapD");
    EXPECT_FALSE(definition.lines.has_value());
    // Another selection and an empty library table from now on.
    auto& sel = kv::SelectedMap();
    sel = kv::SelectedMapEntry{};
    sel.store(0, "Other");
    sel.store(1, "Zz");
    useLibraries({});
    kv::G().OpenMode = 1;
    definition.options.setGridLines(true);

    auto w = open(4, 5);
    EXPECT_EQ(w->data().MapName, "Other"); // `open` takes the stored definition: the changed one
    EXPECT_EQ(w->data().Tiles.count(), 0);

    auto made = std::make_unique<kv::DrawDiagram>(definition, nullptr, false);
    made->onSize(300, 300);
    made->onSize(300, 300);
    made->onTimer(kv::cmd::TimerMapLoad);
    EXPECT_EQ(made->windowTitle(), "Demo");
    EXPECT_EQ(made->record().WindowKind, kv::MapWindowKind::Map);
    EXPECT_EQ(made->data().KeyPrefix, "Area");
    EXPECT_GT(made->data().Tiles.count(), 0);
    EXPECT_EQ(px(*made, 20, 20), 0xFF0000u);  // L0R1C1 from the definition's map library
    EXPECT_TRUE(made->look().grid);           // the definition's options
    EXPECT_EQ(px(*made, 75, 100), 0xC0C0C0u); // a grid line where two tiles meet
}
