// Library data sources, table checks and the catalogue row, against the real installer, driver
// manager and SQLite3 driver in a private ODBC configuration.
#include "OdbcSandbox.h"
#include "db/Libraries.h"
#include "db/Odbc.h"
#include "db/OdbcStatement.h"
#include "db/PrivateOdbc.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <odbcinst.h>

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using kvtest::OdbcSandbox;
using kvtest::Sqlite;

namespace {

// Builds the 15-field system-name array that PlanLibraries reads, leaving every other field empty.
// Index 3 is the symbol folder, 4 the map folder, 5 diagram, 6 object, 7 photo, 8 object diagram,
// 9 unit managing and 10 the map-extension field. Index 13 is the data-source name prefix and 14
// the mode field, as the tests below bear out.
std::array<QString, 15> Fields(const QString& mapField, const QString& extField,
                               const QString& prefix = {}, const QString& mode = {}) {
    std::array<QString, 15> f;
    f[3] = "sym";
    f[4] = mapField;
    f[5] = "dia";
    f[6] = "obj";
    f[7] = "pho";
    f[8] = "odg";
    f[9] = "unit";
    f[10] = extField;
    f[13] = prefix;
    f[14] = mode;
    return f;
}

// ---- pure parts ---------------------------------------------------------------------------

TEST(LibraryAttributes, AccessTextIsExactlyTheDesignedOne) {
    // The whole attribute text is compared. DBQ joins the folder, the separator, the base name and
    // ".mdb". A false read-only flag gives READONLY=0 with UserCommitSync=Yes.
    EXPECT_EQ(kv::AccessAttributeText("KVSymbolLib", "C:\\App\\Data", "dbSymbo",
                                      "Korvane Symbol library", "C:\\WINDOWS", false, u'\\'),
              "DSN=KVSymbolLib;DBQ=C:\\App\\Data\\dbSymbo.mdb;DEFAULTDIR=C:\\App\\Data;"
              "FIL=MS Access;DESCRIPTION=Korvane Symbol library;DRIVERID=25;EXCLUSIVE=FALSE;"
              "READONLY=0;THREADS=5;MAXBUFFERSIZE=2048;MAXSCANROWS=8;"
              "DRIVER= REG_SZ: C:\\WINDOWS\\System32;UserCommitSync=Yes;");
    // With the read-only flag set, the same text switches to READONLY=1 and ends with
    // UserCommitSync=No. The rest keeps the same order, so prefix and suffix checks are enough
    // here.
    const QString ro = kv::AccessAttributeText("KVMapLib2", "D:\\m2", "dbMap",
                                               "Korvane map library", "C:\\WINDOWS", true, u'\\');
    EXPECT_TRUE(ro.startsWith("DSN=KVMapLib2;DBQ=D:\\m2\\dbMap.mdb;"));
    EXPECT_TRUE(ro.contains(";READONLY=1;THREADS=5;"));
    EXPECT_TRUE(ro.endsWith(";UserCommitSync=No;"));
}

TEST(LibraryPlan, SingleLibrariesUseThePrefixAndTheFolderFields) {
    // With prefix "P", each name is the prefix followed by the fixed library name. Each folder is
    // the directory, one separator and the field, for example "/app" + '/' + "maps" gives
    // "/app/maps".
    const kv::LibraryPlan p = kv::PlanLibraries(Fields("maps", "ext", "P"), "/app", u'/');
    const struct {
        int entry;
        const char *name, *folder, *base;
    } expected[] = {
        {0, "PKVSymbolLib", "/app/sym", "dbSymbo"},        {1, "PKVMapLib", "/app/maps", "dbMap"},
        {2, "PKVDiagramLib", "/app/dia", "dbDiagr"},       {3, "PKVPhotoLib", "/app/pho", "dbPhot"},
        {4, "PKVObjDiagLib", "/app/odg", "dbObjDg"},       {5, "PKVObjectLib", "/app/obj", "dbObj"},
        {6, "PKVUnitManagingLib", "/app/unit", "KViUMdb"}, {7, "PKVMapExLib", "/app/ext", "dbMap"},
    };
    // Entries 3 and 5 take their folders from fields 7 and 5 + 1, not from the entry number. So
    // entry 3 is the photo library at "pho" and entry 5 the object library at "obj".
    for (const auto& e : expected) {
        EXPECT_EQ(p[size_t(e.entry)].DataSourceName, e.name);
        EXPECT_EQ(p[size_t(e.entry)].Folder, e.folder);
        EXPECT_EQ(p[size_t(e.entry)].BaseName, e.base);
        EXPECT_TRUE(p[size_t(e.entry)].Register);
    }
    // The object-diagram description repeats "Object", and the test pins that spelling as it
    // stands.
    EXPECT_EQ(p[4].Description, "Korvane Object Object Diagram library");
    // Neither "maps" nor "ext" ends in a digit, so every numbered slot from 8 on stays empty.
    for (int i = 8; i < kv::kLibraryEntries; ++i)
        EXPECT_TRUE(p[size_t(i)].DataSourceName.isEmpty());
    // A directory that already ends in the separator gets no second one.
    EXPECT_EQ(kv::PlanLibraries(Fields("maps", "0"), "/app/", u'/')[1].Folder, "/app/maps");
}

// Traced by the cases, a map field ending in a digit n of 2 or more yields n numbered libraries.
// The digit is stripped from the folder: "m3" gives "/a/m0", "/a/m1" and "/a/m2". A last digit of
// 0 or 1, or none at all, gives one library. An extension field starting with "0" gives no
// extension library, while an empty one gives one in the bare directory.
TEST(LibraryPlan, NumberedLibrariesFollowTheLastDigit) {
    struct Case {
        const char *mapField, *extField;
        int maps, extensions;
        const char *mapFolder, *extFolder;
    };
    const Case cases[] = {
        {"m3", "0", 3, 0, "/a/m", ""},     {"m1", "0abc", 1, 0, "/a/m", ""},
        {"m0", "e", 1, 1, "/a/m", "/a/e"}, {"m9", "e9", 9, 9, "/a/m", "/a/e"},
        {"m", "e2", 1, 2, "/a/m", "/a/e"}, {"0", "", 1, 1, "/a/", "/a/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mapField) + " / " + c.extField);
        const kv::LibraryPlan p =
            kv::PlanLibraries(Fields(c.mapField, c.extField, "KV"), "/a", u'/');
        // In a numbered set, entry 1 keeps only the prefix as its name and is not registered
        // itself. The real map libraries occupy entries 8 onward, named prefix + "KVMapLib" +
        // index.
        if (c.maps >= 2) {
            EXPECT_EQ(p[1].DataSourceName, "KV");
            EXPECT_FALSE(p[1].Register);
            for (int k = 0; k < c.maps; ++k) {
                EXPECT_EQ(p[size_t(8 + k)].DataSourceName, QString("KVKVMapLib%1").arg(k));
                EXPECT_EQ(p[size_t(8 + k)].Folder, QString(c.mapFolder) + QString::number(k));
                EXPECT_TRUE(p[size_t(8 + k)].Register);
            }
        } else {
            EXPECT_EQ(p[1].DataSourceName, "KVKVMapLib");
            EXPECT_EQ(p[1].Folder, c.mapFolder);
            EXPECT_TRUE(p[1].Register);
        }
        // The map slots run from 8 to 17, and all slots past the used count must stay empty. For
        // "m3" that is slots 11 to 17.
        for (int k = c.maps >= 2 ? c.maps : 0; k < 10; ++k)
            EXPECT_TRUE(p[size_t(8 + k)].DataSourceName.isEmpty()) << k;
        // Extension libraries follow the same scheme. A single one stays in entry 7, while a
        // numbered set clears entry 7's registration and fills entries from 18 on.
        if (c.extensions == 0) {
            EXPECT_TRUE(p[7].DataSourceName.isEmpty());
        } else if (c.extensions == 1) {
            EXPECT_EQ(p[7].DataSourceName, "KVKVMapExLib");
            EXPECT_EQ(p[7].Folder, c.extFolder);
        } else {
            EXPECT_FALSE(p[7].Register);
            for (int k = 0; k < c.extensions; ++k) {
                EXPECT_EQ(p[size_t(18 + k)].DataSourceName, QString("KVKVMapExLib%1").arg(k));
                EXPECT_EQ(p[size_t(18 + k)].Folder, QString(c.extFolder) + QString::number(k));
            }
        }
        // With fewer than two extensions, nothing may be written anywhere from 18 to the end of
        // the table.
        if (c.extensions < 2) {
            for (int k = 18; k < kv::kLibraryEntries; ++k)
                EXPECT_TRUE(p[size_t(k)].DataSourceName.isEmpty());
        }
    }
}

TEST(LibraryPlan, BackslashFoldersOfTheSystemNameFileUseThePlatformSeparator) {
    // Backslashes in the fields are turned into the platform separator before joining. The
    // trailing digit still counts, so "Maps3" yields Maps0 to Maps2 at entries 8 to 10.
    std::array<QString, 15> f = Fields("KVLib\\Maps3", "0", "KV");
    f[3] = "KVLib\\Sym";
    const kv::LibraryPlan p = kv::PlanLibraries(f, "/a", u'/');
    EXPECT_EQ(p[0].Folder, "/a/KVLib/Sym");
    EXPECT_EQ(p[8].Folder, "/a/KVLib/Maps0");
    EXPECT_EQ(p[10].Folder, "/a/KVLib/Maps2");
    // Where the backslash is the separator the fields stay as written.
    const kv::LibraryPlan w = kv::PlanLibraries(f, "C:\\App", u'\\');
    EXPECT_EQ(w[0].Folder, "C:\\App\\KVLib\\Sym");
    EXPECT_EQ(w[9].Folder, "C:\\App\\KVLib\\Maps1");
}

TEST(LibraryFiles, ReadOnlyLibrariesAreOpenedThroughAReadOnlyUri) {
    // A writable library is passed to the driver as its plain path.
    EXPECT_EQ(kv::SqliteDatabaseValue("/x/y.sqlite", false), "/x/y.sqlite");
    // A read-only one becomes a file URI with "?mode=ro". The space, '#' and '?' in the path are
    // percent-encoded so they cannot start the URI's query or fragment.
    EXPECT_EQ(kv::SqliteDatabaseValue("/x y/#1?/y.sqlite", true),
              "file:///x%20y/%231%3F/y.sqlite?mode=ro");
}

// SelectedMapEntry keeps 27 text fields, each cut to its own width. Storing 120 characters leaves
// exactly that width in each field.
TEST(SelectedMap, FieldsAreCutToTheirWidths) {
    kv::SelectedMapEntry e;
    EXPECT_EQ(e.Loaded, 0);
    const int widths[27] = {60, 60, 50, 50, 50, 50, 99, 4,  4,  4,  4,  2,  49, 49,
                            49, 2,  2,  2,  99, 99, 99, 99, 99, 99, 99, 99, 99};
    for (int c = 0; c < 27; ++c) {
        e.store(c, QString(120, u'w'));
        EXPECT_EQ(e.Fields[size_t(c)].size(), widths[c]) << c;
    }
    // Column indexes outside 0 to 26 are dropped without effect.
    e.store(27, "ignored");
    e.store(-1, "ignored");
    // Loaded starts at 0 and reads 1 once any field has been stored.
    EXPECT_EQ(e.Loaded, 1);
    // Widths are counted in QString characters, so two CJK characters fit a width-50 field
    // untouched.
    e.store(2, QString::fromUtf8("地图"));
    EXPECT_EQ(e.Fields[2], QString::fromUtf8("地图"));
}

// ---- registration -------------------------------------------------------------------------

class LibraryTest : public ::testing::Test {
protected:
    // Saves the global system-name fields, the language flag and the current directory, which the
    // tests change. It then empties every library entry and connection slot, so no registration
    // from an earlier test leaks in. TableCheckTest checks IsSkipped after calling this, since the
    // macro may skip the test.
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        oldDir = QDir::currentPath();
        saved = kv::G().SysName;
        savedLanguage = kv::G().LanguageFlag;
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
        kv::ResetConnectionSlots();
    }
    void TearDown() override {
        // Removes the data sources while the sandbox configuration is still in place. It then
        // clears any resolver and restores the saved globals and directory.
        kv::UnregisterLibraries();
        kv::SetLibraryFileResolver({});
        kv::G().SysName = saved;
        kv::G().LanguageFlag = savedLanguage;
        QDir::setCurrent(oldDir);
    }
    // A sandbox with a library folder as the current directory.
    void start(const std::array<QString, 15>& fields, const QByteArray& drivers = {},
               bool systemIni = true) {
        sandbox.reset(); // one configuration folder per process: the old one goes first
        // The drivers text and the systemIni flag shape the sandbox's driver list and system file.
        // The tests without an Access driver rely on this.
        sandbox = std::make_unique<OdbcSandbox>(drivers, systemIni);
        ASSERT_TRUE(QDir(sandbox->path()).mkpath("lib"));
        // Library folders are planned relative to the current directory, so the registered
        // Database paths land under the sandbox's "lib" folder. The Database= checks below compare
        // against that folder.
        QDir::setCurrent(sandbox->file("lib"));
        kv::G().SysName = fields;
    }
    QString lib(const QString& rel) const { return sandbox->file("lib/" + rel); }
    // Creates the folder and a SQLite file named base + ".sqlite" holding the given schema. This
    // is the file name registration points the data source at.
    void makeLibrary(const QString& folder, const QString& base, const std::string& sql) {
        ASSERT_TRUE(QDir().mkpath(lib(folder)));
        Sqlite(lib(folder + "/" + base + ".sqlite"), sql);
    }
    // ConnectLibrary returns 0 on success. The connection is always dropped afterwards, so the
    // next connect starts without an open handle.
    bool connects(int entry) {
        const bool ok = kv::ConnectLibrary(entry) == 0;
        kv::DisconnectLibrary();
        return ok;
    }

    std::unique_ptr<OdbcSandbox> sandbox;
    QString oldDir;
    std::array<QString, 15> saved;
    int savedLanguage = 0;
    // Records each message shown as a pair of title (first) and text (second). This lets tests
    // check that exactly one message appeared, in which language.
    kv::MessageRecorder messages;
};

TEST_F(LibraryTest, RegistersUserDataSourcesThatConnectByNameAndRemovesThemAll) {
    // With prefix "KV", every section name is "KV" plus "KVSymbolLib" and so on. Extension field
    // "0" means no MapEx section.
    start(Fields("maps", "0", "KV"));
    makeLibrary("sym", "dbSymbo", "CREATE TABLE SymbolH(a INTEGER);");
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    EXPECT_TRUE(messages.messages.empty());

    const QByteArray ini = OdbcSandbox::readIni("user.ini");
    EXPECT_TRUE(ini.contains("[KVKVSymbolLib]"));
    EXPECT_TRUE(ini.contains("Driver=SQLite3"));
    EXPECT_TRUE(ini.contains("Database=" + lib("sym").toUtf8() + "/dbSymbo.sqlite"));
    // NoCreat=1 keeps the driver from creating a missing file, which the failed connect to entry 1
    // below depends on.
    EXPECT_TRUE(ini.contains("NoCreat=1"));
    EXPECT_TRUE(ini.contains("[KVKVUnitManagingLib]"));
    EXPECT_FALSE(ini.contains("MapExLib"));
    EXPECT_TRUE(OdbcSandbox::readIni("odbc.ini").isEmpty()); // the shared system file

    const auto& l = kv::Libraries();
    // Entries 0 to 6 are the seven single libraries. Each is marked registered with the driver
    // text used.
    for (int i : {0, 1, 2, 3, 4, 5, 6}) {
        EXPECT_EQ(l[size_t(i)].Registered, 1) << i;
        EXPECT_EQ(l[size_t(i)].DriverText, "SQLite3");
    }
    EXPECT_TRUE(l[7].DataSourceName.isEmpty());
    EXPECT_TRUE(connects(0));

    // The map library file does not exist: connecting fails and creates nothing.
    EXPECT_FALSE(connects(1));
    // The failed connect shows exactly one message.
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(lib("maps/dbMap.sqlite")));

