// The terrain map: an elevation model (synthetic or from a raster) in five layers, its height
// samples (MASK colour coding) and the names of its peaks, towns and landmarks.
#include "Builder.h"
#include "Terrain.h"
#include "platform/TileKeyText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::libmake {

// ---------------------------------------------------------------------------------------------
// Terrain map (MASK)

namespace {

// Maps a relative height to a colour by blending linearly between the two stops around it. For t =
// 0.3, which lies between 0.25 and 0.40, the fraction is (0.3 - 0.25) / 0.15 = 1/3 from
// (170,190,110) towards (210,200,140).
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

// Water and no-data are the first two palette entries (indices 0 and 1), which ShadeTerrainTile
// writes into the indexed picture.
const Rgb kWater{96, 152, 208};
const Rgb kNoData{205, 205, 205};
constexpr int kHypsoLevels = 36, kShadeLevels = 7;

// The palette has 2 + 36 × 7 = 254 entries. Entry 2 + k × 7 + s is height level k darkened or
// lightened by 0.35 + s × 0.8 / 6, so the factor runs from 0.35 to 1.15, the same range as the
// hill-shade factor.
Palette TerrainPalette() {
    Palette p{kWater, kNoData};
    for (int k = 0; k < kHypsoLevels; ++k)
        for (int s = 0; s < kShadeLevels; ++s)
            p.push_back(Scale(Hypsometric(k / double(kHypsoLevels - 1)),
                              0.35 + s * 0.8 / (kShadeLevels - 1)));
    return p;
}

// The colour range [lo, hi] and the sample value used for water and no-data. The defaults are kept
// for the synthetic terrain; a raster replaces them in writeTerrainMap.
struct TerrainStyle {
    double lo = 0, hi = 3000;
    int threshold = 0;
};

// Tiles are numbered from 1 in rows and columns. `picture` feeds the 24- and 16-bit encodings, and
// `indexed` feeds the 8-bit ones.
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
// Declared ahead because RenderTerrainTile calls it. The raster-fed finer layers call it too, with
// grids built from RasterWindows strips.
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
    // Water and no-data pixels are never overwritten, so they keep the threshold as their sample.
    tile.samples.assign(kTile * kTile, int16_t(st.threshold));
    const double f = std::pow(10.0, 1 - layer);
    // The grid starts one pixel above and to the left of the tile, giving the shading a neighbour
    // on every side. For layer 2, f = 0.1, so the first grid pixel (-1) samples main coordinate
    // -0.55, outside the raster, and comes back as no-data.
    const int px0 = (col - 1) * kTile - 1, py0 = (row - 1) * kTile - 1;
    std::vector<Elevation> grid(kGrid * kGrid);
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            grid[size_t(j) * kGrid + i] =
                t.at((px0 + i + 0.5) * f - 0.5, (py0 + j + 0.5) * f - 0.5);
    // Ground distance per pixel of this layer: 30.9 m on layer 1 becomes 309 m on layer 0 and 3.09
    // m on layer 2.
    ShadeTerrainTile(grid, st, t.metresPerPixel * f, tile);
    return tile;
}

