// The line profile window fed with synthetic samples: the chart's pixels (bands, area, curve
// colours, grey outside a custom range, gaps, the end of the samples), the readout, scrolling and
// zoom, markers, notes, the Y range dialog, freezing, copy and print, in both languages.
#include "analysis/Hsl.h"
#include "analysis/ProfileWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using kv::DrawLineElevationCove;
using kv::ProfileFeed;
using kv::ProfileNoteKind;
using kv::ProfileScroll;

// Converts an HSL triple through kv::HslToRgb into an opaque QRgb. qRgb sets alpha to 255, so the
// result compares directly with px(), which forces the alpha byte on as well.
QRgb hsl(int h, int s, int l) {
    const auto c = kv::HslToRgb(h, s, l);
    return qRgb(c.red, c.green, c.blue);
}

// A feed of the given values; NAN stands for a sample without data.
ProfileFeed feedOf(const std::vector<double>& values, int current = 0) {
    // Every feed shares the same title, source, 2.5 km length, ground step 10 and vertical factor
    // 1, so the readouts below depend only on the values. The ground step of 10 is what gives the
    // 45° slope checked in the gap test.
    ProfileFeed f;
    f.yTitle = "Elevation (m)";
    f.xSource = "Distance";
    f.lengthKm = 2.5;
    f.groundStep = 10.0;
    f.verticalFactor = 1.0;
    f.currentSample = current;
    for (size_t i = 0; i < values.size(); ++i) {
        kv::ProfileSample s;
        // A NaN becomes an invalid sample with zero in both value fields. A valid one keeps its
        // real value and a whole value truncated toward zero, so -3.7 would be stored as -3.
        s.valid = !std::isnan(values[i]);
        s.real = s.valid ? values[i] : 0.0;
        s.value = s.valid ? int(values[i]) : 0;
        // The place text, with its leading space, is what readouts and markers show in
        // parentheses, for example "X = 3  ( N40:3)".
        s.place = QString(" N40:%1").arg(i);
        f.samples.push_back(s);
    }
    return f;
}

// A profile window's request: of the profile kind, with or without a map window as owner.
kv::StudyRequest profileRequest(kv::ChildWindow* owner = nullptr) {
    kv::StudyRequest r;
    r.kind = &kv::ProfileStudy();
    r.owner = owner;
    return r;
}

// deliverSamples only posts its refresh, so the event loop is run a few times before a test reads
// the scroll position, the title or pixels.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class ProfileWindowTest : public ::testing::Test {
protected:
    // G() is reset before each test so that a shared setting left by an earlier test, such as the
    // Chinese language flag, does not leak. The window has no owner and an 800 by 400 client.
    void SetUp() override {
        kv::G().reset();
        w = std::make_unique<DrawLineElevationCove>(profileRequest(), false);
        w->onSize(800, 400);
        client = w->backBuffer().size();
    }
    void feed(const std::vector<double>& values, int current = 0) {
        w->deliverSamples(feedOf(values, current));
        settle(); // the posted refresh
    }
    // The alpha byte is forced on so that pixels compare equal to qRgb and hsl values, whatever
    // alpha the back buffer stores.
    QRgb px(int x, int y) const { return w->backBuffer().pixel(x, y) | 0xFF000000; }
    // The y of sample i's value and the x of its step as shown.
    int yOf(double v) const { return w->layout().valueToY(v); }
    // Layout positions count from the first visible sample, so scrollPos is subtracted: with
    // scrollPos 40, sample 43 is drawn at step 3.
    int xOf(int sample) const { return w->layout().stepX(sample - w->record().scrollPos); }

    // Records each message the window shows, for counts and has() lookups.
    kv::MessageRecorder messages;
    // answers maps a dialog template to an accept flag and a callback that edits the dialog's
    // model. popupChoices, popupsShown, printFiles and shown script and record menus, print
    // targets and the dialogs shown.
    kv::ScriptedDialogs dialogs;
    std::unique_ptr<DrawLineElevationCove> w;
    QSize client;
};

