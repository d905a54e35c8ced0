// Packed DIB and BMP file reading: the bitmap suite against Qt's own BMP reader, broken files,
// and lying headers built by hand.
#include "platform/Dib.h"
#include "tiles/tile_fixtures.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace kvtest;

namespace {

// Returns full paths of the folder's .bmp files in name order, so failures are reported in a fixed
// order. An absent folder gives an empty list.
QStringList SuiteFiles(const QString& dir) {
    QStringList files;
    for (const QString& name :
         QDir(dir).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name))
        files << dir + QLatin1Char('/') + name;
    return files;
}

} // namespace

TEST(BmpSuite, GoodFilesDecodeLikeQt) {
    const QString dir = TestData("bmp/g");
    if (dir.isEmpty()) GTEST_SKIP() << "bitmap suite not found under " KORVANE_TESTDATA;
    const QStringList files = SuiteFiles(dir);
    // Requiring at least 27 files keeps a partly present suite from passing with only a few
    // checks.
    ASSERT_GE(files.size(), 27);
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        kv::BmpPicture picture;
        QString why;
        ASSERT_EQ(kv::ReadBmpFile(path, picture, &why), 0) << why.toStdString();
        const QImage reference(path, "BMP");
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(ImageDifference(picture.image, reference), "");
        EXPECT_EQ(picture.width, reference.width());
        EXPECT_EQ(picture.height, reference.height());
        // The stored DIB must be exactly the file after its 14-byte file header, pixels included.
        EXPECT_EQ(picture.dib, ReadAll(path).mid(14));
    }
}

TEST(BmpSuite, GoodFilesAsPackedDibs) {
    // Where the pixels follow the colour table directly, the file minus its 14-byte header
    // is a packed DIB and decodes the same way.
    const QString dir = TestData("bmp/g");
    if (dir.isEmpty()) GTEST_SKIP() << "bitmap suite not found under " KORVANE_TESTDATA;
    int checked = 0;
    for (const QString& path : SuiteFiles(dir)) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray file = ReadAll(path);
        const auto* dib = reinterpret_cast<const uchar*>(file.constData()) + 14;
        const size_t size = size_t(file.size()) - 14;
        kv::DibHeader h;
        ASSERT_EQ(kv::ParseDibHeader(dib, size, h), 0);
        const quint32 pixelOffset = quint32(uchar(file[10])) | quint32(uchar(file[11])) << 8 |
                                    quint32(uchar(file[12])) << 16;
        // Files with a gap between the table and the pixels are skipped, because a packed DIB puts
        // its pixels at the header's own computed offset. An offset below 14 wraps as unsigned and
        // is skipped too.
        if (pixelOffset - 14 != h.bitsOffset) continue;
        ++checked;
        EXPECT_EQ(ImageDifference(kv::DecodePackedDib(dib, size), QImage(path, "BMP")), "");
    }
    // At least 20 files must qualify, so skipping cannot empty the test.
    EXPECT_GE(checked, 20);
}

TEST(BmpSuite, QuestionableAndBadFilesDoNotFault) {
    // Under the sanitizers this is the real check: whatever a header claims, nothing is read
    // or written outside the buffers. A decoded picture always has the header's size.
    for (const char* sub : {"bmp/q", "bmp/b", "bmp/x", "bmp/v1"}) {
        const QString dir = TestData(sub);
        // GTEST_SKIP returns from the whole test, so a missing later folder ends it after the
        // earlier folders were already checked.
        if (dir.isEmpty()) GTEST_SKIP() << "bitmap suite not found under " KORVANE_TESTDATA;
        for (const QString& path : SuiteFiles(dir)) {
            SCOPED_TRACE(path.toStdString());
            kv::BmpPicture picture;
            QString why;
            // On success the image must have the header's width and row count. On failure a reason
            // must be given and no image left behind.
            if (kv::ReadBmpFile(path, picture, &why) == 0) {
                EXPECT_EQ(picture.image.width(), picture.header.width);
                EXPECT_EQ(picture.image.height(), picture.header.rows);
            } else {
                EXPECT_FALSE(why.isEmpty());
                EXPECT_TRUE(picture.image.isNull());
            }
        }
    }
}

