// The ODBC access layer: handles, the common result checker, the library connection, the
// connection slots of a map window, column descriptions and the driver's type catalogue.
//
// Everything talks to the driver manager through the ODBC C API directly. Texts cross the API
// as UTF-8 bytes; texts coming back are read as UTF-8, or as GBK when they are not valid UTF-8
// (old Access libraries).
//
// Putting an outside value into a statement: always as a bound value (BoundSql, SqlText.h),
// never by pasting the raw text between quotes.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace kv {

// One environment, one connection and one statement handle; 0 when not allocated.
struct OdbcHandles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// Which call a result came from (CheckOdbcResult's stage).
enum OdbcStage : int {
    kStageAllocEnv = 1,
    kStageAllocConnect = 2,
    kStageConnect = 3,
    kStageStatement = 4, // any statement-level call (also any other stage value)
};

// Checks the 16-bit result of the ODBC call just made. Returns 0 to go on, or -1 when the call
// failed: then the message of the stage has been shown and the handles of the stage released.
// Released handles are set to 0 in `h`, so nothing is freed twice.
//   stage 1  SQL_ERROR: "ODBC Error" / "SQL_ERROR = SQLAllocEnv( &henv )"; env freed
//   stage 2  SQL_ERROR: "ODBC Error" / "SQL_ERROR = SQLAllocConnect( ... )"; env freed
//   stage 3  SQL_ERROR: SQLSTATE / driver text; connection and env freed
//   stage 4  SQL_ERROR: SQLSTATE / driver text; statement closed and dropped (connection stays)
//   stage 4  SQL_INVALID_HANDLE: "Error message" / "SQLAllocStmt = SQL_INVALID_HANDLE";
//            every handle released
// Every other result (success, with info, no data, invalid handle at stages 1-3) returns 0.
int CheckOdbcResult(OdbcHandles& h, SQLRETURN result, int stage);
// The same on loose handles (the caller must forget whatever the stage releases).
int CheckOdbcResult(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLRETURN result, int stage);

// A user ID and a password, each at most 49 characters.
struct OdbcCredentials {
    QString UserId;
    QString Password;
    void set(const QString& userId, const QString& password); // cuts to 49 characters
};
OdbcCredentials& LibraryCredentials();     // every connection to a library data source
OdbcCredentials& DataLibraryCredentials(); // table browser and SQL wizard

// Allocates an environment and a connection into `h` and connects to the data source, each step
// checked (stages 1-3). 0 or -1 (message shown, handles released). A server library whose
// server the current action found gone is not tried again: -1 at once, nothing allocated and
// nothing more shown (ConnectionLoss.h).
int ConnectHandles(OdbcHandles& h, const QString& dataSource, const OdbcCredentials& credentials);
// SQLDisconnect, SQLFreeConnect, SQLFreeEnv on whatever is allocated; handles set to 0.
void DisconnectHandles(OdbcHandles& h);
// The data source a connected connection was made to, as its driver says; "" when it does not.
QString ConnectedDataSource(SQLHDBC dbc);

// The library connection shared by the library-wide operations; connected and disconnected
// within one operation.
OdbcHandles& LibraryConnection();
int ConnectLibrary(int libraryIndex); // by the library table entry's data source name
int DisconnectLibrary();              // always 0

// The 25 connection slots of a map window.
inline constexpr int kConnectionSlotCount = 25;
inline constexpr int kNameChars = 49; // data source names and driver texts of slots and checks

struct ConnectionSlot {
    OdbcHandles handles;
    QString DataSourceName; // at most 49 characters; empty = not connected
    QString DriverText;     // at most 49 characters
};

struct ConnectionSlotSet {
    std::array<ConnectionSlot, kConnectionSlotCount> Slots;
    OdbcCredentials credentials; // copied from LibraryCredentials() when the window opens

    // Fills a slot from a library table entry (name and driver text cut to 49 characters).
    void assign(int slot, const QString& dataSource, const QString& driverText);
};

// Connects a slot with its data source name and the set's credentials. A slot with an empty
// name is not connected (returns 0, nothing allocated). -1 on failure (message shown).
int ConnectSlot(ConnectionSlotSet& set, int slot);
// Releases the slot's handles (the name stays). Always 0.
int DisconnectSlot(ConnectionSlotSet& set, int slot);

// Resets the process-wide connection tables at frame creation: library connection handles
// forgotten, the table-check list emptied (see Libraries.h).
void ResetConnectionSlots();

// Description of one result column.
inline constexpr int kColumnNameChars = 31;
struct ColumnInfo {
    SQLSMALLINT Number = 0;  // 1-based
    QString Name;            // at most 31 characters (longer names are cut)
    SQLSMALLINT SqlType = 0; // ODBC SQL type code
    SQLSMALLINT Scale = 0;
    SQLINTEGER Precision = 0; // column size
};

inline constexpr int kTableColumnsArrays = 12;
inline constexpr int kMaxDescribedColumns = 255;
using ColumnArray = std::array<ColumnInfo, kMaxDescribedColumns>;
using TableColumnsStore = std::array<ColumnArray, kTableColumnsArrays>;
// 12 arrays of 255 column descriptions, one per table-check entry (entries above 8 use 11).
TableColumnsStore& TableColumns();
int TableColumnsArrayFor(int checkEntry); // 0-8 as is, anything above 8 -> 11

// SQLDescribeCol of one column of an executed statement (129-byte name buffer) into `info`, the
// name cut to 31 characters. Returns the call's result; a name longer than 128 bytes gives
// SQL_SUCCESS_WITH_INFO also from a driver that cuts it without saying so. On any result other
// than SQL_SUCCESS `info` is left as it was.
SQLRETURN DescribeColumn(SQLHSTMT stmt, int column, ColumnInfo& info);

// Runs "SELECT * FROM " + table, limited to one row where the driver allows (the columns are
// described as reading every row would describe them), on the connection of `h` and describes
// its columns into `columns` (cleared first). Returns the number of columns kept (at most 255; the description
// also ends at the first column whose name does not fit 128 bytes), or -1 (message shown).
int DescribeTableColumns(OdbcHandles& h, const QString& table, ColumnArray& columns);

// One row of the driver's type catalogue.
inline constexpr int kTypeInfoEntries = 25;
struct TypeInfoEntry {
    QString TypeName; // at most 31 characters
    SQLSMALLINT DataType = 0;
    SQLINTEGER Precision = 0;
    QString LiteralPrefix; // at most 128 characters
    QString LiteralSuffix; // at most 128 characters
    SQLSMALLINT MinimumScale = 0;
    SQLSMALLINT MaximumScale = 0;
    int Index = -1; // -1 empty, else its own position
};
std::array<TypeInfoEntry, kTypeInfoEntries>& TypeInfo();

// Fills the type table from rows delivered by `next` (which returns false when there are no
// more rows); stops after 25 rows. Returns the number of entries filled. LoadTypeInfo uses it.
int FillTypeInfo(const std::function<bool(TypeInfoEntry&)>& next);

// Reads the driver's type catalogue of the map library (MapLibraryEntry) with the data-library
// credentials.
int LoadTypeInfo();

// Names of the tables of the map library (MapLibraryEntry; data-library credentials); `list` is
// emptied first. Also resets table-check entry 11.
int ListTables(QStringList& list);

// Characters a column's text needs; never less than the name's length.
int ColumnDisplayWidth(int sqlType, long long precision, const QString& columnName);

} // namespace kv
