// The measurement arithmetic of the field tools: distances between markers (layer pixels, or
// geodesic kilometres), when a figure is complete, the panel's result line, and the area and
// surface capacity of a closed polygon.
//
// On a geo-referenced layer every figure is given in one metric system: lengths in m or km,
// areas in square m or square km, whichever keeps the number readable (km and square km from
// 1 km and 1 square km on). Pixel sizes come from the geo-reference in both directions, so a
// pixel that is not square on the ground is measured as it is; the map's ground length per
// pixel (layer information group 6) serves only a layer the reference cannot convert.
#pragma once

#include "fieldtools/Ground.h"
#include "fieldtools/Markers.h"
#include "geo/LayerInfo.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kv {

// Tool modes: one integer of the map window, shared by measurement, notes and tracks.
enum ToolMode : int {
    ModeDistance = 300,
    ModeArea = 310,
    ModeSurface = 315,
    ModeRadius = 320,
    ModeNote = 325,
    ModeTrack = 326,
    ModeNoteReadOnly = 327,
    ModeTrackReadOnly = 328,
    ModeNone = 330,
};

// Modes that place markers by clicking (measurement, notes, tracks).
constexpr bool PlacesMarkers(ToolMode m) {
    return m == ModeDistance || m == ModeArea || m == ModeSurface || m == ModeRadius ||
           m == ModeNote || m == ModeTrack;
}
// A note/track file shown read only.
constexpr bool IsReadOnlyMode(ToolMode m) {
    return m == ModeNoteReadOnly || m == ModeTrackReadOnly;
}
// Notes or a track shown, to edit or read only.
constexpr bool ShowsNotes(ToolMode m) {
    return m == ModeNote || m == ModeTrack || m == ModeNoteReadOnly || m == ModeTrackReadOnly;
}
// A track, to edit or read only.
constexpr bool IsTrackMode(ToolMode m) {
    return m == ModeTrack || m == ModeTrackReadOnly;
}
// A closed polygon: area or surface capacity.
constexpr bool IsAreaMode(ToolMode m) {
    return m == ModeArea || m == ModeSurface;
}

// Figure state of an editing mode.
inline constexpr int kFigureOpen = 9030, kFigureFinished = 9031;

inline constexpr double kEarthRadiusKm = 6372.795;

// What of the map the measurement reads.
struct MeasureContext {
    // -1: the reference layer is not the current one (distances in layer pixels); 0: no ground
    // length per pixel; 1: ground length per pixel given.
    int groundScale = -1;
    double groundLength = 0.0;   // ground length of one pixel (layer information group 6)
    double capacityFactor = 0.0; // group 9
    QString lengthUnit, volumeUnit;
    bool chinese = false;
    // The map's geo-reference when `layer` (the current layer) is its reference layer: pixel
    // sizes are read from it. Null otherwise.
    const GeoReference* geo = nullptr;
    int layer = 0;
    // Metres in the map's length unit (group 7); 0 when the unit is not one MetresPerUnit
    // knows (MapUnitMetres then reads it from group 6 and the reference).
    double metresPerUnit = 0.0;
};

// What a map says for measuring on `layer`: its layer information (ground length, units,
// capacity factor) and, when `layer` is its reference layer, its geo-reference.
MeasureContext MeasureContextOf(const LayerInfo& info, const GeoReference& geo, int layer,
                                bool chinese);

// Haversine distance in km on a sphere of radius kEarthRadiusKm; the central-angle term is
// clamped to [0, 1] so that rounding near antipodes or equal points never yields NaN.
double GreatCircleKm(double lat1, double lon1, double lat2, double lon2);

// Signed degrees of three position texts: the degrees text starts with a hemisphere mark
// (N/E/北/东 positive, anything else negative); minutes are read as an integer, seconds with
// their fraction (the conversions write thousandths of a second).
double SignedDegrees(const QString& degrees, const QString& minutes, const QString& seconds);

// The six position texts of a marker in store form for signed degrees: hemisphere letter and
// degrees ("N40"), minutes, seconds with three decimals, rounded to the thousandth of a second.
std::array<QString, 6> MarkerPosition(double lat, double lon);

// Distance between two markers: layer pixels when groundScale is -1, else the geodesic on the
// WGS 84 ellipsoid, in km, between their position texts.
double SegmentLength(const MeasureContext& c, const Marker& a, const Marker& b);

// Ground distance between neighbouring samples of a line profile along the segment a-b (one
// sample per pixel step along its longer axis, so a diagonal step is up to 1.41 pixels long), in
// the map's length unit: the segment's ground length over its number of steps. Off the
// measured layer: the map's ground length per pixel times the step's length in pixels.
double ProfileGroundStep(const MeasureContext& c, const Marker& a, const Marker& b);

// The area by radius as drawn: the semi-axes, in pixels along X and Y, of the ground circle
// about `centre` through `rim` (on a layer whose pixels are not square on the ground it is an
// ellipse of pixels). False off a measured layer: then the circle of pixels is meant.
bool RadiusInPixels(const MeasureContext& c, const Marker& centre, const Marker& rim, double& rx,
                    double& ry);

// Metres in the map's length unit: the known unit, else group 6 against the reference's own
// pixel height, else 1.
double MapUnitMetres(const MeasureContext& c);

// Markers 0 .. n-1 complete a figure in `mode`: distance, notes and tracks when the last two
// are under 3 px apart, areas when the first and last are, area by radius with one marker.
bool IsFinished(ToolMode mode, const MarkerStore& store);

// The value of a figure's result line: a path's length (the segments between consecutive
// markers, plus the pointer's distance when live); a closed figure's boundary length adds the
// side from the last marker back to the first once the figure is closed (not live); a radius.
double ResultLength(const MeasureContext& c, ToolMode mode, const MarkerStore& store,
                    double cursorLength, bool live);

