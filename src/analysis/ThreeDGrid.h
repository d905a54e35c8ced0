// The data patch of a 3D study: N x N samples (N from 20 to 240) taken one per screen pixel
// around a point of a map view, each with the colour the map shows there and a value. The grid
// is held at its full capacity and used up to N x N, so a new patch or a new N never allocates.
#pragma once

#include "analysis/ColorCoding.h"
#include "analysis/Hsl.h"
#include "analysis/Values.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

inline constexpr int kThreeDCapacity = 240;
inline constexpr int kThreeDMinSize = 20;

struct GridCell {
    int row = 0, column = 0;
};

struct ThreeDGrid {
    ThreeDGrid();

    int size = 0; // N; cells (i, j) with 0 <= i, j < N are in use, row 0 at the top of the patch
    std::vector<Rgb> colour;         // the map's screen colour at each sample
    std::vector<std::int64_t> value; // the value at each sample
    std::vector<std::uint8_t> valid; // 1 a value, 0 no data
    std::int64_t dataHigh = 0;       // largest and smallest valid value (0 when none is valid)
    std::int64_t dataLow = 0;
    GridCell highCell, lowCell;
    std::int64_t centreValue = 0; // value of cell (N/2, N/2)
    std::int64_t midpoint = 1;    // (high + low) / 2 of the valid values, 1 when that is 0
    std::int64_t baseValue = 1;   // height origin, set by the renderer's geometry step
    int validCount = 0;
    QString dataTitle;                   // name of the plotted quantity
    int sourceRow = 0, sourceColumn = 0; // map tile of the patch centre

    static int index(int i, int j) { return i * kThreeDCapacity + j; }
    std::int64_t at(int i, int j) const { return value[size_t(index(i, j))]; }
    bool isValid(int i, int j) const { return valid[size_t(index(i, j))] != 0; }
    // Recomputes dataHigh/dataLow, their cells, validCount and midpoint from the valid cells
    // (the first valid cell starts both trackers, so any value range is handled).
    void computeRange();
};

// The name of the plotted quantity. A luminosity study is what the image filter's "Equal"
// condition asks for; `chinese` picks the language.
QString ThreeDDataTitle(const ColorCodingSet& coding, int layer, bool luminosityStudy,
                        bool chinese);

// What the extraction reads of a map view: its value view (colour coding, data tiles,
// geometry), the picture as the window shows it (the window's back buffer), and the layer.
struct PatchSource {
    ValueView values;
    const QImage* screen = nullptr; // window pixels; a point outside it is no data
    int layer = 0;
    bool luminosityStudy = false;
};

// Fills grid with the N x N samples centred on window point (cx, cy): sample (i, j) is the
// window pixel (cx + j - N/2, cy + i - N/2). N is limited to 20-240. A sample is invalid when
// its point lies outside the picture or the tile area (x or y below 16, beyond the client
// edge), when a MASK sample has no data, or when an IMPO colour is outside the colour coding
// set. Values: the luminosity in a luminosity study; the MASK sample; the IMPO list value; the
// breakpoint percentage (0 for greyish or very light pixels); otherwise the hue. Also sets the
// range, the centre value and the title; leaves source row and column to the caller.
void ExtractPatch(const PatchSource& source, int cx, int cy, int n, bool chinese, ThreeDGrid& grid);

// The plug-in hand-off: every sample goes to the plug-in, its processing runs and the samples
// come back with the plug-in's result name as title. Returns 0, or -1 with `error` set. The
// caller hands it a copy of the grid and keeps the unprocessed one on failure. Empty (no plug-in
// loaded) by default.
using ThreeDGridProcessor = std::function<int(ThreeDGrid& grid, QString& error)>;

} // namespace kv
