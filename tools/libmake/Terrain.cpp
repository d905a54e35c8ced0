#include "Terrain.h"

#include <algorithm>
#include <cmath>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

namespace kv::libmake {

namespace {

// GDAL's block cache while a raster is read. Reading a row of tiles, or the main layer's cells
// row by row, touches one row of the raster's blocks at a time: this holds them for any raster,
// where GDAL's default (a share of the machine's memory) lets the process grow with the raster
// up to that share.
constexpr GIntBig kRasterCacheBytes = GIntBig(256) << 20;

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double Smooth(double t) {
    return t * t * (3 - 2 * t);
}

double SmoothStep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return Smooth(t);
}

} // namespace

double ValueNoise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = int32_t(fx), iy = int32_t(fy);
    const double tx = Smooth(x - fx), ty = Smooth(y - fy);
    auto v = [seed](int32_t a, int32_t b) {
        return (Hash(a, b, seed) & 0xFFFFFF) / double(0xFFFFFF);
    };
    const double a = v(ix, iy), b = v(ix + 1, iy), c = v(ix, iy + 1), d = v(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double Fbm(double x, double y, int octaves, uint32_t seed) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * ValueNoise(x, y, seed + uint32_t(o) * 101u);
        norm += amp;
        amp *= 0.5;
        const double rx = 0.8 * x - 0.6 * y, ry = 0.6 * x + 0.8 * y; // turn each octave
        x = rx * 2.03 + 17.1;
        y = ry * 2.03 - 9.7;
    }
    return sum / norm;
}

namespace {
double Ridged(double x, double y, int octaves, uint32_t seed) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        const double n = 1 - std::fabs(2 * ValueNoise(x, y, seed + uint32_t(o) * 131u) - 1);
        sum += amp * n * n;
        norm += amp;
        amp *= 0.5;
        const double rx = 0.8 * x + 0.6 * y, ry = -0.6 * x + 0.8 * y;
        x = rx * 2.07 + 5.3;
        y = ry * 2.07 + 11.9;
    }
    return sum / norm;
}
} // namespace

Terrain Terrain::Synthetic() {
    Terrain t;
    t.synthetic = true;
    t.sourceName = "synthetic";
    t.width = 1800;
    t.height = 1200;
    t.lon0 = 7.0;
    t.lat0 = 46.0 + 40.0 / 60;
    t.lonStep = 1.5 / 3600;
    t.latStep = 1.0 / 3600;
    t.metresPerPixel = 30.9;
    return t;
}

Elevation Terrain::synth(double x, double y) const {
    const double u = x / 1800, v = y / 1200;
    // Mountains rise towards the north-east; a sea fills the south-west corner.
    const double broad = Fbm(x / 900, y / 900, 3, 5);
    const double mountain = SmoothStep(0.25, 0.95, 0.75 * (1 - v) + 0.55 * u + 0.5 * (broad - 0.5));
    const double hills = Fbm(x / 260, y / 260, 8, 11);
    const double ridges = Ridged(x / 220, y / 220, 7, 23);
    double h = 60 + 700 * hills + 2600 * mountain * ridges;
    // A river valley crossing from the north-east to the south-west.
    const double valleyY = 150 + 0.55 * x + 50 * std::sin(x / 140.0);
    const double dv = std::fabs(y - valleyY) / 90;
    h *= 0.35 + 0.65 * SmoothStep(0.0, 1.0, dv);
    // Coast.
    const double coast = u * 0.9 + (1 - v) * 1.1 + 0.35 * (Fbm(x / 160, y / 160, 6, 7) - 0.5);
    const double land = SmoothStep(0.42, 0.80, coast);
    h *= land;
    Elevation e;
    if (coast < 0.42 || h < 1) {
        e.water = true;
        e.height = 0;
        return e;
    }
    // A mountain lake.
    const double lx = x - 1160, ly = y - 470;
    const double r = 65 + 40 * (Fbm(x / 50, y / 50, 3, 41) - 0.5);
    if (lx * lx + ly * ly < r * r) {
        e.water = true;
        e.height = 0;
        return e;
    }
    e.height = std::max(1.0, h);
    return e;
}

