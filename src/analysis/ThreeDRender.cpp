/*
 * Turns a ThreeDGrid into a 3D picture in a QImage, drawn as a fast surface, a surface of
 * triangles or bars, and holds the helpers that pick settings for a grid size, window size or
 * zoom. renderAll runs the steps in a fixed order: setGeometry fixes the range and base height,
 * makeHeights and makeColours fill the per-cell height and colour buffers, project turns each cell
 * corner into a screen point, and draw paints the background, the cells, the markers and the info
 * bar. The renderer's buffers carry results from one step to the next, so draw must follow project
 * and project must follow makeHeights. Triangles and lines are written straight into the 32-bit
 * pixel buffer.
 */
#include "analysis/ThreeDRender.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Every per-cell buffer is sized to the full capacity and indexed with ThreeDGrid::index, so a
// smaller N uses only the first N entries of each 240-wide row.
constexpr size_t kCells = size_t(kThreeDCapacity) * kThreeDCapacity;
// Corner k of cell (i, j) sits at base point (j + kCornerDx[k], i + kCornerDy[k]) in cells: 0
// top-left, 1 top-right, 2 bottom-right, 3 bottom-left, going round in order so four corners make
// a closed quad.
constexpr int kCornerDx[4] = {0, 1, 1, 0};
constexpr int kCornerDy[4] = {0, 0, 1, 1};
// Projected and screen coordinates are kept far inside int so the span filler's edge
// arithmetic (in 64 bits) never overflows, whatever the data or the scale.
constexpr double kCoordinateLimit = 1 << 22;

