// A one-line scroll moves the map window's picture and paints only what changed: after every
// scroll, in both directions along both axes, the picture must equal a whole repaint of the same
// view, on the sample library's network map with area names, items and item notes shown, and on
// its terrain map under the shaded relief and the image filter (whose counts must also be those
// of a whole repaint).
#include "app/SysNameFile.h"
#include "catalogue/Catalogue.h"
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "mapview/ImageFilter.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "mapview/ShadedRelief.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <utility>

namespace {

// The smallest rectangle holding every pixel where the two pictures differ.
QRect differences(const QImage& a, const QImage& b) {
    QRect out;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) out |= QRect(x, y, 1, 1);
    return out;
}

class MapScrollPaint : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        kv::G().reset();
        library = KORVANE_SAMPLE_FIXTURE;
        if (!QFile::exists(library + "/Diagram/dbDiagr.sqlite")) {
            library = sandbox.file("sample");
            ASSERT_EQ(QProcess::execute(KORVANE_LIBMAKE_EXE, {"--quiet", library}), 0);
        }
        previousDir = QDir::currentPath();
        QDir::setCurrent(library);
        kv::ReadSysNameFile(library, kv::G().SysName);
        ASSERT_GE(kv::RegisterLibraries(), 0);
        ASSERT_GE(kv::GetTablesName(2), 0);
        ASSERT_GE(kv::GetTableStructure(2), 0);
        ASSERT_GE(kv::LoadCatalogueEntry(2, "Kestrel-Network"), 0);
        ASSERT_GE(kv::CheckOpenTables(0), 0);
    }
    // The next window opens the named map instead.
    void selectMap(const char* name) {
        ASSERT_GE(kv::LoadCatalogueEntry(2, name), 0);
        ASSERT_GE(kv::CheckOpenTables(0), 0);
    }
    void TearDown() override {
        window.reset();
        kv::UnregisterLibraries();
        QDir::setCurrent(previousDir);
    }
    // A 700 x 520 window on the network map, loaded.
    kv::DrawDiagram& openWindow() {
        window = std::make_unique<kv::DrawDiagram>(kv::StoredMapDefinition(), nullptr, false);
        window->onSize(300, 300);
        window->onSize(700, 520);
        window->onTimer(kv::cmd::TimerMapLoad);
        return *window;
    }
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    QString library, previousDir;
    std::unique_ptr<kv::DrawDiagram> window;
};

TEST_F(MapScrollPaint, ScrolledPictureEqualsAWholeRepaint) {
    kv::DrawDiagram& w = openWindow();
    kv::MapRecord& r = w.record();
    r.Options.setGridLines(true); // the grid too
    using A = kv::DrawDiagram::ScrollAction;
    const std::pair<bool, A> steps[] = {
        {true, A::LineForward},  {true, A::LineForward}, {false, A::LineForward},
        {false, A::LineForward}, {true, A::LineBack},    {false, A::LineBack},
        {true, A::LineBack},     {false, A::LineBack},   {true, A::LineForward},
        {false, A::LineForward},
    };
    // Without overlays every scroll moves the picture; with names, items and notes shown the
    // picture is painted whole, and either way it equals a whole repaint.
    for (const bool overlays : {false, true}) {
        SCOPED_TRACE(overlays ? "overlays shown" : "overlays hidden");
        w.goTo({0, 1, 1}); // where the network's items, lines and names are
        r.ItemDisplay = overlays;
        r.ItemNoteDisplay = overlays;
        r.AreaNames.Display = overlays ? 1 : 0;
        r.AreaNames.Style = kv::kAreaIconAndName;
        w.repaintNow();
        ASSERT_GT(w.data().Tiles.count(), 0);
        int shifted = 0, areas = 0, items = 0;
        for (const auto& [vertical, action] : steps) {
            const int row = r.firstRow(), column = r.firstColumn();
            vertical ? w.onVScroll(action) : w.onHScroll(action);
            ASSERT_NE(std::make_pair(row, column), std::make_pair(r.firstRow(), r.firstColumn()));
            shifted += w.lastPaintShifted();
            areas = std::max(areas, w.data().Overlay->areaCount());
            items = std::max(items, w.data().Overlay->itemCount());
            const QImage scrolled = std::as_const(w).backBuffer().copy();
            w.repaintNow();
            ASSERT_FALSE(w.lastPaintShifted());
            EXPECT_EQ(scrolled, std::as_const(w).backBuffer())
                << (vertical ? "vertical " : "horizontal ") << int(action) << " to row "
                << r.firstRow() << " column " << r.firstColumn() << ", differing in "
                << qPrintable(
                       QDebug::toString(differences(scrolled, std::as_const(w).backBuffer())));
        }
        EXPECT_EQ(shifted, overlays ? 0 : int(std::size(steps)));
        EXPECT_GT(areas, 0);
        EXPECT_GT(items, 0);
    }
}

