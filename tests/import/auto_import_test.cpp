// Libraries kept as Access files: imported into the user's cache at start-up with a progress
// dialog, reused, imported again when the file changes, and registered as data sources.
#include "ImportTestSupport.h"

#include "db/Libraries.h"
#include "import/AccessReader.h"
#include "import/AutoImport.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>

#include <sql.h>
#include <sqlext.h>

namespace {

// Counts the progress dialog's updates and remembers what it showed; can cancel it.
struct DialogWatch {
    // Zeroed by the tests before a step that must not show the dialog.
    int updates = 0;
    bool cancelOnFirst = false;
    QString label, button;
    DialogWatch() {
        // The observer captures this, so the destructor must remove it before the DialogWatch is
        // gone.
        kv::SetImportProgressObserver([this](QProgressDialog& d) {
            ++updates;
            label = d.labelText();
            if (auto* b = d.findChild<QPushButton*>()) button = b->text();
            // Cancelling on the first update makes the import stop as if the user had pressed the
            // button.
            if (cancelOnFirst) d.cancel();
        });
    }
    ~DialogWatch() { kv::SetImportProgressObserver(nullptr); }
};

class AutoImportTest : public ::testing::Test {
protected:
    // home_ is already built here, so the cache and HOME point into its temporary folder.
    void SetUp() override {
        libs_ = home_.path() + QStringLiteral("/Lib");
        ASSERT_TRUE(QDir().mkpath(libs_));
    }
    QString lib(const char* name) const { return libs_ + u'/' + QString::fromLatin1(name); }
    void copy(const char* testFile, const char* name) {
        // QFile::copy does not overwrite, so any earlier file of that name goes first.
        QFile::remove(lib(name));
        ASSERT_TRUE(QFile::copy(kvtest::AccessFile(testFile), lib(name)));
        // Owner-writable, so the test can later change the file's time, overwrite it or remove it.
        QFile(lib(name)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QStringList cached() const {
        // Hidden files count, so a leftover temporary file in the cache shows up.
        return QDir(kv::ImportCacheFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    kvtest::PrivateHome home_;
    QString libs_;
};

TEST_F(AutoImportTest, CacheFolderFollowsXdgCacheHome) {
    EXPECT_EQ(kv::ImportCacheFolder(), home_.cache() + QStringLiteral("/korvane/libraries"));
}

TEST_F(AutoImportTest, SqliteFileOrNothingNeedsNoImport) {
    DialogWatch watch;
    kv::MessageRecorder recorder;
    // With no Access file the .sqlite path beside the library comes back even though it does not
    // exist. With a .sqlite present, the .mdb beside it is never opened.
    EXPECT_EQ(kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbMap")), lib("dbMap.sqlite"));
    kvtest::WriteAll(lib("dbSymbo.sqlite"), "x");
    kvtest::WriteAll(lib("dbSymbo.mdb"), "an Access file beside it is not looked at");
    EXPECT_EQ(kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbSymbo")),
              lib("dbSymbo.sqlite"));
    EXPECT_EQ(watch.updates, 0);
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_TRUE(cached().isEmpty());
}

TEST_F(AutoImportTest, ImportsOnceReusesAndImportsAgainWhenTheFileChanges) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    KV_REQUIRE_ACCESS("DateTestDatabase.mdb");
    copy("nwind.mdb", "dbMap.mdb");
    const QStringList before = kvtest::FilesIn(libs_);
    kv::MessageRecorder recorder;
    DialogWatch watch;

    const QString first = kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbMap"));
    // The import goes into the cache under a name that starts with the library's name, not beside
    // the library.
    EXPECT_TRUE(first.startsWith(kv::ImportCacheFolder() + QStringLiteral("/dbMap-")))
        << first.toStdString();
    EXPECT_GT(watch.updates, 0);
    EXPECT_TRUE(watch.label.contains(QLatin1String("dbMap.mdb"))) << watch.label.toStdString();
    EXPECT_EQ(watch.button, "Cancel");
    EXPECT_EQ(kvtest::Value(first, "SELECT COUNT(*) FROM Orders").toLongLong(), 830);
    EXPECT_EQ(kvtest::FilesIn(libs_), before); // nothing written beside the library
    EXPECT_TRUE(recorder.messages.empty());

    // Second start: the same file, no import.
    const QDateTime made = QFileInfo(first).lastModified();
    watch.updates = 0;
    EXPECT_EQ(kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbMap")), first);
    EXPECT_EQ(watch.updates, 0);
    EXPECT_EQ(QFileInfo(first).lastModified(), made);

    // Left over by an import whose process died: removed with the old import below.
    const QString dead = kv::ImportCacheFolder() + u'/' + QFileInfo(first).fileName() +
                         QStringLiteral(".import-2147483646-0");
    kvtest::WriteAll(dead, "half");

    // Only the modification time changes: imported again, the old import removed.
    QFile f(lib("dbMap.mdb"));
    // Opened for writing, which setFileTime needs.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Only the time moves back an hour and the bytes stay the same, yet the next call imports
    // again.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime));
    f.close();
    const QString touched = kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbMap"));
    EXPECT_NE(touched, first);
    EXPECT_GT(watch.updates, 0);
    // One file is left in the cache: the old import and the dead leftover are both gone.
    EXPECT_EQ(cached(), QStringList{QFileInfo(touched).fileName()});

    // Another content under the same name.
    copy("DateTestDatabase.mdb", "dbMap.mdb");
    const QString changed = kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbMap"));
    EXPECT_EQ(kvtest::Value(changed, "SELECT COUNT(*) FROM DateTest").toLongLong(), 6);
    EXPECT_EQ(cached(), QStringList{QFileInfo(changed).fileName()});
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(AutoImportTest, FindsAccdbAndAnyLetterCase) {
    KV_REQUIRE_ACCESS("ASampleDatabase.accdb");
    KV_REQUIRE_ACCESS("DateTestDatabase.mdb");
    copy("ASampleDatabase.accdb", "dbSymbo.accdb");
    // An upper-case name and extension are still found for "dbPhot".
    copy("DateTestDatabase.mdb", "DBPHOT.MDB");
    DialogWatch watch;
    const QString symbols = kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbSymbo"));
    EXPECT_EQ(kvtest::Value(symbols, "SELECT COUNT(*) FROM \"Asset Items\"").toLongLong(), 65);
    const QString photos = kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbPhot"));
    EXPECT_EQ(kvtest::Value(photos, "SELECT COUNT(*) FROM DateTest").toLongLong(), 6);
    EXPECT_EQ(cached().size(), 2);
}

TEST_F(AutoImportTest, CancelLeavesNoCacheFile) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    copy("nwind.mdb", "dbMap.mdb");
    kv::MessageRecorder recorder;
    DialogWatch watch;
    watch.cancelOnFirst = true;
    // A cancelled import gives the plain .sqlite path beside the library, with no message and
    // nothing in the cache.
    EXPECT_EQ(kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbMap")), lib("dbMap.sqlite"));
    EXPECT_GE(watch.updates, 1);
    EXPECT_TRUE(cached().isEmpty()) << cached().join(' ').toStdString();
    EXPECT_TRUE(recorder.messages.empty());

    // The next start imports it after all.
    watch.cancelOnFirst = false;
    const QString file = kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbMap"));
    EXPECT_EQ(kvtest::Value(file, "SELECT COUNT(*) FROM Customers").toLongLong(), 91);
}

TEST_F(AutoImportTest, BrokenAccessFileShowsItsMessageAndLeavesNoCacheFile) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    // Cut to its first 200000 bytes, the file is no longer readable as a whole.
    kvtest::WriteAll(lib("dbMap.mdb"),
                     kvtest::ReadAll(kvtest::AccessFile("nwind.mdb")).left(200000));
    kv::MessageRecorder recorder;
    DialogWatch watch;
    // It resolves like a cancel, but with one error message that names the Access file.
    EXPECT_EQ(kv::ResolveImportedLibraryFile(libs_, QStringLiteral("dbMap")), lib("dbMap.sqlite"));
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].first, "Error message");
    EXPECT_TRUE(recorder.messages[0].second.contains(lib("dbMap.mdb")))
        << recorder.messages[0].second.toStdString();
    EXPECT_TRUE(cached().isEmpty()) << cached().join(' ').toStdString();
}

// ---- the normal start-up path: RegisterLibraries with the importer as resolver ----

// Rows counted through the registered data source.
long long CountThroughDataSource(const QString& dsn, const QString& table) {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT st = nullptr;
    long long count = -1;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    const QByteArray name = dsn.toUtf8();
    if (SQL_SUCCEEDED(
            SQLConnect(dbc, (SQLCHAR*)name.constData(), SQL_NTS, nullptr, 0, nullptr, 0))) {
        SQLAllocStmt(dbc, &st);
        const QByteArray sql = ("SELECT COUNT(*) FROM \"" + table + "\"").toUtf8();
        SQLINTEGER n = 0;
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQL_NTS)) &&
            SQL_SUCCEEDED(SQLFetch(st)) &&
            SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SLONG, &n, 0, &ind)))
            count = n;
        // The statement is freed before the disconnect, and the handles are released in reverse
        // order of allocation.
        SQLFreeStmt(st, SQL_DROP);
        SQLDisconnect(dbc);
    }
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    return count;
}

