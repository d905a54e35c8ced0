#include "analysis/PixelPass.h"
#include "analysis/PassImage.h"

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

using passimage::Line;
using passimage::MakeRgb32;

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
    const __m128i in = _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(int8_t(uint8_t(r.span)))),
                                      _mm_setzero_si128());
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
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + size_t(k)));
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
                __m128i v =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * (i + size_t(k))));
                if (!low) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
                __m128i passes = PassLanes16(v, lanes);
                if (!noneBelow) {
                    const __m128i below =
                        _mm_xor_si128(_mm_cmpgt_epi16(v, limit), _mm_set1_epi16(-1));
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
        const __m128i paint = _mm_setr_epi32(int(paintOf(channels[0])), int(paintOf(channels[1])),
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

} // namespace kv
