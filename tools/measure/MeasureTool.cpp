/*
 * Measures a path or a closed figure given as latitude/longitude points on a map. MeasureFigure
 * validates the points, places each one as a layer-pixel marker in a MarkerStore the way the
 * interactive measuring tools would, and asks the measuring routines for the length. For a closed
 * figure it also asks for the area and, where possible, the surface capacity. TileValues supplies
 * the layer's per-pixel values to the capacity computation; it loads tiles on demand and remembers
 * tile positions where the map has none. MeasureText and MeasureJson then render the resulting
 * MeasureReport as readable lines or as compact JSON.
 */
#include "MeasureTool.h"

#include "Probe.h"

#include "analysis/ColorCoding.h"
#include "analysis/Hsl.h"
#include "analysis/Values.h"
#include "platform/AppGlobals.h"
#include "platform/TileGeometry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>
#include <map>

namespace kv {

namespace {

// The values of the map's referenced layer, each tile loaded through the map's loader when a
// pixel of it is first asked for (and again when the loader's store let it go). A pixel where
// the map has no tile has no value.
class TileValues : public LayerValues {
public:
    // Holds a reference to the map, so the map must outlive this object.
    TileValues(MapTiles& map, int layer) : map_(map), layer_(layer) {}

    // Whether the map has a tile (picture or values) at layer pixel (X, Y).
    bool onMap(long long X, long long Y) const {
        // Tile rows and columns are 1-based: with tile side s, pixel X = s falls in column 2.
        // Calling this may load the tile.
        return X >= 0 && Y >= 0 && hold(int(Y / kTileSide) + 1, int(X / kTileSide) + 1);
    }

    Sample sample(long long X, long long Y, long long& value) const override {
        // Negative coordinates are rejected before dividing, because integer division truncates
        // toward zero and would put pixel -1 into the first tile.
        if (X < 0 || Y < 0) return NoData;
        const int row = int(Y / kTileSide) + 1, column = int(X / kTileSide) + 1;
        const int x = int(X % kTileSide), y = int(Y % kTileSide);
        if (!hold(row, column)) return NoData;
        const ColorCodingSet& coding = map_.coding();
        // A mask map yields its stored value directly; a nonzero status means the pixel has none.
        if (IsMaskMap(coding)) {
            const SampleResult s = SampleAt(map_.valueView(), row, column, x, y);
            if (s.status != 0) return NoData;
            value = s.value;
            return Value;
        }
        // An import map stores colours, so the pixel's hue and luminosity are looked up in the
        // map's import list to recover a value. A negative status means no value.
        if (IsImportMap(coding)) {
            Rgb c;
            if (!map_.pixel(layer_, row, column, x, y, c)) return NoData;
            const Hsl h = RgbToHsl(c.red, c.green, c.blue);
            const ImportResult r = ImportValueOf(coding, map_.importList(), h.hue, h.luminosity);
            if (r.status < 0) return NoData;
            value = r.value;
            return Value;
        }
        return NoData;
    }

    // Every tile can be loaded.
    void loaded(long long& X0, long long& Y0, long long& X1, long long& Y1) const override {
        X0 = Y0 = 0;
        X1 = Y1 = std::numeric_limits<long long>::max() / 4;
    }

private:
    // Looks only at what the map currently holds: a picture tile of this layer or a mask tile.
    bool held(int row, int column) const {
        const MapData& d = map_.data();
        return d.Tiles.find(layer_, row, column) >= 0 || d.MaskTiles.find(row, column) != nullptr;
    }
    // A remembered false skips the load entirely. A remembered true does not, so a tile the store
    // has released is loaded again.
    bool hold(int row, int column) const {
        if (held(row, column)) return true;
        const auto known = exists_.find({row, column});
        if (known != exists_.end() && !known->second) return false; // the map has none there
        map_.load(layer_, row, column);
        const bool has = held(row, column);
        exists_[{row, column}] = has;
        return has;
    }