// Samples are stored at once, but the scroll position waits for the posted refresh. Afterwards the
// current sample 299 is the last one in view, since scrollPos + shown - 1 = 299. The horizontal
// bar spans every sample index, and the vertical bar holds the step width, 10 at the start.
TEST_F(ProfileWindowTest, SamplesArriveByThePostedRefreshWithTitleAndScroll) {
    std::vector<double> v(300, 100.0);
    w->deliverSamples(feedOf(v, 299));
    EXPECT_TRUE(w->record().hasData);
    EXPECT_EQ(w->record().scrollPos, 0); // not yet: the refresh is posted
    settle();
    EXPECT_EQ(w->windowTitle(), "Line's Elevation (m) profile");
    const int shown = w->layout().stepsShown;
    EXPECT_EQ(w->record().scrollPos, 299 - shown + 1);
    EXPECT_EQ(w->horizontalBar()->maximum(), 299);
    EXPECT_EQ(w->horizontalBar()->value(), w->record().scrollPos);
    EXPECT_EQ(w->verticalBar()->value(), 10);
}

// The leading NaN is skipped, so max and min come from valid samples only and stay negative, -3
// and -7. lastIndex still counts the invalid sample at index 4.
TEST_F(ProfileWindowTest, RangeStartsFromTheFirstValidSample) {
    feed({NAN, -3, -7, NAN, -5});
    EXPECT_EQ(w->record().dataMax, -3);
    EXPECT_EQ(w->record().dataMin, -7);
    EXPECT_EQ(w->record().lastIndex, 4);
}

TEST_F(ProfileWindowTest, BandsAreaAndBrownCurveForPositiveValues) {
    feed({100, 100, 100, 200, 200, 200, 200, 200});
    const kv::ProfileLayout& l = w->layout();
    ASSERT_TRUE(l.valid);
    ASSERT_EQ(l.signCase, 1);
    // Bands at the left edge: lighter near the zero line, hue 140 above it, 30 below.
    EXPECT_EQ(px(1, l.zeroLineY - 1), hsl(140, 240, 240));
    EXPECT_EQ(px(1, l.zeroLineY - 31), hsl(140, 240, 230));
    EXPECT_EQ(px(1, l.plotTop - 25), hsl(140, 240, std::max(180, 240 - (l.zeroLineY - 5) / 3)));
    EXPECT_EQ(px(1, l.zeroLineY + 16), hsl(30, 200, 235));
    // The curve (2 pixels, brown) on a flat stretch, and the area below it.
    const int xm = (xOf(4) + xOf(5)) / 2, y = yOf(200);
    EXPECT_EQ(px(xm, y), kv::ProfileBrownCurve());
    EXPECT_EQ(px(xm, (y + l.plotBottom) / 2), kv::ProfileAreaColour());
    // Dots at the sample points when a step is wider than 7 pixels: more brown around them.
    const auto brownAround = [&](int x) {
        int n = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                n += px(x + dx, y + dy) == kv::ProfileBrownCurve();
        return n;
    };
    const int dotted = brownAround(xOf(5));
    w->onKey(Qt::Key_F1);
    w->onKey(Qt::Key_F1);
    w->onKey(Qt::Key_F1); // step 7
    // At step 7 no dots are drawn, so the square around sample 5 must hold more than 4 fewer brown
    // pixels than it did at step 10.
    EXPECT_GT(dotted, brownAround(xOf(5)) + 4);
    // Past the last sample nothing is drawn: the band shows.
    w->onKey(Qt::Key_F2);
    w->onKey(Qt::Key_F2);
    w->onKey(Qt::Key_F2);
    const int past = xOf(7) + 15;
    EXPECT_EQ(px(past, (y + l.plotBottom) / 2) & 0xFFFFFF,
              w->backBuffer().pixel(1, (y + l.plotBottom) / 2) & 0xFFFFFF);
}

TEST_F(ProfileWindowTest, NegativeValuesGiveAZeroLineNearTheTopAndABlueCurve) {
    feed({-50, -50, -50, -80, -80});
    const kv::ProfileLayout& l = w->layout();
    ASSERT_EQ(l.signCase, -1);
    // With only negative values signCase is -1, and the zero line lies at y 50, near the top.
    EXPECT_EQ(l.zeroLineY, 50);
    const int xm = (xOf(0) + xOf(1)) / 2;
    EXPECT_EQ(px(xm, yOf(-50)), kv::ProfileBlueCurve());
}

TEST_F(ProfileWindowTest, MixedStepsAreBrownUnlessBothValuesAreBelowZero) {
    // The first step joins -20 to -20 and is blue; the last joins 30 to 30 and is brown.
    feed({-20, -20, 30, 30});
    const int y0 = yOf(-20), y1 = yOf(30);
    EXPECT_EQ(px((xOf(0) + xOf(1)) / 2, y0), kv::ProfileBlueCurve());
    EXPECT_EQ(px((xOf(2) + xOf(3)) / 2, y1), kv::ProfileBrownCurve());
}

