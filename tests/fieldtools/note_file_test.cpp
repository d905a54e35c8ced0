// The note/track file: bytes written for a store, bytes read from files written by hand (one
// fault each), and the round trip between the two.
#include "fieldtools/NoteFile.h"
#include "geo/LatLong.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using kv::Marker;
using kv::NoteFileContent;
using kv::NoteKind;
using kv::NoteReadStatus;

// The fixed header between the type line and BEGIN, shared by every file built here and by the
// writer's expected output, so a change to the writer's header has to be made here too.
const QByteArray kHeaderRest =
    "Data formating\r\n"
    "Latitude and Longitude = (N/S)D,M,S\t(W/E)D,M,S\tLayer\tName\tText\t"
    "Picture\r\n"
    "\r\n"
    "BEGIN\r\n";

// A file of these record lines (each given without its line end), ended with `eol`.
QByteArray File(const QByteArray& type, const std::vector<QByteArray>& records,
                const QByteArray& eol = "\r\n") {
    // The type line's RecordN is always the number of records passed, so two records give
    // "NOTE\tRecordN=2\r\n"; cases that need a wrong count replace it afterwards.
    QByteArray out =
        type + "\tRecordN=" + QByteArray::number(qsizetype(records.size())) + "\r\n" + kHeaderRest;
    for (const QByteArray& r : records)
        out += r + "\r\n";
    out += "END\r\n";
    // The line ends are swapped only after the whole file is built, so the header, the records and
    // END all end with `eol`, and "\n" turns every CRLF into a bare LF.
    if (eol != "\r\n") out.replace("\r\n", eol);
    return out;
}

// Builds an in-use marker on layer 1 at screen point X,Y. The six strings fill the position slots
// in order: latitude degrees with their hemisphere letter, minutes and seconds, then the same
// three for longitude.
Marker At(long long X, long long Y, const char* lat, const char* latMin, const char* latSec,
          const char* lon, const char* lonMin, const char* lonSec, const QString& name) {
    Marker m;
    m.X = X, m.Y = Y, m.layer = 1, m.inUse = true, m.name = name;
    m.position = {lat, latMin, latSec, lon, lonMin, lonSec};
    return m;
}

// The expected bytes pin the record layout: tab-separated fields, the layer written as 1, and each
// record ending in "\t#". In the text, CRLF is written as "++" and a TAB as "+".
TEST(NoteFileWriter, BytesOfTwoNotesAreExactlyTheLayout) {
    Marker a = At(100, 100, "N40", "9", "3.5", "W105", "30", "1", "Camp");
    a.text = kv::EncodeNoteText("two\r\nlines\tand tab");
    a.picture = "/home/u/camp.jpg";
    Marker b = At(300, 120, "S0", "30", "0", "E9", "0", "59", QString::fromUtf8("鹰嘴峰"));
    // A text or picture left as a null QString is expected to be written as the literal NULL, not
    // as an empty field.
    b.text = QString(); // never set: written NULL
    b.picture = QString();
    const QByteArray expected =
        "NOTE\tRecordN=2\r\n" + kHeaderRest +
        "N40,9,3.5\tW105,30,1\t1\tCamp\ttwo++lines+and tab\t/home/u/camp.jpg\t#\r\n"
        "S0,30,0\tE9,0,59\t1\t\xD3\xA5\xD7\xEC\xB7\xE5\tNULL\tNULL\t#\r\n"
        "END\r\n";
    EXPECT_EQ(kv::NoteFileBytes(NoteKind::Note, {a, b}), expected);
    // A track with no markers still gets the full header, with RecordN=0.
    EXPECT_TRUE(kv::NoteFileBytes(NoteKind::Track, {}).startsWith("TRACK\tRecordN=0\r\nData"));
}

// Two distinct notes only 2 px apart are both saved, so closeness alone drops nothing. Only a
// marker flagged terminalCopy is left out, so four store entries save as three, and RecordN counts
// the saved records.
TEST(NoteFileWriter, OnlyTheTerminalCopyOfADoubleClickIsLeftOut) {
    kv::MarkerStore s;
    s[0] = At(100, 100, "N1", "0", "0", "E1", "0", "0", "1");
    s[1] = At(102, 100, "N1", "0", "0", "E1", "0", "0", "2"); // a second note 2 px away
    EXPECT_EQ(kv::MarkersToSave(s).size(), 2u);
    s[2] = At(400, 100, "N1", "0", "0", "E1", "0", "0", "3");
    // s[3] is an exact copy of s[2] except for the flag, so the flag alone decides which of the
    // two is dropped.
    s[3] = s[2];
    s[3].terminalCopy = true;
    const auto saved = kv::MarkersToSave(s);
    ASSERT_EQ(saved.size(), 3u);
    // The third saved marker is the unflagged original, so the flagged copy at index 3 is the one
    // dropped.
    EXPECT_EQ(saved[2].name, "3");
    EXPECT_TRUE(kv::NoteFileBytes(NoteKind::Track, saved).startsWith("TRACK\tRecordN=3\r\n"));
}

