/*
 * Gives the importer tests their fixtures: the path of an Access test file, whole-file reads and
 * writes, read-only SQLite queries whose columns come back as QVariants, and an environment
 * sandbox. PrivateHome points XDG_CACHE_HOME, HOME, ODBCSYSINI and ODBCINI at folders of its own
 * and records each old value in saved_, so that its destructor can put them back. ODBCINSTINI,
 * when set, is recorded and unset as well. Every PrivateHome of a process shares one ODBC folder,
 * made on the first call of OdbcFolder.
 */
#include "ImportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <sqlite3.h>

namespace kvtest {

QString AccessFile(const char* name) {
    // KORVANE_TESTDATA in the environment names another copy of the test data.
    QString root = qEnvironmentVariable("KORVANE_TESTDATA");
    // A variable that is set but empty counts as unset, so the folder compiled into the build is
    // used.
    if (root.isEmpty()) root = QStringLiteral(KORVANE_TESTDATA);
    return root + QStringLiteral("/access/") + QString::fromUtf8(name);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty array, the same result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_* returns only from WriteAll, so the calling test goes on after a failed write.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

std::vector<std::vector<QVariant>> Query(const QString& file, const std::string& sql) {
    std::vector<std::vector<QVariant>> rows;
    sqlite3* db = nullptr;
    // Opened read-only, so a query never changes the file a test checks.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file.toStdString();
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here as well.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    // A length of -1 reads the SQL up to its terminating NUL, and only its first statement is
    // prepared.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    // Any result other than SQLITE_ROW, whether done or an error, ends the rows.
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<QVariant> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                row.emplace_back(qlonglong(sqlite3_column_int64(st, i)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(st, i));
                break;
            case SQLITE_TEXT:
                row.emplace_back(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                      sqlite3_column_bytes(st, i)));
                break;
            case SQLITE_BLOB:
                row.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                            sqlite3_column_bytes(st, i)));
                break;
            default:
                // SQLITE_NULL lands here as an invalid QVariant.
                row.emplace_back();
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

QVariant Value(const QString& file, const std::string& sql) {
    auto rows = Query(file, sql);
    // An empty result, a failed query and a NULL in the first cell all give an invalid QVariant.
    return rows.empty() || rows[0].empty() ? QVariant() : rows[0][0];
}

namespace {

// unixODBC reads ODBCSYSINI and ODBCINI once per process, so every test of the process
// shares one ODBC folder; each PrivateHome empties its data source lists.
QString OdbcFolder() {
    // Static locals: the folder lasts until the process ends, and the driver list is copied only
    // on the first call.
    static QTemporaryDir dir;
    static bool ready = [] {
        QFile::copy(QStringLiteral("/etc/odbcinst.ini"),
                    dir.filePath(QStringLiteral("odbcinst.ini")));
        return true;
    }();
    (void)ready;
    return dir.path();
}

} // namespace

PrivateHome::PrivateHome() {
    const QString root = dir_.path();
    const QString odbc = OdbcFolder();
    QDir().mkpath(root + QStringLiteral("/cache"));
    const std::pair<const char*, QString> vars[] = {
        {"XDG_CACHE_HOME", root + QStringLiteral("/cache")},
        {"HOME", root},
        {"ODBCSYSINI", odbc},
        {"ODBCINI", odbc + QStringLiteral("/user.ini")},
    };
    // Each old value is stored with a flag for whether it was set, so that an unset variable is
    // unset again rather than set to an empty string.
    for (const auto& [name, value] : vars) {
        const char* old = std::getenv(name);
        saved_.push_back({name, {old != nullptr, old ? old : ""}});
        ::setenv(name, value.toUtf8().constData(), 1);
    }
    // An empty system data source list the installer can write into, and no user one.
    QFile(odbc + QStringLiteral("/odbc.ini")).open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Removing user.ini drops any user data source list that an earlier test of the same process
    // wrote.
    QFile::remove(odbc + QStringLiteral("/user.ini"));
    if (const char* inst = std::getenv("ODBCINSTINI")) {
        // Recorded so that the destructor sets it again.
        saved_.push_back({"ODBCINSTINI", {true, inst}});
        ::unsetenv("ODBCINSTINI");
    }
}

PrivateHome::~PrivateHome() {
    // Restores every saved variable, including ODBCINSTINI when the constructor unset it.
    for (const auto& [name, old] : saved_) {
        if (old.first)
            ::setenv(name.c_str(), old.second.c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

QStringList FilesIn(const QString& folder) {
    // Hidden and System entries are listed too, so leftover dot-files are found, and sorting by
    // name makes two lists comparable with ==.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace kvtest
