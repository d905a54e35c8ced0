// The tool options Korvane remembers between runs (in the store of platform/Settings.h, whose
// contract holds here too): what the user last chose in the shaded relief, image filter and 3D
// options dialogs, the 3D study's grid size and export choices, and the line profile's step
// width. Each dialog opens with the remembered choices and OK remembers them anew; a new study
// window starts with them.
//
// Only choices are kept, never what belongs to one map or one picture: not the filter's threshold
// (the pixel just read), condition or "Keep filter turned on" (the dialog opens them cleared), not
// the 3D view's angles, scale or cell size, which follow the grid and the window.
#pragma once

#include "analysis/PixelPass.h"
#include "analysis/ThreeDRender.h"

namespace kv {

// The relief dialog's colouring, single colour and sun; defaults where nothing usable is stored.
ReliefSettings RememberedRelief();
void RememberRelief(const ReliefSettings& s);

// `s` with the remembered filter choices laid over it: analysis by hue or by value, the style,
// the opaque switch and the highlight colour.
FilterSettings WithRememberedFilter(FilterSettings s);
void RememberFilter(const FilterSettings& s);

// `s` with the remembered choices of "Select 3D options" laid over it: colouring, custom and
// background colours, artificial background, centre mark, height and colour smoothing, lightness,
// automatic vertical scale, adjust with zoom. The rendering mode and grid stay as `s` has them:
// they follow the grid size and the cell size.
ThreeDSettings WithRememberedThreeDOptions(ThreeDSettings s);
void RememberThreeDOptions(const ThreeDSettings& s);
// The grid size N of the performance dialog (20-240); `fallback` when none is remembered.
int RememberedThreeDGridSize(int fallback);
void RememberThreeDGridSize(int n);
// The export dialog's format (ThreeDExportFormat) and header switch.
int RememberedThreeDExportFormat(int fallback);
bool RememberedThreeDExportHeader(bool fallback);
void RememberThreeDExport(int format, bool header);

// The line profile's step width (kProfileMinStep-kProfileMaxStep).
int RememberedProfileStep();
void RememberProfileStep(int width);

} // namespace kv