    // Unregistering returns 0, removes every prefixed section and clears the entries' names and
    // registration flags.
    EXPECT_EQ(kv::UnregisterLibraries(), 0);
    EXPECT_FALSE(OdbcSandbox::readIni("user.ini").contains("KVKV"));
    EXPECT_TRUE(kv::Libraries()[0].DataSourceName.isEmpty());
    EXPECT_EQ(kv::Libraries()[0].Registered, 0);
    // (Connecting by the removed name is no test of removal within this process: the driver
    // manager remembers each data source's driver for 20 seconds.)
}

TEST_F(LibraryTest, NumberedLibrariesAreRegisteredAndRemovedLeavingForeignSourcesAlone) {
    // "maps3" and "ext2" give three numbered map libraries and two numbered extension libraries.
    start(Fields("maps3", "ext2", "KV"));
    // A data source of the user's own that happens to carry the bare prefix as its name.
    OdbcSandbox::writeIni("user.ini", "[KV]\nDriver=SQLite3\nDatabase=/elsewhere.sqlite\n\n");
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    QByteArray ini = OdbcSandbox::readIni("user.ini");
    for (const char* name :
         {"[KVKVMapLib0]", "[KVKVMapLib1]", "[KVKVMapLib2]", "[KVKVMapExLib0]", "[KVKVMapExLib1]"})
        EXPECT_TRUE(ini.contains(name)) << name;
    // Neither the unnumbered map name nor an index equal to the digit is written: numbering runs
    // from 0 to n - 1.
    EXPECT_FALSE(ini.contains("[KVKVMapLib]"));
    EXPECT_FALSE(ini.contains("[KVKVMapLib3]"));
    EXPECT_TRUE(ini.contains("Database=" + lib("maps2").toUtf8() + "/dbMap.sqlite"));
    // Entry 1 holds only the prefix "KV" and is unregistered. This is why unregistering leaves the
    // user's own [KV] section in place.
    EXPECT_EQ(kv::Libraries()[1].DataSourceName, "KV");
    EXPECT_EQ(kv::Libraries()[1].Registered, 0);
    // Entry 10 is the third numbered map library, KVKVMapLib2.
    EXPECT_EQ(kv::Libraries()[10].Registered, 1);

    kv::UnregisterLibraries();
    ini = OdbcSandbox::readIni("user.ini");
    EXPECT_FALSE(ini.contains("KVKV"));
    EXPECT_TRUE(ini.contains("[KV]"));
}

