// The two colour-space conversions every analysis tool uses, on the program's own scales:
// hue 0-239 (never reaching 239), saturation and luminosity 0-240. Every conversion to an
// integer truncates toward zero.
#pragma once

#include <QString>

namespace kv {

struct Hsl {
    int hue = 0;
    int saturation = 0;
    int luminosity = 0;
};

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// Inputs 0-255. Allocation-free; safe to call per pixel.
Hsl RgbToHsl(int red, int green, int blue);

// Inputs hue 0-239, saturation and luminosity 0-240; outputs 0-255.
Rgb HslToRgb(int hue, int saturation, int luminosity);

// The text form some callers keep: three decimal texts.
struct HslText {
    QString hue, saturation, luminosity;
};
HslText RgbToHslText(int red, int green, int blue);

} // namespace kv
