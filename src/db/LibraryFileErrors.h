// A driver error on a library file told as the file and what is wrong with it: a missing, empty
// or damaged file, or a library without one of its tables. The driver's own words follow below,
// so nothing it said is lost. Errors that say nothing about the file (a statement the user wrote
// in the SQL wizard, a server library) are left to the caller.
#pragma once

#include <QString>
#include <QtGlobal>

namespace kv {

// What is known of the file when the driver failed.
struct LibraryFileState {
    QString File;       // full path
    bool Exists = false;
    qint64 Size = 0;
};

// Pure: the message for a driver error on `file` (the data source's database), in the current
// language; "" when the error is not about the file. `connecting`: the connection could not be
// made (any such failure is about the file). `driverText`: SQLSTATE and the driver's words
// (empty: no driver error, nothing of the driver's follows).
QString LibraryFileErrorText(const LibraryFileState& file, bool connecting,
                             const QString& driverWords, const QString& driverText);

// The database file a registered SQLite data source names ("" for any other data source:
// a server library, an Access library, an unknown name). A read-only library's "file:" URI is
// turned back into its path.
QString DataSourceDatabaseFile(const QString& dataSource);

// A library table looked up and not found in the file `dataSource` names: the file and what is
// wrong (missing, empty, or a library without that table), in the current language; "" when the
// data source names no file of ours (a server library).
QString MissingTableText(const QString& dataSource, const QString& table);

// The message for a driver error on `dataSource`, or "" when it is not about a library file.
QString DataSourceFileErrorText(const QString& dataSource, bool connecting,
                                const QString& driverWords, const QString& driverText);

// The title of those messages.
QString LibraryFileErrorTitle();

} // namespace kv
