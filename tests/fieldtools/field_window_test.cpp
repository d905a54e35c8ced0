// The field tools on a map window over the terrain the library maker made from the real
// Colorado elevation file (W reference on layer 1, 3" cells): markers placed through the
// window's mouse handlers and timers, the figure and panel in the back buffer, notes saved,
// reopened on another window and compared, the profile feed.
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "fieldtools/NoteDialogs.h"
#include "geo/LatLong.h"
#include "mapview/FieldTool.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "support/DemTerrain.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString& kAsc = kvtest::kColoradoDem;

// One note record of a ".mnt" file on layer 1 at a position written as the store writes it.
QByteArray NoteLine(const std::array<QString, 6>& p, const char* name) {
    return (p[0] + "," + p[1] + "," + p[2] + "\t" + p[3] + "," + p[4] + "," + p[5] + "\t1\t" + name +
            "\tNULL\tNULL\t#\r\n")
        .toLatin1();
}

class FakeSink : public kv::ProfileSink {
public:
    bool accepts = true;
    std::vector<kv::ProfileFeed> got;
    bool acceptsSamples() const override { return accepts; }
    void deliverSamples(kv::ProfileFeed feed) override { got.push_back(std::move(feed)); }
};

class FieldWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        if (!QFile::exists(kAsc)) GTEST_SKIP() << "test data absent: " << kAsc.toStdString();
        const QString failed = kvtest::SelectDemTerrain(dir.path());
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
    void TearDown() override {
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
        kv::G().LanguageFlag = 0;
    }
    // A window on the geo-referenced layer, its first row and column at `first`.
    std::unique_ptr<kv::DrawDiagram> open(int width = 700, int height = 500, int first = 1) {
        auto w = std::make_unique<kv::DrawDiagram>(kv::StoredMapDefinition(), nullptr, false);
        w->onSize(width, height);
        w->onSize(width, height);
        w->onTimer(kv::cmd::TimerMapLoad);
        w->goTo(kv::GoToTarget{int(w->data().Geo.v(1, 0)), first, first});
        return w;
    }
    static kv::FieldTool& tool(kv::DrawDiagram& w) { return *w.tool<kv::FieldTool>(); }
    // A single click: the release, then the timer that makes it one.
    static void click(kv::DrawDiagram& w, int x, int y) {
        w.onLButtonUp(x, y);
        w.onTimer(kv::cmd::TimerMarkerClick);
    }
    // A double click as the system delivers it: release, double click, release, then the
    // timer that ends the pending double click.
    static void doubleClick(kv::DrawDiagram& w, int x, int y) {
        w.onLButtonUp(x, y);
        w.onLButtonDblClk(x, y);
        w.onLButtonUp(x, y);
        w.onTimer(kv::cmd::TimerMarkerDoubleClick);
    }
    static QRgb px(kv::DrawDiagram& w, int x, int y) {
        return w.backBuffer().pixel(x, y) & 0xFFFFFF;
    }
    void answerNote(const QString& name, const QString& text, bool ok = true) {
        dialogs.answers.insert(
            {kv::kNoteDialogTemplate, {ok, [name, text](void* m) {
                                           auto* model = static_cast<kv::NoteDialogModel*>(m);
                                           model->name = name;
                                           model->text = text;
                                       }}});
    }

    QTemporaryDir dir;
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
};

