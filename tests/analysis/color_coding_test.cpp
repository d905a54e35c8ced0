/*
 * Tests the colour-coding rules against hand-built GeogMapH rows and sets: how LoadColorCodingSet
 * trims, cuts and unpacks fields and memo columns, and which layers carry data. They also trace
 * how breakpoint pairs scale a hue to a percent, how false-colour hues follow from maximum and
 * threshold, and the value text.
 */
#include "analysis/ColorCoding.h"

#include "platform/AppGlobals.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// A GeogMapH row of `n` columns, all empty texts of display size 64 unless set.
GeogMapRow MakeRow(int n) {
    GeogMapRow row;
    // found is set, because LoadColorCodingSet treats a row not found as no coding set.
    row.found = true;
    row.columns.resize(size_t(n));
    for (auto& c : row.columns)
        c.displaySize = 64;
    return row;
}

void SetColumn(GeogMapRow& row, int position, const QString& text, bool memo = false) {
    row.columns[size_t(position - 1)].text = text;
    row.columns[size_t(position - 1)].memo = memo;
}

// Coding field k lives in result column 71 + k.
void SetField(GeogMapRow& row, int field, const QString& text) {
    SetColumn(row, 71 + field, text);
}

TEST(LoadColorCodingSet, FieldsTrimmedAndCut) {
    GeogMapRow row = MakeRow(104);
    SetField(row, DataName, "Elevation   ");
    SetField(row, DataUnit, "m");
    SetField(row, DataLayers, "NYY");
    SetField(row, CodingType, "MASK");
    SetField(row, kByteOrderField, "1");
    SetField(row, DemMarker, "NO_WATER_DEM");
    // Field 30 gets 80 characters; the check below expects it cut to kCodingFieldChars.
    SetField(row, 30, QString(80, u'x')); // longer than a field holds
    ColorCodingSet set;
    ImportColorList list;
    ASSERT_EQ(LoadColorCodingSet(row, false, set, list), 0);
    EXPECT_EQ(set.field(DataName), "Elevation");
    EXPECT_EQ(set.field(30).size(), kCodingFieldChars);
    EXPECT_TRUE(IsMaskMap(set));
    EXPECT_FALSE(IsImportMap(set));
    EXPECT_TRUE(set.noWaterDem);
    EXPECT_TRUE(set.lowByteFirst);
    // MASK is not an import type, so no import colour list is built.
    EXPECT_EQ(list.built, 0);
}

TEST(LoadColorCodingSet, TypeComparisonIsExact) {
    for (const char* type : {"mask", "MASK ", "MASKS", "Impo"}) {
        GeogMapRow row = MakeRow(104);
        SetField(row, DataName, "Depth");
        SetField(row, CodingType, type);
        ColorCodingSet set;
        ImportColorList list;
        LoadColorCodingSet(row, false, set, list);
        // trailing blanks are trimmed at fetch, so "MASK " is MASK
        EXPECT_EQ(IsMaskMap(set), QString(type) == "MASK ") << type;
        // "Impo" differs from "IMPO" in case, so no spelling here makes an import map.
        EXPECT_FALSE(IsImportMap(set)) << type;
    }
}

