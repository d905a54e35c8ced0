// The map window with its overlays, mouse actions and menus, on a small SQLite library read
// through the real ODBC driver in a private sandbox, with a recording frame.
#include "app/Menus.h"
#include "catalogue/AreaNameOptionsDialog.h"
#include "catalogue/FindDialog.h"
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "mapview/MapTools.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QImage>
#include <QMenu>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The frame as the map window sees it: menu states, captions, posted commands, the real
// pop-up menu resources.
class RecordingFrame : public kv::FrameLink {
public:
    RecordingFrame() : popups_(nullptr) { previous_ = kv::SetFrameLink(this); }
    ~RecordingFrame() override { kv::SetFrameLink(previous_); }
    void setMenuEnabled(int id, bool e) override { enabled[id] = e; }
    void setMenuCaption(int id, const QString& c) override { captions[id] = c; }
    void grayViewAndTools() override {}
    void refreshToolbar() override { ++toolbarRefreshes; }
    void postFrameCommand(int id, long long) override { posted.push_back(id); }
    QMenu* popupMenu(int resource) override { return popups_.menu(resource); }

    std::map<int, bool> enabled;
    std::map<int, QString> captions;
    std::vector<int> posted;
    int toolbarRefreshes = 0;

private:
    kv::PopupMenus popups_;
    kv::FrameLink* previous_ = nullptr;
};

struct HeaderRow {
    std::map<int, std::string> columns; // position (from 1) -> value
};

