// The colour-coded climate maps of the Kestrel Valley: annual rainfall (an imported colour
// list) and soil moisture (a hue breakpoint table), each with its legend.
#include "Builder.h"
#include "Terrain.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::libmake {

// ---------------------------------------------------------------------------------------------
// Imported colour list (IMPO) map: annual rainfall

namespace {

// Parallel arrays: hue, lum and rgb hold one value per list entry. groupHue, groupCount and
// groupFirst hold one value per group, a group being a run of consecutive entries that share one
// hue and start at index groupFirst.
struct ColourList {
    std::vector<int> hue, lum;
    std::vector<Rgb> rgb;
    std::vector<int> groupHue, groupCount, groupFirst;
};

// Entries whose colours use only 5-bit channels (so 24-bit and 5-5-5 tiles read the same),
// grouped by hue; `referenceFirst` is made the first entry of a group.
ColourList MakeColourList(int entries, int referenceFirst) {
    // Each channel steps by 8, giving 32 levels. emplace keeps the first colour found for each hue
    // and luminosity pair and drops later ones. Each inner map orders a hue's colours by rising
    // luminosity.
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
        // Hues with fewer than 8 luminosity levels are skipped, which can leave the list short and
        // make it throw below.
        if (it == byHue.end() || it->second.size() < 8) continue;
        std::vector<std::pair<int, Rgb>> avail(it->second.begin(), it->second.end());
        int take = std::min<int>(22, int(avail.size()));
        const int before = int(list.hue.size());
        // A group that would straddle referenceFirst is cut. With 990 entries taken and 22
        // available, take becomes 10, so the next group starts exactly at 1000. A count landing on
        // 1000 exactly needs no cut.
        if (before < referenceFirst && before + take > referenceFirst)
            take = referenceFirst - before;
        // The last group is cut to the number of entries still missing.
        take = std::min(take, entries - before);
        list.groupHue.push_back(h);
        list.groupCount.push_back(take);
        list.groupFirst.push_back(before);
        // Luminosity runs up in one group and down in the next, so neighbouring values look alike.
        const bool down = list.groupHue.size() % 2 == 0;
        for (int kk = 0; kk < take; ++kk) {
            const int k = down ? take - 1 - kk : kk;
            // Samples spread evenly over the hue's sorted luminosities: with 30 available and 22
            // taken, k = 0 picks index 0 and k = 21 picks index 29. The take == 1 branch avoids
            // dividing by zero.
            const auto& e = avail[size_t(take == 1 ? 0 : k * (int(avail.size()) - 1) / (take - 1))];
            list.hue.push_back(h);
            list.lum.push_back(e.first);
            list.rgb.push_back(e.second);
        }
    }
    // Reached when hues 200 down to 12 run out before the list is full.
    if (int(list.hue.size()) != entries) throw std::runtime_error("colour list too short");
    // The browser scans a group's entries only up to the next group's first index, so the last
    // group is followed by an empty group starting at the end of the list. Its hue, 239, is one
    // no pixel colour converts to.
    list.groupHue.push_back(239);
    list.groupCount.push_back(0);
    list.groupFirst.push_back(entries);
    return list;
}

// Sets the list layout that RainPosition addresses: indices 0 to kRefFirst + kRefValue, that is
// 0..1200.
constexpr int kRefValue = 200, kBreakValue = 1000, kCoarse = 10, kRefFirst = 1000;

// Maps rainfall in mm to a list index, wettest first. Values 0..200 take indices 1200 down to 1000
// at one per mm, values 200..1000 take 1000 down to 200 at one per mm, and above 1000 each 10 mm
// is one index. So 1230 gives 200 - 23 = 177, and 3000 gives 0.
int RainPosition(int v) {
    if (v <= kRefValue) return kRefFirst + (kRefValue - v);
    if (v <= kBreakValue) return kRefFirst - (v - kRefValue);
    return kRefFirst - (kBreakValue - kRefValue) - (v - kBreakValue) / kCoarse;
}

