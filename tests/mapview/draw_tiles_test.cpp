// Tiles are copied into an RGB32 picture line by line rather than drawn by the painter: the
// pixels must be those the painter gives (here on a picture of another format, which it alone
// draws), for tiles inside, across the edges of and outside the tile area.
#include "mapview/MapRenderer.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <random>

namespace kv {
namespace {

// A packed 60 x 60, 24-bit bitmap of random colours, as a tile row holds it.
QByteArray RandomTile(std::mt19937& random) {
    QByteArray dib(40 + kTileSide * 180, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, dib.data() + at); };
    put32(0, 40);
    put32(4, kTileSide);
    put32(8, kTileSide);
    qToLittleEndian<quint16>(1, dib.data() + 12);
    qToLittleEndian<quint16>(24, dib.data() + 14);
    put32(20, kTileSide * 180);
    for (int i = 40; i < dib.size(); ++i)
        dib[i] = char(random() % 256);
    return dib;
}

TEST(DrawTiles, CopiedTilesAreThePaintersPixels) {
    std::mt19937 random(3);
    TileStore tiles;
    // A view from row 2, column 3 of layer 1: tiles in it, one left of it, one below it.
    for (const auto& [row, column] : {std::pair{2, 3}, {2, 4}, {3, 3}, {4, 6}, {2, 2}, {9, 3}}) {
        const QByteArray dib = RandomTile(random);
        ASSERT_GE(tiles.store(QStringLiteral("MAPL1R%1C%2").arg(row).arg(column), QString(),
                              reinterpret_cast<const uchar*>(dib.constData()), size_t(dib.size())),
                  0);
    }
    ASSERT_EQ(tiles.slot(0).Image.format(), QImage::Format_RGB32);
    Viewport v;
    v.Layer = 1;
    v.FirstRow[1] = 2;
    v.FirstColumn[1] = 3;
    for (const QSize size : {QSize(15 + 4 * 60, 15 + 3 * 60), QSize(15 + 3 * 60 + 17, 15 + 2 * 60 + 9)}) {
        v.VisibleRows = (size.height() - kRuler) / kTileSide + 1;
        v.VisibleColumns = (size.width() - kRuler) / kTileSide + 1;
        QImage copied(size, QImage::Format_RGB32), painted(size, QImage::Format_ARGB32_Premultiplied);
        copied.fill(qRgb(1, 2, 3));
        painted.fill(qRgb(1, 2, 3));
        DrawTiles(copied, v, tiles, true, true);
        DrawTiles(painted, v, tiles, true, true);
        EXPECT_EQ(copied, painted.convertToFormat(QImage::Format_RGB32)) << size.width();
        EXPECT_NE(copied.pixel(kRuler + 61, kRuler + 1), qRgb(1, 2, 3)); // a tile was drawn
    }
}

} // namespace
} // namespace kv
