// The catalogue's list rules on plain lists: which categories are listed, in which order, and
// how the letter jump and the selections move.
#include "catalogue/Catalogue.h"
#include "catalogue/OpenMapDialog.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using kv::CategoryRow;
using kv::CategoryRowList;

// One catalogue case: names in catalogue order and Category rows as {main, sub, key}. It gives the
// main list expected from them and the sub list expected for one chosen main category.
struct RuleCase {
    const char* what;
    QStringList names;    // catalogue order
    CategoryRowList rows; // Category rows in table order
    QStringList main;     // expected main list
    QString selected;     // main category whose sub list is checked
    QStringList sub;      // expected sub list of `selected`
};

// Lets gtest name a failing parameter by its description instead of dumping its bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.what;
}

class CategoryRules : public ::testing::TestWithParam<RuleCase> {};

// The sub list is computed for `selected` directly, so it can be checked even when that category
// is absent from the main list, as in the second case.
TEST_P(CategoryRules, BuildsTheMainAndSubLists) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(kv::MainCategories(c.names, c.rows), c.main) << c.what;
    EXPECT_EQ(kv::SubCategories(c.names, c.rows, c.selected), c.sub) << c.what;
}

// A row counts only when its key exactly equals a catalogue name. A category is dropped when it is
// a case-insensitive prefix of one already listed. In the second case "Roads and rivers" comes
// first through M1, so "Roads" is dropped. In the third, "Roads" comes first and the longer name
// is not its prefix, so both stay. In the keys case, "roads" is dropped from the main list, yet
// its sub list still finds "Lane" because main names compare exactly there.
const RuleCase kRuleCases[] = {
    {"a main category whose keys match no name is not listed",
     {"M1", "M2"},
     {{"Roads", "City", "M1"}, {"Rivers", "Delta", "Nobody"}, {"Hills", "North", "M2"}},
     {"Hills", "Roads"},
     "Roads",
     {"City"}},
    {"the longer category reached first keeps the shorter one out",
     {"M1", "M2"},
     {{"Roads and rivers", "A", "M1"}, {"Roads", "B", "M2"}},
     {"Roads and rivers"},
     "Roads",
     {"B"}},
    {"the shorter category reached first lets the longer one in",
     {"M2", "M1"},
     {{"Roads and rivers", "A", "M1"}, {"Roads", "B", "M2"}},
     {"Roads", "Roads and rivers"},
     "Roads and rivers",
     {"A"}},
    {"the prefix rule ignores letter case",
     {"M1", "M2"},
     {{"ROADS of the north", "A", "M1"}, {"roads", "B", "M2"}},
     {"ROADS of the north"},
     "ROADS of the north",
     {"A"}},
    {"the prefix rule holds for sub categories",
     {"M1", "M2", "M3"},
     {{"Maps", "Street plans", "M1"}, {"Maps", "street", "M2"}, {"Maps", "Area", "M3"}},
     {"Maps"},
     "Maps",
     {"Area", "Street plans"}},
    {"a name filed under several rows counts its first row only",
     {"M1"},
     {{"Roads", "City", "M1"}, {"Hills", "North", "M1"}, {"Roads", "Town", "M1"}},
     {"Roads"},
     "Hills",
     {"North"}},
    {"per main category a name contributes its first matching sub category",
     {"M1", "M2"},
     {{"Roads", "City", "M1"}, {"Roads", "Town", "M1"}, {"Roads", "Village", "M2"}},
     {"Roads"},
     "Roads",
     {"City", "Village"}},
    {"keys and main categories compare exactly",
     {"M1", "m2"},
     {{"Roads", "City", "m1"}, {"Roads", "Town", "M1"}, {"roads", "Lane", "m2"}},
     {"Roads"},
     "roads",
     {"Lane"}},
    {"the lists are sorted without regard to case",
     {"M1", "M2", "M3", "M4"},
     {{"delta", "z", "M1"}, {"Charts", "b", "M2"}, {"bays", "A", "M3"}, {"Atlas", "c", "M4"}},
     {"Atlas", "bays", "Charts", "delta"},
     "delta",
     {"z"}},
    {"no catalogue names, no categories", {}, {{"Roads", "City", "M1"}}, {}, "Roads", {}},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, CategoryRules, ::testing::ValuesIn(kRuleCases));

// Main and sub compare exactly. The lowercase "city" row is skipped, K1 wins over K2 as the first
// exact match, and a different-case main or an empty sub gives nullptr.
TEST(CategoryRows, FirstRowWithExactlyThatMainAndSubCategory) {
    const CategoryRowList rows = {
        {"Roads", "city", "K0"}, {"Roads", "City", "K1"}, {"Roads", "City", "K2"}};
    ASSERT_NE(kv::FindCategoryRow(rows, "Roads", "City"), nullptr);
    EXPECT_EQ(kv::FindCategoryRow(rows, "Roads", "City")->Key, "K1");
    EXPECT_EQ(kv::FindCategoryRow(rows, "roads", "City"), nullptr);
    EXPECT_EQ(kv::FindCategoryRow(rows, "Roads", ""), nullptr);
}

// A model whose catalogue is given instead of read.
kv::OpenMapModel ModelWith(QStringList names, CategoryRowList rows) {
    kv::OpenMapModel m;
    // Letters A to Z at indexes 0 to 25, so the tests pick a letter by Letters.indexOf.
    for (char c = 'A'; c <= 'Z'; ++c)
        m.Letters << QString(QLatin1Char(c));
    m.LetterSelection = 0;
    m.NetNames = std::move(names);
    m.Categories = std::move(rows);
    m.fillLists();
    return m;
}

