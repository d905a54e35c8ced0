/*
 * Reads what the table browser and SQL wizard need from the data library over ODBC: which source
 * to use, its table names, one table's column descriptions, and the rows of a statement as display
 * texts. Each listing or describing call opens its own connection and closes it after the
 * statement object is gone. LoadStatementRows runs on a caller's connection: it describes the
 * columns into GridColumns, then fetches rows cell by cell through readValue. StatementCancel is
 * shared with another thread, which can stop the load between fetches or cancel the running
 * statement.
 */
#include "tables/TableData.h"

#include "db/Libraries.h"
#include "db/OdbcStatement.h"
#include "db/OdbcText.h"
#include "db/ServerNames.h"
#include "tables/SqlStatement.h"

#include <QByteArray>

namespace kv {
namespace {

// Library entries tried for the source; the numbered entry wins when it has a data source name and
// is registered.
constexpr int kNumberedMapEntry = 8;
constexpr int kMapEntry = 1;
constexpr SQLSMALLINT kNameBytes = 1024;
constexpr int kPieceBytes = 8192;
// A text longer than this is kept cut, with a visible mark.
constexpr qsizetype kMaxCellChars = 1 << 20;
constexpr int kBinaryTextChars = 24;

bool isBinaryType(int sqlType) {
    return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

bool isLongTextType(int sqlType) {
    return sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR;
}

// SQLDescribeCol with a name buffer large enough for any name the driver gives.
SQLRETURN describe(SQLHSTMT stmt, int column, ColumnInfo& info) {
    SQLCHAR name[kNameBytes] = {};
    SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    const SQLRETURN rc = SQLDescribeCol(stmt, SQLUSMALLINT(column), name, kNameBytes, &nameLength,
                                        &type, &size, &scale, &nullable);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        info.Number = SQLSMALLINT(column);
        // nameLength gives the full name length even when the buffer was too small, so it is
        // bounded to the bytes actually written, excluding the terminator.
        const int n = std::min<int>(nameLength, kNameBytes - 1);
        info.Name = DriverText(reinterpret_cast<const char*>(name), n);
        info.SqlType = type;
        info.Scale = scale;
        // SQLULEN can exceed a SQLINTEGER, so sizes above 0x7FFFFFFF are clamped to it instead of
        // wrapping negative.
        info.Precision = SQLINTEGER(std::min<SQLULEN>(size, 0x7FFFFFFF));
    }
    return rc;
}

// One value of the current row, read in pieces. Returns 0, or the failing result.
SQLRETURN readValue(SQLHSTMT stmt, int column, int sqlType, QString* out) {
    out->clear();
    if (isBinaryType(sqlType)) {
        // Only the size is shown: the first call tells it, or the pieces are counted.
        char piece[kPieceBytes];
        long long total = 0;
        // The first SQLGetData that reports a length ends the loop: that length is the rest of the
        // value. Each SQL_NO_TOTAL piece counts one full buffer, so a 20 000-byte value of unknown
        // size adds 8192 twice before a later call reports the remainder.
        for (;;) {
            SQLLEN ind = 0;
            const SQLRETURN rc =
                SQLGetData(stmt, SQLUSMALLINT(column), SQL_C_BINARY, piece, sizeof piece, &ind);
            if (rc == SQL_NO_DATA) break;
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
            // A NULL binary value leaves *out empty rather than showing a size.
            if (ind == SQL_NULL_DATA) return SQL_SUCCESS;
            if (ind != SQL_NO_TOTAL) {
                total += ind;
                break;
            }
            total += SQLLEN(sizeof piece);
        }
        *out = QStringLiteral("<binary %1 bytes>").arg(total);
        return SQL_SUCCESS;
    }
    QByteArray bytes;
    char piece[kPieceBytes];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc =
            SQLGetData(stmt, SQLUSMALLINT(column), SQL_C_CHAR, piece, sizeof piece, &ind);
        if (rc == SQL_NO_DATA) break;
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
        if (ind == SQL_NULL_DATA) return SQL_SUCCESS;
        // A piece is partial when the driver truncated it: no total given, or a length at least
        // the buffer size.
        const bool more =
            rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof piece));
        // A partial SQL_C_CHAR piece ends in the terminator, so only 8191 of its 8192 bytes are
        // text; the last piece is measured up to its terminator.
        bytes.append(piece, more ? int(sizeof piece) - 1 : int(qstrnlen(piece, sizeof piece)));
        if (!more) break;
        // Without this bound a huge memo would be read whole; past it the bytes get a "..." mark
        // and reading stops.
        if (bytes.size() > kMaxCellChars * 4) {
            bytes.append("...");
            break;
        }
    }
    int length = int(bytes.size());
    // Trailing blanks are dropped before decoding, so padded values come back without their
    // padding.
    while (length > 0 && bytes[length - 1] == ' ')
        --length;
    *out = DriverText(bytes.constData(), length);
    // The character cut applies after decoding, and a text already marked at the byte limit can
    // get a second "...".
    if (out->size() > kMaxCellChars) *out = out->left(kMaxCellChars) + QStringLiteral("...");
    return SQL_SUCCESS;
}

