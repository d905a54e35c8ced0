// The library maker's run: opens the library files, makes every part of the library (the
// Builder's parts live in files by what they make, see Builder.h), and puts the made folder in
// place or on a server.
#include "Builder.h"
#include "Server.h"
#include "platform/TileKeyText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::libmake {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Shared helpers

std::string Utf8ToGbk(const std::string& text) {
    // The converter is opened for each call and closed before any error is thrown, so no handle
    // outlives the call.
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1)) throw std::runtime_error("the GBK text encoding is not available");
    // A GBK character takes 1 or 2 bytes, and UTF-8 never uses fewer for the same character, so
    // twice the input size plus 16 leaves room for one iconv call to convert everything.
    std::string out(text.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    // A result of -1 means some character has no GBK form or the input is not valid UTF-8; the
    // whole text is then rejected rather than partly converted.
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1)) throw std::runtime_error("text cannot be written in GBK: " + text);
    // outLeft counts the unused bytes at the end of the buffer, so this cuts the text to exactly
    // the bytes that were written.
    out.resize(out.size() - outLeft);
    return out;
}

// The file is truncated and written in one piece; the stream state is checked only after the
// write, so a failure to open is also reported here, with errno's text.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

std::string Num(long long v) {
    return std::to_string(v);
}

// Each non-alphanumeric byte becomes its own '-', and runs are not merged; for example, "Hill
// Tank" becomes "hill-tank" and "Junction J-1" becomes "junction-j-1". A multi-byte UTF-8
// character becomes several dashes.
std::string Slug(const std::string& name) {
    std::string s;
    for (char c : name)
        s += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '-';
    return s;
}

// "MapLayerN" followed by the twelve angle-bracketed groups.
std::string LayerInfoText(const std::array<int, 5>& ratios, const std::string& groundPerPixel,
                          const std::string& unit, const std::string& elevation,
                          const std::string& capacityFactor, const std::string& volumeUnit,
                          const std::string& trueColour, const std::string& noLegend) {
    // For example, ratios {1,10,10,10,10} with seven text groups give
    // "MapLayerN<1><10><10><10><10><NULL><m>…", which is five numbers plus seven texts, twelve
    // groups in all.
    std::string s = "MapLayerN";
    for (int r : ratios)
        s += "<" + Num(r) + ">";
    for (const std::string* g :
         {&groundPerPixel, &unit, &elevation, &capacityFactor, &volumeUnit, &trueColour, &noLegend})
        s += "<" + *g + ">";
    return s;
}

