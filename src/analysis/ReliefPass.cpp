// The shaded relief pass: each pixel's luminosity from its value and its neighbour's towards the
// sun, in false colour, one colour or the picture's own colours.
#include "analysis/PassImage.h"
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

using passimage::Line;
using passimage::MakeRgb32;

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

} // namespace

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
    int cell0 = 0;                            // window cell of tiles[0]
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
            tile =
                view.dataTiles->find(view.geometry.firstRow + cy, view.geometry.firstColumn + cx);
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
    const ReliefBase fixed =
        s.ReliefColouring == ReliefSingleColour ? ReliefBaseOf(s.Single) : ReliefBase{};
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
