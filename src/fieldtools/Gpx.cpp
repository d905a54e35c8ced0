/*
 * Reads GPX 1.0 and 1.1 files into points and writes a map's notes or track back out as GPX 1.1,
 * with conversions between note lines and markers. ParseGpx checks the size and then runs Reader,
 * a pull parser that walks the token stream once and stops at the first refused token or XML
 * error. NoteLinesFromGpx picks either the waypoints or one track or route, and turns the points
 * into note lines. FitToStore then shortens those lines to the map's capacity, using SimplifyTrack
 * for tracks. GpxImportSummary reports what was left out or shortened. GpxBytes writes each line's
 * own position texts and layer into a kv:mnt extension, and Reader::notePosition reads them back,
 * so a round trip keeps the exact texts.
 */
#include "fieldtools/Gpx.h"

#include "platform/AppGlobals.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <queue>

namespace kv {

namespace {

// Mean Earth radius, used by Plane to turn degrees into metres for SimplifyTrack's deviation.
constexpr double kEarthRadiusMetres = 6371008.8;
constexpr double kPi = 3.14159265358979323846;
// Korvane's own position texts are trusted when they agree with lat/lon to this (arc-seconds).
constexpr double kAgreementSeconds = 0.01;

// Replaces control characters below 0x20, DEL and U+FFFE/U+FFFF with a space, character by
// character, so the length is unchanged. With keepLines, tab, CR and LF stay, which lets a
// description keep its line breaks while a name or link becomes one line.
QString Sanitised(const QString& text, bool keepLines) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u == u'\t' && keepLines) continue;
        if ((u == u'\n' || u == u'\r') && keepLines) continue;
        if (u < 0x20 || u == 0x7F || u == 0xFFFE || u == 0xFFFF) c = u' ';
    }
    return out;
}

// Empty and the literal text "NULL" both count as no value, so neither is written as an element.
bool Unset(const QString& s) {
    return s.isEmpty() || s == QLatin1String("NULL");
}

// Nine decimals with trailing zeros dropped, keeping at least one decimal: 12.5 gives
// "12.500000000" and then "12.5", and 12 stops at "12.0".
QString Decimal(double v) {
    QString s = QString::number(v, 'f', 9);
    while (s.endsWith(u'0') && !s.endsWith(QLatin1String(".0")))
        s.chop(1);
    return s;
}

