/*
 * Serialises Image and Indexed pixels into device-independent bitmap bytes. The layout is a
 * 40-byte info header from PutHeader, then optional colour masks or a colour table, then rows
 * stored bottom-up. True-colour formats run PackTrueColour with a per-pixel writer lambda, and
 * palette formats run PackIndexed. The run-length formats pair EncodeRle8 or EncodeRle4 with
 * PackRle, and PackJpeg puts a libjpeg stream behind the same header. BmpFile24 adds a file
 * header, UniformTile emits a short text record instead of a bitmap, and Quantize maps colours to
 * palette indices.
 */
#include "Encode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <stdexcept>

namespace kv::libmake {

namespace {

// Little-endian: low byte first.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Rows are padded to a multiple of 4 bytes. Width 5 at 24 bits is 120 bits, rounded to 128, giving
// 16 bytes; at 4 bits it is 20 bits, giving 4 bytes.
int RowBytes(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// The positive height marks rows as stored bottom-up; imageSize is the byte count of the pixel
// data after any table.
void PutHeader(Bytes& b, int w, int h, int bits, uint32_t compression, uint32_t imageSize,
               uint32_t important = 0) {
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, uint32_t(bits));
    Put32(b, compression);
    Put32(b, imageSize);
    Put32(b, 3780);
    Put32(b, 3780);
    Put32(b, 0); // colours used: 0 = the full table of 2^bits entries
    Put32(b, important);
}

// Each entry is written as blue, green, red and a zero byte. Entries past the palette's end are
// black, and palette entries beyond `entries` are not written.
void PutPalette(Bytes& b, const Palette& pal, int entries) {
    for (int i = 0; i < entries; ++i) {
        const Rgb c = i < int(pal.size()) ? pal[size_t(i)] : Rgb{0, 0, 0};
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        b.push_back(0);
    }
}

// The writer must append exactly bits / 8 bytes per pixel, since each row is then zero-padded or
// cut to the stride.
template <typename PixelWriter>
Bytes PackTrueColour(const Image& img, int bits, uint32_t compression, const uint32_t* masks,
                     PixelWriter write) {
    const int stride = RowBytes(img.width, bits);
    Bytes b;
    // 52 covers the 40-byte header plus three 4-byte masks.
    b.reserve(52 + size_t(stride) * img.height);
    PutHeader(b, img.width, img.height, bits, compression, uint32_t(stride * img.height));
    if (masks)
        for (int i = 0; i < 3; ++i)
            Put32(b, masks[i]);
    for (int y = img.height - 1; y >= 0; --y) {
        const size_t start = b.size();
        for (int x = 0; x < img.width; ++x)
            write(b, img.at(x, y));
        b.resize(start + size_t(stride), 0);
    }
    return b;
}

// Packs pixels most significant bits first: at 4 bits, x = 3 sits at bit 12, in byte 1 with shift
// 0; at 1 bit, x = 0 uses shift 7. Values are masked to `bits`, and the table always has 2^bits
// entries.
Bytes PackIndexed(const Indexed& img, const Palette& pal, int bits, uint32_t important = 0) {
    const int stride = RowBytes(img.width, bits);
    Bytes b;
    PutHeader(b, img.width, img.height, bits, kBiRgb, uint32_t(stride * img.height), important);
    PutPalette(b, pal, 1 << bits);
    for (int y = img.height - 1; y >= 0; --y) {
        const size_t start = b.size();
        // The row is zero-filled first so the bits can be ORed in.
        b.resize(start + size_t(stride), 0);
        for (int x = 0; x < img.width; ++x) {
            const uint8_t v = img.at(x, y);
            const int bit = x * bits;
            const int shift = 8 - bits - (bit % 8);
            b[start + size_t(bit / 8)] |= uint8_t((v & ((1 << bits) - 1)) << shift);
        }
    }
    return b;
}

// Length of the run of equal values starting at i (at most `limit`).
int RunLength(const uint8_t* row, int i, int w, int limit) {
    // Returns at least 1.
    int n = 1;
    while (i + n < w && n < limit && row[i + n] == row[i])
        ++n;
    return n;
}

// Length of a literal stretch from i: up to the next run of three equal values (at most limit).
int LiteralLength(const uint8_t* row, int i, int w, int limit) {
    // From i = 0 in 1, 2, 3, 3, 3 it returns 2. The RLE encoders call it only where row[i] differs
    // from row[i + 1], so the result there is at least 1.
    int j = i;
    while (j < w && j - i < limit) {
        if (j + 2 < w && row[j] == row[j + 1] && row[j] == row[j + 2]) break;
        ++j;
    }
    return j - i;
}

} // namespace

// Produces a tab-separated text record, "RGB" followed by the three channels, rather than a
// bitmap.
Bytes UniformTile(Rgb c) {
    char text[64];
    std::snprintf(text, sizeof text, "RGB\t%d\t%d\t%d\t", c.r, c.g, c.b);
    return Bytes(text, text + std::strlen(text));
}

Bytes PackDib24(const Image& img) {
    return PackTrueColour(img, 24, kBiRgb, nullptr, [](Bytes& b, Rgb c) {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
    });
}

Bytes PackDib32(const Image& img) {
    return PackTrueColour(img, 32, kBiRgb, nullptr, [](Bytes& b, Rgb c) {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        b.push_back(0);
    });
}

// Uses 5-5-5 with the top bit clear, the layout plain 16-bit DIBs use; red 255 becomes 31 << 10.
Bytes PackDib16(const Image& img) {
    return PackTrueColour(img, 16, kBiRgb, nullptr, [](Bytes& b, Rgb c) {
        Put16(b, uint32_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)));
    });
}