    MapTiles& map_;
    int layer_;
    // Mutable because the const sampling methods fill it.
    mutable std::map<std::pair<int, int>, bool> exists_;
};

QString Degrees(double v) {
    return QString::number(v, 'f', 6);
}

// Shows the 0-based index as a 1-based point number with six-decimal coordinates.
QString PointText(size_t index, const GeoPoint& p) {
    return Tx("point %1 (%2, %3)", "第 %1 点 (%2, %3)")
        .arg(index + 1)
        .arg(Degrees(p.lat), Degrees(p.lon));
}

} // namespace

// Returns 0 with out filled, or -1 with error set. out is reset first so no earlier result
// survives a failure.
int MeasureFigure(MapTiles& map, const MeasureRequest& request, MeasureReport& out,
                  QString& error) {
    out = MeasureReport{};
    const GeoReference& geo = map.geo();
    if (!geo.kind || !geo.hasLayer) {
        error = Tx("the map has no latitude/longitude", "地图没有经纬度");
        return -1;
    }
    const int layer = int(geo.v(1, 0));
    std::vector<GeoPoint> points = request.points;
    for (size_t i = 0; i < points.size(); ++i) {
        const GeoPoint& p = points[i];
        // The limits are inclusive; NaN and infinities are rejected too.
        if (!std::isfinite(p.lat) || !std::isfinite(p.lon) || std::fabs(p.lat) > 90 ||
            std::fabs(p.lon) > 180) {
            error = PointText(i, p) +
                    Tx(" is no latitude/longitude (latitude -90 to 90, longitude -180 to 180)",
                       " 不是经纬度 (纬度 -90 至 90, 经度 -180 至 180)");
            return -1;
        }
    }
    bool closed = request.closed;
    // A final point equal to the first closes the figure and is dropped: A, B, C, A becomes the
    // closed corners A, B, C.
    if (points.size() >= 2 && points.front().lat == points.back().lat &&
        points.front().lon == points.back().lon) {
        closed = true; // the last point repeats the first
        points.pop_back();
    }
    const size_t least = closed ? 3 : 2;
    // A closed figure needs one store slot for the copy of its first corner, hence one point
    // fewer.
    const size_t most = closed ? kMarkerCapacity - 1 : kMarkerCapacity;
    if (points.size() < least) {
        error = closed ? Tx("a closed figure needs at least 3 points", "封闭图形至少需要 3 个点")
                       : Tx("a path needs at least 2 points", "路径至少需要 2 个点");
        return -1;
    }
    if (points.size() > most) {
        error = Tx("at most %1 points (the measuring tools hold 100 markers)",
                   "最多 %1 个点 (测算工具可存 100 个标置点)")
                    .arg(most);
        return -1;
    }

    TileValues values(map, layer);
    MarkerStore store;
    for (size_t i = 0; i < points.size(); ++i) {
        Marker& m = store[int(i)];
        // A negative result means the reference cannot place the point; 1 means it falls outside.
        // A point where the map has no tile is rejected as outside as well.
        const int placed = PositionToLayerPixel(geo, points[i].lat, points[i].lon, m.X, m.Y);
        if (placed < 0) {
            error = Tx("the map's latitude/longitude reference cannot place ",
                       "地图的经纬度参照无法定位 ") +
                    PointText(i, points[i]);
            return -1;
        }
        if (placed == 1 || !values.onMap(m.X, m.Y)) {
            error = PointText(i, points[i]) + Tx(" lies outside the map", " 在地图之外");
            return -1;
        }
        m.layer = layer;
        m.position = MarkerPosition(points[i].lat, points[i].lon);
        m.inUse = true;
    }
    const int n = int(points.size());
    // The copy of the first corner, flagged as terminal, marks the figure as closed for the
    // measuring routines.
    if (closed) { // as a double click on the last corner closes a figure
        store[n] = store[0];
        store[n].terminalCopy = true;
    }

    const MeasureContext c = MeasureContextOf(map.data().Layers, geo, layer, G().LanguageFlag == 1);
    const ToolMode mode = closed ? ModeArea : ModeDistance;
    out.closed = closed;
    out.points = n;
    // The length comes back in kilometres and is stored in metres as well.
    const double km = ResultLength(c, mode, store, 0.0, false);
    out.lengthMetres = km * 1000.0;
    out.lengthText = LengthText(c, km);
    out.resultLine = MeasureResultLine(c, mode, store, 0.0, false);
    out.valueUnit = map.coding().field(DataUnit);
    out.volumeUnit = c.volumeUnit;
    // A path ends here, leaving hasArea and hasCapacity false.
    if (!closed) return 0;

    const ColorCodingSet& coding = map.coding();
    // Capacity needs elevation in the layers and values in the layer, read through a mask or
    // import coding. noCapacity holds the first reason that fails.
    const bool hasValues =LayerCarriesData(coding, layer) && (IsMaskMap(coding) || IsImportMap(coding));
    if (!map.data().Layers.hasElevation())
        out.noCapacity = Tx("the map has no elevation data", "地图没有高程数据");
    else if (!hasValues)
        out.noCapacity = Tx("the map's layer carries no values", "地图该层没有数值");
    const bool capacity = out.noCapacity.isEmpty();
    // Without capacity, area is measured alone with no value source. A negative result is reported
    // as an open figure.
    if (AreaAndCapacity(c, capacity ? ModeSurface : ModeArea, store, capacity ? &values : nullptr,
                        out.area) < 0) {
        error = Tx("the figure does not close", "图形未封闭");
        return -1;
    }
    out.hasArea = true;
    // Even with values available, capacity is withdrawn when no corner yielded a rim value.
    if (capacity && !out.area.rimKnown)
        out.noCapacity = Tx("no corner of the figure has a value", "图形各顶点均无数值");
    out.hasCapacity = out.noCapacity.isEmpty();
    return 0;
}

// Produces the result line, then the area, then either the capacity with its rim level or the
// reason there is none.
QString MeasureText(const MeasureReport& r) {
    QString s = r.resultLine + QLatin1Char('\n');
    if (!r.hasArea) return s;
    s += Tx("Total Area: ", "总面积: ") + r.area.area + Tx(" square", " 平方") + QLatin1Char(' ') +
         r.area.areaUnit + QLatin1Char('\n');
    if (!r.hasCapacity) {
        s += Tx("Surface Capacity: none, ", "地表容积: 无, ") + r.noCapacity + QLatin1Char('\n');
        return s;
    }
    s += Tx("Surface Capacity: ", "地表容积: ") + r.area.capacity + Tx(" cubic", " 立方") +
         QLatin1Char(' ') + r.volumeUnit + QLatin1Char('\n');
    s += Tx("Rim level: ", "边缘水平: ") + Significant(r.area.rimLevel) + QLatin1Char(' ') +
         r.valueUnit + QLatin1Char('\n');
    // The count of value-less pixels is shown only when there are some.
    if (r.area.noData > 0)
        s += Tx("Pixels without a value inside: ", "区域内无数值的像素: ") +
             QString::number(r.area.noData) + QLatin1Char('\n');
    return s;
}

QString MeasureJson(const MeasureReport& r) {
    QJsonObject o;
    o[QStringLiteral("figure")] = r.closed ? QStringLiteral("closed") : QStringLiteral("path");
    o[QStringLiteral("points")] = r.points;
    // The length keys are boundary_m/boundary for a closed figure and distance_m/distance for a
    // path.
    const QString length = r.closed ? QStringLiteral("boundary") : QStringLiteral("distance");
    o[length + QStringLiteral("_m")] = r.lengthMetres;
    o[length] = r.lengthText;
    o[QStringLiteral("line")] = r.resultLine;
    if (r.closed) {
        o[QStringLiteral("area_m2")] = r.area.areaValue;
        o[QStringLiteral("area")] = r.area.area + QStringLiteral(" square ") + r.area.areaUnit;
        // Pixel counts are stored as doubles. Capacity and rim_level become JSON null when there
        // is no capacity, and only then is a reason added.
        o[QStringLiteral("pixels")] = double(r.area.pixels);
        const QJsonValue none(QJsonValue::Null);
        o[QStringLiteral("capacity")] = r.hasCapacity ? QJsonValue(r.area.capacityValue) : none;
        o[QStringLiteral("capacity_unit")] = r.volumeUnit;
        o[QStringLiteral("rim_level")] = r.hasCapacity ? QJsonValue(r.area.rimLevel) : none;
        o[QStringLiteral("value_unit")] = r.valueUnit;
        o[QStringLiteral("no_data_pixels")] = double(r.area.noData);
        if (!r.hasCapacity) o[QStringLiteral("reason")] = r.noCapacity;
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace kv