TEST_F(ProfileWindowTest, GapsLeaveNoAreaNoCurveAndNoSlope) {
    feed({100, 120, NAN, 140, 150});
    const kv::ProfileLayout& l = w->layout();
    // The step from sample 1 into the gap at sample 2 gets no area just above the plot bottom,
    // while the step between valid samples 3 and 4 does.
    const int mid = (xOf(1) + xOf(2)) / 2, yb = l.plotBottom - 3;
    EXPECT_NE(px(mid, yb), kv::ProfileAreaColour());
    EXPECT_EQ(px((xOf(3) + xOf(4)) / 2, yb), kv::ProfileAreaColour());
    // The readout across the gap has no slope; next to it one in degrees.
    const QString across = kv::PointerReadout(w->record(), l, xOf(3), l.plotTop + 5, false);
    EXPECT_TRUE(across.contains("X = 3  ( N40:3)")) << across.toStdString();
    EXPECT_FALSE(across.contains("Slope"));
    const QString next = kv::PointerReadout(w->record(), l, xOf(4), l.plotTop + 5, false);
    EXPECT_TRUE(
        next.endsWith("Between ( X-1 and X ) Slope = " +
                      kv::FormatProfileReal(std::atan2(10.0, 10.0) * 180 / std::numbers::pi) + "°"))
        << next.toStdString();
    // Off the plot: NULL parts.
    EXPECT_EQ(kv::PointerReadout(w->record(), l, 2, 2, false), "[ Y = NULL;  X = NULL ]    ");
}

TEST_F(ProfileWindowTest, CustomRangeGreysTheAreaOutsideAndLeavesTheCurveOut) {
    feed({100, 100, 100, 500, 500, 500, -50, -50});
    kv::ProfileRecord& r = w->record();
    // The dialog is answered with true, and its callback writes 300 and 0 into the YRangeModel as
    // the upper and lower strings.
    dialogs.answers.insert({kv::kYRangeTemplate, {true, [](void* m) {
                                                      auto* model =
                                                          static_cast<kv::YRangeModel*>(m);
                                                      model->upper = "300";
                                                      model->lower = "0";
                                                  }}});
    w->onCommand(kv::cmd::ProfileCustomRange);
    ASSERT_EQ(r.yRangeMode, kv::kProfileCustomRange);
    EXPECT_EQ(r.yUpper, 300);
    const kv::ProfileLayout& l = w->layout();
    // Samples 0 and 1 (100) lie inside 0..300. Samples 3 and 4 (500) lie above it, so their step
    // is filled with the outside-range grey, and no brown curve pixel appears anywhere in that
    // column.
    const int inside = (xOf(0) + xOf(1)) / 2, outside = (xOf(3) + xOf(4)) / 2;
    EXPECT_EQ(px(inside, yOf(100)), kv::ProfileBrownCurve());
    EXPECT_EQ(px(inside, l.plotBottom - 3), kv::ProfileAreaColour());
    EXPECT_EQ(px(outside, l.plotBottom - 3), kv::kProfileOutsideRange);
    for (int y = l.plotTop; y < l.plotBottom; ++y)
        ASSERT_NE(px(outside, y), kv::ProfileBrownCurve()) << y;
    // Below the range too: the step is grey over the plot's height.
    const int below = (xOf(6) + xOf(7)) / 2;
    EXPECT_EQ(px(below, (l.plotTop + l.plotBottom) / 2), kv::kProfileOutsideRange);
    EXPECT_EQ(px(below, l.plotTop + 2), kv::kProfileOutsideRange);
    // The range bar at the left edge.
    EXPECT_EQ(px(4, (yOf(300) + yOf(0)) / 2), hsl(80, 240, 60));
    // Automatic again.
    w->onCommand(kv::cmd::ProfileAutoRange);
    EXPECT_EQ(r.yRangeMode, kv::kProfileAutoRange);
    EXPECT_EQ(px(outside, l.plotBottom - 3), kv::ProfileAreaColour());
}

