/*
 * Converts a marker list to the bytes of a note or track file and reads such bytes back into
 * record lines. Writing runs MarkersToSave to filter the store, then NoteFileBytes to build the
 * header, a BEGIN line, one TAB-separated record per marker and an END line. Reading runs
 * ParseNoteFile, which splits the lines, takes the kind from the first line and finds the
 * BEGIN/END body. It then splits each record into fields, checks both positions with
 * ParseNotePosition and collects NoteLine values. TakeNoteLine copies one NoteLine into a Marker.
 * The helpers in the unnamed namespace serve both directions.
 */
#include "fieldtools/NoteFile.h"

#include "platform/TextCodec.h"

#include <QList>

namespace kv {

// Only these six members are written; every other member of the marker keeps its value, so the
// caller places the pixel afterwards.
void TakeNoteLine(Marker& m, const NoteLine& line) {
    m.layer = line.layer;
    m.name = line.name;
    m.text = line.text;
    m.picture = line.picture;
    m.position = line.position;
    m.inUse = true;
}

namespace {

// Every line written ends with these two bytes.
const char kCrLf[] = "\r\n";

// An empty text is written as the literal NULL, so no field is ever empty; the reader counts a
// record with an empty field among its first six as malformed. With oneLine, each TAB, CR or LF
// byte of the GBK bytes becomes a blank, so "a\tb" is written "a b" and cannot split the record.
QByteArray FieldBytes(const QString& text, bool oneLine) {
    if (text.isEmpty()) return QByteArrayLiteral("NULL");
    QByteArray b = ToGbk(text);
    if (oneLine)
        for (char& c : b)
            if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return b;
}

// Joins the entry at first and the two entries after it with commas, e.g. degrees "N35", minutes
// "41", seconds "57.123" give "N35,41,57.123".
QByteArray PositionBytes(const Marker& m, int first) {
    return ToGbk(m.position[size_t(first)]) + ',' + ToGbk(m.position[size_t(first + 1)]) + ',' +
           ToGbk(m.position[size_t(first + 2)]);
}

// Splits on CR LF, LF or CR.
std::vector<QByteArray> SplitLines(const QByteArray& bytes) {
    // Trace: "A\r\nB\rC\n" gives "A", "B", "C". Two breaks in a row give an empty line, text after
    // the last break is kept by the final push, and an empty input gives no lines at all.
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        lines.push_back(bytes.mid(start, i - start));
        // Consumes the LF of a CR LF pair, so the pair counts as one break and not as two with an
        // empty line between.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) lines.push_back(bytes.mid(start));
    return lines;
}

// The bytes a record may start with; ParseNoteFile skips any other bytes at the start of a body
// line.
bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (static_cast<unsigned char>(c) >= 0x80); // a GBK lead byte starts a name too
}

// An empty part returns false, so "N,41,57" is refused for its missing degrees.
bool AllDigits(const QByteArray& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.isEmpty();
}

// Leading blanks skipped, an optional sign, digits up to the first other character.
int LayerNumber(const QByteArray& s) {
    // Examples: "  -12x" gives -12, "abc" gives 0, and "1234567" gives 123456, because no further
    // digit is taken once v reaches 100000; v therefore stays far from overflow.
    qsizetype i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000; ++i)
        v = v * 10 + (s[i] - '0');
    return int(negative ? -v : v);
}

// Only trailing blanks and TABs go, so " BEGIN" with a leading blank is not the BEGIN line.
QByteArray Trimmed(const QByteArray& line) {
    qsizetype e = line.size();
    while (e > 0 && (line[e - 1] == ' ' || line[e - 1] == '\t'))
        --e;
    return line.left(e);
}

} // namespace

