// From start-up to an open map window on the sample library: data sources registered, the Open
// map dialog answered for every catalogue entry, the map window loaded; at the end no data
// source of ours is left.
#include "app/Frame.h"
#include "app/Startup.h"
#include "app/SysNameFile.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "mapview/MapWindow.h"
#include "mapview/Overlays.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "support/SampleLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>
#include <set>

namespace {

class SampleOpen : public kvtest::SampleLibraryTest {};

kv::DrawDiagram* newestMap(kv::AccessG& frame) {
    const auto subs = frame.mdi()->subWindowList(QMdiArea::CreationOrder);
    return subs.isEmpty() ? nullptr : qobject_cast<kv::DrawDiagram*>(subs.last()->widget());
}

// Every (main, sub) pair the Open map dialog offers; none when its tables cannot be read.
std::vector<std::pair<int, int>> catalogueChoices() {
    std::vector<std::pair<int, int>> pairs;
    if (kv::GetTablesName(2) < 0 || kv::GetTableStructure(2) < 0) return pairs;
    kv::OpenMapModel model;
    model.open();
    for (int m = 0; m < model.MainItems.size(); ++m) {
        model.selectMain(m);
        for (int s = 0; s < model.SubItems.size(); ++s)
            pairs.push_back({m, s});
    }
    return pairs;
}

// Open map with the dialog answered by choosing (main, sub); the newest map window.
kv::DrawDiagram* openChoice(kv::AccessG& frame, kv::ScriptedDialogs& dialogs, int main, int sub) {
    dialogs.answers.insert({101, kv::DialogAnswer{true, [main, sub](void* p) {
                                                      auto* model =
                                                          static_cast<kv::OpenMapModel*>(p);
                                                      model->selectMain(main);
                                                      model->selectSub(sub);
                                                  }}});
    frame.onCommand(kv::cmd::ToolOpen);
    return newestMap(frame);
}

} // namespace

