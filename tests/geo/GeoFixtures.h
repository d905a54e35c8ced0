// Geo-reference fixtures shared by the position tests.
#pragma once

#include "geo/LatLong.h"

#include <QString>
#include <cmath>

namespace kv::test {

// Sets field Bb.Fj.
inline void Set(GeoReference& g, int b, int j, long long v) {
    g.set(b, j, QString::number(v));
}

// Signed D/M/S of arc-seconds, all parts carrying the sign.
inline void SetDms(GeoReference& g, int b, long long seconds) {
    const long long a = seconds < 0 ? -seconds : seconds, s = seconds < 0 ? -1 : 1;
    Set(g, b, 14, s * (a / 3600));
    Set(g, b, 15, s * (a % 3600 / 60));
    Set(g, b, 16, s * (a % 60));
}

// A linear (kind W) reference on `layer`: P0 = (x0, y0) with latitude lat0 and longitude lon0,
// P1 = (x1, y1) with lat1 and lon1 (arc-seconds).
inline GeoReference Linear(int layer, long long x0, long long y0, long long lat0, long long lon0,
                           long long x1, long long y1, long long lat1, long long lon1) {
    GeoReference g;
    g.set(0, 0, "W");
    Set(g, 1, 0, layer);
    Set(g, 0, 12, x0);
    Set(g, 0, 13, y0);
    Set(g, 1, 12, x1);
    Set(g, 1, 13, y1);
    SetDms(g, 0, lat0);
    SetDms(g, 1, lon0);
    SetDms(g, 2, lat1);
    SetDms(g, 3, lon1);
    return g;
}

// The window point and first row/column that show layer pixel (X, Y).
inline GeoView ViewAt(const GeoReference* ref, int layer, long long X, long long Y, int& wx,
                      int& wy) {
    GeoView v;
    v.ref = ref;
    v.layer = layer;
    v.firstColumn = int(X / 60) + 1;
    v.firstRow = int(Y / 60) + 1;
    wx = int(X % 60) + 15;
    wy = int(Y % 60) + 15;
    return v;
}

} // namespace kv::test