// Clamping before the conversion keeps the int cast defined for huge or infinite doubles coming
// out of the projection.
int ClampToInt(double v) {
    return int(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

QRgb ToQRgb(Rgb c) {
    return qRgb(c.red, c.green, c.blue);
}

// Cross product (b - a) x (p - a) on doubled coordinates.
inline std::int64_t Cross(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by,
                          std::int64_t px, std::int64_t py) {
    // The sign tells which side of line a→b point p lies on, and zero means collinear; for three
    // triangle corners the result is twice the signed area.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Fills the pixels whose centres lie inside triangle (a, b, c). Pixels on an edge shared by two
// triangles belong to exactly one of them (top-left rule), so a quad split in two is filled
// once without seams.
void FillTriangle(QRgb* bits, qsizetype stride, int w, int h, QPoint a, QPoint b, QPoint c,
                  QRgb colour) {
    // A zero area (collinear or repeated corners) draws nothing, which lets fillQuad pass d == c
    // to get a single triangle: its second triangle (a, c, c) is skipped here.
    std::int64_t area = Cross(a.x(), a.y(), b.x(), b.y(), c.x(), c.y());
    if (area == 0) return;
    // After the swap the corners wind one fixed way, so a pixel is inside exactly when all three
    // edge values are non-negative.
    if (area < 0) std::swap(b, c);
    // The bounding box is clipped to the image, so only visible pixels are tested; a triangle
    // wholly outside returns at the next check.
    const int minX = std::max(0, std::min({a.x(), b.x(), c.x()}));
    const int maxX = std::min(w - 1, std::max({a.x(), b.x(), c.x()}));
    const int minY = std::max(0, std::min({a.y(), b.y(), c.y()}));
    const int maxY = std::min(h - 1, std::max({a.y(), b.y(), c.y()}));
    if (minX > maxX || minY > maxY) return;
    const QPoint v[3] = {a, b, c};
    std::int64_t e0[3], dx[3], dy[3];
    for (int k = 0; k < 3; ++k) {
        const QPoint p = v[k], q = v[(k + 1) % 3];
        const std::int64_t ex = q.x() - p.x(), ey = q.y() - p.y();
        // Centre of pixel (minX, minY) in doubled coordinates.
        e0[k] = Cross(2 * p.x(), 2 * p.y(), 2 * q.x(), 2 * q.y(), 2 * minX + 1, 2 * minY + 1);
        // Pixel centres are half-integers, so doubled coordinates keep every test in integers. On
        // a top or left edge a centre exactly on the line (value 0) counts as inside; on any other
        // edge subtracting 1 turns the integer test >= 0 into > 0, so such a centre goes to the
        // neighbouring triangle.
        const bool topLeft = ey < 0 || (ey == 0 && ex > 0);
        if (!topLeft) e0[k] -= 1;
        // Both the edge vector and the pixel step are doubled, so one pixel to the right changes
        // the edge value by -(2·ey)·2.
        dx[k] = -4 * ey; // one pixel right: two doubled units
        dy[k] = 4 * ex;  // one pixel down
    }
    for (int y = minY; y <= maxY; ++y) {
        // Each row starts from the edge values of its left pixel and steps across it by dx.
        std::int64_t r0 = e0[0], r1 = e0[1], r2 = e0[2];
        QRgb* line = bits + qsizetype(y) * stride;
        for (int x = minX; x <= maxX; ++x) {
            // The OR of the three values has its sign bit set when any one is negative, so this
            // single test means all three are non-negative.
            if ((r0 | r1 | r2) >= 0) line[x] = colour;
            r0 += dx[0], r1 += dx[1], r2 += dx[2];
        }
        e0[0] += dy[0], e0[1] += dy[1], e0[2] += dy[2];
    }
}

// Bresenham's line from a to b; only pixels inside the image are written, so a line may start or
// end outside.
void DrawLine(QRgb* bits, qsizetype stride, int w, int h, QPoint a, QPoint b, QRgb colour) {
    // Lines far outside the picture are skipped whole rather than walked pixel by pixel.
    if ((a.x() < 0 && b.x() < 0) || (a.y() < 0 && b.y() < 0) || (a.x() >= w && b.x() >= w) ||
        (a.y() >= h && b.y() >= h))
        return;
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), sx = x < b.x() ? 1 : -1;
    const int dy = -std::abs(b.y() - y), sy = y < b.y() ? 1 : -1;
    int err = dx + dy;
    // The walk stops after 4 × (w + h) steps even if b is not reached, which bounds the work for
    // ends projected far outside the picture.
    for (int steps = 0; steps < 4 * (w + h); ++steps) {
        if (x >= 0 && y >= 0 && x < w && y < h) bits[qsizetype(y) * stride + x] = colour;
        if (x == b.x() && y == b.y()) break;
        const int e2 = 2 * err;
        // On a diagonal step both tests fire and x and y move together.
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

// A raw view of a 32-bit image, with stride counted in QRgb units rather than bytes.
struct Pixels {
    QRgb* bits;
    qsizetype stride;
    int w, h;
};

// Assumes 4 bytes per pixel: bytesPerLine / 4 is the row length in pixels, padding included.
Pixels PixelsOf(QImage& image) {
    return {reinterpret_cast<QRgb*>(image.bits()), image.bytesPerLine() / 4, image.width(),
            image.height()};
}

// A grey line with a white copy one pixel below (horizontal) or to the right (vertical), which
// gives an engraved look.
void EtchedLine(QPainter& p, QPoint a, QPoint b, bool horizontal) {
    p.setPen(QColor(128, 128, 128));
    p.drawLine(a, b);
    p.setPen(Qt::white);
    const QPoint d = horizontal ? QPoint(0, 1) : QPoint(1, 0);
    p.drawLine(a + d, b + d);
}

} // namespace

void FillTriangle(QImage& image, QPoint a, QPoint b, QPoint c, QRgb colour) {
    const Pixels px = PixelsOf(image);
    FillTriangle(px.bits, px.stride, px.w, px.h, a, b, c, colour);
}

// The letter goes 4 pixels right of the cross, or 16 to its left when cross.x + 18 passes the
// width; its baseline sits 4 above the cross. letter.top() is negative for a glyph above its
// baseline: with the cross at (100, 5) and top -10, y = 1 would put the glyph top at -9, so y
// becomes 5 + 4 + 10 = 19 and the glyph top lands at 9.
QPoint NorthLetterOrigin(QPoint cross, const QRect& letter, int width) {
    constexpr int kGap = 4;
    const int x = cross.x() + 18 > width ? cross.x() - 16 : cross.x() + kGap;
    int y = cross.y() - kGap;
    if (y + letter.top() < 0) y = cross.y() + kGap - letter.top(); // no room above: below
    return {x, y};
}

// The centre and half height refer to the drawing area above the info bar; a 800-wide client gets
// cx = 400.
ThreeDFrame FrameForClient(int width, int height) {
    ThreeDFrame f;
    f.width = width;
    f.height = height;
    f.cx = width / 2;
    f.cy = (height - kInfoBarHeight) / 2;
    f.halfHeight = (height - kInfoBarHeight) / 2;
    return f;
}

// Three tiers: below 60 false colour with grid, 18-pixel cells and z 20; 60 to 120 surface,
// 3-pixel cells, z 3; above 120 fast surface, 2-pixel cells, z 2.5. The n < 60 branch runs after
// the first and overrides part of it.
void ApplyGridSizeDefaults(ThreeDSettings& s, int n) {
    s.markCentre = true;
    s.colourMode = kColourSurface;
    s.renderMode = kRenderSurface;
    s.gridOn = false;
    if (n <= 120) {
        s.cellPixels = 3;
        s.zScale = 3.0;
    } else {
        s.cellPixels = 2;
        s.zScale = 2.5;
        s.renderMode = kRenderFastSurface;
    }
    if (n < 60) {
        s.colourMode = kColourFalse;
        s.gridOn = true;
        s.cellPixels = 18;
        s.zScale = 20.0;
    }
}

// verticalShift returns to 300, which project treats as no shift. For N below 121 the cell size
// starts at m / 80 and shrinks while floor(c·√2)·80 exceeds m: m = 800 tries 10 (1120), 9 (960), 8
// (880) and stops at 7 (720).
void ApplyClientSize(ThreeDSettings& s, int n, int width, int height) {
    s.verticalShift = 300;
    const int m = std::min(width, height);
    if (n < 121) {
        int c = std::max(m / 80, 0);
        while (c > 2 && int(std::sqrt(2.0 * c * c)) * 80 > m)
            --c;
        s.cellPixels = std::max(c, 2);
    } else {
        s.cellPixels = 2;
        s.renderMode = kRenderFastSurface;
    }
    if (n < 60) {
        s.colourMode = kColourFalse;
        s.renderMode = kRenderSurface;
        s.gridOn = true;
        s.markCentre = true;
        s.cellPixels = 18;
        s.zScale = 20.0;
    }
}

// Resets the display options to their defaults; cell size and z scale are left as they are.
void ApplyDefaultOptions(ThreeDSettings& s, int n) {
    s.renderMode = n <= 120 ? kRenderSurface : kRenderFastSurface;
    s.colourSmoothSign = 0;
    s.colourSmoothWindow = 0;
    s.smoothOn = true;
    s.smoothWindow = 7;
    s.customColourOn = false;
    s.customColour = {228, 228, 228};
    s.backgroundColour = {223, 223, 223};
    s.zScaleAuto = false;
    s.gridOn = false;
    s.markCentre = true;
    s.artificialBackground = false;
    s.colourMode = kColourSurface;
}

// Cell size stays in 1 to 60. With adjustWithZoom, the grid shows from 7 pixels on and the mode
// follows the size: fast surface up to 20, surface 21 to 30, bars above.
void ApplyZoom(ThreeDSettings& s, int delta) {
    s.cellPixels = std::clamp(s.cellPixels + delta, 1, 60);
    if (!s.adjustWithZoom) return;
    const int c = s.cellPixels;
    s.gridOn = c >= 7;
    s.renderMode = c <= 20 ? kRenderFastSurface : c <= 30 ? kRenderSurface : kRenderBars;
}

// Turn follows the horizontal offset from the frame centre and tilt the vertical one, each divided
// by the centre coordinate and clamped to ±π and ±π/2; false when a centre coordinate is 0 or
// less, which would leave nothing to divide by.
bool DragAngles(ThreeDSettings& s, const ThreeDFrame& f, int x, int y) {
    if (f.cx <= 0 || f.cy <= 0) return false;
    s.turnAngle = std::clamp(-(x - f.cx) / f.cx * kPi, -kPi, kPi);
    s.tiltAngle = std::clamp(-(y - f.cy) / f.cy * kHalfPi, -kHalfPi, kHalfPi);
    return true;
}

// Steps up at 150 and 250: z = 120 gives 1, z = 200 gives about 3.33, z = 280 about 9.33.
double VerticalFactor(double z) {
    if (z < 150) return z / 120;
    if (z < 250) return z / 60;
    return z / 30;
}

// Each quarter of the turn angle gives a fixed pair of flags that tells draw whether to walk rows
// and columns from the last index, so the cells painted later cover those painted earlier.
PaintOrder PaintOrderFor(double a) {
    if (a <= -kHalfPi) return {true, true};
    if (a <= 0) return {false, true};
    if (a <= kHalfPi) return {false, false};
    return {true, false};
}

// Example: N = 100 on a 500-pixel side gives floor(0.9 × 500 / 141.4) = 3 pixels per cell.
int FillingCellPixels(int n, int width, int height) {
    const int side = std::min(width, height - kInfoBarHeight);
    if (n <= 0 || side <= 0) return 1;
    // Turned by 45 degrees the surface is its diagonal wide: n x c x sqrt 2.
    const int c = int(std::floor(0.9 * side / (std::sqrt(2.0) * n)));
    return std::clamp(c, 1, 60);
}

void ApplyFirstGrid(ThreeDSettings& s, int n, std::int64_t high, std::int64_t low, int width,
                    int height) {
    // The cell size is only ever raised here, never lowered.
    s.cellPixels = std::max(s.cellPixels, FillingCellPixels(n, width, height));
    s.zScale = AutoZScale(high, low, height);
}

// Example: range 0..1000 in an 800-high client: q = 200, z = floor(20000 / 1000) = 20. A flat
// range (span of 1 or less) or a result above 300 gives 280, and the floor is 2.
double AutoZScale(std::int64_t high, std::int64_t low, int clientHeight) {
    const double span = std::fabs(double(high) - double(low));
    if (span <= 1) return 280;
    const double q = std::max(clientHeight / 4, 1);
    const double z = std::floor(100.0 * q / span);
    if (z > 300) return 280;
    return std::max(z, 2.0);
}

// Replaces each cell by the integer mean of the cells in its w x w window, clipped at the borders,
// leaving out the cell's own row and column; with w = 3 inside the grid that is the four diagonal
// neighbours. P(i, j) is the sum of rows below i and columns below j, stored with a stride of 241
// so one extra row and column hold the zero border.
void CrossFreeAverage(const std::int64_t* in, int n, int w, std::int64_t* out,
                      std::int64_t* prefix) {
    const int stride = kThreeDCapacity + 1;
    auto P = [&](int i, int j) -> std::int64_t& { return prefix[size_t(i) * stride + size_t(j)]; };
    for (int j = 0; j <= n; ++j)
        P(0, j) = 0;
    for (int i = 0; i < n; ++i) {
        P(i + 1, 0) = 0;
        std::int64_t row = 0;
        for (int j = 0; j < n; ++j) {
            row += in[ThreeDGrid::index(i, j)];
            P(i + 1, j + 1) = P(i, j + 1) + row;
        }
    }
    // Sum over rows r0..r1 and columns c0..c1 (inclusive).
    auto rect = [&](int r0, int r1, int c0, int c1) {
        return P(r1 + 1, c1 + 1) - P(r0, c1 + 1) - P(r1 + 1, c0) + P(r0, c0);
    };
    // A window w has half-width w / 2, so 3 reaches one cell each way and 11 reaches five.
    const int h = w / 2;
    for (int i = 0; i < n; ++i) {
        const int r0 = std::max(i - h, 0), r1 = std::min(i + h, n - 1);
        for (int j = 0; j < n; ++j) {
            const int c0 = std::max(j - h, 0), c1 = std::min(j + h, n - 1);
            const std::int64_t v = in[ThreeDGrid::index(i, j)];
            // The full window minus its centre row and centre column removes the cell itself
            // twice, so adding v back leaves it out exactly once, matching the (rows − 1) ×
            // (columns − 1) count.
            const std::int64_t sum =
                rect(r0, r1, c0, c1) - rect(i, i, c0, c1) - rect(r0, r1, j, j) + v;
            const std::int64_t count = std::int64_t(r1 - r0) * (c1 - c0);
            // When the window is one row or one column wide (N = 1) nothing is left to average and
            // the cell keeps its value; division truncates toward zero.
            out[ThreeDGrid::index(i, j)] = count > 0 ? sum / count : v;
        }
    }
}

// Maps height to a hue from 160 at lo down toward 0 at hi. Span 40: step 4, so lo + 40 gets 0.
// Span 1000: step 7, so lo + 1000 gets 160 − 142 = 18. Span 0: step is capped at 80.
int FalseColourHue(std::int64_t height, std::int64_t lo, std::int64_t hi) {
    const std::int64_t span = hi - lo;
    std::int64_t hue;
    if (span < 160) {
        const std::int64_t step =
            std::clamp<std::int64_t>(160 / std::max<std::int64_t>(span, 1), 1, 80);
        hue = 160 - (height - lo) * step;
    } else {
        const std::int64_t step = span / 160 + 1;
        hue = 160 - (height - lo) / step;
    }
    return int(std::clamp<std::int64_t>(hue, 0, 160));
}

// All buffers are allocated once at full capacity; sx_ and sy_ hold four corners per cell, which
// only bars mode uses.
ThreeDRenderer::ThreeDRenderer()
    : height_(kCells), smoothIn_(kCells), smoothOut_(kCells),
      prefix_(size_t(kThreeDCapacity + 1) * (kThreeDCapacity + 1)), colour_(kCells), hue_(kCells),
      sat_(kCells), lum_(kCells), sx_(kCells * 4), sy_(kCells * 4) {}

// Size defaults are applied only when N changes, so the user's choices survive new patches of the
// same size.
void ThreeDRenderer::setGeometry(ThreeDGrid& g, ThreeDSettings& s, bool newGrid) {
    n_ = g.size;
    if (n_ != s.lastGridSize) {
        ApplyGridSizeDefaults(s, n_);
        s.lastGridSize = n_;
    }
    if (!newGrid) return;
    g.computeRange();
    // The base is the middle of the range; halving the difference instead of the sum keeps high +
    // low from overflowing, and 0 becomes 1.
    g.baseValue = g.dataLow + (g.dataHigh - g.dataLow) / 2;
    if (g.baseValue == 0) g.baseValue = 1;
    // Cells without data lie at height 0.
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j)
            if (!g.isValid(i, j)) g.value[size_t(ThreeDGrid::index(i, j))] = g.baseValue;
}

// Heights are values minus the base. When smoothing, the window is made odd and kept in 3 to 11 (8
// becomes 9, 12 becomes 11), and the averaging runs on the raw values before the base is taken
// away.
void ThreeDRenderer::makeHeights(const ThreeDGrid& g, const ThreeDSettings& s) {
    n_ = g.size;
    if (!s.smoothOn) {
        for (int i = 0; i < n_; ++i)
            for (int j = 0; j < n_; ++j)
                height_[size_t(ThreeDGrid::index(i, j))] = g.at(i, j) - g.baseValue;
        return;
    }
    CrossFreeAverage(g.value.data(), n_, std::clamp(s.smoothWindow | 1, 3, 11), height_.data(),
                     prefix_.data());
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j)
            height_[size_t(ThreeDGrid::index(i, j))] -= g.baseValue;
}

// When no colour option is active the map colours are copied unchanged, one row at a time because
// rows are spaced at capacity width.
void ThreeDRenderer::makeColours(const ThreeDGrid& g, const ThreeDSettings& s) {
    n_ = g.size;
    const bool falseColour = s.colourMode == kColourFalse && !s.customColourOn;
    const bool smoothing = s.colourSmoothSign != 0 && s.colourSmoothWindow >= 3;
    if (!s.lightnessChanged && !s.customColourOn && !smoothing && !falseColour) {
        for (int i = 0; i < n_; ++i)
            std::copy_n(&g.colour[size_t(ThreeDGrid::index(i, 0))], n_,
                        &colour_[size_t(ThreeDGrid::index(i, 0))]);
        return;
    }
    // lo and hi are the smallest and largest heights of valid cells, the range the false-colour
    // hue is spread over.
    std::int64_t lo = 0, hi = 0;
    bool first = true;
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j) {
            if (!g.isValid(i, j)) continue;
            const std::int64_t h = height(i, j);
            if (first || h < lo) lo = h;
            if (first || h > hi) hi = h;
            first = false;
        }
    // A custom colour keeps each pixel's luminosity and takes the custom hue; a grey custom colour
    // (saturation 0) also greys the pixel.
    const Hsl custom = RgbToHsl(s.customColour.red, s.customColour.green, s.customColour.blue);
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j) {
            const size_t k = size_t(ThreeDGrid::index(i, j));
            const Rgb c = g.colour[k];
            Hsl hsl = RgbToHsl(c.red, c.green, c.blue);
            if (s.customColourOn) {
                hsl.hue = custom.hue;
                if (custom.saturation == 0) hsl.saturation = 0;
            } else if (falseColour) {
                hsl.hue = FalseColourHue(height_[k], lo, hi);
                hsl.saturation = 240;
                // False colour uses full saturation and squeezes luminosity 0..240 into 82..142,
                // so every hue stays visible.
                hsl.luminosity = hsl.luminosity / 4 + 82;
            }
            hue_[k] = hsl.hue, sat_[k] = hsl.saturation, lum_[k] = hsl.luminosity;
        }
    if (smoothing) {
        // Per-plane windows: w = 5 gives {3, 3, 5}; w = 3 leaves hue alone and uses 3 for the
        // others; w = 11 gives {7, 9, 11}.
        const int w = std::clamp(s.colourSmoothWindow | 1, 3, 11);
        // Windows for hue, saturation and luminosity; 0 leaves the plane alone.
        int win[3] = {w - 2, w - 2, w};
        if (w == 3) win[0] = 0, win[1] = 3, win[2] = 3;
        if (w == 11) win[0] = 7, win[1] = 9, win[2] = 11;
        std::vector<int>* planes[3] = {&hue_, &sat_, &lum_};
        auto average = [&](std::vector<int>& plane, int window) {
            for (int i = 0; i < n_; ++i)
                for (int j = 0; j < n_; ++j) {
                    const size_t k = size_t(ThreeDGrid::index(i, j));
                    smoothIn_[k] = plane[k];
                }
            CrossFreeAverage(smoothIn_.data(), n_, window, smoothOut_.data(), prefix_.data());
        };
        // Sign 1 smooths the chosen planes. Any other non-zero sign sharpens luminosity as 1.9·l −
        // mean: l = 100 with a mean of 90 stays 100, a flat area at 100 drops to 90.
        if (s.colourSmoothSign == 1) {
            for (int p = 0; p < 3; ++p) {
                if (win[p] == 0) continue;
                average(*planes[p], win[p]);
                for (int i = 0; i < n_; ++i)
                    for (int j = 0; j < n_; ++j) {
                        const size_t k = size_t(ThreeDGrid::index(i, j));
                        (*planes[p])[k] = int(smoothOut_[k]);
                    }
            }
        } else {
            average(lum_, w);
            for (int i = 0; i < n_; ++i)
                for (int j = 0; j < n_; ++j) {
                    const size_t k = size_t(ThreeDGrid::index(i, j));
                    lum_[k] = int(1.9 * lum_[k] - double(smoothOut_[k]));
                }
        }
    }
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j) {
            const size_t k = size_t(ThreeDGrid::index(i, j));
            // The lightness offset is added last, then every plane is clamped into range before
            // conversion back to RGB.
            const int l = std::clamp(lum_[k] + s.lightness, 0, 240);
            colour_[k] = HslToRgb(std::clamp(hue_[k], 0, 238), std::clamp(sat_[k], 0, 240), l);
        }
}

