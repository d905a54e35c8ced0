// Starting on a map from the command line (korvane LIBRARY --map NAME ...): the window the
// options ask for, its view, and a note/track file handed over by the desktop.
#include "app/Frame.h"
#include "app/StartOptions.h"
#include "app/Startup.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "geo/LatLong.h"
#include "mapview/FieldTool.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "support/SampleLibrary.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class StartMap : public kvtest::SampleLibraryTest {
protected:
    kv::StartOptions options(const QStringList& args) {
        const kv::StartOptions o = kv::ParseStartOptions(args);
        EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        return o;
    }
    // The window point of layer pixel (X, Y) in the window's current view.
    static QPoint windowPoint(const kv::DrawDiagram& w, long long X, long long Y) {
        const auto& r = w.record();
        return {int(X - (r.firstColumn() - 1) * kv::kTileSide + kv::kRuler),
                int(Y - (r.firstRow() - 1) * kv::kTileSide + kv::kRuler)};
    }
    // The Open map dialog's main and sub category that show `name`; -1, -1 when none does.
    static std::pair<int, int> choiceFor(const QString& name) {
        if (kv::GetTablesName(2) < 0 || kv::GetTableStructure(2) < 0) return {-1, -1};
        kv::OpenMapModel model;
        model.open();
        for (int m = 0; m < model.MainItems.size(); ++m) {
            model.selectMain(m);
            for (int s = 0; s < model.SubItems.size(); ++s) {
                model.selectSub(s);
                kv::SelectedMap() = {};
                if (model.ok() == 1 && kv::SelectedMap().Fields[0] == name) return {m, s};
            }
        }
        return {-1, -1};
    }
    static bool inView(const kv::DrawDiagram& w, QPoint p) {
        const auto& r = w.record();
        return p.x() > kv::kRuler && p.y() > kv::kRuler &&
               p.x() < kv::kRuler + r.VisibleColumns * kv::kTileSide &&
               p.y() < kv::kRuler + r.VisibleRows * kv::kTileSide;
    }
};

TEST_F(StartMap, OpensTheNamedMapOnTheLayerRowAndColumnAsked) {
    kv::AccessG frame(library);
    kv::InstallFrameCommands(frame);
    kv::DrawDiagram* w = kv::OpenStartMap(
        frame, options({"--map", "Kestrel-Terrain", "--layer", "1", "--row", "3", "--column", "4"}));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->ready());
    EXPECT_EQ(w->data().MapName, "Kestrel-Terrain");
    EXPECT_EQ(w->record().Layer, 1);
    EXPECT_EQ(w->record().firstRow(), 3);
    EXPECT_EQ(w->record().firstColumn(), 4);
    EXPECT_GT(w->data().Tiles.count(), 0);
    // As after Open: the welcome window gone, the automatic Open cancelled.
    EXPECT_EQ(frame.welcome(), nullptr);
    EXPECT_EQ(kv::G().AutoOpenPending, 0);
    EXPECT_TRUE(messages.messages.empty());
}

// The point asked for is on the geo-referenced layer, in view, and the window's own readout
// there gives the latitude and longitude back (to within a pixel's worth).
TEST_F(StartMap, CentresTheGeoReferencedLayerOnALatitudeAndLongitude) {
    kv::AccessG frame(library);
    kv::InstallFrameCommands(frame);
    const double lat = 46.6, lon = 7.3;
    kv::DrawDiagram* w = kv::OpenStartMap(
        frame, options({"--map", "Kestrel-Terrain", "--lat", "46.6", "--lon", "7.3"}));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].second.toStdString();
    const kv::GeoReference& ref = w->data().Geo;
    EXPECT_EQ(w->record().Layer, int(ref.v(1, 0)));
    EXPECT_TRUE(w->geoLayer());
    long long X = 0, Y = 0;
    ASSERT_EQ(kv::PositionToLayerPixel(ref, lat, lon, X, Y), 0);
    const QPoint p = windowPoint(*w, X, Y);
    EXPECT_TRUE(inView(*w, p)) << p.x() << "," << p.y();
    // Not merely in view: near the middle (whole tiles move, so within a tile and a half),
    // unless the view starts at the map's first row or column.
    const auto& r = w->record();
    EXPECT_TRUE(r.firstColumn() == 1 ||
                std::abs(p.x() - (kv::kRuler + r.VisibleColumns * kv::kTileSide / 2)) <=
                    kv::kTileSide * 3 / 2)
        << p.x();
    EXPECT_TRUE(r.firstRow() == 1 ||
                std::abs(p.y() - (kv::kRuler + r.VisibleRows * kv::kTileSide / 2)) <=
                    kv::kTileSide * 3 / 2)
        << p.y();
    EXPECT_GT(r.firstColumn() + r.firstRow(), 2); // the view did move
    kv::GeoPosition back;
    kv::PixelToGeo(w->geoView(), p.x(), p.y(), back);
    ASSERT_EQ(back.status, kv::GeoConverted);
    EXPECT_NEAR(back.latitude.totalSeconds() / 3600.0, lat, 0.01);
    EXPECT_NEAR(back.longitude.totalSeconds() / 3600.0, lon, 0.01);
}