// 5-6-5 needs the bitfields compression with masks after the header, since plain 16-bit DIBs are
// read as 5-5-5.
Bytes PackDib16Bitfields565(const Image& img) {
    static const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    return PackTrueColour(img, 16, kBiBitfields, masks, [](Bytes& b, Rgb c) {
        Put16(b, uint32_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3)));
    });
}

Bytes PackDib8(const Indexed& img, const Palette& pal, uint32_t importantColours) {
    return PackIndexed(img, pal, 8, importantColours);
}

Bytes PackDib8PaletteIndices(const Indexed& img, const std::array<uint16_t, 256>& indices) {
    // With an empty palette, the 1024 table bytes at offset 40 start as zeros. The first 512 are
    // then overwritten with 256 little-endian 16-bit indices, and the rest stay zero.
    Bytes b = PackIndexed(img, {}, 8, 999);
    for (int i = 0; i < 256; ++i) {
        b[40 + size_t(i) * 2] = uint8_t(indices[size_t(i)]);
        b[41 + size_t(i) * 2] = uint8_t(indices[size_t(i)] >> 8);
    }
    return b;
}

Bytes PackDib4(const Indexed& img, const Palette& pal) {
    return PackIndexed(img, pal, 4);
}
Bytes PackDib1(const Indexed& img, const Palette& pal) {
    return PackIndexed(img, pal, 1);
}

// Runs of 2..255 equal values become count and value. Literal stretches of 3 or more use escape 0,
// n, then the bytes, padded to even length. Stretches of 1 or 2 become runs of length 1, since
// escape counts 1 and 2 mean end of bitmap and delta.
Bytes EncodeRle8(const Indexed& img) {
    Bytes out;
    for (int y = img.height - 1; y >= 0; --y) {
        const uint8_t* row = &img.pixels[size_t(y) * img.width];
        int i = 0;
        while (i < img.width) {
            const int run = RunLength(row, i, img.width, 255);
            if (run >= 2) {
                out.push_back(uint8_t(run));
                out.push_back(row[i]);
                i += run;
                continue;
            }
            const int n = LiteralLength(row, i, img.width, 255);
            if (n >= 3) {
                out.push_back(0);
                out.push_back(uint8_t(n));
                out.insert(out.end(), row + i, row + i + n);
                if (n & 1) out.push_back(0);
            } else {
                for (int k = 0; k < n; ++k) {
                    out.push_back(1);
                    out.push_back(row[i + k]);
                }
            }
            i += n;
        }
        out.push_back(0);
        out.push_back(y == 0 ? 1 : 0); // end of bitmap after the top row, else end of line
    }
    return out;
}

