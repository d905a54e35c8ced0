// Where a map window first opens: on the layer and at the position whose tiles fill the window,
// instead of layer 0 from row 1, column 1 whatever its size (a 180 x 120 overview in the corner
// of a large window).
//
// The layers keep their rules: layer L + 1 shows each tile of layer L as 10 x 10 tiles (as Zoom
// Out divides by 10). Starting from layer 0 at row 1, column 1, each layer is looked at in turn:
// when its tiles cover at least kFillsTheWindow of the window's tile area it is the one; else the
// view is moved once to take in more of the layer where the tiles seen end inside it (FitToTiles)
// and, still not filled, the next layer is looked at around the middle of this layer's tiles,
// ten times finer. The first
// layer that fills the window wins; when none does, the one that covers most (the upper one of
// equals). Back to Home still goes to layer 0, row 1, column 1.
#pragma once

#include "mapview/Viewport.h"

#include <QPoint>
#include <QSize>
#include <functional>
#include <vector>

namespace kv {

inline constexpr double kFillsTheWindow = 0.9;

// The tiles of the view's layer that a load of view `v` finds: (column, row) of each.
using TilesInView = std::function<std::vector<QPoint>(const Viewport& v)>;

// Which part of the tile area of a `client`-sized window (right of and below the rulers) the
// tiles at `cells` ((column, row), duplicates counted once) cover in view `v`: 0 to 1.
double TileCover(const Viewport& v, QSize client, const std::vector<QPoint>& cells);

// The view of layer v.Layer + 1 centred on the middle of `cells` (tiles of layer v.Layer), ten
// times finer, for a window showing v's visible counts; rows and columns at least 1.
Viewport NextLayerView(const Viewport& v, const std::vector<QPoint>& cells);

// The view moved along each axis so that it holds more of the tiles `cells` of its layer seen in
// it: tiles that begin at the view's first row and end inside it may go on before it (the view
// moves back until they end at its last whole row, not before row 1); tiles that begin inside it
// and reach its last whole row may go on after it (the view moves on to their first row); tiles
// inside it at both ends are centred. The same view when nothing is to be gained.
Viewport FitToTiles(const Viewport& v, QSize client, const std::vector<QPoint>& cells);

// The first view of a window of `client` size, from `start` (its visible counts are the
// window's): the layer, first row and first column chosen as above, asking `probe` for the tiles
// of each view looked at (at most two per layer).
GoToTarget ChooseFirstView(const Viewport& start, QSize client, const TilesInView& probe);

} // namespace kv