TEST(NoteFileReader, RoundTripKeepsEveryField) {
    Marker a = At(100, 100, "S35", "30", "15", "W105", "3", "2.125", QString::fromUtf8("营地"));
    a.text = kv::EncodeNoteText(QString::fromUtf8("第一行\r\nsecond\tline"));
    a.picture = QString::fromUtf8("/data/图片.png");
    Marker b = At(300, 120, "N0", "0", "1", "E179", "59", "59", "x");
    // The round trip uses Track so the kind is carried through the type line rather than being a
    // default.
    const NoteFileContent c = kv::ParseNoteFile(kv::NoteFileBytes(NoteKind::Track, {a, b}));
    ASSERT_EQ(c.status, NoteReadStatus::Ok);
    EXPECT_EQ(c.kind, NoteKind::Track);
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[0].position, a.position);
    EXPECT_EQ(c.lines[0].name, a.name);
    // Text stays encoded as it was written, "++" and "+", until DecodeNoteText turns it back into
    // CRLF and TAB.
    EXPECT_EQ(kv::DecodeNoteText(c.lines[0].text), QString::fromUtf8("第一行\r\nsecond\tline"));
    EXPECT_EQ(c.lines[0].picture, a.picture);
    // A field written as NULL reads back as the four-character string "NULL", not as an empty or
    // null string.
    EXPECT_EQ(c.lines[1].text, "NULL");
    EXPECT_EQ(c.lines[1].picture, "NULL");
    EXPECT_EQ(c.lines[1].layer, 1);
    EXPECT_EQ(c.bodyLines, 2);
    EXPECT_EQ(c.malformedLine, 0);
    // Signed in all three parts, longitude first.
    const std::array<QString, 6> target = {"-105", "-3", "-2.125", "-35", "-30", "-15"};
    // Each hemisphere sign goes onto all three parts: S35,30,15 becomes "-35","-30","-15", and the
    // longitude triple comes before the latitude triple.
    EXPECT_EQ(kv::TargetFromSlots(c.lines[0].position).text, target);
}

const QByteArray kLine1 = "N40,9,3\tW105,30,1\t1\tA\tNULL\tNULL\t#";
const QByteArray kLine2 = "N40,10,0\tW105,31,0\t1\tB\tsome text\tNULL\t#";

// `lines` counts the records kept and `bodyLines` counts the body lines read. `malformed` is the
// 1-based body line of the first broken record, or 0 if there is none. `rejected` counts records
// refused for their position values.
struct ReadCase {
    const char* what;
    QByteArray file;
    NoteReadStatus status;
    NoteKind kind;
    int lines, bodyLines, malformed, rejected;
};

// Builds a file whose END starts at offset 4095, so its bytes run across 4096. The filler record's
// run of 'n' is sized so that the file so far plus that whole record comes to exactly 4095 bytes.
QByteArray Straddling() {
    // Record lines that put the bytes of "END" across offset 4096.
    QByteArray f = File("NOTE", {kLine1});
    const QByteArray tail = "END\r\n";
    f.chop(tail.size());
    QByteArray pad = "N1,0,0\tE1,0,0\t1\t";
    const qsizetype need = 4095 - f.size() - pad.size() - QByteArray("\tNULL\tNULL\t#\r\n").size();
    pad += QByteArray(need, 'n') + "\tNULL\tNULL\t#\r\n";
    f += pad + tail;
    // Guards the arithmetic above: if the header or kLine1 changes length, the padding changes
    // with it and END must still land at 4095.
    EXPECT_EQ(f.indexOf("END\r\n"), 4095);
    return f;
}

// Gives n copies of kLine1. The 1-based line `bad` is replaced by a record with only four fields,
// and the default 0 replaces none.
std::vector<QByteArray> Many(int n, int bad = 0) {
    std::vector<QByteArray> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(i == bad ? QByteArray("N40,9,3\tW105,30,1\t1\tbroken") : kLine1);
    return v;
}

