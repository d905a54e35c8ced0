// Decoding speed of every stored picture form, in MB/s of decoded pixel bytes (the
// uncompressed bitmap each form turns into). The "input" counter gives the stored bytes read.
//   Service/*: the decompression service on a 1024 x 1024 picture.
//   Store/*:   Store tile on a 60 x 60 tile record, as the map window loads it.
//   Draw/*:    a tile slot turned into a drawable image.
#include "mapview/Decompress.h"
#include "mapview/TilePicture.h"
#include "platform/Dib.h"

#include <QBuffer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uchar>;

// Writes v little-endian, as the bitmap header expects: 0x12345678 becomes the bytes 78 56 34 12.
void Put32(uchar* p, quint32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uchar(v >> (8 * i));
}

// Builds a 40-byte BITMAPINFOHEADER: size, width and a positive height (so rows run bottom-up),
// one plane, the bit count, the compression and the image size; the other fields stay zero.
Bytes Header(int width, int height, int bits, quint32 compression, quint32 imageSize) {
    Bytes h(40, 0);
    Put32(h.data(), 40);
    Put32(h.data() + 4, quint32(width));
    Put32(h.data() + 8, quint32(height));
    h[12] = 1;
    h[14] = uchar(bits);
    Put32(h.data() + 16, compression);
    Put32(h.data() + 20, imageSize);
    return h;
}

// A map-like picture: bands of colour with some detail, so both runs and literal stretches
// occur.
QImage MapPicture(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Colour bands change every 23 pixels across and every 17 down and repeat after 6
            // colours; the detail test hits about 4 pixels in 41 and breaks up the runs.
            const int band = ((x / 23) + (y / 17)) % 6;
            const bool detail = ((x * 7 + y * 3) % 41) < 4;
            image.setPixel(
                x, y, detail ? qRgb(x & 0xFF, y & 0xFF, 40) : qRgb(band * 40, 200 - band * 30, 90));
        }
    return image;
}

