// Helpers of the importer tests: the Access test files, private cache/home folders and small
// SQLite queries.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvtest {

// KORVANE_TESTDATA/access/<name>; the environment variable of that name, when set, wins over
// the folder the build names.
QString AccessFile(const char* name);

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

// Every row of a query on a SQLite file: integers as qlonglong, reals as double, texts as
// QString, blobs as QByteArray, NULL as an invalid QVariant.
std::vector<std::vector<QVariant>> Query(const QString& file, const std::string& sql);
// The first column of the first row (invalid when there is none).
QVariant Value(const QString& file, const std::string& sql);

// Points XDG_CACHE_HOME and HOME into a temporary folder and ODBCSYSINI and ODBCINI into the
// process's private ODBC folder (a copy of the machine's driver list, empty data source lists)
// for the life of the object, restoring them after: no test touches the user's configuration.
class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;
    QString path() const { return dir_.path(); }
    QString cache() const { return dir_.path() + QStringLiteral("/cache"); }

private:
    QTemporaryDir dir_;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// Files in a folder (names only, sorted), hidden files included.
QStringList FilesIn(const QString& folder);

} // namespace kvtest

#define KV_REQUIRE_ACCESS(name)                                                                    \
    do {                                                                                           \
        if (!QFileInfo::exists(kvtest::AccessFile(name)))                                          \
            GTEST_SKIP() << "Access test file " << kvtest::AccessFile(name).toStdString()          \
                         << " not found";                                                          \
    } while (0)