class StartUpTest : public AutoImportTest {
protected:
    // Saves the library names, current folder and language, which SetUp changes and TearDown puts
    // back.
    void SetUp() override {
        AutoImportTest::SetUp();
        savedSysName_ = kv::G().SysName;
        savedDir_ = QDir::currentPath();
        savedLanguage_ = kv::G().LanguageFlag;
        auto& s = kv::G().SysName;
        for (auto& f : s)
            f.clear();
        // Fields 3 to 9 all name Lib. The current folder moves to home, where SetUp made Lib.
        for (int i = 3; i <= 9; ++i)
            s[size_t(i)] = QStringLiteral("Lib");
        s[10] = QStringLiteral("0"); // no extension library
        // The data source names seen below, such as KVTKVDiagramLib, start with this.
        s[13] = QStringLiteral("KVT");
        kv::G().LanguageFlag = 0;
        ASSERT_TRUE(QDir::setCurrent(home_.path()));
        // RegisterLibraries now finds its files through the importer, so Access files are imported
        // before they are registered.
        kv::SetLibraryFileResolver(kv::ResolveImportedLibraryFile);
    }
    void TearDown() override {
        // Unregistered before the globals go back, so the data sources registered under the test
        // names are removed.
        kv::UnregisterLibraries();
        kv::SetLibraryFileResolver({});
        QDir::setCurrent(savedDir_);
        kv::G().SysName = savedSysName_;
        kv::G().LanguageFlag = savedLanguage_;
    }
    std::array<QString, kv::kSysNameFieldCount> savedSysName_;
    QString savedDir_;
    int savedLanguage_ = 0;
};

