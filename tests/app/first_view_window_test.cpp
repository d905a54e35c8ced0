// A map window opens on the layer and place whose tiles fill it: on the sample library's terrain
// and chart the window's picture is map, not white, in a large and in a small window; Back to
// Home still goes to layer 0, row 1, column 1; a map whose overview is what it has stays there.
#include "app/Frame.h"
#include "app/Startup.h"
#include "mapview/FirstView.h"
#include "mapview/MapWindow.h"
#include "platform/DialogRunner.h"
#include "support/OpenNamedMap.h"
#include "support/SampleFrame.h"

#include <gtest/gtest.h>

namespace {

class FirstViewWindow : public kvtest::SampleFrameTest {
protected:
    kv::DrawDiagram* open(const QString& name, QSize size) {
        return openSized(name, size);
    }
    // The share of the tile area's pixels that are white (no tile there, or white tiles).
    static double whiteShare(const kv::DrawDiagram& w) {
        const QImage& b = w.backBuffer();
        long long white = 0, all = 0;
        for (int y = kv::kRuler + 1; y < b.height(); y += 2)
            for (int x = kv::kRuler + 1; x < b.width(); x += 2) {
                ++all;
                white += (b.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
            }
        return double(white) / double(all);
    }
    // The share of the tile area the loaded tiles of the layer shown cover.
    static double tileShare(const kv::DrawDiagram& w) {
        std::vector<QPoint> cells;
        const kv::MapRecord& r = w.record();
        for (int i = 0; i < kv::kTileSlots; ++i)
            if (const kv::TileSlot& t = w.data().Tiles.slot(i);
                t.InUse && t.Layer == r.Layer && r.showsTile(t.Row, t.Column))
                cells.emplace_back(t.Column, t.Row);
        return kv::TileCover(r, w.backBuffer().size(), cells);
    }
};

TEST_F(FirstViewWindow, OpensOnTheLayerThatFillsTheWindow) {
    struct Case {
        const char* map;
        QSize size;
        int layer;
        bool paperWhite; // the map itself has white areas
    } cases[] = {
        {"Kestrel-Terrain", {1600, 900}, 1, false},
        {"Kestrel-Terrain", {700, 500}, 1, false},
        {"Alpine-Chart", {1200, 800}, 1, true},
        // The climate maps have one layer: their overview is all there is.
        {"Kestrel-Rainfall", {700, 500}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map << " " << c.size.width() << "x" << c.size.height());
        kv::DrawDiagram* w = open(c.map, c.size);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->record().Layer, c.layer);
        if (c.layer > 0) {
            EXPECT_GE(tileShare(*w), kv::kFillsTheWindow);
            if (!c.paperWhite) {
                EXPECT_LT(whiteShare(*w), 0.1);
            }
        }
        w->home();
        EXPECT_EQ(w->record().Layer, 0);
        EXPECT_EQ(w->record().firstRow(), 1);
        EXPECT_EQ(w->record().firstColumn(), 1);
        frame->closeAllChildren();
    }
}

// In a small window the first view is the middle of the layer, not its corner.
TEST_F(FirstViewWindow, ASmallWindowShowsTheMiddle) {
    kv::DrawDiagram* w = open("Kestrel-Terrain", {500, 400});
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->record().Layer, 1);
    EXPECT_GT(w->record().firstRow(), 1);
    EXPECT_GT(w->record().firstColumn(), 1);
    EXPECT_LT(w->record().firstRow() + w->record().VisibleRows, 20 + 1);
    EXPECT_LT(w->record().firstColumn() + w->record().VisibleColumns, 30 + 1);
}

} // namespace
