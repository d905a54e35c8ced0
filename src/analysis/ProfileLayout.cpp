/*
 * Computes where the profile plot sits in the client rectangle for a given range and step width,
 * then turns values into pixel rows and back, and pixel columns into shown steps. LayoutProfile
 * must run first, because valueToY, yToValue and stepAt read the zero line, scale and step fields
 * it fills. When it returns early it leaves valid false and some fields unset. ScrollToSample,
 * SlopeDegrees and FormatProfileReal stand alone.
 */
#include "analysis/ProfileLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

ProfileLayout LayoutProfile(const ProfileLayoutInput& in) {
    ProfileLayout l;
    l.stepWidth = std::clamp(in.stepWidth, kProfileMinStep, kProfileMaxStep);
    l.upper = in.custom ? in.yUpper : in.dataMax;
    l.lower = in.custom ? in.yLower : in.dataMin;
    // Reversed bounds are swapped, and equal bounds get a span of one, so the scale below never
    // divides by zero.
    if (l.lower > l.upper) std::swap(l.upper, l.lower);
    if (l.upper == l.lower) l.lower -= 1.0;
    // Upper 0 with lower -5 falls to case -1, and upper 5 with lower 0 to case 1.
    if (l.upper >= 0 && l.lower >= 0)
        l.signCase = 1;
    else if (l.upper > 0 && l.lower < 0)
        l.signCase = 0;
    else
        l.signCase = -1;

    const int t = in.top, b = in.bottom;
    l.plotTop = t + 30;
    l.plotBottom = b - 30;
    const double span = l.upper - l.lower;
    const int tall = l.plotBottom - l.plotTop;
    if (l.signCase == -1) {
        l.zeroLineY = t + 50;
        l.axisY = t + 30;
    } else if (l.signCase == 1) {
        l.zeroLineY = b - 50;
        l.axisY = b - 30;
    } else {
        l.zeroLineY = l.axisY = l.plotTop + int(std::trunc(l.upper * tall / span));
    }
    // The fields set so far stay as they are, but valid stays false.
    if (tall <= 3) return l;

    // A mixed range fits the whole span into the full height, so pixelsPerUnit is fractional when
    // the span exceeds tall.
    if (l.signCase == 0) {
        l.pixelsPerUnit = tall / span;
        l.unitsPerPixel = 1.0;
    } else {
        const int h = l.signCase == -1 ? l.plotBottom - l.zeroLineY : l.zeroLineY - l.plotTop;
        // The scale divides by the height (less 4 above the data when all values are >= 0): no
        // room for that is no plot.
        const int divisor = l.signCase == 1 ? h - 4 : h;
        if (divisor <= 0) return l;
        // A span larger than the room is compressed. With tall 200 and all values >= 0, h is 180
        // and divisor 176; a span of 880 gives 5 units per pixel and puts the top value 4 pixels
        // below plotTop.
        if (span >= h) {
            l.unitsPerPixel = span / divisor;
            l.pixelsPerUnit = 1.0;
        } else {
            l.pixelsPerUnit = h / span;
            l.unitsPerPixel = 1.0;
        }
    }

    // Width 800 gives plotLeft 20 and plotRight 560, which is 54 whole steps at width 10.
    l.plotLeft = std::max(10, in.width / 40);
    l.plotRight = in.width * 7 / 10;
    if (l.plotRight - l.plotLeft <= 3) return l;
    l.stepsShown = (l.plotRight - l.plotLeft) / l.stepWidth;
    l.valid = true;
    return l;
}

int ProfileLayout::valueToY(double v) const {
    // k is pixels per unit; one of the two factors is always 1.
    const double k = pixelsPerUnit / unitsPerPixel;
    const double t = (v - baseValue()) * k;
    // A value read back from a pixel lands on that pixel again, rounding errors and all.
    const double whole = std::round(t);
    // Otherwise the value is truncated toward zero, so a value between two rows goes to the row
    // nearer the zero line.
    return zeroLineY - int(std::fabs(t - whole) < 1e-9 ? whole : std::trunc(t));
}

double ProfileLayout::yToValue(int y) const {
    // A zero scale is replaced by a tiny one instead of dividing by zero.
    const double divisor = pixelsPerUnit == 0.0 ? 1e-8 : pixelsPerUnit;
    return (zeroLineY - y) * unitsPerPixel / divisor + baseValue();
}

int ProfileLayout::stepAt(int x) const {
    // With plotLeft 20 and step 10, x 25 gives i 0 and lies 5 from each edge, so it returns step
    // 1; x 24 returns 0.
    if (x < plotLeft || stepWidth <= 0) return -1;
    const int i = (x - plotLeft) / stepWidth;
    if (i >= stepsShown) return i; // beyond the last whole step
    const int fromLeft = x - stepX(i), fromRight = stepX(i + 1) - x;
    return fromLeft < fromRight ? i : i + 1;
}

int ScrollToSample(int current, int lastIndex, int stepsShown) {
    int pos = 0;
    // With stepsShown 54 and lastIndex 300, current 300 starts the view at 247, current 100 at 71
    // and current 40 at 0.
    if (current == lastIndex)
        pos = current - stepsShown + 1;
    else if (stepsShown < lastIndex && stepsShown < current)
        pos = current - stepsShown / 2 - 2;
    return std::clamp(pos, 0, std::max(0, lastIndex));
}

std::optional<double> SlopeDegrees(double from, double to, double verticalFactor,
                                   double groundStep) {
    const double d = std::fabs(to - from);
    // The test !(d > 0) also rejects NaN. Only the magnitude is used, so the slope is never
    // negative.
    if (!(d > 0) || !(groundStep > 0)) return std::nullopt;
    return std::atan2(d * verticalFactor, groundStep) * 180.0 / std::numbers::pi;
}

QString FormatProfileReal(double v) {
    const double a = std::fabs(v);
    if (a >= 100000.0 || a < 0.00001) return QString::asprintf("%.6e", v);
    QString s = QString::asprintf("%.6f", v);
    // 2.500000 becomes 2.5 and 3.000000 becomes 3. The exponent form returned above is left as it
    // is.
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

} // namespace kv
