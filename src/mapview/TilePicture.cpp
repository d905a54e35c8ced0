#include "mapview/TilePicture.h"

#include "mapview/Decompress.h"
#include "platform/Dib.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kv {

namespace {

constexpr size_t kHeader = 40;
constexpr quint32 kPaletteIndexMark = 999;

int Refuse(QString* why, const QString& reason) {
    if (why) *why = reason;
    return -1;
}

// Pixel bytes an uncompressed header describes (stride x rows), saturated well above any slot.
size_t UncompressedBytes(const uchar* header, int depth) {
    const qint64 width = qint32(U32(header + 4));
    qint64 rows = qint32(U32(header + 8));
    if (rows < 0) rows = -rows;
    if (width <= 0 || rows <= 0 || depth <= 0) return 0;
    const qint64 stride = ((width * depth + 31) / 32) * 4;
    if (stride > qint64(kTilePictureBytes) || rows > qint64(kTilePictureBytes))
        return kTilePictureBytes;
    return size_t(std::min<qint64>(stride * rows, qint64(kTilePictureBytes)));
}

// Copies header, colour table or masks and pixel bytes of an uncompressed packed bitmap laid
// out at the slot offsets from src (srcSize bytes, at least the header) into the slot. Returns
// how many leading bytes of the slot it wrote; the bytes after them are left as they were.
size_t CopyLaidOut(const uchar* src, size_t srcSize, uchar* slot) {
    const int planes = U16(src + 12);
    const int bitCount = U16(src + 14);
    const quint32 compression = U32(src + 16);
    quint32 imageSize = U32(src + 20);
    std::memcpy(slot, src, kHeader);
    const int offset = TilePixelOffset(planes, bitCount, compression);
    if (offset < 0) return kHeader; // no drawable depth: the header alone is kept
    const size_t start = size_t(offset);
    if (srcSize < start) return kHeader;
    std::memcpy(slot + kHeader, src + kHeader, start - kHeader); // colour table or masks
    size_t count = imageSize;
    if (count == 0) count = UncompressedBytes(src, bitCount);
    count = std::min({count, kTilePictureBytes - start, srcSize - start});
    std::memcpy(slot + start, src + start, count);
    return start + count;
}

// Clears the slot after its first `written` bytes, up to `extent` (beyond it the bytes are zero
// already), and records how far the picture's bytes now reach.
void ClearAfter(uchar* slot, size_t written, size_t& extent) {
    written = std::min(written, kTilePictureBytes);
    if (extent > written) std::memset(slot + written, 0, std::min(extent, kTilePictureBytes) - written);
    extent = written;
}

// The largest pixel offset: a picture at least this long has its header and colour table in
// its own bytes, so it is read in place rather than from a zero-padded copy.
constexpr size_t kLargestPixelOffset = 1064;

} // namespace

int TileBitDepth(int planes, int bitCount) {
    const qint64 bits = qint64(planes) * bitCount;
    if (bits <= 0) return 0;
    for (int depth : {1, 4, 8, 16, 24, 32})
        if (bits <= depth) return depth;
    return -1;
}

int TilePixelOffset(int planes, int bitCount, quint32 compression) {
    const int depth = TileBitDepth(planes, bitCount);
    if (depth < 0) return -1;
    if (compression == kBiBitfields) return 52;
    switch (depth) {
    case 1:
        return 48;
    case 4:
        return 104;
    case 8:
        return 1064;
    default:
        return 40;
    }
}

bool ReadUniformTile(const uchar* picture, size_t size, int& red, int& green, int& blue) {
    red = green = blue = 0;
    size = std::min(size, kTilePictureBytes);
    if (!picture || size < 3 || picture[0] != 'R' || picture[1] != 'G' || picture[2] != 'B')
        return false;
    // The text ends at the first zero byte, as in the zero-cleared picture buffer.
    size = size_t(std::find(picture, picture + size, uchar(0)) - picture);
    int values[4] = {0, 0, 0, 0};
    size_t start = 0;
    for (int field = 0; field < 4; ++field) {
        const uchar* tab = std::find(picture + start, picture + size, uchar('\t'));
        if (tab == picture + size) break; // a field without its tab is not taken
        const size_t end = size_t(tab - picture);
        if (field > 0) {
            // At most 59 characters of the field are read, as a decimal number.
            const uchar* p = picture + start;
            const uchar* stop = p + std::min<size_t>(end - start, 59);
            while (p < stop && *p == ' ')
                ++p;
            bool negative = false;
            if (p < stop && (*p == '-' || *p == '+')) negative = *p++ == '-';
            long long v = 0;
            for (; p < stop && *p >= '0' && *p <= '9'; ++p)
                v = std::min<long long>(v * 10 + (*p - '0'), 1000);
            values[field] = int(std::clamp<long long>(negative ? -v : v, 0, 255));
        }
        start = end + 1;
    }
    red = values[1];
    green = values[2];
    blue = values[3];
    return true;
}