TEST_F(FieldWindowTest, DistanceByClicksAndADoubleClick) {
    auto w = open();
    ASSERT_TRUE(w->ready());
    ASSERT_TRUE(w->geoLayer());
    // The pixel study's panel covers the top left of the view, where the band is checked.
    w->tool<kv::PixelStudy>()->setOn(false);
    w->onCommand(kv::cmd::ToolsDistance);
    EXPECT_EQ(tool(*w).mode(), kv::ModeDistance);
    EXPECT_TRUE(w->toolActive());
    kv::FieldTool& t = tool(*w);

    // A release alone is no click yet; its timer makes it one.
    w->onLButtonUp(60, 40);
    EXPECT_EQ(t.markers().count(), 0);
    w->onTimer(kv::cmd::TimerMarkerClick);
    EXPECT_EQ(t.markers().count(), 1);

    // The rubber band follows the pointer in XOR ink and goes when the pointer leaves.
    const QRgb under = px(*w, 60, 70);
    w->onMouseMove(60, 100, false, false);
    EXPECT_EQ(px(*w, 60, 70), under ^ 0xFE9A12u);
    const QRgb mid = px(*w, 75, 40);
    w->onMouseMove(90, 40, false, false); // the old band is erased, the new one drawn
    EXPECT_EQ(px(*w, 60, 70), under);
    EXPECT_EQ(px(*w, 75, 40), mid ^ 0xFE9A12u);
    w->onMouseLeave();
    EXPECT_EQ(px(*w, 75, 40), mid);
    // 100 pixels south: 300" of latitude = 1/12 degree.
    doubleClick(*w, 60, 140);
    ASSERT_EQ(t.markers().count(), 3);
    EXPECT_TRUE(t.markers()[2].terminalCopy);
    EXPECT_EQ(t.figureState(), kv::kFigureFinished);
    EXPECT_FALSE(t.pendingDoubleClick());
    const auto lines = t.panelLines(*w, 300, 300, false);
    EXPECT_EQ(lines[0], "Left-click to set Milestones (maximum: 100)");
    ASSERT_TRUE(lines[1].startsWith("Milestone: 3;    Distance: 9.2")) << lines[1].toStdString();
    const double km = lines[1].section(' ', 6, 6).toDouble();
    EXPECT_NEAR(km, 6372.795 * 3.14159265358979 / 180 / 12, 0.1);
    EXPECT_EQ(lines[3], "Double left-click to set terminal");

    // The figure: red squares with a blue outline, a blue line between; the panel box.
    EXPECT_EQ(px(*w, 60, 40), 0xFF0000u);
    EXPECT_EQ(px(*w, 62, 40), 0x0000FFu);
    EXPECT_EQ(px(*w, 60, 90), 0x0000FFu);
    const int right = w->backBuffer().width();
    const int left = right - 15 > 500 ? right - (right * 9 - 135) / 20 : 15;
    EXPECT_EQ(px(*w, left + 5, 60), 0xC0C0C0u);

    // A click after the finished figure asks to clear; No keeps it.
    messages.answers = {-1};
    click(*w, 200, 200);
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0].second,
              "Click Yes, Existing records will be cleared\r\nClick No to cancel.");
    EXPECT_EQ(t.markers().count(), 3);
    click(*w, 200, 200); // Yes (the script is empty): a new figure
    EXPECT_EQ(t.markers().count(), 1);

    // Hovering the finished segment feeds a linked profile.
    FakeSink sink;
    w->setProfileSink(&sink);
    click(*w, 30, 60);
    doubleClick(*w, 130, 60);
    w->onMouseMove(80, 61, false, false);
    EXPECT_EQ(t.hoveredSegment(), 1);
    ASSERT_EQ(sink.got.size(), 1u);
    const kv::ProfileFeed& f = sink.got[0];
    EXPECT_EQ(f.samples.size(), 101u);
    EXPECT_EQ(f.currentSample, 50);
    EXPECT_TRUE(f.samples[0].valid);
    EXPECT_GT(f.dataMax, 1000.0); // metres, the Front Range
    EXPECT_LE(f.dataMin, f.dataMax);
    EXPECT_TRUE(f.yTitle.endsWith(")"));
    EXPECT_TRUE(f.samples[7].place.startsWith(" Lat.=N40"));
    EXPECT_GT(f.lengthKm, 5.0);
    // An east-west step of this segment is one pixel's width on the ground, not its height.
    EXPECT_NEAR(f.groundStep, 70.9, 0.3);
    EXPECT_NEAR(f.groundStep * 100, f.lengthKm * 1000, 1e-6);
    sink.accepts = false; // frozen: nothing more
    w->onMouseMove(82, 61, false, false);
    EXPECT_EQ(sink.got.size(), 1u);
    w->setProfileSink(nullptr);

    w->onCommand(kv::cmd::ToolsExitMeasure);
    EXPECT_EQ(tool(*w).mode(), kv::ModeNone);
    EXPECT_EQ(t.markers().count(), 0);
}

