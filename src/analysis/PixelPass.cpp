#include "analysis/PixelPass.h"

#include <QSysInfo>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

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

// The luminosity RgbToHsl gives a colour, by its largest and smallest channel: what a pass
// needs of a colour whose hue and saturation it does not look at. The table holds it for every
// largest (high byte) and smallest channel.
const uint8_t* LuminosityTable() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(256 * 256);
        for (int mx = 0; mx < 256; ++mx)
            for (int mn = 0; mn <= mx; ++mn)
                t[size_t(mx) * 256 + size_t(mn)] = uint8_t(RgbToHsl(mx, mn, mn).luminosity);
        return t;
    }();
    return table.data();
}

inline int LuminosityIn(const uint8_t* table, QRgb c) {
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return table[size_t(std::max(r, std::max(g, b))) * 256 + size_t(std::min(r, std::min(g, b)))];
}

int LuminosityOf(QRgb c) {
    return LuminosityIn(LuminosityTable(), c);
}

// The grey level the filter paints a hidden pixel of each largest (high byte) and smallest
// channel: GreyPaint of its luminosity, in one look-up.
const uint8_t* GreyLevelTable() {
    static const std::vector<uint8_t> table = [] {
        const uint8_t* luminosity = LuminosityTable();
        std::vector<uint8_t> t(256 * 256);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = uint8_t(HslToRgb(0, 0, luminosity[i]).red);
        return t;
    }();
    return table.data();
}

// The grey of each luminosity, as the filter paints a hidden pixel.
const std::array<QRgb, 241>& GreyPaint() {
    static const std::array<QRgb, 241> paint = [] {
        std::array<QRgb, 241> p{};
        for (int l = 0; l <= 240; ++l) {
            const int g = HslToRgb(0, 0, l).red;
            p[size_t(l)] = qRgb(g, g, g);
        }
        return p;
    }();
    return paint;
}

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

// A value condition as the range of values that pass: Below, Above, Equal and Between are one
// range, Not Equal is the range's complement; an unknown state passes nothing.
struct PassRange {
    long long lo = 1, hi = 0; // empty
    bool invert = false;
    bool passes(long long v) const { return (lo <= v && v <= hi) != invert; }
};

PassRange RangeOf(const FilterSettings& s) {
    constexpr long long kLeast = std::numeric_limits<long long>::min();
    constexpr long long kMost = std::numeric_limits<long long>::max();
    const long long t = s.FilterSample;
    PassRange r;
    switch (s.FilterState) {
    case FilterBelow:
        if (t != kLeast) r.lo = kLeast, r.hi = t - 1;
        break;
    case FilterAbove:
        if (t != kMost) r.lo = t + 1, r.hi = kMost;
        break;
    case FilterEqual:
        r.lo = r.hi = t;
        break;
    case FilterNotEqual:
        r.lo = r.hi = t;
        r.invert = true;
        break;
    case FilterBetween:
        r.lo = s.FilterLower, r.hi = s.FilterUpper;
        break;
    default:
        break;
    }
    return r;
}

#ifdef __SSE2__
// A pass range over the values a sample of one width can hold: every value v of the domain
// passes when (v - lo) <= span as unsigned numbers of the width, XOR `invert`. A range that
// holds none of the domain's values has `none` set (then only `invert` decides).
struct LaneRange {
    int lo = 0, span = 0;
    bool none = true, invert = false;
};

LaneRange LaneRangeOf(const PassRange& r, long long least, long long most) {
    LaneRange l;
    l.invert = r.invert;
    const long long lo = std::max(r.lo, least), hi = std::min(r.hi, most);
    if (lo > hi) return l;
    l.none = false;
    l.lo = int(lo);
    l.span = int(hi - lo);
    return l;
}

// Eight 16-bit lanes that pass (0xFFFF) or not (0), by the unsigned test of LaneRange.
inline __m128i PassLanes16(__m128i v, const LaneRange& r) {
    if (r.none) return r.invert ? _mm_set1_epi16(-1) : _mm_setzero_si128();
    const __m128i offset = _mm_sub_epi16(v, _mm_set1_epi16(int16_t(r.lo)));
    // x <= span (unsigned) exactly when x minus span, saturated at 0, is 0.
    const __m128i in = _mm_cmpeq_epi16(
        _mm_subs_epu16(offset, _mm_set1_epi16(int16_t(uint16_t(r.span)))), _mm_setzero_si128());
    return r.invert ? _mm_xor_si128(in, _mm_set1_epi16(-1)) : in;
}