// Pads on the left with zeros up to width; for example, Padded(7, 3) gives "007", and longer
// numbers come back unchanged.
std::string Padded(int v, int width) {
    std::string s = Num(v);
    while (int(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

// front() is called only inside the predicate, so an image with no pixels yields true without
// reading any element.
bool AllSame(const Image& img) {
    return std::all_of(img.pixels.begin(), img.pixels.end(),
                       [&](const Rgb& c) { return c == img.pixels.front(); });
}

Rgb Scale(Rgb c, double f) {
    // Each channel is scaled, rounded and clamped; for example, 200 scaled by 1.5 gives 300, which
    // is stored as 255.
    auto s = [f](int v) { return uint8_t(std::clamp(int(std::lround(v * f)), 0, 255)); };
    return {s(c.r), s(c.g), s(c.b)};
}

// ---------------------------------------------------------------------------------------------
// The library files

void Builder::openFiles() {
    // Creates the library's subfolder first, since the database file is opened inside it.
    auto open = [&](const std::string& folder, const std::string& file) {
        fs::create_directories(root_ / folder);
        return std::make_unique<Database>((root_ / folder / file).string());
    };
    symbol_ = open(layout_.symbol, "dbSymbo.sqlite");
    diagram_ = open(layout_.diagram, "dbDiagr.sqlite");
    object_ = open(layout_.object, "dbObj.sqlite");
    photo_ = open(layout_.photo, "dbPhot.sqlite");
    objDiagram_ = open(layout_.objectDiagram, "dbObjDg.sqlite");
    unit_ = open(layout_.unit, "KViUMdb.sqlite");
    // With 2 to 9 map libraries the folders are named Map0, Map1 and so on, up to one less than
    // the count; with 1 there is a single unnumbered Map folder.
    if (opt_.mapLibraries >= 2) {
        for (int k = 0; k < opt_.mapLibraries; ++k)
            maps_.push_back(open(layout_.map + Num(k), "dbMap.sqlite"));
    } else {
        maps_.push_back(open(layout_.map, "dbMap.sqlite"));
    }

    symbol_->create(kSymbolH);
    symbol_->create(kSymbolD);
    for (auto& m : maps_)
        for (const Table* t : {&kGeogMapH, &kGeogMapD, &kLocation, &kMaskData})
            m->create(*t);
    // The photo library gets the same four tables as each map library.
    for (const Table* t : {&kGeogMapH, &kGeogMapD, &kLocation, &kMaskData})
        photo_->create(*t);
    for (Database* d : {diagram_.get(), objDiagram_.get()})
        for (const Table* t : {&kDiagramH, &kNetDev, &kNetLine})
            d->create(*t);
    unit_->create(kCategory);
    for (const Table* t : {&kPumpInfo, &kTankInfo, &kValveInfo, &kFittingInfo})
        object_->create(*t);
}

void Builder::closeFiles() {
    for (Database* d : {symbol_.get(), diagram_.get(), object_.get(), photo_.get(),
                        objDiagram_.get(), unit_.get()})
        d->close();
    for (auto& m : maps_)
        m->close();
}

void Builder::run() {
    report(0.0, "library files");
    openFiles();
    // In add-map mode only the picture-form card is made, plus its category row; none of the other
    // library parts are written.
    if (!opt_.addMap.empty()) {
        writeFormsMap(opt_.addMap);
        // Filed under a category of its own, so that Open map offers it.
        unit_->insert(kCategory,
                      {"Added maps", opt_.addMap, opt_.addMap, "Picture-form test card"});
        closeFiles();
        return;
    }
    // The parts are written in this order; writeCategories comes last, after every map exists.
    writeSysName();
    writeRootPicture();
    writeSymbols();
    writeTerrainMap();
    writeChartMap();
    writeRainfallMap();
    writeMoistureMap();
    writeNetworkMap();
    writeFormsMap();
    writeCategories();
    report(0.97, "closing files");
    closeFiles();
    report(1.0, "done");
}

// The rules are checked in order, and the first one broken is the one reported.
std::string CheckOptions(const Options& o) {
    if (o.output.empty() && o.addMap.empty()) return "no output folder given";
    if (o.language != "en" && o.language != "zh") return "language must be en or zh";
    if (o.prefix.size() > 9) return "the data-source prefix may have at most 9 characters";
    for (char c : o.prefix)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return "the data-source prefix may hold only letters, digits and _";
    if (o.mapLibraries < 1 || o.mapLibraries > 9)
        return "the number of map libraries must be 1 to 9";
    if (o.maxSize < 120 || o.maxSize > 6000) return "the largest side must be 120 to 6000 pixels";
    if (o.waterLevel && o.demPath.empty()) return "--water-level needs --dem";
    // Empty names pass the character checks; whether a name is required is decided by the server
    // rules below.
    for (const std::string* name : {&o.server, &o.readerRole, &o.addMap}) {
        if (name->size() > 60) return "names may have at most 60 characters";
        for (char c : *name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("_-.", c))
                return "service, role and map names may hold only letters, digits, _, - and .";
    }
    if (o.server.empty() && (!o.readerRole.empty() || !o.addMap.empty()))
        return "--reader and --add-map need --server";
    if (!o.server.empty() && !std::isalnum(static_cast<unsigned char>(o.server[0])))
        return "the service name must start with a letter or digit";
    return {};
}

namespace {

// The library files of a made folder into the server; only KVLib/ stays in the folder.
void moveToServer(const fs::path& folder, const Options& o, const ProgressFn& progress) {
    // Adding a map appends to the server's library; otherwise --force replaces it, and without
    // --force the server library is created new.
    const ServerWrite mode = !o.addMap.empty() ? ServerWrite::Append
                             : o.force         ? ServerWrite::Replace
                                               : ServerWrite::Create;
    const std::vector<ServerFile> files = ServerFiles(folder, o);
    std::string error;
    ProgressFn upload;
    if (progress)
        upload = [&](double f, const std::string& what) { progress(f, "server: " + what); };
    // A failed upload throws, so nothing below runs and the local files stay in place for the
    // caller to clean up.
    if (WriteToServer(o.server, files, mode, o.readerRole, error, upload) != 0)
        throw std::runtime_error(error);
    // Only after a successful upload is each uploaded file's folder removed from the made folder.
    for (const ServerFile& f : files)
        fs::remove_all(f.file.parent_path());
}

int addMapToServer(const Options& options, std::string& error, const ProgressFn& progress) {
    std::error_code ec;
    const fs::path tmp =
        fs::temp_directory_path() / ("korvane-libmake." + std::to_string(getpid()) + ".add-map");
    // Any folder left by an earlier run under the same process id is cleared first.
    fs::remove_all(tmp, ec);
    try {
        // The added map is read through the library's own data sources, whatever prefix they
        // were made with; a different prefix given on the command line is a mistake.
        Options o = options;
        const std::string prefix = ServerDataSourcePrefix(o.server, "dbdiagr");
        if (!o.prefix.empty() && o.prefix != prefix)
            throw std::runtime_error("the library on service '" + o.server +
                                     "' names its data sources with the prefix '" + prefix +
                                     "', not '" + o.prefix + "'");
        o.prefix = prefix;
        fs::create_directories(tmp);
        // The build gets no progress callback here, so only the upload reports progress in add-map
        // mode.
        Builder(o, tmp, {}).run();
        moveToServer(tmp, o, progress);
    } catch (const std::exception& e) {
        error = e.what();
        fs::remove_all(tmp, ec);
        return -1;
    }
    fs::remove_all(tmp, ec);
    return 0;
}

} // namespace

int MakeLibrary(const Options& options, std::string& error, const ProgressFn& progress) {
    error = CheckOptions(options);
    if (!error.empty()) return -1;
    if (!options.addMap.empty()) return addMapToServer(options, error, progress);
    // Making the path absolute and normal turns "out/lib/" into a path with an empty file name;
    // target then falls back to its parent, "out/lib".
    const fs::path out = fs::absolute(fs::path(options.output)).lexically_normal();
    const fs::path target = out.has_filename() ? out : out.parent_path();
    std::error_code ec;
    const bool exists = fs::exists(target, ec);
    if (exists && !fs::is_directory(target, ec)) {
        error = "'" + target.string() + "' exists and is not a folder";
        return -1;
    }
    if (exists && !fs::is_empty(target, ec) && !options.force) {
        error = "'" + target.string() + "' exists and is not empty (use --force to replace it)";
        return -1;
    }
    fs::create_directories(target.parent_path(), ec);
    const std::string tag = "." + std::to_string(getpid()) + ".libmake";
    // The new and old folders sit beside the target and are tagged with the process id, so the
    // final renames stay within one folder.
    const fs::path tmp = target.string() + tag + "-new";
    const fs::path old = target.string() + tag + "-old";
    fs::remove_all(tmp, ec);
    try {
        fs::create_directories(tmp);
        Builder(options, tmp, progress).run();
        // The server upload happens before the target is touched, so a failed upload leaves any
        // existing folder as it was.
        if (!options.server.empty()) moveToServer(tmp, options, progress);
        // The old folder is moved aside, then the new one is renamed into its place, and the old
        // one is deleted only after that rename succeeds.
        if (exists) fs::rename(target, old);
        fs::rename(tmp, target);
        if (exists) fs::remove_all(old, ec);
    } catch (const std::exception& e) {
        error = e.what();
        fs::remove_all(tmp, ec);
        // If the failure came between the two renames, the target is gone but the old folder
        // exists, so it is renamed back.
        if (!fs::exists(target, ec) && fs::exists(old, ec)) fs::rename(old, target, ec);
        return -1;
    }
    return 0;
}

} // namespace kv::libmake
