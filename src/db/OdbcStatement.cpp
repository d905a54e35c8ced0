/*
 * Wraps one ODBC statement handle on a connection whose handles live in the caller's OdbcHandles.
 * The constructor allocates the statement; execute, tables or typeInfo start a result; the bind
 * calls attach column buffers; fetch moves to the next row and records each bound column's used
 * length, which text, string, length and indicator then read back. Every checked call goes through
 * CheckOdbcResult, which may drop this statement or the whole connection, after which guarded
 * calls return -1 or false. Bindings and parameters sit in heap objects so the addresses handed to
 * the driver stay fixed until closeCursor, abandon or release clears them.
 */
#include "db/OdbcStatement.h"

#include "db/OdbcText.h"
#include "db/SqlText.h"

#include <algorithm>
#include <cstring>

namespace kv {

OdbcStatement::OdbcStatement(OdbcHandles& h, FetchMode mode) : h_(h), mode_(mode) {
    // When allocation fails no statement is kept, so every later guarded call returns at once.
    if (check(SQLAllocStmt(h_.dbc, &stmt_)) < 0) return;
    if (mode_ == FetchMode::Extended) {
        // Options in this order; a driver that substitutes a value answers with info.
        if (check(SQLSetStmtOption(stmt_, SQL_CONCURRENCY, SQL_CONCUR_VALUES)) < 0) return;
        if (check(SQLSetStmtOption(stmt_, SQL_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN)) < 0) return;
        // A rowset of one row lets fetch pass a one-element status array to SQLExtendedFetch.
        check(SQLSetStmtOption(stmt_, SQL_ROWSET_SIZE, 1));
    }
}

// Frees only the statement; the connection in `h_` is left as it is.
OdbcStatement::~OdbcStatement() {
    release();
}

// Every statement-level result goes through the common checker; a failed SQLAllocStmt leaves
// no statement, so its diagnostics are read from the connection.
int OdbcStatement::check(SQLRETURN rc) {
    // The checker releases what a failure costs: this statement, or after an invalid handle the
    // whole connection, which then is gone for the connection's other statements too.
    OdbcHandles view{h_.env, h_.dbc, stmt_};
    const int result = CheckOdbcResult(view, rc, kStageStatement);
    // The checker zeroes whatever it freed; copying the zeros back keeps this object from using
    // the dropped statement and marks a dropped connection or environment in the shared handles,
    // so nothing is freed twice. Handles the checker kept are never overwritten.
    stmt_ = view.stmt;
    if (!view.dbc) h_.dbc = SQL_NULL_HDBC;
    if (!view.env) h_.env = SQL_NULL_HENV;
    return result;
}

int OdbcStatement::execute(const QString& sql) {
    return execute(sql.toUtf8());
}

int OdbcStatement::execute(const QByteArray& sqlUtf8) {
    if (!ok()) return -1;
    // The byte length is passed, so the text needs no terminating NUL.
    return check(SQLExecDirect(stmt_, (SQLCHAR*)sqlUtf8.constData(), SQLINTEGER(sqlUtf8.size())));
}

int OdbcStatement::execute(const BoundSql& statement) {
    // Without values there is nothing to bind, so the text runs directly and a failure is reported
    // by the checker.
    if (statement.values.isEmpty()) return execute(statement.sql);
    if (!ok()) return -1;
    bool bound = tryPrepare(statement.sql);
    for (int i = 0; bound && i < statement.values.size(); ++i)
        bound = tryBindParameter(i + 1, statement.values[i]);
    // Prepare, bind and execute are not routed through the checker, so a failure there shows no
    // message; the cursor and parameters are reset and the statement runs again with its values
    // written as literals, and only that run is checked. When SqlWithLiterals gives an empty text,
    // the statement text runs as it is.
    if (bound && tryExecute()) return 0;
    closeCursor();
    const QString literal = SqlWithLiterals(statement);
    return execute(literal.isEmpty() ? statement.sql : literal);
}

bool OdbcStatement::tryPrepare(const QString& sql) {
    if (!ok()) return false;
    const QByteArray text = sql.toUtf8();
    return SQL_SUCCEEDED(SQLPrepare(stmt_, (SQLCHAR*)text.constData(), SQLINTEGER(text.size())));
}

bool OdbcStatement::tryBindParameter(int number, const QString& value) {
    // Parameter numbers must fit the API's unsigned 16-bit argument, 1 to 65535.
    if (!ok() || number < 1 || number > 0xFFFF) return false;
    auto p = std::make_unique<Parameter>(); // the length's address stays fixed from here on
    QString text = value;
    // The value is sent without NUL characters, so "a\0b" goes out as the two bytes "ab".
    text.remove(QChar(u'\0'));
    p->bytes = text.toUtf8();
    p->length = SQLLEN(p->bytes.size());
    // The declared column size is at least 1, so an empty value is sent as VARCHAR(1) with length
    // 0.
    const SQLRETURN rc =
        SQLBindParameter(stmt_, SQLUSMALLINT(number), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                         SQLULEN(std::max<qsizetype>(p->bytes.size(), 1)), 0, p->bytes.data(),
                         p->length, &p->length);
    if (!SQL_SUCCEEDED(rc)) return false;
    // The buffer and length must outlive SQLExecute; they are kept until closeCursor or abandon.
    // On a failed bind they are freed here and false is returned.
    parameters_.push_back(std::move(p));
    return true;
}

bool OdbcStatement::tryExecute() {
    if (!ok()) return false;
    const SQLRETURN rc = SQLExecute(stmt_);
    // SQL_NO_DATA, such as from an UPDATE that matches no rows, counts as success.
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

// Keeps the handle for another statement; the driver is told to forget the buffers before their
// owners are freed.
void OdbcStatement::closeCursor() {
    if (ok()) {
        SQLFreeStmt(stmt_, SQL_CLOSE);
        SQLFreeStmt(stmt_, SQL_UNBIND);
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    }
    bindings_.clear();
    byColumn_.clear();
    parameters_.clear();
}

// Forgets the handle without any ODBC call, so the destructor will not free it.
void OdbcStatement::abandon() {
    stmt_ = SQL_NULL_HSTMT;
    bindings_.clear();
    byColumn_.clear();
    parameters_.clear();
}

int OdbcStatement::tables(const char* tableType, const QString& schema) {
    if (!ok()) return -1;
    // The schema argument is a search pattern: its "_" and "%" are taken literally.
    QString pattern = schema;
    pattern.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'_', QStringLiteral("\\_"))
        .replace(u'%', QStringLiteral("\\%"));
    const QByteArray schemaBytes = pattern.toUtf8();
    return check(SQLTables(stmt_, nullptr, 0,
                           schema.isEmpty() ? nullptr : (SQLCHAR*)schemaBytes.constData(),
                           schema.isEmpty() ? SQLSMALLINT(0) : SQLSMALLINT(SQL_NTS), nullptr, 0,
                           (SQLCHAR*)tableType, SQL_NTS));
}

int OdbcStatement::typeInfo() {
    if (!ok()) return -1;
    return check(SQLGetTypeInfo(stmt_, SQL_ALL_TYPES));
}

int OdbcStatement::bind(int column, SQLSMALLINT cType, void* data, SQLLEN size,
                        std::unique_ptr<char[]> owned) {
    // Column numbers must fit 1 to 65535, and a non-null buffer is required.
    if (!ok() || column < 1 || column > 0xFFFF || size < 0 || !data) return -1;
    auto b = std::make_unique<Binding>(); // the indicator's address stays fixed from here on
    b->column = column;
    b->cType = cType;
    b->data = static_cast<char*>(data);
    b->size = size;
    b->owned = std::move(owned);
    if (check(SQLBindCol(stmt_, SQLUSMALLINT(column), cType, data, size, &b->ind)) < 0) return -1;
    // byColumn_ is indexed by column number; slot 0 is never filled.
    if (size_t(column) >= byColumn_.size()) byColumn_.resize(size_t(column) + 1, nullptr);
    // A rebound column replaces its old binding, freeing any buffer it owned. A failed SQLBindCol
    // returns above and keeps the old one.
    if (Binding* old = byColumn_[size_t(column)])
        std::erase_if(bindings_, [old](const auto& p) { return p.get() == old; });
    byColumn_[size_t(column)] = b.get();
    // A text buffer starts empty, so text() before any fetch gives "".
    if (cType == SQL_C_CHAR) b->data[0] = '\0';
    bindings_.push_back(std::move(b));
    return 0;
}

int OdbcStatement::bindText(int column, int size) {
    if (size < 1) return -1;
    // The buffer belongs to the binding and is freed with it.
    auto owned = std::make_unique<char[]>(size_t(size));
    char* p = owned.get();
    return bind(column, SQL_C_CHAR, p, size, std::move(owned));
}

int OdbcStatement::bindText(int column, char* buffer, int size) {
    if (size < 1) return -1;
    return bind(column, SQL_C_CHAR, buffer, size, nullptr);
}

int OdbcStatement::bindBinary(int column, void* buffer, SQLLEN capacity) {
    return bind(column, SQL_C_BINARY, buffer, capacity, nullptr);
}

int OdbcStatement::bindShort(int column, SQLSMALLINT* value) {
    return bind(column, SQL_C_SSHORT, value, sizeof *value, nullptr);
}

int OdbcStatement::bindLong(int column, SQLINTEGER* value) {
    return bind(column, SQL_C_SLONG, value, sizeof *value, nullptr);
}

// Returns 1 for a row, 0 at the end, -1 on failure.
int OdbcStatement::fetch() {
    if (!ok()) return -1;
    SQLRETURN rc;
    if (mode_ == FetchMode::Extended) {
        SQLULEN rows = 0;
        SQLUSMALLINT status[1] = {0};
        rc = SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &rows, status);
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) return check(rc);
        // In extended mode a row that comes with info is also taken as the end, without any
        // message.
        if (rc != SQL_SUCCESS || rows == 0) return 0; // no data, or a row with info: the end
    } else {
        rc = SQLFetch(stmt_);
        if (rc == SQL_NO_DATA_FOUND) return 0;
        if (check(rc) < 0) return -1;
    }
    for (const auto& b : bindings_) {
        // For a NULL column the used length is 0, text becomes empty and integers are zeroed;
        // binary buffers keep their old bytes.
        if (b->ind == SQL_NULL_DATA) {
            b->used = 0;
            if (b->cType == SQL_C_CHAR)
                b->data[0] = '\0';
            else if (b->cType == SQL_C_SSHORT || b->cType == SQL_C_SLONG)
                std::memset(b->data, 0, size_t(b->size));
            continue;
        }
        if (b->cType == SQL_C_CHAR) {
            // One byte is kept for the terminator: with size 10 and an indicator of 25, or
            // SQL_NO_TOTAL, 9 bytes are taken before trailing blanks are trimmed.
            SQLLEN n = b->ind == SQL_NO_TOTAL ? b->size - 1 : std::min(b->ind, b->size - 1);
            b->used = TrimTrailingBlanks(b->data, int(n));
        } else if (b->cType == SQL_C_BINARY) {
            // Binary data is capped at the buffer size, with no terminator.
            b->used = b->ind == SQL_NO_TOTAL ? b->size : std::min(b->ind, b->size);
        } else {
            b->used = b->size;
        }
    }
    return 1;
}

