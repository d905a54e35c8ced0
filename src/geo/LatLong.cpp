/*
 * Converts between layer pixels and latitude and longitude through a GeoReference, using one of
 * two schemes. In the linear scheme each axis scales arc-seconds between two reference corners. In
 * the converging scheme (kind 'N'), latitude follows circular parallel arcs and longitude follows
 * straight meridians that meet at an apex. LayerPixelToGeo checks the reference and layer, picks
 * the scheme and fills a GeoPosition; the readout functions turn that into slots, a line or a
 * message. The reverse direction inverts the linear scheme directly and finds the converging one
 * by a search that calls LayerPixelToGeo repeatedly. Integer geometry uses 128-bit values, clamped
 * on the way out to 64 bits.
 */
#include "geo/LatLong.h"

#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kv {

namespace {

using i128 = __int128;

constexpr double kTinySpan = 0.00001; // stands in for a zero span or scale

inline i128 Abs(i128 v) {
    return v < 0 ? -v : v;
}

// Floor of the square root of a non-negative integer.
i128 ISqrt(i128 n) {
    if (n <= 0) return 0;
    // The double root can be off by one for large n, so single steps correct it; for example, n =
    // 15 starts at 3, and since 9 <= 15 < 16, the result stays 3.
    i128 r = i128(std::sqrt(double(n)));
    while (r > 0 && r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

inline i128 Dist(i128 dx, i128 dy) {
    return ISqrt(dx * dx + dy * dy);
}

inline long long Clamp64(i128 v) {
    // Results are limited to plus or minus a quarter of the long long maximum, so a few of them
    // can still be added in 64 bits.
    const i128 hi = std::numeric_limits<long long>::max() / 4;
    return v > hi ? (long long)hi : v < -hi ? (long long)-hi : (long long)v;
}

// Real value truncated toward zero into a range that later arithmetic cannot overflow.
inline long long TruncSafe(double v) {
    // NaN becomes 0, and values beyond 1e15 are held at that limit.
    if (std::isnan(v)) return 0;
    constexpr double lim = 1e15;
    if (v > lim) return (long long)lim;
    if (v < -lim) return (long long)-lim;
    return (long long)v;
}

// Splits signed arc-seconds of the linear scheme into positive parts and a hemisphere.
void SplitLinear(double value, bool latitude, GeoPart& part) {
    if (!std::isfinite(value)) value = 0.0;
    if (value > 1e15) value = 1e15;
    if (value < -1e15) value = -1e15;
    // Casts truncate toward zero, so all three parts share the sign of value; for example, -4530.5
    // gives d -1, m -15, s -30.5, which become 1° 15' 30.5" S or W.
    long long d = (long long)(value / 3600.0);
    long long m = (long long)((value - double(d) * 3600.0) / 60.0);
    double s = value - double(d) * 3600.0 - double(m) * 60.0;
    const bool negative = d < 0 || m < 0 || s < 0.0;
    if (negative) {
        d = -d;
        m = -m;
        s = 0.0 - s; // never a negative zero
    }
    part.set = true;
    part.degrees = d;
    part.minutes = m;
    part.seconds = s;
    part.unit = 1;
    part.hemisphere = latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E');
}

void LinearToGeo(const GeoReference& g, long long X, long long Y, GeoPosition& out) {
    const double dX = double(g.v(1, 12) - g.v(0, 12));
    const double dY = double(g.v(1, 13) - g.v(0, 13));
    {
        // Blocks 1 and 3 give the longitude seconds at the two ends, and k is pixels per
        // arc-second; for example, a 3600 s span over 1800 pixels gives k 0.5, so X 100 pixels
        // past the corner reads la + 200.
        const long long la = ReferenceSeconds(g, 1), lb = ReferenceSeconds(g, 3);
        double span = double(la > lb ? la - lb : lb - la);
        if (span == 0.0) span = kTinySpan;
        double k = dX / span;
        if (k == 0.0) k = kTinySpan;
        SplitLinear(double(la) + double(X - g.v(0, 12)) / k, false, out.longitude);
    }
    {
        const long long la = ReferenceSeconds(g, 0), lb = ReferenceSeconds(g, 2);
        double span = double(la > lb ? la - lb : lb - la);
        if (span == 0.0) span = kTinySpan;
        double k = dY / span;
        if (k == 0.0) k = kTinySpan;
        // Latitude is subtracted: it falls as Y grows below the corner.
        SplitLinear(double(la) - double(Y - g.v(0, 13)) / k, true, out.latitude);
    }
}

// Resolution of `pixels` spanning `degrees` whole degrees: 1 (seconds), 60 or 3600.
inline int Resolution(i128 pixels, i128 degrees) {
    // Integer division: 7200 pixels over 2 degrees gives 1 (seconds), and 500 pixels gives 60
    // (minutes). Callers return before this when degrees is 0.
    if (pixels / (degrees * 3600) >= 1) return 1;
    if (pixels / (degrees * 60) >= 1) return 60;
    return 3600;
}

// base + offset (adding), or one unit below base minus the offset, at the given resolution.
void OffsetPart(long long base, i128 od, i128 om, i128 os, int unit, bool add, GeoPart& part) {
    part.set = true;
    part.unit = unit;
    // Hemisphere 0 marks a part from the converging scheme; Writer::sec prints its seconds whole.
    part.hemisphere = 0;
    if (add) {
        part.degrees = Clamp64(base + od);
        part.minutes = Clamp64(om);
        part.seconds = double(Clamp64(os));
    } else {
        // Counting down from one unit below the base keeps every part non-negative; for example,
        // base 40 with offset 0° 10' 20" at seconds gives 39° 49' 39".
        part.degrees = Clamp64(base - od - 1);
        part.minutes = unit <= 60 ? Clamp64(59 - om) : 0;
        part.seconds = unit == 1 ? double(Clamp64(59 - os)) : 0.0;
    }
}

// Offset of `distance` pixels where `span` pixels cover `degrees` degrees, split into parts.
void OffsetOf(i128 distance, i128 span, i128 degrees, int unit, i128& od, i128& om, i128& os) {
    od = om = os = 0;
    if (unit == 1) {
        // For example, degrees 2, distance 300 and span 1000 at unit 1 give o = 2160 seconds, so
        // 0° 36' 0".
        const i128 o = degrees * 3600 * distance / span;
        od = o / 3600;
        om = o % 3600 / 60;
        os = o % 60;
    } else if (unit == 60) {
        const i128 o = degrees * 60 * distance / span;
        od = o / 60;
        om = o % 60;
    } else {
        od = distance * degrees / span;
    }
}

// Latitude from the parallel arcs of blocks a and a + 1.
bool ConvergingLatitude(const GeoReference& g, int a, i128 X, i128 Y, GeoPosition& out) {
    const int b = a + 1;
    const i128 x1 = g.v(a, 1), y1 = g.v(a, 2), x2 = g.v(a, 3), y2 = g.v(a, 4), ya = g.v(a, 5);
    const i128 mx = (x1 + x2) / 2, h = (y1 + y2) / 2;
    // Degenerate chords leave latitude unset; the return value is not read by ConvergingToGeo.
    if (y1 == y2) return false;
    // Integer slope: a chord whose x change is smaller than its y change gives gr 0 and no
    // conversion.
    const i128 gr = (x1 - x2) / (y1 - y2);
    if (gr == 0) return false;
    const i128 l = (ya - h) / gr;
    const i128 t = Dist(l, h - ya);
    const i128 u = Dist(x1 - x2, y1 - y2) / 2;
    if (t == 0) return false;
    // A circle's radius from half-chord u and height t is (u² + t²) / (2t); for example, u 400 and
    // t 100 give 850.
    const i128 R = (u * u + t * t) / (2 * t);
    const i128 s = ISqrt(gr * gr + 1);
    // The unit normal is scaled by 1000 and divided back, so the centre stays in integer
    // arithmetic.
    const i128 cx = (mx - l) + R * (1000 / s) / 1000;
    const i128 cy = ya + R * (-1000 * gr / s) / 1000;
    const i128 R2 = Dist(cx - Abs(x1 + x2) / 2, cy - g.v(b, 5));
    // The arc centre becomes the work point even when the latitude is left unset further on.
    out.hasWork = true;
    out.workX = Clamp64(cx);
    out.workY = Clamp64(cy);

    const i128 d = Dist(X - cx, Y - cy);
    const i128 delta = g.v(a, 6) - g.v(b, 6);
    GeoPart& lat = out.latitude;
    if (delta == 0) {
        lat = GeoPart{};
        lat.set = true;
        return true;
    }
    const i128 e = Abs(R2 - R), ad = Abs(delta);
    if (e == 0) return false;
    const int unit = Resolution(e, ad);
    i128 od, om, os;
    OffsetOf(Abs(d - R), e, ad, unit, od, om, os);
    // Inside the first arc (d <= R) the offset is added to block a's degrees; outside it, it
    // counts down from them.
    OffsetPart(g.v(a, 6), od, om, os, unit, d <= R, lat);
    return true;
}

// The point of the meridian line (F7, F8)-(F9, F10) of block `blk` at distance r from the
// apex, searched row by row from row Y. The search is bounded by the rows within reach of
// the apex (2 x (r + |Y - apex y|) steps, at most 2^20); when the bound is reached without a
// point within 2 pixels, the nearest point seen is taken.
bool MeridianPoint(const GeoReference& g, int blk, i128 ax, i128 ay, i128 r, i128 Y, i128& px,
                   i128& py) {
    const i128 x7 = g.v(blk, 7), y8 = g.v(blk, 8), x9 = g.v(blk, 9), y10 = g.v(blk, 10);
    if (y10 == y8) return false;
    auto lineX = [&](i128 y) { return x7 + (y - y8) * (x9 - x7) / (y10 - y8); };
    i128 y = Y, x = lineX(y);
    i128 err = Abs(r - Dist(x - ax, y - ay));
    i128 bestX = x, bestY = y, bestErr = err;
    i128 dir = -1;
    // The +8 leaves a few steps even when r and the row distance are both 0; the cap keeps the
    // search at most 2^20 steps.
    i128 bound = 2 * (r + Abs(Y - ay)) + 8;
    if (bound > (i128(1) << 20)) bound = i128(1) << 20;
    for (i128 i = 0; i < bound; ++i) {
        y += dir;
        x = lineX(y);
        const i128 e2 = Abs(r - Dist(x - ax, y - ay));
        if (e2 < bestErr) {
            bestErr = e2;
            bestX = x;
            bestY = y;
        }
        if (e2 <= 2) {
            px = x;
            py = y;
            return true;
        }
        // When the error grows, the walk turns round, so it settles on the rows around the closest
        // point.
        if (e2 > err) dir = -dir;
        err = e2;
    }
    px = bestX;
    py = bestY;
    return true;
}

// Longitude from the edge meridians of blocks a and a + 1.
bool ConvergingLongitude(const GeoReference& g, int a, i128 X, i128 Y, GeoPosition& out) {
    const int b = a + 1;
    const i128 dxa = g.v(a, 9) - g.v(a, 7), dxb = g.v(b, 9) - g.v(b, 7);
    if (dxa == 0 || dxb == 0) return false;
    // The slopes are integer quotients of each meridian line's y and x changes; equal slopes mean
    // parallel lines with no apex.
    const i128 m1 = (g.v(a, 10) - g.v(a, 8)) / dxa, m2 = (g.v(b, 10) - g.v(b, 8)) / dxb;
    if (m1 == m2) return false;
    // The apex is where the lines y = m1(x - x7a) + y8a and y = m2(x - x7b) + y8b cross.
    const i128 ax = (m1 * g.v(a, 7) + g.v(b, 8) - m2 * g.v(b, 7) - g.v(a, 8)) / (m1 - m2);
    const i128 ay = (ax - g.v(a, 7)) * m1 + g.v(a, 8);
    out.hasWork = true;
    out.workX = Clamp64(ax);
    out.workY = Clamp64(ay);

    const i128 r = Dist(X - ax, Y - ay);
    i128 lx, ly, rx, ry;
    if (!MeridianPoint(g, a, ax, ay, r, Y, lx, ly)) return false;
    if (!MeridianPoint(g, b, ax, ay, r, Y, rx, ry)) return false;

    const i128 delta = g.v(a, 11) - g.v(b, 11);
    GeoPart& lon = out.longitude;
    if (delta == 0) {
        lon = GeoPart{};
        lon.set = true;
        lon.degrees = g.v(a, 11);
        return true;
    }
    const i128 w = Dist(rx - lx, ry - ly), v = Dist(X - lx, Y - ly), ad = Abs(delta);
    if (w == 0) return false;
    const int unit = Resolution(w, ad);
    i128 od, om, os;
    OffsetOf(v, w, ad, unit, od, om, os);
    const bool left = X < lx;
    // With block a's degrees below block b's, a point right of a's meridian adds the offset;
    // otherwise the rule is reversed.
    const bool add = g.v(a, 11) < g.v(b, 11) ? !left : left;
    OffsetPart(g.v(a, 11), od, om, os, unit, add, lon);
    return true;
}

void ConvergingToGeo(const GeoReference& g, long long X, long long Y, GeoPosition& out) {
    // Variant 'N' takes latitude from blocks 0 and 1, any other variant from blocks 2 and 3.
    const int a = g.variant == 'N' ? 0 : 2;
    ConvergingLatitude(g, a, X, Y, out);
    const bool north = !g.t(0, 6).isEmpty() && !g.t(1, 6).isEmpty();
    const bool south = !g.t(2, 6).isEmpty() && !g.t(3, 6).isEmpty();
    // Longitude uses blocks 0 and 1 when both have text in field 6, and blocks 2 and 3 when that
    // pair is missing or fails.
    bool done = north && ConvergingLongitude(g, 0, X, Y, out);
    if (!done && south) ConvergingLongitude(g, 2, X, Y, out);
}

// ---- Text building without allocation -------------------------------------------------

struct Writer {
    char* buf;
    int cap;
    int len = 0;
    // Copies up to cap - 1 bytes and always writes the terminator, so long text is cut; cap must
    // be at least 1.
    void put(const char* s) {
        while (*s && len < cap - 1)
            buf[len++] = *s++;
        buf[len] = 0;
    }
    void num(long long v) {
        char t[24];
        std::snprintf(t, sizeof t, "%lld", v);
        put(t);
    }
    void sec(const GeoPart& p) {
        if (p.hemisphere) {
            // to_chars, unlike printf, ignores LC_NUMERIC (which a Qt application takes from
            // the user's environment): the decimal point is always '.'.
            char t[48];
            const auto r =
                std::to_chars(t, t + sizeof t - 1, p.seconds, std::chars_format::fixed, 3);
            *r.ptr = 0;
            put(t);
        } else {
            // Whole seconds, truncated, for parts without a hemisphere.
            num((long long)p.seconds);
        }
    }
};

const char* HemisphereMark(char h, bool chinese) {
    switch (h) {
    case 'N':
        return chinese ? "北" : "N";
    case 'S':
        return chinese ? "南" : "S";
    case 'E':
        return chinese ? "东" : "E";
    case 'W':
        return chinese ? "西" : "W";
    default:
        return "";
    }
}

void PartSlots(const GeoPart& p, bool chinese, QString& deg, QString& min, QString& sec) {
    char b[64];
    // One 64-byte buffer is reused for the degrees text and then the seconds text.
    Writer w{b, int(sizeof b)};
    w.put(HemisphereMark(p.hemisphere, chinese));
    w.num(p.degrees);
    deg = QString::fromUtf8(b, w.len);
    min = QString::number(p.minutes);
    Writer s{b, int(sizeof b)};
    s.sec(p);
    sec = QString::fromUtf8(b, s.len);
}

void ShowGeoStatus(int status) {
    if (status == GeoNoReference)
        ShowMessage(Tx("Message", "消息"),
                    Tx("Do not have Latitude/Longitude for current map", "当前地图没有经纬度"));
    else if (status == GeoOtherLayer)
        ShowMessage(
            Tx("Message", "消息"),
            Tx("No Latitude/Longitude available for current map layer", "当前地图层没有经纬度"));
}

} // namespace

double GeoPart::totalSeconds() const {
    const double v = double(degrees) * 3600.0 + double(minutes) * 60.0 + seconds;
    // South and west make the total negative; for example, S 37° 47' 5" gives -136025.
    if (hemisphere == 'S' || hemisphere == 'W') return -v;
    return v;
}

long long LayerPixelX(const GeoView& view, int wx) {
    // For example, firstColumn 3 and wx 40 give 2 × 60 + 25 = 145.
    return (long long)(view.firstColumn - 1) * 60 + (wx - 15);
}
long long LayerPixelY(const GeoView& view, int wy) {
    return (long long)(view.firstRow - 1) * 60 + (wy - 15);
}

void LayerPixelToGeo(const GeoReference& ref, int layer, long long X, long long Y,
                     GeoPosition& out) {
    // Reset first, so every early return leaves the parts unset and no work point.
    out = GeoPosition{};
    if (ref.kind == 0) {
        out.status = GeoNoReference;
        return;
    }
    if (ref.kind == 'N' && ref.variant == ' ') {
        out.status = GeoNoVariant;
        return;
    }
    // Only the layer stored in block 1, field 0, has a reference.
    if (ref.v(1, 0) != layer) {
        out.status = GeoOtherLayer;
        return;
    }
    out.status = GeoConverted;
    if (ref.kind == 'N')
        ConvergingToGeo(ref, X, Y, out);
    else
        LinearToGeo(ref, X, Y, out);
}

void PixelToGeo(const GeoView& view, int wx, int wy, GeoPosition& out) {
    if (!view.ref) {
        out = GeoPosition{};
        return;
    }
    LayerPixelToGeo(*view.ref, view.layer, LayerPixelX(view, wx), LayerPixelY(view, wy), out);
}

int FormatPositionLine(const GeoPosition& pos, bool chinese, char* buf, int capacity) {
    if (capacity <= 0) return 0;
    buf[0] = 0;
    // Without a latitude, nothing is written and 0 is returned; the longitude is optional.
    if (!pos.latitude.set) return 0;
    Writer w{buf, capacity};
    const char* degree = chinese ? "度" : "°";
    // Label, hemisphere mark, degrees, minutes and seconds of one coordinate.
    auto coordinate = [&](const char* label, const auto& c) {
        w.put(label);
        w.put(HemisphereMark(c.hemisphere, chinese));
        w.num(c.degrees);
        w.put(degree);
        w.put(" ");
        w.num(c.minutes);
        w.put("'");
        w.sec(c);
        w.put("\"");
    };
    coordinate(chinese ? "纬度=" : "Lat.=", pos.latitude);
    w.put("; ");
    if (pos.longitude.set) coordinate(chinese ? "经度=" : "Long.=", pos.longitude);
    // The byte count, without the terminator, possibly cut to capacity - 1.
    return w.len;
}

int PixelToPosition(const GeoView& view, int wx, int wy, PositionText& text, QString& line) {
    line.clear();
    text.viewX = QString::number(wx - 15);
    text.viewY = QString::number(wy - 15);
    GeoPosition pos;
    PixelToGeo(view, wx, wy, pos);
    // Messages appear only when report is '1'; otherwise failures are silent.
    const bool report = text.report == '1';
    if (pos.status != GeoConverted) {
        if (report) ShowGeoStatus(pos.status);
        return 0;
    }
    const bool chinese = G().LanguageFlag == 1;
    if (pos.hasWork) {
        text.workX = QString::number(pos.workX);
        text.workY = QString::number(pos.workY);
    }
    if (pos.latitude.set)
        PartSlots(pos.latitude, chinese, text.slot[PositionText::LatDegrees],
                  text.slot[PositionText::LatMinutes], text.slot[PositionText::LatSeconds]);
    if (pos.longitude.set)
        PartSlots(pos.longitude, chinese, text.slot[PositionText::LonDegrees],
                  text.slot[PositionText::LonMinutes], text.slot[PositionText::LonSeconds]);
    // A latitude without a longitude gives a line that ends in "; ".
    if (!text.slot[PositionText::LatDegrees].isEmpty()) {
        const QString degree = Tx("°", "度");
        line = Tx("Lat.=", "纬度=") + text.slot[0] + degree + u' ' + text.slot[1] + u'\'' +
               text.slot[2] + QLatin1String("\"; ");
        if (!text.slot[PositionText::LonDegrees].isEmpty())
            line += Tx("Long.=", "经度=") + text.slot[3] + degree + u' ' + text.slot[4] + u'\'' +
                    text.slot[5] + u'"';
    }
    if (report && !line.isEmpty()) ShowMessage(Tx("Current", "当前位置"), line);
    // Always 0; callers look at the line or the slots instead.
    return 0;
}

QString PixelToPositionLine(const GeoView& view, int wx, int wy, bool report) {
    PositionText t;
    t.report = report ? '1' : '0';
    QString line;
    PixelToPosition(view, wx, wy, t, line);
    return line;
}

int PixelToPositionFields(const GeoView& view, int wx, int wy, bool store,
                          std::array<QString, 6>& out, std::array<QString, 6>* noteFields) {
    PositionText t;
    QString line;
    PixelToPosition(view, wx, wy, t, line);
    out = t.slot;
    if (!store) return 0;
    for (int k = 0; k < 6; ++k) {
        QString s = out[size_t(k)];
        // The four code points are HemisphereMark's Chinese marks, turned into N, S, W and E so
        // stored fields use letters in both languages.
        if ((k == 0 || k == 3) && !s.isEmpty()) {
            const QChar c = s[0];
            const bool chineseMark = c == QChar(0x5317) || c == QChar(0x5357) ||
                                     c == QChar(0x897F) || c == QChar(0x4E1C);
            if (chineseMark) {
                const char* letter =
                    k == 0 ? (c == QChar(0x5317) ? "N" : "S") : (c == QChar(0x897F) ? "W" : "E");
                s = QLatin1String(letter) + s.mid(1);
            }
        }
        // Each field is cut to 6 characters: "12.345" fits exactly, while "112.345" loses its last
        // digit.
        out[size_t(k)] = s.left(6);
    }
    if (noteFields) *noteFields = out;
    return 0;
}

TargetPosition TargetFromSlots(const std::array<QString, 6>& parts) {
    TargetPosition t;
    // slots: latitude (0-2), longitude (3-5); target: longitude (0-2), latitude (3-5)
    for (int which = 0; which < 2; ++which) {
        const int from = which == 0 ? 3 : 0, to = which == 0 ? 0 : 3;
        QString deg = parts[size_t(from)];
        bool negative = false;
        if (!deg.isEmpty()) {
            const QChar c = deg[0];
            if (c == u'W' || c == u'S' || c == QChar(0x897F) || c == QChar(0x5357)) negative = true;
            // The leading mark is dropped after its sign is noted.
            if (c.isLetter()) deg = deg.mid(1);
        }
        auto sign = [negative](const QString& s) {
            // Empty texts and texts already starting with '-' stay as they are, so the sign is
            // never doubled.
            if (!negative || s.isEmpty() || s.startsWith(u'-')) return s;
            return QStringLiteral("-") + s;
        };
        t.text[size_t(to)] = sign(deg);
        t.text[size_t(to + 1)] = sign(parts[size_t(from + 1)]);
        t.text[size_t(to + 2)] = sign(parts[size_t(from + 2)]);
    }
    return t;
}

long long ReferenceSeconds(const GeoView& view, int block, bool fromTarget) {
    // A missing target or reference reads as 0 seconds.
    if (fromTarget) return view.target ? TargetSeconds(*view.target, block) : 0;
    return view.ref ? ReferenceSeconds(*view.ref, block) : 0;
}

namespace {

void ShowOutOfRange(const TargetPosition& t) {
    const QString text = QLatin1String("LONGITUDE=[") + t.text[0] + QLatin1String("][") +
                         t.text[1] + QLatin1String("][") + t.text[2] + QLatin1String("]\r\n") +
                         QLatin1String("LATITUDE=[") + t.text[3] + QLatin1String("][") + t.text[4] +
                         QLatin1String("][") + t.text[5] + QLatin1String("]");
    ShowMessage(QStringLiteral("Error message"), text);
}

// 0 inside the referenced area, 1 outside (the texts still hold the pixel reached).
int LinearToPixel(const GeoReference& g, const TargetPosition& target, QString& xText,
                  QString& yText) {
    const long long X0 = g.v(0, 12), Y0 = g.v(0, 13), X1 = g.v(1, 12), Y1 = g.v(1, 13);
    auto span = [&](int a, int b) {
        const long long la = ReferenceSeconds(g, a), lb = ReferenceSeconds(g, b);
        const double s = double(la > lb ? la - lb : lb - la);
        return s == 0.0 ? kTinySpan : s;
    };
    // kx and ky are pixels per arc-second, as in LinearToGeo; the sums measure from the degree,
    // minute and second fields 14-16 of block 1 for longitude and block 0 for latitude.
    const double kx = double(X1 - X0) / span(1, 3);
    const double ky = double(Y1 - Y0) / span(0, 2);
    auto f = [&target](int k) { return double(DecimalValue(target.text[size_t(k)])); };
    const double sumX = (f(0) - double(g.v(1, 14))) * (kx * 3600.0) +
                        (f(1) - double(g.v(1, 15))) * (kx * 60.0) +
                        (f(2) - double(g.v(1, 16))) * kx;
    const double sumY = (double(g.v(0, 14)) - f(3)) * (ky * 3600.0) +
                        (double(g.v(0, 15)) - f(4)) * (ky * 60.0) +
                        (double(g.v(0, 16)) - f(5)) * ky;
    const long long X = X0 + TruncSafe(sumX), Y = Y0 + TruncSafe(sumY);
    xText = QString::number(X);
    yText = QString::number(Y);
    // The outside test uses the corner pixels; the texts hold the pixel in both cases.
    return Y < Y0 || Y > Y1 || X < X0 || X > X1 ? 1 : 0;
}

// The converging scheme has no closed inverse: the pixel is found by a pattern search that
// minimises the difference between the pixel's converted position and the target.
// 0 found, 1 outside the referenced area or not found (the texts then hold the nearest pixel,
// or stay empty when the target lies beyond the reference's degrees).
int ConvergingToPixel(const GeoReference& g, int layer, const TargetPosition& target,
                      QString& xText, QString& yText) {
    const int a = g.variant == 'N' ? 0 : 2, b = a + 1;
    const double lonT = double(TargetSeconds(target, 0)), latT = double(TargetSeconds(target, 1));
    auto within = [](double v, long long p, long long q) {
        const double lo = double(std::min(p, q)) * 3600.0, hi = double(std::max(p, q)) * 3600.0;
        return v >= lo && v <= hi;
    };
    // A target beyond the chosen blocks' degrees returns 1 before any search and leaves the texts
    // empty.
    if (!within(latT, g.v(a, 6), g.v(b, 6)) || !within(lonT, g.v(a, 11), g.v(b, 11))) return 1;
    GeoPosition pos;
    int unit = 1;
    auto error = [&](long long X, long long Y) {
        LayerPixelToGeo(g, layer, X, Y, pos);
        // A pixel where either part fails to convert scores infinity, so the search never moves
        // there.
        if (!pos.latitude.set || !pos.longitude.set) return std::numeric_limits<double>::infinity();
        // unit follows the last evaluated pixel, which is why error(X, Y) runs once more for the
        // chosen pixel below.
        unit = std::max(pos.latitude.unit, pos.longitude.unit);
        return std::fabs(pos.latitude.totalSeconds() - latT) +
               std::fabs(pos.longitude.totalSeconds() - lonT);
    };
    long long X = (g.v(a, 1) + g.v(a, 3)) / 2, Y = (g.v(a, 5) + g.v(b, 5)) / 2;
    double best = error(X, Y);
    int evaluations = 0;
    // The step halves from 16384 to 1; at each size the eight neighbours are tried until none
    // improves, with 200000 evaluations in all.
    for (long long step = 1 << 14; step >= 1; step /= 2) {
        bool moved = true;
        while (moved && evaluations < 200000) {
            moved = false;
            long long bx = X, by = Y;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!dx && !dy) continue;
                    const double e = error(X + dx * step, Y + dy * step);
                    ++evaluations;
                    if (e < best) {
                        best = e;
                        bx = X + dx * step;
                        by = Y + dy * step;
                        moved = true;
                    }
                }
            X = bx;
            Y = by;
        }
    }
    error(X, Y);
    xText = QString::number(X);
    yText = QString::number(Y);
    // Accepted when the summed error is within two units; for example, at minute resolution that
    // is 120 seconds.
    return best <= 2.0 * unit ? 0 : 1;
}

const TargetPosition& TargetOf(const GeoView& view) {
    // A static empty target, so a view without one still gives a reference to read.
    static const TargetPosition empty;
    return view.target ? *view.target : empty;
}

// The corner of a linear reference as a readout line.
QString CornerLine(const GeoReference& g, long long X, long long Y, bool chinese) {
    GeoPosition pos;
    // Converted on the reference's own layer, so the layer check passes.
    LayerPixelToGeo(g, int(g.v(1, 0)), X, Y, pos);
    char line[256];
    const int n = FormatPositionLine(pos, chinese, line, sizeof line);
    return QString::fromUtf8(line, n);
}

} // namespace

