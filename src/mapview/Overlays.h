// The vector overlays of a map window: area names (Location), items (NetDev) drawn with the
// symbols of SymbolD, and lines (NetLine). Fixed caches keyed by tile, their loading, drawing,
// filtering and hit testing. Nothing here needs the window itself, so it is tested directly.
#pragma once

#include "catalogue/AreaSearch.h"
#include "db/Odbc.h"
#include "db/OdbcStatement.h"

#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

namespace kv {

class Canvas;

inline constexpr int kAreaNameSlots = 5000; // used from index 0
inline constexpr int kItemSlots = 4000;     // items and lines, used from index 1
inline constexpr int kSymbolRecordCapacity = 2000;
inline constexpr int kSymbolInts = 34;

// Item and line states.
inline constexpr char kStateFree = '0', kStateLoaded = '1', kStateHidden = '2';

struct AreaNameEntry {
    QString Name;              // at most 69 characters
    QString Category;          // at most 69
    QString Type;              // type digit, at most 4 characters
    int Row = -1, Column = -1; // tile row and column from the key
    int X = 0, Y = 0;          // point inside the tile
    int Highlight = 0;
    int InUse = 0;
};

struct ItemEntry {
    QString Key;                 // at most 84 characters
    QString Name;                // at most 60
    QString Symbol;              // at most 84
    std::array<QString, 3> Code; // at most 20 each
    QString Photo;               // "Y" or "y": a photograph exists
    int BoxX = 0, BoxY = 0, BoxWidth = 0, BoxHeight = 0;
    std::array<QString, 3> Note; // at most 99 each
    std::array<QString, 2> Text; // at most 99 each
    char State = kStateFree;
    int Row = -1, Column = -1;

    bool hasPhotograph() const { return Photo.startsWith(u'Y') || Photo.startsWith(u'y'); }
};

struct LineEntry {
    QString Key;  // at most 84 characters
    QString Name; // at most 62
    int Value = 0;
    int X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
    std::array<int, 5> Pen{}; // style, width, red, green, blue
    std::array<int, 2> Extra{};
    char State = kStateFree;
    int Row = -1, Column = -1;
};

// Display options of area names: shown or not, and the choices of the options dialog.
inline constexpr int kAreaIconOnly = kAreaStyleIconOnly, kAreaIconAndName = kAreaStyleIconAndName;
struct AreaNameOptions : AreaNameChoice {
    int Display = 0; // 0 hidden, 1 shown
};

struct SymbolRecord {
    QString Name; // at most 78 characters
    std::array<int, kSymbolInts> V{};
};

// The symbol table of a window: records in SymbolD order and the group index (the record
// positions where the name changes, ending with the record count).
struct SymbolTable {
    std::vector<SymbolRecord> Records;
    std::vector<int> GroupStart;

    void buildGroups();
    int groupCount() const { return GroupStart.empty() ? 0 : int(GroupStart.size()) - 1; }
    // The first group whose name equals `name`; -1 when there is none. A later group of the same
    // name (records not adjacent to the first ones) is never found.
    int findGroup(const QString& name) const;
    void clear() { Records.clear(), GroupStart.clear(); }
};

// Which slots are in use (an area's InUse, an item's or line's State) changes only through the
// members below; every slot from the end of its cache on is free and holds a default entry, so
// walks over the loaded entries stop at areaEnd(), itemEnd() and lineEnd() rather than at the
// capacity. What an entry in use holds (a highlight, say) may be changed in place.
struct OverlayCaches {
    std::array<AreaNameEntry, kAreaNameSlots> Areas;
    std::array<ItemEntry, kItemSlots> Items;
    std::array<LineEntry, kItemSlots> Lines;
    int Capacity = kItemSlots;

    // First free entry (areas from 0, items and lines from 1), filled and marked in use;
    // -1 when the cache is full.
    int storeArea(const AreaNameEntry& e);
    int storeItem(const ItemEntry& e);
    int storeLine(const LineEntry& e);

    void clearItems(); // items and lines
    void clearAll();
    // Drops entries whose tile row or column lies outside the inclusive ranges.
    void purgeOutside(int r0, int r1, int c0, int c1);

    int areaCount() const;
    int itemCount() const; // items and lines loaded

