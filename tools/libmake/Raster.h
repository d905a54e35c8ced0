// Small in-memory pictures for the library maker: RGB images, simple drawing, a bitmap font,
// and the HSL conversions on the browser's scales (hue 0-239, saturation and luminosity 0-240).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::libmake {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Top-down RGB picture.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Image() = default;
    Image(int w, int h, Rgb fill = {255, 255, 255})
        : width(w), height(h), pixels(size_t(w) * h, fill) {}
    Rgb& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void set(int x, int y, Rgb c) {
        if (inside(x, y)) at(x, y) = c;
    }
    // The w x h part whose top-left corner is (x, y); pixels outside become `outside`.
    Image crop(int x, int y, int w, int h, Rgb outside = {255, 255, 255}) const;
};

// Top-down picture of palette indices.
struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Indexed() = default;
    Indexed(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Drawing on an Image (everything clipped).
void FillRect(Image& img, int x0, int y0, int x1, int y1, Rgb c); // inclusive corners
void DrawLine(Image& img, int x0, int y0, int x1, int y1, Rgb c, int thickness = 1);
void FrameRect(Image& img, int x0, int y0, int x1, int y1, Rgb c);
void FillCircle(Image& img, int cx, int cy, int radius, Rgb c);

// 5 x 7 bitmap font (upper-case letters, digits and a few signs; lower case is drawn as upper
// case, anything unknown as a blank). Each character cell is 6 * scale pixels wide.
void DrawText(Image& img, int x, int y, const std::string& text, Rgb c, int scale = 1);
int TextWidth(const std::string& text, int scale = 1);

// The browser's colour conversions, with the same truncations.
struct Hsl {
    int h = 0, s = 0, l = 0;
};
Hsl RgbToHsl(int red, int green, int blue);
Rgb HslToRgb(int hue, int saturation, int luminosity);

// Linear blend a..b at t in [0, 1].
Rgb Mix(Rgb a, Rgb b, double t);

} // namespace kv::libmake
