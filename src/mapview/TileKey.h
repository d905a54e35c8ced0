// Tile keys: the map's key prefix + "L" layer + "R" row + "C" column, and the queries that fetch
// a row or a column of keyed records (tiles, area names, items, colour-coding tiles).
#pragma once

#include "db/TileRows.h"

#include <QString>

namespace kv {

struct TileKeyParts {
    int layer = -1;
    int row = -1;
    int column = -1;
};

// Parsed from the end: the layer between the last "L" and the last "R", the row between the
// last "R" and the last "C", the column after the last "C". A key of one character or less, one
// that lacks a letter, or one whose numbers are not plain digits up to kMaxTileIndex has no
// row or column (-1).
TileKeyParts ParseTileKey(const QString& key);

QString MakeTileKey(const QString& prefix, int layer, int row, int column);

// The text after "JumpTo" in a link, parsed as a key ("L2R15C37"); false when the link holds no
// "JumpTo" or its target does not parse.
bool ParseJumpTo(const QString& link, TileKeyParts& target);

// One query for a row (fixed row, columns from..to) or a column (fixed column, rows from..to):
// "SELECT * FROM <table> WHERE <keyColumn>='<key>' OR <keyColumn>='<key>' ..." and, when
// `ordered`, " ORDER BY KeyWord  ASC". Keys go in as quoted literals. A query of several
// `lines` (rows fixed .. fixed + lines - 1, or those columns) names all their keys, line by
// line, in one list: "... WHERE <keyColumn> IN ('<key>','<key>', ...)".
struct KeyQuery {
    QString table;
    QString keyColumn;
    QString prefix;
    int layer = 0;
    bool rowForm = true; // true: fixed row, ranging columns
    int fixed = 1;
    int from = 1, to = 1;
    bool ordered = true;
    int lines = 1; // the lines fixed .. fixed + lines - 1 (several: a whole view at once)
};
QString BuildKeyQuery(const KeyQuery& q);
// The same statement with a `?` for each key and the keys as its values (db/TileRows.h); its
// literal() is BuildKeyQuery's statement.
KeyedStatement BuildKeyStatement(const KeyQuery& q);

} // namespace kv
