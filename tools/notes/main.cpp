// korvane-notes: converts a note file (.mnt) to GPX and GPX to a note file with the same code
// as the map window's Export GPX and Import GPX commands.
#include "fieldtools/Gpx.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Printed on standard output by --help, which exits with 0.
const char* kUsage =
    "Usage: korvane-notes [--notes|--track] [--layer N] INPUT OUTPUT\n"
    "Converts Korvane's notes and tracks between a note file (.mnt) and GPX, the way the map\n"
    "window's Tools > Export GPX and Import GPX do. OUTPUT's extension picks the direction:\n"
    "  INPUT.mnt -> OUTPUT.gpx  GPX 1.1: notes as waypoints, a track as a track\n"
    "  INPUT.gpx -> OUTPUT.mnt  GPX 1.0 or 1.1: the first track (or route) as a track, else\n"
    "                           the waypoints as notes. A map holds 100 markers: a longer track\n"
    "                           is simplified to 100 points keeping its shape, of more\n"
    "                           waypoints the first 100 are kept. Names and texts too long for\n"
    "                           a note are shortened; elevations and times are not kept. The\n"
    "                           points are checked against a map when the file is opened on "
    "one.\n\n"
    "  --notes    from GPX: take the waypoints, even when the file has a track\n"
    "  --track    from GPX: take the track when the file has one (the default)\n"
    "  --layer N  from GPX: the layer number written for points that do not carry one\n"
    "             (GPX written by Korvane carries it; default 1)\n"
    "  --help     show this help\n\n"
    "Exit status: 0 written, 1 the input was refused or the output could not be written (the\n"
    "reason on standard error), 2 wrong use.\n";

// The message is written in the local 8-bit encoding, and the function gives exit status 1.
int Fail(const QString& text) {
    std::fprintf(stderr, "korvane-notes: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// Gives exit status 2 for wrong use, with a pointer to --help.
int Usage(const std::string& text) {
    std::fprintf(stderr, "korvane-notes: %s\n(korvane-notes --help shows the usage)\n",
                 text.c_str());
    return 2;
}

// Reads at most limit + 1 bytes, so an oversized file is found without reading all of it: with a
// limit of 1000, getting 1001 bytes means the file is too large.
bool Read(const QString& path, qint64 limit, QByteArray& out, QString& why) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("%1 cannot be read: %2").arg(path, f.errorString());
        return false;
    }
    out = f.read(limit + 1);
    if (out.size() > limit) {
        why = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limit);
        return false;
    }
    return true;
}

// QSaveFile writes to a temporary file that commit puts in place, so a failed write leaves an
// existing OUTPUT as it was. cancelWriting discards the temporary file.
bool Write(const QString& path, const QByteArray& bytes, QString& why) {
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit()) return true;
    why = QStringLiteral("%1 cannot be written: %2").arg(path, f.errorString());
    f.cancelWriting();
    return false;
}

// Any status other than Ok, any damaged record, any record without a valid position, or no records
// at all ends the run before OUTPUT is touched. So a GPX file is written only from a note file
// that is read whole.
int NoteFileToGpx(const QString& in, const QString& out) {
    QByteArray bytes;
    QString why;
    if (!Read(in, kv::kNoteFileLimit, bytes, why)) return Fail(why);
    const kv::NoteFileContent c = kv::ParseNoteFile(bytes);
    switch (c.status) {
    case kv::NoteReadStatus::Ok:
        break;
    case kv::NoteReadStatus::TooLarge:
        return Fail(in + QStringLiteral(" is too large for a note file"));
    case kv::NoteReadStatus::NotNoteFile:
        return Fail(in + QStringLiteral(" is not a note file: its first line is not NOTE or TRACK "
                                        "followed by a TAB"));
    case kv::NoteReadStatus::NoBody:
        return Fail(in +
                    QStringLiteral(" is not a note file: no BEGIN line and END line after it"));
    }
    if (c.malformedLine > 0)
        return Fail(QStringLiteral("%1: record %2 is damaged (fewer than six TAB-ended fields, or "
                                   "an empty one)")
                        .arg(in)
                        .arg(c.malformedLine));
    if (c.rejected > 0)
        return Fail(QStringLiteral("%1: %2 records hold no valid latitude/longitude")
                        .arg(in)
                        .arg(c.rejected));
    if (c.lines.empty()) return Fail(in + QStringLiteral(" holds no records"));
    if (!Write(out, kv::GpxBytes(c.kind, c.lines), why)) return Fail(why);
    // Reports the number of lines written, as waypoints for notes or as track points for a track.
    std::printf("%d %s written to %s\n", int(c.lines.size()),
                c.kind == kv::NoteKind::Note ? "waypoints" : "track points",
                out.toLocal8Bit().constData());
    return 0;
}