// A legend panel: swatches with labels; returns the swatch centres.
std::vector<std::pair<int, int>> DrawLegend(Image& img, int x0, int width, const std::string& title,
                                            const std::vector<std::pair<int, Rgb>>& items,
                                            const std::string& unit) {
    // The panel covers the full image height right of x0, with a black separator on its left edge.
    FillRect(img, x0, 0, x0 + width - 1, img.height - 1, {255, 255, 255});
    DrawLine(img, x0, 0, x0, img.height - 1, {0, 0, 0});
    DrawText(img, x0 + 8, 10, title, {0, 0, 0});
    std::vector<std::pair<int, int>> centres;
    // items must be non-empty, since the usable height is divided by their count. With height 480
    // and 11 items, step = 440 / 11 = 40, so swatches start at y = 32, 72, ..., 432.
    const int step = (img.height - 40) / int(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const int y = 32 + int(i) * step;
        // Each swatch is 18 x 16 pixels with a one-pixel frame just outside it; its centre (x0 +
        // 18, y + 7) is returned to the caller.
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
    // Latitude 46°40' and longitude 7°, in arc seconds: 168000 and 25200.
    const long long lat0 = 46 * 3600 + 40 * 60, lon0 = 7 * 3600;
    mh.geoText(0, 0, "W");
    mh.geo(1, 0, layer);
    // Reference point 0 is given pixel (0, 0) and point 1 pixel (x1, y1); dms slots 0..3 receive
    // their coordinates.
    mh.geo(0, 12, 0);
    mh.geo(0, 13, 0);
    mh.geo(1, 12, x1);
    mh.geo(1, 13, y1);
    mh.dms(0, lat0);
    mh.dms(1, lon0);
    // The far corner lies y1 * latSecPerPx seconds lower in latitude and x1 * lonSecPerPx higher
    // in longitude, rounded. For these maps that is 478 * 2.5 = 1195" and 598 * 4.5 = 2691".
    mh.dms(2, lat0 - std::llround(y1 * latSecPerPx));
    mh.dms(3, lon0 + std::llround(x1 * lonSecPerPx));
}

} // namespace

