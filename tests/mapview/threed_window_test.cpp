// The 3D study on a map window over the terrain the library maker made from the real Colorado
// elevation file: the extracted patch holds the raster's own cells, and the pair of windows
// works as a user drives it (open, first grid, export, right-drag traversal, closing).
#include "analysis/ThreeDDialogs.h"
#include "analysis/ThreeDWindow.h"
#include "app/Frame.h"
#include "app/Startup.h"
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "mapview/ThreeDTool.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "support/DemTerrain.h"

#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

const QString& kAsc = kvtest::kColoradoDem;

class ThreeDWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { library_ = new QTemporaryDir; }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        if (!QFile::exists(kAsc)) GTEST_SKIP() << "test data absent: " << kAsc.toStdString();
        // One library for the whole run (the fixture's), else for the whole suite.
        const QString failed = kvtest::SelectDemTerrain(library_->path());
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();

        QFile f(kAsc);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&f);
        QString key;
        double skip = 0;
        in >> key >> cols >> key >> rows >> key >> skip >> key >> skip >> key >> skip >> key >>
            skip;
        raster.resize(size_t(cols) * size_t(rows));
        for (int& v : raster)
            in >> v;
    }
    void TearDown() override {
        frame.reset();
        settle();
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
    }
    // The map on its geo-referenced layer (the raster's own pixels), first tile at (1, 1).
    std::unique_ptr<kv::DrawDiagram> open() {
        auto w = std::make_unique<kv::DrawDiagram>(kv::StoredMapDefinition(), nullptr, false);
        w->onSize(700, 500);
        w->onSize(700, 500);
        w->onTimer(kv::cmd::TimerMapLoad);
        w->goTo(kv::GoToTarget{int(w->data().Geo.v(1, 0)), 1, 1});
        return w;
    }
    // The same map as a child of a real frame, which makes the study windows it asks for.
    kv::DrawDiagram* openInFrame() {
        frame = std::make_unique<kv::AccessG>(frameDir.path());
        kv::InstallFrameCommands(*frame);
        frame->resize(1200, 800);
        frame->show();
        settle();
        auto* w = new kv::DrawDiagram(kv::StoredMapDefinition(), nullptr, false);
        frame->addChild(w)->setGeometry(30, 60, 700, 500);
        settle();
        w->onTimer(kv::cmd::TimerMapLoad);
        w->goTo(kv::GoToTarget{int(w->data().Geo.v(1, 0)), 1, 1});
        return w;
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    int cell(int c, int r) const { return raster[size_t(r) * size_t(cols) + size_t(c)]; }

    static QTemporaryDir* library_;
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    QTemporaryDir frameDir;
    std::unique_ptr<kv::AccessG> frame;
    int cols = 0, rows = 0;
    std::vector<int> raster;
};
QTemporaryDir* ThreeDWindowTest::library_ = nullptr;

