// The tool options remembered between runs: each round trip through a next start, damaged entries
// read as the defaults, and the study windows that start with what was chosen last.
#include "analysis/ProfileWindow.h"
#include "analysis/RememberedOptions.h"
#include "analysis/ThreeDDialogs.h"
#include "analysis/ThreeDWindow.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "platform/Settings.h"
#include "support/PrivateSettings.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace kv;

TEST(RememberedOptions, EachToolsChoicesReachTheNextStart) {
    // PrivateSettings gives the test its own settings store. restart() acts as the next start, so
    // anything read after it must come from what was stored.
    kvtest::PrivateSettings store;
    ReliefSettings relief;
    relief.ReliefColouring = ReliefSingleColour;
    relief.Single = {100, 200, 60};
    relief.SunPosition = 15;
    RememberRelief(relief);
    FilterSettings filter;
    filter.FilterByHue = false;
    filter.FilterStyle = kFilterHighlightStyle;
    filter.OpaqueHighlight = true;
    filter.HighlightColour = {10, 20, 30};
    RememberFilter(filter);
    ThreeDSettings look;
    look.colourMode = kColourFalse;
    look.customColourOn = true;
    look.customColour = {1, 2, 3};
    look.backgroundColour = {40, 50, 60};
    look.artificialBackground = true;
    look.markCentre = false;
    look.smoothOn = false;
    look.smoothWindow = 9;
    look.colourSmoothSign = 2;
    look.colourSmoothWindow = 5;
    look.lightness = -30;
    look.zScaleAuto = true;
    look.adjustWithZoom = false;
    RememberThreeDOptions(look);
    RememberThreeDGridSize(150);
    RememberThreeDExport(kExportComma, false);
    // Each Remember call writes one tool's choices; they are read back only after the restart.
    RememberProfileStep(23);

    ASSERT_TRUE(store.restart());
    const ReliefSettings r = RememberedRelief();
    EXPECT_EQ(r.ReliefColouring, ReliefSingleColour);
    EXPECT_EQ(r.Single.hue, 100);
    EXPECT_EQ(r.Single.saturation, 200);
    EXPECT_EQ(r.Single.luminosity, 60);
    EXPECT_EQ(r.SunPosition, 15);
    // WithRememberedFilter lays the remembered choices over the given FilterSettings. The sample
    // and state that belong to the picture pass through unchanged.
    FilterSettings base;
    base.FilterSample = 1234; // what belongs to the picture stays as it is
    base.FilterState = FilterAbove;
    const FilterSettings f = WithRememberedFilter(base);
    EXPECT_FALSE(f.FilterByHue);
    EXPECT_EQ(f.FilterStyle, kFilterHighlightStyle);
    EXPECT_TRUE(f.OpaqueHighlight);
    EXPECT_EQ(f.HighlightColour.red, 10);
    EXPECT_EQ(f.HighlightColour.green, 20);
    EXPECT_EQ(f.HighlightColour.blue, 30);
    EXPECT_EQ(f.FilterSample, 1234);
    EXPECT_EQ(f.FilterState, FilterAbove);
    ThreeDSettings view;
    view.renderMode = kRenderBars;
    view.zScale = 77;
    // The 3D options work the same way: the render mode and Z scale come from the given settings,
    // and lightnessChanged comes back set along with the remembered lightness.
    const ThreeDSettings t = WithRememberedThreeDOptions(view);
    EXPECT_EQ(t.colourMode, kColourFalse);
    EXPECT_TRUE(t.customColourOn);
    EXPECT_EQ(t.customColour.blue, 3);
    EXPECT_EQ(t.backgroundColour.red, 40);
    EXPECT_TRUE(t.artificialBackground);
    EXPECT_FALSE(t.markCentre);
    EXPECT_FALSE(t.smoothOn);
    EXPECT_EQ(t.smoothWindow, 9);
    EXPECT_EQ(t.colourSmoothSign, 2);
    EXPECT_EQ(t.colourSmoothWindow, 5);
    EXPECT_EQ(t.lightness, -30);
    EXPECT_TRUE(t.lightnessChanged);
    EXPECT_TRUE(t.zScaleAuto);
    EXPECT_FALSE(t.adjustWithZoom);
    EXPECT_EQ(t.renderMode, kRenderBars); // follows the grid, not remembered
    EXPECT_EQ(t.zScale, 77);
    // The argument is the value returned when nothing usable is stored, as the damaged-entries
    // test shows with 60 and kExportTab.
    EXPECT_EQ(RememberedThreeDGridSize(60), 150);
    EXPECT_EQ(RememberedThreeDExportFormat(kExportTab), kExportComma);
    EXPECT_FALSE(RememberedThreeDExportHeader(true));
    EXPECT_EQ(RememberedProfileStep(), 23);
}