// The measurement panel keeps out of the pointer's way: from the top right to the bottom left
// and back, drawn anew where it goes.
TEST_F(FieldWindowTest, TheMeasurementPanelStepsOutOfThePointersWay) {
    auto w = open(700, 500);
    w->tool<kv::PixelStudy>()->setOn(false);
    w->onCommand(kv::cmd::ToolsDistance);
    click(*w, 60, 200);
    const int right = w->backBuffer().width(), bottom = w->backBuffer().height();
    const int left = right - (right * 9 - 135) / 20;
    const QRect home(left, 15, right - left, 83);
    const QRect spare(15, bottom - kv::kHintBarHeight - 83, right - left, 83);
    const auto greyAt = [&](const QRect& r) {
        return px(*w, r.left() + 5, r.top() + 45) == 0xC0C0C0u;
    };
    w->onMouseMove(300, 300, false, false);
    EXPECT_TRUE(greyAt(home));
    EXPECT_FALSE(greyAt(spare));

    w->onMouseMove(left + 40, 50, false, false); // onto the panel
    EXPECT_FALSE(greyAt(home));
    EXPECT_TRUE(greyAt(spare));
    w->onMouseMove(300, 300, false, false); // elsewhere: it stays where it went
    EXPECT_TRUE(greyAt(spare));

    w->onMouseMove(40, bottom - kv::kHintBarHeight - 40, false, false); // onto it again
    EXPECT_TRUE(greyAt(home));
    EXPECT_FALSE(greyAt(spare));
    EXPECT_EQ(tool(*w).markers().count(), 1);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FieldWindowTest, AreaAndSurfaceCapacity) {
    auto w = open();
    kv::G().LanguageFlag = 1;
    w->onCommand(kv::cmd::ToolsSurface);
    ASSERT_EQ(tool(*w).mode(), kv::ModeSurface);
    kv::FieldTool& t = tool(*w);
    for (auto [x, y] : {std::pair{40, 40}, {140, 40}, {140, 140}, {40, 140}})
        click(*w, x, y);
    kv::AreaResult open;
    EXPECT_EQ(t.areaResult(*w, open), -1);
    click(*w, 41, 41); // within 3 pixels of the first: closed
    kv::AreaResult a;
    ASSERT_EQ(t.areaResult(*w, a), 0);
    EXPECT_NEAR(double(a.pixels), 100.0 * 100.0, 250.0);
    // 3" pixels at 40 N are 92.6 m tall and 70.9 m wide: the area is their product.
    EXPECT_NEAR(a.areaValue / double(a.pixels), 92.6 * 70.9, 92.6 * 70.9 * 0.005);
    EXPECT_TRUE(a.rimKnown);
    EXPECT_GE(a.capacityValue, 0.0);
    EXPECT_FALSE(a.partial());
    const auto lines = t.panelLines(*w, -1, -1, false);
    EXPECT_EQ(lines[0], QString::fromUtf8("点击鼠标左键-设置系列测算标置点 (最多: 100 点)"));
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("总面积: ") + a.area +
                                    QString::fromUtf8(" 平方 km;   地表容积: ")))
        << lines[2].toStdString();
    // Capacity: depth in metres times ground area in square metres (factor 1, unit m3).
    EXPECT_TRUE(lines[2].contains(QString::fromUtf8(" 立方 m3"))) << lines[2].toStdString();
    // The closed outline only: no squares.
    EXPECT_EQ(px(*w, 90, 40), 0x0000FFu);
    EXPECT_NE(px(*w, 140 + 2, 140), 0x0000FFu);
    EXPECT_NE(px(*w, 140, 140), 0xFF0000u);
}

