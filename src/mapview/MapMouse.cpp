// Mouse actions of the map window: ruler marks, hover cursors and title readouts, dragging,
// clicks that select the focus tile and open the item or JumpTo pop-up, the right-click map menu.
// Map tools are asked first; what none of them takes is the window's.
#include "mapview/MapCursors.h"
#include "mapview/MapWindow.h"

#include <QMouseEvent>
#include <cstdlib>

namespace kv {

namespace {
// An area name is hovered when the pointer is within 3 pixels of its 5 x 5 square.
constexpr int kAreaHoverReach = 2 + 3;
// Clicks on the rulers (and the pixel beside them) select nothing.
constexpr int kFirstClickable = kRuler + 1;
} // namespace

void DrawDiagram::onMouseMove(int x, int y, bool leftHeld, bool rightHeld) {
    MapRecord& r = *rec_;
    drawRulerMarks(x, y);
    if (askTools([&](MapTool& t) { return t.mouseMove(*this, x, y, leftHeld, rightHeld); })) return;
    const GeoView geo = geoView();
    const QString& source = data().Conn.Slots[SlotDiagram].DataSourceName;
    if (toolActive()) setCursor(MapCursor(kCursorFieldTool));
    if (rightHeld) {
        // Readouts while the right button is held, on layers with pixel data only.
        if (pixelLayer()) setWindowTitle(PositionTitle(geo, data().KeyText[2], source, x, y));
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
    for (const AreaNameEntry& e : data().Overlay->Areas) {
        if (!e.InUse) continue;
        const int ax = r.tileLeft(e.Column) + e.X, ay = r.tileTop(e.Row) + e.Y;
        if (std::abs(x - ax) <= kAreaHoverReach && std::abs(y - ay) <= kAreaHoverReach) {
            setWindowTitle(e.Name + QLatin1String("; ") + r.LastPosition);
            return;
        }
    }
    if (x <= kRuler || y <= kRuler) return;
    int row = 0, column = 0;
    GridCellAt(x, y, row, column);
    if (hitTest(x, y, true, column, row) >= 0) {
        setCursor(MapCursor(kCursorItem)); // item information on hover arrives with its dialog
        return;
    }
    const int i = data().Tiles.find(r.Layer, r.firstRow() + row, r.firstColumn() + column);
    if (i >= 0 && data().Tiles.slot(i).Link.contains(QLatin1String("JumpTo"))) {
        setCursor(MapCursor(kCursorJumpTo));
        return;
    }
    if (!toolActive()) unsetCursor();
    // The position readout in the title: latitude and longitude on the geo-referenced layer.
    if (geoLayer()) r.LastPosition = PixelToPositionLine(geo, x, y);
    setWindowTitle(PositionTitle(geo, data().KeyText[2], source, x, y));
}

void DrawDiagram::onLButtonDown(int x, int y) {
    if (askTools([&](MapTool& t) { return t.leftButtonDown(*this, x, y); })) return;
    if (toolActive()) setCursor(MapCursor(kCursorFieldTool));
}

void DrawDiagram::onLButtonUp(int x, int y) {
    MapRecord& r = *rec_;
    const bool dragged = r.Dragging;
    const int dx = x - r.DragX, dy = y - r.DragY;
    r.Dragging = false;
    r.DragX = r.DragY = -1;
    if (askTools([&](MapTool& t) { return t.leftButtonUp(*this, x, y); })) return;
    if (x < kFirstClickable || y < kFirstClickable) return;
    selectFocus(x, y);
    refreshMenus();
    if (toolActive()) return; // the field tools take their clicks when they exist
    const ViewStep pan = dragged ? Drag(r, dx, dy) : ViewStep{};
    if (pan.reload) {
        unsetCursor();
        apply(pan);
        refreshMenus();
        return;
    }
    if (hitTest(x, y, false, 0, 0) < 0)
        showJumpToMenu(x, y);
    else
        showItemMenu(x, y);
}

void DrawDiagram::onRButtonUp(int x, int y) {
    if (askTools([&](MapTool& t) { return t.rightButtonUp(*this, x, y); })) return;
    if (x < kFirstClickable || y < kFirstClickable) return;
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
