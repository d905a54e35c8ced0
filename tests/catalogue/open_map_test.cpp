// The Open map dialog on small SQLite libraries read through the ODBC driver manager and the
// SQLite3 driver: catalogue reading, OK and its messages, the catalogue row lookup, the dialog
// runner and the widget.
#include "catalogue/Catalogue.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kvtest::OdbcSandbox;
using kvtest::Sqlite;

// DiagramH columns by position: 0 NetName, 1 map key prefix, 2 header data source, 3 its
// driver, 4-6 further texts, 7-10 the four Y/N option flags.
const char kDiagramSchema[] =
    "CREATE TABLE DiagramH(NetName VARCHAR(60), MapKey VARCHAR(60), HeadSource VARCHAR(50),"
    " HeadDriver VARCHAR(50), Info1 VARCHAR(50), Info2 VARCHAR(50), Info3 VARCHAR(99),"
    " Flag1 VARCHAR(4), Flag2 VARCHAR(4), Flag3 VARCHAR(4), Flag4 VARCHAR(4));"
    "CREATE TABLE NetDev(KeyWord VARCHAR(171), Name VARCHAR(64));"
    "CREATE TABLE NetLine(KeyWord VARCHAR(171), Name VARCHAR(64));";

// Category columns by position: 0 MainClass, 1 SubClass, 2 NetName (the catalogue key), 3 Remark;
// the model reports four columns and reads NetName as column 2.
const char kCategorySchema[] =
    "CREATE TABLE Category(MainClass VARCHAR(64), SubClass VARCHAR(64), NetName VARCHAR(19),"
    " Remark VARCHAR(40));";

// Each test gets its own ODBC sandbox holding two SQLite files, registered as data sources and
// bound to library entry 2 (the DiagramH catalogue) and entry 6 (the Category table); the library
// table and SysName are saved first and restored afterwards.
class OpenMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When the SQLite3 driver is missing, the test is skipped before the sandbox exists;
        // TearDown checks for that because nothing was saved to restore.
        KV_REQUIRE_SQLITE_DRIVER();
        sandbox = std::make_unique<OdbcSandbox>();
        diagram = sandbox->file("dbDiagr.sqlite");
        units = sandbox->file("KViUMdb.sqlite");
        sandbox->addDataSource("KVDiagramLib", diagram);
        sandbox->addDataSource("KVUnitManagingLib", units);
        // Saved before entries 2 and 6 are changed, so TearDown restores the table as it was
        // before the test.
        savedLibraries = kv::Libraries();
        savedSysName = kv::G().SysName;
        kv::ResetConnectionSlots();
        setLibrary(2, "KVDiagramLib");
        setLibrary(6, "KVUnitManagingLib");
        kv::SelectedMap() = kv::SelectedMapEntry{};
        // 0 selects the English message texts; AKeyWithoutACatalogueRowStillEndsWithOk shows that
        // 1 gives Chinese ones.
        kv::G().LanguageFlag = 0;
    }
    void TearDown() override {
        if (!sandbox) return;
        kv::Libraries() = savedLibraries;
        kv::G().SysName = savedSysName;
        kv::G().LanguageFlag = 0;
        kv::SelectedMap() = kv::SelectedMapEntry{};
        kv::ResetConnectionSlots();
    }
    // Only the name and driver are set; the Registered flag is left as the table had it.
    static void setLibrary(int entry, const char* name) {
        kv::Libraries()[size_t(entry)].DataSourceName = name;
        kv::Libraries()[size_t(entry)].DriverText = "SQLite3";
    }

    // The standard fixture: three maps, one apostrophe in a key, one key without a DiagramH row.
    void makeLibraries() {
        // The doubled quotes are SQL escapes, so the stored texts are O'Hare and x' OR '1'='1. Of
        // the Category rows, Nobody and Ghost name no DiagramH row, and Hills/North files Ghost
        // before Hill.
        Sqlite(diagram, kDiagramSchema);
        Sqlite(diagram, "INSERT INTO DiagramH VALUES('Town1','T1','KVMapLib','SQLite3','a','b','c',"
                        "'Y','N','Y','N');"
                        "INSERT INTO DiagramH VALUES('O''Hare','OH','KVMapLib','SQLite3','','','',"
                        "'N','N','N','Y');"
                        "INSERT INTO DiagramH VALUES('Hill','H','','','','','','N','Y','N','N');");
        Sqlite(units, kCategorySchema);
        Sqlite(units, "INSERT INTO Category VALUES('Roads','City','Town1','');"
                      "INSERT INTO Category VALUES('Airports','Chicago','O''Hare','');"
                      "INSERT INTO Category VALUES('Rivers','Delta','Nobody','');"
                      "INSERT INTO Category VALUES('Hills','North','Ghost','');"
                      "INSERT INTO Category VALUES('Hills','North','Hill','');"
                      "INSERT INTO Category VALUES('Hills','South','x'' OR ''1''=''1','');");
        checkDiagramTables();
    }
    // What the frame does before the dialog.
    void checkDiagramTables() {
        // Entry 2's table list and structure must be read with result 0 before the model opens;
        // the tests that build their own DiagramH call this too.
        ASSERT_EQ(kv::GetTablesName(2), 0);
        ASSERT_EQ(kv::GetTableStructure(2), 0);
    }
    // indexOf gives -1 for a text that is not in the list, and that value is passed on unchanged,
    // so a missing name becomes a call with no selection.
    static void choose(kv::OpenMapModel& m, const QString& main, const QString& sub) {
        m.selectMain(int(m.MainItems.indexOf(main)));
        m.selectSub(int(m.SubItems.indexOf(sub)));
    }

    std::unique_ptr<OdbcSandbox> sandbox;
    QString diagram, units;
    std::array<kv::LibraryEntry, kv::kLibraryEntries> savedLibraries;
    std::array<QString, kv::kSysNameFieldCount> savedSysName;
    // Records each message shown as a pair of title and text, read below as first and second; the
    // tests clear it between phases.
    kv::MessageRecorder messages;
};

