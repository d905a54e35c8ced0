// Building SQL texts safely.
//
// Statements are built as text and run with SQLExecDirect. A value that comes from outside the
// program's own code (a tile key, a map or area name, a typed search text, anything read from a
// library or a file) goes into a statement ONLY through SqlLiteral(), which makes it one quoted
// SQL literal whatever it contains:
//
//     "SELECT * FROM " + table + " WHERE " + column + "=" + SqlLiteral(key)
//
// Never write "='" + value + "'" by hand. Table and column names are not values: they come from
// the fixed schema or from the data source's own catalogue (SQLTables / SQLDescribeCol).
#pragma once

#include <QString>

namespace kv {

// The value as an SQL character literal: enclosed in apostrophes, every apostrophe inside
// doubled. SqlLiteral("O'Brien") == "'O''Brien'". A NUL character (which would end the text at
// the driver) is dropped.
QString SqlLiteral(const QString& value);

// Removes trailing blanks of a fetched text in place; returns the new length.
int TrimTrailingBlanks(char* text, int length);

} // namespace kv
