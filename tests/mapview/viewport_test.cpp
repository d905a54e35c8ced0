// Navigation arithmetic of the map window's viewport, without a window or a library.
#include "mapview/Viewport.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

kv::Viewport view(int layer, int firstRow, int firstColumn, int rows = 10, int columns = 12) {
    kv::Viewport v;
    v.Layer = layer;
    v.FirstRow[size_t(layer)] = firstRow;
    v.FirstColumn[size_t(layer)] = firstColumn;
    v.VisibleRows = rows;
    v.VisibleColumns = columns;
    return v;
}

} // namespace

// Each case starts from the helper's 10 by 12 view on layer 1, so a page moves one less than the
// visible count: rows 3 + 9 = 12, columns 4 + 11 = 15, and top - 2 stops at kMaxTileIndex.
TEST(Viewport, ScrollStepsMoveLoadAndRefuseAsTheBarsDo) {
    using A = kv::ScrollAction;
    struct C {
        const char* what;
        int firstRow, firstColumn;
        bool vertical;
        A action;
        int position; // thumb position; the middle is 200
        bool reload;
        int reason, newRow, newColumn;
        // With 10 visible rows from row 3, the window spans rows 3 to 12, so a last filled row of
        // 11 ends the layer inside the window and the page down is refused, while 12 lets it
        // through.
        int lastFilled = kv::kLayerEndUnknown; // the last row or column known to hold a tile
    };
    const int top = kv::kMaxTileIndex;
    const C cases[] = {
        {"up at row 1", 1, 4, true, A::LineBack, 0, false, kv::RowUp, 1, 4},
        {"up", 5, 4, true, A::LineBack, 0, true, kv::RowUp, 4, 4},
        {"down", 5, 4, true, A::LineForward, 0, true, kv::RowDown, 6, 4},
        {"left at column 1", 5, 1, false, A::LineBack, 0, false, kv::ColumnLeft, 5, 1},
        {"right", 5, 4, false, A::LineForward, 0, true, kv::ColumnRight, 5, 5},
        {"down at the last row", top, 4, true, A::LineForward, 0, false, kv::RowDown, top, 4},
        {"page up from 3", 3, 4, true, A::PageBack, 0, true, kv::FullReload, 1, 4},
        {"page up at 1", 1, 4, true, A::PageBack, 0, false, kv::RowUp, 1, 4},
        {"page down", 3, 4, true, A::PageForward, 0, true, kv::FullReload, 12, 4},
        {"page right", 3, 4, false, A::PageForward, 0, true, kv::FullReload, 3, 15},
        {"page down near the end", top - 2, 4, true, A::PageForward, 0, true, kv::FullReload, top,
         4},
        // A small layer: a page forward never runs past its end into empty rows or columns.
        {"page down, layer ends in the window", 3, 4, true, A::PageForward, 0, false, kv::RowDown,
         3, 4, 11},
        {"page down, the last whole row has tiles", 3, 4, true, A::PageForward, 0, true,
         kv::FullReload, 12, 4, 12},
        {"page right, layer ends in the window", 3, 4, false, A::PageForward, 0, false,
         kv::ColumnRight, 3, 4, 14},
        {"page right, tiles to the edge", 3, 4, false, A::PageForward, 0, true, kv::FullReload, 3,
         15, 16},
        {"thumb 100 below", 10, 4, true, A::Thumb, 300, true, kv::FullReload, 13, 4},
        {"thumb 5 above", 10, 4, true, A::Thumb, 195, true, kv::FullReload, 9, 4},
        {"thumb far above row 2", 2, 4, true, A::Thumb, 0, true, kv::FullReload, 1, 4},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        kv::Viewport v = view(1, c.firstRow, c.firstColumn);
        // A focus is set before every step so that the reload cases can show that moving the grid
        // drops it; refused steps leave it as it was.
        v.FocusRow[1] = 2, v.FocusColumn[1] = 3;
        // The 200 passed here is the thumb's middle; the Thumb cases move by how far their
        // position lies from it, below for larger values and above for smaller.
        const kv::ViewStep s = kv::Scroll(v, c.vertical, c.action, c.position, 200, c.lastFilled);
        EXPECT_EQ(s.reload, c.reload);
        EXPECT_EQ(s.reason, c.reason);
        EXPECT_EQ(s.view.FirstRow[1], c.newRow);
        EXPECT_EQ(s.view.FirstColumn[1], c.newColumn);
        if (s.reload) {
            EXPECT_FALSE(s.view.hasFocus());
        }
    }
}

