// Turning what the map view shows at a pixel into a value: the MASK sample under a window
// point, the IMPO value of a picture pixel, and the mapping from window points to tiles.
// These run per pixel in the analysis tools, so they allocate nothing and format no text.
#pragma once

#include "analysis/ColorCoding.h"
#include "analysis/DataTiles.h"
#include "analysis/Hsl.h"

#include <cstddef>
#include <cstdint>

namespace kv {

// What of the map window the window-point mapping reads.
struct ViewGeometry {
    int clientRight = 0;  // client rectangle right edge
    int clientBottom = 0; // client rectangle bottom edge
    int firstRow = 1;     // first row shown on the current layer
    int firstColumn = 1;  // first column shown on the current layer
};

struct TilePoint {
    int row = 0, column = 0; // tile row and column (from 1)
    int x = 0, y = 0;        // offset inside the tile, 0-59
};

// True (and the tile position) when 16 <= x <= client right and 16 <= y <= client bottom.
bool WindowPointToTile(const ViewGeometry& view, int x, int y, TilePoint& out);

// The picture tiles cached by the map window: the colour of pixel (x, y) of the tile at
// (row, column), y counted from the top. False when that tile is not cached.
class PictureTileSource {
public:
    virtual ~PictureTileSource() = default;
    virtual bool pixelAt(int row, int column, int x, int y, Rgb& out) const = 0;
};

// Reads pixel (x, y) (y from the top) of a 60 x 60 packed device-independent bitmap as a tile
// slot holds it: 40-byte header, 24 bits (blue, green, red; 180-byte rows) or 16 bits (5-5-5,
// each channel shifted left by 3), bottom row first; with compression 3 the pixels follow the
// three colour masks at byte 52. False for other depths or when the buffer is too short.
bool PackedDibPixel(const uint8_t* dib, size_t size, int x, int y, Rgb& out);

// Everything the value functions read of one map view.
struct ValueView {
    const ColorCodingSet* coding = nullptr;
    const ImportColorList* list = nullptr;
    const DataTileStore* dataTiles = nullptr;
    const PictureTileSource* pictures = nullptr;
    ViewGeometry geometry;
};

struct SampleResult {
    int status = -1; // 0 = a value, -1 = no value (outside, not cached, no data)
    long long value = 0;
};

// The MASK sample under window point (x, y).
SampleResult SampleAt(const ValueView& view, int x, int y);
// The MASK sample at (x, y) inside the data tile at (row, column).
SampleResult SampleAt(const ValueView& view, int row, int column, int x, int y);
// The sample at tile offset (x, y) of a given data tile. Inline: the image filter reads one
// for every pixel it scans.
inline SampleResult SampleInTile(const ColorCodingSet& coding, const DataTile& tile, int x, int y) {
    SampleResult r;
    if (x < 0 || x >= kTileSide || y < 0 || y >= kTileSide) return r;
    const size_t i = size_t(y) * kTileSide + size_t(x);
    const uint8_t* s = tile.samples.data();
    switch (tile.bits) {
    case 8:
        r.value = s[i];
        break;
    case 16: {
        const uint8_t a = s[2 * i], b = s[2 * i + 1];
        const uint16_t word = coding.lowByteFirst ? uint16_t(a | b << 8) : uint16_t(a << 8 | b);
        r.value = int16_t(word);
        if (r.value <= tile.threshold) {
            r.value = 0;
            if (coding.noWaterDem) return r; // no data at or below the threshold
        }
        break;
    }
    case 24:
        r.value = s[3 * i];
        break;
    case 32:
        r.value = int32_t(uint32_t(s[4 * i]) | uint32_t(s[4 * i + 1]) << 8 |
                          uint32_t(s[4 * i + 2]) << 16 | uint32_t(s[4 * i + 3]) << 24);
        break;
    default:
        return r;
    }
    r.status = 0;
    return r;
}

struct ImportResult {
    int status = -1; // -1: "Out of color coding set"
    long long value = 0;
    int hue = 0, luminosity = 0; // the pixel's colour (the callers show them as texts)
};

// The IMPO value of the picture pixel under window point (x, y).
ImportResult ImportValueAt(const ValueView& view, int x, int y);
// The IMPO value of a colour given as hue and luminosity.
ImportResult ImportValueOf(const ColorCodingSet& coding, const ImportColorList& list, int hue,
                           int luminosity);

// The value the map's colour coding gives window point (x, y), whatever its kind: the MASK
// sample, the IMPO colour-list value, or the hue-breakpoint percentage of the map's own picture
// pixel (saturation at least 50, luminosity at most 200, a segment holding the hue, not two
// equal hues). Status -1 when the map has no coding, the point is off the tiles or not cached,
// or the coding gives that point no value (a MASK sample without data included).
SampleResult ValueAt(const ValueView& view, int x, int y);

} // namespace kv
