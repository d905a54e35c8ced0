// Item information, the MemoBoard, Copy and Print on the sample library's network map, and item
// records read from real Access files imported as item data sources.
#include "app/Frame.h"
#include "app/Startup.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "geo/ItemInfo.h"
#include "import/MdbImport.h"
#include "mapview/ItemInfoTool.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "support/OpenNamedMap.h"
#include "support/SampleLibrary.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kCrLf = "\r\n";

// Answers dialog 148 by keeping what it showed.
void CaptureInformation(kv::ScriptedDialogs& dialogs, kv::InformationModel& shown) {
    dialogs.answers.insert({148, kv::DialogAnswer{true, [&shown](void* p) {
                                                      shown =
                                                          *static_cast<kv::InformationModel*>(p);
                                                  }}});
}

class SampleNetwork : public kvtest::SampleLibraryTest {
protected:
    void SetUp() override {
        SampleLibraryTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        frame = std::make_unique<kv::AccessG>(library);
        kv::InstallFrameCommands(*frame);
        window = openMap("Kestrel-Network");
        ASSERT_NE(window, nullptr);
        window->onSize(900, 700);
        window->onTimer(kv::cmd::TimerMapLoad);
        ASSERT_TRUE(window->ready());
        window->home(); // the network's items are on its overview
        messages.clear();
    }
    void TearDown() override {
        frame.reset();
        SampleLibraryTest::TearDown();
        kv::G().LanguageFlag = 0;
    }

    kv::DrawDiagram* openMap(const QString& netName) {
        return kvtest::OpenNamedMap(*frame, dialogs, netName);
    }

    // Hits the loaded item of that name at the middle of its box (the selection is set).
    bool hitItem(const QString& name) {
        const kv::MapRecord& r = window->record();
        for (int i = 1; i < kv::kItemSlots; ++i) {
            const kv::ItemEntry& it = window->data().Overlay->Items[size_t(i)];
            if (it.State == kv::kStateFree || it.Name != name) continue;
            const int x = r.tileLeft(it.Column) + it.BoxX + it.BoxWidth / 2;
            const int y = r.tileTop(it.Row) + it.BoxY + it.BoxHeight / 2;
            return window->hitTest(x, y, false, 0, 0) == i;
        }
        return false;
    }

    kv::ScriptedDialogs dialogs;
    std::unique_ptr<kv::AccessG> frame;
    kv::DrawDiagram* window = nullptr;
};

} // namespace

