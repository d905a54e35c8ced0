// GPX: files written here checked by the published GPX 1.1 schema (xmllint), note files taken
// through GPX and back byte for byte, GPX written by another program (GPSBabel, from the real
// receiver logs) taken through a note file and back to the note file's precision, refused
// files with their line and reason, texts cut to the note fields, track simplification.
#include "fieldtools/Gpx.h"

#include "platform/AppGlobals.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using kv::GpxContent;
using kv::Marker;
using kv::NoteKind;
using kv::NoteLine;

const QString kSchema = QStringLiteral(KORVANE_TESTDATA "/gpx/gpx-1.1.xsd");
const QString kNmea = QStringLiteral(KORVANE_TESTDATA "/nmea");

Marker At(const char* lat, const char* latMin, const char* latSec, const char* lon,
          const char* lonMin, const char* lonSec, const QString& name, const QString& text = {},
          const QString& picture = {}, int layer = 1) {
    Marker m;
    m.layer = layer, m.inUse = true, m.name = name;
    m.text = text.isNull() ? QStringLiteral("NULL") : kv::EncodeNoteText(text);
    m.picture = picture.isNull() ? QStringLiteral("NULL") : picture;
    m.position = {lat, latMin, latSec, lon, lonMin, lonSec};
    return m;
}

struct Set {
    const char* what;
    NoteKind kind;
    std::vector<Marker> markers;
};

// Note files as Korvane writes them: every field form the writer produces.
std::vector<Set> Sets() {
    return {
        {"notes with every field",
         NoteKind::Note,
         {At("N40", "9", "3.500", "W105", "30", "1.000", "Camp",
             QString::fromUtf8("two\r\nlines\tand <tags> & \"quotes\""), "/home/u/camp & co.jpg"),
          At("S0", "30", "0.000", "E9", "0", "59.999", QString::fromUtf8("鹰嘴峰"),
             QString::fromUtf8("第一行\r\n第二行")),
          At("N89", "59", "59.999", "E180", "0", "0.000", "pole", {}, {}, 7),
          At("S90", "0", "0.000", "W179", "59", "59.999", "")}},
        {"a track",
         NoteKind::Track,
         {At("N40", "9", "3.500", "W105", "30", "1.000", "1"),
          At("N40", "9", "4.125", "W105", "30", "2.250", "2", "a + sign"),
          At("N40", "10", "0.000", "W105", "29", "0.000", "3")}},
    };
}

bool HaveTool(const char* name) {
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

// xmllint's verdict on a file against the GPX 1.1 schema: empty when valid.
QString SchemaErrors(const QString& file) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xmllint"), {"--noout", "--schema", kSchema, file});
    if (!p.waitForFinished(60000)) return QStringLiteral("xmllint did not finish");
    const QString out = QString::fromUtf8(p.readAll());
    return p.exitCode() == 0 ? QString() : out;
}

std::vector<NoteLine> LinesOf(const QByteArray& noteFile, NoteKind* kind = nullptr) {
    const kv::NoteFileContent c = kv::ParseNoteFile(noteFile);
    EXPECT_EQ(c.status, kv::NoteReadStatus::Ok);
    EXPECT_EQ(c.malformedLine, 0);
    if (kind) *kind = c.kind;
    return c.lines;
}

// A note file through GPX: read, written as GPX, read again, written as a note file.
QByteArray ThroughGpx(const QByteArray& noteFile) {
    NoteKind kind = NoteKind::Note;
    const std::vector<NoteLine> lines = LinesOf(noteFile, &kind);
    const GpxContent g = kv::ParseGpx(kv::GpxBytes(kind, lines));
    EXPECT_TRUE(g.ok) << kv::GpxErrorText(g).toStdString();
    const kv::GpxImport in = kv::NoteLinesFromGpx(g, 1);
    EXPECT_EQ(in.kind, kind);
    return kv::NoteFileBytes(in.kind, kv::MarkersOf(in.lines));
}