// The table a result column comes from, when the driver knows it; "" otherwise.
QString baseTable(SQLHSTMT stmt, int column) {
    char name[kNameBytes] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLColAttribute(stmt, SQLUSMALLINT(column), SQL_DESC_BASE_TABLE_NAME, name,
                                       SQLSMALLINT(sizeof name), &length, nullptr)))
        return {};
    // The length is clamped to the buffer, so a negative or too large length never reads past it.
    return QString::fromUtf8(name, std::clamp<int>(length, 0, int(sizeof name) - 1));
}

} // namespace

TableSource WizardTableSource() {
    const auto& libs = Libraries();
    const auto& numbered = libs[size_t(kNumberedMapEntry)];
    // Falls back to entry 1 whenever entry 8 lacks a name or registration; if the chosen entry has
    // no name, the default TableSource with LibraryIndex -1 is returned.
    const int index =
        (!numbered.DataSourceName.isEmpty() && numbered.Registered) ? kNumberedMapEntry : kMapEntry;
    const auto& e = libs[size_t(index)];
    if (e.DataSourceName.isEmpty()) return {};
    return {index, e.DataSourceName, e.DriverText, e.Schema};
}

QString IdentifierQuote(OdbcHandles& h) {
    char quote[16] = {};
    SQLSMALLINT length = 0;
    // When SQLGetInfo fails a double quote is assumed. ODBC reports a blank when identifiers
    // cannot be quoted, and trimming turns that into "".
    if (!SQL_SUCCEEDED(SQLGetInfo(h.dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)))
        return QStringLiteral("\"");
    return QString::fromLatin1(quote).trimmed();
}

int ListSourceTables(const TableSource& source, QStringList& tables, QString* quote,
                     ServerNameMap* names) {
    tables.clear();
    OdbcHandles h;
    if (ConnectHandles(h, source.DataSourceName, DataLibraryCredentials()) < 0) return -1;
    if (quote) *quote = IdentifierQuote(h);
    if (names) *names = ServerNames(h);
    int result = -1;
    {
        OdbcStatement st(h);
        // Column 3 of an ODBC SQLTables result is the table name.
        if (st.ok() && st.tables("TABLE", source.Schema) == 0 && st.bindText(3, kNameBytes) == 0) {
            int r;
            while ((r = st.fetch()) == 1)
                tables << st.string(3);
            // A fetch error gives -1, but the names read before it stay in `tables`.
            result = r < 0 ? -1 : 0;
        }
    }
    DisconnectHandles(h);
    return result;
}

int DescribeSourceTable(const TableSource& source, const QString& table, const QString& quote,
                        std::vector<ColumnInfo>& columns) {
    columns.clear();
    OdbcHandles h;
    if (ConnectHandles(h, source.DataSourceName, DataLibraryCredentials()) < 0) return -1;
    int result = -1;
    {
        OdbcStatement st(h);
        // No row is needed, only the description.
        if (st.ok() && st.execute(QStringLiteral("SELECT * FROM ") + QuoteIdentifier(table, quote) +
                                  QStringLiteral(" WHERE 1=0")) == 0) {
            const int count = st.columnCount();
            result = count < 0 ? -1 : 0;
            for (int i = 1; i <= count; ++i) {
                ColumnInfo info;
                if (CheckOdbcResult(h, describe(st.handle(), i, info), kStageStatement) < 0) {
                    result = -1;
                    break;
                }
                columns.push_back(info);
            }
        }
    }
    DisconnectHandles(h);
    // Entry 11 is updated only after every column was described; a failure leaves its earlier
    // contents.
    if (result == 0) {
        TableCheckEntry& e = TableChecks()[11];
        e.DataSourceName = source.DataSourceName.left(kNameChars);
        e.DriverText = source.DriverText.left(kNameChars);
        e.TableName = table;
        e.ColumnCount = int(columns.size());
        e.Index = 11;
    }
    return result;
}

void StatementCancel::cancel() {
    std::lock_guard<std::mutex> g(lock_);
    cancelled_ = true;
    // SQLCancel is called under the lock, so attach(SQL_NULL_HSTMT) cannot clear the handle while
    // it is being cancelled.
    if (statement_ != SQL_NULL_HSTMT) SQLCancel(statement_);
}