// A square of 140 x 140 pixels closed by a double click on its last corner: the panel gives
// all four sides as its boundary and the ground area of pixels 92.6 m tall and 70.9 m wide, in
// square km like the lengths in km.
TEST_F(FieldWindowTest, SquareOfNonSquarePixelsClosedByADoubleClick) {
    auto w = open(700, 500);
    w->onCommand(kv::cmd::ToolsArea);
    ASSERT_EQ(tool(*w).mode(), kv::ModeArea);
    kv::FieldTool& t = tool(*w);
    click(*w, 17, 17);
    click(*w, 157, 17);
    click(*w, 157, 157);
    // Before the figure is closed the panel follows the pointer: three sides and the pointer.
    const auto open = t.panelLines(*w, 17, 17, true);
    EXPECT_TRUE(open[2].isEmpty());
    doubleClick(*w, 17, 157);
    ASSERT_EQ(t.markers().count(), 5);
    EXPECT_EQ(t.figureState(), kv::kFigureFinished);
    const kv::GeoView geo = w->geoView();
    auto latLon = [&](int x, int y) {
        kv::GeoPosition p;
        kv::PixelToGeo(geo, x, y, p);
        return std::pair{p.latitude.totalSeconds() / 3600, p.longitude.totalSeconds() / 3600};
    };
    const auto [north, west] = latLon(17, 17);
    const auto [south, east] = latLon(157, 157);
    const double tall = kv::GeodesicMetres(north, west, south, west);
    const double northSide = kv::GeodesicMetres(north, west, north, east);
    const double southSide = kv::GeodesicMetres(south, west, south, east);
    const double wide = kv::GeodesicMetres((north + south) / 2, west, (north + south) / 2, east);
    EXPECT_NEAR(tall, 12960, 40); // 140 pixels of 3" of latitude
    EXPECT_NEAR(wide, 9920, 40);  // and of longitude at 40.15 N
    const double sides = 2 * tall + northSide + southSide;

    const auto lines = t.panelLines(*w, 300, 300, false);
    ASSERT_TRUE(lines[1].startsWith("Milestone: 5;    Boundary Length: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" km"));
    EXPECT_NEAR(lines[1].section(' ', 7, 7).toDouble(), sides / 1000, 0.001)
        << lines[1].toStdString() << " (the three sides before the closing one: "
        << (sides - tall) / 1000 << " km)";
    kv::AreaResult a;
    ASSERT_EQ(t.areaResult(*w, a), 0);
    EXPECT_EQ(a.pixels, 140 * 140);
    EXPECT_NEAR(a.areaValue, tall * wide, tall * wide * 0.001)
        << "one ground length for both axes gives 168792064";
    EXPECT_EQ(lines[2], "Total Area: " + a.area + " square km");
    EXPECT_NEAR(a.area.toDouble(), tall * wide / 1e6, 0.1);
}

// Area by radius: the centre, then the rim 40 pixels east. The figure drawn is the ground
// circle whose area the panel gives: 40 pixels east and west, 30.6 north and south.
TEST_F(FieldWindowTest, AreaByRadiusDrawsTheGroundCircle) {
    auto w = open();
    w->tool<kv::PixelStudy>()->setOn(false);
    w->onCommand(kv::cmd::ToolsRadius);
    ASSERT_EQ(tool(*w).mode(), kv::ModeRadius);
    kv::FieldTool& t = tool(*w);
    click(*w, 90, 90);
    click(*w, 130, 90);
    ASSERT_EQ(t.markers().count(), 2);
    kv::AreaResult a;
    ASSERT_EQ(t.areaResult(*w, a), 0);
    const double r = kv::SegmentLength(t.context(*w), t.markers()[0], t.markers()[1]) * 1000;
    EXPECT_NEAR(r, 40 * 70.9, 40 * 70.9 * 0.005);
    EXPECT_NEAR(a.areaValue, r * r * 3.1415926, 1e-3);
    EXPECT_EQ(a.areaUnit, "km");
    // The outline where it crosses the row and the column of the centre (one pixel either way).
    auto blueNear = [&](int x, int y, bool alongX) {
        for (int d = -1; d <= 1; ++d)
            if (px(*w, x + (alongX ? d : 0), y + (alongX ? 0 : d)) == 0x0000FFu) return true;
        return false;
    };
    EXPECT_TRUE(blueNear(50, 90, true));       // west
    EXPECT_TRUE(blueNear(90, 90 - 31, false)); // north: 40 x 70.9 / 92.6 pixels
    EXPECT_FALSE(blueNear(90, 90 - 40, false));
}

TEST_F(FieldWindowTest, NotesSavedAndReopenedOnAnotherWindow) {
    const QString path = dir.path() + "/camp.mnt";
    {
        auto w = open();
        w->onCommand(kv::cmd::ToolsSetNote);
        ASSERT_EQ(tool(*w).mode(), kv::ModeNote);
        kv::FieldTool& t = tool(*w);
        // Cancel stores nothing.
        click(*w, 50, 50);
        EXPECT_EQ(t.markers().count(), 0);
        EXPECT_FALSE(t.changed());
        answerNote("Camp", "first line\nsecond\tpart");
        click(*w, 50, 50);
        answerNote("", "");
        click(*w, 52, 140); // an empty name: its number
        answerNote(QString::fromUtf8("鹰嘴峰"), QString::fromUtf8("中文笔记"));
        click(*w, 140, 100);
        ASSERT_EQ(t.markers().count(), 3);
        EXPECT_EQ(t.markers()[0].text, "first line++second+part");
        EXPECT_EQ(t.markers()[1].name, "2");
        EXPECT_TRUE(t.changed());
        // The name is drawn next to the square on an opaque background.
        EXPECT_EQ(px(*w, 50, 50), 0xFF0000u);

        // Clicking a marker opens it: Delete the second.
        dialogs.answers.insert(
            {kv::kNoteDialogTemplate, {true, [](void* m) {
                                           static_cast<kv::NoteDialogModel*>(m)->action =
                                               kv::NoteDialogModel::Delete;
                                       }}});
        click(*w, 53, 141);
        ASSERT_EQ(t.markers().count(), 2);
        EXPECT_EQ(t.markers()[1].name, QString::fromUtf8("鹰嘴峰"));

        dialogs.saveFiles = {dir.path() + "/camp"}; // no ".mnt": appended
        w->onCommand(kv::cmd::ToolsSaveNote);
        EXPECT_EQ(dialogs.saveFolders, QStringList{""}); // no note folder remembered yet
        EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].second.toStdString();
        EXPECT_EQ(t.notePath(), path);
        EXPECT_FALSE(t.changed());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("NOTE\tRecordN=2\r\nData formating\r\n"));
        EXPECT_TRUE(bytes.contains("\t1\tCamp\tfirst line++second+part\tNULL\t#\r\n"));
        EXPECT_TRUE(bytes.contains(
            "\t1\t\xD3\xA5\xD7\xEC\xB7\xE5\t\xD6\xD0\xCE\xC4\xB1\xCA\xBC\xC7\tNULL\t#\r\n"));
        EXPECT_TRUE(bytes.endsWith("#\r\nEND\r\n"));

        // A failed save says so and keeps the changed flag and the old file.
        answerNote("Hut", "");
        click(*w, 120, 120);
        dialogs.saveFiles = {dir.path() + "/camp.mnt/inside.mnt"};
        w->onCommand(kv::cmd::ToolsSaveAs);
        EXPECT_EQ(dialogs.saveFolders.value(1), dir.path()); // where the last one was saved
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(
            messages.messages[0].second.startsWith("The Note/Track file could not be written: "));
        EXPECT_TRUE(t.changed());
        EXPECT_EQ(t.notePath(), path);
        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), bytes);
    }
    messages.clear();

    // Another window, another size and view: the markers come back on the same ground.
    auto w = open(900, 420, 2);
    dialogs.openFiles = {path};
    dialogs.answers.insert(
        {kv::kOpenModeTemplate,
         {true, [](void* m) { static_cast<kv::OpenModeModel*>(m)->mode = u'U'; }}});
    w->onCommand(kv::cmd::ToolsOpenNote);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(dialogs.openFolders, QStringList{dir.path()}); // the folder of the last note file
    ASSERT_EQ(tool(*w).mode(), kv::ModeNote);
    kv::FieldTool& t = tool(*w);
    ASSERT_EQ(t.markers().count(), 2);
    // Layer pixels: the window first showed row/column 1, so window point p is layer p - 15.
    EXPECT_NEAR(double(t.markers()[0].X), 50 - 15, 1.0);
    EXPECT_NEAR(double(t.markers()[0].Y), 50 - 15, 1.0);
    EXPECT_NEAR(double(t.markers()[1].X), 140 - 15, 1.0);
    EXPECT_NEAR(double(t.markers()[1].Y), 100 - 15, 1.0);
    EXPECT_EQ(kv::DecodeNoteText(t.markers()[0].text), "first line\r\nsecond\tpart");
    EXPECT_EQ(t.markers()[1].text, kv::EncodeNoteText(QString::fromUtf8("中文笔记")));
    EXPECT_FALSE(t.changed());
    // Find lists them and moves to one.
    EXPECT_EQ(t.noteNames(), QStringList({"Camp", QString::fromUtf8("鹰嘴峰")}));
    EXPECT_EQ(w->locateFindResult(kv::FindResult{"Camp", u'N'}), 0);
    EXPECT_EQ(w->record().firstRow(), 1);
    EXPECT_EQ(w->locateFindResult(kv::FindResult{"nowhere", u'N'}), -1);
    messages.clear();

    // Opening something that is no note file keeps what is shown.
    const QString other = dir.path() + "/other.mnt";
    QFile o(other);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("hello\r\n");
    o.close();
    dialogs.openFiles = {other};
    dialogs.answers.insert({kv::kOpenModeTemplate, {true, nullptr}});
    w->onCommand(kv::cmd::ToolsOpenNote);
    ASSERT_EQ(messages.messages.size(), 1u) << messages.messages[0].second.toStdString();
    EXPECT_EQ(t.markers().count(), 2);
    EXPECT_EQ(tool(*w).mode(), kv::ModeNote);
    // Cancel in the mode dialog keeps them too.
    dialogs.openFiles = {path};
    w->onCommand(kv::cmd::ToolsOpenNote);
    EXPECT_EQ(t.markers().count(), 2);
}

