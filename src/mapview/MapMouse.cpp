// Mouse actions of the map window: ruler marks, hover cursors and title readouts, dragging,
// clicks that select the focus tile and open the item or JumpTo pop-up, the right-click map menu.
#include "mapview/MapCursors.h"
#include "mapview/MapWindow.h"

#include "platform/AppGlobals.h"
#include "platform/FrameLink.h"

#include <QMouseEvent>
#include <cstdlib>

namespace kv {

namespace {
// An area name is hovered when the pointer is within 3 pixels of its 5 x 5 square.
constexpr int kAreaHoverReach = 2 + 3;
} // namespace

void DrawDiagram::onMouseMove(int x, int y, bool leftHeld, bool rightHeld) {
    MapRecord& r = *rec_;
    drawRulerMarks(x, y);
    const GeoView geo = geoView();
    if (toolActive()) setCursor(MapCursor(kCursorFieldTool));
    if (rightHeld) {
        // Readouts while the right button is held, on layers with pixel data only.
        if (pixelLayer())
            setWindowTitle(
                PositionTitle(geo, r.KeyText[2], r.Conn.Slots[SlotDiagram].DataSourceName, x, y));
        return;
    }
    if (leftHeld) {
        if (!r.Dragging) {
            r.Dragging = true;
            r.DragX = x, r.DragY = y;
        } else {
            setCursor(MapCursor(kCursorPan));
        }
        return;
    }

    // Area-name hover: the area's name and the last position readout.
    const int L = r.Layer;
    const OverlayView view{r.FirstRow[size_t(L)], r.FirstColumn[size_t(L)]};
    for (const AreaNameEntry& e : r.Overlay->Areas) {
        if (!e.InUse) continue;
        const int ax = view.tileLeft(e.Column) + e.X, ay = view.tileTop(e.Row) + e.Y;
        if (std::abs(x - ax) <= kAreaHoverReach && std::abs(y - ay) <= kAreaHoverReach) {
            setWindowTitle(e.Name + QLatin1String("; ") + r.LastPosition);
            return;
        }
    }
    if (x <= kRuler || y <= kRuler) return;
    const int column = (x - kRuler) / kTile, row = (y - kRuler) / kTile;
    if (hitTest(x, y, true, column, row) >= 0) {
        setCursor(MapCursor(kCursorItem)); // item information on hover arrives with its dialog
        return;
    }
    const int i = r.Tiles.find(L, r.FirstRow[size_t(L)] + row, r.FirstColumn[size_t(L)] + column);
    if (i >= 0 && r.Tiles.slot(i).Link.contains(QLatin1String("JumpTo"))) {
        setCursor(MapCursor(kCursorJumpTo));
        return;
    }
    if (!toolActive()) unsetCursor();
    // The position readout in the title: latitude and longitude on the geo-referenced layer.
    if (geoLayer()) r.LastPosition = PixelToPositionLine(geo, x, y);
    setWindowTitle(
        PositionTitle(geo, r.KeyText[2], r.Conn.Slots[SlotDiagram].DataSourceName, x, y));
}

void DrawDiagram::onLButtonDown(int, int) {
    if (toolActive()) setCursor(MapCursor(kCursorFieldTool));
}

void DrawDiagram::onLButtonUp(int x, int y) {
    MapRecord& r = *rec_;
    const bool dragged = r.Dragging;
    const int dx = x - r.DragX, dy = y - r.DragY;
    r.Dragging = false;
    r.DragX = r.DragY = -1;
    if (x < 16 || y < 16) return;
    selectFocus(x, y);
    refreshMenus();
    if (toolActive()) return; // the field tools take their clicks when they exist
    if (dragged && (std::abs(dx) >= 30 || std::abs(dy) >= 30)) {
        const int L = r.Layer;
        unsetCursor();
        G().GoTo.set("1", L, std::max(1, r.FirstRow[size_t(L)] - dy / kTile),
                     std::max(1, r.FirstColumn[size_t(L)] - dx / kTile));
        goTo();
        refreshMenus();
        return;
    }
    if (hitTest(x, y, false, 0, 0) < 0)
        showJumpToMenu(x, y);
    else
        showItemMenu(x, y);
}

void DrawDiagram::onRButtonUp(int x, int y) {
    if (x < 16 || y < 16) return;
    selectFocus(x, y);
    showMapMenu(x, y);
}

void DrawDiagram::mouseMoveEvent(QMouseEvent* e) {
    onMouseMove(int(e->position().x()), int(e->position().y()), e->buttons() & Qt::LeftButton,
                e->buttons() & Qt::RightButton);
}

void DrawDiagram::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        onLButtonDown(int(e->position().x()), int(e->position().y()));
}

void DrawDiagram::mouseReleaseEvent(QMouseEvent* e) {
    const int x = int(e->position().x()), y = int(e->position().y());
    if (e->button() == Qt::LeftButton) onLButtonUp(x, y);
    if (e->button() == Qt::RightButton) onRButtonUp(x, y);
}

void DrawDiagram::wheelEvent(QWheelEvent* e) {
    onWheel(e->angleDelta().y());
}

// A pop-up menu takes the keyboard focus while it is open and gives it back before its command
// runs; that is no change of focus for the window, and the focus tile the menu acts on stays.
void DrawDiagram::focusInEvent(QFocusEvent* e) {
    if (e->reason() == Qt::PopupFocusReason) return;
    onActivated();
}

void DrawDiagram::focusOutEvent(QFocusEvent* e) {
    if (e->reason() == Qt::PopupFocusReason) return;
    if (rec_->FocusBoxX >= 0) drawFocusBox(rec_->FocusBoxX, rec_->FocusBoxY);
}

} // namespace kv
