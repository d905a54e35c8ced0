// The picture of a 3D study: a ThreeDGrid and the view settings in, a QImage out, with no
// widget in between so it is tested and measured alone.
//
// The pipeline is SetGeometry -> MakeHeights -> MakeColours -> Project -> Draw; a change of
// angle, vertical scale or vertical position runs only Project and Draw. Every per-cell array is
// held at the grid's capacity (240 x 240) inside the renderer, allocated once at construction,
// so no step allocates; cells are filled by the renderer's own span filler straight into the
// picture's pixels (the painter draws only the background, axes, markers and texts).
#pragma once

#include "analysis/Hsl.h"
#include "analysis/ThreeDGrid.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

inline constexpr int kRenderBars = 100;
inline constexpr int kRenderSurface = 300;
inline constexpr int kRenderFastSurface = 500;
inline constexpr int kColourSurface = 9;
inline constexpr int kColourFalse = 4;
inline constexpr int kInfoBarHeight = 50;
inline constexpr double kPi = 3.1415926;
inline constexpr double kHalfPi = 1.5707963;

struct ThreeDSettings {
    double turnAngle = 0.3927;  // about the vertical axis, -pi .. pi
    double tiltAngle = -0.3927; // -pi/2 .. pi/2
    double zScale = 3.0;        // vertical scale control, 0-300
    int verticalShift = 300;    // 0-600
    int cellPixels = 3;         // 1-60
    int renderMode = kRenderSurface;
    int colourMode = kColourSurface;
    bool customColourOn = false;
    Rgb customColour{228, 228, 228};
    Rgb backgroundColour{223, 223, 223};
    bool artificialBackground = false;
    bool gridOn = false;
    bool markCentre = true;
    bool smoothOn = true;
    int smoothWindow = 7;       // 3, 5, 7, 9 or 11
    int colourSmoothSign = 0;   // 0 none, 1 blur, 2 sharpen
    int colourSmoothWindow = 0; // 3-11
    int lightness = 0;          // -80 .. 80
    bool lightnessChanged = false;
    bool zScaleAuto = false;
    bool adjustWithZoom = true;
    int lastGridSize = 0; // N at the previous geometry set-up
};

// The drawing frame of a client area: the surface is centred on (cx, cy); the bottom 50 pixels
// hold the info bar. cx or cy is 0 or negative for a client too small to draw in.
struct ThreeDFrame {
    int width = 0, height = 0;
    double cx = 0, cy = 0;
    int halfHeight = 0; // (height - 50) / 2
};
ThreeDFrame FrameForClient(int width, int height);

// Settings a new N brings (the first grid, or a new size from the performance dialog).
void ApplyGridSizeDefaults(ThreeDSettings& s, int n);
// Settings a new client size brings (cell size from the smaller side, mode by N).
void ApplyClientSize(ThreeDSettings& s, int n, int width, int height);
// The options dialog's "Default".
void ApplyDefaultOptions(ThreeDSettings& s, int n);
// Wheel or zoom button: cell size +-1 within 1-60; with adjustWithZoom also mode and grid.
void ApplyZoom(ThreeDSettings& s, int delta);
// Left-button drag to (x, y): new turn and tilt. Refused (false, nothing changed) while the
// frame's cx or cy is not positive.
bool DragAngles(ThreeDSettings& s, const ThreeDFrame& frame, int x, int y);

// Vertical factor from the scale control: z/120 below 150, z/60 below 250, else z/30.
double VerticalFactor(double zScale);

// Back-to-front order for a turn angle.
struct PaintOrder {
    bool rowsFromLast = false;
    bool columnsFromLast = false;
};
PaintOrder PaintOrderFor(double turnAngle);

// The largest cell size (1-60) at which a surface of n x n cells, turned any way, stays within
// nine tenths of the smaller side of the drawing area (the client less the info bar).
int FillingCellPixels(int n, int width, int height);

// How a study opens on its first grid: the surface as large as the window holds (never smaller
// than the size rules made it) and the automatic vertical scale, which brings the data's span to
// a quarter of the window's height, so the relief shows at once.
void ApplyFirstGrid(ThreeDSettings& s, int n, std::int64_t high, std::int64_t low, int width,
                    int height);

