/*
 * Turns a DIB whose pixels are RLE8, RLE4, JPEG or PNG data into one uncompressed bottom-up DIB: a
 * 40-byte information header, then for RLE the full colour table, then the padded pixel rows.
 * DecompressDib parses the header and dispatches on the compression; each decoder checks the size
 * through TooLarge against the caller's byte limit before it allocates. JPEG and PNG come out as
 * 24-bit BGR rows, and library errors leave their decoders by longjmp to a setjmp branch that
 * destroys the decoder and copies out a message. On every failure `out` is empty and `why`, if
 * given, holds the reason.
 */
#include "mapview/Decompress.h"

#include "platform/Dib.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace kv {

namespace {

constexpr size_t kInfoHeaderSize = 40;

// Writes the 40-byte information header of an uncompressed bottom-up result.
void WriteInfoHeader(uchar* p, int width, int rows, int bitCount, quint32 imageSize,
                     const DibHeader& from, quint32 colorsUsed) {
    // Height is written positive, which marks the rows as bottom-up, and compression as kBiRgb
    // because the pixels are now raw.
    Put32(p, kInfoHeaderSize);
    Put32(p + 4, quint32(width));
    Put32(p + 8, quint32(rows));
    Put16(p + 12, 1);
    Put16(p + 14, quint32(bitCount));
    Put32(p + 16, kBiRgb);
    Put32(p + 20, imageSize);
    Put32(p + 24, quint32(from.xPelsPerMeter));
    Put32(p + 28, quint32(from.yPelsPerMeter));
    Put32(p + 32, colorsUsed);
    Put32(p + 36, from.colorsImportant);
}

size_t Stride(int width, int bitCount) {
    // Rows are padded to 4 bytes: width 3 at 24 bits gives (72+31)/32*4 = 12, width 5 at 4 bits
    // gives 4.
    return ((size_t(width) * bitCount + 31) / 32) * 4;
}

bool TooLarge(int width, int rows, int bitCount, size_t extra, size_t maxOut) {
    // Sides and pixel count are bounded first, so the byte total below is computed only for
    // limited dimensions.
    if (width <= 0 || rows <= 0 || width > kDibMaxSide || rows > kDibMaxSide) return true;
    if (qint64(width) * rows > kDibMaxPixels) return true;
    // `extra` is the colour table; 100x50 at 8 bits with a 1024-byte table needs 40+1024+100*50 =
    // 6064 bytes.
    return kInfoHeaderSize + extra + Stride(width, bitCount) * size_t(rows) > maxOut;
}

int Refuse(QString* why, const QString& reason) {
    if (why) *why = reason;
    return -1;
}

int DecompressRle(const DibHeader& h, const uchar* info, size_t infoSize, const uchar* bits,
                  size_t bitsSize, std::vector<uchar>& out, size_t maxOut, QString* why) {
    // 2^bitCount entries of 4 bytes: 1024 bytes for RLE8, 64 for RLE4.
    const size_t tableBytes = (size_t(1) << h.bitCount) * 4;
    if (TooLarge(h.width, h.rows, h.bitCount, tableBytes, maxOut))
        return Refuse(why, QStringLiteral("picture too large"));
    const size_t stride = Stride(h.width, h.bitCount);
    const size_t imageSize = stride * size_t(h.rows);
    // Zero-filled, so a source table shorter than 2^bits entries leaves the remaining entries
    // zero.
    out.assign(kInfoHeaderSize + tableBytes + imageSize, 0);
    // The table is always complete, so colours used is 0 and the pixels follow 2^bits entries.
    WriteInfoHeader(out.data(), h.width, h.rows, h.bitCount, quint32(imageSize), h, 0);
    // The table is copied byte for byte, so a table of palette indices stays one.
    if (infoSize > h.colorTableOffset)
        std::memcpy(out.data() + kInfoHeaderSize, info + h.colorTableOffset,
                    std::min(tableBytes, infoSize - h.colorTableOffset));
    uchar* pixels = out.data() + kInfoHeaderSize + tableBytes;
    // The pixel area starts zeroed, so any byte ExpandRle leaves unwritten is index 0.
    if (ExpandRle(h, bits, bitsSize, pixels, imageSize) != 0) {
        out.clear();
        return Refuse(why, QStringLiteral("run-length data do not fit the header"));
    }
    return 0;
}

// ---- JPEG ----------------------------------------------------------------------------------

struct JpegError {
    // `pub` comes first so the jpeg_error_mgr pointer libjpeg holds can be cast back to the whole
    // JpegError.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg expects error_exit not to return, so it formats the text and jumps back to DecodeJpeg's
// setjmp.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings and trace messages are dropped.
void JpegQuiet(j_common_ptr, int) {}

// A progressive stream can hold any number of scans; more than this is not a picture but an
// attempt to keep the decoder busy.
constexpr int kJpegMaxScans = 500;

// libjpeg calls this hook as it works; past kJpegMaxScans scans it fails the decode like any other
// error.
void JpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kJpegMaxScans) {
            auto* err = reinterpret_cast<JpegError*>(cinfo->err);
            std::snprintf(err->message, sizeof err->message, "too many scans");
            std::longjmp(err->jump, 1);
        }
    }
}

