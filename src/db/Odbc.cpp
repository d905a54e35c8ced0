/*
 * Manages the ODBC handles the libraries are read through: allocating the environment and
 * connection, connecting with one of two credential sets, and releasing everything.
 * CheckOdbcResult judges every result by stage; on failure it shows the driver's diagnostic and
 * frees handles, so callers see only -1. ConnectHandles records the data source while connecting,
 * so a failed connection can still be named in its error message and tied to its library file.
 * Function-local statics hold the shared library connection, the credentials, the described
 * columns and the type-info table. The rest describes a table's columns, lists the map library's
 * tables, loads the driver's type info and sizes a column for display.
 */
#include "db/Odbc.h"

#include "db/ConnectionLoss.h"
#include "db/Libraries.h"
#include "db/LibraryFileErrors.h"
#include "db/OdbcStatement.h"
#include "db/OdbcText.h"
#include "db/ServerNames.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <limits>

namespace kv {

namespace {

// The data source a connection is being made to, while ConnectHandles makes it: a failed
// connection has no data source of its own to ask for.
QString& connectingTo() {
    // Non-empty only between the two assignments in ConnectHandles.
    static QString name;
    return name;
}

// SQLSTATE as caption, the driver's own words (at most 350 bytes) as text; a server library's
// lost or refused connection as ConnectionLoss.h tells it.
void showDriverError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, bool connecting) {
    SQLCHAR state[6] = {0};
    SQLCHAR text[351] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Reads one diagnostic record. The 351-byte buffer holds at most 350 bytes of words plus the
    // terminator.
    SQLRETURN rc =
        SQLError(env, dbc, stmt, state, &native, text, SQLSMALLINT(sizeof text), &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        // The driver left no diagnostic record: say at least what happened.
        ShowMessage(QStringLiteral("ODBC Error"), QStringLiteral("SQL_ERROR"));
        return;
    }
    // length is the full length of the driver's text, which may exceed the buffer. For example,
    // 500 becomes 350, so only the bytes actually written are read.
    int n = std::clamp<int>(length, 0, int(sizeof text) - 1);
    const QString sqlState = DriverText(reinterpret_cast<const char*>(state), 5);
    const QString words = DriverText(reinterpret_cast<const char*>(text), n);
    // The diagnostics are read before the connection is asked for its data source, which
    // would clear them.
    if (ReportConnectionLoss(connecting ? connectingTo() : ConnectedDataSource(dbc), sqlState,
                             sqlState + QStringLiteral(": ") + words, connecting,
                             connecting ? SQL_NULL_HDBC : dbc))
        return;
    // A library file's trouble names the file; the driver's words follow.
    const QString aboutFile =
        DataSourceFileErrorText(connecting ? connectingTo() : ConnectedDataSource(dbc), connecting,
                                words, sqlState + QStringLiteral(": ") + words);
    if (!aboutFile.isEmpty()) return ShowMessage(LibraryFileErrorTitle(), aboutFile);
    ShowMessage(sqlState, words);
}

} // namespace

