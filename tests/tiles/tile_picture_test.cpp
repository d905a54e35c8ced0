// Store tile: stored picture column -> tile slot image buffer -> drawable image.
#include "mapview/Decompress.h"
#include "mapview/TilePicture.h"
#include "platform/Dib.h"
#include "tiles/tile_fixtures.h"

#include <QDir>
#include <algorithm>
#include <QImage>

#include <gtest/gtest.h>

using namespace kvtest;

namespace {

struct Slot {
    Bytes bytes = Bytes(kv::kTilePictureBytes, 0xEE);
    int store(const Bytes& picture, QString* why = nullptr) {
        return kv::StoreTilePicture(picture.data(), picture.size(), bytes.data(), why);
    }
    int store(const QByteArray& picture) {
        return kv::StoreTilePicture(reinterpret_cast<const uchar*>(picture.constData()),
                                    size_t(picture.size()), bytes.data());
    }
    QImage image(const QList<QRgb>& palette = kv::DefaultLogicalPalette()) const {
        return kv::TileSlotImage(bytes.data(), palette);
    }
    quint32 field(size_t at) const {
        return quint32(bytes[at]) | quint32(bytes[at + 1]) << 8 | quint32(bytes[at + 2]) << 16 |
               quint32(bytes[at + 3]) << 24;
    }
};

bool Uniform(const QImage& image, QRgb colour) {
    if (image.size() != QSize(60, 60)) return false;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (image.pixel(x, y) != colour) return false;
    return true;
}

} // namespace

TEST(UniformTile, TextsAsTable) {
    struct Case {
        const char* text;
        int red, green, blue;
    };
    const std::string longField = "RGB\t" + std::string(59, '0') + "1\t2\t3\t";
    const Case cases[] = {
        {"RGB\t255\t0\t0\t", 255, 0, 0},
        {"RGB\t10\t20\t30", 10, 20, 0}, // the blue field has no tab after it
        {"RGB\t10\t20", 10, 0, 0},
        {"RGB", 0, 0, 0},
        {"RGB\t 7\t+8\t9x\t", 7, 8, 9},
        {"RGB\t300\t-4\t\t", 255, 0, 0},
        {"RGBA\t1\t2\t3\t", 1, 2, 3}, // the first field is not looked at
        {longField.c_str(), 0, 2, 3}, // only 59 characters of a field are read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Slot slot;
        ASSERT_EQ(slot.store(QByteArray(c.text)), 0);
        EXPECT_TRUE(Uniform(slot.image(), qRgb(c.red, c.green, c.blue)));
    }
}

TEST(UniformTile, SlotLayout) {
    Slot slot;
    ASSERT_EQ(slot.store(QByteArray("RGB\t1\t2\t3\t")), 0);
    const Bytes expectedHeader =
        InfoHeader(60, 60, 24, 0, 11520); // resolution 3780 x 3780, colours 0, important 0
    EXPECT_EQ(Bytes(slot.bytes.begin(), slot.bytes.begin() + 40), expectedHeader);
    for (size_t i = 0; i < 10800; i += 3) {
        ASSERT_EQ(slot.bytes[40 + i], 3);
        ASSERT_EQ(slot.bytes[40 + i + 1], 2);
        ASSERT_EQ(slot.bytes[40 + i + 2], 1);
    }
    for (size_t i = 40 + 10800; i < 40 + 11520; ++i)
        ASSERT_EQ(slot.bytes[i], 'B');
    EXPECT_EQ(slot.bytes[40 + 11520], 0);
}

TEST(StoredBitmap, TwentyFourBitsKeptAsStored) {
    Bytes picture = InfoHeader(60, 60, 24, 0, 10800);
    for (int i = 0; i < 10800; ++i)
        picture.push_back(uchar(i * 7));
    Slot slot;
    ASSERT_EQ(slot.store(picture), 0);
    EXPECT_EQ(Bytes(slot.bytes.begin(), slot.bytes.begin() + 40 + 10800), picture);
    EXPECT_EQ(slot.bytes[40 + 10800], 0); // the rest of the slot is cleared
    const QImage image = slot.image();
    EXPECT_EQ(ImageDifference(image, kv::DecodePackedDib(picture.data(), picture.size())), "");
    EXPECT_EQ(image.pixel(0, 59), qRgb(14, 7, 0)); // first stored row is the bottom one
}