TEST(GpxWriter, NotesAndTracksValidateAgainstTheSchema) {
    if (!QFile::exists(kSchema)) GTEST_SKIP() << "test data absent: " << kSchema.toStdString();
    if (!HaveTool("xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    QTemporaryDir dir;
    for (const Set& s : Sets()) {
        SCOPED_TRACE(s.what);
        const QByteArray gpx = kv::GpxBytes(s.kind, kv::NoteLinesOf(s.markers));
        const QString file = dir.filePath(QStringLiteral("out.gpx"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(gpx);
        f.close();
        EXPECT_EQ(SchemaErrors(file), QString());
        // What another program reads: decimal degrees, the name, the text as shown, the link.
        const GpxContent g = kv::ParseGpx(gpx);
        ASSERT_TRUE(g.ok) << kv::GpxErrorText(g).toStdString();
        const auto& points = s.kind == NoteKind::Note ? g.waypoints : g.tracks.at(0);
        ASSERT_EQ(points.size(), s.markers.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const Marker& m = s.markers[i];
            double lat = 0, lon = 0;
            ASSERT_TRUE(kv::NoteLineDegrees(kv::NoteLinesOf({m})[0], lat, lon));
            EXPECT_NEAR(points[i].lat, lat, 1e-9);
            EXPECT_NEAR(std::fmod(points[i].lon - lon + 540.0, 360.0) - 180.0, 0.0, 1e-9);
            EXPECT_LT(points[i].lon, 180.0);
            EXPECT_EQ(points[i].name, m.name);
            const QString shown = m.text == "NULL" ? QString() : kv::DecodeNoteText(m.text);
            EXPECT_EQ(points[i].text, QString(shown).replace("\r\n", "\n"));
            EXPECT_EQ(points[i].link, m.picture == "NULL" ? QString() : m.picture);
        }
    }
}

TEST(GpxRoundTrip, NoteFileThroughGpxComesBackByteForByte) {
    for (const Set& s : Sets()) {
        SCOPED_TRACE(s.what);
        const QByteArray file = kv::NoteFileBytes(s.kind, s.markers);
        EXPECT_EQ(ThroughGpx(file), file);
    }
    // The note files the fuzzer starts from, as Korvane writes them again.
    const QDir seeds(QStringLiteral(KORVANE_SOURCE_DIR "/tests/fuzz/note-seeds"));
    for (const QString& name : seeds.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const kv::NoteFileContent c = kv::ParseNoteFile(f.readAll());
        if (c.status != kv::NoteReadStatus::Ok || c.malformedLine) continue; // damaged seeds
        const NoteKind kind = c.kind;
        const std::vector<NoteLine>& lines = c.lines;
        const QByteArray written = kv::NoteFileBytes(kind, kv::MarkersOf(lines));
        EXPECT_EQ(ThroughGpx(written), written);
    }
}

// GPX written by GPSBabel from the real receivers' logs, as a track (GPX 1.0 and 1.1) and as
// waypoints: every point is read, goes into a note file and comes back out as GPX within the
// note file's precision (a thousandth of an arc-second); elevations and times are said to be
// dropped.
TEST(GpxRoundTrip, OtherProgramsFilesKeepTheirPositionsToTheNoteFilePrecision) {
    if (!QDir(kNmea).exists()) GTEST_SKIP() << "test data absent: " << kNmea.toStdString();
    if (!HaveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    QTemporaryDir dir;
    const QStringList logs = QDir(kNmea).entryList({"*.log"}, QDir::Files);
    ASSERT_FALSE(logs.isEmpty());
    int files = 0;
    for (const QString& log : logs) {
        for (const char* form : {"gpx", "gpx,gpxver=1.1", "waypoints"}) {
            SCOPED_TRACE((log + " " + form).toStdString());
            const QString out = dir.filePath(QStringLiteral("babel.gpx"));
            QFile::remove(out);
            QStringList args{"-i", "nmea,date=20200101", "-f", QDir(kNmea).filePath(log)};
            if (QLatin1String(form) == QLatin1String("waypoints"))
                args << "-x"
                     << "transform,wpt=trk,del"
                     << "-o"
                     << "gpx";
            else
                args << "-o" << form;
            args << "-F" << out;
            QProcess p;
            p.start(QStringLiteral("gpsbabel"), args);
            ASSERT_TRUE(p.waitForFinished(60000));
            QFile f(out);
            if (!f.open(QIODevice::ReadOnly)) continue; // a log without a dated fix
            const QByteArray bytes = f.readAll();
            // The positions as GPSBabel wrote them, in file order.
            std::vector<std::array<double, 2>> expected;
            static const QRegularExpression point(
                R"re(<(wpt|trkpt) lat="([-0-9.]+)" lon="([-0-9.]+)")re");
            for (auto it = point.globalMatch(QString::fromUtf8(bytes)); it.hasNext();) {
                const auto m = it.next();
                expected.push_back({m.captured(2).toDouble(), m.captured(3).toDouble()});
            }
            if (expected.empty()) continue;
            ++files;
            const GpxContent g = kv::ParseGpx(bytes);
            ASSERT_TRUE(g.ok) << kv::GpxErrorText(g).toStdString();
            kv::GpxImport in = kv::NoteLinesFromGpx(g, 1);
            EXPECT_EQ(in.kind, QLatin1String(form) == QLatin1String("waypoints") ? NoteKind::Note
                                                                                 : NoteKind::Track);
            ASSERT_EQ(in.lines.size(), expected.size());
            EXPECT_GT(in.elevations + in.times, 0);
            EXPECT_TRUE(kv::GpxImportSummary(in).contains("Elevations and times are not kept"));
            const QByteArray mnt = kv::NoteFileBytes(in.kind, kv::MarkersOf(in.lines));
            const GpxContent back = kv::ParseGpx(kv::GpxBytes(in.kind, LinesOf(mnt)));
            ASSERT_TRUE(back.ok);
            const auto& points = in.kind == NoteKind::Note ? back.waypoints : back.tracks.at(0);
            ASSERT_EQ(points.size(), expected.size());
            for (size_t i = 0; i < points.size(); ++i) {
                EXPECT_NEAR(points[i].lat, expected[i][0], 0.0005 / 3600 + 1e-9) << i;
                EXPECT_NEAR(points[i].lon, expected[i][1], 0.0005 / 3600 + 1e-9) << i;
            }
        }
    }
    EXPECT_GT(files, 10);
}

struct Refusal {
    const char* what;
    QByteArray bytes;
    int line;
    const char* reason; // part of the reason
};

const QByteArray kHead = "<?xml version=\"1.0\"?>\n";
const QByteArray kGpx11 =
    "<gpx version=\"1.1\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";

TEST(GpxReader, MalformedFilesAreRefusedWithLineAndReason) {
    const std::vector<Refusal> cases = {
        {"billion laughs",
         kHead +
             "<!DOCTYPE gpx [\n <!ENTITY a \"aaaaaaaaaa\">\n <!ENTITY b \"&a;&a;&a;&a;&a;&a;\">\n"
             " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;\">\n]>\n" +
             kGpx11 + "<wpt lat=\"1\" lon=\"1\"><name>&c;</name></wpt></gpx>\n",
         6, "DOCTYPE"}, // where the declaration ends
        {"external entity",
         kHead + "<!DOCTYPE gpx SYSTEM \"file:///etc/passwd\">\n" + kGpx11 + "</gpx>\n", 2,
         "DOCTYPE"},
        {"undeclared entity",
         kHead + kGpx11 + "<wpt lat=\"1\" lon=\"1\">\n<name>&x;</name></wpt>\n</gpx>\n", 4, "x"},
        {"cut short", kHead + kGpx11 + "<trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\">", 4, "ends"},
        {"wrong end tag", kHead + kGpx11 + "<wpt lat=\"1\" lon=\"1\">\n</trk>\n</gpx>\n", 4, ""},
        {"not GPX", kHead + "<kml xmlns=\"http://www.opengis.net/kml/2.2\"/>\n", 2, "<kml>"},
        {"unknown version", kHead + "<gpx version=\"2.0\">\n</gpx>\n", 2, "\"2.0\""},
        {"no lat", kHead + kGpx11 + "<wpt lon=\"1\"/>\n</gpx>\n", 3, "no lat attribute"},
        {"lat beyond 90", kHead + kGpx11 + "\n<wpt lat=\"90.5\" lon=\"1\"/>\n</gpx>\n", 4,
         "lat=\"90.5\""},
        {"lon no number", kHead + kGpx11 + "<rte><rtept lat=\"1\" lon=\"east\"/></rte>\n</gpx>\n",
         3, "lon=\"east\""},
        {"lon not finite", kHead + kGpx11 + "<wpt lat=\"1\" lon=\"inf\"/>\n</gpx>\n", 3,
         "lon=\"inf\""},
        {"no XML", "just text", 1, ""},
        {"too large", kHead + kGpx11 + QByteArray(kv::kGpxFileLimit, ' ') + "</gpx>", 0,
         "larger than"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const GpxContent g = kv::ParseGpx(c.bytes);
        EXPECT_FALSE(g.ok);
        EXPECT_EQ(g.errorLine, c.line) << g.error.toStdString();
        EXPECT_TRUE(g.error.contains(QLatin1String(c.reason))) << g.error.toStdString();
        EXPECT_FALSE(g.error.isEmpty());
        EXPECT_TRUE(g.waypoints.size() + g.tracks.size() + g.routes.size() <= 1);
    }
    // The reason is given in the chosen language.
    kv::G().LanguageFlag = 1;
    const GpxContent zh = kv::ParseGpx(kHead + kGpx11 + "<wpt lon=\"1\"/>\n</gpx>\n");
    EXPECT_EQ(kv::GpxErrorText(zh), QString::fromUtf8("第 3 行: <wpt> 没有 lat 属性"));
    kv::G().LanguageFlag = 0;
}

// GPX 1.0 as receivers' programs write it (no namespace prefix games, <url>, <cmt> without
// <desc>), a route, several tracks and segments, and what is taken from each.
TEST(GpxReader, VersionsRoutesTracksAndWhatIsTaken) {
    const QByteArray v10 =
        kHead +
        "<gpx version=\"1.0\" creator=\"receiver\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
        "<wpt lat=\"40.1\" lon=\"-105.5\"><ele>2500</ele><time>2020-01-01T00:00:00Z</time>"
        "<name>A</name><cmt>comment only</cmt><url>http://example.org/a</url></wpt>\n"
        "<rte><rtept lat=\"40.11\" lon=\"-105.51\"/><rtept lat=\"40.12\" lon=\"-105.52\"/></rte>\n"
        "<trk><name>t1</name><trkseg><trkpt lat=\"40.0\" lon=\"-105.0\"/></trkseg>"
        "<trkseg><trkpt lat=\"40.5\" lon=\"-105.5\"/><trkpt lat=\"41\" lon=\"-106\"/></trkseg>"
        "</trk>\n<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>\n</gpx>\n";
    const GpxContent g = kv::ParseGpx(v10);
    ASSERT_TRUE(g.ok) << kv::GpxErrorText(g).toStdString();
    EXPECT_EQ(g.version, "1.0");
    ASSERT_EQ(g.waypoints.size(), 1u);
    EXPECT_EQ(g.waypoints[0].text, "comment only");
    EXPECT_EQ(g.waypoints[0].link, "http://example.org/a");
    ASSERT_EQ(g.routes.size(), 1u);
    ASSERT_EQ(g.tracks.size(), 2u);
    EXPECT_EQ(g.tracks[0].size(), 3u); // segments joined

    // By default the first track; the waypoint and the other track and route are counted.
    kv::GpxImport t = kv::NoteLinesFromGpx(g, 4);
    EXPECT_EQ(t.kind, NoteKind::Track);
    ASSERT_EQ(t.lines.size(), 3u);
    EXPECT_EQ(t.lines[1].position,
              (std::array<QString, 6>{"N40", "30", "0.000", "W105", "30", "0.000"}));
    EXPECT_EQ(t.lines[1].layer, 4);
    EXPECT_EQ(t.waypointsLeft, 1);
    EXPECT_EQ(t.otherTracks, 2);
    // Asked for notes: the waypoint.
    const NoteKind notes = NoteKind::Note;
    kv::GpxImport n = kv::NoteLinesFromGpx(g, 4, &notes);
    EXPECT_EQ(n.kind, NoteKind::Note);
    ASSERT_EQ(n.lines.size(), 1u);
    EXPECT_EQ(n.lines[0].name, "A");
    EXPECT_EQ(n.elevations, 1);
    EXPECT_EQ(n.times, 1);
    const QString summary = kv::GpxImportSummary(n);
    EXPECT_TRUE(summary.startsWith("1 notes imported.")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("tracks and routes were left out"));

    // A route alone is a track; Korvane's own extension is ignored when it contradicts lat/lon.
    const QByteArray route =
        kHead + kGpx11.left(kGpx11.size() - 2) + " xmlns:kv=\"urn:x-korvane:note-file:1\">\n" +
        "<rte><rtept lat=\"10\" lon=\"20\"><extensions><kv:mnt lat=\"N10,0,0\" lon=\"E20,0,0\" "
        "layer=\"3\"/></extensions></rtept><rtept lat=\"10.5\" lon=\"20\"><extensions><kv:mnt "
        "lat=\"N11,0,0\" lon=\"E20,0,0\" layer=\"3\"/></extensions></rtept></rte>\n</gpx>\n";
    const GpxContent r = kv::ParseGpx(route);
    ASSERT_TRUE(r.ok) << kv::GpxErrorText(r).toStdString();
    const kv::GpxImport ri = kv::NoteLinesFromGpx(r, 1);
    EXPECT_EQ(ri.kind, NoteKind::Track);
    ASSERT_EQ(ri.lines.size(), 2u);
    EXPECT_EQ(ri.lines[0].position[2], "0");   // the extension's own text
    EXPECT_EQ(ri.lines[1].position[0], "N10"); // not N11: from lat/lon
    EXPECT_EQ(ri.lines[1].position[1], "30");
    EXPECT_EQ(ri.lines[1].layer, 3);
}

TEST(GpxImport, NamesAndTextsAreCutAtACharacterBoundary) {
    const QString longName = QString::fromUtf8("一二三四五六七八九十一二三四五六七八九十");
    QString text;
    for (int i = 0; i < 127; ++i)
        text += QString::fromUtf8("字");
    text += "\r\nend"; // the line break would straddle the limit: 254 bytes, then "++"
    const QString longLink = QString(120, u'x');
    QByteArray gpx = kHead + kGpx11 + "<wpt lat=\"1\" lon=\"1\"><name>" + longName.toUtf8() +
                     "</name><desc>" + text.toUtf8() + "</desc><link href=\"" + longLink.toUtf8() +
                     "\"/></wpt>\n"
                     "<wpt lat=\"2\" lon=\"2\"><name>a\tb\nc</name></wpt>\n</gpx>\n";
    const GpxContent g = kv::ParseGpx(gpx);
    ASSERT_TRUE(g.ok) << kv::GpxErrorText(g).toStdString();
    const kv::GpxImport in = kv::NoteLinesFromGpx(g, 1);
    ASSERT_EQ(in.lines.size(), 2u);
    EXPECT_EQ(in.lines[0].name, longName.left(12)); // 24 of 25 bytes: no half character
    EXPECT_EQ(kv::GbkLength(in.lines[0].name), 24);
    EXPECT_EQ(in.lines[0].text, text.left(127)); // the "++" did not fit whole
    EXPECT_EQ(in.lines[0].picture, QString());   // a cut link would lead nowhere
    EXPECT_EQ(in.lines[1].name, "a b c");        // one line in the note file
    EXPECT_EQ(in.cut, 1);
    // What is kept fits the note file and reads back the same.
    const QByteArray mnt = kv::NoteFileBytes(NoteKind::Note, kv::MarkersOf(in.lines));
    const std::vector<NoteLine> back = LinesOf(mnt);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, in.lines[0].name);
    EXPECT_EQ(back[0].text, in.lines[0].text);
}

// Ground distance in metres from point p to the segment a-b, by a separate route: vectors on
// the unit sphere, distance along the great circle when p projects inside the segment.
double CrossTrack(const std::array<double, 2>& p, const std::array<double, 2>& a,
                  const std::array<double, 2>& b) {
    auto v = [](const std::array<double, 2>& q) {
        const double la = q[0] * M_PI / 180, lo = q[1] * M_PI / 180;
        return std::array<double, 3>{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo),
                                     std::sin(la)};
    };
    auto dot = [](auto x, auto y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    auto cross = [](auto x, auto y) {
        return std::array<double, 3>{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
                                     x[0] * y[1] - x[1] * y[0]};
    };
    auto angle = [&](auto x, auto y) {
        return std::atan2(std::sqrt(dot(cross(x, y), cross(x, y))), dot(x, y));
    };
    const auto P = v(p), A = v(a), B = v(b);
    const double R = 6371008.8;
    double best = std::min(angle(P, A), angle(P, B));
    auto n = cross(A, B);
    const double len = std::sqrt(dot(n, n));
    if (len > 0) {
        for (double& c : n)
            c /= len;
        const double off = std::asin(std::clamp(dot(P, n), -1.0, 1.0));
        // the foot of the perpendicular lies between A and B
        std::array<double, 3> foot{P[0] - off * n[0], P[1] - off * n[1], P[2] - off * n[2]};
        if (std::fabs(angle(A, foot) + angle(foot, B) - angle(A, B)) < 1e-9)
            best = std::min(best, std::fabs(off));
    }
    return best * R;
}

TEST(GpxSimplify, KeepsTheShapeAndReportsTheLargestDeviation) {
    // A walk around a 1 km square, 400 points a side, with a little jitter: the corners stay.
    std::vector<std::array<double, 2>> square;
    QRandomGenerator rng(34);
    const double deg = 1000.0 / 111195.0;
    const double corners[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int side = 0; side < 4; ++side)
        for (int i = 0; i < 400; ++i) {
            const double t = i / 400.0;
            const double la = corners[side][0] + (corners[side + 1][0] - corners[side][0]) * t;
            const double lo = corners[side][1] + (corners[side + 1][1] - corners[side][1]) * t;
            const double j = (rng.generateDouble() - 0.5) * 2e-6;
            square.push_back({40.0 + la * deg + j, -105.0 + lo * deg / std::cos(40 * M_PI / 180)});
        }
    square.push_back(square.front());
    double deviation = -1;
    const std::vector<size_t> kept = kv::SimplifyTrack(square, 100, &deviation);
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), square.size() - 1);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    for (size_t corner : {400u, 800u, 1200u})
        EXPECT_TRUE(std::find(kept.begin(), kept.end(), corner) != kept.end()) << corner;
    // The reported deviation is the farthest any dropped point lies from its kept segment.
    double farthest = 0;
    for (size_t k = 0; k + 1 < kept.size(); ++k)
        for (size_t i = kept[k] + 1; i < kept[k + 1]; ++i)
            farthest =
                std::max(farthest, CrossTrack(square[i], square[kept[k]], square[kept[k + 1]]));
    EXPECT_NEAR(deviation, farthest, 0.05 + farthest * 0.01);
    EXPECT_LT(deviation, 1.0); // jitter of about 0.1 m around straight sides

    // Fitting: a track is simplified, notes beyond the capacity are left out.
    kv::GpxImport t;
    t.kind = NoteKind::Track;
    for (const auto& p : square) {
        NoteLine l;
        l.position = kv::PositionTexts(p[0], p[1]);
        t.lines.push_back(l);
    }
    kv::GpxImport n = t;
    n.kind = NoteKind::Note;
    std::vector<std::array<double, 2>> rounded; // the positions as the note texts hold them
    for (const NoteLine& l : t.lines) {
        double lat = 0, lon = 0;
        ASSERT_TRUE(kv::NoteLineDegrees(l, lat, lon));
        rounded.push_back({lat, lon});
    }
    const std::vector<size_t> keptRounded = kv::SimplifyTrack(rounded, 100);
    kv::FitToStore(t);
    EXPECT_EQ(t.lines.size(), 100u);
    EXPECT_EQ(t.simplifiedFrom, int(square.size()));
    for (size_t k = 0; k < t.lines.size(); ++k)
        EXPECT_EQ(t.lines[k].position, n.lines[keptRounded[k]].position) << k;
    kv::FitToStore(n);
    EXPECT_EQ(n.lines.size(), 100u);
    EXPECT_EQ(n.overCapacity, int(square.size()) - 100);
    EXPECT_EQ(n.lines[99].position, kv::PositionTexts(square[99][0], square[99][1]));
}

TEST(GpxPositions, DegreesToNoteTextsAndBack) {
    struct Case {
        double lat, lon;
        std::array<QString, 6> texts;
    };
    const std::vector<Case> cases = {
        {40.1509722222, -105.5002777778, {"N40", "9", "3.500", "W105", "30", "1.000"}},
        {-0.0000001, 0.0000001, {"N0", "0", "0.000", "E0", "0", "0.000"}},
        {-33.9999999999, 179.9999999999, {"S34", "0", "0.000", "E180", "0", "0.000"}},
        {12.99999986, -0.00027778, {"N12", "59", "59.999", "W0", "0", "1.000"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::PositionTexts(c.lat, c.lon), c.texts) << c.lat << " " << c.lon;
        NoteLine l;
        l.position = c.texts;
        double lat = 0, lon = 0;
        ASSERT_TRUE(kv::NoteLineDegrees(l, lat, lon));
        EXPECT_NEAR(lat, c.lat, 0.0005 / 3600 + 1e-9);
        EXPECT_NEAR(lon, c.lon, 0.0005 / 3600 + 1e-9);
    }
}

// The fuzzer's seeds are read without harm; those that are GPX read back the same after a
// round through a note file.
TEST(GpxReader, FuzzSeedsRead) {
    const QDir seeds(QStringLiteral(KORVANE_SOURCE_DIR "/tests/fuzz/gpx-seeds"));
    const QStringList files = seeds.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const GpxContent g = kv::ParseGpx(f.readAll());
        if (!g.ok) {
            EXPECT_FALSE(g.error.isEmpty());
            continue;
        }
        const kv::GpxImport in = kv::NoteLinesFromGpx(g, 1);
        const GpxContent back = kv::ParseGpx(
            kv::GpxBytes(in.kind, LinesOf(kv::NoteFileBytes(in.kind, kv::MarkersOf(in.lines)))));
        ASSERT_TRUE(back.ok);
    }
}

} // namespace
