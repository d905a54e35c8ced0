// How the map tools use the loaded image-processing plug-in (plugins/PluginHost.h): the pixel
// study hands it the pixels around the pointer, the image filter asks it for each pixel's value
// and the 3D study hands it each new grid. Every use asks the host whether the plug-in is active
// first; with none active the tools read the map as they do without plug-ins.
#pragma once

#include "analysis/PixelPlugin.h"

namespace kv {

class DrawDiagram;
struct ThreeDGrid;

// The active plug-in as the image filter's value source, or NoPixelPlugin() when none is
// active. A failing plug-in switches itself off (one message); the rest of that pass has no
// values and the next repaint runs without it.
PixelPlugin& ActivePixelPlugin();

// The value a plug-in receives with each pixel: the MASK sample, the IMPO list value, the
// breakpoint percentage (0 for greyish or very light pixels) or else the hue; 0 without one.
int PluginPixelValue(const DrawDiagram& w, int x, int y, int red, int green, int blue);

struct PluginReadoutLines {
    QString label;  // quantity + " " + result + " (" + unit + ")"
    QString result; // the result text (the readout's value)
};
// The plug-in's pixel study at window point (x, y): 1 with `out` filled, 0 when no plug-in is
// active (or no pixel of its window lies in the view), -1 after a failure (message shown, the
// plug-in switched off).
int PluginPixelStudy(const DrawDiagram& w, int x, int y, PluginReadoutLines& out);

// The 3D study's grid processing by the active plug-in (a ThreeDGridProcessor): 0 with the grid
// processed, or left as it is when no plug-in is active; -1 after a failure (the host has told
// the user and switched the plug-in off).
int ProcessGridWithPlugin(ThreeDGrid& grid, QString& error);

} // namespace kv
