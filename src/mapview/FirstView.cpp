#include "mapview/FirstView.h"

#include "platform/TileGeometry.h"

#include <QRect>
#include <algorithm>
#include <set>
#include <utility>

namespace kv {

// Each layer shows a tile of the layer above as this many tiles along each side.
constexpr int kLayerFactor = 10;

double TileCover(const Viewport& v, QSize client, const std::vector<QPoint>& cells) {
    const QRect area(kRuler, kRuler, client.width() - kRuler, client.height() - kRuler);
    if (area.isEmpty()) return 0.0;
    std::set<std::pair<int, int>> seen;
    long long covered = 0;
    for (const QPoint& c : cells) {
        if (!seen.insert({c.x(), c.y()}).second) continue;
        const QRect tile(v.tileLeft(c.x()), v.tileTop(c.y()), kTileSide, kTileSide);
        const QRect on = tile.intersected(area);
        covered += (long long)on.width() * on.height();
    }
    return double(covered) / (double(area.width()) * area.height());
}

Viewport NextLayerView(const Viewport& v, const std::vector<QPoint>& cells) {
    Viewport next = v;
    if (v.Layer + 1 >= kLayers || cells.empty()) return next;
    int r0 = cells[0].y(), r1 = r0, c0 = cells[0].x(), c1 = c0;
    for (const QPoint& c : cells) {
        r0 = std::min(r0, c.y()), r1 = std::max(r1, c.y());
        c0 = std::min(c0, c.x()), c1 = std::max(c1, c.x());
    }
    // Layer L tiles r0..r1 are layer L + 1 tiles (r0 - 1) x 10 + 1 .. r1 x 10: their middle.
    const int midRow = ((r0 - 1) * kLayerFactor + r1 * kLayerFactor) / 2 + 1;
    const int midColumn = ((c0 - 1) * kLayerFactor + c1 * kLayerFactor) / 2 + 1;
    next.Layer = v.Layer + 1;
    // The visible counts include the partly shown row and column: the middle of the window is
    // about half of them in.
    next.FirstRow[size_t(next.Layer)] =
        std::clamp(midRow - (v.VisibleRows + 1) / 2, 1, kMaxTileIndex);
    next.FirstColumn[size_t(next.Layer)] =
        std::clamp(midColumn - (v.VisibleColumns + 1) / 2, 1, kMaxTileIndex);
    next.FocusRow[size_t(next.Layer)] = next.FocusColumn[size_t(next.Layer)] = -1;
    return next;
}

namespace {

// The new first index along one axis: tiles t0..t1 seen in a view from `first` with `whole`
// whole rows (or columns).
int FitAxis(int first, int whole, int t0, int t1) {
    const int last = first + whole - 1;
    const bool endsInside = t1 < last, beginsInside = t0 > first;
    if (beginsInside && endsInside) return std::max(1, t0 - (whole - (t1 - t0 + 1)) / 2);
    if (endsInside) return std::max(1, t1 - whole + 1);
    if (beginsInside) return t0;
    return first;
}

} // namespace

Viewport FitToTiles(const Viewport& v, QSize client, const std::vector<QPoint>& cells) {
    Viewport out = v;
    if (cells.empty()) return out;
    int r0 = cells[0].y(), r1 = r0, c0 = cells[0].x(), c1 = c0;
    for (const QPoint& c : cells) {
        r0 = std::min(r0, c.y()), r1 = std::max(r1, c.y());
        c0 = std::min(c0, c.x()), c1 = std::max(c1, c.x());
    }
    const int rows = std::max(1, (client.height() - kRuler) / kTileSide);
    const int columns = std::max(1, (client.width() - kRuler) / kTileSide);
    out.FirstRow[size_t(v.Layer)] = FitAxis(v.firstRow(), rows, r0, r1);
    out.FirstColumn[size_t(v.Layer)] = FitAxis(v.firstColumn(), columns, c0, c1);
    return out;
}

GoToTarget ChooseFirstView(const Viewport& start, QSize client, const TilesInView& probe) {
    Viewport view = start;
    GoToTarget best{start.Layer, start.firstRow(), start.firstColumn()};
    double bestCover = -1.0;
    for (;;) {
        std::vector<QPoint> cells = probe(view);
        if (cells.empty()) break; // nothing of this layer here: the layers above stay
        double cover = TileCover(view, client, cells);
        if (cover < kFillsTheWindow) {
            const Viewport fitted = FitToTiles(view, client, cells);
            if (fitted.firstRow() != view.firstRow() || fitted.firstColumn() != view.firstColumn()) {
                std::vector<QPoint> more = probe(fitted);
                const double moreCover = TileCover(fitted, client, more);
                if (moreCover > cover) view = fitted, cells = std::move(more), cover = moreCover;
            }
        }
        if (cover > bestCover) {
            bestCover = cover;
            best = {view.Layer, view.firstRow(), view.firstColumn()};
        }
        if (cover >= kFillsTheWindow || view.Layer + 1 >= kLayers) break;
        view = NextLayerView(view, cells);
    }
    return best;
}

} // namespace kv