// Each corner is turned about the vertical by the turn angle and tilted by the tilt angle; height
// adds o·h·cos(tilt) on screen, with o taken from the z scale. Only corner 0 is projected unless
// bars need all four.
void ThreeDRenderer::project(const ThreeDGrid& g, const ThreeDSettings& s, const ThreeDFrame& f) {
    n_ = g.size;
    const int n = n_;
    if (n <= 0) return;
    const double a = s.turnAngle, b = s.tiltAngle;
    const double ca = std::cos(a), sa = std::sin(a), sb = std::sin(b), cb = std::cos(b);
    const double o = VerticalFactor(s.zScale);
    const double cp = s.cellPixels;
    const int corners = s.renderMode == kRenderBars ? 4 : 1;
    // Projection of base point (X, Y) at height h, before placement on the screen.
    auto px = [&](double X, double Y) { return ClampToInt(X * ca - Y * sa); };
    auto py = [&](double X, double Y, double h) {
        return ClampToInt(X * sa * sb + Y * ca * sb + o * h * cb);
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const size_t c = size_t(ThreeDGrid::index(i, j)) * 4;
            const double h = double(height_[c / 4]);
            for (int k = 0; k < corners; ++k) {
                const double X = (j + kCornerDx[k]) * cp, Y = (i + kCornerDy[k]) * cp;
                sx_[c + size_t(k)] = px(X, Y);
                sy_[c + size_t(k)] = py(X, Y, h);
            }
        }
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool first = true;
    auto extend = [&](int i, int j) {
        const size_t c = size_t(ThreeDGrid::index(i, j)) * 4;
        for (int k = 0; k < corners; ++k) {
            const int x = sx_[c + size_t(k)], y = sy_[c + size_t(k)];
            if (first || x < minX) minX = x;
            if (first || x > maxX) maxX = x;
            if (first || y < minY) minY = y;
            if (first || y > maxY) maxY = y;
            first = false;
        }
    };
    // The bounding box is taken from the border cells only, and it centres the picture on the
    // frame centre.
    for (int j = 0; j < n; ++j)
        extend(0, j), extend(n - 1, j);
    for (int i = 1; i + 1 < n; ++i)
        extend(i, 0), extend(i, n - 1);
    // Halving the sum in 64 bits keeps it from overflowing; the vertical shift counts relative to
    // 300.
    const std::int64_t ox = std::int64_t(f.cx) - (std::int64_t(maxX) + minX) / 2;
    const std::int64_t oy =
        std::int64_t(f.cy) - (std::int64_t(maxY) + minY) / 2 + s.verticalShift - 300;
    const std::int64_t H2 = 2 * std::int64_t(f.halfHeight);
    auto place = [&](int x, int y) {
        // Screen y is flipped around the area height so larger heights go up.
        return QPoint(ClampToInt(double(ox + x)), ClampToInt(double(H2 - oy - y)));
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const size_t c = size_t(ThreeDGrid::index(i, j)) * 4;
            for (int k = 0; k < corners; ++k) {
                const QPoint p = place(sx_[c + size_t(k)], sy_[c + size_t(k)]);
                sx_[c + size_t(k)] = p.x(), sy_[c + size_t(k)] = p.y();
            }
        }
    const int m = n / 2;
    // The centre and north points lie at height 0: the middle cell, and the middle column of row
    // 0, the top row of the patch.
    centre_ = place(px(m * cp, m * cp), py(m * cp, m * cp, 0));
    north_ = place(px(m * cp, 0), py(m * cp, 0, 0));
    // The flag rides the range minus its lower half above the base, the upper half rounded up.
    const double flagH = double((g.dataHigh - g.dataLow) - (g.dataHigh - g.dataLow) / 2);
    for (int k = 0; k < 4; ++k) {
        const double X = (m + kCornerDx[k]) * cp, Y = (m + kCornerDy[k]) * cp;
        flag_[k] = place(px(X, Y), py(X, Y, flagH));
        centreTop_[k] = place(px(X, Y), py(X, Y, double(height(m, m))));
    }
    order_ = PaintOrderFor(s.turnAngle);
}