TEST_F(ProfileWindowTest, ACustomRangeMustBeTwoWholeNumbersMaxAboveMin) {
    feed({1, 2, 3});
    // The refused pairs are a maximum below the minimum, equal bounds, a non-number, an empty
    // bound and a fraction. Each must leave the automatic range in place and show exactly one
    // message, which clear() makes countable per pair.
    const std::pair<const char*, const char*> refused[] = {
        {"10", "20"}, {"5", "5"}, {"abc", "0"}, {"10", ""}, {"1.5", "0"}};
    for (auto [upper, lower] : refused) {
        messages.clear();
        dialogs.answers.insert({kv::kYRangeTemplate, {true, [=](void* m) {
                                                          auto* model =
                                                              static_cast<kv::YRangeModel*>(m);
                                                          model->upper = upper;
                                                          model->lower = lower;
                                                      }}});
        w->setCustomRange();
        EXPECT_EQ(w->record().yRangeMode, kv::kProfileAutoRange) << upper << " " << lower;
        EXPECT_EQ(messages.messages.size(), 1u);
    }
    // The dialog proposes the data's range.
    kv::YRangeModel seen;
    // Answered false, the dialog only lets the callback copy the model. This shows that it
    // proposes the data's maximum 3 and minimum 1 as text.
    dialogs.answers.insert(
        {kv::kYRangeTemplate, {false, [&](void* m) { seen = *static_cast<kv::YRangeModel*>(m); }}});
    w->setCustomRange();
    EXPECT_EQ(seen.upper, "3");
    EXPECT_EQ(seen.lower, "1");
}

TEST_F(ProfileWindowTest, AllEqualValuesLieOnTheTopEdge) {
    // With max equal to min the range has no height, and the common value maps to plotTop, where
    // the curve must still be drawn.
    feed({7, 7, 7, 7});
    EXPECT_EQ(yOf(7), w->layout().plotTop);
    EXPECT_EQ(px((xOf(1) + xOf(2)) / 2, w->layout().plotTop), kv::ProfileBrownCurve());
}

TEST_F(ProfileWindowTest, ScrollBarsWheelKeysAndZoomCommands) {
    std::vector<double> v(500, 10.0);
    feed(v);
    kv::ProfileRecord& r = w->record();
    const int shown = w->layout().stepsShown;
    // Line moves one sample and Page moves by the number of steps shown. A thumb value beyond the
    // data is held to the last index, 499, and LineBack at 0 stays at 0.
    w->onHScroll(ProfileScroll::LineForward);
    EXPECT_EQ(r.scrollPos, 1);
    w->onHScroll(ProfileScroll::PageForward);
    EXPECT_EQ(r.scrollPos, 1 + shown);
    w->onHScroll(ProfileScroll::Thumb, 9999);
    EXPECT_EQ(r.scrollPos, 499);
    w->onHScroll(ProfileScroll::LineBack);
    EXPECT_EQ(r.scrollPos, 498);
    w->onHScroll(ProfileScroll::Thumb, 0);
    w->onHScroll(ProfileScroll::LineBack);
    EXPECT_EQ(r.scrollPos, 0);

    // Each row sets the step width to from, runs one action and expects to. LineBack stops at 3,
    // while PageBack, Thumb and F1 stop at 2. LineForward and F2 stop at 59, while PageForward
    // reaches 60. A wheel delta of +120 and ZoomOut narrow by one; -120 and ZoomIn widen by one.
    struct Step {
        std::function<void()> act;
        int from, to;
    };
    const Step steps[] = {
        {[&] { w->onVScroll(ProfileScroll::LineBack); }, 10, 9},
        {[&] { w->onVScroll(ProfileScroll::LineBack); }, 3, 3},
        {[&] { w->onVScroll(ProfileScroll::LineForward); }, 58, 59},
        {[&] { w->onVScroll(ProfileScroll::LineForward); }, 59, 59},
        {[&] { w->onVScroll(ProfileScroll::PageBack); }, 5, 2},
        {[&] { w->onVScroll(ProfileScroll::PageForward); }, 50, 55},
        {[&] { w->onVScroll(ProfileScroll::PageForward); }, 55, 60},
        {[&] { w->onVScroll(ProfileScroll::Thumb, 33); }, 10, 33},
        {[&] { w->onVScroll(ProfileScroll::Thumb, 1); }, 10, 2},
        {[&] { w->onWheel(120); }, 10, 9},
        {[&] { w->onWheel(-120); }, 10, 11},
        {[&] { w->onKey(Qt::Key_F1); }, 3, 2},
        {[&] { w->onKey(Qt::Key_F1); }, 2, 2},
        {[&] { w->onKey(Qt::Key_F2); }, 58, 59},
        {[&] { w->onKey(Qt::Key_F2); }, 59, 59},
        {[&] { w->onCommand(kv::cmd::ToolZoomOut); }, 10, 9},
        {[&] { w->onCommand(kv::cmd::ToolZoomIn); }, 10, 11},
    };
    for (const Step& s : steps) {
        r.stepWidth = s.from;
        s.act();
        EXPECT_EQ(r.stepWidth, s.to) << "from " << s.from;
        EXPECT_EQ(w->verticalBar()->value(), s.to);
        // After every action the vertical bar shows the new width and the layout is rebuilt. The
        // steps shown are the plot width divided by the width, with the remainder dropped.
        EXPECT_EQ(w->layout().stepsShown, (w->layout().plotRight - w->layout().plotLeft) / s.to);
    }
}

