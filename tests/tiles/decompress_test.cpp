// The decompression service: RLE8 and RLE4 by hand-built streams and the bitmap suite, JPEG
// and PNG through their libraries, refused codecs and lying streams.
#include "mapview/Decompress.h"
#include "platform/Dib.h"
#include "tiles/tile_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kvtest;

namespace {

// Header + table for RLE tests, and the expanded pixel rows of the result.
Bytes RleInfo(int width, int height, int bits, quint32 important = 0) {
    // The table has one grey entry per possible index, so its size follows from the depth alone:
    // 256 entries (1024 bytes) for RLE8 and 16 entries (64 bytes) for RLE4. Image size and colours
    // used stay 0.
    Bytes info =
        InfoHeader(width, height, bits, bits == 8 ? kv::kBiRle8 : kv::kBiRle4, 0, 0, important);
    const size_t entries = size_t(1) << bits;
    for (size_t i = 0; i < entries; ++i)
        Append(info, {uchar(i), uchar(i), uchar(i), 0});
    return info;
}

// Skips the 40-byte header and a full table of 2^bits four-byte entries, taking the depth from the
// low byte at offset 14. For an 8-bit result the rows start at 40 + 1024 = 1064. Depths above 8
// are taken to have no table.
Bytes Pixels(const Bytes& packed) {
    const size_t bits = packed[14];
    const size_t table = bits <= 8 ? (size_t(1) << bits) * 4 : 0;
    return Bytes(packed.begin() + 40 + long(table), packed.end());
}

// Reads a little-endian 32-bit header field, such as compression at 16 or image size at 20.
quint32 Field32(const Bytes& b, size_t at) {
    return quint32(b[at]) | quint32(b[at + 1]) << 8 | quint32(b[at + 2]) << 16 |
           quint32(b[at + 3]) << 24;
}

// Encodes through Qt's image writer into memory, and quality -1 leaves the writer's default. A
// failed save is recorded as a test failure, but the bytes are still returned.
QByteArray Encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return bytes;
}

// Gives a 37 x 23 picture where every channel varies: red x*7 (up to 252), green y*11 (up to 242),
// blue the low byte of x*y and alpha 100+x. It is drawn in ARGB32 and then converted, so each
// format gets its own loss of detail.
QImage Pattern(QImage::Format format) {
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) & 0xFF, 100 + x));
    return image.convertToFormat(format);
}

// Decompresses a JPEG or PNG stream given with a header of the given compression.
QImage ThroughService(const QByteArray& stream, quint32 compression, QString* why = nullptr) {
    // The header claims 1 x 1 at depth 0, yet the tests expect the stream's own 37 x 23, so the
    // size of the result comes from the stream and not from this header. Output is limited to 2^28
    // bytes.
    const Bytes info = InfoHeader(1, 1, 0, compression, quint32(stream.size()));
    Bytes out;
    if (kv::DecompressDib(info.data(), info.size(),
                          reinterpret_cast<const uchar*>(stream.constData()), size_t(stream.size()),
                          out, size_t(1) << 28, why) != 0)
        return {};
    // Every successful decode must come back as uncompressed 24-bit rows.
    EXPECT_EQ(Field32(out, 16), kv::kBiRgb);
    EXPECT_EQ(out[14], 24);
    return kv::DecodePackedDib(out.data(), out.size());
}

} // namespace

