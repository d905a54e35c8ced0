// The map window `DrawDiagram`: one map (or, in photograph mode, one item's tiled photograph)
// shown as a grid of 60 x 60 tiles over five layers, with its own connections, caches and
// navigation state held in one record.
#pragma once

#include "analysis/ColorCoding.h"
#include "analysis/DataTiles.h"
#include "analysis/Values.h"
#include "db/Odbc.h"
#include "geo/GeoReference.h"
#include "geo/LatLong.h"
#include "geo/LayerInfo.h"
#include "mapview/Overlays.h"
#include "mapview/TileStore.h"
#include "platform/ChildWindow.h"

#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QScrollBar;
class QTimer;

namespace kv {

inline constexpr int kRuler = 15; // ruler strips at the top and left
inline constexpr int kTile = 60;  // tile side in pixels
inline constexpr int kLayers = 5;

// Timers and commands of the map window.
namespace mapcmd {
inline constexpr int TimerLoad = 40000, TimerFoundArea = 39999;
}

// Reload reasons: what a navigation step purges and loads.
enum Reason : int { FullReload = 41, RowUp = 21, RowDown = 22, ColumnLeft = 31, ColumnRight = 32 };

// Connection slots and the table each one names.
enum Slot : int {
    SlotSymbol = 0,  // SymbolD
    SlotMap = 1,     // GeogMapD
    SlotDiagram = 2, // Location
    SlotItems = 3,   // NetDev (runs on the diagram connection)
    SlotExt = 4,     // NetLine
    SlotHeader = 5,  // GeogMapH
    SlotMask = 6,    // MaskData (runs on the map connection)
    SlotMoreMaps = 7,
    SlotMoreExt = 16,
};

// Counts of what the loading did, for the window's own checks and for tests.
struct LoadStats {
    int tileQueries = 0;
    int maskQueries = 0;
    int tilesStored = 0;
    int areaQueries = 0;
    int itemQueries = 0; // NetDev and NetLine queries
    void reset() { *this = LoadStats{}; }
};

struct MapRecord {
    ConnectionSlotSet Conn;
    std::array<QString, 6> KeyText; // 1 key prefix, 2 map name (title), 5 copy of the prefix
    std::array<QString, kConnectionSlotCount> TableName;
    std::array<int, kConnectionSlotCount> ColumnCount{};
    std::array<ColumnArray, 9> Columns; // descriptions of the tables of slots 0-8
    QString LastPosition;               // last position text shown in the title
    std::array<QString, 4> OptionFlags; // the map's Y/N options; the third draws grid lines

    // Colour coding (quantity name, per-layer pixel-data flags) and its data tiles.
    ColorCodingSet Coding;
    std::unique_ptr<ImportColorList> ImportList = std::make_unique<ImportColorList>();
    DataTileStore MaskTiles;

    TileStore Tiles;

    // Geo-reference and layer information of the same header row.
    GeoReference Geo;
    LayerInfo Layers;

    // Overlays: area names, items, lines, the symbol table and the area-name options.
    std::unique_ptr<OverlayCaches> Overlay = std::make_unique<OverlayCaches>();
    SymbolTable Symbols;
    AreaNameOptions AreaNames;

    // Field tool (measurement, notes, tracks): 330 = none.
    int ToolCode = 330;
    // The plug-in's pixel-study switch (set by the plug-in host while a plug-in is loaded).
    bool PlugInPixelStudy = false;
    QString PlugInName;
    // MemoBoard entries: -1 = free.
    std::array<int, 100> MemoBoard = [] {
        std::array<int, 100> a{};
        a.fill(-1);
        return a;
    }();

    // Navigation and display.
    int Layer = 0;
    std::array<int, kLayers> FirstRow{1, 1, 1, 1, 1}, FirstColumn{1, 1, 1, 1, 1};
    std::array<int, kLayers> FocusRow{-1, -1, -1, -1, -1}, FocusColumn{-1, -1, -1, -1, -1};
    int VisibleRows = 0, VisibleColumns = 0;
    int Reason = FullReload;
    int MapDisplay = 1; // -1 the map has no pictures, 1 shown, 0 hidden
    int ItemDisplay = 1;
    int ItemNoteDisplay = 0;
    int PixelStudy = 1;
    int Capacity = 4000;
    bool Dragging = false;
    int DragX = -1, DragY = -1;
    int RulerCount = 0, RulerX = -1, RulerY = -1;
    int ResizedOnce = 0;
    int WindowKind = 0; // 0 map, 1 photograph
    // Focus box currently drawn (to erase it with the same XOR).
    int FocusBoxX = -1, FocusBoxY = -1;

