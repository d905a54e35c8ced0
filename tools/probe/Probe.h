// What the pixel study would show at given places of a map: the tile and pixel, the position
// texts, the colour, the interpretation and the value, or why there is none. The places are
// latitude/longitude points (on the map's geo-referenced layer) or layer pixels; each needed
// tile is loaded once, however many places lie on it.
#pragma once

#include "MapTiles.h"

#include "analysis/Hsl.h"
#include "geo/LatLong.h" // PositionToLayerPixel

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct ProbeQuery {
    bool byPosition = true; // true: lat/lon; false: layer pixel
    double lat = 0, lon = 0;
    int layer = 0;
    long long x = 0, y = 0;
};

// Why a result has no value (stable English words; the text output translates them).
enum class ProbeReason {
    None,
    NoReference, // the map has no latitude/longitude
    Outside,     // no tile of the map lies there
    NoData,      // the sample carries no data (below the data set's threshold)
    NoCoding,    // the map has no colour coding
    LayerNoData, // the layer carries no pixel data
    OutOfCoding, // the colour is outside the colour coding set
    EqualHues,   // the breakpoint segment has two equal hues (the study shows no value)
    Impossible,  // no place on the earth: latitude beyond +-90 or longitude beyond +-180 degrees
};
const char* ReasonWord(ProbeReason r);
QString ReasonText(ProbeReason r); // in the current language

enum class Interpretation { None, Data, List, Breakpoint };
const char* InterpretationWord(Interpretation i);

struct ProbeResult {
    ProbeQuery query;
    bool located = false; // a layer pixel is known
    int layer = -1, row = -1, column = -1;
    long long x = -1, y = -1; // layer pixel
    int tileX = -1, tileY = -1;
    bool hasPosition = false;
    double lat = 0, lon = 0;
    QString position; // the readout line ("Lat.=...; Long.=...")
    bool hasColour = false;
    Rgb rgb;
    Hsl hsl;
    Interpretation interpretation = Interpretation::None;
    bool hasValue = false;
    long long value = 0;
    QString text, unit;
    ProbeReason reason = ProbeReason::None;
};

// Whether a latitude/longitude in decimal degrees names a place on the earth.
bool PossiblePosition(double lat, double lon);

// GDAL's geotransform (degrees; longitude then latitude) of a picture whose pixel (0, 0) is
// layer pixel (X, Y) of the referenced layer: the exact inverse of PositionToLayerPixel, so the
// cell a GIS finds for a latitude/longitude is the pixel the probe reads there. False for a
// converging reference (no affine transform) or one that cannot be used.
bool LayerGeoTransform(const GeoReference& ref, long long X, long long Y, double transform[6]);

// One line of the points read from standard input that is not skipped: a point, or a line that
// is none (then its text without the line end, for its own answer).
struct ProbeInputLine {
    long line = 0; // from 1
    bool point = false;
    ProbeQuery query; // when `point`
    std::string text; // when not
};

// The lines of `input` (the whole of standard input), split at '\n'. A line that is empty or
// blank (spaces, tabs, carriage returns), or whose first other character is '#', is skipped.
// A point is "LAT LON", the two numbers separated by spaces, tabs, ',' or ';' (strtod's forms:
// exponents and hexadecimal too), optionally followed by spaces and carriage returns; a NUL
// byte ends a line's text. Both numbers must be finite. Anything else is a line that is no
// point. Numbers are read as strtod reads them in the C locale: the decimal mark is a point
// whatever the user's locale is, as on the command line.
std::vector<ProbeInputLine> ParseProbeInput(std::string_view input);

// Answers every query, in order. Tiles are loaded in tile order, each once.
std::vector<ProbeResult> Probe(MapTiles& map, const std::vector<ProbeQuery>& queries);

// One result as text lines (current language), or as one JSON object on one line (members in
// key order, compact, as QJsonDocument writes it).
QString ProbeText(const ProbeResult& r);
QString ProbeJson(const ProbeResult& r);
// The same JSON object, UTF-8, appended to `out`.
void AppendProbeJson(const ProbeResult& r, std::string& out);

} // namespace kv
