// korvane-measure: what Korvane's measuring tools give for a path or a closed figure, without a
// window.
#include "MapTiles.h"
#include "MeasureTool.h"
#include "ToolSession.h"
#include "db/PrivateOdbc.h"
#include "platform/AppGlobals.h"

#include <QCoreApplication>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Printed on standard output by --help, which exits with 0.
const char* const kUsage =
    "Usage: korvane-measure [options] LIBRARY_FOLDER MAP_NAME [LAT,LON ...]\n"
    "\n"
    "Prints what Korvane's measuring tools (Tools > Distance, Area, Surface Capacity) give for a\n"
    "figure on the map MAP_NAME (a name of the library's catalogue), measured on the map's\n"
    "geo-referenced layer: for a path its distance; for a closed figure its boundary length\n"
    "(every side, the closing one too), its area, and on a map with elevation data its surface\n"
    "capacity below the rim level (the mean value at its corners). Lengths are geodesics on the\n"
    "WGS 84 ellipsoid; areas are the ground areas of the pixels inside the figure, each pixel's\n"
    "size read from the map's latitude/longitude reference. Lengths are given in m or km, areas\n"
    "in square m or square km, the capacity in the map's volume unit.\n"
    "\n"
    "Points:\n"
    "  LAT,LON              a point in decimal degrees (south and west negative), in order\n"
    "  without any, points are read from standard input, one \"LAT LON\" (or \"LAT,LON\") per\n"
    "  line; empty lines and lines starting with # are skipped\n"
    "\n"
    "Options:\n"
    "  --closed             the points outline a closed figure (so does a last point that\n"
    "                       repeats the first); without it they are a path\n"
    "  --json               one JSON object: figure (path or closed), points, distance_m and\n"
    "                       distance, or boundary_m, boundary, area_m2, area, pixels, capacity\n"
    "                       (null without one, with reason), capacity_unit, rim_level,\n"
    "                       value_unit, no_data_pixels; line is the tool panel's result line\n"
    "  --language en|zh     language of the texts (default: the library's own)\n"
    "  --help               show this text\n"
    "\n"
    "The library's data sources are registered while the tool runs and removed when it ends,\n"
    "as Korvane does. Exit status: 0 when the figure was measured; 1 when the library, the map\n"
    "or the points cannot be measured (the message says why); 2 for a usage error.\n";

// Reports a usage problem on standard error and gives 2, the usage-error exit status that main
// returns directly.
int Usage(const char* problem) {
    std::fprintf(stderr, "korvane-measure: %s (see --help)\n", problem);
    return 2;
}

// Gives 1, the status for a library, map or points that cannot be measured; the message is written
// as UTF-8.
int Fail(const QString& problem) {
    std::fprintf(stderr, "korvane-measure: %s\n", problem.toUtf8().constData());
    return 1;
}

// "LAT LON" or "LAT,LON" (also with a tab or a semicolon); false for anything else.
bool ParsePoint(std::string text, kv::GeoPoint& p) {
    // strtod skips leading spaces, so turning every separator into a space lets the second strtod
    // read past it: "52.5,-1.25" becomes "52.5 -1.25", giving lat 52.5 and lon -1.25.
    for (char& c : text)
        if (c == ',' || c == '\t' || c == ';') c = ' ';
    const char* s = text.c_str();
    char* end = nullptr;
    p.lat = std::strtod(s, &end);
    if (end == s) return false;
    s = end;
    p.lon = std::strtod(s, &end);
    if (end == s) return false;
    // Trailing spaces and a carriage return from CRLF input are allowed, but any other leftover
    // text, such as a third number, fails the point. isfinite refuses the inf and nan that strtod
    // accepts.
    while (*end == ' ' || *end == '\r')
        ++end;
    return *end == 0 && std::isfinite(p.lat) && std::isfinite(p.lon);
}

} // namespace

int main(int argc, char** argv) {
    // Our data sources live in a file of this process only: a running Korvane never sees them.
    kv::PrivateOdbcScope odbc;
    kv::MeasureRequest request;
    QString folder, map, language;
    bool json = false;
    // The order of the branches matters. A point is tried before the option test only once a map
    // name is known, so "-33.9,18.4" after the map is a point. Before the map, any argument
    // starting with a dash is an unknown option.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        kv::GeoPoint p;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--closed") {
            request.closed = true;
        } else if (a == "--language") {
            // --language takes the next argument as its value and advances i past it.
            if (i + 1 >= argc) return Usage("--language needs en or zh");
            language = QString::fromLocal8Bit(argv[++i]);
            if (language != "en" && language != "zh") return Usage("--language needs en or zh");
        } else if (!map.isEmpty() && ParsePoint(a, p)) {
            request.points.push_back(p); // also a point with a negative latitude
        } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
            return Usage(("unknown option " + a).c_str());
        } else if (!map.isEmpty()) {
            return Usage(("not a point LAT,LON: " + a).c_str());
        } else if (!kv::toolargs::Positional(argv[i], folder, map)) {
            return Usage("more than a library folder and a map name given");
        }
    }
    if (folder.isEmpty() || map.isEmpty())
        return Usage("a library folder and a map name are needed");

    // Qt is given only the program name, so our own options are not read by QCoreApplication.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    kv::StderrMessages messages("korvane-measure");
    kv::ToolSession session;
    kv::MapTiles tiles;
    QString error;
    // The steps short-circuit in this order, and error holds the message of the first one that
    // fails.
    if (session.open(folder, language, error) < 0 || session.selectMap(map, error) < 0 ||
        tiles.open(error) < 0)
        return Fail(error);
    // Standard input is read only when the command line gives no points, and only after the map
    // opened, so a bad library or map is reported without waiting for input.
    if (request.points.empty()) {
        std::string line;
        long lineNo = 0;
        // interrupted is checked before each line, so an interrupt stops the reading and main
        // exits with 130.
        while (!kv::ToolSession::interrupted() && std::getline(std::cin, line)) {
            ++lineNo;
            const size_t start = line.find_first_not_of(" \t\r");
            if (start == std::string::npos || line[start] == '#') continue;
            kv::GeoPoint p;
            // The first bad line ends the run with status 1; its number counts the skipped lines
            // too.
            if (!ParsePoint(line.substr(start), p))
                return Fail(kv::Tx("line %1 is not \"LAT LON\": %2", "第 %1 行不是 \"纬度 经度\": %2")
                                .arg(lineNo)
                                .arg(QString::fromStdString(line)));
            request.points.push_back(p);
        }
    }
    if (kv::ToolSession::interrupted()) return 130;
    kv::MeasureReport report;
    if (kv::MeasureFigure(tiles, request, report, error) < 0) return Fail(error);
    // Only the JSON form gets a newline added here.
    const QByteArray out =
        (json ? kv::MeasureJson(report) + QLatin1Char('\n') : kv::MeasureText(report)).toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