TEST_F(FieldWindowTest, ReadOnlyTracksAndDamagedFiles) {
    auto w = open();
    // A track file written by hand: S/W hemisphere letters outside the map, a bad line 3 of 4.
    const QString path = dir.path() + "/track.mnt";
    kv::FieldTool& t = tool(*w);
    // Positions of two window points, read back as the store writes them.
    std::array<QString, 6> a, b;
    kv::PixelToPositionFields(w->geoView(), 40, 40, true, a);
    kv::PixelToPositionFields(w->geoView(), 140, 40, true, b);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("TRACK\tRecordN=4\r\nData formating\r\nx\r\n\r\nBEGIN\r\n" + NoteLine(a, "NOTE") +
            NoteLine(b, "B") + "N40,10,0\tbroken\r\n" + NoteLine(a, "D") + "END\r\n");
    f.close();
    dialogs.openFiles = {path};
    dialogs.answers.insert(
        {kv::kOpenModeTemplate,
         {true, [](void* m) { static_cast<kv::OpenModeModel*>(m)->mode = u'U'; }}});
    w->onCommand(kv::cmd::ToolsOpenNote);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(
        messages.messages[0].second,
        "2 of 4 records of the Note/Track file were loaded.\r\nRecord 3 is damaged; the file is "
        "opened read only.");
    EXPECT_EQ(tool(*w).mode(), kv::ModeTrackReadOnly); // asked for U, but damaged
    ASSERT_EQ(t.markers().count(), 2);
    EXPECT_NEAR(double(t.markers()[1].X), 140 - 15, 1.0);
    // The red track line between the two, the hand over a marker, Save refused.
    EXPECT_EQ(px(*w, 90, 40), 0xFF0000u);
    w->onMouseMove(40, 40, false, false);
    EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
    messages.clear();
    w->onCommand(kv::cmd::ToolsSaveNote);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].second, "Current Note/Track is read only.");
    // A click on a marker shows it read only: nothing can change.
    dialogs.answers.insert({kv::kNoteDialogTemplate, {true, [](void* m) {
                                                          auto* model =
                                                              static_cast<kv::NoteDialogModel*>(m);
                                                          EXPECT_TRUE(model->readOnly);
                                                          model->name = "changed";
                                                      }}});
    w->onLButtonUp(140, 40);
    EXPECT_EQ(t.markers()[1].name, "B");
    EXPECT_EQ(dialogs.shown.back(), kv::kNoteDialogTemplate);
}