TEST_F(StartUpTest, AccessLibrariesAreImportedRegisteredAndChecked) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    KV_REQUIRE_ACCESS("ASampleDatabase.accdb");
    KV_REQUIRE_ACCESS("DateTestDatabase.mdb");
    QString driver;
    // Runs only when the driver FindAccessDriver finds is the SQLite one the data sources need.
    if (kv::FindAccessDriver(&driver) != 1 || driver != QLatin1String(kv::kSqliteDriverName))
        GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    copy("nwind.mdb", "dbDiagr.mdb");
    copy("ASampleDatabase.accdb", "dbSymbo.accdb");
    const QStringList libraryFiles = kvtest::FilesIn(libs_);
    kv::MessageRecorder recorder;
    DialogWatch watch;

    // First start: imported with progress, registered on the imports.
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    EXPECT_GT(watch.updates, 0);
    EXPECT_EQ(cached().size(), 2);
    EXPECT_EQ(kvtest::FilesIn(libs_), libraryFiles);
    EXPECT_EQ(kv::Libraries()[2].Registered, 1);
    // A table name with a non-ASCII letter has to work through the data source.
    EXPECT_EQ(CountThroughDataSource(QStringLiteral("KVTKVDiagramLib"), QStringLiteral("Umsätze")),
              830);
    EXPECT_EQ(
        CountThroughDataSource(QStringLiteral("KVTKVSymbolLib"), QStringLiteral("Asset Items")),
        65);
    EXPECT_TRUE(recorder.messages.empty());

    // The table checks find the imported files and report the tables they lack.
    // Each message names the imported file and the table it lacks.
    auto saysNoTable = [&] {
        for (const auto& [title, text] : recorder.messages)
            if (title == "Error message" && text.startsWith("Cannot read the library file\n") &&
                text.contains("The library has no table "))
                return true;
        return false;
    };
    // The Access files lack the tables the libraries need, so the check fails with -1 and names
    // the missing table. The recorder is cleared in between so that the second check must find its
    // own message.
    EXPECT_EQ(kv::GetTablesName(2), -1);
    EXPECT_TRUE(saysNoTable());
    recorder.clear();
    EXPECT_EQ(kv::GetTablesName(0), -1);
    EXPECT_TRUE(saysNoTable());

    // Second start: the cache is reused.
    kv::UnregisterLibraries();
    const QStringList firstImports = cached();
    watch.updates = 0;
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    EXPECT_EQ(watch.updates, 0);
    EXPECT_EQ(cached(), firstImports);
    EXPECT_EQ(CountThroughDataSource(QStringLiteral("KVTKVDiagramLib"), QStringLiteral("Orders")),
              830);

    // The diagram library changes: imported again at the next start.
    kv::UnregisterLibraries();
    // The content changes while the cache still holds the old import.
    copy("DateTestDatabase.mdb", "dbDiagr.mdb");
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    EXPECT_GT(watch.updates, 0);
    EXPECT_EQ(cached().size(), 2);
    EXPECT_EQ(CountThroughDataSource(QStringLiteral("KVTKVDiagramLib"), QStringLiteral("DateTest")),
              6);
}