TEST_F(StartMap, AMapNotInTheCatalogueOpensNothingAndSaysSo) {
    kv::AccessG frame(library);
    kv::InstallFrameCommands(frame);
    EXPECT_EQ(kv::OpenStartMap(frame, options({"--map", "No-Such-Map"})), nullptr);
    EXPECT_EQ(frame.childCount(), 0);
    ASSERT_EQ(messages.messages.size(), 1u);
}

TEST_F(StartMap, APositionOutsideTheMapLeavesTheFirstViewAndSaysSo) {
    kv::AccessG frame(library);
    kv::InstallFrameCommands(frame);
    kv::DrawDiagram* w = kv::OpenStartMap(
        frame, options({"--map", "Kestrel-Terrain", "--lat", "-60", "--lon", "-120"}));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->record().Layer, 0);
    EXPECT_EQ(w->record().firstRow(), 1);
    EXPECT_EQ(messages.messages.size(), 1u);
}

// A note file given with a map: read only, on the geo-referenced layer, the view on its first
// note. Given alone, the Open map dialog chooses the map first.
TEST_F(StartMap, ANoteFileIsShownReadOnlyOnTheMap) {
    const QString notes = sandbox.file("walk.mnt");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("NOTE\tRecordN=2\r\nData formating\r\nLatitude and Longitude = (N/S)D,M,S\t"
                "(W/E)D,M,S\tLayer\tName\tText\tPicture\r\n\r\nBEGIN\r\n"
                "N46,36,0\tE7,18,0\t1\tHut\tNULL\tNULL\t#\r\n"
                "N46,33,0\tE7,27,0\t1\tLake\tNULL\tNULL\t#\r\nEND\r\n");
    }
    for (bool named : {true, false}) {
        SCOPED_TRACE(named ? "with --map" : "map chosen in the dialog");
        kv::AccessG frame(library);
        kv::InstallFrameCommands(frame);
        kv::ScriptedDialogs dialogs;
        kv::StartOptions o = options({notes});
        ASSERT_EQ(o.notes, notes);
        if (named) {
            o.map = "Kestrel-Terrain";
        } else {
            const auto [m, sub] = choiceFor("Kestrel-Terrain");
            ASSERT_GE(m, 0);
            dialogs.answers.insert({101, kv::DialogAnswer{true, [m, sub](void* p) {
                                                              auto* model =
                                                                  static_cast<kv::OpenMapModel*>(p);
                                                              model->selectMain(m);
                                                              model->selectSub(sub);
                                                          }}});
        }
        kv::DrawDiagram* w = kv::OpenStartMap(frame, o);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->data().MapName, "Kestrel-Terrain");
        EXPECT_TRUE(w->geoLayer());
        const kv::FieldTool* field = w->tool<kv::FieldTool>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->markers().count(), 2);
        EXPECT_EQ(field->markers()[0].name, "Hut");
        EXPECT_EQ(field->mode(), kv::ModeNoteReadOnly);
        EXPECT_EQ(field->notePath(), notes);
        const kv::Marker& hut = field->markers()[0];
        EXPECT_TRUE(inView(*w, windowPoint(*w, hut.X, hut.Y)));
        EXPECT_TRUE(messages.messages.empty());
    }
}

} // namespace
