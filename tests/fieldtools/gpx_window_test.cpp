// Tools > Import GPX and Export GPX on a map window over the terrain made from the real Colorado
// elevation file (W reference on layer 1, 3" cells, 40.09-40.21 N, 105.56-105.44 W): a long
// track with points off the map, drawn where the window's own conversion puts its points,
// exported (valid GPX 1.1) and imported again on another window; waypoints as notes; a layer
// without geo-reference; a refused file.
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "fieldtools/Gpx.h"
#include "geo/LatLong.h"
#include "mapview/FieldTool.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "support/DemTerrain.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class GpxWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        if (!QFile::exists(kvtest::kColoradoDem))
            GTEST_SKIP() << "test data absent: " << kvtest::kColoradoDem.toStdString();
        const QString failed = kvtest::SelectDemTerrain(dir.path());
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
    void TearDown() override {
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
        kv::G().LanguageFlag = 0;
    }
    std::unique_ptr<kv::DrawDiagram> open(int width = 700, int height = 500) {
        auto w = std::make_unique<kv::DrawDiagram>(kv::StoredMapDefinition(), nullptr, false);
        w->onSize(width, height);
        w->onSize(width, height);
        w->onTimer(kv::cmd::TimerMapLoad);
        w->goTo(kv::GoToTarget{int(w->data().Geo.v(1, 0)), 1, 1});
        return w;
    }
    static kv::FieldTool& tool(kv::DrawDiagram& w) { return *w.tool<kv::FieldTool>(); }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Imports through the menu command, the file chooser answered with `path`.
    void import(kv::DrawDiagram& w, const QString& path) {
        messages.clear();
        dialogs.openFiles = {path};
        w.onCommand(kv::cmd::ToolsImportGpx);
    }
    QString lastMessage() const {
        return messages.messages.empty() ? QString() : messages.messages.back().second;
    }

    QTemporaryDir dir;
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
};

// A zigzag across the map from north-west to south-east, `n` points, then three points off it.
QByteArray ZigzagTrack(int n) {
    QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" creator=\"logger\" "
                     "xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>\n";
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        const double lat = 40.19 - 0.07 * t + (i % 20 < 10 ? 0.0 : 0.004);
        const double lon = -105.54 + 0.08 * t;
        gpx += "<trkpt lat=\"" + QByteArray::number(lat, 'f', 7) + "\" lon=\"" +
               QByteArray::number(lon, 'f', 7) + "\"><ele>2500</ele></trkpt>\n";
    }
    gpx += "</trkseg><trkseg><trkpt lat=\"41\" lon=\"-105.5\"/><trkpt lat=\"40.15\" "
           "lon=\"-104\"/><trkpt lat=\"-40.15\" lon=\"105.5\"/></trkseg></trk></gpx>\n";
    return gpx;
}

TEST_F(GpxWindowTest, ATrackIsImportedShownExportedAndImportedAgain) {
    auto w = open();
    ASSERT_TRUE(w->geoLayer());
    w->tool<kv::PixelStudy>()->setOn(false);
    import(*w, write("walk.gpx", ZigzagTrack(250)));
    ASSERT_EQ(tool(*w).mode(), kv::ModeTrack);
    kv::FieldTool& t = tool(*w);
    ASSERT_EQ(t.markers().count(), kv::kMarkerCapacity);
    EXPECT_TRUE(t.changed()); // not saved yet
    EXPECT_TRUE(t.notePath().isEmpty());
    const QString m = lastMessage();
    EXPECT_TRUE(m.startsWith("A track of 100 points imported.\r\n")) << m.toStdString();
    EXPECT_TRUE(m.contains("3 points lie outside the map")) << m.toStdString();
    EXPECT_TRUE(m.contains("The track's 250 points were simplified to 100")) << m.toStdString();
    EXPECT_TRUE(m.contains("Elevations and times are not kept"));

    // Each marker lies where the window's own conversion finds its latitude and longitude
    // (within a cell), and is drawn there as a red square.
    int drawn = 0;
    for (int i = 0; i < t.markers().count(); ++i) {
        const kv::Marker& mk = t.markers()[i];
        const QPoint p = t.windowPoint(*w, mk);
        std::array<QString, 6> fields;
        kv::PixelToPositionFields(w->geoView(), p.x(), p.y(), true, fields);
        kv::NoteLine at, want;
        at.position = fields;
        want.position = mk.position;
        double lat = 0, lon = 0, wlat = 0, wlon = 0;
        ASSERT_TRUE(kv::NoteLineDegrees(at, lat, lon));
        ASSERT_TRUE(kv::NoteLineDegrees(want, wlat, wlon));
        EXPECT_NEAR(lat, wlat, 3.0 / 3600) << i;
        EXPECT_NEAR(lon, wlon, 3.0 / 3600) << i;
        if (p.x() > 15 && p.y() > 15 && p.x() < w->backBuffer().width() &&
            p.y() < w->backBuffer().height()) {
            EXPECT_EQ(w->backBuffer().pixel(p) & 0xFFFFFF, 0xFF0000u) << i;
            ++drawn;
        }
    }
    EXPECT_GT(drawn, 50);

    // Exported: valid GPX 1.1 holding the 100 points.
    messages.clear();
    dialogs.saveFiles = {dir.filePath("out")}; // ".gpx" appended
    w->onCommand(kv::cmd::ToolsExportGpx);
    EXPECT_TRUE(messages.messages.empty()) << lastMessage().toStdString();
    const QString out = dir.filePath("out.gpx");
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const kv::GpxContent g = kv::ParseGpx(f.readAll());
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.tracks.size(), 1u);
    EXPECT_EQ(g.tracks[0].size(), 100u);
    const QString schema = QStringLiteral(KORVANE_TESTDATA "/gpx/gpx-1.1.xsd");
    if (QFile::exists(schema) && !QStandardPaths::findExecutable("xmllint").isEmpty()) {
        QProcess x;
        x.setProcessChannelMode(QProcess::MergedChannels);
        x.start("xmllint", {"--noout", "--schema", schema, out});
        ASSERT_TRUE(x.waitForFinished(60000));
        EXPECT_EQ(x.exitCode(), 0) << x.readAll().toStdString();
    }

    // Imported on another window of another size: the same markers, and nothing to simplify.
    auto w2 = open(900, 420);
    import(*w2, out);
    EXPECT_EQ(lastMessage(), "A track of 100 points imported.");
    kv::FieldTool& t2 = tool(*w2);
    ASSERT_EQ(t2.markers().count(), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(t2.markers()[i].X, t.markers()[i].X) << i;
        EXPECT_EQ(t2.markers()[i].Y, t.markers()[i].Y) << i;
        EXPECT_EQ(t2.markers()[i].position, t.markers()[i].position) << i;
    }
}