// Two triangles sharing diagonal a–c; the top-left rule draws that diagonal once.
void ThreeDRenderer::fillQuad(QImage& image, QPoint a, QPoint b, QPoint c, QPoint d,
                              QRgb rgb) const {
    const Pixels px = PixelsOf(image);
    FillTriangle(px.bits, px.stride, px.w, px.h, a, b, c, rgb);
    FillTriangle(px.bits, px.stride, px.w, px.h, a, c, d, rgb);
}

void ThreeDRenderer::outline(QImage& image, const QPoint* p, int count) const {
    const Pixels px = PixelsOf(image);
    const QRgb grey = qRgb(128, 128, 128);
    for (int k = 0; k < count; ++k)
        DrawLine(px.bits, px.stride, px.w, px.h, p[k], p[(k + 1) % count], grey);
}

// Cells without data are not drawn. In fast-surface mode each cell fills the quad to its lower and
// left neighbours, so cells in the last row or first column draw nothing.
void ThreeDRenderer::drawCell(QImage& image, const ThreeDGrid& g, const ThreeDSettings& s, int i,
                              int j) const {
    const int n = n_;
    if (!g.isValid(i, j)) return;
    const QRgb rgb = ToQRgb(colour_[size_t(ThreeDGrid::index(i, j))]);
    // A neighbour without data is replaced by the cell's own point.
    auto pt = [&](int r, int c) { return g.isValid(r, c) ? point(r, c) : point(i, j); };
    if (s.renderMode == kRenderFastSurface) {
        if (i >= n - 1 || j < 1) return;
        const QPoint q[4] = {pt(i + 1, j), pt(i + 1, j - 1), pt(i, j - 1), point(i, j)};
        fillQuad(image, q[0], q[1], q[2], q[3], rgb);
        if (s.gridOn) outline(image, q, 4);
    } else if (s.renderMode == kRenderSurface) {
        if (i >= n - 1) return;
        if (j >= 1) {
            const QPoint t[3] = {pt(i + 1, j), pt(i, j - 1), point(i, j)};
            fillQuad(image, t[0], t[1], t[2], t[2], rgb);
            if (s.gridOn) outline(image, t, 3);
        }
        if (j < n - 1) {
            const QPoint t[3] = {pt(i + 1, j + 1), pt(i + 1, j), point(i, j)};
            fillQuad(image, t[0], t[1], t[2], t[2], rgb);
            if (s.gridOn) outline(image, t, 3);
        }
    } else {
        // Bars draw the cell's top from its own four corners at its own height.
        const QPoint top[4] = {point(i, j, 0), point(i, j, 1), point(i, j, 2), point(i, j, 3)};
        fillQuad(image, top[0], top[1], top[2], top[3], rgb);
        if (s.gridOn) outline(image, top, 4);
        // Side faces toward the viewer; none toward a neighbour outside the grid or without
        // data, nor where the shared edge has no step.
        const int r = order_.rowsFromLast ? i - 1 : i + 1;
        const int c = order_.columnsFromLast ? j - 1 : j + 1;
        // The face joins edge a–b of this cell to edge nb–na of the neighbour, forming a closed
        // quad.
        auto side = [&](int ni, int nj, int a, int b, int na, int nb) {
            if (ni < 0 || nj < 0 || ni >= n || nj >= n || !g.isValid(ni, nj)) return;
            if (height(ni, nj) == height(i, j)) return;
            const QPoint f[4] = {point(i, j, a), point(i, j, b), point(ni, nj, nb),
                                 point(ni, nj, na)};
            fillQuad(image, f[0], f[1], f[2], f[3], rgb);
            if (s.gridOn) outline(image, f, 4);
        };
        // Corner k of the cell meets corner na of the neighbour on the shared edge.
        if (r > i)
            side(r, j, 3, 2, 0, 1);
        else
            side(r, j, 0, 1, 3, 2);
        if (c > j)
            side(i, c, 1, 2, 0, 3);
        else
            side(i, c, 0, 3, 1, 2);
    }
}