void Builder::writeRainfallMap() {
    report(0.70, "rainfall map");
    const std::string name = "Kestrel-Rainfall";
    const Terrain t = Terrain::Synthetic();
    // 1201 entries, covering every index RainPosition can return for 0..3000 mm.
    const int entries = kRefFirst + kRefValue + 1;
    const ColourList list = MakeColourList(entries, kRefFirst);
    const int mapW = 600, mapH = 480, legendW = 120; // 3 main-layer pixels per map pixel
    Image img(mapW + legendW, mapH);
    for (int y = 0; y < mapH; ++y)
        for (int x = 0; x < mapW; ++x) {
            // Terrain is sampled at 3 columns and 3 * 1200 / 1440 = 2.5 rows per map pixel.
            const Elevation e = t.at(3.0 * x, 3.0 * y * 1200 / 1440);
            const double n = Fbm(x / 70.0, y / 70.0, 5, 77);
            // Rainfall starts at 300 mm, gains 0.55 mm per height unit, shifts with the noise, and
            // adds 150 mm over water.
            double v = 300 + 0.55 * e.height + 700 * (n - 0.5) + (e.water ? 150 : 0);
            v = std::clamp(v, 0.0, 3000.0);
            int iv = int(std::lround(v));
            // Values above kBreakValue are floored to 10 mm steps (1237 becomes 1230), matching
            // the one-index-per-10-mm part of RainPosition.
            if (iv > kBreakValue) iv = kBreakValue + (iv - kBreakValue) / kCoarse * kCoarse;
            img.at(x, y) = list.rgb[size_t(RainPosition(iv))];
        }
    const std::vector<int> legendValues{3000, 2500, 2000, 1500, 1000, 800, 600, 400, 200, 100, 0};
    std::vector<std::pair<int, Rgb>> items;
    for (int v : legendValues)
        items.push_back({v, list.rgb[size_t(RainPosition(v))]});
    const auto centres = DrawLegend(img, mapW, legendW, "RAINFALL", items, "MM");

    // Tiles are numbered from 1 and include the legend; only whole kTile squares are emitted.
    for (int r = 1; r <= mapH / kTile; ++r)
        for (int c = 1; c <= img.width / kTile; ++c) {
            const Image tile = img.crop((c - 1) * kTile, (r - 1) * kTile, kTile, kTile);
            // Odd columns are stored as 24-bit DIBs and even columns as 5-5-5 DIBs; the 5-bit list
            // colours read back alike in both.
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
    // All parameter slots 4..22 are zeroed, then the ones used are overwritten.
    for (int k = 0; k <= 18; ++k)
        mh.coding(4 + k, "0");
    // Slot 14 holds the entry count, slot 15 the reference value, and slot 16 the hue of the group
    // starting at kRefFirst. MakeColourList starts a group exactly there whenever the list is
    // longer than kRefFirst, so find stays in range.
    mh.coding(4 + 10, Num(entries));
    mh.coding(4 + 11, Num(kRefValue));
    mh.coding(4 + 12, Num(list.groupHue[size_t(
                          std::find(list.groupFirst.begin(), list.groupFirst.end(), kRefFirst) -
                          list.groupFirst.begin())]));
    // Slots 20..22 repeat the constants RainPosition uses.
    mh.coding(4 + 16, Num(kBreakValue));
    mh.coding(4 + 17, Num(kCoarse));
    mh.coding(4 + 18, Num(kRefValue));
    std::string hue, lum, gh, gc, gf;
    // Each entry adds a width-3 field to the hue and luminosity strings. Group starts use width 4
    // because they reach 1201.
    for (size_t i = 0; i < list.hue.size(); ++i) {
        hue += Padded(list.hue[i], 3);
        lum += Padded(list.lum[i], 3);
    }
    for (size_t g = 0; g < list.groupHue.size(); ++g) {
        gh += Padded(list.groupHue[g], 3);
        gc += Padded(list.groupCount[g], 3);
        gf += Padded(list.groupFirst[g], 4);
    }
    // Columns 104..108 are ListHue, ListLum, GroupHue, GroupCount and GroupFirst.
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

namespace {

// Pairs of (hue, value) with hue falling. BreakpointPercent interpolates between neighbours,
// mapping hues 160..0 onto 100..0.
const std::vector<std::pair<int, int>> kMoistureBreaks{{160, 100}, {120, 80}, {80, 55},
                                                       {40, 30},   {20, 15},  {0, 0}};

// Finds the first segment containing h. For h = 100, between (120, 80) and (80, 55): 20 * -25 / 40
// + 80 = 68 with truncating division, then (68 - 0) * 100 / (100 - 0) = 68 percent. A hue outside
// the table gives -1, and equal neighbouring hues give 99999.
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

} // namespace

void Builder::writeMoistureMap() {
    report(0.75, "soil moisture map");
    const std::string name = "Kestrel-Moisture";
    // Palette entry v (0..100) reads back as v percent.
    Palette pal(256, Rgb{255, 255, 255});
    // For each percent, every hue 0..239 at saturation 240 and luminosity 120 is converted to RGB
    // and back. The middle of the hues whose round-tripped hue maps to v becomes the stored
    // colour, so the colour reads back as v despite rounding.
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
    // Entries 101 and 102 give the legend's white and black exact matches in Quantize; entries
    // 103..255 stay white.
    pal[101] = {255, 255, 255};
    pal[102] = {0, 0, 0};
    const Terrain t = Terrain::Synthetic();
    const int mapW = 600, mapH = 480, legendW = 120;
    Image img(mapW + legendW, mapH);
    for (int y = 0; y < mapH; ++y)
        for (int x = 0; x < mapW; ++x) {
            const Elevation e = t.at(3.0 * x, 3.0 * y * 1200 / 1440);
            const double n = Fbm(x / 50.0, y / 50.0, 5, 99);
            // Water reads 100. Elsewhere the value is 85 minus height / 40 plus noise; height 2000
            // with noise 0.5 gives 35. The result is clamped to 0..100 to serve as a palette
            // index.
            const double v = e.water ? 100 : 85 - e.height / 40 + 60 * (n - 0.5);
            img.at(x, y) = pal[size_t(std::clamp(int(std::lround(v)), 0, 100))];
        }
    const std::vector<int> legendValues{100, 90, 75, 60, 50, 40, 25, 10, 0};
    std::vector<std::pair<int, Rgb>> items;
    for (int v : legendValues)
        items.push_back({v, pal[size_t(v)]});
    const auto centres = DrawLegend(img, mapW, legendW, "MOISTURE", items, "%");
    // Each tile is mapped to its nearest palette entries and stored as an 8-bit palette DIB. Map
    // pixels already are palette colours, so they match at distance zero.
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
    // Slot 3 holds the breakpoint count, 6, and slots 4..15 hold each breakpoint's hue and value
    // in table order.
    mh.coding(3, Num(long(kMoistureBreaks.size())));
    for (size_t i = 0; i < kMoistureBreaks.size(); ++i) {
        mh.coding(4 + 2 * int(i), Num(kMoistureBreaks[i].first));
        mh.coding(5 + 2 * int(i), Num(kMoistureBreaks[i].second));
    }
    db.insert(kGeogMapH, mh.row());
    addCatalogue(*diagram_, name, mapDsn_, "Soil moisture, coded by a hue breakpoint table", "N",
                 "N", "M", 1, "Kestrel Valley", "1 pixel = 85 m");
}

} // namespace kv::libmake
