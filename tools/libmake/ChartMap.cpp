// The converging-meridian chart of the Alps, built with the browser's own integer geometry so
// that positions read back exactly.
#include "Builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::libmake {

// ---------------------------------------------------------------------------------------------
// Converging-meridian (kind N) chart

namespace {

// The integer fields are what the map header's blocks A and B store. a7..a10 and b7..b10 are two
// points on each edge meridian.
struct ChartGeometry {
    // Reference fields (block A = 0: southern parallel and left meridian; B = 1).
    int ax1, ay1, ax2, ay2, aya, latA = 40;
    int bya, latB = 50;
    int a7, a8, a9, a10, lonA = 5;
    int b7, b8, b9, b10, lonB = 25;
    // Derived exactly as the browser derives them.
    long long cx = 0, cy = 0, R = 0, R2 = 0;
    double theta = 0; // half the angle between the edge meridians
    bool ok = false;
};

// Floored square root computed in floating point; zero and negative input give 0.
long long Isqrt(long long v) {
    return v <= 0 ? 0 : (long long)std::floor(std::sqrt(double(v)));
}

// Traced: mx = 440, h = 754, gs = 20. l = 7 / 20 = 0 by integer division, t = 7, u = 560 / 2 =
// 280, R = 78449 / 14 = 5603 and s = 20. That puts the centre at (720, -4842), above the image,
// with the arc's lowest point at row 761.
ChartGeometry MakeChart() {
    ChartGeometry g;
    // Two points on the 40 N parallel: the bottom of the arc and a point 28 rows up with a
    // chord slope of exactly 20 columns per row.
    g.ax1 = 720;
    g.ay1 = 768;
    g.ax2 = 720 - 20 * 28;
    g.ay2 = 768 - 28;
    g.aya = 761;
    // The browser's integer construction of the arc's centre and radius.
    const long long mx = (g.ax1 + g.ax2) / 2, h = (g.ay1 + g.ay2) / 2;
    const long long gs = (g.ax1 - g.ax2) / (g.ay1 - g.ay2);
    const long long l = (g.aya - h) / gs;
    const long long t = Isqrt(l * l + (h - g.aya) * (h - g.aya));
    const long long u = Isqrt((long long)(g.ax1 - g.ax2) * (g.ax1 - g.ax2) +
                              (long long)(g.ay1 - g.ay2) * (g.ay1 - g.ay2)) /
                        2;
    g.R = (u * u + t * t) / (2 * t);
    const long long s = Isqrt(gs * gs + 1);
    g.cx = (mx - l) + g.R * (1000 / s) / 1000;
    g.cy = g.aya + g.R * (-1000 * gs / s) / 1000;
    // The 50 N parallel 700 pixels nearer the centre, where it crosses x = mx.
    const long long want = g.R - 700;
    const double dx = double(g.cx - mx);
    g.bya = int(g.cy + std::llround(std::sqrt(double(want * want) - dx * dx)));
    g.R2 = Isqrt((g.cx - std::abs(g.ax1 + g.ax2) / 2) * (g.cx - std::abs(g.ax1 + g.ax2) / 2) +
                 (g.cy - g.bya) * (g.cy - g.bya));
    // Edge meridians through the centre with slopes of exactly -8 and +8 rows per column.
    g.a7 = int(g.cx - 600);
    g.a8 = int(g.cy + 8 * 600);
    g.a9 = int(g.cx - 690);
    g.a10 = int(g.cy + 8 * 690);
    g.b7 = int(g.cx + 600);
    g.b8 = int(g.cy + 8 * 600);
    g.b9 = int(g.cx + 690);
    g.b10 = int(g.cy + 8 * 690);
    g.theta = std::atan(1.0 / 8);
    g.ok = true;
    return g;
}

// Position -> chart pixel (layer 1), the inverse of the browser's conversion: latitude falls
// linearly with the distance from the centre; longitude is proportional to the chord from the
// left meridian along the parallel.
void ChartPixel(const ChartGeometry& g, double lat, double lon, double& x, double& y) {
    // rho falls 70 pixels per degree: latitude 45 gives 5603 - 350 = 5253. The chord from the left
    // meridian, 2·rho·sin(alpha/2) = 2·rho·q·sin(theta), grows in proportion to q. q = 0 puts psi
    // at -theta and q = 1 at +theta. psi is measured from straight down. For 40 N 15 E, psi ≈
    // -0.00024, giving about (718.6, 761).
    const double e = double(g.R - g.R2);
    const double rho = double(g.R) - (lat - g.latA) * e / (g.latB - g.latA);
    const double q = (lon - g.lonA) / (g.lonB - g.lonA);
    const double alpha = 2 * std::asin(std::clamp(q * std::sin(g.theta), -1.0, 1.0));
    const double psi = -g.theta + alpha;
    x = double(g.cx) + rho * std::sin(psi);
    y = double(g.cy) + rho * std::cos(psi);
}

void ChartPosition(const ChartGeometry& g, double x, double y, double& lat, double& lon) {
    const double e = double(g.R - g.R2);
    // The exact inverse of ChartPixel. Pixel (720, 761) gives rho = 5603, so latitude 40, and psi
    // = 0, so q ≈ 0.501 and longitude about 15.02.
    const double rho = std::hypot(x - double(g.cx), y - double(g.cy));
    lat = g.latA + (double(g.R) - rho) * (g.latB - g.latA) / e;
    const double psi = std::atan2(x - double(g.cx), y - double(g.cy));
    const double alpha = psi + g.theta;
    const double q = std::sin(alpha / 2) / std::sin(g.theta);
    lon = g.lonA + q * (g.lonB - g.lonA);
}

// A capital gets a larger, darker dot and a different area info and type.
struct City {
    const char* name;
    double lat, lon;
    bool capital;
};

const City kCities[] = {
    {"Milano", 45.4642, 9.19, false},       {"Torino", 45.0703, 7.6869, false},
    {"Genova", 44.4056, 8.9463, false},     {"Venezia", 45.4408, 12.3155, false},
    {"Bologna", 44.4949, 11.3426, false},   {"Firenze", 43.7696, 11.2558, false},
    {"Roma", 41.9028, 12.4964, true},       {"Napoli", 40.8518, 14.2681, false},
    {"Zürich", 47.3769, 8.5417, false},     {"Bern", 46.948, 7.4474, true},
    {"Genève", 46.2044, 6.1432, false},     {"Marseille", 43.2965, 5.3698, false},
    {"München", 48.1351, 11.582, false},    {"Stuttgart", 48.7758, 9.1829, false},
    {"Nürnberg", 49.4521, 11.0767, false},  {"Wien", 48.2082, 16.3738, true},
    {"Graz", 47.0707, 15.4395, false},      {"Innsbruck", 47.2692, 11.4041, false},
    {"Salzburg", 47.8095, 13.055, false},   {"Ljubljana", 46.0569, 14.5058, true},
    {"Zagreb", 45.815, 15.9819, true},      {"Split", 43.5081, 16.4402, false},
    {"Sarajevo", 43.8563, 18.4131, true},   {"Beograd", 44.7866, 20.4489, true},
    {"Budapest", 47.4979, 19.0402, true},   {"Bratislava", 48.1486, 17.1077, true},
    {"Timișoara", 45.7489, 21.2087, false}, {"Cluj-Napoca", 46.7712, 23.6236, false},
};

// Index 0 lies outside the chart. 1, 8 and 9 are land shades, 2 marks one-degree lines and 3
// five-degree lines. 4, 5 and 6 are the label text, city dots and capital dots.
const Palette kChartPalette{{225, 230, 235}, {250, 245, 230}, {185, 180, 170}, {110, 110, 110},
                            {20, 20, 20},    {200, 30, 30},   {140, 0, 0},     {60, 60, 60},
                            {244, 236, 214}, {236, 228, 204}, {0, 0, 0},       {0, 0, 0},
                            {0, 0, 0},       {0, 0, 0},       {0, 0, 0},       {0, 0, 0}};

} // namespace