// Automatic vertical scale: the scale that brings the data span to a quarter of the client
// height, within 2-280; 280 for a span of at most 1. Terminates for any range (negative data
// included) and any client height.
double AutoZScale(std::int64_t high, std::int64_t low, int clientHeight);

// Averages over a w x w window (w odd, clipped to the n x n grid) that leave out the cell's own
// row and column, truncated toward zero; in O(n^2) for any w through one prefix-sum table.
// Arrays use the grid's row stride (kThreeDCapacity); `prefix` holds (capacity+1)^2 entries.
void CrossFreeAverage(const std::int64_t* in, int n, int w, std::int64_t* out,
                      std::int64_t* prefix);

// Hue of the false-colour scale for a height between lo and hi.
int FalseColourHue(std::int64_t height, std::int64_t lo, std::int64_t hi);

// The span filler: fills the pixels of an RGB32 image whose centres lie inside triangle
// (a, b, c), clipped to the image. An edge shared by two triangles gives its pixels to exactly
// one of them (top-left rule), so split quads have neither seams nor double pixels.
void FillTriangle(QImage& image, QPoint a, QPoint b, QPoint c, QRgb colour);

// What the info bar and markers need beyond grid and settings.
// Where the north letter's baseline goes for the cross at `cross`: beside it on its inner side
// near the right edge, above it, and below it when there is no room above, so that the whole
// `letter` box (its ink relative to the baseline origin) stays inside a picture `width` wide.
QPoint NorthLetterOrigin(QPoint cross, const QRect& letter, int width);

struct ThreeDOverlay {
    bool chinese = false;
    bool hasDragPoint = false;
    QPoint dragPoint;
};

class ThreeDRenderer {
public:
    ThreeDRenderer();

    // Defaults for a new N, invalid cells to the base value, range and base value recomputed
    // (newGrid), and the base coordinates of every corner.
    void setGeometry(ThreeDGrid& grid, ThreeDSettings& s, bool newGrid);
    void makeHeights(const ThreeDGrid& grid, const ThreeDSettings& s);
    void makeColours(const ThreeDGrid& grid, const ThreeDSettings& s);
    void project(const ThreeDGrid& grid, const ThreeDSettings& s, const ThreeDFrame& f);
    // Draws into `image` (RGB32, at least the frame's size).
    void draw(QImage& image, const ThreeDGrid& grid, const ThreeDSettings& s, const ThreeDFrame& f,
              const ThreeDOverlay& overlay) const;
    // The whole pipeline, as after a new grid or the options dialog.
    void renderAll(QImage& image, ThreeDGrid& grid, ThreeDSettings& s, const ThreeDFrame& f,
                   const ThreeDOverlay& overlay, bool newGrid);

    std::int64_t height(int i, int j) const { return height_[size_t(ThreeDGrid::index(i, j))]; }
    Rgb displayColour(int i, int j) const { return colour_[size_t(ThreeDGrid::index(i, j))]; }
    // Screen point of corner k (0-3) of cell (i, j) after the last projection (corner 0 only
    // outside bar-chart mode).
    QPoint point(int i, int j, int k = 0) const {
        const size_t c = size_t(ThreeDGrid::index(i, j)) * 4 + size_t(k);
        return {sx_[c], sy_[c]};
    }
    QPoint centrePoint() const { return centre_; } // centre cell, corner 0, no height
    QPoint northPoint() const { return north_; }   // cell (0, N/2), corner 0, no height
    QPoint flagPoint() const { return flag_[0]; }  // top of the centre marker
    PaintOrder order() const { return order_; }

private:
    void fillQuad(QImage& image, QPoint a, QPoint b, QPoint c, QPoint d, QRgb rgb) const;
    void outline(QImage& image, const QPoint* p, int count) const;
    void drawCell(QImage& image, const ThreeDGrid& g, const ThreeDSettings& s, int i, int j) const;
    void drawCentreMarker(QImage& image, const ThreeDGrid& g, const ThreeDSettings& s) const;

    int n_ = 0;
    std::vector<std::int64_t> height_;
    std::vector<std::int64_t> smoothIn_, smoothOut_, prefix_;
    std::vector<Rgb> colour_;
    std::vector<int> hue_, sat_, lum_;
    std::vector<int> sx_, sy_; // four corners per cell
    QPoint centre_, north_;
    QPoint flag_[4];
    QPoint centreTop_[4];
    PaintOrder order_;
};

} // namespace kv
