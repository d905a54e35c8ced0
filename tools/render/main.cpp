// korvane-render: a map view saved as a PNG picture or a (Geo)TIFF, drawn by the map window
// without a display.
#include "Render.h"
#include "ToolSession.h"
#include "db/PrivateOdbc.h"

#include "platform/AppGlobals.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Printed to stdout only by --help. The exit statuses it lists match the code: Usage returns 2 and
// fail and the PNG write failure return 1.
const char* const kUsage =
    "Usage: korvane-render [options] LIBRARY_FOLDER MAP_NAME -o FILE.png|FILE.tif\n"
    "\n"
    "Renders a view of the map MAP_NAME (a name of the library's catalogue) exactly as Korvane's\n"
    "map window shows it - rulers, tiles, items, area names - and saves it as a PNG picture.\n"
    "No display is needed: the map window's own loader and renderer paint the view.\n"
    "\n"
    "An output name ending in .tif or .tiff writes a TIFF. When the view is on the map's\n"
    "geo-referenced layer it is a GeoTIFF in WGS 84 (EPSG:4326) without the rulers, whose\n"
    "cell for a latitude/longitude is the pixel korvane-probe reads there; otherwise a plain\n"
    "TIFF of the whole picture, and the tool says why.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE    the PNG or TIFF file to write (required)\n"
    "  --whole-layer        the whole layer given by --layer (its rows and columns from 1 to\n"
    "                       the last tile of row 1 and of column 1) into a tiled TIFF, rendered\n"
    "                       a block of tiles at a time with a progress line; memory does not\n"
    "                       grow with the layer\n"
    "  --layer L            layer 0-4 (default 0, where the window opens)\n"
    "  --row R --column C   first tile row and column shown (default 1 and 1)\n"
    "  --lat LAT --lon LON  centre the view on a point in decimal degrees (south and west\n"
    "                       negative), on the map's geo-referenced layer\n"
    "  --size WxH           size of the view in pixels (default 1920x1080)\n"
    "  --no-names           without area names\n"
    "  --no-items           without items and lines\n"
    "  --compress           write a smaller PNG (about 40% smaller, several times slower to\n"
    "                       write); by default the picture is stored uncompressed, for speed\n"
    "  --language en|zh     language of the texts (default: the library's own)\n"
    "  --help               show this text\n"
    "\n"
    "The library's data sources are registered while the tool runs and removed when it ends,\n"
    "as Korvane does. Exit status: 0 when the picture was written, 1 when the library, the map,\n"
    "the view or the output file fails, 2 for a usage error.\n";

// Reports a usage error on stderr and gives 2, which main returns at once. Every argument problem
// therefore ends the tool before the data sources, Qt or the session are touched.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "korvane-render: %s (see --help)\n", problem.c_str());
    return 2;
}

// A whole number in int's range.
bool Whole(const char* text, int& out) {
    // Reads into a long long first and rejects anything beyond plus or minus one billion, so the
    // narrowing to int cannot wrap. For example, "3000000000" fails here instead of becoming a
    // negative int. Callers still check their own range.
    long long v = 0;
    if (!kv::toolargs::Whole(text, v) || v < -1000000000 || v > 1000000000) return false;
    out = int(v);
    return true;
}

} // namespace

