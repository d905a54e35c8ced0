/*
 * Turns a driver failure on a library into a message that names the database file and what is
 * wrong with it. DataSourceDatabaseFile reads the data source's "Database" key from odbc.ini and
 * turns a "file:" URI back into a path. DataSourceFileErrorText and MissingTableText look that
 * file up on disk and pass its existence and size, with the driver's words, to
 * LibraryFileErrorText. That function picks the first cause that fits (missing, empty, damaged, or
 * a library table absent, then a failed connection) and returns "" when none does, so the caller
 * keeps its own message.
 */
#include "db/LibraryFileErrors.h"

#include "platform/AppGlobals.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <odbcinst.h>

namespace kv {
namespace {

// SQLite's words for a file that is not (or no longer) an SQLite database.
bool damagedWords(const QString& words) {
    // Matched as case-insensitive substrings, so longer driver text such as "database disk image
    // is malformed" still counts as damage.
    for (const char* w : {"not a database", "malformed", "file is encrypted", "disk image"})
        if (words.contains(QLatin1String(w), Qt::CaseInsensitive)) return true;
    return false;
}

// The tables every library of its kind has; a statement of the user's own on any other table
// is the user's to mend, not the library's.
constexpr const char* kLibraryTables[] = {"SymbolH",  "SymbolD", "GeogMapH",
                                          "GeogMapD", "Location", "MaskData",
                                          "DiagramH", "NetDev",   "NetLine"};

// The library table a statement missed ("no such table: GeogMapH"), or "".
QString missingTable(const QString& words) {
    // Built once. The capture also takes quotes and dots, so a qualified name such as
    // main."GeogMapH" is caught whole before it is trimmed below.
    static const QRegularExpression re(QStringLiteral("no such table:\\s*([A-Za-z0-9_.\"]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(words);
    if (!m.hasMatch()) return {};
    // Quotes are dropped and only the part after the last dot is kept: main."GeogMapH" becomes
    // GeogMapH. A name outside kLibraryTables yields "", so the error is left to the caller.
    const QString table = m.captured(1).remove(u'"').section(u'.', -1);
    for (const char* t : kLibraryTables)
        if (table.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return table;
    return {};
}

} // namespace

QString LibraryFileErrorTitle() {
    return Tx("Error message", "错误");
}

QString LibraryFileErrorText(const LibraryFileState& file, bool connecting,
                             const QString& driverWords, const QString& driverText) {
    QString what;
    const QString table = missingTable(driverWords);
    // The first cause that fits wins. A zero-size file is told as empty even when the driver's
    // words also name a missing table, and damage words outrank a missing table.
    if (!file.Exists)
        what = Tx("The file is missing.", "文件不存在。");
    else if (file.Size == 0)
        what = Tx("The file is empty: it holds no library.", "文件是空的: 其中没有资料库。");
    else if (damagedWords(driverWords))
        what = Tx("The file is damaged or is not a library file.", "文件已损坏或不是资料库文件。");
    else if (!table.isEmpty())
        what = Tx("The library has no table %1: it is not complete.", "资料库中没有表 %1: 资料库不完整。")
                   .arg(table);
    else if (connecting)
        what = Tx("The driver cannot open it.", "驱动程序无法打开此文件。");
    else
        return {};
    const QString text = Tx("Cannot read the library file\n%1\n%2", "无法读取资料库文件\n%1\n%2")
                             .arg(QDir::toNativeSeparators(file.File), what);
    // With no driver text, the message ends at the cause, with no "driver said" line.
    if (driverText.isEmpty()) return text;
    return text + Tx("\n\nThe driver said: %1", "\n\n驱动程序的说明: %1").arg(driverText);
}

QString MissingTableText(const QString& dataSource, const QString& table) {
    const QString path = DataSourceDatabaseFile(dataSource);
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    // The driver found no such table: told as SQLite tells a statement that misses it.
    return LibraryFileErrorText({path, info.isFile(), info.isFile() ? info.size() : 0}, false,
                                QStringLiteral("no such table: ") + table, QString());
}

QString DataSourceDatabaseFile(const QString& dataSource) {
    if (dataSource.isEmpty()) return {};
    char value[1024] = {0};
    const QByteArray name = dataSource.toUtf8();
    // The empty default means a data source with no "Database" key (an Access or server library,
    // or an unknown name) gives n <= 0 and so "".
    const int n = SQLGetPrivateProfileString(name.constData(), "Database", "", value,
                                             int(sizeof value), "odbc.ini");
    if (n <= 0) return {};
    const QString database = QString::fromUtf8(value, n);
    if (database.startsWith(QLatin1String("file:"))) {
        const QUrl url(database);
        // A read-only library's value such as "file:/data/dbMap.sqlite?mode=ro" gives
        // "/data/dbMap.sqlite". A URI that is not a local file gives "".
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    // A relative path is resolved against the current directory.
    return QFileInfo(database).absoluteFilePath();
}

QString DataSourceFileErrorText(const QString& dataSource, bool connecting,
                                const QString& driverWords, const QString& driverText) {
    const QString path = DataSourceDatabaseFile(dataSource);
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    return LibraryFileErrorText({path, info.isFile(), info.isFile() ? info.size() : 0}, connecting,
                                driverWords, driverText);
}

} // namespace kv