TEST_F(ThreeDWindowTest, PatchHoldsTheRastersCells) {
    auto w = open();
    ASSERT_TRUE(w->ready());
    ASSERT_EQ(w->record().firstRow(), 1);
    auto grid = std::make_unique<kv::ThreeDGrid>();
    kv::ThreeDInfoTexts info;
    struct Case {
        int cx, cy, n;
        bool allValid;
    };
    // Window point (x, y) shows raster cell (x - 15, y - 15). The raster is 144 x 144: a
    // 120-patch at (87, 87) lies inside it; a 240-patch there reaches past the raster, the
    // rulers and the window's top-left corner.
    for (const Case& c :
         {Case{87, 87, 120, true}, Case{87, 87, 240, false}, Case{30, 20, 20, false}}) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " N=" << c.n);
        kv::ExtractMapPatch(*w, c.cx, c.cy, c.n, *grid, info);
        ASSERT_EQ(grid->size, c.n);
        int valid = 0;
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j) {
                const int x = c.cx + j - c.n / 2 - 15, y = c.cy + i - c.n / 2 - 15;
                const bool inside = x >= 1 && y >= 1 && x < cols && y < rows;
                if (!grid->isValid(i, j)) {
                    EXPECT_FALSE(inside && c.allValid) << i << "," << j;
                    continue;
                }
                ++valid;
                ASSERT_TRUE(x >= 0 && y >= 0 && x < cols && y < rows) << i << "," << j;
                ASSERT_EQ(grid->at(i, j), cell(x, y)) << i << "," << j;
            }
        EXPECT_EQ(valid == c.n * c.n, c.allValid);
        EXPECT_EQ(valid, grid->validCount);
        EXPECT_GE(grid->dataLow, 2186);
        EXPECT_LE(grid->dataHigh, 3345);
        EXPECT_GT(grid->dataHigh, grid->dataLow);
        EXPECT_EQ(grid->centreValue, cell(c.cx - 15, c.cy - 15));
        EXPECT_EQ(grid->dataTitle, w->data().Coding.field(kv::DataName));
        // Positions on the geo layer: the centre text names the value and a latitude.
        EXPECT_TRUE(
            info.centre.startsWith("Centered: H=[" + QString::number(grid->centreValue) + "]; "))
            << info.centre.toStdString();
        EXPECT_FALSE(info.upperLeft.isEmpty());
    }
}

