// What the pixel passes share about the picture they paint: the window's back buffer as 32-bit
// lines.
#pragma once

#include <QImage>

namespace kv::passimage {

// Line y of a 32-bit picture.
inline QRgb* Line(QImage& image, int y) {
    return reinterpret_cast<QRgb*>(image.scanLine(y));
}

// The back buffer is 32-bit; anything else is converted once (tests may hand other formats).
inline void MakeRgb32(QImage& image) {
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_RGB32);
}

} // namespace kv::passimage
