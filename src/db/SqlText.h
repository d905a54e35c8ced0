// Building SQL texts safely.
//
// A value that comes from outside the program's own code (a tile key, a map or area name, a
// typed search text, anything read from a library or a file) goes to the driver as a bound
// value: the statement carries a `?` in its place and the value travels beside it (BoundSql,
// run by OdbcStatement::execute(const BoundSql&)):
//
//     BoundSql{"SELECT * FROM " + table + " WHERE " + column + " = ?", {key}}
//
// A bound value is read as the value whatever the server's settings: a server whose sessions
// take backslash escapes in string literals (standard_conforming_strings off) reads a name
// ending in a backslash as that name. Only where a statement is shown to the user as text (the
// SQL wizard) does a value go in as a literal, through SqlLiteral(). Never write
// "='" + value + "'" by hand. Table and column names are not values: they come from the fixed
// schema or from the data source's own catalogue (SQLTables / SQLDescribeCol).
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// The value as an SQL character literal: enclosed in apostrophes, every apostrophe inside
// doubled. SqlLiteral("O'Brien") == "'O''Brien'". A NUL character (which would end the text at
// the driver) is dropped.
QString SqlLiteral(const QString& value);

// A statement with a `?` marker for each value, and the values in the markers' order.
struct BoundSql {
    QString sql;
    QStringList values;

    // Appends the other statement's text and values ("... WHERE " + a + " AND " + b).
    BoundSql& operator+=(const BoundSql& other) {
        sql += other.sql;
        values += other.values;
        return *this;
    }
    BoundSql& operator+=(const QString& text) {
        sql += text;
        return *this;
    }
};

// The statement with each `?` outside quoted texts and quoted names replaced by the SqlLiteral
// of its value: what a driver that cannot prepare statements is given instead. "" when the
// markers and the values do not pair up.
QString SqlWithLiterals(const BoundSql& statement);

// Removes trailing blanks of a fetched text in place; returns the new length.
int TrimTrailingBlanks(char* text, int length);

} // namespace kv