int CheckOdbcResult(OdbcHandles& h, SQLRETURN result, int stage) {
    switch (stage) {
    // Only SQL_ERROR fails an allocation stage. Any other result, SQL_INVALID_HANDLE included,
    // passes as 0.
    case kStageAllocEnv:
        if (result != SQL_ERROR) return 0;
        ShowMessage(QStringLiteral("ODBC Error"),
                    QStringLiteral("SQL_ERROR = SQLAllocEnv( &henv )"));
        if (h.env) SQLFreeEnv(h.env);
        h.env = SQL_NULL_HENV;
        return -1;
    case kStageAllocConnect:
        if (result != SQL_ERROR) return 0;
        ShowMessage(QStringLiteral("ODBC Error"),
                    QStringLiteral("SQL_ERROR = SQLAllocConnect( ... )"));
        // On a failed connection, the connection handle is disconnected and freed, then the
        // environment. Both fields are nulled so the handles cannot be used again.
        if (h.dbc) {
            SQLDisconnect(h.dbc);
            SQLFreeConnect(h.dbc);
        }
        if (h.env) SQLFreeEnv(h.env);
        h.dbc = SQL_NULL_HDBC;
        h.env = SQL_NULL_HENV;
        return -1;
    case kStageConnect:
        if (result != SQL_ERROR) return 0;
        showDriverError(h.env, h.dbc, h.stmt, true);
        if (h.dbc) {
            SQLDisconnect(h.dbc);
            SQLFreeConnect(h.dbc);
        }
        if (h.env) SQLFreeEnv(h.env);
        h.dbc = SQL_NULL_HDBC;
        h.env = SQL_NULL_HENV;
        return -1;
    default:
        // Statement stages: on SQL_ERROR only the statement is dropped. The environment and
        // connection stay open for the caller to reuse or disconnect.
        if (result == SQL_ERROR) {
            showDriverError(h.env, h.dbc, h.stmt, false);
            if (h.stmt) {
                SQLFreeStmt(h.stmt, SQL_CLOSE);
                SQLFreeStmt(h.stmt, SQL_DROP);
            }
            h.stmt = SQL_NULL_HSTMT;
            return -1;
        }
        // An invalid handle tears down every level and resets all three handles.
        if (result == SQL_INVALID_HANDLE) {
            ShowMessage(QStringLiteral("Error message"),
                        QStringLiteral("SQLAllocStmt = SQL_INVALID_HANDLE"));
            if (h.stmt) {
                SQLCancel(h.stmt);
                SQLFreeStmt(h.stmt, SQL_CLOSE);
                SQLFreeStmt(h.stmt, SQL_DROP);
            }
            if (h.dbc) {
                SQLDisconnect(h.dbc);
                SQLFreeConnect(h.dbc);
            }
            if (h.env) SQLFreeEnv(h.env);
            h = OdbcHandles{};
            return -1;
        }
        return 0;
    }
}

// Works on a local copy: handles freed on failure are not nulled in the caller's own variables, so
// they must not be used after -1.
int CheckOdbcResult(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLRETURN result, int stage) {
    OdbcHandles h{env, dbc, stmt};
    return CheckOdbcResult(h, result, stage);
}

void OdbcCredentials::set(const QString& userId, const QString& password) {
    UserId = CutChars(userId, kNameChars);
    Password = CutChars(password, kNameChars);
}

OdbcCredentials& LibraryCredentials() {
    static OdbcCredentials c;
    return c;
}

OdbcCredentials& DataLibraryCredentials() {
    static OdbcCredentials c;
    return c;
}

namespace {

// Allocation of environment and connection (stages 1 and 2).
int allocate(OdbcHandles& h) {
    // Reset first, so that an allocation failing at either stage leaves null handles, not stale
    // ones.
    h = OdbcHandles{};
    if (CheckOdbcResult(h, SQLAllocEnv(&h.env), kStageAllocEnv) < 0) return -1;
    if (CheckOdbcResult(h, SQLAllocConnect(h.env, &h.dbc), kStageAllocConnect) < 0) return -1;
    return 0;
}

SQLRETURN connect(OdbcHandles& h, const QString& dataSource, const OdbcCredentials& c) {
    const QByteArray dsn = dataSource.toUtf8();
    const QByteArray uid = CutChars(c.UserId, kNameChars).toUtf8();
    const QByteArray pwd = CutChars(c.Password, kNameChars).toUtf8();
    // SQL_NTS relies on each QByteArray being null-terminated. The credentials are cut to
    // kNameChars again here, even though set() already cut them.
    return SQLConnect(h.dbc, (SQLCHAR*)dsn.constData(), SQL_NTS, (SQLCHAR*)uid.constData(), SQL_NTS,
                      (SQLCHAR*)pwd.constData(), SQL_NTS);
}

QString libraryName(int index) {
    auto& libs = Libraries();
    // An index outside the table gives an empty data source name.
    if (index < 0 || index >= int(libs.size())) return {};
    return libs[size_t(index)].DataSourceName;
}

} // namespace