const OdbcStatement::Binding* OdbcStatement::find(int column) const {
    if (column < 0 || size_t(column) >= byColumn_.size()) return nullptr;
    return byColumn_[size_t(column)];
}

const char* OdbcStatement::text(int column) const {
    const Binding* b = find(column);
    // An unbound or non-text column reads as "", never as null.
    return b && b->cType == SQL_C_CHAR ? b->data : "";
}

QString OdbcStatement::string(int column) const {
    const Binding* b = find(column);
    if (!b || b->cType != SQL_C_CHAR) return {};
    // Only the used bytes are decoded, so trimmed blanks and stale bytes past them are ignored.
    return DriverText(b->data, int(b->used));
}

SQLLEN OdbcStatement::length(int column) const {
    const Binding* b = find(column);
    return b ? b->used : 0;
}

SQLLEN OdbcStatement::indicator(int column) const {
    const Binding* b = find(column);
    // An unbound column reads as NULL.
    return b ? b->ind : SQL_NULL_DATA;
}

SQLLEN OdbcStatement::getBinary(int column, void* buffer, SQLLEN capacity) {
    if (!ok() || capacity < 0) return -1;
    SQLLEN ind = 0;
    // Reads an unbound column of the current row; returns the bytes placed, 0 for NULL or no data,
    // capacity when the total is unknown.
    SQLRETURN rc = SQLGetData(stmt_, SQLUSMALLINT(column), SQL_C_BINARY, buffer, capacity, &ind);
    if (rc == SQL_NO_DATA_FOUND) return 0;
    if (check(rc) < 0) return -1;
    if (ind == SQL_NULL_DATA) return 0;
    if (ind == SQL_NO_TOTAL) return capacity;
    return std::min(ind, capacity);
}

