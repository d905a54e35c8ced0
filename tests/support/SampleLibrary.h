// The sample library for tests that only read it: the one the CTest fixture made once
// (KORVANE_SAMPLE_FIXTURE), or, when the test runs on its own, a fresh one made by the library
// maker in the test's private folder. Needs KORVANE_SAMPLE_FIXTURE and KORVANE_LIBMAKE_EXE.
#pragma once

#include "app/Frame.h"
#include "app/Startup.h"
#include "db/OdbcSandbox.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace kvtest {

// The sample library's folder, or "" when the library maker failed.
inline QString SampleLibraryFolder(OdbcSandbox& sandbox) {
    const QString fixture = QStringLiteral(KORVANE_SAMPLE_FIXTURE);
    if (QFile::exists(fixture + QStringLiteral("/Diagram/dbDiagr.sqlite"))) return fixture;
    const QString own = sandbox.file(QStringLiteral("sample"));
    if (QProcess::execute(QStringLiteral(KORVANE_LIBMAKE_EXE), {QStringLiteral("--quiet"), own}) !=
        0)
        return {};
    return own;
}

// A test on the sample library as Korvane runs on it: the library's folder the current directory
// and the start-up services installed; the directory and the frame's library hooks are put back
// afterwards. A fixture that adds to SetUp calls this one first and stops when it skipped or
// failed (IsSkipped(), HasFatalFailure()).
class SampleLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        kv::G().reset();
        library = SampleLibraryFolder(sandbox);
        ASSERT_FALSE(library.isEmpty()) << "the library maker could not make the sample";
        previousDir = QDir::currentPath();
        QDir::setCurrent(library);
        kv::InstallStartupServices();
    }
    void TearDown() override {
        QDir::setCurrent(previousDir);
        kv::AccessG::setLibraryHooks({});
    }
    OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    QString library, previousDir;
};

} // namespace kvtest