// "Milestone: n;    Distance: v unit". `cursorLength` is the distance from the last marker to
// the pointer (used when live). Empty when the reference layer is not the current one.
QString MeasureResultLine(const MeasureContext& c, ToolMode mode, const MarkerStore& store,
                          double cursorLength, bool live);

// Values of the map's colour-coded data at layer pixels, for the surface capacity.
class LayerValues {
public:
    virtual ~LayerValues() = default;
    enum Sample { Value, NoData, NotLoaded };
    // Whether pixel (X, Y) has data loaded, and its value.
    virtual Sample sample(long long X, long long Y, long long& value) const = 0;
    // The rectangle of layer pixels whose data can be loaded (X0 <= X <= X1, Y0 <= Y <= Y1);
    // pixels outside count as not loaded without being asked for.
    virtual void loaded(long long& X0, long long& Y0, long long& X1, long long& Y1) const = 0;
};

struct AreaResult {
    QString area = QStringLiteral("0.0"); // 10 significant digits, in areaUnit
    QString areaUnit;                     // the length unit squared: "m", "km", or the map's
    QString capacity;                     // mode 315 only, in the map's volume unit
    // Square metres on a measured layer (else pixels times the estimated pixel area), and the
    // capacity in the map's volume unit.
    double areaValue = 0.0, capacityValue = 0.0;
    long long pixels = 0;    // pixels inside the polygon
    long long notLoaded = 0; // of those, pixels whose data was not loaded (capacity)
    long long noData = 0;    // of those, pixels without a value (sea, gaps)
    bool rimKnown = false;   // some vertex had a value
    double rimLevel = 0.0;
    double pixelArea = 0.0; // ground area of one pixel used (on the figure's middle row)
    // The polygon reaches beyond the loaded data: the capacity covers only part of it.
    bool partial() const { return notLoaded > 0 || !rimKnown; }
};

// Calls f(y, x0, x1) for every run of pixels x0..x1 of row y whose centre lies inside the
// polygon (non-zero winding). Work is proportional to rows x edges, not to the area.
template <class F> void ForEachSpan(const std::vector<std::array<long long, 2>>& poly, F&& f);

// Area (modes 310, 315, 320) and surface capacity (315). Returns 0, or -1 when the figure is not
// complete (areas: more than 2 markers, first and last under 3 px apart, the rule that closes a
// figure by click; radius: 2 markers). `values` may be null (no capacity). The capacity is
// factor x depth x pixel area, the pixel area in the map's length unit squared.
int AreaAndCapacity(const MeasureContext& c, ToolMode mode, const MarkerStore& store,
                    const LayerValues* values, AreaResult& out);

// Ground area of one pixel estimated from the polygon's own edges (no ground length given): a
// near-horizontal and a near-vertical edge give kx x ky; otherwise the edge closest to a
// diagonal; with only one axis known, its square. 0 when no edge has a length.
double EstimatePixelArea(const MeasureContext& c, const MarkerStore& store, int n);

// The four lines of the tool panel.
struct PanelState {
    ToolMode mode = ModeNone;
    double cursorLength = 0.0;
    bool live = false;
    bool referenceLayer = false;
    const AreaResult* area = nullptr; // set when the area result exists
};
std::array<QString, 4> PanelLines(const MeasureContext& c, const MarkerStore& store,
                                  const PanelState& s);

// A length as shown: number and unit. `v` is km on a measured layer (given in m below 1 km),
// else layer pixels followed by the map's length unit.
QString LengthText(const MeasureContext& c, double v);
// An area in square metres as shown: number (10 significant digits) and the unit after
// "square": "m" below 1 square km, else "km".
void AreaTexts(double squareMetres, QString& number, QString& unit);

// Up to 10 significant digits.
QString Significant(double v);

// ---- template ------------------------------------------------------------------------------

template <class F> void ForEachSpan(const std::vector<std::array<long long, 2>>& poly, F&& f) {
    const size_t n = poly.size();
    if (n < 3) return;
    // Edges that cross some row's centre line: rows lo <= y < hi (horizontal edges cross none).
    struct Edge {
        long long lo, hi;
        double x0, slope; // x on row y: x0 + (y - lo) x slope
        int dir;
    };
    std::vector<Edge> edges;
    edges.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % n];
        if (a[1] == b[1]) continue;
        const bool down = b[1] > a[1];
        const auto& top = down ? a : b;
        const auto& bottom = down ? b : a;
        edges.push_back({top[1], bottom[1], double(top[0]),
                         double(bottom[0] - top[0]) / double(bottom[1] - top[1]), down ? 1 : -1});
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.lo < q.lo; });
    long long yEnd = edges[0].hi;
    for (const Edge& e : edges)
        yEnd = std::max(yEnd, e.hi);
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<const Edge*> active;
    std::vector<Crossing> xs;
    size_t next = 0;
    for (long long y = edges[0].lo; y < yEnd; ++y) {
        while (next < edges.size() && edges[next].lo <= y)
            active.push_back(&edges[next++]);
        active.erase(
            std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->hi <= y; }),
            active.end());
        xs.clear();
        for (const Edge* e : active)
            xs.push_back({e->x0 + double(y - e->lo) * e->slope, e->dir});
        if (xs.size() < 2) continue;
        std::sort(xs.begin(), xs.end(),
                  [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
        int winding = 0;
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
            winding += xs[k].dir;
            if (winding == 0) continue;
            // Pixels whose centre lies in [xs[k], xs[k+1]).
            const long long first = (long long)std::ceil(xs[k].x);
            const long long last = (long long)std::ceil(xs[k + 1].x) - 1;
            if (last >= first) f(y, first, last);
        }
    }
}

} // namespace kv