// Sixteen 8-bit lanes, the same way.
inline __m128i PassLanes8(__m128i v, const LaneRange& r) {
    if (r.none) return r.invert ? _mm_set1_epi8(-1) : _mm_setzero_si128();
    const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(int8_t(uint8_t(r.lo))));
    const __m128i in = _mm_cmpeq_epi8(
        _mm_subs_epu8(offset, _mm_set1_epi8(int8_t(uint8_t(r.span)))), _mm_setzero_si128());
    return r.invert ? _mm_xor_si128(in, _mm_set1_epi8(-1)) : in;
}
#endif

// Whether each of `n` samples of one tile line, from sample index `i`, has a value that passes:
// the samples decoded as SampleInTile reads them, the decoding chosen once per run. 8- and
// 16-bit samples are tested eight or sixteen at a time where SSE2 is there; the lanes give the
// same outcome as the one-by-one loop, which does the rest of a span and the other widths.
void PassingSamples(const ColorCodingSet& coding, const DataTile& tile, size_t i, int n,
                    const PassRange& range, uint8_t* pass) {
    const uint8_t* s = tile.samples.data();
    switch (tile.bits) {
    case 8: {
        int k = 0;
#ifdef __SSE2__
        const LaneRange lanes = LaneRangeOf(range, 0, 255);
        const __m128i one = _mm_set1_epi8(1);
        for (; k + 16 <= n; k += 16) {
            const __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + size_t(k)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pass + k),
                             _mm_and_si128(PassLanes8(v, lanes), one));
        }
#endif
        for (; k < n; ++k)
            pass[k] = range.passes(s[i + size_t(k)]);
        return;
    }
    case 16: {
        const long long threshold = tile.threshold;
        const bool noData = coding.noWaterDem;
        const bool low = coding.lowByteFirst;
        int k = 0;
#ifdef __SSE2__
        {
            constexpr long long kLeast = std::numeric_limits<int16_t>::min();
            constexpr long long kMost = std::numeric_limits<int16_t>::max();
            const LaneRange lanes = LaneRangeOf(range, kLeast, kMost);
            // A sample at or below the threshold is no data (fails) or reads as 0.
            const bool noneBelow = threshold < kLeast;
            const __m128i limit = _mm_set1_epi16(int16_t(std::min(threshold, kMost)));
            const __m128i zeroPasses = range.passes(0) ? _mm_set1_epi16(-1) : _mm_setzero_si128();
            const __m128i one = _mm_set1_epi16(1);
            for (; k + 8 <= n; k += 8) {
                __m128i v = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(s + 2 * (i + size_t(k))));
                if (!low) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
                __m128i passes = PassLanes16(v, lanes);
                if (!noneBelow) {
                    const __m128i below = _mm_xor_si128(_mm_cmpgt_epi16(v, limit),
                                                        _mm_set1_epi16(-1));
                    passes = noData ? _mm_andnot_si128(below, passes)
                                    : _mm_or_si128(_mm_andnot_si128(below, passes),
                                                   _mm_and_si128(below, zeroPasses));
                }
                // 0 or 1 in each 16-bit lane, packed to bytes.
                const __m128i bits = _mm_and_si128(passes, one);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(pass + k),
                                 _mm_packus_epi16(bits, bits));
            }
        }
#endif
        for (; k < n; ++k) {
            const uint8_t a = s[2 * (i + size_t(k))], b = s[2 * (i + size_t(k)) + 1];
            long long v = int16_t(low ? uint16_t(a | b << 8) : uint16_t(a << 8 | b));
            if (v <= threshold) {
                if (noData) {
                    pass[k] = 0; // no data at or below the threshold
                    continue;
                }
                v = 0;
            }
            pass[k] = range.passes(v);
        }
        return;
    }
    case 24:
        for (int k = 0; k < n; ++k)
            pass[k] = range.passes(s[3 * (i + size_t(k))]);
        return;
    case 32:
        for (int k = 0; k < n; ++k) {
            const uint8_t* q = s + 4 * (i + size_t(k));
            pass[k] = range.passes(int32_t(uint32_t(q[0]) | uint32_t(q[1]) << 8 |
                                           uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24));
        }
        return;
    default:
        std::fill_n(pass, n, uint8_t(0));
        return;
    }
}

// How many of `n` outcomes `pass` (each 0 or 1) pass; each one's FilterShownPixel or
// FilterHiddenPixel goes to `outcome` when given. Sixteen at a time where SSE2 is there.
int RecordOutcomes(const uint8_t* pass, int n, uint8_t* outcome) {
    static_assert(FilterHiddenPixel - 1 == FilterShownPixel);
    int shown = 0, k = 0;
#ifdef __SSE2__
    const __m128i hidden = _mm_set1_epi8(FilterHiddenPixel), zero = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pass + k));
        if (outcome)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outcome + k), _mm_sub_epi8(hidden, p));
        shown += 16 - __builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(p, zero))));
    }
