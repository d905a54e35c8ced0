// The library's front matter: the system-name file, the welcome picture, the catalogue rows
// of the maps and the categories the map list is sorted into.
#include "Builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::libmake {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// SysName.TXT, Root.bmp and the catalogue: the map list (DiagramH rows) and its categories

void Builder::writeSysName() {
    // Created first so that both files below have a folder to go into.
    fs::create_directories(root_ / "KVLib");
    // Any language other than "zh" gets "zh" as its other language. Both files are therefore
    // written, the chosen language as SysName.TXT and the other as SysName.<other>.TXT.
    const std::string other = opt_.language == "zh" ? "en" : "zh";
    auto bytes = [&](const std::string& lang) {
        const std::string text = SysNameText(opt_, lang);
        // Chinese text is stored as GBK. Utf8ToGbk throws on a character with no GBK form, which
        // stops the build before or between the two writes.
        return lang == "zh" ? Utf8ToGbk(text) : text;
    };
    WriteFile(root_ / "KVLib" / "SysName.TXT", bytes(opt_.language));
    WriteFile(root_ / "KVLib" / ("SysName." + other + ".TXT"), bytes(other));
}

void Builder::writeRootPicture() {
    // 200 columns by 400 rows, indexed as at(x, y).
    Image img(200, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 200; ++x)
            img.at(x, y) = Mix({70, 110, 190}, {225, 236, 248}, y / 260.0);
    FillCircle(img, 150, 70, 18, {255, 236, 170});
    // Three ranges of mountains, far to near.
    const Rgb tones[3] = {{150, 160, 185}, {95, 115, 130}, {60, 85, 70}};
    for (int layer = 0; layer < 3; ++layer) {
        for (int x = 0; x < 200; ++x) {
            // Nearer ranges divide x by a smaller number, 60, 48 and 36, so their ridges vary
            // faster. Each range has its own offset and seed.
            const double n = Fbm(x / (60.0 - layer * 12), layer * 7.3, 5, 90 + uint32_t(layer));
            // Each nearer range starts 55 rows lower, and high noise raises the ridge by up to 90
            // rows. The far range is lifted 30 more. For layer 1 with n = 0.5 the top is 120 + 55
            // + 45 = 220. Drawing far to near lets nearer ranges cover farther ones.
            const int top = int(120 + layer * 55 + (1 - n) * 90 - (layer == 0 ? 30 : 0));
            for (int y = top; y < 330; ++y) {
                Rgb c = tones[layer];
                // The first 10 rows under the far ridge are painted as snow.
                if (layer == 0 && y < top + 10) c = {240, 244, 250};
                img.at(x, y) = c;
            }
        }
    }
    // Lake with a reflection of the near shore.
    for (int y = 330; y < 400; ++y)
        for (int x = 0; x < 200; ++x) {
            // Row y mirrors row 639 - y: lake row 330 reads row 309 and row 399 reads row 240.
            // Only rows above the lake are read, so already tinted lake pixels never feed the
            // reflection.
            const Rgb ref = img.at(x, std::max(0, 659 - y - 20));
            img.at(x, y) = Mix(ref, {60, 110, 170}, 0.55 + 0.2 * ValueNoise(x / 9.0, y / 2.0, 3));
        }
    // The welcome panel shows the picture 90 pixels at a time, from its left edge first: the name
    // sits whole in that part.
    constexpr int kPanelView = 90;
    // Centres the name horizontally within the first kPanelView columns, at scale 2.
    DrawText(img, (kPanelView - TextWidth("KORVANE", 2)) / 2, 20, "KORVANE", {255, 255, 255}, 2);
    const Bytes bmp = BmpFile24(img);
    WriteFile(root_ / "KVLib" / "Root.bmp", std::string(bmp.begin(), bmp.end()));
}

