// Data source registrations that belong to one process.
//
// The library data sources of a running Korvane (or of a command-line tool that opens a
// library) must never be seen, rewritten or removed by another process. unixODBC looks a
// process's user data sources up in the file named by ODBCINI, at every lookup; so each
// process gets a user-scope file of its own in a private runtime folder, points ODBCINI at it
// and registers there. The shared files (the system odbc.ini, the account's ~/.odbc.ini or
// whatever ODBCINI named before) are only ever read:
//  - the private file starts as a copy of the user's data sources, so the data sources the user
//    already has stay visible (SQL wizard, table browser); system data sources are found where
//    they always are;
//  - it is removed when the scope ends: by the destructor, at exit(), and on the signals that
//    end a process (the default action of SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash
//    signals);
//  - a process that could not remove it (SIGKILL, power loss) leaves it behind; the next scope
//    entered in the same folder removes it. Each file is paired with a lock file that its
//    process holds locked (flock) while it lives, so "dead" never depends on a process id that
//    may have been reused.
//
// Usage, at the top of main, before the first ODBC call and before any thread starts (it sets
// an environment variable):
//
//   kv::PrivateOdbcScope odbc;            // or PrivateOdbcScope(folder) in tests
//   if (!odbc.ok()) report(odbc.error()); // registration then refuses (see RegistrationIsPrivate)
#pragma once

#include <QString>

namespace kv {

class PrivateOdbcScope {
public:
    // Enters the scope in `folder` (empty: DefaultPrivateOdbcFolder()). Only one scope can be
    // active in a process; a second one fails.
    explicit PrivateOdbcScope(const QString& folder = {});
    ~PrivateOdbcScope();
    PrivateOdbcScope(const PrivateOdbcScope&) = delete;
    PrivateOdbcScope& operator=(const PrivateOdbcScope&) = delete;

    bool ok() const { return ok_; }
    QString error() const { return error_; } // why the scope could not be entered
    QString file() const { return file_; }   // the private user-scope file (ODBCINI)
    QString seed() const { return seed_; }   // the user file it was seeded from ("" none)

    // Removes this process's files. ODBCINI keeps naming the removed file, so nothing written
    // afterwards can land in a shared file. Safe to call twice.
    void leave();

    // The scope active in this process, or nullptr.
    static PrivateOdbcScope* active();

private:
    QString enter(const QString& folder); // "" or why not

    bool ok_ = false;
    QString error_, file_, lockFile_, seed_;
    int lockFd_ = -1;
};

// $XDG_RUNTIME_DIR/korvane-odbc, or <temp>/korvane-odbc-<uid> without a runtime folder.
QString DefaultPrivateOdbcFolder();

// Removes the files of processes that are gone from a private folder. Returns how many
// process files were removed (0 also for a missing folder).
int SweepPrivateOdbcFolder(const QString& folder);

// The user data-source file unixODBC reads now: ODBCINI when set, else ~/.odbc.ini of the
// account (from the password database, not $HOME).
QString CurrentUserOdbcFile();

// Whether registering data sources now writes only this process's own file: a private scope is
// active, or no scope was tried and ODBCINI names a file chosen by the caller (a test's or a
// benchmark's private configuration). False without ODBCINI (the account's ~/.odbc.ini) and
// after a scope failed.
bool RegistrationIsPrivate();

} // namespace kv
