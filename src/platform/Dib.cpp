/*
 * Reads bitmaps in two stages. ParseDibHeader checks a DIB header against the bytes present and
 * derives the layout: rows, direction, channel masks, colour-table size and the offsets of table
 * and pixels. DecodeDibPixels then turns the table and pixel bytes that layout describes into a
 * Format_RGB32 QImage, running ExpandRle first for run-length data. DecodePackedDib and
 * ReadBmpBytes find the table and pixels inside a packed DIB or a BMP file and chain the two
 * stages. Decoding relies on the derived fields, so a header must be parsed before it is decoded.
 * Failures return -1 or a null image, with the reason passed back through the optional why
 * pointer.
 */
#include "platform/Dib.h"

#include "platform/LittleEndian.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace kv {

namespace {

// The reason is stored only when the caller passed a pointer. The -1 lets int functions write
// return Refuse(...), and the QImage functions simply ignore it.
int Refuse(QString* why, const QString& reason) {
    if (why) *why = reason;
    return -1;
}

bool KnownHeaderSize(quint32 size) {
    // Accepts 12 (core), any multiple of 4 from 16 to 64 (OS/2 and the 40, 52 and 56-byte Windows
    // headers), 108 and 124. For example 20 is accepted, while 18 and 100 are refused.
    return size == 12 || (size >= 16 && size <= 64 && size % 4 == 0) || size == 108 || size == 124;
}

// OS/2 2.x headers: 16 to 64 bytes except the Windows sizes 40, 52 and 56. Their compression
// values 3 and 4 mean Huffman and RLE24, not bit fields and JPEG.
bool Os2Header(quint32 size) {
    return size >= 16 && size <= 64 && size != 40 && size != 52 && size != 56;
}

// One colour channel given by a bit mask, brought to 8 bits: narrow channels are shifted up
// (5 bits of 31 give 248), wide ones keep their top 8 bits.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    int width = 0;

    // The shift is the mask's trailing zero count, and the width spans from its lowest to its
    // highest set bit. For example 0x7C00 gives shift 10, then 0x1F after the shift, so width 5.
    explicit Channel(quint32 m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        width = 32 - std::countl_zero(m >> shift);
    }
    uint value(quint32 pixel) const {
        // A zero mask, as for 24-bit or palette depths, gives channel value 0.
        if (mask == 0) return 0;
        uint v = (pixel & mask) >> shift;
        // A wide channel keeps its top bits: a 10-bit channel at 1023 gives 1023 >> 2 = 255.
        return (width >= 8 ? v >> (width - 8) : v << (8 - width)) & 0xFF;
    }
};

} // namespace

