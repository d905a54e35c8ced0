/*
 * Turns a map-window point into a value in one of three ways: a MASK sample from the data tiles,
 * an IMPO value found from a picture pixel's hue and luminosity in the import colour list, or a
 * hue-breakpoint percentage of the picture pixel. ValueAt chooses by coding kind, mask first, then
 * import, else breakpoint. Every path starts with WindowPointToTile, and any missing input (no
 * coding, tile off-screen or not cached, unsupported bitmap depth) falls back to the default
 * result with status -1, so callers see a single "no value" case.
 */
#include "analysis/Values.h"

#include <cstdlib>

namespace kv {

bool WindowPointToTile(const ViewGeometry& view, int x, int y, TilePoint& out) {
    // Example: x = kRuler + 2 * kTileSide + 5 gives column firstColumn + 2 and offset x 5.
    if (x < 16 || x > view.clientRight || y < 16 || y > view.clientBottom) return false;
    const int cx = (x - kRuler) / kTileSide, cy = (y - kRuler) / kTileSide;
    out.column = cx + view.firstColumn;
    out.row = cy + view.firstRow;
    out.x = x - (kRuler + kTileSide * cx);
    out.y = y - (kRuler + kTileSide * cy);
    return true;
}

namespace {

// Reads byte by byte, so the pointer needs no alignment and host byte order does not matter.
inline uint32_t U32le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool PackedDibPixel(const uint8_t* dib, size_t size, int x, int y, Rgb& out) {
    // At least the 40-byte header must be present before its fields are read.
    if (!dib || size < 40 || x < 0 || x >= kTileSide || y < 0 || y >= kTileSide) return false;
    // Bit depth is the 16-bit little-endian field at byte 14 and compression the 32-bit field at
    // byte 16 of the header.
    const int bits = int(dib[14]) | int(dib[15]) << 8;
    const uint32_t compression = U32le(dib + 16);
    // Compression 3 adds three 4-byte colour masks after the header, so pixels start at 40 + 12 =
    // 52.
    const size_t start = compression == 3 ? 52 : 40;
    // Rows are stored bottom-up: y 0 (top) is stored row kTileSide - 1.
    const size_t stored = size_t(kTileSide - 1 - y); // bottom row first
    if (bits == 24) {
        // A 24-bit row is 60 * 3 = 180 bytes, already a multiple of four, so no row padding is
        // added.
        const size_t at = start + stored * 180 + size_t(x) * 3;
        if (at + 3 > size) return false;
        out = Rgb{dib[at + 2], dib[at + 1], dib[at]};
        return true;
    }
    if (bits == 16) {
        const size_t at = start + stored * 120 + size_t(x) * 2;
        if (at + 2 > size) return false;
        const int w = int(dib[at]) | int(dib[at + 1]) << 8;
        // Red is bits 10-14, green 5-9, blue 0-4; shifting by 3 gives 0-248, e.g. 0x7FFF reads as
        // (248, 248, 248).
        out = Rgb{((w >> 10) & 31) << 3, ((w >> 5) & 31) << 3, (w & 31) << 3};
        return true;
    }
    return false;
}

SampleResult SampleAt(const ValueView& view, int row, int column, int x, int y) {
    if (!view.dataTiles || !view.coding) return {};
    const DataTile* tile = view.dataTiles->find(row, column);
    if (!tile) return {};
    return SampleInTile(*view.coding, *tile, x, y);
}

SampleResult SampleAt(const ValueView& view, int x, int y) {
    TilePoint p;
    if (!WindowPointToTile(view.geometry, x, y, p)) return {};
    return SampleAt(view, p.row, p.column, p.x, p.y);
}

ImportResult ImportValueOf(const ColorCodingSet& coding, const ImportColorList& list, int hue,
                           int luminosity) {
    ImportResult r;
    r.hue = hue;
    r.luminosity = luminosity;

    // Nearest hue group; an exact hue ends the scan.
    int group = -1, best = 1000;
    bool exact = false;
    for (int k = 0; k < kImportGroupCapacity; ++k) {
        const int dist = std::abs(hue - list.groupHue[size_t(k)]);
        if (dist < best) {
            best = dist;
            group = k;
        }
        if (dist == 0) {
            exact = true;
            break;
        }
    }
    // Still -1 only when no group lies closer than 1000.
    if (group < 0) return r;

    const long long first = list.groupFirst[size_t(group)];
    const long long count = list.groupCount[size_t(group)];
    long long position;
    // An exact hue picks the entry of that group with the nearest luminosity, bounded by the next
    // group's first entry (inclusive), the list count and the entry capacity; a near hue takes the
    // group's first entry and ignores luminosity.
    if (exact) {
        const long long listCount = coding.CodingParams[ListCount];
        const bool hasNext = group + 1 < kImportGroupCapacity;
        const long long nextFirst = hasNext ? list.groupFirst[size_t(group + 1)] : 0;
        long long nearest = -1;
        long long bestL = 90000;
        for (long long j = first; j < first + count && (!hasNext || j <= nextFirst) &&
                                  j <= listCount && j < kImportEntryCapacity;
             ++j) {
            if (j < 0) continue;
            const long long dist = std::llabs(luminosity - list.entryLuminosity[size_t(j)]);
            if (dist < bestL) {
                bestL = dist;
                nearest = j;
            }
            if (dist == 0) break;
        }
        // When no entry was scanned, the middle of the group is used.
        position = nearest >= 0 ? nearest : first + count / 2;
    } else {
        position = first;
    }

    int reference = -1;
    for (int k = 0; k < kImportGroupCapacity; ++k)
        if (list.groupHue[size_t(k)] == coding.CodingParams[ReferenceHue]) {
            reference = k;
            break;
        }
    // Without a group whose hue equals the reference hue there is no anchor, so status stays -1.
    if (reference < 0) return r;
    const long long R = list.groupFirst[size_t(reference)];
    const long long d = R - position;
    const long long span = coding.CodingParams[BreakValue] - coding.CodingParams[BreakBase];
    const long long refValue = coding.CodingParams[ReferenceValue];
    // Positions before the reference count up by one per entry for the first `span` entries, then
    // by CoarseStep past BreakValue; positions after it count down. Example: R 40, reference value
    // 100, span 10: position 35 gives 105, position 45 gives 95, position 25 gives (15 - 10) *
    // CoarseStep + BreakValue.
    if (position == R)
        r.value = refValue;
    else if (position < R && d <= span)
        r.value = refValue + d;
    else if (position < R)
        r.value = (d - span) * coding.CodingParams[CoarseStep] + coding.CodingParams[BreakValue];
    else
        r.value = refValue - (position - R);
    r.status = 0;
    return r;
}

ImportResult ImportValueAt(const ValueView& view, int x, int y) {
    ImportResult r;
    if (!view.pictures || !view.coding || !view.list) return r;
    TilePoint p;
    if (!WindowPointToTile(view.geometry, x, y, p)) return r;
    Rgb c;
    if (!view.pictures->pixelAt(p.row, p.column, p.x, p.y, c)) return r;
    const Hsl hsl = RgbToHsl(c.red, c.green, c.blue);
    return ImportValueOf(*view.coding, *view.list, hsl.hue, hsl.luminosity);
}

SampleResult ValueAt(const ValueView& view, int x, int y) {
    SampleResult out;
    if (!view.coding || !view.coding->hasCoding()) return out;
    const ColorCodingSet& coding = *view.coding;
    if (coding.mask) {
        return SampleAt(view, x, y); // without data at or below the threshold on a DEM
    }
    if (coding.import) {
        const ImportResult r = ImportValueAt(view, x, y);
        // Only the value is passed on; the pixel's hue and luminosity are dropped.
        if (r.status == 0) out = {0, r.value};
        return out;
    }
    TilePoint p;
    Rgb c;
    if (!view.pictures || !WindowPointToTile(view.geometry, x, y, p) ||
        !view.pictures->pixelAt(p.row, p.column, p.x, p.y, c))
        return out;
    const Hsl hsl = RgbToHsl(c.red, c.green, c.blue);
    // Greyish (saturation below 50) or very light (luminosity above 200) pixels, and hues no
    // breakpoint segment holds, give no value.
    if (hsl.saturation < 50 || hsl.luminosity > 200 || !BreakpointHolds(coding, hsl.hue))
        return out;
    const long long v = BreakpointPercent(coding, hsl.hue);
    // kEqualHues marks a segment between two equal hues, where no percentage exists.
    if (v != kEqualHues) out = {0, v};
    return out;
}

} // namespace kv
