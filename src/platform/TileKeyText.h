// The text of a tile key, written the same way by the map window's queries (mapview/TileKey.h)
// and the library maker's rows: the map's key prefix + "L" layer + "R" row + "C" column, numbers
// in plain decimal ("Kestrel-TerrainL1R3C7"). Free of Qt so that the maker can use it.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

namespace kv {

// Characters of the longest int ("-2147483648"), and room for the suffix of any key: three
// letters and three such numbers.
inline constexpr int kTileKeyNumberMax = 11;
inline constexpr int kTileKeySuffixMax = 3 * (1 + kTileKeyNumberMax);

// Writes the key's suffix "L<layer>R<row>C<column>" to `out` (kTileKeySuffixMax characters of
// room) and returns its length.
inline int WriteTileKeySuffix(char* out, int layer, int row, int column) {
    char* p = out;
    auto part = [&p](char letter, int value) {
        *p++ = letter;
        p = std::to_chars(p, p + kTileKeyNumberMax, value).ptr;
    };
    part('L', layer);
    part('R', row);
    part('C', column);
    return int(p - out);
}

inline std::string TileKeyText(std::string_view prefix, int layer, int row, int column) {
    char suffix[kTileKeySuffixMax];
    const int n = WriteTileKeySuffix(suffix, layer, row, column);
    std::string key;
    key.reserve(prefix.size() + std::size_t(n));
    key.append(prefix);
    key.append(suffix, std::size_t(n));
    return key;
}

} // namespace kv
