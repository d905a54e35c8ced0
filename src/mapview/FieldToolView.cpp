/*
 * Maps between layer pixels and window points. The view's origin is (firstColumn - 1) × kTileSide
 * and (firstRow - 1) × kTileSide, with window points offset by the ruler. `ViewValues` keeps that
 * same offset to read the loaded colour-coded data at layer pixels.
 */
#include "mapview/FieldToolView.h"

#include "platform/TileGeometry.h"

namespace kv {

QPoint FieldView::windowPoint(const Marker& m) const {
    // The arithmetic is done in long long so that large layer pixels do not overflow before the
    // view's origin is taken off.
    return QPoint(int(m.X - (long long)(geo.firstColumn - 1) * kTileSide + kRuler),
                  int(m.Y - (long long)(geo.firstRow - 1) * kTileSide + kRuler));
}

ViewValues::ViewValues(const FieldView& v) : view_(v.values) {
    // The offsets are the origin less the ruler, so X - ox_ gives the same window x as
    // windowPoint.
    ox_ = (long long)(v.geo.firstColumn - 1) * kTileSide - kRuler;
    oy_ = (long long)(v.geo.firstRow - 1) * kTileSide - kRuler;
}

LayerValues::Sample ViewValues::sample(long long X, long long Y, long long& value) const {
    const long long x = X - ox_, y = Y - oy_;
    // Only window pixels from kRuler + 1 up to the client's right and bottom edges are loaded. A
    // pixel outside them is NotLoaded, and one inside without a value is NoData.
    if (x < kRuler + 1 || y < kRuler + 1 || x > view_.geometry.clientRight ||
        y > view_.geometry.clientBottom)
        return NotLoaded;
    return at(int(x), int(y), value) ? Value : NoData;
}

void ViewValues::loaded(long long& X0, long long& Y0, long long& X1, long long& Y1) const {
    X0 = kRuler + 1 + ox_, Y0 = kRuler + 1 + oy_;
    X1 = view_.geometry.clientRight + ox_, Y1 = view_.geometry.clientBottom + oy_;
}

bool ViewValues::at(int x, int y, long long& value) const {
    if (!view_.coding) return false;
    // MASK sampling is tried before the IMPO colour list; a coding with neither has no value.
    if (view_.coding->mask) {
        const SampleResult s = SampleAt(view_, x, y);
        value = s.value;
        return s.status == 0;
    }
    if (view_.coding->import) {
        const ImportResult s = ImportValueAt(view_, x, y);
        value = s.value;
        return s.status == 0;
    }
    return false;
}

} // namespace kv
