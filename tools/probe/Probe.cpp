/*
 * Answers probe queries, each a latitude/longitude or a layer pixel, with what the map's pixel
 * study reads there: the tile row and column, the pixel inside the tile, the position line, the
 * colour, and a value or the reason there is none. Probe first locates every query, then groups
 * the located ones by layer, row and column so each tile is loaded once through MapTiles::load.
 * Study reads from whichever tile is loaded at the time, so the load must come before it.
 * ParseProbeInput turns input text into queries, and ProbeText and ProbeJson render each result.
 * LayerGeoTransform gives a layer's pixel-to-degree affine transform.
 */
#include "Probe.h"

#include "geo/LatLong.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QByteArray>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace kv {

// Fixed English words for the JSON "reason" member, whatever the language; ReasonText below gives
// the translated sentence for the text output.
const char* ReasonWord(ProbeReason r) {
    switch (r) {
    case ProbeReason::None:
        return "";
    case ProbeReason::NoReference:
        return "no latitude/longitude";
    case ProbeReason::Outside:
        return "outside";
    case ProbeReason::NoData:
        return "no data";
    case ProbeReason::NoCoding:
        return "no colour coding";
    case ProbeReason::LayerNoData:
        return "layer carries no data";
    case ProbeReason::OutOfCoding:
        return "out of color coding set";
    case ProbeReason::EqualHues:
        return "equal hues";
    case ProbeReason::Impossible:
        return "impossible position";
    }
    return "";
}

QString ReasonText(ProbeReason r) {
    switch (r) {
    case ProbeReason::None:
        return {};
    case ProbeReason::NoReference:
        return Tx("Do not have Latitude/Longitude for current map", "当前地图没有经纬度");
    case ProbeReason::Outside:
        return Tx("outside the map", "在地图之外");
    case ProbeReason::NoData:
        return Tx("no data", "无数据");
    case ProbeReason::NoCoding:
        return Tx("the map has no colour coding", "地图没有色彩编码");
    case ProbeReason::LayerNoData:
        return Tx("the layer carries no pixel data", "该层没有像素数据");
    case ProbeReason::OutOfCoding:
        return OutOfCodingText();
    case ProbeReason::EqualHues:
        return Tx("no value (equal breakpoint hues)", "无数值 (断点色调相同)");
    case ProbeReason::Impossible:
        return Tx("no place on the earth: latitudes run from -90 to 90 degrees, longitudes from "
                  "-180 to 180",
                  "不是地球上的位置: 纬度在 -90 到 90 度之间, 经度在 -180 到 180 度之间");
    }
    return {};
}

// The bounds are inclusive, so a latitude of exactly ±90 or a longitude of ±180 is accepted; NaN
// and infinities fail the isfinite tests first.
bool PossiblePosition(double lat, double lon) {
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90.0 &&
           std::fabs(lon) <= 180.0;
}

const char* InterpretationWord(Interpretation i) {
    switch (i) {
    case Interpretation::None:
        return "";
    case Interpretation::Data:
        return "data";
    case Interpretation::List:
        return "list";
    case Interpretation::Breakpoint:
        return "breakpoint";
    }
    return "";
}