// A null preferred means neither --notes nor --track was given, which leaves the choice between
// track and waypoints to NoteLinesFromGpx.
int GpxToNoteFile(const QString& in, const QString& out, const kv::NoteKind* preferred, int layer) {
    QByteArray bytes;
    QString why;
    if (!Read(in, kv::kGpxFileLimit, bytes, why)) return Fail(why);
    const kv::GpxContent c = kv::ParseGpx(bytes);
    if (!c.ok) return Fail(in + QStringLiteral(": ") + kv::GpxErrorText(c));
    kv::GpxImport imported = kv::NoteLinesFromGpx(c, layer, preferred);
    if (imported.lines.empty())
        return Fail(in + QStringLiteral(" holds no waypoints, tracks or routes"));
    // FitToStore changes imported in place before MarkersOf converts its lines, so the written
    // file and the summary below both reflect any cut.
    kv::FitToStore(imported);
    if (!Write(out, kv::NoteFileBytes(imported.kind, kv::MarkersOf(imported.lines)), why))
        return Fail(why);
    // The summary's CRLF line ends become plain newlines for the console.
    std::printf("%s\n", kv::GpxImportSummary(imported)
                            .replace(QLatin1String("\r\n"), "\n")
                            .toLocal8Bit()
                            .constData());
    return 0;
}

} // namespace

// Arguments are read left to right: a later --notes or --track overrides an earlier one, and every
// argument that is not an option is taken as a file name.
int main(int argc, char** argv) {
    kv::NoteKind kind = kv::NoteKind::Track;
    bool chosen = false;
    long layer = 1;
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--notes" || a == "--track") {
            kind = a == "--notes" ? kv::NoteKind::Note : kv::NoteKind::Track;
            chosen = true;
        } else if (a == "--layer") {
            // errno is cleared so that an ERANGE comes only from this strtol call. When --layer is
            // the last argument, end stays null and the check refuses it. Text after the number,
            // as in "12x", leaves end on the 'x'. Only 0..99999 is accepted.
            char* end = nullptr;
            errno = 0;
            if (i + 1 < argc) layer = std::strtol(argv[++i], &end, 10);
            if (!end || *end || errno || layer < 0 || layer > 99999)
                return Usage("--layer needs a layer number");
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else {
            files.push_back(QString::fromLocal8Bit(argv[i]));
        }
    }
    // Exactly two files are needed, input first and output second.
    if (files.size() != 2) return Usage("INPUT and OUTPUT are needed");
    const QString& out = files[1];
    // Only OUTPUT's extension, in any letter case, picks the direction; INPUT's extension is not
    // looked at.
    if (out.endsWith(QLatin1String(".gpx"), Qt::CaseInsensitive))
        return NoteFileToGpx(files[0], out);
    if (out.endsWith(QLatin1String(".mnt"), Qt::CaseInsensitive))
        return GpxToNoteFile(files[0], out, chosen ? &kind : nullptr, int(layer));
    return Usage("OUTPUT must end in .gpx or .mnt");
}
