// The map window's cursor shapes, drawn in code: 172 over a tile with a JumpTo link, 174 over an
// item, 175 while panning, 210 while a field tool is active, 218 over a 3D data cell.
#pragma once

#include <QCursor>

namespace kv {

inline constexpr int kCursorJumpTo = 172, kCursorItem = 174, kCursorPan = 175,
                     kCursorFieldTool = 210, kCursor3D = 218;

// The cursor of a resource number (an arrow for unknown numbers). Built once, then shared.
const QCursor& MapCursor(int resource);

} // namespace kv
