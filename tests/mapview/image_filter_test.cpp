// The image filter dialog's rules without a window: what OK takes and what it refuses.
#include "mapview/ImageFilter.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

namespace {

// Builds a filter dialog model opened over a picked sample: "47" is what the hue analysis starts
// from, and "1234" is the value, or empty when hasValue is false, which leaves only the hue to
// choose.
kv::FilterDialogModel Opened(bool hasValue) {
    kv::FilterDialogModel m;
    // Set before open, because choosing the luminosity band copies this into LuminosityLow, as the
    // band case checks.
    m.PickedLuminosity = "120";
    m.open(kv::FilterSettings{}, false, "47", hasValue ? "1234" : "",
           hasValue ? "Elevation=1234" : "", "Elevation", "m", true, false, {});
    return m;
}

TEST(FilterDialogModel, BetweenBoundsAndBandsAreTakenOrRefused) {
    // Clears the shared globals so that LanguageFlag, which the other test changes, starts at 0.
    kv::G().reset();
    struct Case {
        const char* name;
        bool byHue;
        bool band;
        QString a, b;
        int ok;
        long long lower, upper; // the stored bounds or band
    };
    // Worked numbers: value bounds "123456" and "-1234" are stored in order as -1234..123456. Hue
    // bounds must lie within 0-239, so "-1" and "240" are refused. Band ends are clamped instead
    // of refused, so "300" and "-5" become 0..240.
    const Case cases[] = {
        {"six characters are kept", false, false, "123456", "-1234", 1, -1234, 123456},
        {"swapped bounds", false, false, "200", "100", 1, 100, 200},
        {"not a number", false, false, "abc", "10", 0, 0, 0},
        {"empty", false, false, "", "10", 0, 0, 0},
        {"hue below 0", true, false, "-1", "100", 0, 0, 0},
        {"hue 240", true, false, "0", "240", 0, 0, 0},
        {"hue 0-239", true, false, "239", "0", 1, 0, 239},
        {"band held within 0-240", true, true, "300", "-5", 1, 0, 240},
        {"band not a number", true, true, "x", "5", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that each refusal is counted alone.
        kv::MessageRecorder messages;
        kv::FilterDialogModel m = Opened(true);
        ASSERT_TRUE(m.selectAnalysis(c.byHue));
        if (c.band) {
            m.selectLuminosityBand(true);
            EXPECT_EQ(m.LuminosityLow, "120");
            m.LuminosityLow = c.a, m.LuminosityHigh = c.b;
        } else {
            m.selectCondition(kv::FilterBetween);
            EXPECT_EQ(m.Lower, c.byHue ? "47" : "1234");
            m.Lower = c.a, m.Upper = c.b;
        }
        ASSERT_EQ(m.ok(), c.ok);
        if (c.ok == 0) {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].second, "Data range error");
            // A refused OK leaves no Result to check.
            continue;
        }
        EXPECT_TRUE(messages.messages.empty());
        if (c.band) {
            EXPECT_TRUE(m.Result.LuminosityFilterOn);
            EXPECT_TRUE(m.Result.FilterByHue);
            EXPECT_EQ(m.Result.LuminosityLow, c.lower);
            EXPECT_EQ(m.Result.LuminosityHigh, c.upper);
        } else {
            EXPECT_EQ(m.Result.FilterState, kv::FilterBetween);
            EXPECT_EQ(m.Result.FilterLower, c.lower);
            EXPECT_EQ(m.Result.FilterUpper, c.upper);
        }
    }
}

TEST(FilterDialogModel, WithoutAValueOnlyTheHueCanBeChosen) {
    kv::G().reset();
    kv::FilterDialogModel m = Opened(false);
    EXPECT_EQ(m.DefinitionCaption, "Interpreted = N/A");
    EXPECT_EQ(m.PickedValueText, "Interpreted = N/A");
    EXPECT_TRUE(m.AnalyseByHue);
    // Without a value the switch to value analysis is refused, and the hue stays chosen.
    EXPECT_FALSE(m.selectAnalysis(false));
    EXPECT_TRUE(m.AnalyseByHue);
    m.selectCondition(kv::FilterAbove);
    ASSERT_EQ(m.ok(), 1);
    // The sample comes from the hue argument given to open, "47".
    EXPECT_EQ(m.Sample, "47");
    EXPECT_EQ(m.Result.FilterSample, 47);

    kv::FilterDialogModel v = Opened(true);
    EXPECT_EQ(v.DefinitionCaption, "Interpreted Elevation (m)");
    // Flag 1 gives the Chinese captions. Resetting it to 0 restores English for the models opened
    // after this one.
    kv::G().LanguageFlag = 1;
    kv::FilterDialogModel zh = Opened(false);
    EXPECT_EQ(zh.DefinitionCaption, QString::fromUtf8("解释 = 空"));
    kv::G().LanguageFlag = 0;
}

} // namespace
