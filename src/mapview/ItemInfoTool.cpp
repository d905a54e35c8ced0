/*
 * Turns the map selection into an item identity and shows the information dialog for it or for the
 * whole MemoBoard. It also adds selected items to the board, copies and prints the window picture,
 * and maps menu command ids onto these actions. The item-data slot (SlotItems) is connected only
 * while show() fills the dialog's model, and is let go before the dialog opens.
 */
#include "mapview/ItemInfoTool.h"

#include "geo/ItemInfo.h"
#include "mapview/MapWindow.h"
#include "output/Printing.h"
#include "platform/AppGlobals.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"

#include <QPainter>

namespace kv {

QString CursorLocationTitle(const QString& keyValueOrName, const QString& mapTitle) {
    return Tx("Cursor location: ", "当 前 光 标 位 置-> ") + keyValueOrName +
           QStringLiteral(";  ") + mapTitle;
}

// Kind 1 is a cached overlay item, accepted only for index 1 to kItemSlots-1 and a slot not marked
// free. Kind 2 is a line, resolved by reading the items table by name, and only a read that
// returns 1 counts.
std::optional<ItemIdentity> ItemInfoTool::selectedItem(DrawDiagram& w) const {
    const SelectionState& sel = Selection();
    if (!sel.Found) return std::nullopt;
    MapData& d = w.data();
    if (sel.Kind == 1 && sel.Index > 0 && sel.Index < kItemSlots) {
        const ItemEntry& it = d.Overlay->Items[size_t(sel.Index)];
        if (it.State == kStateFree) return std::nullopt;
        // The item's name fills both the first and the last field of the identity.
        return ItemIdentity{it.Name, it.Key, it.Code[0], it.Code[1], it.Code[2], it.Name};
    }
    if (sel.Kind == 2) {
        // A line carries no description of its own: its item of the same name does.
        ItemIdentity found;
        if (ReadItemIdentity(d.Conn.Slots[SlotDiagram].handles, d.TableName[SlotItems],
                             d.Columns[SlotItems][1].Name, sel.Name, found) == 1)
            return found;
    }
    return std::nullopt;
}

// The wait cursor covers only the filling and the disconnect, so it is gone before the modal
// dialog runs.
void ItemInfoTool::show(DrawDiagram& w, const std::vector<ItemIdentity>& items, bool board) {
    InformationModel model;
    ConnectionSlotSet& set = w.data().Conn;
    {
        WaitCursorScope wait;
        FillInformation(set, SlotItems, items, board, model);
        DisconnectSlot(set, SlotItems);
    }
    RunInformationDialog(model, &w);
}

void ItemInfoTool::viewInformation(DrawDiagram& w) {
    std::vector<ItemIdentity> items;
    // With nothing selected the dialog still opens, with an empty list.
    if (auto item = selectedItem(w)) items.push_back(*item);
    show(w, items, false);
}

void ItemInfoTool::openBoard(DrawDiagram& w) {
    if (board_.empty()) return;
    w.clearFocus();
    // takeAll() empties the board, so the menu refresh that follows disables the board entries.
    show(w, board_.takeAll(), true);
    w.refreshMenus();
}

int ItemInfoTool::addToBoard(DrawDiagram& w) {
    const SelectionState& sel = Selection();
    // Lines are refused here even though selectedItem() could resolve them.
    if (!sel.Found || sel.Kind != 1) return 0;
    const auto item = selectedItem(w);
    if (!item) return 0;
    const int position = board_.add(*item);
    // A position of 0 from the board means it is full; then no message is shown and the menus are
    // left as they are.
    if (position == 0) return 0; // full: silently ignored
    ShowMessage(MemoBoard::addedTitle(position), MemoBoard::addedText(item->Name));
    w.refreshMenus();
    return position;
}

int ItemInfoTool::copy(DrawDiagram& w) {
    return CopyWindowPicture(w.backBuffer());
}

QImage MapPrintSheet(DrawDiagram& w, const QDate& day) {
    // The picture is drawn afresh at the back buffer's size, so marks drawn onto the buffer itself
    // are absent.
    QImage picture(w.backBuffer().size(), QImage::Format_RGB32);
    w.renderPicture(picture);
    const GeoReference& geo = w.data().Geo;
    // Every layer of a geo-referenced map is drawn north up.
    return ComposePrintSheet(picture, {w.data().MapName, day, geo.kind != 0 && geo.hasLayer});
}

int ItemInfoTool::print(DrawDiagram& w) {
    // With no back buffer, the print call gets an empty size and no drawing callback.
    if (w.backBuffer().isNull()) return PrintWindowPicture(QSize(), {});
    const QImage sheet = MapPrintSheet(w, QDate::currentDate());
    return PrintWindowPicture(sheet.size(), [&sheet](QPainter& p) { p.drawImage(0, 0, sheet); });
}

bool ItemInfoTool::command(DrawDiagram& w, int id) {
    switch (id) {
    case cmd::ToolCopy:
    case cmd::FileCopy:
        w.clearFocus();
        copy(w);
        return true;
    case cmd::ToolPrint:
    case cmd::FilePrint:
        w.clearFocus();
        print(w);
        return true;
    case cmd::PhotoItemInformation:
    case cmd::ItemInformation:
    case cmd::ShowItemInformation:
        w.clearFocus();
        viewInformation(w);
        return true;
    case cmd::PhotoItemAddToBoard:
    case cmd::ItemAddToBoard:
        w.clearFocus();
        addToBoard(w);
        return true;
    case cmd::MapMemoBoard:
    case cmd::ViewMemoBoard:
        // No clearFocus here: openBoard() clears the focus itself, and only when the board holds
        // something.
        openBoard(w);
        return true;
    default:
        return false;
    }
}

void ItemInfoTool::refreshMenus(DrawDiagram&, FrameLink& frame) {
    frame.setMenuEnabled(cmd::ViewMemoBoard, !board().empty());
}

void ItemInfoTool::mapMenu(DrawDiagram&, MenuEntries& menu) {
    // The English caption stays the resource's; only the Chinese one is set.
    menu.set(cmd::MapMemoBoard,
             G().LanguageFlag == 1 ? QStringLiteral("打开信息阅读板") : QString(),
             !board().empty());
}

} // namespace kv