SQLLEN OdbcStatement::getText(int column, char* buffer, SQLLEN size) {
    if (!ok() || size < 1) return -1;
    buffer[0] = '\0';
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(stmt_, SQLUSMALLINT(column), SQL_C_CHAR, buffer, size, &ind);
    if (rc == SQL_NO_DATA_FOUND) return 0;
    if (check(rc) < 0) return -1;
    if (ind == SQL_NULL_DATA) {
        buffer[0] = '\0';
        return 0;
    }
    // Same length rule as fetch: at most size - 1 bytes, then trailing blanks trimmed.
    SQLLEN n = ind == SQL_NO_TOTAL ? size - 1 : std::min(ind, size - 1);
    return TrimTrailingBlanks(buffer, int(n));
}

int OdbcStatement::columnCount() {
    if (!ok()) return -1;
    SQLSMALLINT n = 0;
    if (check(SQLNumResultCols(stmt_, &n)) < 0) return -1;
    return n;
}

// Cancels any running call and closes the cursor before the handle is dropped.
void OdbcStatement::release() {
    if (stmt_ != SQL_NULL_HSTMT) {
        SQLCancel(stmt_);
        SQLFreeStmt(stmt_, SQL_CLOSE);
        SQLFreeStmt(stmt_, SQL_DROP);
        stmt_ = SQL_NULL_HSTMT;
    }
    bindings_.clear();
    byColumn_.clear();
}

} // namespace kv
