/*
 * Maps a library name to an SQLite file and, when only an Access file is present, imports it into
 * a per-user cache whose file name is keyed by the Access file's canonical path, size,
 * modification time and the importer version. ResolveImportedLibraryFile finds the file,
 * CachedImportPath names its cache file, and ImportWithProgress runs ConvertAccessFileIsolated on
 * a worker thread while a timer on the user-interface thread drives a progress dialog. After a
 * successful import RemoveStaleImports deletes older cache files of the same Access file. Failed
 * imports and imports with reader warnings are appended to import.log beside the cache folder.
 */
#include "import/AutoImport.h"

#include "import/AccessReader.h"
#include "import/MdbImport.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

namespace kv {
namespace {

// Part of every cache key: a new importer that writes differently makes new cache files.
constexpr char kImporterVersion[] = "korvane-import 1";

// A function-local static, so the hook exists on first use; SetImportProgressObserver replaces it
// and the progress timer in ImportWithProgress calls it on each tick.
std::function<void(QProgressDialog&)>& Observer() {
    static std::function<void(QProgressDialog&)> observer;
    return observer;
}

// The first 16 hex digits of the SHA-256, that is 64 of its bits: short enough for a file name.
QString Hex16(const QByteArray& data) {
    return QString::fromLatin1(
        QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16));
}

// folder/baseName + ext, the exact name first, then the first entry whose name matches in
// any letter case.
QString FindAccessFile(const QString& folder, const QString& baseName) {
    // Two passes: exact names with .mdb before .accdb, then a case-insensitive scan. Example:
    // baseName "dbMap" and a file "DBMAP.MDB" are matched only in the second pass.
    const QDir dir(folder);
    for (const char* ext : {".mdb", ".accdb"}) {
        const QString path = dir.filePath(baseName + QLatin1String(ext));
        if (QFileInfo(path).isFile()) return path;
    }
    // Sorted by name, so when several entries differ only in letter case the same one wins each
    // time.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const char* ext : {".mdb", ".accdb"}) {
        const QString wanted = baseName + QLatin1String(ext);
        for (const QString& e : entries)
            if (e.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    }
    // Empty when neither extension matches; the caller then falls back to the .sqlite path.
    return {};
}

// The part of a cache file name that stays the same while the Access file changes.
QString CachePrefix(const QFileInfo& fi) {
    // Hashing the canonical path gives two same-named Access files in different folders different
    // cache files, and a symlink or relative path leads to the same key as its target.
    return fi.completeBaseName() + QLatin1Char('-') + Hex16(fi.canonicalFilePath().toUtf8());
}

// Removes the older imports of the same Access file.
void RemoveStaleImports(const QString& cached) {
    const QFileInfo fi(cached);
    const QString name = fi.fileName();
    // Keeps everything up to and including the last '-', which sits before the state hash:
    // "name-<path hash>-<state hash>.sqlite" gives "name-<path hash>-".
    const QString prefix = name.left(name.lastIndexOf(QLatin1Char('-')) + 1);
    QDir dir = fi.dir();
    const QStringList old =
        dir.entryList({prefix + QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name);
    // Every cache file with that prefix except the one just written is an earlier state of the
    // same Access file.
    for (const QString& e : old)
        if (e != name) dir.remove(e);
    // Temporary files of imports whose process was killed ("<name>.import-<pid>-<n>").
    const QStringList partial = dir.entryList({prefix + QStringLiteral("*.sqlite.import-*")},
                                              QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& e : partial) {
        // Skips the 8 characters of ".import-", leaving "<pid>-<n>".
        const QString rest = e.mid(e.lastIndexOf(QLatin1String(".import-")) + 8);
        bool ok = false;
        const qint64 pid = rest.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // Signal 0 only probes whether the process exists; only ESRCH (no such process) removes
        // the file, so a temporary file of a running import, or of a process owned by another user
        // (EPERM), is kept.
        if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) dir.remove(e);
    }
}

// The import log in the cache folder: one entry per import that failed or whose reader wrote
// warnings, with the first lines it wrote. Kept short: started again when past 256 kB.
void LogImport(const QString& access, int rc, const ImportReport& report) {
    // Successful imports without warnings are not logged, and cancelled ones never are.
    if (rc == 0 && report.warnings.isEmpty()) return;
    if (report.cancelled) return;
    // Beside the cache folder, not in it: the folder holds imports only.
    QFile log(QFileInfo(ImportCacheFolder()).absolutePath() + QStringLiteral("/import.log"));
    // size() reads the size on disk before opening; past 256 << 10 = 262144 bytes the log is
    // truncated and this entry starts it again.
    const bool restart = log.size() > (256 << 10);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Text |
                  (restart ? QIODevice::Truncate : QIODevice::Append)))
        return;
    QString entry = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + access +
                    QLatin1Char('\n');
    entry += rc == 0 ? QStringLiteral("  imported\n")
                     : QStringLiteral("  ") + report.error + QLatin1Char('\n');
    for (const QString& w : report.warnings)
        entry += QStringLiteral("  | ") + w + QLatin1Char('\n');
    if (report.droppedWarningLines > 0)
        entry += QStringLiteral("  | ... %1 more lines dropped\n").arg(report.droppedWarningLines);
    log.write(entry.toUtf8());
}