int TargetToPixel(const GeoView& view, QString& xText, QString& yText) {
    const TargetPosition& target = TargetOf(view);
    if (!view.ref || view.ref->kind == 0) return kTargetNoReference;
    if (view.ref->kind == 'N') {
        if (view.ref->variant == ' ') return kTargetNoReference;
        return ConvergingToPixel(*view.ref, int(view.ref->v(1, 0)), target, xText, yText) == 0
                   ? kTargetInside
                   : kTargetOutside;
    }
    return LinearToPixel(*view.ref, target, xText, yText) == 0 ? kTargetInside : kTargetOutside;
}

int PositionToPixel(const GeoView& view, QString& xText, QString& yText) {
    // Outside shows the target texts in an error message, and no reference shows the no-reference
    // message; both return -1.
    switch (TargetToPixel(view, xText, yText)) {
    case kTargetInside:
        return 0;
    case kTargetOutside:
        ShowOutOfRange(TargetOf(view));
        return -1;
    default:
        ShowGeoStatus(GeoNoReference);
        return -1;
    }
}

QString ReferenceRangeText(const GeoReference& g) {
    const bool chinese = G().LanguageFlag == 1;
    if (g.kind == 'N') {
        const int a = g.variant == 'N' ? 0 : 2, b = a + 1;
        // min and max accept the two blocks in either order.
        const long long lat0 = std::min(g.v(a, 6), g.v(b, 6)), lat1 = std::max(g.v(a, 6), g.v(b, 6));
        const long long lon0 = std::min(g.v(a, 11), g.v(b, 11)),
                        lon1 = std::max(g.v(a, 11), g.v(b, 11));
        return Tx("This map covers latitudes from %1 to %2 degrees and longitudes from %3 to %4 "
                  "degrees (south and west negative).",
                  "本地图范围: 纬度 %1 到 %2 度, 经度 %3 到 %4 度 (南纬和西经为负).")
            .arg(lat0)
            .arg(lat1)
            .arg(lon0)
            .arg(lon1);
    }
    const QString topLeft = CornerLine(g, g.v(0, 12), g.v(0, 13), chinese);
    const QString bottomRight = CornerLine(g, g.v(1, 12), g.v(1, 13), chinese);
    return Tx("This map reaches from %1 at its top left corner to %2 at its bottom right corner.",
              "本地图范围: 左上角 %1, 右下角 %2.")
        .arg(topLeft, bottomRight);
}

