// The map's header row of GeogMapH as the map window fetched it: every column as text, in
// column order. Colour coding, geo-reference and layer information are all read from it by
// position, so the loaders take this plain record instead of talking to the database.
#pragma once

#include <QString>
#include <vector>

namespace kv {

struct GeogMapColumn {
    QString text;          // the fetched text (no trimming needed: the loaders do it)
    bool memo = false;     // long-text column: bound to the large buffer, never trimmed
    int displaySize = 255; // display size as the column description gives it
};

struct GeogMapRow {
    bool fetchFailed = false;           // the statement or the fetch failed (its message was shown)
    bool found = false;                 // a row was fetched
    std::vector<GeogMapColumn> columns; // column 1 is columns[0]
};

// Bytes of the bound buffers; a value is cut to the buffer less its terminator.
inline constexpr int kMemoBufferSize = 15100;

// Text of column `position` (counted from 1) as the bound buffer holds it: cut to the buffer,
// trailing blanks removed from non-memo columns. Empty when the row has no such column.
QString GeogMapColumnText(const GeogMapRow& row, int position);

} // namespace kv
