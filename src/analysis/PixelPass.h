// The two whole-view pixel passes of the map view: the image filter (hides or highlights pixels
// by their value and counts them) and the shaded relief (repaints every pixel over a cached
// data tile, lit by a sun). Both work on the window's back buffer as it is shown, read it by
// scan lines and never read or write outside it; neither knows of widgets, so the window, the
// tests and the benchmarks run the same code.
//
// Geometry: the image is the client area; `view.geometry` must describe it (client right =
// width - 1, client bottom = height - 1) and the first row and column shown.
#pragma once

#include "analysis/ColorCoding.h"
#include "analysis/Hsl.h"
#include "analysis/PixelPlugin.h"
#include "analysis/Values.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

namespace kv {

// ---- image filter ---------------------------------------------------------------------------

enum FilterCondition : int {
    FilterOff = 0,
    FilterBelow = 1,
    FilterAbove = 2,
    FilterEqual = 3,
    FilterNotEqual = 4,
    FilterBetween = 5,
};
inline constexpr int kFilterGreyStyle = 1000;      // grey the pixels that fail
inline constexpr int kFilterHighlightStyle = 2000; // paint the pixels that pass

struct FilterSettings {
    int FilterState = FilterOff;
    bool FilterByHue = true;    // the value is the hue; else the interpreted value
    long long FilterSample = 0; // the threshold t
    long long FilterLower = 0, FilterUpper = 0;
    bool LuminosityFilterOn = false;
    int LuminosityLow = 0, LuminosityHigh = 240;
    int FilterStyle = kFilterGreyStyle;
    bool OpaqueHighlight = false;
    Rgb HighlightColour{255, 0, 0};
};

struct FilterCounts {
    long long shown = 0;
    long long hidden = 0;
    long long scanned() const { return shown + hidden; }
};

// One filter pass over every pixel (x, y), 15 <= x < width, 15 <= y < height, that lies inside
// `area` (every one of them when `area` is empty): the caller passes the part of the view the
// map's tiles cover, so the empty canvas beside a small map is neither painted nor counted. A
// pixel without a
// value (a MASK pixel off the tiles, on an uncached tile or without data under NO_WATER_DEM; an
// IMPO colour outside the colour list; a breakpoint colour the table does not hold; a colour the
// plug-in has no value for) is hidden, never taken as 0. IMPO colours are looked up once per
// (hue, luminosity) and pass. `plugin` null or NoPixelPlugin(): no plug-in values.
// Returns the counts; shown + hidden = pixels scanned.
// `area` (image coordinates; null for the whole image) limits the pass to its pixels: a pixel's
// outcome depends on that pixel alone, so passes over parts give the pixels of a whole pass.
// `outcomes`, when given, is a Format_Grayscale8 plane the size of `image` that receives each
// scanned pixel's outcome (FilterShownPixel or FilterHiddenPixel); other pixels keep theirs.
inline constexpr uint8_t FilterShownPixel = 1, FilterHiddenPixel = 2;
FilterCounts ApplyFilterPass(QImage& image, const ValueView& view, const FilterSettings& s,
                             const PixelPlugin* plugin = nullptr, const QRect& area = QRect(),
                             QImage* outcomes = nullptr);
// The outcomes such a plane holds inside `area`.
FilterCounts CountFilterOutcomes(const QImage& outcomes, const QRect& area);

// ---- shaded relief --------------------------------------------------------------------------

enum ReliefColouringMode : int {
    ReliefFalseColour = 0,
    ReliefSingleColour = 1,
    ReliefTrueColour = 2
};
// Sun positions 11-18: north-west, north, north-east, east, south-east, south, south-west, west.
inline constexpr int kSunNorthWest = 11, kSunWest = 18;

struct ReliefSettings {
    int ReliefColouring = ReliefFalseColour;
    Hsl Single{0, 0, 120}; // ReliefHue, ReliefSaturation, ReliefLuminosity
    int SunPosition = kSunNorthWest;
};

// The true colour of every client pixel (hue, saturation, luminosity), row by row, width x
// height; pixels without a source colour carry `known` false.
struct DyeColours {
    int width = 0, height = 0;
    std::vector<Hsl> colours;
    std::vector<uint8_t> known;
};

// The offset (dx, dy) of the neighbour on the far side from the sun; (0, 0) for other numbers.
void SunNeighbour(int sun, int& dx, int& dy);

// The contrast factor k of a pixel with value v on a tile with maximum M and threshold T: the
// false-colour scale's hue steps per data unit where that exceeds 1. A divisor that is not
// positive gives 1, so no value divides by zero or turns the relief upside down.
double ReliefContrast(long long maximum, long long threshold, long long value);

// The shade step for a value difference d >= 0: trunc(25 * (d / 25)^(1/1.9)).
int ReliefShade(long long difference);

// Repaints every pixel (x, y), 16 <= x < width, 16 <= y < height, that lies over a cached data
// tile. The neighbour's value is read from the data tiles even beyond the client area; a
// neighbour on no cached tile counts as level with the pixel (no false cliff at the edges of
// what is loaded). With true colour, `dye` gives the source colours (pixels it does not know
// keep their picture); without `dye` true colour draws nothing. Returns the pixels painted.
//
// A pixel's colour depends only on the data tiles (its value, its neighbour's, the tile's
// maximum and threshold) and, in true colour, on `dye`; never on the picture. `area` (image
// coordinates; null for the whole image) limits the pass to its pixels, which then get the
// colours of a whole pass. The pass works a tile span at a time: each line of values is decoded
// once (and a tile row's tiles looked up once), and false and single colour over samples narrower
// than 32 bits come from tables made per data set (maximum and threshold) as values turn up: per
// value its colour row (hue and contrast class), per row the colours of the small differences
// from the neighbour, so a pixel costs two lookups. True colour and 32-bit samples go a pixel
// at a time.
//
// `memo`, when given, keeps the tables and colours a pass works out for the next pass with the
// same colouring (a pass after a scroll covers a small part of the view, and working the tables
// out again would cost it more than its pixels); the colours are the same with or without it.
class ReliefMemo {
public:
    ReliefMemo();
    ~ReliefMemo();
    ReliefMemo(const ReliefMemo&) = delete;
    ReliefMemo& operator=(const ReliefMemo&) = delete;
    void clear();
    struct Tables;
    std::unique_ptr<Tables> tables;
};
long long DrawReliefPass(QImage& image, const ValueView& view, const ReliefSettings& s,
                         const DyeColours* dye = nullptr, const QRect& area = QRect(),
                         ReliefMemo* memo = nullptr);

} // namespace kv