// A library in one file: symbols, a map "Demo" with key prefix "Area" (tiles on layers 0 and
// 1), area names, items and lines keyed by the map name.
std::string fixtureSql(const HeaderRow& header, const std::string& extra = {}) {
    std::ostringstream s;
    s << "CREATE TABLE SymbolH (SymbolName VARCHAR(78), Description VARCHAR(99), RecordCount "
         "INTEGER, BoxWidth INTEGER, BoxHeight INTEGER);"
         "CREATE TABLE SymbolD (SymbolName VARCHAR(78), Seq INTEGER";
    const char* ints[] = {"PenStyle",  "PenWidth", "PenRed",     "PenGreen",
                          "PenBlue",   "FillMode", "HatchStyle", "FillRed",
                          "FillGreen", "FillBlue", "Primitive",  "PointCount"};
    for (const char* n : ints)
        s << ", " << n << " INTEGER";
    for (int i = 0; i < 10; ++i)
        s << ", X" << i << " INTEGER";
    for (int i = 0; i < 10; ++i)
        s << ", Y" << i << " INTEGER";
    s << ", Reserved INTEGER);";
    // "Box": a solid blue rectangle over the whole item box.
    s << "INSERT INTO SymbolD VALUES ('Box', 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 255, 205, 1, 0, 100";
    for (int i = 0; i < 8; ++i)
        s << ", 0";
    s << ", 0, 100";
    for (int i = 0; i < 8; ++i)
        s << ", 0";
    s << ", 0);";

    s << "CREATE TABLE GeogMapH (MapName VARCHAR(60), LayerInfo TEXT";
    for (int c = 3; c <= 70; ++c)
        s << ", B" << (c - 3) / 17 << "F" << (c - 3) % 17 << " VARCHAR(7)";
    for (int c = 71; c <= 104; ++c)
        s << ", C" << c << " VARCHAR(64)";
    for (int c = 105; c <= 109; ++c)
        s << ", C" << c << " TEXT";
    s << ");INSERT INTO GeogMapH VALUES ('Demo'";
    for (int c = 2; c <= 109; ++c) {
        auto it = header.columns.find(c);
        s << ", '" << (it == header.columns.end() ? "" : it->second) << "'";
    }
    s << ");";
    s << "CREATE TABLE GeogMapD (KeyWord VARCHAR(100), LinkInfo VARCHAR(121), Picture BLOB);"
         "CREATE TABLE Location (AreaName VARCHAR(69), KeyWord VARCHAR(84), NameInfo VARCHAR(69),"
         " TypeCode VARCHAR(4), PosX INTEGER, PosY INTEGER);"
         "CREATE TABLE MaskData (KeyWord VARCHAR(100), Header VARCHAR(64), Samples BLOB);"
         "CREATE TABLE DiagramH (NetName VARCHAR(60), MapKey VARCHAR(60));"
         "CREATE TABLE NetDev (KeyWord VARCHAR(84), Name VARCHAR(60), SymbolName VARCHAR(84),"
         " DataSource VARCHAR(20), InfoTable VARCHAR(20), InfoKey VARCHAR(20), PhotoFlag "
         "VARCHAR(1),"
         " PosX INTEGER, PosY INTEGER, BoxWidth INTEGER, BoxHeight INTEGER, Note1 VARCHAR(99),"
         " Note2 VARCHAR(99), Note3 VARCHAR(99), Text15 VARCHAR(99), Text16 VARCHAR(99));"
         "CREATE TABLE NetLine (KeyWord VARCHAR(84), Name VARCHAR(62), LineKind INTEGER,"
         " X1 INTEGER, X2 INTEGER, Y1 INTEGER, Y2 INTEGER, PenStyle INTEGER, PenWidth INTEGER,"
         " Red INTEGER, Green INTEGER, Blue INTEGER, Diameter INTEGER, Length INTEGER,"
         " Material VARCHAR(30), Remark VARCHAR(99));"
         "BEGIN;";
    for (int r = 1; r <= 12; ++r)
        for (int c = 1; c <= 12; ++c)
            s << "INSERT INTO GeogMapD VALUES ('AreaL0R" << r << "C" << c << "', '"
              << (r == 1 && c == 1 ? "JumpToL1R5C7" : "") << "', 'RGB\t0\t128\t0\t');";
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c)
            s << "INSERT INTO GeogMapD VALUES ('AreaL1R" << r << "C" << c
              << "', '', 'RGB\t0\t0\t255\t');";
    // Items: "Pump A" (photograph "y") in R2C2, "Valve B" (none) in R2C3; a red line in R3C2.
    s << "INSERT INTO NetDev VALUES ('DemoL0R2C2', 'Pump A', 'Box', 'DS', 'PumpInfo', 'KeyWord',"
         " 'y', 10, 10, 20, 20, 'Built 1998', '', '', '', '');"
         "INSERT INTO NetDev VALUES ('DemoL0R2C3', 'Valve B', 'Box', 'DS', 'ValveInfo', 'KeyWord',"
         " 'N', 10, 10, 20, 20, '', '', '', '', '');"
         "INSERT INTO NetLine VALUES ('DemoL0R3C2', 'Main', 1, 0, 50, 30, 30, 0, 1, 255, 0, 0, 0,"
         " 0, '', '');"
         "INSERT INTO Location VALUES ('Bay', 'AreaL0R1C3', 'Town', '1', 30, 30);"
         "INSERT INTO Location VALUES ('O''Brien', 'AreaL0R20C20', 'Town', '8', 30, 30);"
      << extra << "COMMIT;";
    return s.str();
}

HeaderRow plainHeader() {
    return {};
}

// Linear geo-reference on layer 0: pixel (0, 0) is 50 N 10 E, pixel (3600, 3600) is 49 N 11 E;
// a ground scale in the layer information; elevation coded (MASK) on every layer.
HeaderRow geoHeader() {
    HeaderRow h;
    auto field = [&](int b, int j, const char* v) { h.columns[3 + 17 * b + j] = v; };
    h.columns[2] = "MapLayerN<1><10><10><10><10><30.9><m><Y><1><m3><Y><N>";
    field(0, 0, "W");
    field(1, 0, "0");
    field(0, 12, "0"), field(0, 13, "0"), field(1, 12, "3600"), field(1, 13, "3600");
    field(0, 14, "50"), field(0, 15, "0"), field(0, 16, "0");
    field(1, 14, "10"), field(1, 15, "0"), field(1, 16, "0");
    field(2, 14, "49"), field(2, 15, "0"), field(2, 16, "0");
    field(3, 14, "11"), field(3, 15, "0"), field(3, 16, "0");
    return h;
}

HeaderRow elevationHeader() {
    HeaderRow h;
    h.columns[71] = "Elevation";
    h.columns[72] = "m";
    h.columns[73] = "YYYYY";
    h.columns[74] = "MASK";
    return h;
}

class MapOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        kv::G().reset();
        kv::Selection().clear();
    }
    void TearDown() override {
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
        kv::G().reset();
    }
    // Writes a library and registers it as the symbol, map and diagram libraries (each further
    // library of a test under names with a number).
    void library(const HeaderRow& header, const std::string& extra = {}) {
        const QString n = libraries_ ? QString::number(libraries_) : QString();
        ++libraries_;
        const QString file = sandbox.file("lib" + n + ".sqlite");
        kvtest::Sqlite(file, fixtureSql(header, extra));
        const QString names[] = {"TSymLib" + n, "TMapLib" + n, "TDiagLib" + n};
        for (const QString& ds : names)
            kvtest::OdbcSandbox::addDataSource(ds, file);
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
        for (int i = 0; i < 3; ++i) {
            const QString& name = names[i];
            kv::Libraries()[size_t(i)].DataSourceName = name;
            kv::Libraries()[size_t(i)].DriverText = "SQLite3";
            kv::Libraries()[size_t(i)].Registered = 1;
        }
        for (int group : {0, 1, 2}) {
            ASSERT_EQ(kv::GetTablesName(group), 0);
            ASSERT_EQ(kv::GetTableStructure(group), 0);
        }
        auto& sel = kv::SelectedMap();
        sel = kv::SelectedMapEntry{};
        sel.store(0, "Demo");
        sel.store(1, "Area");
        sel.store(2, names[1]);
        sel.store(3, "SQLite3");
        sel.store(9, "N");
    }
    std::unique_ptr<kv::DrawDiagram> open(int rows = 4, int columns = 5) {
        auto w = std::make_unique<kv::DrawDiagram>(kv::StoredMapDefinition(), nullptr, false);
        w->onSize(300, 300);
        const QSize client = w->backBuffer().size();
        const int barW = 300 - client.width(), barH = 300 - client.height();
        w->onSize(kv::kRuler + 60 * (columns - 1) + barW + 1,
                  kv::kRuler + 60 * (rows - 1) + barH + 1);
        w->onTimer(kv::cmd::TimerMapLoad);
        return w;
    }
    static QRgb px(const kv::DrawDiagram& w, int x, int y) {
        return w.backBuffer().pixel(x, y) & 0xFFFFFF;
    }
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    RecordingFrame frame;
    int libraries_ = 0;
};

// Screen places of the fixture: tile (R, C) of layer 0 at (15 + 60 (C - 1), 15 + 60 (R - 1)).
constexpr int kPumpX = 75 + 20, kPumpY = 75 + 20;    // inside "Pump A"'s box (85..104)
constexpr int kValveX = 135 + 20, kValveY = 75 + 20; // inside "Valve B"'s box
constexpr int kLineX = 75 + 25, kLineY = 135 + 30;   // on the line "Main"
constexpr int kBayX = 135 + 30, kBayY = 15 + 30;     // area name "Bay"