Elevation Terrain::at(double x, double y) const {
    if (synthetic) return synth(x, y);
    Elevation e;
    if (x < -0.5 || y < -0.5 || x > width - 0.5 || y > height - 0.5) {
        e.noData = true;
        return e;
    }
    const double cx = std::clamp(x, 0.0, double(width - 1)),
                 cy = std::clamp(y, 0.0, double(height - 1));
    const int x0 = std::min(int(cx), width - 1), y0 = std::min(int(cy), height - 1);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const double tx = cx - x0, ty = cy - y0;
    const float a = cells_[size_t(y0) * width + x0], b = cells_[size_t(y0) * width + x1];
    const float c = cells_[size_t(y1) * width + x0], d = cells_[size_t(y1) * width + x1];
    double h;
    if (tx == 0 && ty == 0) {
        h = a;
    } else {
        if (std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d)) {
            e.noData = true;
            return e;
        }
        h = (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
    }
    if (std::isnan(h)) {
        e.noData = true;
        return e;
    }
    e.height = h;
    if (waterLevel_ && h <= *waterLevel_) e.water = true;
    return e;
}

namespace {

// Owns a GDAL dataset handle.
struct Dataset {
    GDALDatasetH h = nullptr;
    Dataset() = default;
    explicit Dataset(GDALDatasetH d) : h(d) {}
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;
    Dataset& operator=(Dataset&& o) noexcept {
        std::swap(h, o.h);
        return *this;
    }
    ~Dataset() {
        if (h) GDALClose(h);
    }
};

// Warps a raster in a projected coordinate system to geographic WGS 84 with GDAL's warper, in
// memory. Cells the source has no value for (its no-data, or outside its footprint) become NaN,
// so they stay no-data.
GDALDatasetH WarpToGeographic(GDALDatasetH src) {
    const char* args[] = {"-t_srs",   "EPSG:4326",  "-of", "MEM", "-ot",           "Float32", "-r",
                          "bilinear", "-dstnodata", "nan", "-wo", "NUM_THREADS=1", nullptr};
    GDALWarpAppOptions* o = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
    if (!o) return nullptr;
    int usageError = 0;
    GDALDatasetH out = GDALWarp("", nullptr, 1, &src, o, &usageError);
    GDALWarpAppOptionsFree(o);
    return usageError ? nullptr : out;
}

// Cells [cx0, cx1) x [cy0, cy1) of the band seen `factor` times coarser into `out` (row
// stride `stride`): each cell the average of the factor x factor raster cells it covers
// (no-data left out), the last column and row the part of it the raster still has. The full
// cells and the partial edge ones are read apart so that every cell covers exactly its own
// raster cells.
bool ReadCells(GDALRasterBandH band, int width, int height, int factor, int cx0, int cy0, int cx1,
               int cy1, float* out, size_t stride) {
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = factor > 1 ? GRIORA_Average : GRIORA_NearestNeighbour;
    const int fullX = width / factor, fullY = height / factor;
    const int xs[3] = {cx0, std::clamp(fullX, cx0, cx1), cx1};
    const int ys[3] = {cy0, std::clamp(fullY, cy0, cy1), cy1};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            const int x0 = xs[b], x1 = xs[b + 1], y0 = ys[a], y1 = ys[a + 1];
            if (x0 >= x1 || y0 >= y1) continue;
            const int rx0 = x0 * factor, ry0 = y0 * factor;
            const int rx1 = std::min(x1 * factor, width), ry1 = std::min(y1 * factor, height);
            float* at = out + size_t(y0 - cy0) * stride + size_t(x0 - cx0);
            if (GDALRasterIOEx(band, GF_Read, rx0, ry0, rx1 - rx0, ry1 - ry0, at, x1 - x0, y1 - y0,
                               GDT_Float32, sizeof(float), GSpacing(stride * sizeof(float)),
                               &extra) != CE_None)
                return false;
        }
    return true;
}

} // namespace

