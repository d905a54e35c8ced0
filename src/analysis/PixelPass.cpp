#include "analysis/PixelPass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace kv {
namespace {

// The back buffer is 32-bit; anything else is converted once (tests may hand other formats).
QRgb* Line(QImage& image, int y) {
    return reinterpret_cast<QRgb*>(image.scanLine(y));
}

void MakeRgb32(QImage& image) {
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_RGB32);
}

// Neighbouring pixels mostly share a colour: remember the last conversion.
struct HslMemo {
    QRgb last = 0xFFFFFFFF;
    Hsl hsl;
    bool valid = false;
    const Hsl& of(QRgb c) {
        c |= 0xFF000000;
        if (!valid || c != last) {
            hsl = RgbToHsl(qRed(c), qGreen(c), qBlue(c));
            last = c;
            valid = true;
        }
        return hsl;
    }
};

struct RgbMemo {
    int key = -1;
    QRgb rgb = 0;
    QRgb of(int hue, int saturation, int luminosity) {
        const int k = (hue * 241 + saturation) * 241 + luminosity;
        if (k != key) {
            const Rgb c = HslToRgb(hue, saturation, luminosity);
            rgb = qRgb(c.red, c.green, c.blue);
            key = k;
        }
        return rgb;
    }
};

// The data tile under one run of 60 window pixels, looked up once per run.
class TileWalker {
public:
    explicit TileWalker(const ValueView& v) : view_(v) {}
    // The tile at window column index cx of tile row index cy (both from 0), or null.
    const DataTile* at(int cx, int cy) {
        if (cx != cx_ || cy != cy_) {
            cx_ = cx, cy_ = cy;
            tile_ = view_.dataTiles ? view_.dataTiles->find(view_.geometry.firstRow + cy,
                                                            view_.geometry.firstColumn + cx)
                                    : nullptr;
        }
        return tile_;
    }

private:
    const ValueView& view_;
    int cx_ = -1, cy_ = -1;
    const DataTile* tile_ = nullptr;
};

// A window coordinate's tile index and offset (from the first tile drawn at 15).
inline bool TileIndex(int p, int& index, int& offset) {
    if (p < kRuler) return false;
    index = (p - kRuler) / kTileSide;
    offset = p - kRuler - kTileSide * index;
    return true;
}

enum class ValueKind { Hue, Plugin, Import, Mask, Breakpoint };

} // namespace

FilterCounts ApplyFilterPass(QImage& image, const ValueView& view, const FilterSettings& s,
                             const PixelPlugin* plugin, const QRect& area) {
    FilterCounts counts;
    if (image.isNull() || !view.coding) return counts;
    MakeRgb32(image);
    const ColorCodingSet& coding = *view.coding;
    const int width = image.width(), height = image.height();
    const bool hasPlugin = plugin && plugin != &NoPixelPlugin();

    ValueKind kind = ValueKind::Breakpoint;
    if (hasPlugin)
        kind = ValueKind::Plugin;
    else if (s.FilterByHue)
        kind = ValueKind::Hue;
    else if (coding.import)
        kind = ValueKind::Import;
    else if (coding.mask)
        kind = ValueKind::Mask;
    // The luminosity band and the near-grey rule apply to hues and breakpoint percentages only.
    const bool colourRules = kind == ValueKind::Hue || kind == ValueKind::Breakpoint;
    const bool highlight = s.FilterStyle != kFilterGreyStyle;

    // The paints, one per luminosity.
    const Hsl mark =
        RgbToHsl(s.HighlightColour.red, s.HighlightColour.green, s.HighlightColour.blue);
    std::array<QRgb, 241> greyPaint{}, highlightPaint{};
    for (int l = 0; l <= 240; ++l) {
        const int g = HslToRgb(0, 0, l).red;
        greyPaint[size_t(l)] = qRgb(g, g, g);
        const Rgb h = HslToRgb(mark.hue, mark.saturation, s.OpaqueHighlight ? mark.luminosity : l);
        highlightPaint[size_t(l)] = qRgb(h.red, h.green, h.blue);
    }

    // Per-pass tables: breakpoint percentages by hue, IMPO values by (hue, luminosity).
    std::array<long long, 240> percent{};
    std::array<uint8_t, 240> percentKnown{};
    if (kind == ValueKind::Breakpoint)
        for (int h = 0; h < 240; ++h) {
            if (!BreakpointHolds(coding, h)) continue;
            percent[size_t(h)] = BreakpointPercent(coding, h);
            percentKnown[size_t(h)] = percent[size_t(h)] != kEqualHues;
        }
    std::vector<long long> importValue;
    std::vector<uint8_t> importState; // 0 not looked up, 1 a value, 2 none
    if (kind == ValueKind::Import) {
        importValue.assign(240 * 241, 0);
        importState.assign(240 * 241, 0);
    }

    HslMemo memo;
    TileWalker tiles(view);
    const long long t = s.FilterSample;
    // The pixels looked at: the client beyond the rulers, within `area` when one is given.
    const QRect scan = area.isEmpty() ? QRect(kRuler, kRuler, width - kRuler, height - kRuler)
                                      : area.intersected(QRect(kRuler, kRuler, width - kRuler,
                                                               height - kRuler));
    for (int y = scan.top(); y <= scan.bottom(); ++y) {
        QRgb* line = Line(image, y);
        int cy = 0, oy = 0;
        const bool rowOnGrid = y >= kRuler + 1 && TileIndex(y, cy, oy);
        for (int x = scan.left(); x <= scan.right(); ++x) {
            const QRgb c = line[x];
            const Hsl& p = memo.of(c);
            long long v = 0;
            bool hasValue = true;
            switch (kind) {
            case ValueKind::Hue:
                v = p.hue;
                break;
            case ValueKind::Plugin: {
                const auto got = plugin->value(Rgb{qRed(c), qGreen(c), qBlue(c)});
                hasValue = got.has_value();
                v = got.value_or(0);
                break;
            }
            case ValueKind::Import: {
                const size_t k = size_t(std::clamp(p.hue, 0, 239)) * 241 +
                                 size_t(std::clamp(p.luminosity, 0, 240));
                if (importState[k] == 0) {
                    const ImportResult r = ImportValueOf(coding, *view.list, p.hue, p.luminosity);
                    importState[k] = r.status == 0 ? 1 : 2;
                    importValue[k] = r.value;
                }
                hasValue = importState[k] == 1;
                v = importValue[k];
                break;
            }
            case ValueKind::Mask: {
                int cx = 0, ox = 0;
                hasValue = false;
                if (rowOnGrid && x >= kRuler + 1 && TileIndex(x, cx, ox))
                    if (const DataTile* tile = tiles.at(cx, cy)) {
                        const SampleResult r = SampleInTile(coding, *tile, ox, oy);
                        hasValue = r.status == 0;
                        v = r.value;
                    }
                break;
            }
            case ValueKind::Breakpoint:
                if (p.saturation < 50 || p.luminosity > 200 || p.hue < 0 || p.hue > 239 ||
                    !percentKnown[size_t(p.hue)])
                    hasValue = false;
                else
                    v = percent[size_t(p.hue)];
                break;
            }

            bool pass = false;
            if (!hasValue) {
                pass = false;
            } else if (colourRules && s.LuminosityFilterOn) {
                pass = s.LuminosityLow <= p.luminosity && p.luminosity <= s.LuminosityHigh;
            } else if (colourRules && p.saturation < 4) {
                pass = false;
            } else {
                switch (s.FilterState) {
                case FilterBelow:
                    pass = v < t;
                    break;
                case FilterAbove:
                    pass = v > t;
                    break;
                case FilterEqual:
                    pass = v == t;
                    break;
                case FilterNotEqual:
                    pass = v != t;
                    break;
                case FilterBetween:
                    pass = s.FilterLower <= v && v <= s.FilterUpper;
                    break;
                default:
                    pass = false;
                    break;
                }
            }
            const size_t l = size_t(std::clamp(p.luminosity, 0, 240));
            if (pass) {
                ++counts.shown;
                if (highlight) line[x] = highlightPaint[l];
            } else {
                ++counts.hidden;
                if (!highlight) line[x] = greyPaint[l];
            }
        }
    }
    return counts;
}

