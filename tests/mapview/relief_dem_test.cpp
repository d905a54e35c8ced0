// The relief pass on the terrain the library maker made from the real Colorado elevation file:
// over the window's own view of its data tiles (the first view and the raster's geo-referenced
// layer), with the memo the window keeps, the pixels are those of the per-pixel way for both
// colourings and every sun.
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"
#include "support/DemTerrain.h"
#include "support/ReliefReference.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ReliefOnDem, PassGivesThePixelsOfThePerPixelWay) {
    KV_REQUIRE_SQLITE_DRIVER();
    if (!QFile::exists(kvtest::kColoradoDem))
        GTEST_SKIP() << "test data absent: " << kvtest::kColoradoDem.toStdString();
    QTemporaryDir dir;
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    const QString failed = kvtest::SelectDemTerrain(dir.path());
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    auto w = std::make_unique<kv::DrawDiagram>(kv::StoredMapDefinition(), nullptr, false);
    w->onSize(700, 500);
    w->onSize(700, 500);
    w->onTimer(kv::cmd::TimerMapLoad);
    for (const bool geo : {false, true}) {
        if (geo) w->goTo(kv::GoToTarget{int(w->data().Geo.v(1, 0)), 1, 1});
        SCOPED_TRACE(testing::Message() << "layer " << w->record().Layer);
        ASSERT_GT(w->data().MaskTiles.count(), 0);
        const kv::ValueView view = w->valueView();
        const QImage picture = std::as_const(*w).backBuffer().copy();
        kv::ReliefMemo memo;
        for (const int colouring : {int(kv::ReliefFalseColour), int(kv::ReliefSingleColour)})
            for (int sun = kv::kSunNorthWest; sun <= kv::kSunWest; ++sun) {
                SCOPED_TRACE(testing::Message() << "colouring " << colouring << ", sun " << sun);
                kv::ReliefSettings s;
                s.ReliefColouring = colouring;
                s.Single = kv::Hsl{25, 190, 140};
                s.SunPosition = sun;
                QImage fast = picture, plain = picture;
                const long long painted = kv::DrawReliefPass(fast, view, s, nullptr, QRect(), &memo);
                EXPECT_EQ(painted, kvtest::PerPixelReliefPass(plain, view, s));
                EXPECT_GT(painted, 0);
                ASSERT_EQ(fast, plain);
            }
    }
    w.reset();
    for (auto& e : kv::Libraries())
        e = kv::LibraryEntry{};
}

} // namespace
