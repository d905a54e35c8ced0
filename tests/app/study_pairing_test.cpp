// Pairing a map window with a study window, with real windows in a real frame: the request, the
// frame making the study, the placement, the link, and closing either side first while commands
// are still on their way.
#include "analysis/ProfileWindow.h"
#include "app/Frame.h"
#include "app/Menus.h"
#include "app/Startup.h"
#include "app/StudyOpen.h"
#include "db/Libraries.h"
#include "mapview/MapWindow.h"
#include "mapview/ProfileTool.h"
#include "mapview/StudyPairTool.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/Messages.h"
#include "platform/StudyPairing.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv::StudyPairTool;
using kv::StudyWindow;

// A study window that records what reaches it.
class TestStudy : public StudyWindow {
public:
    using StudyWindow::StudyWindow;
    QString windowClass() const override { return "TestStudy"; }
    void onCommand(int id, long long param) override {
        commands.push_back(id);
        StudyWindow::onCommand(id, param);
    }
    std::vector<int> commands;
};

// The pairing of the 3D kind, generic as any kind uses it; counts the link hooks.
class TestPair : public StudyPairTool {
public:
    TestPair() : StudyPairTool(kv::ThreeDStudy()) {}
    int links = 0, unlinks = 0;

protected:
    void onLinked(kv::DrawDiagram&, StudyWindow&) override { ++links; }
    void onUnlinked(kv::DrawDiagram&) override { ++unlinks; }
};

void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

class StudyPairingTest : public ::testing::Test {
protected:
    void SetUp() override {
        kv::G().reset();
        kv::SelectedMap() = kv::SelectedMapEntry{};
        frame = std::make_unique<kv::AccessG>(dir.path());
        kv::InstallFrameCommands(*frame);
        frame->resize(1000, 800);
        frame->show();
        settle();
        map = new kv::DrawDiagram(kv::StoredMapDefinition(), nullptr, false);
        mapSub = frame->addChild(map);
        mapSub->setGeometry(30, 60, 500, 400);
        map->addTool(std::make_unique<TestPair>());
        pair = map->tool<TestPair>();
    }
    void TearDown() override {
        frame.reset();
        settle();
    }
    QSize client() const { return frame->mdi()->viewport()->size(); }
    int windows() const { return kv::G().OpenWindowCount; }
    // Asks for a study and lets the frame make it; the study's placement timer is the test's.
    TestStudy* requestStudy() {
        made = nullptr;
        EXPECT_TRUE(pair->request(*map, [this](const kv::StudyRequest& r) {
            made = new TestStudy(r, false);
            return made;
        }));
        settle();
        return made;
    }
    TestStudy* linkedStudy() {
        TestStudy* s = requestStudy();
        if (!s) return nullptr;
        s->onTimer(kv::cmd::TimerThreeDPlace);
        settle();
        return s;
    }

    QTemporaryDir dir;
    kv::MessageRecorder messages;
    std::unique_ptr<kv::AccessG> frame;
    kv::DrawDiagram* map = nullptr;
    QMdiSubWindow* mapSub = nullptr;
    TestPair* pair = nullptr;
    QPointer<TestStudy> made;
};

TEST_F(StudyPairingTest, RequestSplitsTheClientAndTheFrameMakesTheStudyThatThenLinks) {
    const int before = windows();
    ASSERT_TRUE(pair->request(*map, [this](const kv::StudyRequest& r) {
        EXPECT_EQ(r.owner.data(), map);
        EXPECT_EQ(r.kind, &kv::ThreeDStudy());
        made = new TestStudy(r, false);
        return made;
    }));
    // The map takes its part at once; the study comes with the posted command.
    EXPECT_EQ(mapSub->geometry(), QRect(0, 0, client().width() / 2, client().height()));
    EXPECT_TRUE(pair->requested());
    EXPECT_FALSE(made);
    EXPECT_FALSE(pair->request(*map, [](const kv::StudyRequest&) { return nullptr; }));
    settle();
    ASSERT_TRUE(made);
    QMdiSubWindow* studySub = kv::FrameOf(made);
    ASSERT_TRUE(studySub);
    EXPECT_EQ(studySub->geometry(), QRect(10, 10, client().width() - 10, client().height() - 10));
    EXPECT_EQ(windows(), before + 1);
    EXPECT_FALSE(pair->linked());
    EXPECT_EQ(made->owner(), map);

    made->onTimer(kv::cmd::TimerThreeDPlace);
    EXPECT_EQ(studySub->geometry(),
              QRect(client().width() / 2 + 1, 0, client().width() / 2 - 1, client().height()));
    settle();
    EXPECT_TRUE(pair->linked());
    EXPECT_EQ(pair->study(), made.data());
    EXPECT_EQ(pair->links, 1);
    // The map keeps the focus: the user goes on working there.
    EXPECT_EQ(frame->mdi()->activeSubWindow(), mapSub);
    // A second firing of the timer moves nothing and links nothing again.
    studySub->move(5, 5);
    made->onTimer(kv::cmd::TimerThreeDPlace);
    settle();
    EXPECT_EQ(studySub->pos(), QPoint(5, 5));
    EXPECT_EQ(pair->links, 1);
}

