// What the field tools read of their map window at one moment, as one value: the layer and the
// rows and columns shown, the colour-coded data loaded, and what the map says for measuring.
// The parts of the field tool (marker editing, measurement, note files, profile feed) take it
// instead of the window, so that none of them needs the window class.
#pragma once

#include "analysis/Values.h"
#include "fieldtools/Markers.h"
#include "fieldtools/Measure.h"
#include "geo/LatLong.h"

#include <QPoint>

namespace kv {

struct FieldView {
    GeoView geo;            // layer, first row and column shown; positions of window points
    ValueView values;       // the colour-coded data loaded for the view
    MeasureContext measure; // the map's layer information and reference for the current layer

    // Window point of a marker on the current view (its layer pixel less the view's origin,
    // plus the ruler).
    QPoint windowPoint(const Marker& m) const;
};

// Values of the colour-coded data at layer pixels, as far as the view has them loaded: the
// MASK sample or the IMPO colour-list value. Keeps a copy of the view's pointers: valid while
// the window keeps what it loaded.
class ViewValues : public LayerValues {
public:
    explicit ViewValues(const FieldView& v);
    Sample sample(long long X, long long Y, long long& value) const override;
    void loaded(long long& X0, long long& Y0, long long& X1, long long& Y1) const override;
    // The value under window point (x, y); false when the pixel has none or the map no coding.
    bool at(int x, int y, long long& value) const;

private:
    ValueView view_;
    long long ox_ = 0, oy_ = 0;
};

} // namespace kv