std::vector<Marker> MarkersToSave(const MarkerStore& store) {
    // Keeps the store's order. The first marker is always kept; a later marker marked terminalCopy
    // is dropped when its PixelGap to the marker just before it is under 3.
    const int n = store.count();
    std::vector<Marker> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const Marker& m = store[i];
        // The i > 0 test keeps store[i - 1] inside the store.
        if (m.terminalCopy && i > 0 && PixelGap(m, store[i - 1]) < 3) continue;
        out.push_back(m);
    }
    return out;
}

QByteArray NoteFileBytes(NoteKind kind, const std::vector<Marker>& markers) {
    QByteArray out;
    out += kind == NoteKind::Note ? "NOTE" : "TRACK";
    // RecordN is the number of records that follow, e.g. "NOTE\tRecordN=2\r\n" for two markers.
    out += "\tRecordN=" + QByteArray::number(qsizetype(markers.size())) + kCrLf;
    out += QByteArrayLiteral("Data formating") + kCrLf;
    out += QByteArrayLiteral("Latitude and Longitude = (N/S)D,M,S\t(W/E)D,M,S\tLayer\tName\tText\t"
                             "Picture") +
           kCrLf;
    // An empty line stands between the column heading and BEGIN.
    out += kCrLf;
    out += QByteArrayLiteral("BEGIN") + kCrLf;
    for (const Marker& m : markers) {
        // Latitude comes first and longitude second, the order ParseNoteFile reads as fields[0]
        // and fields[1].
        out += PositionBytes(m, LatDegrees) + '\t' + PositionBytes(m, LonDegrees) + '\t';
        out += QByteArray::number(m.layer) + '\t';
        out += FieldBytes(m.name, true) + '\t';
        // The text goes through EncodeNoteText before GBK conversion and blanking.
        out += FieldBytes(EncodeNoteText(m.text), true) + '\t';
        // The closing "\t#" ends the picture field with a TAB and gives the record a seventh
        // field, which the reader's fields.size() > 6 test needs.
        out += FieldBytes(m.picture, true) + "\t#" + kCrLf;
    }
    out += QByteArrayLiteral("END") + kCrLf;
    return out;
}

// Example: "N35,41,57.123" with latitude true gives degrees "N35", minutes "41" and seconds
// "57.123". The outputs are written only when every check passes.
bool ParseNotePosition(const QByteArray& field, bool latitude, QString& degrees, QString& minutes,
                       QString& seconds) {
    // At least the hemisphere letter and one more byte.
    if (field.size() < 2) return false;
    const char h = field[0];
    const bool ok = latitude ? (h == 'N' || h == 'S') : (h == 'E' || h == 'W');
    if (!ok) return false;
    // Exactly three comma-separated parts are needed; "N35,41" and "N35,41,5,6" are refused.
    const QList<QByteArray> parts = field.mid(1).split(',');
    if (parts.size() != 3) return false;
    const QByteArray &d = parts[0], &m = parts[1], &s = parts[2];
    if (d.size() > 3 || m.size() > 2 || s.size() > 8 || !AllDigits(d) || !AllDigits(m))
        return false;
    int dots = 0;
    for (char c : s) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    // Seconds may hold one dot ("57." and ".5" pass), but an empty part or a lone "." is refused.
    if (s.isEmpty() || dots > 1 || s == ".") return false;
    // Only the degrees are bounded by 90 or 180, so "N90,59,59" passes; seconds must stay below
    // 60.0, so "60" fails and "59.999" passes.
    if (d.toInt() > (latitude ? 90 : 180) || m.toInt() > 59 || s.toDouble() >= 60.0) return false;
    // The hemisphere letter stays in front of the degrees text, which is the store form, e.g.
    // "S35".
    degrees = QLatin1Char(h) + QString::fromLatin1(d);
    minutes = QString::fromLatin1(m);
    seconds = QString::fromLatin1(s);
    return true;
}