TEST(BmpSuite, BadFilesRefusedOrClipped) {
    const QString dir = TestData("bmp/b");
    if (dir.isEmpty()) GTEST_SKIP() << "bitmap suite not found under " KORVANE_TESTDATA;
    struct Case {
        const char* file;
        bool decodes;
    };
    // The first six files are refused for impossible header values. The rest decode despite wrong
    // sizes, short data or broken RLE.
    const Case cases[] = {
        {"badbitcount.bmp", false}, {"badheadersize.bmp", false}, {"badplanes.bmp", false},
        {"badwidth.bmp", false},    {"rletopdown.bmp", false},    {"badpalettesize.bmp", false},
        {"badbitssize.bmp", true},  {"badfilesize.bmp", true},    {"shortfile.bmp", true},
        {"badrle.bmp", true},       {"badrle4.bmp", true},        {"badrle4bis.bmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        kv::BmpPicture picture;
        EXPECT_EQ(kv::ReadBmpFile(dir + QLatin1Char('/') + QLatin1String(c.file), picture) == 0,
                  c.decodes);
    }
    // A truncated file keeps the rows it has (the bottom ones) and the rest reads as colour 0.
    kv::BmpPicture cut, whole;
    ASSERT_EQ(kv::ReadBmpFile(dir + "/shortfile.bmp", cut), 0);
    ASSERT_EQ(kv::ReadBmpFile(TestData("bmp/g") + "/pal1.bmp", whole), 0);
    // There are 62 bytes before the pixels (14 + 40 + two 4-byte colours) and 273 in the file, so
    // (273 - 62) / 16 = 13 whole rows are present: the bottom rows, 51 to 63 of 64.
    const int rowsPresent = (273 - 62) / 16; // 16 bytes per row of 127 one-bit pixels
    // The truncated picture is compared against the same region of the complete one-bit suite
    // picture.
    const QImage bottom = whole.image.copy(0, 64 - rowsPresent, 127, rowsPresent);
    EXPECT_EQ(ImageDifference(cut.image.copy(0, 64 - rowsPresent, 127, rowsPresent), bottom), "");
    const QByteArray bytes = ReadAll(dir + "/shortfile.bmp");
    // Colour 0 is the first table entry, at bytes 54 to 56, stored blue, green, red.
    const QRgb colour0 = qRgb(uchar(bytes[56]), uchar(bytes[55]), uchar(bytes[54]));
    // The top row lies in the missing part, so every pixel in it must be colour 0.
    for (int x = 0; x < 127; ++x)
        ASSERT_EQ(cut.image.pixel(x, 0), colour0);
    EXPECT_EQ(cut.image.pixel(126, 0), colour0);
}

TEST(BmpFile, RefusesWhatIsNotBmp) {
    kv::BmpPicture picture;
    QString why;
    // Input with the wrong signature is refused with a reason. The two-byte "BM" is refused for
    // being too short, and a missing file is refused as well.
    EXPECT_EQ(kv::ReadBmpBytes(QByteArray("XM0123456789012345678901234567890"), picture, &why), -1);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(kv::ReadBmpBytes(QByteArray("BM"), picture), -1);
    EXPECT_EQ(kv::ReadBmpFile(QStringLiteral("/nonexistent/Root.bmp"), picture), -1);
}

TEST(BmpFile, DerivedValuesOfTheWelcomePicture) {
    // 8-bit picture with 3 colours used, two pixels per row.
    Bytes dib = InfoHeader(2, 1, 8, 0, 4, 3);
    Append(dib, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0});
    Append(dib, {2, 1, 0, 0});
    // The file header is "BM", then 4 bytes of file size and 4 reserved bytes, all zero. After
    // that comes the 32-bit pixel offset 14 + 52 = 66, written as one byte followed by three
    // zeros.
    QByteArray file("BM");
    file.append(QByteArray(8, '\0'));
    file.append(char(14 + 52));
    file.append(QByteArray(3, '\0'));
    file.append(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size()));
    kv::BmpPicture picture;
    ASSERT_EQ(kv::ReadBmpBytes(file, picture), 0);
    EXPECT_EQ(picture.colorCount, 3);
    EXPECT_EQ(picture.colorEntrySize, 4);
    EXPECT_EQ(picture.bitsPerPixel, 8);
    // Pixel 0 is index 2, the entry (7, 8, 9) in blue-green-red order, hence red 9. Pixel 1 is
    // index 1, giving red 6.
    EXPECT_EQ(picture.image.pixel(0, 0), qRgb(9, 8, 7));
    EXPECT_EQ(picture.image.pixel(1, 0), qRgb(6, 5, 4));
    // A 24-bit picture has no colour table.
    Bytes rgb = InfoHeader(1, 1, 24, 0, 4);
    kv::DibHeader h;
    Append(rgb, {0, 0, 0, 0});
    // With no table, the pixels follow the 40-byte header directly.
    ASSERT_EQ(kv::ParseDibHeader(rgb.data(), rgb.size(), h), 0);
    EXPECT_EQ(h.colorCount, 0u);
    EXPECT_EQ(h.bitsOffset, 40u);
}

