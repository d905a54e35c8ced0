// The map window `DrawDiagram`: one map (or, in photograph mode, one item's tiled photograph)
// shown as a grid of 60 x 60 tiles over five layers. The window itself is the thin part: it
// turns input, commands, menus and timers into viewport steps (Viewport.h), asks its loader
// (MapLoader.h) for the data of the new view, paints it with the renderer (MapRenderer.h) into
// its back buffer, and hands the rest to its map tools (MapTool.h).
#pragma once

#include "analysis/ProfileFeed.h"
#include "analysis/Values.h"
#include "catalogue/AreaSearch.h"
#include "geo/LatLong.h"
#include "mapview/MapLoader.h"
#include "mapview/MapRenderer.h"
#include "mapview/MapTool.h"
#include "mapview/Overlays.h"
#include "mapview/ScaleBar.h"
#include "mapview/ScrollBuffer.h"
#include "mapview/Viewport.h"
#include "platform/ChildWindow.h"
#include "platform/Commands.h"

#include <QImage>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QScrollBar;
class QTimer;

namespace kv {

struct MapLook;
class NoteIndex;

// A Find result the window locates: a named area (kind 'G') or object ('S'); notes ('N') and
// tracks are located by their own tool.
struct FindResult {
    QString name;
    QChar kind;
};

// The window's own state: its viewport and how it shows the map. What is loaded for the view is
// the loader's (DrawDiagram::data()); what a tool needs is the tool's.
// Whether the map's pictures are drawn: a map without pictures has nothing to show or hide.
enum class MapPictures { Absent = -1, Hidden = 0, Shown = 1 };

struct MapRecord : Viewport {
    int Reason = FullReload;            // of the last navigation step
    QString LastPosition;               // last position text shown in the title
    MapOptionFlags Options;             // the catalogue row's Y/N options (grid lines, ...)
    MapWindowKind WindowKind = MapWindowKind::Map;

    MapPictures MapDisplay = MapPictures::Shown;
    bool ItemDisplay = true;      // items and lines drawn
    bool ItemNoteDisplay = false; // the items' notes drawn beside them
    AreaNameOptions AreaNames;
};

class DrawDiagram : public ChildWindow {
    Q_OBJECT
public:
    using ScrollAction = kv::ScrollAction;

    // Creates the window for the map `definition` names (the window keeps nothing of the definition
    // but what it loads); loading follows on timer TimerMapLoad. `startTimer` false leaves the
    // timer to the caller (tests).
    explicit DrawDiagram(const MapDefinition& definition, QWidget* parent = nullptr,
                         bool startTimer = true);
    ~DrawDiagram() override;

    QString windowClass() const override { return QStringLiteral("DrawDiagram"); }
    void onCommand(int id, long long param = 0) override;
    void onTimer(int id) override;
    bool queryEndSession() override;
    void onActivated() override;
    // The status bar's texts: the pointer's position and value, the layer, the ground scale.
    StatusTexts statusTexts() const override { return status_; }
    // The scale bar of the current view (none off the geo-referenced layer).
    ScaleBar scaleBar() const;

    // Scrolling: the direction controls of the two scroll bars.
    void onVScroll(ScrollAction a, int position = 0);
    void onHScroll(ScrollAction a, int position = 0);
    void onWheel(int delta);
    // Ctrl + wheel at a client point: zoom in along that tile's link, or zoom out.
    void onZoomWheel(int x, int y, int delta);
    // A key: the tools are asked first (MapTool::key), then the keys that move the map
    // (arrows, pages, Home, + and -). True when a tool or the window took it.
    bool onKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Where the thumbs rest: the middle of the bars' range (half the client's size).
    int thumbMiddle(bool vertical) const;

    // Mouse, client coordinates.
    void onMouseMove(int x, int y, bool leftHeld, bool rightHeld);
    void onLButtonDown(int x, int y);
    void onLButtonUp(int x, int y);
    void onRButtonDown(int x, int y);
    void onRButtonUp(int x, int y);
    void onLButtonDblClk(int x, int y);
    void onMouseLeave();

    // Resize of the client area (also called by the Qt resize handler).
    void onSize(int width, int height);

    // Navigation.
    void goTo(GoToTarget target); // shows the target (a layer outside 0-4 is refused)
    void home();
    void zoomIn();
    void zoomOut();
    // Takes a navigation step: records its reason and, when it moves, purges, loads, repaints.
    void apply(const ViewStep& step);
    void reload(int reason);
    void repaintNow();
    // Paints the current view onto `image` (the window's size) from what is loaded: rulers,
    // tiles, area names, items and lines, then the tools' marks. No XOR marks (focus box, ruler
    // marks) and no query: the back buffer, a print or a test image get the same picture.
    void renderPicture(QImage& image, bool settled = true);
    void clearFocus();
    void selectFocus(int x, int y);
    void refreshMenus();
    void toggleMapDisplay();

    // The window's record, its loaded data, back buffer and loading state.
    MapRecord& record() { return *rec_; }
    const MapRecord& record() const { return *rec_; }
    MapData& data() { return loader_.data(); }
    const MapData& data() const { return loader_.data(); }
    MapLoader& loader() { return loader_; }
    const QImage& backBuffer() const { return buffer_; }
    // Whoever draws on the buffer directly makes the next scroll paint the whole window.
    QImage& backBuffer() {
        painted_.valid = false;
        return buffer_;
    }
    bool ready() const { return ready_; }
    // Which parts of the map the window shows now (the renderer's MapLook).
    MapLook look() const;
    // The last picture was a scroll's: moved by one line with only what changed painted anew.
    bool lastPaintShifted() const { return shifted_; }
    // Focus tile's slot (-1 when there is no focus or no tile there).
    int focusTileSlot() const;
    bool jumpToAtFocus() const;

