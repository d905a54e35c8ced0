// The table browser's and SQL wizard's side of the data library: which data source they read,
// its tables, a table's columns and the rows of a finished statement.
//
// Names go into statements with the driver's identifier quote character (QuoteIdentifier);
// column names are described in full, never cut.
#pragma once

#include "db/Odbc.h"
#include "db/ServerNames.h"
#include "db/SqlText.h"
#include "tables/GridModel.h"

#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

namespace kv {

// The data source both read: the registered map library (the first numbered map library when
// the libraries are numbered, else library entry 1), its driver text and, for a library on a
// server, its schema.
struct TableSource {
    int LibraryIndex = -1; // -1: no registered map library
    QString DataSourceName, DriverText;
    QString Schema; // "" for a library file
};
TableSource WizardTableSource();

// The driver's identifier quote character on a connected `h` ("" when it has none).
QString IdentifierQuote(OdbcHandles& h);

// The tables of the source (data-library credentials) into `tables` (emptied first) and the
// driver's identifier quote into *quote. A server library lists only its own schema's tables:
// the other library schemas share its database. With `names`, also the source's recorded names
// (ServerNames.h; empty for a library file). 0 or -1 (message shown).
int ListSourceTables(const TableSource& source, QStringList& tables, QString* quote,
                     ServerNameMap* names = nullptr);

// The columns of one table: names in full, SQL type, scale, precision, number. Also records the
// table in table-check entry 11. 0 or -1 (message shown).
int DescribeSourceTable(const TableSource& source, const QString& table, const QString& quote,
                        std::vector<ColumnInfo>& columns);

// What loading a statement into the browser found.
struct LoadResult {
    std::vector<GridColumn> Columns; // as the executed statement describes them
    std::vector<QStringList> Rows;   // at most `maxRows`
    bool Capped = false;             // the statement had more rows than were kept
    bool Incomplete = false;         // an error ended the reading early (message shown)
    bool Cancelled = false;          // StatementCancel ended it
};

// Lets another thread cancel the statement LoadStatementRows runs: SQLCancel on it while it
// lives, and no further fetching. Safe against the statement's end: the handle is used only
// under the lock, while the statement is attached.
class StatementCancel {
public:
    void cancel();          // any thread
    bool cancelled() const; // any thread
    // LoadStatementRows: the running statement, or SQL_NULL_HSTMT before it is freed.
    void attach(SQLHSTMT statement);

private:
    mutable std::mutex lock_;
    SQLHSTMT statement_ = SQL_NULL_HSTMT;
    bool cancelled_ = false;
};

// Executes `sql` on the connected `h` and reads at most `maxRows` rows (the driver is asked for
// one more, so a huge result is not produced in full). Every column of the result is read in
// full, in pieces; a binary value shows as "<binary n bytes>", NULL as an empty text. Texts are
// trimmed of trailing blanks. Errors go through CheckOdbcResult and leave the rows read so far.
// 0, or -1 when the statement did not run. With `cancel`, a cancelled load ends early with
// result.Cancelled set (the driver's error about it, if any, is shown like any other).
int LoadStatementRows(OdbcHandles& h, const QString& sql, int maxRows, LoadResult& result,
                      StatementCancel* cancel = nullptr);
// The same with the statement's values bound (SqlText.h).
int LoadStatementRows(OdbcHandles& h, const BoundSql& sql, int maxRows, LoadResult& result,
                      StatementCancel* cancel = nullptr);

} // namespace kv