NoteFileContent ParseNoteFile(const QByteArray& bytes) {
    NoteFileContent out;
    // The size is checked before any splitting.
    if (bytes.size() > kNoteFileLimit) {
        out.status = NoteReadStatus::TooLarge;
        return out;
    }
    const std::vector<QByteArray> lines = SplitLines(bytes);
    // Empty input keeps the default status NotNoteFile.
    if (lines.empty()) return out;
    // The kind word must be followed by a TAB; "NOTES\t…" or "NOTE " is no note file and returns
    // NotNoteFile.
    if (lines[0].startsWith("NOTE\t"))
        out.kind = NoteKind::Note;
    else if (lines[0].startsWith("TRACK\t"))
        out.kind = NoteKind::Track;
    else
        return out;
    // The text after the 8 characters of "RecordN=" is trimmed at its end and read as an int;
    // "RecordN=12 " gives 12, while a negative or unreadable count leaves -1. The count is not
    // compared with the records read.
    if (const qsizetype at = lines[0].indexOf("RecordN="); at >= 0) {
        bool ok = false;
        const int n = Trimmed(lines[0].mid(at + 8)).toInt(&ok);
        if (ok && n >= 0) out.declaredRecords = n;
    }
    size_t begin = 0, end = 0;
    for (size_t i = 1; i < lines.size() && !begin; ++i)
        if (Trimmed(lines[i]) == "BEGIN") begin = i;
    // Runs only when BEGIN was found.
    for (size_t i = begin + 1; begin && i < lines.size() && !end; ++i)
        if (Trimmed(lines[i]) == "END") end = i;
    if (!begin) {
        out.status = NoteReadStatus::NoBody;
        return out;
    }
    if (!end) {
        // Cut short: what stands after BEGIN is read; a record cut inside stops the reading.
        out.cut = true;
        // Without END the body runs to the last line of the input.
        end = lines.size();
    }
    out.status = NoteReadStatus::Ok;
    for (size_t i = begin + 1; i < end; ++i) {
        const QByteArray& raw = lines[i];
        qsizetype from = 0;
        // Leading bytes that cannot start a record are skipped; a line made only of such bytes
        // counts as blank.
        while (from < raw.size() && !IsAlnum(raw[from]))
            ++from;
        if (from == raw.size()) continue; // blank
        // Only non-blank body lines are counted, so malformedLine is a 1-based position among
        // them.
        ++out.bodyLines;
        // After the first malformed line nothing more is parsed, but the remaining lines are still
        // counted.
        if (out.malformedLine) continue; // counting what the file holds beyond the stop
        const QList<QByteArray> fields = raw.mid(from).split('\t');
        // Needs more than six TAB-separated parts with the first six non-empty; a written record
        // has seven, the last being "#". A record cut off inside its fields fails here.
        bool complete = fields.size() > 6;
        for (int k = 0; complete && k < 6; ++k)
            if (fields[k].isEmpty()) complete = false;
        if (!complete) {
            // E.g. a short third non-blank line sets malformedLine to 3.
            out.malformedLine = out.bodyLines;
            continue;
        }
        NoteLine line;
        // A bad position drops only this line and raises rejected; reading continues with the next
        // line.
        if (!ParseNotePosition(fields[0], true, line.position[LatDegrees],
                               line.position[LatMinutes], line.position[LatSeconds]) ||
            !ParseNotePosition(fields[1], false, line.position[LonDegrees],
                               line.position[LonMinutes], line.position[LonSeconds])) {
            ++out.rejected;
            continue;
        }
        // Read leniently: "3abc" gives layer 3, and a field without digits gives 0.
        line.layer = LayerNumber(fields[2]);
        // Each text is decoded from GBK and cut by CutToGbk to its byte limit; "NULL" is kept as
        // text.
        line.name = CutToGbk(FromGbk(fields[3]), kNameBytes);
        line.text = CutToGbk(FromGbk(fields[4]), kTextBytes);
        line.picture = CutToGbk(FromGbk(fields[5]), kLinkBytes);
        out.lines.push_back(std::move(line));
    }
    return out;
}

} // namespace kv