TEST_F(ThreeDWindowTest, OpenFeedExportTraverseAndClose) {
    kv::DrawDiagram* w = openInFrame();
    ASSERT_TRUE(w->ready());
    messages.messages.clear();
    kv::ThreeDTool* tool = w->tool<kv::ThreeDTool>();
    ASSERT_NE(tool, nullptr);

    // Without a focus tile the study asks for one first.
    w->record().FocusRow.fill(-1);
    w->onCommand(kv::cmd::Map3D);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].second.contains("select a focal area"));
    EXPECT_TRUE(dialogs.shown.empty());

    // Focus on tile (1, 1), N = 20 from the slider's left end.
    w->selectFocus(40, 40);
    dialogs.answers.insert(
        {kv::kThreeDPerformanceTemplate,
         {true, [](void* m) { static_cast<kv::ThreeDPerformanceModel*>(m)->position = 0; }}});
    const int before = kv::G().OpenWindowCount;
    w->onCommand(kv::cmd::Map3D);
    EXPECT_EQ(tool->state(), 1);
    // Activating the map drops its focus box; the study keeps the tile it was opened on.
    w->record().FocusRow.fill(-1);
    settle();
    auto* study = qobject_cast<kv::AccessThreeDimensional*>(kv::FindStudyWindow(tool->ticket()));
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(kv::G().OpenWindowCount, before + 1);
    study->onTimer(kv::cmd::TimerThreeDPlace);
    settle();
    EXPECT_EQ(tool->state(), 2);
    ASSERT_EQ(tool->window(), study);
    EXPECT_EQ(study->gridsReceived(), 1);
    const kv::ThreeDGrid& g = study->grid();
    EXPECT_EQ(g.size, 20);
    // The focus tile's centre: window (45, 45), raster cell (30, 30).
    EXPECT_EQ(g.centreValue, cell(30, 30));
    EXPECT_EQ(g.sourceRow, 1);
    EXPECT_EQ(g.sourceColumn, 1);
    EXPECT_TRUE(study->windowTitle().startsWith("Centered: H=["))
        << study->windowTitle().toStdString();
    // N < 60: false colour with the grid; the picture is drawn.
    EXPECT_EQ(study->settings().colourMode, kv::kColourFalse);
    EXPECT_TRUE(study->settings().gridOn);
    EXPECT_FALSE(study->picture().isNull());

    // Export through the window's menu: comma format with the header.
    dialogs.popupChoices = {kv::cmd::ThreeDDataExport};
    dialogs.answers.insert(
        {kv::kThreeDExportTemplate, {true, [](void* m) {
                                         auto* e = static_cast<kv::ThreeDExportModel*>(m);
                                         EXPECT_EQ(e->format, 2);
                                         e->format = 1;
                                     }}});
    study->onRButtonUp(100, 100);
    EXPECT_EQ(dialogs.popupsShown.back(), "MenuFor3DPlot");
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith("Data Domain:\r\nUpper-left corner: "))
        << text.left(80).toStdString();
    EXPECT_TRUE(text.contains("Total " + g.dataTitle + " data points (Rows X Columns)=20X20:\r\n"));
    // Header: nine lines, the ground resolution when the map has one, the smoothing line.
    EXPECT_EQ(text.count("\r\n"), 9 + (w->data().Layers.hasGroundScale() ? 1 : 0) + 1 + 20);
    EXPECT_EQ(messages.messages.back().second, "You can now \"Paste\" data to Notepad or Excel");
    EXPECT_EQ(study->exportFormat(), 1);

    // A right click without movement: the map's own handling (it selects the focus tile under
    // the pointer before its menu).
    const kv::MapRecord& r = w->record();
    w->onRButtonDown(200, 200);
    w->onRButtonUp(200, 200);
    EXPECT_EQ(r.FocusRow[size_t(r.Layer)], 3);
    EXPECT_EQ(tool->extractions(), 1);

    // A right drag: the patch follows, moves coalesce into one extraction, no map menu.
    w->onRButtonDown(100, 100);
    w->onMouseMove(101, 100, false, true);
    w->onMouseMove(110, 105, false, true);
    w->onMouseMove(120, 110, false, true);
    EXPECT_EQ(tool->extractions(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(tool->extractions(), 2);
    EXPECT_EQ(study->grid().centreValue, cell(120 - 15, 110 - 15));
    EXPECT_TRUE(tool->traversed());
    // The pixel study and the title follow the drag, not the press point.
    const kv::PixelStudy* pixels = w->tool<kv::PixelStudy>();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->readoutValue(), QString::number(cell(120 - 15, 110 - 15)));
    EXPECT_EQ(pixels->panelLines()[1],
              "At cursor location " + kv::ValueText(w->data().Coding, cell(120 - 15, 110 - 15)));
    const QString here = kv::PixelToPositionLine(w->geoView(), 120, 110);
    EXPECT_NE(here, kv::PixelToPositionLine(w->geoView(), 100, 100));
    EXPECT_TRUE(w->windowTitle().contains(here)) << w->windowTitle().toStdString();
    w->onRButtonUp(120, 110);
    EXPECT_EQ(r.FocusRow[size_t(r.Layer)], 3); // the drag took the release: no focus, no menu
    EXPECT_FALSE(tool->traversed());

    // Command Map3D again with the window open: a new size, a new grid.
    w->selectFocus(40, 40);
    dialogs.answers.insert(
        {kv::kThreeDPerformanceTemplate,
         {true, [](void* m) { static_cast<kv::ThreeDPerformanceModel*>(m)->position = 100; }}});
    w->onCommand(kv::cmd::Map3D);
    EXPECT_EQ(study->grid().size, 120);
    EXPECT_EQ(study->settings().renderMode, kv::kRenderSurface);

    // Closing the study frees the map's side.
    study->closeStudy();
    settle();
    EXPECT_EQ(tool->window(), nullptr);
    EXPECT_EQ(tool->state(), 0);
    EXPECT_EQ(kv::G().OpenWindowCount, before);
}

TEST_F(ThreeDWindowTest, ClosingTheMapClosesItsStudy) {
    kv::DrawDiagram* w = openInFrame();
    w->selectFocus(40, 40);
    dialogs.answers.insert({kv::kThreeDPerformanceTemplate, {true, nullptr}});
    w->onCommand(kv::cmd::Map3D);
    settle();
    kv::ThreeDTool* tool = w->tool<kv::ThreeDTool>();
    QPointer<kv::StudyWindow> study = kv::FindStudyWindow(tool->ticket());
    ASSERT_TRUE(study);
    study->onTimer(kv::cmd::TimerThreeDPlace);
    settle();
    ASSERT_EQ(tool->study(), study.data());
    kv::FrameOf(w)->close();
    settle();
    EXPECT_TRUE(study.isNull());
}

} // namespace