// The data sources are written into the user file together: one of the user's own of the same
// name is replaced, as the installer replaces it, the others stay, and a file whose last line has
// no line end still reads as it did.
TEST_F(LibraryTest, RegistrationReplacesASourceOfTheSameNameAndKeepsTheOthers) {
    // The user file holds a lowercase copy of a library's section name and a last line without a
    // line end.
    start(Fields("maps", "0", "KV"));
    makeLibrary("sym", "dbSymbo", "CREATE TABLE SymbolH(a INTEGER);");
    OdbcSandbox::writeIni("user.ini", "[Mine]\nDriver=SQLite3\nDatabase=/elsewhere.sqlite\n\n"
                                      "[kvkvsymbollib]\nDriver=SQLite3\nDatabase=/old.sqlite\n"
                                      "[Last]\nDriver=SQLite3\nDatabase=/last.sqlite");
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    EXPECT_TRUE(messages.messages.empty());
    const QByteArray ini = OdbcSandbox::readIni("user.ini");
    // Section names match regardless of case. The lowercase section is replaced, not duplicated,
    // and its old database path is gone.
    EXPECT_EQ(ini.toLower().count("[kvkvsymbollib]"), 1) << ini.toStdString();
    EXPECT_FALSE(ini.contains("/old.sqlite")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("[Mine]\nDriver=SQLite3\nDatabase=/elsewhere.sqlite\n"));
    EXPECT_TRUE(ini.contains("Database=/last.sqlite\n")) << ini.toStdString();
    for (const char* name : {"[KVKVMapLib]", "[KVKVDiagramLib]", "[KVKVUnitManagingLib]"})
        EXPECT_EQ(ini.count(name), 1) << name;
    // What the driver manager reads there.
    auto value = [](const char* dataSource, const char* key) {
        char text[512] = {0};
        SQLSetConfigMode(ODBC_USER_DSN);
        SQLGetPrivateProfileString(dataSource, key, "", text, int(sizeof text), "odbc.ini");
        SQLSetConfigMode(ODBC_BOTH_DSN);
        return QString::fromUtf8(text);
    };
    EXPECT_EQ(value("Last", "Database"), "/last.sqlite");
    EXPECT_EQ(value("KVKVSymbolLib", "Database"), lib("sym") + "/dbSymbo.sqlite");
    EXPECT_EQ(value("KVKVUnitManagingLib", "NoCreat"), "1");
    EXPECT_TRUE(connects(0));

    kv::UnregisterLibraries();
    const QByteArray after = OdbcSandbox::readIni("user.ini");
    EXPECT_FALSE(after.contains("KVKV")) << after.toStdString();
    EXPECT_TRUE(after.contains("[Mine]"));
    EXPECT_TRUE(after.contains("[Last]"));
}