TEST(NoteFileReader, HandwrittenFilesOneFaultEach) {
    // The expected values show the reading rules. RecordN never limits what is read, and LF and CR
    // line ends read like CRLF. A bad position value drops only its own line, counted in
    // `rejected`. A malformed line keeps the records before it and drops every later record,
    // although bodyLines still counts to the end. Blank lines are not counted, and whitespace
    // before a record is skipped.
    const ReadCase cases[] = {
        {"plain note", File("NOTE", {kLine1, kLine2}), NoteReadStatus::Ok, NoteKind::Note, 2, 2, 0,
         0},
        {"RecordN disagrees",
         QByteArray(File("NOTE", {kLine1, kLine2})).replace("RecordN=2", "RecordN=7"),
         NoteReadStatus::Ok, NoteKind::Note, 2, 2, 0, 0},
        {"track with a marker named NOTE",
         File("TRACK", {"N40,9,3\tW105,30,1\t1\tNOTE\tNULL\tNULL\t#", kLine2}), NoteReadStatus::Ok,
         NoteKind::Track, 2, 2, 0, 0},
        {"LF only", File("NOTE", {kLine1, kLine2}, "\n"), NoteReadStatus::Ok, NoteKind::Note, 2, 2,
         0, 0},
        {"CR only", File("NOTE", {kLine1, kLine2}, "\r"), NoteReadStatus::Ok, NoteKind::Note, 2, 2,
         0, 0},
        {"5000-byte line",
         File("NOTE",
              {"N40,9,3\tW105,30,1\t1\t" + QByteArray(5000, 'z') + "\tNULL\tNULL\t#", kLine2}),
         NoteReadStatus::Ok, NoteKind::Note, 2, 2, 0, 0},
        {"BEGIN and END around byte 4096", Straddling(), NoteReadStatus::Ok, NoteKind::Note, 2, 2,
         0, 0},
        {"END only before BEGIN: read as a file cut short",
         QByteArray(File("NOTE", {kLine1}))
             .replace("BEGIN\r\n", "END\r\nBEGIN\r\n")
             .replace("#\r\nEND", "#\r\nXEND"),
         NoteReadStatus::Ok, NoteKind::Note, 1, 2, 2, 0},
        {"no END", QByteArray(File("NOTE", {kLine1})).replace("END\r\n", ""),
         NoteReadStatus::Ok, NoteKind::Note, 1, 1, 0, 0},
        {"no BEGIN", QByteArray(File("NOTE", {kLine1})).replace("BEGIN\r\n", ""),
         NoteReadStatus::NoBody, NoteKind::Note, 0, 0, 0, 0},
        {"not a note file", "NOTES\tRecordN=1\r\n" + kHeaderRest + kLine1 + "\r\nEND\r\n",
         NoteReadStatus::NotNoteFile, NoteKind::Note, 0, 0, 0, 0},
        {"NOTE not on the first line", "x\r\nNOTE\tRecordN=1\r\n" + kHeaderRest + "END\r\n",
         NoteReadStatus::NotNoteFile, NoteKind::Note, 0, 0, 0, 0},
        {"empty field", File("NOTE", {"N40,9,3\tW105,30,1\t1\t\tNULL\tNULL\t#", kLine2}),
         NoteReadStatus::Ok, NoteKind::Note, 0, 2, 1, 0},
        {"bad line 10 of 50", File("NOTE", Many(50, 10)), NoteReadStatus::Ok, NoteKind::Note, 9, 50,
         10, 0},
        {"101 lines", File("NOTE", Many(101)), NoteReadStatus::Ok, NoteKind::Note, 101, 101, 0, 0},
        {"hemisphere x", File("NOTE", {"x40,9,3\tW105,30,1\t1\tA\tNULL\tNULL\t#", kLine2}),
         NoteReadStatus::Ok, NoteKind::Note, 1, 2, 0, 1},
        {"latitude with E", File("NOTE", {"E40,9,3\tW105,30,1\t1\tA\tNULL\tNULL\t#", kLine2}),
         NoteReadStatus::Ok, NoteKind::Note, 1, 2, 0, 1},
        {"degrees 999", File("NOTE", {"N999,9,3\tW105,30,1\t1\tA\tNULL\tNULL\t#", kLine2}),
         NoteReadStatus::Ok, NoteKind::Note, 1, 2, 0, 1},
        {"four-digit degrees", File("NOTE", {"N4000,9,3\tW105,30,1\t1\tA\tNULL\tNULL\t#"}),
         NoteReadStatus::Ok, NoteKind::Note, 0, 1, 0, 1},
        {"nine-character seconds",
         File("NOTE", {"N40,9,3.1234567\tW105,30,1\t1\tA\tNULL\tNULL\t#"}), NoteReadStatus::Ok,
         NoteKind::Note, 0, 1, 0, 1},
        {"blank lines and leading junk", File("NOTE", {"", "  \t" + kLine1, ""}),
         NoteReadStatus::Ok, NoteKind::Note, 1, 1, 0, 0},
        {"too large", File("NOTE", {kLine1}) + QByteArray(kv::kNoteFileLimit, ' '),
         NoteReadStatus::TooLarge, NoteKind::Note, 0, 0, 0, 0},
        {"empty file", QByteArray(), NoteReadStatus::NotNoteFile, NoteKind::Note, 0, 0, 0, 0},
    };
    for (const ReadCase& t : cases) {
        SCOPED_TRACE(t.what);
        const NoteFileContent c = kv::ParseNoteFile(t.file);
        EXPECT_EQ(c.status, t.status);
        // For a refused file only the status is checked; the other fields carry no expectations
        // then.
        if (t.status != NoteReadStatus::Ok) continue;
        EXPECT_EQ(c.kind, t.kind);
        EXPECT_EQ(int(c.lines.size()), t.lines);
        EXPECT_EQ(c.bodyLines, t.bodyLines);
        EXPECT_EQ(c.malformedLine, t.malformed);
        EXPECT_EQ(c.rejected, t.rejected);
    }
}

