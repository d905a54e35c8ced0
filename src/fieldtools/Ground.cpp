/*
 * Computes distances and pixel ground sizes on the WGS 84 ellipsoid. GeodesicMetres solves
 * Vincenty's inverse problem and falls back to a haversine on the mean sphere when it does not
 * converge. The per-degree radii turn degree differences into metres, and PixelGroundAt uses them
 * on positions converted either side of a pixel. MetresPerUnit is a separate lookup of length unit
 * names.
 */
#include "fieldtools/Ground.h"

#include "geo/LatLong.h"

#include <cmath>
#include <numbers>

namespace kv {

namespace {

constexpr double kRad = std::numbers::pi / 180.0;
constexpr double kE2 = kEllipsoidF * (2.0 - kEllipsoidF); // first eccentricity squared
constexpr double kMeanRadius = 6371008.8;                 // (2a + b) / 3

// Haversine on a sphere of the mean radius; the longitude difference needs no wrapping, since only
// the square of the sine of its half is used.
double SphereMetres(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kRad, p2 = lat2 * kRad;
    const double sdp = std::sin((p2 - p1) / 2.0), sdl = std::sin((lon2 - lon1) * kRad / 2.0);
    double a = sdp * sdp + std::cos(p1) * std::cos(p2) * sdl * sdl;
    // Rounding can push a just outside [0, 1] for coincident or antipodal points; clamping keeps
    // both square roots real, so the result is never NaN.
    a = std::fmin(1.0, std::fmax(0.0, a));
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a)) * kMeanRadius;
}

} // namespace

double GeodesicMetres(double lat1, double lon1, double lat2, double lon2) {
    if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) ||
        !std::isfinite(lon2))
        return 0.0;
    if (lat1 == lat2 && lon1 == lon2) return 0.0;
    const double a = kEllipsoidA, f = kEllipsoidF, b = a * (1.0 - f);
    // Wrapped to [-180, 180] degrees, so longitudes 179 and -179 are 2 degrees apart, not 358.
    const double L = std::remainder(lon2 - lon1, 360.0) * kRad;
    const double U1 = std::atan((1.0 - f) * std::tan(lat1 * kRad));
    const double U2 = std::atan((1.0 - f) * std::tan(lat2 * kRad));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    double lambda = L, sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
    // Iterates lambda until it changes by less than 1e-12 radians; 200 rounds bound the search.
    for (int i = 0; i < 200; ++i) {
        const double sinL = std::sin(lambda), cosL = std::cos(lambda);
        const double t1 = cosU2 * sinL, t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosL;
        sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        if (sinSigma == 0.0) return 0.0; // the same point
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosL;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinL / sinSigma;
        cos2Alpha = 1.0 - sinAlpha * sinAlpha;
        // cos2Alpha is 0 only for a line along the equator, where the term is taken as 0 instead
        // of dividing by zero.
        cos2SigmaM = cos2Alpha != 0.0 ? cosSigma - 2.0 * sinU1 * sinU2 / cos2Alpha : 0.0;
        const double C = f / 16.0 * cos2Alpha * (4.0 + f * (4.0 - 3.0 * cos2Alpha));
        const double previous = lambda;
        lambda = L + (1.0 - C) * f * sinAlpha *
                         (sigma + C * sinSigma *
                                      (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM *
                                                                              cos2SigmaM)));
        if (std::fabs(lambda - previous) < 1e-12) {
            // Converged: the series in u2 turn the spherical arc sigma into a length along the
            // ellipsoid, scaled by the minor semi-axis b.
            const double u2 = cos2Alpha * (a * a - b * b) / (b * b);
            const double A =
                1.0 + u2 / 16384.0 * (4096.0 + u2 * (-768.0 + u2 * (320.0 - 175.0 * u2)));
            const double B = u2 / 1024.0 * (256.0 + u2 * (-128.0 + u2 * (74.0 - 47.0 * u2)));
            const double c2 = cos2SigmaM * cos2SigmaM;
            const double dSigma =
                B * sinSigma *
                (cos2SigmaM + B / 4.0 *
                                  (cosSigma * (-1.0 + 2.0 * c2) -
                                   B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) *
                                       (-3.0 + 4.0 * c2)));
            return b * A * (sigma - dSigma);
        }
    }
    return SphereMetres(lat1, lon1, lat2, lon2); // nearly antipodal: no convergence
}