TEST_F(StudyPairingTest, TheProfileKindSplitsTopThreeQuartersAndBottomQuarter) {
    const kv::StudyKind& k = kv::ProfileStudy();
    const QSize c(1000, 743); // a = 743 / 4 * 3 = 555
    EXPECT_EQ(k.mapPlace(c), QRect(0, 0, 1000, 555));
    EXPECT_EQ(k.studyPlace(c), QRect(0, 555 + 1, 1000, 743 - 555 - 1));
    EXPECT_EQ(k.placeDelayMs, 20);
    EXPECT_EQ(k.open, kv::cmd::OpenProfile);
}

TEST_F(StudyPairingTest, ClosingTheStudyFirstUnlinksTheMapAtOnce) {
    QPointer<TestStudy> s = linkedStudy();
    ASSERT_TRUE(s && pair->linked());
    const int open = windows();
    kv::FrameOf(s)->close();
    // The map lets go as the study goes, before the posted "closed" arrives, so nothing it
    // hands on reaches a window that is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(s);
    EXPECT_EQ(pair->unlinks, 1);
    EXPECT_FALSE(pair->requested());
    settle();
    EXPECT_FALSE(pair->requested());
    EXPECT_EQ(pair->study(), nullptr);
    EXPECT_EQ(pair->unlinks, 1);
    EXPECT_EQ(windows(), open - 1);
    // The map may ask again, and the new pairing links.
    TestStudy* again = linkedStudy();
    ASSERT_TRUE(again);
    EXPECT_TRUE(pair->linked());
    EXPECT_EQ(pair->links, 2);
}

// The study took part of the client from its map; when the study goes, the map has its place
// back: where it stood before, or maximised again, however the study ended.
TEST_F(StudyPairingTest, ClosingTheStudyGivesTheMapItsPlaceBack) {
    const QRect before = mapSub->geometry();
    const struct {
        const char* what;
        bool maximised;
        bool linked;
        bool byMapMenu; // closed by the study's close box, or by Exit's closing of all windows
    } cases[] = {{"normal, linked", false, true, false},
                 {"maximised, linked", true, true, false},
                 {"normal, closed before it linked", false, false, false},
                 {"normal, closed with the other windows", false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.maximised) {
            mapSub->showMaximized();
        } else {
            mapSub->showNormal();
            mapSub->setGeometry(before);
        }
        QPointer<TestStudy> s = c.linked ? linkedStudy() : requestStudy();
        ASSERT_TRUE(s);
        ASSERT_EQ(mapSub->geometry(), QRect(0, 0, client().width() / 2, client().height()));
        if (c.byMapMenu) {
            ASSERT_TRUE(s->queryEndSession());
            delete kv::FrameOf(s);
        } else {
            kv::FrameOf(s)->close();
        }
        settle();
        ASSERT_FALSE(s);
        EXPECT_EQ(mapSub->isMaximized(), c.maximised);
        if (!c.maximised) {
            EXPECT_EQ(mapSub->geometry(), before);
        }
    }
}

// A map the user moved or resized while its study was open stays where the user put it.
TEST_F(StudyPairingTest, AMapTheUserPlacedMeanwhileStaysWhereItIs) {
    QPointer<TestStudy> s = linkedStudy();
    ASSERT_TRUE(s);
    mapSub->setGeometry(40, 40, 300, 200);
    kv::FrameOf(s)->close();
    settle();
    EXPECT_EQ(mapSub->geometry(), QRect(40, 40, 300, 200));
}