int ConnectHandles(OdbcHandles& h, const QString& dataSource, const OdbcCredentials& credentials) {
    // A server this action already found gone is not asked again (said once already).
    if (!ConnectionWorthTrying(dataSource)) {
        // Refused before any allocation. The handles are emptied, not freed, and no message is
        // shown.
        h = OdbcHandles{};
        return -1;
    }
    if (allocate(h) < 0) return -1;
    // Set only for the SQLConnect check, so showDriverError can name the data source when the
    // connection itself failed.
    connectingTo() = dataSource;
    const int result = CheckOdbcResult(h, connect(h, dataSource, credentials), kStageConnect);
    connectingTo().clear();
    return result;
}

QString ConnectedDataSource(SQLHDBC dbc) {
    if (!dbc) return {};
    SQLCHAR name[256] = {0};
    SQLSMALLINT length = 0;
    // Any failure, and a null handle, give "". The name is cut to 255 bytes.
    if (!SQL_SUCCEEDED(
            SQLGetInfo(dbc, SQL_DATA_SOURCE_NAME, name, SQLSMALLINT(sizeof name), &length)))
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(name),
                             std::clamp<int>(length, 0, int(sizeof name) - 1));
}

void DisconnectHandles(OdbcHandles& h) {
    // Per-connection records are dropped while h.dbc still holds its value. After the reset below
    // it would be null.
    ForgetServerNames(h.dbc);
    ForgetConnectionLoss(h.dbc);
    if (h.stmt) SQLFreeStmt(h.stmt, SQL_DROP);
    if (h.dbc) {
        SQLDisconnect(h.dbc);
        SQLFreeConnect(h.dbc);
    }
    if (h.env) SQLFreeEnv(h.env);
    h = OdbcHandles{};
}

OdbcHandles& LibraryConnection() {
    static OdbcHandles h;
    return h;
}

int ConnectLibrary(int libraryIndex) {
    return ConnectHandles(LibraryConnection(), libraryName(libraryIndex), LibraryCredentials());
}

int DisconnectLibrary() {
    DisconnectHandles(LibraryConnection());
    return 0;
}

void ConnectionSlotSet::assign(int slot, const QString& dataSource, const QString& driverText) {
    if (slot < 0 || slot >= kConnectionSlotCount) return;
    Slots[size_t(slot)].DataSourceName = CutChars(dataSource, kNameChars);
    Slots[size_t(slot)].DriverText = CutChars(driverText, kNameChars);
}

int ConnectSlot(ConnectionSlotSet& set, int slot) {
    if (slot < 0 || slot >= kConnectionSlotCount) return -1;
    ConnectionSlot& s = set.Slots[size_t(slot)];
    // A slot without a data source counts as success and leaves its handles alone.
    if (s.DataSourceName.isEmpty()) return 0;
    if (s.handles.dbc) DisconnectHandles(s.handles); // never leak an earlier connection
    return ConnectHandles(s.handles, s.DataSourceName, set.credentials);
}

int DisconnectSlot(ConnectionSlotSet& set, int slot) {
    if (slot < 0 || slot >= kConnectionSlotCount) return 0;
    DisconnectHandles(set.Slots[size_t(slot)].handles);
    return 0;
}

void ResetConnectionSlots() {
    // Empties the shared connection's handles without disconnecting or freeing them, then clears
    // every table-check entry.
    LibraryConnection() = OdbcHandles{};
    for (auto& e : TableChecks())
        e = TableCheckEntry{};
}

TableColumnsStore& TableColumns() {
    static TableColumnsStore store;
    return store;
}

// Check entries 0-8 use their own column array, and 9-11 all share array 11. For example, 10 gives
// 11 and -1 gives 0.
int TableColumnsArrayFor(int checkEntry) {
    if (checkEntry < 0) return 0;
    return checkEntry > 8 ? 11 : checkEntry;
}

