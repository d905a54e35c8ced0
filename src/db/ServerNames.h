// The names a user sees for a server library's tables and columns.
//
// On the server every table and column name is in lower case: the program's statements name
// them unquoted, and the server folds unquoted names to lower case. The library maker records
// each name that has capitals ("GeogMapH", "Kind") as the comment of its table or column. Where
// the program shows such a name to the user (item information, the table browser's headers) it
// shows the recorded spelling; statements keep the lower-case names. A comment is taken only
// when it spells the same name in other letter case, so a comment written for another purpose,
// or a library made before names were recorded, shows the server's own names.
//
// Library files (SQLite, Access) are not affected: their names are shown as their driver gives
// them.
#pragma once

#include "db/Odbc.h"

#include <QString>
#include <map>
#include <utility>
#include <vector>

namespace kv {

struct ServerNameMap {
    std::map<QString, QString> tables;                      // lower case -> recorded
    std::map<std::pair<QString, QString>, QString> columns; // (table, column) lower -> recorded
    // A column name spelled the same way in every table that records it: for a result column
    // whose table is not known.
    std::map<QString, QString> anyTable;

    bool empty() const { return tables.empty() && columns.empty(); }
    QString table(const QString& name) const;
    // `table` may be "" (not known).
    QString column(const QString& table, const QString& name) const;
};

// One recorded name: the table, the column ("" for the table's own comment), the comment.
struct RecordedName {
    QString table, column, comment;
};

// Pure: the map of the recorded names; comments that are not the same name in other letter case
// are left out.
ServerNameMap MakeServerNameMap(const std::vector<RecordedName>& rows);

// The recorded names of the server library the connection `h` reaches, read from the server's
// catalogue (limited to the library's schema, the schema a bound value) the first time a
// connection asks, then kept until it disconnects. An empty map for a library file, a data
// source that is no library entry, or when the catalogue cannot be read (nothing is shown).
const ServerNameMap& ServerNames(OdbcHandles& h);

// Forgets what was read for the connection (DisconnectHandles calls it).
void ForgetServerNames(SQLHDBC dbc);

} // namespace kv
