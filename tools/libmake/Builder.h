// What the library maker's parts share: the open library files (`Builder`), the tables they
// write and small text helpers. Each part of the library is made in its own file: the terrain
// map (TerrainMap.cpp), the colour-coded climate maps (ClimateMaps.cpp), the network diagram
// (NetworkMap.cpp) with its item photographs (Photographs.cpp), the chart (ChartMap.cpp), the
// picture-form test card (FormsMap.cpp), the symbols (Symbols.cpp) and the system-name file,
// welcome picture and catalogue (Catalogue.cpp); Library.cpp runs them and Server.cpp copies
// the files to a server.
#pragma once

#include "Db.h"
#include "Encode.h"
#include "Library.h"
#include "Raster.h"
#include "platform/TileGeometry.h"
#include "platform/TileKeyText.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kv::libmake {

inline constexpr int kTile = kv::kTileSide;
inline constexpr const char* kDriverName = "SQLite3";

// UTF-8 text in GBK; throws when a character has no GBK form.
std::string Utf8ToGbk(const std::string& text);
// Writes the bytes to a file; throws when it cannot.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string Num(long long v);
// Lower-case letters and digits, everything else '-'.
std::string Slug(const std::string& name);
// The number with leading zeros up to `width` digits.
std::string Padded(int v, int width);
bool AllSame(const Image& img);
// Each channel times f, rounded and kept within 0..255.
Rgb Scale(Rgb c, double f);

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
                          const std::string& trueColour, const std::string& noLegend);

// The library tables the maker writes.
inline const Table kGeogMapH = GeogMapHTable();
inline const Table kGeogMapD = GeogMapDTable();
inline const Table kLocation = LocationTable();
inline const Table kMaskData = MaskDataTable();
inline const Table kDiagramH = DiagramHTable();
inline const Table kNetDev = NetDevTable();
inline const Table kNetLine = NetLineTable();
inline const Table kSymbolH = SymbolHTable();
inline const Table kSymbolD = SymbolDTable();
inline const Table kCategory = CategoryTable();

inline const Table kPumpInfo =
    ItemInfoTable("PumpInfo", {"Name", "Kind", "Capacity", "Installed", "Operator"});
inline const Table kTankInfo =
    ItemInfoTable("TankInfo", {"Name", "Volume", "Material", "Installed"});
inline const Table kValveInfo = ItemInfoTable("ValveInfo", {"Name", "Kind", "Diameter", "State"});
inline const Table kFittingInfo =
    ItemInfoTable("FittingInfo", {"Name", "Kind", "Serial", "Checked"});

// An item of a network diagram (or of a photograph's object diagram) with its description row.
struct NetworkItem {
    std::string name, symbol, infoTable, flag;
    int layer, x, y; // layer pixel of the box centre
    int w, h;
    std::array<std::string, 3> notes;
    std::string zone;
};

class Builder {
public:
    Builder(const Options& opt, const std::filesystem::path& root, const ProgressFn& progress)
        : opt_(opt), root_(root), progress_(progress) {
        mapDsn_ = opt.prefix + (opt.mapLibraries >= 2 ? "KVMapLib0" : "KVMapLib");
        photoDsn_ = opt.prefix + "KVPhotoLib";
        objectDsn_ = opt.prefix + "KVObjectLib";
    }

    void run();

private:
    const Options& opt_;
    std::filesystem::path root_;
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
    void writeItemPhotographs(const std::vector<NetworkItem>& items);
    void writeChartMap();
    void writeFormsMap(const std::string& name = "Picture-Forms");
    void writeCategories();

    void addTile(int layer, const std::string& prefix, int row, int col, const std::string& link,
                 Bytes picture) {
        mapFor(layer).insert(kGeogMapD,
                             {TileKeyText(prefix, layer, row, col), link, std::move(picture)});
    }
    void addArea(Database& db, const std::string& name, const std::string& prefix, int layer,
                 int px, int py, const std::string& info, const std::string& type) {
        db.insert(kLocation, {name, TileKeyText(prefix, layer, py / kTile + 1, px / kTile + 1),
                              info, type, (long long)(px % kTile), (long long)(py % kTile)});
    }
    void addCatalogue(Database& db, const std::string& name, const std::string& headerSource,
                      const std::string& description, const std::string& objectSearch,
                      const std::string& gridLines, const std::string& kind, int layers,
                      const std::string& region, const std::string& scale);
    // The item's box on the diagram `db` (keyed with `prefix`) and its row in the object library.
    void addItem(Database& db, const std::string& prefix, const NetworkItem& item);
};

} // namespace kv::libmake
