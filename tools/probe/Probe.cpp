#include "Probe.h"

#include "geo/LatLong.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace kv {

const char* ReasonWord(ProbeReason r) {
    switch (r) {
    case ProbeReason::None:
        return "";
    case ProbeReason::NoReference:
        return "no latitude/longitude";
    case ProbeReason::Outside:
        return "outside";
    case ProbeReason::NoData:
        return "no data";
    case ProbeReason::NoCoding:
        return "no colour coding";
    case ProbeReason::LayerNoData:
        return "layer carries no data";
    case ProbeReason::OutOfCoding:
        return "out of color coding set";
    case ProbeReason::EqualHues:
        return "equal hues";
    }
    return "";
}

QString ReasonText(ProbeReason r) {
    switch (r) {
    case ProbeReason::None:
        return {};
    case ProbeReason::NoReference:
        return Tx("Do not have Latitude/Longitude for current map", "当前地图没有经纬度");
    case ProbeReason::Outside:
        return Tx("outside the map", "在地图之外");
    case ProbeReason::NoData:
        return Tx("no data", "无数据");
    case ProbeReason::NoCoding:
        return Tx("the map has no colour coding", "地图没有色彩编码");
    case ProbeReason::LayerNoData:
        return Tx("the layer carries no pixel data", "该层没有像素数据");
    case ProbeReason::OutOfCoding:
        return OutOfCodingText();
    case ProbeReason::EqualHues:
        return Tx("no value (equal breakpoint hues)", "无数值 (断点色调相同)");
    }
    return {};
}

const char* InterpretationWord(Interpretation i) {
    switch (i) {
    case Interpretation::None:
        return "";
    case Interpretation::Data:
        return "data";
    case Interpretation::List:
        return "list";
    case Interpretation::Breakpoint:
        return "breakpoint";
    }
    return "";
}

