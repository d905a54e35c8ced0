// A private ODBC configuration for one test: ODBCSYSINI, ODBCINI and HOME point into a temporary
// folder that holds a copy of the machine's driver list, so no test reads or writes the user's
// or the machine's data sources. Also small SQLite fixture files.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace kvtest {

class OdbcSandbox {
public:
    // drivers: the odbcinst.ini text; empty = a copy of the system's.
    // systemIni: whether the system odbc.ini exists (the installer only writes into one that does).
    //
    // The driver manager reads ODBCSYSINI and HOME once per process and keeps them, so every
    // sandbox of a test program shares one private configuration folder whose files are laid
    // anew for each test; each test's own files go to a fresh folder inside it.
    explicit OdbcSandbox(const QByteArray& drivers = {}, bool systemIni = true) {
        QByteArray text = drivers;
        if (text.isEmpty()) {
            QFile f(QStringLiteral("/etc/odbcinst.ini"));
            if (f.open(QIODevice::ReadOnly)) text = f.readAll();
        }
        QFile::remove(iniFile(QStringLiteral("odbc.ini")));
        QFile::remove(iniFile(QStringLiteral("user.ini")));
        writeIni(QStringLiteral("odbcinst.ini"), text);
        if (systemIni) writeIni(QStringLiteral("odbc.ini"), {});
        clearIniCache();
    }
    ~OdbcSandbox() {
        QFile::remove(iniFile(QStringLiteral("odbc.ini")));
        QFile::remove(iniFile(QStringLiteral("user.ini")));
        clearIniCache();
    }
    OdbcSandbox(const OdbcSandbox&) = delete;
    OdbcSandbox& operator=(const OdbcSandbox&) = delete;

    static bool sqliteDriverInstalled() {
        QFile f(QStringLiteral("/etc/odbcinst.ini"));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("[SQLite3]");
    }

    // This test's own folder and its files.
    QString path() const { return work_.path(); }
    QString file(const QString& name) const { return work_.filePath(name); }
    QByteArray read(const QString& name) const { return readPath(file(name)); }
    void write(const QString& name, const QByteArray& bytes) const { writePath(file(name), bytes); }

    // The configuration files: "odbcinst.ini", "odbc.ini" (system), "user.ini" (ODBCINI).
    static QString iniFile(const QString& name) { return root().filePath(name); }
    static QByteArray readIni(const QString& name) { return readPath(iniFile(name)); }
    static void writeIni(const QString& name, const QByteArray& bytes) {
        writePath(iniFile(name), bytes);
        clearIniCache();
    }
    // Adds a user data source of the SQLite3 driver.
    static void addDataSource(const QString& name, const QString& database) {
        QByteArray text = readIni(QStringLiteral("user.ini"));
        text += "[" + name.toUtf8() + "]\nDriver=SQLite3\nDatabase=" + database.toUtf8() +
                "\nNoCreat=1\n\n";
        writeIni(QStringLiteral("user.ini"), text);
    }
    // The driver manager keeps what it read from the ini files for 20 seconds; every write
    // through the installer forgets it. Files written behind its back need this.
    static void clearIniCache() {
        SQLWritePrivateProfileString("KVSandbox", "Touched", "1",
                                     iniFile(QStringLiteral("scratch.ini")).toUtf8().constData());
    }

private:
    static QDir root() {
        static QTemporaryDir dir;
        static bool set = [] {
            ::setenv("ODBCSYSINI", dir.path().toUtf8().constData(), 1);
            ::setenv("ODBCINI", dir.filePath("user.ini").toUtf8().constData(), 1);
            ::setenv("HOME", dir.path().toUtf8().constData(), 1);
            ::unsetenv("ODBCINSTINI");
            return true;
        }();
        (void)set;
        return QDir(dir.path());
    }
    static QByteArray readPath(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writePath(const QString& p, const QByteArray& bytes) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << p.toStdString();
        f.write(bytes);
    }

    QTemporaryDir work_{root().filePath(QStringLiteral("test-XXXXXX"))};
};

// Runs SQL on a SQLite file (created when missing); fails the test on an error.
inline void Sqlite(const QString& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

} // namespace kvtest

#define KV_REQUIRE_SQLITE_DRIVER()                                                                 \
    do {                                                                                           \
        if (!kvtest::OdbcSandbox::sqliteDriverInstalled())                                         \
            GTEST_SKIP() << "the SQLite3 ODBC driver (libsqliteodbc) is not installed";            \
    } while (0)
