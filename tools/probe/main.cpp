// korvane-probe: what the pixel study would show at given places of a map, without a window.
#include "MapTiles.h"
#include "Probe.h"
#include "ToolSession.h"
#include "db/PrivateOdbc.h"
#include "platform/AppGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Printed to standard output by --help or -h, which makes main return 0 before any library is
// opened; its exit statuses match main's own returns of 0, 1 and 2.
const char* const kUsage =
    "Usage: korvane-probe [options] LIBRARY_FOLDER MAP_NAME (--lat LAT --lon LON | --pixel LAYER X "
    "Y)...\n"
    "\n"
    "Prints what Korvane's pixel study shows at each place of the map MAP_NAME (a name of the\n"
    "library's catalogue): layer, row, column and pixel, the position texts, the colour (RGB and\n"
    "the program's hue/saturation/luminosity), how the colour is interpreted (data, list or\n"
    "breakpoint), and the value with its text and unit, or why there is none.\n"
    "\n"
    "Places:\n"
    "  --lat LAT --lon LON  a point in decimal degrees (south and west negative), on the map's\n"
    "                       geo-referenced layer; may be given many times\n"
    "  --pixel LAYER X Y    a pixel of a layer (X, Y from 0 at the layer's top-left corner)\n"
    "  without either, points are read from standard input, one \"LAT LON\" (or \"LAT,LON\")\n"
    "  per line; empty lines and lines starting with # are skipped; a line that is not a\n"
    "  point gets its own answer (with --json: {\"line\": N, \"input\": ..., \"error\": ...})\n"
    "  and the other lines are answered\n"
    "\n"
    "Options:\n"
    "  --json               one JSON object per place and line: layer, row, column, x, y,\n"
    "                       tile_x, tile_y, lat, lon, position, value (a number or null), text,\n"
    "                       unit, rgb, hsl, interpretation, and reason when there is no value\n"
    "  --language en|zh     language of the texts (default: the library's own)\n"
    "  --help               show this text\n"
    "\n"
    "The library's data sources are registered while the tool runs and removed when it ends,\n"
    "as Korvane does. A latitude beyond 90 or a longitude beyond 180 degrees is answered as an\n"
    "impossible position. Exit status: 0 when every place was answered, 1 when the library or\n"
    "the map cannot be read, 2 for a usage error, or when an input line was not a point or a\n"
    "point was impossible (every other place is still answered).\n";

// Prints one line to standard error and returns 2, so every argument check in main can end with
// `return Usage(...)`.
int Usage(const char* problem) {
    std::fprintf(stderr, "korvane-probe: %s (see --help)\n", problem);
    return 2;
}

// The whole of standard input; false when a signal ended the reading.
bool ReadAll(std::string& out) {
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
        // Checked after every read, so an interruption stops the reading even when read was cut
        // short with EINTR; main then exits with 130 and answers nothing.
        if (kv::ToolSession::interrupted()) return false;
        if (n > 0) {
            out.append(block, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            // A failed read that is not EINTR counts as the end of input. A read cut short by
            // EINTR without an interruption loops and reads again.
            return true; // the end, or an input that cannot be read: what was read is answered
        }
    }
}

} // namespace

// One answer of the run, in input order: a place, or an input line that is none.
struct Answer {
    // Queries given on the command line come first in the query list; points read from standard
    // input are appended after them, so this index stays valid for both.
    size_t query = 0;  // index into the queries, when `refused` is empty
    long line = 0;     // the input line, for a refused one
    std::string input; // its text
    bool refused = false;
};

// The answer of query `query`.
Answer QueryAnswer(size_t query) {
    Answer a;
    a.query = query;
    return a;
}

// The answer for an input line that is not a point.
QString RefusedLine(const Answer& a, bool json) {
    if (json) {
        QJsonObject o;
        o[QStringLiteral("line")] = double(a.line);
        o[QStringLiteral("input")] = QString::fromLocal8Bit(a.input.c_str());
        o[QStringLiteral("error")] = QStringLiteral("not LAT LON");
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) +
               QLatin1Char('\n');
    }
    // Two text lines: the input line with its number, then an indented explanation. Both sentences
    // are chosen by Tx from the English and Chinese forms.
    return kv::Tx("line %1: ", "第 %1 行: ").arg(a.line) + QString::fromLocal8Bit(a.input.c_str()) +
           QLatin1Char('\n') + QStringLiteral("  ") +
           kv::Tx("not a point: a line holds \"LAT LON\" in decimal degrees",
                  "不是一个点: 每行应为十进制度数的 \"纬度 经度\"") +
           QLatin1Char('\n');
}

