// korvane-notes run as a script runs it: note file to GPX and back byte for byte, the kind
// chosen by --notes / --track, and every refused input with exit status 1 and its reason (2 for
// wrong use).
#include "fieldtools/NoteFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Status keeps -1 when the tool does not finish within the wait or ends by a crash, so no expected
// status of 0, 1 or 2 can match by default.
struct Outcome {
    int status = -1;
    QString out, err;
};

// Starts the tool with the given arguments and waits up to 60 seconds; on timeout it returns at
// once with status -1 and both outputs empty, while a crashed run still has its outputs read.
Outcome Notes(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KORVANE_NOTES_EXE), args);
    Outcome r;
    if (!p.waitForFinished(60000)) return r;
    // The exit code is taken only after a normal exit, because a crashed process has no meaningful
    // code.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

class NotesToolTest : public ::testing::Test {
protected:
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void; a failed open still returns the path, so the later run reports the missing
    // input.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Gives an empty array for a file that was never written, so a byte comparison fails rather
    // than the test stopping.
    QByteArray read(const QString& name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // gtest builds a new fixture for each test, so each test writes into its own fresh directory.
    QTemporaryDir dir;
};

// Each of lat and lon is split on commas and must yield exactly three parts, e.g. "N40,9,3.500"
// gives "N40", "9", "3.500"; the six parts fill the position, and every marker built here is on
// layer 2 and in use.
kv::Marker At(const char* lat, const char* lon, const QString& name, const QString& text) {
    kv::Marker m;
    const QList<QByteArray> a = QByteArray(lat).split(','), b = QByteArray(lon).split(',');
    m.position = {a[0], a[1], a[2], b[0], b[1], b[2]};
    m.layer = 2;
    m.name = name;
    m.text = kv::EncodeNoteText(text);
    m.inUse = true;
    return m;
}

TEST_F(NotesToolTest, NoteFileToGpxAndBackIsTheSameFile) {
    const QByteArray mnt = kv::NoteFileBytes(
        kv::NoteKind::Note,
        {At("N40,9,3.500", "W105,30,1.000", "Camp", "line\r\ntwo"),
         At("S33,51,35.900", "E151,12,40.000", QString::fromUtf8("悉尼"), QString())});
    write("in.mnt", mnt);
    const Outcome a = Notes({dir.filePath("in.mnt"), dir.filePath("out.gpx")});
    ASSERT_EQ(a.status, 0) << a.err.toStdString();
    EXPECT_EQ(a.out, "2 waypoints written to " + dir.filePath("out.gpx") + "\n");
    // The non-ASCII name must reach the GPX file as UTF-8 text.
    EXPECT_TRUE(read("out.gpx").contains("<name>悉尼</name>"));
    const Outcome b = Notes({dir.filePath("out.gpx"), dir.filePath("back.mnt")});
    ASSERT_EQ(b.status, 0) << b.err.toStdString();
    EXPECT_EQ(b.out, "2 notes imported.\n");
    // Converting back must reproduce every byte, including the CRLF inside the first note's text
    // and the second note's empty text.
    EXPECT_EQ(read("back.mnt"), mnt);
}

TEST_F(NotesToolTest, TheKindIsChosenByOption) {
    // One waypoint and one track of two points, so the chosen kind shows in the record count: 2
    // for a track, 1 for notes.
    write("mixed.gpx", "<gpx version=\"1.1\"><wpt lat=\"1\" lon=\"2\"><name>w</name></wpt>"
                       "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"1.5\" lon=\"2\"/>"
                       "</trkseg></trk></gpx>");
    struct Case {
        QStringList options;
        const char* starts;
        int records;
    };
    // With no option the track is taken, the same as --track; only --notes takes the waypoint,
    // here on layer 3.
    for (const Case& c :
         {Case{{}, "TRACK\tRecordN=2\r\n", 2}, Case{{"--track"}, "TRACK\tRecordN=2\r\n", 2},
          Case{{"--notes", "--layer", "3"}, "NOTE\tRecordN=1\r\n", 1}}) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const Outcome r =
            Notes(c.options + QStringList{dir.filePath("mixed.gpx"), dir.filePath("m.mnt")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QByteArray m = read("m.mnt");
        EXPECT_TRUE(m.startsWith(c.starts)) << m.toStdString();
        EXPECT_EQ(kv::ParseNoteFile(m).lines.size(), size_t(c.records));
    }
    // m.mnt now holds the last case's output, the --notes run, so waypoint w at lat 1, lon 2
    // appears on layer 3, with lat "1" written as N1,0,0.000.
    EXPECT_TRUE(read("m.mnt").contains("N1,0,0.000\tE2,0,0.000\t3\tw\tNULL\tNULL\t#\r\n"));
}

TEST_F(NotesToolTest, BadInputIsRefusedWithItsReason) {
    write("bomb.gpx", "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY a \"a\">]>\n<gpx/>");
    write("damaged.mnt", "NOTE\tRecordN=1\r\nBEGIN\r\nN1,0,0\tE1,0,0\t1\r\nEND\r\n");
    write("plain.mnt", "hello\r\n");
    write("empty.gpx", "<gpx version=\"1.1\"></gpx>");
    struct Case {
        QStringList args;
        int status;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{"bomb.gpx", "x.mnt"}, 1, "line 2: a document type declaration"},
        {{"empty.gpx", "x.mnt"}, 1, "holds no waypoints, tracks or routes"},
        {{"damaged.mnt", "x.gpx"}, 1, "record 1 is damaged"},
        {{"plain.mnt", "x.gpx"}, 1, "is not a note file"},
        {{"missing.mnt", "x.gpx"}, 1, "cannot be read"},
        {{"plain.mnt", "x.txt"}, 2, "OUTPUT must end in .gpx or .mnt"},
        {{"plain.mnt"}, 2, "INPUT and OUTPUT are needed"},
        {{"--layer", "x", "a.gpx", "b.mnt"}, 2, "--layer needs a layer number"},
        {{"--fast", "a.gpx", "b.mnt"}, 2, "unknown option --fast"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QStringList args;
        for (const QString& a : c.args)
            args << (a.contains('.') && !a.startsWith('-') ? dir.filePath(a) : a);
        const Outcome r = Notes(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.reason))) << r.err.toStdString();
        // A refused run must create neither x.mnt nor x.gpx.
        EXPECT_FALSE(QFile::exists(dir.filePath("x.mnt")) || QFile::exists(dir.filePath("x.gpx")));
    }
}

} // namespace