bool StatementCancel::cancelled() const {
    std::lock_guard<std::mutex> g(lock_);
    return cancelled_;
}

void StatementCancel::attach(SQLHSTMT statement) {
    std::lock_guard<std::mutex> g(lock_);
    statement_ = statement;
}

int LoadStatementRows(OdbcHandles& h, const QString& sql, int maxRows, LoadResult& result,
                      StatementCancel* cancel) {
    return LoadStatementRows(h, BoundSql{sql, {}}, maxRows, result, cancel);
}

int LoadStatementRows(OdbcHandles& h, const BoundSql& sql, int maxRows, LoadResult& result,
                      StatementCancel* cancel) {
    result = LoadResult{};
    const ServerNameMap& names = ServerNames(h);
    OdbcStatement st(h);
    if (!st.ok()) return -1;
    // Attached while the statement lives (the guard ends before it).
    struct Attachment {
        StatementCancel* c;
        ~Attachment() {
            if (c) c->attach(SQL_NULL_HSTMT);
        }
    } attachment{cancel};
    if (cancel) {
        cancel->attach(st.handle());
        // A cancel that came before the handle was attached is caught here, before anything runs.
        if (cancel->cancelled()) {
            result.Cancelled = true;
            return -1;
        }
    }
    // Ask for one row more than is kept: enough to know the result was longer.
    SQLSetStmtAttr(st.handle(), SQL_ATTR_MAX_ROWS,
                   reinterpret_cast<SQLPOINTER>(SQLULEN(maxRows + 1)), 0);
    // A failed execute sets Cancelled only when StatementCancel caused it, so callers can tell a
    // cancel from an error.
    if (st.execute(sql) < 0) {
        result.Cancelled = cancel && cancel->cancelled();
        return -1;
    }
    const int count = st.columnCount();
    // A result that cannot report its column count returns 0 with no columns and Incomplete set.
    if (count < 0) {
        result.Incomplete = true;
        return 0;
    }
    for (int i = 1; i <= count; ++i) {
        ColumnInfo info;
        if (CheckOdbcResult(h, describe(st.handle(), i, info), kStageStatement) < 0) {
            result.Incomplete = true;
            return 0;
        }
        GridColumn c;
        c.Name = info.Name;
        // With recorded server names, the label is looked up by the column's base table and name;
        // without them the column name is the label.
        c.Label = names.empty() ? info.Name : names.column(baseTable(st.handle(), i), info.Name);
        c.SqlType = info.SqlType;
        c.Precision = info.Precision;
        c.Scale = info.Scale;
        c.Width = ColumnDisplayWidth(info.SqlType, info.Precision, info.Name);
        c.Unlimited = isLongTextType(info.SqlType);
        // Memo texts get a wide column and the long-record dialog; binary columns room for
        // their "<binary n bytes>" text.
        if (c.Unlimited) c.Width = std::max(c.Width, kLongColumnChars + 1);
        if (isBinaryType(info.SqlType)) c.Width = std::max(c.Width, kBinaryTextChars);
        result.Columns.push_back(c);
    }
    // Cancel is checked before each fetch, so at most one more row is read after cancel().
    for (;;) {
        if (cancel && cancel->cancelled()) {
            result.Cancelled = true;
            break;
        }
        const int r = st.fetch();
        if (r == 0) break;
        if (r < 0) {
            result.Incomplete = true;
            break;
        }
        // The row past maxRows was fetched only to prove there is more; it is never read. With
        // maxRows 1000, fetch 1001 sets Capped.
        if (int(result.Rows.size()) >= maxRows) {
            result.Capped = true;
            break;
        }
        QStringList row;
        row.reserve(count);
        bool failed = false;
        for (int i = 1; i <= count && !failed; ++i) {
            QString value;
            const SQLRETURN rc =
                readValue(st.handle(), i, result.Columns[size_t(i - 1)].SqlType, &value);
            if (rc != SQL_SUCCESS) {
                // readValue can return codes other than SQL_ERROR; all but SQL_INVALID_HANDLE are
                // reported as SQL_ERROR.
                CheckOdbcResult(h, rc == SQL_INVALID_HANDLE ? rc : SQL_ERROR, kStageStatement);
                failed = true;
            }
            row << value;
        }
        // A row with a failed cell is dropped whole, so Rows holds only complete rows.
        if (failed) {
            result.Incomplete = true;
            break;
        }
        result.Rows.push_back(std::move(row));
    }
    // A cancel that made the fetch fail set Incomplete above; this also marks the load as
    // Cancelled.
    if (cancel && cancel->cancelled()) result.Cancelled = true;
    return 0;
}

} // namespace kv
