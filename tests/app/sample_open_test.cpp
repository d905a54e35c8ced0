// From start-up to an open map window on the sample library: data sources registered, the Open
// map dialog answered for every catalogue entry, the map window loaded; at the end no data
// source of ours is left.
#include "app/Frame.h"
#include "app/Startup.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "mapview/MapWindow.h"
#include "mapview/Overlays.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class SampleOpen : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        kv::G().reset();
        // The sample library made once by the CTest fixture (only read here), else our own.
        library = KORVANE_SAMPLE_FIXTURE;
        if (!QFile::exists(library + "/Diagram/dbDiagr.sqlite")) {
            library = sandbox.file("sample");
            ASSERT_EQ(QProcess::execute(KORVANE_LIBMAKE_EXE, {"--quiet", library}), 0);
        }
        previousDir = QDir::currentPath();
        QDir::setCurrent(library);
        kv::InstallStartupServices();
    }
    void TearDown() override {
        QDir::setCurrent(previousDir);
        kv::AccessG::setLibraryHooks({});
    }
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    QString library, previousDir;
};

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
        EXPECT_FALSE(kvtest::OdbcSandbox::readIni("odbc.ini").isEmpty()); // registered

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
            SCOPED_TRACE(w->data().KeyText[2].toStdString());
            if (r.MapDisplay == 1) {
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
        frame.onCommand(40054); // Exit
        EXPECT_EQ(frame.childCount(), 0);
    }
    // Every registration of ours is gone.
    EXPECT_FALSE(kvtest::OdbcSandbox::readIni("odbc.ini").contains("KVMapLib"));
    EXPECT_FALSE(kvtest::OdbcSandbox::readIni("user.ini").contains("KVMapLib"));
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
    frame.onCommand(1300);
    kv::DrawDiagram* w = newestMap(frame);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(frame.welcome(), nullptr);
    EXPECT_EQ(w->record().WindowKind, 1);
    EXPECT_EQ(w->windowTitle(), "North Pump Station");
    EXPECT_EQ(w->parentWidget()->size(), QSize(420, 360));
    w->onSize(400, 320);
    w->onTimer(kv::cmd::TimerMapLoad);
    EXPECT_GT(w->data().Tiles.count(), 0);
    for (const auto& msg : messages.messages)
        ADD_FAILURE() << msg.first.toStdString() << ": " << msg.second.toStdString();

    // An item without a photograph record: the catalogue's own message, no window.
    messages.clear();
    kv::Selection().Name = "No Such Item";
    const int before = frame.childCount();
    frame.onCommand(1300);
    EXPECT_EQ(frame.childCount(), before);
    EXPECT_TRUE(messages.has("Message", "The target was not found"));
}