void BuildUniformTile(uchar* slot, int red, int green, int blue) {
    std::memset(slot, 0, kHeader);
    Put32(slot, 40);
    Put32(slot + 4, kTileSide);
    Put32(slot + 8, kTileSide);
    Put16(slot + 12, 1);
    Put16(slot + 14, 24);
    Put32(slot + 16, kBiRgb);
    Put32(slot + 20, kUniformImageSize);
    Put32(slot + 24, 3780);
    Put32(slot + 28, 3780);
    uchar* pixels = slot + kHeader;
    std::memset(pixels, 'B', kUniformImageSize);
    uchar row[kTileSide * 3];
    for (int x = 0; x < kTileSide; ++x) {
        row[3 * x] = uchar(blue);
        row[3 * x + 1] = uchar(green);
        row[3 * x + 2] = uchar(red);
    }
    for (int j = 0; j < kTileSide; ++j)
        std::memcpy(pixels + size_t(kTileSide - 1 - j) * sizeof row, row, sizeof row);
}

int StoreTilePicture(const uchar* picture, size_t size, uchar* slot, QString* why) {
    size_t extent = kTilePictureBytes;
    return StoreTilePicture(picture, size, slot, extent, why);
}

int StoreTilePicture(const uchar* picture, size_t size, uchar* slot, size_t& extent,
                     QString* why) {
    if (!picture) size = 0;
    size = std::min(size, kTilePictureBytes);

    // Each way below writes a leading part of the slot and clears the rest, which leaves the
    // same bytes as clearing the whole slot first.
    int red, green, blue;
    if (ReadUniformTile(picture, size, red, green, blue)) {
        BuildUniformTile(slot, red, green, blue);
        ClearAfter(slot, kHeader + kUniformImageSize, extent);
        return 0;
    }

    // An uncompressed picture long enough to hold any header and colour table is copied in
    // place: the zeros past its end would only be copied into a slot tail that is cleared.
    if (size >= kLargestPixelOffset) {
        const quint32 compression = U32(picture + 16);
        if (compression == kBiRgb || compression == kBiBitfields) {
            ClearAfter(slot, CopyLaidOut(picture, size, slot), extent);
            return 0;
        }
    }

    // The picture as it sits in the zero-cleared picture buffer.
    thread_local std::array<uchar, kTilePictureBytes> buffer;
    if (size) std::memcpy(buffer.data(), picture, size);
    std::memset(buffer.data() + size, 0, kTilePictureBytes - size);
    const uchar* src = buffer.data();

    const int planes = U16(src + 12);
    const int bitCount = U16(src + 14);
    const quint32 compression = U32(src + 16);
    const quint32 imageSize = U32(src + 20);
    if (compression == kBiRgb || compression == kBiBitfields) {
        ClearAfter(slot, CopyLaidOut(src, kTilePictureBytes, slot), extent);
        return 0;
    }

    const int offset = TilePixelOffset(planes, bitCount, compression);
    if (offset < 0) {
        ClearAfter(slot, 0, extent);
        return Refuse(why, QStringLiteral("%1 bits per pixel").arg(qint64(planes) * bitCount));
    }
    size_t bitsSize = kTilePictureBytes - size_t(offset);
    if (imageSize != 0) bitsSize = std::min<size_t>(bitsSize, imageSize);
    std::vector<uchar> result;
    if (DecompressDib(src, size_t(offset), src + offset, bitsSize, result, kTilePictureBytes,
                      why) != 0) {
        ClearAfter(slot, 0, extent);
        return -1;
    }
    ClearAfter(slot, CopyLaidOut(result.data(), result.size(), slot), extent);
    return 0;
}

const QList<QRgb>& DefaultLogicalPalette() {
    static const QList<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192),
        qRgb(192, 220, 192), qRgb(166, 202, 240), qRgb(255, 251, 240), qRgb(160, 160, 164),
        qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255),
    };
    return palette;
}

QImage TileSlotImage(const uchar* slot, const QList<QRgb>& logicalPalette, QString* why) {
    const int planes = U16(slot + 12);
    const int bitCount = U16(slot + 14);
    const quint32 compression = U32(slot + 16);
    const int offset = TilePixelOffset(planes, bitCount, compression);
    if (offset < 0) {
        Refuse(why, QStringLiteral("%1 bits per pixel").arg(qint64(planes) * bitCount));
        return {};
    }
    // The slot always holds a 40-byte information header, whatever its size field says; the
    // colour table or masks fill the space up to the pixel offset.
    std::array<uchar, 1064> head;
    std::memcpy(head.data(), slot, size_t(offset));
    Put32(head.data(), 40);
    // Drawing reads no more colours than the table space holds (none above 8 bits).
    if (bitCount > 8 || U32(head.data() + 32) > (size_t(offset) - kHeader) / 4)
        Put32(head.data() + 32, 0);
    DibHeader h;
    if (ParseDibHeader(head.data(), size_t(offset), h, why) != 0) return {};
    const size_t available = kTilePictureBytes - size_t(offset);
    if (h.stride() * h.rows > qint64(available)) {
        Refuse(why, QStringLiteral("picture of %1 x %2 pixels does not fit a tile slot")
                        .arg(h.width)
                        .arg(h.rows));
        return {};
    }
    DibOptions options;
    if (h.colorsImportant == kPaletteIndexMark) options.paletteIndices = &logicalPalette;
    return DecodeDibPixels(h, slot + h.colorTableOffset, size_t(offset) - h.colorTableOffset,
                           slot + offset, available, options, why);
}

} // namespace kv
