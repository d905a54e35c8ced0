// What the field tools measure for a figure given as latitude/longitude points on a map's
// geo-referenced layer: a path's distance, or a closed figure's boundary length, area and
// surface capacity with its rim level. The points become markers of the tools' own marker store
// (layer pixel and position texts) and are measured by the tools' own code; the values under a
// figure are read tile by tile through the map's loader (MapTiles), as korvane-probe reads them.
#pragma once

#include "MapTiles.h"

#include "fieldtools/Measure.h"

#include <QString>
#include <vector>

namespace kv {

struct GeoPoint {
    double lat = 0.0, lon = 0.0; // signed decimal degrees
};

struct MeasureRequest {
    std::vector<GeoPoint> points;
    // A closed figure: the last point joins the first (given once or repeated at the end).
    bool closed = false;
};

struct MeasureReport {
    bool closed = false;
    int points = 0;          // distinct points of the figure
    QString resultLine;      // the panel's result line ("Milestone: ...")
    double lengthMetres = 0; // distance, or boundary length
    QString lengthText;      // "45.77 km"
    bool hasArea = false;
    AreaResult area;        // square metres, pixels, capacity and rim level
    bool hasCapacity = false;
    QString noCapacity;     // why there is no capacity (current language), when closed
    QString volumeUnit;     // of the capacity
    QString valueUnit;      // of the values and the rim level
};

// Measures the figure on the map's referenced layer. 0, or -1 with `error` set (current
// language): the map has no latitude/longitude, too few or too many points, a point that is no
// position on the earth or lies outside the map.
int MeasureFigure(MapTiles& map, const MeasureRequest& request, MeasureReport& out,
                  QString& error);

// The report as lines of text (current language) or as one JSON object on one line.
QString MeasureText(const MeasureReport& r);
QString MeasureJson(const MeasureReport& r);

} // namespace kv