int main(int argc, char** argv) {
    // Our data sources live in a file of this process only: a running Korvane never sees them.
    kv::PrivateOdbcScope odbc;
    std::vector<kv::ProbeQuery> queries;
    QString folder, map, language;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // True when at least n more arguments follow argument i.
        auto need = [&](int n) { return i + n < argc; };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--language") {
            if (!need(1)) return Usage("--language needs en or zh");
            language = QString::fromLocal8Bit(argv[++i]);
            if (language != "en" && language != "zh") return Usage("--language needs en or zh");
        } else if (a == "--lat") {
            kv::ProbeQuery q;
            // For "--lat 48.1 --lon 11.5" at i: argv[i+1] is 48.1, argv[i+2] must be "--lon" and
            // argv[i+3] is 11.5. need(3) makes sure all three exist.
            if (!need(3) || std::string(argv[i + 2]) != "--lon")
                return Usage("--lat LAT must be followed by --lon LON");
            if (!kv::toolargs::Decimal(argv[i + 1], q.lat) ||
                !kv::toolargs::Decimal(argv[i + 3], q.lon))
                return Usage("--lat and --lon need numbers in decimal degrees");
            // Skips the three consumed arguments; the loop's ++i then moves past the longitude.
            i += 3;
            queries.push_back(q);
        } else if (a == "--lon") {
            // A --lon reaches here only when no --lat consumed it.
            return Usage("--lon LON must follow --lat LAT");
        } else if (a == "--pixel") {
            kv::ProbeQuery q;
            q.byPosition = false;
            long long layer = 0;
            // Only the layer is range-checked (0-4). X and Y may be any whole numbers; Probe
            // reports where they lie.
            if (!need(3) || !kv::toolargs::Whole(argv[i + 1], layer) ||
                !kv::toolargs::Whole(argv[i + 2], q.x) || !kv::toolargs::Whole(argv[i + 3], q.y) ||
                layer < 0 || layer > 4)
                return Usage("--pixel needs a layer 0-4 and two whole numbers X Y");
            q.layer = int(layer);
            i += 3;
            queries.push_back(q);
        } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
            return Usage(("unknown option " + a).c_str());
        } else if (!kv::toolargs::Positional(argv[i], folder, map)) {
            return Usage("more than a library folder and a map name given");
        }
    }
    if (folder.isEmpty() || map.isEmpty())
        return Usage("a library folder and a map name are needed");

    // Qt sees only the program name, so it never parses the tool's options. qtArgc must outlive
    // app, because QCoreApplication keeps a reference to argc.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    kv::StderrMessages messages("korvane-probe");
    kv::ToolSession session;
    kv::MapTiles tiles;
    QString error;
    // The steps run in order and stop at the first failure, so error holds that step's message.
    // The map can only be selected once a library is open, and the tiles are opened last.
    if (session.open(folder, language, error) < 0 || session.selectMap(map, error) < 0 ||
        tiles.open(error) < 0) {
        std::fprintf(stderr, "korvane-probe: %s\n", error.toUtf8().constData());
        return 1;
    }
    std::vector<Answer> answers;
    for (size_t i = 0; i < queries.size(); ++i)
        answers.push_back(QueryAnswer(i));
    // Standard input is read only when the command line gave no places at all.
    if (queries.empty()) {
        std::string input;
        if (!ReadAll(input)) return 130;
        for (kv::ProbeInputLine& l : kv::ParseProbeInput(input)) {
            if (!l.point) {
                // Its own answer; the other lines are still answered.
                answers.push_back(Answer{0, l.line, std::move(l.text), true});
                continue;
            }
            // The index is taken before the push_back, so it is the new query's index.
            answers.push_back(QueryAnswer(queries.size()));
            queries.push_back(l.query);
        }
    }
    if (kv::ToolSession::interrupted()) return 130;
    // All places are probed in one call, so a tile shared by many places is loaded once.
    const auto results = kv::Probe(tiles, queries);
    std::string out;
    bool refused = false;
    for (size_t i = 0; i < answers.size(); ++i) {
        const Answer& a = answers[i];
        // In text mode, a newline is written before every answer but the first. JSON answers
        // instead end with their own newline.
        if (!json && i > 0) out += '\n';
        if (a.refused) {
            refused = true;
            out += RefusedLine(a, json).toUtf8().toStdString();
        } else {
            const kv::ProbeResult& r = results[a.query];
            // An impossible position still gets its full answer, but like a refused line it makes
            // the exit status 2.
            refused = refused || r.reason == kv::ProbeReason::Impossible;
            if (json) {
                kv::AppendProbeJson(r, out);
                out += '\n';
            } else {
                out += kv::ProbeText(r).toUtf8().toStdString();
            }
        }
        // Output is written in pieces of about 64 KiB, plus once after the last answer. Memory
        // stays bounded for long inputs, and each write stays large.
        if (out.size() >= 1 << 16 || i + 1 == answers.size()) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    return refused ? 2 : 0;
}