// Scrolls one after the other, with no whole repaint between them, as a user holding an arrow
// down: each moves the picture painted by the scroll before, rulers and all, and the last
// picture still equals a whole repaint. A tool that drew on the picture would make the next
// scroll repaint it whole; none is in use here.
TEST_F(MapScrollPaint, ScrollAfterScrollMovesThePicture) {
    kv::DrawDiagram& w = openWindow();
    kv::MapRecord& r = w.record();
    r.Options.setGridLines(true);
    w.goTo({0, 8, 8}); // rows and columns of one and two digits come into the rulers
    w.repaintNow();
    using A = kv::DrawDiagram::ScrollAction;
    const std::pair<bool, A> steps[] = {
        {true, A::LineForward},  {true, A::LineForward},  {true, A::LineForward},
        {false, A::LineForward}, {false, A::LineForward}, {false, A::LineForward},
        {true, A::LineBack},     {false, A::LineBack},    {true, A::LineBack},
        {false, A::LineBack},
    };
    for (const auto& [vertical, action] : steps) {
        vertical ? w.onVScroll(action) : w.onHScroll(action);
        EXPECT_TRUE(w.lastPaintShifted())
            << (vertical ? "vertical " : "horizontal ") << int(action) << " to row " << r.firstRow()
            << " column " << r.firstColumn();
    }
    EXPECT_EQ(r.firstRow(), 9);
    EXPECT_EQ(r.firstColumn(), 9);
    const QImage scrolled = std::as_const(w).backBuffer().copy();
    w.repaintNow();
    EXPECT_EQ(scrolled, std::as_const(w).backBuffer())
        << "differing in "
        << qPrintable(QDebug::toString(differences(scrolled, std::as_const(w).backBuffer())));
}

// Long runs of scrolls in one direction, further than the back buffer has room to move its
// picture within its memory (it then moves the picture back once): the picture still equals a
// whole repaint after each run, and a copy of the buffer taken before the scrolls keeps its
// pixels.
TEST_F(MapScrollPaint, LongScrollsInOneDirectionKeepThePicture) {
    kv::DrawDiagram& w = openWindow();
    kv::MapRecord& r = w.record();
    r.Options.setGridLines(true);
    r.ItemDisplay = false; // shown overlays would make every scroll a whole repaint
    r.AreaNames.Display = 0;
    w.goTo({0, 1, 1});
    w.repaintNow();
    const QImage held = std::as_const(w).backBuffer(); // shares the buffer's pixels
    const QImage heldPixels = held.copy();
    using A = kv::DrawDiagram::ScrollAction;
    constexpr int kRun = 15; // more tiles than the buffer's room on either side
    const std::pair<bool, A> runs[] = {{true, A::LineForward},
                                       {false, A::LineForward},
                                       {true, A::LineBack},
                                       {false, A::LineBack}};
    for (const auto& [vertical, action] : runs) {
        SCOPED_TRACE(testing::Message() << (vertical ? "vertical " : "horizontal ") << int(action));
        int moved = 0;
        for (int k = 0; k < kRun; ++k) {
            const int row = r.firstRow(), column = r.firstColumn();
            vertical ? w.onVScroll(action) : w.onHScroll(action);
            if (std::make_pair(row, column) == std::make_pair(r.firstRow(), r.firstColumn()))
                break; // the map's edge
            EXPECT_TRUE(w.lastPaintShifted());
            ++moved;
        }
        EXPECT_GT(moved, 8);
        const QImage scrolled = std::as_const(w).backBuffer().copy();
        w.repaintNow();
        EXPECT_EQ(scrolled, std::as_const(w).backBuffer())
            << "at row " << r.firstRow() << " column " << r.firstColumn() << ", differing in "
            << qPrintable(QDebug::toString(differences(scrolled, std::as_const(w).backBuffer())));
    }
    EXPECT_EQ(held, heldPixels);
}

