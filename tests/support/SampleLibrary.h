// The sample library for tests that only read it: the one the CTest fixture made once
// (KORVANE_SAMPLE_FIXTURE), or, when the test runs on its own, a fresh one made by the library
// maker in the test's private folder. Needs KORVANE_SAMPLE_FIXTURE and KORVANE_LIBMAKE_EXE.
#pragma once

#include "db/OdbcSandbox.h"

#include <QFile>
#include <QProcess>
#include <QString>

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

} // namespace kvtest