TEST(LoadColorCodingSet, ImportedListUnpackedWithCapacities) {
    GeogMapRow row = MakeRow(109);
    SetField(row, DataName, "Dye");
    SetField(row, CodingType, "IMPO");
    // Fields 4 to 22 hold the 19 coding parameters; the loop at the end expects CodingParams[k] to
    // be 100 + k.
    for (int k = 0; k < 19; ++k)
        SetField(row, 4 + k, QString::number(100 + k));
    // Hues are read in 3-character groups: "010", " 20", "300" and "abc" give 10, 20, 300 and 0,
    // as expected below.
    SetColumn(row, 105, "010 20300abc", true); // memo: leading zeros, blanks, junk
    SetColumn(row, 106, "240120", true);
    QString groups;
    for (int k = 0; k < 200; ++k)
        groups += QString::asprintf("%3d", k % 240);
    SetColumn(row, 107, groups, true); // 200 groups: cut at 161
    SetColumn(row, 108, "  5  7", true);
    // groupFirst uses 4-character groups: "0000", "   5" and "0012" give 0, 5 and 12.
    SetColumn(row, 109, "0000   50012", true);
    ColorCodingSet set;
    ImportColorList list;
    ASSERT_EQ(LoadColorCodingSet(row, false, set, list), 0);
    EXPECT_EQ(list.built, 1);
    EXPECT_EQ(list.entryHue[0], 10);
    EXPECT_EQ(list.entryHue[1], 20);
    EXPECT_EQ(list.entryHue[2], 300);
    EXPECT_EQ(list.entryHue[3], 0); // "abc"
    EXPECT_EQ(list.entryLuminosity[0], 240);
    EXPECT_EQ(list.entryLuminosity[1], 120);
    // Group 160 is the last kept of the 200, and 160 % 240 is 160.
    EXPECT_EQ(list.groupHue[160], 160);
    EXPECT_EQ(list.groupCount[1], 7);
    EXPECT_EQ(list.groupFirst[0], 0);
    EXPECT_EQ(list.groupFirst[1], 5);
    EXPECT_EQ(list.groupFirst[2], 12);
    for (int k = 0; k < 19; ++k)
        EXPECT_EQ(set.CodingParams[size_t(k)], 100 + k);
}

TEST(LoadColorCodingSet, RowShapesAndFailures) {
    ColorCodingSet set;
    ImportColorList list;
    GeogMapRow none;
    none.found = false;
    // A row not found is no error: 0 and no coding set.
    EXPECT_EQ(LoadColorCodingSet(none, false, set, list), 0);
    EXPECT_FALSE(set.hasCoding());

    GeogMapRow failed;
    failed.fetchFailed = true;
    EXPECT_EQ(LoadColorCodingSet(failed, false, set, list), -1);

    GeogMapRow row = MakeRow(104);
    SetField(row, DataName, "Elevation");
    // A row that would load in a map view gives -1 when the photograph-view flag is set.
    EXPECT_EQ(LoadColorCodingSet(row, true, set, list), -1); // photograph view
    EXPECT_FALSE(set.hasCoding());

    GeogMapRow shortRow = MakeRow(71); // not more than 71 columns: no coding fields
    SetColumn(shortRow, 71, "Elevation");
    EXPECT_EQ(LoadColorCodingSet(shortRow, false, set, list), 0);
    EXPECT_FALSE(set.hasCoding());
}

TEST(LayerCarriesData, Table) {
    struct Case {
        const char* name;
        const char* layers;
        int layer;
        bool carries;
    };
    // A digit in the layer field names the one layer with data; otherwise each Y marks a layer by
    // position, an empty name carries nothing, and a lowercase y does not count.
    const Case cases[] = {
        {"Elevation", "2", 2, true},    {"Elevation", "2", 1, false},
        {"Elevation", "2", 0, false},   {"Elevation", "NYY", 0, false},
        {"Elevation", "NYY", 1, true},  {"Elevation", "NYY", 2, true},
        {"Elevation", "NYY", 3, false}, {"Elevation", "N", 0, false},
        {"Elevation", "Y", 0, true},    {"", "NYY", 1, false},
        {"Elevation", "", 0, false},    {"Elevation", "yY", 0, false},
    };
    for (const Case& c : cases) {
        ColorCodingSet set;
        set.fields[DataName] = c.name;
        set.fields[DataLayers] = c.layers;
        EXPECT_EQ(LayerCarriesData(set, c.layer), c.carries)
            << c.name << " " << c.layers << " " << c.layer;
    }
    ColorCodingSet set;
    set.fields[DataName] = "Elevation";
    set.fields[DataLayers] = "NYY";
    // The flags always have five places: "NYY" fills the first three, and "4" sets only the fifth.
    EXPECT_EQ(PixelDataFlags(set), "NYYNN");
    set.fields[DataLayers] = "4";
    EXPECT_EQ(PixelDataFlags(set), "NNNNY");
}

