// The line profile's geometry and arithmetic, without a window: how the plot sits in the client
// area, how values map to y and back, which sample a column of pixels shows, where the view
// scrolls to follow the map pointer, the slope between two samples and the way reals are
// written. The profile window draws and reads its mouse through these only.
#pragma once

#include <QRect>
#include <QString>
#include <optional>

namespace kv {

inline constexpr int kProfileAutoRange = 221;   // Y range from the data
inline constexpr int kProfileCustomRange = 220; // Y range the user typed
inline constexpr int kProfileMinStep = 2, kProfileMaxStep = 60, kProfileDefaultStep = 10;

struct ProfileLayoutInput {
    int width = 0, top = 0, bottom = 0; // client rectangle
    bool custom = false;                // custom range (YUpper, YLower), else (DataMax, DataMin)
    int yUpper = 0, yLower = 0;
    double dataMax = 0.0, dataMin = 0.0;
    int stepWidth = kProfileDefaultStep;
};

struct ProfileLayout {
    // False when the plot has no room: too short or narrow, or too short for its scale.
    bool valid = false;
    double upper = 0.0, lower = 0.0; // the range shown (equal bounds: lower one less)
    int signCase = 1;                // 1 all >= 0, 0 mixed, -1 all <= 0
    int plotTop = 0, zeroLineY = 0, axisY = 0, plotBottom = 0;
    int plotLeft = 0, plotRight = 0;
    double unitsPerPixel = 1.0, pixelsPerUnit = 1.0; // one of them is 1
    int stepsShown = 0;
    int stepWidth = kProfileDefaultStep;

    // Value at the zero line: the range's top (all <= 0), its bottom (all >= 0), or 0 (mixed).
    double baseValue() const { return signCase == -1 ? upper : signCase == 1 ? lower : 0.0; }
    int valueToY(double v) const;
    double yToValue(int y) const;
    // x of shown step i (0 ... stepsShown).
    int stepX(int i) const { return plotLeft + i * stepWidth; }
    // The shown step a pixel column belongs to: inside a whole step the nearer edge (the left
    // one only when strictly nearer); beyond the last whole step, the step it falls in. -1 left
    // of the plot.
    int stepAt(int x) const;
};

ProfileLayout LayoutProfile(const ProfileLayoutInput& in);

// Where the view starts so that the current sample is in sight: at the end when it is the last
// sample, about in the middle when it lies beyond the first screenful, else at 0. Within
// 0 ... lastIndex.
int ScrollToSample(int current, int lastIndex, int stepsShown);

// Slope in degrees between two neighbouring samples one ground step apart: atan of the value
// difference (times the vertical factor) over the ground step. None when the values are equal
// or the ground step is not positive.
std::optional<double> SlopeDegrees(double from, double to, double verticalFactor,
                                   double groundStep);

// Reals on the chart: magnitude >= 100000 or < 0.00001 (zero too) in exponent form with six
// decimals, others with six decimals less the trailing zeros (2.5, 3).
QString FormatProfileReal(double v);

} // namespace kv
