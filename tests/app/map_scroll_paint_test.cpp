// A one-line scroll moves the map window's picture and paints only what changed: after every
// scroll, in both directions along both axes, the picture must equal a whole repaint of the same
// view, on the sample library's network map with area names, items and item notes shown.
#include "app/SysNameFile.h"
#include "catalogue/Catalogue.h"
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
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
    void TearDown() override {
        window.reset();
        kv::UnregisterLibraries();
        QDir::setCurrent(previousDir);
    }
    // A 700 x 520 window on the network map, loaded.
    kv::DrawDiagram& openWindow() {
        window = std::make_unique<kv::DrawDiagram>(nullptr, false);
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
    r.OptionFlags[2] = "Y"; // the grid too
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
    r.OptionFlags[2] = "Y";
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

} // namespace
