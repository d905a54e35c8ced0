// The server stops while a map of one of its libraries is open. A cluster of its own (the
// pg_cluster_stop fixture), so the shared one stays up for the other server tests. Every read
// that needs the server afterwards says what went wrong, nothing crashes, and the program still
// exits normally.
#include "ServerFixture.h"
#include "ServerProgram.h"
#include "tools/ToolFixtures.h"

#include "catalogue/FindDialog.h"
#include "geo/ItemInfo.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(ServerStopping, AMapOpenWhenTheServerStopsSaysSoAndCarriesOn) {
    KV_REQUIRE_SERVER();
    kvtest::OdbcSandbox sandbox;
    kvtest::WithProgram(kvtest::Cluster().serverLibrary(), [&](kv::AccessG& frame,
                                                               kv::MessageRecorder& messages) {
        kv::DrawDiagram* w = kvtest::OpenNamed(frame, "Networks", "Water supply");
        ASSERT_NE(w, nullptr);
        const QSize client = w->backBuffer().size();
        const kvtest::ToolRun stop =
            kvtest::RunTool(KORVANE_PG_CLUSTER_SCRIPT, {"halt", KORVANE_PG_STATE});
        ASSERT_EQ(stop.exitCode, 0) << stop.err.toStdString();

        // What each action says first: the open connections find the server gone, new
        // connections find nothing listening. Find reports its failed search its own way.
        const QString lost = QStringLiteral("server closed the connection unexpectedly");
        const QString refused = QStringLiteral("Is the server running locally");
        struct Step {
            const char* name;
            std::function<void()> act;
            QString says;
        };
        QString information;
        const std::vector<Step> steps = {
            {"scroll",
             [&] {
                 w->onKey(Qt::Key_Down);
                 w->onKey(Qt::Key_Right);
                 w->onTimer(kv::cmd::TimerMapLoad);
             },
             lost},
            {"find",
             [&] {
                 kv::ScriptedDialogs dialogs;
                 dialogs.answers.insert(
                     {kv::kFindTemplate,
                      kv::DialogAnswer{false, [](void* p) {
                                           static_cast<kv::FindModel*>(p)->chooseLetter(1);
                                       }}});
                 w->find();
             },
             QStringLiteral("The target was not found")},
            {"item information",
             [&] {
                 kv::InformationModel model;
                 kv::FillInformation(w->data().Conn, kv::SlotItems,
                                     {{"Valve V-08", "", "", "ValveInfo", "KeyWord", "Valve V-08"}},
                                     false, model);
                 kv::DisconnectSlot(w->data().Conn, kv::SlotItems);
                 information = model.Result;
             },
             refused},
            {"open map", [&] { kvtest::OpenNamed(frame, "Reference", "Picture forms"); }, refused},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            messages.messages.clear();
            step.act();
            ASSERT_FALSE(messages.messages.empty());
            EXPECT_TRUE(messages.messages.front().second.contains(step.says))
                << messages.messages.front().second.toStdString();
            // Nothing secret in what is shown: the data source names only the service.
            for (const auto& m : messages.messages)
                EXPECT_FALSE(m.second.contains(QStringLiteral("password"), Qt::CaseInsensitive));
        }
        EXPECT_TRUE(information.startsWith("Cannot link item data source -> "))
            << information.toStdString();
        // The map's window is still there and draws from what it has.
        EXPECT_EQ(frame.mdi()->subWindowList().size(), 1);
        EXPECT_EQ(w->backBuffer().size(), client);
        messages.messages.clear();
    });
}

} // namespace
