// Elevation for the terrain map: a deterministic synthetic landscape, or a raster read through
// GDAL. Coordinates are pixels of the main data layer (layer 1): cell (x, y) is the sample at
// integer coordinates; fractional coordinates interpolate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::libmake {

// Deterministic value noise in [0, 1] (integer hashing, no global state).
double ValueNoise(double x, double y, uint32_t seed);
double Fbm(double x, double y, int octaves, uint32_t seed);

struct Elevation {
    double height = 0; // metres
    bool water = false;
    bool noData = false;
};

class Terrain {
public:
    // Synthetic "Kestrel Valley": 1800 x 1200 pixels of 1.5" x 1" from 46 40'N 7 00'E.
    static Terrain Synthetic();
    // Any raster GDAL reads. A raster in a projected coordinate system is warped to geographic
    // WGS 84 first (no-data stays no-data). A largest side above maxSize is reduced by GDAL's
    // averaging resampling by the smallest power of ten (`fineFactor`) that brings it within
    // maxSize cells, so the layers below the main one, ten times finer each, reach the
    // raster's own cells (RasterWindows reads them).
    // Cells at or below waterLevel (when given) are water. On failure returns nullopt and sets
    // error to a message that names the file and what is wrong.
    static std::optional<Terrain> FromRaster(const std::string& path, int maxSize,
                                             std::optional<double> waterLevel, std::string& error);

    int width = 0, height = 0;
    // Geographic position of cell (0, 0) and the step per cell, in degrees (latStep > 0 means
    // latitude decreases downwards).
    double lon0 = 0, lat0 = 0, lonStep = 0, latStep = 0;
    double metresPerPixel = 30;
    bool synthetic = false;
    std::string sourceName; // file name of the raster, or "synthetic"
    // Raster cells per main-layer cell along each axis: 1, 10, 100 or 1000.
    int fineFactor = 1;
    std::optional<double> waterLevel() const { return waterLevel_; }

    Elevation at(double x, double y) const;

private:
    std::vector<float> cells_; // raster form: NaN = no data
    std::optional<double> waterLevel_;
    Elevation synth(double x, double y) const;
};

// The raster's own cells read a window at a time through GDAL, for the layers finer than the
// main one: memory holds one window, whatever the raster's size (GDAL's block cache aside).
class RasterWindows {
public:
    RasterWindows() = default;
    ~RasterWindows();
    RasterWindows(const RasterWindows&) = delete;
    RasterWindows& operator=(const RasterWindows&) = delete;

    // Opens the raster as Terrain::FromRaster does (a projected one warped to WGS 84).
    bool open(const std::string& path, std::string& error);
    int width() const { return width_; }
    int height() const { return height_; }
    // Cells [x0, x0 + w) x [y0, y0 + h) of the raster seen `factor` times coarser (each cell
    // the average of factor x factor raster cells, no-data left out): heights, NaN for no-data
    // and outside the raster. False when GDAL fails to read.
    bool read(int factor, int x0, int y0, int w, int h, std::vector<float>& out);
    // The lowest and highest cells of the raster (every cell read once); false when it has none.
    bool range(double& lowest, double& highest);

private:
    void* source_ = nullptr; // GDALDatasetH
    void* warped_ = nullptr;
    void* band_ = nullptr; // GDALRasterBandH
    int width_ = 0, height_ = 0;
    bool hasNoData_ = false;
    double noData_ = 0;
};

} // namespace kv::libmake
