/*
 * Keeps two kinds of process-wide state about lost server connections. One is a set of connection
 * handles known to be dead, kept until forgotten. The other is per-action state (scope depth,
 * services found gone, whether a loss was shown) that matters only while a ConnectionLossScope
 * lives. ReportConnectionLoss writes both, ConnectionWorthTrying and ConnectionLossShown read the
 * action state, and ConnectionDead checks the set before asking the driver. The outermost scope's
 * destructor clears the action state. Only data sources of server library entries take part.
 */
#include "db/ConnectionLoss.h"

#include "db/Libraries.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QSet>
#include <sqlext.h>

namespace kv {

namespace {

// Connections that had a lost connection's error.
QSet<SQLHDBC>& deadConnections() {
    static QSet<SQLHDBC> dead;
    return dead;
}

struct ActionState {
    int depth = 0;              // live scopes
    QSet<QString> goneServices; // services found gone in this action
    bool shown = false;         // a loss was shown in this action
};

ActionState& action() {
    static ActionState state;
    return state;
}

} // namespace

bool IsConnectionLossState(const QString& sqlState) {
    // "08001" and "08S01" match through the "08" prefix; "57P04" does not.
    return sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01") ||
           sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03");
}

int ServerLibraryEntryOf(const QString& dataSource) {
    if (dataSource.isEmpty()) return -1;
    const auto& libs = Libraries();
    for (int i = 0; i < kLibraryEntries; ++i) {
        const LibraryEntry& e = libs[size_t(i)];
        // Entries with an empty Service are library files and are skipped; the first
        // case-insensitive name match wins.
        if (!e.Service.isEmpty() && e.DataSourceName.compare(dataSource, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ConnectionLossTitle() {
    return Tx("Server library", "服务器资料库");
}

QString ConnectionLossText(int entry, bool connecting, const QString& driverText) {
    const LibraryEntry& e = Libraries()[size_t(entry)];
    const QString what =
        connecting ? Tx("Cannot connect to the server library \"%1\" (service \"%2\", schema "
                        "\"%3\").",
                        "无法连接服务器资料库“%1”（服务“%2”，模式“%3”）。")
                   : Tx("The connection to the server library \"%1\" was lost (service \"%2\", "
                        "schema \"%3\").",
                        "与服务器资料库“%1”的连接已中断（服务“%2”，模式“%3”）。");
    return what.arg(e.DataSourceName, e.Service, e.Schema) + QLatin1Char('\n') + driverText;
}

bool ReportConnectionLoss(const QString& dataSource, const QString& sqlState,
                          const QString& driverText, bool connecting, SQLHDBC dbc) {
    const int entry = ServerLibraryEntryOf(dataSource);
    if (entry < 0) return false;
    ActionState& a = action();
    const QString& service = Libraries()[size_t(entry)].Service;
    // goneServices only fills inside a scope, so a repeat needs depth > 0. A gone service's error
    // counts as a repeat whatever its SQLSTATE.
    const bool gone = a.depth > 0 && a.goneServices.contains(service);
    if (!gone && !IsConnectionLossState(sqlState)) return false;
    // The handle is marked dead even when the message is dropped as a repeat.
    if (dbc) deadConnections().insert(dbc);
    if (gone) return true; // told already in this action
    // Outside a scope nothing is remembered, so every loss is shown.
    if (a.depth > 0) {
        a.goneServices.insert(service);
        a.shown = true;
    }
    ShowMessage(ConnectionLossTitle(), ConnectionLossText(entry, connecting, driverText));
    return true;
}

bool ConnectionWorthTrying(const QString& dataSource) {
    const ActionState& a = action();
    // Files and unknown data sources are always worth trying.
    if (a.depth == 0 || a.goneServices.isEmpty()) return true;
    const int entry = ServerLibraryEntryOf(dataSource);
    return entry < 0 || !a.goneServices.contains(Libraries()[size_t(entry)].Service);
}

bool ConnectionDead(SQLHDBC dbc) {
    if (!dbc) return false;
    if (deadConnections().contains(dbc)) return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    // A failing call or an unsupported attribute counts as alive.
    return SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

void ForgetConnectionLoss(SQLHDBC dbc) {
    if (dbc) deadConnections().remove(dbc);
}

bool ConnectionLossShown() {
    return action().shown;
}

ConnectionLossScope::ConnectionLossScope() {
    ++action().depth;
}

ConnectionLossScope::~ConnectionLossScope() {
    ActionState& a = action();
    // Only the outermost scope clears the state: going from depth 2 to 1 keeps it, and going from
    // 1 to 0 clears it.
    if (--a.depth > 0) return;
    a.goneServices.clear();
    a.shown = false;
}

} // namespace kv