#endif
    for (; k < n; ++k) {
        shown += pass[k];
        if (outcome) outcome[k] = uint8_t(FilterHiddenPixel - pass[k]);
    }
    return shown;
}

// Paints each of the `n` pixels `px` whose `pass` is `painted` with `paintOf` its largest
// (high byte) and smallest channel; the others keep their colour.
template <typename PaintOf>
void PaintSpan(QRgb* px, const uint8_t* pass, int n, uint8_t painted, const PaintOf& paintOf) {
    int k = 0;
#ifdef __SSE2__
    // Four pixels at a time: their largest and smallest channels side by side, the four paints
    // looked up together and kept where they belong.
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; k + 4 <= n; k += 4) {
        uint32_t four;
        std::memcpy(&four, pass + k, 4);
        const uint32_t want = painted ? four : ~four & 0x01010101u;
        if (!want) continue;
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + k));
        const __m128i r = _mm_and_si128(_mm_srli_epi32(c, 16), low);
        const __m128i g = _mm_and_si128(_mm_srli_epi32(c, 8), low);
        const __m128i b = _mm_and_si128(c, low);
        const __m128i most = _mm_max_epi16(_mm_max_epi16(r, g), b);
        const __m128i least = _mm_min_epi16(_mm_min_epi16(r, g), b);
        alignas(16) uint32_t channels[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(channels),
                        _mm_or_si128(_mm_slli_epi32(most, 8), least));
        // Put together in registers: four stores read back as one would wait for each other.
        const __m128i paint =
            _mm_setr_epi32(int(paintOf(channels[0])), int(paintOf(channels[1])),
                           int(paintOf(channels[2])), int(paintOf(channels[3])));
        // 0xFF in each byte of a pixel to paint: the pass bytes widened to whole pixels.
        const __m128i bytes = _mm_cvtsi32_si128(int(want * 0xFFu));
        const __m128i words = _mm_unpacklo_epi8(bytes, bytes);
        const __m128i mask = _mm_unpacklo_epi16(words, words);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + k),
                         _mm_or_si128(_mm_and_si128(mask, paint), _mm_andnot_si128(mask, c)));
    }
#endif
    for (; k < n; ++k)
        if (pass[k] == painted) {
            const QRgb c = px[k];
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            px[k] = paintOf(size_t(std::max(r, std::max(g, b))) * 256 +
                            size_t(std::min(r, std::min(g, b))));
        }
}

constexpr QRgb kGreyBase = 0xFF000000u, kGreyStep = 0x010101u;

// The filter by the data tiles' values over the pixels x0-x1 of lines y0-y1, a tile span at a
// time: one tile lookup per span, the samples of the span decoded together, and the colour of a
// pixel read only where it is painted (`paint` by luminosity, on the pixels whose outcome is
// `paintShown`). Pixels on the rulers' last line or column, or on no cached tile, are hidden.
FilterCounts MaskFilterRows(QImage& image, const ValueView& view, const PassRange& range,
                            const std::array<QRgb, 241>& paint, bool paintShown, int x0, int x1,
                            int y0, int y1, QImage* outcomes) {
    FilterCounts counts;
    const ColorCodingSet& coding = *view.coding;
    TileWalker tiles(view);
    const uint8_t* luminosity = LuminosityTable();
    // Greying reads the grey level straight from the channels.
    const uint8_t* grey = paintShown ? nullptr : GreyLevelTable();
    uint8_t pass[kTileSide];
    for (int y = y0; y <= y1; ++y) {
        QRgb* line = Line(image, y);
        uint8_t* outcome = outcomes ? outcomes->scanLine(y) : nullptr;
        int cy = 0, oy = 0;
        const bool rowOnGrid = y >= kRuler + 1 && TileIndex(y, cy, oy);
        for (int x = x0; x <= x1;) {
            int n = 1;
            if (!rowOnGrid || x < kRuler + 1) {
                pass[0] = 0;
            } else {
                int cx = 0, ox = 0;
                TileIndex(x, cx, ox);
                n = std::min(kTileSide - ox, x1 - x + 1);
                if (const DataTile* tile = tiles.at(cx, cy))
                    PassingSamples(coding, *tile, size_t(oy) * kTileSide + size_t(ox), n, range,
                                   pass);
                else
                    std::fill_n(pass, n, uint8_t(0));
            }
            const int shown = RecordOutcomes(pass, n, outcome ? outcome + x : nullptr);
            counts.shown += shown;
            // Only the pixels of one outcome are painted; a span of the other is left at once.
            const uint8_t painted = paintShown ? 1 : 0;
            if (shown != (paintShown ? 0 : n)) {
                QRgb* px = line + x;
                if (grey)
                    PaintSpan(px, pass, n, painted, [grey](size_t channels) {
                        return kGreyBase | kGreyStep * grey[channels];
                    });
                else
                    PaintSpan(px, pass, n, painted, [&paint, luminosity](size_t channels) {
                        return paint[size_t(luminosity[channels])];
                    });
            }
            x += n;
        }
    }
    const long long scanned = (x1 >= x0 && y1 >= y0) ? (long long)(x1 - x0 + 1) * (y1 - y0 + 1) : 0;
    counts.hidden = scanned - counts.shown;
    return counts;
}

} // namespace

