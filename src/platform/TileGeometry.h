// The map grid's fixed geometry, shared by the map window, the value readers, the tile decoder
// and the library maker: everything that lays tiles out or sizes their buffers reads it here.
#pragma once

#include <cstddef>

namespace kv {

// Side of a map tile in pixels; every picture and data tile is this square.
inline constexpr int kTileSide = 60;
// Width of the ruler strips at the top and left of a map window: tiles start at (15, 15).
inline constexpr int kRuler = 15;
// Layers of a map, 0 (overview) to 4.
inline constexpr int kLayers = 5;
// Bytes a stored tile picture may have, and the size of each tile slot's packed bitmap.
inline constexpr std::size_t kTilePictureBytes = 28000;
// Slots of a map window's tile store.
inline constexpr int kTileSlots = 1000;
// The largest row or column a tile key may name. Far beyond any real map (a 60-pixel tile grid
// of 1 000 000 tiles is 60 million pixels wide), and small enough that adding a window's
// visible rows or columns never overflows.
inline constexpr int kMaxTileIndex = 1000000;

// A tile of the grid, and the navigation request to show it at the top left of a window.
struct GoToTarget {
    int layer = 0;
    int row = 1;
    int column = 1;
    friend bool operator==(const GoToTarget&, const GoToTarget&) = default;
};

} // namespace kv