TEST_F(ProfileWindowTest, HoverShowsTheSampleAtScrollPosPlusTheStep) {
    // Each sample's value equals its index, so the sample found can be read straight from the
    // readout.
    std::vector<double> v(200);
    for (int i = 0; i < 200; ++i)
        v[size_t(i)] = i;
    feed(v);
    w->onHScroll(ProfileScroll::Thumb, 40);
    const kv::ProfileLayout& l = w->layout();
    // After scrolling to 40, the x of visible step 3 resolves to sample 40 + 3 = 43, both in
    // sampleAt and in the readout.
    EXPECT_EQ(w->record().sampleAt(l, l.stepX(3)), 43);
    EXPECT_TRUE(kv::PointerReadout(w->record(), l, l.stepX(3), l.plotTop + 3, false)
                    .contains("X = 43  ( N40:43)"));
}

TEST_F(ProfileWindowTest, LongLinesEndAtTheLastSampleWhereverTheViewIs) {
    // A 3000-sample feed (the most there is) and more: cut at 3000.
    std::vector<double> v(3100, 5.0);
    v[2999] = 9.0;
    feed(v, 2999);
    kv::ProfileRecord& r = w->record();
    EXPECT_EQ(r.lastIndex, 2999);
    // Step 2 on a 1900-pixel window scrolled to the end, a marker at the far right.
    w->onSize(1900, 400);
    // Setting the width directly does not rebuild the layout. The F1 press that follows cannot go
    // below 2, so it only rebuilds the layout.
    r.stepWidth = 2;
    w->onKey(Qt::Key_F1); // relayout at the smallest step
    // Scrolled to 2999, the last sample stands at plotLeft, and every x to its right, up to
    // plotRight, lies past the data.
    w->onHScroll(ProfileScroll::Thumb, 2999);
    EXPECT_EQ(r.scrollPos, 2999);
    const kv::ProfileLayout& l = w->layout();
    r.lastClick = QPoint(l.plotRight, l.plotTop + 10);
    w->setMarker();
    ASSERT_EQ(r.markers.size(), 1u);
    EXPECT_TRUE(r.markers[0].xText.isEmpty()); // past the last sample: no sample named
    EXPECT_EQ(r.sampleAt(l, l.plotRight), -1);
    EXPECT_EQ(r.sampleAt(l, l.plotLeft), 2999);
}

// A marker names a sample and stays on it when the step width (F2, F1, the wheel) or the
// scroll position changes.
TEST_F(ProfileWindowTest, MarkersFollowTheirSamplesThroughZoomAndScroll) {
    std::vector<double> v(200);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = double(i % 50);
    feed(v);
    kv::ProfileRecord& r = w->record();
    // A click 2 pixels right of step 12 still falls within that step and names sample 12.
    r.lastClick = QPoint(xOf(12) + 2, yOf(30));
    w->setMarker();
    ASSERT_EQ(r.markers.size(), 1u);
    ASSERT_EQ(r.markers[0].xText, "X = 12 ( N40:12)");
    // The marker is drawn as a light grey column; one row just below plotTop is enough to find it.
    const QRgb grey = qRgb(218, 218, 218);
    const int top = w->layout().plotTop + 1;
    EXPECT_EQ(px(xOf(12), top), grey);
    const int before = xOf(12);
    struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"F2", [&] { w->onKey(Qt::Key_F2); }},
        {"F2 again", [&] { w->onKey(Qt::Key_F2); }},
        {"wheel forward", [&] { w->onWheel(120); }},
        {"F1", [&] { w->onKey(Qt::Key_F1); }},
        {"scroll", [&] { w->onHScroll(ProfileScroll::Thumb, 5); }},
    };
    // After each change the marker's x is recomputed from its sample. When the sample has moved,
    // the column where it stood before must no longer be grey.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(r.markerX(w->layout(), r.markers[0]), xOf(12));
        EXPECT_EQ(px(xOf(12), top), grey);
        if (xOf(12) != before) EXPECT_NE(px(before, top), grey);
    }
    // Scrolled past it: not drawn at all.
    w->onHScroll(ProfileScroll::Thumb, 20);
    for (int x = w->layout().plotLeft; x <= w->layout().plotRight; ++x)
        EXPECT_NE(px(x, top), grey) << x;
}

