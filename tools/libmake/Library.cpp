#include "Library.h"

#include "Db.h"
#include "Encode.h"
#include "Raster.h"
#include "Server.h"
#include "platform/TileGeometry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kv::libmake {

std::string TileKey(const std::string& prefix, int layer, int row, int column) {
    return prefix + "L" + std::to_string(layer) + "R" + std::to_string(row) + "C" +
           std::to_string(column);
}

namespace {

constexpr int kTile = kv::kTileSide;
const char* const kDriverName = "SQLite3";

// ---------------------------------------------------------------------------------------------
// Shared helpers

std::string Utf8ToGbk(const std::string& text) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1)) throw std::runtime_error("the GBK text encoding is not available");
    std::string out(text.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1)) throw std::runtime_error("text cannot be written in GBK: " + text);
    out.resize(out.size() - outLeft);
    return out;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

std::string Num(long long v) {
    return std::to_string(v);
}

std::string Slug(const std::string& name) {
    std::string s;
    for (char c : name)
        s += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '-';
    return s;
}

// One GeogMapH row: 109 texts.
struct MapHeader {
    std::vector<std::string> col = std::vector<std::string>(109);
    void geo(int block, int field, long long v) { col[size_t(2 + block * 17 + field)] = Num(v); }
    void geoText(int block, int field, const std::string& s) {
        col[size_t(2 + block * 17 + field)] = s;
    }
    void coding(int field, const std::string& s) { col[size_t(70 + field)] = s; }
    // Reference value of block b in signed arc-seconds as F14 (degrees), F15, F16.
    void dms(int block, long long arcsec) {
        geo(block, 14, arcsec / 3600);
        geo(block, 15, (arcsec % 3600) / 60);
        geo(block, 16, arcsec % 60);
    }
    Row row() const {
        Row r;
        for (const std::string& s : col)
            r.emplace_back(s);
        return r;
    }
};

// "MapLayerN" followed by the twelve angle-bracketed groups.
std::string LayerInfoText(const std::array<int, 5>& ratios, const std::string& groundPerPixel,
                          const std::string& unit, const std::string& elevation,
                          const std::string& capacityFactor, const std::string& volumeUnit,
                          const std::string& trueColour, const std::string& noLegend) {
    std::string s = "MapLayerN";
    for (int r : ratios)
        s += "<" + Num(r) + ">";
    for (const std::string* g :
         {&groundPerPixel, &unit, &elevation, &capacityFactor, &volumeUnit, &trueColour, &noLegend})
        s += "<" + *g + ">";
    return s;
}