void SunNeighbour(int sun, int& dx, int& dy) {
    static constexpr int kOffsets[8][2] = {{1, 1},   {0, 1},  {-1, 1}, {-1, 0},
                                           {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    dx = dy = 0;
    if (sun < kSunNorthWest || sun > kSunWest) return;
    dx = kOffsets[sun - kSunNorthWest][0];
    dy = kOffsets[sun - kSunNorthWest][1];
}

double ReliefContrast(long long maximum, long long threshold, long long value) {
    const double m = double(maximum), t = double(threshold), v = double(value);
    if (threshold >= 0 && maximum - threshold > 0) {
        const double x = 80.0 - (v - t) * 80.0 / (m - t);
        if (x <= -1.0) return maximum - threshold < 80 ? 80.0 / (m - t) : 1.0;
    }
    if (value > 0) return maximum > 0 && maximum < 80 ? 80.0 / m : 1.0;
    return -threshold > 0 && -threshold < 36 ? 36.0 / -t : 1.0;
}

int ReliefShade(long long difference) {
    static const std::array<int, 4096> table = [] {
        std::array<int, 4096> a{};
        for (size_t d = 0; d < a.size(); ++d)
            a[d] = int(25.0 * std::pow(double(d) / 25.0, 0.5263157894736842));
        return a;
    }();
    if (difference < 0) difference = -difference;
    if (difference < static_cast<long long>(table.size())) return table[size_t(difference)];
    return int(std::min(25.0 * std::pow(double(difference) / 25.0, 0.5263157894736842), 1e9));
}

long long DrawReliefPass(QImage& image, const ValueView& view, const ReliefSettings& s,
                         const DyeColours* dye) {
    if (image.isNull() || !view.coding || !view.dataTiles) return 0;
    if (s.ReliefColouring == ReliefTrueColour && !dye) return 0;
    MakeRgb32(image);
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

    RgbMemo paint;
    TileWalker tiles(view), neighbours(view);
    long long painted = 0;
    // The old picture of the neighbour row is not read: values come from the data tiles only.
    for (int y = kRuler + 1; y < height; ++y) {
        int cy = 0, oy = 0;
        TileIndex(y, cy, oy);
        int ny = 0, noy = 0;
        const bool neighbourRow = TileIndex(y + dy, ny, noy);
        QRgb* line = Line(image, y);
        for (int x = kRuler + 1; x < width; ++x) {
            int cx = 0, ox = 0;
            TileIndex(x, cx, ox);
            const DataTile* tile = tiles.at(cx, cy);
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
            if (neighbourRow && TileIndex(x + dx, nx, nox))
                if (const DataTile* other = neighbours.at(nx, ny))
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
            line[x] = paint.of(std::clamp(b.hue, 0, 239), sat, lum);
            ++painted;
        }
    }
    return painted;
}

} // namespace kv
