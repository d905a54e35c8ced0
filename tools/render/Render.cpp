#include "Render.h"

#include "Probe.h"

#include "db/Libraries.h"
#include "mapview/MapLoader.h"
#include "mapview/MapRenderer.h"
#include "platform/AppGlobals.h"

#include <QFile>
#include <algorithm>
#include <csetjmp>
#include <png.h>
#include <zlib.h>

namespace kv {

int RenderSelectedMap(const RenderRequest& q, QImage& picture, QString& error) {
    if (q.size.width() < 16 || q.size.height() < 16 || q.size.width() > 20000 ||
        q.size.height() > 20000) {
        error = Tx("the size must be 16 to 20000 pixels each way",
                   "尺寸的宽和高必须在 16 到 20000 像素之间");
        return -1;
    }
    // The map window's own loader and renderer, without the widget: configured from the
    // selected map, opened (symbols, header row), loaded for the view and painted as the
    // window paints its back buffer.
    const SelectedMapEntry& sel = SelectedMap();
    MapLoader loader;
    loader.configure(sel, false);
    const MapData& d = loader.data();
    if (!d.HasPictures) {
        error = Tx("map \"%1\" has no pictures", "地图 \"%1\" 没有图像").arg(d.KeyText[2]);
        return -1;
    }
    loader.open();

    Viewport view;
    view.VisibleRows = (q.size.height() - kRuler) / kTileSide + 1;
    view.VisibleColumns = (q.size.width() - kRuler) / kTileSide + 1;
    GoToTarget target{0, 1, 1};
    long long X = -1, Y = -1;
    if (q.centred) {
        const GeoReference& ref = d.Geo;
        if (!ref.kind || !ref.hasLayer || PositionToLayerPixel(ref, q.lat, q.lon, X, Y) < 0) {
            error = Tx("map \"%1\" has no latitude/longitude", "地图 \"%1\" 没有经纬度")
                        .arg(d.KeyText[2]);
            return -1;
        }
        if (X < 0 || Y < 0) {
            error =
                Tx("%1, %2 lies outside the map's reference", "%1, %2 在地图的经纬度参照范围之外")
                    .arg(q.lat)
                    .arg(q.lon);
            return -1;
        }
        // The view moves by whole tiles: the tile holding the point as near the middle as the
        // grid allows.
        const long long left = X - (q.size.width() - kRuler) / 2;
        const long long top = Y - (q.size.height() - kRuler) / 2;
        target.layer = int(ref.v(1, 0));
        target.column =
            left < 0 ? 1 : int(std::min<long long>(left / kTileSide + 1, kMaxTileIndex));
        target.row = top < 0 ? 1 : int(std::min<long long>(top / kTileSide + 1, kMaxTileIndex));
    } else if (q.layer >= 0) {
        target = GoToTarget{q.layer, q.row, q.column};
    }
    const ViewStep step = GoTo(view, target);
    if (!step.reload) {
        error = Tx("layer 0-4, row and column from 1", "层须为 0-4, 行和列从 1 起");
        return -1;
    }
    view = step.view;
    loader.purge(view, FullReload);
    loader.load(view, FullReload);

    if (q.centred && d.Tiles.find(view.Layer, int(Y / kTileSide) + 1, int(X / kTileSide) + 1) < 0) {
        error = Tx("%1, %2 lies outside the map's tiles", "%1, %2 在地图图块之外")
                    .arg(q.lat)
                    .arg(q.lon);
        return -1;
    }
    if (d.Tiles.count() == 0) {
        error = Tx("layer %1 of map \"%2\" has no tiles from row %3, column %4",
                   "地图 \"%2\" 的第 %1 层从第 %3 行第 %4 列起没有图块")
                    .arg(view.Layer)
                    .arg(d.KeyText[2])
                    .arg(view.firstRow())
                    .arg(view.firstColumn());
        return -1;
    }
    AreaNameOptions names;
    names.Display = q.names ? 1 : 0;
    MapLook look;
    look.map = true;
    look.items = q.items;
    look.grid = sel.Fields[9] == QLatin1String("Y"); // the map's third option: grid lines
    look.chinese = G().LanguageFlag == 1;
    look.areaNames = &names;
    picture = QImage(q.size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    RenderMap(picture, view, d, look, true);
    return 0;
}

namespace {

void WriteToDevice(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (out->write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        png_error(png, "write failed");
}

void FlushDevice(png_structp) {}

} // namespace

bool SavePng(const QImage& picture, QIODevice& out, bool compress) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, WriteToDevice, FlushDevice);
    png_set_IHDR(png, info, png_uint_32(rgb.width()), png_uint_32(rgb.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (compress) {
        // libpng's adaptive row filters and zlib's default level: the smallest file.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
        png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    } else {
        // Stored deflate blocks: writing costs about as much as copying the picture.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, Z_NO_COMPRESSION);
    }
    png_write_info(png, info);
    for (int y = 0; y < rgb.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool SavePng(const QImage& picture, const QString& file, bool compress) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (!SavePng(picture, out, compress)) {
        out.close();
        out.remove();
        return false;
    }
    return out.flush();
}

} // namespace kv
