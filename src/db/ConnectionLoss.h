// A server library whose server has gone away (stopped, unreachable, refusing connections).
//
// A map window holds several connections to the same server (one per library file it reads),
// and one user action runs many statements on them. When the server is gone each of those
// fails, and each failed reconnect would say so again: the driver's own words, once per
// connection and statement. Instead, for a data source of a server library, a driver error
// whose SQLSTATE says the connection is lost or could not be made is told as one message that
// names the library entry (its data source, service and schema, never anything secret), with
// the driver's words below it, and:
//  - while a ConnectionLossScope lives (one user action), only the first such failure of a
//    service is shown and no further connection to that service is tried;
//  - the next action tries again and, when the server is still gone, says so again.
// Without a live scope every such failure is shown. Library files (SQLite, Access) are not
// affected: their errors are shown exactly as before.
#pragma once

#include <QString>
#include <sql.h>

namespace kv {

// Whether an SQLSTATE says the connection is gone or could not be made: the connection
// exception class "08" and the server's shutdown and start-up states 57P01, 57P02, 57P03.
bool IsConnectionLossState(const QString& sqlState);

// The library table entry whose data source is `dataSource` when that entry is a server library;
// -1 for anything else (a library file, a data source that is no library entry).
int ServerLibraryEntryOf(const QString& dataSource);

// The message for a server library entry: `connecting` when the connection could not be made,
// else when it was lost; `driverText` (state and words of the driver) follows on its own line.
QString ConnectionLossTitle();
QString ConnectionLossText(int entry, bool connecting, const QString& driverText);

// Called with every driver error the result checker would show, with the connection it came
// from (null while connecting). Returns false when the error is not a server library's lost or
// refused connection (the caller shows it as always); true when it was: then it has been shown,
// or dropped as a repeat within the current action. Any error of a server library whose server
// the current action already found gone is such a repeat (a consequence of it), and a
// connection that had one counts as dead (ConnectionDead) until it is disconnected.
bool ReportConnectionLoss(const QString& dataSource, const QString& sqlState,
                          const QString& driverText, bool connecting, SQLHDBC dbc = nullptr);

// Whether a connection to `dataSource` is worth trying: false only when the current action
// already found the server of that server library gone.
bool ConnectionWorthTrying(const QString& dataSource);

// Whether the current action has shown a server library's lost connection, so that a
// consequence of it ("The target was not found") need not be shown as well.
bool ConnectionLossShown();

// Whether the connection is closed or dead: it had a lost connection's error, or its driver says
// so (SQL_ATTR_CONNECTION_DEAD).
bool ConnectionDead(SQLHDBC dbc);
// Forgets what was found of the connection (DisconnectHandles calls it).
void ForgetConnectionLoss(SQLHDBC dbc);

// One user action, as far as lost servers are concerned. Scopes nest; the outermost one is the
// action, and what it found is forgotten when it ends.
class ConnectionLossScope {
public:
    ConnectionLossScope();
    ~ConnectionLossScope();
    ConnectionLossScope(const ConnectionLossScope&) = delete;
    ConnectionLossScope& operator=(const ConnectionLossScope&) = delete;
};

} // namespace kv