// Entry 1 of a numbered set is only the prefix: the first numbered library stands in for it.
TEST_F(LibraryTest, NumberedMapLibrariesServeWhereOneMapLibraryIsNeeded) {
    // In a numbered set, entry 1 is only the prefix, so the map group's checks must fall back to
    // the first numbered library.
    start(Fields("maps3", "0", "KV"));
    makeLibrary("maps0", "dbMap",
                "CREATE TABLE GeogMapH(MapKey VARCHAR(60), Layers TEXT);"
                "CREATE TABLE GeogMapD(KeyWord VARCHAR(171), Link VARCHAR(121), Pic BLOB);"
                "CREATE TABLE Location(AreaName VARCHAR(64), KeyWord VARCHAR(171));"
                "CREATE TABLE MaskData(KeyWord VARCHAR(171), Header VARCHAR(99), S BLOB);");
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    EXPECT_EQ(kv::MapLibraryEntry(), kv::kFirstNumberedMapEntry);
    // Group 1 is the map group; its TableChecks entries begin at index 2, and index 3 is GeogMapD.
    ASSERT_EQ(kv::GetTablesName(1), 0);
    EXPECT_EQ(kv::TableChecks()[3].DataSourceName, "KVKVMapLib0");
    ASSERT_EQ(kv::GetTableStructure(1), 0);
    // GeogMapD's three columns, read from KVKVMapLib0.
    EXPECT_EQ(kv::TableChecks()[3].ColumnCount, 3);
    QStringList tables;
    ASSERT_EQ(kv::ListTables(tables), 0); // the SQL wizard's table list
    EXPECT_TRUE(tables.contains("GeogMapD"));
    EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].second.toStdString();

    // A fresh sandbox with an unnumbered map field: entry 1 itself is then the map library.
    start(Fields("maps", "0"));
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    EXPECT_EQ(kv::MapLibraryEntry(), 1);
}