QString TargetText(const TargetPosition& t) {
    const bool chinese = G().LanguageFlag == 1;
    auto part = [&](int first, const QString& plus, const QString& minus) {
        long long v[3];
        bool negative = false;
        for (int k = 0; k < 3; ++k) {
            // A minus on any of the three fields makes the whole part south or west, and absolute
            // values are shown.
            v[k] = DecimalValue(t.text[size_t(first + k)]);
            negative = negative || v[k] < 0;
        }
        const QString degree = chinese ? QStringLiteral("度 ") : QStringLiteral("\u00B0 ");
        return (negative ? minus : plus) + QString::number(std::llabs(v[0])) + degree +
               QString::number(std::llabs(v[1])) + QStringLiteral("' ") +
               QString::number(std::llabs(v[2])) + QLatin1Char('"');
    };
    // Latitude comes first, from texts 3-5, then longitude from texts 0-2.
    return part(3, Tx("N", "北纬"), Tx("S", "南纬")) + QLatin1Char(' ') +
           part(0, Tx("E", "东经"), Tx("W", "西经"));
}

QString PositionTitle(const GeoView& view, const QString& mapName, int wx, int wy) {
    if (view.ref && HasLayerReference(*view.ref, view.layer))
        return mapName + QLatin1String(" ( ") + PixelToPositionLine(view, wx, wy) +
               QLatin1String(" )");
    return mapName;
}