// Stores the count in the CodingType field and number, then each hue and value pair at numbers 4 +
// 2i and 5 + 2i.
ColorCodingSet Breakpoints(std::initializer_list<std::pair<int, int>> points) {
    ColorCodingSet set;
    set.fields[CodingType] = QString::number(points.size());
    set.numbers[CodingType] = static_cast<long long>(points.size());
    int i = 0;
    for (auto [hue, value] : points) {
        set.numbers[size_t(4 + 2 * i)] = hue;
        set.numbers[size_t(5 + 2 * i)] = value;
        ++i;
    }
    return set;
}

TEST(BreakpointPercent, Table) {
    // 120 is both the end of segment 0 and the start of the flat segment 1.
    const ColorCodingSet set = Breakpoints({{200, 100}, {120, 50}, {120, 10}, {40, 0}});
    struct Case {
        int hue;
        long long percent;
        bool holds;
    };
    const Case cases[] = {
        {200, 100, true}, {150, 69, true}, // (200-150)*(50-100)/80 = -31 (truncated) + 100
        {120, 50, true},                   // on a breakpoint: the earlier segment
        {119, 10, true},  {40, 0, true},   {230, 0, false}, {39, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BreakpointPercent(set, c.hue), c.percent) << c.hue;
        EXPECT_EQ(BreakpointHolds(set, c.hue), c.holds) << c.hue;
    }
    const ColorCodingSet flat = Breakpoints({{100, 10}, {100, 5}, {20, 0}});
    // Two breakpoints with the same hue give kEqualHues instead of a percent.
    EXPECT_EQ(BreakpointPercent(flat, 100), kEqualHues);
    // Ends sharing one value give no scale rather than a division by zero.
    const ColorCodingSet same = Breakpoints({{200, 7}, {100, 3}, {20, 7}});
    EXPECT_EQ(BreakpointPercent(same, 20), 0);
    // A single breakpoint forms no segment, so the percent is 0.
    EXPECT_EQ(BreakpointPercent(Breakpoints({{200, 7}}), 200), 0);
}

TEST(FalseColorHue, Table) {
    struct Case {
        long long maximum, threshold, value;
        int hue;
    };
    // From these cases: hue 0 at or above the maximum, 124 at zero, 160 at or below a negative
    // threshold.
    const Case cases[] = {
        {1000, -200, 0, 124},
        {1000, -200, -100, 142},
        {1000, -200, -200, 160},
        {1000, -200, -400, 160},
        {1000, -200, 500, 40},
        {1000, -200, 1000, 0},
        {1000, -200, 2000, 0},
        {1000, 100, 2000, 0},
        {1000, 100, 50, 76},
        {1000, 100, -5, 124},
        {1000, 0, 0, 124},
        {1000, 0, 999, 0},
        // zero divisors: no crash, ends of the scale
        {100, 100, 100, 0},
        {0, 0, 0, 124},
        {0, 0, 5, 0},
        {0, 0, -5, 160},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FalseColorHue(c.maximum, c.threshold, c.value), c.hue)
            << c.maximum << " " << c.threshold << " " << c.value;
}

TEST(ValueText, NameValueUnit) {
    ColorCodingSet set;
    set.fields[DataName] = "Elevation";
    set.fields[DataUnit] = "m";
    EXPECT_EQ(ValueText(set, -42), "Elevation=-42 (m)");
    // LanguageFlag lives in the shared G() globals, so the test sets it back to 0 for the tests
    // that follow.
    G().LanguageFlag = 1;
    EXPECT_EQ(OutOfCodingText(), QString::fromUtf8("像素色彩超出解释定义"));
    G().LanguageFlag = 0;
    EXPECT_EQ(OutOfCodingText(), "Out of color coding set");
}

} // namespace
} // namespace kv