// No object with a destructor lives in this function: errors leave it by longjmp.
int DecodeJpeg(const DibHeader& h, const uchar* data, size_t size, std::vector<uchar>* out,
               size_t maxOut, char* message, size_t messageSize) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.emit_message = JpegQuiet;
    err.message[0] = 0;
    progress.progress_monitor = JpegProgress;
    // Nonzero when JpegErrorExit or JpegProgress jumped back here.
    if (setjmp(err.jump)) {
        std::snprintf(message, messageSize, "JPEG: %s", err.message);
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    // jpeg_create_decompress clears every field but err and client_data, so the progress hook is
    // installed after it.
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Clamping to 2^30 before the int conversion keeps a huge dimension positive so TooLarge can
    // reject it.
    const int width = int(std::min<JDIMENSION>(cinfo.image_width, JDIMENSION(1) << 30));
    const int rows = int(std::min<JDIMENSION>(cinfo.image_height, JDIMENSION(1) << 30));
    if (TooLarge(width, rows, 24, 0, maxOut)) {
        std::snprintf(message, messageSize, "JPEG picture too large");
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    // JCS_EXT_BGR yields the blue-green-red byte order a 24-bit DIB stores.
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    // The buffer is sized from the checked width and height at 3 bytes per pixel, so any other
    // output shape is refused.
    if (int(cinfo.output_width) != width || int(cinfo.output_height) != rows ||
        cinfo.output_components != 3) {
        std::snprintf(message, messageSize, "JPEG output not as expected");
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    const size_t stride = Stride(width, 24);
    const size_t imageSize = stride * size_t(rows);
    out->assign(kInfoHeaderSize + imageSize, 0);
    WriteInfoHeader(out->data(), width, rows, 24, quint32(imageSize), h, 0);
    uchar* pixels = out->data() + kInfoHeaderSize;
    while (cinfo.output_scanline < cinfo.output_height) {
        // Scanline 0 goes to the last buffer row; with 4 rows it lands at offset 3*stride.
        JSAMPROW row = pixels + size_t(rows - 1 - int(cinfo.output_scanline)) * stride;
        // A call that returns no line ends the loop; rows not reached stay zero.
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    }
    // Abort instead of jpeg_finish_decompress, which raises an error when the loop stopped early.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

// ---- PNG -----------------------------------------------------------------------------------

struct PngSource {
    const uchar* data;
    size_t size;
    size_t pos;
    char message[160];
};

// `pos` advances only after the length check, so it never passes `size` and the subtraction cannot
// wrap.
void PngRead(png_structp png, png_bytep dest, size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > src->size - src->pos) png_error(png, "stream cut short");
    std::memcpy(dest, src->data + src->pos, length);
    src->pos += length;
}

// Keeps the text and jumps to DecodePng's setjmp branch.
void PngError(png_structp png, png_const_charp text) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof src->message, "PNG: %s", text ? text : "error");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// No object with a destructor lives in this function: errors leave it by longjmp.
int DecodePng(const DibHeader& h, const uchar* data, size_t size, std::vector<uchar>* out,
              std::vector<png_bytep>* rowPointers, size_t maxOut, char* message,
              size_t messageSize) {
    // `src` serves as both the read source and the error pointer.
    PngSource src{data, size, 0, {0}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, PngError, PngWarning);
    if (!png) {
        std::snprintf(message, messageSize, "PNG: no memory");
        return -1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(message, messageSize, "PNG: no memory");
        return -1;
    }
    // From here on every png_error lands in this branch, which frees both structs.
    if (setjmp(png_jmpbuf(png))) {
        std::snprintf(message, messageSize, "%s", src.message);
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    png_set_read_fn(png, &src, PngRead);
    // libpng itself refuses larger sides while reading the header.
    png_set_user_limits(png, kDibMaxSide, kDibMaxSide);
    png_read_info(png, info);
    const int width = int(png_get_image_width(png, info));
    const int rows = int(png_get_image_height(png, info));
    if (TooLarge(width, rows, 24, 0, maxOut)) png_error(png, "picture too large");
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // These transforms bring every colour type and depth to 8-bit BGR with no alpha; 4-bit grey,
    // for example, is expanded to 8 bits and then copied into three channels.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_bgr(png);
    // Lets png_read_image run all passes of an interlaced picture.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Confirms the transforms give exactly 3 bytes per pixel before rows are written at that size.
    if (png_get_rowbytes(png, info) != size_t(width) * 3) png_error(png, "unexpected row size");
    const size_t stride = Stride(width, 24);
    const size_t imageSize = stride * size_t(rows);
    out->assign(kInfoHeaderSize + imageSize, 0);
    WriteInfoHeader(out->data(), width, rows, 24, quint32(imageSize), h, 0);
    // The row vector belongs to the caller, so nothing with a destructor is skipped by a longjmp
    // here.
    rowPointers->resize(size_t(rows));
    for (int y = 0; y < rows; ++y)
        (*rowPointers)[size_t(y)] = out->data() + kInfoHeaderSize + size_t(rows - 1 - y) * stride;
    png_read_image(png, rowPointers->data());
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

} // namespace

int DecompressDib(const uchar* info, size_t infoSize, const uchar* bits, size_t bitsSize,
                  std::vector<uchar>& out, size_t maxOutputBytes, QString* why) {
    // Cleared first, so a header failure also leaves `out` empty.
    out.clear();
    DibHeader h;
    if (ParseDibHeader(info, infoSize, h, why) != 0) return -1;
    // A null pixel pointer is treated as no data.
    if (!bits) bitsSize = 0;
    switch (h.compression) {
    case kBiRle8:
    case kBiRle4:
        return DecompressRle(h, info, infoSize, bits, bitsSize, out, maxOutputBytes, why);
    case kBiJpeg:
    case kBiPng: {
        // The message buffer and the PNG row pointers live here, outside the functions that
        // longjmp.
        char message[200] = {0};
        std::vector<png_bytep> rowPointers;
        const int rc =
            h.compression == kBiJpeg
                ? DecodeJpeg(h, bits, bitsSize, &out, maxOutputBytes, message, sizeof message)
                : DecodePng(h, bits, bitsSize, &out, &rowPointers, maxOutputBytes, message,
                            sizeof message);
        if (rc != 0) {
            out.clear();
            return Refuse(why, QString::fromLatin1(message));
        }
        return 0;
    }
    default:
        // Other compressions, kBiRgb included, are refused with their number in the reason.
        return Refuse(why, QStringLiteral("no decompressor for compression %1").arg(h.compression));
    }
}

} // namespace kv