// Longitude difference folded into [-180, 180).
double LonDelta(double a, double b) {
    // std::fmod keeps the sign of a - b, so d starts in (-360, 360) and one correction each way is
    // enough: a = 170 and b = -170 gives 340, folded to -20.
    double d = std::fmod(a - b, 360.0);
    if (d >= 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

// Consumes the whole input in one pass. Each parse step either returns true and leaves the stream
// at the matching end element, or records the first failure in out_ and returns false, and every
// caller then returns false right away.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : x_(bytes) { x_.setNamespaceProcessing(true); }

    // A missing version attribute is taken from the root's namespace. An explicit version must be
    // exactly "1.0" or "1.1", even when it disagrees with the namespace.
    GpxContent run() {
        if (!toRoot()) return std::move(out_);
        if (x_.name() != QLatin1String("gpx"))
            return failed(Tx("the root element is <%1>, not <gpx>: no GPX file",
                             "根元素是 <%1>, 不是 <gpx>: 不是 GPX 文件")
                              .arg(x_.name().toString()));
        ns_ = x_.namespaceUri().toString();
        QString version = x_.attributes().value(QLatin1String("version")).toString();
        if (version.isEmpty() && ns_ == QLatin1String(kGpxNamespace)) version = "1.1";
        if (version.isEmpty() && ns_ == QLatin1String(kGpxNamespace10)) version = "1.0";
        if (version != QLatin1String("1.0") && version != QLatin1String("1.1"))
            return failed(Tx("GPX version \"%1\" is not read (1.0 and 1.1 are)",
                             "不能读取 GPX 版本 \"%1\" (可读取 1.0 和 1.1)")
                              .arg(version));
        out_.version = version;
        // The root's direct children are dispatched by local name in the root's namespace. Each
        // route and each track gets its own point list even when it is empty. Every trkseg of a
        // track goes into that one list, so segment breaks are lost.
        const bool read = children([this] {
            if (is("wpt")) return point(out_.waypoints);
            if (is("rte")) {
                out_.routes.emplace_back();
                return children(
                    [this] { return is("rtept") ? point(out_.routes.back()) : skip(); });
            }
            if (is("trk")) {
                out_.tracks.emplace_back();
                return children([this] {
                    if (!is("trkseg")) return skip();
                    return children(
                        [this] { return is("trkpt") ? point(out_.tracks.back()) : skip(); });
                });
            }
            return skip();
        });
        // After the root element has closed, the stream is still read to EndDocument so that
        // trailing garbage, a second root or a late DOCTYPE fails the parse. The points already
        // read are returned with ok left false.
        if (!read) return std::move(out_);
        while (step()) // the rest must still be well-formed
            if (x_.tokenType() == QXmlStreamReader::EndDocument) break;
        if (failed_) return std::move(out_);
        out_.ok = true;
        return std::move(out_);
    }

private:
    // Elements count only in the root's namespace, so a GPX 1.1 element inside a GPX 1.0 file, or
    // an element without a namespace, is skipped.
    bool is(const char* local) const {
        return x_.namespaceUri() == ns_ && x_.name() == QLatin1String(local);
    }
    bool isOurs(const char* local) const {
        return x_.namespaceUri() == QLatin1String(kKorvaneGpxNamespace) &&
               x_.name() == QLatin1String(local);
    }

    // Only the first failure's line and message are kept. A later fail, such as one from toRoot
    // after step has failed, changes nothing.
    bool fail(const QString& why) {
        if (!failed_) {
            out_.errorLine = int(x_.lineNumber());
            out_.error = why;
        }
        failed_ = true;
        return false;
    }
    GpxContent failed(const QString& why) {
        fail(why);
        return std::move(out_);
    }

    // The next token; false at a refused token, on an XML error or at the end of the input.
    bool step() {
        // Once a step has failed, the stream is never advanced again, so every enclosing loop ends
        // at once.
        if (failed_) return false;
        x_.readNext();
        switch (x_.tokenType()) {
        // Both a DOCTYPE and an entity reference fail the whole parse rather than being skipped,
        // so no declared entity is ever expanded.
        case QXmlStreamReader::DTD:
            return fail(Tx("a document type declaration (DOCTYPE) is not accepted in GPX",
                           "GPX 中不接受文档类型声明 (DOCTYPE)"));
        case QXmlStreamReader::EntityReference:
            return fail(
                Tx("the entity reference &%1; is not accepted in GPX", "GPX 中不接受实体引用 &%1;")
                    .arg(x_.name().toString()));
        case QXmlStreamReader::Invalid:
            if (x_.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                return fail(
                    Tx("the file ends before the XML is complete", "文件在 XML 结束之前中断"));
            return fail(x_.errorString());
        default:
            return true;
        }
    }

    // Only the first start element is looked for; comments and processing instructions before it
    // pass.
    bool toRoot() {
        while (step())
            if (x_.tokenType() == QXmlStreamReader::StartElement) return true;
        if (!failed_) fail(Tx("no XML element in the file", "文件中没有 XML 元素"));
        return false;
    }

    // Calls onStart for each child element (it reads the element through its end) until the
    // current element ends.
    template <class F> bool children(F onStart) {
        // Returns true only at the EndElement of the element the stream was in when this was
        // called. This holds because onStart must read each child through its own end before
        // control comes back here.
        while (step()) {
            if (x_.tokenType() == QXmlStreamReader::StartElement) {
                if (!onStart()) return false;
            } else if (x_.tokenType() == QXmlStreamReader::EndElement) {
                return true;
            } else if (x_.tokenType() == QXmlStreamReader::EndDocument) {
                return fail(
                    Tx("the file ends before the XML is complete", "文件在 XML 结束之前中断"));
            }
        }
        return false;
    }

    // Recursion depth follows the element nesting of the skipped subtree.
    bool skip() {
        return children([this] { return skip(); });
    }

    // The text of the current element (its child elements' text left out).
    bool text(QString& out) {
        // depth counts the open child elements. Character data is taken only at depth 0, and the
        // EndElement seen at depth 0 is the current element's own end.
        out.clear();
        int depth = 0;
        while (step()) {
            switch (x_.tokenType()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                if (depth-- == 0) return true;
                break;
            case QXmlStreamReader::Characters:
                if (depth == 0) out += x_.text();
                break;
            case QXmlStreamReader::EndDocument:
                return fail(
                    Tx("the file ends before the XML is complete", "文件在 XML 结束之前中断"));
            default:
                break;
            }
        }
        return false;
    }

    bool coordinate(const char* attribute, double limit, double& out) {
        // This must run while the stream is still at the point's start element, because
        // attributes() describes only the current token.
        const QString s = x_.attributes().value(QLatin1String(attribute)).toString().trimmed();
        bool ok = false;
        out = s.toDouble(&ok);
        // The value must parse in full, be finite and lie within ±limit. "91", "NaN", "inf" and
        // "12abc" all fail the whole file with the element's line.
        if (ok && std::isfinite(out) && std::fabs(out) <= limit) return true;
        if (s.isEmpty())
            return fail(Tx("<%1> has no %2 attribute", "<%1> 没有 %2 属性")
                            .arg(x_.name().toString(), QLatin1String(attribute)));
        return fail(Tx("<%1> has %2=\"%3\", no %2 (a number from -%4 to %4)",
                       "<%1> 的 %2=\"%3\" 不是有效的 %2 (-%4 到 %4 之间的数)")
                        .arg(x_.name().toString(), QLatin1String(attribute), s.left(40))
                        .arg(limit));
    }

    // Only called at a kv:mnt start element. The position texts are kept only when both of them
    // parse and they land within kAgreementSeconds (about 0.3 m) of the point's decimal lat and
    // lon. Otherwise PositionTexts later rebuilds them from the decimals. The layer is taken on
    // its own, whenever it is an integer.
    void notePosition(GpxPoint& p) {
        const QXmlStreamAttributes a = x_.attributes();
        NoteLine probe;
        const QByteArray lat = a.value(QLatin1String("lat")).toLatin1();
        const QByteArray lon = a.value(QLatin1String("lon")).toLatin1();
        // The attributes hold the texts joined by commas, the same form GpxBytes writes, and they
        // are read as Latin-1 bytes.
        if (ParseNotePosition(lat, true, probe.position[LatDegrees], probe.position[LatMinutes],
                              probe.position[LatSeconds]) &&
            ParseNotePosition(lon, false, probe.position[LonDegrees], probe.position[LonMinutes],
                              probe.position[LonSeconds])) {
            double la = 0, lo = 0;
            // The longitude is compared through LonDelta, so the texts for 180 agree with a point
            // written as -180.
            if (NoteLineDegrees(probe, la, lo) &&
                std::fabs(la - p.lat) * 3600.0 <= kAgreementSeconds &&
                std::fabs(LonDelta(lo, p.lon)) * 3600.0 <= kAgreementSeconds) {
                p.hasNotePosition = true;
                p.notePosition = probe.position;
            }
        }
        bool ok = false;
        const int layer = a.value(QLatin1String("layer")).toInt(&ok);
        if (ok) {
            p.hasLayer = true;
            p.layer = layer;
        }
    }

    bool point(std::vector<GpxPoint>& into) {
        GpxPoint p;
        // Both coordinates are read before the first step, while their attributes are still
        // current. A bad lat or lon fails the whole file, not just this point.
        if (!coordinate("lat", 90.0, p.lat) || !coordinate("lon", 180.0, p.lon)) return false;
        QString comment;
        // For url and link only the first one found is used. A desc wins over a cmt whatever their
        // order in the file. The ele and time elements are only noted as present; their values are
        // skipped.
        const bool read = children([&]() -> bool {
            if (is("name")) return text(p.name);
            if (is("desc")) return text(p.text);
            if (is("cmt")) return text(comment);
            if (is("url") && p.link.isEmpty()) return text(p.link); // GPX 1.0
            if (is("link") && p.link.isEmpty()) {                   // GPX 1.1
                // The href is read before skip(), because skip moves past the start element and
                // its attributes.
                p.link = x_.attributes().value(QLatin1String("href")).toString();
                return skip();
            }
            if (is("ele")) {
                p.hasElevation = true;
                return skip();
            }
            if (is("time")) {
                p.hasTime = true;
                return skip();
            }
            // A kv:mnt directly in the point and one inside extensions are both read. If there are
            // several, each later one that is read overwrites the values taken from an earlier
            // one.
            if (isOurs("mnt")) { // GPX 1.0 puts extension elements in the point itself
                notePosition(p);
                return skip();
            }
            if (is("extensions"))
                return children([&] {
                    if (isOurs("mnt")) notePosition(p);
                    return skip();
                });
            return skip();
        });
        if (!read) return false;
        // The comment is used only when there is no description, or the description is empty.
        if (p.text.isEmpty()) p.text = comment;
        into.push_back(std::move(p));
        return true;
    }

    // x_ is the single token stream that every member function advances. ns_ is the root's
    // namespace URI. out_ collects points and the error until run moves it out.
    QXmlStreamReader x_;
    QString ns_;
    GpxContent out_;
    // Set by fail, and checked by step so that no token is read after a failure.
    bool failed_ = false;
};

// The text as stored (EncodeNoteText), cut to `bytes` GBK bytes without splitting a character
// or the "++" of a line break.
QString EncodeCut(const QString& text, int bytes, bool& cut) {
    // When the whole encoded text fits, it is returned unchanged and cut is not touched. Otherwise
    // cut is only ever set to true, never cleared, so a cut the caller already recorded for the
    // name is kept.
    const QString whole = EncodeNoteText(text);
    if (GbkLength(whole) <= bytes) return whole;
    cut = true;
    QString out;
    int used = 0;
    // Each piece is encoded on its own: a single character, a CR LF pair, or a surrogate pair. The
    // loop stops at the first piece that would pass `bytes`, so neither kind of pair is ever
    // split.
    for (qsizetype i = 0; i < text.size();) {
        qsizetype step = 1;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') step = 2;
        if (text[i].isHighSurrogate() && i + 1 < text.size()) step = 2;
        const QString piece = EncodeNoteText(text.mid(i, step));
        const int len = GbkLength(piece);
        if (used + len > bytes) break;
        out += piece;
        used += len;
        i += step;
    }
    return out;
}

// Local plane in metres around a mean latitude; longitudes unwrapped along the line.
struct Plane {
    // Projected x and y in metres, one entry for each input point and in the same order.
    std::vector<double> x, y;
    explicit Plane(const std::vector<std::array<double, 2>>& p) {
        double mean = 0;
        for (const auto& q : p)
            mean += q[0];
        mean = p.empty() ? 0 : mean / double(p.size());
        // An equirectangular projection: k is metres per degree of latitude. Longitude is also
        // scaled by the cosine of the mean latitude, which is accurate only while the track spans
        // a small range of latitude.
        const double k = kEarthRadiusMetres * kPi / 180.0;
        const double c = std::cos(mean * kPi / 180.0);
        double lon = p.empty() ? 0 : p[0][1];
        for (size_t i = 0; i < p.size(); ++i) {
            // Longitude is accumulated as steps folded into [-180, 180), so a track crossing the
            // antimeridian stays continuous: 179.9 followed by -179.9 gives x for 180.1 instead of
            // a jump back across the map.
            if (i > 0) lon += LonDelta(p[i][1], p[i - 1][1]);
            x.push_back(lon * k * c);
            y.push_back(p[i][0] * k);
        }
    }
    // The distance from point i to the segment from a to b, not to the whole line. t is the
    // projection parameter clamped to the segment, and when a and b coincide, len2 is 0 and this
    // is the distance to a.
    double distance(size_t i, size_t a, size_t b) const {
        const double dx = x[b] - x[a], dy = y[b] - y[a];
        const double px = x[i] - x[a], py = y[i] - y[a];
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(px - t * dx, py - t * dy);
    }
};

} // namespace

GpxContent ParseGpx(const QByteArray& bytes) {
    // The size is refused before any parsing, and errorLine stays 0, so GpxErrorText shows the
    // message without a line number. The shift by 20 turns bytes into whole MB.
    if (bytes.size() > kGpxFileLimit) {
        GpxContent out;
        out.error = Tx("the file is larger than %1 MB", "文件大于 %1 MB").arg(kGpxFileLimit >> 20);
        return out;
    }
    return Reader(bytes).run();
}

QString GpxErrorText(const GpxContent& c) {
    if (c.errorLine <= 0) return c.error;
    return Tx("line %1: %2", "第 %1 行: %2").arg(c.errorLine).arg(c.error);
}

bool NoteLineDegrees(const NoteLine& line, double& lat, double& lon) {
    // The degrees text may start with a hemisphere letter, and S or W makes the value negative. A
    // minus sign on any of the three parts also makes it negative. The parts' absolute values are
    // summed, so "S33", "30", "0" and "-33", "30", "0" both give -33.5.
    auto value = [](const QString& d, const QString& m, const QString& s, double& out) {
        if (d.isEmpty()) return false;
        QString digits = d;
        bool negative = false;
        if (d[0].isLetter()) {
            negative = d[0] == u'S' || d[0] == u'W';
            digits = d.mid(1);
        }
        bool a = false, b = false, c = false;
        const double dv = digits.toDouble(&a), mv = m.toDouble(&b), sv = s.toDouble(&c);
        if (!a || !b || !c) return false;
        negative = negative || dv < 0 || mv < 0 || sv < 0;
        out = std::fabs(dv) + std::fabs(mv) / 60.0 + std::fabs(sv) / 3600.0;
        if (negative) out = -out;
        return std::isfinite(out);
    };
    return value(line.position[LatDegrees], line.position[LatMinutes], line.position[LatSeconds],
                 lat) &&
           value(line.position[LonDegrees], line.position[LonMinutes], line.position[LonSeconds],
                 lon) &&
           std::fabs(lat) <= 90.0 && std::fabs(lon) <= 180.0;
}

std::array<QString, 6> PositionTexts(double lat, double lon) {
    std::array<QString, 6> out;
    auto part = [&out](double v, int first, char positive, char negative) {
        // The value is rounded to whole milliseconds of arc once, and all three parts are derived
        // from that one number, so a seconds text can never round up to "60.000". For -33.5, ms is
        // 120600000, which gives "S33", "30" and "0.000".
        const long long ms = std::llround(std::fabs(v) * 3600000.0);
        // A value that rounds to zero always takes the positive hemisphere, so a tiny negative
        // number gives "N0" and not "S0".
        const char h = ms == 0 || v >= 0 ? positive : negative;
        out[size_t(first)] = QLatin1Char(h) + QString::number(ms / 3600000);
        out[size_t(first + 1)] = QString::number(ms / 60000 % 60);
        const long long s = ms % 60000;
        out[size_t(first + 2)] =
            QString::number(s / 1000) + u'.' + QString::number(s % 1000).rightJustified(3, u'0');
    };
    part(lat, LatDegrees, 'N', 'S');
    part(lon, LonDegrees, 'E', 'W');
    return out;
}

// Each marker's text passes through EncodeNoteText; the other fields are copied as they are.
std::vector<NoteLine> NoteLinesOf(const std::vector<Marker>& markers) {
    std::vector<NoteLine> lines;
    for (const Marker& m : markers) {
        NoteLine l;
        l.position = m.position;
        l.layer = m.layer;
        l.name = m.name;
        l.text = EncodeNoteText(m.text);
        l.picture = m.picture;
        lines.push_back(std::move(l));
    }
    return lines;
}

std::vector<Marker> MarkersOf(const std::vector<NoteLine>& lines) {
    std::vector<Marker> markers;
    for (const NoteLine& l : lines) {
        Marker m;
        TakeNoteLine(m, l);
        markers.push_back(std::move(m));
    }
    return markers;
}

// The namespace declarations are made before the root start element, so they are written on <gpx>.
// Notes become wpt elements, and a track becomes a single trk with a single trkseg.
QByteArray GpxBytes(NoteKind kind, const std::vector<NoteLine>& lines) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeDefaultNamespace(QLatin1String(kGpxNamespace));
    w.writeNamespace(QLatin1String(kKorvaneGpxNamespace), QStringLiteral("kv"));
    w.writeStartElement(QLatin1String(kGpxNamespace), QStringLiteral("gpx"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    w.writeAttribute(QStringLiteral("creator"), QStringLiteral("Korvane"));
    const QString ns = QLatin1String(kGpxNamespace);
    if (kind == NoteKind::Track) {
        w.writeStartElement(ns, QStringLiteral("trk"));
        w.writeStartElement(ns, QStringLiteral("trkseg"));
    }
    for (const NoteLine& l : lines) {
        double lat = 0, lon = 0;
        // A line skipped here leaves no trace in the output, so a file written from N lines can
        // hold fewer points.
        if (!NoteLineDegrees(l, lat, lon)) continue; // no position: nothing to place it by
        // NoteLineDegrees allows lon up to 180, but GPX 1.1 does not. Only the decimal is changed;
        // the kv:mnt texts below keep the line's own position.
        if (lon >= 180.0) lon -= 360.0;              // GPX longitudes run from -180 below 180
        w.writeStartElement(ns, kind == NoteKind::Track ? QStringLiteral("trkpt")
                                                        : QStringLiteral("wpt"));
        w.writeAttribute(QStringLiteral("lat"), Decimal(lat));
        w.writeAttribute(QStringLiteral("lon"), Decimal(lon));
        if (!Unset(l.name))
            w.writeTextElement(ns, QStringLiteral("name"), Sanitised(l.name, false));
        // CR LF is turned into LF before the text is written, and Sanitised with keepLines then
        // leaves the LF in place.
        if (!Unset(l.text)) {
            QString shown = DecodeNoteText(l.text);
            shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            w.writeTextElement(ns, QStringLiteral("desc"), Sanitised(shown, true));
        }
        if (!Unset(l.picture)) {
            w.writeEmptyElement(ns, QStringLiteral("link"));
            w.writeAttribute(QStringLiteral("href"), Sanitised(l.picture, false));
        }
        // Always written, even when the texts are empty, so a re-import gets the layer and, if the
        // texts still agree with lat and lon, the exact position texts.
        w.writeStartElement(ns, QStringLiteral("extensions"));
        w.writeEmptyElement(QLatin1String(kKorvaneGpxNamespace), QStringLiteral("mnt"));
        w.writeAttribute(QStringLiteral("lat"), l.position[LatDegrees] + u',' +
                                                    l.position[LatMinutes] + u',' +
                                                    l.position[LatSeconds]);
        w.writeAttribute(QStringLiteral("lon"), l.position[LonDegrees] + u',' +
                                                    l.position[LonMinutes] + u',' +
                                                    l.position[LonSeconds]);
        w.writeAttribute(QStringLiteral("layer"), QString::number(l.layer));
        w.writeEndElement(); // extensions
        w.writeEndElement(); // point
    }
    if (kind == NoteKind::Track) {
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The first non-empty track is taken, or the first route if no track has points. The waypoints are
// taken instead only when the file has some and preferred asks for a note. For example, with 3
// waypoints and 2 tracks and no preference, the first track is taken, with waypointsLeft 3 and
// otherTracks 1. Asking for a note instead gives the waypoints, with otherTracks 2. With no
// tracks, no routes and no waypoints, the result is an empty note.
GpxImport NoteLinesFromGpx(const GpxContent& content, int layer, const NoteKind* preferred) {
    GpxImport in;
    const std::vector<GpxPoint>* chosen = &content.waypoints;
    std::vector<const std::vector<GpxPoint>*> lines;
    for (const auto& t : content.tracks)
        if (!t.empty()) lines.push_back(&t);
    for (const auto& r : content.routes)
        if (!r.empty()) lines.push_back(&r);
    const bool takeTrack = !lines.empty() && (content.waypoints.empty() || !preferred ||
                                              *preferred == NoteKind::Track);
    if (takeTrack) {
        chosen = lines.front();
        in.kind = NoteKind::Track;
        in.waypointsLeft = int(content.waypoints.size());
        in.otherTracks = int(lines.size()) - 1;
    } else {
        in.kind = NoteKind::Note;
        in.otherTracks = int(lines.size());
    }
    in.pointsInFile = int(chosen->size());
    for (const GpxPoint& p : *chosen) {
        NoteLine l;
        // The file's own note texts are used where notePosition accepted them. Otherwise the texts
        // are rebuilt from the decimal degrees.
        l.position = p.hasNotePosition ? p.notePosition : PositionTexts(p.lat, p.lon);
        l.layer = p.hasLayer ? p.layer : layer;
        bool cut = false;
        const QString name = Sanitised(p.name, false);
        l.name = CutToGbk(name, kNameBytes);
        // A name is cut when CutToGbk returns fewer characters than it was given. The text's cut
        // then adds to the same flag, so each point counts at most once in in.cut.
        cut = l.name.size() < name.size();
        l.text = EncodeCut(Sanitised(p.text, true), kTextBytes, cut);
        const QString link = Sanitised(p.link, false).trimmed();
        // A link over kLinkBytes is dropped completely rather than shortened, because a partial
        // link is useless.
        if (GbkLength(link) <= kLinkBytes)
            l.picture = link;
        else
            cut = true;
        in.cut += cut ? 1 : 0;
        in.elevations += p.hasElevation ? 1 : 0;
        in.times += p.hasTime ? 1 : 0;
        in.lines.push_back(std::move(l));
    }
    return in;
}

// Douglas-Peucker style simplification. Instead of using a fixed tolerance, it repeatedly keeps
// the point that lies farthest from its span, taking the worst span first, until `keep` indices
// are kept. The returned indices are in ascending order and always include the first and last
// points.
std::vector<size_t> SimplifyTrack(const std::vector<std::array<double, 2>>& latLon, size_t keep,
                                  double* deviationMetres) {
    const size_t n = latLon.size();
    if (deviationMetres) *deviationMetres = 0;
    std::vector<size_t> kept;
    // When nothing has to be dropped, every index is returned and the deviation stays 0.
    if (keep >= n || n <= 2) {
        for (size_t i = 0; i < n; ++i)
            kept.push_back(i);
        return kept;
    }
    // At least the two end points are kept, even when a keep of 0 or 1 was asked for.
    keep = std::max<size_t>(keep, 2);
    const Plane plane(latLon);
    struct Span {
        double distance;
        size_t a, b, far;
        bool operator<(const Span& o) const { return distance < o.distance; }
    };
    // A span without interior points keeps the distance -1 and has far == a, so it sorts below
    // every real span.
    auto span = [&plane](size_t a, size_t b) {
        Span s{-1.0, a, b, a};
        for (size_t i = a + 1; i < b; ++i) {
            const double d = plane.distance(i, a, b);
            if (d > s.distance) s = Span{d, a, b, i};
        }
        return s;
    };
    std::vector<bool> in(n, false);
    in[0] = in[n - 1] = true;
    std::priority_queue<Span> open;
    open.push(span(0, n - 1));
    // The priority queue pops the span with the farthest interior point. Its point is kept, and
    // the two halves are pushed only if they still contain interior points.
    for (size_t count = 2; count < keep && !open.empty();) {
        const Span s = open.top();
        open.pop();
        if (s.far == s.a) continue; // no point between its ends
        in[s.far] = true;
        ++count;
        if (s.far - s.a > 1) open.push(span(s.a, s.far));
        if (s.b - s.far > 1) open.push(span(s.far, s.b));
    }
    // Once the loop stops, the top span with an interior point holds the largest distance of any
    // dropped point, and that distance is reported as the deviation.
    while (!open.empty() && open.top().far == open.top().a)
        open.pop();
    if (deviationMetres && !open.empty()) *deviationMetres = open.top().distance;
    for (size_t i = 0; i < n; ++i)
        if (in[i]) kept.push_back(i);
    return kept;
}

void FitToStore(GpxImport& import, int capacity) {
    // The capacity is raised to at least 2, because SimplifyTrack keeps at least the two end
    // points of a track.
    const size_t cap = size_t(std::max(capacity, 2));
    if (import.lines.size() <= cap) return;
    // Notes have no order that matters for shape, so the ones after the first cap are dropped and
    // their number is recorded.
    if (import.kind == NoteKind::Note) {
        import.overCapacity = int(import.lines.size() - cap);
        import.lines.resize(cap);
        return;
    }
    // Every line adds an entry to points, so the indices that SimplifyTrack returns still match
    // import.lines.
    std::vector<std::array<double, 2>> points;
    for (const NoteLine& l : import.lines) {
        double lat = 0, lon = 0;
        NoteLineDegrees(l, lat, lon);
        points.push_back({lat, lon});
    }
    const std::vector<size_t> kept = SimplifyTrack(points, cap, &import.deviationMetres);
    import.simplifiedFrom = int(import.lines.size());
    std::vector<NoteLine> lines;
    for (size_t i : kept)
        lines.push_back(std::move(import.lines[i]));
    import.lines = std::move(lines);
}

// One sentence for each case that applies, in a fixed order, and only for nonzero counts.
QString GpxImportSummary(const GpxImport& in) {
    QStringList out;
    const int n = int(in.lines.size());
    if (n == 0)
        out << Tx("Nothing was imported.", "没有导入任何内容.");
    else if (in.kind == NoteKind::Note)
        out << Tx("%1 notes imported.", "导入了 %1 个笔记.").arg(n);
    else
        out << Tx("A track of %1 points imported.", "导入了 %1 个点的轨迹.").arg(n);
    if (in.outside > 0)
        out << Tx("%1 points lie outside the map or on a layer without latitude/longitude and "
                  "were left out.",
                  "%1 个点在地图之外或所在图层没有经纬度, 未导入.")
                   .arg(in.outside);
    if (in.simplifiedFrom > 0)
        out << Tx("The track's %1 points were simplified to %2 to fit the %3 markers a map "
                  "holds; a left-out point lies at most %4 m from the line.",
                  "轨迹的 %1 个点简化为 %2 个 (一幅地图最多保存 %3 个标识); 省略的点离轨迹线最远 "
                  "%4 米.")
                   .arg(in.simplifiedFrom)
                   .arg(n)
                   .arg(kMarkerCapacity)
                   .arg(QString::number(in.deviationMetres, 'f', 1));
    if (in.overCapacity > 0)
        out << Tx("%1 waypoints after the first %2 were left out: a map holds at most %2 notes.",
                  "前 %2 个之后的 %1 个航点未导入: 一幅地图最多保存 %2 个笔记.")
                   .arg(in.overCapacity)
                   .arg(kMarkerCapacity);
    if (in.waypointsLeft > 0)
        out << Tx("The file's %1 waypoints were left out: its track was taken. To take the "
                  "waypoints, choose Set User Note before importing (korvane-notes: --notes).",
                  "文件中的 %1 个航点未导入: 已导入其轨迹. 要导入航点, 请先选择 设置用户笔记 "
                  "(korvane-notes: --notes).")
                   .arg(in.waypointsLeft);
    // When waypoints were taken, the skipped tracks and routes get one message without a count.
    // When a track was taken, the others are counted.
    if (in.kind == NoteKind::Note && in.otherTracks > 0)
        out << Tx("The file's tracks and routes were left out: its waypoints were taken. To take "
                  "a track, choose Set User Track before importing (korvane-notes: --track).",
                  "文件中的轨迹和路线未导入: 已导入其航点. 要导入轨迹, 请先选择 设置用户轨迹 "
                  "(korvane-notes: --track).");
    else if (in.otherTracks > 0)
        out << Tx("%1 more tracks or routes of the file were left out: a map holds one track.",
                  "文件中另外 %1 条轨迹或路线未导入: 一幅地图只保存一条轨迹.")
                   .arg(in.otherTracks);
    if (in.cut > 0)
        out << Tx("%1 names, texts or links were too long for a note and were shortened (links "
                  "left out).",
                  "%1 个名称, 文本或链接超出笔记长度, 已截短 (链接省略).")
                   .arg(in.cut);
    if (in.elevations > 0 || in.times > 0)
        out << Tx("Elevations and times are not kept: notes and tracks have no field for them.",
                  "高程和时间未保存: 笔记和轨迹没有相应的字段.");
    // The sentences are joined with CR LF line breaks.
    return out.join(QLatin1String("\r\n"));
}

} // namespace kv