// The relief (each sun reads its neighbour from another side), the filter by value, and both:
// scrolls in every direction move the picture, and the picture and the filter's counts equal
// those of a whole repaint.
TEST_F(MapScrollPaint, ReliefAndFilterFollowTheScroll) {
    selectMap("Kestrel-Terrain");
    kv::ScriptedDialogs dialogs;
    struct Case {
        int sun; // 0: no relief
        int colouring;
        bool filter;
    };
    const Case cases[] = {
        {11, kv::ReliefFalseColour, false},  {13, kv::ReliefSingleColour, false},
        {15, kv::ReliefFalseColour, false},  {17, kv::ReliefFalseColour, false},
        {0, kv::ReliefFalseColour, true},    {12, kv::ReliefFalseColour, true},
        {18, kv::ReliefSingleColour, true},
    };
    using A = kv::DrawDiagram::ScrollAction;
    const std::pair<bool, A> steps[] = {
        {true, A::LineForward}, {false, A::LineForward}, {true, A::LineBack},
        {false, A::LineBack},   {true, A::LineForward},  {true, A::LineForward},
        {false, A::LineBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sun " << c.sun << " colouring " << c.colouring
                                        << (c.filter ? " filtered" : ""));
        kv::DrawDiagram& w = openWindow();
        kv::MapRecord& r = w.record();
        w.goTo({1, 3, 3});
        ASSERT_GT(w.data().MaskTiles.count(), 0);
        auto* relief = w.tool<kv::ShadedRelief>();
        auto* filter = w.tool<kv::ImageFilter>();
        if (c.sun) {
            dialogs.answers.insert({kv::kReliefTemplate,
                                    kv::DialogAnswer{true, [&](void* p) {
                                                         auto* m =
                                                             static_cast<kv::ReliefDialogModel*>(p);
                                                         ASSERT_TRUE(m->selectColouring(c.colouring));
                                                         m->Single = kv::Hsl{30, 200, 110};
                                                         m->Sun = c.sun;
                                                     }}});
            w.onCommand(kv::cmd::MapRelief);
            ASSERT_TRUE(relief->showing());
        }
        if (c.filter) {
            w.tool<kv::PixelStudy>()->setOn(true);
            w.onMouseMove(300, 300, false, false); // the sample: the height there
            const long long v = w.tool<kv::PixelStudy>()->readoutValue().toLongLong();
            dialogs.answers.insert(
                {kv::kFilterTemplate, kv::DialogAnswer{true, [&](void* p) {
                                                           auto* m =
                                                               static_cast<kv::FilterDialogModel*>(p);
                                                           ASSERT_TRUE(m->selectAnalysis(false));
                                                           m->selectCondition(kv::FilterBetween);
                                                           m->Lower = QString::number(v - 80);
                                                           m->Upper = QString::number(v + 80);
                                                           m->KeepOn = true;
                                                       }}});
            w.onCommand(kv::cmd::MapFilterOn);
            ASSERT_EQ(filter->filterState(), kv::FilterBetween);
            ASSERT_GT(filter->counts().shown, 0);
        }
        const QImage before = std::as_const(w).backBuffer().copy();
        for (const auto& [vertical, action] : steps) {
            vertical ? w.onVScroll(action) : w.onHScroll(action);
            EXPECT_TRUE(w.lastPaintShifted());
            const QImage scrolled = std::as_const(w).backBuffer().copy();
            const kv::FilterCounts counts = filter->counts();
            w.repaintNow();
            ASSERT_FALSE(w.lastPaintShifted());
            EXPECT_EQ(scrolled, std::as_const(w).backBuffer())
                << (vertical ? "vertical " : "horizontal ") << int(action) << " to row "
                << r.firstRow() << " column " << r.firstColumn() << ", differing in "
                << qPrintable(
                       QDebug::toString(differences(scrolled, std::as_const(w).backBuffer())));
            EXPECT_EQ(counts.shown, filter->counts().shown);
            EXPECT_EQ(counts.hidden, filter->counts().hidden);
        }
        EXPECT_NE(before, std::as_const(w).backBuffer()); // the view did move
        EXPECT_TRUE(messages.messages.empty());
    }
}

} // namespace

