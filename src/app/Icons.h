// The program's own pictures, drawn in code: toolbar icons (normal and highlighted), the
// program icon.
#pragma once

#include <QImage>

namespace kv {

// A 32 x 32 toolbar icon for the given icon resource number (152-205); a blank icon for an
// unknown number.
QImage ToolbarIcon(int resource);

// The program's window icon (resource 150).
QImage ProgramIcon();

} // namespace kv
