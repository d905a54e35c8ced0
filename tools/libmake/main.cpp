// korvane-libmake: writes a complete Korvane library folder (the sample library by default).
#include "Library.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Printed to stdout for --help and to stderr when neither an output folder nor --add-map is given.
const char* const kUsage =
    "Usage: korvane-libmake [options] OUTPUT_FOLDER\n"
    "\n"
    "Writes a Korvane library folder: KVLib/SysName.TXT, KVLib/Root.bmp and the seven library\n"
    "files (SQLite) with a terrain map, colour-coded maps, a network diagram with photographs, a\n"
    "converging-meridian chart and a test card of every stored tile picture form.\n"
    "\n"
    "Options:\n"
    "  --dem RASTER         build the terrain map from an elevation raster that GDAL reads\n"
    "                       (GeoTIFF, SRTM .hgt, DTED, ESRI ASCII grid, ...); without it a\n"
    "                       synthetic landscape is used; a raster in a projected coordinate\n"
    "                       system (UTM, ...) is first warped to latitude/longitude (WGS 84)\n"
    "                       by GDAL's warper (bilinear), no-data staying no-data\n"
    "  --water-level H      with --dem: cells at or below H metres are water (no data)\n"
    "  --max-size N         largest side of the terrain's main layer in pixels (default 2400);\n"
    "                       a larger raster keeps its full resolution: the main layer is 10,\n"
    "                       100 or 1000 times coarser (each cell the average of the raster\n"
    "                       cells it covers, no-data left out) and the layers below it, ten\n"
    "                       times finer each, reach the raster's own cells; they are read\n"
    "                       from the raster a row of tiles at a time\n"
    "  --language en|zh     language of KVLib/SysName.TXT (default en); the other language is\n"
    "                       written beside it as KVLib/SysName.<zh|en>.TXT\n"
    "  --prefix TEXT        data-source name prefix (field 13), at most 9 letters/digits\n"
    "  --read-only          mark the library read-only (field 14 = Y0429)\n"
    "  --map-libraries N    spread the map tiles over N numbered map libraries (2-9)\n"
    "  --force              replace OUTPUT_FOLDER when it exists and is not empty (with\n"
    "                       --server: the library on the server too)\n"
    "  --server SERVICE     put the library files on a PostgreSQL server: SERVICE is a libpq\n"
    "                       connection service (pg_service.conf, password in .pgpass); each\n"
    "                       file becomes a schema of its database (dbsymbo, dbmap, ...),\n"
    "                       written in one transaction; OUTPUT_FOLDER gets KVLib/ only, its\n"
    "                       SysName.TXT naming postgresql:SERVICE as the library folders\n"
    "  --reader ROLE        with --server: give ROLE read rights (SELECT) on the library\n"
    "  --add-map NAME       with --server: add a map NAME (the picture-form test card) to the\n"
    "                       library already on the server, in one transaction; no\n"
    "                       OUTPUT_FOLDER\n"
    "  --quiet              no progress bar\n"
    "  --help               show this text\n";

// Redraws one stderr line in place with a carriage return. The static last keeps the rounded
// percentage between calls, so the line is redrawn only when that percentage changes. For example,
// fraction 0.424 gives pct 42 and filled int(12.72 + 0.5) = 13, so the bar is 13 '#' followed by
// 17 '.'. The label is cut or padded to 40 characters so a shorter label fully covers a longer
// one.
void Progress(double fraction, const std::string& what) {
    static int last = -1;
    const int pct = int(fraction * 100 + 0.5);
    // A call at 1.0 or above always draws, even at an unchanged percentage, so the finished bar
    // and its newline are written.
    if (pct == last && fraction < 1.0) return;
    last = pct;
    const int width = 30, filled = int(fraction * width + 0.5);
    std::string bar(size_t(filled), '#');
    bar.resize(size_t(width), '.');
    std::fprintf(stderr, "\r[%s] %3d%% %-40.40s", bar.c_str(), pct, what.c_str());
    if (fraction >= 1.0) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Takes the argument after option argv[i] as its value and advances i past it, so the parsing loop
// does not treat the value as an option or as the output folder. If the option is the last
// argument, it prints a message and fails.
bool Value(int argc, char** argv, int& i, std::string& out) {
    if (i + 1 >= argc) {
        std::fprintf(stderr, "korvane-libmake: %s needs a value\n", argv[i]);
        return false;
    }
    out = argv[++i];
    return true;
}

// Accepts a string only when strtol consumes all of it as a decimal number, so "12x" and "1.5" are
// rejected.
bool ParseInt(const std::string& s, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // An empty string leaves end at the terminating zero, so without the empty check it would pass
    // as 0.
    if (s.empty() || *end) return false;
    out = int(v);
    return true;
}

} // namespace