// A "+" in a note's text would come back as a TAB (the file keeps a TAB as "+"): it is refused
// with a message and the note is not stored; a TAB and a line break go and come back as typed.
TEST_F(FieldWindowTest, APlusInANoteIsRefusedNotChanged) {
    for (int chinese : {0, 1}) {
        SCOPED_TRACE(chinese);
        kv::G().LanguageFlag = chinese;
        messages.clear();
        auto w = open();
        w->onCommand(kv::cmd::ToolsSetNote);
        kv::FieldTool& t = tool(*w);
        answerNote("Sum", "1+1 = 2");
        click(*w, 60, 60);
        EXPECT_EQ(t.markers().count(), 0);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(messages.messages[0].second.contains("\"+\""))
            << messages.messages[0].second.toStdString();
        answerNote("Sum", "one\tplus\r\none");
        click(*w, 60, 60);
        ASSERT_EQ(t.markers().count(), 1);
        EXPECT_EQ(kv::DecodeNoteText(t.markers()[0].text), "one\tplus\r\none");
        // Editing it: the "+" is refused and the stored text stays.
        answerNote("Sum", "one+one");
        click(*w, 61, 61);
        EXPECT_EQ(kv::DecodeNoteText(t.markers()[0].text), "one\tplus\r\none");
        EXPECT_EQ(messages.messages.size(), 2u);
    }
}

// A file cut short after complete records is read as far as it goes, read only, and says so.
TEST_F(FieldWindowTest, AFileCutShortIsReadAsFarAsItGoes) {
    auto w = open();
    std::array<QString, 6> a, b;
    kv::PixelToPositionFields(w->geoView(), 40, 40, true, a);
    kv::PixelToPositionFields(w->geoView(), 140, 40, true, b);
    const QByteArray whole = "NOTE\tRecordN=3\r\nData formating\r\nx\r\n\r\nBEGIN\r\n" +
                             NoteLine(a, "A") + NoteLine(b, "B") + NoteLine(a, "C") + "END\r\n";
    struct Case {
        const char* what;
        qsizetype keep; // bytes of the whole file kept
        int loaded;
        const char* english;
        const char* chinese;
    };
    const qsizetype third = whole.lastIndexOf(NoteLine(a, "C"));
    const Case cases[] = {
        {"after two records", third, 2,
         "The Note/Track file was cut short (it ends without its END line): 2 records were read "
         "of the 3 it names; the file is opened read only.",
         "笔记/轨迹 文件不完整 (没有 END 行): 读入了 2 个记录 (文件记载 3 个); 文件以只读方式打开."},
        {"inside the third record", third + 25, 2,
         "The Note/Track file was cut short (it ends without its END line): 2 records were read "
         "of the 3 it names; the file is opened read only.",
         "笔记/轨迹 文件不完整 (没有 END 行): 读入了 2 个记录 (文件记载 3 个); 文件以只读方式打开."},
        {"before END", whole.size() - 5, 3,
         "The Note/Track file was cut short (it ends without its END line): 3 records were read; "
         "the file is opened read only.",
         "笔记/轨迹 文件不完整 (没有 END 行): 读入了 3 个记录; 文件以只读方式打开."},
    };
    for (const Case& c : cases)
        for (int chinese : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << " " << chinese);
            kv::G().LanguageFlag = chinese;
            const QString path = dir.path() + "/cut.mnt";
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(whole.left(c.keep));
            f.close();
            messages.clear();
            dialogs.openFiles = {path};
            dialogs.answers.insert(
                {kv::kOpenModeTemplate,
                 {true, [](void* m) { static_cast<kv::OpenModeModel*>(m)->mode = u'U'; }}});
            w->onCommand(kv::cmd::ToolsOpenNote);
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].second,
                      QString::fromUtf8(chinese ? c.chinese : c.english));
            EXPECT_EQ(tool(*w).mode(), kv::ModeNoteReadOnly); // asked for U, but cut
            kv::FieldTool& t = tool(*w);
            ASSERT_EQ(t.markers().count(), c.loaded);
            EXPECT_EQ(t.markers()[1].name, "B");
            EXPECT_NEAR(double(t.markers()[1].X), 140 - 15, 1.0);
        }
    // Cut inside the header: no records, said so.
    const QString path = dir.path() + "/header.mnt";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(whole.left(20));
    f.close();
    kv::G().LanguageFlag = 0;
    messages.clear();
    dialogs.openFiles = {path};
    dialogs.answers.insert({kv::kOpenModeTemplate, {true, nullptr}});
    w->onCommand(kv::cmd::ToolsOpenNote);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].second,
              "The Note/Track file holds no records: it ends before its BEGIN line: " + path);
}

TEST_F(FieldWindowTest, StoreFullAsksBeforeClearing) {
    auto w = open();
    w->onCommand(kv::cmd::ToolsSetTrack);
    ASSERT_EQ(tool(*w).mode(), kv::ModeTrack);
    kv::FieldTool& t = tool(*w);
    for (int i = 0; i < kv::kMarkerCapacity; ++i) {
        kv::Marker& m = t.markers()[i];
        m.X = 20 + i, m.Y = 20 + (i % 2) * 10, m.inUse = true, m.name = QString::number(i + 1);
    }
    messages.answers = {-1};
    answerNote("x", "");
    click(*w, 300, 300);
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_TRUE(messages.questions[0].second.startsWith("Exceeding marker storage capacity;"));
    EXPECT_EQ(t.markers().count(), 100);
    click(*w, 300, 300); // Yes: cleared, then the new marker
    EXPECT_EQ(t.markers().count(), 1);
    EXPECT_EQ(t.markers()[0].name, "x");
}