TEST_F(OpenMapTest, OpeningReadsTheCatalogueAndFillsTheLists) {
    makeLibraries();
    kv::OpenMapModel m;
    m.open();
    EXPECT_TRUE(messages.messages.empty());
    // NetNames follows DiagramH row order, while all six Category rows are kept, including the two
    // whose key has no catalogue name.
    EXPECT_EQ(m.NetNames, QStringList({"Town1", "O'Hare", "Hill"}));
    ASSERT_EQ(m.Categories.size(), 6u);
    EXPECT_EQ(m.Categories[5].Key, "x' OR '1'='1");
    EXPECT_EQ(m.CategoryColumns.Count, 4);
    EXPECT_EQ(m.CategoryColumns.Columns[2].Name, "NetName");
    EXPECT_EQ(m.Letters.size(), 26);
    EXPECT_EQ(m.Letters.front(), "A");
    EXPECT_EQ(m.Letters.back(), "Z");
    EXPECT_EQ(m.LetterSelection, 0);
    // "Rivers" only files a key without a catalogue name.
    EXPECT_EQ(m.MainItems, QStringList({"Airports", "Hills", "Roads"}));
    // MainItems comes out as Airports, Hills, Roads although Roads was filed first, with Hills
    // only once; its first item is selected, which fills SubItems.
    EXPECT_EQ(m.selectedMain(), "Airports");
    EXPECT_EQ(m.SubItems, QStringList({"Chicago"}));
    // The connection used to read the catalogue is closed again once open returns.
    EXPECT_EQ(kv::LibraryConnection().dbc, nullptr);
}

