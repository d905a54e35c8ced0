// The colour coding set of a map: what its pixels measure and how a colour becomes a value.
#pragma once

#include "analysis/GeogMapRow.h"

#include <QString>
#include <array>
#include <cstdint>

namespace kv {

inline constexpr int kCodingFieldCount = 34; // result columns 71-104 of the GeogMapH row
inline constexpr int kCodingFieldChars = 64; // each field holds at most 64 characters
inline constexpr int kCodingParamCount = 19; // fields 4-22
inline constexpr int kImportEntryCapacity = 5000;
inline constexpr int kImportGroupCapacity = 161;

// Field numbers with a fixed meaning.
enum CodingField {
    DataName = 0,   // measured quantity; empty = the map has no colour coding
    DataUnit = 1,   // unit shown in parentheses after a value
    DataLayers = 2, // one digit (the data layer) or one character per layer, 'Y' = data
    CodingType = 3, // "MASK", "IMPO" or the number of hue breakpoints
    DemMarker = 33, // "NO_WATER_DEM": samples at or below the threshold carry no data
};

// CodingParams of an imported colour list (index k = field 4 + k).
enum ImportParam {
    ListCount = 10,
    BreakBase = 11,
    ReferenceHue = 12,
    BreakValue = 16,
    CoarseStep = 17,
    ReferenceValue = 18,
};

inline constexpr int kByteOrderField = 21; // MASK: 1 = low byte first for 16-bit samples

struct ColorCodingSet {
    std::array<QString, kCodingFieldCount> fields;
    std::array<long long, kCodingFieldCount> numbers{};      // each field read as a decimal
    std::array<long long, kCodingParamCount> CodingParams{}; // filled for IMPO maps
    // Derived once at load so the per-pixel paths compare no texts.
    bool mask = false;
    bool import = false;
    bool noWaterDem = false;
    bool lowByteFirst = false;

    const QString& field(int k) const { return fields[size_t(k)]; }
    bool hasCoding() const { return !fields[DataName].isEmpty(); }
};

struct ImportColorList {
    std::array<int32_t, kImportEntryCapacity> entryHue{};
    std::array<int32_t, kImportEntryCapacity> entryLuminosity{};
    std::array<int32_t, kImportGroupCapacity> groupHue{};
    std::array<int32_t, kImportGroupCapacity> groupCount{};
    std::array<int32_t, kImportGroupCapacity> groupFirst{};
    int32_t built = 0;
};

// Fills the set (and the imported colour list) from the map's header row.
// photographView: the map window shows a photograph, which has no colour coding.
// Returns 0, or -1 when the view is a photograph view or the fetch failed; the set is then empty.
int LoadColorCodingSet(const GeogMapRow& row, bool photographView, ColorCodingSet& set,
                       ImportColorList& list);

// Unpacks a run of fixed-width decimal chunks into `out` (cut at its capacity).
void UnpackChunks(const QString& text, int width, int32_t* out, int capacity);

bool IsMaskMap(const ColorCodingSet& set);
bool IsImportMap(const ColorCodingSet& set);
bool LayerCarriesData(const ColorCodingSet& set, int layer);
// The map window's per-layer pixel-data flags: "Y" or "N" for layers 0-4, in order.
QString PixelDataFlags(const ColorCodingSet& set);

// Percentage from the hue breakpoint table: 0 when no segment holds the hue, 99999 when the
// segment's two hues are equal.
inline constexpr int kEqualHues = 99999;
long long BreakpointPercent(const ColorCodingSet& set, int hue);
// Whether a segment of the table holds the hue (the pixel study shows "Out of color coding
// set" otherwise).
bool BreakpointHolds(const ColorCodingSet& set, int hue);

// Hue 0-160 of the false-colour scale.
int FalseColorHue(long long maximum, long long threshold, long long value);

// DataName "=" value " (" DataUnit ")".
QString ValueText(const ColorCodingSet& set, long long value);

// "Out of color coding set" in the current language.
QString OutOfCodingText();

} // namespace kv
