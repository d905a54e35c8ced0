// What the frame's status bar says about a map view: the latitude and longitude under the
// pointer, the value the colour coding gives that point with its unit, the layer shown and the
// ground scale. Pure: it reads the view's geometry, geo-reference, layer information and loaded
// tiles, and queries nothing.
#pragma once

#include "analysis/Values.h"
#include "geo/LatLong.h"
#include "platform/ChildWindow.h"

#include <QPoint>
#include <QSize>
#include <optional>

namespace kv {

struct LayerInfo;

// Ground metres of one pixel at the middle of a view of `client` size (0: the layer has no
// ground scale). The scale bar and the status bar both read it.
double ViewMetresPerPixel(const GeoView& geo, const LayerInfo& info, QSize client);

// The status texts of the view with the pointer at client point `pointer` (none: the pointer is
// not over the view). Position and value only over the tile area: the position on a
// geo-referenced layer, the value on a layer that carries data where the coding gives one
// ("Elevation = 1234 m"). The layer always ("Layer 1"); the scale where the layer has one.
StatusTexts MapStatusAt(const GeoView& geo, const ValueView& values, const LayerInfo& info,
                        QSize client, std::optional<QPoint> pointer);

// "Elevation = 1234 m": the quantity, the value and, where the map names one, its unit.
QString StatusValueText(const ColorCodingSet& coding, long long value);

} // namespace kv