TEST_F(StudyPairingTest, ClosingTheMapFirstClosesTheStudy) {
    QPointer<TestStudy> s = linkedStudy();
    ASSERT_TRUE(s);
    const int open = windows();
    mapSub->close();
    settle();
    EXPECT_FALSE(s); // told by ownerClosing, it closed itself
    EXPECT_EQ(windows(), open - 2);
    EXPECT_EQ(frame->childCount(), 1); // the welcome window
}

TEST_F(StudyPairingTest, MapGoneBeforeTheFrameCameToTheRequestMakesNothing) {
    bool asked = false;
    ASSERT_TRUE(pair->request(*map, [&](const kv::StudyRequest& r) {
        asked = true;
        return new TestStudy(r, false);
    }));
    delete mapSub; // before the posted open command
    settle();
    EXPECT_FALSE(asked);
    EXPECT_EQ(frame->childCount(), 1);
}

TEST_F(StudyPairingTest, MapGoneAfterTheStudyWasMadeButBeforeItLinked) {
    QPointer<TestStudy> s = requestStudy();
    ASSERT_TRUE(s);
    delete mapSub;
    // The placement timer may still fire: the study has no one to tell.
    s->onTimer(kv::cmd::TimerThreeDPlace);
    settle();
    EXPECT_FALSE(s);
}

TEST_F(StudyPairingTest, StudyGoneBeforeItsLinkArrivesLeavesTheMapFree) {
    QPointer<TestStudy> s = requestStudy();
    ASSERT_TRUE(s);
    s->onTimer(kv::cmd::TimerThreeDPlace); // posts "linked"
    delete kv::FrameOf(s);                 // ... and goes before it arrives
    settle();
    EXPECT_FALSE(pair->linked());
    EXPECT_FALSE(pair->requested());
    EXPECT_EQ(pair->links, 0);
}

TEST_F(StudyPairingTest, NewsOfAnEarlierPairingDoesNotEndTheCurrentOne) {
    TestStudy* first = linkedStudy();
    ASSERT_TRUE(first);
    const long long old = pair->ticket();
    kv::FrameOf(first)->close();
    settle();
    TestStudy* second = linkedStudy();
    ASSERT_TRUE(second);
    map->onCommand(kv::cmd::ThreeDClosed, old);
    map->onCommand(kv::cmd::ThreeDLinked, old);
    EXPECT_TRUE(pair->linked());
    EXPECT_EQ(pair->study(), second);
    // An owner-closing command of another ticket leaves the study open.
    QPointer<TestStudy> s2(second);
    second->onCommand(kv::cmd::ThreeDOwnerClosing, old);
    settle();
    EXPECT_TRUE(s2);
}

TEST_F(StudyPairingTest, CommandsPostedToAWindowThatWentAreDropped) {
    TestStudy* s = linkedStudy();
    ASSERT_TRUE(s);
    kv::PostToWindow(s, kv::cmd::ThreeDGrid, pair->ticket());
    kv::PostToWindow(map, kv::cmd::ThreeDLinked, pair->ticket());
    delete kv::FrameOf(s);
    delete mapSub;
    settle(); // nothing reaches either window (ASan catches a use after free)
    EXPECT_EQ(frame->childCount(), 1);
}

TEST_F(StudyPairingTest, UnknownOrUsedTicketsMakeNothing) {
    EXPECT_EQ(kv::OpenStudyWindow(*frame, 987654), nullptr);
    TestStudy* s = linkedStudy();
    ASSERT_TRUE(s);
    EXPECT_EQ(kv::OpenStudyWindow(*frame, pair->ticket()), nullptr);
    EXPECT_EQ(frame->childCount(), 3);
}

} // namespace

// ---- the line profile's own pairing: the map menu's Line's Profile -------------------------