    // Map tools: added in order, asked in order (see MapTool.h).
    void addTool(std::unique_ptr<MapTool> tool);
    // The notes and tracks Find offers and locates (the field tool's, set by InstallMapTools;
    // none: Find offers no notes).
    void setNoteIndex(NoteIndex* notes) { notes_ = notes; }
    template <class T> T* tool() const {
        for (const auto& t : tools_)
            if (auto* p = dynamic_cast<T*>(t.get())) return p;
        return nullptr;
    }

    // Conditions the menus and mouse actions follow.
    bool geoLayer() const;   // the current layer is the geo-referenced one
    bool pixelLayer() const; // the current layer carries pixel data
    bool toolActive() const; // a tool takes the pointer's clicks (MapTool::takesClicks)
    // Zoom In can follow a link: off the geo layer, with a linked focus tile.
    bool zoomInEnabled() const { return !geoLayer() && jumpToAtFocus(); }
    bool plugInPixelStudy() const;
    bool memoBoardHasEntries() const;
    // Items present: the number of loaded items and lines; with `message`, none shows
    // "No vector graphic items available in current window".
    int itemsPresent(bool message) const;

    // Overlays.
    int hitTest(int x, int y, bool restrict, int column, int row);
    void toggleItems();
    void toggleAreaNames();
    void toggleItemNote();
    // Shows a Find result near the middle of the window: a found area is highlighted and the
    // JumpTo menu offered, a found object's item menu opens. 0, or -1 when not found.
    int locateFindResult(const FindResult& found);
    // Find (toolbar command ToolFind): runs the Find dialog on this window and locates what it
    // chose. 0 located, 1 cancelled or nothing chosen, -1 not found.
    int find();
    // Where Find and the area-name options read this map's categories and area names.
    AreaSource areaSource();

    // Pop-up menus at a client point.
    void showMapMenu(int x, int y);
    void showItemMenu(int x, int y);
    void showJumpToMenu(int x, int y);

    // The latitude and longitude the view was last asked to show: Go to and the note reader
    // set it, the geo engine reads it through geoView().
    const TargetPosition& target() const { return target_; }
    void setTarget(const TargetPosition& target) { target_ = target; }

    // What the geo and value engines read of this window.
    GeoView geoView() const;
    ValueView valueView() const;
    const PictureTileSource& pictures() const;

    // The current map window (the one that last got the focus).
    static DrawDiagram* current();

    // The linked line-profile window's sample sink, or null (set and cleared by the pairing).
    ProfileSink* profileSink() const { return profileSink_; }
    void setProfileSink(ProfileSink* sink) { profileSink_ = sink; }

    // The window's frame: keeps its top inside the client when moved, and shows the map's name
    // alone in the title while the pointer is over the frame.
    void onFrameMoved();
    void onNonClientMouseMove();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void deferredLoad();
    void load(int reason);
    void paintAll(bool settled);
    // A settled picture of the view one row or column back is in the buffer, unchanged since:
    // a scroll by that line may move it and paint only what changed.
    bool canShift(int reason) const;
    void paintShifted(int reason, const std::vector<QRect>& changed);
    void finishPaint(const std::vector<QRect>* area);
    void drawFocusBox(int x, int y);
    void drawRulerMarks(int x, int y);
    void scroll(bool vertical, ScrollAction a, int position);
    // Works the status texts out anew for the pointer at `pointer` (none: not over the map).
    void updateStatus(std::optional<QPoint> pointer);
    template <class F> bool askTools(F&& f) {
        for (auto& t : tools_)
            if (f(*t)) return true;
        return false;
    }

    std::unique_ptr<MapRecord> rec_;
    MapLoader loader_;
    // The left drag and the marks drawn with XOR ink (erased by drawing them again).
    struct MouseMarks {
        bool dragging = false;
        int dragX = -1, dragY = -1;
        int rulerMoves = 0; // moves since the rulers were painted; marks from the second on
        int rulerX = -1, rulerY = -1;
        int focusBoxX = -1, focusBoxY = -1;
    } marks_;
    bool resizedOnce_ = false;
    // The latitude and longitude the view was last asked to show (Go to, the note reader).
    TargetPosition target_;
    QImage buffer_;
    ScrollBuffer scrollBuffer_; // the memory buffer_ lies in, moved through by a scroll
    // What the buffer's last settled picture shows.
    struct PaintedView {
        bool valid = false;
        Viewport view;
        MapLook look;
        AreaNameOptions areaNames;
        QSize size;
    } painted_;
    bool shifted_ = false;
    QTimer* loadTimer_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    bool ready_ = false;
    std::unique_ptr<PictureTileSource> pictures_;
    std::vector<std::unique_ptr<MapTool>> tools_;
    ProfileSink* profileSink_ = nullptr;
    NoteIndex* notes_ = nullptr;
    // The link target of the JumpTo menu while it is open ("View Detail" goes there).
    std::optional<GoToTarget> jumpTarget_;
    StatusTexts status_;
    std::optional<QPoint> pointer_; // where the pointer was last over the map
};

} // namespace kv