// Meridian radius of curvature a(1 - e2) / w^1.5, times the radians in a degree: about 110574 m at
// the equator.
double MetresPerDegreeLatitude(double latDegrees) {
    const double s = std::sin(latDegrees * kRad);
    const double w = 1.0 - kE2 * s * s;
    return kEllipsoidA * (1.0 - kE2) / (w * std::sqrt(w)) * kRad;
}

// Prime vertical radius times cos(latitude), per degree: about 111319 m at the equator and about
// 55800 m at 60 degrees.
double MetresPerDegreeLongitude(double latDegrees) {
    const double s = std::sin(latDegrees * kRad);
    return kEllipsoidA / std::sqrt(1.0 - kE2 * s * s) * std::cos(latDegrees * kRad) * kRad;
}

// The determinant of the two pixel steps in (east, north) metres is the parallelogram one pixel
// covers; the absolute value drops the orientation of the pixel axes.
double PixelGround::area() const {
    return std::fabs(eastX * northY - eastY * northX);
}

// Maps the pixel step onto east and north metres and takes their Euclidean length.
double PixelGround::length(double dx, double dy) const {
    return std::hypot(dx * eastX + dy * eastY, dx * northX + dy * northY);
}

bool PixelGroundAt(const GeoReference& ref, int layer, long long X, long long Y, long long span,
                   PixelGround& out) {
    // A span below one would sample the pixel itself and divide by zero below.
    if (span < 1) span = 1;
    // Signed degrees of a layer pixel.
    auto at = [&](long long x, long long y, double& lat, double& lon) {
        GeoPosition p;
        LayerPixelToGeo(ref, layer, x, y, p);
        if (p.status != GeoConverted || !p.latitude.set || !p.longitude.set) return false;
        lat = p.latitude.totalSeconds() / 3600.0;
        lon = p.longitude.totalSeconds() / 3600.0;
        return std::isfinite(lat) && std::isfinite(lon);
    };
    double latW, lonW, latE, lonE, latN, lonN, latS, lonS;
    // Samples span pixels west, east, north and south of (X, Y); if any fails to convert, the call
    // returns false with out untouched.
    if (!at(X - span, Y, latW, lonW) || !at(X + span, Y, latE, lonE) ||
        !at(X, Y - span, latN, lonN) || !at(X, Y + span, latS, lonS))
        return false;
    // Central differences over 2 x span pixels at the mean latitude of the samples. Example: span
    // 16 and lonE - lonW of 32 arc-seconds at the equator give eastX = (32 / 3600) x 111319 / 32,
    // about 30.9 m per pixel.
    const double lat = (latW + latE + latN + latS) / 4.0;
    const double kn = MetresPerDegreeLatitude(lat), ke = MetresPerDegreeLongitude(lat);
    const double d = 2.0 * double(span);
    out.eastX = std::remainder(lonE - lonW, 360.0) * ke / d;
    out.northX = (latE - latW) * kn / d;
    out.eastY = std::remainder(lonS - lonN, 360.0) * ke / d;
    out.northY = (latS - latN) * kn / d;
    return true;
}

double MetresPerUnit(const QString& unit) {
    const QString u = unit.trimmed().toLower();
    struct Unit {
        const char* names[8];
        double metres;
    };
    static const Unit kUnits[] = {
        {{"m", "metre", "metres", "meter", "meters", "米", "公尺", nullptr}, 1.0},
        {{"km", "kilometre", "kilometres", "kilometer", "kilometers", "公里", "千米", nullptr},
         1000.0},
        {{"ft", "foot", "feet", "英尺", nullptr}, 0.3048},
        {{"mi", "mile", "miles", "英里", nullptr}, 1609.344},
        {{"nmi", "nautical mile", "nautical miles", "海里", nullptr}, 1852.0},
    };
    // The unit is trimmed and lower-cased first, so " KM " matches; each name list ends at its
    // nullptr.
    for (const Unit& k : kUnits)
        for (const char* const* n = k.names; *n; ++n)
            if (u == QString::fromUtf8(*n)) return k.metres;
    return 0.0;
}

} // namespace kv