TEST(Rle, Rle8RunsAbsoluteDeltaEndOfLineAndClipping) {
    const Bytes info = RleInfo(6, 3, 8);
    // Traced on the 6 x 3 bitmap, bottom row first. The run and the absolute span fill x 0 to 5 of
    // row 0, and end of line moves to row 1. The delta moves to x 2 of row 2, where 4 4 fills x 2
    // and 3. The run of ten 1s has room only for x 4 and 5, and untouched pixels stay index 0.
    const Bytes stream = {3,  5, 0, 3, 7, 8, 9, 0, // run of three 5s, absolute 7 8 9 + pad
                          0,  0,                   // end of line
                          0,  2, 2, 1,             // delta: two right, one up
                          2,  4,                   // 4 4
                          10, 1,                   // run past the right edge: clipped
                          0,  1,                   // end of bitmap
                          9,  9};                  // ignored
    Bytes out;
    ASSERT_EQ(kv::DecompressDib(info.data(), info.size(), stream.data(), stream.size(), out), 0);
    EXPECT_EQ(Field32(out, 16), kv::kBiRgb);
    EXPECT_EQ(Field32(out, 20), 24u);               // stride 8 x 3 rows
    const Bytes expected = {5, 5, 5, 7, 8, 9, 0, 0, //
                            0, 0, 0, 0, 0, 0, 0, 0, //
                            0, 0, 4, 4, 1, 1, 0, 0};
    EXPECT_EQ(Pixels(out), expected);
    // The grey table is copied into the output, so its first two entries read (0,0,0,0) and
    // (1,1,1,0).
    EXPECT_EQ(Bytes(out.begin() + 40, out.begin() + 48), Bytes({0, 0, 0, 0, 1, 1, 1, 0}));
}

TEST(Rle, Rle4NibblesAndOddAbsoluteRuns) {
    const Bytes info = RleInfo(8, 2, 4);
    // A run alternates its byte's two nibbles (1 2 1). The five-nibble absolute span takes three
    // bytes plus one pad byte, so the next code starts on an even offset. Row 0 packs as 12 13 45
    // 67, and row 1's A B A B A packs as AB AB A0 with a zero to fill the 4-byte stride.
    const Bytes stream = {3, 0x12,                      // 1 2 1
                          0, 5,    0x34, 0x56, 0x70, 0, // absolute 3 4 5 6 7 + pad
                          0, 0,                         // end of line
                          5, 0xAB,                      // A B A B A
                          0, 1};
    Bytes out;
    ASSERT_EQ(kv::DecompressDib(info.data(), info.size(), stream.data(), stream.size(), out), 0);
    const Bytes expected = {0x12, 0x13, 0x45, 0x67, 0xAB, 0xAB, 0xA0, 0};
    EXPECT_EQ(Pixels(out), expected);
}

TEST(Rle, TableOfPaletteIndicesAndImportantColoursKept) {
    // With important colours 999 the table holds 16-bit indices, here 0x1234 in entry 0.
    // Decompression must carry both the 999 and the table bytes over unchanged.
    Bytes info = RleInfo(2, 1, 8, 999);
    info[40] = 0x34;
    info[41] = 0x12;
    const Bytes stream = {2, 0, 0, 1};
    Bytes out;
    ASSERT_EQ(kv::DecompressDib(info.data(), info.size(), stream.data(), stream.size(), out), 0);
    EXPECT_EQ(Field32(out, 36), 999u);
    EXPECT_EQ(out[40], 0x34);
    EXPECT_EQ(out[41], 0x12);
}