namespace {

QString InterpretationText(Interpretation i) {
    switch (i) {
    case Interpretation::None:
        return {};
    case Interpretation::Data:
        return Tx("data", "数据");
    case Interpretation::List:
        return Tx("list", "色表");
    case Interpretation::Breakpoint:
        return Tx("breakpoint", "断点");
    }
    return {};
}

long long FloorDiv(long long a, long long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The layer pixel of a query, and its tile.
void Locate(const GeoReference& ref, ProbeResult& r) {
    const ProbeQuery& q = r.query;
    if (q.byPosition) {
        if (!ref.kind || !ref.hasLayer) {
            r.reason = ProbeReason::NoReference;
            return;
        }
        r.layer = int(ref.v(1, 0));
        if (PositionToLayerPixel(ref, q.lat, q.lon, r.x, r.y) < 0) {
            r.reason = ProbeReason::NoReference;
            return;
        }
    } else {
        r.layer = q.layer;
        r.x = q.x;
        r.y = q.y;
    }
    r.located = true;
    r.row = int(FloorDiv(r.y, kTileSide)) + 1;
    r.column = int(FloorDiv(r.x, kTileSide)) + 1;
    r.tileX = int(r.x - (r.column - 1) * kTileSide);
    r.tileY = int(r.y - (r.row - 1) * kTileSide);
}

void Position(const GeoReference& ref, ProbeResult& r) {
    if (r.query.byPosition) {
        r.hasPosition = true;
        r.lat = r.query.lat;
        r.lon = r.query.lon;
    }
    GeoPosition pos;
    LayerPixelToGeo(ref, r.layer, r.x, r.y, pos);
    if (pos.status != GeoConverted || !pos.latitude.set) return;
    char line[256];
    const int n = FormatPositionLine(pos, G().LanguageFlag == 1, line, sizeof line);
    r.position = QString::fromUtf8(line, n);
    if (!r.query.byPosition && pos.longitude.set) {
        r.hasPosition = true;
        r.lat = pos.latitude.totalSeconds() / 3600.0;
        r.lon = pos.longitude.totalSeconds() / 3600.0;
    }
}

// The pixel study's readout at a located pixel whose tile is loaded.
void Study(const MapTiles& map, ProbeResult& r) {
    const ColorCodingSet& coding = map.coding();
    r.unit = coding.field(DataUnit);
    Rgb c;
    r.hasColour = map.pixel(r.layer, r.row, r.column, r.tileX, r.tileY, c);
    const ValueView view = map.valueView();
    const bool dataTile = view.dataTiles->find(r.row, r.column) != nullptr;
    if (!r.hasColour && !dataTile) {
        r.reason = ProbeReason::Outside;
        return;
    }
    if (r.hasColour) {
        r.rgb = c;
        r.hsl = RgbToHsl(c.red, c.green, c.blue);
    }
    if (!coding.hasCoding()) {
        r.reason = ProbeReason::NoCoding;
        return;
    }
    if (!LayerCarriesData(coding, r.layer)) {
        r.reason = ProbeReason::LayerNoData;
        return;
    }
    auto take = [&](long long value) {
        r.hasValue = true;
        r.value = value;
        r.text = ValueText(coding, value);
    };
    if (IsMaskMap(coding)) {
        r.interpretation = Interpretation::Data;
        const SampleResult s = SampleAt(view, r.row, r.column, r.tileX, r.tileY);
        if (!dataTile)
            r.reason = ProbeReason::Outside;
        else if (s.status < 0)
            r.reason = ProbeReason::NoData; // the study itself shows 0 here
        else
            take(s.value);
        return;
    }
    if (!r.hasColour) {
        r.reason = ProbeReason::Outside;
        return;
    }
    if (IsImportMap(coding)) {
        r.interpretation = Interpretation::List;
        const ImportResult v = ImportValueOf(coding, map.importList(), r.hsl.hue, r.hsl.luminosity);
        if (v.status < 0)
            r.reason = ProbeReason::OutOfCoding;
        else
            take(v.value);
        return;
    }
    r.interpretation = Interpretation::Breakpoint;
    if (r.hsl.saturation < 50 || r.hsl.luminosity > 200 || !BreakpointHolds(coding, r.hsl.hue)) {
        r.reason = ProbeReason::OutOfCoding;
        return;
    }
    const long long percent = BreakpointPercent(coding, r.hsl.hue);
    if (percent == kEqualHues)
        r.reason = ProbeReason::EqualHues;
    else
        take(percent);
}

} // namespace

bool LayerGeoTransform(const GeoReference& ref, long long X, long long Y, double t[6]) {
    if (ref.kind != 'W' && ref.kind != 'C') return false;
    // PositionToLayerPixel rounds fx = X0 + (lon x 3600 - la) x kx to the nearest pixel, so
    // pixel p covers fx from p - 0.5 to p + 0.5; likewise fy.
    const double la = double(ReferenceSeconds(ref, 1)), lb = double(ReferenceSeconds(ref, 3));
    const double pa = double(ReferenceSeconds(ref, 0)), pb = double(ReferenceSeconds(ref, 2));
    const double dX = double(ref.v(1, 12) - ref.v(0, 12));
    const double dY = double(ref.v(1, 13) - ref.v(0, 13));
    if (la == lb || pa == pb || dX == 0 || dY == 0) return false;
    const double kx = dX / std::fabs(la - lb), ky = dY / std::fabs(pa - pb);
    t[0] = (la + (double(X) - 0.5 - double(ref.v(0, 12))) / kx) / 3600.0;
    t[1] = 1.0 / (kx * 3600.0);
    t[2] = 0.0;
    t[3] = (pa - (double(Y) - 0.5 - double(ref.v(0, 13))) / ky) / 3600.0;
    t[4] = 0.0;
    t[5] = -1.0 / (ky * 3600.0);
    return std::isfinite(t[0]) && std::isfinite(t[3]);
}

int PositionToLayerPixel(const GeoReference& ref, double lat, double lon, long long& X,
                         long long& Y) {
    if (ref.kind == 'W' || ref.kind == 'C') {
        // The inverse of the readout's linear conversion, to the nearest pixel.
        const double la = double(ReferenceSeconds(ref, 1)), lb = double(ReferenceSeconds(ref, 3));
        const double pa = double(ReferenceSeconds(ref, 0)), pb = double(ReferenceSeconds(ref, 2));
        const double dX = double(ref.v(1, 12) - ref.v(0, 12));
        const double dY = double(ref.v(1, 13) - ref.v(0, 13));
        if (la == lb || pa == pb || dX == 0 || dY == 0) return -1;
        const double kx = dX / std::fabs(la - lb), ky = dY / std::fabs(pa - pb);
        const double fx = double(ref.v(0, 12)) + (lon * 3600.0 - la) * kx;
        const double fy = double(ref.v(0, 13)) + (pa - lat * 3600.0) * ky;
        if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 1e12 ||
            std::fabs(fy) > 1e12)
            return -1;
        X = (long long)std::floor(fx + 0.5);
        Y = (long long)std::floor(fy + 0.5);
        return 0;
    }
    if (ref.kind != 'N') return -1;
    // The converging scheme has no closed inverse: Go to's own search, on whole seconds.
    auto parts = [](double deg) {
        const long long s = std::llround(deg * 3600.0);
        return std::array<QString, 3>{QString::number(s / 3600), QString::number(s % 3600 / 60),
                                      QString::number(s % 60)};
    };
    const auto lo = parts(lon), la = parts(lat);
    TargetPosition target;
    target.text = {lo[0], lo[1], lo[2], la[0], la[1], la[2]};
    GeoView view;
    view.ref = &ref;
    view.target = &target;
    view.layer = int(ref.v(1, 0));
    QString xs, ys;
    MessageRecorder quiet; // an outside point is this tool's "outside", not a message box
    PositionToPixel(view, xs, ys);
    if (xs.isEmpty() || ys.isEmpty()) return -1;
    X = xs.toLongLong();
    Y = ys.toLongLong();
    return 0;
}