TEST(StoredBitmap, OffsetsByEffectiveDepth) {
    struct Case {
        int planes, bits;
        quint32 compression;
        int depth, offset;
    };
    const Case cases[] = {
        {1, 1, 0, 1, 48},   {1, 2, 0, 4, 104},  {1, 4, 0, 4, 104},  {2, 2, 0, 4, 104},
        {1, 8, 0, 8, 1064}, {2, 4, 0, 8, 1064}, {1, 16, 0, 16, 40}, {1, 16, 3, 16, 52},
        {1, 24, 0, 24, 40}, {1, 32, 3, 32, 52}, {1, 0, 4, 0, 40},   {2, 24, 0, -1, -1},
        {1, 64, 0, -1, -1}, {1, 8, 1, 8, 1064}, {1, 4, 2, 4, 104},  {65535, 65535, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.planes) + "x" + std::to_string(c.bits));
        EXPECT_EQ(kv::TileBitDepth(c.planes, c.bits), c.depth);
        EXPECT_EQ(kv::TilePixelOffset(c.planes, c.bits, c.compression), c.offset);
    }
}

TEST(StoredBitmap, PalettedPicturesUseTheirTableUnlessImportantIs999) {
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        const size_t entries = size_t(1) << bits;
        // Two pixels per row, 2 rows: pixel values 0 and 1 on every row.
        const quint32 stride = 4;
        for (quint32 important : {0u, 999u}) {
            Bytes picture = InfoHeader(2, 2, bits, 0, 2 * stride, 0, important);
            Bytes table(entries * 4, 0);
            if (important == 999) {  // 16-bit indices into the logical palette
                Put16(table, 0, 13); // red
                Put16(table, 2, 16); // blue
            } else {
                table[2] = 200; // entry 0: (200, 0, 0)
                table[4] = 100; // entry 1: (0, 0, 100)
            }
            Append(picture, table);
            const uchar row = bits == 8 ? 0 : bits == 4 ? 0x01 : 0x40;
            const Bytes rowBytes = bits == 8 ? Bytes{0, 1, 0, 0} : Bytes{row, 0, 0, 0};
            Append(picture, rowBytes);
            Append(picture, rowBytes);
            Slot slot;
            ASSERT_EQ(slot.store(picture), 0);
            const size_t offset = size_t(kv::TilePixelOffset(1, bits, 0));
            EXPECT_EQ(Bytes(slot.bytes.begin(), slot.bytes.begin() + long(offset) + 8), picture);
            const QImage image = slot.image();
            ASSERT_FALSE(image.isNull());
            if (important == 999) {
                EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
                EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 255));
                // Another logical palette gives other colours.
                const QList<QRgb> grey(20, qRgb(9, 9, 9));
                EXPECT_EQ(slot.image(grey).pixel(0, 0), qRgb(9, 9, 9));
            } else {
                EXPECT_EQ(image.pixel(0, 0), qRgb(200, 0, 0));
                EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 100));
            }
        }
    }
}