TEST(PackedDib, CoreHeaderUsesThreeByteEntries) {
    // A 12-byte core header holds 16-bit width 3, height 1, planes 1 and depth 1. It is followed
    // by two blue-green-red entries with no fourth byte.
    Bytes dib(12, 0);
    Put32(dib, 0, 12);
    Put16(dib, 4, 3);
    Put16(dib, 6, 1);
    Put16(dib, 8, 1);
    Put16(dib, 10, 1);
    Append(dib, {10, 20, 30, 40, 50, 60}); // two 3-byte entries
    Append(dib, {0x40, 0, 0, 0});          // pixels 0, 1, 0
    const QImage image = kv::DecodePackedDib(dib.data(), dib.size());
    ASSERT_FALSE(image.isNull());
    // One-bit pixels are read from the high bit down: 0x40 is 0 1 0, so pixel 1 uses entry 1,
    // stored 40, 50, 60, giving red 60.
    EXPECT_EQ(image.pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_EQ(image.pixel(1, 0), qRgb(60, 50, 40));
    EXPECT_EQ(image.pixel(2, 0), qRgb(30, 20, 10));
}

TEST(PackedDib, BitFieldsShiftNarrowChannelsUp) {
    // Height -1 makes the single row top-down. The masks are red 0xF800, green 0x07E0 and blue
    // 0x001F.
    Bytes dib = InfoHeader(2, -1, 16, kv::kBiBitfields, 4);
    Append(dib, {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}); // 5-6-5
    Append(dib, {0xFF, 0xFF, 0x10, 0x84});                         // all ones, 16-32-16
    const QImage image = kv::DecodePackedDib(dib.data(), dib.size());
    ASSERT_FALSE(image.isNull());
    // All ones gives 31, 63 and 31, shifted left to 248, 252 and 248 with no low bits filled in.
    // The value 0x8410 gives 16, 32 and 16, which become 128 each.
    EXPECT_EQ(image.pixel(0, 0), qRgb(248, 252, 248));
    EXPECT_EQ(image.pixel(1, 0), qRgb(128, 128, 128));
    // Channels wider than 8 bits keep their top 8 bits; a zero mask gives 0.
    Bytes wide = InfoHeader(1, 1, 32, kv::kBiBitfields, 4);
    Append(wide, {0, 0, 0xE0, 0xFF, 0xFF, 0x03, 0, 0, 0, 0, 0, 0}); // 11-bit red, 10-bit green
    Append(wide, {0x00, 0x02, 0x20, 0x80});
    const QImage w = kv::DecodePackedDib(wide.data(), wide.size());
    ASSERT_FALSE(w.isNull());
    // The red mask 0xFFE00000 takes bits 21 to 31 of 0x80200200, which is 0x401; keeping its top 8
    // bits means shifting right 3, giving 128. The green mask 0x3FF gives 0x200, shifted right 2
    // to 128.
    EXPECT_EQ(w.pixel(0, 0), qRgb(0x401 >> 3, 0x200 >> 2, 0));
}

TEST(PackedDib, TopDownAndBottomUpRows) {
    for (int height : {2, -2}) {
        Bytes dib = InfoHeader(1, height, 24, 0, 8);
        // Each row is one blue-green-red pixel plus a pad byte to reach 4.
        Append(dib, {0, 0, 255, 0, 255, 0, 0, 0}); // first stored row red, second blue
        const QImage image = kv::DecodePackedDib(dib.data(), dib.size());
        ASSERT_FALSE(image.isNull());
        // A negative height stores the top row first, and a positive height stores the bottom row
        // first.
        const int redRow = height < 0 ? 0 : 1;
        EXPECT_EQ(image.pixel(0, redRow), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(0, 1 - redRow), qRgb(0, 0, 255));
    }
}

TEST(PackedDib, LyingHeadersAreRefused) {
    struct Case {
        const char* name;
        Bytes dib;
    };
    // Sets one 16- or 32-bit field in a copy of the header and adds 64 zero bytes. That covers the
    // 48 bytes of pixels, so only the changed field can cause a refusal.
    auto with = [](Bytes h, size_t at, quint32 v, bool sixteen = false) {
        sixteen ? Put16(h, at, v) : Put32(h, at, v);
        h.resize(h.size() + 64, 0);
        return h;
    };
    const Bytes base = InfoHeader(4, 4, 24, 0, 64);
    // In the nested case, the inner call sets depth 8 and the outer call sets a colour count of
    // 0x12345678, far beyond the 128 bytes that follow. The last case keeps only 6 of the 12 mask
    // bytes that a bitfields header needs.
    const Case cases[] = {
        {"width 0", with(base, 4, 0)},
        {"negative width", with(base, 4, quint32(-5))},
        {"height 0", with(base, 8, 0)},
        {"huge width", with(base, 4, 40000)},
        {"most negative height", with(base, 8, 0x80000000u)},
        {"header size 66", with(base, 0, 66)},
        {"header size 0", with(base, 0, 0)},
        {"header larger than data", with(base, 0, 124)},
        {"3 bits", with(base, 14, 3, true)},
        {"64 bits", with(base, 14, 64, true)},
        {"two planes", with(base, 12, 2, true)},
        {"RLE8 at 24 bits", with(base, 16, kv::kBiRle8)},
        {"unknown compression", with(base, 16, 9)},
        {"colours used past the data", with(with(base, 14, 8, true), 32, 0x12345678)},
        {"bit fields cut short",
         [] {
             Bytes h = InfoHeader(4, 4, 16, kv::kBiBitfields, 32);
             h.resize(46);
             return h;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        EXPECT_TRUE(kv::DecodePackedDib(c.dib.data(), c.dib.size(), &why).isNull());
        EXPECT_FALSE(why.isEmpty());
    }
    // A null pointer with size 0 is refused too, with no reason asked for.
    EXPECT_TRUE(kv::DecodePackedDib(nullptr, 0).isNull());
}

TEST(PackedDib, HugeClaimedSizeRefusedBeforeAllocating) {
    // 30000 x 30000 is within the side limit but over the pixel limit: refused at once.
    Bytes dib = InfoHeader(30000, 30000, 1, 0, 0);
    Append(dib, Bytes(16, 0));
    QString why;
    EXPECT_TRUE(kv::DecodePackedDib(dib.data(), dib.size(), &why).isNull());
    EXPECT_TRUE(why.contains(QStringLiteral("too large"))) << why.toStdString();
    // maxPixels is an inclusive limit: the 4 x 4 picture's 16 pixels are refused at 15 and
    // accepted at 16.
    kv::DibOptions small;
    small.maxPixels = 15;
    Bytes four = InfoHeader(4, 4, 24, 0, 64);
    Append(four, Bytes(64, 0));
    EXPECT_TRUE(kv::DecodePackedDib(four.data(), four.size(), nullptr, small).isNull());
    small.maxPixels = 16;
    EXPECT_FALSE(kv::DecodePackedDib(four.data(), four.size(), nullptr, small).isNull());
}

TEST(PackedDib, ShortPixelDataIsClipped) {
    // 8-bit 2 x 2, colour 1 white; only the first (bottom) row is present.
    Bytes dib = InfoHeader(2, 2, 8, 0, 8, 2);
    Append(dib, {0, 0, 0, 0, 255, 255, 255, 0});
    Append(dib, {1, 1, 0}); // 3 of 8 bytes
    const QImage image = kv::DecodePackedDib(dib.data(), dib.size());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(PackedDib, IndexPastTheColourTableIsBlack) {
    Bytes dib = InfoHeader(2, 1, 8, 0, 4, 1);
    Append(dib, {50, 60, 70, 0});
    // Index 200 lies past the single-entry table and gives black, not entry 0.
    Append(dib, {0, 200, 0, 0});
    const QImage image = kv::DecodePackedDib(dib.data(), dib.size());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgb(70, 60, 50));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(PackedDib, PaletteIndexTable) {
    // The table area is read as 16-bit indices into the logical palette: 2, 0 and 77, which take 6
    // bytes for 3 entries.
    Bytes dib = InfoHeader(3, 1, 8, 0, 4, 3);
    Append(dib, {2, 0, 0, 0, 77, 0});
    Append(dib, Bytes(6, 0)); // rest of a 3-entry RGB-sized table (unused as indices)
    Append(dib, {0, 1, 2, 0});
    const QList<QRgb> logical = {qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(3, 3, 3)};
    kv::DibOptions options;
    options.paletteIndices = &logical;
    kv::DibHeader h;
    ASSERT_EQ(kv::ParseDibHeader(dib.data(), dib.size(), h), 0);
    // Table and pixels are passed separately: the 6 index bytes at 40, and the 4 pixel bytes at
    // 52, after the 12 bytes a 3-entry RGB table would take.
    const QImage image = kv::DecodeDibPixels(h, dib.data() + 40, 6, dib.data() + 52, 4, options);
    ASSERT_FALSE(image.isNull());
    // Pixel 0 is table index 0, which is logical index 2, colour (3,3,3). Pixel 1 is table index
    // 1, which is logical index 0.
    EXPECT_EQ(image.pixel(0, 0), qRgb(3, 3, 3));
    EXPECT_EQ(image.pixel(1, 0), qRgb(1, 1, 1)); // index 77 is past the palette: entry 0
    EXPECT_EQ(image.pixel(2, 0), qRgb(1, 1, 1));
}
