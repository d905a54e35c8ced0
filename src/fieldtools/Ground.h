// Lengths and areas on the ground: geodesic distances on the WGS 84 ellipsoid, and the ground
// size of one pixel of a geo-referenced layer, read from the map's own geo-reference in both
// directions (a pixel is rarely square on the ground: on a grid of whole arc-seconds a pixel is
// cos(latitude) as wide as it is tall).
#pragma once

#include "geo/GeoReference.h"

#include <QString>

namespace kv {

// WGS 84.
inline constexpr double kEllipsoidA = 6378137.0;
inline constexpr double kEllipsoidF = 1.0 / 298.257223563;

// Geodesic distance in metres between two points given in signed degrees. Vincenty's inverse
// formula (well below a millimetre on any figure a map shows); for nearly antipodal points,
// where it does not converge, the great circle of the mean earth radius. Never NaN for finite
// input.
double GeodesicMetres(double lat1, double lon1, double lat2, double lon2);

// Metres north and east per degree of latitude and of longitude at a latitude (the meridian and
// the parallel radii of curvature of the ellipsoid).
double MetresPerDegreeLatitude(double latDegrees);
double MetresPerDegreeLongitude(double latDegrees);

// The ground that one pixel step covers near a point: metres east and north for a step of one
// pixel along X, and for one along Y.
struct PixelGround {
    double eastX = 0.0, northX = 0.0, eastY = 0.0, northY = 0.0;
    // Ground area of one pixel, square metres.
    double area() const;
    // Ground length of a step of (dx, dy) pixels, metres.
    double length(double dx, double dy) const;
};

// The pixel's ground size near layer pixel (X, Y) of the reference layer: the positions of the
// points `span` pixels either side are converted through the geo-reference and their
// difference turned into metres. A linear reference gives the same answer for any span; a
// converging one, whose conversion is whole seconds at best, wants a span of some pixels.
// False when the reference does not convert that layer.
bool PixelGroundAt(const GeoReference& ref, int layer, long long X, long long Y, long long span,
                   PixelGround& out);

// Metres in one of the map's length units, as layer information names it: "m", "km", "ft",
// "mi", "nmi" and their usual spellings (metre, meter, kilometre, ...; Chinese 米, 公里, 千米,
// 英尺, 英里, 海里). 0 for a unit it does not know.
double MetresPerUnit(const QString& unit);

} // namespace kv
