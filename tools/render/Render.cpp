#include "Render.h"

#include "Probe.h"

#include "db/Libraries.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"

#include <algorithm>
#include <cmath>

namespace kv {

int RenderSelectedMap(const RenderRequest& q, QImage& picture, QString& error) {
    if (q.size.width() < 16 || q.size.height() < 16 || q.size.width() > 20000 ||
        q.size.height() > 20000) {
        error = QStringLiteral("the size must be 16 to 20000 pixels each way");
        return -1;
    }
    DrawDiagram w(nullptr, false);
    MapRecord& r = w.record();
    if (r.MapDisplay == -1) {
        error = QStringLiteral("map \"%1\" has no pictures").arg(r.KeyText[2]);
        return -1;
    }
    r.AreaNames.Display = q.names ? 1 : 0;
    r.ItemDisplay = q.items ? 1 : 0;
    // The first resize only tells the scroll bars' room; the back buffer then gets the size
    // asked for.
    w.onSize(300, 300);
    const QSize bars = QSize(300, 300) - w.backBuffer().size();
    w.onSize(q.size.width() + bars.width(), q.size.height() + bars.height());
    w.onTimer(mapcmd::TimerLoad);
    if (!w.ready()) {
        error = QStringLiteral("the map window did not load");
        return -1;
    }

    int layer = q.layer, row = q.row, column = q.column;
    long long X = -1, Y = -1;
    if (q.centred) {
        const GeoReference& ref = r.Geo;
        if (!ref.kind || !ref.hasLayer || PositionToLayerPixel(ref, q.lat, q.lon, X, Y) < 0) {
            error = QStringLiteral("map \"%1\" has no latitude/longitude").arg(r.KeyText[2]);
            return -1;
        }
        layer = int(ref.v(1, 0));
        if (X < 0 || Y < 0) {
            error = QStringLiteral("%1, %2 lies outside the map's reference").arg(q.lat).arg(q.lon);
            return -1;
        }
        // The view moves by whole tiles: the tile holding the point as near the middle as the
        // grid allows.
        const long long left = X - (q.size.width() - kRuler) / 2;
        const long long top = Y - (q.size.height() - kRuler) / 2;
        column = left < 0 ? 1 : int(left / kTile) + 1;
        row = top < 0 ? 1 : int(top / kTile) + 1;
    }
    if (layer >= 0) {
        if (layer > 4 || row < 1 || column < 1) {
            error = QStringLiteral("layer 0-4, row and column from 1");
            return -1;
        }
        G().GoTo.set("1", layer, row, column);
        w.goTo();
    }
    if (q.centred && r.Tiles.find(layer, int(Y / kTile) + 1, int(X / kTile) + 1) < 0) {
        error = QStringLiteral("%1, %2 lies outside the map's tiles").arg(q.lat).arg(q.lon);
        return -1;
    }
    if (r.Tiles.count() == 0) {
        error = QStringLiteral("layer %1 of map \"%2\" has no tiles from row %3, column %4")
                    .arg(r.Layer)
                    .arg(r.KeyText[2])
                    .arg(r.FirstRow[size_t(r.Layer)])
                    .arg(r.FirstColumn[size_t(r.Layer)]);
        return -1;
    }
    picture = w.backBuffer().copy();
    return 0;
}

} // namespace kv
