// The MemoBoard: items of a map window the user collects to read their records together.
//
// An entry keeps what identifies the item at the moment it was added (its name, tile key and
// where its description lives), not a place in the window's item cache: the cache is refilled
// by every scroll, zoom and Go to, and the board must still show the items that were added.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace kv {

// Where an item's description record lives: the data source, the table, its key column and the
// key value. Empty texts mean the item names none (the reader decides what that means).
struct ItemIdentity {
    QString Name;       // the item's name, as the map shows it
    QString TileKey;    // the tile the item was on
    QString DataSource; // the item data source it names
    QString Table;      // its description table
    QString KeyColumn;  // the key column of that table
    QString KeyValue;   // the key value of its record
};

inline constexpr int kMemoBoardEntries = 100;

class MemoBoard {
public:
    // Stores the item in the first free entry. The entry's position counted from 1, or 0 when
    // all 100 are used (the item is then not stored).
    int add(const ItemIdentity& item);
    bool empty() const { return count() == 0; }
    int count() const;
    // The entries in position order; the board is empty afterwards.
    std::vector<ItemIdentity> takeAll();

    // The caption and text of the message that tells of an addition at `position` (from 1).
    static QString addedTitle(int position);
    static QString addedText(const QString& name);

private:
    std::array<std::optional<ItemIdentity>, kMemoBoardEntries> entries_;
};

} // namespace kv
