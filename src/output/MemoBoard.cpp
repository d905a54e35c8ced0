/*
 * Holds up to kMemoBoardEntries optional item identities in a fixed array. add() fills the lowest
 * empty entry, count() scans the whole array on each call, and takeAll() moves the filled entries
 * out in order and leaves every entry empty.
 */
#include "output/MemoBoard.h"

#include "platform/AppGlobals.h"

namespace kv {

int MemoBoard::add(const ItemIdentity& item) {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i]) {
            entries_[i] = item;
            // Positions are counted from 1, so that 0 can report a full board.
            return int(i) + 1;
        }
    return 0;
}

int MemoBoard::count() const {
    int n = 0;
    for (const auto& e : entries_)
        n += e ? 1 : 0;
    return n;
}

std::vector<ItemIdentity> MemoBoard::takeAll() {
    std::vector<ItemIdentity> all;
    for (auto& e : entries_)
        if (e) {
            // The entry is reset after the move, so it reads as free again.
            all.push_back(std::move(*e));
            e.reset();
        }
    return all;
}

QString MemoBoard::addedTitle(int position) {
    return Tx("Number of items on ViewBoard = ", "在多记录显示板上的记录总数 = ") +
           QString::number(position);
}

QString MemoBoard::addedText(const QString& name) {
    return Tx("Last added item name = ", "最后添加的目标名 = ") + name;
}

} // namespace kv