TEST(StoredBitmap, BitFieldsMasksAtFortyPixelsAtFiftyTwo) {
    Bytes picture = InfoHeader(2, 1, 16, kv::kBiBitfields, 4);
    Append(picture, {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
    Append(picture, {0x00, 0xF8, 0x1F, 0x00}); // red, blue
    Slot slot;
    ASSERT_EQ(slot.store(picture), 0);
    EXPECT_EQ(Bytes(slot.bytes.begin(), slot.bytes.begin() + 56), picture);
    const QImage image = slot.image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgb(248, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 248));
}

TEST(StoredBitmap, CompressedPicturesAreDecompressedIntoTheSlot) {
    // RLE8 with the important-colours mark: the result keeps its table of indices.
    Bytes picture = InfoHeader(60, 60, 8, kv::kBiRle8, 0, 0, 999);
    Bytes table(1024, 0);
    Put16(table, 2, 14); // index 1 -> green of the logical palette
    Append(picture, table);
    for (int row = 0; row < 60; ++row)
        Append(picture, {60, 1, 0, 0});
    Append(picture, {0, 1});
    Slot slot;
    ASSERT_EQ(slot.store(picture), 0);
    EXPECT_EQ(slot.field(16), kv::kBiRgb);
    EXPECT_EQ(slot.field(20), 60u * 60u);
    EXPECT_EQ(slot.field(36), 999u);
    EXPECT_EQ(slot.bytes[1064], 1);
    EXPECT_TRUE(Uniform(slot.image(), qRgb(0, 255, 0)));
}

TEST(StoredBitmap, UndecodablePictureFailsAndLeavesTheSlotClear) {
    struct Case {
        const char* name;
        Bytes picture;
    };
    Bytes jpegGarbage = InfoHeader(60, 60, 24, kv::kBiJpeg, 100);
    Append(jpegGarbage, Bytes(100, 0x55));
    const Case cases[] = {
        {"unknown codec", InfoHeader(60, 60, 24, 0x47504A4D, 100)},
        {"broken JPEG", jpegGarbage},
        {"RLE picture too large for a slot", InfoHeader(200, 200, 8, kv::kBiRle8, 0)},
        {"48 bits", InfoHeader(60, 60, 24, kv::kBiRle8, 0, 0, 0, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slot slot;
        QString why;
        EXPECT_EQ(slot.store(c.picture, &why), -1);
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(slot.bytes, Bytes(kv::kTilePictureBytes, 0));
    }
}

TEST(StoredBitmap, LyingSizesAreCutOrRefusedWhenDrawn) {
    // Image size larger than the slot: copying stops at the end of the slot.
    Bytes big = InfoHeader(100, 100, 24, 0, 0xFFFFFFF0u);
    big.resize(40000, 0x77);
    Slot slot;
    ASSERT_EQ(slot.store(big), 0);
    EXPECT_EQ(slot.bytes.back(), 0x77);
    QString why;
    EXPECT_TRUE(kv::TileSlotImage(slot.bytes.data(), &why).isNull()); // 30 000 bytes of rows
    EXPECT_TRUE(why.contains(QStringLiteral("slot")));
    // A picture shorter than its header promises draws with the missing rows as 0.
    Bytes cut = InfoHeader(60, 60, 24, 0, 10800);
    Append(cut, Bytes(180, 0xFF)); // one row
    Slot short_;
    ASSERT_EQ(short_.store(cut), 0);
    const QImage image = short_.image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(5, 59), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(5, 58), qRgb(0, 0, 0));
    // Image size 0: stride x rows.
    Bytes zero = InfoHeader(3, 2, 8, 0, 0);
    Append(zero, Bytes(1024, 0));
    Append(zero, {1, 1, 1, 9, 1, 1, 1, 9, 9, 9});
    Slot sized;
    ASSERT_EQ(sized.store(zero), 0);
    EXPECT_EQ(sized.bytes[1064 + 7], 9);
    EXPECT_EQ(sized.bytes[1064 + 8], 0);
}

TEST(StoredBitmap, SuiteBitmapsThroughTheTilePath) {
    // Every good suite picture with a plain 40-byte header that fits a slot, stored the way a
    // library stores tiles (full colour table, pixels at the slot offset), draws like Qt's
    // reading of the file.
    const QString dir = TestData("bmp/g");
    if (dir.isEmpty()) GTEST_SKIP() << "bitmap suite not found under " KORVANE_TESTDATA;
    int checked = 0;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("*.bmp")}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir + QLatin1Char('/') + name;
        const QByteArray file = ReadAll(path);
        const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
        kv::DibHeader h;
        ASSERT_EQ(kv::ParseDibHeader(bytes + 14, size_t(file.size()) - 14, h), 0);
        if (h.headerSize != 40 || h.topDown) continue;
        const size_t pixelOffset = bytes[10] | bytes[11] << 8;
        Bytes picture(bytes + 14, bytes + 54);
        const int offset = kv::TilePixelOffset(1, h.bitCount, h.compression);
        if (h.compression == kv::kBiBitfields) Append(picture, Bytes(bytes + 54, bytes + 66));
        picture.resize(size_t(offset), 0);
        const size_t tableBytes = size_t(offset) - 40;
        if (h.bitCount <= 8)
            std::copy(bytes + 54, bytes + 54 + std::min<size_t>(tableBytes, h.colorCount * 4),
                      picture.begin() + 40);
        picture.insert(picture.end(), bytes + pixelOffset, bytes + file.size());
        if (picture.size() > kv::kTilePictureBytes) continue;
        Put32(picture, 20, quint32(file.size() - qsizetype(pixelOffset)));
        Slot slot;
        ASSERT_EQ(slot.store(picture), 0);
        EXPECT_EQ(ImageDifference(slot.image(), QImage(path)), "");
        ++checked;
    }
    EXPECT_GE(checked, 15);
}