TEST_F(GpxWindowTest, WaypointsBecomeNotesAndNothingPlaceableChangesNothing) {
    auto w = open();
    const QByteArray gpx =
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"phone\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "<wpt lat=\"40.15\" lon=\"-105.5\"><name>Camp</name><desc>tent\nwater</desc></wpt>\n"
        "<wpt lat=\"40.12\" lon=\"-105.47\"><name>湖</name></wpt>\n"
        "<wpt lat=\"10\" lon=\"10\"><name>far</name></wpt>\n"
        "<trk><trkseg><trkpt lat=\"40.15\" lon=\"-105.5\"/><trkpt lat=\"40.16\" "
        "lon=\"-105.5\"/></trkseg></trk>\n</gpx>\n";
    const QString path = write("mixed.gpx", gpx);
    // In note mode the waypoints are taken although the file has a track.
    w->onCommand(kv::cmd::ToolsSetNote);
    import(*w, path);
    ASSERT_EQ(tool(*w).mode(), kv::ModeNote);
    kv::FieldTool& t = tool(*w);
    ASSERT_EQ(t.markers().count(), 2);
    EXPECT_EQ(t.markers()[0].name, "Camp");
    EXPECT_EQ(kv::DecodeNoteText(t.markers()[0].text), "tent\r\nwater");
    EXPECT_EQ(t.markers()[1].name, QString::fromUtf8("湖"));
    EXPECT_EQ(t.noteNames(), QStringList({"Camp", QString::fromUtf8("湖")}));
    EXPECT_TRUE(lastMessage().startsWith("2 notes imported.\r\n1 points lie outside"))
        << lastMessage().toStdString();

    // The changed flag asks before another import; No goes on and replaces the notes.
    messages.answers = {-1};
    kv::G().LanguageFlag = 1;
    import(*w, write("far.gpx", "<gpx version=\"1.1\"><wpt lat=\"1\" lon=\"1\"/></gpx>"));
    ASSERT_EQ(messages.questions.size(), 1u);
    // Nothing placeable: said in the chosen language, and what is shown stays.
    EXPECT_EQ(lastMessage(), QString::fromUtf8("没有导入任何内容.\r\n1 个点在地图之外或所在图层没有"
                                               "经纬度, 未导入."));
    EXPECT_EQ(t.markers().count(), 2);
    kv::G().LanguageFlag = 0;

    // A refused file: its line and reason; what is shown stays.
    messages.answers = {-1};
    import(*w, write("bad.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n<wpt lat=\"1\">"
                                "</wpt></gpx>"));
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(lastMessage().startsWith("The GPX file could not be read: "));
    EXPECT_TRUE(lastMessage().endsWith("line 3: <wpt> has no lon attribute"))
        << lastMessage().toStdString();
    EXPECT_EQ(t.markers().count(), 2);

    // On a layer without geo-reference every point is left out and counted.
    w->goTo(kv::GoToTarget{0, 1, 1});
    if (w->geoLayer()) GTEST_SKIP() << "the terrain map has no layer without geo-reference";
    messages.answers = {-1};
    import(*w, path);
    EXPECT_TRUE(lastMessage().contains("3 points lie outside the map or on a layer without"))
        << lastMessage().toStdString();
    EXPECT_EQ(t.markers().count(), 2);
}

} // namespace
