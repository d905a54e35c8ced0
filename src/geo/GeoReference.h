// The geo-reference of a map: 68 short text fields of its header row that tie the pixels of
// one layer to latitude and longitude, by a linear scheme (kinds W and C) or a
// converging-meridian scheme (kind N).
#pragma once

#include "analysis/GeogMapRow.h"

#include <QString>
#include <array>

namespace kv {

inline constexpr int kGeoBlocks = 4;
inline constexpr int kGeoBlockFields = 17;
inline constexpr int kGeoFieldChars = 7;

struct GeoReference {
    // Field Bb.Fj is text[b][j]; value[b][j] is that text read as a signed decimal.
    std::array<std::array<QString, kGeoBlockFields>, kGeoBlocks> text;
    std::array<std::array<long long, kGeoBlockFields>, kGeoBlocks> value{};
    char kind = 0;         // 'W', 'C', 'N', or 0: the map has no latitude/longitude
    char variant = ' ';    // converging scheme: 'N', 'S' or ' '
    bool hasLayer = false; // B1.F0 non-empty

    const QString& t(int b, int j) const { return text[size_t(b)][size_t(j)]; }
    long long v(int b, int j) const { return value[size_t(b)][size_t(j)]; }
    void set(int b, int j, const QString& s); // keeps the derived values in step
};

// Target of a conversion to pixels: six texts (longitude degrees, minutes, seconds, then
// latitude degrees, minutes, seconds), southern and western values negative.
struct TargetPosition {
    std::array<QString, 6> text;
};

// Fills the reference from columns 3-70 of the header row; without a row every field stays
// empty (the map then has no latitude/longitude).
void LoadGeoReference(const GeogMapRow& row, GeoReference& ref);

// Signed arc-seconds: F14 x 3600 + F15 x 60 + F16 of block 0-3 (fromTarget false), or of the
// target longitude (block 0) / latitude (block 1) when fromTarget is true.
long long ReferenceSeconds(const GeoReference& ref, int block);
long long TargetSeconds(const TargetPosition& target, int which);

// B1.F0 is non-empty and names the current layer.
bool HasLayerReference(const GeoReference& ref, int currentLayer);
// Converging-scheme variant letter: 'N', 'S' or ' '.
char GeoVariant(const GeoReference& ref);

} // namespace kv
