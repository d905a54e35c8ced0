#include "fieldtools/Measure.h"

#include "platform/AppGlobals.h"

#include <cmath>

namespace kv {

namespace {

constexpr double kPi = 3.14159265358979323846;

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

QString DistanceUnit(const MeasureContext& c) {
    return c.groundScale == -1 ? c.lengthUnit : QStringLiteral("km");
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
    const double s = double(std::llabs(DecimalValue(seconds)));
    return sign * (d + m / 60.0 + s / 3600.0);
}

double SegmentLength(const MeasureContext& c, const Marker& a, const Marker& b) {
    if (c.groundScale == -1) return PixelLength(a, b);
    return GreatCircleKm(Latitude(a), Longitude(a), Latitude(b), Longitude(b));
}

bool IsFinished(int mode, const MarkerStore& store) {
    const int n = store.count();
    switch (mode) {
    case ModeDistance:
    case ModeNote:
    case ModeTrack:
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

QString MeasureResultLine(const MeasureContext& c, int mode, const MarkerStore& store,
                          double cursorLength, bool live) {
    if (c.groundScale == -1) return {};
    const int n = store.count();
    double v = 0.0;
    if (n == 1) {
        v = live ? cursorLength : 0.0;
    } else if (n > 1) {
        if (mode == ModeRadius) {
            v = SegmentLength(c, store[0], store[n - 1]);
        } else {
            const int segments = live ? n - 1 : n - 2;
            for (int i = 0; i < segments; ++i)
                v += SegmentLength(c, store[i], store[i + 1]);
            if (live) v += cursorLength;
            if (!live && (mode == ModeArea || mode == ModeSurface))
                v += SegmentLength(c, store[0], store[n - 1]);
        }
    }
    QString what;
    if (mode == ModeDistance)
        what = T(c, "Distance: ", "距离: ");
    else if (mode == ModeArea || mode == ModeSurface)
        what = T(c, "Boundary Length: ", "边长: ");
    else
        what = T(c, "Radius: ", "半径: ");
    return T(c, "Milestone: ", "测量点: ") + QString::number(n) + QLatin1String(";    ") + what +
           Significant(v) + u' ' + DistanceUnit(c);
}

double EstimatePixelArea(const MeasureContext& c, const MarkerStore& store, int n) {
    double kx = 0.0, ky = 0.0;
    long long bestX = 0, bestY = 0;
    int slanted = -1;
    double bound = 999999.99;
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

int AreaAndCapacity(const MeasureContext& c, int mode, const MarkerStore& store,
                    const LayerValues* values, AreaResult& out) {
    out = AreaResult{};
    const int n = store.count();
    if (mode == ModeRadius) {
        if (n != 2) return -1;
        const double r = SegmentLength(c, store[0], store[1]);
        out.areaValue = r * r * 3.1415926;
        out.area = Significant(out.areaValue);
        return 0;
    }
    if (mode != ModeArea && mode != ModeSurface) return -1;
    if (n <= 2 || PixelGap(store[0], store[n - 1]) > 3) return -1;

    out.pixelArea =
        c.groundScale == 1 ? c.groundLength * c.groundLength : EstimatePixelArea(c, store, n);
    std::vector<std::array<long long, 2>> poly;
    poly.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        poly.push_back({store[i].X, store[i].Y});

    const bool capacity = mode == ModeSurface && values;
    long long X0 = 0, Y0 = 0, X1 = -1, Y1 = -1;
    double rim = 0.0;
    if (capacity) {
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
    double depth = 0.0;
    ForEachSpan(poly, [&](long long y, long long x0, long long x1) {
        out.pixels += x1 - x0 + 1;
        if (!capacity) return;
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
        for (long long x = a; x <= b; ++x) {
            long long v = 0;
            switch (values->sample(x, y, v)) {
            case LayerValues::Value:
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
    });
    out.areaValue = double(out.pixels) * out.pixelArea;
    out.area = Significant(out.areaValue);
    if (mode == ModeSurface) {
        out.capacityValue = c.capacityFactor * depth * out.pixelArea;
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
    if (s.mode == ModeNote || s.mode == ModeTrack) {
        if (s.referenceLayer)
            lines[1] =
                T(c, "Note marker: ", "笔记标志点: ") + QString::number(store.count()) + u';';
    } else {
        const bool live = s.mode == ModeRadius ? store.count() < 2 : s.live && !s.area;
        lines[1] = MeasureResultLine(c, s.mode, store, s.cursorLength, live);
    }
    if (s.area && s.mode != ModeDistance) {
        lines[2] = T(c, "Total Area: ", "总面积: ") + s.area->area + T(c, " square", " 平方") +
                   u' ' + (s.mode == ModeRadius ? DistanceUnit(c) : c.lengthUnit);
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
