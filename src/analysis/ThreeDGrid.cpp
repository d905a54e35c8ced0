/*
 * Samples a square patch of the screen image around a point into a ThreeDGrid. Each cell takes the
 * pixel's colour and a value read through the map's colour coding, or is marked as having no data.
 * ExtractPatch fills the cells, computeRange then finds the valid extremes and the midpoint, and
 * finally the centre value and title are set. ThreeDDataTitle names the quantity as colour hue,
 * the coding set's name, or the luminosity of either.
 */
#include "analysis/ThreeDGrid.h"

#include <algorithm>

namespace kv {

// Every array is sized for the largest grid, so any size up to kThreeDCapacity fits without
// resizing.
ThreeDGrid::ThreeDGrid()
    : colour(size_t(kThreeDCapacity) * kThreeDCapacity),
      value(size_t(kThreeDCapacity) * kThreeDCapacity),
      valid(size_t(kThreeDCapacity) * kThreeDCapacity) {}

void ThreeDGrid::computeRange() {
    validCount = 0;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
            if (!isValid(i, j)) continue;
            const std::int64_t v = at(i, j);
            // The first valid cell sets both extremes. Later cells replace them only when strictly
            // larger or smaller, so ties keep the earlier cell.
            if (validCount++ == 0 || v > dataHigh) dataHigh = v, highCell = {i, j};
            if (validCount == 1 || v < dataLow) dataLow = v, lowCell = {i, j};
        }
    // With no valid cell, the range and both extreme cells are zero.
    if (validCount == 0) dataHigh = dataLow = 0, highCell = lowCell = {};
    midpoint = (dataHigh + dataLow) / 2;
    // midpoint is never zero: high 1 and low -1 give 0, which becomes 1; high 300 and low 101 give
    // 200.
    if (midpoint == 0) midpoint = 1;
}

QString ThreeDDataTitle(const ColorCodingSet& coding, int layer, bool luminosityStudy,
                        bool chinese) {
    const QString& name = coding.field(DataName);
    if (coding.mask) return name;
    const long long codingNumber = coding.import ? 1 : coding.numbers[CodingType];
    // An import set counts as coding type 1. Type 0, or type 1 on a layer without data, titles the
    // grid by colour hue.
    if (codingNumber == 0 || (codingNumber == 1 && !LayerCarriesData(coding, layer))) {
        if (luminosityStudy)
            return chinese ? QStringLiteral("色调亮度 ")
                           : QStringLiteral("Luminosity of Color Hue ");
        return chinese ? QStringLiteral("色调 ") : QStringLiteral("Color Hue ");
    }
    if (!luminosityStudy) return name;
    return chinese ? name + QStringLiteral("的亮度 ") : QStringLiteral("Luminosity of ") + name;
}

namespace {

bool Sample(const PatchSource& s, int x, int y, Rgb& rgb, std::int64_t& value) {
    const ViewGeometry& g = s.values.geometry;
    // Only the tile area of the window holds map pixels; rulers and off-window points do not.
    if (x < 16 || y < 16 || x > g.clientRight || y > g.clientBottom) return false;
    // Points beyond the captured image also have no data.
    if (!s.screen || x >= s.screen->width() || y >= s.screen->height()) return false;
    const QRgb p = s.screen->pixel(x, y);
    rgb = {qRed(p), qGreen(p), qBlue(p)};
    const Hsl hsl = RgbToHsl(rgb.red, rgb.green, rgb.blue);
    const ColorCodingSet* coding = s.values.coding;
    // A mask set reads its value through SampleAt; any non-zero status means no data.
    if (coding && coding->mask) {
        const SampleResult r = SampleAt(s.values, x, y);
        if (r.status != 0) return false;
        value = s.luminosityStudy ? hsl.luminosity : r.value;
        return true;
    }
    if (s.luminosityStudy) {
        value = hsl.luminosity;
    } else if (coding && coding->import && s.values.list) {
        const ImportResult r = ImportValueOf(*coding, *s.values.list, hsl.hue, hsl.luminosity);
        if (r.status != 0) return false; // out of the colour coding set: no data, not a number
        value = r.value;
    } else if (coding && coding->hasCoding() && coding->numbers[CodingType] > 0) {
        value =
            (hsl.saturation < 50 || hsl.luminosity > 200) ? 0 : BreakpointPercent(*coding, hsl.hue);
    } else {
        // With no usable coding, the value is the hue itself.
        value = hsl.hue;
    }
    return true;
}

} // namespace

void ExtractPatch(const PatchSource& source, int cx, int cy, int n, bool chinese,
                  ThreeDGrid& grid) {
    n = std::clamp(n, kThreeDMinSize, kThreeDCapacity);
    grid.size = n;
    const int h = n / 2;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const size_t k = size_t(ThreeDGrid::index(i, j));
            Rgb rgb;
            std::int64_t v = 0;
            // Row i maps to y and column j to x around the centre. For n = 60, h = 30: cell (0,0)
            // samples (cx-30, cy-30), cell (30,30) samples (cx, cy), and cell (59,59) samples
            // (cx+29, cy+29).
            const bool ok = Sample(source, cx + j - h, cy + i - h, rgb, v);
            grid.colour[k] = rgb;
            // A cell without data stores 0 and is flagged invalid, so readers must check valid.
            grid.value[k] = ok ? v : 0;
            grid.valid[k] = ok ? 1 : 0;
        }
    grid.computeRange();
    // The centre cell is (h, h); if it has no data, its value is 0.
    grid.centreValue = grid.at(h, h);
    grid.dataTitle = source.values.coding ? ThreeDDataTitle(*source.values.coding, source.layer,
                                                            source.luminosityStudy, chinese)
                                          : QString();
}

} // namespace kv
