// What a map window shows: the layer, the first row and column of each layer, the focus tile of
// each layer and how many rows and columns fit. Navigation is arithmetic on this value: every
// step below is a pure function that returns the new viewport and what has to be reloaded, so
// it is tested without a window, a connection or a library.
#pragma once

#include "platform/TileGeometry.h"

#include <array>
#include <limits>

namespace kv {

// Reload reasons: what a navigation step purges and loads.
enum Reason : int { FullReload = 41, RowUp = 21, RowDown = 22, ColumnLeft = 31, ColumnRight = 32 };

struct Viewport {
    int Layer = 0;
    std::array<int, kLayers> FirstRow{1, 1, 1, 1, 1}, FirstColumn{1, 1, 1, 1, 1};
    // The focus tile as an index into the visible grid (-1: none), per layer.
    std::array<int, kLayers> FocusRow{-1, -1, -1, -1, -1}, FocusColumn{-1, -1, -1, -1, -1};
    // Rows and columns beyond the first that the client area shows (partly).
    int VisibleRows = 0, VisibleColumns = 0;

    int firstRow() const { return FirstRow[size_t(Layer)]; }
    int firstColumn() const { return FirstColumn[size_t(Layer)]; }
    bool hasFocus() const {
        return FocusRow[size_t(Layer)] >= 0 && FocusColumn[size_t(Layer)] >= 0;
    }
    // The grid the window keeps loaded: first .. first + visible, inclusive.
    bool showsTile(int row, int column) const {
        return row >= firstRow() && row <= firstRow() + VisibleRows && column >= firstColumn() &&
               column <= firstColumn() + VisibleColumns;
    }
    // Client pixel of a tile's top left corner.
    int tileLeft(int column) const { return (column - firstColumn()) * kTileSide + kRuler; }
    int tileTop(int row) const { return (row - firstRow()) * kTileSide + kRuler; }
};

// The result of a navigation step. `reload` false: nothing moved (only the reason is recorded).
struct ViewStep {
    Viewport view;
    int reason = FullReload;
    bool reload = false;
};

enum class ScrollAction { LineBack, LineForward, PageBack, PageForward, Thumb };

// Go to a target: the layer's first row and column become the target's, its focus is dropped.
// A layer outside 0-4 is refused (no reload); rows and columns are kept within 1 and
// kMaxTileIndex so later arithmetic on them cannot overflow.
ViewStep GoTo(const Viewport& v, GoToTarget target);
// The overview: layer 0 from row 1, column 1.
ViewStep Home(const Viewport& v);
// One scroll bar action on the vertical (rows) or horizontal (columns) axis. A line moves one
// row or column and reloads only the exposed one; a page or a released thumb is a go-to (the
// thumb moves one row or column per 30 pixels from `thumbMiddle`, at least one). Backwards at
// the first row or column nothing moves. `lastFilled` is the last row (vertical) or column of the
// layer known to hold a tile in the window: a page forward from a window that already shows it,
// with whole rows or columns of nothing below or right of it, moves nothing (the layer ends
// there); kLayerEndUnknown when nothing is known.
inline constexpr int kLayerEndUnknown = std::numeric_limits<int>::max();
ViewStep Scroll(const Viewport& v, bool vertical, ScrollAction action, int position = 0,
                int thumbMiddle = 0, int lastFilled = kLayerEndUnknown);
// A drag with the left button by (dx, dy) pixels: from 30 pixels on either axis the map follows
// by whole tiles (never before row or column 1); shorter drags are clicks (no reload).
ViewStep Drag(const Viewport& v, int dx, int dy);
// One layer up, centred on the tile above the focus (the grid is ten times finer per layer).
// On layer 0 there is nothing above: no reload.
ViewStep ZoomOut(const Viewport& v);
// Show a tile of a layer near the middle of the window (a found area or item).
ViewStep Centre(const Viewport& v, GoToTarget tile);
// The tile (row and column of the visible grid) under a client point, false on the rulers.
bool GridCellAt(int x, int y, int& row, int& column);

} // namespace kv