// RLE8 encoding of an index picture (bottom-up): runs of equal bytes, literals otherwise.
Bytes EncodeRle8(const std::vector<uchar>& indices, int width, int height) {
    // Rows are written bottom-up; each row ends with the pair 0,0 and the picture ends with 0,1.
    Bytes out;
    for (int y = height - 1; y >= 0; --y) {
        const uchar* row = indices.data() + size_t(y) * width;
        int x = 0;
        while (x < width) {
            // A run is capped at 255 because its count is a single byte.
            int run = 1;
            while (x + run < width && run < 255 && row[x + run] == row[x])
                ++run;
            // Runs of three or more are written as count/value pairs; the last one or two pixels
            // of a row are always written this way, because a literal needs at least three bytes
            // (0 followed by 1 or 2 is an escape).
            if (run >= 3 || width - x < 3) {
                out.push_back(uchar(run));
                out.push_back(row[x]);
                x += run;
                continue;
            }
            // A literal grows until three equal bytes begin ahead of it, the row ends, or it
            // reaches 255.
            int lit = 0;
            while (x + lit < width && lit < 255) {
                if (x + lit + 2 < width && row[x + lit] == row[x + lit + 1] &&
                    row[x + lit] == row[x + lit + 2])
                    break;
                ++lit;
            }
            // For example, a literal of 2 holding a, b comes out as 1,a,1,b.
            if (lit < 3) { // too short for a literal: single runs
                for (int k = 0; k < lit; ++k) {
                    out.push_back(1);
                    out.push_back(row[x + k]);
                }
            } else {
                // A literal is 0, its length, and then the bytes, padded to an even length: 5
                // bytes a..e give 0,5,a,b,c,d,e,0.
                out.push_back(0);
                out.push_back(uchar(lit));
                out.insert(out.end(), row + x, row + x + lit);
                if (lit & 1) out.push_back(0);
            }
            x += lit;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

// RLE4 written only as runs: each run's count is followed by a byte that repeats the 4-bit index
// in both nibbles, so every pixel of the run gets that index.
Bytes EncodeRle4(const std::vector<uchar>& indices, int width, int height) {
    Bytes out;
    for (int y = height - 1; y >= 0; --y) {
        const uchar* row = indices.data() + size_t(y) * width;
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < 255 && (row[x + run] & 15) == (row[x] & 15))
                ++run;
            out.push_back(uchar(run));
            out.push_back(uchar(((row[x] & 15) << 4) | (row[x] & 15)));
            x += run;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

// Maps grey 0..255 to one of `colours` levels as grey * colours / 256; grey 200 becomes 12 with 16
// colours and stays 200 with 256.
std::vector<uchar> Indices(const QImage& image, int colours) {
    std::vector<uchar> idx(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            idx[size_t(y) * image.width() + x] = uchar(qGray(image.pixel(x, y)) * colours / 256);
    return idx;
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is saved at quality 85 and PNG at Qt's default (-1).
    image.save(&buffer, format, format[0] == 'J' ? 85 : -1);
    return bytes;
}

// A stored picture of the given form: header, colour table (4 and 8 bits), data.
Bytes StoredPicture(const char* form, int side) {
    const QImage image = MapPicture(side);
    Bytes picture;
    // Grey table in B,G,R,0 order, rising evenly from 0 to 255: with 16 entries the step is 255 /
    // 15 = 17, matching the levels that Indices produces.
    auto withTable = [](Bytes h, int entries) {
        for (int i = 0; i < entries; ++i) {
            const uchar v = uchar(i * 255 / (entries - 1));
            h.insert(h.end(), {v, v, v, 0});
        }
        return h;
    };
    if (!std::strcmp(form, "RLE8")) {
        const Bytes data = EncodeRle8(Indices(image, 256), side, side);
        // For the RLE forms the header's image size is the length of the encoded data.
        picture = withTable(Header(side, side, 8, kv::kBiRle8, quint32(data.size())), 256);
        picture.insert(picture.end(), data.begin(), data.end());
    } else if (!std::strcmp(form, "RLE4")) {
        const Bytes data = EncodeRle4(Indices(image, 16), side, side);
        picture = withTable(Header(side, side, 4, kv::kBiRle4, quint32(data.size())), 16);
        picture.insert(picture.end(), data.begin(), data.end());
    } else if (!std::strcmp(form, "JPEG") || !std::strcmp(form, "PNG")) {
        const bool jpeg = form[0] == 'J';
        const QByteArray data = Encoded(image, jpeg ? "JPEG" : "PNG");
        // JPEG and PNG carry bit count 0 and no colour table; the compressed file follows the
        // header directly.
        picture = Header(side, side, 0, jpeg ? kv::kBiJpeg : kv::kBiPng, quint32(data.size()));
        picture.insert(picture.end(), data.begin(), data.end());
    } else if (!std::strcmp(form, "8-bit")) {
        const auto idx = Indices(image, 256);
        // Each row is rounded up to a multiple of 4 bytes; for 24 bits, 61 pixels × 3 = 183 bytes
        // become 184.
        const int stride = (side + 3) & ~3;
        picture = withTable(Header(side, side, 8, 0, quint32(stride * side)), 256);
        for (int y = side - 1; y >= 0; --y) {
            // The last image row is written first, because the positive height makes the bitmap
            // bottom-up.
            picture.insert(picture.end(), idx.begin() + y * side, idx.begin() + (y + 1) * side);
            picture.resize(picture.size() + size_t(stride - side), 0);
        }
    } else if (!std::strcmp(form, "24-bit")) {
        const int stride = (side * 3 + 3) & ~3;
        picture = Header(side, side, 24, 0, quint32(stride * side));
        for (int y = side - 1; y >= 0; --y) {
            for (int x = 0; x < side; ++x) {
                const QRgb c = image.pixel(x, y);
                // 24-bit pixels are stored as blue, green, red.
                picture.insert(picture.end(), {uchar(qBlue(c)), uchar(qGreen(c)), uchar(qRed(c))});
            }
            picture.resize(picture.size() + size_t(stride - side * 3), 0);
        }
    } else if (!std::strcmp(form, "16-bit-565")) {
        const int stride = (side * 2 + 3) & ~3;
        picture = Header(side, side, 16, kv::kBiBitfields, quint32(stride * side));
        // Three little-endian 32-bit masks: red 0xF800, green 0x07E0, blue 0x001F.
        const uchar masks[12] = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
        picture.insert(picture.end(), masks, masks + 12);
        for (int y = side - 1; y >= 0; --y) {
            for (int x = 0; x < side; ++x) {
                const QRgb c = image.pixel(x, y);
                // Five bits of red, six of green and five of blue; white becomes 0xFFFF, stored
                // low byte first.
                const quint16 v =
                    quint16(((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3));
                picture.insert(picture.end(), {uchar(v), uchar(v >> 8)});
            }
            picture.resize(picture.size() + size_t(stride - side * 2), 0);
        }
    } else { // uniform
        // The uniform form is a short tab-separated text record with no bitmap header; only Store
        // and Draw use it.
        const char text[] = "RGB\t12\t200\t99\t";
        picture.assign(text, text + sizeof text - 1);
    }
    return picture;
}

size_t DecodedBytes(const Bytes& packed) {
    // Reads the low three bytes of the little-endian image-size field at offset 20 of a header at
    // the start of the buffer; a buffer under 24 bytes counts as 0.
    return packed.size() < 24 ? 0 : size_t(packed[20] | packed[21] << 8 | packed[22] << 16);
}

void Service(benchmark::State& state, const char* form) {
    const Bytes picture = StoredPicture(form, 1024);
    // The pixel data's offset past the header and colour table is derived from the header's bit
    // count and compression bytes; DecompressDib receives the header part and the data part
    // separately.
    const int offset = kv::TilePixelOffset(1, picture[14], picture[16]);
    Bytes out;
    for (auto _ : state) {
        // The output is limited to 1 << 28 bytes (256 MiB).
        kv::DecompressDib(picture.data(), size_t(offset), picture.data() + offset,
                          picture.size() - size_t(offset), out, size_t(1) << 28);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(DecodedBytes(out)));
    // Stored input bytes over all iterations, shown as a rate in binary (1024-based) units beside
    // the decoded bytes per second.
    state.counters["input"] =
        benchmark::Counter(double(picture.size() - size_t(offset)) * double(state.iterations()),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

void Store(benchmark::State& state, const char* form) {
    const Bytes picture = StoredPicture(form, 60);
    // The slot has the fixed tile size; StoreTilePicture rewrites it on every iteration.
    Bytes slot(kv::kTilePictureBytes);
    for (auto _ : state) {
        kv::StoreTilePicture(picture.data(), picture.size(), slot.data());
        benchmark::DoNotOptimize(slot.data());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(DecodedBytes(slot)));
}

void Draw(benchmark::State& state, const char* form) {
    const Bytes picture = StoredPicture(form, 60);
    Bytes slot(kv::kTilePictureBytes);
    // The slot is filled once, before the loop, so only TileSlotImage is timed.
    kv::StoreTilePicture(picture.data(), picture.size(), slot.data());
    for (auto _ : state) {
        QImage image = kv::TileSlotImage(slot.data());
        benchmark::DoNotOptimize(image.constBits());
    }
    // Counts 60 × 60 × 4 = 14 400 bytes per iteration, a 60 x 60 image at 4 bytes per pixel.
    state.SetBytesProcessed(qint64(state.iterations()) * 60 * 60 * 4);
}

} // namespace

// The decompression service is measured only on the compressed forms.
BENCHMARK_CAPTURE(Service, RLE8, "RLE8");
BENCHMARK_CAPTURE(Service, RLE4, "RLE4");
BENCHMARK_CAPTURE(Service, JPEG, "JPEG");
BENCHMARK_CAPTURE(Service, PNG, "PNG");
BENCHMARK_CAPTURE(Store, Uniform, "uniform");
BENCHMARK_CAPTURE(Store, 8bit, "8-bit");
BENCHMARK_CAPTURE(Store, 24bit, "24-bit");
BENCHMARK_CAPTURE(Store, 16bit565, "16-bit-565");
BENCHMARK_CAPTURE(Store, RLE8, "RLE8");
BENCHMARK_CAPTURE(Store, RLE4, "RLE4");
BENCHMARK_CAPTURE(Store, JPEG, "JPEG");
BENCHMARK_CAPTURE(Store, PNG, "PNG");
// Drawing is measured only on the uniform form and the uncompressed forms.
BENCHMARK_CAPTURE(Draw, Uniform, "uniform");
BENCHMARK_CAPTURE(Draw, 8bit, "8-bit");
BENCHMARK_CAPTURE(Draw, 24bit, "24-bit");
BENCHMARK_CAPTURE(Draw, 16bit565, "16-bit-565");

BENCHMARK_MAIN();