SQLRETURN DescribeColumn(SQLHSTMT stmt, int column, ColumnInfo& info) {
    SQLCHAR name[129] = {0};
    SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN precision = 0;
    const SQLRETURN rc = SQLDescribeCol(stmt, SQLUSMALLINT(column), name, SQLSMALLINT(sizeof name),
                                        &nameLength, &type, &precision, &scale, &nullable);
    if (rc != SQL_SUCCESS) return rc;
    // A name that fills the 128-byte buffer may have been cut. If the driver reports a longer
    // name, SQL_SUCCESS_WITH_INFO is returned and info is left untouched.
    if (nameLength >= SQLSMALLINT(sizeof name) - 1) {
        // Some drivers cut the name without saying so; ask for its real length.
        char full[512];
        SQLSMALLINT fullLength = 0;
        if (SQLColAttributes(stmt, SQLUSMALLINT(column), SQL_COLUMN_NAME, full,
                             SQLSMALLINT(sizeof full), &fullLength, nullptr) != SQL_ERROR &&
            fullLength > SQLSMALLINT(sizeof name) - 1)
            return SQL_SUCCESS_WITH_INFO;
    }
    info.Number = SQLSMALLINT(column);
    const int n = std::clamp<int>(nameLength, 0, int(sizeof name) - 1);
    info.Name = CutChars(DriverText(reinterpret_cast<const char*>(name), n), kColumnNameChars);
    info.SqlType = type;
    info.Scale = scale;
    // A precision beyond SQLINTEGER's range is capped at its maximum.
    info.Precision =
        SQLINTEGER(std::min<SQLULEN>(precision, std::numeric_limits<SQLINTEGER>::max()));
    return SQL_SUCCESS;
}

int DescribeTableColumns(OdbcHandles& h, const QString& table, ColumnArray& columns) {
    OdbcStatement st(h);
    if (!st.ok()) return -1;
    // One row at most: a driver that describes a column without a declared type by the first
    // row's value (the SQLite3 driver) describes it as reading every row would, and a table of
    // tiles costs no more than a small one. A driver that refuses LIMIT runs the plain statement.
    const QString sql = QStringLiteral("SELECT * FROM ") + table;
    // The LIMIT form is tried first. On refusal, the cursor is closed and the plain statement
    // runs; only its failure ends the description with -1.
    if (!st.tryPrepare(sql + QStringLiteral(" LIMIT 1")) || !st.tryExecute()) {
        st.closeCursor();
        if (st.execute(sql) < 0) return -1;
    }
    const int count = st.columnCount();
    if (count < 0) return -1;
    // Cleared first, so columns past a description that stopped early stay as empty ColumnInfo.
    columns.fill(ColumnInfo{});
    const int kept = std::min(count, kMaxDescribedColumns);
    for (int i = 1; i <= kept; ++i) {
        // A name longer than the buffer (with info) or any error ends the description here.
        if (DescribeColumn(st.handle(), i, columns[size_t(i - 1)]) != SQL_SUCCESS) break;
    }
    // The count kept is returned even when describing stopped early. A caller must not take every
    // one of those entries as filled.
    return kept;
}

std::array<TypeInfoEntry, kTypeInfoEntries>& TypeInfo() {
    static std::array<TypeInfoEntry, kTypeInfoEntries> table;
    return table;
}

int FillTypeInfo(const std::function<bool(TypeInfoEntry&)>& next) {
    auto& table = TypeInfo();
    int filled = 0;
    // Stops at the table's size or when next reports no row. Index is the row's position, and
    // longer texts are cut.
    while (filled < kTypeInfoEntries) {
        TypeInfoEntry row;
        if (!next(row)) break;
        row.TypeName = CutChars(row.TypeName, 31);
        row.LiteralPrefix = CutChars(row.LiteralPrefix, 128);
        row.LiteralSuffix = CutChars(row.LiteralSuffix, 128);
        row.Index = filled;
        table[size_t(filled)] = row;
        ++filled;
    }
    return filled;
}

