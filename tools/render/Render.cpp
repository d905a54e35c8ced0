/*
 * Paints a map's view or a whole layer as the map window paints it, and saves pictures as PNG or
 * GeoTIFF. ViewPainter drives the window's loader and renderer: open configures it from the stored
 * map, then load positions a viewport on a tile and loads that view's tiles, and paint draws it.
 * RenderSelectedMap paints one view at a row and column, or centred on a latitude/longitude.
 * RenderWholeLayer measures the layer by probing tiles with LastIndex, then paints block after
 * block into a tiled TIFF. Describe gives each view's layer-pixel origin and, on the
 * geo-referenced layer, the GDAL geotransform that TiffFile stores with WGS84.
 */
#include "Render.h"

#include "Probe.h"

#include "db/Libraries.h"
#include "mapview/MapLoader.h"
#include "mapview/MapRenderer.h"
#include "platform/AppGlobals.h"

#include <QFile>
#include <algorithm>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <csetjmp>
#include <gdal.h>
#include <limits>
#include <ogr_srs_api.h>
#include <png.h>
#include <zlib.h>

namespace kv {

namespace {

// The map window's own loader and renderer, without the widget: configured from the selected
// map and opened (symbols, header row) once, then loaded for each view and painted as the window
// paints its back buffer.
class ViewPainter {
public:
    // Must run before data, load, paint or hasTile. A map without pictures is rejected before the
    // loader is opened.
    int open(QString& error) {
        definition_ = StoredMapDefinition();
        loader_.configure(definition_);
        if (!data().HasPictures) {
            error = Tx("map \"%1\" has no pictures", "地图 \"%1\" 没有图像").arg(data().MapName);
            return -1;
        }
        loader_.open();
        return 0;
    }
    const MapData& data() const { return loader_.data(); }

    // Loads the view of `size` showing `target` first; false when the target is no view.
    bool load(GoToTarget target, QSize size, Viewport& view) {
        view = Viewport{};
        // Counts the tiles that fit after the ruler, plus one for a partly visible tile. A height
        // of kRuler + 2*kTileSide gives 3 rows.
        view.VisibleRows = (size.height() - kRuler) / kTileSide + 1;
        view.VisibleColumns = (size.width() - kRuler) / kTileSide + 1;
        const ViewStep step = GoTo(view, target);
        // GoTo refuses targets it cannot show; the caller reports that as a bad layer, row or
        // column.
        if (!step.reload) return false;
        view = step.view;
        // The old view's tiles are purged before the new ones are loaded, so the loaded tile list
        // describes this view.
        loader_.purge(view, FullReload);
        loader_.load(view, FullReload);
        return true;
    }

