// The SELECT statement the SQL wizard composes, without any widget or connection: the selected
// columns, the search conditions and the display order, and the statement texts built from them.
//
// Names and values are never pasted raw:
//  - table and column names are written with the driver's identifier quote character
//    ("Order Details"."Unit Price"), a quote inside a name doubled; names are kept in full;
//  - a condition value is a column reference only when it equals a selected column's T.C text
//    exactly; otherwise numbers of numeric columns are checked and written as they are, and
//    every other value (text, date, time) goes through SqlLiteral().
// Statement texts grow as needed; the limits that remain (255 columns, 19 tables, 10
// conditions) are refused with a message, never cut silently.
#pragma once

#include "db/Odbc.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace kv {

inline constexpr int kMaxSelectedColumns = 255;
inline constexpr int kMaxTables = 19;
inline constexpr int kConditionSlots = 10;

// A name written with the quote character `quote`; the quote doubled inside. A blank or empty
// quote character (a driver without identifier quoting) leaves the name as it is.
QString QuoteIdentifier(const QString& name, const QString& quote);

struct SelectedColumn {
    QString DriverText, DataSourceName, TableName;
    ColumnInfo Column; // name in full, SQL type, scale, number, precision
    int ConditionCount = 0;
    int OrderPosition = -1; // 1, 2, ... in the ORDER BY list; -1 not ordered
    QString Direction;      // "ASC" or "DESC" while ordered

    QString tc() const { return TableName + u'.' + Column.Name; } // shown in the lists
};

// Why a step was refused: the message's caption and text (current language).
struct StatementError {
    QString Title, Text;
    bool isError() const { return !Text.isEmpty(); }
};

// The condition operators and keywords offered by the conditions step.
const QStringList& ConditionKeywords();  // WHERE, WHERE NOT, OR, OR NOT, AND, AND NOT
const QStringList& ConditionOperators(); // =, !=, <>, <, >, <=, >=, LIKE, BETWEEN, IN

class WizardQuery {
public:
    QString Quote = QStringLiteral("\""); // the driver's identifier quote character

    std::vector<SelectedColumn> Columns;             // in selection order
    std::array<QString, kConditionSlots> Conditions; // empty = free slot

    void clear();

    // Appends columns; refuses (nothing appended) when the total would pass 255.
    StatementError append(const std::vector<SelectedColumn>& columns);
    // Removes, for each T.C text, the first column showing it; order positions close up.
    void moveOut(const QStringList& tcTexts);
    QStringList tcTexts() const;
    int indexOf(const QString& tc) const; // first column with that T.C, -1 none

    // T.C written with quoted names.
    QString quotedTc(const SelectedColumn& c) const;
    // "SELECT " + quoted T.C joined by ",\r\n"; and "FROM " + the distinct tables joined by
    // ", ". Refused: two drivers, more than 19 distinct tables, no column.
    StatementError selectAndFrom(QString* select, QString* from) const;

    // The value part of a condition on column `column` (see the file comment). Refused: an
    // empty value, a malformed number, BETWEEN without exactly "a AND b", IN without items.
    StatementError valuePart(int column, const QString& op, const QString& value,
                             QString* part) const;
    // Builds keyword + " " + T.C + " " + operator + " " + value part into the first free slot
    // and counts it on the column. Refused: the value, or all 10 slots in use.
    StatementError addCondition(const QString& keyword, int column, const QString& op,
                                const QString& value);
    void removeCondition(int listIndex); // by position among the used slots; later ones move up
    QStringList conditionList() const;   // used slots in order
    QString conditionsText() const;      // each used slot + "\r\n"

    // Ordering: a column without a position gets the next one; a column already ordered keeps
    // its position and takes the new direction.
    void orderBy(int column, const QString& direction);
    void removeOrder(int position); // later positions move down by one
    void clearOrder();
    QStringList orderList() const; // position + two blanks + T.C, in position order
    QString orderText() const;     // "ORDER BY ..." or "\r\n" with no ordered column

    // Statement forms of the steps (an error leaves *out untouched).
    StatementError step1(QString* out) const;
    StatementError step2(QString* out) const;
    StatementError step3(QString* out) const;
    // The default statement when the finished text is 5 characters or shorter.
    StatementError defaultStatement(QString* out) const;
};

} // namespace kv
