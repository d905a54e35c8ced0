// The three dialogs of the 3D study: the performance dialog (grid size), the options dialog
// (how the surface is drawn) and the export options (how the grid goes to the clipboard). Each
// edits a model; the dialog runner shows it (or a test answers it) and OK commits the model.
#pragma once

#include "analysis/ThreeDRender.h"

#include <QString>

namespace kv {

inline constexpr int kThreeDPerformanceTemplate = 1961;
inline constexpr int kThreeDOptionsTemplate = 1962;
inline constexpr int kThreeDExportTemplate = 1963;

// "Control 3D visualization performance": a slider 0-220 for N = position + 20.
struct ThreeDPerformanceModel {
    int position = 40; // slider
    int size() const { return position + 20; }
    QString sizeText() const;      // "3D plot size = n x n = n²"
    QString colouringText() const; // the colouring that size gets
};
// Runs the dialog starting at N = `n`; on OK stores the chosen N, limited to 20-240, in `n` and
// remembers it for the next study (analysis/RememberedOptions.h).
bool RunThreeDPerformanceDialog(int& n);

// "Select 3D options". The lists hold the texts the dialog shows.
struct ThreeDOptionsModel {
    ThreeDSettings settings; // edited on OK
    int gridSize = 0;
    QString dataTitle;
    bool sameAsSurface = true; // else false colour
    int lightnessSlider = 80;  // 0-160 = lightness + 80
    int colourSmoothing = 0;   // -11..11: negative sharpens, positive blurs
    int heightSmoothing = 7;   // 0 = off, else the window
    bool defaultChosen = false;

    void load(const ThreeDSettings& s, int n, const QString& title);
    // OK: the controls into the settings. "Default" (also a confirmation) resets instead.
    void commit();
    void chooseDefault();
};
bool RunThreeDOptionsDialog(ThreeDOptionsModel& model);

// "Data Export Options".
struct ThreeDExportModel {
    QString dataTitle;
    int format = 2;     // 0 fixed width, 1 comma, 2 tab
    bool header = true; // include header information
};
bool RunThreeDExportDialog(ThreeDExportModel& model);

} // namespace kv