int ParseDibHeader(const uchar* data, size_t size, DibHeader& h, QString* why) {
    // Resetting first means a refused header never leaves fields from an earlier parse behind.
    h = DibHeader{};
    // Twelve bytes is the smallest header, the core one, and the first four hold the header size
    // itself.
    if (!data || size < 12) return Refuse(why, QStringLiteral("bitmap header cut short"));
    h.headerSize = U32(data);
    if (!KnownHeaderSize(h.headerSize))
        return Refuse(why, QStringLiteral("unknown bitmap header size %1").arg(h.headerSize));
    // Every field read below lies within headerSize bytes, so this one check covers them all.
    if (size < h.headerSize) return Refuse(why, QStringLiteral("bitmap header cut short"));

    const bool core = h.headerSize == 12;
    const bool os2 = Os2Header(h.headerSize);
    // The core header stores width and height as unsigned 16-bit values, so they cannot be
    // negative. It has no compression field, so compression stays kBiRgb, and its colour-table
    // entries are 3 bytes.
    if (core) {
        h.width = U16(data + 4);
        h.height = U16(data + 6);
        h.planes = U16(data + 8);
        h.bitCount = U16(data + 10);
        h.colorEntrySize = 3;
    } else {
        h.width = qint32(U32(data + 4));
        h.height = qint32(U32(data + 8));
        h.planes = U16(data + 12);
        h.bitCount = U16(data + 14);
        const quint32 hs = h.headerSize;
        // Short OS/2 headers carry only the fields their size reaches. A 16-byte header leaves
        // compression 0 and colorsUsed 0, so it reads as uncompressed with the default table size.
        if (hs >= 20) h.compression = U32(data + 16);
        if (hs >= 24) h.imageSize = U32(data + 20);
        if (hs >= 28) h.xPelsPerMeter = qint32(U32(data + 24));
        if (hs >= 32) h.yPelsPerMeter = qint32(U32(data + 28));
        if (hs >= 36) h.colorsUsed = U32(data + 32);
        if (hs >= 40) h.colorsImportant = U32(data + 36);
    }

    if (h.width <= 0) return Refuse(why, QStringLiteral("bitmap width %1").arg(h.width));
    if (h.height == 0) return Refuse(why, QStringLiteral("bitmap height 0"));
    // A negative height means the rows are stored top-down. The magnitude is taken in 64 bits so
    // that the most negative qint32 cannot overflow. For example, height -100 gives 100 rows,
    // top-down.
    const qint64 rows = h.height < 0 ? -qint64(h.height) : qint64(h.height);
    if (h.width > kDibMaxSide || rows > kDibMaxSide)
        return Refuse(
            why, QStringLiteral("bitmap of %1 x %2 pixels is too large").arg(h.width).arg(rows));
    h.rows = int(rows);
    h.topDown = h.height < 0;
    if (h.planes != 1) return Refuse(why, QStringLiteral("bitmap with %1 planes").arg(h.planes));

    const quint32 c = h.compression;
    // Values 4 and 5 mean JPEG and PNG only in Windows headers. For OS/2 headers, codec stays
    // false and those values are refused below.
    const bool codec = !os2 && (c == kBiJpeg || c == kBiPng);
    switch (h.bitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    case 0:
        if (codec) break; // the codec's stream knows its depth
        [[fallthrough]];
    default:
        return Refuse(why, QStringLiteral("%1 bits per pixel").arg(h.bitCount));
    }
    // Uncompressed data fits every depth, RLE8 only 8 bits, RLE4 only 4 bits, and bit fields only
    // 16 or 32 bits with a Windows header. JPEG and PNG fit only through codec. Any other value is
    // refused, including OS/2 Huffman and RLE24.
    bool fits = false;
    if (c == kBiRgb)
        fits = true;
    else if (c == kBiRle8)
        fits = h.bitCount == 8;
    else if (c == kBiRle4)
        fits = h.bitCount == 4;
    else if (c == kBiBitfields)
        fits = !os2 && (h.bitCount == 16 || h.bitCount == 32);
    else
        fits = codec;
    if (!fits)
        return Refuse(
            why, QStringLiteral("compression %1 with %2 bits per pixel").arg(c).arg(h.bitCount));
    // ExpandRle lays rows out bottom-up, and the decoder flips them only when topDown is false.
    if ((c == kBiRle8 || c == kBiRle4) && h.topDown)
        return Refuse(why, QStringLiteral("run-length bitmap stored top-down"));

    // Without separate masks, the colour table follows the header directly.
    h.colorTableOffset = h.headerSize;
    if (c == kBiBitfields) {
        // Masks sit at byte 40 for every header size that reaches this point (40, 52, 56, 108 and
        // 124). In a 40-byte header they come as 12 extra bytes after it, moving the table to 52.
        // For the larger headers they lie inside the header, which was already checked against
        // size.
        const uchar* m = data + 40;
        if (h.headerSize == 40) {
            if (size < 52) return Refuse(why, QStringLiteral("bitmap colour masks cut short"));
            h.colorTableOffset = 52;
        }
        h.masks[0] = U32(m);
        h.masks[1] = U32(m + 4);
        h.masks[2] = U32(m + 8);
    } else if (h.bitCount == 16) {
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else if (h.bitCount == 32) {
        h.masks[0] = 0xFF0000;
        h.masks[1] = 0x00FF00;
        h.masks[2] = 0x0000FF;
    }

    // colorsUsed counts only when the header reaches that field and the field is nonzero.
    // Otherwise, 1 to 8 bits default to 2^bits entries (8 bits gives 256), and deeper pixels
    // default to no table.
    const bool hasUsed = !core && h.headerSize >= 36 && h.colorsUsed != 0;
    if (h.bitCount >= 1 && h.bitCount <= 8)
        h.colorCount = hasUsed ? h.colorsUsed : (1u << h.bitCount);
    else
        h.colorCount = hasUsed ? h.colorsUsed : 0;
    // Computed in 64 bits, because colorsUsed near 2^32 times 4 would overflow 32 bits. Example: a
    // 40-byte header, 8 bits and colorsUsed 0 gives 40 + 256 * 4 = 1064, so size must be at least
    // 1064.
    const quint64 tableEnd = quint64(h.colorTableOffset) + quint64(h.colorCount) * h.colorEntrySize;
    if (tableEnd > size)
        return Refuse(
            why,
            QStringLiteral("colour table of %1 entries does not fit the data").arg(h.colorCount));
    h.bitsOffset = size_t(tableEnd);
    return 0;
}

int ExpandRle(const DibHeader& h, const uchar* src, size_t n, uchar* out, size_t outSize) {
    const bool rle8 = h.compression == kBiRle8 && h.bitCount == 8;
    const bool rle4 = h.compression == kBiRle4 && h.bitCount == 4;
    // Compression and depth must agree, because a header not produced by ParseDibHeader may pair
    // them wrongly.
    if (!(rle8 || rle4) || h.width <= 0 || h.rows <= 0) return -1;
    const size_t stride = size_t(h.stride());
    // Dividing instead of multiplying avoids overflow. The stride is never 0 here, because width >
    // 0 and the depth is 4 or 8.
    if (outSize / stride < size_t(h.rows)) return -1;
    const int W = h.width;
    const int H = h.rows;
    // A null source reads as an empty stream, leaving out untouched.
    if (!src) n = 0;

    // The even pixel x goes in the high nibble and the odd one in the low nibble; the other nibble
    // is kept. For example x = 3 writes the low nibble of row[1].
    auto put4 = [&](uchar* row, int x, uint v) {
        uchar& b = row[x >> 1];
        b = (x & 1) ? uchar((b & 0xF0) | (v & 0x0F)) : uchar((b & 0x0F) | ((v & 0x0F) << 4));
    };

    size_t i = 0;
    int x = 0;
    int y = 0;
    // Each command takes two bytes. Once y reaches H, any remaining data are ignored.
    while (i + 1 < n && y < H) {
        const uint count = src[i];
        const uint value = src[i + 1];
        i += 2;
        // The loop condition keeps y below H, so this row lies within out.
        uchar* row = out + size_t(y) * stride;
        if (count) { // a run of count pixels
            // Runs are clipped at the right edge. In RLE4 a run alternates the high and low nibble
            // of value: count 5 with value 0x12 gives pixels 1, 2, 1, 2, 1.
            const int todo = std::min<int>(int(count), W - x);
            if (todo > 0) {
                if (rle8) {
                    std::memset(row + x, int(value), size_t(todo));
                } else {
                    for (int k = 0; k < todo; ++k)
                        put4(row, x + k, (k & 1) ? value : (value >> 4));
                }
            }
            // x is capped at W, so later runs on the same line write nothing until an end of line
            // arrives.
            x = std::min(W, x + int(count));
        } else if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            // A delta without its two offset bytes ends the stream.
            if (i + 1 >= n) break;
            x = std::min(W, x + int(src[i]));
            // y may pass H, and the loop then stops. Rows above stay zero.
            y += src[i + 1];
            i += 2;
        } else { // absolute: value pixels follow, padded to a 16-bit boundary
            // RLE4 packs two pixels per byte, so value 5 needs 3 bytes. The stream pads to an even
            // count, so those 3 bytes consume 4 (see the step that advances i).
            const size_t bytes = rle8 ? value : (value + 1) / 2;
            // Only the bytes actually left are copied. For example, with 3 bytes promised and 2
            // present, avail is 2 and RLE4 yields at most 4 pixels.
            const size_t avail = std::min(bytes, n - i);
            const int pixels = rle8 ? int(avail) : std::min<int>(int(value), int(avail * 2));
            const int todo = std::min(pixels, W - x);
            if (todo > 0) {
                if (rle8) {
                    std::memcpy(row + x, src + i, size_t(todo));
                } else {
                    for (int k = 0; k < todo; ++k) {
                        const uint b = src[i + size_t(k >> 1)];
                        put4(row, x + k, (k & 1) ? b : (b >> 4));
                    }
                }
            }
            x = std::min(W, x + int(value));
            // A truncated absolute block ends the stream after copying what was present.
            if (avail < bytes) break;
            i += bytes + (bytes & 1);
        }
    }
    // Malformed or short streams still return 0; -1 only means the header and buffer do not match.
    return 0;
}