TEST(RememberedOptions, DamagedEntriesGiveTheDefaults) {
    kvtest::PrivateSettings store;
    // The ini file is written by hand into the store's path. Every value read back is expected to
    // equal the type's default, and the stored step of 1 reads back as kProfileDefaultStep.
    QDir().mkpath(store.path() + "/korvane");
    QFile f(store.path() + "/korvane/korvane.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[relief]\ncolouring=7\nhue=240\nsaturation=-1\nluminosity=x\nsun=10\n"
            "[filter]\nstyle=1500\nhighlight=not a colour\nopaque=2\n"
            "[3d]\nsmoothWindow=4\ncolourSmoothSign=1\ncolourSmoothWindow=2\nlightness=81\n"
            "colouring=5\ngridSize=241\nexportFormat=3\n"
            "[profile]\nstep=1\n");
    f.close();
    const ReliefSettings r = RememberedRelief(), d;
    EXPECT_EQ(r.ReliefColouring, d.ReliefColouring);
    EXPECT_EQ(r.Single.hue, d.Single.hue);
    EXPECT_EQ(r.Single.saturation, d.Single.saturation);
    EXPECT_EQ(r.Single.luminosity, d.Single.luminosity);
    EXPECT_EQ(r.SunPosition, d.SunPosition);
    const FilterSettings fd, fr = WithRememberedFilter(fd);
    EXPECT_EQ(fr.FilterStyle, fd.FilterStyle);
    EXPECT_EQ(fr.HighlightColour.red, fd.HighlightColour.red);
    EXPECT_EQ(fr.OpaqueHighlight, fd.OpaqueHighlight);
    const ThreeDSettings td, tr = WithRememberedThreeDOptions(td);
    EXPECT_EQ(tr.smoothWindow, td.smoothWindow);
    EXPECT_EQ(tr.colourSmoothSign, 0); // a window under 3 is no smoothing
    EXPECT_EQ(tr.colourSmoothWindow, 0);
    EXPECT_EQ(tr.lightness, td.lightness);
    EXPECT_EQ(tr.colourMode, td.colourMode);
    EXPECT_EQ(RememberedThreeDGridSize(60), 60);
    EXPECT_EQ(RememberedThreeDExportFormat(kExportTab), kExportTab);
    EXPECT_EQ(RememberedProfileStep(), kProfileDefaultStep);
}

// Builds a request that names only the study kind, with no owner window.
StudyRequest Request(const StudyKind& kind) {
    StudyRequest r;
    r.kind = &kind;
    return r;
}

// "Select 3D options" and the export choices of one study are where the next study starts.
TEST(RememberedOptions, TheNextThreeDStudyStartsWithTheLookChosenLast) {
    kvtest::PrivateSettings store;
    G().reset();
    ScriptedDialogs dialogs;
    MessageRecorder messages;
    AccessThreeDimensional first(Request(ThreeDStudy()), 100, false);
    const ThreeDSettings before = first.settings();
    // The options dialog is accepted with the colour no longer the same as the surface, the slider
    // at 120, no centre mark and a background of (0, 0, 80). After the restart these come back as
    // kColourFalse, lightness 40, markCentre false and blue 80.
    dialogs.answers.insert({kThreeDOptionsTemplate, {true, [](void* m) {
                                                         auto* o =
                                                             static_cast<ThreeDOptionsModel*>(m);
                                                         o->sameAsSurface = false;
                                                         o->lightnessSlider = 120;
                                                         o->settings.markCentre = false;
                                                         o->settings.backgroundColour = {0, 0, 80};
                                                     }}});
    first.selectOptions();
    // exportData itself remembers the fixed format and the no-header choice from the export
    // dialog, with no separate call.
    dialogs.answers.insert({kThreeDExportTemplate, {true, [](void* m) {
                                                        auto* e =
                                                            static_cast<ThreeDExportModel*>(m);
                                                        e->format = kExportFixed;
                                                        e->header = false;
                                                    }}});
    first.exportData();

    ASSERT_TRUE(store.restart());
    AccessThreeDimensional next(Request(ThreeDStudy()), 100, false);
    EXPECT_EQ(next.settings().colourMode, kColourFalse);
    EXPECT_EQ(next.settings().lightness, 40);
    EXPECT_FALSE(next.settings().markCentre);
    EXPECT_EQ(next.settings().backgroundColour.blue, 80);
    // The render mode is not carried over, so the next window starts with the same one the first
    // window had.
    EXPECT_EQ(next.settings().renderMode, before.renderMode);
    EXPECT_EQ(next.exportFormat(), kExportFixed);
    EXPECT_FALSE(next.exportHeader());
}

TEST(RememberedOptions, TheNextProfileStartsWithTheStepWidthChosenLast) {
    kvtest::PrivateSettings store;
    G().reset();
    // The first profile starts at the default width. The two F2 presses alone store the new width,
    // with no explicit remember call, so the next window starts two pixels wider.
    DrawLineElevationCove first(Request(ProfileStudy()), false);
    EXPECT_EQ(first.record().stepWidth, kProfileDefaultStep);
    first.onKey(Qt::Key_F2);
    first.onKey(Qt::Key_F2);
    ASSERT_TRUE(store.restart());
    DrawLineElevationCove next(Request(ProfileStudy()), false);
    EXPECT_EQ(next.record().stepWidth, kProfileDefaultStep + 2);
}

} // namespace
