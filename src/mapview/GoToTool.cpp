/*
 * Runs Go To on a map window: command hands the two Go To ids to run, which opens the dialog model
 * on the current layer, first row and column, turns the answer into a GoToTarget and moves the
 * view by GoTo and apply. A move by latitude and longitude also keeps the cross as a layer pixel,
 * which paint maps back onto whatever view is shown.
 */
#include "mapview/GoToTool.h"

#include "geo/GoTo.h"
#include "geo/GoToDialog.h"
#include "geo/Gps.h"
#include "mapview/MapWindow.h"
#include "platform/Canvas.h"
#include "platform/WaitCursor.h"

namespace kv {

bool GoToTool::command(DrawDiagram& w, int id) {
    if (id != cmd::ViewGoto && id != cmd::ToolGoto) return false;
    run(w);
    return true;
}

void GoToTool::run(DrawDiagram& w) {
    MapRecord& r = w.record();
    GoToModel model;
    model.open(r.Layer, r.firstRow(), r.firstColumn(), &Gps(),
               GoToReachesPositions(&w.data().Geo));
    if (RunGoToDialog(model, &w) != 1) {
        w.repaintNow();
        return;
    }
    WaitCursorScope wait;
    GoToTarget target;
    if (model.Mode == kGoToByPosition) {
        w.setTarget(model.Target);
        GoToPlace place;
        if (GoToPosition(w.geoView(), r.VisibleRows, r.VisibleColumns, place) < 0 || !place.move)
            return;
        target = GoToTarget{place.layer, place.row, place.column};
        shown_ = true;
        layer_ = place.layer;
        // E.g. column 3 with the cross at window x kRuler + 20 gives 2 * kTileSide + 20; the row
        // works the same way.
        x_ = (place.column - 1) * kTileSide + (place.crossX - kRuler);
        y_ = (place.row - 1) * kTileSide + (place.crossY - kRuler);
    } else {
        target = GoToTarget{model.JumpLayer, model.JumpRow, model.JumpColumn};
        shown_ = false;
    }
    const ViewStep step = GoTo(r, target);
    w.apply(step);
    if (!step.reload) w.repaintNow(); // the view stays: the cross still needs drawing
    w.refreshMenus();
}

void GoToTool::paint(DrawDiagram& w, Canvas& c) {
    const MapRecord& r = w.record();
    if (!shown_ || r.Layer != layer_) return;
    const long long x = x_ - (r.firstColumn() - 1) * kTileSide + kRuler;
    const long long y = y_ - (r.firstRow() - 1) * kTileSide + kRuler;
    // Only a cross lying within one tile of the picture is drawn.
    if (x < -kTileSide || y < -kTileSide || x > c.image().width() + kTileSide ||
        y > c.image().height() + kTileSide)
        return;
    DrawGoToCross(c, int(x), int(y));
}

} // namespace kv
