// A measured line feeds its map's paired profile window, end to end: the map window over the
// terrain made from the real Colorado elevation file sits in a frame, Line's Profile makes and
// links the profile window, a distance is measured with the mouse, and hovering its segment
// gives the profile the values of the map's data tiles under that segment.
#include "analysis/ProfileWindow.h"
#include "analysis/Values.h"
#include "app/Frame.h"
#include "app/Startup.h"
#include "db/OdbcSandbox.h"
#include "mapview/FieldTool.h"
#include "mapview/MapWindow.h"
#include "mapview/ProfileTool.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/Messages.h"
#include "platform/StudyPairing.h"
#include "support/DemTerrain.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

TEST(LineProfile, AMeasuredSegmentFeedsThePairedProfileWithTheMapsValues) {
    KV_REQUIRE_SQLITE_DRIVER();
    if (!QFile::exists(kvtest::kColoradoDem))
        GTEST_SKIP() << "test data absent: " << kvtest::kColoradoDem.toStdString();
    QTemporaryDir dir;
    kvtest::OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    const QString failed = kvtest::SelectDemTerrain(dir.path());
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();

    auto frame = std::make_unique<kv::AccessG>(dir.path());
    kv::InstallFrameCommands(*frame);
    frame->resize(1200, 900);
    frame->show();
    settle();
    auto* map = new kv::DrawDiagram(kv::StoredMapDefinition(), nullptr, false);
    QMdiSubWindow* sub = frame->addChild(map);
    sub->setGeometry(0, 0, 800, 600);
    settle();
    map->onTimer(kv::cmd::TimerMapLoad);
    ASSERT_TRUE(map->ready());
    map->goTo(kv::GoToTarget{int(map->data().Geo.v(1, 0)), 1, 1});
    ASSERT_TRUE(map->geoLayer());
    ASSERT_TRUE(map->pixelLayer());

    // Line's Profile: the frame makes the profile window, its placement links it to the map.
    auto* tool = map->tool<kv::ProfileTool>();
    ASSERT_NE(tool, nullptr);
    map->onCommand(kv::cmd::MapProfile);
    settle();
    auto* profile = dynamic_cast<kv::DrawLineElevationCove*>(kv::FindStudyWindow(tool->ticket()));
    ASSERT_NE(profile, nullptr);
    profile->onTimer(kv::cmd::TimerProfilePlace);
    settle();
    ASSERT_EQ(map->profileSink(), static_cast<kv::ProfileSink*>(profile));
    ASSERT_FALSE(profile->record().hasData);

    // A distance from (40, 60) to (140, 60), then the pointer on the segment.
    map->onCommand(kv::cmd::ToolsDistance);
    ASSERT_TRUE(map->toolActive());
    map->onLButtonUp(40, 60);
    map->onTimer(kv::cmd::TimerMarkerClick);
    map->onLButtonUp(140, 60);
    map->onLButtonDblClk(140, 60);
    map->onLButtonUp(140, 60);
    map->onTimer(kv::cmd::TimerMarkerDoubleClick);
    map->onMouseMove(90, 61, false, false);
    settle();

    const kv::ProfileRecord& r = profile->record();
    ASSERT_TRUE(r.hasData);
    ASSERT_EQ(r.lastIndex, 100);
    // Sample i is the map's data value at pixel (40 + i, 60).
    const kv::ValueView values = map->valueView();
    for (int i = 0; i <= r.lastIndex; i += 10) {
        const kv::SampleResult s = kv::SampleAt(values, 40 + i, 60);
        ASSERT_EQ(r.validAt(i), s.status == 0) << i;
        if (s.status == 0) {
            EXPECT_EQ(r.feed.samples[size_t(i)].value, s.value) << i;
        }
    }
    EXPECT_TRUE(profile->windowTitle().startsWith("Line's "))
        << profile->windowTitle().toStdString();

    // Closing the map closes its profile.
    QPointer<kv::DrawLineElevationCove> guard(profile);
    sub->close();
    settle();
    EXPECT_TRUE(guard.isNull());
    frame.reset();
    settle();
    for (auto& e : kv::Libraries())
        e = kv::LibraryEntry{};
}

} // namespace