// F1 zooms out as F2 zooms in, also where the frame has F1 as its Help shortcut: the window
// claims both keys before any shortcut sees them.
TEST_F(ProfileWindowTest, F1AndF2AreTheWindowsOwnKeys) {
    feed({1, 2, 3, 4});
    // A ShortcutOverride event starts ignored, and a widget that accepts it keeps the key from
    // acting as a shortcut. F1 and F2 must come back accepted, and F3 must stay ignored.
    for (Qt::Key key : {Qt::Key_F1, Qt::Key_F2}) {
        QKeyEvent over(QEvent::ShortcutOverride, key, Qt::NoModifier);
        over.ignore();
        QCoreApplication::sendEvent(w.get(), &over);
        EXPECT_TRUE(over.isAccepted()) << key;
    }
    QKeyEvent other(QEvent::ShortcutOverride, Qt::Key_F3, Qt::NoModifier);
    other.ignore();
    QCoreApplication::sendEvent(w.get(), &other);
    EXPECT_FALSE(other.isAccepted());
    const int width = w->record().stepWidth;
    // A real F1 press then narrows the step by one.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &press);
    EXPECT_EQ(w->record().stepWidth, width - 1);
}

TEST_F(ProfileWindowTest, MarkersUpToFiftyAndClear) {
    feed({10, 20, 30, 40});
    kv::ProfileRecord& r = w->record();
    const kv::ProfileLayout& l = w->layout();
    // The right click over the curve opens the curve menu, and the scripted choice sets a marker
    // at the click. It names sample 2 and takes its Y text from the click's height near 30.
    r.lastClick = QPoint(xOf(2), yOf(30));
    dialogs.popupChoices = {kv::cmd::ProfileSetMarker};
    w->onRButtonUp(xOf(2), yOf(30));
    ASSERT_EQ(r.markers.size(), 1u);
    EXPECT_EQ(dialogs.popupsShown.back(), "MenuCurveRM");
    EXPECT_EQ(r.markers[0].xText, "X = 2 ( N40:2)");
    EXPECT_TRUE(r.markers[0].yText.startsWith("Y = 3")) << r.markers[0].yText.toStdString();
    EXPECT_EQ(px(xOf(2), l.plotTop + 1), qRgb(218, 218, 218));
    // A click below the plot gives a marker whose Y is NULL.
    r.lastClick = QPoint(xOf(1), l.plotBottom + 5);
    w->setMarker();
    EXPECT_EQ(r.markers[1].yText, "Y = NULL");
    // 58 more markers at the same click make 60 requests in all, but only 50 are kept.
    for (int i = 2; i < 60; ++i)
        w->setMarker();
    EXPECT_EQ(r.markers.size(), 50u);
    w->onCommand(kv::cmd::ProfileClearMarkers);
    EXPECT_TRUE(r.markers.empty());
    // Left of the plot the axis menu opens.
    w->onRButtonUp(2, 100);
    EXPECT_EQ(dialogs.popupsShown.back(), "SetCurveY_Axis");
}