TEST_F(OpenMapTest, OkStoresTheCatalogueRowByPosition) {
    makeLibraries();
    kv::OpenMapModel m;
    m.open();
    choose(m, "Roads", "City");
    // 1 lets the dialog close; Outcome becomes 1, and Loaded is 2 for this read from entry 2.
    ASSERT_EQ(m.ok(), 1);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(m.Outcome, 1);
    const auto& e = kv::SelectedMap();
    EXPECT_EQ(e.Loaded, 2);
    EXPECT_EQ(e.Fields[0], "Town1");
    EXPECT_EQ(e.Fields[1], "T1");
    EXPECT_EQ(e.Fields[2], "KVMapLib");
    EXPECT_EQ(e.Fields[3], "SQLite3");
    EXPECT_EQ(e.Fields[6], "c");
    EXPECT_EQ(QStringList({e.Fields[7], e.Fields[8], e.Fields[9], e.Fields[10]}),
              QStringList({"Y", "N", "Y", "N"}));
    // Position 11 stays empty, since DiagramH has eleven columns, 0 to 10.
    EXPECT_EQ(e.Fields[11], "");
}

TEST_F(OpenMapTest, AnApostropheInTheKeyReachesItsOwnRow) {
    makeLibraries();
    kv::OpenMapModel m;
    m.open();
    choose(m, "Airports", "Chicago");
    ASSERT_EQ(m.ok(), 1);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(kv::SelectedMap().Fields[0], "O'Hare");
    EXPECT_EQ(kv::SelectedMap().Fields[1], "OH");
    EXPECT_EQ(kv::SelectedMap().Fields[10], "Y");
}

TEST_F(OpenMapTest, AKeyThatLooksLikeSqlMatchesNoRow) {
    makeLibraries();
    kv::SelectedMap().store(1, "previous");
    // The key is matched as text, so its quotes cannot widen the query. Nothing matches, a message
    // is shown, the return is still 0, and the field stored earlier is untouched.
    EXPECT_EQ(kv::LoadCatalogueEntry(2, "x' OR '1'='1"), 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "Message");
    EXPECT_EQ(messages.messages[0].second, "The target was not found");
    EXPECT_EQ(kv::SelectedMap().Fields[1], "previous");
}

TEST_F(OpenMapTest, AKeyWithoutACatalogueRowStillEndsWithOk) {
    makeLibraries();
    kv::SelectedMap().store(1, "OLD");
    kv::SelectedMap().store(2, "OldSource");
    kv::OpenMapModel m;
    m.open();
    choose(m, "Hills", "North"); // the first Hills/North row files "Ghost"
    ASSERT_EQ(m.SubItems, QStringList({"North"}));
    // ok still returns 1 after a not-found message. Only field 0 takes the chosen key Ghost, while
    // fields 1 and 2 keep the values stored before, and Loaded is still set to 2.
    EXPECT_EQ(m.ok(), 1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "Message");
    EXPECT_EQ(messages.messages[0].second, "The target was not found");
    const auto& e = kv::SelectedMap();
    EXPECT_EQ(e.Fields[0], "Ghost");
    EXPECT_EQ(e.Fields[1], "OLD");
    EXPECT_EQ(e.Fields[2], "OldSource");
    EXPECT_EQ(e.Loaded, 2);

    messages.clear();
    kv::G().LanguageFlag = 1;
    // With LanguageFlag 1, the same miss gives the Chinese title and text.
    EXPECT_EQ(kv::LoadCatalogueEntry(2, "Ghost"), 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, QString::fromUtf8("错误"));
    EXPECT_EQ(messages.messages[0].second, QString::fromUtf8("没有找到目标"));
}

