// korvane-render on the sample library: the picture it writes is, pixel for pixel, the back
// buffer of a map window opened the way the frame's Open map opens it and moved to the same
// view.
#include "ToolFixtures.h"

#include "app/Frame.h"
#include "app/Startup.h"
#include "catalogue/Catalogue.h"
#include "db/Libraries.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

class RenderSample : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        library = kvtest::SampleLibrary();
        ASSERT_FALSE(library.isEmpty());
        kv::G().reset();
        previousDir = QDir::currentPath();
        QDir::setCurrent(library);
        kv::InstallStartupServices();
    }
    void TearDown() override {
        QDir::setCurrent(previousDir);
        kv::AccessG::setLibraryHooks({});
    }

    // The terrain map opened as the frame's Open map opens the entry its dialog chose (the
    // catalogue row, the table checks, the window placed in the MDI client), its back buffer
    // `size`, loaded.
    static kv::DrawDiagram* openTerrain(kv::AccessG& frame, QSize size) {
        if (kv::GetTablesName(2) < 0 || kv::GetTableStructure(2) < 0) return nullptr;
        kv::SelectedMap() = kv::SelectedMapEntry{};
        kv::SelectedMap().Fields[0] = "Kestrel-Terrain";
        if (kv::LoadCatalogueEntry(kv::kDiagramLibraryEntry, "Kestrel-Terrain") < 0) return nullptr;
        if (kv::CheckOpenTables(0) < 0) return nullptr;
        kv::DrawDiagram* w = kv::CreateMapWindow(frame, kv::StoredMapDefinition());
        if (!w) return nullptr;
        w->onSize(300, 300);
        const QSize bars = QSize(300, 300) - w->backBuffer().size();
        w->onSize(size.width() + bars.width(), size.height() + bars.height());
        w->onTimer(kv::cmd::TimerMapLoad);
        return w;
    }

    QImage render(const QStringList& options) {
        const QString png = sandbox.file("view.png");
        QFile::remove(png);
        const kvtest::ToolRun run = kvtest::RunTool(
            KORVANE_RENDER_EXE, QStringList{library, "Kestrel-Terrain", "-o", png} + options);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return QImage(png).convertToFormat(QImage::Format_RGB32);
    }

    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    QString library, previousDir;
};

// Pixels that differ, leaving out `skip` (the window's scale bar: the renderer writes the map
// alone, a picture other programs read as data).
int DifferentPixels(const QImage& a, const QImage& b, const QRect& skip = {}) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += !skip.contains(x, y) && (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

TEST_F(RenderSample, PictureIsTheMapWindowsBackBuffer) {
    const QSize size(700, 460);
    // Where the window opens; a view on layer 1 with its area names and items; the same view
    // without them.
    const QImage opened = render({"--size", "700x460"});
    const QImage named =
        render({"--size", "700x460", "--layer", "1", "--row", "5", "--column", "8"});
    const QImage bare = render({"--size", "700x460", "--layer", "1", "--row", "5", "--column", "8",
                                "--no-names", "--no-items"});
    ASSERT_EQ(opened.size(), size);
    ASSERT_EQ(named.size(), size);
    ASSERT_EQ(bare.size(), size);
    EXPECT_GT(DifferentPixels(named, bare), 0);
    // The compressed file holds the same picture in fewer bytes.
    const qint64 stored = QFileInfo(sandbox.file("view.png")).size();
    const QImage small = render({"--size", "700x460", "--layer", "1", "--row", "5", "--column", "8",
                                 "--no-names", "--no-items", "--compress"});
    EXPECT_EQ(DifferentPixels(small, bare), 0);
    EXPECT_LT(QFileInfo(sandbox.file("view.png")).size(), stored * 3 / 4);

    kv::AccessG frame(library);
    kv::InstallFrameCommands(frame);
    kv::DrawDiagram* w = openTerrain(frame, size);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->ready());
    {
        // Display Area Name, its dialog answered with its defaults.
        kv::ScriptedDialogs dialogs;
        dialogs.answers.insert({214, kv::DialogAnswer{true, {}}});
        w->onCommand(kv::cmd::MapAreaName);
    }
    ASSERT_EQ(w->record().AreaNames.Display, 1);
    // The renderer's default view is the overview from row 1, column 1 (the window opens on the
    // layer that fills it; Back to Home goes there).
    w->home();
    EXPECT_EQ(DifferentPixels(opened, w->backBuffer()), 0);
    w->goTo(kv::GoToTarget{1, 5, 8});
    const QRect bar = kv::ScaleBarArea(size);
    EXPECT_EQ(DifferentPixels(named, w->backBuffer(), bar), 0);
    w->onCommand(kv::cmd::MapAreaName); // area names off
    w->onCommand(kv::cmd::MapItem);     // items off
    EXPECT_EQ(DifferentPixels(bare, w->backBuffer(), bar), 0);
    for (const auto& m : messages.messages)
        ADD_FAILURE() << m.first.toStdString() << ": " << m.second.toStdString();
}

TEST_F(RenderSample, CentredOnAPointAndClearFailures) {
    // Kestrel Lake's centre, layer pixel (1160, 470) of the referenced layer 1, is 46 32'10" N,
    // 7 29'0" E: the view's first tile puts the lake's tile near the middle.
    const QImage centred = render({"--size", "615x435", "--lat", "46.536111", "--lon", "7.483333"});
    ASSERT_EQ(centred.size(), QSize(615, 435));
    // 615 - 15 = 600 pixels: five tiles either side of the middle; (1160 - 300) / 60 + 1 = 15.
    const QImage expected =
        render({"--size", "615x435", "--layer", "1", "--row", "5", "--column", "15"});
    EXPECT_EQ(DifferentPixels(centred, expected), 0);

    struct Failure {
        QStringList args;
        int exitCode;
        const char* says;
    };
    const Failure failures[] = {
        {{library, "No-Such-Map", "-o", sandbox.file("a.png")}, 1, "catalogue"},
        {{"--language", "zh", library, "No-Such-Map", "-o", sandbox.file("a.png")},
         1,
         "图库目录中没有地图"},
        {{library, "Kestrel-Terrain", "--layer", "4", "-o", sandbox.file("a.png")}, 1, "no tiles"},
        {{library, "Kestrel-Terrain", "--lat", "10", "--lon", "10", "-o", sandbox.file("a.png")},
         1,
         "outside"},
        {{library, "Kestrel-Network", "--lat", "46.5", "--lon", "7.2", "-o", sandbox.file("a.png")},
         1,
         "latitude/longitude"},
        {{library, "Kestrel-Terrain", "-o", sandbox.path() + "/missing/folder/a.png"},
         1,
         "cannot write"},
        {{library, "Kestrel-Terrain"}, 2, "-o"},
        {{library, "Kestrel-Terrain", "--size", "12", "-o", sandbox.file("a.png")}, 2, "--size"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.args.join(' ').toStdString());
        const kvtest::ToolRun run = kvtest::RunTool(KORVANE_RENDER_EXE, f.args);
        EXPECT_EQ(run.exitCode, f.exitCode);
        EXPECT_TRUE(run.err.contains(f.says)) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(sandbox.file("a.png")));
    EXPECT_FALSE(kvtest::OdbcSandbox::readIni("odbc.ini").contains("KVMapLib"));
}

} // namespace