QImage DecodeDibPixels(const DibHeader& h, const uchar* table, size_t tableSize, const uchar* bits,
                       size_t bitsSize, const DibOptions& options, QString* why) {
    const quint32 c = h.compression;
    // JPEG and PNG pixels are refused here; this decoder only reads stored and run-length data.
    if (c != kBiRgb && c != kBiRle8 && c != kBiRle4 && c != kBiBitfields) {
        Refuse(why, QStringLiteral("compression %1 needs a decompressor").arg(c));
        return {};
    }
    // Repeats the parse limits for headers built by hand. bitCount 0, which is allowed for codecs,
    // is refused here.
    if (h.width <= 0 || h.rows <= 0 || h.width > kDibMaxSide || h.rows > kDibMaxSide ||
        h.bitCount == 0 || h.bitCount > 32) {
        Refuse(why, QStringLiteral("bitmap header not parsed"));
        return {};
    }
    // The product is taken in 64 bits. The default limit of 2^24 = 16,777,216 pixels refuses 5000
    // x 4000 (20,000,000).
    if (qint64(h.width) * h.rows > options.maxPixels) {
        Refuse(why,
               QStringLiteral("bitmap of %1 x %2 pixels is too large").arg(h.width).arg(h.rows));
        return {};
    }
    if (!table) tableSize = 0;
    if (!bits) bitsSize = 0;
    // Example: width 3 at 24 bits gives (72 + 31) / 32 = 3 words, so 12 bytes per row: 9 for
    // pixels and 3 for padding.
    const size_t stride = size_t(h.stride());

    // RLE data are expanded into the uncompressed layout first.
    std::vector<uchar> expanded;
    if (c == kBiRle8 || c == kBiRle4) {
        // Zero-filled so that pixels the stream skips decode as table entry 0.
        expanded.assign(stride * size_t(h.rows), 0);
        if (ExpandRle(h, bits, bitsSize, expanded.data(), expanded.size()) != 0) {
            Refuse(why, QStringLiteral("run-length data do not fit the header"));
            return {};
        }
        // From here bits points into expanded, which lives until the function returns.
        bits = expanded.data();
        bitsSize = expanded.size();
    }

    QImage image(h.width, h.rows, QImage::Format_RGB32);
    // A null QImage here means the pixel buffer could not be allocated.
    if (image.isNull()) {
        Refuse(why, QStringLiteral("no memory for the picture"));
        return {};
    }

    // Colour table (1 to 8 bits).
    QRgb palette[256];
    // Entries the table does not supply stay black. Indices never exceed 255, so palette cannot be
    // overrun.
    std::fill(std::begin(palette), std::end(palette), qRgb(0, 0, 0));
    if (h.bitCount <= 8) {
        // Entries beyond 2^bits can never be indexed, so a larger colorCount is cut to that.
        const size_t maxEntries = size_t(1) << h.bitCount;
        size_t entries = std::min<size_t>(h.colorCount, maxEntries);
        if (options.paletteIndices) {
            const QList<QRgb>& logical = *options.paletteIndices;
            // Index entries are 2 bytes each, so the count is limited by the bytes given.
            entries = std::min(entries, tableSize / 2);
            for (size_t k = 0; k < entries; ++k) {
                const qsizetype index = U16(table + 2 * k);
                QRgb colour = qRgb(0, 0, 0);
                if (index < logical.size())
                    colour = logical[index];
                else if (!logical.isEmpty())
                    colour = logical[0];
                // Forced opaque, whatever alpha the logical palette carries.
                palette[k] = colour | 0xFF000000u;
            }
        } else {
            const size_t entrySize = size_t(h.colorEntrySize);
            // Entries are stored blue, green, red; the fourth byte of 4-byte entries is ignored.
            entries = std::min(entries, tableSize / entrySize);
            for (size_t k = 0; k < entries; ++k) {
                const uchar* e = table + k * entrySize;
                palette[k] = qRgb(e[2], e[1], e[0]);
            }
        }
    }

    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    // With the default 32-bit masks, the little-endian word already has the 0xAARRGGBB layout of
    // QRgb, so only alpha needs setting.
    const bool plain32 =
        h.bitCount == 32 && h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF;
    std::vector<uchar> partial; // a row that the data cover only in part
    const int W = h.width;
    for (int y = 0; y < h.rows; ++y) {
        const size_t offset = size_t(y) * stride;
        const uchar* src;
        // A row fully within bits is read in place. Otherwise the bytes present are copied into a
        // zero-filled row, so missing pixels read as index 0 or zero bits.
        if (offset + stride <= bitsSize) {
            src = bits + offset;
        } else {
            partial.assign(stride, 0);
            if (offset < bitsSize) std::memcpy(partial.data(), bits + offset, bitsSize - offset);
            src = partial.data();
        }
        // Bottom-up data store the image's bottom row first.
        QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(h.topDown ? y : h.rows - 1 - y));
        switch (h.bitCount) {
        case 1:
            for (int x = 0; x < W; ++x)
                dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 2:
            for (int x = 0; x < W; ++x)
                dst[x] = palette[(src[x >> 2] >> (6 - 2 * (x & 3))) & 3];
            break;
        case 4:
            for (int x = 0; x < W; ++x)
                dst[x] = palette[(x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)];
            break;
        case 8:
            for (int x = 0; x < W; ++x)
                dst[x] = palette[src[x]];
            break;
        case 16:
            for (int x = 0; x < W; ++x) {
                // Each pixel is a little-endian 16-bit word, and the masks pick out its channels.
                const quint32 p = U16(src + 2 * x);
                dst[x] = qRgb(red.value(p), green.value(p), blue.value(p));
            }
            break;
        case 24: {
            // Blue, green, red are the low three bytes of a little-endian word; the last pixel
            // of a row is read byte by byte so that no read passes the row's end.
            int x = 0;
            for (; x + 1 < W; ++x)
                dst[x] = (U32(src + 3 * x) & 0xFFFFFFu) | 0xFF000000u;
            for (; x < W; ++x) {
                const uchar* p = src + 3 * x;
                dst[x] = qRgb(p[2], p[1], p[0]);
            }
            break;
        }
        case 32:
            if (plain32) {
                for (int x = 0; x < W; ++x)
                    dst[x] = U32(src + 4 * x) | 0xFF000000u;
            } else {
                for (int x = 0; x < W; ++x) {
                    const quint32 p = U32(src + 4 * x);
                    dst[x] = qRgb(red.value(p), green.value(p), blue.value(p));
                }
            }
            break;
        // Reached only for depths like 3 in a header built by hand; earlier rows may already be
        // written, but the image is dropped.
        default:
            Refuse(why, QStringLiteral("%1 bits per pixel").arg(h.bitCount));
            return {};
        }
    }
    return image;
}

