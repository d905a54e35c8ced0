// The line profile's arithmetic as tables: layout and value <-> y for each sign case, pixel column
// -> sample, where the view scrolls, slopes and the real-number form.
#include "analysis/ProfileLayout.h"

#include <gtest/gtest.h>

namespace {

using kv::LayoutProfile;
using kv::ProfileLayout;
using kv::ProfileLayoutInput;

ProfileLayoutInput input(int height, double max, double min, bool custom = false, int upper = 0,
                         int lower = 0) {
    ProfileLayoutInput in;
    in.width = 800;
    in.top = 0;
    in.bottom = height;
    in.dataMax = max;
    in.dataMin = min;
    in.custom = custom;
    in.yUpper = upper;
    in.yLower = lower;
    return in;
}

struct LayoutCase {
    const char* what;
    ProfileLayoutInput in;
    bool valid;
    int signCase;
    int zeroLineY, axisY;
    double upper, lower;
    // Two values and where they land.
    double v1;
    int y1;
    double v2;
    int y2;
};

TEST(ProfileLayout, SignCasesScalesAndValueToY) {
    const LayoutCase cases[] = {
        // Equal values: the lower bound goes 1 down and the curve lies on the top edge.
        {"all equal", input(400, 5, 5), true, 1, 350, 370, 5, 4, 5, 30, 4, 350},
        // All negative: the zero line 50 below the top, the axis at 30.
        {"all negative", input(400, -10, -110), true, -1, 50, 30, -10, -110, -10, 50, -110, 370},
        // Mixed: zero line where 0 falls between the plot's top and bottom.
        {"mixed", input(400, 300, -100), true, 0, 285, 285, 300, -100, 300, 30, -100, 370},
        // A span larger than the height: units per pixel over the height less 4.
        {"tall span", input(400, 2000, 0), true, 1, 350, 370, 2000, 0, 2000, 34, 0, 350},
        // A custom range overrides the data.
        {"custom", input(400, 7, 5, true, 1000, 0), true, 1, 350, 370, 1000, 0, 1000, 34, 0, 350},
        {"custom swapped", input(400, 7, 5, true, 0, 1000), true, 1, 350, 370, 1000, 0, 1000, 34, 0,
         350},
        // Client heights around the limits: the scale's divisor must be positive.
        {"height 60", input(60, 100, 0), false, 1, 10, 30, 100, 0, 0, 0, 0, 0},
        {"height 70", input(70, 100, 0), false, 1, 20, 40, 100, 0, 0, 0, 0, 0},
        {"height 84", input(84, 100, 0), false, 1, 34, 54, 100, 0, 0, 0, 0, 0},
        {"height 85", input(85, 100, 0), true, 1, 35, 55, 100, 0, 100, 34, 0, 35},
        {"height 120", input(120, 100, 0), true, 1, 70, 90, 100, 0, 100, 34, 0, 70},
        {"height 70 negative", input(70, -1, -100), false, -1, 50, 30, -1, -100, 0, 0, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProfileLayout l = LayoutProfile(c.in);
        EXPECT_EQ(l.valid, c.valid);
        EXPECT_EQ(l.signCase, c.signCase);
        EXPECT_EQ(l.zeroLineY, c.zeroLineY);
        EXPECT_EQ(l.axisY, c.axisY);
        EXPECT_EQ(l.upper, c.upper);
        EXPECT_EQ(l.lower, c.lower);
        EXPECT_TRUE(l.pixelsPerUnit == 1.0 || l.unitsPerPixel == 1.0);
        if (!c.valid) continue;
        EXPECT_EQ(l.plotTop, 30);
        EXPECT_EQ(l.plotBottom, c.in.bottom - 30);
        EXPECT_EQ(l.valueToY(c.v1), c.y1);
        EXPECT_EQ(l.valueToY(c.v2), c.y2);
        // y back to the value: within one pixel's worth of units.
        const double unit = l.unitsPerPixel / l.pixelsPerUnit;
        EXPECT_NEAR(l.yToValue(c.y1), c.v1, unit + 1e-9);
        EXPECT_NEAR(l.yToValue(c.y2), c.v2, unit + 1e-9);
    }
}

TEST(ProfileLayout, HorizontalLayoutAndPixelToStep) {
    ProfileLayoutInput in = input(400, 10, 0);
    in.stepWidth = 10;
    const ProfileLayout l = LayoutProfile(in);
    ASSERT_TRUE(l.valid);
    EXPECT_EQ(l.plotLeft, 20); // 800 / 40
    EXPECT_EQ(l.plotRight, 560);
    EXPECT_EQ(l.stepsShown, 54);
    const std::pair<int, int> cases[] = {
        {19, -1}, {20, 0}, {24, 0},   {25, 1}, // the left edge wins only when strictly nearer
        {26, 1},  {30, 1}, {559, 54}, {560, 54}, {571, 55},
    };
    for (auto [x, step] : cases)
        EXPECT_EQ(l.stepAt(x), step) << "x " << x;
    // A narrow window keeps the left edge 10 pixels in; too narrow a plot is no plot.
    in.width = 200;
    EXPECT_EQ(LayoutProfile(in).plotLeft, 10);
    in.width = 19;
    EXPECT_FALSE(LayoutProfile(in).valid);
    // The step width stays within 2 ... 60.
    in.width = 800;
    in.stepWidth = 99;
    EXPECT_EQ(LayoutProfile(in).stepWidth, 60);
}

TEST(ProfileLayout, ScrollFollowsTheCurrentSample) {
    struct Case {
        int current, last, shown, pos;
    } cases[] = {
        {100, 100, 54, 47}, // the last sample: the view ends there
        {80, 100, 54, 51},  // beyond the first screenful: about in the middle
        {30, 100, 54, 0},   // within it: from the start
        {10, 10, 54, 0},    // fewer samples than fit
        {2999, 2999, 270, 2730},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::ScrollToSample(c.current, c.last, c.shown), c.pos) << c.current;
}

TEST(ProfileLayout, SlopeInDegreesOnlyWhereTheValueChanges) {
    EXPECT_NEAR(*kv::SlopeDegrees(100, 110, 1.0, 10.0), 45.0, 1e-9);
    EXPECT_NEAR(*kv::SlopeDegrees(110, 100, 1.0, 10.0), 45.0, 1e-9);
    EXPECT_NEAR(*kv::SlopeDegrees(0, 1, 1.0, 30.0), 1.909152, 1e-6);
    EXPECT_FALSE(kv::SlopeDegrees(5, 5, 1.0, 10.0));
    EXPECT_FALSE(kv::SlopeDegrees(5, 6, 1.0, 0.0));
}

TEST(ProfileLayout, RealNumberForm) {
    const std::pair<double, const char*> cases[] = {
        {2.5, "2.5"},
        {3, "3"},
        {-0.5, "-0.5"},
        {1234.125, "1234.125"},
        {0, "0.000000e+00"},
        {123456, "1.234560e+05"},
        {100000, "1.000000e+05"},
        {0.000001, "1.000000e-06"},
        {99999.5, "99999.5"},
        {-2000, "-2000"},
    };
    for (auto [v, text] : cases)
        EXPECT_EQ(kv::FormatProfileReal(v).toStdString(), text);
}

} // namespace
