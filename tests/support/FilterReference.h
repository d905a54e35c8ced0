// The image filter by data-tile values worked out the plain way, one pixel at a time: the
// sample under the window point, the condition as written, the pixel's colour converted to
// hue, saturation and luminosity and the paint converted back. The tests hold the window's
// filter pass to it, pixel for pixel and count for count.
#pragma once

#include "analysis/PixelPass.h"

#include <algorithm>

namespace kvtest {
using namespace kv;

inline bool ReferenceFilterPasses(const FilterSettings& s, long long v) {
    switch (s.FilterState) {
    case FilterBelow:
        return v < s.FilterSample;
    case FilterAbove:
        return v > s.FilterSample;
    case FilterEqual:
        return v == s.FilterSample;
    case FilterNotEqual:
        return v != s.FilterSample;
    case FilterBetween:
        return s.FilterLower <= v && v <= s.FilterUpper;
    default:
        return false;
    }
}

// Every pixel (x, y), x >= 15 and y >= 15, inside `area` (null: the whole image); `outcomes` as
// ApplyFilterPass fills it.
inline FilterCounts PerPixelValueFilterPass(QImage& image, const ValueView& view,
                                            const FilterSettings& s, const QRect& area = QRect(),
                                            QImage* outcomes = nullptr) {
    FilterCounts counts;
    const QRect box = area.isNull() ? image.rect() : area & image.rect();
    const Hsl mark =
        RgbToHsl(s.HighlightColour.red, s.HighlightColour.green, s.HighlightColour.blue);
    for (int y = std::max(box.top(), kRuler); y <= box.bottom(); ++y)
        for (int x = std::max(box.left(), kRuler); x <= box.right(); ++x) {
            const SampleResult r = SampleAt(view, x, y);
            const bool pass = r.status == 0 && ReferenceFilterPasses(s, r.value);
            const QRgb c = image.pixel(x, y);
            const int l = RgbToHsl(qRed(c), qGreen(c), qBlue(c)).luminosity;
            if (pass) {
                ++counts.shown;
                if (s.FilterStyle != kFilterGreyStyle) {
                    const Rgb h = HslToRgb(mark.hue, mark.saturation,
                                           s.OpaqueHighlight ? mark.luminosity : l);
                    image.setPixel(x, y, qRgb(h.red, h.green, h.blue));
                }
            } else {
                ++counts.hidden;
                if (s.FilterStyle == kFilterGreyStyle) {
                    const int g = HslToRgb(0, 0, l).red;
                    image.setPixel(x, y, qRgb(g, g, g));
                }
            }
            if (outcomes)
                outcomes->scanLine(y)[x] = pass ? FilterShownPixel : FilterHiddenPixel;
        }
    return counts;
}

} // namespace kvtest