// In bars mode a red flag stands above the centre cell with a pole from its top's middle;
// otherwise a red line runs from the centre point to flag corner 0.
void ThreeDRenderer::drawCentreMarker(QImage& image, const ThreeDGrid& g,
                                      const ThreeDSettings& s) const {
    (void)g;
    const Pixels px = PixelsOf(image);
    const QRgb red = qRgb(255, 0, 0);
    const int m = n_ / 2;
    if (s.renderMode == kRenderBars) {
        auto middle = [](const QPoint* q) {
            return QPoint((q[0].x() + q[1].x() + q[2].x() + q[3].x()) / 4,
                          (q[0].y() + q[1].y() + q[2].y() + q[3].y()) / 4);
        };
        fillQuad(image, flag_[0], flag_[1], flag_[2], flag_[3], red);
        DrawLine(px.bits, px.stride, px.w, px.h, middle(centreTop_), middle(flag_), red);
    } else {
        DrawLine(px.bits, px.stride, px.w, px.h, point(m, m), flag_[0], red);
    }
}

// Background and axes are painted inside a scoped QPainter, which ends before cells are written
// straight into the pixel buffer.
void ThreeDRenderer::draw(QImage& image, const ThreeDGrid& g, const ThreeDSettings& s,
                          const ThreeDFrame& f, const ThreeDOverlay& overlay) const {
    const int n = n_;
    const int areaBottom = std::max(f.height - kInfoBarHeight, 0);
    {
        QPainter p(&image);
        if (s.artificialBackground) {
            const int mid = areaBottom / 2;
            auto bands = [&](int hue, int sat, int dir) {
                // Bands of 3 pixel rows run out from the middle, lightness falling by 1 per band
                // until it reaches 110 or the area edge; any rest is filled with the last colour.
                int y = mid, l = 240;
                QColor last;
                for (; (dir < 0 ? y > 0 : y < areaBottom) && l >= 110; l -= 1) {
                    const Rgb c = HslToRgb(hue, sat, l);
                    last = QColor(c.red, c.green, c.blue);
                    const int top = dir < 0 ? y - 3 : y;
                    p.fillRect(0, top, f.width, 3, last);
                    y += 3 * dir;
                }
                if (dir < 0 && y > 0) p.fillRect(0, 0, f.width, y, last);
                if (dir > 0 && y < areaBottom) p.fillRect(0, y, f.width, areaBottom - y, last);
            };
            bands(140, 240, -1);
            bands(30, 200, 1);
        } else {
            const Rgb b = s.backgroundColour;
            p.fillRect(0, 0, f.width, areaBottom, QColor(b.red, b.green, b.blue));
        }
        EtchedLine(p, QPoint(0, int(f.cy)), QPoint(f.width, int(f.cy)), true);
        EtchedLine(p, QPoint(int(f.cx), 0), QPoint(int(f.cx), areaBottom), false);
    }
    if (n > 0) {
        const int m = n / 2;
        for (int a = 0; a < n; ++a) {
            const int i = order_.rowsFromLast ? n - 1 - a : a;
            for (int b = 0; b < n; ++b) {
                const int j = order_.columnsFromLast ? n - 1 - b : b;
                drawCell(image, g, s, i, j);
                // The centre cell is drawn again after its marker, so its surface lies over the
                // part of the marker it hides.
                if (i == m && j == m && s.markCentre) {
                    drawCentreMarker(image, g, s);
                    drawCell(image, g, s, i, j);
                }
            }
        }
    }
    QPainter p(&image);
    // North indicator: where the line from the centre toward the north reference leaves the
    // drawing area.
    const QPoint C = centre_, T = north_;
    // A vertical or horizontal centre-to-north line would divide by zero, so no indicator is drawn
    // for it.
    if (n > 0 && C.x() != T.x() && C.y() != T.y()) {
        const int left = 10, top = 10, right = f.width - 10, bottom = f.height - 61;
        // x is where the line meets the top or bottom margin and y where it meets the side, each
        // clamped. With C = (400, 300), T = (500, 200), width 800: slope −1, x = 400 + 290 = 690,
        // y = 300 − 390 clamped to 10, giving (690, 10).
        const double slope = double(T.x() - C.x()) / double(T.y() - C.y());
        const int edgeY = T.y() < C.y() ? top : bottom;
        const int edgeX = T.x() > C.x() ? right : left;
        const int x = int(std::clamp(C.x() + (edgeY - C.y()) * slope, double(left),
                                     double(std::max(left, right))));
        const int y = int(std::clamp(C.y() + (edgeX - C.x()) / slope, double(top),
                                     double(std::max(top, bottom))));
        EtchedLine(p, QPoint(x - 4, y), QPoint(x + 4, y), true);
        EtchedLine(p, QPoint(x, y - 4), QPoint(x, y + 4), false);
        QFont font(QStringLiteral("ABCDabcd"));
        font.setPixelSize(overlay.chinese ? 12 : 11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::red);
        const QString letter = overlay.chinese ? QStringLiteral("北") : QStringLiteral("N");
        p.drawText(NorthLetterOrigin(QPoint(x, y), QFontMetrics(font, &image).boundingRect(letter),
                                     f.width),
                   letter);
    }
    if (overlay.hasDragPoint) {
        // The drag point: a small hollow ring with a dot, in dark blue.
        p.setPen(QColor(0, 0, 128));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(overlay.dragPoint, 5, 5);
        p.fillRect(overlay.dragPoint.x() - 1, overlay.dragPoint.y() - 1, 3, 3, QColor(0, 0, 128));
    }
    // Info bar.
    const QRect bar(0, areaBottom, f.width, f.height - areaBottom);
    // A raised bevel: white on the top and left, grey on the bottom and right, then an inner
    // frame.
    p.fillRect(bar, QColor(192, 192, 192));
    p.setPen(Qt::white);
    p.drawLine(bar.topLeft(), bar.topRight());
    p.drawLine(bar.topLeft(), bar.bottomLeft());
    p.setPen(QColor(128, 128, 128));
    p.drawLine(bar.bottomLeft(), bar.bottomRight());
    p.drawLine(bar.topRight(), bar.bottomRight());
    p.drawRect(bar.adjusted(2, 2, -3, -3));
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(11);
    p.setFont(arial);
    p.setPen(Qt::black);
    const QString low = QString::number(g.dataLow), high = QString::number(g.dataHigh);
    const QString& t = g.dataTitle;
    const QString lines[3] = {
        overlay.chinese ? QStringLiteral("鼠标右键, 选择三维风格.  按左键, 移动鼠标控制三维视角.")
                        : QStringLiteral("Right click: select 3D options; Left button drag to "
                                         "alter viewing angle."),
        overlay.chinese
            ? QStringLiteral(" 水平滚条控制 ") + t + QStringLiteral(" 放大变比. 当前 ") + t +
                  QStringLiteral(" 数据范围 [") + low + ", " + high + "]"
            : QStringLiteral("Horizontal scroll: ") + t + QStringLiteral(" scale. Current ") + t +
                  QStringLiteral(" range [") + low + ", " + high + "]",
        overlay.chinese ? QStringLiteral("鼠标拨轮: 控制图像尺寸; "
                                         "在图像源视窗内，按右键移动鼠标控制三维随动漫游")
                        : QStringLiteral("Mouse wheel: alter size; On source image, right button "
                                         "drag to traverse"),
    };
    // Three text lines of 14 pixels, starting 46 pixels above the bottom.
    for (int k = 0; k < 3; ++k)
        p.drawText(QRect(4, f.height - 46 + 14 * k, f.width - 8, 14),
                   Qt::AlignLeft | Qt::AlignVCenter, lines[k]);
}

// AutoZScale must follow setGeometry so it reads the new grid's range; draw uses the buffers the
// earlier steps filled.
void ThreeDRenderer::renderAll(QImage& image, ThreeDGrid& grid, ThreeDSettings& s,
                               const ThreeDFrame& f, const ThreeDOverlay& overlay, bool newGrid) {
    setGeometry(grid, s, newGrid);
    if (newGrid && s.zScaleAuto) s.zScale = AutoZScale(grid.dataHigh, grid.dataLow, f.height);
    makeHeights(grid, s);
    makeColours(grid, s);
    project(grid, s, f);
    draw(image, grid, s, f, overlay);
}

} // namespace kv
