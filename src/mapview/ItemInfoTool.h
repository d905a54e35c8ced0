// The map window's item information, MemoBoard, Copy and Print: View Information on the item
// under the cursor, adding it to the MemoBoard and showing the board (Information dialog 148),
// the window picture to the clipboard and to the printer (output/Printing.h), and the title that
// names the item under the cursor.
//
// The item data source: an item's record is read on connection slot 3 (SlotItems), the slot
// that names the items table and has no connection of its own. For each request it is connected
// to the data source the item names (or the object library) and let go when the dialog is done.
#pragma once

#include "mapview/MapTool.h"
#include "output/MemoBoard.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <optional>

namespace kv {

class ItemInfoTool : public MapTool {
public:
    bool marksOnPicture(const DrawDiagram&) const override { return false; }
    QString name() const override { return QStringLiteral("item information"); }
    bool command(DrawDiagram& w, int id) override;
    // The MemoBoard entries follow whether the board holds anything.
    void refreshMenus(DrawDiagram& w, FrameLink& frame) override;
    void mapMenu(DrawDiagram& w, MenuEntries& menu) override;

    const MemoBoard& board() const { return board_; }

    // The item under the cursor (the selection): an item of the cache, or a line whose item of
    // the same name is read from the items table. None when nothing is selected or found.
    std::optional<ItemIdentity> selectedItem(DrawDiagram& w) const;

    // View Information on the selected item; Open MemoBoard (the board is emptied). Both show
    // dialog 148.
    void viewInformation(DrawDiagram& w);
    void openBoard(DrawDiagram& w);
    // Adds the selected item (items only, not lines): the entry's position (from 1), or 0 when
    // nothing was added (no item, or the board is full).
    int addToBoard(DrawDiagram& w);

    int copy(DrawDiagram& w);
    int print(DrawDiagram& w);

private:
    void show(DrawDiagram& w, const std::vector<ItemIdentity>& items, bool board);
    MemoBoard board_;
};

// What Print puts on the page: the window's picture drawn anew from its caches (no XOR marks),
// with the map's name and `day` above it and, on a geo-referenced map, a north arrow below it.
QImage MapPrintSheet(DrawDiagram& w, const QDate& day);

// The window title while the pointer is over an item or a named area: "Cursor location: " +
// the item's key value (or the area's name) + ";  " + the map's title.
QString CursorLocationTitle(const QString& keyValueOrName, const QString& mapTitle);

} // namespace kv