TEST_F(LibraryTest, RefusesWhenTheUserScopeIsTheAccountsSharedFile) {
    // Registration must refuse when the user scope is the account's shared file. It refuses with
    // -1, one failure message and nothing written to either file.
    start(Fields("maps", "0"));
    // Without ODBCINI the driver manager's user scope is the account's own ~/.odbc.ini.
    const QByteArray odbcIni = qgetenv("ODBCINI");
    ::unsetenv("ODBCINI");
    EXPECT_FALSE(kv::RegistrationIsPrivate());
    EXPECT_EQ(kv::RegisterLibraries(), -1);
    ::setenv("ODBCINI", odbcIni.constData(), 1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].second, "Creating Korvane Library data source has failed");
    EXPECT_EQ(kv::Libraries()[0].Registered, 0);
    EXPECT_TRUE(OdbcSandbox::readIni("user.ini").isEmpty());
    EXPECT_TRUE(OdbcSandbox::readIni("odbc.ini").isEmpty());
}

TEST_F(LibraryTest, WithoutALibraryDriverRegistrationFailsWithItsMessage) {
    // Without a usable library driver, registration fails with one message in the interface's
    // language. FindAccessDriver returns -1 for an empty driver list and 0 for the listed MDBTools
    // driver, yet registration still fails in both cases.
    const struct {
        QByteArray drivers;
        int find;
        int language;
        const char *title, *text;
    } cases[] = {
        {"\n", -1, 0, "Message", "Creating Korvane Library data source has failed"},
        {"[MDBTools]\nDriver=libmdbodbc.so\n", 0, 1, "消息", "创建 Korvane Library 数据源失败"},
    };
    for (const auto& c : cases) {
        start(Fields("maps", "0"), c.drivers);
        kv::G().LanguageFlag = c.language;
        messages.clear();
        EXPECT_EQ(kv::FindAccessDriver(), c.find);
        EXPECT_EQ(kv::RegisterLibraries(), -1);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].first, QString::fromUtf8(c.title));
        EXPECT_EQ(messages.messages[0].second, QString::fromUtf8(c.text));
        EXPECT_FALSE(OdbcSandbox::readIni("user.ini").contains("KVSymbolLib"));
    }
}