namespace {

QString InterpretationText(Interpretation i) {
    switch (i) {
    case Interpretation::None:
        return {};
    case Interpretation::Data:
        return Tx("data", "数据");
    case Interpretation::List:
        return Tx("list", "色表");
    case Interpretation::Breakpoint:
        return Tx("breakpoint", "断点");
    }
    return {};
}

// Rounds toward minus infinity for a positive b, where C++ division rounds toward zero:
// FloorDiv(-1, 256) = -((1 + 255) / 256) = -1, while -1 / 256 is 0.
long long FloorDiv(long long a, long long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The layer pixel of a query, and its tile.
void Locate(const GeoReference& ref, ProbeResult& r) {
    const ProbeQuery& q = r.query;
    // An impossible position still sets hasPosition, so the result echoes the asked
    // latitude/longitude even though nothing is located.
    if (q.byPosition) {
        if (!PossiblePosition(q.lat, q.lon)) {
            r.reason = ProbeReason::Impossible;
            r.hasPosition = true; // the answer repeats what was asked
            r.lat = q.lat;
            r.lon = q.lon;
            return;
        }
        if (!ref.kind || !ref.hasLayer) {
            r.reason = ProbeReason::NoReference;
            return;
        }
        // The layer of a by-position query comes from the reference, not from the query.
        r.layer = int(ref.v(1, 0));
        // A positive result from PositionToLayerPixel means the point maps off the map (Outside);
        // a negative one means the reference could not place it (NoReference).
        if (const int placed = PositionToLayerPixel(ref, q.lat, q.lon, r.x, r.y); placed != 0) {
            r.reason = placed > 0 ? ProbeReason::Outside : ProbeReason::NoReference;
            return;
        }
    } else {
        r.layer = q.layer;
        r.x = q.x;
        r.y = q.y;
    }
    // Rows and columns count from 1, and tileX and tileY lie in 0..kTileSide-1, also for negative
    // pixels: x = -1 gives column FloorDiv(-1, kTileSide) + 1 = 0 and tileX = -1 + kTileSide =
    // kTileSide - 1.
    r.located = true;
    r.row = int(FloorDiv(r.y, kTileSide)) + 1;
    r.column = int(FloorDiv(r.x, kTileSide)) + 1;
    r.tileX = int(r.x - (r.column - 1) * kTileSide);
    r.tileY = int(r.y - (r.row - 1) * kTileSide);
}

// What the readout says of a layer pixel's place: its position line and latitude/longitude.
struct PixelPlace {
    bool converted = false; // the pixel has a latitude
    QString line;
    bool hasLongitude = false;
    double lat = 0, lon = 0;
};

// Yields an unconverted place when the conversion fails or gives no latitude. Degrees come from
// the total seconds divided by 3600, and only when a longitude is set too. The line is formatted
// with the global language flag.
PixelPlace PlaceOf(const GeoReference& ref, int layer, long long x, long long y) {
    PixelPlace p;
    GeoPosition pos;
    LayerPixelToGeo(ref, layer, x, y, pos);
    if (pos.status != GeoConverted || !pos.latitude.set) return p;
    p.converted = true;
    char line[256];
    const int n = FormatPositionLine(pos, G().LanguageFlag == 1, line, sizeof line);
    p.line = QString::fromUtf8(line, n);
    p.hasLongitude = pos.longitude.set;
    if (p.hasLongitude) {
        p.lat = pos.latitude.totalSeconds() / 3600.0;
        p.lon = pos.longitude.totalSeconds() / 3600.0;
    }
    return p;
}

// A by-position query always echoes the asked latitude/longitude, even where the pixel cannot be
// converted. A pixel query takes the converted position only when both latitude and longitude
// exist.
void Position(const PixelPlace& place, ProbeResult& r) {
    if (r.query.byPosition) {
        r.hasPosition = true;
        r.lat = r.query.lat;
        r.lon = r.query.lon;
    }
    if (!place.converted) return;
    r.position = place.line;
    if (!r.query.byPosition && place.hasLongitude) {
        r.hasPosition = true;
        r.lat = place.lat;
        r.lon = place.lon;
    }
}

// The pixel study's readout at a located pixel whose tile is loaded.
void Study(const MapTiles& map, ProbeResult& r) {
    const ColorCodingSet& coding = map.coding();
    r.unit = coding.field(DataUnit);
    Rgb c;
    r.hasColour = map.pixel(r.layer, r.row, r.column, r.tileX, r.tileY, c);
    const ValueView view = map.valueView();
    // A pixel counts as on the map when it has a colour or its tile has a data tile; only when
    // both are missing is it Outside.
    const bool dataTile = view.dataTiles->find(r.row, r.column) != nullptr;
    if (!r.hasColour && !dataTile) {
        r.reason = ProbeReason::Outside;
        return;
    }
    if (r.hasColour) {
        r.rgb = c;
        r.hsl = RgbToHsl(c.red, c.green, c.blue);
    }
    if (!coding.hasCoding()) {
        r.reason = ProbeReason::NoCoding;
        return;
    }
    if (!LayerCarriesData(coding, r.layer)) {
        r.reason = ProbeReason::LayerNoData;
        return;
    }
    auto take = [&](long long value) {
        r.hasValue = true;
        r.value = value;
        r.text = ValueText(coding, value);
    };
    // Mask maps take their value from the data tile, so a missing colour does not matter here.
    if (IsMaskMap(coding)) {
        r.interpretation = Interpretation::Data;
        const SampleResult s = SampleAt(view, r.row, r.column, r.tileX, r.tileY);
        if (!dataTile)
            r.reason = ProbeReason::Outside;
        else if (s.status < 0)
            r.reason = ProbeReason::NoData; // the study itself shows 0 here
        else
            take(s.value);
        return;
    }
    if (!r.hasColour) {
        r.reason = ProbeReason::Outside;
        return;
    }
    if (IsImportMap(coding)) {
        r.interpretation = Interpretation::List;
        const ImportResult v = ImportValueOf(coding, map.importList(), r.hsl.hue, r.hsl.luminosity);
        if (v.status < 0)
            r.reason = ProbeReason::OutOfCoding;
        else
            take(v.value);
        return;
    }
    r.interpretation = Interpretation::Breakpoint;
    // A breakpoint value needs saturation of at least 50, luminosity of at most 200 and a hue the
    // coding holds; a grey or very light pixel is out of the coding.
    if (r.hsl.saturation < 50 || r.hsl.luminosity > 200 || !BreakpointHolds(coding, r.hsl.hue)) {
        r.reason = ProbeReason::OutOfCoding;
        return;
    }
    const long long percent = BreakpointPercent(coding, r.hsl.hue);
    // kEqualHues is a sentinel from BreakpointPercent, not a percentage, so it becomes a reason
    // instead of a value.
    if (percent == kEqualHues)
        r.reason = ProbeReason::EqualHues;
    else
        take(percent);
}

} // namespace

// Works only for reference kinds 'W' and 'C'. t[0] and t[3] are the longitude and latitude of the
// outer corner of pixel X, Y, that is X - 0.5 and Y - 0.5. t[1] is the degrees per pixel eastward
// and t[5] is negative because latitude falls as Y grows. t[2] and t[4] are zero (no rotation).
bool LayerGeoTransform(const GeoReference& ref, long long X, long long Y, double t[6]) {
    if (ref.kind != 'W' && ref.kind != 'C') return false;
    // PositionToLayerPixel rounds fx = X0 + (lon x 3600 - la) x kx to the nearest pixel, so
    // pixel p covers fx from p - 0.5 to p + 0.5; likewise fy.
    const double la = double(ReferenceSeconds(ref, 1)), lb = double(ReferenceSeconds(ref, 3));
    const double pa = double(ReferenceSeconds(ref, 0)), pb = double(ReferenceSeconds(ref, 2));
    const double dX = double(ref.v(1, 12) - ref.v(0, 12));
    const double dY = double(ref.v(1, 13) - ref.v(0, 13));
    // Coinciding reference points on either axis would divide by zero in kx or ky, so there is no
    // transform then.
    if (la == lb || pa == pb || dX == 0 || dY == 0) return false;
    const double kx = dX / std::fabs(la - lb), ky = dY / std::fabs(pa - pb);
    t[0] = (la + (double(X) - 0.5 - double(ref.v(0, 12))) / kx) / 3600.0;
    t[1] = 1.0 / (kx * 3600.0);
    t[2] = 0.0;
    t[3] = (pa - (double(Y) - 0.5 - double(ref.v(0, 13))) / ky) / 3600.0;
    t[4] = 0.0;
    t[5] = -1.0 / (ky * 3600.0);
    return std::isfinite(t[0]) && std::isfinite(t[3]);
}

// The results keep the order of the queries. A query that is not located, or lies off the tiles,
// keeps its reason without any tile being loaded.
std::vector<ProbeResult> Probe(MapTiles& map, const std::vector<ProbeQuery>& queries) {
    std::vector<ProbeResult> out(queries.size());
    // Queries by tile, so every tile is loaded once.
    std::map<std::tuple<int, int, int>, std::vector<size_t>> byTile;
    for (size_t i = 0; i < queries.size(); ++i) {
        ProbeResult& r = out[i];
        r.query = queries[i];
        Locate(map.geo(), r);
        if (!r.located) continue;
        // Negative pixels and layers outside 0..4 are Outside without a load, but still get
        // whatever position their pixel converts to.
        if (r.x < 0 || r.y < 0 || r.layer < 0 || r.layer > 4) {
            Position(PlaceOf(map.geo(), r.layer, r.x, r.y), r);
            r.reason = ProbeReason::Outside;
            continue;
        }
        byTile[{r.layer, r.row, r.column}].push_back(i);
    }
    // Places on one pixel have one readout: the first of them is studied, the others take its
    // place and study.
    std::vector<int> firstAt(size_t(kTileSide) * kTileSide, -1);
    std::vector<int> placeOf(queries.size(), -1);
    std::vector<PixelPlace> places;
    for (const auto& [tile, indices] : byTile) {
        const auto [layer, row, column] = tile;
        // The tile must be loaded before Study, which reads colour and data from the loaded tile.
        map.load(layer, row, column);
        for (size_t i : indices) {
            ProbeResult& r = out[i];
            int& first = firstAt[size_t(r.tileY) * kTileSide + size_t(r.tileX)];
            if (first < 0) {
                first = int(i);
                placeOf[i] = int(places.size());
                places.push_back(PlaceOf(map.geo(), r.layer, r.x, r.y));
                Position(places.back(), r);
                Study(map, r);
                continue;
            }
            // Only the readout is copied; the located fields and the position stay the query's
            // own, so a by-position query still echoes its own latitude/longitude.
            const ProbeResult& s = out[size_t(first)];
            Position(places[size_t(placeOf[size_t(first)])], r);
            r.unit = s.unit;
            r.hasColour = s.hasColour;
            r.rgb = s.rgb;
            r.hsl = s.hsl;
            r.interpretation = s.interpretation;
            r.hasValue = s.hasValue;
            r.value = s.value;
            r.text = s.text;
            r.reason = s.reason;
        }
        // Only the entries this tile used are cleared, which leaves firstAt all -1 for the next
        // tile without refilling the whole array.
        for (size_t i : indices)
            firstAt[size_t(out[i].tileY) * kTileSide + size_t(out[i].tileX)] = -1;
    }
    return out;
}

namespace {

// The C locale, for reading numbers with a decimal point whatever the user's locale is.
locale_t CLocale() {
    // Created once and kept for the life of the process, so that every read uses the same C
    // locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// One number as strtod reads it in the C locale at `p` (`end` past it; `end` == `p` when there
// is none). A plain decimal number followed by the end, a space or a carriage return is read by
// from_chars, which rounds as strtod does and is several times quicker; both accept the same
// text there.
double ReadNumber(const char* p, const char** end) {
    const char* q = p;
    while (*q == ' ')
        ++q;
    double v = 0;
    const auto [next, ec] = std::from_chars(q, q + std::strlen(q), v);
    if (ec == std::errc() && next != q && (*next == 0 || *next == ' ' || *next == '\r') &&
        (*q == '-' || (*q >= '0' && *q <= '9'))) {
        *end = next;
        return v;
    }
    char* e = nullptr;
    v = strtod_l(p, &e, CLocale());
    *end = e;
    return v;
}

// "LAT LON" or "LAT,LON" in `line` (a NUL-terminated text whose separators are already spaces).
bool ParsePoint(const char* line, ProbeQuery& q) {
    const char* end = nullptr;
    q.lat = ReadNumber(line, &end);
    if (end == line) return false;
    const char* p = end;
    q.lon = ReadNumber(p, &end);
    if (end == p) return false;
    while (*end == ' ' || *end == '\r')
        ++end;
    q.byPosition = true;
    return *end == 0 && std::isfinite(q.lat) && std::isfinite(q.lon);
}

} // namespace

// Line numbers count every line, the skipped empty and # lines included, so messages point into
// the input. A last line without a newline is still read, and a final newline adds no empty entry.
// Only lines that fail to parse keep their text, without any trailing carriage return.
std::vector<ProbeInputLine> ParseProbeInput(std::string_view input) {
    std::vector<ProbeInputLine> out;
    std::string text; // one line, separators as spaces, NUL-terminated
    long lineNo = 0;
    size_t at = 0;
    while (at < input.size()) {
        size_t stop = input.find('\n', at);
        if (stop == std::string_view::npos) stop = input.size();
        const std::string_view line = input.substr(at, stop - at);
        at = stop + 1;
        ++lineNo;
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos || line[start] == '#') continue;
        text.assign(line.substr(start));
        for (char& c : text)
            if (c == ',' || c == '\t' || c == ';') c = ' ';
        ProbeInputLine l;
        l.line = lineNo;
        l.point = ParsePoint(text.c_str(), l.query);
        if (!l.point) {
            std::string_view shown = line;
            while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n'))
                shown.remove_suffix(1);
            l.text.assign(shown);
        }
        out.push_back(std::move(l));
    }
    return out;
}

QString ProbeText(const ProbeResult& r) {
    QString s;
    const ProbeQuery& q = r.query;
    // Degrees with six decimals; a number no degree can be is shown as it was given.
    auto degrees = [](double v) {
        return std::fabs(v) < 1e6 ? QString::number(v, 'f', 6) : QString::number(v, 'g', 17);
    };
    if (q.byPosition)
        s += Tx("lat ", "纬度 ") + degrees(q.lat) + Tx(", lon ", ", 经度 ") + degrees(q.lon) +
             QLatin1Char('\n');
    else
        s += Tx("layer ", "层 ") + QString::number(q.layer) + Tx(", pixel ", ", 像素 ") +
             QString::number(q.x) + QLatin1Char(' ') + QString::number(q.y) + QLatin1Char('\n');
    if (r.located)
        s += QStringLiteral("  ") + Tx("layer ", "层 ") + QString::number(r.layer) +
             Tx(", row ", ", 行 ") + QString::number(r.row) + Tx(", column ", ", 列 ") +
             QString::number(r.column) + Tx(", pixel ", ", 像素 ") + QString::number(r.tileX) +
             QLatin1Char(' ') + QString::number(r.tileY) + Tx(" (layer pixel ", " (层像素 ") +
             QString::number(r.x) + QLatin1Char(' ') + QString::number(r.y) + QStringLiteral(")\n");
    if (!r.position.isEmpty()) s += QStringLiteral("  ") + r.position + QLatin1Char('\n');
    if (r.hasColour)
        s += QStringLiteral("  ") + Tx("colour RGB ", "颜色 RGB ") + QString::number(r.rgb.red) +
             QLatin1Char(' ') + QString::number(r.rgb.green) + QLatin1Char(' ') +
             QString::number(r.rgb.blue) + Tx(", hue ", ", 色调 ") + QString::number(r.hsl.hue) +
             Tx(", saturation ", ", 饱和度 ") + QString::number(r.hsl.saturation) +
             Tx(", luminosity ", ", 亮度 ") + QString::number(r.hsl.luminosity) + QLatin1Char('\n');
    if (r.interpretation != Interpretation::None)
        s += QStringLiteral("  ") + Tx("interpretation: ", "解释: ") +
             InterpretationText(r.interpretation) + QLatin1Char('\n');
    // A result always ends with either its value text or "no value:" and the reason.
    if (r.hasValue)
        s += QStringLiteral("  ") + r.text + QLatin1Char('\n');
    else
        s += QStringLiteral("  ") + Tx("no value: ", "无数值: ") + ReasonText(r.reason) +
             QLatin1Char('\n');
    return s;
}

namespace {

// JSON text written directly, as QJsonDocument writes it compactly: members in key order,
// numbers in their shortest form, strings in UTF-8 with quotes, backslashes and control
// characters escaped and a lone surrogate as \uXXXX.
class JsonLine {
public:
    explicit JsonLine(std::string& out) : out_(out) { out_ += '{'; }
    void end() { out_ += '}'; }
    template <size_t N> void key(const char (&k)[N]) {
        out_.append(first_ ? "\"" : ",\"", first_ ? 1 : 2);
        first_ = false;
        out_.append(k, N - 1);
        out_.append("\":", 2);
    }
    void null() { out_.append("null", 4); }
    void number(long long v) {
        char digits[24];
        out_.append(digits, size_t(std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
    }
    void number(double v) {
        // A whole number up to 2^53 is written as one, as QJsonDocument writes it.
        if (v == std::trunc(v) && std::fabs(v) <= 9007199254740992.0) {
            number((long long)v);
        } else if (const double a = std::fabs(v); a >= 1e-3 && a < 1e6) {
            // Here Qt's shortest form has no exponent: the shortest digits that read back as v,
            // in plain notation, which is what to_chars writes in its fixed format.
            char digits[48];
            const auto end =
                std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed);
            out_.append(digits, size_t(end.ptr - digits));
        } else if (std::isfinite(v)) {
            const QByteArray text = QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
            out_.append(text.constData(), size_t(text.size()));
        } else {
            null();
        }
    }
    // The value goes through double, so a value beyond 2^53 is written in the double form.
    void integerOrNull(bool known, long long v) { known ? number(double(v)) : null(); }
    void triple(int a, int b, int c) {
        out_ += '[';
        number((long long)a);
        out_ += ',';
        number((long long)b);
        out_ += ',';
        number((long long)c);
        out_ += ']';
    }
    void text(const QString& s) {
        const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
        const char16_t* const end = p + s.size();
        // At most 6 bytes for each UTF-16 unit (an escaped control character), and the quotes.
        const size_t start = out_.size();
        out_.resize(start + size_t(s.size()) * 6 + 2);
        char* o = out_.data() + start;
        *o++ = '"';
        while (p != end) {
            const char16_t u = *p++;
            if (u < 0x80) {
                if (u >= 0x20 && u != '"' && u != '\\') {
                    *o++ = char(u);
                    continue;
                }
                *o++ = '\\';
                switch (u) {
                case '"':
                    *o++ = '"';
                    break;
                case '\\':
                    *o++ = '\\';
                    break;
                case 0x8:
                    *o++ = 'b';
                    break;
                case 0xc:
                    *o++ = 'f';
                    break;
                case 0xa:
                    *o++ = 'n';
                    break;
                case 0xd:
                    *o++ = 'r';
                    break;
                case 0x9:
                    *o++ = 't';
                    break;
                default:
                    o = escape(o, u);
                    break;
                }
                continue;
            }
            char32_t c = u;
            if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
                c = QChar::surrogateToUcs4(u, *p++);
            } else if (QChar::isSurrogate(u)) {
                *o++ = '\\';
                o = escape(o, u);
                continue;
            }
            if (c < 0x800) {
                *o++ = char(0xC0 | c >> 6);
            } else if (c < 0x10000) {
                *o++ = char(0xE0 | c >> 12);
                *o++ = char(0x80 | (c >> 6 & 0x3F));
            } else {
                *o++ = char(0xF0 | c >> 18);
                *o++ = char(0x80 | (c >> 12 & 0x3F));
                *o++ = char(0x80 | (c >> 6 & 0x3F));
            }
            *o++ = char(0x80 | (c & 0x3F));
        }
        *o++ = '"';
        out_.resize(size_t(o - out_.data()));
    }

private:
    // Writes 'u' and four lowercase hex digits after the caller's backslash: 0x1f gives "u001f".
    static char* escape(char* o, char16_t u) {
        static const char hex[] = "0123456789abcdef";
        *o++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4)
            *o++ = hex[(u >> shift) & 0xF];
        return o;
    }
    std::string& out_;
    bool first_ = true;
};

} // namespace