    LoadStats Stats;
};

class DrawDiagram : public ChildWindow {
    Q_OBJECT
public:
    // Creates the window from the selected-map descriptor and the library table; loading
    // follows on timer 40000. `startTimer` false leaves the timer to the caller (tests).
    explicit DrawDiagram(QWidget* parent = nullptr, bool startTimer = true);
    ~DrawDiagram() override;

    QString windowClass() const override { return QStringLiteral("DrawDiagram"); }
    void onCommand(int id, long long param = 0) override;
    void onTimer(int id) override;
    bool queryEndSession() override;
    void onActivated() override;

    // Scrolling: the direction controls of the two scroll bars.
    enum class ScrollAction { LineBack, LineForward, PageBack, PageForward, Thumb };
    void onVScroll(ScrollAction a, int position = 0);
    void onHScroll(ScrollAction a, int position = 0);
    void onWheel(int delta);
    // Where the thumbs rest: the middle of the bars' range (half the client's size).
    int thumbMiddle(bool vertical) const;

    // Mouse, client coordinates.
    void onMouseMove(int x, int y, bool leftHeld, bool rightHeld);
    void onLButtonDown(int x, int y);
    void onLButtonUp(int x, int y);
    void onRButtonUp(int x, int y);

    // Resize of the client area (also called by the Qt resize handler).
    void onSize(int width, int height);

    // Navigation.
    void goTo(); // executes the go-to request
    void home();
    void zoomIn();
    void zoomOut();
    void reload(int reason);
    void repaintNow();
    void clearFocus();
    void selectFocus(int x, int y);
    void refreshMenus();
    void toggleMapDisplay();

    // The window's record, back buffer and loading state.
    MapRecord& record() { return *rec_; }
    const MapRecord& record() const { return *rec_; }
    const QImage& backBuffer() const { return buffer_; }
    bool ready() const { return ready_; }
    // Focus tile's slot (-1 when there is no focus or no tile there).
    int focusTileSlot() const;
    bool jumpToAtFocus() const;

    // Conditions the menus and mouse actions follow.
    bool geoLayer() const;   // the current layer is the geo-referenced one
    bool pixelLayer() const; // the current layer carries pixel data
    bool toolActive() const; // a field tool takes the mouse on the geo layer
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
    void highlightArea(const QString& name); // found-area highlight, ended by timer 39999
    // Locates the Find result left in the go-to request (name in the layer text, kind letter
    // "G" area, "S" object, "N" note in the row text). 0, or -1 when not found.
    int locateFindResult();

    // Pop-up menus at a client point.
    void showMapMenu(int x, int y);
    void showItemMenu(int x, int y);
    void showJumpToMenu(int x, int y);

    // What the geo and value engines read of this window.
    GeoView geoView() const;
    ValueView valueView() const;
    const PictureTileSource& pictures() const;
    bool highlightTimerActive() const;

    // The current map window (the one that last got the focus).
    static DrawDiagram* current();

    // The window's frame: keeps it below the toolbar band when moved, and shows the map and its
    // data source in the title while the pointer is over the frame.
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
    void wheelEvent(QWheelEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void initialise();
    void deferredLoad();
    void connectSlots();
    void disconnectSlots();
    void loadHeaderRow();
    void purge(int reason);
    void loadFor(int reason);
    void loadRow(int row);
    void loadColumn(int column);
    void loadLine(bool rowForm, int fixed);
    void runTileQuery(const KeyQuery& q);
    void runMaskQuery(const KeyQuery& q);
    void paintAll(bool now);
    void drawRulers();
    void drawTiles(bool fillEmpty);
    void drawGrid();
    void drawOverlays();
    void loadOverlays(bool rowForm, int fixed, int from, int to);
    void drawFocusBox(int x, int y);
    void drawRulerMarks(int x, int y);
    bool hasMaskCoding() const;
    void afterScroll();
    void scroll(bool vertical, ScrollAction a, int position);

    std::unique_ptr<MapRecord> rec_;
    QImage buffer_;
    QTimer* loadTimer_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    bool ready_ = false;
    std::unique_ptr<uchar[]> picture_; // the shared 28 000-byte fetch buffer
    QTimer* highlightTimer_ = nullptr;
    std::unique_ptr<PictureTileSource> pictures_;
};

} // namespace kv