// With the sandbox's default drivers and no Access driver, FindAccessDriver returns 1 and gives
// the SQLite3 driver's name.
TEST_F(LibraryTest, FindsTheSqliteDriverWhenNoAccessDriverIsInstalled) {
    start(Fields("maps", "0"));
    QString name;
    EXPECT_EQ(kv::FindAccessDriver(&name), 1);
    EXPECT_EQ(name, "SQLite3");
}

TEST_F(LibraryTest, ReadOnlyMarkerMakesTheDriverRefuseWrites) {
    // Mode field "Y0429" marks the libraries read-only. Registration then writes the read-only URI
    // form shown by SqliteDatabaseValue.
    start(Fields("maps", "0", {}, "Y0429"));
    makeLibrary("sym", "dbSymbo", "CREATE TABLE SymbolH(a INTEGER);");
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    EXPECT_TRUE(OdbcSandbox::readIni("user.ini").contains("?mode=ro"));
    ASSERT_EQ(kv::ConnectLibrary(0), 0);
    {
        kv::OdbcStatement st(kv::LibraryConnection());
        // The driver refuses the write (-1), and its "readonly" error is shown as the one message.
        EXPECT_EQ(st.execute(QStringLiteral("INSERT INTO SymbolH VALUES(1)")), -1);
    }
    kv::DisconnectLibrary();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].second.contains("readonly"))
        << messages.messages[0].second.toStdString();
    messages.clear();
    // The read-only URI does not create a missing file either.
    EXPECT_FALSE(connects(1)); // a missing read-only library is not created either
    EXPECT_FALSE(QFileInfo::exists(lib("maps/dbMap.sqlite")));
}

TEST_F(LibraryTest, WritableLibraryAcceptsWrites) {
    start(Fields("maps", "0"));
    makeLibrary("sym", "dbSymbo", "CREATE TABLE SymbolH(a INTEGER);");
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    ASSERT_EQ(kv::ConnectLibrary(0), 0);
    {
        kv::OdbcStatement st(kv::LibraryConnection());
        EXPECT_EQ(st.execute(QStringLiteral("INSERT INTO SymbolH VALUES(1)")), 0);
    }
    kv::DisconnectLibrary();
    EXPECT_TRUE(messages.messages.empty());
}

