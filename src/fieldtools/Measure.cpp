/*
 * Turns the field tools' markers into lengths, areas, surface capacities and panel texts.
 * MeasureContextOf gathers the layer's scale, units and geo-reference once; groundScale -1 keeps
 * everything in pixels, 1 and 0 measure geodesic lengths from the markers' position texts and
 * differ only in how a pixel's fallback area is found. AreaAndCapacity fills the figure row by row
 * through ForEachSpan, with RowPixelArea giving each row's ground area. PanelLines puts the
 * results into four panel lines.
 */
#include "fieldtools/Measure.h"

#include "platform/AppGlobals.h"

#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Picks the Chinese or English literal by the context's language; both are UTF-8.
QString T(const MeasureContext& c, const char* english, const char* chinese) {
    return QString::fromUtf8(c.chinese ? chinese : english);
}

double PixelLength(const Marker& a, const Marker& b) {
    const double dx = double(b.X - a.X), dy = double(b.Y - a.Y);
    return std::sqrt(dx * dx + dy * dy);
}

double Latitude(const Marker& m) {
    return SignedDegrees(m.position[LatDegrees], m.position[LatMinutes], m.position[LatSeconds]);
}
double Longitude(const Marker& m) {
    return SignedDegrees(m.position[LonDegrees], m.position[LonMinutes], m.position[LonSeconds]);
}

} // namespace

MeasureContext MeasureContextOf(const LayerInfo& info, const GeoReference& geo, int layer,
                                bool chinese) {
    MeasureContext c;
    // Only a layer that matches geo.v(1, 0) is measured on the ground; any other keeps groundScale
    // -1 and pixel lengths.
    const bool referenceLayer = geo.v(1, 0) == layer;
    c.groundScale = !referenceLayer ? -1 : info.hasGroundScale() ? 1 : 0;
    c.groundLength = info.groundLength.toDouble();
    c.capacityFactor = info.capacityFactor.toDouble();
    c.lengthUnit = info.lengthUnit;
    c.volumeUnit = info.volumeUnit;
    c.chinese = chinese;
    // geo stays null unless the layer also has a reference; without it rows share one pixel area
    // and RadiusInPixels fails.
    if (referenceLayer && HasLayerReference(geo, layer)) {
        c.geo = &geo;
        c.layer = layer;
    }
    c.metresPerUnit = MetresPerUnit(info.lengthUnit);
    return c;
}

QString LengthText(const MeasureContext& c, double v) {
    // In pixel mode v is shown in the layer's own unit; otherwise v is kilometres, and below 1 km
    // it shows in metres, so 0.25 gives "250 m".
    if (c.groundScale == -1) return Significant(v) + u' ' + c.lengthUnit;
    if (std::fabs(v) < 1.0) return Significant(v * 1000.0) + QStringLiteral(" m");
    return Significant(v) + QStringLiteral(" km");
}

void AreaTexts(double squareMetres, QString& number, QString& unit) {
    // The unit is "m" or "km" alone, for the panel to put "square" before it: 2.5e6 square metres
    // gives "2.5" and "km".
    if (std::fabs(squareMetres) < 1e6) {
        number = Significant(squareMetres);
        unit = QStringLiteral("m");
    } else {
        number = Significant(squareMetres / 1e6);
        unit = QStringLiteral("km");
    }
}

QString Significant(double v) {
    return QString::number(v, 'g', 10);
}

double GreatCircleKm(double lat1, double lon1, double lat2, double lon2) {
    const double r = kPi / 180.0;
    const double p1 = lat1 * r, p2 = lat2 * r;
    const double sdp = std::sin(std::fabs(p2 - p1) / 2.0);
    const double sdl = std::sin(std::fabs(lon2 - lon1) * r / 2.0);
    double a = sdp * sdp + std::cos(p1) * std::cos(p2) * sdl * sdl;
    a = std::clamp(a, 0.0, 1.0);
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a)) * kEarthRadiusKm;
}

