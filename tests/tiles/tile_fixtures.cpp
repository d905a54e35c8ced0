/*
 * Builds little-endian bitmap headers byte by byte, finds the bitmap suite folder, reads whole
 * files and compares decoded images pixel by pixel for the tile picture tests. The field writers
 * index the vector directly, so the caller must already have sized it; InfoHeader allocates its
 * own 40 bytes before writing into them.
 */
#include "tiles/tile_fixtures.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace kvtest {

// Little-endian: the upper 16 bits of v are dropped, and b must already hold at least at + 2
// bytes.
void Put16(Bytes& b, size_t at, quint32 v) {
    b[at] = uchar(v);
    b[at + 1] = uchar(v >> 8);
}

void Put32(Bytes& b, size_t at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uchar(v >> (8 * i));
}

Bytes InfoHeader(int width, int height, int bitCount, quint32 compression, quint32 imageSize,
                 quint32 colorsUsed, quint32 important, int planes) {
    // Header size is 40. Width and height go in as two's complement, so a negative (top-down)
    // height survives. Both resolutions are fixed at 3780.
    Bytes h(40, 0);
    Put32(h, 0, 40);
    Put32(h, 4, quint32(width));
    Put32(h, 8, quint32(height));
    Put16(h, 12, quint32(planes));
    Put16(h, 14, quint32(bitCount));
    Put32(h, 16, compression);
    Put32(h, 20, imageSize);
    Put32(h, 24, 3780);
    Put32(h, 28, 3780);
    Put32(h, 32, colorsUsed);
    Put32(h, 36, important);
    return h;
}

void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

QString TestData(const char* sub) {
    const QString dir = QStringLiteral(KORVANE_TESTDATA "/") + QString::fromUtf8(sub);
    // An absent folder gives an empty string, and the tests skip on that.
    return QDir(dir).exists() ? dir : QString();
}

std::string ImageDifference(const QImage& a0, const QImage& b0, int tolerance) {
    if (a0.isNull() || b0.isNull()) return "null image";
    if (a0.size() != b0.size())
        return "size " + std::to_string(a0.width()) + "x" + std::to_string(a0.height()) + " vs " +
               std::to_string(b0.width()) + "x" + std::to_string(b0.height());
    // Both images are converted to ARGB32, and only red, green and blue are compared, so a
    // difference in alpha never counts.
    const QImage a = a0.convertToFormat(QImage::Format_ARGB32);
    const QImage b = b0.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb u = pa[x], v = pb[x];
            if (std::abs(qRed(u) - qRed(v)) > tolerance ||
                std::abs(qGreen(u) - qGreen(v)) > tolerance ||
                std::abs(qBlue(u) - qBlue(v)) > tolerance) {
                char text[120];
                // Reports the first differing pixel in row-major order, with both ARGB values in
                // hex.
                std::snprintf(text, sizeof text, "pixel (%d,%d): %08x vs %08x", x, y, u, v);
                return text;
            }
        }
    }
    return {};
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as a file with no bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kvtest