int PositionToLayerPixel(const GeoReference& ref, double lat, double lon, long long& X,
                         long long& Y) {
    if (ref.kind == 'W' || ref.kind == 'C') {
        // The inverse of the readout's linear conversion, to the nearest pixel.
        const double la = double(ReferenceSeconds(ref, 1)), lb = double(ReferenceSeconds(ref, 3));
        const double pa = double(ReferenceSeconds(ref, 0)), pb = double(ReferenceSeconds(ref, 2));
        const double dX = double(ref.v(1, 12) - ref.v(0, 12));
        const double dY = double(ref.v(1, 13) - ref.v(0, 13));
        // A reference whose corners share a degree value or a pixel gives -1.
        if (la == lb || pa == pb || dX == 0 || dY == 0) return -1;
        // For example, corners 3600 s apart over 1800 pixels give kx 0.5, so a longitude 100 s
        // past la lands 50 pixels to the right.
        const double kx = dX / std::fabs(la - lb), ky = dY / std::fabs(pa - pb);
        const double fx = double(ref.v(0, 12)) + (lon * 3600.0 - la) * kx;
        const double fy = double(ref.v(0, 13)) + (pa - lat * 3600.0) * ky;
        if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 1e12 ||
            std::fabs(fy) > 1e12)
            return 1; // so far off that no layer pixel holds it
        X = (long long)std::floor(fx + 0.5);
        Y = (long long)std::floor(fy + 0.5);
        return 0;
    }
    if (ref.kind != 'N') return -1;
    // The converging scheme has no closed inverse: Go to's own search, on whole seconds.
    auto parts = [](double deg) {
        // Rounded to whole seconds, and / and % keep the sign: -37.7848 gives -136025, split as
        // -37, -47, -5.
        const long long s = std::llround(deg * 3600.0);
        return std::array<QString, 3>{QString::number(s / 3600), QString::number(s % 3600 / 60),
                                      QString::number(s % 60)};
    };
    const auto lo = parts(lon), la = parts(lat);
    TargetPosition target;
    target.text = {lo[0], lo[1], lo[2], la[0], la[1], la[2]};
    GeoView view;
    view.ref = &ref;
    view.target = &target;
    view.layer = int(ref.v(1, 0));
    QString xs, ys;
    // An outside point is this tool's "outside", not a message box.
    const int placed = TargetToPixel(view, xs, ys);
    if (placed == kTargetNoReference) return -1;
    // Empty texts mean the target lay beyond the reference's degrees; an outside result with texts
    // still counts as placed, at the nearest pixel found.
    if (xs.isEmpty() || ys.isEmpty()) return 1;
    X = xs.toLongLong();
    Y = ys.toLongLong();
    return 0;
}

} // namespace kv
