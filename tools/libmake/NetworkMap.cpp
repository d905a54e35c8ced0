// The network diagram: the town plan of Kingsford in two layers with the water supply's items
// and pipes, their rows in the object library, and the items' photographs (Photographs.cpp).
#include "Builder.h"
#include "platform/TileKeyText.h"

#include <map>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::libmake {

// ---------------------------------------------------------------------------------------------
// Network diagram map, item photographs and the object library

namespace {

// Sixteen entries make a full 4-bit table for RLE4. PlanIndex returns only the indices 0 to 7 and
// 9.
const Palette kPlanPalette{{244, 240, 230}, {255, 255, 255}, {170, 170, 170}, {214, 196, 176},
                           {150, 120, 100}, {196, 224, 170}, {160, 200, 232}, {120, 160, 200},
                           {40, 40, 40},    {120, 170, 110}, {90, 90, 90},    {230, 220, 120},
                           {200, 60, 60},   {0, 0, 0},       {0, 0, 0},       {0, 0, 0}};

// Town plan colour index at layer-0 coordinates (x, y); `px` is the size of one output pixel.
uint8_t PlanIndex(double x, double y, double px) {
    // The river's centre line is y = 250 + 25*sin(x/70), and its band runs 8 units either side of
    // that line. Adding 1000 keeps fmod's argument positive for x above -1000; bridges sit within
    // 3.5 of each multiple of 80 in x, which is where the streets run.
    const double riverY = 250 + 25 * std::sin(x / 70);
    const double dr = std::fabs(y - riverY);
    const bool bridge = std::fabs(std::fmod(x + 1000, 80.0) - 40) < 3.5;
    // Inside the river band, the outer strip (px wide, at least 0.6) gets index 7 and the rest
    // gets 6.
    if (dr < 8 && !bridge) return dr > 8 - std::max(px, 0.6) ? 7 : 6;
    // Streets run along multiples of 80. The lambda returns the distance to the nearest street
    // line and stores, in inBlock, the position 0 to 80 past the previous street line; for
    // example, v = 85 gives m = 5 and d = 5.
    auto street = [&](double v, double& inBlock) {
        const double m = std::fmod(v + 1000 - 40, 80.0);
        const double d = std::min(m, 80 - m);
        inBlock = m;
        return d;
    };
    double bx, by;
    const double sx = street(x, bx), sy = street(y, by);
    const double half = 3.0;
    // Within 3 units of a street line is road (1); the next strip, one output pixel wide (at least
    // 0.25), is kerb (2).
    if (sx < half || sy < half) return 1;
    if (sx < half + std::max(px, 0.25) || sy < half + std::max(px, 0.25)) return 2;
    // Noise is looked up per 80-unit cell, with cell edges at 40 past each street line; where it
    // falls below 0.22 the whole cell is park, with trees where a finer noise exceeds 0.7.
    const int cellX = int(std::floor((x + 40) / 80)), cellY = int(std::floor((y + 40) / 80));
    const double n = ValueNoise(cellX * 3.1, cellY * 5.7, 123);
    if (n < 0.22) {
        const double tn = ValueNoise(x / 3, y / 3, 7);
        return tn > 0.7 ? 9 : 5; // park with trees
    }
    // Lots: 2 x 2 per block at overview scale, 4 x 4 where detail shows.
    const int lots = px < 0.5 ? 4 : 2;
    // The lot side is the block width less both half-roads, 74 units, split among the lots: 37 for
    // 2 lots, 18.5 for 4.
    const double size = (80 - 2 * half) / lots;
    // Shifting by 80 - half moves the origin from the street line to the road edge, so bx = 3
    // gives lx = 0 and lots start where the road ends.
    const double lx = std::fmod(bx + 80 - half, 80.0), ly = std::fmod(by + 80 - half, 80.0);
    const double ix = std::fmod(lx, size), iy = std::fmod(ly, size);
    // Each lot gets its own margin, 12% of the lot side plus a noise-scaled 10%, so lots differ in
    // size.
    const double margin = size * (0.12 + 0.1 * ValueNoise(std::floor(lx / size) + cellX * 7,
                                                          std::floor(ly / size) + cellY * 7, 5));
    // The margin around each lot is open ground (0), a rim at least 0.2 wide is the building
    // outline (4), and the inside is the building (3).
    if (ix < margin || iy < margin || ix > size - margin || iy > size - margin) return 0;
    const double edge = std::max(px, 0.2);
    if (ix < margin + edge || iy < margin + edge || ix > size - margin - edge ||
        iy > size - margin - edge)
        return 4;
    return 3;
}

struct Pipe {
    std::string name;
    int layer;
    // The points are joined by straight segments in order; each segment becomes one line row.
    std::vector<std::pair<int, int>> points; // layer pixels
    int style, width;
    Rgb colour;
    int diameter;
    std::string material;
};

} // namespace