// Follows the RLE8 scheme with two pixels per byte. A run byte repeats the colour in both nibbles,
// so alternating nibbles give one colour. Literals pack pairs high nibble first and pad the packed
// byte count to even: n = 5 gives 3 bytes plus one pad.
Bytes EncodeRle4(const Indexed& img) {
    Bytes out;
    for (int y = img.height - 1; y >= 0; --y) {
        const uint8_t* row = &img.pixels[size_t(y) * img.width];
        int i = 0;
        while (i < img.width) {
            const int run = RunLength(row, i, img.width, 255);
            if (run >= 2) {
                out.push_back(uint8_t(run));
                out.push_back(uint8_t((row[i] & 15) << 4 | (row[i] & 15)));
                i += run;
                continue;
            }
            const int n = LiteralLength(row, i, img.width, 255);
            if (n >= 3) {
                out.push_back(0);
                out.push_back(uint8_t(n));
                const int bytes = (n + 1) / 2;
                for (int k = 0; k < bytes; ++k) {
                    const uint8_t hi = row[i + 2 * k] & 15;
                    const uint8_t lo = 2 * k + 1 < n ? (row[i + 2 * k + 1] & 15) : 0;
                    out.push_back(uint8_t(hi << 4 | lo));
                }
                if (bytes & 1) out.push_back(0);
            } else {
                for (int k = 0; k < n; ++k) {
                    out.push_back(1);
                    // A single pixel sits in the high nibble of a length-1 run.
                    out.push_back(uint8_t((row[i + k] & 15) << 4));
                }
            }
            i += n;
        }
        out.push_back(0);
        out.push_back(y == 0 ? 1 : 0);
    }
    return out;
}

namespace {

// A run-length compressed bitmap: header, full colour table, then the encoded rows.
Bytes PackRle(const Indexed& img, const Palette& pal, int bits, uint32_t compression,
              const Bytes& payload) {
    Bytes b;
    // imageSize is the encoded payload length, not stride times height.
    PutHeader(b, img.width, img.height, bits, compression, uint32_t(payload.size()));
    PutPalette(b, pal, 1 << bits);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

} // namespace

Bytes PackRle8(const Indexed& img, const Palette& pal) {
    return PackRle(img, pal, 8, kBiRle8, EncodeRle8(img));
}

Bytes PackRle4(const Indexed& img, const Palette& pal) {
    return PackRle(img, pal, 4, kBiRle4, EncodeRle4(img));
}

Bytes PackJpeg(const Image& img, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The standard error manager ends the process on a fatal libjpeg error rather than throwing.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // libjpeg allocates the output buffer and sets mem and memSize; it is released with free after
    // copying.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(img.width);
    cinfo.image_height = JDIMENSION(img.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> line(size_t(img.width) * 3);
    // JPEG scanlines go top-down, unlike the DIB rows elsewhere.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < img.width; ++x) {
            const Rgb c = img.at(x, y);
            line[size_t(x) * 3] = c.r;
            line[size_t(x) * 3 + 1] = c.g;
            line[size_t(x) * 3 + 2] = c.b;
        }
        JSAMPROW rowPtr = line.data();
        jpeg_write_scanlines(&cinfo, &rowPtr, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes b;
    // The stream follows the 24-bit header directly with no colour table; image size is the stream
    // length.
    PutHeader(b, img.width, img.height, 24, kBiJpeg, uint32_t(memSize));
    b.insert(b.end(), mem, mem + memSize);
    std::free(mem);
    return b;
}

Bytes BmpFile24(const Image& img) {
    const Bytes dib = PackDib24(img);
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    // Writes the file size, two zero reserved 16-bit fields as one 32-bit zero, and pixel offset
    // 54 = 14 + 40, since a 24-bit DIB has no colour table.
    Put32(b, uint32_t(14 + dib.size()));
    Put32(b, 0);
    Put32(b, 54);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// Uses squared RGB distance; ties keep the lowest index, and an empty palette yields 0.
uint8_t NearestIndex(const Palette& pal, Rgb c) {
    int best = 0;
    long bestD = -1;
    for (size_t i = 0; i < pal.size(); ++i) {
        const long dr = c.r - pal[i].r, dg = c.g - pal[i].g, db = c.b - pal[i].b;
        const long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = int(i);
        }
    }
    return uint8_t(best);
}

// Scans the whole palette once per pixel.
Indexed Quantize(const Image& img, const Palette& pal) {
    Indexed out(img.width, img.height);
    for (size_t i = 0; i < img.pixels.size(); ++i)
        out.pixels[i] = NearestIndex(pal, img.pixels[i]);
    return out;
}

} // namespace kv::libmake
