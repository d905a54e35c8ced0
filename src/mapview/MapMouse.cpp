// Mouse actions of the map window: ruler marks, hover cursors and title readouts, dragging,
// clicks that select the focus tile and open the item or JumpTo pop-up, the right-click map menu.
// Map tools are asked first; what none of them takes is the window's.
#include "db/ConnectionLoss.h"
#include "mapview/ItemInfoTool.h"
#include "mapview/MapCursors.h"
#include "mapview/MapWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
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
    updateStatus(QPoint(x, y));
    if (askTools([&](MapTool& t) { return t.mouseMove(*this, x, y, leftHeld, rightHeld); })) return;
    const GeoView geo = geoView();
    if (toolActive()) setCursor(MapCursor(kCursorFieldTool));
    if (rightHeld) {
        // Readouts while the right button is held, on layers with pixel data only.
        if (pixelLayer()) setWindowTitle(PositionTitle(geo, data().MapName, x, y));
        return;
    }
    if (leftHeld) {
        if (!marks_.dragging) {
            marks_.dragging = true;
            marks_.dragX = x, marks_.dragY = y;
        } else {
            setCursor(MapCursor(kCursorPan));
        }
        return;
    }

    // The title always describes the point under the pointer now: the position is taken here,
    // before the area-name hover that shows it, and every branch below sets the title.
    if (x <= kRuler || y <= kRuler) {
        setWindowTitle(data().MapName);
        return;
    }
    if (geoLayer()) r.LastPosition = PixelToPositionLine(geo, x, y);
    const QString position = PositionTitle(geo, data().MapName, x, y);

    // Area-name hover: the area's name and the position readout.
    for (const AreaNameEntry& e : data().Overlay->Areas) {
        if (!e.InUse) continue;
        const int ax = r.tileLeft(e.Column) + e.X, ay = r.tileTop(e.Row) + e.Y;
        if (std::abs(x - ax) <= kAreaHoverReach && std::abs(y - ay) <= kAreaHoverReach) {
            setWindowTitle(geoLayer() ? e.Name + QLatin1String("; ") + r.LastPosition : e.Name);
            return;
        }
    }
    setWindowTitle(position);
    int row = 0, column = 0;
    GridCellAt(x, y, row, column);
    if (hitTest(x, y, true, column, row) >= 0) {
        setCursor(MapCursor(kCursorItem));
        setWindowTitle(CursorLocationTitle(Selection().Name, data().MapName));
        return;
    }
    const int i = data().Tiles.find(r.Layer, r.firstRow() + row, r.firstColumn() + column);
    if (i >= 0 && data().Tiles.slot(i).Link.contains(QLatin1String("JumpTo"))) {
        setCursor(MapCursor(kCursorJumpTo));
        return;
    }
    if (!toolActive()) unsetCursor();
}

void DrawDiagram::onLButtonDown(int x, int y) {
    if (askTools([&](MapTool& t) { return t.leftButtonDown(*this, x, y); })) return;
    if (toolActive()) setCursor(MapCursor(kCursorFieldTool));
}

