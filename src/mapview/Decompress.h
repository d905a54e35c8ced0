// The picture decompression service: turns a compressed packed bitmap into an uncompressed one.
// RLE8 and RLE4 are expanded by our own code, JPEG goes through libjpeg-turbo and PNG through
// libpng. Any other compression value names a codec we do not have, and is refused.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace kv {

// Decompresses one picture.
//   info, infoSize: the bitmap header followed by its colour table (for RLE: the colours the
//                   pixels index; for JPEG and PNG it is not needed beyond the header);
//   bits, bitsSize: the compressed pixel bytes.
// The result, in out, is a packed bitmap: a 40-byte information header (compression 0,
// bottom-up, image size = the pixel byte count, colours used 0, the input's resolution and
// important-colours values kept), a complete colour table of 2^bits four-byte entries for 4 and 8
// bits (copied from the input's table; entries it lacks are 0), and the pixel rows. RLE8 gives 8
// bits per pixel, RLE4 4 bits, JPEG and PNG 24 bits (a PNG's transparency is dropped, as drawing
// ignores it). A result larger than maxOutputBytes is refused before it is decoded. Returns 0, or
// -1 with the reason in *why; out is then empty.
int DecompressDib(const uchar* info, size_t infoSize, const uchar* bits, size_t bitsSize,
                  std::vector<uchar>& out, size_t maxOutputBytes = size_t(1) << 28,
                  QString* why = nullptr);

} // namespace kv
