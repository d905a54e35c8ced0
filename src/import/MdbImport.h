// Converts one Microsoft Access file (Jet 3 / Access 97, Jet 4, ACE 12 .accdb) into one SQLite
// library file: every user table with its own table and column names, rows in the file's order.
//
// Column types: Text(n) VARCHAR(n), Memo TEXT, Byte/Integer/Long Integer INTEGER, Single REAL,
// Double DOUBLE, Currency NUMERIC(19,4), Decimal NUMERIC(p,s), Yes/No INTEGER 0/1, Date/Time
// TIMESTAMP ("YYYY-MM-DD HH:MM:SS"), OLE object and Binary BLOB, Replication ID VARCHAR(38).
// Texts are written as UTF-8; Jet 3 texts are read in the code page the file declares unless
// the options name another.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace kv {

struct ImportOptions {
    // iconv name of the code page of Jet 3 texts ("CP936", "GBK", ...); empty: the one the file
    // header declares. Jet 4 and ACE files hold Unicode and ignore it.
    QString codePage;
    // Called now and then with the rows written so far and the rows of all tables; returning
    // false cancels the import.
    std::function<bool(long long done, long long total)> progress;
    // Wall-clock ceiling of an import run by the Access reader (AccessReader.h); zero: one
    // from the file's size.
    std::chrono::milliseconds timeLimit{0};
};

struct ImportReport {
    int tables = 0;
    long long rows = 0;
    QString codePage;       // code page used for Jet 3 texts (empty for Unicode files)
    bool cancelled = false; // the progress callback asked to stop
    QString error;          // what failed, naming the file, table and column where known
    // Set by the Access reader (AccessReader.h): the reader died or ran past its time limit.
    bool damaged = false;
    QStringList warnings;              // the first lines the reader wrote
    long long droppedWarningLines = 0; // lines it wrote after them, dropped
};

// Writes `output` through a temporary file beside it that is renamed only when complete, so a
// failed, cancelled or interrupted import leaves nothing under the final name (a file that was
// already there stays as it was). Importing the same file twice gives the same bytes.
// Returns 0 or -1; shows no message (see report->error). Safe to run on a worker thread.
// libmdb runs in the calling process: files from outside go through
// ConvertAccessFileIsolated (AccessReader.h), which runs this in a child process.
int ConvertAccessFile(const QString& input, const QString& output, const ImportOptions& options,
                      ImportReport* report = nullptr);

// The same, showing a failure through ShowMessage ("Error message").
int ImportAccessFile(const QString& input, const QString& output, const ImportOptions& options = {},
                     ImportReport* report = nullptr);

// The caption of import error messages in the current language.
QString ImportErrorTitle();

} // namespace kv
