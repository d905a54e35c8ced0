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
    // averaging resampling to at most maxSize cells.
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

    Elevation at(double x, double y) const;

private:
    std::vector<float> cells_; // raster form: NaN = no data
    std::optional<double> waterLevel_;
    Elevation synth(double x, double y) const;
};

} // namespace kv::libmake
