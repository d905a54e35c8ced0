// The frame's table-browser command on the sample library: the wizard runs on the map library,
// a finished wizard opens the browser in the MDI client, a cancelled one opens nothing.
#include "app/Frame.h"
#include "app/Startup.h"
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "support/SampleLibrary.h"
#include "tables/TableBrowser.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

class TableBrowserCommand : public kvtest::SampleLibraryTest {};

TEST_F(TableBrowserCommand, FinishedWizardOpensTheBrowserCancelledOpensNothing) {
    kv::AccessG frame(library);
    kv::InstallFrameCommands(frame);
    ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].second.toStdString();
    EXPECT_EQ(kv::G().AutoOpenPending, 1);

    kv::ScriptedDialogs dialogs;
    QString table;
    dialogs.answers.insert({105, {true, [&](void* p) {
                                      auto& m = *static_cast<kv::SelectColumnsModel*>(p);
                                      ASSERT_FALSE(m.W.Tables.isEmpty());
                                      table = m.W.Tables.contains("GeogMapH") ? "GeogMapH"
                                                                              : m.W.Tables.first();
                                      ASSERT_TRUE(m.chooseTable(table));
                                      m.selectAll();
                                      m.finish();
                                  }}});
    frame.onCommand(kv::cmd::TableBrowser);
    EXPECT_EQ(kv::G().AutoOpenPending, 0); // the Open map dialog stays away
    EXPECT_EQ(kv::G().OpenMode, 2);
    const auto subs = frame.mdi()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_FALSE(subs.isEmpty());
    auto* browser = qobject_cast<kv::AccessTables*>(subs.last()->widget());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->windowClass(), "AccessTables");
    EXPECT_EQ(browser->windowTitle(), kv::Libraries()[1].DriverText + " -> " +
                                          kv::Libraries()[1].DataSourceName + " -> " + table +
                                          "...");
    EXPECT_EQ(subs.last()->pos(), QPoint(50, 120));
    EXPECT_GT(browser->record().Grid.rowCount(), 0);
    EXPECT_FALSE(browser->record().Incomplete);
    EXPECT_TRUE(messages.messages.empty());
    const int after = frame.childCount();

    // Unanswered: the wizard is cancelled and nothing opens.
    frame.onCommand(kv::cmd::TableBrowser);
    EXPECT_EQ(frame.childCount(), after);
}

} // namespace