double SignedDegrees(const QString& degrees, const QString& minutes, const QString& seconds) {
    // The sign starts negative; a leading N, E, 北 or 东, or a digit, makes it positive, and any
    // other leading letter is dropped from the digits. Example: "W105", "3", "2.000" gives -(105 +
    // 3/60 + 2/3600) = -105.050556.
    double sign = -1.0;
    QString digits = degrees;
    if (!degrees.isEmpty()) {
        const QChar h = degrees[0];
        if (h == u'N' || h == u'E' || h == QChar(0x5317) || h == QChar(0x4E1C)) sign = 1.0;
        if (!h.isDigit())
            digits = degrees.mid(1);
        else
            sign = 1.0; // an unmarked text stands as it is
    }
    const double d = double(std::llabs(DecimalValue(digits)));
    const double m = double(std::llabs(DecimalValue(minutes)));
    bool ok = false;
    // Seconds are read as a decimal number when they parse, else through DecimalValue; degrees and
    // minutes lose any minus sign, so the hemisphere alone carries it.
    double s = seconds.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(s)) s = double(DecimalValue(seconds));
    return sign * (d + m / 60.0 + std::fabs(s) / 3600.0);
}

std::array<QString, 6> MarkerPosition(double lat, double lon) {
    auto parts = [](double deg, char plus, char minus, QString* out) {
        // Rounding to whole thousandths first keeps the three parts consistent: -35.5 gives
        // 127800000, hence "S35", "30", "0.000". A value that rounds to zero takes the plus
        // letter.
        const long long ms = std::llround(std::fabs(deg) * 3600000.0); // thousandths of a second
        out[0] = QChar(deg < 0 && ms > 0 ? minus : plus) + QString::number(ms / 3600000);
        out[1] = QString::number(ms / 60000 % 60);
        out[2] = QString::number(double(ms % 60000) / 1000.0, 'f', 3);
    };
    std::array<QString, 6> p;
    parts(lat, 'N', 'S', &p[LatDegrees]);
    parts(lon, 'E', 'W', &p[LonDegrees]);
    return p;
}

double SegmentLength(const MeasureContext& c, const Marker& a, const Marker& b) {
    if (c.groundScale == -1) return PixelLength(a, b);
    return GeodesicMetres(Latitude(a), Longitude(a), Latitude(b), Longitude(b)) / 1000.0;
}

double ProfileGroundStep(const MeasureContext& c, const Marker& a, const Marker& b) {
    // steps is the larger of the X and Y pixel differences. With a ground scale, 3 km over 100
    // steps at 1 metre per map unit gives 30 per step.
    const long long steps = std::max(std::llabs(b.X - a.X), std::llabs(b.Y - a.Y));
    if (steps == 0) return c.groundLength;
    // In pixel mode a diagonal step counts longer than an axis step by the ratio of pixel length
    // to steps.
    if (c.groundScale == -1) return c.groundLength * PixelLength(a, b) / double(steps);
    return SegmentLength(c, a, b) * 1000.0 / MapUnitMetres(c) / double(steps);
}

bool RadiusInPixels(const MeasureContext& c, const Marker& centre, const Marker& rim, double& rx,
                    double& ry) {
    PixelGround g;
    // The pixel's ground size near the centre, sampled 16 pixels either side, turns the ground
    // radius into pixel semi-axes, a pixel being rarely square: 1000 m with pixels 25 m wide and
    // 30.9 m tall gives rx 40 and ry about 32.4.
    if (c.groundScale == -1 || !c.geo ||
        !PixelGroundAt(*c.geo, c.layer, centre.X, centre.Y, 16, g))
        return false;
    const double r = SegmentLength(c, centre, rim) * 1000.0;
    const double wide = g.length(1.0, 0.0), tall = g.length(0.0, 1.0);
    if (!(wide > 0.0) || !(tall > 0.0)) return false;
    rx = r / wide;
    ry = r / tall;
    return std::isfinite(rx) && std::isfinite(ry);
}

double MapUnitMetres(const MeasureContext& c) {
    // A known unit name wins; else a pixel's ground height near geo.v(0, 12), geo.v(0, 13) divided
    // by the map's ground length; else 1.
    if (c.metresPerUnit > 0.0) return c.metresPerUnit;
    PixelGround g;
    if (c.geo && c.groundLength > 0.0 &&
        PixelGroundAt(*c.geo, c.layer, c.geo->v(0, 12), c.geo->v(0, 13), 16, g)) {
        const double tall = g.length(0.0, 1.0);
        if (tall > 0.0 && std::isfinite(tall)) return tall / c.groundLength;
    }
    return 1.0;
}