// The resolver gets each library's folder and base name and returns the file to register. Here
// only the symbol library is sent elsewhere, and the returned path is written verbatim as
// Database.
TEST_F(LibraryTest, TheResolverChoosesTheLibraryFiles) {
    start(Fields("maps", "0"));
    const QString cache = sandbox->file("cache.sqlite");
    Sqlite(cache, "CREATE TABLE SymbolH(a INTEGER);");
    QStringList asked;
    kv::SetLibraryFileResolver([&](const QString& folder, const QString& base) {
        asked << base;
        return base == "dbSymbo" ? cache : folder + "/" + base + ".sqlite";
    });
    ASSERT_EQ(kv::RegisterLibraries(), 0);
    EXPECT_TRUE(asked.contains("dbSymbo"));
    EXPECT_TRUE(asked.contains("KViUMdb"));
    EXPECT_TRUE(OdbcSandbox::readIni("user.ini").contains("Database=" + cache.toUtf8()));
    EXPECT_TRUE(connects(0));
}

// ---- table checks -------------------------------------------------------------------------

class TableCheckTest : public LibraryTest {
protected:
    // Every table-check test starts with unprefixed names such as KVSymbolLib. It has a symbol
    // library with a lowercase symbolh, a map library lacking MaskData, and no diagram file at
    // all.
    void SetUp() override {
        LibraryTest::SetUp();
        if (IsSkipped()) return;
        start(Fields("maps", "0"));
        makeLibrary("sym", "dbSymbo",
                    "CREATE TABLE symbolh(Name VARCHAR(20), Kind INTEGER);"
                    "CREATE TABLE SymbolD(Name VARCHAR(20), X INTEGER, Y INTEGER);");
        makeLibrary("maps", "dbMap",
                    "CREATE TABLE GEOGMAPH(MapKey VARCHAR(60), Layers TEXT);"
                    "CREATE TABLE GeogMapD(KeyWord VARCHAR(171), Link VARCHAR(121), Pic BLOB);"
                    "CREATE TABLE Location(AreaName VARCHAR(64), KeyWord VARCHAR(171));");
        ASSERT_EQ(kv::RegisterLibraries(), 0);
    }
};

TEST_F(TableCheckTest, FindsTablesWhateverTheirCaseAndKeepsTheirSpelling) {
    // Group 0 is the symbol tables at TableChecks 0 and 1. Each entry records the table name as
    // the file spells it, its index, data source and driver.
    ASSERT_EQ(kv::GetTablesName(0), 0);
    const auto& checks = kv::TableChecks();
    EXPECT_EQ(checks[0].TableName, "symbolh");
    EXPECT_EQ(checks[0].Index, 0);
    EXPECT_EQ(checks[0].DataSourceName, "KVSymbolLib");
    EXPECT_EQ(checks[0].DriverText, "SQLite3");
    EXPECT_EQ(checks[1].TableName, "SymbolD");
    EXPECT_EQ(checks[1].Index, 1);

    // GetTableStructure fills column counts and per-column name, SQL type and precision. It leaves
    // no library connection open afterwards.
    ASSERT_EQ(kv::GetTableStructure(0), 0);
    EXPECT_EQ(checks[0].ColumnCount, 2);
    EXPECT_EQ(checks[1].ColumnCount, 3);
    EXPECT_EQ(kv::TableColumns()[1][2].Name, "Y");
    EXPECT_EQ(kv::TableColumns()[0][0].SqlType, SQL_VARCHAR);
    EXPECT_EQ(kv::TableColumns()[0][0].Precision, 20);
    EXPECT_EQ(kv::LibraryConnection().dbc, nullptr);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(TableCheckTest, AMissingTableIsReportedAndStopsTheGroup) {
    // The group stops at the missing table with -1 and one error message. Tables found before it
    // stay recorded, while the missing one keeps Index -1.
    EXPECT_EQ(kv::GetTablesName(1), -1); // MaskData is missing from the map library
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "Error message");
    // The file is named, and what it lacks.
    EXPECT_TRUE(messages.messages[0].second.startsWith("Cannot read the library file\n"));
    EXPECT_TRUE(messages.messages[0].second.endsWith(
        "\nThe library has no table MaskData: it is not complete."))
        << messages.messages[0].second.toStdString();
    EXPECT_EQ(kv::TableChecks()[2].TableName, "GEOGMAPH");
    EXPECT_EQ(kv::TableChecks()[5].Index, -1);
    EXPECT_EQ(kv::LibraryConnection().dbc, nullptr);

    // Language flag 1 switches the title and the text to Chinese.
    kv::G().LanguageFlag = 1;
    messages.clear();
    EXPECT_EQ(kv::GetTablesName(2), -1); // the diagram library file does not exist at all
    ASSERT_EQ(messages.messages.size(), 1u);
    // The message names the file and what is wrong with it, in the interface's language.
    EXPECT_EQ(messages.messages[0].first, QString::fromUtf8("错误"));
    EXPECT_TRUE(messages.messages[0].second.contains("dbDiagr"))
        << messages.messages[0].second.toStdString();
    EXPECT_TRUE(messages.messages[0].second.contains(QString::fromUtf8("文件不存在。")))
        << messages.messages[0].second.toStdString();
}