namespace {

class ProfilePairingTest : public StudyPairingTest {
protected:
    void SetUp() override {
        StudyPairingTest::SetUp();
        tool = map->tool<kv::ProfileTool>();
        auto& f = map->data().Coding.fields;
        f[kv::DataName] = "Elevation";
        f[kv::DataUnit] = "m";
        f[kv::CodingType] = "MASK";
        f[kv::DataLayers] = "Y";
    }
    kv::DrawLineElevationCove* openLinked() {
        map->onCommand(kv::cmd::MapProfile);
        settle();
        auto* p = dynamic_cast<kv::DrawLineElevationCove*>(kv::FindStudyWindow(tool->ticket()));
        if (!p) return nullptr;
        p->onTimer(kv::cmd::TimerProfilePlace);
        settle();
        return p;
    }
    kv::ProfileTool* tool = nullptr;
};

TEST_F(ProfilePairingTest, OffADataLayerNothingOpensAndAMaskMapSaysWhy) {
    map->data().Coding.fields[kv::DataLayers] = "NY";
    map->onCommand(kv::cmd::MapProfile);
    settle();
    EXPECT_TRUE(messages.has("Message", "Line Elevation 3D study is not available on this layer"));
    EXPECT_FALSE(tool->requested());
    messages.clear();
    map->data().Coding.fields[kv::CodingType] = "IMPO";
    map->onCommand(kv::cmd::MapProfile);
    settle();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(frame->childCount(), 2);
}

TEST_F(ProfilePairingTest, AMapLargerThanTheClientIsPutBackWithAMessage) {
    mapSub->setGeometry(100, 200, client().width() + 50, client().height());
    map->onCommand(kv::cmd::MapProfile);
    settle();
    EXPECT_TRUE(
        messages.has("Message", "Please reselect Line Elevation 3D option after window resizes"));
    EXPECT_EQ(mapSub->pos(), QPoint(0, 0));
    EXPECT_FALSE(tool->requested());
}

TEST_F(ProfilePairingTest, TheLinkedProfileIsTheMapsSinkUntilEitherSideCloses) {
    QPointer<kv::DrawLineElevationCove> p = openLinked();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->windowClass(), "DrawLineElevationCove");
    EXPECT_EQ(kv::FrameOf(p)->windowTitle(), "Line curve study");
    const int a = client().height() / 4 * 3;
    EXPECT_EQ(mapSub->geometry(), QRect(0, 0, client().width(), a));
    EXPECT_EQ(kv::FrameOf(p)->geometry(),
              QRect(0, a + 1, client().width(), client().height() - a - 1));
    ASSERT_EQ(map->profileSink(), static_cast<kv::ProfileSink*>(p.data()));
    EXPECT_TRUE(map->profileSink()->acceptsSamples());
    // Asking again while linked does nothing.
    map->onCommand(kv::cmd::MapProfile);
    settle();
    EXPECT_EQ(frame->childCount(), 3);

    // Samples through the sink reach the window by its posted refresh.
    kv::ProfileFeed feed;
    feed.yTitle = "Elevation (m)";
    feed.samples.resize(3);
    map->profileSink()->deliverSamples(feed);
    settle();
    EXPECT_EQ(p->windowTitle(), "Line's Elevation (m) profile");

    // Active, the profile leaves only Open, Zoom in, Zoom out, Copy and Print on.
    frame->mdi()->setActiveSubWindow(kv::FrameOf(p));
    settle();
    EXPECT_EQ(kv::G().ToolbarEnabled, (std::array<int, 10>{1, 0, 0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_FALSE(frame->menus().isEnabled(kv::cmd::ViewHome));

    // Closing the profile clears the map's sink at once.
    kv::FrameOf(p)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(p);
    EXPECT_EQ(map->profileSink(), nullptr);
    settle();
    EXPECT_FALSE(tool->requested());
}

TEST_F(ProfilePairingTest, ClosingTheProfileGivesTheMapTheWholeClientBack) {
    mapSub->setGeometry(0, 0, client().width(), client().height()); // as a map opens
    QPointer<kv::DrawLineElevationCove> p = openLinked();
    ASSERT_TRUE(p);
    EXPECT_EQ(mapSub->height(), client().height() / 4 * 3);
    kv::FrameOf(p)->close();
    settle();
    EXPECT_EQ(mapSub->geometry(), QRect(QPoint(0, 0), client()));
}

TEST_F(ProfilePairingTest, ClosingTheMapClosesItsProfile) {
    QPointer<kv::DrawLineElevationCove> p = openLinked();
    ASSERT_TRUE(p);
    mapSub->close();
    settle();
    EXPECT_FALSE(p);
    EXPECT_EQ(frame->childCount(), 1);
}

TEST_F(ProfilePairingTest, AskedForAndNotYetThereTheMapIsOnlyRedrawn) {
    map->onCommand(kv::cmd::MapProfile);
    EXPECT_TRUE(tool->requested());
    map->onCommand(kv::cmd::MapProfile); // before the frame made the first one
    settle();
    EXPECT_EQ(frame->childCount(), 3);
}

} // namespace