// Imports with a progress dialog, the import itself on a worker thread so that the dialog
// stays responsive. Returns 0 or -1; cancelled is set when the user cancelled.
int ImportWithProgress(const QString& access, const QString& cached, bool& cancelled) {
    // Atomics because the worker thread writes done, total and finished through the progress
    // callback while the timer on the user-interface thread reads them.
    std::atomic<long long> done{0}, total{0};
    std::atomic<bool> cancel{false}, finished{false};
    ImportOptions options;
    options.progress = [&](long long d, long long t) {
        done = d;
        total = t;
        // Returning false asks the importer to stop at its next progress call.
        return !cancel.load();
    };
    ImportReport report;
    int rc = -1;

    // Without a QApplication, for example under a plain QCoreApplication, the import runs on the
    // calling thread with no dialog.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        rc = ConvertAccessFileIsolated(access, cached, options, &report);
    } else {
        const QString name = QFileInfo(access).fileName();
        QProgressDialog dialog(
            Tx("Importing the Access library %1 ...", "正在导入 Access 库 %1 ...").arg(name),
            Tx("Cancel", "取消"), 0, 100, QApplication::activeWindow());
        dialog.setWindowTitle(Tx("Message", "消息"));
        dialog.setWindowModality(Qt::ApplicationModal);
        // Auto-close and auto-reset are off so that reaching 100 % neither hides nor resets the
        // dialog before the worker has ended.
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        dialog.setValue(0);
        dialog.show();

        // The lambda captures locals by reference; they outlive the thread because worker.join()
        // runs before they go out of scope.
        std::thread worker([&] {
            rc = ConvertAccessFileIsolated(access, cached, options, &report);
            finished = true;
        });
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(25);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const long long t = total.load();
            // Percent of rows done; example: 250 of 1000 rows gives 25. Stays 0 until the importer
            // has reported a total.
            dialog.setValue(t > 0 ? int(done.load() * 100 / t) : 0);
            if (Observer()) Observer()(dialog);
            if (dialog.wasCanceled()) cancel = true;
            // The loop ends only when the worker has finished, so after a cancel it keeps ticking
            // until the importer sees the flag and stops.
            if (finished.load()) loop.quit();
        });
        tick.start();
        loop.exec();
        worker.join();
        // Catches a Cancel clicked after the last tick, which the timer never saw.
        if (dialog.wasCanceled()) cancel = true;
        dialog.hide();
        // The worker can complete successfully after Cancel was clicked; its cache file is deleted
        // so that a cancelled import never leaves one.
        if (cancel && rc == 0) { // cancelled just as it ended: keep nothing
            QFile::remove(cached);
            rc = -1;
            report.cancelled = true;
        }
    }
    cancelled = report.cancelled;
    LogImport(access, rc, report);
    // A cancelled import shows no message; a failed one shows the importer's error.
    if (rc != 0 && !report.cancelled) ShowMessage(ImportErrorTitle(), report.error);
    return rc;
}

} // namespace

void SetImportProgressObserver(std::function<void(QProgressDialog&)> observer) {
    Observer() = std::move(observer);
}

QString ImportCacheFolder() {
    // A relative XDG_CACHE_HOME is treated like an unset one and ignored.
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/korvane/libraries");
}

QString CachedImportPath(const QString& accessFile) {
    const QFileInfo fi(accessFile);
    if (!fi.isFile()) return {};
    // Any change of size, modification time (milliseconds) or importer version yields a different
    // hash and so a new cache file name; the earlier file is then removed by RemoveStaleImports.
    const QByteArray state = QByteArray::number(fi.size()) + ' ' +
                             QByteArray::number(fi.lastModified().toMSecsSinceEpoch()) + ' ' +
                             kImporterVersion;
    return ImportCacheFolder() + QLatin1Char('/') + CachePrefix(fi) + QLatin1Char('-') +
           Hex16(state) + QStringLiteral(".sqlite");
}

QString ResolveImportedLibraryFile(const QString& folder, const QString& baseName) {
    // A .sqlite file beside the library always wins over any Access file.
    const QString sqlite = QDir(folder).filePath(baseName + QStringLiteral(".sqlite"));
    if (QFileInfo(sqlite).isFile()) return sqlite;
    const QString access = FindAccessFile(folder, baseName);
    if (access.isEmpty()) return sqlite;
    const QString cached = CachedImportPath(access);
    if (cached.isEmpty()) return sqlite;
    // A cache file of the current state already exists: it is reused without importing.
    if (QFileInfo(cached).isFile()) return cached;

    if (!QDir().mkpath(QFileInfo(cached).absolutePath())) {
        ShowMessage(ImportErrorTitle(),
                    Tx("Cannot import \"%1\": the cache folder \"%2\" cannot be created",
                       "无法导入 \"%1\"：无法创建缓存文件夹 \"%2\"")
                        .arg(access, QFileInfo(cached).absolutePath()));
        return sqlite;
    }
    bool cancelled = false;
    // On failure or cancel the missing .sqlite path is returned, so the connection reports the
    // library as absent.
    if (ImportWithProgress(access, cached, cancelled) != 0) return sqlite;
    // Stale files are removed only after a successful import, so a failed one never costs the
    // previous cache.
    RemoveStaleImports(cached);
    return cached;
}

} // namespace kv