// The photograph command's group: its tables are looked up and described in the same library,
// the object-diagram one, even when the diagram library lacks them.
TEST_F(TableCheckTest, ObjectDiagramTablesComeFromTheObjectDiagramLibraryAlone) {
    // Group 4's tables sit at TableChecks 6 to 8, all read from the object-diagram library. The
    // diagram library in this fixture has no file.
    makeLibrary("odg", "dbObjDg",
                "CREATE TABLE DiagramH(MapName VARCHAR(60), MapKey VARCHAR(60));"
                "CREATE TABLE NetDev(KeyWord VARCHAR(84), Name VARCHAR(60), Symbol VARCHAR(84));"
                "CREATE TABLE NetLine(KeyWord VARCHAR(84));");
    ASSERT_EQ(kv::GetTablesName(4), 0);
    const auto& checks = kv::TableChecks();
    EXPECT_EQ(checks[6].DataSourceName, "KVObjDiagLib");
    ASSERT_EQ(kv::GetTableStructure(4), 0);
    EXPECT_EQ(checks[6].ColumnCount, 2);
    EXPECT_EQ(checks[7].ColumnCount, 3);
    EXPECT_EQ(checks[8].ColumnCount, 1);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(TableCheckTest, GroupsWithoutTablesAndUnknownGroups) {
    // Group 5 has no tables and succeeds on both calls. Group 6 succeeds in GetTablesName but
    // GetTableStructure returns -1 for it, with no message.
    EXPECT_EQ(kv::GetTablesName(5), 0);
    EXPECT_EQ(kv::GetTableStructure(5), 0);
    EXPECT_EQ(kv::GetTablesName(6), 0);
    EXPECT_EQ(kv::GetTableStructure(6), -1);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(TableCheckTest, OpenChecksTheMapTablesOnlyForAMapWithAKey) {
    // SelectedMap is global state: it is reset before use and again at the end so other tests see
    // an empty entry.
    kv::SelectedMap() = kv::SelectedMapEntry{};
    kv::SelectedMap().store(2, "M");
    // A one-character map key counts as no map. Only the symbol tables are checked, and the map
    // entry's Index stays -1.
    EXPECT_EQ(kv::CheckOpenTables(0), 0); // key too short: only the symbol tables
    EXPECT_EQ(kv::TableChecks()[2].Index, -1);

    kv::SelectedMap().store(2, "M1");
    // A two-character key also checks group 1, which fails on the missing MaskData after finding
    // GEOGMAPH at index 2.
    EXPECT_EQ(kv::CheckOpenTables(0), -1); // group 1 needs MaskData
    EXPECT_EQ(kv::TableChecks()[2].Index, 2);
    ASSERT_EQ(messages.messages.size(), 1u);

    messages.clear();
    // Modes other than 0 check the symbol tables only.
    EXPECT_EQ(kv::CheckOpenTables(2), 0); // other modes check the symbol tables only
    EXPECT_TRUE(messages.messages.empty());
    kv::SelectedMap() = kv::SelectedMapEntry{};
}

TEST_F(TableCheckTest, AFileThatIsNotADatabaseFindsNoTableAndCannotBeDescribed) {
    ASSERT_EQ(kv::GetTablesName(0), 0);
    // 300 bytes of 'z' replace the symbol library's file.
    sandbox->write("lib/sym/dbSymbo.sqlite", QByteArray(300, 'z'));
    // The driver's table catalogue of such a file is simply empty: the file is named...
    EXPECT_EQ(kv::GetTablesName(0), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(
        messages.messages[0].second.contains("dbSymbo.sqlite\nThe library has no table SymbolH"))
        << messages.messages[0].second.toStdString();
    // ...and reading it reports the driver's own words.
    kv::TableChecks()[0].Index = 0;
    kv::TableChecks()[0].TableName = "SymbolH";
    messages.clear();
    EXPECT_EQ(kv::GetTableStructure(0), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].second.contains("not a database"));
    EXPECT_EQ(kv::LibraryConnection().dbc, nullptr);
}

} // namespace
