// Encoders for the stored picture forms of map tiles and for BMP files.
//
// A packed DIB is a 40-byte BITMAPINFOHEADER, then the colour table (2, 16 or 256 four-byte
// entries for 1, 4 and 8 bits; three masks for bit fields), then the pixel bytes, bottom row
// first, rows padded to 4 bytes. The colours-used field is always 0, so the table always has its
// full size and the pixels sit at the fixed offsets 48, 104, 1064 (or 40 and 52).
#pragma once

#include "Raster.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::libmake {

using Bytes = std::vector<uint8_t>;
using Palette = std::vector<Rgb>; // up to 2^bits entries; missing entries are written black

enum Compression : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4 };

// "RGB\t<r>\t<g>\t<b>\t": a 60 x 60 tile of one colour.
Bytes UniformTile(Rgb c);

Bytes PackDib24(const Image& img);
Bytes PackDib32(const Image& img);             // BI_RGB, 8 unused bits
Bytes PackDib16(const Image& img);             // 5-5-5, BI_RGB
Bytes PackDib16Bitfields565(const Image& img); // 5-6-5 with BI_BITFIELDS masks
Bytes PackDib8(const Indexed& img, const Palette& pal, uint32_t importantColours = 0);
// Important colours 999: the table holds 256 16-bit indices (logical palette entries) in its
// first 512 bytes instead of RGB entries; the rest of the 1024 bytes is zero.
Bytes PackDib8PaletteIndices(const Indexed& img, const std::array<uint16_t, 256>& indices);
Bytes PackDib4(const Indexed& img, const Palette& pal);
Bytes PackDib1(const Indexed& img, const Palette& pal);
Bytes PackRle8(const Indexed& img, const Palette& pal);
Bytes PackRle4(const Indexed& img, const Palette& pal);
// 24-bit header with compression 4 (JPEG) and the image size field holding the JPEG length,
// followed by a baseline JFIF stream (top row first, as JPEG stores it).
Bytes PackJpeg(const Image& img, int quality);

// A whole BMP file: "BM" file header + 24-bit packed DIB.
Bytes BmpFile24(const Image& img);

// The palette index nearest to c (squared RGB distance; first wins on ties).
uint8_t NearestIndex(const Palette& pal, Rgb c);
Indexed Quantize(const Image& img, const Palette& pal);

// RLE payload encoders (exposed for tests): rows bottom-up, end-of-line after every row but the
// last, end-of-bitmap at the end.
Bytes EncodeRle8(const Indexed& img);
Bytes EncodeRle4(const Indexed& img);

} // namespace kv::libmake