TEST_F(StartUpTest, AnAccessFileTheReaderDiesOnIsNamedAndTheOtherLibrariesOpen) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    QString driver;
    if (kv::FindAccessDriver(&driver) != 1 || driver != QLatin1String(kv::kSqliteDriverName))
        GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    copy("nwind.mdb", "dbDiagr.mdb");
    copy("nwind.mdb", "dbSymbo.mdb");
    // The reader crashes on the symbol library, whatever its bytes, and reads the rest.
    const QString reader = home_.path() + QStringLiteral("/reader.sh");
    // The loop leaves the next-to-last argument in $in and the last in $out. Only a reader for
    // dbSymbo.mdb dies; the others run the real tool with the same arguments.
    kvtest::WriteAll(reader, "#!/bin/sh\nfor a; do in=$out; out=$a; done\n"
                             "case \"$in\" in *dbSymbo.mdb) kill -SEGV $$;; esac\n"
                             "exec '" KORVANE_IMPORT_TOOL "' \"$@\"\n");
    QFile(reader).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    kv::SetAccessReaderProgram(reader);
    kv::MessageRecorder recorder;

    EXPECT_EQ(kv::RegisterLibraries(), 0);
    // Reset before the assertions, so a failed ASSERT cannot leave the crashing wrapper in place
    // for later tests.
    kv::SetAccessReaderProgram({});
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].first, "Error message");
    EXPECT_TRUE(recorder.messages[0].second.startsWith(
        QStringLiteral("Cannot import \"") + lib("dbSymbo.mdb") +
        QStringLiteral("\": the file is damaged: the Access reader stopped on it")))
        << recorder.messages[0].second.toStdString();
    // Only the diagram library was imported; the symbol library's crash stops neither it nor
    // RegisterLibraries.
    EXPECT_EQ(cached().size(), 1);
    EXPECT_EQ(CountThroughDataSource(QStringLiteral("KVTKVDiagramLib"), QStringLiteral("Orders")),
              830);
    // The symbol data source must not answer the way an imported nwind would; -1 from a failed
    // connection or query also passes.
    EXPECT_NE(CountThroughDataSource(QStringLiteral("KVTKVSymbolLib"), QStringLiteral("Orders")),
              830);
}

} // namespace