// Exit status is 2 for any command-line problem, 1 when building the library fails, and 0 on
// success.
int main(int argc, char** argv) {
    kv::libmake::Options opt;
    bool quiet = false;
    // Options may come in any order. The first argument not starting with '-' is the output
    // folder.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--dem") {
            if (!Value(argc, argv, i, opt.demPath)) return 2;
        } else if (a == "--water-level") {
            if (!Value(argc, argv, i, v)) return 2;
            char* end = nullptr;
            const double d = std::strtod(v.c_str(), &end);
            // The same end check as in ParseInt rejects trailing text such as "5m" as well as an
            // empty value.
            if (v.empty() || *end) {
                std::fprintf(stderr, "korvane-libmake: --water-level needs a number, not '%s'\n",
                             v.c_str());
                return 2;
            }
            opt.waterLevel = d;
        } else if (a == "--max-size" || a == "--map-libraries") {
            if (!Value(argc, argv, i, v)) return 2;
            int n = 0;
            if (!ParseInt(v, n)) {
                std::fprintf(stderr, "korvane-libmake: %s needs a whole number, not '%s'\n",
                             a.c_str(), v.c_str());
                return 2;
            }
            (a == "--max-size" ? opt.maxSize : opt.mapLibraries) = n;
        } else if (a == "--language") {
            if (!Value(argc, argv, i, opt.language)) return 2;
        } else if (a == "--server") {
            if (!Value(argc, argv, i, opt.server)) return 2;
        } else if (a == "--reader") {
            if (!Value(argc, argv, i, opt.readerRole)) return 2;
        } else if (a == "--add-map") {
            if (!Value(argc, argv, i, opt.addMap)) return 2;
        } else if (a == "--prefix") {
            if (!Value(argc, argv, i, opt.prefix)) return 2;
        } else if (a == "--read-only") {
            opt.readOnly = true;
        } else if (a == "--force") {
            opt.force = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "korvane-libmake: unknown option %s (see --help)\n", a.c_str());
            return 2;
        } else if (opt.output.empty()) {
            opt.output = a;
        } else {
            std::fprintf(stderr, "korvane-libmake: more than one output folder given\n");
            return 2;
        }
    }
    // --add-map works on the server alone, so it is the one case where no output folder is
    // required.
    if (opt.output.empty() && opt.addMap.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // CheckOptions reports a problem as a non-empty message; an empty string means the combination
    // is accepted.
    if (const std::string problem = kv::libmake::CheckOptions(opt); !problem.empty()) {
        std::fprintf(stderr, "korvane-libmake: %s\n", problem.c_str());
        return 2;
    }
    // The bar is shown only when stderr is a terminal, so redirected output does not fill up with
    // carriage-return redraws.
    const bool bar = !quiet && isatty(STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    // When no bar is wanted, nullptr is passed so MakeLibrary gets no progress callback.
    if (kv::libmake::MakeLibrary(opt, error, bar ? kv::libmake::ProgressFn(Progress) : nullptr) !=
        0) {
        // Ends the half-drawn bar line so the error message starts on a line of its own.
        if (bar) std::fputc('\n', stderr);
        std::fprintf(stderr, "korvane-libmake: %s\n", error.c_str());
        return 1;
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // --quiet suppresses this summary even when stderr is not a terminal. The summary names the
    // server service in --add-map mode and the output folder otherwise.
    if (!quiet)
        std::fprintf(stderr, "korvane-libmake: %s %s in %.1f s\n",
                     opt.addMap.empty() ? "library written to" : "map added to service",
                     (opt.addMap.empty() ? opt.output : opt.server).c_str(), secs);
    return 0;
}
