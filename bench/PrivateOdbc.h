// A benchmark program's own ODBC configuration, so a run never reads or writes the user's: a
// folder holding a copy of the system's driver list and empty data-source lists, named by
// ODBCSYSINI, ODBCINI (its user.ini) and HOME for this process and the tools it starts.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace kvbench {

// Makes the configuration in `dir`'s folder "odbc" and points the environment at it; the folder.
inline QString UsePrivateOdbc(const QTemporaryDir& dir) {
    const QString ini = dir.filePath(QStringLiteral("odbc"));
    QDir().mkpath(ini);
    QFile::copy(QStringLiteral("/etc/odbcinst.ini"), ini + QStringLiteral("/odbcinst.ini"));
    QFile(ini + QStringLiteral("/odbc.ini")).open(QIODevice::WriteOnly);
    ::setenv("ODBCSYSINI", ini.toUtf8().constData(), 1);
    ::setenv("ODBCINI", (ini + QStringLiteral("/user.ini")).toUtf8().constData(), 1);
    ::setenv("HOME", ini.toUtf8().constData(), 1);
    return ini;
}

} // namespace kvbench