TEST_F(OpenMapTest, LoadingFromAnotherLibraryEntry) {
    makeLibraries(); // DiagramH described from the diagram library
    const QString objects = sandbox->file("dbObjDg.sqlite");
    sandbox->addDataSource("KVObjDiagLib", objects);
    setLibrary(4, "KVObjDiagLib");
    Sqlite(objects, kDiagramSchema);
    Sqlite(objects, "INSERT INTO DiagramH VALUES('Pump 7','P7','KVPhotoLib','SQLite3','','','',"
                    "'N','N','N','N');");
    // The row in entry 4's own file is found without a message, and Loaded becomes 1.
    ASSERT_EQ(kv::LoadCatalogueEntry(4, "Pump 7"), 0);
    EXPECT_EQ(kv::SelectedMap().Fields[1], "P7");
    EXPECT_EQ(kv::SelectedMap().Loaded, 1);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(OpenMapTest, AnOdbcFailureOnOkIsReportedAndTheDialogStaysOpen) {
    makeLibraries();
    kv::OpenMapModel m;
    m.open();
    choose(m, "Roads", "City");
    // Entry 2 is pointed at an unknown data source only after open, so the failure comes when ok
    // reads the row.
    setLibrary(2, "NoSuchSource");
    // A failed read keeps the dialog open: ok returns 0, Outcome is -1 and Loaded stays 0.
    EXPECT_EQ(m.ok(), 0);
    ASSERT_EQ(messages.messages.size(), 2u); // the driver manager's, then the dialog's
    EXPECT_EQ(messages.messages[1].second, "Cannot find selected object");
    EXPECT_EQ(m.Outcome, -1);
    EXPECT_EQ(kv::SelectedMap().Loaded, 0);
}

TEST_F(OpenMapTest, AMissingCategoryTableIsReportedAndLeavesTheListsEmpty) {
    Sqlite(diagram, kDiagramSchema);
    Sqlite(diagram, "INSERT INTO DiagramH(NetName) VALUES('Town1');");
    // The unit library has a table, but not Category, so only the catalogue names can be read.
    Sqlite(units, "CREATE TABLE Other(a INTEGER);");
    checkDiagramTables();
    kv::OpenMapModel m;
    m.open();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].second.contains("Category"))
        << messages.messages[0].second.toStdString();
    // Only the Category part is lost: the names from the diagram library and the 26 letters are
    // still filled.
    EXPECT_EQ(m.NetNames, QStringList({"Town1"}));
    EXPECT_TRUE(m.MainItems.isEmpty());
    EXPECT_EQ(m.Letters.size(), 26);
    EXPECT_EQ(kv::LibraryConnection().dbc, nullptr);
}

// A Category column whose name does not fit the 128-byte description buffer, even one beyond the
// three the dialog reads, abandons the catalogue filling without a message, whether or not the
// driver says that it cut the name.
TEST_F(OpenMapTest, AnOverlongCategoryColumnNameAbandonsTheCatalogue) {
    Sqlite(diagram, kDiagramSchema);
    Sqlite(diagram, "INSERT INTO DiagramH(NetName) VALUES('Town1');");
    // 130 bytes, two more than the 128-byte buffer; it is the fourth column, after the three the
    // dialog reads.
    const std::string longName(130, 'R');
    Sqlite(units, "CREATE TABLE Category(MainClass VARCHAR(64), SubClass VARCHAR(64),"
                  " NetName VARCHAR(19), " +
                      longName + " VARCHAR(40));");
    Sqlite(units, "INSERT INTO Category VALUES('Roads','City','Town1','');");
    checkDiagramTables();
    kv::OpenMapModel m;
    m.open();
    EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].second.toStdString();
    // Abandoning leaves the column count at 0 and no categories, and the connection is closed as
    // on success.
    EXPECT_EQ(m.CategoryColumns.Count, 0);
    EXPECT_TRUE(m.Categories.empty());
    EXPECT_TRUE(m.MainItems.isEmpty());
    EXPECT_EQ(kv::LibraryConnection().dbc, nullptr);
}