// The keys are called in alphabetical order, as JsonLine requires. "reason" is written only when
// there is no value. The grid fields are null unless the query was located, and lat/lon are null
// unless a position is known.
void AppendProbeJson(const ProbeResult& r, std::string& out) {
    JsonLine o(out);
    o.key("column");
    o.integerOrNull(r.located, r.column);
    o.key("hsl");
    r.hasColour ? o.triple(r.hsl.hue, r.hsl.saturation, r.hsl.luminosity) : o.null();
    o.key("interpretation");
    if (r.interpretation == Interpretation::None)
        o.null();
    else
        o.text(QString::fromLatin1(InterpretationWord(r.interpretation)));
    o.key("lat");
    r.hasPosition ? o.number(r.lat) : o.null();
    o.key("layer");
    o.integerOrNull(r.located, r.layer);
    o.key("lon");
    r.hasPosition ? o.number(r.lon) : o.null();
    o.key("position");
    o.text(r.position);
    if (!r.hasValue) {
        o.key("reason");
        o.text(QString::fromLatin1(ReasonWord(r.reason)));
    }
    o.key("rgb");
    r.hasColour ? o.triple(r.rgb.red, r.rgb.green, r.rgb.blue) : o.null();
    o.key("row");
    o.integerOrNull(r.located, r.row);
    o.key("text");
    o.text(r.text);
    o.key("tile_x");
    o.integerOrNull(r.located, r.tileX);
    o.key("tile_y");
    o.integerOrNull(r.located, r.tileY);
    o.key("unit");
    o.text(r.unit);
    o.key("value");
    o.integerOrNull(r.hasValue, r.value);
    o.key("x");
    o.integerOrNull(r.located, r.x);
    o.key("y");
    o.integerOrNull(r.located, r.y);
    o.end();
}

// Converts the UTF-8 bytes written by AppendProbeJson back to a QString.
QString ProbeJson(const ProbeResult& r) {
    std::string out;
    AppendProbeJson(r, out);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

} // namespace kv
