// The ground scale of a map view: how many metres one pixel covers, the scale bar drawn in the
// view's lower left corner (a round ground length, in m or km), and the north arrow and title
// block of a printed map.
//
// Only a layer the map's geo-reference converts (its reference layer) has a ground scale: the
// other layers of a map are pictures of other sizes whose ground the map does not state.
#pragma once

#include <QDate>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace kv {

struct GeoReference;
struct LayerInfo;

// Ground metres along X of one pixel of `layer` near layer pixel (X, Y): read from the
// geo-reference where it converts that layer; on the reference layer of a map whose reference
// cannot convert it, the layer information's ground length per pixel in a length unit
// MetresPerUnit knows. 0 when the layer has no ground scale.
double GroundMetresPerPixel(const GeoReference& ref, const LayerInfo& info, int layer,
                            long long X, long long Y);

// A scale bar: a round ground length and the pixels it spans.
struct ScaleBar {
    double metres = 0.0;
    int pixels = 0;
    QString label; // "500 m", "2 km", "0.5 m"
    bool shown() const { return pixels > 0; }
};

// The longest of 1, 2 and 5 x 10^n metres whose bar is at most `maxPixels` long (and at
// least one pixel). No bar for a scale that is not a positive finite number.
ScaleBar ChooseScaleBar(double metresPerPixel, int maxPixels);

// The longest bar drawn on a map view, in pixels.
inline constexpr int kScaleBarMaxPixels = 160;

// "1 pixel = 30.9 m" (four significant digits; km from 1 000 m on), in the interface language.
// Empty for no ground scale.
QString GroundScaleText(double metresPerPixel);

// Where the bar and its label sit in a map picture of `picture` size: the lower left corner of
// the tile area, above the band the pixel study keeps for its hint. Empty when the picture is
// too small to hold it.
QRect ScaleBarArea(QSize picture);
// Draws `bar` in its area of `image` (nothing when it is not shown): a white box, the bar in
// black and white halves and its label.
void DrawScaleBar(QImage& image, const ScaleBar& bar);

// What a printed map carries beside its picture.
struct PrintSheetTexts {
    QString title; // the map's name
    QDate date;    // the day it is printed
    bool northArrow = false; // the map is geo-referenced: north is up
};
// Heights of the title band above and the band below the map picture on a print sheet.
inline constexpr int kSheetHeader = 44, kSheetFooter = 44;
// A print sheet: the title band (the map's name on the left, the date on the right), the map
// picture, and a band under it with the north arrow when the map has one. As wide as the
// picture, so the print mapping fills the page width with the map.
QImage ComposePrintSheet(const QImage& map, const PrintSheetTexts& texts);
// Where ComposePrintSheet draws the north arrow in a sheet for a map of `map` size.
QRect NorthArrowArea(QSize map);

} // namespace kv