void Builder::writeChartMap() {
    report(0.86, "converging-meridian chart");
    const std::string name = "Alpine-Chart";
    const ChartGeometry g = MakeChart();
    const int cols1 = 24, rows1 = 13;
    auto render = [&](int layer, int width, int height) {
        // A layer-0 pixel covers 10 by 10 layer-1 pixels. X and Y are always layer-1 coordinates
        // of the pixel's centre, so layer-0 pixel 0 samples X = 4.5.
        const double f = layer == 1 ? 1.0 : 10.0;
        Indexed img(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double X = (x + 0.5) * f - 0.5, Y = (y + 0.5) * f - 0.5;
                double lat, lon;
                ChartPosition(g, X, Y, lat, lon);
                if (lat < 40 || lat > 50 || lon < 5 || lon > 25) {
                    img.at(x, y) = 0;
                    continue;
                }
                const double n = Fbm(lon * 1.7, lat * 2.3, 4, 61);
                // Noise below 0.45 gives shade 1, below 0.6 shade 8, and above that shade 9.
                uint8_t idx = n < 0.45 ? 1 : (n < 0.6 ? 8 : 9);
                // 70 / f pixels per degree of latitude. Per degree of longitude it is the chord at
                // the current radius over 20 degrees: at rho 5603 about 69.5.
                const double pxDegLat = double(g.R - g.R2) / 10 / f;
                const double pxDegLon =
                    std::hypot(X - double(g.cx), Y - double(g.cy)) * 2 * std::sin(g.theta) / 20 / f;
                // Checked for step 1 then step 5, so a five-degree line wins where both apply. A
                // pixel within 0.55 of a whole or fifth degree becomes a line. One-degree lines
                // are drawn only on layer 1.
                for (int step : {1, 5}) {
                    const double dl =
                        std::fabs(lat / step - std::round(lat / step)) * step * pxDegLat;
                    const double dn =
                        std::fabs(lon / step - std::round(lon / step)) * step * pxDegLon;
                    if (dl < 0.55 || dn < 0.55) idx = step == 5 ? 3 : (layer == 1 ? 2 : idx);
                }
                img.at(x, y) = idx;
            }
        // Degree labels along the left and bottom edges.
        Image labels(width, height); // white: no label
        auto label = [&](double lat, double lon, const std::string& text, int dx, int dy) {
            double x, y;
            ChartPixel(g, lat, lon, x, y);
            // Pixel positions are divided by f so the same geographic point lands correctly on
            // layer 0.
            DrawText(labels, int(x / f) + dx, int(y / f) + dy, text, {4, 4, 4});
        };
        if (layer == 1) {
            // Latitude labels sit along the left meridian (5 E), and longitude labels along the 40
            // N parallel.
            for (int lat = 41; lat <= 49; ++lat)
                label(lat, 5, Num(lat) + "N", 4, -9);
            for (int lon = 6; lon <= 24; lon += 2)
                label(40, lon, Num(lon) + "E", -6, -10);
            for (const City& c : kCities) {
                double x, y;
                ChartPixel(g, c.lat, c.lon, x, y);
                FillCircle(labels, int(std::lround(x)), int(std::lround(y)), c.capital ? 4 : 3,
                           c.capital ? Rgb{6, 6, 6} : Rgb{5, 5, 5});
            }
        } else {
            label(45, 5.3, "45N", 2, -3);
        }
        // Copies only the marked overlay pixels into the indexed image as palette indices.
        for (size_t i = 0; i < labels.pixels.size(); ++i)
            if (labels.pixels[i].r < 10) img.pixels[i] = labels.pixels[i].r;
        return img;
    };
    const Indexed l1 = render(1, cols1 * kTile, rows1 * kTile);
    const int cols0 = 3, rows0 = 2;
    const Indexed l0 = render(0, cols0 * kTile, rows0 * kTile);
    // r and c are 1-based tile row and column.
    auto cut = [](const Indexed& img, int r, int c) {
        Indexed t(kTile, kTile);
        for (int j = 0; j < kTile; ++j)
            for (int i = 0; i < kTile; ++i)
                t.at(i, j) = img.at((c - 1) * kTile + i, (r - 1) * kTile + j);
        return t;
    };
    // Because layer 1 is ten times finer, layer-0 tile (2, 3) links to layer-1 tile row 11, column
    // 21: "JumpToL1R11C21".
    for (int r = 1; r <= rows0; ++r)
        for (int c = 1; c <= cols0; ++c)
            addTile(0, name, r, c,
                    "JumpToL1R" + Num((r - 1) * 10 + 1) + "C" + Num((c - 1) * 10 + 1),
                    PackRle4(cut(l0, r, c), kChartPalette));
    for (int r = 1; r <= rows1; ++r)
        for (int c = 1; c <= cols1; ++c)
            addTile(1, name, r, c, "", PackRle4(cut(l1, r, c), kChartPalette));

    // Areas and the header go to the first map library, while tiles went to mapFor(1). With two or
    // more libraries those are different files.
    Database& db = mapMain();
    for (const City& c : kCities) {
        double x, y;
        ChartPixel(g, c.lat, c.lon, x, y);
        addArea(db, c.name, name, 1, int(std::lround(x)), int(std::lround(y)),
                c.capital ? "Capital" : "City", c.capital ? "8" : "7");
    }
    MapHeader mh;
    mh.col[0] = name;
    // 1.59 km per pixel agrees with 70 pixels per degree of latitude, about 111 km / 70.
    mh.col[1] = LayerInfoText({1, 10, 10, 10, 10}, "1.59", "km", "N", "1", "km3", "N", "Y");
    mh.geoText(0, 0, "N");
    mh.geo(1, 0, 1);
    // Block A fields 1 to 11 receive these values in this order.
    const int a[] = {g.ax1, g.ay1, g.ax2, g.ay2, g.aya, g.latA, g.a7, g.a8, g.a9, g.a10, g.lonA};
    for (int k = 0; k < 11; ++k)
        mh.geo(0, 1 + k, a[k]);
    // Block B: only its apex y, latitude and meridian are read.
    const int b[] = {g.ax1, g.bya, g.ax2, g.bya, g.bya, g.latB, g.b7, g.b8, g.b9, g.b10, g.lonB};
    for (int k = 0; k < 11; ++k)
        mh.geo(1, 1 + k, b[k]);
    db.insert(kGeogMapH, mh.row());
    addCatalogue(*diagram_, name, mapDsn_,
                 "Chart of the Alps, 40-50 N, 5-25 E (converging meridians)", "N", "N", "M", 2,
                 "Alps", "1 pixel = 1.6 km");
}

} // namespace kv::libmake