std::optional<Terrain> Terrain::FromRaster(const std::string& path, int maxSize,
                                           std::optional<double> waterLevel, std::string& error) {
    GDALAllRegister();
    GDALSetCacheMax64(kRasterCacheBytes); // see RasterWindows::open
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
    struct Pop {
        ~Pop() { CPLPopErrorHandler(); }
    } pop;
    auto fail = [&](const std::string& what) {
        error = "cannot use elevation raster '" + path + "': " + what;
        return std::nullopt;
    };
    Dataset source(GDALOpen(path.c_str(), GA_ReadOnly));
    if (!source.h) {
        const std::string msg = CPLGetLastErrorMsg();
        return fail(msg.empty() ? "not a raster format GDAL can read" : msg);
    }
    if (GDALGetRasterCount(source.h) < 1) return fail("it holds no raster band");
    double gt[6];
    if (GDALGetGeoTransform(source.h, gt) != CE_None)
        return fail("it has no geographic position (no geotransform)");
    if (gt[2] != 0 || gt[4] != 0) return fail("rotated rasters are not supported");

    // A projected grid does not run along meridians and parallels: warp it to latitude and
    // longitude first, so that every cell lands where it belongs.
    Dataset warped;
    GDALDatasetH ds = source.h;
    bool projected = false;
    if (const char* wkt = GDALGetProjectionRef(source.h); wkt && *wkt) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(wkt);
        if (!srs) return fail("its coordinate system cannot be read");
        projected = !OSRIsGeographic(srs);
        OSRDestroySpatialReference(srs);
    }
    if (projected) {
        warped = Dataset(WarpToGeographic(source.h));
        if (!warped.h)
            return fail(std::string("it cannot be turned into latitude and longitude: ") +
                        CPLGetLastErrorMsg());
        ds = warped.h;
        if (GDALGetGeoTransform(ds, gt) != CE_None || gt[2] != 0 || gt[4] != 0)
            return fail("its warped form has no usable geotransform");
    }
    const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    if (w < 2 || h < 2) return fail("the raster is smaller than 2 x 2 cells");

    // A raster larger than maxSize is reduced by GDAL, averaging the cells each kept cell covers
    // (no-data cells left out), so narrow ridges and single peaks keep their height roughly.
    int step = 1;
    while ((std::max(w, h) + step - 1) / step > maxSize && step < 1000)
        step *= 10;
    Terrain t;
    t.fineFactor = step;
    t.sourceName = path.substr(path.find_last_of('/') + 1);
    t.width = std::max(2, (w + step - 1) / step);
    t.height = std::max(2, (h + step - 1) / step);
    t.waterLevel_ = waterLevel;
    // Each main-layer cell covers `step` x `step` raster cells (the last ones what is left).
    const double cellX = gt[1] * step, cellY = gt[5] * step;

    // Centres of the first and last cells.
    const double x0 = gt[0] + 0.5 * cellX, y0 = gt[3] + 0.5 * cellY;
    const double x1 = gt[0] + (t.width - 0.5) * cellX, y1 = gt[3] + (t.height - 0.5) * cellY;
    if (std::fabs(x0) > 360 || std::fabs(x1) > 360 || std::fabs(y0) > 90 || std::fabs(y1) > 90)
        return fail("it has no coordinate system and its bounds are not latitude/longitude");
    t.metresPerPixel = std::fabs(cellY) * 111320.0;
    t.lon0 = x0;
    t.lat0 = y0;
    t.lonStep = (x1 - x0) / (t.width - 1);
    t.latStep = (y0 - y1) / (t.height - 1);
    if (t.lonStep <= 0 || t.latStep <= 0)
        return fail("it must run west to east and north to south");

    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    std::vector<float> cells(size_t(t.width) * t.height, NAN);
    if (!ReadCells(band, w, h, step, 0, 0, (w + step - 1) / step, (h + step - 1) / step,
                   cells.data(), size_t(t.width)))
        return fail(std::string("reading failed: ") + CPLGetLastErrorMsg());
    t.cells_.assign(cells.size(), NAN);
    bool any = false;
    for (size_t i = 0; i < cells.size(); ++i) {
        const double v = cells[i];
        if (std::isnan(v) || (hasNoData && (v == noData || float(v) == float(noData)))) continue;
        t.cells_[i] = float(std::clamp(v, -32000.0, 32000.0));
        any = true;
    }
    if (!any) return fail("it holds no elevation values (every cell is no-data)");
    return t;
}