// In a packed DIB the table runs from colorTableOffset to bitsOffset, and the pixels take the
// rest.
QImage DecodePackedDib(const uchar* data, size_t size, QString* why, const DibOptions& options) {
    DibHeader h;
    if (ParseDibHeader(data, size, h, why) != 0) return {};
    return DecodeDibPixels(h, data + h.colorTableOffset, h.bitsOffset - h.colorTableOffset,
                           data + h.bitsOffset, size - h.bitsOffset, options, why);
}

int ReadBmpBytes(const QByteArray& file, BmpPicture& out, QString* why) {
    out = BmpPicture{};
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        return Refuse(why, QStringLiteral("not a BMP file"));
    // Fourteen bytes of file header plus the smallest (12-byte) DIB header.
    if (file.size() < 14 + 12) return Refuse(why, QStringLiteral("BMP file cut short"));
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    // Bytes 10 to 13 of the file header hold the pixel offset from the start of the file.
    const quint32 pixelOffset = U32(bytes + 10);
    const uchar* dib = bytes + 14;
    const size_t size = size_t(file.size()) - 14;

    DibHeader h;
    if (ParseDibHeader(dib, size, h, why) != 0) return -1;
    // The file header says where the pixels start; a value that points into the headers or
    // past the end is not believed and the pixels are taken right after the colour table.
    size_t bitsStart = h.bitsOffset;
    // Example: a 40-byte header with 256 colours gives bitsOffset 1064. A pixelOffset of 1078
    // gives bitsStart 1064, and 2000 in a 3000-byte file gives 1986, but 1000 is ignored.
    if (pixelOffset >= 14 && pixelOffset - 14 >= h.bitsOffset && pixelOffset - 14 < size)
        bitsStart = pixelOffset - 14;

    // The table size stays bitsOffset - colorTableOffset, so bytes between the table and bitsStart
    // are skipped. The default options apply the default pixel limit.
    QImage image = DecodeDibPixels(h, dib + h.colorTableOffset, h.bitsOffset - h.colorTableOffset,
                                   dib + bitsStart, size - bitsStart, {}, why);
    if (image.isNull()) return -1;
    // The whole remainder of the file is kept, not just the decoded part.
    out.dib = file.mid(14);
    out.header = h;
    out.width = h.width;
    out.height = h.rows;
    out.bitsPerPixel = h.bitCount;
    out.colorCount = int(h.colorCount);
    out.colorEntrySize = h.colorEntrySize;
    out.image = image;
    return 0;
}

int ReadBmpFile(const QString& path, BmpPicture& out, QString* why) {
    out = BmpPicture{};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Refuse(why, f.errorString());
    // A picture larger than any accepted bitmap could need is not read.
    const qint64 limit = 124 + 1024 + kDibMaxPixels * 4 + 4096;
    if (f.size() > limit) return Refuse(why, QStringLiteral("BMP file too large"));
    return ReadBmpBytes(f.readAll(), out, why);
}

} // namespace kv
