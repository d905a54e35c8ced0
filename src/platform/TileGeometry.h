#pragma once

namespace kv {

// Side of a map tile in pixels; every picture and data tile is this square.
inline constexpr int kTileSide = 60;

} // namespace kv
