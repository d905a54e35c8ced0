// The korvane-import command.
#include "ImportTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

// Result of one tool run. A code of -1 means the process did not finish within a minute or did not
// exit normally; after a time-out, out and err also stay empty.
struct ToolRun {
    int code = -1;
    QString out, err;
};

// Starts the built korvane-import with args and waits at most 60 s. Standard output and error are
// read only after the process has ended, and are decoded with the local 8-bit codec.
ToolRun Tool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KORVANE_IMPORT_TOOL), args);
    ToolRun r;
    if (!p.waitForFinished(60000)) return r;
    // A crash maps to -1, so it cannot be mistaken for a real exit code of 0, 1 or 2.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(ImportTool, HelpAndUsageErrors) {
    const ToolRun help = Tool({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(
        QLatin1String("korvane-import [--code-page NAME] [--time-limit SECONDS] INPUT.mdb "
                      "OUTPUT.sqlite")));
    // Usage errors exit with 2, apart from the 1 of a failed import: one positional argument, an
    // unknown option, and --code-page given last without a value.
    EXPECT_EQ(Tool({QStringLiteral("only-one.mdb")}).code, 2);
    EXPECT_EQ(Tool({QStringLiteral("--bogus"), QStringLiteral("a"), QStringLiteral("b")}).code, 2);
    EXPECT_EQ(Tool({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("--code-page")}).code,
              2);
}

TEST(ImportTool, ConvertsWithTheCodePageOption) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("n.sqlite"));
    // Code page 437 reads byte E4 as "Σ": the option reaches the table names.
    const ToolRun r = Tool({QStringLiteral("--code-page"), QStringLiteral("CP437"),
                            kvtest::AccessFile("nwind.mdb"), out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("9 tables, 4032 rows"))) << r.out.toStdString();
    EXPECT_EQ(kvtest::Value(out, "SELECT COUNT(*) FROM \"UmsΣtze\"").toLongLong(), 830);
}

TEST(ImportTool, FailureExitsWithOneAndNamesTheFile) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("plain.mdb"));
    kvtest::WriteAll(in, "plain text");
    const ToolRun r = Tool({in, dir.filePath(QStringLiteral("o.sqlite"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(in)) << r.err.toStdString();
    // The failed import leaves the folder as it found it, holding only the input and no partial
    // output.
    EXPECT_EQ(kvtest::FilesIn(dir.path()), QStringList{QStringLiteral("plain.mdb")});
}

} // namespace