    // Each call makes a new white RGB32 picture of the request's size. Area names follow q.names,
    // and Chinese texts are used when the language flag is 1.
    void paint(const Viewport& view, const RenderRequest& q, QImage& picture) const {
        AreaNameOptions names;
        names.Display = q.names ? 1 : 0;
        MapLook look;
        look.map = true;
        look.items = q.items;
        look.grid = definition_.options.gridLines();
        look.chinese = G().LanguageFlag == 1;
        look.areaNames = &names;
        picture = QImage(q.size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        RenderMap(picture, view, data(), look, true);
    }

    // Loads the smallest view, one pixel past the ruler each way, at the tile and looks the tile
    // up there. It is also false when GoTo refuses the index.
    bool hasTile(int layer, int row, int column) {
        Viewport view;
        if (!load(GoToTarget{layer, row, column}, QSize(kRuler + 1, kRuler + 1), view))
            return false;
        return data().Tiles.find(layer, row, column) >= 0;
    }

private:
    MapDefinition definition_;
    MapLoader loader_;
};

// left and top are the layer pixel of the first tile's top-left corner; first column 3 gives left
// = 2*kTileSide. geo is set only when the reference has a layer, the view is on that layer
// (ref.v(1, 0)) and LayerGeoTransform succeeds; otherwise noGeo says why.
void Describe(const MapData& d, const Viewport& view, RenderedView& out) {
    out = RenderedView{};
    out.layer = view.Layer;
    out.left = (long long)(view.firstColumn() - 1) * kTileSide;
    out.top = (long long)(view.firstRow() - 1) * kTileSide;
    const GeoReference& ref = d.Geo;
    if (!ref.kind || !ref.hasLayer)
        out.noGeo =
            Tx("map \"%1\" has no latitude/longitude", "地图 \"%1\" 没有经纬度").arg(d.MapName);
    else if (ref.v(1, 0) != view.Layer)
        out.noGeo = Tx("layer %1 is not the map's geo-referenced layer (%2)",
                       "第 %1 层不是地图有经纬度的层 (%2)")
                        .arg(view.Layer)
                        .arg(ref.v(1, 0));
    else if (!LayerGeoTransform(ref, out.left, out.top, out.transform))
        out.noGeo = Tx("the map's latitude/longitude reference is not a linear one",
                       "地图的经纬度参照不是线性的");
    else
        out.geo = true;
}

// The last index from 1 for which `has` holds, `has(1)` given: doubling, then halving.
int LastIndex(const std::function<bool(int)>& has) {
    // It relies on has holding from 1 up to some index and not after. If has(1..5) holds: bad goes
    // 2, 4, 8 and good becomes 4. Halving then tries 6 (fails) and 5 (holds), so the result is 5.
    // bad never exceeds kMaxTileIndex + 1, and that index is never tested.
    int good = 1, bad = 2;
    while (bad <= kMaxTileIndex && has(bad)) {
        good = bad;
        bad = std::min(bad * 2, kMaxTileIndex + 1);
    }
    while (bad - good > 1) {
        const int mid = good + (bad - good) / 2;
        (has(mid) ? good : bad) = mid;
    }
    return good;
}

// An RGB TIFF written through GDAL piece by piece.
class TiffFile {
public:
    ~TiffFile() {
        if (ds_) GDALClose(ds_);
    }
    bool open(const QString& file, int width, int height, const RenderedView& view, bool tiled,
              QString& error) {
        GDALAllRegister();
        GDALDriverH driver = GDALGetDriverByName("GTiff");
        char** options = nullptr;
        options = CSLSetNameValue(options, "PHOTOMETRIC", "RGB");
        // IF_SAFER lets GDAL switch to BigTIFF when the file may pass the classic TIFF size limit.
        // Tiling and deflate are asked for only by RenderWholeLayer.
        options = CSLSetNameValue(options, "BIGTIFF", "IF_SAFER");
        if (tiled) {
            options = CSLSetNameValue(options, "TILED", "YES");
            options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
        }
        // Clears earlier CPL errors, so failed reports a message from this creation only.
        CPLErrorReset();
        ds_ = driver ? GDALCreate(driver, file.toUtf8().constData(), width, height, 3, GDT_Byte,
                                  options)
                     : nullptr;
        CSLDestroy(options);
        if (!ds_) return failed(error, file);
        if (view.geo) {
            double t[6];
            std::copy(view.transform, view.transform + 6, t);
            OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
            OSRSetWellKnownGeogCS(srs, "WGS84");
            char* wkt = nullptr;
            OSRExportToWkt(srs, &wkt);
            const bool ok =
                GDALSetGeoTransform(ds_, t) == CE_None && GDALSetProjection(ds_, wkt) == CE_None;
            CPLFree(wkt);
            OSRDestroySpatialReference(srs);
            if (!ok) return failed(error, file);
        }
        file_ = file;
        return true;
    }
    // Writes an RGB888 picture with its top left at (x, y).
    bool write(const QImage& rgb, int x, int y, QString& error) {
        // The picture is written pixel-interleaved: 3 bytes between pixels, bytesPerLine between
        // rows (Qt may pad rows) and 1 byte between bands. The null band map means bands 1 to 3.
        const CPLErr e = GDALDatasetRasterIO(
            ds_, GF_Write, x, y, rgb.width(), rgb.height(), const_cast<uchar*>(rgb.constBits()),
            rgb.width(), rgb.height(), GDT_Byte, 3, nullptr, 3, int(rgb.bytesPerLine()), 1);
        return e == CE_None || failed(error, file_);
    }
    bool close(QString& error) {
        // Success is judged from the CPL error type after closing, which is why the error state is
        // cleared first.
        CPLErrorReset();
        GDALClose(ds_);
        ds_ = nullptr;
        return CPLGetLastErrorType() < CE_Failure || failed(error, file_);
    }

private:
    // Always returns false, so a caller can `return failed(...)`. GDAL's message is appended only
    // when the last error is a failure.
    bool failed(QString& error, const QString& file) {
        error = Tx("cannot write %1", "无法写入 %1").arg(file);
        if (CPLGetLastErrorType() >= CE_Failure)
            error += QLatin1String(": ") + QString::fromUtf8(CPLGetLastErrorMsg());
        return false;
    }
    GDALDatasetH ds_ = nullptr;
    QString file_;
};

} // namespace

int RenderSelectedMap(const RenderRequest& q, QImage& picture, QString& error,
                      RenderedView* rendered) {
    if (q.size.width() < 16 || q.size.height() < 16 || q.size.width() > 20000 ||
        q.size.height() > 20000) {
        error = Tx("the size must be 16 to 20000 pixels each way",
                   "尺寸的宽和高必须在 16 到 20000 像素之间");
        return -1;
    }
    ViewPainter painter;
    if (painter.open(error) < 0) return -1;
    const MapData& d = painter.data();
    // With no centre and no layer given, the view starts at layer 0, row 1, column 1.
    GoToTarget target{0, 1, 1};
    long long X = -1, Y = -1;
    if (q.centred) {
        const GeoReference& ref = d.Geo;
        // A failing PositionToLayerPixel is reported like a map without latitude/longitude.
        if (!ref.kind || !ref.hasLayer || PositionToLayerPixel(ref, q.lat, q.lon, X, Y) < 0) {
            error =
                Tx("map \"%1\" has no latitude/longitude", "地图 \"%1\" 没有经纬度").arg(d.MapName);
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
    Viewport view;
    if (!painter.load(target, q.size, view)) {
        error = Tx("layer 0-4, row and column from 1", "层须为 0-4, 行和列从 1 起");
        return -1;
    }
    // The view may exist even where the point's own tile does not. Row Y/kTileSide + 1 and column
    // X/kTileSide + 1 must be among the loaded tiles.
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
                    .arg(d.MapName)
                    .arg(view.firstRow())
                    .arg(view.firstColumn());
        return -1;
    }
    painter.paint(view, q, picture);
    if (rendered) Describe(d, view, *rendered);
    return 0;
}

int RenderWholeLayer(const RenderRequest& q, const QString& file, QString& error,
                     RenderedView* rendered, int blockTiles,
                     const std::function<void(int, int)>& progress) {
    ViewPainter painter;
    if (painter.open(error) < 0) return -1;
    const MapData& d = painter.data();
    // A negative layer in the request means layer 0.
    const int layer = std::max(q.layer, 0);
    if (layer >= kLayers || !painter.hasTile(layer, 1, 1)) {
        error = Tx("layer %1 of map \"%2\" has no tile at row 1, column 1",
                   "地图 \"%2\" 的第 %1 层在第 1 行第 1 列没有图块")
                    .arg(layer)
                    .arg(d.MapName);
        return -1;
    }
    // Rows are counted down column 1 and columns along row 1, so the layer is measured as a
    // rectangle from its first tile.
    const int rows = LastIndex([&](int r) { return painter.hasTile(layer, r, 1); });
    const int columns = LastIndex([&](int c) { return painter.hasTile(layer, 1, c); });
    const long long width = (long long)columns * kTileSide, height = (long long)rows * kTileSide;
    // GDAL and QImage take int sizes, so a wider or taller layer is refused before any painting.
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()) {
        error = Tx("layer %1 is too large for one picture", "第 %1 层太大, 无法写成一幅图像")
                    .arg(layer);
        return -1;
    }
    blockTiles = std::max(blockTiles, 1);
    // Rounds up: 10 rows in blocks of 4 give 3 block rows.
    const int blockRows = (rows + blockTiles - 1) / blockTiles;
    const int blockColumns = (columns + blockTiles - 1) / blockTiles;
    RenderedView where;
    Viewport first;
    // Described from a view at row 1, column 1, so the geotransform anchors TIFF pixel (0, 0) at
    // that view's first tile.
    painter.load(GoToTarget{layer, 1, 1}, QSize(kRuler + 1, kRuler + 1), first);
    Describe(d, first, where);
    TiffFile tiff;
    if (!tiff.open(file, int(width), int(height), where, true, error)) return -1;
    RenderRequest block = q;
    // The block picture includes the ruler, which the copy below cuts off.
    block.size = QSize(kRuler + blockTiles * kTileSide, kRuler + blockTiles * kTileSide);
    int done = 0;
    for (int br = 0; br < blockRows; ++br)
        for (int bc = 0; bc < blockColumns; ++bc) {
            const int row = 1 + br * blockTiles, column = 1 + bc * blockTiles;
            Viewport view;
            painter.load(GoToTarget{layer, row, column}, block.size, view);
            QImage picture;
            painter.paint(view, block, picture);
            // The tiles of this block only (the last ones may reach past the layer).
            const int w = std::min(blockTiles, columns - column + 1) * kTileSide;
            const int h = std::min(blockTiles, rows - row + 1) * kTileSide;
            const QImage rgb =
                picture.copy(kRuler, kRuler, w, h).convertToFormat(QImage::Format_RGB888);
            if (!tiff.write(rgb, (column - 1) * kTileSide, (row - 1) * kTileSide, error)) return -1;
            // Called after each written block with the blocks done and the total.
            if (progress) progress(++done, blockRows * blockColumns);
        }
    if (!tiff.close(error)) return -1;
    // Set only after the TIFF has closed without error.
    if (rendered) *rendered = where;
    return 0;
}

bool SaveTiff(const QImage& picture, const QString& file, const RenderedView& view,
              QString& error) {
    QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // The geotransform refers to the first tile's corner, which lies kRuler pixels into the
    // picture; the ruler is removed so pixel (0, 0) matches it. Without geo the ruler is kept.
    if (view.geo) rgb = rgb.copy(kRuler, kRuler, rgb.width() - kRuler, rgb.height() - kRuler);
    TiffFile tiff;
    return tiff.open(file, rgb.width(), rgb.height(), view, false, error) &&
           tiff.write(rgb, 0, 0, error) && tiff.close(error);
}

namespace {

void WriteToDevice(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<QIODevice*>(png_get_io_ptr(png));
    // A short write calls png_error, which jumps back to SavePng's setjmp and makes it return
    // false.
    if (out->write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        png_error(png, "write failed");
}

// Flushing is left to the caller; the file overload flushes after writing.
void FlushDevice(png_structp) {}

} // namespace

bool SavePng(const QImage& picture, QIODevice& out, bool compress) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Every libpng error after this point jumps here, and the write structures are freed before
    // returning false.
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
    // A failed write removes the partly written file, so no broken PNG is left behind.
    if (!SavePng(picture, out, compress)) {
        out.close();
        out.remove();
        return false;
    }
    return out.flush();
}

} // namespace kv