TEST_F(SampleOpen, EveryCatalogueEntryOpensAndLoads) {
    {
        kv::AccessG frame(library);
        kv::InstallFrameCommands(frame);
        ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].second.toStdString();
        EXPECT_FALSE(kvtest::OdbcSandbox::readIni("user.ini").isEmpty()); // registered

        const std::vector<std::pair<int, int>> pairs = catalogueChoices();
        ASSERT_GE(pairs.size(), 5u);

        kv::ScriptedDialogs dialogs;
        int windows = 0;
        for (auto [m, s] : pairs) {
            kv::DrawDiagram* w = openChoice(frame, dialogs, m, s);
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(frame.childCount(), ++windows) << "entry " << m << "/" << s;
            EXPECT_EQ(frame.welcome(), nullptr);
            w->onSize(900, 700);
            w->onTimer(kv::cmd::TimerMapLoad);
            EXPECT_TRUE(w->ready());
            const auto& r = w->record();
            SCOPED_TRACE(w->data().MapName.toStdString());
            if (r.MapDisplay == kv::MapPictures::Shown) {
                EXPECT_GT(w->data().Tiles.count(), 0);
            }
            // Something other than white is drawn in the tile area.
            bool drawn = false;
            for (int y = 20; y < 600 && !drawn; y += 7)
                for (int x = 20; x < 800 && !drawn; x += 7)
                    drawn = (w->backBuffer().pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
            EXPECT_TRUE(drawn);
        }
        EXPECT_EQ(kv::G().OpenWindowCount, windows);
        for (const auto& msg : messages.messages)
            ADD_FAILURE() << msg.first.toStdString() << ": " << msg.second.toStdString();
        // Map windows closed by their close box count down the open windows; after the last
        // one only Open is left on the toolbar.
        kv::G().ToolbarEnabled.fill(1);
        for (QMdiSubWindow* sub : frame.mdi()->subWindowList())
            sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(frame.childCount(), 0);
        EXPECT_EQ(kv::G().OpenWindowCount, 0);
        EXPECT_EQ(kv::G().ToolbarEnabled, (std::array<int, 10>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        frame.onCommand(kv::cmd::FileExit);
        EXPECT_EQ(frame.childCount(), 0);
    }
    // Every registration of ours is gone.
    EXPECT_FALSE(kvtest::OdbcSandbox::readIni("odbc.ini").contains("KVMapLib"));
    EXPECT_FALSE(kvtest::OdbcSandbox::readIni("user.ini").contains("KVMapLib"));
}

// Every map of the sample can be chosen by its main and sub category, the terrain map among them;
// the one map filed only under a category that begins another listed one is what the catalogue's
// prefix rule keeps out.
TEST_F(SampleOpen, EveryMapIsReachableByItsCategories) {
    kv::AccessG frame(library);
    ASSERT_EQ(kv::GetTablesName(2), 0);
    ASSERT_EQ(kv::GetTableStructure(2), 0);
    kv::OpenMapModel model;
    model.open();
    EXPECT_TRUE(model.MainItems.contains("Terrain"));
    EXPECT_FALSE(model.MainItems.contains("Ref"));
    std::set<QString> reached;
    for (int m = 0; m < model.MainItems.size(); ++m) {
        model.selectMain(m);
        for (int s = 0; s < model.SubItems.size(); ++s) {
            model.selectSub(s);
            kv::SelectedMap() = {};
            if (model.ok() == 1) reached.insert(kv::SelectedMap().Fields[0]);
        }
    }
    std::set<QString> expected(model.NetNames.begin(), model.NetNames.end());
    ASSERT_EQ(expected.erase("Prefix-Rule"), 1u);
    EXPECT_EQ(reached, expected);
}

// Broken library folders: the start names what is wrong (full paths, the wrong field), nothing
// crashes, and the frame still comes up with its welcome window.
TEST_F(SampleOpen, BrokenLibrariesSayWhatIsWrong) {
    QFile sample(library + "/KVLib/SysName.TXT");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const kv::SysNameFields fields = kv::ParseSysName(sample.readAll());
    auto sysNameWith = [&](std::vector<std::pair<int, QString>> changes) {
        kv::SysNameFields f = fields;
        for (const auto& [field, value] : changes)
            f[size_t(field)] = value;
        QByteArray bytes;
        for (const QString& v : f)
            bytes += "[" + v.toUtf8() + "]\r\n";
        return bytes;
    };
    struct Case {
        const char* name;
        std::optional<QByteArray> sysName; // none: no KVLib/SysName.TXT
        QString title;
        QStringList said; // texts the message holds; "%F" stands for the folder
    };
    const Case cases[] = {
        {"no system-name file",
         std::nullopt,
         "Message",
         {"No library in %F", "%F/KVLib/SysName.TXT is missing"}},
        {"random bytes",
         QByteArray("\x8f\x01\xfe\x7fGarbage\x00\xff", 12),
         "Message",
         {"%F/KVLib/SysName.TXT holds no [bracketed] fields"}},
        {"library files missing",
         sysNameWith({}),
         "Error message",
         {"Library file missing: %F/" + fields[3] + "/dbSymbo", "/dbDiagr (.sqlite or .mdb)"}},
        {"empty folder field and a prefix no name can hold",
         sysNameWith({{5, ""}, {13, "KV=Lib"}}),
         "Error message",
         {"%F/KVLib/SysName.TXT:\n  field 5 (diagram library folder) is empty\n"
          "  field 13 (data-source prefix) holds '='"}},
        {"every folder field empty: the file is named once, the list is whole",
         sysNameWith({{3, ""}, {4, ""}, {5, ""}, {6, ""}, {7, ""}, {8, ""}, {9, ""}}),
         "Error message",
         {"%F/KVLib/SysName.TXT:\n  field 3 (symbol library folder) is empty\n",
          "  field 9 (unit-managing library folder) is empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = sandbox.file(QString("broken-%1").arg(&c - cases));
        QDir().mkpath(folder + "/KVLib");
        if (c.sysName) {
            QFile f(folder + "/KVLib/SysName.TXT");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.sysName);
        }
        QDir::setCurrent(folder);
        messages.clear();
        {
            kv::AccessG frame(folder);
            ASSERT_GE(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].first, c.title);
            for (const QString& text : c.said)
                EXPECT_TRUE(messages.messages[0].second.contains(
                    QString(text).replace("%F", QDir(folder).absolutePath())))
                    << text.toStdString() << " not in "
                    << messages.messages[0].second.toStdString();
            EXPECT_NE(frame.welcome(), nullptr);
            EXPECT_LE(messages.messages[0].second.count("SysName.TXT"), 1);
        }
    }
}

// File > Open library: the open windows close, this library's data sources go and the new one's
// come, without a restart; the library joins the recent list.
TEST_F(SampleOpen, OpenLibrarySwitchesDataSourcesWithoutARestart) {
    // A second library over the sample's files, in a folder of its own.
    const QString second = sandbox.file("second");
    QFile sample(library + "/KVLib/SysName.TXT");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    kv::SysNameFields fields = kv::ParseSysName(sample.readAll());
    fields[1] = "Second";
    QDir().mkpath(second + "/KVLib");
    QByteArray bytes;
    for (const QString& v : fields)
        bytes += "[" + v.toUtf8() + "]\r\n";
    QFile sys(second + "/KVLib/SysName.TXT");
    ASSERT_TRUE(sys.open(QIODevice::WriteOnly));
    sys.write(bytes);
    sys.close();
    for (const QString& entry : QDir(library).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (entry != "KVLib") QFile::link(library + "/" + entry, second + "/" + entry);

    kv::AccessG frame(library);
    kv::InstallFrameCommands(frame);
    kv::ScriptedDialogs dialogs;
    ASSERT_NE(openChoice(frame, dialogs, 0, 0), nullptr);
    const auto registered = [] {
        return kvtest::OdbcSandbox::readIni("odbc.ini") + kvtest::OdbcSandbox::readIni("user.ini");
    };
    const QByteArray secondPath = QDir(second).absolutePath().toUtf8();
    ASSERT_TRUE(registered().contains("[KVMapLib]"));
    ASSERT_FALSE(registered().contains(secondPath));

    // A folder without a library changes nothing.
    EXPECT_EQ(frame.openLibrary(sandbox.file("nothing-here")), -1);
    EXPECT_TRUE(messages.has(
        "Message", "No library in " + QDir::toNativeSeparators(sandbox.file("nothing-here")) +
                       ": " +
                       QDir::toNativeSeparators(sandbox.file("nothing-here/KVLib/SysName.TXT")) +
                       " is missing"));
    EXPECT_EQ(frame.childCount(), 1);

    messages.clear();
    ASSERT_EQ(frame.openLibrary(second), 0);
    EXPECT_EQ(frame.childCount(), 1); // the new library's welcome window only
    EXPECT_NE(frame.welcome(), nullptr);
    EXPECT_EQ(kv::G().OpenWindowCount, 0);
    EXPECT_TRUE(registered().contains("[KVMapLib]"));
    EXPECT_TRUE(registered().contains(secondPath + "/Map")); // the new library's files
    EXPECT_TRUE(frame.windowTitle().startsWith("Welcome to Second"));
    EXPECT_EQ(frame.recentLibraries(), QStringList{QDir(second).absolutePath()});
    // A map of the new library opens through the new data sources.
    kv::DrawDiagram* w = openChoice(frame, dialogs, 0, 0);
    ASSERT_NE(w, nullptr);
    w->onSize(600, 500);
    w->onTimer(kv::cmd::TimerMapLoad);
    EXPECT_TRUE(w->ready());
    for (const auto& msg : messages.messages)
        ADD_FAILURE() << msg.first.toStdString() << ": " << msg.second.toStdString();

    ASSERT_EQ(frame.openLibrary(library), 0);
    EXPECT_EQ(frame.recentLibraries(),
              QStringList({QDir(library).absolutePath(), QDir(second).absolutePath()}));
    frame.onCommand(kv::cmd::FileExit);
    EXPECT_FALSE(registered().contains(secondPath));
    EXPECT_FALSE(registered().contains("[KVMapLib]"));
}

// Maps spread over numbered map libraries open from the Open map dialog, as a new user would.
TEST_F(SampleOpen, MapsOfNumberedMapLibrariesOpenAndLoad) {
    const QString numbered = sandbox.file("numbered");
    ASSERT_EQ(QProcess::execute(KORVANE_LIBMAKE_EXE,
                                {"--quiet", "--max-size", "600", "--map-libraries", "3", numbered}),
              0);
    QDir::setCurrent(numbered);
    kv::AccessG frame(numbered);
    kv::InstallFrameCommands(frame);
    const std::vector<std::pair<int, int>> pairs = catalogueChoices();
    ASSERT_FALSE(pairs.empty());
    kv::ScriptedDialogs dialogs;
    int withTiles = 0;
    for (auto [main, sub] : pairs) {
        kv::DrawDiagram* w = openChoice(frame, dialogs, main, sub);
        ASSERT_NE(w, nullptr);
        w->onSize(900, 700);
        w->onTimer(kv::cmd::TimerMapLoad);
        EXPECT_TRUE(w->data().Conn.Slots[kv::SlotMap].DataSourceName.endsWith("KVMapLib0"));
        withTiles += w->data().Tiles.count() > 0;
    }
    EXPECT_GT(withTiles, 0);
    for (const auto& msg : messages.messages)
        ADD_FAILURE() << msg.first.toStdString() << ": " << msg.second.toStdString();
}

TEST_F(SampleOpen, ViewPhotographOpensTheSelectedItemsPhotograph) {
    kv::AccessG frame(library);
    kv::InstallFrameCommands(frame);
    // The item last hit in a map window names the photograph record.
    kv::Selection().clear();
    kv::Selection().Found = 1;
    kv::Selection().Name = "North Pump Station";
    frame.onCommand(kv::cmd::OpenPhotograph);
    kv::DrawDiagram* w = newestMap(frame);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(frame.welcome(), nullptr);
    EXPECT_EQ(w->record().WindowKind, kv::MapWindowKind::Photograph);
    EXPECT_EQ(w->windowTitle(), "North Pump Station");
    EXPECT_EQ(w->parentWidget()->size(), QSize(420, 360));
    w->onSize(400, 320);
    w->onTimer(kv::cmd::TimerMapLoad);
    EXPECT_GT(w->data().Tiles.count(), 0);
    for (const auto& msg : messages.messages)
        ADD_FAILURE() << msg.first.toStdString() << ": " << msg.second.toStdString();

    // The same photograph again: its window comes to the front, no second one stacks on it.
    kv::Selection().Name = "South Pump Station";
    frame.onCommand(kv::cmd::OpenPhotograph);
    kv::DrawDiagram* south = newestMap(frame);
    ASSERT_NE(south, w);
    EXPECT_NE(south->parentWidget()->pos(), w->parentWidget()->pos()); // cascaded
    kv::Selection().Name = "North Pump Station";
    const int open = frame.childCount();
    frame.onCommand(kv::cmd::OpenPhotograph);
    EXPECT_EQ(frame.childCount(), open);
    EXPECT_EQ(frame.mdi()->activeSubWindow(), w->parentWidget());

    // An item without a photograph record: the catalogue's own message, no window.
    messages.clear();
    kv::Selection().Name = "No Such Item";
    const int before = frame.childCount();
    frame.onCommand(kv::cmd::OpenPhotograph);
    EXPECT_EQ(frame.childCount(), before);
    EXPECT_TRUE(messages.has("Message", "The target was not found"));
}

// A library file of no bytes (a copy that failed, a disk that filled): opening a map from it
// names the file and says it is empty, instead of "The target was not found".
TEST_F(SampleOpen, AnEmptyMapFileIsNamed) {
    const QString folder = sandbox.file("empty-map");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A copy of the sample whose map library file holds nothing.
    for (const QString& sub : QDir(library).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir().mkpath(folder + "/" + sub);
        for (const QString& f : QDir(library + "/" + sub).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(library + "/" + sub + "/" + f, folder + "/" + sub + "/" + f));
    }
    const QString mapFile = folder + "/Map/dbMap.sqlite";
    ASSERT_TRUE(QFile::resize(mapFile, 0));
    QDir::setCurrent(folder);
    kv::AccessG frame(folder);
    kv::InstallFrameCommands(frame);
    kv::ScriptedDialogs dialogs;
    messages.clear();
    // The terrain map's catalogue entry (the catalogue is in another, sound file).
    const auto choices = catalogueChoices();
    ASSERT_FALSE(choices.empty());
    for (const auto& [m, s] : choices) {
        kv::OpenMapModel model;
        model.open();
        model.selectMain(m);
        model.selectSub(s);
        kv::SelectedMap() = {};
        if (model.ok() != 1 || kv::SelectedMap().Fields[0] != "Kestrel-Terrain") continue;
        messages.clear();
        EXPECT_EQ(openChoice(frame, dialogs, m, s), nullptr);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].first, "Error message");
        EXPECT_TRUE(messages.messages[0].second.startsWith(
            "Cannot read the library file\n" + QDir::toNativeSeparators(mapFile) +
            "\nThe file is empty: it holds no library."))
            << messages.messages[0].second.toStdString();
        return;
    }
    FAIL() << "no catalogue entry shows Kestrel-Terrain";
}