// Colours, palette indices and samples of a tile from its heights with a one-pixel border
// (kGrid x kGrid, row by row).
void ShadeTerrainTile(const std::vector<Elevation>& grid, const TerrainStyle& st, double ground,
                      TerrainTile& tile) {
    constexpr int G = kGrid;
    const int layer = tile.layer;
    // The exaggeration multiplies both slopes. It is 2.5 on layers 2 and finer and 1.6 on layers 0
    // and 1.
    const double exaggeration = layer >= 2 ? 2.5 : 1.6;
    bool allWater = true;
    for (int j = 0; j < kTile; ++j)
        for (int i = 0; i < kTile; ++i) {
            const Elevation& e = grid[size_t(j + 1) * G + i + 1];
            const size_t k = size_t(j) * kTile + i;
            // The tile counts as all water only when every pixel is water. A single land or
            // no-data pixel clears the flag.
            if (e.noData || e.water) {
                tile.picture.at(i, j) = e.noData ? kNoData : kWater;
                tile.indexed.at(i, j) = e.noData ? 1 : 0;
                if (e.noData) allWater = false;
                continue;
            }
            allWater = false;
            // A no-data neighbour takes the centre's height, so it adds no slope. A water
            // neighbour counts as at most 0 m, so land drops towards sea level at the coast.
            auto h = [&](int di, int dj) {
                const Elevation& n = grid[size_t(j + 1 + dj) * G + i + 1 + di];
                return n.noData ? e.height : (n.water ? std::min(e.height, 0.0) : n.height);
            };
            // Central differences across two pixels, hence 2 × ground.
            const double dzdx = (h(1, 0) - h(-1, 0)) / (2 * ground) * exaggeration;
            const double dzdy = (h(0, 1) - h(0, -1)) / (2 * ground) * exaggeration;
            const double nx = -dzdx, ny = -dzdy, nz = 1.0;
            // The light comes from the upper left and above. The shade is the cosine between the
            // surface normal and the light. Flat ground gives 1.4 / √3.96 ≈ 0.703, so factor ≈
            // 0.35 + 0.8 × 0.703 ≈ 0.913.
            const double lx = -1, ly = -1, lz = 1.4;
            const double shade =
                (nx * lx + ny * ly + nz * lz) /
                (std::sqrt(nx * nx + ny * ny + nz * nz) * std::sqrt(lx * lx + ly * ly + lz * lz));
            const double factor = std::clamp(0.35 + 0.8 * std::max(0.0, shade), 0.35, 1.15);
            // The max(1.0, …) keeps the division finite when lo equals hi.
            const double tt = (e.height - st.lo) / std::max(1.0, st.hi - st.lo);
            tile.picture.at(i, j) = Scale(Hypsometric(tt), factor);
            // The nearest of the 36 height levels and the 7 shade levels. Flat ground's factor
            // 0.913 gives sk = round(0.563 / 0.8 × 6) = 4, so the pixel's palette index is 2 + hk
            // × 7 + 4.
            const int hk =
                std::clamp(int(std::lround(tt * (kHypsoLevels - 1))), 0, kHypsoLevels - 1);
            const int sk = std::clamp(
                int(std::lround((std::min(factor, 1.15) - 0.35) / 0.8 * (kShadeLevels - 1))), 0,
                kShadeLevels - 1);
            tile.indexed.at(i, j) = uint8_t(2 + hk * kShadeLevels + sk);
            // Land samples are at least threshold + 1, so they never equal the water or no-data
            // value, and at most 32767.
            tile.samples[k] =
                int16_t(std::clamp(std::lround(e.height), long(st.threshold) + 1, 32767L));
        }
    tile.allWater = allWater;
}

// A tile of one colour is stored as that colour alone. An all-water tile's pixels are all kWater.
// Otherwise the depth falls with the layer: 24-bit, then 16-bit, then 8-bit with the palette, and
// run-length 8-bit from layer 4 down.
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

// `value` is whatever the score function returned as v for that point.
struct NamedPoint {
    int x, y;
    int value;
};

// Points of a value field chosen greedily (best first) at least `spacing` apart; `better`
// orders candidates, one candidate per block.
template <typename Score>
std::vector<NamedPoint> PickPoints(int w, int h, int block, int spacing, size_t count,
                                   Score score) {
    // First pass: in each block, every second pixel in both directions is scored, and the best
    // accepted one becomes the block's candidate. A block with no accepted pixel gives none.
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
    // The candidates are scored again and sorted by negated score, so the highest comes first;
    // equal scores keep block order.
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < cands.size(); ++i) {
        double s = 0;
        int v = 0;
        score(cands[i].x, cands[i].y, s, v);
        order.push_back({-s, i});
    }
    std::sort(order.begin(), order.end());
    std::vector<NamedPoint> out;
    // Greedy pass: a candidate is kept only if it lies at least `spacing` from every point already
    // kept. With spacing 160, a candidate 150 pixels from a kept point is skipped. The pass stops
    // after `count` points.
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
    // For example, 46° 40' = 46.6667° gives 168000.
    return std::llround(degrees * 3600.0);
}

} // namespace