TEST_F(FieldWindowTest, RefusalsAndTheSaveQuestion) {
    auto w = open();
    // Notes on a layer without the reference.
    w->goTo(kv::GoToTarget{0, 1, 1});
    w->onCommand(kv::cmd::ToolsSetNote);
    EXPECT_EQ(tool(*w).mode(), kv::ModeNone);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].second,
              "Current Map does not have Latitude//Longitude data, Note/Track can not be set.");
    messages.clear();
    w = open();
    w->onCommand(kv::cmd::ToolsSaveNote);
    EXPECT_EQ(messages.messages.back().second, "Current Map does not have Note or Track data.");
    w->onCommand(kv::cmd::ToolsSetTrack);
    answerNote("a", "");
    click(*w, 80, 80);
    // Leaving asks to save: Yes saves instead (here: the chooser is cancelled) and stays.
    messages.answers = {1};
    w->onCommand(kv::cmd::ToolsExitNote);
    EXPECT_EQ(tool(*w).mode(), kv::ModeTrack);
    EXPECT_EQ(messages.questions.back().second,
              "The Note/Track has changed.\r\nDo you want to save the changes?");
    messages.answers = {-1};
    w->onCommand(kv::cmd::ToolsExitNote);
    EXPECT_EQ(tool(*w).mode(), kv::ModeNone);
}

// Escape drops a measuring figure still being drawn, and a click not yet placed with it: the
// panel and the picture are those of the tool just chosen. A finished figure stays, and so do
// notes (records the user named).
TEST_F(FieldWindowTest, EscapeCancelsTheFigureBeingDrawn) {
    auto w = open();
    w->tool<kv::PixelStudy>()->setOn(false);
    w->onCommand(kv::cmd::ToolsArea);
    kv::FieldTool& t = tool(*w);
    const QImage fresh = w->backBuffer().copy();
    const auto freshLines = t.panelLines(*w, -1, -1, false);
    for (auto [x, y] : {std::pair{40, 40}, {140, 40}, {140, 140}})
        click(*w, x, y);
    ASSERT_EQ(t.markers().count(), 3);
    EXPECT_EQ(px(*w, 140, 140), 0xFF0000u);
    w->onLButtonUp(40, 140); // released, not yet a click
    EXPECT_TRUE(w->onKey(Qt::Key_Escape));
    w->onTimer(kv::cmd::TimerMarkerClick);
    EXPECT_EQ(t.markers().count(), 0);
    EXPECT_EQ(t.figureState(), 0);
    EXPECT_EQ(t.panelLines(*w, -1, -1, false), freshLines);
    EXPECT_EQ(w->backBuffer(), fresh);
    EXPECT_EQ(t.mode(), kv::ModeArea); // the tool stays

    // A distance ended by a double click is finished: Escape leaves it.
    w->onCommand(kv::cmd::ToolsDistance);
    click(*w, 60, 40);
    doubleClick(*w, 60, 140);
    ASSERT_EQ(t.figureState(), kv::kFigureFinished);
    EXPECT_FALSE(w->onKey(Qt::Key_Escape));
    EXPECT_EQ(t.markers().count(), 3);

    // Notes stay.
    w->onCommand(kv::cmd::ToolsSetNote);
    answerNote("Camp", "");
    click(*w, 50, 50);
    EXPECT_FALSE(w->onKey(Qt::Key_Escape));
    EXPECT_EQ(t.markers().count(), 1);
}