TEST_F(OpenMapTest, NamesBeyondTheLimitsAreIgnored) {
    Sqlite(diagram, kDiagramSchema);
    Sqlite(units, kCategorySchema);
    // 2001 catalogue names N0001 ... N2001; the last one is filed under its own category.
    std::string names = "BEGIN;";
    // 10000 + i gives the five-digit names N10001 to N12001; only the first 2000, up to N12000,
    // reach NetNames.
    for (int i = 1; i <= 2001; ++i)
        names += "INSERT INTO DiagramH(NetName) VALUES('N" + std::to_string(10000 + i) + "');";
    Sqlite(diagram, names + "COMMIT;");
    // 2001 rows for the first name, then one row that files the second name.
    std::string rows = "BEGIN;";
    for (int i = 1; i <= 2001; ++i)
        rows += "INSERT INTO Category VALUES('Bulk','S" + std::to_string(i) + "','N10001','');";
    // These two are the 2002nd and 2003rd Category rows, past the 2001 that are read; N12001 is
    // also past the name limit.
    rows += "INSERT INTO Category VALUES('Late row','S','N10002','');"
            "INSERT INTO Category VALUES('Last name','S','N12001','');";
    Sqlite(units, rows + "COMMIT;");
    checkDiagramTables();

    kv::OpenMapModel m;
    m.open();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(m.NetNames.size(), 2000);
    EXPECT_EQ(m.NetNames.back(), "N12000");
    EXPECT_EQ(m.Categories.size(), 2001u);
    EXPECT_EQ(m.MainItems, QStringList({"Bulk"})); // neither of the rows past the 2001st
    EXPECT_EQ(m.SubItems, QStringList({"S1"}));
}

TEST_F(OpenMapTest, LongAndChineseTextsAreKeptToTheirWidths) {
    Sqlite(diagram, kDiagramSchema);
    Sqlite(units, kCategorySchema);
    const std::string mainText(70, 'M');
    const std::string chinese = "地图分类"; // four characters, twelve bytes
    Sqlite(diagram, "INSERT INTO DiagramH(NetName, MapKey) VALUES('" + chinese + "', 'K');");
    // The sub-class is the four characters three times, 12 characters in 36 bytes, and it is kept
    // whole; the 70-character main class is cut to 64.
    Sqlite(units, "INSERT INTO Category VALUES('" + mainText + "','" + chinese + chinese + chinese +
                      "','" + chinese + "','');");
    checkDiagramTables();
    kv::OpenMapModel m;
    m.open();
    ASSERT_EQ(m.NetNames.size(), 1);
    EXPECT_EQ(m.NetNames[0], QString::fromUtf8(chinese.c_str()));
    ASSERT_EQ(m.MainItems.size(), 1);
    EXPECT_EQ(m.MainItems[0], QString(64, QLatin1Char('M')));
    EXPECT_EQ(m.SubItems[0].size(), 12);
    // ok finds the Chinese key in DiagramH and stores its key prefix K.
    ASSERT_EQ(m.ok(), 1);
    EXPECT_EQ(kv::SelectedMap().Fields[1], "K");
}

// ---- through the dialog runner ----------------------------------------------------------

