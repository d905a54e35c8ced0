/*
 * Converts between RGB and HSL by the usual formulas, scaling hue by 239 and saturation and
 * luminosity by 240. The text form calls the numeric conversion.
 */
#include "analysis/Hsl.h"

#include <algorithm>

namespace kv {

Hsl RgbToHsl(int red, int green, int blue) {
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double mx = std::max(r, std::max(g, b));
    const double mn = std::min(r, std::min(g, b));
    const double l = (mx + mn) / 2.0;
    double h = 0.0, s = 0.0;
    if (mx != mn) {
        const double d = mx - mn;
        s = l < 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
        if (r == mx)
            h = (g - b) / d;
        else if (g == mx)
            h = 2.0 + (b - r) / d;
        else
            h = 4.0 + (r - g) / d;
        h /= 6.0;
        // Example: (255, 0, 128) gives h about -0.084, wrapped to 0.916, so hue 219.
        if (h < 0.0) h += 1.0;
    }
    // Example: green (0, 255, 0) gives d 1, s 1 and h 2/6, so hue 79 (79.67 truncated), saturation
    // 240 and luminosity 120.
    return Hsl{int(h * 239.0), int(s * 240.0), int(l * 240.0)};
}

namespace {

double Channel(double p, double q, double t) {
    if (t < 0.0) t += 1.0;
    if (t > 1.0) t -= 1.0;
    if (t < 1.0 / 6.0) return p + (q - p) * t * 6.0;
    if (t < 0.5) return q;
    if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

} // namespace

Rgb HslToRgb(int hue, int saturation, int luminosity) {
    const double h = hue / 239.0, s = saturation / 240.0, l = luminosity / 240.0;
    // A saturation of 0 ignores hue and gives an equal grey.
    if (s == 0.0) {
        const int v = int(255.0 * l);
        return Rgb{v, v, v};
    }
    const double q = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double p = 2.0 * l - q;
    const double third = 1.0 / 3.0;
    // Each channel samples the same piecewise ramp at a hue shifted by a third. Channel wraps the
    // shifted hue back into 0–1.
    return Rgb{int(255.0 * Channel(p, q, h + third)), int(255.0 * Channel(p, q, h)),
               int(255.0 * Channel(p, q, h - third))};
}

HslText RgbToHslText(int red, int green, int blue) {
    const Hsl v = RgbToHsl(red, green, blue);
    return HslText{QString::number(v.hue), QString::number(v.saturation),
                   QString::number(v.luminosity)};
}

} // namespace kv
