// Conversions between layer pixels and latitude/longitude for a geo-referenced map layer.
//
// The numeric core (PixelToGeo) allocates nothing and formats nothing, so per-pixel tools can
// call it; PixelToPosition and PixelToPositionFields put its result into the position texts.
#pragma once

#include "geo/GeoReference.h"

#include <QString>
#include <array>

namespace kv {

// What of the map window the conversions read.
struct GeoView {
    const GeoReference* ref = nullptr;
    const TargetPosition* target = nullptr; // read by PositionToPixel
    int layer = 0;                          // current layer
    int firstRow = 1, firstColumn = 1;      // first visible row and column of that layer
};

// Layer pixel of a window point: X = (first column - 1) x 60 + (wx - 15), Y likewise.
long long LayerPixelX(const GeoView& view, int wx);
long long LayerPixelY(const GeoView& view, int wy);

// One converted coordinate. Linear scheme: positive parts and a hemisphere letter ('N', 'S',
// 'E', 'W'), seconds with a fraction. Converging scheme: signed integer parts, no hemisphere
// (hemisphere 0); their value is degrees x 3600 + minutes x 60 + seconds.
struct GeoPart {
    bool set = false;
    long long degrees = 0, minutes = 0;
    double seconds = 0.0;
    char hemisphere = 0;
    int unit = 1; // converging scheme: resolution in arc-seconds (1, 60 or 3600)

    double totalSeconds() const; // signed arc-seconds
};

enum GeoStatus {
    GeoConverted = 0,
    GeoNoReference = -1, // kind other than W, C, N
    GeoOtherLayer = -2,  // the reference belongs to another layer
    GeoNoVariant = -3,   // converging scheme without a variant
};

struct GeoPosition {
    int status = GeoNoReference;
    GeoPart latitude, longitude;
    bool hasWork = false;
    long long workX = 0, workY = 0; // converging: centre, then apex
};

// Converts layer pixel (X, Y). Allocation-free.
void LayerPixelToGeo(const GeoReference& ref, int layer, long long X, long long Y,
                     GeoPosition& out);
// Converts window point (wx, wy) of the view.
void PixelToGeo(const GeoView& view, int wx, int wy, GeoPosition& out);

// The caller-owned record a pixel is converted through.
struct PositionText {
    enum Slot { LatDegrees, LatMinutes, LatSeconds, LonDegrees, LonMinutes, LonSeconds };
    std::array<QString, 6> slot; // the caller clears these before a conversion
    QString workX, workY, viewX, viewY;
    char report = '0';
};

// Fills `text` and builds the readout line ("Lat.=N40° 9'3.500\"; Long.=W105° ...").
// With report '1' messages are shown and the finished line is shown in a box titled "Current".
// Returns 0.
int PixelToPosition(const GeoView& view, int wx, int wy, PositionText& text, QString& line);
QString PixelToPositionLine(const GeoView& view, int wx, int wy, bool report = false);

// Writes the readout line of a converted position into buf (UTF-8, no allocation); returns its
// length in bytes (0 when the latitude is not set). Chinese when `chinese`.
int FormatPositionLine(const GeoPosition& pos, bool chinese, char* buf, int capacity);

// The same conversion without reporting; the six slots separately. With store true the texts
// take the form kept in a note's position fields (at most 6 characters each, and in Chinese
// the hemisphere character replaced by its letter) and are written to *noteFields.
int PixelToPositionFields(const GeoView& view, int wx, int wy, bool store,
                          std::array<QString, 6>& out,
                          std::array<QString, 6>* noteFields = nullptr);

// Signed target texts from six position slots (a hemisphere mark W, S, 西 or 南 makes all three
// parts negative; unmarked texts are taken as they are), ordered longitude then latitude.
TargetPosition TargetFromSlots(const std::array<QString, 6>& parts);

// Converts the view's target position to a layer pixel; the texts hold X and Y in decimal.
// Returns 0, or -1 after showing why (outside the referenced area, no reference).
int PositionToPixel(const GeoView& view, QString& xText, QString& yText);

// The same conversion without a message: kTargetInside; kTargetOutside (the texts hold the
// pixel reached where the scheme gives one, else stay empty); kTargetNoReference.
enum : int { kTargetInside = 0, kTargetOutside = 1, kTargetNoReference = -1 };
int TargetToPixel(const GeoView& view, QString& xText, QString& yText);

// What part of the earth a reference covers, in words of the current language: its corners as
// readout lines (linear schemes), or its degrees of latitude and longitude (converging scheme).
QString ReferenceRangeText(const GeoReference& ref);
// A target position in words of the current language: "N46° 30' 0\" E8° 0' 0\"".
QString TargetText(const TargetPosition& target);

// The layer pixel nearest to a latitude/longitude in decimal degrees (south and west negative)
// on the map's referenced layer (reference block 1's layer). Linear schemes are inverted in
// closed form; the converging scheme goes through Go to's search on whole seconds, without a
// message. 0; 1 when the reference cannot place the point (outside what it covers; X and Y are
// left as they were); -1 when the map has no usable reference.
int PositionToLayerPixel(const GeoReference& ref, double lat, double lon, long long& X,
                         long long& Y);

// Signed arc-seconds of a reference block, or of the target (block 0 longitude, 1 latitude).
long long ReferenceSeconds(const GeoView& view, int block, bool fromTarget);

// The map window title while the mouse is over (wx, wy): the map name, then " ( " + position
// line + " )" where the current layer is geo-referenced. The library's inner names (data
// sources, drivers) are never part of it.
QString PositionTitle(const GeoView& view, const QString& mapName, int wx, int wy);

} // namespace kv