// View Information on items of the network: the description record without its KeyWord, the
// web address in its own box, the title the item's key value; the item data source let go after.
TEST_F(SampleNetwork, ViewInformationShowsTheRecordAndItsWebAddress) {
    struct Case {
        QString item, text, web;
    } cases[] = {
        {"Hill Tank",
         "Name: Hill Tank\r\nInstalled: 1987\r\nWeb: https://example.org/kestrel/hill-tank.html\r\n"
         "\r\n",
         "https://example.org/kestrel/hill-tank.html"},
        {"Valve V-01",
         "Name: Valve V-01\r\nKind: Valve\r\nDiameter: 150 mm\r\nState: Closed\r\n\r\n", "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        ASSERT_TRUE(hitItem(c.item));
        kv::InformationModel shown;
        CaptureInformation(dialogs, shown);
        window->onCommand(kv::cmd::ItemInformation);
        EXPECT_EQ(shown.Title, c.item);
        EXPECT_EQ(shown.Result, c.text);
        EXPECT_EQ(shown.Web, c.web);
        EXPECT_TRUE(window->data().Conn.Slots[kv::SlotItems].handles.dbc == SQL_NULL_HDBC);
    }
    EXPECT_TRUE(messages.messages.empty());
    // Nothing under the cursor: no further information.
    kv::Selection().clear();
    kv::InformationModel shown;
    CaptureInformation(dialogs, shown);
    window->onCommand(kv::cmd::PhotoItemInformation);
    EXPECT_EQ(shown.Result, "There is no further information available");
    EXPECT_EQ(shown.Web, "NULL");
}

// The hover title names the item under the pointer, in both languages.
TEST_F(SampleNetwork, HoverTitleNamesTheItem) {
    ASSERT_TRUE(hitItem("Hill Tank"));
    const kv::MapRecord& r = window->record();
    const kv::ItemEntry& it = window->data().Overlay->Items[size_t(kv::Selection().Index)];
    const int x = r.tileLeft(it.Column) + it.BoxX + 1, y = r.tileTop(it.Row) + it.BoxY + 1;
    window->onMouseMove(x, y, false, false);
    EXPECT_EQ(window->windowTitle(), "Cursor location: Hill Tank;  Kestrel-Network");
    kv::G().LanguageFlag = 1;
    window->onMouseMove(x, y, false, false);
    EXPECT_EQ(window->windowTitle(), "当 前 光 标 位 置-> Hill Tank;  Kestrel-Network");
}

// Three items on the board; far away, where none of them is loaded any more, the board still
// shows their records, then it is empty.
TEST_F(SampleNetwork, MemoBoardKeepsItsItemsAcrossNavigation) {
    const QString names[] = {"Hill Tank", "Valve V-01", "Hill Tank"};
    int n = 0;
    for (const QString& name : names) {
        ASSERT_TRUE(hitItem(name));
        window->onCommand(n == 1 ? kv::cmd::PhotoItemAddToBoard : kv::cmd::ItemAddToBoard);
        ++n;
        ASSERT_EQ(messages.messages.size(), size_t(n));
        EXPECT_EQ(messages.messages.back(),
                  std::make_pair("Number of items on ViewBoard = " + QString::number(n),
                                 "Last added item name = " + name));
    }
    EXPECT_TRUE(window->memoBoardHasEntries());
    window->goTo(kv::GoToTarget{0, 40, 40});
    ASSERT_EQ(window->data().Overlay->itemCount(), 0);
    kv::InformationModel shown;
    CaptureInformation(dialogs, shown);
    window->onCommand(kv::cmd::ViewMemoBoard);
    EXPECT_EQ(shown.Title, "View item(s) data");
    const QString tank = "Name: Hill Tank\r\nInstalled: 1987\r\n"
                         "Web: https://example.org/kestrel/hill-tank.html\r\n\r\n\r\n";
    const QString valve = "Name: Valve V-01\r\nKind: Valve\r\nDiameter: 150 mm\r\nState: Closed\r\n"
                          "\r\n\r\n";
    EXPECT_EQ(shown.Result, tank + valve + tank);
    EXPECT_EQ(shown.Web, "https://example.org/kestrel/hill-tank.html");
    EXPECT_FALSE(window->memoBoardHasEntries());
    // Empty: the command does nothing.
    dialogs.shown.clear();
    window->onCommand(kv::cmd::MapMemoBoard);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SampleNetwork, MemoBoardMessagesInChineseAndOnlyForItems) {
    kv::G().LanguageFlag = 1;
    ASSERT_TRUE(hitItem("Valve V-01"));
    window->onCommand(kv::cmd::ItemAddToBoard);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], std::make_pair(QString("在多记录显示板上的记录总数 = 1"),
                                                   QString("最后添加的目标名 = Valve V-01")));
    // A line (or nothing) under the cursor is not added.
    kv::Selection().clear();
    kv::Selection().Found = 1, kv::Selection().Kind = 2, kv::Selection().Name = "Main M1";
    window->onCommand(kv::cmd::ItemAddToBoard);
    EXPECT_EQ(messages.messages.size(), 1u);
}

// Print and Copy of the map window: one PDF page from the caches, the window unchanged; the
// clipboard gets the back buffer's pixels.
TEST_F(SampleNetwork, PrintAndCopyTheWindowPicture) {
    const QImage before = window->backBuffer().copy();
    QImage fresh(before.size(), QImage::Format_RGB32);
    window->renderPicture(fresh);
    EXPECT_TRUE(fresh == before); // what is printed is what the window shows
    const QString pdf = sandbox.file("map.pdf");
    dialogs.printFiles << pdf;
    const kv::LoadStats loads = window->data().Stats;
    window->onCommand(kv::cmd::ToolPrint);
    EXPECT_TRUE(messages.messages.empty());
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page(?![s\\w])")), 1);
    EXPECT_TRUE(window->backBuffer() == before);
    EXPECT_EQ(window->data().Stats.tileQueries, loads.tileQueries); // no query for the print
    EXPECT_EQ(window->data().Stats.itemQueries, loads.itemQueries);

    window->onCommand(kv::cmd::FileCopy);
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(copied.size(), window->backBuffer().size());
    EXPECT_TRUE(copied == window->backBuffer().convertToFormat(QImage::Format_RGB32));
}

// ---- item data sources imported from Access files -------------------------------------------

class AccessItemSource : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        kv::G().reset();
        if (!QFile::exists(QStringLiteral(KORVANE_TESTDATA "/access/nwind.mdb")))
            GTEST_SKIP() << "no test data beside the checkout";
    }
    // Imports an Access file and registers it as a data source of that name.
    void import(const QString& file, const QString& source) {
        const QString out = sandbox.file(source + ".sqlite");
        kv::ImportReport report;
        ASSERT_EQ(kv::ConvertAccessFile(QStringLiteral(KORVANE_TESTDATA "/access/") + file, out, {},
                                        &report),
                  0)
            << report.error.toStdString();
        kvtest::OdbcSandbox::addDataSource(source, out);
    }
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    kv::ConnectionSlotSet set;
};