void DrawDiagram::onLButtonUp(int x, int y) {
    MapRecord& r = *rec_;
    const bool dragged = marks_.dragging;
    const int dx = x - marks_.dragX, dy = y - marks_.dragY;
    marks_.dragging = false;
    marks_.dragX = marks_.dragY = -1;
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

void DrawDiagram::onRButtonDown(int x, int y) {
    askTools([&](MapTool& t) { return t.rightButtonDown(*this, x, y); });
}

void DrawDiagram::onRButtonUp(int x, int y) {
    if (askTools([&](MapTool& t) { return t.rightButtonUp(*this, x, y); })) return;
    if (x < kFirstClickable || y < kFirstClickable) return;
    selectFocus(x, y);
    showMapMenu(x, y);
}

// A double click only means something to a tool (a terminal marker); the window ignores it.
void DrawDiagram::onLButtonDblClk(int x, int y) {
    askTools([&](MapTool& t) { return t.leftButtonDoubleClick(*this, x, y); });
}

void DrawDiagram::onMouseLeave() {
    updateStatus(std::nullopt);
    for (auto& t : tools_)
        t->mouseLeave(*this);
}

void DrawDiagram::mouseDoubleClickEvent(QMouseEvent* e) {
    ConnectionLossScope action;
    if (e->button() == Qt::LeftButton)
        onLButtonDblClk(int(e->position().x()), int(e->position().y()));
}

void DrawDiagram::leaveEvent(QEvent*) {
    onMouseLeave();
}

void DrawDiagram::mouseMoveEvent(QMouseEvent* e) {
    onMouseMove(int(e->position().x()), int(e->position().y()), e->buttons() & Qt::LeftButton,
                e->buttons() & Qt::RightButton);
}

void DrawDiagram::mousePressEvent(QMouseEvent* e) {
    ConnectionLossScope action;
    if (e->button() == Qt::LeftButton)
        onLButtonDown(int(e->position().x()), int(e->position().y()));
    if (e->button() == Qt::RightButton)
        onRButtonDown(int(e->position().x()), int(e->position().y()));
}

void DrawDiagram::mouseReleaseEvent(QMouseEvent* e) {
    ConnectionLossScope action;
    const int x = int(e->position().x()), y = int(e->position().y());
    if (e->button() == Qt::LeftButton) onLButtonUp(x, y);
    if (e->button() == Qt::RightButton) onRButtonUp(x, y);
}

void DrawDiagram::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        onZoomWheel(int(e->position().x()), int(e->position().y()), e->angleDelta().y());
        return;
    }
    onWheel(e->angleDelta().y());
}

// Ctrl + wheel: forward zooms in along the link of the tile under the pointer, backward zooms
// out. A wheel says nothing where the buttons would: no link or the top layer just does nothing.
void DrawDiagram::onZoomWheel(int x, int y, int delta) {
    if (!ready_ || delta == 0) return;
    if (delta < 0) {
        if (rec_->Layer > 0) onCommand(cmd::ToolZoomOut);
        return;
    }
    if (x < kFirstClickable || y < kFirstClickable) return;
    selectFocus(x, y);
    if (zoomInEnabled())
        onCommand(cmd::ToolZoomIn);
    else
        refreshMenus();
}

// The keyboard moves the map as the scroll bars do: arrows a row or column, Page Up and Page
// Down a screen; Home goes back home, + and - zoom when the toolbar's buttons would. A tool
// may take a key first (the field tools' Escape and undo).
void DrawDiagram::keyPressEvent(QKeyEvent* e) {
    if (!ready_ || !onKey(e->key(), e->modifiers())) ChildWindow::keyPressEvent(e);
}

bool DrawDiagram::onKey(int key, Qt::KeyboardModifiers modifiers) {
    if (askTools([&](MapTool& t) { return t.key(*this, key, modifiers); })) return true;
    struct ScrollKey {
        int key;
        bool vertical;
        ScrollAction action;
    };
    static constexpr ScrollKey kScrollKeys[] = {
        {Qt::Key_Up, true, ScrollAction::LineBack},
        {Qt::Key_Down, true, ScrollAction::LineForward},
        {Qt::Key_Left, false, ScrollAction::LineBack},
        {Qt::Key_Right, false, ScrollAction::LineForward},
        {Qt::Key_PageUp, true, ScrollAction::PageBack},
        {Qt::Key_PageDown, true, ScrollAction::PageForward},
    };
    for (const ScrollKey& k : kScrollKeys) {
        if (k.key != key) continue;
        k.vertical ? onVScroll(k.action) : onHScroll(k.action);
        return true;
    }
    if (key == Qt::Key_Home) {
        onCommand(cmd::ToolHome);
    } else if (key == Qt::Key_Plus || key == Qt::Key_Equal) {
        if (zoomInEnabled()) onCommand(cmd::ToolZoomIn);
    } else if (key == Qt::Key_Minus) {
        if (rec_->Layer > 0) onCommand(cmd::ToolZoomOut);
    } else {
        return false;
    }
    return true;
}

// A pop-up menu takes the keyboard focus while it is open and gives it back before its command
// runs; that is no change of focus for the window, and the focus tile the menu acts on stays.
void DrawDiagram::focusInEvent(QFocusEvent* e) {
    if (e->reason() == Qt::PopupFocusReason) return;
    onActivated();
}

void DrawDiagram::focusOutEvent(QFocusEvent* e) {
    if (e->reason() == Qt::PopupFocusReason) return;
    if (marks_.focusBoxX >= 0) drawFocusBox(marks_.focusBoxX, marks_.focusBoxY);
}

} // namespace kv