// Page Down and Page Right stop where a small layer ends instead of paging into empty rows and
// columns; a line at a time still moves, as the scroll bar's arrows always do.
TEST_F(MapScrollPaint, PagingStopsWhereASmallLayerEnds) {
    kv::DrawDiagram& w = openWindow();
    kv::MapRecord& r = w.record();
    w.goTo({0, 1, 1});
    ASSERT_GT(w.data().Tiles.count(), 0);
    int lastRow = 0, lastColumn = 0;
    for (int i = 0; i < kv::kTileSlots; ++i) {
        const kv::TileSlot& t = w.data().Tiles.slot(i);
        if (!t.InUse || t.Layer != 0) continue;
        lastRow = std::max(lastRow, t.Row);
        lastColumn = std::max(lastColumn, t.Column);
    }
    ASSERT_LT(lastRow, r.VisibleRows) << "layer 0 of the sample fits the window";
    ASSERT_LT(lastColumn, r.VisibleColumns);
    using A = kv::DrawDiagram::ScrollAction;
    w.onVScroll(A::PageForward);
    w.onHScroll(A::PageForward);
    EXPECT_EQ(std::make_pair(r.firstRow(), r.firstColumn()), std::make_pair(1, 1));
    w.onVScroll(A::LineForward);
    EXPECT_EQ(r.firstRow(), 2);
}

namespace {

// The pointer's marks on the rulers (drawn from its second move over the map) go with a scroll:
// in both directions along both axes the scrolled picture holds none, as a whole repaint does.
TEST_F(MapScrollPaint, RulerMarksGoWithAScroll) {
    kv::DrawDiagram& w = openWindow();
    kv::MapRecord& r = w.record();
    using A = kv::DrawDiagram::ScrollAction;
    const std::pair<bool, A> steps[] = {{true, A::LineForward},
                                        {true, A::LineBack},
                                        {false, A::LineForward},
                                        {false, A::LineBack}};
    w.goTo({0, 1, 1});
    r.ItemDisplay = false; // no overlays, so every scroll moves the picture
    r.AreaNames.Display = 0;
    for (const auto& [vertical, action] : steps) {
        w.repaintNow();
        const QImage plain = std::as_const(w).backBuffer().copy();
        w.onMouseMove(200, 150, false, false);
        w.onMouseMove(230, 170, false, false);
        ASSERT_NE(plain, std::as_const(w).backBuffer()); // the marks are drawn
        vertical ? w.onVScroll(action) : w.onHScroll(action);
        ASSERT_TRUE(w.lastPaintShifted());
        const QImage scrolled = std::as_const(w).backBuffer().copy();
        w.repaintNow();
        EXPECT_EQ(scrolled, std::as_const(w).backBuffer())
            << (vertical ? "vertical " : "horizontal ") << int(action) << ", differing in "
            << qPrintable(QDebug::toString(differences(scrolled, std::as_const(w).backBuffer())));
    }
}

} // namespace