bool IsFinished(ToolMode mode, const MarkerStore& store) {
    const int n = store.count();
    switch (mode) {
    case ModeDistance:
    case ModeNote:
    case ModeTrack:
        // Path tools finish when the last two markers are under 3 pixels apart, as a terminal copy
        // makes them; area tools when the last marker is back on the first; the radius tool with
        // exactly one marker.
        return n >= 2 && PixelGap(store[n - 1], store[n - 2]) < 3;
    case ModeArea:
    case ModeSurface:
        return n >= 2 && PixelGap(store[0], store[n - 1]) < 3;
    case ModeRadius:
        return n == 1;
    default:
        return false;
    }
}

double ResultLength(const MeasureContext& c, ToolMode mode, const MarkerStore& store,
                    double cursorLength, bool live) {
    const int n = store.count();
    if (n == 0) return 0.0;
    if (n == 1) return live ? cursorLength : 0.0;
    if (mode == ModeRadius) return SegmentLength(c, store[0], store[n - 1]);
    // Every side between consecutive markers: a terminal copy adds nothing to a path (it
    // repeats the marker before it), and closes an area (it repeats the first marker).
    double v = 0.0;
    for (int i = 0; i + 1 < n; ++i)
        v += SegmentLength(c, store[i], store[i + 1]);
    // A live figure is still open: the cursor leg is added instead of the closing side.
    if (live) return v + cursorLength;
    if (mode == ModeArea || mode == ModeSurface) v += SegmentLength(c, store[n - 1], store[0]);
    return v;
}

QString MeasureResultLine(const MeasureContext& c, ToolMode mode, const MarkerStore& store,
                          double cursorLength, bool live) {
    if (c.groundScale == -1) return {};
    const int n = store.count();
    const double v = ResultLength(c, mode, store, cursorLength, live);
    QString what;
    if (mode == ModeDistance)
        what = T(c, "Distance: ", "距离: ");
    else if (mode == ModeArea || mode == ModeSurface)
        what = T(c, "Boundary Length: ", "边长: ");
    else
        what = T(c, "Radius: ", "半径: ");
    return T(c, "Milestone: ", "测量点: ") + QString::number(n) + QLatin1String(";    ") + what +
           LengthText(c, v);
}

double EstimatePixelArea(const MeasureContext& c, const MarkerStore& store, int n) {
    double kx = 0.0, ky = 0.0;
    long long bestX = 0, bestY = 0;
    int slanted = -1;
    double bound = 999999.99;
    // Takes the longest nearly horizontal segment (dy under 3) for the X scale and the longest
    // nearly vertical one for the Y scale; once both are known, the next slanted segment ends the
    // scan. Example: 200 pixels across 6 km and 100 pixels up 3.1 km give 0.03 x 0.031 = 0.00093
    // square km per pixel.
    for (int i = 0; i + 1 < n; ++i) {
        const Marker &a = store[i], &b = store[i + 1];
        const long long dx = std::llabs(b.X - a.X), dy = std::llabs(b.Y - a.Y);
        if (dy < 3) {
            if (dx > bestX) bestX = dx, kx = SegmentLength(c, a, b) / double(dx);
        } else if (dx < 3) {
            if (dy > bestY) bestY = dy, ky = SegmentLength(c, a, b) / double(dy);
        } else if (bestX > 0 && bestY > 0) {
            break;
        } else {
            const double r = std::floor(double(dy) / double(dx));
            if (1.0 - r < bound) bound = r, slanted = i;
        }
    }
    if (bestX > 0 && bestY > 0) return kx * ky;
    // Without both axes, the length per pixel of the slanted segment the loop kept, squared,
    // stands for the pixel area.
    if (slanted >= 0) {
        const double k = SegmentLength(c, store[slanted], store[slanted + 1]) /
                         PixelLength(store[slanted], store[slanted + 1]);
        return k * k;
    }
    // A sliver along one axis: that axis's scale stands for both.
    if (bestX > 0) return kx * kx;
    if (bestY > 0) return ky * ky;
    return 0.0;
}

