// Several Korvane processes at once in one account, on two libraries and on one library, ending
// and killed in every order: each keeps opening its own maps while the other comes and goes,
// the shared ODBC files are never written, and nothing of theirs is left behind.
#include "db/PrivateOdbc.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <memory>

namespace {

// Library A is the test run's small library (made here when the run has none); B is a copy of it
// whose map tiles are all red, so a process that reads the other's library shows it.
struct Libraries {
    QTemporaryDir dir;
    QString a, b;
    bool ok = false;
};
Libraries& libraries() {
    static Libraries l;
    static bool made = [] {
        l.a = INSTANCE_LIBRARY;
        l.b = l.dir.filePath("B");
        if (!QFileInfo::exists(l.a + "/KVLib/SysName.TXT")) {
            l.a = l.dir.filePath("A");
            if (QProcess::execute(KORVANE_LIBMAKE_EXE, {"--quiet", "--max-size", "300", l.a}) != 0)
                return false;
        }
        QDirIterator it(l.a, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = l.b + from.mid(l.a.size());
            QDir().mkpath(QFileInfo(to).path());
            if (!QFile::copy(from, to)) return false;
        }
        sqlite3* db = nullptr;
        if (sqlite3_open((l.b + "/Map/dbMap.sqlite").toUtf8().constData(), &db) != SQLITE_OK)
            return false;
        const char* red = "UPDATE GeogMapD SET Picture = CAST('RGB' || char(9) || '255' || "
                          "char(9) || '0' || char(9) || '0' || char(9) AS BLOB)";
        const bool updated = sqlite3_exec(db, red, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return updated;
    }();
    l.ok = made;
    return l;
}

// A private account: its own ODBC files (a system data source and a user one of its own), home
// and runtime folder.
struct Account {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QByteArray systemIni = "[Shared]\nDriver=SQLite3\nDatabase=/shared.sqlite\n\n";
    QByteArray userIni = "[Mine]\nDriver=SQLite3\nDatabase=/mine.sqlite\n\n";

    Account() {
        QFile::copy("/etc/odbcinst.ini", dir.filePath("odbcinst.ini"));
        write("odbc.ini", systemIni);
        write("user.ini", userIni);
        QDir(dir.path()).mkpath("run");
        env.insert("ODBCSYSINI", dir.path());
        env.insert("ODBCINI", dir.filePath("user.ini"));
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("ODBCINSTINI");
        env.remove("KORVANE_USER_ODBCINI");
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString folder() const { return dir.filePath("run/korvane-odbc"); }
    QStringList privateFiles() const {
        return QDir(folder()).entryList({"odbc-*"}, QDir::Files, QDir::Name);
    }
};

class Instance {
public:
    Instance(const Account& account, const QString& library, const char* program = INSTANCE_EXE) {
        p_.setProcessEnvironment(account.env);
        p_.start(program, {library});
    }
    ~Instance() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }
    // The next answer line; any message the program showed fails the test.
    QString answer() {
        for (;;) {
            while (!p_.canReadLine())
                if (!p_.waitForReadyRead(30000)) return QStringLiteral("(no answer)");
            const QString line = QString::fromUtf8(p_.readLine()).trimmed();
            if (!line.startsWith("message ")) return line;
            ADD_FAILURE() << line.toStdString();
        }
    }
    bool ready() {
        const QString line = answer();
        if (!line.startsWith("ready ")) return false;
        file_ = line.mid(6);
        return true;
    }
    QString open() {
        p_.write("open 0 0\n");
        return answer();
    }
    enum class End { Exit, Term, Kill };
    void end(End how) {
        if (how == End::Exit) p_.write("exit\n");
        if (how != End::Exit) ::kill(pid_t(p_.processId()), how == End::Term ? SIGTERM : SIGKILL);
        ASSERT_TRUE(p_.waitForFinished(30000));
        // SIGTERM is File > Exit once the frame is up; before, it ends the process the
        // default way (after removing the process's data sources).
        const bool killedByTerm =
            how == End::Term && p_.exitStatus() == QProcess::CrashExit && p_.exitCode() == SIGTERM;
        if (how == End::Kill) {
            EXPECT_EQ(p_.exitStatus(), QProcess::CrashExit);
        } else if (!killedByTerm) {
            EXPECT_EQ(p_.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p_.exitCode(), 0);
        }
    }
    QString file() const { return file_; }
    QProcess& process() { return p_; }

private:
    QProcess p_;
    QString file_;
};

using End = Instance::End;

const char* name(End e) {
    return e == End::Exit ? "exit" : e == End::Term ? "SIGTERM" : "SIGKILL";
}

// Two processes; one of them goes first (as `first`), the other keeps working and then goes
// too (killed when the first ended properly, ended properly when the first was killed).
void TwoInstances(bool sameLibrary) {
    Libraries& libs = libraries();
    ASSERT_TRUE(libs.ok) << "the test libraries could not be made";
    for (int first : {0, 1}) {
        for (End how : {End::Exit, End::Term, End::Kill}) {
            SCOPED_TRACE(std::string(first == 0 ? "first" : "second") + " started goes first by " +
                         name(how));
            Account account;
            const QString library[2] = {libs.a, sameLibrary ? libs.a : libs.b};
            std::unique_ptr<Instance> in[2];
            QString seen[2];
            for (int i : {0, 1}) {
                in[i] = std::make_unique<Instance>(account, library[i]);
                ASSERT_TRUE(in[i]->ready());
            }
            ASSERT_NE(in[0]->file(), in[1]->file());
            for (int i : {0, 1}) {
                seen[i] = in[i]->open();
                ASSERT_TRUE(seen[i].startsWith("opened ")) << seen[i].toStdString();
                EXPECT_FALSE(seen[i].startsWith("opened 0 ")) << seen[i].toStdString();
            }
            // Each reads its own library: only B's tiles are red.
            EXPECT_EQ(seen[0].contains("#ff0000"), false) << seen[0].toStdString();
            EXPECT_EQ(seen[1].contains("#ff0000"), !sameLibrary) << seen[1].toStdString();

            const int other = 1 - first;
            in[first]->end(how);
            EXPECT_EQ(QFile::exists(in[first]->file()), how == End::Kill);
            EXPECT_EQ(in[other]->open(), seen[other]);
            in[other]->end(how == End::Kill ? End::Exit : End::Kill);

            // The next start sweeps whatever a killed process left.
            EXPECT_EQ(account.privateFiles().size(), 2u); // the killed one's file and lock
            Instance next(account, library[0]);
            ASSERT_TRUE(next.ready());
            EXPECT_EQ(account.privateFiles().size(), 2u); // only its own now
            next.end(End::Exit);
            EXPECT_TRUE(account.privateFiles().isEmpty())
                << account.privateFiles().join(' ').toStdString();
            EXPECT_EQ(account.read("odbc.ini"), account.systemIni);
            EXPECT_EQ(account.read("user.ini"), account.userIni);
        }
    }
}

TEST(Instances, TwoOnTwoLibrariesKeepTheirOwnMaps) {
    TwoInstances(false);
}

TEST(Instances, TwoOnOneLibraryKeepTheirMaps) {
    TwoInstances(true);
}

// The program itself: its data sources are in its own file while it runs, which SIGTERM
// removes with it; after SIGKILL the next start removes it.
TEST(Instances, KorvaneRegistersPrivatelyAndLeavesNothing) {
    Libraries& libs = libraries();
    ASSERT_TRUE(libs.ok);
    Account account;
    // The process's own file, once its data sources are in it.
    auto waitForRegistration = [&](Instance& korvane) {
        const QString own = QString("odbc-%1-").arg(korvane.process().processId());
        for (int i = 0; i < 300; ++i) {
            for (const QString& f : account.privateFiles()) {
                QFile file(account.folder() + "/" + f);
                if (f.startsWith(own) && f.endsWith(".ini") && file.open(QIODevice::ReadOnly) &&
                    file.readAll().contains("[KVMapLib]"))
                    return account.folder() + "/" + f;
            }
            QThread::msleep(100);
        }
        return QString();
    };
    {
        Instance korvane(account, libs.a, KORVANE_EXE);
        const QString file = waitForRegistration(korvane);
        ASSERT_FALSE(file.isEmpty());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray registered = f.readAll();
        EXPECT_TRUE(registered.contains("[Mine]")); // the user's own data sources stay visible
        EXPECT_TRUE(registered.contains(("Database=" + libs.a + "/Map/dbMap.sqlite").toUtf8()));
        korvane.end(End::Term);
        EXPECT_TRUE(account.privateFiles().isEmpty())
            << account.privateFiles().join(' ').toStdString();
    }
    {
        Instance korvane(account, libs.a, KORVANE_EXE);
        ASSERT_FALSE(waitForRegistration(korvane).isEmpty());
        korvane.end(End::Kill);
        EXPECT_EQ(account.privateFiles().size(), 2u);
    }
    Instance korvane(account, libs.a, KORVANE_EXE);
    ASSERT_FALSE(waitForRegistration(korvane).isEmpty());
    EXPECT_EQ(account.privateFiles().size(), 2u);
    korvane.end(End::Term);
    EXPECT_TRUE(account.privateFiles().isEmpty());
    EXPECT_EQ(account.read("odbc.ini"), account.systemIni);
    EXPECT_EQ(account.read("user.ini"), account.userIni);
}

} // namespace