std::string Padded(int v, int width) {
    std::string s = Num(v);
    while (int(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

bool AllSame(const Image& img) {
    return std::all_of(img.pixels.begin(), img.pixels.end(),
                       [&](const Rgb& c) { return c == img.pixels.front(); });
}

// ---------------------------------------------------------------------------------------------
// The open library files

const Table kGeogMapH = GeogMapHTable();
const Table kGeogMapD = GeogMapDTable();
const Table kLocation = LocationTable();
const Table kMaskData = MaskDataTable();
const Table kDiagramH = DiagramHTable();
const Table kNetDev = NetDevTable();
const Table kNetLine = NetLineTable();
const Table kSymbolH = SymbolHTable();
const Table kSymbolD = SymbolDTable();
const Table kCategory = CategoryTable();

const Table kPumpInfo =
    ItemInfoTable("PumpInfo", {"Name", "Kind", "Capacity", "Installed", "Operator"});
const Table kTankInfo = ItemInfoTable("TankInfo", {"Name", "Volume", "Material", "Installed"});
const Table kValveInfo = ItemInfoTable("ValveInfo", {"Name", "Kind", "Diameter", "State"});
const Table kFittingInfo = ItemInfoTable("FittingInfo", {"Name", "Kind", "Serial", "Checked"});

class Builder {
public:
    Builder(const Options& opt, const fs::path& root, const ProgressFn& progress)
        : opt_(opt), root_(root), progress_(progress) {
        mapDsn_ = opt.prefix + (opt.mapLibraries >= 2 ? "KVMapLib0" : "KVMapLib");
        photoDsn_ = opt.prefix + "KVPhotoLib";
        objectDsn_ = opt.prefix + "KVObjectLib";
    }

    void run();

private:
    const Options& opt_;
    fs::path root_;
    ProgressFn progress_;
    LibraryLayout layout_;
    std::string mapDsn_, photoDsn_, objectDsn_;

    std::unique_ptr<Database> symbol_, diagram_, object_, photo_, objDiagram_, unit_;
    std::vector<std::unique_ptr<Database>> maps_;
    int diagramRows_ = 0;

    void report(double fraction, const std::string& what) {
        if (progress_) progress_(fraction, what);
    }
    Database& mapFor(int layer) { return *maps_[size_t(layer) % maps_.size()]; }
    Database& mapMain() { return *maps_[0]; }

    void openFiles();
    void closeFiles();
    void writeSysName();
    void writeRootPicture();
    void writeSymbols();
    void writeTerrainMap();
    void writeRainfallMap();
    void writeMoistureMap();
    void writeNetworkMap();
    void writeChartMap();
    void writeFormsMap(const std::string& name = "Picture-Forms");
    void writeCategories();

    void addTile(int layer, const std::string& prefix, int row, int col, const std::string& link,
                 Bytes picture) {
        mapFor(layer).insert(kGeogMapD,
                             {TileKey(prefix, layer, row, col), link, std::move(picture)});
    }
    void addArea(Database& db, const std::string& name, const std::string& prefix, int layer,
                 int px, int py, const std::string& info, const std::string& type) {
        db.insert(kLocation, {name, TileKey(prefix, layer, py / kTile + 1, px / kTile + 1), info,
                              type, (long long)(px % kTile), (long long)(py % kTile)});
    }
    void addCatalogue(Database& db, const std::string& name, const std::string& headerSource,
                      const std::string& description, const std::string& objectSearch,
                      const std::string& gridLines, const std::string& kind, int layers,
                      const std::string& region, const std::string& scale) {
        db.insert(kDiagramH, {name,
                              name,
                              headerSource,
                              opt_.server.empty() ? std::string(kDriverName)
                                                  : std::string("PostgreSQL Unicode"),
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
};

// ---------------------------------------------------------------------------------------------
// Files

void Builder::openFiles() {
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

// ---------------------------------------------------------------------------------------------
// SysName.TXT and Root.bmp

void Builder::writeSysName() {
    fs::create_directories(root_ / "KVLib");
    const std::string other = opt_.language == "zh" ? "en" : "zh";
    auto bytes = [&](const std::string& lang) {
        const std::string text = SysNameText(opt_, lang);
        return lang == "zh" ? Utf8ToGbk(text) : text;
    };
    WriteFile(root_ / "KVLib" / "SysName.TXT", bytes(opt_.language));
    WriteFile(root_ / "KVLib" / ("SysName." + other + ".TXT"), bytes(other));
}

void Builder::writeRootPicture() {
    Image img(200, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 200; ++x)
            img.at(x, y) = Mix({70, 110, 190}, {225, 236, 248}, y / 260.0);
    FillCircle(img, 150, 70, 18, {255, 236, 170});
    // Three ranges of mountains, far to near.
    const Rgb tones[3] = {{150, 160, 185}, {95, 115, 130}, {60, 85, 70}};
    for (int layer = 0; layer < 3; ++layer) {
        for (int x = 0; x < 200; ++x) {
            const double n = Fbm(x / (60.0 - layer * 12), layer * 7.3, 5, 90 + uint32_t(layer));
            const int top = int(120 + layer * 55 + (1 - n) * 90 - (layer == 0 ? 30 : 0));
            for (int y = top; y < 330; ++y) {
                Rgb c = tones[layer];
                if (layer == 0 && y < top + 10) c = {240, 244, 250};
                img.at(x, y) = c;
            }
        }
    }
    // Lake with a reflection of the near shore.
    for (int y = 330; y < 400; ++y)
        for (int x = 0; x < 200; ++x) {
            const Rgb ref = img.at(x, std::max(0, 659 - y - 20));
            img.at(x, y) = Mix(ref, {60, 110, 170}, 0.55 + 0.2 * ValueNoise(x / 9.0, y / 2.0, 3));
        }
    // The welcome panel shows the picture 90 pixels at a time, from its left edge first: the name
    // sits whole in that part.
    constexpr int kPanelView = 90;
    DrawText(img, (kPanelView - TextWidth("KORVANE", 2)) / 2, 20, "KORVANE", {255, 255, 255}, 2);
    const Bytes bmp = BmpFile24(img);
    WriteFile(root_ / "KVLib" / "Root.bmp", std::string(bmp.begin(), bmp.end()));
}

// ---------------------------------------------------------------------------------------------
// Symbols: every primitive (202-208), every fill mode and several pen and hatch styles.

struct SymbolRecord {
    int pen, penWidth;
    Rgb penColour;
    int fill, hatch;
    Rgb fillColour;
    int primitive;
    std::vector<std::pair<int, int>> points; // hundredths of the item box
};

struct SymbolDef {
    std::string name, description;
    std::vector<SymbolRecord> records;
};

std::vector<SymbolDef> Symbols() {
    const Rgb black{0, 0, 0}, navy{0, 0, 128}, blue{30, 90, 200}, red{200, 30, 30},
        green{40, 140, 60}, white{255, 255, 255}, orange{240, 140, 20}, grey{110, 110, 110};
    return {
        {"Pump",
         "pump station: disc with a flow arrow",
         {{0, 1, black, 1, 0, blue, 207, {{0, 0}, {100, 100}}},
          {0, 1, black, 1, 0, white, 206, {{30, 25}, {80, 50}, {30, 75}}}}},
        {"Tank",
         "tank or reservoir: cross-hatched rounded box with a dashed water line",
         {{0, 2, navy, 2, 4, blue, 208, {{0, 10}, {100, 90}}},
          {1, 1, navy, 0, 0, black, 202, {{0, 35}, {100, 35}}}}},
        {"Valve",
         "valve: red bow tie with a spindle",
         {{0, 1, black, 1, 0, red, 206, {{0, 20}, {100, 80}, {100, 20}, {0, 80}}},
          {0, 2, black, 0, 0, black, 202, {{50, 50}, {50, 0}}}}},
        {"Hydrant",
         "hydrant: red post with a dotted dome",
         {{0, 1, black, 1, 0, red, 205, {{25, 35}, {75, 100}}},
          {2, 1, black, 0, 0, black, 203, {{25, 35}, {50, 5}}},
          {2, 1, black, 0, 0, black, 203, {{50, 5}, {75, 35}}}}},
        {"Meter",
         "meter: hatched green disc with a dash-dot curve",
         {{0, 1, green, 2, 2, green, 207, {{0, 0}, {100, 100}}},
          {3, 1, black, 0, 0, black, 204, {{10, 50}, {35, 0}, {65, 100}, {90, 50}}}}},
        {"Junction",
         "pipe junction: hollow ring, dash-dot-dot pen",
         {{4, 1, grey, 0, 0, black, 207, {{20, 20}, {80, 80}}},
          {0, 1, grey, 1, 0, grey, 207, {{40, 40}, {60, 60}}}}},
        {"Station",
         "building: diagonal-cross hatched box with a roof line",
         {{0, 1, black, 2, 5, orange, 205, {{0, 40}, {100, 100}}},
          {0, 2, black, 0, 0, black, 202, {{0, 40}, {25, 15}, {50, 0}, {75, 15}, {100, 40}}},
          {0, 1, black, 2, 1, grey, 208, {{35, 60}, {65, 100}}}}},
        {"Marker",
         "photograph detail: ring with a cross, horizontal and back-diagonal hatches",
         {{0, 3, red, 0, 0, black, 207, {{0, 0}, {100, 100}}},
          {0, 1, red, 2, 0, red, 205, {{35, 35}, {65, 65}}},
          {0, 1, red, 2, 3, red, 206, {{50, 10}, {90, 50}, {50, 90}, {10, 50}}}}},
    };
}

void Builder::writeSymbols() {
    for (const SymbolDef& s : Symbols()) {
        symbol_->insert(kSymbolH, {s.name, s.description, (long long)s.records.size(), 16LL, 16LL});
        int seq = 0;
        for (const SymbolRecord& r : s.records) {
            Row row{s.name,
                    (long long)++seq,
                    (long long)r.pen,
                    (long long)r.penWidth,
                    (long long)r.penColour.r,
                    (long long)r.penColour.g,
                    (long long)r.penColour.b,
                    (long long)r.fill,
                    (long long)r.hatch,
                    (long long)r.fillColour.r,
                    (long long)r.fillColour.g,
                    (long long)r.fillColour.b,
                    (long long)r.primitive,
                    (long long)r.points.size() - 1};
            for (int i = 0; i < 10; ++i)
                row.emplace_back(i < int(r.points.size()) ? (long long)r.points[size_t(i)].first
                                                          : 0LL);
            for (int i = 0; i < 10; ++i)
                row.emplace_back(i < int(r.points.size()) ? (long long)r.points[size_t(i)].second
                                                          : 0LL);
            row.emplace_back(0LL);
            symbol_->insert(kSymbolD, row);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Terrain map (MASK)

Rgb Hypsometric(double t) {
    static const std::pair<double, Rgb> stops[] = {
        {0.00, {70, 130, 70}},   {0.10, {110, 160, 80}},  {0.25, {170, 190, 110}},
        {0.40, {210, 200, 140}}, {0.55, {190, 160, 110}}, {0.70, {160, 130, 100}},
        {0.82, {150, 140, 135}}, {0.92, {225, 225, 225}}, {1.00, {255, 255, 255}}};
    t = std::clamp(t, 0.0, 1.0);
    for (size_t i = 1; i < std::size(stops); ++i)
        if (t <= stops[i].first)
            return Mix(stops[i - 1].second, stops[i].second,
                       (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first));
    return stops[std::size(stops) - 1].second;
}

Rgb Scale(Rgb c, double f) {
    auto s = [f](int v) { return uint8_t(std::clamp(int(std::lround(v * f)), 0, 255)); };
    return {s(c.r), s(c.g), s(c.b)};
}

const Rgb kWater{96, 152, 208};
const Rgb kNoData{205, 205, 205};
constexpr int kHypsoLevels = 36, kShadeLevels = 7;

Palette TerrainPalette() {
    Palette p{kWater, kNoData};
    for (int k = 0; k < kHypsoLevels; ++k)
        for (int s = 0; s < kShadeLevels; ++s)
            p.push_back(Scale(Hypsometric(k / double(kHypsoLevels - 1)),
                              0.35 + s * 0.8 / (kShadeLevels - 1)));
    return p;
}

struct TerrainStyle {
    double lo = 0, hi = 3000;
    int threshold = 0;
};

struct TerrainTile {
    int layer = 0, row = 0, col = 0;
    Image picture;
    Indexed indexed;
    std::vector<int16_t> samples;
    bool allWater = false;
};

// Renders one tile of the terrain map. Layer pixel (px, py) samples the main layer at
// ((px + 0.5) * f - 0.5, ...), f = 10^(1 - layer).
constexpr int kGrid = kTile + 2;
void ShadeTerrainTile(const std::vector<Elevation>& grid, const TerrainStyle& st, double ground,
                      TerrainTile& tile);

TerrainTile RenderTerrainTile(const Terrain& t, const TerrainStyle& st, int layer, int row,
                              int col) {
    TerrainTile tile;
    tile.layer = layer;
    tile.row = row;
    tile.col = col;
    tile.picture = Image(kTile, kTile);
    tile.indexed = Indexed(kTile, kTile);
    tile.samples.assign(kTile * kTile, int16_t(st.threshold));
    const double f = std::pow(10.0, 1 - layer);
    const int px0 = (col - 1) * kTile - 1, py0 = (row - 1) * kTile - 1;
    std::vector<Elevation> grid(kGrid * kGrid);
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            grid[size_t(j) * kGrid + i] =
                t.at((px0 + i + 0.5) * f - 0.5, (py0 + j + 0.5) * f - 0.5);
    ShadeTerrainTile(grid, st, t.metresPerPixel * f, tile);
    return tile;
}

// Colours, palette indices and samples of a tile from its heights with a one-pixel border
// (kGrid x kGrid, row by row).
void ShadeTerrainTile(const std::vector<Elevation>& grid, const TerrainStyle& st, double ground,
                      TerrainTile& tile) {
    constexpr int G = kGrid;
    const int layer = tile.layer;
    const double exaggeration = layer >= 2 ? 2.5 : 1.6;
    bool allWater = true;
    for (int j = 0; j < kTile; ++j)
        for (int i = 0; i < kTile; ++i) {
            const Elevation& e = grid[size_t(j + 1) * G + i + 1];
            const size_t k = size_t(j) * kTile + i;
            if (e.noData || e.water) {
                tile.picture.at(i, j) = e.noData ? kNoData : kWater;
                tile.indexed.at(i, j) = e.noData ? 1 : 0;
                if (e.noData) allWater = false;
                continue;
            }
            allWater = false;
            auto h = [&](int di, int dj) {
                const Elevation& n = grid[size_t(j + 1 + dj) * G + i + 1 + di];
                return n.noData ? e.height : (n.water ? std::min(e.height, 0.0) : n.height);
            };
            const double dzdx = (h(1, 0) - h(-1, 0)) / (2 * ground) * exaggeration;
            const double dzdy = (h(0, 1) - h(0, -1)) / (2 * ground) * exaggeration;
            const double nx = -dzdx, ny = -dzdy, nz = 1.0;
            const double lx = -1, ly = -1, lz = 1.4;
            const double shade =
                (nx * lx + ny * ly + nz * lz) /
                (std::sqrt(nx * nx + ny * ny + nz * nz) * std::sqrt(lx * lx + ly * ly + lz * lz));
            const double factor = std::clamp(0.35 + 0.8 * std::max(0.0, shade), 0.35, 1.15);
            const double tt = (e.height - st.lo) / std::max(1.0, st.hi - st.lo);
            tile.picture.at(i, j) = Scale(Hypsometric(tt), factor);
            const int hk =
                std::clamp(int(std::lround(tt * (kHypsoLevels - 1))), 0, kHypsoLevels - 1);
            const int sk = std::clamp(
                int(std::lround((std::min(factor, 1.15) - 0.35) / 0.8 * (kShadeLevels - 1))), 0,
                kShadeLevels - 1);
            tile.indexed.at(i, j) = uint8_t(2 + hk * kShadeLevels + sk);
            tile.samples[k] =
                int16_t(std::clamp(std::lround(e.height), long(st.threshold) + 1, 32767L));
        }
    tile.allWater = allWater;
}

Bytes EncodeTerrainTile(const TerrainTile& tile, const Palette& pal) {
    if (tile.allWater || AllSame(tile.picture)) return UniformTile(tile.picture.pixels.front());
    switch (tile.layer) {
    case 0:
    case 1:
        return PackDib24(tile.picture);
    case 2:
        return PackDib16(tile.picture);
    case 3:
        return PackDib8(tile.indexed, pal);
    default:
        return PackRle8(tile.indexed, pal);
    }
}

struct NamedPoint {
    int x, y;
    int value;
};

// Points of a value field chosen greedily (best first) at least `spacing` apart; `better`
// orders candidates, one candidate per block.
template <typename Score>
std::vector<NamedPoint> PickPoints(int w, int h, int block, int spacing, size_t count,
                                   Score score) {
    std::vector<NamedPoint> cands;
    for (int by = 0; by < h; by += block)
        for (int bx = 0; bx < w; bx += block) {
            NamedPoint best{-1, -1, 0};
            double bestScore = -1e300;
            for (int y = by; y < std::min(h, by + block); y += 2)
                for (int x = bx; x < std::min(w, bx + block); x += 2) {
                    double s = 0;
                    int v = 0;
                    if (!score(x, y, s, v)) continue;
                    if (s > bestScore) {
                        bestScore = s;
                        best = {x, y, v};
                    }
                }
            if (best.x >= 0) cands.push_back(best);
        }
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < cands.size(); ++i) {
        double s = 0;
        int v = 0;
        score(cands[i].x, cands[i].y, s, v);
        order.push_back({-s, i});
    }
    std::sort(order.begin(), order.end());
    std::vector<NamedPoint> out;
    for (const auto& o : order) {
        const NamedPoint& p = cands[o.second];
        bool ok = true;
        for (const NamedPoint& q : out)
            if ((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) < spacing * spacing)
                ok = false;
        if (ok) out.push_back(p);
        if (out.size() >= count) break;
    }
    return out;
}

// Arc-seconds (rounded) of a value in degrees.
long long ArcSeconds(double degrees) {
    return std::llround(degrees * 3600.0);
}

void Builder::writeTerrainMap() {
    std::string error;
    std::optional<Terrain> terrainOpt;
    if (opt_.demPath.empty()) {
        terrainOpt = Terrain::Synthetic();
    } else {
        terrainOpt = Terrain::FromRaster(opt_.demPath, opt_.maxSize, opt_.waterLevel, error);
        if (!terrainOpt) throw std::runtime_error(error);
    }
    const Terrain& t = *terrainOpt;
    const std::string name = "Kestrel-Terrain";
    // A raster finer than the main layer fills whole layers below it down to its own cells
    // (`finest`), read from the raster a row of tiles at a time while they are written; no
    // layer goes below it.
    int finest = 1;
    for (int f = t.fineFactor; f > 1; f /= 10)
        ++finest;
    RasterWindows raster;
    double rawLow = 0, rawHigh = 0;
    if (finest > 1 && (!raster.open(opt_.demPath, error) || !raster.range(rawLow, rawHigh)))
        throw std::runtime_error(
            error.empty() ? "cannot read elevation raster '" + opt_.demPath + "'" : error);

    // Colour range and threshold.
    TerrainStyle st;
    if (!t.synthetic) {
        double lo = 1e300, hi = -1e300;
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) {
                const Elevation e = t.at(x, y);
                if (e.noData || e.water) continue;
                lo = std::min(lo, e.height);
                hi = std::max(hi, e.height);
            }
        if (lo > hi)
            throw std::runtime_error("cannot use elevation raster '" + opt_.demPath +
                                     "': every cell is water or no-data");
        st.lo = lo;
        st.hi = hi;
        // Below every cell of every layer: the raster's own lowest cell may lie below the
        // main layer's averages.
        const double lowest = finest > 1 ? std::min(lo, rawLow) : lo;
        st.threshold =
            opt_.waterLevel ? int(std::floor(*opt_.waterLevel)) : int(std::floor(lowest)) - 1;
        st.threshold = std::clamp(st.threshold, -32768, 32766);
    }
    const Palette pal = TerrainPalette();

    std::vector<TerrainTile> tiles;
    const int rows1 = (t.height + kTile - 1) / kTile, cols1 = (t.width + kTile - 1) / kTile;
    // Layer 1: the whole raster, one sample per cell.
    std::vector<int16_t> main(size_t(t.width) * t.height, int16_t(st.threshold));
    int peakX = 0, peakY = 0, peakV = -32768;
    for (int r = 1; r <= rows1; ++r) {
        report(0.02 + 0.30 * (r - 1) / rows1, "terrain map, layer 1");
        for (int c = 1; c <= cols1; ++c) {
            TerrainTile tile = RenderTerrainTile(t, st, 1, r, c);
            for (int j = 0; j < kTile; ++j)
                for (int i = 0; i < kTile; ++i) {
                    const int x = (c - 1) * kTile + i, y = (r - 1) * kTile + j;
                    if (x >= t.width || y >= t.height) continue;
                    const int16_t v = tile.samples[size_t(j) * kTile + i];
                    main[size_t(y) * t.width + x] = v;
                    if (v > peakV) {
                        peakV = v;
                        peakX = x;
                        peakY = y;
                    }
                }
            tiles.push_back(std::move(tile));
        }
    }
    // Layer 0: overview at one tenth.
    const int rows0 = (rows1 + 9) / 10, cols0 = (cols1 + 9) / 10;
    report(0.33, "terrain map, layer 0");
    for (int r = 1; r <= rows0; ++r)
        for (int c = 1; c <= cols0; ++c)
            tiles.push_back(RenderTerrainTile(t, st, 0, r, c));
    // Insets of layers 2-4 around the highest point.
    const int pr = peakY / kTile + 1, pc = peakX / kTile + 1;
    const int r1a = std::clamp(pr - ((peakY % kTile) < 30 ? 1 : 0), 1, std::max(1, rows1 - 1));
    const int c1a = std::clamp(pc - ((peakX % kTile) < 30 ? 1 : 0), 1, std::max(1, cols1 - 1));
    const int r1b = std::min(rows1, r1a + 1), c1b = std::min(cols1, c1a + 1);
    struct Block {
        int r0, r1, c0, c1;
    };
    std::array<Block, 5> blocks{};
    blocks[0] = {1, rows0, 1, cols0};
    blocks[1] = {1, rows1, 1, cols1};
    blocks[2] = {(r1a - 1) * 10 + 1, r1b * 10, (c1a - 1) * 10 + 1, c1b * 10};
    auto tileOf = [](double mainCoord, int layer) {
        const double px = (mainCoord + 0.5) / std::pow(10.0, 1 - layer) - 0.5;
        return int(std::floor(px)) / kTile + 1;
    };
    const int r2 = tileOf(peakY, 2), c2 = tileOf(peakX, 2);
    blocks[3] = {(r2 - 1) * 10 + 1, r2 * 10, (c2 - 1) * 10 + 1, c2 * 10};
    const int r3 = tileOf(peakY, 3), c3 = tileOf(peakX, 3);
    blocks[4] = {(r3 - 1) * 10 + 1, r3 * 10, (c3 - 1) * 10 + 1, c3 * 10};
    if (finest > 1) {
        for (int layer = 2; layer <= 4; ++layer) {
            if (layer > finest) {
                blocks[size_t(layer)] = {1, 0, 1, 0};
                continue;
            }
            const int factor = int(std::lround(std::pow(10.0, finest - layer)));
            const int w = (raster.width() + factor - 1) / factor;
            const int h = (raster.height() + factor - 1) / factor;
            blocks[size_t(layer)] = {1, (h + kTile - 1) / kTile, 1, (w + kTile - 1) / kTile};
        }
    } else {
        for (int layer = 2; layer <= 4; ++layer) {
            report(0.35 + 0.1 * (layer - 2), "terrain map, layer " + Num(layer));
            const Block& b = blocks[size_t(layer)];
            for (int r = b.r0; r <= b.r1; ++r)
                for (int c = b.c0; c <= b.c1; ++c)
                    tiles.push_back(RenderTerrainTile(t, st, layer, r, c));
        }
    }
    // Data set maximum.
    int maximum = st.threshold;
    for (const TerrainTile& tile : tiles)
        for (int16_t v : tile.samples)
            maximum = std::max<int>(maximum, v);
    if (finest > 1)
        maximum = std::max<int>(maximum,
                                int(std::clamp(std::lround(rawHigh), long(st.threshold), 32767L)));
    // Header: bits, number of samples stored (1 = one value repeated over the tile), threshold,
    // maximum.
    auto header = [&](size_t count) {
        return "16\t" + Num(long(count)) + "\t" + Num(st.threshold) + "\t" + Num(maximum) + "\t";
    };

    report(0.65, "terrain map, writing");
    auto linkFor = [&](int layer, int r, int c) -> std::string {
        if (layer >= 4) return {};
        const Block& below = blocks[size_t(layer + 1)];
        const int tr = (r - 1) * 10 + 1, tc = (c - 1) * 10 + 1;
        if (tr < below.r0 || tr > below.r1 || tc < below.c0 || tc > below.c1) return {};
        return "JumpTo" + std::string("L") + Num(layer + 1) + "R" + Num(tr) + "C" + Num(tc);
    };
    // Tiles in layer, row, column order.
    std::sort(tiles.begin(), tiles.end(), [](const TerrainTile& a, const TerrainTile& b) {
        return std::tie(a.layer, a.row, a.col) < std::tie(b.layer, b.row, b.col);
    });
    auto writeTile = [&](const TerrainTile& tile) {
        addTile(tile.layer, name, tile.row, tile.col, linkFor(tile.layer, tile.row, tile.col),
                EncodeTerrainTile(tile, pal));
        const bool single = std::all_of(tile.samples.begin(), tile.samples.end(),
                                        [&](int16_t v) { return v == tile.samples.front(); });
        const size_t count = single ? 1 : tile.samples.size();
        Bytes samples(count * 2);
        for (size_t i = 0; i < count; ++i) {
            samples[2 * i] = uint8_t(uint16_t(tile.samples[i]) & 0xFF); // low byte first
            samples[2 * i + 1] = uint8_t(uint16_t(tile.samples[i]) >> 8);
        }
        mapMain().insert(kMaskData,
                         {TileKey(name, tile.layer, tile.row, tile.col), header(count), samples});
    };
    for (const TerrainTile& tile : tiles)
        writeTile(tile);
    tiles.clear();
    tiles.shrink_to_fit();
    // The finer layers, a row of tiles (with a border of one cell for the shading) at a time.
    for (int layer = 2; layer <= finest; ++layer) {
        const int factor = int(std::lround(std::pow(10.0, finest - layer)));
        const Block& b = blocks[size_t(layer)];
        const int width = b.c1 * kTile;
        std::vector<float> strip;
        std::vector<Elevation> grid(kGrid * kGrid);
        for (int r = 1; r <= b.r1; ++r) {
            report(0.35 + 0.3 * (r - 1) / b.r1, "terrain map, layer " + Num(layer));
            if (!raster.read(factor, -1, (r - 1) * kTile - 1, width + 2, kGrid, strip))
                throw std::runtime_error("cannot read elevation raster '" + opt_.demPath + "'");
            for (int c = 1; c <= b.c1; ++c) {
                TerrainTile tile;
                tile.layer = layer;
                tile.row = r;
                tile.col = c;
                tile.picture = Image(kTile, kTile);
                tile.indexed = Indexed(kTile, kTile);
                tile.samples.assign(kTile * kTile, int16_t(st.threshold));
                for (int j = 0; j < kGrid; ++j)
                    for (int i = 0; i < kGrid; ++i) {
                        const float v =
                            strip[size_t(j) * size_t(width + 2) + size_t((c - 1) * kTile + i)];
                        Elevation& e = grid[size_t(j) * kGrid + i];
                        e = Elevation{};
                        if (std::isnan(v)) {
                            e.noData = true;
                        } else {
                            e.height = v;
                            e.water = t.waterLevel() && v <= *t.waterLevel();
                        }
                    }
                ShadeTerrainTile(grid, st, t.metresPerPixel * std::pow(10.0, 1 - layer), tile);
                writeTile(tile);
            }
        }
    }

    // Header row: layer information, W geo-reference on layer 1, MASK colour coding.
    MapHeader mh;
    mh.col[0] = name;
    char ground[32];
    std::snprintf(ground, sizeof ground, "%.1f", t.metresPerPixel);
    mh.col[1] = LayerInfoText({1, 10, 10, 10, 10}, ground, "m", "Y", "1", "m3", "Y", "N");
    // Reference points: cell (0, 0) and the last cell whose position is a whole second.
    auto wholeSecond = [](double deg) {
        return std::fabs(deg * 3600 - std::round(deg * 3600)) < 1e-4;
    };
    int x1 = t.width - 1, y1 = t.height - 1;
    for (int x = t.width - 1; x > t.width * 3 / 4; --x)
        if (wholeSecond(t.lon0 + x * t.lonStep)) {
            x1 = x;
            break;
        }
    for (int y = t.height - 1; y > t.height * 3 / 4; --y)
        if (wholeSecond(t.lat0 - y * t.latStep)) {
            y1 = y;
            break;
        }
    mh.geoText(0, 0, "W");
    mh.geo(1, 0, 1);
    mh.geo(0, 12, 0);
    mh.geo(0, 13, 0);
    mh.geo(1, 12, x1);
    mh.geo(1, 13, y1);
    mh.dms(0, ArcSeconds(t.lat0));
    mh.dms(1, ArcSeconds(t.lon0));
    mh.dms(2, ArcSeconds(t.lat0 - y1 * t.latStep));
    mh.dms(3, ArcSeconds(t.lon0 + x1 * t.lonStep));
    mh.coding(0, "Elevation");
    mh.coding(1, "m");
    mh.coding(2, "YYYYY");
    mh.coding(3, "MASK");
    for (int k = 0; k <= 18; ++k)
        mh.coding(4 + k, "0");
    mh.coding(4 + 17, "1"); // ByteOrder: low byte first
    mh.coding(33, "NO_WATER_DEM");
    mapMain().insert(kGeogMapH, mh.row());

    // Area names.
    Database& db = mapMain();
    auto mainAt = [&](int x, int y) { return main[size_t(y) * t.width + x]; };
    auto peaks = PickPoints(t.width, t.height, 150, 160, 9, [&](int x, int y, double& s, int& v) {
        v = mainAt(x, y);
        s = v;
        return v > st.threshold;
    });
    static const char* const kPeakNames[] = {"Grey Horn",   "Kestrel Peak", "鹰嘴峰",
                                             "Broad Ridge", "Kite Summit",  "Black Tooth",
                                             "白云顶",      "Bell Dome",    "Raven Spire"};
    for (size_t i = 0; i < peaks.size(); ++i) {
        const std::string base = t.synthetic ? kPeakNames[i] : "Summit " + Num(long(i) + 1);
        addArea(db, base + " (" + Num(peaks[i].value) + " m)", name, 1, peaks[i].x, peaks[i].y,
                "Peak", "9");
    }
    auto lows = PickPoints(t.width, t.height, 150, 170, 26, [&](int x, int y, double& s, int& v) {
        v = mainAt(x, y);
        if (v <= st.threshold) return false;
        // Low, flat land away from the edges.
        if (x < 20 || y < 20 || x > t.width - 21 || y > t.height - 21) return false;
        const int slope = std::abs(mainAt(x + 8, y) - mainAt(x - 8, y)) +
                          std::abs(mainAt(x, y + 8) - mainAt(x, y - 8));
        s = -(v - st.threshold) - 4.0 * slope;
        return true;
    });
    static const char* const kTownNames[] = {
        "Kingsford",     "Birchwood",  "Amberton", "Bramble Cross", "Dunmore",      "Elmstead",
        "Foxley",        "Greyford",   "Hollin",   "Ivybank",       "Juniper Hill", "Larkspur",
        "Millbrook",     "Northgate",  "Oakham",   "Pinecrest",     "松林村",       "Rowan Vale",
        "Stonebridge",   "Thornbury",  "Upton",    "Willowmere",    "Yarrow",       "Zell",
        "Kettle Bridge", "Queensferry"};
    for (size_t i = 0; i < lows.size(); ++i) {
        const bool town = i < 4;
        const std::string nm = t.synthetic ? kTownNames[i] : "Survey Point " + Num(long(i) + 1);
        const char* type = town ? "8" : (i % 5 == 4 ? "1" : "7");
        addArea(db, nm, name, 1, lows[i].x, lows[i].y,
                town ? "Town" : (type[0] == '1' ? "Hamlet" : "Village"), type);
    }
    if (t.synthetic) {
        addArea(db, "Kestrel Lake", name, 1, 1160, 470, "Lake", "5");
        addArea(db, "青湖", name, 1, 1190, 440, "Lake", "5");
        addArea(db, "Bay of Ember", name, 1, 120, 1120, "Sea", "4");
        addArea(db, "Kestrel River", name, 1, 900,
                150 + int(0.55 * 900 + 50 * std::sin(900 / 140.0)), "River", "4");
        addArea(db, "Kestrel Pass", name, 1, 1500, 260, "Pass", "3");
        addArea(db, "Alder Forest", name, 1, 600, 700, "Forest", "2");
        addArea(db, "Old Mill Meadow", name, 1, 420, 840, "Meadow", "A");
        // Layer 0: regions.
        addArea(db, "Kestrel Valley", name, 0, 95, 55, "Region", "0");
        addArea(db, "Northern Range", name, 0, 150, 15, "Region", "0");
        addArea(db, "Ember Coast", name, 0, 25, 105, "Region", "0");
    } else {
        addArea(db, t.sourceName, name, 0, 10, 10, "Region", "0");
    }
    // Finer layers: a few local features near the highest point.
    // A point of a finer layer, kept inside that layer's tiles.
    auto layerPx = [&](double mainCoord, int layer, int offset, bool vertical) {
        const int p = int(std::floor((mainCoord + 0.5) / std::pow(10.0, 1 - layer) - 0.5)) + offset;
        const Block& b = blocks[size_t(layer)];
        const int lo = ((vertical ? b.r0 : b.c0) - 1) * kTile + 5;
        const int hi = (vertical ? b.r1 : b.c1) * kTile - 6;
        return std::clamp(p, lo, hi);
    };
    addArea(db, "Summit Cross", name, 4, layerPx(peakX, 4, 0, false), layerPx(peakY, 4, 0, true),
            "Landmark", "6");
    addArea(db, "Old Mine", name, 3, layerPx(peakX, 3, 140, false), layerPx(peakY, 3, 90, true),
            "Landmark", "6");
    addArea(db, "Eagle Spring", name, 2, layerPx(peakX, 2, -150, false),
            layerPx(peakY, 2, 120, true), "Spring", "5");
    addArea(db, "Alpine Hut", name, 2, layerPx(peakX, 2, 200, false), layerPx(peakY, 2, -160, true),
            "Hut", "6");

    addCatalogue(*diagram_, name, mapDsn_,
                 t.synthetic ? "Elevation model of the Kestrel Valley"
                             : "Elevation model from " + t.sourceName,
                 "N", "N", "M", 5, "Kestrel Valley", "1 pixel = " + std::string(ground) + " m");
}

// ---------------------------------------------------------------------------------------------
// Imported colour list (IMPO) map: annual rainfall

struct ColourList {
    std::vector<int> hue, lum;
    std::vector<Rgb> rgb;
    std::vector<int> groupHue, groupCount, groupFirst;
};

// Entries whose colours use only 5-bit channels (so 24-bit and 5-5-5 tiles read the same),
// grouped by hue; `referenceFirst` is made the first entry of a group.
ColourList MakeColourList(int entries, int referenceFirst) {
    std::map<int, std::map<int, Rgb>> byHue; // hue -> luminosity -> colour
    for (int r = 0; r < 256; r += 8)
        for (int g = 0; g < 256; g += 8)
            for (int b = 0; b < 256; b += 8) {
                const Hsl x = RgbToHsl(r, g, b);
                if (x.s < 150 || x.l < 70 || x.l > 190) continue;
                byHue[x.h].emplace(x.l, Rgb{uint8_t(r), uint8_t(g), uint8_t(b)});
            }
    ColourList list;
    // Wet (violet) to dry (brown): hues from 200 down.
    for (int h = 200; h >= 12 && int(list.hue.size()) < entries; h -= 2) {
        auto it = byHue.find(h);
        if (it == byHue.end() || it->second.size() < 8) continue;
        std::vector<std::pair<int, Rgb>> avail(it->second.begin(), it->second.end());
        int take = std::min<int>(22, int(avail.size()));
        const int before = int(list.hue.size());
        if (before < referenceFirst && before + take > referenceFirst)
            take = referenceFirst - before;
        take = std::min(take, entries - before);
        list.groupHue.push_back(h);
        list.groupCount.push_back(take);
        list.groupFirst.push_back(before);
        // Luminosity runs up in one group and down in the next, so neighbouring values look alike.
        const bool down = list.groupHue.size() % 2 == 0;
        for (int kk = 0; kk < take; ++kk) {
            const int k = down ? take - 1 - kk : kk;
            const auto& e = avail[size_t(take == 1 ? 0 : k * (int(avail.size()) - 1) / (take - 1))];
            list.hue.push_back(h);
            list.lum.push_back(e.first);
            list.rgb.push_back(e.second);
        }
    }
    if (int(list.hue.size()) != entries) throw std::runtime_error("colour list too short");
    // The browser scans a group's entries only up to the next group's first index, so the last
    // group is followed by an empty group starting at the end of the list. Its hue, 239, is one
    // no pixel colour converts to.
    list.groupHue.push_back(239);
    list.groupCount.push_back(0);
    list.groupFirst.push_back(entries);
    return list;
}

constexpr int kRefValue = 200, kBreakValue = 1000, kCoarse = 10, kRefFirst = 1000;

int RainPosition(int v) {
    if (v <= kRefValue) return kRefFirst + (kRefValue - v);
    if (v <= kBreakValue) return kRefFirst - (v - kRefValue);
    return kRefFirst - (kBreakValue - kRefValue) - (v - kBreakValue) / kCoarse;
}

// A legend panel: swatches with labels; returns the swatch centres.
std::vector<std::pair<int, int>> DrawLegend(Image& img, int x0, int width, const std::string& title,
                                            const std::vector<std::pair<int, Rgb>>& items,
                                            const std::string& unit) {
    FillRect(img, x0, 0, x0 + width - 1, img.height - 1, {255, 255, 255});
    DrawLine(img, x0, 0, x0, img.height - 1, {0, 0, 0});
    DrawText(img, x0 + 8, 10, title, {0, 0, 0});
    std::vector<std::pair<int, int>> centres;
    const int step = (img.height - 40) / int(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const int y = 32 + int(i) * step;
        FillRect(img, x0 + 10, y, x0 + 27, y + 15, items[i].second);
        FrameRect(img, x0 + 9, y - 1, x0 + 28, y + 16, {0, 0, 0});
        DrawText(img, x0 + 34, y + 4, Num(items[i].first) + " " + unit, {0, 0, 0});
        centres.push_back({x0 + 18, y + 7});
    }
    return centres;
}

// W geo-reference of a single-layer map of the Kestrel Valley region with the given pixel size.
void KestrelReference(MapHeader& mh, int layer, double lonSecPerPx, double latSecPerPx, int x1,
                      int y1) {
    const long long lat0 = 46 * 3600 + 40 * 60, lon0 = 7 * 3600;
    mh.geoText(0, 0, "W");
    mh.geo(1, 0, layer);
    mh.geo(0, 12, 0);
    mh.geo(0, 13, 0);
    mh.geo(1, 12, x1);
    mh.geo(1, 13, y1);
    mh.dms(0, lat0);
    mh.dms(1, lon0);
    mh.dms(2, lat0 - std::llround(y1 * latSecPerPx));
    mh.dms(3, lon0 + std::llround(x1 * lonSecPerPx));
}

void Builder::writeRainfallMap() {
    report(0.70, "rainfall map");
    const std::string name = "Kestrel-Rainfall";
    const Terrain t = Terrain::Synthetic();
    const int entries = kRefFirst + kRefValue + 1;
    const ColourList list = MakeColourList(entries, kRefFirst);
    const int mapW = 600, mapH = 480, legendW = 120; // 3 main-layer pixels per map pixel
    Image img(mapW + legendW, mapH);
    for (int y = 0; y < mapH; ++y)
        for (int x = 0; x < mapW; ++x) {
            const Elevation e = t.at(3.0 * x, 3.0 * y * 1200 / 1440);
            const double n = Fbm(x / 70.0, y / 70.0, 5, 77);
            double v = 300 + 0.55 * e.height + 700 * (n - 0.5) + (e.water ? 150 : 0);
            v = std::clamp(v, 0.0, 3000.0);
            int iv = int(std::lround(v));
            if (iv > kBreakValue) iv = kBreakValue + (iv - kBreakValue) / kCoarse * kCoarse;
            img.at(x, y) = list.rgb[size_t(RainPosition(iv))];
        }
    const std::vector<int> legendValues{3000, 2500, 2000, 1500, 1000, 800, 600, 400, 200, 100, 0};
    std::vector<std::pair<int, Rgb>> items;
    for (int v : legendValues)
        items.push_back({v, list.rgb[size_t(RainPosition(v))]});
    const auto centres = DrawLegend(img, mapW, legendW, "RAINFALL", items, "MM");

    for (int r = 1; r <= mapH / kTile; ++r)
        for (int c = 1; c <= img.width / kTile; ++c) {
            const Image tile = img.crop((c - 1) * kTile, (r - 1) * kTile, kTile, kTile);
            addTile(0, name, r, c, "", c % 2 ? PackDib24(tile) : PackDib16(tile));
        }
    Database& db = mapMain();
    for (size_t i = 0; i < centres.size(); ++i)
        addArea(db, "Legend " + Num(legendValues[i]) + " mm", name, 0, centres[i].first,
                centres[i].second, "Legend", "0");
    addArea(db, "Wet Highlands", name, 0, 420, 120, "Region", "5");
    addArea(db, "Dry Coast", name, 0, 80, 420, "Region", "3");

    MapHeader mh;
    mh.col[0] = name;
    mh.col[1] = LayerInfoText({1, 10, 10, 10, 10}, "85.0", "m", "N", "1", "m3", "N", "N");
    // A map pixel spans 3 x 2.5 cells of the terrain's main layer: 4.5" of longitude, 2.5" of
    // latitude.
    KestrelReference(mh, 0, 4.5, 2.5, 598, 478);
    mh.coding(0, "Rainfall");
    mh.coding(1, "mm");
    mh.coding(2, "0");
    mh.coding(3, "IMPO");
    for (int k = 0; k <= 18; ++k)
        mh.coding(4 + k, "0");
    mh.coding(4 + 10, Num(entries));
    mh.coding(4 + 11, Num(kRefValue));
    mh.coding(4 + 12, Num(list.groupHue[size_t(
                          std::find(list.groupFirst.begin(), list.groupFirst.end(), kRefFirst) -
                          list.groupFirst.begin())]));
    mh.coding(4 + 16, Num(kBreakValue));
    mh.coding(4 + 17, Num(kCoarse));
    mh.coding(4 + 18, Num(kRefValue));
    std::string hue, lum, gh, gc, gf;
    for (size_t i = 0; i < list.hue.size(); ++i) {
        hue += Padded(list.hue[i], 3);
        lum += Padded(list.lum[i], 3);
    }
    for (size_t g = 0; g < list.groupHue.size(); ++g) {
        gh += Padded(list.groupHue[g], 3);
        gc += Padded(list.groupCount[g], 3);
        gf += Padded(list.groupFirst[g], 4);
    }
    mh.col[104] = hue;
    mh.col[105] = lum;
    mh.col[106] = gh;
    mh.col[107] = gc;
    mh.col[108] = gf;
    db.insert(kGeogMapH, mh.row());
    addCatalogue(*diagram_, name, mapDsn_, "Annual rainfall, coded by an imported colour list", "N",
                 "N", "M", 1, "Kestrel Valley", "1 pixel = 85 m");
}

// ---------------------------------------------------------------------------------------------
// Hue breakpoint map: soil moisture

const std::vector<std::pair<int, int>> kMoistureBreaks{{160, 100}, {120, 80}, {80, 55},
                                                       {40, 30},   {20, 15},  {0, 0}};

int BreakpointPercent(const std::vector<std::pair<int, int>>& bp, int h) {
    for (size_t i = 0; i + 1 < bp.size(); ++i) {
        const int hi = bp[i].first, hj = bp[i + 1].first;
        if (h == hi || h == hj || (hj < h && h < hi)) {
            if (hi == hj) return 99999;
            const int v = (hi - h) * (bp[i + 1].second - bp[i].second) / (hi - hj) + bp[i].second;
            const int v0 = bp.front().second, vl = bp.back().second;
            if (v < vl) return 0;
            return (v - vl) * 100 / (v0 - vl);
        }
    }
    return -1;
}

void Builder::writeMoistureMap() {
    report(0.75, "soil moisture map");
    const std::string name = "Kestrel-Moisture";
    // Palette entry v (0..100) reads back as v percent.
    Palette pal(256, Rgb{255, 255, 255});
    for (int v = 0; v <= 100; ++v) {
        std::vector<int> hues;
        for (int h = 0; h < 240; ++h) {
            const Rgb c = HslToRgb(h, 240, 120);
            if (BreakpointPercent(kMoistureBreaks, RgbToHsl(c.r, c.g, c.b).h) == v)
                hues.push_back(h);
        }
        if (hues.empty()) throw std::runtime_error("no colour for moisture " + Num(v));
        pal[size_t(v)] = HslToRgb(hues[hues.size() / 2], 240, 120);
    }
    pal[101] = {255, 255, 255};
    pal[102] = {0, 0, 0};
    const Terrain t = Terrain::Synthetic();
    const int mapW = 600, mapH = 480, legendW = 120;
    Image img(mapW + legendW, mapH);
    for (int y = 0; y < mapH; ++y)
        for (int x = 0; x < mapW; ++x) {
            const Elevation e = t.at(3.0 * x, 3.0 * y * 1200 / 1440);
            const double n = Fbm(x / 50.0, y / 50.0, 5, 99);
            const double v = e.water ? 100 : 85 - e.height / 40 + 60 * (n - 0.5);
            img.at(x, y) = pal[size_t(std::clamp(int(std::lround(v)), 0, 100))];
        }
    const std::vector<int> legendValues{100, 90, 75, 60, 50, 40, 25, 10, 0};
    std::vector<std::pair<int, Rgb>> items;
    for (int v : legendValues)
        items.push_back({v, pal[size_t(v)]});
    const auto centres = DrawLegend(img, mapW, legendW, "MOISTURE", items, "%");
    for (int r = 1; r <= mapH / kTile; ++r)
        for (int c = 1; c <= img.width / kTile; ++c)
            addTile(
                0, name, r, c, "",
                PackDib8(Quantize(img.crop((c - 1) * kTile, (r - 1) * kTile, kTile, kTile), pal),
                         pal));
    Database& db = mapMain();
    for (size_t i = 0; i < centres.size(); ++i)
        addArea(db, "Legend " + Num(legendValues[i]) + " %", name, 0, centres[i].first,
                centres[i].second, "Legend", "0");

    MapHeader mh;
    mh.col[0] = name;
    mh.col[1] = LayerInfoText({1, 10, 10, 10, 10}, "85.0", "m", "N", "1", "m3", "N", "N");
    KestrelReference(mh, 0, 4.5, 2.5, 598, 478);
    mh.coding(0, "Soil moisture");
    mh.coding(1, "%");
    mh.coding(2, "Y");
    mh.coding(3, Num(long(kMoistureBreaks.size())));
    for (size_t i = 0; i < kMoistureBreaks.size(); ++i) {
        mh.coding(4 + 2 * int(i), Num(kMoistureBreaks[i].first));
        mh.coding(5 + 2 * int(i), Num(kMoistureBreaks[i].second));
    }
    db.insert(kGeogMapH, mh.row());
    addCatalogue(*diagram_, name, mapDsn_, "Soil moisture, coded by a hue breakpoint table", "N",
                 "N", "M", 1, "Kestrel Valley", "1 pixel = 85 m");
}

// ---------------------------------------------------------------------------------------------
// Network diagram map, item photographs and the object library

const Palette kPlanPalette{{244, 240, 230}, {255, 255, 255}, {170, 170, 170}, {214, 196, 176},
                           {150, 120, 100}, {196, 224, 170}, {160, 200, 232}, {120, 160, 200},
                           {40, 40, 40},    {120, 170, 110}, {90, 90, 90},    {230, 220, 120},
                           {200, 60, 60},   {0, 0, 0},       {0, 0, 0},       {0, 0, 0}};

// Town plan colour index at layer-0 coordinates (x, y); `px` is the size of one output pixel.
uint8_t PlanIndex(double x, double y, double px) {
    const double riverY = 250 + 25 * std::sin(x / 70);
    const double dr = std::fabs(y - riverY);
    const bool bridge = std::fabs(std::fmod(x + 1000, 80.0) - 40) < 3.5;
    if (dr < 8 && !bridge) return dr > 8 - std::max(px, 0.6) ? 7 : 6;
    auto street = [&](double v, double& inBlock) {
        const double m = std::fmod(v + 1000 - 40, 80.0);
        const double d = std::min(m, 80 - m);
        inBlock = m;
        return d;
    };
    double bx, by;
    const double sx = street(x, bx), sy = street(y, by);
    const double half = 3.0;
    if (sx < half || sy < half) return 1;
    if (sx < half + std::max(px, 0.25) || sy < half + std::max(px, 0.25)) return 2;
    const int cellX = int(std::floor((x + 40) / 80)), cellY = int(std::floor((y + 40) / 80));
    const double n = ValueNoise(cellX * 3.1, cellY * 5.7, 123);
    if (n < 0.22) {
        const double tn = ValueNoise(x / 3, y / 3, 7);
        return tn > 0.7 ? 9 : 5; // park with trees
    }
    // Lots: 2 x 2 per block at overview scale, 4 x 4 where detail shows.
    const int lots = px < 0.5 ? 4 : 2;
    const double size = (80 - 2 * half) / lots;
    const double lx = std::fmod(bx + 80 - half, 80.0), ly = std::fmod(by + 80 - half, 80.0);
    const double ix = std::fmod(lx, size), iy = std::fmod(ly, size);
    const double margin = size * (0.12 + 0.1 * ValueNoise(std::floor(lx / size) + cellX * 7,
                                                          std::floor(ly / size) + cellY * 7, 5));
    if (ix < margin || iy < margin || ix > size - margin || iy > size - margin) return 0;
    const double edge = std::max(px, 0.2);
    if (ix < margin + edge || iy < margin + edge || ix > size - margin - edge ||
        iy > size - margin - edge)
        return 4;
    return 3;
}

struct Item {
    std::string name, symbol, infoTable, flag;
    int layer, x, y; // layer pixel of the box centre
    int w, h;
    std::array<std::string, 3> notes;
    std::string zone;
};

struct Pipe {
    std::string name;
    int layer;
    std::vector<std::pair<int, int>> points; // layer pixels
    int style, width;
    Rgb colour;
    int diameter;
    std::string material;
};

Image PhotoScene(int kind) {
    Image img(240, 180);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x) {
            const double n = ValueNoise(x / 4.0, y / 4.0, 400 + uint32_t(kind)) - 0.5;
            Rgb c = y < 95 ? Mix({120, 165, 225}, {215, 230, 245}, y / 95.0)
                           : Mix({110, 140, 80}, {80, 105, 60}, (y - 95) / 85.0);
            if (y >= 95) c = Scale(c, 1 + 0.25 * n);
            img.at(x, y) = c;
        }
    // Distant hills.
    for (int x = 0; x < 240; ++x) {
        const int top = 70 + int(25 * Fbm(x / 40.0, kind * 3.0, 4, 500));
        for (int y = top; y < 95; ++y)
            img.at(x, y) = Mix({120, 140, 150}, {100, 125, 95}, (y - top) / 25.0);
    }
    if (kind == 2) {
        // A round reservoir tank.
        FillRect(img, 50, 70, 190, 140, {175, 178, 182});
        for (int y = 70; y < 141; ++y)
            for (int x = 50; x < 191; ++x)
                img.at(x, y) =
                    Scale(img.at(x, y), 0.75 + 0.35 * std::sin((x - 50) / 140.0 * 3.14159));
        for (int x = 50; x <= 190; ++x)
            for (int k = -8; k <= 8; ++k) {
                const double dx = (x - 120) / 70.0;
                const int y = 70 + int(k * std::sqrt(std::max(0.0, 1 - dx * dx)));
                img.set(x, y, {200, 203, 207});
            }
        DrawText(img, 92, 100, "KESTREL", {60, 60, 90}, 1);
        FillRect(img, 20, 128, 50, 134, {70, 90, 140});
    } else {
        // A pump house with a roof, windows and a pipe.
        const Rgb wall = kind == 0 ? Rgb{196, 170, 140} : Rgb{170, 172, 160};
        FillRect(img, 60, 75, 180, 145, wall);
        for (int y = 50; y < 75; ++y) {
            const int half = (y - 50) * 70 / 25;
            DrawLine(img, 120 - half, y, 120 + half, y, {150, 60, 50});
        }
        FillRect(img, 110, 110, 130, 145, {90, 60, 40});
        for (int wx : {75, 145}) {
            FillRect(img, wx, 90, wx + 20, 105, {70, 90, 120});
            FrameRect(img, wx, 90, wx + 20, 105, {240, 240, 240});
        }
        FillRect(img, 0, 130, 60, 137, {60, 80, 130});
        FillCircle(img, 30, 133, 7, {200, 40, 40});
        DrawText(img, 70, 80, kind == 0 ? "NORTH" : "SOUTH", {60, 40, 30});
    }
    return img;
}

void Builder::writeNetworkMap() {
    report(0.80, "network map and photographs");
    const std::string name = "Kestrel-Network";
    const int cols0 = 8, rows0 = 6;
    const int insetR = 4, insetC = 4; // layer-0 tile zoomed into layer 1
    // Layer 0: RLE4.
    for (int r = 1; r <= rows0; ++r)
        for (int c = 1; c <= cols0; ++c) {
            Indexed tile(kTile, kTile);
            for (int j = 0; j < kTile; ++j)
                for (int i = 0; i < kTile; ++i)
                    tile.at(i, j) =
                        PlanIndex((c - 1) * kTile + i + 0.5, (r - 1) * kTile + j + 0.5, 1.0);
            const std::string link =
                (r == insetR && c == insetC)
                    ? "JumpToL1R" + Num((r - 1) * 10 + 1) + "C" + Num((c - 1) * 10 + 1)
                    : "";
            addTile(0, name, r, c, link, PackRle4(tile, kPlanPalette));
        }
    // Layer 1: RLE8 over the inset.
    for (int r = (insetR - 1) * 10 + 1; r <= insetR * 10; ++r)
        for (int c = (insetC - 1) * 10 + 1; c <= insetC * 10; ++c) {
            Indexed tile(kTile, kTile);
            for (int j = 0; j < kTile; ++j)
                for (int i = 0; i < kTile; ++i)
                    tile.at(i, j) = PlanIndex(((c - 1) * kTile + i + 0.5) / 10,
                                              ((r - 1) * kTile + j + 0.5) / 10, 0.1);
            addTile(1, name, r, c, "", PackRle8(tile, kPlanPalette));
        }

    std::vector<Item> items = {
        {"North Pump Station",
         "Pump",
         "PumpInfo",
         "Y",
         0,
         120,
         40,
         14,
         14,
         {"Two pumps of 60 l/s", "Serviced 2023-04", ""},
         "Zone A"},
        {"South Pump Station",
         "Pump",
         "PumpInfo",
         "Y",
         0,
         360,
         280,
         14,
         14,
         {"Booster for the south", "", ""},
         "Zone C"},
        {"Kestrel Reservoir",
         "Tank",
         "TankInfo",
         "y",
         0,
         440,
         40,
         18,
         16,
         {"4 500 m3", "Concrete, 1978", "Level alarm"},
         "Zone A"},
        {"Hill Tank", "Tank", "TankInfo", "N", 0, 40, 120, 14, 12, {"", "", ""}, "Zone B"},
        {"Town Hall Meter",
         "Meter",
         "FittingInfo",
         "N",
         0,
         280,
         120,
         10,
         10,
         {"Bulk meter", "", ""},
         "Zone B"},
        {"Market Meter", "Meter", "FittingInfo", "N", 0, 120, 280, 10, 10, {"", "", ""}, "Zone C"},
        {"Depot",
         "Station",
         "PumpInfo",
         "N",
         0,
         440,
         200,
         16,
         14,
         {"Workshop and stores", "", ""},
         "Zone C"},
    };
    const char* valveNames[] = {"Valve V-01", "Valve V-02", "Valve V-03", "Valve V-04",
                                "Valve V-05", "Valve V-06", "Valve V-07", "Valve V-08"};
    const std::pair<int, int> valveAt[] = {{200, 40},  {280, 40},  {360, 40},  {40, 200},
                                           {120, 200}, {280, 200}, {360, 200}, {200, 280}};
    for (int i = 0; i < 8; ++i)
        items.push_back({valveNames[i],
                         "Valve",
                         "ValveInfo",
                         "N",
                         0,
                         valveAt[i].first,
                         valveAt[i].second,
                         10,
                         10,
                         {"Gate valve", i % 2 ? "Open" : "", ""},
                         "Zone B"});
    const std::pair<int, int> hydrantAt[] = {
        {80, 40}, {160, 120}, {240, 200}, {320, 280}, {400, 120}};
    for (int i = 0; i < 5; ++i)
        items.push_back({"Hydrant H-0" + Num(i + 1),
                         "Hydrant",
                         "FittingInfo",
                         "N",
                         0,
                         hydrantAt[i].first,
                         hydrantAt[i].second + 6,
                         8,
                         10,
                         {"", "", ""},
                         ""});
    items.push_back(
        {"Junction J-1", "Junction", "ValveInfo", "N", 0, 120, 120, 8, 8, {"", "", ""}, ""});
    items.push_back(
        {"Junction J-2", "Junction", "ValveInfo", "N", 0, 360, 120, 8, 8, {"", "", ""}, ""});
    // Detail on layer 1 around the crossing at (200, 200) of layer 0.
    items.push_back({"Valve V-21",
                     "Valve",
                     "ValveInfo",
                     "N",
                     1,
                     1960,
                     2000,
                     24,
                     24,
                     {"Section valve", "", ""},
                     "Zone B"});
    items.push_back({"Valve V-22",
                     "Valve",
                     "ValveInfo",
                     "N",
                     1,
                     2040,
                     2000,
                     24,
                     24,
                     {"Section valve", "", ""},
                     "Zone B"});
    items.push_back({"Hydrant H-21",
                     "Hydrant",
                     "FittingInfo",
                     "N",
                     1,
                     2000,
                     1900,
                     20,
                     26,
                     {"", "", ""},
                     "Zone B"});
    items.push_back({"Corner Shop Meter",
                     "Meter",
                     "FittingInfo",
                     "N",
                     1,
                     2100,
                     2100,
                     22,
                     22,
                     {"Domestic meter", "", ""},
                     "Zone B"});
    items.push_back(
        {"Junction J-21", "Junction", "ValveInfo", "N", 1, 2000, 2000, 20, 20, {"", "", ""}, ""});

    const std::vector<Pipe> pipes = {
        {"Main M1",
         0,
         {{440, 40}, {120, 40}, {120, 280}},
         0,
         3,
         {30, 60, 200},
         300,
         "Ductile iron"},
        {"Main M2",
         0,
         {{120, 120}, {360, 120}, {360, 280}},
         0,
         2,
         {30, 60, 200},
         200,
         "Ductile iron"},
        {"Main M3", 0, {{40, 120}, {40, 200}, {360, 200}}, 0, 2, {0, 130, 160}, 150, "PVC"},
        {"Branch B1", 0, {{200, 200}, {200, 280}, {120, 280}}, 0, 1, {0, 130, 160}, 100, "PE"},
        {"Planned P1", 0, {{360, 200}, {440, 200}, {440, 40}}, 1, 1, {200, 40, 40}, 150, "PE"},
        {"Service S21", 1, {{1880, 2000}, {2120, 2000}}, 0, 3, {30, 60, 200}, 150, "PVC"},
        {"Service S22",
         1,
         {{2000, 1880}, {2000, 2120}, {2100, 2120}},
         2,
         2,
         {0, 130, 160},
         50,
         "PE"},
    };

    // Items and lines of the map, and their description rows.
    std::map<std::string, const Table*> infoTables{{"PumpInfo", &kPumpInfo},
                                                   {"TankInfo", &kTankInfo},
                                                   {"ValveInfo", &kValveInfo},
                                                   {"FittingInfo", &kFittingInfo}};
    auto addItem = [&](Database& db, const std::string& prefix, const Item& it) {
        const int left = it.x - it.w / 2, top = it.y - it.h / 2;
        db.insert(kNetDev, {TileKey(prefix, it.layer, top / kTile + 1, left / kTile + 1), it.name,
                            it.symbol, objectDsn_, it.infoTable, std::string("KeyWord"), it.flag,
                            (long long)(left % kTile), (long long)(top % kTile), (long long)it.w,
                            (long long)it.h, it.notes[0], it.notes[1], it.notes[2], it.zone,
                            std::string(it.flag == "N" ? "" : "Photograph available")});
        const Table& info = *infoTables.at(it.infoTable);
        Row row{it.name};
        for (size_t k = 1; k + 1 < info.columns.size(); ++k) {
            const std::string& col = info.columns[k].name;
            if (col == "Name")
                row.emplace_back(it.name);
            else if (col == "Kind")
                row.emplace_back(it.symbol);
            else if (col == "Installed")
                row.emplace_back(Num(1960 + long(it.name.size()) * 3));
            else if (col == "Capacity")
                row.emplace_back(Num(40 + long(it.name.size()) * 2) + " l/s");
            else if (col == "Volume")
                row.emplace_back(it.notes[0]);
            else if (col == "State")
                row.emplace_back(it.notes[1].empty() ? std::string("Closed") : it.notes[1]);
            else if (col == "Diameter")
                row.emplace_back("150 mm");
            else if (col == "Serial")
                row.emplace_back("KV-" + Num(1000 + long(it.name.size()) * 37));
            else if (col == "Operator")
                row.emplace_back("Kestrel Water Board");
            else
                row.emplace_back(std::string());
        }
        row.emplace_back(it.flag == "N" && it.symbol != "Tank"
                             ? std::string()
                             : "https://example.org/kestrel/" + Slug(it.name) + ".html");
        object_->insert(info, row);
    };
    for (const Item& it : items)
        addItem(*diagram_, name, it);
    for (const Pipe& p : pipes)
        for (size_t k = 0; k + 1 < p.points.size(); ++k) {
            const auto [ax, ay] = p.points[k];
            const auto [bx, by] = p.points[k + 1];
            const int tr = ay / kTile + 1, tc = ax / kTile + 1;
            const int ox = (tc - 1) * kTile, oy = (tr - 1) * kTile;
            diagram_->insert(
                kNetLine,
                {TileKey(name, p.layer, tr, tc), p.name, 1LL, (long long)(ax - ox),
                 (long long)(bx - ox), (long long)(ay - oy), (long long)(by - oy),
                 (long long)p.style, (long long)p.width, (long long)p.colour.r,
                 (long long)p.colour.g, (long long)p.colour.b, (long long)p.diameter,
                 (long long)std::lround(std::hypot(bx - ax, by - ay) * (p.layer ? 0.5 : 5)),
                 p.material, std::string(k == 0 ? "start" : "")});
        }
    Database& db = mapMain();
    addArea(db, "Kingsford Centre", name, 0, 240, 160, "District", "8");
    addArea(db, "Riverside", name, 0, 300, 235, "District", "4");
    addArea(db, "Market Square", name, 1, 2060, 1940, "Square", "7");
    MapHeader mh;
    mh.col[0] = name;
    mh.col[1] = LayerInfoText({1, 10, 10, 10, 10}, "NULL", "m", "N", "1", "m3", "N", "Y");
    db.insert(kGeogMapH, mh.row());
    addCatalogue(*diagram_, name, mapDsn_, "Water supply network of Kingsford", "Y", "N", "M", 2,
                 "Kingsford", "schematic");

    // Photographs of the items flagged Y or y, with their catalogue rows and items.
    int kind = 0;
    for (const Item& it : items) {
        if (it.flag == "N") continue;
        const Image photo = PhotoScene(it.symbol == "Tank" ? 2 : kind++);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c)
                photo_->insert(
                    kGeogMapD,
                    {TileKey(it.name, 0, r, c), std::string(),
                     PackJpeg(photo.crop((c - 1) * kTile, (r - 1) * kTile, kTile, kTile), 85)});
        MapHeader ph;
        ph.col[0] = it.name;
        ph.col[1] = LayerInfoText({1, 1, 1, 1, 1}, "NULL", "m", "N", "1", "m3", "N", "Y");
        photo_->insert(kGeogMapH, ph.row());
        addArea(*photo_, it.symbol == "Tank" ? "Tank roof" : "Pump house", it.name, 0, 120, 60,
                "Building", "7");
        addArea(*photo_, "Inlet", it.name, 0, 30, 133, "Pipe", "4");
        addCatalogue(*objDiagram_, it.name, photoDsn_, "Photograph of " + it.name, "Y", "N", "P", 1,
                     "Kingsford", "photograph");
        const Item detail{
            it.name + " Inlet Valve",           "Marker", "ValveInfo", "N", 0, 30, 133, 16, 16,
            {"Seen on the photograph", "", ""}, it.zone};
        addItem(*objDiagram_, it.name, detail);
        objDiagram_->insert(kNetLine, {TileKey(it.name, 0, 3, 1), it.name + " Inlet Pipe", 1LL, 0LL,
                                       59LL, 10LL, 10LL, 0LL, 2LL, 200LL, 40LL, 40LL, 100LL, 5LL,
                                       std::string("Steel"), std::string()});
    }
}

// ---------------------------------------------------------------------------------------------
// Converging-meridian (kind N) chart

struct ChartGeometry {
    // Reference fields (block A = 0: southern parallel and left meridian; B = 1).
    int ax1, ay1, ax2, ay2, aya, latA = 40;
    int bya, latB = 50;
    int a7, a8, a9, a10, lonA = 5;
    int b7, b8, b9, b10, lonB = 25;
    // Derived exactly as the browser derives them.
    long long cx = 0, cy = 0, R = 0, R2 = 0;
    double theta = 0; // half the angle between the edge meridians
    bool ok = false;
};

long long Isqrt(long long v) {
    return v <= 0 ? 0 : (long long)std::floor(std::sqrt(double(v)));
}

ChartGeometry MakeChart() {
    ChartGeometry g;
    // Two points on the 40 N parallel: the bottom of the arc and a point 28 rows up with a
    // chord slope of exactly 20 columns per row.
    g.ax1 = 720;
    g.ay1 = 768;
    g.ax2 = 720 - 20 * 28;
    g.ay2 = 768 - 28;
    g.aya = 761;
    // The browser's integer construction of the arc's centre and radius.
    const long long mx = (g.ax1 + g.ax2) / 2, h = (g.ay1 + g.ay2) / 2;
    const long long gs = (g.ax1 - g.ax2) / (g.ay1 - g.ay2);
    const long long l = (g.aya - h) / gs;
    const long long t = Isqrt(l * l + (h - g.aya) * (h - g.aya));
    const long long u = Isqrt((long long)(g.ax1 - g.ax2) * (g.ax1 - g.ax2) +
                              (long long)(g.ay1 - g.ay2) * (g.ay1 - g.ay2)) /
                        2;
    g.R = (u * u + t * t) / (2 * t);
    const long long s = Isqrt(gs * gs + 1);
    g.cx = (mx - l) + g.R * (1000 / s) / 1000;
    g.cy = g.aya + g.R * (-1000 * gs / s) / 1000;
    // The 50 N parallel 700 pixels nearer the centre, where it crosses x = mx.
    const long long want = g.R - 700;
    const double dx = double(g.cx - mx);
    g.bya = int(g.cy + std::llround(std::sqrt(double(want * want) - dx * dx)));
    g.R2 = Isqrt((g.cx - std::abs(g.ax1 + g.ax2) / 2) * (g.cx - std::abs(g.ax1 + g.ax2) / 2) +
                 (g.cy - g.bya) * (g.cy - g.bya));
    // Edge meridians through the centre with slopes of exactly -8 and +8 rows per column.
    g.a7 = int(g.cx - 600);
    g.a8 = int(g.cy + 8 * 600);
    g.a9 = int(g.cx - 690);
    g.a10 = int(g.cy + 8 * 690);
    g.b7 = int(g.cx + 600);
    g.b8 = int(g.cy + 8 * 600);
    g.b9 = int(g.cx + 690);
    g.b10 = int(g.cy + 8 * 690);
    g.theta = std::atan(1.0 / 8);
    g.ok = true;
    return g;
}

// Position -> chart pixel (layer 1), the inverse of the browser's conversion: latitude falls
// linearly with the distance from the centre; longitude is proportional to the chord from the
// left meridian along the parallel.
void ChartPixel(const ChartGeometry& g, double lat, double lon, double& x, double& y) {
    const double e = double(g.R - g.R2);
    const double rho = double(g.R) - (lat - g.latA) * e / (g.latB - g.latA);
    const double q = (lon - g.lonA) / (g.lonB - g.lonA);
    const double alpha = 2 * std::asin(std::clamp(q * std::sin(g.theta), -1.0, 1.0));
    const double psi = -g.theta + alpha;
    x = double(g.cx) + rho * std::sin(psi);
    y = double(g.cy) + rho * std::cos(psi);
}

void ChartPosition(const ChartGeometry& g, double x, double y, double& lat, double& lon) {
    const double e = double(g.R - g.R2);
    const double rho = std::hypot(x - double(g.cx), y - double(g.cy));
    lat = g.latA + (double(g.R) - rho) * (g.latB - g.latA) / e;
    const double psi = std::atan2(x - double(g.cx), y - double(g.cy));
    const double alpha = psi + g.theta;
    const double q = std::sin(alpha / 2) / std::sin(g.theta);
    lon = g.lonA + q * (g.lonB - g.lonA);
}

struct City {
    const char* name;
    double lat, lon;
    bool capital;
};

const City kCities[] = {
    {"Milano", 45.4642, 9.19, false},       {"Torino", 45.0703, 7.6869, false},
    {"Genova", 44.4056, 8.9463, false},     {"Venezia", 45.4408, 12.3155, false},
    {"Bologna", 44.4949, 11.3426, false},   {"Firenze", 43.7696, 11.2558, false},
    {"Roma", 41.9028, 12.4964, true},       {"Napoli", 40.8518, 14.2681, false},
    {"Zürich", 47.3769, 8.5417, false},     {"Bern", 46.948, 7.4474, true},
    {"Genève", 46.2044, 6.1432, false},     {"Marseille", 43.2965, 5.3698, false},
    {"München", 48.1351, 11.582, false},    {"Stuttgart", 48.7758, 9.1829, false},
    {"Nürnberg", 49.4521, 11.0767, false},  {"Wien", 48.2082, 16.3738, true},
    {"Graz", 47.0707, 15.4395, false},      {"Innsbruck", 47.2692, 11.4041, false},
    {"Salzburg", 47.8095, 13.055, false},   {"Ljubljana", 46.0569, 14.5058, true},
    {"Zagreb", 45.815, 15.9819, true},      {"Split", 43.5081, 16.4402, false},
    {"Sarajevo", 43.8563, 18.4131, true},   {"Beograd", 44.7866, 20.4489, true},
    {"Budapest", 47.4979, 19.0402, true},   {"Bratislava", 48.1486, 17.1077, true},
    {"Timișoara", 45.7489, 21.2087, false}, {"Cluj-Napoca", 46.7712, 23.6236, false},
};

const Palette kChartPalette{{225, 230, 235}, {250, 245, 230}, {185, 180, 170}, {110, 110, 110},
                            {20, 20, 20},    {200, 30, 30},   {140, 0, 0},     {60, 60, 60},
                            {244, 236, 214}, {236, 228, 204}, {0, 0, 0},       {0, 0, 0},
                            {0, 0, 0},       {0, 0, 0},       {0, 0, 0},       {0, 0, 0}};

void Builder::writeChartMap() {
    report(0.86, "converging-meridian chart");
    const std::string name = "Alpine-Chart";
    const ChartGeometry g = MakeChart();
    const int cols1 = 24, rows1 = 13;
    auto render = [&](int layer, int width, int height) {
        const double f = layer == 1 ? 1.0 : 10.0;
        Indexed img(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double X = (x + 0.5) * f - 0.5, Y = (y + 0.5) * f - 0.5;
                double lat, lon;
                ChartPosition(g, X, Y, lat, lon);
                if (lat < 40 || lat > 50 || lon < 5 || lon > 25) {
                    img.at(x, y) = 0;
                    continue;
                }
                const double n = Fbm(lon * 1.7, lat * 2.3, 4, 61);
                uint8_t idx = n < 0.45 ? 1 : (n < 0.6 ? 8 : 9);
                const double pxDegLat = double(g.R - g.R2) / 10 / f;
                const double pxDegLon =
                    std::hypot(X - double(g.cx), Y - double(g.cy)) * 2 * std::sin(g.theta) / 20 / f;
                for (int step : {1, 5}) {
                    const double dl =
                        std::fabs(lat / step - std::round(lat / step)) * step * pxDegLat;
                    const double dn =
                        std::fabs(lon / step - std::round(lon / step)) * step * pxDegLon;
                    if (dl < 0.55 || dn < 0.55) idx = step == 5 ? 3 : (layer == 1 ? 2 : idx);
                }
                img.at(x, y) = idx;
            }
        // Degree labels along the left and bottom edges.
        Image labels(width, height); // white: no label
        auto label = [&](double lat, double lon, const std::string& text, int dx, int dy) {
            double x, y;
            ChartPixel(g, lat, lon, x, y);
            DrawText(labels, int(x / f) + dx, int(y / f) + dy, text, {4, 4, 4});
        };
        if (layer == 1) {
            for (int lat = 41; lat <= 49; ++lat)
                label(lat, 5, Num(lat) + "N", 4, -9);
            for (int lon = 6; lon <= 24; lon += 2)
                label(40, lon, Num(lon) + "E", -6, -10);
            for (const City& c : kCities) {
                double x, y;
                ChartPixel(g, c.lat, c.lon, x, y);
                FillCircle(labels, int(std::lround(x)), int(std::lround(y)), c.capital ? 4 : 3,
                           c.capital ? Rgb{6, 6, 6} : Rgb{5, 5, 5});
            }
        } else {
            label(45, 5.3, "45N", 2, -3);
        }
        for (size_t i = 0; i < labels.pixels.size(); ++i)
            if (labels.pixels[i].r < 10) img.pixels[i] = labels.pixels[i].r;
        return img;
    };
    const Indexed l1 = render(1, cols1 * kTile, rows1 * kTile);
    const int cols0 = 3, rows0 = 2;
    const Indexed l0 = render(0, cols0 * kTile, rows0 * kTile);
    auto cut = [](const Indexed& img, int r, int c) {
        Indexed t(kTile, kTile);
        for (int j = 0; j < kTile; ++j)
            for (int i = 0; i < kTile; ++i)
                t.at(i, j) = img.at((c - 1) * kTile + i, (r - 1) * kTile + j);
        return t;
    };
    for (int r = 1; r <= rows0; ++r)
        for (int c = 1; c <= cols0; ++c)
            addTile(0, name, r, c,
                    "JumpToL1R" + Num((r - 1) * 10 + 1) + "C" + Num((c - 1) * 10 + 1),
                    PackRle4(cut(l0, r, c), kChartPalette));
    for (int r = 1; r <= rows1; ++r)
        for (int c = 1; c <= cols1; ++c)
            addTile(1, name, r, c, "", PackRle4(cut(l1, r, c), kChartPalette));

    Database& db = mapMain();
    for (const City& c : kCities) {
        double x, y;
        ChartPixel(g, c.lat, c.lon, x, y);
        addArea(db, c.name, name, 1, int(std::lround(x)), int(std::lround(y)),
                c.capital ? "Capital" : "City", c.capital ? "8" : "7");
    }
    MapHeader mh;
    mh.col[0] = name;
    mh.col[1] = LayerInfoText({1, 10, 10, 10, 10}, "1.59", "km", "N", "1", "km3", "N", "Y");
    mh.geoText(0, 0, "N");
    mh.geo(1, 0, 1);
    const int a[] = {g.ax1, g.ay1, g.ax2, g.ay2, g.aya, g.latA, g.a7, g.a8, g.a9, g.a10, g.lonA};
    for (int k = 0; k < 11; ++k)
        mh.geo(0, 1 + k, a[k]);
    // Block B: only its apex y, latitude and meridian are read.
    const int b[] = {g.ax1, g.bya, g.ax2, g.bya, g.bya, g.latB, g.b7, g.b8, g.b9, g.b10, g.lonB};
    for (int k = 0; k < 11; ++k)
        mh.geo(1, 1 + k, b[k]);
    db.insert(kGeogMapH, mh.row());
    addCatalogue(*diagram_, name, mapDsn_,
                 "Chart of the Alps, 40-50 N, 5-25 E (converging meridians)", "N", "N", "M", 2,
                 "Alps", "1 pixel = 1.6 km");
}

// ---------------------------------------------------------------------------------------------
// Picture forms test card: one tile per stored form

void Builder::writeFormsMap(const std::string& name) {
    report(0.92, "picture forms");
    auto pattern = [](const std::string& label) {
        Image img(kTile, kTile);
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                const Rgb c = HslToRgb((x * 4) % 240, 240, 40 + y * 3);
                img.at(x, y) = c;
            }
        FillRect(img, 0, 0, kTile - 1, 10, {255, 255, 255});
        DrawText(img, 2, 2, label, {0, 0, 0});
        FrameRect(img, 0, 0, kTile - 1, kTile - 1, {0, 0, 0});
        return img;
    };
    Palette pal256;
    for (int i = 0; i < 256; ++i)
        pal256.push_back(HslToRgb((i % 32) * 7, 240, 30 + (i / 32) * 25));
    pal256[0] = {255, 255, 255};
    pal256[1] = {0, 0, 0};
    Palette pal16;
    for (int i = 0; i < 16; ++i)
        pal16.push_back(HslToRgb(i * 15, 200, 60 + (i % 4) * 30));
    pal16[0] = {255, 255, 255};
    pal16[1] = {0, 0, 0};
    const Palette pal2{{250, 250, 240}, {30, 30, 90}};
    std::array<uint16_t, 256> identity{};
    for (int i = 0; i < 256; ++i)
        identity[size_t(i)] = uint16_t(i);

    struct Form {
        std::string label, area;
        Bytes picture;
    };
    const std::vector<Form> forms = {
        {"RGB", "Form uniform RGB text", UniformTile({255, 0, 0})},
        {"24 BIT", "Form 24-bit", PackDib24(pattern("24 BIT"))},
        {"16 555", "Form 16-bit 5-5-5", PackDib16(pattern("16 555"))},
        {"16 565", "Form 16-bit 5-6-5 bit fields", PackDib16Bitfields565(pattern("16 565"))},
        {"32 BIT", "Form 32-bit", PackDib32(pattern("32 BIT"))},
        {"8 BIT", "Form 8-bit colour table", PackDib8(Quantize(pattern("8 BIT"), pal256), pal256)},
        {"8 999", "Form 8-bit palette indices (999)",
         PackDib8PaletteIndices(Quantize(pattern("8 999"), pal256), identity)},
        {"4 BIT", "Form 4-bit colour table", PackDib4(Quantize(pattern("4 BIT"), pal16), pal16)},
        {"1 BIT", "Form 1-bit", PackDib1(Quantize(pattern("1 BIT"), pal2), pal2)},
        {"RLE8", "Form RLE8", PackRle8(Quantize(pattern("RLE8"), pal256), pal256)},
        {"RLE4", "Form RLE4", PackRle4(Quantize(pattern("RLE4"), pal16), pal16)},
        {"JPEG", "Form JPEG", PackJpeg(pattern("JPEG"), 90)},
    };
    Database& db = mapMain();
    for (size_t i = 0; i < forms.size(); ++i) {
        const int r = int(i) / 4 + 1, c = int(i) % 4 + 1;
        addTile(0, name, r, c, "", forms[i].picture);
        addArea(db, forms[i].area, name, 0, (c - 1) * kTile + 30, (r - 1) * kTile + 30,
                "Picture form", "0");
    }
    MapHeader mh;
    mh.col[0] = name;
    mh.col[1] = LayerInfoText({1, 1, 1, 1, 1}, "NULL", "m", "N", "1", "m3", "N", "Y");
    db.insert(kGeogMapH, mh.row());
    addCatalogue(*diagram_, name, mapDsn_, "One tile of every stored picture form", "N", "Y", "M",
                 1, "", "test card");
}

void Builder::writeCategories() {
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

void Builder::run() {
    report(0.0, "library files");
    openFiles();
    if (!opt_.addMap.empty()) {
        writeFormsMap(opt_.addMap);
        // Filed under a category of its own, so that Open map offers it.
        unit_->insert(kCategory,
                      {"Added maps", opt_.addMap, opt_.addMap, "Picture-form test card"});
        closeFiles();
        return;
    }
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

} // namespace

std::string SysNameText(const Options& opt, const std::string& lang) {
    const LibraryLayout l;
    const bool zh = lang == "zh";
    const std::string server = opt.server.empty() ? "" : "postgresql:" + opt.server;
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
    const ServerWrite mode = !o.addMap.empty() ? ServerWrite::Append
                             : o.force         ? ServerWrite::Replace
                                               : ServerWrite::Create;
    const std::vector<ServerFile> files = ServerFiles(folder, o);
    std::string error;
    ProgressFn upload;
    if (progress)
        upload = [&](double f, const std::string& what) { progress(f, "server: " + what); };
    if (WriteToServer(o.server, files, mode, o.readerRole, error, upload) != 0)
        throw std::runtime_error(error);
    for (const ServerFile& f : files)
        fs::remove_all(f.file.parent_path());
}

int addMapToServer(const Options& options, std::string& error, const ProgressFn& progress) {
    std::error_code ec;
    const fs::path tmp =
        fs::temp_directory_path() / ("korvane-libmake." + std::to_string(getpid()) + ".add-map");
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
    const fs::path tmp = target.string() + tag + "-new";
    const fs::path old = target.string() + tag + "-old";
    fs::remove_all(tmp, ec);
    try {
        fs::create_directories(tmp);
        Builder(options, tmp, progress).run();
        if (!options.server.empty()) moveToServer(tmp, options, progress);
        if (exists) fs::rename(target, old);
        fs::rename(tmp, target);
        if (exists) fs::remove_all(old, ec);
    } catch (const std::exception& e) {
        error = e.what();
        fs::remove_all(tmp, ec);
        if (!fs::exists(target, ec) && fs::exists(old, ec)) fs::rename(old, target, ec);
        return -1;
    }
    return 0;
}

} // namespace kv::libmake
