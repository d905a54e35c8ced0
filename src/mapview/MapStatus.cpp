/*
 * Builds the status bar texts of a map view from its geometry, geo-reference, layer information
 * and value coding. MapStatusAt always sets the layer and scale, and adds position and value only
 * while the pointer is over the tile area.
 */
#include "mapview/MapStatus.h"

#include "analysis/ColorCoding.h"
#include "geo/LayerInfo.h"
#include "mapview/ScaleBar.h"
#include "platform/AppGlobals.h"
#include "platform/TileGeometry.h"

namespace kv {

double ViewMetresPerPixel(const GeoView& geo, const LayerInfo& info, QSize client) {
    if (!geo.ref || client.isEmpty()) return 0.0;
    // The middle of the tile area, not of the client, because the rulers take kRuler pixels at
    // left and top.
    const int cx = kRuler + (client.width() - kRuler) / 2;
    const int cy = kRuler + (client.height() - kRuler) / 2;
    return GroundMetresPerPixel(*geo.ref, info, geo.layer, LayerPixelX(geo, cx),
                                LayerPixelY(geo, cy));
}

QString StatusValueText(const ColorCodingSet& coding, long long value) {
    QString text = coding.field(DataName) + QStringLiteral(" = ") + QString::number(value);
    const QString unit = coding.field(DataUnit).trimmed();
    // A blank unit adds nothing, so no trailing space.
    if (!unit.isEmpty()) text += u' ' + unit;
    return text;
}

StatusTexts MapStatusAt(const GeoView& geo, const ValueView& values, const LayerInfo& info,
                        QSize client, std::optional<QPoint> pointer) {
    StatusTexts s;
    s.layer = Tx("Layer %1", "第 %1 层").arg(geo.layer);
    s.scale = GroundScaleText(ViewMetresPerPixel(geo, info, client));
    // Strict comparisons, so a pointer on the rulers' edge counts as outside.
    const bool overTiles = pointer && pointer->x() > kRuler && pointer->y() > kRuler &&
                           pointer->x() < client.width() && pointer->y() < client.height();
    if (!overTiles) return s;
    const int x = pointer->x(), y = pointer->y();
    if (geo.ref && HasLayerReference(*geo.ref, geo.layer)) s.position = PixelToPositionLine(geo, x, y);
    if (values.coding && LayerCarriesData(*values.coding, geo.layer)) {
        const SampleResult v = ValueAt(values, x, y);
        // Any nonzero sample status leaves the value text empty.
        if (v.status == 0) s.value = StatusValueText(*values.coding, v.value);
    }
    return s;
}

} // namespace kv