FilterCounts ApplyFilterPass(QImage& image, const ValueView& view, const FilterSettings& s,
                             const PixelPlugin* plugin, const QRect& area, QImage* outcomes) {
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
    // Values read from the data tiles or the plug-in need of a pixel's colour only its
    // luminosity, for the paint.
    const bool needHsl = kind != ValueKind::Mask && kind != ValueKind::Plugin;
    const bool highlight = s.FilterStyle != kFilterGreyStyle;

    // The paints, one per luminosity.
    const Hsl mark =
        RgbToHsl(s.HighlightColour.red, s.HighlightColour.green, s.HighlightColour.blue);
    const std::array<QRgb, 241>& greyPaint = GreyPaint();
    std::array<QRgb, 241> highlightPaint{};
    if (highlight)
        for (int l = 0; l <= 240; ++l) {
            const Rgb h =
                HslToRgb(mark.hue, mark.saturation, s.OpaqueHighlight ? mark.luminosity : l);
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
    const QRect box = area.isNull() ? image.rect() : area & image.rect();
    const int x0 = std::max(box.left(), kRuler), x1 = std::min(box.right(), width - 1);
    const int y0 = std::max(box.top(), kRuler), y1 = std::min(box.bottom(), height - 1);
    if (outcomes && outcomes->size() != image.size()) outcomes = nullptr;
    if (kind == ValueKind::Mask)
        return MaskFilterRows(image, view, RangeOf(s), highlight ? highlightPaint : greyPaint,
                              highlight, x0, x1, y0, y1, outcomes);
    for (int y = y0; y <= y1; ++y) {
        QRgb* line = Line(image, y);
        uint8_t* outcome = outcomes ? outcomes->scanLine(y) : nullptr;
        int cy = 0, oy = 0;
        const bool rowOnGrid = y >= kRuler + 1 && TileIndex(y, cy, oy);
        for (int x = x0; x <= x1; ++x) {
            const QRgb c = line[x];
            Hsl p;
            if (needHsl)
                p = memo.of(c);
            else
                p.luminosity = LuminosityOf(c);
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
                if (outcome) outcome[x] = FilterShownPixel;
            } else {
                ++counts.hidden;
                if (!highlight) line[x] = greyPaint[l];
                if (outcome) outcome[x] = FilterHiddenPixel;
            }
        }
    }
    return counts;
}