void Builder::writeNetworkMap() {
    report(0.80, "network map and photographs");
    const std::string name = "Kestrel-Network";
    // Layer 0 is 8 by 6 tiles; pixel centres (+0.5) are sampled at 1 plan unit per pixel.
    const int cols0 = 8, rows0 = 6;
    // Each layer-0 tile spans 10 by 10 layer-1 tiles, so tile (4, 4) corresponds to layer-1 rows
    // and columns 31 to 40.
    const int insetR = 4, insetC = 4; // layer-0 tile zoomed into layer 1
    // Layer 0: RLE4.
    for (int r = 1; r <= rows0; ++r)
        for (int c = 1; c <= cols0; ++c) {
            Indexed tile(kTile, kTile);
            for (int j = 0; j < kTile; ++j)
                for (int i = 0; i < kTile; ++i)
                    tile.at(i, j) =
                        PlanIndex((c - 1) * kTile + i + 0.5, (r - 1) * kTile + j + 0.5, 1.0);
            // Only the inset tile links down; for (4, 4) the link is "JumpToL1R31C31", the inset's
            // first layer-1 tile.
            const std::string link =
                (r == insetR && c == insetC)
                    ? "JumpToL1R" + Num((r - 1) * 10 + 1) + "C" + Num((c - 1) * 10 + 1)
                    : "";
            addTile(0, name, r, c, link, PackRle4(tile, kPlanPalette));
        }
    // Layer 1: RLE8 over the inset.
    for (int r = (insetR - 1) * 10 + 1; r <= insetR * 10; ++r)
        for (int c = (insetC - 1) * 10 + 1; c <= insetC * 10; ++c) {
            // Layer-1 pixels are a tenth of a plan unit, so the coordinates are divided by 10 and
            // px is 0.1. This gives 4 by 4 lots and thinner rims, while the tiles still use the
            // same 16-colour palette.
            Indexed tile(kTile, kTile);
            for (int j = 0; j < kTile; ++j)
                for (int i = 0; i < kTile; ++i)
                    tile.at(i, j) = PlanIndex(((c - 1) * kTile + i + 0.5) / 10,
                                              ((r - 1) * kTile + j + 0.5) / 10, 0.1);
            addTile(1, name, r, c, "", PackRle8(tile, kPlanPalette));
        }

    // Item positions are centres; addItem subtracts half the width and height to get the top-left
    // corner.
    std::vector<NetworkItem> items = {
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
    // Odd-numbered entries (V-02, V-04, …) get "Open" as their second note; addItem turns an empty
    // second note into "Closed" for a State column.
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
    // Hydrants are named H-01 to H-05 and sit 6 pixels below their listed point.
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
    for (const NetworkItem& it : items)
        addItem(*diagram_, name, it);
    // Each segment is filed under the tile holding its first point, with both ends measured from
    // that tile's corner, so the far end can lie outside that tile. The length is the pixel
    // distance times 5 on layer 0 and times 0.5 on layer 1; for example, a 320-pixel layer-0
    // segment gets 1600. Only a pipe's first segment is marked "start".
    for (const Pipe& p : pipes)
        for (size_t k = 0; k + 1 < p.points.size(); ++k) {
            const auto [ax, ay] = p.points[k];
            const auto [bx, by] = p.points[k + 1];
            const int tr = ay / kTile + 1, tc = ax / kTile + 1;
            const int ox = (tc - 1) * kTile, oy = (tr - 1) * kTile;
            diagram_->insert(
                kNetLine,
                {TileKeyText(name, p.layer, tr, tc), p.name, 1LL, (long long)(ax - ox),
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
    // The ratios 1 and 10 match the tenfold zoom from layer 0 to layer 1.
    mh.col[1] = LayerInfoText({1, 10, 10, 10, 10}, "NULL", "m", "N", "1", "m3", "N", "Y");
    db.insert(kGeogMapH, mh.row());
    addCatalogue(*diagram_, name, mapDsn_, "Water supply network of Kingsford", "Y", "N", "M", 2,
                 "Kingsford", "schematic");

    writeItemPhotographs(items);
}

void Builder::addItem(Database& db, const std::string& prefix, const NetworkItem& it) {
    static const std::map<std::string, const Table*> infoTables{{"PumpInfo", &kPumpInfo},
                                                                {"TankInfo", &kTankInfo},
                                                                {"ValveInfo", &kValveInfo},
                                                                {"FittingInfo", &kFittingInfo}};
    // For example, x = 120 with w = 14 gives left = 113. The tile is found from the top-left
    // corner, and the stored offsets are measured within that tile.
    const int left = it.x - it.w / 2, top = it.y - it.h / 2;
    db.insert(kNetDev,
              {TileKeyText(prefix, it.layer, top / kTile + 1, left / kTile + 1), it.name, it.symbol,
               objectDsn_, it.infoTable, std::string("KeyWord"), it.flag, (long long)(left % kTile),
               (long long)(top % kTile), (long long)it.w, (long long)it.h, it.notes[0], it.notes[1],
               it.notes[2], it.zone, std::string(it.flag == "N" ? "" : "Photograph available")});
    // at() throws std::out_of_range for an info-table name not in the map.
    const Table& info = *infoTables.at(it.infoTable);
    Row row{it.name};
    // The first and last columns are filled outside this loop, with the name and the link; each
    // middle column is filled by its name. The made-up values come from the name's length; for
    // example, "Hill Tank" (9 characters) gives Installed 1987, Capacity "58 l/s" and Serial
    // "KV-1333".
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
    // Items flagged "N" get no link, except tanks, which get one whatever their flag.
    row.emplace_back(it.flag == "N" && it.symbol != "Tank"
                         ? std::string()
                         : "https://example.org/kestrel/" + Slug(it.name) + ".html");
    object_->insert(info, row);
}

} // namespace kv::libmake
