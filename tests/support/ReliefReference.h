// The shaded relief worked out the plain way, one pixel at a time: a tile lookup, the two
// samples, the contrast and the colour conversion for every pixel. The tests hold the window's
// relief pass to it, pixel for pixel.
#pragma once

#include "analysis/PixelPass.h"

#include <algorithm>

namespace kvtest {
using namespace kv;

// A window coordinate's tile index and offset (from the first tile drawn at 15).
inline bool ReferenceTileIndex(int p, int& index, int& offset) {
    if (p < kRuler) return false;
    index = (p - kRuler) / kTileSide;
    offset = p - kRuler - kTileSide * index;
    return true;
}

inline long long PerPixelReliefPass(QImage& image, const ValueView& view,
                                    const ReliefSettings& s, const DyeColours* dye = nullptr) {
    if (image.isNull() || !view.coding || !view.dataTiles) return 0;
    if (s.ReliefColouring == ReliefTrueColour && !dye) return 0;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_RGB32);
    const ColorCodingSet& coding = *view.coding;
    const int width = image.width(), height = image.height();
    int dx = 0, dy = 0;
    SunNeighbour(s.SunPosition, dx, dy);

    // Base colour and limits of the single colour, or of one true-colour source pixel.
    struct Base {
        int hue = 0, saturation = 130, luminosity = 60;
        int satMin = 120, lumMin = 0, lumMax = 120;
    };
    auto colourBase = [](const Hsl& c) {
        Base b;
        if (c.saturation > 25) {
            b.hue = c.hue;
            b.saturation = c.saturation;
            b.luminosity = c.luminosity < 62 ? 62 : (c.luminosity + 60 > 220 ? 159 : c.luminosity);
        } else {
            b.hue = 153, b.saturation = 10, b.luminosity = 100;
        }
        b.satMin = b.saturation - 10;
        b.lumMin = b.luminosity - 60;
        b.lumMax = b.luminosity + 60;
        return b;
    };
    const Base single = colourBase(s.Single);

        auto tileAt = [&](int cx, int cy) {
        return view.dataTiles->find(view.geometry.firstRow + cy, view.geometry.firstColumn + cx);
    };
    long long painted = 0;
    // The old picture of the neighbour row is not read: values come from the data tiles only.
    for (int y = kRuler + 1; y < height; ++y) {
        int cy = 0, oy = 0;
        ReferenceTileIndex(y, cy, oy);
        int ny = 0, noy = 0;
        const bool neighbourRow = ReferenceTileIndex(y + dy, ny, noy);
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = kRuler + 1; x < width; ++x) {
            int cx = 0, ox = 0;
            ReferenceTileIndex(x, cx, ox);
            const DataTile* tile = tileAt(cx, cy);
            if (!tile) continue;
            Base b;
            if (s.ReliefColouring == ReliefSingleColour) {
                b = single;
            } else if (s.ReliefColouring == ReliefTrueColour) {
                const size_t i = size_t(y) * size_t(dye->width) + size_t(x);
                if (x >= dye->width || y >= dye->height || !dye->known[i]) continue;
                b = colourBase(dye->colours[i]);
            }
            const long long v = SampleInTile(coding, *tile, ox, oy).value;
            const long long M = tile->maximum, T = tile->threshold;
            if (s.ReliefColouring == ReliefFalseColour) b.hue = FalseColorHue(M, T, v);

            long long n = v;
            int nx = 0, nox = 0;
            if (neighbourRow && ReferenceTileIndex(x + dx, nx, nox))
                if (const DataTile* other = tileAt(nx, ny))
                    n = SampleInTile(coding, *other, nox, noy).value;
            const int shade = ReliefShade(v - n);
            const double k = ReliefContrast(M, T, v);
            double l = b.luminosity;
            if (v > n)
                l = (l - shade) * k;
            else if (v < n)
                l = (l + shade) * k;
            else
                l = l * k;
            // Held within the limits in floating point, so the integer is always defined.
            l = std::clamp(l, double(b.lumMin), double(b.lumMax));
            int lum = int(l);
            if (lum < 1) lum = b.lumMin;
            int sat = b.saturation < 1 ? b.satMin : b.saturation;
            lum = std::clamp(lum, 0, 240);
            sat = std::clamp(sat, 0, 240);
            const Rgb c = HslToRgb(std::clamp(b.hue, 0, 239), sat, lum);
            line[x] = qRgb(c.red, c.green, c.blue);
            ++painted;
        }
    }
    return painted;
}

} // namespace kvtest