TEST_F(MapOverlayTest, ItemsLinesAndAreaNamesLoadAndDraw) {
    library(plainHeader());
    auto w = open();
    EXPECT_EQ(w->data().Symbols.Records.size(), 1u);
    EXPECT_EQ(w->data().Overlay->itemCount(), 3);
    EXPECT_EQ(w->data().Overlay->areaCount(), 1); // "O'Brien" lies outside the view
    EXPECT_EQ(w->data().Stats.areaQueries, 5);
    EXPECT_EQ(w->data().Stats.itemQueries, 10);
    EXPECT_EQ(px(*w, kPumpX, kPumpY), 0x0000FFu);
    EXPECT_EQ(px(*w, kValveX, kValveY), 0x0000FFu);
    EXPECT_EQ(px(*w, kLineX, kLineY), 0xFF0000u);
    EXPECT_EQ(px(*w, kBayX - 1, kBayY - 1), 0x008000u); // area names start hidden

    // Scrolling one column right drops what left the view and loads only the new column.
    w->onHScroll(kv::DrawDiagram::ScrollAction::LineForward);
    EXPECT_EQ(w->data().Overlay->itemCount(), 3);
    EXPECT_EQ(px(*w, kPumpX - 60, kPumpY), 0x0000FFu);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MapOverlayTest, DisplayTogglesAndTheirCaptions) {
    library(plainHeader());
    auto w = open();
    auto& r = w->record();
    // Display Area Name: dialog 214 cancelled leaves the names hidden; OK shows them.
    w->onCommand(kv::cmd::ViewAreaName);
    EXPECT_EQ(r.AreaNames.Display, 0);
    dialogs.answers.insert({214, {true, [](void* m) {
                                      static_cast<kv::AreaNameOptionsModel*>(m)->Style =
                                          kv::kAreaIconAndName;
                                  }}});
    w->onCommand(kv::cmd::ViewAreaName);
    EXPECT_EQ(r.AreaNames.Display, 1);
    EXPECT_EQ(r.AreaNames.Style, kv::kAreaIconAndName);
    EXPECT_EQ(frame.captions[kv::cmd::ViewAreaName], "Hide Area Name");
    EXPECT_EQ(px(*w, kBayX - 1, kBayY - 1), 0x80FF00u);
    w->onCommand(kv::cmd::MapAreaName);
    EXPECT_EQ(r.AreaNames.Display, 0);
    EXPECT_EQ(frame.captions[kv::cmd::ViewAreaName], "Display Area Name");
    EXPECT_EQ((std::vector<int>{214, 214}), dialogs.shown);

    // Display Item hides items and lines.
    w->onCommand(kv::cmd::ViewItem);
    EXPECT_FALSE(r.ItemDisplay);
    EXPECT_EQ(frame.captions[kv::cmd::ViewItem], "Display Item");
    EXPECT_EQ(px(*w, kPumpX, kPumpY), 0x008000u);
    EXPECT_EQ(px(*w, kLineX, kLineY), 0x008000u);
    w->onCommand(kv::cmd::MapItem);
    EXPECT_EQ(frame.captions[kv::cmd::ViewItem], "Hide Item");
    EXPECT_EQ(px(*w, kPumpX, kPumpY), 0x0000FFu);

    // Item Note: the notes are written beside the item box, "NULL" for the empty ones.
    const QImage before = w->backBuffer().copy();
    w->onCommand(kv::cmd::ToolItemNote);
    EXPECT_TRUE(r.ItemNoteDisplay);
    EXPECT_NE(w->backBuffer(), before);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MapOverlayTest, ItemNoteWithoutItemsShowsTheMessage) {
    library(plainHeader());
    auto w = open();
    w->record().Layer = 1; // no items on layer 1
    w->reload(kv::FullReload);
    EXPECT_EQ(w->itemsPresent(false), 0);
    w->onCommand(kv::cmd::ViewItemNote);
    EXPECT_TRUE(messages.has("Message", "No vector graphic items available in current window"));
}