namespace {

// Ground area of one pixel on each row of a figure: from the reference where the layer has one
// (rows a few apart share a figure, a converging reference being slow to convert), else the one
// size the map gives or the figure's edges suggest.
class RowPixelArea {
public:
    RowPixelArea(const MeasureContext& c, const MarkerStore& store, int n) : c_(c) {
        // The bounding box fixes the sampled column midX_, the span (half the larger side, at
        // least 16) and the band height rows_ (a 256th of the height, at least 1).
        long long x0 = store[0].X, x1 = x0;
        y0_ = store[0].Y;
        long long y1 = y0_;
        for (int i = 1; i < n; ++i) {
            x0 = std::min(x0, store[i].X), x1 = std::max(x1, store[i].X);
            y0_ = std::min(y0_, store[i].Y), y1 = std::max(y1, store[i].Y);
        }
        midX_ = x0 + (x1 - x0) / 2;
        midY_ = y0_ + (y1 - y0_) / 2;
        span_ = std::max<long long>(16, std::max(x1 - x0, y1 - y0_) / 2);
        rows_ = std::max<long long>(1, (y1 - y0_) / 256);
        // The fallback area: the ground length squared in square metres (groundScale 1), the edge
        // estimate turned from square km into square metres (0), or the estimate in square pixels
        // (-1).
        if (c.groundScale == 1)
            fixed_ = std::pow(c.groundLength * MapUnitMetres(c), 2.0);
        else if (c.groundScale == 0)
            fixed_ = EstimatePixelArea(c, store, n) * 1e6; // km per pixel, squared
        else
            fixed_ = EstimatePixelArea(c, store, n); // pixels
    }
    double at(long long y) {
        if (c_.groundScale == -1 || !c_.geo) return fixed_;
        // Snaps y to the middle of its band: with y0_ 1000 and rows_ 4, y 1007 gives 1006; a
        // repeat of the last band reuses its cached area, and a failed conversion uses fixed_.
        const long long row = y0_ + (y - y0_) / rows_ * rows_ + rows_ / 2;
        if (row != row_) {
            row_ = row;
            PixelGround g;
            area_ = PixelGroundAt(*c_.geo, c_.layer, midX_, row, span_, g) && g.area() > 0.0
                        ? g.area()
                        : fixed_;
        }
        return area_;
    }
    double middle() { return at(midY_); }

private:
    const MeasureContext& c_;
    long long midX_ = 0, midY_ = 0, y0_ = 0, span_ = 1, rows_ = 1;
    long long row_ = std::numeric_limits<long long>::min();
    double area_ = 0.0, fixed_ = 0.0;
};

} // namespace

int AreaAndCapacity(const MeasureContext& c, ToolMode mode, const MarkerStore& store,
                    const LayerValues* values, AreaResult& out) {
    out = AreaResult{};
    const int n = store.count();
    const bool measured = c.groundScale != -1; // square metres, else pixels
    auto setArea = [&] {
        if (measured) {
            AreaTexts(out.areaValue, out.area, out.areaUnit);
        } else {
            out.area = Significant(out.areaValue);
            out.areaUnit = c.lengthUnit;
        }
    };
    if (mode == ModeRadius) {
        // The radius tool needs exactly centre and rim; the area is r squared times 3.1415926, in
        // square metres or square pixel units.
        if (n != 2) return -1;
        const double r = SegmentLength(c, store[0], store[1]) * (measured ? 1000.0 : 1.0);
        out.areaValue = r * r * 3.1415926;
        setArea();
        return 0;
    }
    if (mode != ModeArea && mode != ModeSurface) return -1;
    // A figure needs at least three markers, the last within 3 pixels of the first; otherwise -1
    // with out left empty.
    if (n <= 2 || PixelGap(store[0], store[n - 1]) >= 3) return -1;

    RowPixelArea pixelArea(c, store, n);
    out.pixelArea = pixelArea.middle();
    std::vector<std::array<long long, 2>> poly;
    poly.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        poly.push_back({store[i].X, store[i].Y});

    const bool capacity = mode == ModeSurface && values;
    long long X0 = 0, Y0 = 0, X1 = -1, Y1 = -1;
    double rim = 0.0;
    if (capacity) {
        // The rim level is the mean of the marker samples that hold a value; X0..X1, Y0..Y1 from
        // loaded bound where samples are taken below.
        values->loaded(X0, Y0, X1, Y1);
        long long sum = 0, count = 0;
        for (int i = 0; i < n; ++i) {
            long long v = 0;
            if (values->sample(store[i].X, store[i].Y, v) == LayerValues::Value) sum += v, ++count;
        }
        out.rimKnown = count > 0;
        rim = count ? double(sum) / double(count) : 0.0;
        out.rimLevel = rim;
    }
    double area = 0.0, volume = 0.0; // ground area, and depth times ground area
    ForEachSpan(poly, [&](long long y, long long x0, long long x1) {
        const double rowArea = pixelArea.at(y);
        out.pixels += x1 - x0 + 1;
        area += double(x1 - x0 + 1) * rowArea;
        if (!capacity) return;
        // Spans outside that rectangle, and the parts of a span beside it, count as not loaded
        // without sampling.
        if (y < Y0 || y > Y1) {
            out.notLoaded += x1 - x0 + 1;
            return;
        }
        const long long a = std::max(x0, X0), b = std::min(x1, X1);
        if (b < a) {
            out.notLoaded += x1 - x0 + 1;
            return;
        }
        out.notLoaded += (a - x0) + (x1 - b);
        double depth = 0.0;
        for (long long x = a; x <= b; ++x) {
            long long v = 0;
            switch (values->sample(x, y, v)) {
            case LayerValues::Value:
                // A pixel below the rim adds its depth under the rim; one at or above it adds
                // nothing.
                if (out.rimKnown && double(v) <= rim) depth += rim - double(v);
                break;
            case LayerValues::NoData:
                ++out.noData;
                break;
            case LayerValues::NotLoaded:
                ++out.notLoaded;
                break;
            }
        }
        volume += depth * rowArea;
    });
    out.areaValue = area;
    setArea();
    if (mode == ModeSurface) {
        // The capacity factor turns depth x area in the map's own units into its volume unit.
        const double unit = measured ? MapUnitMetres(c) : 1.0;
        // volume is depth times square metres when measured; dividing by the unit's metres squared
        // gives depth times square map units before the capacity factor.
        out.capacityValue = c.capacityFactor * volume / (unit * unit);
        out.capacity = Significant(out.capacityValue);
    }
    return 0;
}

