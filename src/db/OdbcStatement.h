// The statement pattern every reading operation follows, in one small class:
//
//   OdbcStatement st(slot.handles);           // SQLAllocStmt (checked)
//   if (st.execute(sql) < 0) return -1;        // SQLExecDirect (checked)
//   st.bindText(1, 255);                       // buffers owned by the statement...
//   st.bindText(2, 255);
//   st.bindBinary(3, picture, 28000);          // ...or the caller's own, no extra copy
//   while (st.fetch() == 1)                    // trailing blanks of texts already removed
//       store(st.text(1), st.text(2), picture, st.length(3));
//                                              // destructor: SQLCancel, close, drop
//
// Every failing call is reported through CheckOdbcResult at the statement stage; after such a
// failure the statement is gone and every further call returns -1 (after SQL_INVALID_HANDLE the
// whole connection is released and zeroed in the caller's OdbcHandles).
//
// The statement handle is the statement's own: several statements may be live on one
// connection at once (a statement reading rows while another looks something up), and the
// connection record's `stmt` field is never written.
#pragma once

#include "db/Odbc.h"
#include "db/SqlText.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace kv {

class OdbcStatement {
public:
    enum class FetchMode {
        Plain,    // SQLFetch; no statement options
        Extended, // concurrency, keyset cursor, rowset 1, then SQLExtendedFetch
    };

    // Allocates a statement on h.dbc. `h` must outlive the statement.
    explicit OdbcStatement(OdbcHandles& h, FetchMode mode = FetchMode::Plain);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    bool ok() const { return stmt_ != SQL_NULL_HSTMT; }
    SQLHSTMT handle() const { return stmt_; }
    OdbcHandles& handles() { return h_; }

    // SQLExecDirect with the text's UTF-8 bytes (length given explicitly). 0 or -1.
    int execute(const QString& sql);
    int execute(const QByteArray& sqlUtf8);
    // The statement with its values bound (SQLPrepare, SQLBindParameter, SQLExecute); a driver
    // that will not prepare it, or a run that fails, gets SqlWithLiterals(statement) run as text
    // (execute), which reports what fails. Without values: execute(statement.sql). 0 or -1.
    int execute(const BoundSql& statement);
    // A statement prepared once and executed again with other parameter values. These calls
    // report nothing: a caller that gets false runs the statement as text instead
    // (execute), which reports what fails.
    // SQLPrepare; false when the driver refuses the statement.
    bool tryPrepare(const QString& sql);
    // Binds parameter `number` (from 1) to the UTF-8 bytes of `value`, as SqlLiteral would write
    // it in: a NUL character is dropped. The statement keeps the bytes until closeCursor.
    bool tryBindParameter(int number, const QString& value);
    // SQLExecute of the prepared statement with its bound parameters.
    bool tryExecute();
    // Ends the rows of the last execution and drops column and parameter bindings; the
    // prepared statement stays ready for the next tryExecute.
    void closeCursor();
    // Forgets the statement handle without freeing it: for a statement whose connection has
    // been freed, which freed the statement with it.
    void abandon();
    // SQLTables with no catalogue or table pattern and the given table type; the tables of
    // every schema, or of `schema` alone when one is given.
    int tables(const char* tableType, const QString& schema = {});
    // SQLGetTypeInfo for all types.
    int typeInfo();

    // Column bindings (columns count from 1). 0 or -1.
    // Text into a buffer the statement owns (`size` bytes with the terminating 0).
    int bindText(int column, int size);
    // Text into the caller's buffer of `size` bytes.
    int bindText(int column, char* buffer, int size);
    // Binary into the caller's buffer; a longer value is cut at `capacity`.
    int bindBinary(int column, void* buffer, SQLLEN capacity);
    int bindShort(int column, SQLSMALLINT* value);
    int bindLong(int column, SQLINTEGER* value);

    // Fetches the next row: 1 a row, 0 no more rows, -1 failure (reported).
    // Plain: a row is delivered also with SQL_SUCCESS_WITH_INFO (a value was cut).
    // Extended: SQL_SUCCESS_WITH_INFO or a row count of 0 ends the rows; SQL_ERROR is reported.
    // Bound texts have their trailing blanks removed.
    int fetch();

    // After a fetch: a bound text column (0-terminated, trimmed); "" for NULL or unbound.
    const char* text(int column) const;
    QString string(int column) const; // the same as a QString
    // Bytes now in the column's buffer (texts: after the trim); 0 for NULL.
    SQLLEN length(int column) const;
    // The raw length/indicator the driver returned (SQL_NULL_DATA for NULL; may exceed the
    // buffer when the value was cut).
    SQLLEN indicator(int column) const;

    // SQLGetData of an unbound column into the caller's buffer: bytes stored (a longer value is
    // cut at `capacity`), 0 for NULL, -1 failure (reported).
    SQLLEN getBinary(int column, void* buffer, SQLLEN capacity);
    // The same for text (0-terminated, trailing blanks removed); returns the text's length.
    SQLLEN getText(int column, char* buffer, SQLLEN size);

    // Result columns of the executed statement (SQLNumResultCols); -1 on failure.
    int columnCount();

    // SQLCancel, SQLFreeStmt(SQL_CLOSE), SQLFreeStmt(SQL_DROP). Safe to call twice.
    void release();

private:
    struct Binding {
        int column = 0;
        SQLSMALLINT cType = 0;
        char* data = nullptr;
        SQLLEN size = 0;
        SQLLEN ind = 0;
        SQLLEN used = 0; // bytes after the trim
        std::unique_ptr<char[]> owned;
    };
    int bind(int column, SQLSMALLINT cType, void* data, SQLLEN size, std::unique_ptr<char[]> owned);
    int check(SQLRETURN rc);
    const Binding* find(int column) const;

    OdbcHandles& h_; // the connection: env and dbc only
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    FetchMode mode_;
    std::vector<std::unique_ptr<Binding>> bindings_;
    std::vector<Binding*> byColumn_; // index = column number
    struct Parameter {
        QByteArray bytes;
        SQLLEN length = 0;
    };
    std::vector<std::unique_ptr<Parameter>> parameters_;
};

} // namespace kv
