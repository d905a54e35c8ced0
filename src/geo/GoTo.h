// Go to a latitude and longitude: where the map view moves and where the cross goes.
#pragma once

#include "geo/LatLong.h"

namespace kv {

class Canvas;

// Where the view goes for a target: the reference layer, the first visible row and column
// (never below 1), and the window point of the target (the centre of the cross), placed from
// the row and column actually used.
struct GoToPlace {
    bool move = false; // false: the view stays
    int layer = 0, row = 1, column = 1;
    int crossX = 0, crossY = 0;
};

// Whether Go to can reach places on a map with this reference by latitude and longitude (kind
// W); the dialog offers the position only then.
bool GoToReachesPositions(const GeoReference* ref);

// Places `view.target` for a window showing `visibleRows` x `visibleColumns` tiles. Only maps
// of kind W can be reached: others show "[Go to] Latitude/Longitude not available for this map"
// and return 0 without a move. A target outside the referenced area is not placed: the message
// names it and the map's range in words, and -1 comes back (the view stays). Returns 0, or -1
// also when the pixel is 15 or less or longer than 6 digits.
int GoToPosition(const GeoView& view, int visibleRows, int visibleColumns, GoToPlace& place);

// The cross at a target: four etched arms, each from 1 to 10 pixels from (x, y) to the left,
// right, up and down; an etched line is a dark grey line (128, 128, 128) one pixel up or left
// of a white one.
void DrawGoToCross(Canvas& canvas, int x, int y);

} // namespace kv
