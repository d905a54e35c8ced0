// Shared by the tool tests: libraries made once per test program, the real elevation files, and
// running a tool as a user runs it.
#pragma once

#include "db/OdbcSandbox.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kvtest {

// The real test data folder: KORVANE_TESTDATA in the environment, else the one beside the
// checkout.
inline QString TestData() {
    const QString env = qEnvironmentVariable("KORVANE_TESTDATA");
    return env.isEmpty() ? QStringLiteral(KORVANE_TESTDATA) : env;
}

// A library folder made by korvane-libmake with the given options, once per test program
// (keyed by the options); empty when the maker failed.
inline QString MadeLibrary(const QStringList& options) {
    static QTemporaryDir dir;
    static QMap<QString, QString> made;
    const QString key = options.join(QLatin1Char('|'));
    if (made.contains(key)) return made[key];
    const QString folder = dir.filePath(QString::number(made.size()));
    QStringList args{QStringLiteral("--quiet")};
    args << options << folder;
    const int rc = QProcess::execute(QStringLiteral(KORVANE_LIBMAKE_EXE), args);
    made[key] = rc == 0 ? folder : QString();
    return made[key];
}

// The sample library: the one the test run's fixture made, or one made here when the program
// runs by itself.
inline QString SampleLibrary() {
    const QString fixture = QStringLiteral(KORVANE_SAMPLE_FIXTURE);
    if (QFile::exists(fixture + QStringLiteral("/KVLib/SysName.TXT"))) return fixture;
    return MadeLibrary({});
}

struct ToolRun {
    int exitCode = -1;
    QByteArray out, err;
};

inline ToolRun RunTool(const QString& program, const QStringList& args,
                       const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(30000)) return r;
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace kvtest