TEST_F(MapOverlayTest, ClicksOpenTheRightPopUpMenu) {
    library(plainHeader());
    auto w = open();
    auto& r = w->record();
    struct Case {
        int x, y;
        const char* menu;
        QStringList entries;
    };
    const Case cases[] = {
        {kPumpX,
         kPumpY,
         "147",
         {"+View Information", "+View Photograph", "+Add to temporary MemoBoard"}},
        {kValveX, kValveY, "170", {"+View Information", "+Add Information to ViewBaord"}},
        {kLineX, kLineY, "170", {"+View Information", "+Add Information to ViewBaord"}},
        {40, 40, "171", {"+View Detail", "+Ignore"}}, // tile R1C1 links to L1R5C7
        {200, 200, "", {}},                           // a plain tile: no menu
        {10, 100, "", {}},                            // the rulers: nothing at all
        {100, 10, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        dialogs.popupsShown.clear();
        dialogs.popupTexts.clear();
        w->clearFocus();
        w->onLButtonUp(c.x, c.y);
        if (!*c.menu) {
            EXPECT_TRUE(dialogs.popupsShown.empty());
            continue;
        }
        ASSERT_EQ(dialogs.popupsShown.size(), 1u);
        EXPECT_EQ(dialogs.popupsShown[0], c.menu);
        EXPECT_EQ(dialogs.popupTexts[0], c.entries);
    }
    EXPECT_EQ(r.FocusRow[0], -1); // the last clicks were on the rulers

    // "Ignore" leaves the view; "View Detail" goes to the link's target.
    dialogs.popupChoices = {40123};
    w->onLButtonUp(40, 40);
    EXPECT_EQ(r.Layer, 0);
    EXPECT_EQ(r.FirstRow[0], 1);
    w->onCommand(kv::cmd::JumpToDetail); // an ignored link leaves no target behind
    EXPECT_EQ(r.Layer, 0);
    dialogs.popupChoices = {40122};
    w->onLButtonUp(40, 40);
    EXPECT_EQ(r.Layer, 1);
    EXPECT_EQ(r.FirstRow[1], 5);
    EXPECT_EQ(r.FirstColumn[1], 7);
}

TEST_F(MapOverlayTest, ViewPhotographAsksTheFrameForTheSelectedItem) {
    library(plainHeader());
    auto w = open();
    dialogs.popupChoices = {40101};
    w->onLButtonUp(kPumpX, kPumpY);
    EXPECT_EQ(frame.posted, (std::vector<int>{1300}));
    EXPECT_EQ(kv::Selection().Name, "Pump A");
    EXPECT_EQ(kv::Selection().Code, "PumpInfo");
    EXPECT_EQ(kv::Selection().Letter, "S");
}

// Pop-up menus as the toolkit shows them: the window under the menu loses the keyboard focus
// while the menu is open and gets it back before the chosen command runs.
class FocusTakingPopups : public kv::ScriptedDialogs {
public:
    QWidget* owner = nullptr;
    int trackPopup(QMenu& menu, const QPoint& at) override {
        QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(owner, &out);
        const int id = ScriptedDialogs::trackPopup(menu, at);
        QFocusEvent in(QEvent::FocusIn, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(owner, &in);
        return id;
    }
};

TEST_F(MapOverlayTest, ZoomInChosenFromTheMapPopUpFollowsTheClickedTile) {
    library(plainHeader());
    auto w = open();
    auto& r = w->record();
    FocusTakingPopups popups;
    popups.owner = w.get();
    popups.popupChoices = {40092};
    w->onRButtonUp(40, 40); // tile R1C1 links to L1R5C7
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(r.Layer, 1);
    EXPECT_EQ(r.FirstRow[1], 5);
    EXPECT_EQ(r.FirstColumn[1], 7);
    // A real change of the keyboard focus still clears the focus tile.
    w->selectFocus(100, 100);
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(w.get(), &in);
    EXPECT_EQ(r.FocusRow[1], -1);
}

TEST_F(MapOverlayTest, RightDragOnAPixelLayerShowsThePositionReadout) {
    library(elevationHeader()); // pixel data on every layer, no geo-reference
    auto w = open();
    w->setWindowTitle("Bay; ");
    w->onMouseMove(200, 200, false, true);
    EXPECT_EQ(w->windowTitle(), "Demo"); // the map's name, never its data source
}

// Map pop-up menu: captions and enabling per layer and language.
struct MenuCase {
    const char* what;
    HeaderRow header;
    int layer;
    int language;
    QStringList entries;
};

TEST_F(MapOverlayTest, MapPopUpMenuEnablingTable) {
    const MenuCase cases[] = {
        {"layer 0 with items, no pixel data",
         plainHeader(),
         0,
         0,
         {"-Zoom In", "-Zoom Out", "+Hide Map/Image", "+Display Area Name", "+Hide Item",
          "-Get Image Pixel Data Off", "-Image 3D Study", "-Image Shaded Relief (On/Off)",
          "-Line's Profile", "-Open temporary MemoBoard", "-Image Filter", "-Image Filter Off"}},
        {"pixel layer without items",
         elevationHeader(),
         1,
         0,
         {"-Zoom In", "+Zoom Out", "+Hide Map/Image", "-Display Area Name", "-Hide Item",
          "+Get Image Pixel Data Off", "+Elevation 3D Study", "+Elevation Shaded Relief (On/Off)",
          "+Line's Elevation Profile", "-Open temporary MemoBoard", "+Image Filter",
          "+Image Filter Off"}},
        {"pixel layer with items",
         elevationHeader(),
         0,
         0,
         {"-Zoom In", "-Zoom Out", "+Hide Map/Image", "+Display Area Name", "+Hide Item",
          "+Get Image Pixel Data Off", "+Elevation 3D Study", "+Elevation Shaded Relief (On/Off)",
          "-Line's Elevation Profile", "-Open temporary MemoBoard", "+Image Filter",
          "+Image Filter Off"}},
        {"Chinese",
         plainHeader(),
         0,
         1,
         {"-下层地图", "-上层地图", "+隐藏地图", "+显示地名", "+隐藏目标", "-获取像素数据 终止",
          "-图像 三维显示", "-图像 阴影渲染 (开/关)", "-图线处 剖面", "-打开信息阅读板",
          "-图像过滤显示", "-关闭图像过滤显示"}},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.what);
        kv::G().LanguageFlag = c.language;
        library(c.header);
        auto w = open();
        if (c.layer != 0) {
            w->goTo({c.layer, 1, 1});
        }
        dialogs.popupTexts.clear();
        w->onRButtonUp(200, 200);
        ASSERT_EQ(dialogs.popupTexts.size(), 1u);
        EXPECT_EQ(dialogs.popupTexts[0], c.entries);
        // The View menu and toolbar follow the same view.
        w->refreshMenus();
        const bool items = c.layer == 0;
        EXPECT_EQ(frame.enabled[kv::cmd::ViewItem], items);
        EXPECT_EQ(frame.enabled[kv::cmd::ViewItemNote], items);
        EXPECT_EQ(kv::G().ToolbarEnabled[kv::ButtonItemNote], items ? 1 : 0);
        EXPECT_EQ(kv::G().ToolbarEnabled[kv::ButtonZoomOut], c.layer == 0 ? 0 : 1);
        EXPECT_EQ(frame.enabled[kv::cmd::ViewPixel], c.header.columns.count(74) > 0);
        w.reset();
    }
    // A right click on the rulers opens nothing.
    library(plainHeader());
    auto w = open();
    dialogs.popupsShown.clear();
    w->onRButtonUp(10, 200);
    EXPECT_TRUE(dialogs.popupsShown.empty());
}

TEST_F(MapOverlayTest, GeoReferencedLayerShowsLatitudeAndLongitudeInTheTitle) {
    library(geoHeader());
    auto w = open();
    // Layer pixel (60, 60) = window (75, 75): 60 / 3600 of a degree south and east of 50 N 10 E.
    w->onMouseMove(75, 75, false, false);
    EXPECT_EQ(w->windowTitle(),
              QString::fromUtf8("Demo ( Lat.=N49° 59'0.000\"; Long.=E10° 1'0.000\" )"));
    // Hovering an area name shows its name with the position of the point under the pointer
    // (layer pixel (154, 27)), not of the point before.
    w->record().AreaNames.Display = 0; // hover works for hidden names too
    w->onMouseMove(kBayX + 4, kBayY - 3, false, false);
    EXPECT_EQ(w->windowTitle(),
              QString::fromUtf8("Bay; Lat.=N49° 59'33.000\"; Long.=E10° 2'34.000\""));
    // Leaving the name, the title follows the pointer: onto an item (which it names), onto a
    // ruler.
    w->onMouseMove(100, 100, false, false);
    EXPECT_EQ(w->windowTitle(), "Cursor location: Pump A;  Demo");
    w->onMouseMove(kBayX + 4, kBayY - 3, false, false);
    w->onMouseMove(8, 200, false, false);
    EXPECT_EQ(w->windowTitle(), "Demo");
    // The geo layer enables the field tools; a ground scale enables measurement.
    w->refreshMenus();
    EXPECT_TRUE(frame.enabled[kv::cmd::ToolsGps]);
    EXPECT_TRUE(frame.enabled[kv::cmd::ToolsDistance]);
    EXPECT_TRUE(frame.enabled[kv::cmd::ToolsSetNote]);
    EXPECT_EQ(kv::G().ToolbarEnabled[kv::ButtonZoomIn], 0); // no Zoom In on a geo layer
    // No focus box on a geo layer, though the focus is kept.
    const QImage before = w->backBuffer().copy();
    w->selectFocus(200, 200);
    EXPECT_EQ(w->backBuffer(), before);
    EXPECT_EQ(w->record().FocusRow[0], 3);
    // Off the geo layer the title is the map's name (no data source), and the tools are grayed.
    w->goTo({1, 1, 1});
    w->setWindowTitle("Bay; ");
    w->onMouseMove(200, 200, false, false);
    EXPECT_EQ(w->windowTitle(), "Demo");
    w->refreshMenus();
    EXPECT_FALSE(frame.enabled[kv::cmd::ToolsGps]);
    EXPECT_FALSE(frame.enabled[kv::cmd::ToolsDistance]);
}

TEST_F(MapOverlayTest, FindResultIsLocatedThroughQuotedNames) {
    library(plainHeader());
    auto w = open();
    auto& r = w->record();
    EXPECT_EQ(w->locateFindResult({"O'Brien", u'G'}), 0);
    EXPECT_EQ(r.Layer, 0);
    EXPECT_EQ(r.FirstRow[0], 20 - (r.VisibleRows - 1) / 2);
    EXPECT_EQ(r.FirstColumn[0], 20 - (r.VisibleColumns - 1) / 2);
    const auto& areas = w->data().Overlay->Areas;
    auto found = std::find_if(areas.begin(), areas.end(), [](const kv::AreaNameEntry& e) {
        return e.InUse && e.Name == "O'Brien";
    });
    ASSERT_NE(found, areas.end());
    EXPECT_EQ(found->Highlight, 1);
    ASSERT_NE(w->tool<kv::FoundAreaHighlight>(), nullptr);
    EXPECT_TRUE(w->tool<kv::FoundAreaHighlight>()->active());
    // Its square is drawn at once (red, type 8), then the highlight ends with timer 39999.
    const int x = (20 - r.FirstColumn[0]) * 60 + 15 + 30, y = (20 - r.FirstRow[0]) * 60 + 15 + 30;
    EXPECT_EQ(px(*w, x - 1, y - 1), 0xFF0000u);
    w->onTimer(kv::cmd::TimerFoundArea);
    EXPECT_EQ(found->Highlight, 0);
    EXPECT_EQ(px(*w, x - 1, y - 1), 0xFFFFFFu); // the library has no tile there
    EXPECT_TRUE(messages.messages.empty());

    // An object: the view centres on it and its item menu opens.
    dialogs.popupsShown.clear();
    EXPECT_EQ(w->locateFindResult({"Valve B", u'S'}), 0);
    EXPECT_EQ(r.FirstRow[0], 1);
    EXPECT_EQ(dialogs.popupsShown, (std::vector<QString>{"170"}));
    EXPECT_EQ(kv::Selection().Name, "Valve B");

    EXPECT_EQ(w->locateFindResult({"Nowhere'", u'G'}), -1);
    EXPECT_TRUE(messages.has("Message", "The target was not found"));
}

// Find through the toolbar command, one kind after the other. Map "Area1" shares the Location
// table; its names are neither listed nor located.
TEST_F(MapOverlayTest, FindCommandMovesToTheChosenNameOfEachKind) {
    library(plainHeader(), "INSERT INTO Location VALUES ('Orca', 'Area1L0R9C9', 'Town', '1', 5, 5);"
                           "INSERT INTO Location VALUES ('Oak', 'AreaL0R2C2', 'Park', '1', 5, 5);");
    auto w = open();
    auto& r = w->record();
    QStringList listed;
    dialogs.answers.insert({kv::kFindTemplate, {true, [&listed](void* p) {
                                                    auto* m = static_cast<kv::FindModel*>(p);
                                                    m->chooseLetter(int(m->Letters.indexOf("O")));
                                                    listed = m->Results;
                                                    m->chooseCategory(
                                                        int(m->Categories.indexOf("Town")));
                                                    m->selectResult(0);
                                                }}});
    w->onCommand(kv::cmd::ToolFind);
    EXPECT_EQ(listed, (QStringList{"O'Brien", "Oak"}));
    EXPECT_EQ(r.AreaNames.Category, "Town"); // the category chosen in Find is drawn from now on
    EXPECT_EQ(r.FirstRow[0], 20 - (r.VisibleRows - 1) / 2);
    EXPECT_EQ(r.FirstColumn[0], 20 - (r.VisibleColumns - 1) / 2);
    ASSERT_NE(w->tool<kv::FoundAreaHighlight>(), nullptr);
    EXPECT_TRUE(w->tool<kv::FoundAreaHighlight>()->active());
    const int x = (20 - r.FirstColumn[0]) * 60 + 15 + 30, y = (20 - r.FirstRow[0]) * 60 + 15 + 30;
    EXPECT_EQ(px(*w, x - 1, y - 1), 0xFF0000u); // the found square, drawn at once
    EXPECT_EQ(w->locateFindResult({"Orca", u'G'}), -1);

    // An object: the view moves back to it and its item menu opens.
    dialogs.popupsShown.clear();
    dialogs.answers.insert({kv::kFindTemplate, {true, [](void* p) {
                                                    auto* m = static_cast<kv::FindModel*>(p);
                                                    m->chooseKind(kv::FindKind::Object);
                                                    m->chooseLetter(int(m->Letters.indexOf("V")));
                                                }}});
    w->onCommand(kv::cmd::ToolFind);
    EXPECT_EQ(r.FirstRow[0], 1);
    EXPECT_EQ(kv::Selection().Name, "Valve B");
    EXPECT_EQ(dialogs.popupsShown, (std::vector<QString>{"170"}));

    // Notes and tracks: none are open, so nothing is listed and OK moves nothing.
    int count = -1;
    dialogs.answers.insert({kv::kFindTemplate, {true, [&count](void* p) {
                                                    auto* m = static_cast<kv::FindModel*>(p);
                                                    m->chooseKind(kv::FindKind::Note);
                                                    count = m->Count;
                                                }}});
    const int row = r.FirstRow[0], column = r.FirstColumn[0];
    w->onCommand(kv::cmd::ToolFind);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(r.FirstRow[0], row);
    EXPECT_EQ(r.FirstColumn[0], column);
    EXPECT_EQ(messages.messages.size(), 1u); // only the not-found of "Orca"
    EXPECT_TRUE(messages.has("Message", "The target was not found"));
}

// Initial letters "bk": only names beginning with B or K are drawn; the dialog opens reset.
TEST_F(MapOverlayTest, AreaNameOptionsDrawOnlyChosenInitials) {
    library(plainHeader(),
            "INSERT INTO Location VALUES ('Cove', 'AreaL0R1C4', 'Town', '1', 30, 30);");
    auto w = open();
    dialogs.answers.insert(
        {214, {true, [](void* p) { static_cast<kv::AreaNameOptionsModel*>(p)->Letters = "bk"; }}});
    w->onCommand(kv::cmd::ViewAreaName);
    EXPECT_EQ(w->record().AreaNames.Letters, "bk");
    EXPECT_EQ(px(*w, kBayX - 1, kBayY - 1), 0x80FF00u);      // "Bay"
    EXPECT_EQ(px(*w, kBayX + 60 - 1, kBayY - 1), 0x008000u); // "Cove" is not drawn
    w->onCommand(kv::cmd::ViewAreaName);                     // hide
    bool reset = false;
    dialogs.answers.insert({214, {true, [&reset](void* p) {
                                      auto* m = static_cast<kv::AreaNameOptionsModel*>(p);
                                      reset = m->Letters.isEmpty() && m->Style == kv::kAreaIconOnly;
                                  }}});
    w->onCommand(kv::cmd::ViewAreaName);
    EXPECT_TRUE(reset);
    EXPECT_EQ(px(*w, kBayX + 60 - 1, kBayY - 1), 0x80FF00u);
}

TEST_F(MapOverlayTest, FullCachesDropTheSurplusSilently) {
    std::ostringstream extra;
    for (int i = 0; i < 5001; ++i)
        extra << "INSERT INTO Location VALUES ('N" << i << "', 'AreaL0R1C1', 'Town', '1', 5, 5);";
    for (int i = 0; i < 4001; ++i)
        extra << "INSERT INTO NetDev VALUES ('DemoL0R1C2', 'I" << i
              << "', 'Box', '', '', '', 'N', 1, 1, 2, 2, '', '', '', '', '');";
    library(plainHeader(), extra.str());
    auto w = open();
    EXPECT_EQ(w->data().Overlay->areaCount(), 5000);
    int items = 0;
    for (const auto& it : w->data().Overlay->Items)
        items += it.State != kv::kStateFree;
    EXPECT_EQ(items, 3999); // entries 1 .. 3 999
    EXPECT_TRUE(messages.messages.empty());
}

} // namespace