// fillLists sorts the main list without regard to case and selects index 0 in both lists. "Hills"
// therefore opens with its subs, North before South.
TEST(OpenMapModel, SelectsTheFirstItemsAndFollowsTheMainSelection) {
    auto m =
        ModelWith({"M1", "M2", "M3"},
                  {{"Roads", "Town", "M1"}, {"Hills", "South", "M2"}, {"Hills", "North", "M3"}});
    EXPECT_EQ(m.MainItems, QStringList({"Hills", "Roads"}));
    EXPECT_EQ(m.MainSelection, 0);
    EXPECT_EQ(m.SubItems, QStringList({"North", "South"}));
    EXPECT_EQ(m.SubSelection, 0);

    m.selectMain(1);
    EXPECT_EQ(m.selectedMain(), "Roads");
    EXPECT_EQ(m.SubItems, QStringList({"Town"}));
    EXPECT_EQ(m.selectedSub(), "Town");

    m.selectMain(-1); // no selection: the sub list stays
    EXPECT_EQ(m.selectedMain(), "");
    EXPECT_EQ(m.SubItems, QStringList({"Town"}));
}

TEST(OpenMapModel, LetterJumpSelectsTheFirstMatchOrNothing) {
    auto m = ModelWith({"M1", "M2", "M3", "M4"}, {{"Roads", "Town", "M1"},
                                                  {"hills", "South", "M2"},
                                                  {"Harbours", "East", "M3"},
                                                  {"atlas", "World", "M4"}});
    // Case-insensitive order puts "atlas" first and "Harbours" before "hills". Jumping to H
    // selects the first entry that starts with either case of that letter.
    ASSERT_EQ(m.MainItems, QStringList({"atlas", "Harbours", "hills", "Roads"}));
    m.jumpToLetter(m.Letters.indexOf("R"));
    m.jumpToLetter(m.Letters.indexOf("A"));
    EXPECT_EQ(m.selectedMain(), "atlas");
    EXPECT_EQ(m.SubItems, QStringList({"World"}));
    m.jumpToLetter(m.Letters.indexOf("H"));
    EXPECT_EQ(m.selectedMain(), "Harbours");
    EXPECT_EQ(m.SubItems, QStringList({"East"}));

    // No main category starts with Q. The main selection becomes -1 while the letter selection
    // still moves, and the sub list is not rebuilt.
    m.jumpToLetter(m.Letters.indexOf("Q"));
    EXPECT_EQ(m.MainSelection, -1);
    EXPECT_EQ(m.LetterSelection, m.Letters.indexOf("Q"));
    EXPECT_EQ(m.SubItems, QStringList({"East"})); // unchanged

    m.jumpToLetter(m.Letters.indexOf("R"));
    EXPECT_EQ(m.selectedMain(), "Roads");
    EXPECT_EQ(m.SubItems, QStringList({"Town"}));
}

TEST(OpenMapModel, OkWithoutASelectionStaysOpen) {
    kv::MessageRecorder messages;
    auto m = ModelWith({"M1"}, {{"Roads", "Town", "M1"}});
    m.jumpToLetter(m.Letters.indexOf("Q"));
    // ok() returns 0 and leaves Outcome at -1, keeping the dialog open, after one message in the
    // current language.
    EXPECT_EQ(m.ok(), 0);
    EXPECT_EQ(m.Outcome, -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "Message");
    EXPECT_EQ(messages.messages[0].second, "Cannot find selected object");

    messages.clear();
    // Here the main category is selected but the sub selection is cleared, which also makes ok()
    // refuse.
    kv::G().LanguageFlag = 1;
    m.jumpToLetter(m.Letters.indexOf("R"));
    m.selectSub(-1);
    EXPECT_EQ(m.ok(), 0);
    // Reset before the ASSERT below, so a failed assertion cannot leave the shared global in
    // Chinese for later tests.
    kv::G().LanguageFlag = 0;
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, QString::fromUtf8("消息"));
    EXPECT_EQ(messages.messages[0].second, QString::fromUtf8("未能找到指定的目标"));
}

TEST(OpenMapModel, CancelEndsWithOutcomeZero) {
    auto m = ModelWith({"M1"}, {{"Roads", "Town", "M1"}});
    m.cancel();
    EXPECT_EQ(m.Outcome, 0);
}

TEST(OpenMapDialogTexts, TitleAndCaptionsInBothLanguages) {
    // SysName is shared global state, so it is saved here and restored at the end. The title puts
    // field 1 before field 0.
    auto saved = kv::G().SysName;
    kv::G().SysName[0] = "Atlas";
    kv::G().SysName[1] = "Korvane";
    EXPECT_EQ(kv::OpenMapTitle(), "Open Korvane-> Atlas");
    EXPECT_EQ(kv::OpenMapCaption(kv::kOpenMapLetterLabel), "Look in ( A to Z )");
    kv::G().LanguageFlag = 1;
    EXPECT_EQ(kv::OpenMapTitle(), QString::fromUtf8("打开 Korvane-> Atlas"));
    EXPECT_EQ(kv::OpenMapCaption(kv::kOpenMapLetterLabel),
              QString::fromUtf8("快速定位 ( A to Z )    "));
    EXPECT_EQ(kv::OpenMapCaption(kv::kOpenMapOk), QString::fromUtf8("确定"));
    kv::G().LanguageFlag = 0;
    kv::G().SysName = saved;
}

} // namespace