    // One past the last slot in use (0 for areas, 1 for items and lines when none is).
    int areaEnd() const { return areaEnd_; }
    int itemEnd() const { return itemEnd_; }
    int lineEnd() const { return lineEnd_; }

private:
    int areaEnd_ = 0, itemEnd_ = 1, lineEnd_ = 1;
};

// Where the overlays are drawn: the first visible row and column of the current layer.
struct OverlayView {
    int firstRow = 1, firstColumn = 1;
    int tileLeft(int column) const { return (column - firstColumn) * 60 + 15; }
    int tileTop(int row) const { return (row - firstRow) * 60 + 15; }
};

// ---- drawing ------------------------------------------------------------------------------

// Draws one symbol record (its 34 integers) into the item box.
void DrawSymbolRecord(Canvas& c, const std::array<int, kSymbolInts>& v, int left, int top,
                      int width, int height);

// Where drawing an entry may touch pixels: a rectangle holding every pixel it can paint (its
// shapes with their pen, the square, the texts), larger than that where it is cheaper to say.
// Texts are bounded without a font: each character of the common Latin and Chinese ranges is
// taken as wider and taller than any of the overlay fonts draws it. A text with any other
// character (a tab, a combining mark, a wide ligature) cannot be bounded so, and the entry's
// rectangle is then kUnboundedPaint; so is an entry whose coordinates lie beyond ±2^28.
inline const QRect kUnboundedPaint(QPoint(-(1 << 30), -(1 << 30)), QPoint(1 << 30, 1 << 30));
QRect ItemPaintBounds(const ItemEntry& it, const SymbolTable& symbols, const OverlayView& view,
                      bool notes);
QRect LinePaintBounds(const LineEntry& ln, const OverlayView& view);
QRect AreaNamePaintBounds(const AreaNameEntry& e, const OverlayView& view, bool withName);

// Items (their symbol's first group, record by record) and, when `notes`, their notes. With an
// `area` (the painter clipped to it), entries whose bounds above lie wholly outside it are not
// drawn: the pixels inside it are the same as without one, and the cost is what reaches it.
void DrawItems(Canvas& c, const OverlayCaches& caches, const SymbolTable& symbols,
               const OverlayView& view, bool notes, const QRect* area = nullptr);
void DrawLines(Canvas& c, const OverlayCaches& caches, const OverlayView& view,
               const QRect* area = nullptr);
void DrawAreaNames(Canvas& c, const OverlayCaches& caches, const AreaNameOptions& options,
                   const OverlayView& view, bool chinese, const QRect* area = nullptr);
// The found-area highlight: square and name in the 12-pixel fallback face.
void DrawHighlightedArea(Canvas& c, const AreaNameEntry& e, const OverlayView& view);

// The lines written beside an item when notes are shown: its name, then its three notes, an
// empty note as "NULL". Empty when the item has no name.
QStringList ItemNoteLines(const ItemEntry& item);
bool AreaNamePasses(const AreaNameEntry& e, const AreaNameOptions& options);
QRgb AreaSquareColour(const QString& type);

// ---- hit test and selection ---------------------------------------------------------------

// What the mouse last hit (shared by item information, the MemoBoard and the photograph
// command).
struct SelectionState {
    int Found = 0;
    int Kind = 0; // 1 item, 2 line
    int Index = -1;
    QString Name, Key, Letter, Code;
    void clear() { *this = SelectionState{}; }
};
SelectionState& Selection();

// Items first (the first box holding the point; restricted to the tile at visible column
// `column` and row `row` when `restrict`), then lines within a Manhattan distance of 3, an item
// of the line's name preferred. Returns the cache index or -1; fills `sel` (cleared first).
int HitTest(const OverlayCaches& caches, const OverlayView& view, int x, int y, bool restrict,
            int column, int row, SelectionState& sel);

// ---- loading ------------------------------------------------------------------------------

// Runs an item query (NetDev) on the connection; rows go into the first free item entries
// until the cache is full. `columnCount` is the number of NetDev columns. Rows stored, or -1.
int LoadItems(OdbcHandles& h, const QString& sql, int columnCount, OverlayCaches& caches);
int LoadLines(OdbcHandles& h, const QString& sql, int columnCount, OverlayCaches& caches);
int LoadAreaNames(OdbcHandles& h, const QString& sql, OverlayCaches& caches);
// The same from a statement already executed (one prepared once and run with other keys):
// the statement must have been made with the fetch mode below. Its rows are read, its column
// bindings stay until the caller closes its cursor.
enum class OverlayKind { Items, Lines, AreaNames };
OdbcStatement::FetchMode OverlayFetchMode(OverlayKind kind);
int ReadItems(OdbcStatement& st, int columnCount, OverlayCaches& caches);
int ReadLines(OdbcStatement& st, int columnCount, OverlayCaches& caches);
int ReadAreaNames(OdbcStatement& st, OverlayCaches& caches);
// "SELECT * FROM SymbolD": at most 2 000 records, then the groups. Records read, or -1.
int LoadSymbols(OdbcHandles& h, const QString& table, SymbolTable& symbols);

} // namespace kv
