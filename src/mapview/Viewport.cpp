/*
 * Navigation steps that work on copies of a Viewport and return a ViewStep holding the new view, a
 * reload reason and whether anything moved. Most steps (page and thumb scrolling, drag, zoom out,
 * centre, home) end in GoTo, which checks the layer, clamps the first row and column and drops the
 * focus. Only a one-line scroll edits the view directly, so that it can report a narrow reason for
 * one exposed row or column. Nothing here keeps state between calls.
 */
#include "mapview/Viewport.h"

#include <algorithm>
#include <cstdlib>

namespace kv {
namespace {

// Keeps a first row or column within 1 to kMaxTileIndex.
int clampIndex(int v) {
    return std::clamp(v, 1, kMaxTileIndex);
}

ViewStep unchanged(const Viewport& v, int reason) {
    return ViewStep{v, reason, false};
}

} // namespace

ViewStep GoTo(const Viewport& v, GoToTarget t) {
    // A layer outside 0 to kLayers - 1 gives the unchanged view with reload false.
    if (t.layer < 0 || t.layer >= kLayers) return unchanged(v, FullReload);
    ViewStep s{v, FullReload, true};
    Viewport& n = s.view;
    // The focus is dropped on the layer being left as well as on the target layer, so neither
    // keeps a stale focus index.
    n.FocusRow[size_t(n.Layer)] = n.FocusColumn[size_t(n.Layer)] = -1;
    n.Layer = t.layer;
    n.FirstRow[size_t(t.layer)] = clampIndex(t.row);
    n.FirstColumn[size_t(t.layer)] = clampIndex(t.column);
    n.FocusRow[size_t(t.layer)] = n.FocusColumn[size_t(t.layer)] = -1;
    return s;
}

ViewStep Home(const Viewport& v) {
    return GoTo(v, GoToTarget{0, 1, 1});
}

ViewStep Scroll(const Viewport& v, bool vertical, ScrollAction a, int position, int thumbMiddle,
                int lastFilled) {
    const int first = vertical ? v.firstRow() : v.firstColumn();
    const int other = vertical ? v.firstColumn() : v.firstRow();
    const int visible = vertical ? v.VisibleRows : v.VisibleColumns;
    const int back = vertical ? RowUp : ColumnLeft, forward = vertical ? RowDown : ColumnRight;
    // A line step skips GoTo; the callers below check first > 1 or first < kMaxTileIndex, so the
    // one-step move stays in range.
    auto line = [&](int to, int reason) {
        ViewStep s{v, reason, true};
        (vertical ? s.view.FirstRow : s.view.FirstColumn)[size_t(v.Layer)] = to;
        s.view.FocusRow[size_t(v.Layer)] = s.view.FocusColumn[size_t(v.Layer)] = -1;
        return s;
    };
    // The other axis keeps its current first row or column.
    auto goFirst = [&](int value) {
        return GoTo(v, vertical ? GoToTarget{v.Layer, value, other}
                                : GoToTarget{v.Layer, other, value});
    };
    switch (a) {
    case ScrollAction::LineBack:
        return first > 1 ? line(first - 1, back) : unchanged(v, back);
    case ScrollAction::LineForward:
        return first < kMaxTileIndex ? line(first + 1, forward) : unchanged(v, forward);
    case ScrollAction::PageBack:
        // One row or column stays in view: first 10 with 5 visible gives 6, and first 3 gives
        // max(1, -1) = 1.
        return first <= 1 ? unchanged(v, back) : goFirst(std::max(1, first + 1 - visible));
    case ScrollAction::PageForward:
        // With first 10 and 5 visible the target is 14, and the step is refused when lastFilled is
        // below 14; the default kLayerEndUnknown never refuses.
        if (lastFilled < first + visible - 1) return unchanged(v, forward);
        return goFirst(first + visible - 1);
    case ScrollAction::Thumb: {
        // A 95-pixel distance gives 3 steps and a 10-pixel one gives 1. GoTo clamps a forward
        // target past kMaxTileIndex.
        const int step = std::max(1, std::abs(thumbMiddle - position) / 30);
        return goFirst(position > thumbMiddle ? first + std::min(step, kMaxTileIndex)
                                              : std::max(1, first - step));
    }
    }
    // Reached only for a value outside the ScrollAction enumerators.
    return unchanged(v, FullReload);
}

ViewStep Drag(const Viewport& v, int dx, int dy) {
    // Each axis moves by whole tiles, truncated toward zero, so an axis dragged by less than one
    // tile keeps its first row or column. A drag down or right moves the first row or column back.
    if (std::abs(dx) < 30 && std::abs(dy) < 30) return unchanged(v, FullReload);
    return GoTo(v, GoToTarget{v.Layer, std::max(1, v.firstRow() - dy / kTileSide),
                              std::max(1, v.firstColumn() - dx / kTileSide)});
}

ViewStep ZoomOut(const Viewport& v) {
    const int L = v.Layer;
    if (L == 0) return unchanged(v, FullReload);
    // Focus index plus first row gives the row on this layer; dividing by 10 gives the row above.
    // For example, t = 245 with 6 visible rows gives 24 - 3 = 21.
    const int t = v.FocusRow[size_t(L)] + v.firstRow();
    const int u = v.FocusColumn[size_t(L)] + v.firstColumn();
    return GoTo(v, GoToTarget{L - 1, std::max(1, t / 10 - v.VisibleRows / 2),
                              std::max(1, u / 10 - v.VisibleColumns / 2)});
}

ViewStep Centre(const Viewport& v, GoToTarget tile) {
    // With 7 visible rows, tile row 20 gives a first row of 17, so the tile sits three rows below
    // the top.
    return GoTo(v, GoToTarget{tile.layer, std::max(1, tile.row - (v.VisibleRows - 1) / 2),
                              std::max(1, tile.column - (v.VisibleColumns - 1) / 2)});
}

bool GridCellAt(int x, int y, int& row, int& column) {
    // The rulers are kRuler pixels wide along the top and left. The row and column returned index
    // the visible grid, counted from 0, not the layer.
    if (x < kRuler || y < kRuler) return false;
    row = (y - kRuler) / kTileSide;
    column = (x - kRuler) / kTileSide;
    return true;
}

} // namespace kv
