// The server stops while a map of one of its libraries is open. A cluster of its own (the
// pg_cluster_stop fixture), so the shared one stays up for the other server tests. Every read
// that needs the server afterwards says what went wrong, nothing crashes, and the program still
// exits normally.
#include "ServerFixture.h"
#include "ServerProgram.h"
#include "tools/ToolFixtures.h"

#include "catalogue/AreaNameOptionsDialog.h"
#include "catalogue/FindDialog.h"
#include "db/ConnectionLoss.h"
#include "geo/ItemInfo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

namespace {

TEST(ServerStopping, AMapOpenWhenTheServerStopsSaysSoAndCarriesOn) {
    KV_REQUIRE_SERVER();
    kvtest::OdbcSandbox sandbox;
    kvtest::WithProgram(kvtest::Cluster().serverLibrary(), [&](kv::AccessG& frame,
                                                               kv::MessageRecorder& messages) {
        kv::DrawDiagram* w = kvtest::OpenNamed(frame, "Networks", "Water supply");
        ASSERT_NE(w, nullptr);
        const QSize client = w->backBuffer().size();
        const QImage before = w->backBuffer().copy();
        const kvtest::ToolRun stop =
            kvtest::RunTool(KORVANE_PG_CLUSTER_SCRIPT, {"halt", KORVANE_PG_STATE});
        ASSERT_EQ(stop.exitCode, 0) << stop.err.toStdString();

        // Each action says once what happened: the open connections find the server gone, new
        // connections find nothing listening. One message per action, never one per
        // connection slot or statement, and a later action says it again.
        const QString lost = QStringLiteral("was lost");
        const QString refused = QStringLiteral("Cannot connect to the server library");
        struct Step {
            const char* name;
            std::function<void()> act;
            QString says;
            QString driverSays;
        };
        QString information;
        const std::vector<Step> steps = {
            // Which statement meets the closed connection first, and so the driver's words, is
            // the loader's business: only its state (a lost connection's) is checked.
            {"scroll down", [&] { w->onKey(Qt::Key_Down); }, lost, QString()},
            // The window makes its dead connections anew, and finds nothing listening.
            {"scroll right", [&] { w->onKey(Qt::Key_Right); }, refused,
             QStringLiteral("Is the server running locally")},
            {"find",
             [&] {
                 kv::ScriptedDialogs dialogs;
                 dialogs.answers.insert(
                     {kv::kFindTemplate,
                      kv::DialogAnswer{false, [](void* p) {
                                           static_cast<kv::FindModel*>(p)->chooseLetter(1);
                                       }}});
                 w->onCommand(kv::cmd::ToolFind);
             },
             refused, QStringLiteral("Is the server running locally")},
            {"item information",
             [&] {
                 kv::InformationModel model;
                 kv::FillInformation(w->data().Conn, kv::SlotItems,
                                     {{"Valve V-08", "", "", "ValveInfo", "KeyWord", "Valve V-08"},
                                      {"Valve V-09", "", "", "ValveInfo", "KeyWord", "Valve V-09"}},
                                     true, model);
                 kv::DisconnectSlot(w->data().Conn, kv::SlotItems);
                 information = model.Result;
             },
             refused, QStringLiteral("Is the server running locally")},
            // The window's load connects every slot anew.
            {"load again", [&] { w->onTimer(kv::cmd::TimerMapLoad); }, refused,
             QStringLiteral("Is the server running locally")},
            {"open map",
             [&] {
                 kv::ScriptedDialogs dialogs;
                 dialogs.answers.insert({101, kv::DialogAnswer{true, [](void*) {}}});
                 frame.onCommand(kv::cmd::ToolOpen);
             },
             refused, QStringLiteral("Is the server running locally")},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            messages.messages.clear();
            step.act();
            ASSERT_EQ(messages.messages.size(), 1u);
            const auto& [title, text] = messages.messages.front();
            EXPECT_EQ(title, kv::ConnectionLossTitle());
            EXPECT_TRUE(text.contains(step.says)) << text.toStdString();
            EXPECT_TRUE(text.contains(step.driverSays)) << text.toStdString();
            // One driver message below the one sentence, not one per connection or statement,
            // and it is about the connection.
            static const QRegularExpression sqlState(QStringLiteral("^(\\w{5}): "),
                                                     QRegularExpression::MultilineOption);
            EXPECT_EQ(text.count(sqlState), 1) << text.toStdString();
            EXPECT_TRUE(kv::IsConnectionLossState(sqlState.match(text).captured(1)))
                << text.toStdString();
            // The library entry named: its data source and service; nothing secret.
            EXPECT_TRUE(text.contains(QStringLiteral("\"Team"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("service \"kvteam\""))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("password"), Qt::CaseInsensitive));
        }
        EXPECT_TRUE(information.startsWith("Cannot link item data source -> "))
            << information.toStdString();
        // The map's window is still there and draws from what it has.
        EXPECT_EQ(frame.mdi()->subWindowList().size(), 1);
        EXPECT_EQ(w->backBuffer().size(), client);
        messages.messages.clear();

        // The server back: the window reads again without a word, and draws what it drew
        // before the server stopped.
        const kvtest::ToolRun resume =
            kvtest::RunTool(KORVANE_PG_CLUSTER_SCRIPT, {"resume", KORVANE_PG_STATE});
        ASSERT_EQ(resume.exitCode, 0) << resume.err.toStdString();
        w->onKey(Qt::Key_Home); // back where the window opened, the whole view loaded
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(w->backBuffer(), before);

        // Once more with the window fully open: the connections it holds die with the server
        // and are made anew when it is back.
        ASSERT_EQ(kvtest::RunTool(KORVANE_PG_CLUSTER_SCRIPT, {"halt", KORVANE_PG_STATE}).exitCode,
                  0);
        w->onKey(Qt::Key_Down);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(messages.messages.front().second.contains(lost));
        messages.messages.clear();
        ASSERT_EQ(kvtest::RunTool(KORVANE_PG_CLUSTER_SCRIPT, {"resume", KORVANE_PG_STATE}).exitCode,
                  0);
        w->onKey(Qt::Key_Home);
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(w->backBuffer(), before);

        // And when the first thing read after the server is back is the area-name options'
        // list of categories: that too connects anew rather than finding nothing.
        ASSERT_EQ(kvtest::RunTool(KORVANE_PG_CLUSTER_SCRIPT, {"halt", KORVANE_PG_STATE}).exitCode,
                  0);
        w->onKey(Qt::Key_Down);
        ASSERT_EQ(messages.messages.size(), 1u);
        messages.messages.clear();
        w->record().AreaNames.Display = 0;
        w->data().Categories.Loaded = false; // read again from the server
        ASSERT_EQ(kvtest::RunTool(KORVANE_PG_CLUSTER_SCRIPT, {"resume", KORVANE_PG_STATE}).exitCode,
                  0);
        kv::ScriptedDialogs dialogs;
        dialogs.answers.insert(
            {kv::kAreaNameOptionsTemplate, kv::DialogAnswer{true, [](void*) {}}});
        w->onCommand(kv::cmd::ViewAreaName);
        EXPECT_TRUE(messages.messages.empty()) << messages.messages.front().second.toStdString();
        EXPECT_EQ(w->record().AreaNames.Display, 1);
        EXPECT_TRUE(w->data().Categories.Loaded);
    });
}

// A second server streams the library from the first (the fixture's standby), and the library's
// service names both. When the first stops, the open window reads on from the second at its
// next action, with one message at most, and draws what it drew; the standby takes no writes.
TEST(ServerStopping, AStandbyTakesOverWhenThePrimaryStops) {
    KV_REQUIRE_SERVER();
    kvtest::OdbcSandbox sandbox;
    const kvtest::ToolRun standby =
        kvtest::RunTool(KORVANE_PG_CLUSTER_SCRIPT, {"standby", KORVANE_PG_STATE});
    ASSERT_EQ(standby.exitCode, 0) << standby.err.toStdString();
    // The library's folder fields name the service of both servers.
    const QString library = sandbox.file(QStringLiteral("pair"));
    QDir().mkpath(library + "/KVLib");
    {
        QFile in(kvtest::Cluster().serverLibrary() + "/KVLib/SysName.TXT");
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(library + "/KVLib/SysName.TXT");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.readAll().replace("postgresql:kvteam]", "postgresql:kvpair]"));
    }
    auto inRecovery = [] {
        kv::OdbcHandles h{};
        QString value;
        const QByteArray text = "Driver={PostgreSQL Unicode};Pqopt={service=kvpair}";
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env);
        SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
        SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc);
        if (SQL_SUCCEEDED(SQLDriverConnect(h.dbc, nullptr, (SQLCHAR*)text.constData(), SQL_NTS,
                                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
            SQLHSTMT st = SQL_NULL_HSTMT;
            SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &st);
            char buffer[16] = {0};
            SQLLEN length = 0;
            if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"SELECT pg_is_in_recovery()", SQL_NTS)) &&
                SQL_SUCCEEDED(SQLFetch(st)))
                SQLGetData(st, 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
            value = QString::fromLatin1(buffer);
            SQLFreeHandle(SQL_HANDLE_STMT, st);
            SQLDisconnect(h.dbc);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, h.dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, h.env);
        return value;
    };
    EXPECT_EQ(inRecovery(), "0"); // the first server answers while it runs

    kvtest::WithProgram(library, [&](kv::AccessG& frame, kv::MessageRecorder& messages) {
        kv::DrawDiagram* w = kvtest::OpenNamed(frame, "Networks", "Water supply");
        ASSERT_NE(w, nullptr);
        const QImage before = w->backBuffer().copy();
        ASSERT_EQ(kvtest::RunTool(KORVANE_PG_CLUSTER_SCRIPT, {"halt", KORVANE_PG_STATE}).exitCode,
                  0);
        w->onKey(Qt::Key_Down);
        w->onKey(Qt::Key_Home); // back where the window opened, the whole view loaded
        EXPECT_LE(messages.messages.size(), 1u);
        messages.messages.clear();
        EXPECT_EQ(w->backBuffer(), before);
        EXPECT_EQ(inRecovery(), "1"); // what answers now is the standby

        // Nothing is written to a standby: a writer whose service asks for the writable server
        // finds none, and the standby stays a standby.
        const kvtest::ToolRun writer = kvtest::RunTool(
            KORVANE_LIBMAKE_EXE, {"--quiet", "--max-size", "120", "--server", "kvpair_writer",
                                  "--add-map", "Added-On-Standby"});
        EXPECT_NE(writer.exitCode, 0);
        EXPECT_TRUE(writer.err.contains("session is read-only")) << writer.err.toStdString();
        EXPECT_EQ(inRecovery(), "1");
        w->onKey(Qt::Key_Right);
        w->onKey(Qt::Key_Home);
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(w->backBuffer(), before);
    });
    ASSERT_EQ(kvtest::RunTool(KORVANE_PG_CLUSTER_SCRIPT, {"resume", KORVANE_PG_STATE}).exitCode, 0);
}

} // namespace