std::array<QString, 4> PanelLines(const MeasureContext& c, const MarkerStore& store,
                                  const PanelState& s) {
    std::array<QString, 4> lines;
    const QString most = T(c, "100)", "100 点)");
    switch (s.mode) {
    case ModeDistance:
        lines[0] = T(c, "Left-click to set Milestones (maximum: ",
                     "点击鼠标左键-设置系列测算标置点 (最多: ") +
                   most;
        break;
    case ModeArea:
    case ModeSurface:
        lines[0] = T(c, "Left-click to set measurement marker (maximum: ",
                     "点击鼠标左键-设置系列测算标置点 (最多: ") +
                   most;
        break;
    case ModeRadius:
        lines[0] = T(c, "Left-click to set center and radius", "点击鼠标左键-设置 圆心和半径");
        break;
    case ModeNote:
        lines[0] =
            T(c,
              "Left-click to set Note marker (maximum: ", "点击鼠标左键-设置笔记标置点 (最多: ") +
            most;
        break;
    case ModeTrack:
        lines[0] = T(c, "Left-click to set Track marker (maximum: ",
                     "点击鼠标左键-设置系列轨迹标置点 (最多: ") +
                   most;
        break;
    default:
        return lines;
    }
    // Note and track tools show only the marker count, and only on the reference layer.
    if (s.mode == ModeNote || s.mode == ModeTrack) {
        if (s.referenceLayer)
            lines[1] =
                T(c, "Note marker: ", "笔记标志点: ") + QString::number(store.count()) + u';';
    } else {
        // The radius tool stays live until its rim is set; the others while live and before an
        // area result exists.
        const bool live = s.mode == ModeRadius ? store.count() < 2 : s.live && !s.area;
        lines[1] = MeasureResultLine(c, s.mode, store, s.cursorLength, live);
    }
    if (s.area && s.mode != ModeDistance) {
        lines[2] = T(c, "Total Area: ", "总面积: ") + s.area->area + T(c, " square", " 平方") +
                   u' ' + s.area->areaUnit;
        if (s.mode == ModeSurface) {
            lines[2] += T(c, ";   Surface Capacity: ", ";   地表容积: ") + s.area->capacity +
                        T(c, " cubic", " 立方") + u' ' + c.volumeUnit + u' ';
            if (s.area->partial())
                lines[2] += T(c, "(part of the area has no loaded data)", "(部分区域数据未载入)");
        }
    }
    if (s.mode == ModeDistance || s.mode == ModeArea || s.mode == ModeSurface ||
        s.mode == ModeTrack)
        lines[3] = T(c, "Double left-click to set terminal", "双点击鼠标左键设置终端标置点");
    return lines;
}

} // namespace kv