TEST(Viewport, GoToRefusesMissingLayersAndKeepsRowsInRange) {
    struct C {
        kv::GoToTarget target;
        bool reload;
        int layer, row, column;
    };
    // Layers 5 and -1 are refused and leave the view at layer 0, row 3, column 4; INT_MAX is
    // lowered to kMaxTileIndex, and 0 or -7 are raised to 1.
    const C cases[] = {
        {{2, 15, 37}, true, 2, 15, 37},
        {{5, 1, 1}, false, 0, 3, 4},
        {{-1, 1, 1}, false, 0, 3, 4},
        {{1, INT_MAX, INT_MAX}, true, 1, kv::kMaxTileIndex, kv::kMaxTileIndex},
        {{1, 0, -7}, true, 1, 1, 1},
    };
    for (const C& c : cases) {
        kv::Viewport v = view(0, 3, 4);
        // The focus is put on layer 0, the layer being left, so that a reload to another layer can
        // be seen to clear it as well.
        v.FocusRow[0] = v.FocusColumn[0] = 1;
        const kv::ViewStep s = kv::GoTo(v, c.target);
        EXPECT_EQ(s.reload, c.reload) << c.target.layer;
        EXPECT_EQ(s.view.Layer, c.layer);
        EXPECT_EQ(s.view.firstRow(), c.row);
        EXPECT_EQ(s.view.firstColumn(), c.column);
        if (!s.reload) continue;
        EXPECT_EQ(s.reason, kv::FullReload);
        EXPECT_FALSE(s.view.hasFocus());
        EXPECT_EQ(s.view.FocusRow[0], -1); // the focus of the layer left is dropped too
        // The loaded grid's far edge is still a valid int.
        EXPECT_GT(s.view.firstRow() + s.view.VisibleRows, s.view.firstRow());
    }
    // Home goes to layer 0 at row 1, column 1, and only the current layer's place changes.
    const kv::ViewStep home = kv::Home(view(3, 40, 50));
    EXPECT_EQ(home.view.Layer, 0);
    EXPECT_EQ(home.view.firstRow(), 1);
    EXPECT_EQ(home.view.firstColumn(), 1);
    EXPECT_EQ(home.view.FirstRow[3], 40); // other layers keep their place
}

TEST(Viewport, DragPansByWholeTilesFromThirtyPixelsOn) {
    struct C {
        int dx, dy;
        bool reload;
        int row, column;
    };
    // Tiles are 60 pixels, so a drag moves by whole tiles, opposite to the pointer. 130 to the
    // right gives 130 / 60 = 2, column 5 - 2 = 3. A drag of -125, -61 gives column 5 + 2 = 7 and
    // row 5 + 1 = 6. A drag of 30 reloads but moves less than a tile. A drag of 400 gives 5 - 6,
    // which is raised to 1.
    for (C c : {C{29, 0, false, 5, 5}, C{0, -29, false, 5, 5}, C{0, 30, true, 5, 5},
                C{130, 0, true, 5, 3}, C{400, 0, true, 5, 1 /* never below 1 */},
                C{-125, -61, true, 6, 7}}) {
        const kv::ViewStep s = kv::Drag(view(0, 5, 5), c.dx, c.dy);
        EXPECT_EQ(s.reload, c.reload) << c.dx << "," << c.dy;
        EXPECT_EQ(s.view.firstRow(), c.row) << c.dx << "," << c.dy;
        EXPECT_EQ(s.view.firstColumn(), c.column) << c.dx << "," << c.dy;
    }
}

TEST(Viewport, ZoomOutCentresTheTileAboveTheFocus) {
    // The focus tile is row 35 + 4 = 39, column 200 + 3 = 203 on layer 2. One layer up, that tile
    // is divided by 10, and half the visible rows (11 / 2 = 5) and columns (12 / 2 = 6) are taken
    // off to centre it.
    kv::Viewport v = view(2, 35, 200, 11, 12);
    v.FocusRow[2] = 4, v.FocusColumn[2] = 3;
    const kv::ViewStep s = kv::ZoomOut(v);
    ASSERT_TRUE(s.reload);
    EXPECT_EQ(s.view.Layer, 1);
    EXPECT_EQ(s.view.FirstRow[1], 1); // 39 / 10 - 5 = -2, raised to 1
    EXPECT_EQ(s.view.FirstColumn[1], 203 / 10 - 6);
    EXPECT_FALSE(kv::ZoomOut(view(0, 5, 5)).reload); // nothing above the top layer
}

TEST(Viewport, CentreAndGridCells) {
    // In a 4 by 5 view, centring on row 20, column 20 gives 20 - 1 = 19 and 20 - 2 = 18. Centring
    // on row 2 in the 10-row view would go below 1, so it is raised to 1.
    const kv::ViewStep s = kv::Centre(view(0, 1, 1, 4, 5), {1, 20, 20});
    EXPECT_EQ(s.view.Layer, 1);
    EXPECT_EQ(s.view.firstRow(), 20 - 3 / 2);
    EXPECT_EQ(s.view.firstColumn(), 20 - 4 / 2);
    EXPECT_EQ(kv::Centre(view(0, 9, 9), {0, 2, 3}).view.firstRow(), 1);
    int row = -1, column = -1;
    // The grid starts 15 pixels in, past the rulers, and a cell is 60 pixels. So x 14 lies outside
    // the grid, and (15, 75) is the cell one row down in the first column, counted from zero.
    EXPECT_FALSE(kv::GridCellAt(14, 100, row, column));
    EXPECT_TRUE(kv::GridCellAt(15, 75, row, column));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);
    const kv::Viewport v = view(0, 10, 20);
    // A tile's left edge is 15 plus 60 pixels for each column past the first shown one. The first
    // row shown sits at the top margin, 15.
    EXPECT_EQ(v.tileLeft(21), 15 + 60);
    EXPECT_EQ(v.tileTop(10), 15);
    EXPECT_TRUE(v.showsTile(20, 32));
    EXPECT_FALSE(v.showsTile(21, 33));
}
