// Device-independent bitmaps: reading packed DIBs (information header, colour table, pixels)
// and BMP files into QImages. Everything read here comes from files and library records, so
// every size, offset and count in a header is checked against the bytes really present: a
// decoder never reads or writes outside its buffers, and a huge claimed size is refused before
// anything is allocated.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace kv {

// Values of the compression field.
inline constexpr quint32 kBiRgb = 0;
inline constexpr quint32 kBiRle8 = 1;
inline constexpr quint32 kBiRle4 = 2;
inline constexpr quint32 kBiBitfields = 3;
inline constexpr quint32 kBiJpeg = 4;
inline constexpr quint32 kBiPng = 5;

// Largest width or height accepted, and the default limit on width x height.
inline constexpr qint64 kDibMaxSide = 32767;
inline constexpr qint64 kDibMaxPixels = qint64(1) << 24;

// The fields of a bitmap header, whatever its version (12-byte core header, 16- to 64-byte
// OS/2 headers, 40-byte information header, 52/56-byte, V4 and V5 headers), plus the layout
// derived from them.
struct DibHeader {
    quint32 headerSize = 0;
    qint32 width = 0;
    qint32 height = 0; // as stored: negative means the rows run top-down
    quint16 planes = 0;
    quint16 bitCount = 0;
    quint32 compression = 0;
    quint32 imageSize = 0;
    qint32 xPelsPerMeter = 0;
    qint32 yPelsPerMeter = 0;
    quint32 colorsUsed = 0;
    quint32 colorsImportant = 0;
    quint32 masks[3] = {0, 0, 0}; // red, green, blue: given or the defaults of 16 and 32 bits

    // Derived layout.
    bool topDown = false;
    int rows = 0;                // |height|
    int colorEntrySize = 4;      // 3 for the 12-byte core header, 4 otherwise
    quint32 colorCount = 0;      // colour-table entries: colours-used, else 2^bits up to 8 bits
    size_t colorTableOffset = 0; // from the start of the DIB (after the masks, if any)
    size_t bitsOffset = 0;       // end of the colour table: where a packed DIB's pixels start

    // Bytes per pixel row of the uncompressed form (rows padded to 4 bytes).
    qint64 stride() const { return ((qint64(width) * bitCount + 31) / 32) * 4; }
};

// How the colour table is read when decoding.
struct DibOptions {
    qint64 maxPixels = kDibMaxPixels; // width x height above this is refused
    // When set, the colour table holds 16-bit indices into this palette instead of RGB
    // entries (an index past its end reads entry 0, or black when it is empty).
    const QList<QRgb>* paletteIndices = nullptr;
};

// Reads the header at data[0..size) and derives the layout. Returns 0, or -1 with the reason
// in *why when the header is unusable (unknown header size, width <= 0, height 0, sizes over
// the limits, planes other than 1, unknown bit count, a compression that does not fit the bit
// count, masks or colour table that do not fit in size bytes).
int ParseDibHeader(const uchar* data, size_t size, DibHeader& header, QString* why = nullptr);

// Decodes pixels described by a parsed header. The colour table entries are read from
// table[0..tableSize) and the pixel bytes from bits[0..bitsSize). Compression 0 and 3 are read
// as stored; compression 1 and 2 (RLE8, RLE4) are expanded first. Pixel data shorter than the
// header promises is clipped: the missing pixels read as colour-table entry 0 (or 0 bits).
// A colour index past the colour table reads as black. The result is Format_RGB32; a null
// image is returned, with the reason in *why, when the header is refused.
QImage DecodeDibPixels(const DibHeader& header, const uchar* table, size_t tableSize,
                       const uchar* bits, size_t bitsSize, const DibOptions& options = {},
                       QString* why = nullptr);

// A packed DIB: header, masks, colour table and pixels back to back.
QImage DecodePackedDib(const uchar* data, size_t size, QString* why = nullptr,
                       const DibOptions& options = {});

// Expands RLE8 (compression 1) or RLE4 (compression 2) data into the uncompressed, bottom-up
// layout of the same bit depth: rows of header.stride() bytes, out must hold stride x rows
// bytes and is expected to be zero-filled (pixels the stream skips keep their bytes). Runs
// past the right edge are clipped, deltas and lines past the top end the stream, a truncated
// stream ends where the data end. Returns 0, or -1 when the header is not RLE.
int ExpandRle(const DibHeader& header, const uchar* src, size_t srcSize, uchar* out,
              size_t outSize);

// A BMP file read whole: the part after the 14-byte file header is kept as it is, with the
// header's derived values and the decoded picture.
struct BmpPicture {
    QByteArray dib; // information header, colour table and pixels (the file minus 14 bytes)
    DibHeader header;
    int width = 0;
    int height = 0; // rows, always positive
    int bitsPerPixel = 0;
    int colorCount = 0;
    int colorEntrySize = 0;
    QImage image;
};

// Reads a BMP file's bytes: "BM", the 14-byte file header, then a DIB whose pixels start at
// the file header's pixel offset (or right after the colour table when that offset is not
// usable). Returns 0, or -1 with the reason in *why.
int ReadBmpBytes(const QByteArray& file, BmpPicture& out, QString* why = nullptr);

// The same for a file on disk (unreadable file: -1).
int ReadBmpFile(const QString& path, BmpPicture& out, QString* why = nullptr);

} // namespace kv
