// Data sources private to one process: the scope's file, its seed, its removal, and the sweep
// of files left by processes that are gone. (Several processes at once: tests/app.)
#include "OdbcSandbox.h"
#include "db/Libraries.h"
#include "db/PrivateOdbc.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using kvtest::OdbcSandbox;

namespace {

// Puts ODBCINI and the seed variable back as they were.
class SavedEnvironment {
public:
    SavedEnvironment() {
        for (const char* name : {"ODBCINI", "KORVANE_USER_ODBCINI"})
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    }
    ~SavedEnvironment() {
        for (const auto& v : saved_) {
            if (v.set)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
        }
    }

private:
    struct Variable {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Variable> saved_;
};

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class PrivateOdbcTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        folder = sandbox.file("run");
    }
    OdbcSandbox sandbox;
    SavedEnvironment environment;
    QString folder;
};

TEST_F(PrivateOdbcTest, RegistrationsGoToTheProcessFileSeededWithTheUsersOwn) {
    const QByteArray users = "[Mine]\nDriver=SQLite3\nDatabase=/somewhere/mine.sqlite\n\n";
    OdbcSandbox::writeIni("user.ini", users);
    const QByteArray system = "[Shared]\nDriver=SQLite3\nDatabase=/shared.sqlite\n\n";
    OdbcSandbox::writeIni("odbc.ini", system);
    const QString userFile = OdbcSandbox::iniFile("user.ini");
    {
        kv::PrivateOdbcScope scope(folder);
        ASSERT_TRUE(scope.ok()) << scope.error().toStdString();
        EXPECT_EQ(kv::PrivateOdbcScope::active(), &scope);
        EXPECT_EQ(QFileInfo(scope.file()).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_EQ(qEnvironmentVariable("ODBCINI"), scope.file());
        EXPECT_EQ(scope.seed(), userFile);
        EXPECT_TRUE(kv::RegistrationIsPrivate());
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

        // The library set lands in the private file, beside the user's data sources.
        QDir(sandbox.path()).mkpath("lib");
        const QString oldDir = QDir::currentPath();
        QDir::setCurrent(sandbox.file("lib"));
        const auto savedFields = kv::G().SysName;
        kv::G().SysName = {};
        kv::G().SysName[4] = "maps";
        kv::G().SysName[10] = "0";
        kv::MessageRecorder messages;
        ASSERT_EQ(kv::RegisterLibraries(), 0);
        QFile f(scope.file());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray mine = f.readAll();
        EXPECT_TRUE(mine.contains("[Mine]"));
        EXPECT_TRUE(mine.contains("[KVMapLib]"));
        kv::UnregisterLibraries();
        kv::G().SysName = savedFields;
        QDir::setCurrent(oldDir);
        EXPECT_TRUE(messages.messages.empty());

        // A second scope in the same process is refused.
        kv::PrivateOdbcScope second(folder);
        EXPECT_FALSE(second.ok());
        EXPECT_EQ(kv::PrivateOdbcScope::active(), &scope);
    }
    // Gone, and the shared files untouched.
    EXPECT_EQ(kv::PrivateOdbcScope::active(), nullptr);
    EXPECT_EQ(FilesIn(folder), QStringList{"sweep.lock"});
    EXPECT_EQ(OdbcSandbox::readIni("user.ini"), users);
    EXPECT_EQ(OdbcSandbox::readIni("odbc.ini"), system);

    // A process started by one that had a scope inherits its ODBCINI (now a file in the private
    // folder); it still seeds from the user's own file.
    kv::PrivateOdbcScope child(folder);
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(child.seed(), userFile);
    QFile f(child.file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), users);
}

TEST_F(PrivateOdbcTest, TheSweepRemovesOnlyTheFilesOfProcessesThatAreGone) {
    ASSERT_TRUE(QDir().mkpath(folder));
    auto touch = [&](const QString& name) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[KVMapLib]\n");
    };
    for (const char* name : {"odbc-11-a.lock", "odbc-11-a.ini", "odbc-12-b.lock", "odbc-12-b.ini",
                             "odbc-13-c.ini", "odbc-14-d.lock", "notes.txt"})
        touch(name);
    // A living owner holds its lock file locked.
    const int fd = ::open(QFile::encodeName(folder + "/odbc-12-b.lock").constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(kv::SweepPrivateOdbcFolder(folder), 3);
    EXPECT_EQ(FilesIn(folder),
              (QStringList{"notes.txt", "odbc-12-b.ini", "odbc-12-b.lock", "sweep.lock"}));
    ::close(fd);
    // Entering a scope sweeps too.
    {
        kv::PrivateOdbcScope scope(folder);
        ASSERT_TRUE(scope.ok());
        EXPECT_EQ(FilesIn(folder).size(), 4); // notes, sweep lock and the scope's own pair
    }
    EXPECT_EQ(FilesIn(folder), (QStringList{"notes.txt", "sweep.lock"}));
    EXPECT_EQ(kv::SweepPrivateOdbcFolder(sandbox.file("missing")), 0);
}

TEST_F(PrivateOdbcTest, AFolderThatIsNotPrivateIsRefusedAndRegistrationWithIt) {
    const QString target = sandbox.file("target");
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(target, folder)); // someone's link where the folder should be
    {
        kv::PrivateOdbcScope scope(folder);
        EXPECT_FALSE(scope.ok());
        EXPECT_TRUE(scope.error().contains("not a folder")) << scope.error().toStdString();
        EXPECT_FALSE(kv::RegistrationIsPrivate());
        kv::MessageRecorder messages;
        EXPECT_EQ(kv::RegisterLibraries(), -1);
        EXPECT_EQ(messages.messages.size(), 1u);
    }
    EXPECT_TRUE(FilesIn(target).isEmpty());
    EXPECT_TRUE(OdbcSandbox::readIni("user.ini").isEmpty());

    // A folder of ours that others could read is closed first.
    const QString open = sandbox.file("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    kv::PrivateOdbcScope scope(open);
    ASSERT_TRUE(scope.ok()) << scope.error().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(open).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(kv::RegistrationIsPrivate());
}

} // namespace
