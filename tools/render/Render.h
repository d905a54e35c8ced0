// A map view rendered without a display by the map window's own parts: its loader reads the
// selected map and the tiles of the requested view, its renderer paints them onto the picture
// as it paints the window's back buffer. Nothing here draws.
#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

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

// Renders the selected map (ToolSession::selectMap). 0 and the picture, or -1 with `error`.
int RenderSelectedMap(const RenderRequest& request, QImage& picture, QString& error);

// Writes the picture as an 8-bit RGB PNG: uncompressed (fast; a 1920 x 1080 view takes about
// 6 MB), or with `compress` as small as libpng's adaptive filters and zlib's default level make
// it (several times slower). False when the file cannot be written.
bool SavePng(const QImage& picture, QIODevice& out, bool compress = false);
bool SavePng(const QImage& picture, const QString& file, bool compress = false);

} // namespace kv
