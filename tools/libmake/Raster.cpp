/*
 * Draws on in-memory RGB images and converts between colour spaces. Each drawing routine either
 * clamps its ranges or writes through Image::set, so coordinates off the image are dropped rather
 * than written. FrameRect is built from four DrawLine calls. DrawText finds each character in a 5
 * x 7 glyph table and fills one scale x scale block per lit cell. RgbToHsl and HslToRgb work on
 * integer scales of 0-239 for hue and 0-240 for saturation and luminosity, truncating the results,
 * while Mix rounds.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv::libmake {

// out starts filled with `outside`, and only source pixels inside the image are copied over. For
// example, crop(200, 0, 60, 10) of a 240-wide image keeps 40 columns and leaves the last 20 in the
// outside colour; negative x or y behave the same way.
Image Image::crop(int x, int y, int w, int h, Rgb outside) const {
    Image out(w, h, outside);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (inside(x + i, y + j)) out.at(i, j) = at(x + i, y + j);
    return out;
}

void FillRect(Image& img, int x0, int y0, int x1, int y1, Rgb c) {
    // Corners may come in either order. After clamping, a rectangle lying fully off the image has
    // x0 > x1 or y0 > y1, so the loops run zero times; x0 = 250 on a 240-wide image is an example.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, img.width - 1);
    y1 = std::min(y1, img.height - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            img.at(x, y) = c;
}

// Integer Bresenham line, in which dy is kept negative and err = dx + dy decides whether to step
// in x, in y or in both. At every point it stamps a square pen from lo to hi: thickness 1 gives
// 0..0, and thickness 4 gives -1..2.
void DrawLine(Image& img, int x0, int y0, int x1, int y1, Rgb c, int thickness) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    const int lo = -(thickness - 1) / 2, hi = thickness / 2;
    for (;;) {
        for (int a = lo; a <= hi; ++a)
            for (int b = lo; b <= hi; ++b)
                img.set(x0 + a, y0 + b, c);
        // The test comes after stamping, so the end point itself is drawn.
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void FrameRect(Image& img, int x0, int y0, int x1, int y1, Rgb c) {
    DrawLine(img, x0, y0, x1, y0, c);
    DrawLine(img, x1, y0, x1, y1, c);
    DrawLine(img, x1, y1, x0, y1, c);
    DrawLine(img, x0, y1, x0, y0, c);
}

// Includes points whose squared distance equals radius², so radius 7 fills a disc inside a 15 x 15
// box. A negative radius draws nothing.
void FillCircle(Image& img, int cx, int cy, int radius, Rgb c) {
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius) img.set(cx + x, cy + y, c);
}

namespace {

struct Glyph {
    char ch;
    uint8_t rows[7]; // 5 bits each, bit 4 = leftmost column
};

constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'*', {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {'"', {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
};

// Folds lower case to upper case and then searches the table linearly. A miss returns nullptr,
// which DrawText leaves blank.
const Glyph* FindGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const Glyph& g : kGlyphs)
        if (g.ch == c) return &g;
    return nullptr;
}

} // namespace

void DrawText(Image& img, int x, int y, const std::string& text, Rgb c, int scale) {
    for (char ch : text) {
        if (const Glyph* g = FindGlyph(ch)) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[row] & (0x10 >> col))
                        FillRect(img, x + col * scale, y + row * scale, x + col * scale + scale - 1,
                                 y + row * scale + scale - 1, c);
        }
        // The pen advances 6 * scale even for unknown characters, which leaves one blank column
        // between cells.
        x += 6 * scale;
    }
}

int TextWidth(const std::string& text, int scale) {
    // Drops the gap after the last cell, so "AB" at scale 1 is 11 pixels wide. An empty text gives
    // -scale.
    return int(text.size()) * 6 * scale - scale;
}

// Computes lightness from the largest and smallest channels, and hue from the sextant of the
// largest channel, wrapped into 0..1. Pure red (255, 0, 0) gives l = 0.5, s = 1/(2 - 1) = 1 and h
// = 0, which truncates to {0, 240, 120}.
Hsl RgbToHsl(int red, int green, int blue) {
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    double h = 0, s = 0;
    if (mx != mn) {
        const double d = mx - mn;
        s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        if (r == mx)
            h = (g - b) / d;
        else if (g == mx)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
        h /= 6;
        if (h < 0) h += 1;
    }
    return {int(h * 239), int(s * 240), int(l * 240)};
}

namespace {
// Maps a hue offset t, first wrapped into 0..1, onto a channel value that rises, holds at q,
// falls, and otherwise stays at p.
double Channel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * t * 6;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}
} // namespace

Rgb HslToRgb(int hue, int saturation, int luminosity) {
    const double h = hue / 239.0, s = saturation / 240.0, l = luminosity / 240.0;
    // With zero saturation all three channels equal the luminosity.
    if (s == 0) {
        const auto v = uint8_t(int(255 * l));
        return {v, v, v};
    }
    // For {0, 240, 120}, l = 0.5 and s = 1 give q = 1 and p = 0. Red then takes t = 1/3, which
    // returns q, so 255. Green takes t = 0, giving p = 0. Blue wraps to t = 2/3, giving p = 0. The
    // result is (255, 0, 0).
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    return {uint8_t(int(255 * Channel(p, q, h + 1.0 / 3))), uint8_t(int(255 * Channel(p, q, h))),
            uint8_t(int(255 * Channel(p, q, h - 1.0 / 3)))};
}

Rgb Mix(Rgb a, Rgb b, double t) {
    // t outside 0..1 is clamped, and lround rounds halves away from zero, so the midpoint of 0 and
    // 255 is 128.
    t = std::clamp(t, 0.0, 1.0);
    auto m = [t](int x, int y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

} // namespace kv::libmake