void Builder::writeTerrainMap() {
    std::string error;
    std::optional<Terrain> terrainOpt;
    // An empty raster path selects the synthetic landscape.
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
    // The number of main layers down to the raster's own cells: fineFactor 1 → 1, 10 → 2, 100 → 3,
    // 1000 → 4.
    for (int f = t.fineFactor; f > 1; f /= 10)
        ++finest;
    RasterWindows raster;
    double rawLow = 0, rawHigh = 0;
    // The raster is opened again only for finer layers. Its full range feeds the threshold and the
    // data-set maximum.
    if (finest > 1 && (!raster.open(opt_.demPath, error) || !raster.range(rawLow, rawHigh)))
        throw std::runtime_error(
            error.empty() ? "cannot read elevation raster '" + opt_.demPath + "'" : error);

    // Colour range and threshold.
    TerrainStyle st;
    // The range is taken from the main layer's land cells only. lo > hi means none was found.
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
        // The threshold is the floor of the water level when one is given, otherwise one metre
        // below the lowest cell: 212.4 gives 211. The cap of 32766 keeps threshold + 1 within
        // int16.
        st.threshold =
            opt_.waterLevel ? int(std::floor(*opt_.waterLevel)) : int(std::floor(lowest)) - 1;
        st.threshold = std::clamp(st.threshold, -32768, 32766);
    }
    const Palette pal = TerrainPalette();

    std::vector<TerrainTile> tiles;
    const int rows1 = (t.height + kTile - 1) / kTile, cols1 = (t.width + kTile - 1) / kTile;
    // Layer 1: the whole raster, one sample per cell.
    std::vector<int16_t> main(size_t(t.width) * t.height, int16_t(st.threshold));
    // The strict > keeps the first highest sample met, row of tiles by row of tiles. The peak
    // places the insets and the landmarks.
    int peakX = 0, peakY = 0, peakV = -32768;
    for (int r = 1; r <= rows1; ++r) {
        report(0.02 + 0.30 * (r - 1) / rows1, "terrain map, layer 1");
        for (int c = 1; c <= cols1; ++c) {
            TerrainTile tile = RenderTerrainTile(t, st, 1, r, c);
            for (int j = 0; j < kTile; ++j)
                for (int i = 0; i < kTile; ++i) {
                    const int x = (c - 1) * kTile + i, y = (r - 1) * kTile + j;
                    // Edge tiles reach past the raster. Their extra pixels have no main-layer
                    // cell.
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
    // The inset takes two layer-1 tiles each way, starting one tile earlier when the peak lies
    // within 30 pixels of its tile's top or left edge. It is clamped to stay inside the layer.
    const int r1a = std::clamp(pr - ((peakY % kTile) < 30 ? 1 : 0), 1, std::max(1, rows1 - 1));
    const int c1a = std::clamp(pc - ((peakX % kTile) < 30 ? 1 : 0), 1, std::max(1, cols1 - 1));
    const int r1b = std::min(rows1, r1a + 1), c1b = std::min(cols1, c1a + 1);
    struct Block {
        int r0, r1, c0, c1;
    };
    std::array<Block, 5> blocks{};
    blocks[0] = {1, rows0, 1, cols0};
    blocks[1] = {1, rows1, 1, cols1};
    // Layer-1 tile r lies over layer-2 tiles (r - 1) × 10 + 1 to r × 10.
    blocks[2] = {(r1a - 1) * 10 + 1, r1b * 10, (c1a - 1) * 10 + 1, c1b * 10};
    // This inverts the sampling formula: the tile of `layer` whose pixel covers a main coordinate.
    // On layer 2, coordinate 0 gives pixel 0.5 / 0.1 - 0.5 = 4.5, which is tile 1.
    auto tileOf = [](double mainCoord, int layer) {
        const double px = (mainCoord + 0.5) / std::pow(10.0, 1 - layer) - 0.5;
        return int(std::floor(px)) / kTile + 1;
    };
    const int r2 = tileOf(peakY, 2), c2 = tileOf(peakX, 2);
    // Layers 3 and 4 cover the ten by ten tiles below the one tile of the layer above that holds
    // the peak.
    blocks[3] = {(r2 - 1) * 10 + 1, r2 * 10, (c2 - 1) * 10 + 1, c2 * 10};
    const int r3 = tileOf(peakY, 3), c3 = tileOf(peakX, 3);
    blocks[4] = {(r3 - 1) * 10 + 1, r3 * 10, (c3 - 1) * 10 + 1, c3 * 10};
    // With a fine raster, each layer down to `finest` covers the whole raster at 10^(finest -
    // layer) cells per pixel. Deeper layers get an empty block, so they get neither tiles nor
    // links. With fineFactor 100, layer 2 reads at factor 10, layer 3 at factor 1, and layer 4 is
    // empty.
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
        // Without a fine raster, the insets are interpolated from the main layer through
        // Terrain::at.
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
    // The finer layers are written after this point, so the raster's highest cell stands in for
    // their samples.
    if (finest > 1)
        maximum = std::max<int>(maximum,
                                int(std::clamp(std::lround(rawHigh), long(st.threshold), 32767L)));
    // Header: bits, number of samples stored (1 = one value repeated over the tile), threshold,
    // maximum.
    auto header = [&](size_t count) {
        return "16\t" + Num(long(count)) + "\t" + Num(st.threshold) + "\t" + Num(maximum) + "\t";
    };

    report(0.65, "terrain map, writing");
    // This links to the tile of the layer below that lies under this tile's top-left corner, only
    // when that tile is written. Layer 1, row 3, column 2 gives "JumpToL2R21C11".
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
        // A tile whose samples are all equal stores one sample, and its header count of 1 says so.
        const size_t count = single ? 1 : tile.samples.size();
        Bytes samples(count * 2);
        for (size_t i = 0; i < count; ++i) {
            // For example, -5 is 0xFFFB, stored as FB then FF.
            samples[2 * i] = uint8_t(uint16_t(tile.samples[i]) & 0xFF); // low byte first
            samples[2 * i + 1] = uint8_t(uint16_t(tile.samples[i]) >> 8);
        }
        mapMain().insert(
            kMaskData, {TileKeyText(name, tile.layer, tile.row, tile.col), header(count), samples});
    };
    for (const TerrainTile& tile : tiles)
        writeTile(tile);
    // The tile list is released before the finer layers are streamed.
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
            // One strip per row of tiles: kGrid rows and width + 2 columns, starting one cell
            // above and to the left. Cells outside the raster come back as NaN and become no-data.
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
                        // Because the strip starts at column -1, offset (c - 1) × kTile gives tile
                        // c its left border too.
                        const float v =
                            strip[size_t(j) * size_t(width + 2) + size_t((c - 1) * kTile + i)];
                        Elevation& e = grid[size_t(j) * kGrid + i];
                        e = Elevation{};
                        if (std::isnan(v)) {
                            e.noData = true;
                        } else {
                            e.height = v;
                            // Water is decided on the raster's own cells with the same level
                            // Terrain::at uses.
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
    // Starting from the last cell, the search checks the last quarter for a position on a whole
    // arc-second and falls back to the last cell. Synthetic: column 1799 is 2698.5" east of 7°,
    // not whole, so x1 = 1798 (2697"). Row 1199 is whole.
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
    // Latitude falls by latStep per row, hence the subtraction.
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
    // Up to nine peaks, one candidate per 150-pixel block, at least 160 pixels apart, ranked by
    // height. Water and no-data, at the threshold, are refused.
    auto peaks = PickPoints(t.width, t.height, 150, 160, 9, [&](int x, int y, double& s, int& v) {
        v = mainAt(x, y);
        s = v;
        return v > st.threshold;
    });
    static const char* const kPeakNames[] = {"Grey Horn",   "Kestrel Peak", "鹰嘴峰",
                                             "Broad Ridge", "Kite Summit",  "Black Tooth",
                                             "白云顶",      "Bell Dome",    "Raven Spire"};
    for (size_t i = 0; i < peaks.size(); ++i) {
        // There are nine synthetic names for at most nine peaks, so the index stays in range.
        const std::string base = t.synthetic ? kPeakNames[i] : "Summit " + Num(long(i) + 1);
        addArea(db, base + " (" + Num(peaks[i].value) + " m)", name, 1, peaks[i].x, peaks[i].y,
                "Peak", "9");
    }
    // Up to 26 places, ranked so that lower and flatter wins. Staying 20 pixels from the edges
    // keeps the ±8-pixel slope samples inside `main`.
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
        // The first four places are towns. Of the rest, indices 9, 14, 19 and 24 are hamlets and
        // the others are villages.
        const bool town = i < 4;
        const std::string nm = t.synthetic ? kTownNames[i] : "Survey Point " + Num(long(i) + 1);
        const char* type = town ? "8" : (i % 5 == 4 ? "1" : "7");
        addArea(db, nm, name, 1, lows[i].x, lows[i].y,
                town ? "Town" : (type[0] == '1' ? "Hamlet" : "Village"), type);
    }
    if (t.synthetic) {
        // The lake name sits at the centre of the lake Terrain::synth cuts out.
        addArea(db, "Kestrel Lake", name, 1, 1160, 470, "Lake", "5");
        addArea(db, "青湖", name, 1, 1190, 440, "Lake", "5");
        addArea(db, "Bay of Ember", name, 1, 120, 1120, "Sea", "4");
        // This is a point on the valley line Terrain::synth draws, at x = 900. It works out to y =
        // 150 + 495 + 50 × sin(6.43) ≈ 652.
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
        // This converts a main coordinate to a pixel of `layer` plus an offset, kept five pixels
        // inside the layer's block. With peakX = 1000 on layer 2, that is pixel 10004 + offset.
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

    // This registers the map in the diagram's catalogue under the map data source, with the
    // layer-1 ground size in its scale text.
    addCatalogue(*diagram_, name, mapDsn_,
                 t.synthetic ? "Elevation model of the Kestrel Valley"
                             : "Elevation model from " + t.sourceName,
                 "N", "N", "M", 5, "Kestrel Valley", "1 pixel = " + std::string(ground) + " m");
}

} // namespace kv::libmake