// Backspace and Ctrl+Z take back the last marker placed, with the copy a double click stored
// after it: the figure is open again and the panel, the area and the picture are those before
// that marker was placed.
TEST_F(FieldWindowTest, BackspaceAndCtrlZRemoveTheLastMarker) {
    struct Step {
        QImage picture;
        std::array<QString, 4> lines;
    };
    struct Case {
        const char* what;
        int command;
        std::vector<QPoint> clicks; // the last one a double click
    };
    const Case cases[] = {
        {"distance", kv::cmd::ToolsDistance, {{60, 40}, {60, 140}, {160, 140}}},
        {"area", kv::cmd::ToolsArea, {{40, 40}, {140, 40}, {140, 140}, {40, 140}}},
        {"radius", kv::cmd::ToolsRadius, {{90, 90}, {130, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = open();
        w->tool<kv::PixelStudy>()->setOn(false);
        w->onCommand(c.command);
        kv::FieldTool& t = tool(*w);
        std::vector<Step> before; // before each marker
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            before.push_back({w->backBuffer().copy(), t.panelLines(*w, -1, -1, false)});
            if (i + 1 < c.clicks.size() || c.command == kv::cmd::ToolsRadius)
                click(*w, c.clicks[i].x(), c.clicks[i].y());
            else
                doubleClick(*w, c.clicks[i].x(), c.clicks[i].y());
        }
        kv::AreaResult a;
        if (c.command != kv::cmd::ToolsDistance) {
            EXPECT_EQ(t.areaResult(*w, a), 0);
        }
        const QRgb last = px(*w, c.clicks.back().x(), c.clicks.back().y());
        EXPECT_TRUE(last == 0xFF0000u || last == 0x0000FFu);
        for (int n = int(c.clicks.size()) - 1; n >= 0; --n) {
            SCOPED_TRACE(n);
            if (n % 2)
                EXPECT_TRUE(w->onKey(Qt::Key_Backspace));
            else
                EXPECT_TRUE(w->onKey(Qt::Key_Z, Qt::ControlModifier));
            EXPECT_EQ(t.markers().count(), n);
            EXPECT_EQ(t.figureState(), n > 0 ? kv::kFigureOpen : 0);
            if (c.command != kv::cmd::ToolsDistance) {
                EXPECT_EQ(t.areaResult(*w, a), -1);
            }
            EXPECT_EQ(t.panelLines(*w, -1, -1, false), before[size_t(n)].lines);
            EXPECT_EQ(w->backBuffer(), before[size_t(n)].picture);
        }
        // Nothing left to take back; Z alone is no undo.
        EXPECT_FALSE(w->onKey(Qt::Key_Backspace));
        click(*w, 60, 60);
        EXPECT_FALSE(w->onKey(Qt::Key_Z));
        EXPECT_EQ(t.markers().count(), 1);
    }
}

// Taking back a note is a change of the notes, to be saved; a file read only has nothing to take
// back.
TEST_F(FieldWindowTest, UndoOfANoteIsAChange) {
    auto w = open();
    w->onCommand(kv::cmd::ToolsSetNote);
    kv::FieldTool& t = tool(*w);
    answerNote("Camp", "");
    click(*w, 50, 50);
    answerNote("Hut", "");
    click(*w, 140, 100);
    dialogs.saveFiles = {dir.path() + "/camp.mnt"};
    w->onCommand(kv::cmd::ToolsSaveNote);
    ASSERT_FALSE(t.changed());
    // Ctrl+Z as the keyboard delivers it.
    QKeyEvent ctrlZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(w.get(), &ctrlZ);
    ASSERT_EQ(t.markers().count(), 1);
    EXPECT_EQ(t.markers()[0].name, "Camp");
    EXPECT_TRUE(t.changed());
    EXPECT_NE(px(*w, 140, 100), 0xFF0000u);
    EXPECT_EQ(px(*w, 50, 50), 0xFF0000u);
    // Read only: nothing to take back.
    dialogs.openFiles = {dir.path() + "/camp.mnt"};
    dialogs.answers.insert({kv::kOpenModeTemplate, {true, nullptr}});
    messages.answers = {-1}; // do not save the change
    w->onCommand(kv::cmd::ToolsOpenNote);
    ASSERT_EQ(t.mode(), kv::ModeNoteReadOnly);
    ASSERT_EQ(t.markers().count(), 2);
    EXPECT_FALSE(w->onKey(Qt::Key_Backspace));
    EXPECT_EQ(t.markers().count(), 2);
}

// "Exit Note/Track" (and choosing another tool) with unsaved changes: Yes saves them and then
// leaves the tool; a save that does not happen keeps it.
TEST_F(FieldWindowTest, YesToSavingOnExitSavesAndLeaves) {
    auto w = open();
    kv::FieldTool& t = tool(*w);
    w->onCommand(kv::cmd::ToolsSetTrack);
    answerNote("a", "");
    click(*w, 80, 80);
    ASSERT_EQ(px(*w, 80, 80), 0xFF0000u);
    messages.answers = {1};
    dialogs.saveFiles = {dir.path() + "/walk"};
    w->onCommand(kv::cmd::ToolsExitNote);
    EXPECT_EQ(messages.questions.back().second,
              "The Note/Track has changed.\r\nDo you want to save the changes?");
    EXPECT_EQ(t.mode(), kv::ModeNone);
    EXPECT_EQ(t.markers().count(), 0);
    EXPECT_FALSE(t.changed());
    EXPECT_NE(px(*w, 80, 80), 0xFF0000u);
    QFile f(dir.path() + "/walk.mnt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("TRACK\tRecordN=1\r\n"));

    // Notes, then Distance: Yes saves, the clearing question follows, and the tool changes.
    w->onCommand(kv::cmd::ToolsSetNote);
    answerNote("b", "");
    click(*w, 90, 90);
    messages.answers = {1, 1};
    messages.questions.clear();
    dialogs.saveFiles = {dir.path() + "/spot.mnt"};
    w->onCommand(kv::cmd::ToolsDistance);
    ASSERT_EQ(messages.questions.size(), 2u);
    EXPECT_EQ(messages.questions[1].second,
              "Existing Notes/Track will be cleared\r\nClick No to cancel.");
    EXPECT_EQ(t.mode(), kv::ModeDistance);
    EXPECT_EQ(t.markers().count(), 0);
    EXPECT_TRUE(QFile::exists(dir.path() + "/spot.mnt"));
}

} // namespace