TEST(StoredBitmap, FuzzFindingsReplay) {
    // Pictures the fuzzer once tripped over: each must store and draw (or be refused) cleanly.
    const QDir dir(QStringLiteral(KORVANE_SOURCE_DIR "/tests/fuzz/regressions"));
    for (const QString& name : dir.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray picture = ReadAll(dir.filePath(name));
        Slot slot;
        if (slot.store(picture) == 0)
            (void)slot.image();
        else
            EXPECT_EQ(slot.bytes, Bytes(kv::kTilePictureBytes, 0));
    }
}

// A store that reuses its slots clears only as far as the last picture reached: for every
// pair of pictures (large, small, uniform, compressed, undecodable), the second stored over the
// first leaves the bytes the second leaves in a fresh slot, and the extent it reports covers
// every byte that is not zero.
TEST(StoredBitmap, StoreOverAnotherPictureGivesTheBytesOfAFreshSlot) {
    Bytes big = InfoHeader(60, 60, 24, 0, 10800);
    for (int i = 0; i < 10800; ++i)
        big.push_back(uchar(1 + i % 251));
    Bytes paletted = InfoHeader(60, 60, 8, 0, 3600);
    Append(paletted, Bytes(1024, 0x11));
    Append(paletted, Bytes(3600, 0x22));
    Bytes rle = InfoHeader(60, 60, 8, kv::kBiRle8, 0, 0, 999);
    Append(rle, Bytes(1024, 0));
    for (int row = 0; row < 60; ++row)
        Append(rle, {60, 1, 0, 0});
    Append(rle, {0, 1});
    const std::string uniformText = "RGB\t1\t2\t3\t";
    const Bytes uniform(uniformText.begin(), uniformText.end());
    const Bytes undecodable = InfoHeader(60, 60, 24, 0x47504A4D, 100);
    const Bytes empty;
    const Bytes pictures[] = {big, paletted, rle, uniform, undecodable, empty};
    for (size_t a = 0; a < std::size(pictures); ++a)
        for (size_t b = 0; b < std::size(pictures); ++b) {
            SCOPED_TRACE(testing::Message() << "picture " << b << " over picture " << a);
            Bytes reused(kv::kTilePictureBytes, 0); // a fresh slot, zero as a store makes it
            size_t extent = 0;
            kv::StoreTilePicture(pictures[a].data(), pictures[a].size(), reused.data(), extent);
            const int got =
                kv::StoreTilePicture(pictures[b].data(), pictures[b].size(), reused.data(), extent);
            Slot fresh;
            EXPECT_EQ(got, fresh.store(pictures[b]));
            EXPECT_EQ(reused, fresh.bytes);
            ASSERT_LE(extent, kv::kTilePictureBytes);
            EXPECT_EQ(std::count(reused.begin() + qsizetype(extent), reused.end(), uchar(0)),
                      qsizetype(kv::kTilePictureBytes - extent));
        }
}
