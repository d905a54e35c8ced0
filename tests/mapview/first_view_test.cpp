// The first view of a map window: the layer and place whose tiles fill the window, worked out
// on made-up maps whose layers are blocks of tiles.
#include "mapview/FirstView.h"
#include "platform/TileGeometry.h"

#include <QRect>
#include <gtest/gtest.h>

namespace {

// A map: per layer, the block of tiles it has (columns x, rows y, from 1; empty: none).
struct Map {
    std::vector<QRect> blocks;
    mutable std::vector<int> probed; // the layers looked at, in order
    // What a load of view v finds: the tiles of its layer in its grid.
    std::vector<QPoint> tiles(const kv::Viewport& v) const {
        probed.push_back(v.Layer);
        std::vector<QPoint> out;
        const QRect b = size_t(v.Layer) < blocks.size() ? blocks[size_t(v.Layer)] : QRect();
        for (int r = b.top(); r <= b.bottom() && !b.isEmpty(); ++r)
            for (int c = b.left(); c <= b.right(); ++c)
                if (v.showsTile(r, c)) out.emplace_back(c, r);
        return out;
    }
};

kv::Viewport Window(QSize client) {
    kv::Viewport v;
    v.VisibleRows = (client.height() - kv::kRuler) / kv::kTileSide + 1;
    v.VisibleColumns = (client.width() - kv::kRuler) / kv::kTileSide + 1;
    return v;
}

TEST(FirstView, TheFirstLayerThatFillsTheWindowAroundTheMiddle) {
    const QSize big(1905, 1050), small(600, 400);
    struct Case {
        const char* what;
        QSize client;
        std::vector<QRect> blocks;
        kv::GoToTarget expected;
        std::vector<int> probed;
    } cases[] = {
        // The sample terrain: a 3 x 2 overview, 30 x 20 tiles below it. Layer 1 covers 95 % of
        // a 1920-pixel window from column 1 (no centring goes before column 1) and row 2.
        {"terrain, large window", big,
         {QRect(1, 1, 3, 2), QRect(1, 1, 30, 20), QRect(101, 1, 20, 20)},
         {1, 2, 1}, {0, 1}},
        // A smaller window shows the middle of layer 1 (rows 1-20, columns 1-30): rows 7-13,
        // columns 11-20.
        {"terrain, small window", small,
         {QRect(1, 1, 3, 2), QRect(1, 1, 30, 20)}, {1, 7, 11}, {0, 1}},
        // An overview as large as the window stays: the description's start.
        {"large overview", small, {QRect(1, 1, 40, 30), QRect(1, 1, 400, 300)},
         {0, 1, 1}, {0}},
        // Nothing below the overview where its middle is: the overview, the best there is.
        {"no detail under the middle", big, {QRect(1, 1, 8, 6), QRect(1, 1, 5, 5)},
         {0, 1, 1}, {0, 1}},
        // Two small layers, then one that fills: down to layer 2. Layer 1's tiles seen from row
        // 2 end inside the view: it moves back to row 1 and sees them all.
        {"two small layers", small,
         {QRect(1, 1, 1, 1), QRect(1, 1, 4, 3), QRect(1, 1, 40, 30)}, {2, 12, 16},
         {0, 1, 1, 2}},
        // No layer fills: the one that covers most, here layer 2, moved back to its first row.
        {"none fills", big,
         {QRect(1, 1, 1, 1), QRect(1, 1, 3, 2), QRect(1, 1, 25, 12), QRect(1, 1, 8, 8)},
         {2, 1, 1}, {0, 1, 2, 2, 3}},
        // A map without tiles on layer 0 keeps the start.
        {"no tiles", big, {QRect(), QRect(1, 1, 30, 20)}, {0, 1, 1}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map map{c.blocks};
        const kv::GoToTarget got = kv::ChooseFirstView(
            Window(c.client), c.client, [&](const kv::Viewport& v) { return map.tiles(v); });
        EXPECT_EQ(got.layer, c.expected.layer);
        EXPECT_EQ(got.row, c.expected.row);
        EXPECT_EQ(got.column, c.expected.column);
        EXPECT_EQ(map.probed, c.probed);
    }
}

TEST(FirstView, FitToTilesTakesInMoreOfTheLayer) {
    const QSize client(15 + 600, 15 + 300); // 10 whole columns, 5 whole rows
    kv::Viewport v = Window(client);
    v.Layer = 1;
    struct Case {
        int row, column;                 // the view's first row and column
        QRect tiles;                     // the tiles seen (columns x, rows y)
        int fittedRow, fittedColumn;
    } cases[] = {
        {4, 1, QRect(1, 4, 24, 3), 2, 1},   // rows end at 6 inside 4..8: back to 2
        {4, 1, QRect(1, 6, 24, 3), 6, 1},   // rows begin at 6 and go on: on to 6
        {1, 1, QRect(1, 2, 24, 2), 1, 1},   // rows 2..3 inside 1..5: centred from 1 (not 0)
        {1, 5, QRect(7, 1, 4, 9), 1, 4},    // columns 7..10 inside 5..14: centred, from 4
        {1, 1, QRect(1, 1, 24, 9), 1, 1},   // fills: stays
        {2, 1, QRect(1, 2, 3, 2), 1, 1},    // ends inside at both axes, never before 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        v.FirstRow[1] = c.row, v.FirstColumn[1] = c.column;
        std::vector<QPoint> cells;
        for (int r = c.tiles.top(); r <= c.tiles.bottom(); ++r)
            for (int col = c.tiles.left(); col <= c.tiles.right(); ++col)
                if (v.showsTile(r, col)) cells.emplace_back(col, r);
        const kv::Viewport f = kv::FitToTiles(v, client, cells);
        EXPECT_EQ(f.firstRow(), c.fittedRow);
        EXPECT_EQ(f.firstColumn(), c.fittedColumn);
    }
}

TEST(FirstView, CoverCountsEachTileOnceAndOnlyInsideTheTileArea) {
    const QSize client(15 + 120, 15 + 60); // two tiles across, one down
    kv::Viewport v = Window(client);
    EXPECT_DOUBLE_EQ(kv::TileCover(v, client, {{1, 1}}), 0.5);
    EXPECT_DOUBLE_EQ(kv::TileCover(v, client, {{1, 1}, {1, 1}}), 0.5);
    EXPECT_DOUBLE_EQ(kv::TileCover(v, client, {{1, 1}, {2, 1}, {3, 1}, {1, 2}}), 1.0);
    EXPECT_DOUBLE_EQ(kv::TileCover(v, client, {}), 0.0);
    EXPECT_DOUBLE_EQ(kv::TileCover(v, QSize(10, 10), {{1, 1}}), 0.0);
}

} // namespace