std::vector<ProbeResult> Probe(MapTiles& map, const std::vector<ProbeQuery>& queries) {
    std::vector<ProbeResult> out(queries.size());
    // Queries by tile, so every tile is loaded once.
    std::map<std::tuple<int, int, int>, std::vector<size_t>> byTile;
    for (size_t i = 0; i < queries.size(); ++i) {
        ProbeResult& r = out[i];
        r.query = queries[i];
        Locate(map.geo(), r);
        if (!r.located) continue;
        Position(map.geo(), r);
        if (r.x < 0 || r.y < 0 || r.layer < 0 || r.layer > 4) {
            r.reason = ProbeReason::Outside;
            continue;
        }
        byTile[{r.layer, r.row, r.column}].push_back(i);
    }
    for (const auto& [tile, indices] : byTile) {
        const auto [layer, row, column] = tile;
        map.load(layer, row, column);
        for (size_t i : indices)
            Study(map, out[i]);
    }
    return out;
}

QString ProbeText(const ProbeResult& r) {
    QString s;
    const ProbeQuery& q = r.query;
    if (q.byPosition)
        s += Tx("lat ", "纬度 ") + QString::number(q.lat, 'f', 6) + Tx(", lon ", ", 经度 ") +
             QString::number(q.lon, 'f', 6) + QLatin1Char('\n');
    else
        s += Tx("layer ", "层 ") + QString::number(q.layer) + Tx(", pixel ", ", 像素 ") +
             QString::number(q.x) + QLatin1Char(' ') + QString::number(q.y) + QLatin1Char('\n');
    if (r.located)
        s += QStringLiteral("  ") + Tx("layer ", "层 ") + QString::number(r.layer) +
             Tx(", row ", ", 行 ") + QString::number(r.row) + Tx(", column ", ", 列 ") +
             QString::number(r.column) + Tx(", pixel ", ", 像素 ") + QString::number(r.tileX) +
             QLatin1Char(' ') + QString::number(r.tileY) + Tx(" (layer pixel ", " (层像素 ") +
             QString::number(r.x) + QLatin1Char(' ') + QString::number(r.y) + QStringLiteral(")\n");
    if (!r.position.isEmpty()) s += QStringLiteral("  ") + r.position + QLatin1Char('\n');
    if (r.hasColour)
        s += QStringLiteral("  ") + Tx("colour RGB ", "颜色 RGB ") + QString::number(r.rgb.red) +
             QLatin1Char(' ') + QString::number(r.rgb.green) + QLatin1Char(' ') +
             QString::number(r.rgb.blue) + Tx(", hue ", ", 色调 ") + QString::number(r.hsl.hue) +
             Tx(", saturation ", ", 饱和度 ") + QString::number(r.hsl.saturation) +
             Tx(", luminosity ", ", 亮度 ") + QString::number(r.hsl.luminosity) + QLatin1Char('\n');
    if (r.interpretation != Interpretation::None)
        s += QStringLiteral("  ") + Tx("interpretation: ", "解释: ") +
             InterpretationText(r.interpretation) + QLatin1Char('\n');
    if (r.hasValue)
        s += QStringLiteral("  ") + r.text + QLatin1Char('\n');
    else
        s += QStringLiteral("  ") + Tx("no value: ", "无数值: ") + ReasonText(r.reason) +
             QLatin1Char('\n');
    return s;
}

QString ProbeJson(const ProbeResult& r) {
    QJsonObject o;
    auto intOrNull = [&](bool known, long long v) {
        return known ? QJsonValue(double(v)) : QJsonValue(QJsonValue::Null);
    };
    o[QStringLiteral("layer")] = intOrNull(r.located, r.layer);
    o[QStringLiteral("row")] = intOrNull(r.located, r.row);
    o[QStringLiteral("column")] = intOrNull(r.located, r.column);
    o[QStringLiteral("x")] = intOrNull(r.located, r.x);
    o[QStringLiteral("y")] = intOrNull(r.located, r.y);
    o[QStringLiteral("tile_x")] = intOrNull(r.located, r.tileX);
    o[QStringLiteral("tile_y")] = intOrNull(r.located, r.tileY);
    o[QStringLiteral("lat")] = r.hasPosition ? QJsonValue(r.lat) : QJsonValue(QJsonValue::Null);
    o[QStringLiteral("lon")] = r.hasPosition ? QJsonValue(r.lon) : QJsonValue(QJsonValue::Null);
    o[QStringLiteral("position")] = r.position;
    o[QStringLiteral("value")] = intOrNull(r.hasValue, r.value);
    o[QStringLiteral("text")] = r.text;
    o[QStringLiteral("unit")] = r.unit;
    if (r.hasColour) {
        o[QStringLiteral("rgb")] = QJsonArray{r.rgb.red, r.rgb.green, r.rgb.blue};
        o[QStringLiteral("hsl")] = QJsonArray{r.hsl.hue, r.hsl.saturation, r.hsl.luminosity};
    } else {
        o[QStringLiteral("rgb")] = QJsonValue(QJsonValue::Null);
        o[QStringLiteral("hsl")] = QJsonValue(QJsonValue::Null);
    }
    o[QStringLiteral("interpretation")] =
        r.interpretation == Interpretation::None
            ? QJsonValue(QJsonValue::Null)
            : QJsonValue(QString::fromLatin1(InterpretationWord(r.interpretation)));
    if (!r.hasValue) o[QStringLiteral("reason")] = QString::fromLatin1(ReasonWord(r.reason));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace kv