TEST_F(ProfileWindowTest, NotesOnDotsAndAxisEndsAndTheFiftyFirst) {
    std::vector<double> v(60, 50.0);
    feed(v);
    kv::ProfileRecord& r = w->record();
    const kv::ProfileLayout& l = w->layout();
    QString proposed;
    // The callback records what the dialog proposed, then answers OK with the text "Peak".
    dialogs.answers.insert({kv::kSetNoteTemplate, {true, [&](void* m) {
                                                       auto* model =
                                                           static_cast<kv::SetNoteModel*>(m);
                                                       proposed = model->text;
                                                       model->text = "Peak";
                                                       model->outcome = kv::SetNoteModel::Ok;
                                                   }}});
    // A release one pixel off sample 3's dot still hits it. The dialog proposes the value and
    // place, "50 ( N40:3)", and the note takes slot 0. Setting it freezes the profile, so the
    // window no longer accepts samples.
    w->onLButtonUp(xOf(3) + 1, yOf(50) - 1);
    EXPECT_EQ(proposed, "50 ( N40:3)");
    ASSERT_TRUE(r.notes[0].used);
    EXPECT_EQ(r.notes[0].sample, 3);
    EXPECT_EQ(r.notes[0].text, "Peak");
    EXPECT_TRUE(r.frozen);
    EXPECT_FALSE(w->acceptsSamples());
    // The note box is drawn where the sample is.
    const QRect box = kv::NoteBox(r, l, ProfileNoteKind::Sample, 0, kv::ProfileFont(false));
    ASSERT_FALSE(box.isEmpty());
    // The note's background colour is checked just inside the box's bottom-right corner.
    EXPECT_EQ(px(box.right() - 1, box.bottom() - 1), kv::kProfileNoteBack);

    // The same dot again edits the same slot; Delete clears it.
    dialogs.answers.insert({kv::kSetNoteTemplate, {true, [&](void* m) {
                                                       auto* model =
                                                           static_cast<kv::SetNoteModel*>(m);
                                                       proposed = model->text;
                                                       model->outcome = kv::SetNoteModel::Delete;
                                                   }}});
    w->onLButtonUp(xOf(3), yOf(50));
    EXPECT_EQ(proposed, "Peak");
    EXPECT_FALSE(r.notes[0].used);

    // Axis ends propose "X" and "Y".
    dialogs.answers.insert(
        {kv::kSetNoteTemplate,
         {false, [&](void* m) { proposed = static_cast<kv::SetNoteModel*>(m)->text; }}});
    w->onLButtonUp(l.plotRight, l.axisY);
    EXPECT_EQ(proposed, "X");
    dialogs.answers.insert(
        {kv::kSetNoteTemplate,
         {false, [&](void* m) { proposed = static_cast<kv::SetNoteModel*>(m)->text; }}});
    w->onLButtonUp(l.plotLeft, l.plotTop);
    EXPECT_EQ(proposed, "Y");

    // All fifty slots in use: the message, and no dialog.
    for (int i = 0; i < kv::kMaxProfileNotes; ++i)
        r.notes[size_t(i)] = kv::ProfileNote{true, 10 + i, "n", 0, 50};
    const size_t shown = dialogs.shown.size();
    w->onLButtonUp(xOf(5), yOf(50));
    EXPECT_TRUE(messages.has("Message", "NoteLink-Count memory overflow"));
    EXPECT_EQ(dialogs.shown.size(), shown);
}

TEST_F(ProfileWindowTest, NoteBoxesAreDraggedWithXorAndKeepTheirNewPlace) {
    feed(std::vector<double>(20, 50.0));
    kv::ProfileRecord& r = w->record();
    r.notes[0] = kv::ProfileNote{true, 4, "Here", 0, 50};
    // F2 and then F1 leave the width as it was, but redraw the chart with the note that was set
    // directly in slot 0.
    w->onKey(Qt::Key_F2);
    w->onKey(Qt::Key_F1); // redraw with the note
    const kv::ProfileLayout& l = w->layout();
    const QRect box = kv::NoteBox(r, l, ProfileNoteKind::Sample, 0, kv::ProfileFont(false));
    const QImage before = w->backBuffer().copy();
    // Pressing inside the box starts a drag of the sample note, and each move draws with XOR,
    // changing the buffer. The release ends the drag and stores the offset, 40 pixels across, so
    // the box's top-left ends up (40, 30) from where it was.
    w->onLButtonDown(box.left() + 2, box.top() + 2);
    EXPECT_EQ(r.dragKind, ProfileNoteKind::Sample);
    w->onMouseMove(box.left() + 42, box.top() + 32);
    EXPECT_NE(w->backBuffer(), before);
    w->onLButtonUp(box.left() + 42, box.top() + 32);
    EXPECT_EQ(r.dragKind, ProfileNoteKind::None);
    EXPECT_EQ(r.notes[0].dx, 40);
    const QRect moved = kv::NoteBox(r, l, ProfileNoteKind::Sample, 0, kv::ProfileFont(false));
    EXPECT_EQ(moved.topLeft(), box.topLeft() + QPoint(40, 30));
}

