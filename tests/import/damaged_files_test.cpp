// Damaged copies of the shared Access files, made from seeds and imported through the Access
// reader: every import ends within its time limit with an import or a refusal naming the file,
// and the reader never dies on one. The seed range is small in the suite; a long run by hand:
//   KORVANE_DAMAGE_SEEDS=3000 [KORVANE_DAMAGE_FIRST=1] [KORVANE_DAMAGE_KEEP=folder]
//   import_tests --gtest_filter='DamagedAccessFiles.*'
// prints the figures (outcomes, slowest import, most lines the reader wrote) and, with
// KORVANE_DAMAGE_KEEP, writes every damaged copy into that folder (to try other readers on).
#include "Damage.h"
#include "ImportTestSupport.h"

#include "import/AccessReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long long kSuiteSeeds = 4; // the sanitizer build is several times slower
#else
constexpr long long kSuiteSeeds = 8;
#endif

long long EnvNumber(const char* name, long long fallback) {
    bool ok = false;
    const long long v = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && v > 0 ? v : fallback;
}

const char* const kSharedFiles[] = {"nwind.mdb", "DateTestDatabase.mdb", "ASampleDatabase.accdb"};

struct Figures {
    long long imported = 0, refused = 0, damaged = 0;
    double slowest = 0;
    QString slowestWhat;
    long long mostLines = 0;
    qsizetype longestMessage = 0;
};

TEST(DamagedAccessFiles, EndInTimeWithAnImportOrARefusalNamingTheFile) {
    const long long seeds = EnvNumber("KORVANE_DAMAGE_SEEDS", kSuiteSeeds);
    const long long first = EnvNumber("KORVANE_DAMAGE_FIRST", 1);
    const QString keep = qEnvironmentVariable("KORVANE_DAMAGE_KEEP");
    QTemporaryDir dir;
    Figures f;
    int files = 0;
    for (const char* name : kSharedFiles) {
        const QByteArray original = kvtest::ReadAll(kvtest::AccessFile(name));
        if (original.isEmpty()) continue;
        ++files;
        const QString suffix = QFileInfo(QString::fromLatin1(name)).suffix();
        const QString in = dir.filePath(QStringLiteral("damaged.") + suffix);
        const QString out = dir.filePath(QStringLiteral("out.sqlite"));
        for (long long seed = first; seed < first + seeds; ++seed) {
            QString what;
            const QByteArray bytes = kvtest::Damaged(original, std::uint64_t(seed), &what);
            kvtest::WriteAll(in, bytes);
            kv::ImportOptions options;
            options.timeLimit = std::chrono::seconds(60);
            kv::ImportReport report;
            QElapsedTimer clock;
            clock.start();
            const int rc = kv::ConvertAccessFileIsolated(in, out, options, &report);
            const double seconds = clock.elapsed() / 1000.0;
            const QString where = QStringLiteral("%1 seed %2 (%3)").arg(name).arg(seed).arg(what);
            if (seconds > f.slowest) {
                f.slowest = seconds;
                f.slowestWhat = where;
            }
            f.mostLines = qMax(f.mostLines, report.warnings.size() + report.droppedWarningLines);
            f.longestMessage = qMax(f.longestMessage, report.error.size());
            if (rc == 0) {
                ++f.imported;
                EXPECT_TRUE(QFileInfo::exists(out)) << where.toStdString();
            } else {
                report.damaged ? ++f.damaged : ++f.refused;
                EXPECT_FALSE(report.damaged)
                    << where.toStdString() << ": " << report.error.toStdString();
                EXPECT_TRUE(report.error.contains(in)) << where.toStdString();
                EXPECT_FALSE(QFileInfo::exists(out)) << where.toStdString();
            }
            if (!keep.isEmpty())
                kvtest::WriteAll(QDir(keep).filePath(QStringLiteral("%1-%2.%3")
                                                         .arg(QFileInfo(name).baseName())
                                                         .arg(seed)
                                                         .arg(suffix)),
                                 bytes);
            EXPECT_LE(report.warnings.size(), kv::kKeptWarningLines);
            QFile::remove(out);
        }
    }
    if (files == 0) GTEST_SKIP() << "no Access test files under " KORVANE_TESTDATA;
    std::printf("%d files x %lld seeds from %lld: %lld imported, %lld refused, %lld reader "
                "deaths or time-outs; slowest %.2f s (%s); the reader wrote at most %lld lines; "
                "longest message %lld characters\n",
                files, seeds, first, f.imported, f.refused, f.damaged, f.slowest,
                f.slowestWhat.toUtf8().constData(), f.mostLines, (long long)f.longestMessage);
}

// Damaged copies that once made the reader run without end: korvane-import, as a user runs it,
// refuses each in its own words (not by hitting the time limit) and writes a short message.
struct Regression {
    const char* file;
    qsizetype at;        // where the damage goes
    QByteArray expected; // the bytes there before
    qsizetype pageSize;  // page copy: page `at / pageSize` gets page `from`
    qsizetype from;
    const char* was;
};

TEST(DamagedAccessFiles, OnceEndlessCopiesAreRefusedWithAShortMessage) {
    const Regression cases[] = {
        // A property block of the list of tables whose first record has length 0: libmdb
        // wrote "sequence error!" for ever (27 MB in three seconds).
        {"nwind.mdb", 1225332, QByteArray("KKD\0", 4), 0, 0, "endless warnings"},
        // A long-value page replaced by another page: the list of tables' property chain
        // loops, and libmdb read it for more than a minute.
        {"ASampleDatabase.accdb", 107 * 4096, {}, 4096, 10, "endless reading"},
    };
    int ran = 0;
    for (const Regression& c : cases) {
        QByteArray bytes = kvtest::ReadAll(kvtest::AccessFile(c.file));
        if (bytes.isEmpty()) continue;
        if (!c.expected.isEmpty()) {
            ASSERT_EQ(bytes.mid(c.at, c.expected.size()), c.expected)
                << c.file << " is not the shared file these cases were made from";
            bytes.replace(c.at + 4, 6, QByteArray(6, '\0'));
        } else {
            bytes.replace(c.at, c.pageSize, bytes.mid(c.from * c.pageSize, c.pageSize));
        }
        ++ran;
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("damaged.") +
                                        QFileInfo(QString::fromLatin1(c.file)).suffix());
        kvtest::WriteAll(in, bytes);
        QProcess tool;
        tool.start(QStringLiteral(KORVANE_IMPORT_TOOL),
                   {QStringLiteral("--time-limit"), QStringLiteral("120"), in,
                    dir.filePath(QStringLiteral("out.sqlite"))});
        ASSERT_TRUE(tool.waitForFinished(180000)) << c.was;
        const QByteArray err = tool.readAllStandardError();
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << c.was;
        EXPECT_EQ(tool.exitCode(), 1) << c.was;
        EXPECT_TRUE(err.contains(("Cannot import \"" + in +
                                  "\": the file is damaged: its list of "
                                  "tables is unreadable")
                                     .toUtf8()))
            << c.was << ": " << err.toStdString();
        EXPECT_LT(err.size(), 2000) << c.was;
        EXPECT_EQ(kvtest::FilesIn(dir.path()), QStringList{QFileInfo(in).fileName()}) << c.was;
    }
    if (ran == 0) GTEST_SKIP() << "no Access test files under " KORVANE_TESTDATA;
}

} // namespace
