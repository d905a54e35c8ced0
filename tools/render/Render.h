// A map view rendered without a display by the map window's own parts: its loader reads the
// selected map and the tiles of the requested view, its renderer paints them onto the picture
// as it paints the window's back buffer. Nothing here draws.
#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

namespace kv {

struct RenderRequest {
    QSize size{1920, 1080}; // the window's back buffer (tile area and rulers)
    int layer = -1;         // -1: where the window opens (layer 0, row 1, column 1)
    int row = 1, column = 1;
    bool centred = false; // true: centre the view on lat/lon, on the geo-referenced layer
    double lat = 0, lon = 0;
    bool names = true; // area names
    bool items = true; // items and lines
};

// Where a rendered picture lies on its layer, and its geo-reference when it has one.
struct RenderedView {
    int layer = 0;
    long long left = 0, top = 0; // layer pixel at the tile area's corner (kRuler, kRuler)
    // The view is on the map's geo-referenced layer and that reference is a linear one: the
    // picture without its rulers has GDAL's geotransform `transform` in WGS 84 degrees, the
    // inverse of korvane-probe's latitude/longitude to pixel step. Otherwise `noGeo` says why.
    bool geo = false;
    double transform[6] = {};
    QString noGeo;
};

// Renders the selected map (ToolSession::selectMap). 0 and the picture, or -1 with `error`.
// `rendered` gets where the view lies.
int RenderSelectedMap(const RenderRequest& request, QImage& picture, QString& error,
                      RenderedView* rendered = nullptr);

// The whole of layer `request.layer` (from row 1, column 1 to the last tile of row 1 and of
// column 1) written to a TIFF file, without rulers, a block of `blockTiles` x `blockTiles` tiles
// at a time: memory holds one block's picture and tiles, whatever the layer's size. With a
// geo-referenced layer the file is a GeoTIFF (see SaveTiff). `progress` is told (blocks done,
// blocks) after each block. 0, or -1 with `error`.
int RenderWholeLayer(const RenderRequest& request, const QString& file, QString& error,
                     RenderedView* rendered = nullptr, int blockTiles = 16,
                     const std::function<void(int, int)>& progress = {});

// Writes the picture as an 8-bit RGB TIFF through GDAL. With a geo-referenced view the rulers
// are left out and the file is a GeoTIFF in WGS 84 (EPSG:4326) whose cell for a latitude and
// longitude is the pixel korvane-probe reads there; without one the whole picture is written,
// without geo-reference. False with `error` when the file cannot be written.
bool SaveTiff(const QImage& picture, const QString& file, const RenderedView& view, QString& error);

// Writes the picture as an 8-bit RGB PNG: uncompressed (fast; a 1920 x 1080 view takes about
// 6 MB), or with `compress` as small as libpng's adaptive filters and zlib's default level make
// it (several times slower). False when the file cannot be written.
bool SavePng(const QImage& picture, QIODevice& out, bool compress = false);
bool SavePng(const QImage& picture, const QString& file, bool compress = false);

} // namespace kv