// A file cut short (a copy that stopped, a full disk) keeps its complete records: the body runs
// to the end of the file, and a record cut inside its fields stops the reading there.
TEST(NoteFileReader, AFileCutShortKeepsItsCompleteRecords) {
    const QByteArray whole = File("TRACK", {kLine1, kLine2, kLine1});
    // lastIndexOf finds the third record, since kLine1 appears twice and kLine2 does not contain
    // it.
    const qsizetype third = whole.lastIndexOf(kLine1);
    struct Case {
        const char* what;
        QByteArray file;
        NoteReadStatus status;
        bool cut;
        int lines, bodyLines, malformed;
    };
    // third+20 ends right after the layer's tab (7+1+9+1+1+1 bytes), and third+4 ends inside the
    // latitude. Both count a third body line as malformed and keep two records. Cutting inside END
    // leaves "EN", which is read as a broken fourth line.
    const Case cases[] = {
        {"whole", whole, NoteReadStatus::Ok, false, 3, 3, 0},
        {"after its last record", whole.left(whole.indexOf("END")), NoteReadStatus::Ok, true, 3, 3,
         0},
        {"after two records", whole.left(third), NoteReadStatus::Ok, true, 2, 2, 0},
        {"two records, no line end", whole.left(third - 2), NoteReadStatus::Ok, true, 2, 2, 0},
        {"before the third record's name", whole.left(third + 20), NoteReadStatus::Ok, true, 2, 3,
         3},
        {"inside the third record's latitude", whole.left(third + 4), NoteReadStatus::Ok, true, 2,
         3, 3},
        {"inside END", whole.left(whole.size() - 3), NoteReadStatus::Ok, true, 3, 4, 4},
        {"right after BEGIN", whole.left(whole.indexOf(kLine1)), NoteReadStatus::Ok, true, 0, 0,
         0},
        {"inside the header", whole.left(30), NoteReadStatus::NoBody, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NoteFileContent got = kv::ParseNoteFile(c.file);
        EXPECT_EQ(got.status, c.status);
        if (c.status != NoteReadStatus::Ok) continue;
        EXPECT_EQ(got.kind, NoteKind::Track);
        EXPECT_EQ(got.cut, c.cut);
        EXPECT_EQ(int(got.lines.size()), c.lines);
        EXPECT_EQ(got.bodyLines, c.bodyLines);
        EXPECT_EQ(got.malformedLine, c.malformed);
        // declaredRecords keeps the header's RecordN of 3 however much of the body survived.
        EXPECT_EQ(got.declaredRecords, 3);
    }
}

TEST(NoteFileReader, LongNamesAreCutToTheRecordInGbkBytes) {
    const QByteArray gbkName = kv::ToGbk(QString::fromUtf8("一二三四五六七八九十一二三四五"));
    // The name is fifteen characters in GBK and the text is 400 bytes; both are longer than the
    // record keeps.
    const NoteFileContent c = kv::ParseNoteFile(File(
        "NOTE", {"N40,9,3\tW105,30,1\t1\t" + gbkName + "\t" + QByteArray(400, 't') + "\tNULL\t#"}));
    ASSERT_EQ(c.lines.size(), 1u);
    // Only the first twelve of the fifteen characters survive.
    EXPECT_EQ(c.lines[0].name, QString::fromUtf8("一二三四五六七八九十一二"));
    // The text is cut to exactly kTextBytes bytes.
    EXPECT_EQ(c.lines[0].text.size(), kv::kTextBytes);
}

TEST(NoteFileReader, PositionsAreSignedInAllThreeParts) {
    struct Row {
        QByteArray lat, lon;
        std::array<QString, 6> target;
    } rows[] = {
        {"S35,30,15", "W105,3,2", {"-105", "-3", "-2", "-35", "-30", "-15"}},
        {"S0,30,0", "E0,0,30", {"0", "0", "30", "-0", "-30", "-0"}},
        {"N89,59,59.99", "E180,0,0", {"180", "0", "0", "89", "59", "59.99"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lat.constData());
        const NoteFileContent c =
            kv::ParseNoteFile(File("NOTE", {r.lat + "\t" + r.lon + "\t1\tA\tNULL\tNULL\t#"}));
        ASSERT_EQ(c.lines.size(), 1u);
        EXPECT_EQ(kv::TargetFromSlots(c.lines[0].position).text, r.target);
    }
}

TEST(NoteText, LineBreaksAndTabsAreEncodedAndComeBack) {
    EXPECT_EQ(kv::EncodeNoteText("a\r\nb\tc"), "a++b+c");
    // Bare LF and bare CR are each written as "++", so after decoding they come back as CRLF.
    EXPECT_EQ(kv::EncodeNoteText("a\nb\rc"), "a++b++c"); // a multi-line edit's bare breaks
    EXPECT_EQ(kv::DecodeNoteText("a++b+c"), "a\r\nb\tc");
    // Decoding cannot tell a typed "+" from an encoded TAB, so a "+" in the user's text does not
    // survive a round trip.
    EXPECT_EQ(kv::DecodeNoteText("1+2"), "1\t2"); // a typed "+" comes back as a TAB
    EXPECT_EQ(kv::CutToGbk(QString::fromUtf8("ab中文"), 4), QString::fromUtf8("ab中"));
    // Neither limit splits a character: 4 bytes fit "ab" plus one two-byte character, and 5 bytes
    // are still one short of the next one.
    EXPECT_EQ(kv::CutToGbk(QString::fromUtf8("ab中文"), 5), QString::fromUtf8("ab中"));
}

TEST(MarkerStore, DeletingMovesTheLaterRecordsDown) {
    kv::MarkerStore s;
    for (int i = 0; i < 3; ++i) {
        // Each record's longitude seconds and text hold its own index, so after the shift they
        // show which record landed in which slot.
        s[i] = At(10 * i, 10, "N1", "0", "0", "E1", "0", QByteArray::number(i).constData(),
                  QString::number(i + 1));
        s[i].text = "t" + QString::number(i);
    }
    // Removing slot 0 moves every later record down one slot and leaves the old last slot free.
    s.remove(0);
    ASSERT_EQ(s.count(), 2);
    EXPECT_EQ(s[0].name, "2");
    EXPECT_EQ(s[0].text, "t1");
    EXPECT_EQ(s[0].position[kv::LonSeconds], "1");
    EXPECT_EQ(s[1].name, "3");
    EXPECT_FALSE(s[2].inUse);
    // A slot that was never filled has the picture "NULL", the same string the writer puts in the
    // file for an unset picture.
    EXPECT_EQ(s[99].picture, "NULL");
    // firstFree returns the lowest slot not in use, here the slot freed by the shift.
    EXPECT_EQ(s.firstFree(), 2);
}

// The fuzzer's seeds and the cases it found are read without harm, and what they hold reads back
// the same after writing.
TEST(NoteFileReader, FuzzSeedsReadAndWriteBack) {
    const QDir seeds(QStringLiteral(KORVANE_SOURCE_DIR "/tests/fuzz/note-seeds"));
    const QStringList files = seeds.entryList(QDir::Files);
    // An empty seed directory fails the test rather than passing with nothing read.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const NoteFileContent c = kv::ParseNoteFile(f.readAll());
        // A file the reader refuses is only required to be read without harm; only files it
        // accepts are written back.
        if (c.status != NoteReadStatus::Ok) continue;
        std::vector<Marker> markers;
        // Only the fields the writer puts in a record are copied; X, Y and inUse keep their
        // defaults.
        for (const kv::NoteLine& l : c.lines) {
            Marker m;
            m.position = l.position;
            m.layer = l.layer;
            m.name = l.name;
            m.text = l.text;
            m.picture = l.picture;
            markers.push_back(m);
        }
        // The file is written back as the kind it was read as, and only the record count and the
        // positions are compared against the first read.
        const NoteFileContent again = kv::ParseNoteFile(kv::NoteFileBytes(c.kind, markers));
        ASSERT_EQ(again.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(again.lines[i].position, c.lines[i].position);
    }
}

} // namespace