FilterCounts CountFilterOutcomes(const QImage& outcomes, const QRect& area) {
    FilterCounts counts;
    const QRect box = area & outcomes.rect();
    if (outcomes.format() != QImage::Format_Grayscale8 || box.isEmpty()) return counts;
    // Eight outcomes at a time: a shown pixel sets the lowest bit of its byte, a hidden one the
    // next; other bytes are counted one by one.
    constexpr uint64_t kLowBits = 0x0101010101010101ULL;
    auto countable = [](uint64_t w) { return (w & ~(kLowBits * 3)) == 0; };
    auto bytesSet = [](uint64_t bits) { return static_cast<long long>((bits * kLowBits) >> 56); };
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const uint8_t* o = outcomes.constScanLine(y);
        int x = box.left();
        for (; x + 8 <= box.right() + 1; x += 8) {
            uint64_t w;
            std::memcpy(&w, o + x, 8);
            if (countable(w) && (w & (w >> 1) & kLowBits) == 0) {
                counts.shown += bytesSet(w & kLowBits);
                counts.hidden += bytesSet((w >> 1) & kLowBits);
                continue;
            }
            for (int k = 0; k < 8; ++k) {
                counts.shown += o[x + k] == FilterShownPixel;
                counts.hidden += o[x + k] == FilterHiddenPixel;
            }
        }
        for (; x <= box.right(); ++x) {
            counts.shown += o[x] == FilterShownPixel;
            counts.hidden += o[x] == FilterHiddenPixel;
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

namespace {

// Base colour and limits of the single colour, or of one true-colour source pixel.
struct ReliefBase {
    int hue = 0, saturation = 130, luminosity = 60;
    int satMin = 120, lumMin = 0, lumMax = 120;
};

ReliefBase ReliefBaseOf(const Hsl& c) {
    ReliefBase b;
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
}

int ReliefSaturation(const ReliefBase& b) {
    return std::clamp(b.saturation < 1 ? b.satMin : b.saturation, 0, 240);
}

// The luminosity of a pixel of value v whose neighbour has value n, with contrast k.
int ReliefLuminosity(const ReliefBase& b, double k, long long v, long long n) {
    const int shade = ReliefShade(v - n);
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
    return std::clamp(lum, 0, 240);
}

// One image row's data values over columns x0 .. x0 + size - 1: each pixel's value as its
// sample reads it (no data reads 0), whether its tile is cached, and the tile of each span.
struct ValueLine {
    int y = std::numeric_limits<int>::min();
    int x0 = 0;
    int cell0 = 0; // window cell of tiles[0]
    int cy = std::numeric_limits<int>::min(); // window tile row of the line
    std::vector<int32_t> value;
    std::vector<uint8_t> known;
    std::vector<const DataTile*> tiles;
};

// `count` 16-bit samples at p in this machine's byte order into v, those at or below `floor`
// as 0; eight at a time where SSE2 is there.
void DecodeNative16(const uint8_t* p, int32_t floor, int count, int32_t* v) {
    int i = 0;
#ifdef __SSE2__
    const __m128i limit = _mm_set1_epi32(floor);
    for (; i + 8 <= count; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        // Sign-extended to 32 bits: each sample in the high half, shifted down.
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(w, w), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i),
                         _mm_and_si128(lo, _mm_cmpgt_epi32(lo, limit)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i + 4),
                         _mm_and_si128(hi, _mm_cmpgt_epi32(hi, limit)));
    }
#endif
    for (; i < count; ++i) {
        int16_t w;
        std::memcpy(&w, p + 2 * i, 2);
        v[i] = w <= floor ? 0 : w;
    }
}

// `other`, a line decoded before over the same columns, lends its tiles when it lies on the same
// row of tiles.
void DecodeLine(const ValueView& view, int y, int x0, int x1, ValueLine& out,
                const ValueLine& other) {
    const ColorCodingSet& coding = *view.coding;
    const int n = x1 - x0 + 1;
    out.y = y;
    out.x0 = x0;
    out.value.resize(size_t(n));
    out.known.resize(size_t(n));
    out.cell0 = (x0 - kRuler) / kTileSide;
    const int cy = (y - kRuler) / kTileSide, oy = y - kRuler - kTileSide * cy;
    const size_t cells = size_t((x1 - kRuler) / kTileSide - out.cell0 + 1);
    const bool lent = other.cy == cy && other.x0 == x0 && other.tiles.size() == cells;
    if (lent)
        out.tiles = other.tiles;
    else
        out.tiles.assign(cells, nullptr);
    out.cy = cy;
    for (int x = x0; x <= x1;) {
        const int cx = (x - kRuler) / kTileSide, ox = x - kRuler - kTileSide * cx;
        const int end = std::min(x1, kRuler + kTileSide * cx + kTileSide - 1);
        const int count = end - x + 1;
        int32_t* v = out.value.data() + (x - x0);
        uint8_t* k = out.known.data() + (x - x0);
        const DataTile*& tile = out.tiles[size_t(cx - out.cell0)];
        if (!lent)
            tile = view.dataTiles->find(view.geometry.firstRow + cy, view.geometry.firstColumn + cx);
        if (!tile) {
            std::fill(k, k + count, uint8_t(0));
            x = end + 1;
            continue;
        }
        std::fill(k, k + count, uint8_t(1));
        const size_t first = size_t(oy) * kTileSide + size_t(ox);
        const uint8_t* s = tile->samples.data();
        switch (tile->bits) {
        case 8:
            for (int i = 0; i < count; ++i)
                v[i] = s[first + size_t(i)];
            break;
        case 16: {
            const uint8_t* p = s + 2 * first;
            const long long t = tile->threshold;
            // At or below the threshold: no data, read as 0.
            const int32_t floor = int32_t(std::clamp<long long>(t, -32769, 32767));
            // Samples in this machine's byte order are read as they lie.
            if (coding.lowByteFirst == (QSysInfo::ByteOrder == QSysInfo::LittleEndian))
                DecodeNative16(p, floor, count, v);
            else if (coding.lowByteFirst)
                for (int i = 0; i < count; ++i) {
                    const int32_t w = int16_t(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
                    v[i] = w <= floor ? 0 : w;
                }
            else
                for (int i = 0; i < count; ++i) {
                    const int32_t w = int16_t(uint16_t(p[2 * i] << 8 | p[2 * i + 1]));
                    v[i] = w <= floor ? 0 : w;
                }
            break;
        }
        case 24:
            for (int i = 0; i < count; ++i)
                v[i] = s[3 * (first + size_t(i))];
            break;
        case 32:
            for (int i = 0; i < count; ++i) {
                const uint8_t* p = s + 4 * (first + size_t(i));
                v[i] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                               uint32_t(p[3]) << 24);
            }
            break;
        default:
            std::fill(v, v + count, 0);
            break;
        }
        x = end + 1;
    }
}

// The colours by hue and luminosity at the saturation of one base colour, made as they turn up.
class ReliefPalette {
public:
    explicit ReliefPalette(int saturation) : saturation_(saturation), rgb_(240 * 241, 0) {}
    QRgb of(int hue, int luminosity) {
        QRgb& c = rgb_[size_t(hue) * 241 + size_t(luminosity)];
        if (!c) {
            const Rgb r = HslToRgb(hue, saturation_, luminosity);
            c = qRgb(r.red, r.green, r.blue); // never 0: the alpha byte is set
        }
        return c;
    }
    int saturation() const { return saturation_; }

private:
    int saturation_;
    std::vector<QRgb> rgb_; // 0: not made yet
};

// The colours of one data set (a tile's maximum and threshold) under one base colour, made as
// values and differences turn up. Every value that fits 16 bits has a colour row, one per hue
// and contrast class it gives; a row holds the colours of the differences -kNear .. kNear from
// the neighbour, which slopes seldom leave, so most pixels cost two lookups. Other differences
// go through the luminosities per contrast class and difference and then the palette.
class ReliefTable {
public:
    static constexpr int kValueBias = 32768, kValues = 65536; // values that fit 16 bits
    static constexpr int kNear = 64, kRowWidth = 2 * kNear + 1;
    static constexpr int kSpan = 4095; // luminosities held for differences -kSpan .. kSpan
    static constexpr int kDiffs = 2 * kSpan + 1;

    ReliefTable(long long maximum, long long threshold, const ReliefBase& base, bool falseColour)
        : M(maximum), T(threshold), base_(base), falseColour_(falseColour), rowAt_(kValues, 0),
          rowKey_(240 * 3, 0), lum_(3 * size_t(kDiffs), kUnset) {
        const double m = double(M), t = double(T);
        k_[0] = M - T < 80 ? 80.0 / (m - t) : 1.0;
        k_[1] = M > 0 && M < 80 ? 80.0 / m : 1.0;
        k_[2] = -T > 0 && -T < 36 ? 36.0 / -t : 1.0;
        rows_.push_back({}); // row 0 stands for "not made yet"
        near_.assign(kRowWidth, 0);
    }
    const long long M, T;

    // Where each value's colour row lies in near(), by value + kValueBias (0: not made yet):
    // the colour of difference d is near()[at + d]. The pointer stays valid.
    const uint32_t* rowsByValue() const { return rowAt_.data(); }
    // Where the row of value v (-kValueBias <= v < kValues - kValueBias) lies, the row made when
    // new; making one may move near().
    Q_NEVER_INLINE uint32_t row(int32_t v) {
        uint32_t& at = rowAt_[size_t(v + kValueBias)];
        if (!at) at = uint32_t(makeRow(v)) * kRowWidth + kNear;
        return at;
    }
    // The colours of the rows; 0: not made yet.
    QRgb* near() { return near_.data(); }
    // The colour of difference d (any d) in the row at `at`, made and kept when |d| <= kNear.
    Q_NEVER_INLINE QRgb colour(uint32_t at, long long d, ReliefPalette& palette) {
        const Row& row = rows_[at / kRowWidth];
        int lum = 0;
        if (d >= -kSpan && d <= kSpan) {
            uint8_t& l = lum_[size_t(row.contrast) * kDiffs + size_t(d + kSpan)];
            if (l == kUnset) l = uint8_t(ReliefLuminosity(base_, k_[row.contrast], d, 0));
            lum = l;
        } else {
            lum = ReliefLuminosity(base_, k_[row.contrast], d, 0);
        }
        const QRgb c = palette.of(row.hue, lum);
        if (d >= -kNear && d <= kNear) near_[size_t(at) + size_t(d + kNear) - kNear] = c;
        return c;
    }

private:
    static constexpr uint8_t kUnset = 255; // luminosities are 0-240
    struct Row {
        uint8_t hue = 0, contrast = 0;
    };
    // Which of ReliefContrast's three factors value v takes.
    int contrastClass(long long v) const {
        if (T >= 0 && M - T > 0) {
            const double x = 80.0 - (double(v) - double(T)) * 80.0 / (double(M) - double(T));
            if (x <= -1.0) return 0;
        }
        return v > 0 ? 1 : 2;
    }
    uint16_t makeRow(int32_t v) {
        const int hue = falseColour_ ? std::clamp(FalseColorHue(M, T, v), 0, 239)
                                     : std::clamp(base_.hue, 0, 239);
        const int contrast = contrastClass(v);
        uint16_t& r = rowKey_[size_t(hue) * 3 + size_t(contrast)];
        if (!r) {
            r = uint16_t(rows_.size());
            rows_.push_back({uint8_t(hue), uint8_t(contrast)});
            near_.resize(rows_.size() * kRowWidth, 0);
        }
        return r;
    }
    ReliefBase base_;
    bool falseColour_;
    std::vector<uint32_t> rowAt_;  // by value + kValueBias
    std::vector<uint16_t> rowKey_; // by hue and contrast class
    std::vector<Row> rows_;
    std::vector<QRgb> near_;
    std::vector<uint8_t> lum_; // by contrast class and difference + kSpan
    double k_[3];
};

// One tile span of false or single colour: `count` pixels of values v (each fitting 16 bits)
// whose neighbours have values nv where nk is set (else they count as level), into out. With
// kAllKnown every neighbour is known and nk is not read.
template <bool kAllKnown>
void PaintReliefSpan(ReliefTable& table, ReliefPalette& palette, const int32_t* v,
                     const int32_t* nv, const uint8_t* nk, int count, QRgb* out) {
    const uint32_t* rowAt = table.rowsByValue() + ReliefTable::kValueBias;
    const QRgb* near = table.near();
    // Unrolled, the lookups of neighbouring pixels overlap.
#pragma GCC unroll 4
    for (int i = 0; i < count; ++i) {
        const int32_t value = v[i];
        const long long d = kAllKnown || nk[i] ? (long long)value - nv[i] : 0;
        uint32_t at = rowAt[value];
        if (Q_UNLIKELY(!at)) {
            at = table.row(value);
            near = table.near();
        }
        QRgb c = 0;
        if (Q_LIKELY(d >= -ReliefTable::kNear && d <= ReliefTable::kNear))
            c = near[ptrdiff_t(at) + ptrdiff_t(d)];
        out[i] = Q_LIKELY(c) ? c : table.colour(at, d, palette);
    }
}

} // namespace

