// The frame's two plug-in commands, Tools > Open plug-in and Tools > Call plug-in.
#include "PluginFixtures.h"

#include "app/Frame.h"
#include "app/Startup.h"
#include "mapview/MapWindow.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"
#include "plugins/PluginDialog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using plugtest::kExample;

TEST(PluginFrameCommands, OpenThenCallThroughTheFrame) {
    kv::G().reset();
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("KVLib");
    QFile sysName(dir.filePath("KVLib/SysName.TXT"));
    ASSERT_TRUE(sysName.open(QIODevice::WriteOnly));
    sysName.write("[A][B][sub][.][.][.][.][.][.][.][0][E]");
    sysName.close();
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    kv::AccessG frame(dir.path());
    kv::InstallFrameCommands(frame);
    kv::PluginHost& host = kv::PluginHost::current();

    frame.onCommand(kv::cmd::ToolsCallPlugin); // nothing loaded yet
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());

    dialogs.openFiles << kExample;
    frame.onCommand(kv::cmd::ToolsOpenPlugin);
    EXPECT_TRUE(host.loaded());
    EXPECT_NE(kv::G().PlugInLib, nullptr);
    ASSERT_EQ(messages.messages.size(), 2u); // the load is confirmed
    EXPECT_TRUE(messages.messages[1].second.startsWith("Plug-in loaded:\n" + kExample));
    dialogs.answers.insert(
        {kv::kPluginDialogTemplate, {true, [](void* m) {
                                         auto* model = static_cast<kv::PluginDialogModel*>(m);
                                         model->selectPixel("Mean value");
                                         model->selectThreeD("Smooth 3x3");
                                         model->SwitchOn = true;
                                     }}});
    frame.onCommand(kv::cmd::ToolsCallPlugin);
    EXPECT_EQ(dialogs.shown, std::vector<int>{206});
    EXPECT_TRUE(host.active());
    EXPECT_EQ(host.pixelItem(), "Mean value");
    EXPECT_EQ(messages.messages.size(), 2u);

    // A map window offers the plug-in's 3D study by the function's name and the pixel button,
    // though its layer carries no data of its own.
    auto* map = new kv::DrawDiagram(kv::StoredMapDefinition(), nullptr, false);
    frame.addChild(map);
    map->refreshMenus();
    EXPECT_TRUE(frame.menus().isEnabled(kv::cmd::ToolsCallPlugin));
    EXPECT_EQ(kv::G().ToolbarEnabled[kv::ButtonPixel], 1);
    map->showMapMenu(100, 100);
    ASSERT_EQ(dialogs.popupTexts.size(), 1u);
    EXPECT_TRUE(dialogs.popupTexts[0].contains("+Image 3D Study <PlugIn-Smooth 3x3>"))
        << dialogs.popupTexts[0].join('|').toStdString();

    // A broken choice: refused with its message; the example stays, switched off.
    dialogs.openFiles << plugtest::kBroken;
    frame.onCommand(kv::cmd::ToolsOpenPlugin);
    EXPECT_TRUE(messages.has(
        "Error Message", "This library is not a Korvane plug-in: it does not export "
                         "GetRSIPsDescription()\nHand = NULL, PlugInLib->GetRSIPsDescription()"));
    EXPECT_EQ(host.path(), kExample);
    EXPECT_FALSE(host.active());
    // Off: the entry is the map's own again, and so is the pixel button.
    EXPECT_EQ(kv::G().ToolbarEnabled[kv::ButtonPixel], 0);
    map->showMapMenu(100, 100);
    ASSERT_EQ(dialogs.popupTexts.size(), 2u);
    EXPECT_TRUE(dialogs.popupTexts[1].contains("-Image 3D Study"));
    host.unload();
}