void Builder::addCatalogue(Database& db, const std::string& name, const std::string& headerSource,
                           const std::string& description, const std::string& objectSearch,
                           const std::string& gridLines, const std::string& kind, int layers,
                           const std::string& region, const std::string& scale) {
    // A positional DiagramH row of 27 values whose order must follow kDiagramH's columns. The map
    // name fills the first two. The driver is SQLite3 for local files and "PostgreSQL Unicode"
    // when a server is set.
    db.insert(kDiagramH,
              {name,
               name,
               headerSource,
               opt_.server.empty() ? std::string(kDriverName) : std::string("PostgreSQL Unicode"),
               "GeogMapH",
               "GeogMapD",
               description,
               objectSearch,
               "N",
               gridLines,
               "N",
               kind,
               "Location",
               "NetDev",
               "NetLine",
               Num(layers),
               "0",
               "",
               region,
               scale,
               "Korvane library maker",
               "Korvane sample",
               "1",
               "",
               "",
               "",
               ""});
}

void Builder::writeCategories() {
    // Each row's third text is a map name. Kestrel-Terrain is filed twice, and Old-Survey-1952
    // names no map the maker writes.
    const std::vector<std::array<std::string, 4>> rows = {
        {"Terrain", "Elevation", "Kestrel-Terrain", "Elevation model with five layers"},
        {"Charts", "Regional chart", "Alpine-Chart", "Converging-meridian chart"},
        {"Climate", "Rainfall", "Kestrel-Rainfall", "Imported colour list"},
        {"Climate", "Soil moisture", "Kestrel-Moisture", "Hue breakpoint table"},
        {"Networks", "Water supply", "Kestrel-Network", "Items, lines and photographs"},
        {"Reference", "Picture forms", "Picture-Forms", "Every stored tile form"},
        {"Terrain", "Overview", "Kestrel-Terrain", "Second filing of the terrain map"},
        {"Archive", "Retired maps", "Old-Survey-1952", "No map of this name exists"},
        {"Ref", "Prefix rule", "Prefix-Rule", "Hidden: Reference is listed before it"},
    };
    // A map of its own that the catalogue's prefix rule keeps out of the main list.
    addCatalogue(*diagram_, "Prefix-Rule", mapDsn_, "Filed under a hidden category", "N", "N", "M",
                 1, "", "none");
    for (const auto& r : rows)
        unit_->insert(kCategory, {r[0], r[1], r[2], r[3]});
}

// Fifteen CRLF-terminated lines of the form "label [value]", for example "language [E]". fields
// and labels are parallel arrays indexed by the same k.
std::string SysNameText(const Options& opt, const std::string& lang) {
    const LibraryLayout l;
    const bool zh = lang == "zh";
    const std::string server = opt.server.empty() ? "" : "postgresql:" + opt.server;
    // With a server, every folder field holds "postgresql:" plus the server instead of a folder
    // name.
    auto folder = [&](const std::string& f) { return server.empty() ? f : server; };
    const std::string mapField =
        folder(l.map) + (opt.mapLibraries >= 2 ? Num(opt.mapLibraries) : "");
    const std::string fields[15] = {zh ? "示例" : "Sample",
                                    zh ? "凯斯特谷地图库" : "Kestrel Atlas",
                                    zh ? "凯斯特谷地的地图、网络图和照片"
                                       : "Maps, diagrams and photographs of the Kestrel Valley",
                                    folder(l.symbol),
                                    mapField,
                                    folder(l.diagram),
                                    folder(l.object),
                                    folder(l.photo),
                                    folder(l.objectDiagram),
                                    folder(l.unit),
                                    "0",
                                    zh ? "C" : "E",
                                    "",
                                    opt.prefix,
                                    opt.readOnly ? "Y0429" : ""};
    static const char* const labels[15] = {"short title",
                                           "system name",
                                           "subtitle",
                                           "symbol library folder",
                                           "map library folder",
                                           "diagram library folder",
                                           "object library folder",
                                           "photograph library folder",
                                           "object-diagram library folder",
                                           "unit-managing library folder",
                                           "map-extension folder",
                                           "language",
                                           "reserved",
                                           "data-source prefix",
                                           "access mode"};
    std::string s;
    for (int k = 0; k < 15; ++k)
        s += std::string(labels[k]) + " [" + fields[k] + "]\r\n";
    return s;
}

} // namespace kv::libmake
