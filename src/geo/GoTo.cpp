#include "geo/GoTo.h"

#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/Messages.h"
#include "platform/TileGeometry.h"

#include <algorithm>

namespace kv {

bool GoToReachesPositions(const GeoReference* ref) {
    return ref && ref->kind == 'W';
}

int GoToPosition(const GeoView& view, int visibleRows, int visibleColumns, GoToPlace& place) {
    place = GoToPlace{};
    if (!GoToReachesPositions(view.ref)) {
        ShowMessage(
            Tx("Message", "消息"),
            Tx("[Go to] Latitude/Longitude not available for this map", "[移至] 此地图没有经纬度"));
        return 0;
    }
    QString xText, yText;
    const int where = TargetToPixel(view, xText, yText);
    if (where == kTargetOutside) {
        // Moving would show an empty area with the cross off the map: say where the map is.
        static const TargetPosition none;
        ShowMessage(Tx("Message", "消息"),
                    Tx("The place %1 is outside this map; the view stays where it is.",
                       "位置 %1 在本地图范围之外; 地图视图保持不变.")
                            .arg(TargetText(view.target ? *view.target : none)) +
                        QStringLiteral("\r\n") + ReferenceRangeText(*view.ref));
        return -1;
    }
    if (where != kTargetInside) return -1;
    const long long X = DecimalValue(xText), Y = DecimalValue(yText);
    if (xText.isEmpty() || yText.isEmpty() || X <= kRuler || Y <= kRuler || xText.size() > 6 ||
        yText.size() > 6)
        return -1;
    place.move = true;
    place.layer = int(view.ref->v(1, 0));
    place.row = std::max<long long>(1, Y / kTileSide - visibleRows / 2 + 2);
    place.column = std::max<long long>(1, X / kTileSide - visibleColumns / 2 + 1);
    place.crossX = int(X - (place.column - 1) * kTileSide + kRuler);
    place.crossY = int(Y - (place.row - 1) * kTileSide + kRuler);
    return 0;
}

void DrawGoToCross(Canvas& canvas, int x, int y) {
    const QRgb grey = Rgb(128, 128, 128), white = Rgb(255, 255, 255);
    canvas.setInk(Ink::Copy);
    // Horizontal arms: grey above, white on the arm's row.
    auto etchedH = [&](int x1, int x2) {
        canvas.setPen(PenStyle::Solid, 1, grey);
        canvas.line(x1, y - 1, x2, y - 1);
        canvas.setPen(PenStyle::Solid, 1, white);
        canvas.line(x1, y, x2, y);
    };
    // Vertical arms: grey to the left, white on the arm's column.
    auto etchedV = [&](int y1, int y2) {
        canvas.setPen(PenStyle::Solid, 1, grey);
        canvas.line(x - 1, y1, x - 1, y2);
        canvas.setPen(PenStyle::Solid, 1, white);
        canvas.line(x, y1, x, y2);
    };
    // Lines leave out their end point: each arm covers 1..10 pixels from the centre.
    etchedH(x - 1, x - 11);
    etchedH(x + 1, x + 11);
    etchedV(y - 1, y - 11);
    etchedV(y + 1, y + 11);
}

} // namespace kv
