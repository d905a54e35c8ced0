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
#include <sqlite3.h>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

// The first `columns` texts of every row of `table` in the SQLite file, in the file's order, read
// with SQLite's own API (not through the program's ODBC layer).
std::vector<QStringList> FileRows(const QString& file, const QString& table, int columns) {
    std::vector<QStringList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\"";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList row;
                for (int c = 0; c < columns; ++c)
                    row << QString::fromUtf8(
                               reinterpret_cast<const char*>(sqlite3_column_text(st, c)))
                               .trimmed();
                rows.push_back(row);
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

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
    // The grid holds the table's rows as the library file holds them.
    const kv::GridModel& grid = browser->record().Grid;
    const std::vector<QStringList> expected = FileRows(library + "/Map/dbMap.sqlite", table, 3);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(grid.rowCount(), int(expected.size()));
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(grid.cell(r, c).trimmed(), expected[size_t(r)][c]) << "row " << r << " column " << c;
    EXPECT_FALSE(browser->record().Incomplete);
    EXPECT_TRUE(messages.messages.empty());
    const int after = frame.childCount();

    // Unanswered: the wizard is cancelled and nothing opens.
    frame.onCommand(kv::cmd::TableBrowser);
    EXPECT_EQ(frame.childCount(), after);
}

} // namespace
