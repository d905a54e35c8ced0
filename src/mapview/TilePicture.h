// Stored tile pictures: turning the picture column of a tile record into the packed bitmap a
// tile slot holds, and a tile slot's bitmap into a drawable image.
//
// A stored picture is either a uniform tile, the text "RGB\t<red>\t<green>\t<blue>\t", or a
// packed bitmap: a 40-byte information header, a colour table of 2, 16 or 256 four-byte
// entries for 1, 4 and 8 bits per pixel, and the pixel bytes. The pixels start at a fixed
// offset that depends only on the effective bit depth (planes x bits rounded up to the next
// of 1, 4, 8, 16, 24, 32): 48 for 1 bit, 104 for 4 bits, 1 064 for 8 bits, 40 otherwise, and
// 52 with compression 3 (the three colour masks follow the header). A bit count of 0, which
// JPEG and PNG pictures may carry, has no colour table: their data start at 40. Compression 0
// and 3 are kept as stored; any other value is decompressed (see Decompress.h).
#pragma once

#include "platform/TileGeometry.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstddef>

namespace kv {

// The uniform tile: 60 x 60 pixels at 24 bits.
inline constexpr quint32 kUniformImageSize = 11520;

// Effective bit depth: planes x bits rounded up to the next of 1, 4, 8, 16, 24, 32; 0 for a
// bit count of 0 and -1 when the product exceeds 32.
int TileBitDepth(int planes, int bitCount);

// Where a slot's pixel bytes start for a header's planes, bit count and compression; -1 for a
// depth over 32 bits.
int TilePixelOffset(int planes, int bitCount, quint32 compression);

// Reads a uniform-tile text: true when the picture begins with the letters R, G, B. The
// second, third and fourth tab-separated fields give red, green and blue; a field counts only
// when a tab follows it (a missing field reads as 0), each field is read from at most 59
// characters as a decimal number and kept within 0-255.
bool ReadUniformTile(const uchar* picture, size_t size, int& red, int& green, int& blue);

// Writes the uniform tile of one colour into a slot image buffer (kTilePictureBytes bytes).
void BuildUniformTile(uchar* slotImage, int red, int green, int blue);

// Converts a stored picture (size bytes; longer pictures are cut at kTilePictureBytes) into the
// slot image buffer slotImage of kTilePictureBytes bytes, which is cleared first. Uniform
// texts build the uniform tile; packed bitmaps keep compression 0 and 3 as stored and copy the
// header, the colour table or masks and image-size pixel bytes at the offsets above (an image
// size of 0 means stride x rows; copies stop at the end of the buffer); other compressions are
// decompressed and the result is stored the same way. Returns 0, or -1 with the reason in *why
// when the picture cannot be decompressed (the slot must then be released again).
int StoreTilePicture(const uchar* picture, size_t size, uchar* slotImage, QString* why = nullptr);
// The same for a slot image buffer whose bytes from `extent` on are already zero (a store that
// reuses its buffers knows how far the last picture reached): only the bytes before `extent`
// that the new picture does not cover are cleared, and `extent` becomes how far the new
// picture's bytes reach. The buffer ends up byte for byte as the call above leaves it.
int StoreTilePicture(const uchar* picture, size_t size, uchar* slotImage, size_t& extent,
                     QString* why = nullptr);

// The current logical palette of a freshly created drawing surface: the twenty static colours.
const QList<QRgb>& DefaultLogicalPalette();

// The drawable image of a slot image buffer: width and height from its header, all rows, the
// pixels at the slot offsets. With important colours 999 the colour table holds 16-bit indices
// into logicalPalette; otherwise its entries are RGB colours. A header that cannot be drawn
// gives a null image and the reason in *why.
QImage TileSlotImage(const uchar* slotImage, const QList<QRgb>& logicalPalette,
                     QString* why = nullptr);
inline QImage TileSlotImage(const uchar* slotImage, QString* why = nullptr) {
    return TileSlotImage(slotImage, DefaultLogicalPalette(), why);
}

} // namespace kv