TEST(Rle, LyingStreamsStayInsideTheBitmap) {
    struct Case {
        const char* name;
        Bytes stream;
    };
    // Each case lies about extent: deltas and runs aimed outside the bitmap, absolute spans longer
    // than the data or the row, more line ends than rows, and streams cut mid-code. Every one must
    // still succeed and give exactly the declared bitmap.
    const Case cases[] = {
        {"delta past the top", {0, 2, 0, 200, 5, 7, 0, 0, 5, 7}},
        {"delta past the right", {0, 2, 250, 0, 5, 7, 0, 2, 250, 0, 0, 6, 1, 2, 3, 4, 5, 6}},
        {"absolute past the data", {0, 200, 1, 2, 3}},
        {"absolute past the right edge", {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
        {"lines past the top", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4}},
        {"delta cut short", {0, 2, 1}},
        {"odd length", {4}},
        {"empty", {}},
    };
    for (int bits : {8, 4}) {
        const Bytes info = RleInfo(4, 3, bits);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bits == 8 ? " RLE8" : " RLE4"));
            Bytes out;
            ASSERT_EQ(
                kv::DecompressDib(info.data(), info.size(), c.stream.data(), c.stream.size(), out),
                0);
            // Four pixels give a 4-byte stride at either depth (8-bit needs 4 bytes, 4-bit needs 2
            // rounded up to 4). So the rows always take 4 x 3 = 12 bytes after the header and the
            // 1024- or 64-byte table.
            EXPECT_EQ(out.size(), 40 + (size_t(1) << bits) * 4 + 4 * 3);
        }
    }
    // Random streams: the sanitizers watch every write.
    QRandomGenerator random(5);
    for (int round = 0; round < 300; ++round) {
        // Streams are 0 to 199 bytes long, and about half their bytes are 0 to 3, so escape codes
        // and three-pixel absolute spans come up often. The fixed seed repeats the same streams on
        // every run.
        Bytes stream(size_t(random.bounded(200)));
        for (uchar& b : stream)
            b = uchar(random.bounded(random.bounded(2) ? 4 : 256));
        const Bytes info =
            RleInfo(1 + random.bounded(40), 1 + random.bounded(20), round % 2 ? 8 : 4);
        Bytes out;
        EXPECT_EQ(kv::DecompressDib(info.data(), info.size(), stream.data(), stream.size(), out),
                  0);
    }
}

TEST(Rle, SuiteRleFilesMatchQt) {
    const QString dir = TestData("bmp/g");
    if (dir.isEmpty()) GTEST_SKIP() << "bitmap suite not found under " KORVANE_TESTDATA;
    for (const char* name : {"pal8rle.bmp", "pal4rle.bmp"}) {
        SCOPED_TRACE(name);
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        const QByteArray file = ReadAll(path);
        const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
        // The pixel offset comes from bytes 10 and 11 of the 14-byte file header. Everything
        // between the file header and that offset is passed as header and table, and the rest of
        // the file is the stream.
        const size_t pixelOffset = bytes[10] | bytes[11] << 8;
        Bytes out;
        ASSERT_EQ(kv::DecompressDib(bytes + 14, pixelOffset - 14, bytes + pixelOffset,
                                    size_t(file.size()) - pixelOffset, out),
                  0);
        EXPECT_EQ(ImageDifference(kv::DecodePackedDib(out.data(), out.size()), QImage(path)), "");
    }
}

TEST(Codecs, PngStreamsOfEveryKind) {
    struct Case {
        QImage::Format format;
        int tolerance;
    };
    // The two formats with 16 bits per channel may differ by one per channel; all others must
    // match exactly.
    const Case cases[] = {{QImage::Format_RGB32, 0},       {QImage::Format_ARGB32, 0},
                          {QImage::Format_Indexed8, 0},    {QImage::Format_Grayscale8, 0},
                          {QImage::Format_Grayscale16, 1}, {QImage::Format_RGBA64, 1},
                          {QImage::Format_Mono, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        const QImage original = Pattern(c.format);
        QString why;
        const QImage decoded = ThroughService(Encoded(original, "PNG"), kv::kBiPng, &why);
        ASSERT_FALSE(decoded.isNull()) << why.toStdString();
        // Transparency is dropped: the colour channels stay as stored.
        QImage expected = original.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(ImageDifference(decoded, expected, c.tolerance), "");
    }
}

TEST(Codecs, JpegStreamsDecodeLikeQt) {
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(int(format));
        // JPEG loses detail at quality 90, so the result is compared with Qt's own decoding of the
        // same bytes, allowing two steps per channel.
        const QByteArray jpeg = Encoded(Pattern(format), "JPEG", 90);
        QString why;
        const QImage decoded = ThroughService(jpeg, kv::kBiJpeg, &why);
        ASSERT_FALSE(decoded.isNull()) << why.toStdString();
        EXPECT_EQ(ImageDifference(decoded, QImage::fromData(jpeg, "JPEG"), 2), "");
    }
}

