// The Access reader as a child process: a reader that crashes, floods its output or hangs is
// stopped and reported as damaged; cancel kills it; nothing half-written stays. Stand-in
// readers (small shell scripts) make each of those happen on purpose; the real reader covers
// the inputs that need no Access test file.
#include "ImportTestSupport.h"

#include "import/AccessReader.h"
#include "platform/AppGlobals.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

class AccessReaderTest : public ::testing::Test {
protected:
    void TearDown() override {
        kv::SetAccessReaderProgram({});
        kv::G().LanguageFlag = 0;
    }
    // A stand-in reader: a shell script; $out is its output file, as the real reader gets it.
    void useReader(const char* body) {
        const QString path = dir_.filePath(QStringLiteral("reader.sh"));
        kvtest::WriteAll(path, QByteArray("#!/bin/sh\nfor a; do out=$a; done\n") + body + "\n");
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        kv::SetAccessReaderProgram(path);
    }
    QString in() const { return dir_.filePath(QStringLiteral("lib.mdb")); }
    QString out() const { return dir_.filePath(QStringLiteral("lib.sqlite")); }
    int run(kv::ImportReport& report, kv::ImportOptions options = {}) {
        if (!QFile::exists(in())) kvtest::WriteAll(in(), "any bytes");
        QElapsedTimer clock;
        clock.start();
        const int rc = kv::ConvertAccessFileIsolated(in(), out(), options, &report);
        seconds_ = clock.elapsed() / 1000.0;
        return rc;
    }
    // Files left beside the input, the input and the stand-in reader excepted.
    QStringList leftOver() const {
        QStringList files = kvtest::FilesIn(dir_.path());
        files.removeAll(QStringLiteral("lib.mdb"));
        files.removeAll(QStringLiteral("reader.sh"));
        return files;
    }

    QTemporaryDir dir_;
    double seconds_ = 0;
};

TEST_F(AccessReaderTest, AReaderThatCrashesIsReportedAsDamagedInBothLanguages) {
    // It leaves a temporary file the way a real reader would, then dies.
    useReader("echo 'mdb_read_table: Unable to read page 7' >&2\n"
              ": > \"$out.import-$$-0\"\nkill -SEGV $$");
    kv::ImportReport report;
    EXPECT_EQ(run(report), -1);
    EXPECT_TRUE(report.damaged);
    EXPECT_EQ(report.error.toStdString(),
              "Cannot import \"" + in().toStdString() +
                  "\": the file is damaged: the Access reader stopped on it (signal 11, "
                  "Segmentation fault)\nThe reader reported:\nmdb_read_table: Unable to read "
                  "page 7");
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(' ').toStdString();

    kv::G().LanguageFlag = 1;
    EXPECT_EQ(run(report), -1);
    EXPECT_TRUE(
        report.error.startsWith(QStringLiteral("无法导入 \"") + in() +
                                QStringLiteral("\"：文件已损坏：Access 读取程序在读取时中止")))
        << report.error.toStdString();
    EXPECT_TRUE(report.error.contains(QStringLiteral("读取程序报告：")));
}

TEST_F(AccessReaderTest, AReaderThatFloodsItsOutputAndHangsIsStoppedAtTheLimit) {
    useReader("while :; do echo 'mdb_col_to_string called on unsupported data type 0'; done");
    kv::ImportOptions options;
    options.timeLimit = std::chrono::milliseconds(1500);
    kv::ImportReport report;
    EXPECT_EQ(run(report, options), -1);
    EXPECT_TRUE(report.damaged);
    EXPECT_TRUE(report.error.contains(QLatin1String("damaged or too complex: reading it took "
                                                    "longer than 2 s")))
        << report.error.toStdString();
    // The first lines are kept, the rest only counted.
    EXPECT_EQ(report.warnings.size(), kv::kKeptWarningLines);
    EXPECT_EQ(report.warnings[0], "mdb_col_to_string called on unsupported data type 0");
    EXPECT_GT(report.droppedWarningLines, 1000);
    EXPECT_LT(report.error.size(), 1000);
    EXPECT_LT(seconds_, 10);
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(' ').toStdString();
}

TEST_F(AccessReaderTest, CancelKillsTheReaderAndKeepsNothing) {
    // A reader that has renamed its output but not yet said so is killed too: the file goes.
    useReader("echo 'progress 5 10' >&3\necho complete > \"$out\"\nexec sleep 60");
    kv::ImportOptions options;
    long long seen = 0;
    options.progress = [&](long long done, long long) {
        seen = done;
        return done < 5;
    };
    kv::ImportReport report;
    EXPECT_EQ(run(report, options), -1);
    EXPECT_TRUE(report.cancelled);
    EXPECT_FALSE(report.damaged);
    EXPECT_TRUE(report.error.isEmpty());
    EXPECT_EQ(seen, 5);
    EXPECT_LT(seconds_, 10);
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(' ').toStdString();
}

TEST_F(AccessReaderTest, AReaderThatEndsWithoutAResultIsDamagedAMissingOneIsNamed) {
    useReader("exit 0");
    kv::ImportReport report;
    EXPECT_EQ(run(report), -1);
    EXPECT_TRUE(report.damaged);
    EXPECT_TRUE(report.error.contains(QLatin1String("ended without a result (exit status 0)")))
        << report.error.toStdString();

    kv::SetAccessReaderProgram(dir_.filePath(QStringLiteral("no-such-reader")));
    EXPECT_EQ(run(report), -1);
    EXPECT_FALSE(report.damaged);
    EXPECT_TRUE(report.error.contains(QStringLiteral("the Access reader \"") +
                                      dir_.filePath(QStringLiteral("no-such-reader")) +
                                      QStringLiteral("\" cannot be started")))
        << report.error.toStdString();
}

// The real reader on inputs made here: a missing file, a text file named .mdb, an Access
// header cut short, and a file whose page map points outside it.
TEST_F(AccessReaderTest, TheRealReaderRefusesBadInputsThatNeedNoTestFile) {
    struct Case {
        const char* name;
        QByteArray bytes; // empty: the file does not exist
        const char* expected;
    };
    QByteArray header(4096, '\0');
    header.replace(0, 20, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20));
    header[0x14] = 1; // Jet 4
    const Case cases[] = {
        {"missing.mdb", {}, "the file does not exist"},
        {"text.mdb", "just some text, not a database\n", "the file is not an Access database"},
        {"cut.mdb", header.left(100), "Cannot import"},
        {"header.mdb", header + QByteArray(3 * 4096, '\0'), "Cannot import"},
    };
    for (const Case& c : cases) {
        const QString path = dir_.filePath(QString::fromLatin1(c.name));
        if (!c.bytes.isEmpty()) kvtest::WriteAll(path, c.bytes);
        kv::ImportReport report;
        EXPECT_EQ(kv::ConvertAccessFileIsolated(path, out(), {}, &report), -1) << c.name;
        EXPECT_FALSE(report.damaged) << c.name << ": " << report.error.toStdString();
        EXPECT_TRUE(report.error.contains(path)) << report.error.toStdString();
        EXPECT_TRUE(report.error.contains(QLatin1String(c.expected))) << report.error.toStdString();
        EXPECT_FALSE(QFile::exists(out())) << c.name;
    }
}

} // namespace
