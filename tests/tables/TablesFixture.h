// The Access test files imported once per test program, each registered as a data source of a
// private ODBC configuration and set as the data library the wizard and the browser read.
#pragma once

#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "import/MdbImport.h"
#include "platform/AppGlobals.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace kvtest {

// The test data folder beside the checkout; KORVANE_TESTDATA in the environment names another.
inline QString AccessTestFile(const QString& name) {
    return qEnvironmentVariable("KORVANE_TESTDATA", QStringLiteral(KORVANE_TESTDATA)) +
           QStringLiteral("/access/") + name;
}

// The imported SQLite file of an Access test file ("" when the test file is absent).
inline QString ImportedAccessFile(const QString& name) {
    static QTemporaryDir dir;
    static std::map<QString, QString> done;
    auto it = done.find(name);
    if (it != done.end()) return it->second;
    QString out;
    if (QFileInfo::exists(AccessTestFile(name))) {
        out = dir.filePath(QFileInfo(name).completeBaseName() + ".sqlite");
        kv::ImportReport report;
        if (kv::ConvertAccessFile(AccessTestFile(name), out, {}, &report) != 0) {
            ADD_FAILURE() << report.error.toStdString();
            out.clear();
        }
    }
    done[name] = out;
    return out;
}

class TablesFixture : public ::testing::Test {
protected:
    // Registers `accessName` as data source `dsn` and makes it library entry 1.
    bool useLibrary(const QString& accessName, const QString& dsn = QStringLiteral("KVDataLib")) {
        const QString file = ImportedAccessFile(accessName);
        if (file.isEmpty()) return false;
        OdbcSandbox::addDataSource(dsn, file);
        auto& e = kv::Libraries()[1];
        e.DataSourceName = dsn;
        e.DriverText = QStringLiteral("SQLite3");
        e.Registered = 1;
        return true;
    }
    void SetUp() override {
        if (!OdbcSandbox::sqliteDriverInstalled())
            GTEST_SKIP() << "the SQLite3 ODBC driver (libsqliteodbc) is not installed";
        sandbox_ = std::make_unique<OdbcSandbox>();
        kv::G().LanguageFlag = 0;
    }
    void TearDown() override {
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
        kv::G().LanguageFlag = 0;
    }
    std::unique_ptr<OdbcSandbox> sandbox_;
};

} // namespace kvtest

#define KV_REQUIRE_LIBRARY(name)                                                                   \
    do {                                                                                           \
        if (!useLibrary(name)) GTEST_SKIP() << "Access test file " << name << " not found";        \
    } while (0)