TEST_F(OpenMapTest, RunOpenMapDialogThroughTheScriptedRunner) {
    makeLibraries();
    kv::ScriptedDialogs dialogs;
    // The script runs while the dialog is shown. An ok with no sub-class selected fails with one
    // message and keeps the dialog open, then a valid choice lets the accepted run return 1.
    dialogs.answers.insert({kv::kOpenMapTemplate, {true, [](void* model) {
                                                       auto* m =
                                                           static_cast<kv::OpenMapModel*>(model);
                                                       choose(*m, "Hills", "North");
                                                       m->selectSub(-1);
                                                       EXPECT_EQ(m->ok(), 0); // stays open
                                                       choose(*m, "Airports", "Chicago");
                                                   }}});
    EXPECT_EQ(kv::RunOpenMapDialog(), 1);
    EXPECT_EQ(dialogs.shown, std::vector<int>({kv::kOpenMapTemplate}));
    EXPECT_EQ(kv::SelectedMap().Fields[0], "O'Hare");
    EXPECT_EQ(kv::SelectedMap().Loaded, 2);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].second, "Cannot find selected object");

    messages.clear();
    // No message and a result of 0 show that the scripted answer served only the first run.
    EXPECT_EQ(kv::RunOpenMapDialog(), 0); // unscripted: cancelled
    EXPECT_TRUE(messages.messages.empty());

    // Accepted while nothing can be found: nobody is left to choose again.
    dialogs.answers.insert(
        {kv::kOpenMapTemplate,
         {true, [](void* model) { static_cast<kv::OpenMapModel*>(model)->selectMain(-1); }}});
    // The accepted dialog has no main selection, so ok fails with one message and the run returns
    // 0.
    EXPECT_EQ(kv::RunOpenMapDialog(), 0);
    EXPECT_EQ(messages.messages.size(), 1u);
}

// ---- the widget -------------------------------------------------------------------------

TEST_F(OpenMapTest, TheWidgetShowsAndDrivesTheModel) {
    makeLibraries();
    // LanguageFlag 1 gives the Chinese title, label and button texts; the title puts SysName[1]
    // before SysName[0].
    kv::G().LanguageFlag = 1;
    kv::G().SysName[0] = "Atlas";
    kv::G().SysName[1] = "Korvane";
    kv::OpenMapModel m;
    m.open();
    kv::OpenMapDialog d(m);
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("打开 Korvane-> Atlas"));
    auto* sub = qobject_cast<QLabel*>(d.findChild<QWidget*>("1157"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->text(), QString::fromUtf8("子分类列表"));
    auto* ok = qobject_cast<QPushButton*>(d.control(kv::kOpenMapOk));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QString::fromUtf8("确定"));

    ASSERT_EQ(d.mainList()->count(), 3);
    // The widget starts from the model: three main items with the first selected, 26 letters, and
    // Chicago as the sub-class of Airports.
    EXPECT_EQ(d.mainList()->currentRow(), 0);
    EXPECT_EQ(d.letterCombo()->count(), 26);
    EXPECT_EQ(d.subCombo()->currentText(), "Chicago");

    d.mainList()->setCurrentRow(2); // Roads
    EXPECT_EQ(m.selectedMain(), "Roads");
    EXPECT_EQ(d.subCombo()->currentText(), "City");
    // Choosing a letter selects the first main item that starts with it: H gives Hills at row 1
    // and its sub-class North.
    d.letterCombo()->setCurrentIndex(m.Letters.indexOf("H"));
    EXPECT_EQ(d.mainList()->currentRow(), 1);
    EXPECT_EQ(d.subCombo()->currentText(), "North");
    // No main item starts with Q, so the selection becomes -1 and the list shows none, while the
    // sub-class combo keeps North.
    d.letterCombo()->setCurrentIndex(m.Letters.indexOf("Q"));
    EXPECT_EQ(m.MainSelection, -1);
    EXPECT_TRUE(d.mainList()->selectedItems().isEmpty());
    EXPECT_EQ(d.subCombo()->currentText(), "North");

    ok->click(); // no main category: stays open
    // A result of 0, Outcome -1 and one message: the dialog was not accepted.
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(m.Outcome, -1);
    ASSERT_EQ(messages.messages.size(), 1u);

    d.mainList()->setCurrentRow(2);
    ok->click();
    // With Roads chosen again, ok accepts the dialog and stores the Town1 row filed under
    // Roads/City.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(kv::SelectedMap().Fields[0], "Town1");

    // A second dialog on the same model; rejecting it sets Outcome to 0.
    kv::OpenMapDialog again(m);
    again.reject(); // Cancel, close box and Escape
    EXPECT_EQ(m.Outcome, 0);
}

} // namespace