TEST(Codecs, SuiteJpegAndPngBitmaps) {
    const QString dir = TestData("bmp/q");
    if (dir.isEmpty()) GTEST_SKIP() << "bitmap suite not found under " KORVANE_TESTDATA;
    for (const char* name : {"rgb24png.bmp", "rgb24jpeg.bmp"}) {
        SCOPED_TRACE(name);
        const QByteArray file = ReadAll(dir + QLatin1Char('/') + QLatin1String(name));
        const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
        const size_t pixelOffset = bytes[10] | bytes[11] << 8;
        Bytes out;
        QString why;
        ASSERT_EQ(kv::DecompressDib(bytes + 14, pixelOffset - 14, bytes + pixelOffset,
                                    size_t(file.size()) - pixelOffset, out, size_t(1) << 28, &why),
                  0)
            << why.toStdString();
        const QImage decoded = kv::DecodePackedDib(out.data(), out.size());
        // The reference is Qt reading the embedded stream alone, with the format detected from the
        // bytes. The separate 127 x 64 check catches both sides agreeing on a wrong size.
        const QImage reference = QImage::fromData(file.mid(qsizetype(pixelOffset)));
        EXPECT_EQ(ImageDifference(decoded, reference, 2), "");
        EXPECT_EQ(decoded.size(), QSize(127, 64));
    }
}

TEST(Codecs, RefusedCodecsAndBrokenStreams) {
    const QByteArray png = Encoded(Pattern(QImage::Format_RGB32), "PNG");
    const QByteArray jpeg = Encoded(Pattern(QImage::Format_RGB32), "JPEG");
    QString why;
    // Codecs we do not have, and the OS/2 meaning of 3 and 4.
    for (quint32 compression : {6u, 7u, 0x47504A4Du /* MJPG */}) {
        const Bytes info = InfoHeader(4, 4, 24, compression, 16);
        // The output starts non-empty, so the test can see that a refusal empties it.
        Bytes out(5, 1);
        // Compressions 6, 7 and the MJPG code are each refused with -1 and a reason.
        EXPECT_EQ(kv::DecompressDib(info.data(), info.size(), info.data(), 16, out, size_t(1) << 28,
                                    &why),
                  -1);
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(why.isEmpty());
    }
    // Half a PNG, bytes that are no image and an empty stream are all refused. So is a valid JPEG
    // declared as PNG: the declared compression, not the content, picks the decoder.
    EXPECT_TRUE(ThroughService(png.left(png.size() / 2), kv::kBiPng).isNull());
    EXPECT_TRUE(ThroughService(QByteArray(100, 'x'), kv::kBiPng).isNull());
    EXPECT_TRUE(ThroughService(QByteArray(100, 'x'), kv::kBiJpeg).isNull());
    EXPECT_TRUE(ThroughService(QByteArray(), kv::kBiJpeg).isNull());
    EXPECT_TRUE(ThroughService(jpeg, kv::kBiPng).isNull());
    // A cut JPEG still gives a picture of the right size (the rest is filled in).
    EXPECT_EQ(ThroughService(jpeg.left(jpeg.size() - 40), kv::kBiJpeg, &why).size(), QSize(37, 23))
        << why.toStdString();
    // Results over the output limit are refused.
    const Bytes info = InfoHeader(1, 1, 0, kv::kBiPng, 0);
    Bytes out;
    EXPECT_EQ(kv::DecompressDib(info.data(), info.size(),
                                reinterpret_cast<const uchar*>(png.constData()), size_t(png.size()),
                                out, 40 + 37 * 3, &why),
              -1);
    // A 100 x 100 RLE8 result needs 40 + 1024 + 100*100 = 11064 bytes, over the 5000 limit, so it
    // is refused whatever the two stream bytes hold.
    const Bytes rle = RleInfo(100, 100, 8);
    EXPECT_EQ(kv::DecompressDib(rle.data(), rle.size(), rle.data(), 2, out, 5000, &why), -1);
}