RasterWindows::~RasterWindows() {
    if (warped_) GDALClose(GDALDatasetH(warped_));
    if (source_) GDALClose(GDALDatasetH(source_));
}

bool RasterWindows::open(const std::string& path, std::string& error) {
    GDALAllRegister();
    GDALSetCacheMax64(kRasterCacheBytes);
    source_ = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!source_) {
        error = "cannot open elevation raster '" + path + "' again";
        return false;
    }
    GDALDatasetH ds = GDALDatasetH(source_);
    if (const char* wkt = GDALGetProjectionRef(ds); wkt && *wkt) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(wkt);
        const bool projected = srs && !OSRIsGeographic(srs);
        if (srs) OSRDestroySpatialReference(srs);
        if (projected) {
            warped_ = WarpToGeographic(ds);
            if (!warped_) {
                error = "cannot warp elevation raster '" + path + "' again";
                return false;
            }
            ds = GDALDatasetH(warped_);
        }
    }
    band_ = GDALGetRasterBand(ds, 1);
    width_ = GDALGetRasterXSize(ds);
    height_ = GDALGetRasterYSize(ds);
    int has = 0;
    noData_ = GDALGetRasterNoDataValue(GDALRasterBandH(band_), &has);
    hasNoData_ = has != 0;
    return band_ != nullptr;
}

bool RasterWindows::read(int factor, int x0, int y0, int w, int h, std::vector<float>& out) {
    out.assign(size_t(w) * size_t(h), NAN);
    const int cellsX = (width_ + factor - 1) / factor, cellsY = (height_ + factor - 1) / factor;
    const int cx0 = std::max(x0, 0), cy0 = std::max(y0, 0);
    const int cx1 = std::min(x0 + w, cellsX), cy1 = std::min(y0 + h, cellsY);
    if (cx0 >= cx1 || cy0 >= cy1) return true;
    const int bw = cx1 - cx0, bh = cy1 - cy0;
    std::vector<float> buffer(size_t(bw) * size_t(bh));
    if (!ReadCells(GDALRasterBandH(band_), width_, height_, factor, cx0, cy0, cx1, cy1,
                   buffer.data(), size_t(bw)))
        return false;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const float v = buffer[size_t(y) * bw + x];
            if (std::isnan(v) || (hasNoData_ && v == float(noData_))) continue;
            out[size_t(cy0 - y0 + y) * w + size_t(cx0 - x0 + x)] =
                float(std::clamp(double(v), -32000.0, 32000.0));
        }
    return true;
}

bool RasterWindows::range(double& lowest, double& highest) {
    double minmax[2] = {NAN, NAN};
    CPLErrorReset();
    GDALComputeRasterMinMax(GDALRasterBandH(band_), FALSE, minmax);
    lowest = std::clamp(minmax[0], -32000.0, 32000.0);
    highest = std::clamp(minmax[1], -32000.0, 32000.0);
    return CPLGetLastErrorType() < CE_Failure && std::isfinite(lowest) && std::isfinite(highest);
}

} // namespace kv::libmake