int LoadTypeInfo() {
    for (auto& e : TypeInfo())
        e = TypeInfoEntry{};
    OdbcHandles& h = LibraryConnection();
    if (allocate(h) < 0) return -1;
    // Connects directly instead of through ConnectHandles, so a failure shows a fixed message.
    // SQL_SUCCESS_WITH_INFO counts as connected.
    if (connect(h, libraryName(MapLibraryEntry()), DataLibraryCredentials()) == SQL_ERROR) {
        ShowMessage(QStringLiteral("Error message"),
                    QStringLiteral("SQLConnect is SQL_NOT_SUCCESS"));
        DisconnectHandles(h);
        return -1;
    }
    int result = -1;
    {
        OdbcStatement st(h);
        SQLSMALLINT dataType = 0, minScale = 0, maxScale = 0;
        SQLINTEGER precision = 0;
        // These are positions in the SQLGetTypeInfo result: 1 TYPE_NAME, 2 DATA_TYPE, 3
        // COLUMN_SIZE, 4 and 5 LITERAL_PREFIX and LITERAL_SUFFIX, and 14 and 15 the minimum and
        // maximum scale.
        if (st.ok() && st.bindText(1, 128) == 0 && st.bindShort(2, &dataType) == 0 &&
            st.bindLong(3, &precision) == 0 && st.bindText(4, 128) == 0 &&
            st.bindText(5, 128) == 0 && st.bindShort(14, &minScale) == 0 &&
            st.bindShort(15, &maxScale) == 0 && st.typeInfo() == 0) {
            bool failed = false;
            FillTypeInfo([&](TypeInfoEntry& row) {
                // 1 means a row was fetched and a negative value is an error; anything else ends
                // the list. Rows already stored stay in the table even after an error.
                int r = st.fetch();
                if (r < 0) failed = true;
                if (r != 1) return false;
                row.TypeName = st.string(1);
                row.DataType = dataType;
                row.Precision = precision;
                row.LiteralPrefix = st.string(4);
                row.LiteralSuffix = st.string(5);
                row.MinimumScale = minScale;
                row.MaximumScale = maxScale;
                return true;
            });
            result = failed ? -1 : 0;
        }
    } // statement cancelled, closed and dropped here
    DisconnectHandles(h);
    return result;
}

int ListTables(QStringList& list) {
    list.clear();
    OdbcHandles& h = LibraryConnection();
    if (ConnectHandles(h, libraryName(MapLibraryEntry()), DataLibraryCredentials()) < 0) return -1;
    int result = -1;
    {
        OdbcStatement st(h);
        if (st.ok()) {
            // The SQL wizard's check entry is emptied before a new table list is made.
            TableChecks()[11] = TableCheckEntry{};
            // Lists the tables in the map library's schema, which is empty for a library file.
            // Column 3 of the result is the table name.
            if (st.tables("TABLE", Libraries()[size_t(MapLibraryEntry())].Schema) == 0 &&
                st.bindText(1, 129) == 0 && st.bindText(2, 129) == 0 && st.bindText(3, 129) == 0 &&
                st.bindText(4, 129) == 0) {
                int r;
                while ((r = st.fetch()) == 1)
                    list << st.string(3);
                result = r < 0 ? -1 : 0;
            }
        }
    }
    DisconnectHandles(h);
    return result;
}

// The width is taken from the type, then widened to the column name. For example, VARCHAR(40)
// named "Name" gives 40; INTEGER named "Identifier" gives 10; an unlisted type gives the name's
// length.
int ColumnDisplayWidth(int sqlType, long long precision, const QString& columnName) {
    const long long nameLength = columnName.size();
    long long width;
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
        width = precision;
        break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_BIGINT:
        width = 20;
        break;
    case SQL_INTEGER:
    case SQL_DATE:
        width = 10;
        break;
    case SQL_SMALLINT:
        width = 5;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        width = 15;
        break;
    case SQL_REAL:
        width = 7;
        break;
    case SQL_TIME:
        width = 8;
        break;
    case SQL_TIMESTAMP:
        width = 23;
        break;
    default:
        width = nameLength;
        break;
    }
    // Capped at four below INT_MAX, so adding up to 4 to the result cannot overflow an int.
    return int(
        std::min<long long>(std::max(width, nameLength), std::numeric_limits<int>::max() - 4));
}

} // namespace kv