TEST_F(AccessItemSource, KeysAndNamesThatNeedQuoting) {
    import("nwind.mdb", "NWind");
    import("ASampleDatabase.accdb", "Assets");
    import("DateTestDatabase.mdb", "Dates");
    struct Case {
        kv::ItemIdentity item;
        QStringList lines; // lines the text must hold
    } cases[] = {
        {{"Bon app'", "", "NWind", "customers", "CompanyName", "Bon app'"},
         {"CustomerID: BONAP", "CompanyName: Bon app'"}},
        {{"La maison d'Asie", "", "NWind", "Customers", "companyname", "La maison d'Asie"},
         {"CustomerID: LAMAI", "City: Toulouse"}},
        {{"30050", "", "Assets", "Asset Items", "Asset No", "30050"},
         {"Asset Category: Computer Hardware", "Serial No: 344-667"}},
        {{"6", "", "Dates", "DateTest", "IDCol", "6"},
         {"LongTextCol: New line\r\nin field", "ShortTextCol: No new line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.KeyValue.toStdString());
        QString text, web;
        ASSERT_EQ(kv::ItemRecordText(set, 3, c.item, text, web), 0) << text.toStdString();
        for (const QString& line : c.lines)
            EXPECT_TRUE(text.contains(line + kCrLf)) << text.toStdString();
        EXPECT_TRUE(web.isEmpty());
    }
    EXPECT_TRUE(messages.messages.empty());
    kv::DisconnectSlot(set, 3);
}

TEST_F(AccessItemSource, WhatCannotBeReadSaysWhichSource) {
    import("nwind.mdb", "NWind");
    const kv::ItemIdentity cases[] = {
        {"x", "", "NoSuchSource", "Customers", "CustomerID", "BONAP"},
        {"x", "", "NWind", "Customers; DROP TABLE Orders", "CustomerID", "BONAP"},
        {"x", "", "NWind", "Customers", "CustomerID=CustomerID OR 1", "BONAP"},
    };
    for (const kv::ItemIdentity& item : cases) {
        SCOPED_TRACE(item.Table.toStdString() + " / " + item.KeyColumn.toStdString());
        QString text, web;
        EXPECT_EQ(kv::ItemRecordText(set, 3, item, text, web), -1);
        EXPECT_EQ(text, "Cannot link item data source -> " + item.DataSource + kCrLf);
    }
    // A key that is no record: nothing, and no failure.
    QString text, web;
    EXPECT_EQ(kv::ItemRecordText(set, 3, {"x", "", "NWind", "Customers", "CustomerID", "' OR ''='"},
                                 text, web),
              0);
    EXPECT_TRUE(text.isEmpty());
    kv::G().LanguageFlag = 1;
    text.clear();
    kv::ItemRecordText(set, 3, cases[0], text, web);
    EXPECT_EQ(text, "无法连接目标数据源 -> NoSuchSource\r\n");
    kv::G().LanguageFlag = 0;
    kv::DisconnectSlot(set, 3);
}

// A record whose only filled column is KeyWord, and a Web column that is empty.
TEST_F(AccessItemSource, OnlyKeyWordFilledIsNoFurtherInformation) {
    const QString file = sandbox.file("info.sqlite");
    kvtest::Sqlite(file, "CREATE TABLE Info (KeyWord VARCHAR(60), Note VARCHAR(60), Web "
                         "VARCHAR(199)); INSERT INTO Info VALUES ('A', '', '   ');"
                         "INSERT INTO Info VALUES ('B', 'x', 'javascript:alert(1)');");
    kvtest::OdbcSandbox::addDataSource("Info", file);
    kv::InformationModel model;
    kv::FillInformation(set, 3, {{"A", "", "Info", "Info", "KeyWord", "A"}}, false, model);
    EXPECT_EQ(model.Title, "A");
    EXPECT_EQ(model.Result, "There is no further information available");
    EXPECT_EQ(model.Web, "NULL");
    // A board of both: the second one's web text is shown, not opened (OpenWebAddress refuses).
    kv::FillInformation(
        set, 3,
        {{"A", "", "Info", "Info", "KeyWord", "A"}, {"B", "", "Info", "Info", "KeyWord", "B"}},
        true, model);
    EXPECT_EQ(model.Title, "View item(s) data");
    // Every row ends in an empty line, and every board entry in one more.
    EXPECT_EQ(model.Result, "\r\n\r\nNote: x\r\nWeb: javascript:alert(1)\r\n\r\n\r\n");
    EXPECT_EQ(model.Web, "javascript:alert(1)");
    EXPECT_EQ(kv::OpenWebAddress(model.Web), -1);
    // A memo text far longer than its column's described width arrives whole.
    const std::string memo(6000, 'm');
    kvtest::Sqlite(file, "INSERT INTO Info VALUES ('C', '" + memo + "', '')");
    QString text, web;
    ASSERT_EQ(kv::ItemRecordText(set, 3, {"C", "", "Info", "Info", "KeyWord", "C"}, text, web), 0);
    EXPECT_EQ(text, "Note: " + QString::fromStdString(memo) + "\r\n\r\n");
    kv::DisconnectSlot(set, 3);
}