TEST_F(ProfileWindowTest, CrosshairIsXorAndErasedByTheNextMove) {
    feed({10, 20, 30, 40, 50});
    const QImage clean = w->backBuffer().copy();
    w->onMouseMove(200, 100);
    EXPECT_EQ(w->crosshair(), QPoint(200, 100));
    // The crosshair is drawn with XOR: on its row at y 100, a pixel becomes the clean pixel XOR
    // kProfileCrosshair.
    EXPECT_EQ(px(300, 100), (clean.pixel(300, 100) ^ kv::kProfileCrosshair) | 0xFF000000);
    w->onMouseMove(250, 150);
    // The first pair is gone (the readout bar changes, the rest is as before).
    EXPECT_EQ(px(300, 100), clean.pixel(300, 100) | 0xFF000000);
    EXPECT_EQ(px(200, 120), clean.pixel(200, 120) | 0xFF000000);
    // Leaving the window takes the crosshair away.
    w->onMouseLeave();
    EXPECT_EQ(w->crosshair(), QPoint(-1, -1));
    EXPECT_EQ(px(300, 150), clean.pixel(300, 150) | 0xFF000000);
}

TEST_F(ProfileWindowTest, TheLegendBoxFreezesAndThawsTheProfile) {
    // A second window is built with the fixture's window as its owner; only this second window is
    // sized, fed and clicked.
    const kv::StudyRequest owned = profileRequest(w.get());
    DrawLineElevationCove paired(owned, false);
    paired.onSize(800, 400);
    paired.deliverSamples(feedOf({1, 2, 3}));
    settle();
    EXPECT_TRUE(paired.acceptsSamples());
    const kv::ProfileLayout& l = paired.layout();
    // A release 21 pixels right of the plot, near its top, falls in the legend box. The first
    // release freezes the profile, and the second thaws it so samples are accepted again.
    paired.onLButtonUp(l.plotRight + 21, l.plotTop + 5);
    EXPECT_TRUE(paired.ProfileFrozen());
    EXPECT_FALSE(paired.acceptsSamples());
    paired.onLButtonUp(l.plotRight + 21, l.plotTop + 5);
    EXPECT_TRUE(paired.acceptsSamples());
}

TEST_F(ProfileWindowTest, PrintToPdfAndNoPrinterMessage) {
    feed({1, 5, 3});
    QTemporaryDir dir;
    const QString pdf = dir.filePath("profile.pdf");
    // The scripted print target is a PDF in a temporary directory, so the file must begin with
    // "%PDF".
    dialogs.printFiles = {pdf};
    const QImage before = w->backBuffer().copy();
    w->onCommand(kv::cmd::ToolPrint);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    EXPECT_EQ(w->backBuffer(), before); // printing never changes what the window shows
    // A further print through printChart returns -1 and records the "Cannot find printer" error
    // message.
    EXPECT_EQ(w->printChart(), -1);
    EXPECT_TRUE(messages.has("Error message", "Cannot find printer"));
}

TEST_F(ProfileWindowTest, CopyPutsTheChartOnTheClipboard) {
    feed({1, 5, 3});
    // The copied image must have the back buffer's size.
    w->onCommand(kv::cmd::FileCopy);
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), w->backBuffer().size());
}

TEST_F(ProfileWindowTest, ChineseTexts) {
    // LanguageFlag 1 makes a window built afterwards use the Chinese texts; the next test's SetUp
    // reset clears it again.
    kv::G().LanguageFlag = 1;
    DrawLineElevationCove zh(profileRequest(), false);
    zh.onSize(800, 400);
    zh.deliverSamples(feedOf({NAN, 2, 3}, 0));
    settle();
    EXPECT_EQ(zh.windowTitle(), "图线处 Elevation (m) 剖面");
    QStringList entries;
    // Separators are skipped, so only the four command texts are compared.
    for (QAction* a : zh.curveMenu()->actions())
        if (!a->isSeparator()) entries << a->text();
    EXPECT_EQ(entries,
              QStringList({"设置标志", "清除全部标志", "设置用户 Y 值域", "自动控制 Y 值域"}));
    // The current sample is 0, whose value is NaN, so the Y part shows 空 where English shows NULL.
    const QString current = kv::CurrentSampleReadout(zh.record(), true);
    EXPECT_TRUE(current.startsWith("[ Y = 空;  X = 0 N40:0 ]")) << current.toStdString();
    EXPECT_TRUE(current.endsWith("在数据源视窗内沿图线，移动鼠标驱动数据动态浏览"));
    EXPECT_EQ(kv::PointerReadout(zh.record(), zh.layout(), 1, 1, true), "[ Y = 空;  X = 空 ]    ");
}

} // namespace