constexpr size_t kKeptDataSets = 64;

// The tables of the passes with one base colour: per data set, and the palette.
struct ReliefMemo::Tables {
    Tables(const ReliefBase& b, bool falseColour, int saturation)
        : base(b), falseColour(falseColour), palette(saturation) {}
    ReliefBase base;
    bool falseColour;
    ReliefPalette palette;
    std::vector<std::unique_ptr<ReliefTable>> sets;
    bool fits(const ReliefBase& b, bool falseCol, int sat) const {
        return falseCol == falseColour && sat == palette.saturation() && b.hue == base.hue &&
               b.saturation == base.saturation && b.luminosity == base.luminosity &&
               b.satMin == base.satMin && b.lumMin == base.lumMin && b.lumMax == base.lumMax;
    }
};

ReliefMemo::ReliefMemo() = default;
ReliefMemo::~ReliefMemo() = default;
void ReliefMemo::clear() {
    tables.reset();
}

long long DrawReliefPass(QImage& image, const ValueView& view, const ReliefSettings& s,
                         const DyeColours* dye, const QRect& area, ReliefMemo* memo) {
    if (image.isNull() || !view.coding || !view.dataTiles) return 0;
    if (s.ReliefColouring == ReliefTrueColour && !dye) return 0;
    MakeRgb32(image);
    const int width = image.width(), height = image.height();
    int dx = 0, dy = 0;
    SunNeighbour(s.SunPosition, dx, dy);
    const QRect box = area.isNull() ? image.rect() : area & image.rect();
    const int x0 = std::max(box.left(), kRuler + 1), x1 = std::min(box.right(), width - 1);
    const int y0 = std::max(box.top(), kRuler + 1), y1 = std::min(box.bottom(), height - 1);
    if (x0 > x1 || y0 > y1) return 0;

    const bool falseColour = s.ReliefColouring == ReliefFalseColour;
    const bool trueColour = s.ReliefColouring == ReliefTrueColour;
    // One base for the whole pass (false or single colour); true colour has one per pixel.
    const ReliefBase fixed = s.ReliefColouring == ReliefSingleColour ? ReliefBaseOf(s.Single)
                                                                     : ReliefBase{};
    const int fixedSat = ReliefSaturation(fixed);
    // This pass's tables: the memo's when they are those of this base colour.
    std::unique_ptr<ReliefMemo::Tables> own;
    ReliefMemo::Tables* kept = nullptr;
    if (memo) {
        if (!memo->tables || !memo->tables->fits(fixed, falseColour, fixedSat))
            memo->tables = std::make_unique<ReliefMemo::Tables>(fixed, falseColour, fixedSat);
        kept = memo->tables.get();
    } else {
        own = std::make_unique<ReliefMemo::Tables>(fixed, falseColour, fixedSat);
        kept = own.get();
    }
    std::vector<std::unique_ptr<ReliefTable>>& tables = kept->sets;
    // A memo that met many data sets starts afresh rather than grow without end.
    if (tables.size() > kKeptDataSets) tables.clear();
    const DataTile* lastTile = nullptr;
    ReliefTable* lastTable = nullptr;
    auto tableOf = [&](const DataTile& t) -> ReliefTable& {
        if (&t == lastTile && lastTable->M == t.maximum && lastTable->T == t.threshold)
            return *lastTable;
        lastTile = &t;
        for (auto& r : tables)
            if (r->M == t.maximum && r->T == t.threshold) return *(lastTable = r.get());
        tables.push_back(std::make_unique<ReliefTable>(t.maximum, t.threshold, fixed, falseColour));
        return *(lastTable = tables.back().get());
    };
    RgbMemo paint;

    // Lines of values, each decoded once: the pixel's row and its neighbour's row.
    ValueLine lines[2];
    const int lx0 = std::max(x0 - 1, kRuler), lx1 = x1 + 1;
    auto lineAt = [&](int y, int keep) -> const ValueLine& {
        for (ValueLine& l : lines)
            if (l.y == y) return l;
        ValueLine& free = lines[0].y == keep ? lines[1] : lines[0];
        DecodeLine(view, y, lx0, lx1, free, &free == &lines[0] ? lines[1] : lines[0]);
        return free;
    };

    long long painted = 0;
    for (int y = y0; y <= y1; ++y) {
        const ValueLine& here = lineAt(y, y + dy);
        const ValueLine& next = dy ? lineAt(y + dy, y) : here;
        QRgb* line = Line(image, y);
        const int32_t* nv = next.value.data() - next.x0 + dx;
        const uint8_t* nk = next.known.data() - next.x0 + dx;
        const int32_t* hv = here.value.data() - here.x0;
        for (int x = x0; x <= x1;) {
            const int cx = (x - kRuler) / kTileSide;
            const int end = std::min(x1, kRuler + kTileSide * cx + kTileSide - 1);
            const DataTile* tile = here.tiles[size_t(cx - here.cell0)];
            if (!tile) {
                x = end + 1;
                continue;
            }
            // False and single colour from the tables where the tile's values fit them.
            if (!trueColour && tile->bits != 32) {
                const int count = end - x + 1;
                if (std::memchr(nk + x, 0, size_t(count)))
                    PaintReliefSpan<false>(tableOf(*tile), kept->palette, hv + x, nv + x, nk + x,
                                           count, line + x);
                else
                    PaintReliefSpan<true>(tableOf(*tile), kept->palette, hv + x, nv + x, nk + x,
                                          count, line + x);
                painted += end - x + 1;
                x = end + 1;
                continue;
            }
            // The general way, a pixel at a time: true colour, and values beyond 16 bits.
            for (; x <= end; ++x) {
                const int32_t v = hv[x];
                const int32_t n = nk[x] ? nv[x] : v;
                ReliefBase b = fixed;
                if (trueColour) {
                    const size_t i = size_t(y) * size_t(dye->width) + size_t(x);
                    if (x >= dye->width || y >= dye->height || !dye->known[i]) continue;
                    b = ReliefBaseOf(dye->colours[i]);
                }
                const long long M = tile->maximum, T = tile->threshold;
                if (falseColour) b.hue = FalseColorHue(M, T, v);
                const int lum = ReliefLuminosity(b, ReliefContrast(M, T, v), v, n);
                line[x] = paint.of(std::clamp(b.hue, 0, 239), ReliefSaturation(b), lum);
                ++painted;
            }
        }
    }
    return painted;
}

} // namespace kv
