// A map tool: something a map window offers beyond showing the map (a found area's highlight,
// pixel study, filter, relief, measurement, notes and tracks, the GPS cross, plug-ins). Each
// keeps its own state, takes the window's mouse, commands and timers when it wants them and
// paints its marks after the map; the window only keeps the list. A new tool is a class here
// and one line in InstallMapTools, not new fields and branches in the window.
//
// Order: tools are asked in the order they were added; the first that answers true takes the
// event and the window's own handling does not run. Painting calls every tool, in order.
#pragma once

#include <QString>
#include <qnamespace.h>

namespace kv {

class Canvas;
class DrawDiagram;
class FrameLink;

// The entries of a pop-up menu as it opens; each tool sets the ones it owns.
class MenuEntries {
public:
    virtual ~MenuEntries() = default;
    // The entry of command `id`: its caption (a null caption keeps the menu's own) and whether
    // it is enabled. An id the menu does not hold is ignored.
    virtual void set(int id, const QString& caption, bool enabled) = 0;
};

// How far beside a pixel a tool's pass over the picture reads the map (the relief's neighbour).
inline constexpr int kPassReach = 1;

class MapTool {
public:
    virtual ~MapTool() = default;

    // A short name for tests and diagnostics ("found-area highlight").
    virtual QString name() const = 0;

    // Mouse, client coordinates. True: the tool took the event.
    virtual bool mouseMove(DrawDiagram&, int /*x*/, int /*y*/, bool /*leftHeld*/,
                           bool /*rightHeld*/) {
        return false;
    }
    virtual bool leftButtonDown(DrawDiagram&, int /*x*/, int /*y*/) { return false; }
    virtual bool leftButtonUp(DrawDiagram&, int /*x*/, int /*y*/) { return false; }
    virtual bool rightButtonDown(DrawDiagram&, int /*x*/, int /*y*/) { return false; }
    virtual bool rightButtonUp(DrawDiagram&, int /*x*/, int /*y*/) { return false; }
    virtual bool leftButtonDoubleClick(DrawDiagram&, int /*x*/, int /*y*/) { return false; }
    // The pointer left the window: marks that follow it are erased.
    virtual void mouseLeave(DrawDiagram&) {}
    // Whether the tool takes the pointer's clicks now (a field tool placing markers): the
    // window then shows the field-tool cursor and opens no pop-up menu on a click.
    virtual bool takesClicks(const DrawDiagram&) const { return false; }

    // A key pressed in the window (Qt::Key_*, with its modifiers), before the window's own
    // keys (the arrows, pages, Home, + and -). True: the tool took it.
    virtual bool key(DrawDiagram&, int /*key*/, Qt::KeyboardModifiers /*modifiers*/) {
        return false;
    }

    // A command or timer id the window received (see platform/Commands.h). True: handled.
    virtual bool command(DrawDiagram&, int /*id*/) { return false; }
    virtual bool timer(DrawDiagram&, int /*id*/) { return false; }
    // A command another window posted with a number (a paired study window's ticket). Asked
    // before `command`. True: handled.
    virtual bool postedCommand(DrawDiagram&, int /*id*/, long long /*param*/) { return false; }

    // After the map is painted anew: draw the tool's marks. The canvas is clipped to the tile
    // area (the rulers stay clear). After a one-line scroll only what changed is painted anew
    // and the rest of the picture moves with the map, so marks must be tied to map positions.
    virtual void paint(DrawDiagram&, Canvas&) {}
    // Whether the tool has marks on the picture now. A one-line scroll moves the picture and
    // paints only the line that came in, which is right for the map alone: while any tool says
    // true (the default, for a tool that cannot tell) the window repaints the whole picture.
    // A tool whose marks are worked out from the map at each pixel and the pixel beside it (a
    // pass over the picture) says false: after a scroll its `paint` runs over each rectangle
    // painted anew, which reach one pixel beyond what changed and never overlap.
    virtual bool marksOnPicture(const DrawDiagram&) const { return true; }
    // A one-line scroll has just moved the picture by one tile (ShiftTileArea with `reason`);
    // what came in is painted next. A tool that keeps something per pixel of the picture moves
    // it the same way here.
    virtual void pictureShifted(DrawDiagram&, int /*reason*/) {}
    // The view changed (go-to, scroll, zoom, resize): positions kept in tile terms stay, marks
    // kept in pixels may need to be dropped.
    virtual void viewChanged(DrawDiagram&) {}
    // The window refreshes its frame menus and toolbar: set the entries the tool owns.
    virtual void refreshMenus(DrawDiagram&, FrameLink&) {}
    // The map menu (a right click on the map) opens: set the entries the tool owns.
    virtual void mapMenu(DrawDiagram&, MenuEntries&) {}
};

// Adds the tools every map window has; called once by the window's constructor.
void InstallMapTools(DrawDiagram& window);

} // namespace kv