// All arguments are read first, then their combinations are checked, and only then are Qt and the
// session started, the view rendered and the file saved. Options and the two positional names may
// come in any order.
int main(int argc, char** argv) {
    // Our data sources live in a file of this process only: a running Korvane never sees them.
    kv::PrivateOdbcScope odbc;
    // Starts from RenderRequest's defaults. layer stays -1 unless --layer is given, and the checks
    // below use that to tell whether a layer was chosen.
    kv::RenderRequest req;
    QString folder, map, output, language;
    bool compress = false, wholeLayer = false;
    bool haveLat = false, haveLon = false, haveRow = false, haveColumn = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Options that take a value consume it with ++i, so the value is never read again as an
        // option or as a positional name.
        const bool more = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-o" || a == "--output") {
            if (!more) return Usage(a + " needs a file name");
            output = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--layer") {
            // A value outside 0-4, or one that is not a whole number, is a usage error. Whole has
            // already limited the number to int's range.
            if (!more || !Whole(argv[++i], req.layer) || req.layer < 0 || req.layer > 4)
                return Usage("--layer needs a layer 0-4");
        } else if (a == "--row") {
            if (!more || !Whole(argv[++i], req.row) || req.row < 1)
                return Usage("--row needs a whole number from 1");
            haveRow = true;
        } else if (a == "--column") {
            if (!more || !Whole(argv[++i], req.column) || req.column < 1)
                return Usage("--column needs a whole number from 1");
            haveColumn = true;
        } else if (a == "--lat") {
            if (!more || !kv::toolargs::Decimal(argv[++i], req.lat))
                return Usage("--lat needs a number");
            haveLat = true;
        } else if (a == "--lon") {
            if (!more || !kv::toolargs::Decimal(argv[++i], req.lon))
                return Usage("--lon needs a number");
            haveLon = true;
        } else if (a == "--size") {
            int w = 0, h = 0;
            char tail = 0;
            // The trailing %c catches extra text. "1920x1080" converts 2 items, "1920x1080px"
            // converts 3 and "1920" converts 1, so only the first passes. The pixel limits are
            // checked after the loop.
            if (!more || std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2)
                return Usage("--size needs WIDTHxHEIGHT, for example 1920x1080");
            req.size = QSize(w, h);
        } else if (a == "--no-names") {
            req.names = false;
        } else if (a == "--no-items") {
            req.items = false;
        } else if (a == "--whole-layer") {
            wholeLayer = true;
        } else if (a == "--compress") {
            compress = true;
        } else if (a == "--language") {
            if (!more) return Usage("--language needs en or zh");
            language = QString::fromLocal8Bit(argv[++i]);
            if (language != "en" && language != "zh") return Usage("--language needs en or zh");
        } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
            return Usage("unknown option " + a);
        } else if (!kv::toolargs::Positional(argv[i], folder, map)) {
            return Usage("more than a library folder and a map name given");
        }
    }
    if (folder.isEmpty() || map.isEmpty())
        return Usage("a library folder and a map name are needed");
    if (output.isEmpty()) return Usage("no output file given (-o FILE.png)");
    // Each pair must be given whole. A latitude without a longitude has no point to centre on.
    if (haveLat != haveLon) return Usage("--lat and --lon go together");
    if (haveRow != haveColumn) return Usage("--row and --column go together");
    // A centred view picks its own layer and tiles, so any --layer (layer >= 0) or --row clashes
    // with it. --column alone is already caught by the check above.
    if (haveLat && (haveRow || req.layer >= 0))
        return Usage(
            "--lat/--lon choose the layer and the view; leave out --layer, --row, --column");
    // Each side must be 16 to 20000 pixels. This also rejects the zero or negative sizes that
    // sscanf accepts.
    if (req.size.width() < 16 || req.size.height() < 16 || req.size.width() > 20000 ||
        req.size.height() > 20000)
        return Usage("--size must be 16 to 20000 pixels each way");
    const bool tiff = output.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive) ||
                      output.endsWith(QLatin1String(".tiff"), Qt::CaseInsensitive);
    // A whole layer is only written as a TIFF, and needs an explicit layer. Its extent is fixed,
    // so a starting tile or a centre point makes no sense.
    if (wholeLayer && (!tiff || req.layer < 0 || haveLat || haveRow))
        return Usage("--whole-layer needs --layer and a .tif output, without --lat/--lon or "
                     "--row/--column");
    // centred is set only now, after the checks have ruled out mixing --lat with --layer or --row.
    req.centred = haveLat;
    // --row/--column without --layer means layer 0, the layer the window opens on. Otherwise layer
    // is left at -1 for the renderer's default.
    if (haveRow && req.layer < 0) req.layer = 0;
    // The output is named relative to where the tool was started, the library folder to which
    // the session moves.
    output = QFileInfo(output).absoluteFilePath();

    // Without a display of its own the tool draws off-screen, as the tests do.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so it parses none of the tool's options. qtArgc must outlive
    // app, because QApplication keeps a reference to it.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    kv::StderrMessages messages("korvane-render");
    kv::ToolSession session;
    QString error;
    QImage picture;
    kv::RenderedView rendered;
    // Prints whatever text the failing step put in error and gives exit status 1.
    auto fail = [&error] {
        std::fprintf(stderr, "korvane-render: %s\n", error.toUtf8().constData());
        return 1;
    };
    // selectMap runs only when open succeeded. The renderers below draw the map it selects.
    if (session.open(folder, language, error) < 0 || session.selectMap(map, error) < 0)
        return fail();
    // Says nothing after a GeoTIFF. After a plain TIFF it tells why the view had no geo-reference,
    // using rendered.noGeo.
    auto sayPlain = [&rendered] {
        if (rendered.geo) return;
        std::fprintf(stderr, "korvane-render: %s\n",
                     kv::Tx("%1: a plain TIFF without geo-reference was written",
                            "%1: 已写入没有地理参照的普通 TIFF")
                         .arg(rendered.noGeo)
                         .toUtf8()
                         .constData());
    };
    if (wholeLayer) {
        // Nothing is printed for a single block. "\r" rewrites the same line, and the newline
        // comes with the last block, as in "block 4 of 4". The flush shows each step at once.
        auto progress = [](int done, int total) {
            if (total < 2) return;
            std::fprintf(stderr, "\rkorvane-render: %s",
                         kv::Tx("block %1 of %2", "第 %1 块, 共 %2 块")
                             .arg(done)
                             .arg(total)
                             .toUtf8()
                             .constData());
            if (done == total) std::fputc('\n', stderr);
            std::fflush(stderr);
        };
        // Renders blocks of 16 x 16 tiles. rendered receives the layer's geo-reference for the
        // sayPlain message.
        if (kv::RenderWholeLayer(req, output, error, &rendered, 16, progress) < 0) return fail();
        sayPlain();
        return 0;
    }
    if (kv::RenderSelectedMap(req, picture, error, &rendered) < 0) return fail();
    // The output format is chosen by extension only. --compress affects only the PNG branch.
    if (tiff) {
        if (!kv::SaveTiff(picture, output, rendered, error)) return fail();
        sayPlain();
        return 0;
    }
    // SavePng gives no error text, so the message naming the file is built here.
    if (!kv::SavePng(picture, output, compress)) {
        std::fprintf(stderr, "korvane-render: %s\n",
                     kv::Tx("cannot write %1", "无法写入 %1").arg(output).toUtf8().constData());
        return 1;
    }
    return 0;
}
