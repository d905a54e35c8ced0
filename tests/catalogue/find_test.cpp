// The Find dialog and the area-name options dialog on a small SQLite library read through the
// ODBC driver manager and the SQLite3 driver: the searches of each kind, the opening rules, the
// category filter shared with the map window, OK and Cancel, the scripted dialog runner.
#include "catalogue/AreaNameOptionsDialog.h"
#include "catalogue/AreaSearch.h"
#include "catalogue/FindDialog.h"
#include "db/OdbcSandbox.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace {

using kvtest::OdbcSandbox;

// Two maps, "Net1" and "Net10", share one Location table and one NetDev table.
std::string fixtureSql(const std::string& extra = {}) {
    std::ostringstream s;
    s << "CREATE TABLE Location (AreaName VARCHAR(69), KeyWord VARCHAR(84), NameInfo VARCHAR(69),"
         " TypeCode VARCHAR(4), PosX INTEGER, PosY INTEGER);"
         "CREATE TABLE NetDev (KeyWord VARCHAR(84), Name VARCHAR(60), SymbolName VARCHAR(84));"
         "BEGIN;";
    const char* rows[][3] = {
        {"Kestrel Peak", "Net1L1R2C3", "Peak"}, {"Kite Hill", "Net1L0R1C1", "Peak"},
        {"kingsford", "Net1L0R1C2", "Town"},    {"Bay", "Net1L0R1C1", "Roadside"},
        {"50%", "Net1L0R1C1", "Town"},          {"500", "Net1L0R1C1", "Town"},
        {"A_B", "Net1L0R1C1", "Town"},          {"AxB", "Net1L0R1C1", "Town"},
        {"O'Hara", "Net1L0R1C1", "Town"},       {"青湖", "Net1L1R5C5", "Lake"},
        {"Koala Ten", "Net10L0R1C1", "Peak"},   {"Kestrel Far", "OtherL0R1C1", "Glacier"},
        {"Lane End", "Net1L0R1C1", "Road"},
    };
    for (auto& r : rows) {
        std::string name = r[0];
        for (size_t i = name.find('\''); i != std::string::npos; i = name.find('\'', i + 2))
            name.insert(i, "'");
        s << "INSERT INTO Location VALUES ('" << name << "', '" << r[1] << "', '" << r[2]
          << "', '1', 5, 5);";
    }
    s << "INSERT INTO NetDev VALUES ('Net1L0R2C2', 'Valve B', 'Box');"
         "INSERT INTO NetDev VALUES ('Net1L0R2C3', 'pump A', 'Box');"
         "INSERT INTO NetDev VALUES ('Net1L1R1C1', 'Kiosk', 'Box');"
         "INSERT INTO NetDev VALUES ('Net10L0R1C1', 'Koala Pump', 'Box');"
      << extra << "COMMIT;";
    return s.str();
}

class FindTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        kv::G().reset();
        sandbox = std::make_unique<OdbcSandbox>();
    }
    void TearDown() override {
        kv::DisconnectHandles(connection);
        kv::G().reset();
    }
    // Writes the library and connects; the context is that of a map window on map "Net1".
    void library(const std::string& extra = {}) {
        const QString file = sandbox->file("lib.sqlite");
        kvtest::Sqlite(file, fixtureSql(extra));
        sandbox->addDataSource("TFindLib", file);
        ASSERT_EQ(kv::ConnectHandles(connection, "TFindLib", kv::OdbcCredentials{}), 0);
        ctx.areas = {&connection, "Location", &cache, "Net1"};
        ctx.objectConnection = &connection;
        ctx.objectTable = "NetDev";
        ctx.objectKeyColumn = "KeyWord";
        ctx.catalogueKey = "Net1";
        ctx.areaFilter = &drawnCategory;
    }
    std::unique_ptr<OdbcSandbox> sandbox;
    kv::OdbcHandles connection;
    kv::NameInfoCache cache;
    QString drawnCategory = "All";
    kv::FindContext ctx;
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
};

TEST_F(FindTest, AreaSearchListsOnlyThisMapsNamesAsWritten) {
    library();
    struct Case {
        const char* text;
        const char* category;
        QStringList expected;
    };
    const Case cases[] = {
        // Letter case ignored; Net10 and other maps' names are not listed.
        {"K", "All", {"Kestrel Peak", "kingsford", "Kite Hill"}},
        {"k", "All", {"Kestrel Peak", "kingsford", "Kite Hill"}},
        {"50%", "All", {"50%"}},
        {"5", "All", {"50%", "500"}},
        {"A_B", "All", {"A_B"}},
        {"O'Hara", "All", {"O'Hara"}},
        {"青", "All", {"青湖"}},
        {"K", "Peak", {"Kestrel Peak", "Kite Hill"}},
        // The category is compared whole, as the map draws it: "Road" is not "Roadside".
        {"B", "Road", {}},
        {"B", "Roadside", {"Bay"}},
        {"Z", "All", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        drawnCategory = c.category;
        kv::FindModel m(ctx);
        m.open();
        m.typeText(QString::fromUtf8(c.text));
        m.searchNow();
        EXPECT_EQ(m.Results, c.expected);
        EXPECT_EQ(m.Count, c.expected.size());
        EXPECT_EQ(m.ResultSelection, c.expected.isEmpty() ? -1 : 0);
        EXPECT_EQ(m.CountText, QString("   %1 record(s) found").arg(c.expected.size()));
        EXPECT_EQ(drawnCategory, c.category); // searching never changes the drawn category
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FindTest, OpeningRulesAndCategoryList) {
    library();
    kv::FindModel m(ctx);
    m.open();
    EXPECT_EQ(m.Kind, kv::FindKind::Area);
    EXPECT_TRUE(m.CategoryVisible);
    ASSERT_EQ(m.Letters.size(), 36);
    EXPECT_EQ(m.Letters.front(), "A");
    EXPECT_EQ(m.Letters.back(), "9");
    EXPECT_EQ(m.searchText(), "A");
    EXPECT_EQ(m.Results, (QStringList{"A_B", "AxB"}));
    // The map's own categories in first-come order ("Glacier" is another map's), then "All",
    // selected for "All".
    EXPECT_EQ(m.Categories, (QStringList{"Peak", "Town", "Roadside", "Lake", "Road", "All"}));
    EXPECT_EQ(m.CategorySelection, 5);

    // Objects first in a photograph window, or when the map's catalogue row asks for them; the
    // category list is hidden then.
    for (int variant : {0, 1}) {
        kv::FindContext c = ctx;
        (variant ? c.photograph : c.objectSearch) = true;
        kv::FindModel o(c);
        o.open();
        EXPECT_EQ(o.Kind, kv::FindKind::Object);
        EXPECT_FALSE(o.CategoryVisible);
    }
    EXPECT_EQ(cache.Reads, 1); // read once per window
}

TEST_F(FindTest, ChoosingACategoryChangesWhatTheMapDraws) {
    library();
    drawnCategory = "Town";
    kv::FindModel m(ctx);
    m.open();
    EXPECT_EQ(m.Categories[m.CategorySelection], "Town");
    EXPECT_EQ(m.Results, (QStringList{"A_B", "AxB"}));
    m.chooseCategory(0); // "Peak"
    EXPECT_EQ(drawnCategory, "Peak");
    EXPECT_TRUE(m.Results.isEmpty()); // no peak begins with "A"
    m.chooseLetter(10);               // "K"
    EXPECT_EQ(m.Results, (QStringList{"Kestrel Peak", "Kite Hill"}));
    m.chooseCategory(int(m.Categories.size()) - 1); // "All"
    EXPECT_EQ(drawnCategory, "All");
    EXPECT_EQ(m.Count, 3);
}

TEST_F(FindTest, ObjectsListEveryNameOfThisMapAndSelectByText) {
    library();
    kv::FindModel m(ctx);
    m.open();
    m.chooseKind(kv::FindKind::Object);
    EXPECT_FALSE(m.CategoryVisible);
    EXPECT_EQ(m.Results, (QStringList{"Kiosk", "pump A", "Valve B"}));
    EXPECT_EQ(m.ResultSelection, -1); // nothing begins with "A"
    m.chooseLetter(int(m.Letters.indexOf("P")));
    EXPECT_EQ(m.ResultSelection, 1); // "pump A": letter case ignored
    m.typeText("val");
    EXPECT_EQ(m.ResultSelection, 1); // typing alone does not search
    m.searchNow();
    EXPECT_EQ(m.ResultSelection, 2);
    ASSERT_EQ(m.ok(), 1);
    EXPECT_EQ(m.Choice.name, "Valve B");
    EXPECT_EQ(m.Choice.kind, u'S');
}

TEST_F(FindTest, NotesListOnlyOpenNotesNames) {
    library();
    kv::FindModel m(ctx);
    m.open();
    m.chooseKind(kv::FindKind::Note);
    EXPECT_TRUE(m.Results.isEmpty());
    EXPECT_EQ(m.CountText, "   0 record(s) found");
    EXPECT_EQ(m.ok(), 0); // nothing chosen ends like Cancel
    EXPECT_EQ(m.Outcome, 0);

    ctx.notesOpen = true;
    ctx.noteNames = {"Camp", "", "NULL", "Bridge"};
    kv::FindModel n(ctx);
    n.open();
    n.chooseKind(kv::FindKind::Note);
    EXPECT_EQ(n.Results, (QStringList{"Bridge", "Camp"}));
    n.selectResult(0);
    ASSERT_EQ(n.ok(), 1);
    EXPECT_EQ(n.Choice.kind, u'N');
}

TEST_F(FindTest, EmptyAndLongTexts) {
    library();
    kv::FindModel m(ctx);
    m.open();
    const int searches = m.Searches;
    m.typeText("");
    m.searchNow();
    EXPECT_EQ(m.Searches, searches); // nothing to look for: the list stays
    EXPECT_EQ(m.Results, (QStringList{"A_B", "AxB"}));
    m.typeText(QString(60, u'K'));
    EXPECT_EQ(m.searchText().size(), kv::kFindTextChars);
    m.searchNow();
    EXPECT_TRUE(m.Results.isEmpty());
    EXPECT_EQ(m.ok(), 0);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FindTest, FailedSearchShowsNotFoundAndKeepsTheDialogOpen) {
    library();
    ctx.areas.table = "NoSuchTable";
    kv::FindModel m(ctx);
    m.open(); // the categories cannot be read either
    EXPECT_EQ(m.Categories, QStringList{"All"});
    EXPECT_TRUE(messages.has("Message", "The target was not found"));
    EXPECT_EQ(m.Outcome, -1);
    EXPECT_TRUE(m.Results.isEmpty());
    EXPECT_EQ(m.Count, 0);
    EXPECT_FALSE(cache.Loaded); // tried again next time
}

TEST_F(FindTest, CategoriesStopAtFiveHundredAndAreCutBetweenCharacters) {
    std::ostringstream extra;
    for (int i = 0; i < 520; ++i)
        extra << "INSERT INTO Location VALUES ('N" << i << "', 'Net1L0R1C1', 'C" << i
              << "', '1', 1, 1);";
    std::string longName;
    for (int i = 0; i < 70; ++i)
        longName += "湖";
    extra << "DELETE FROM Location WHERE NameInfo = 'Peak';"
          << "UPDATE Location SET NameInfo = '" << longName << "' WHERE NameInfo = 'Town';";
    library(extra.str());
    kv::AreaSource source{&connection, "Location", &cache, "Net1"};
    ASSERT_EQ(kv::LoadNameInfo(source), 0);
    ASSERT_EQ(cache.Values.size(), kv::kNameInfoCapacity);
    EXPECT_EQ(cache.Values[0], QString(69, QChar(0x6E56)));
    EXPECT_EQ(kv::LoadNameInfo(source), 0);
    EXPECT_EQ(cache.Reads, 1);
}

TEST_F(FindTest, RunThroughTheScriptedDialogs) {
    library();
    kv::FindChoice choice;
    // An answer that picks "K" and the second name, then OK.
    dialogs.answers.insert({kv::kFindTemplate, {true, [](void* p) {
                                                    auto* m = static_cast<kv::FindModel*>(p);
                                                    m->chooseLetter(10);
                                                    m->selectResult(1);
                                                }}});
    ASSERT_EQ(kv::RunFindDialog(ctx, choice), 1);
    EXPECT_EQ(choice.name, "kingsford");
    EXPECT_EQ(choice.kind, u'G');
    // Accepted with nothing selected, and cancelled: both end with 0 and no choice.
    dialogs.answers.insert(
        {kv::kFindTemplate,
         {true, [](void* p) { static_cast<kv::FindModel*>(p)->selectResult(-1); }}});
    kv::FindChoice none;
    EXPECT_EQ(kv::RunFindDialog(ctx, none), 0);
    EXPECT_EQ(kv::RunFindDialog(ctx, none), 0);
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_EQ(dialogs.shown, (std::vector<int>{115, 115, 115}));
}

TEST_F(FindTest, WidgetShowsTheModelInChinese) {
    library();
    kv::G().LanguageFlag = 1;
    kv::FindModel m(ctx);
    m.open();
    kv::FindDialog d(m);
    EXPECT_EQ(d.windowTitle(), "查找");
    auto* list = static_cast<QListWidget*>(d.control(kv::kFindResults));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(static_cast<QLineEdit*>(d.control(kv::kFindCount))->text(), "找 到 2 数 据 库 记 录");
    auto* categories = static_cast<QComboBox*>(d.control(kv::kFindCategory));
    EXPECT_EQ(categories->itemText(categories->count() - 1), "All 全部");
    EXPECT_EQ(categories->currentIndex(), categories->count() - 1);
    // Choosing "K" in the letter combo searches at once.
    auto* letters = static_cast<QComboBox*>(d.control(kv::kFindLetters));
    letters->setCurrentIndex(10);
    emit letters->activated(10);
    EXPECT_EQ(list->count(), 3);
    d.reject();
    EXPECT_EQ(m.Outcome, 0);
}

// ---- area-name options ----------------------------------------------------------------------

TEST_F(FindTest, AreaNameOptionsOpenResetAndStoreOnOk) {
    library();
    kv::AreaSource source{&connection, "Location", &cache, "Net1"};
    kv::AreaNameChoice stored;
    stored.Style = kv::kAreaStyleIconAndName;
    stored.Category = "Town";
    stored.Letters = "XY";

    kv::AreaNameOptionsModel m;
    m.open(source, stored.Category);
    EXPECT_EQ(m.Style, kv::kAreaStyleIconOnly); // always opens reset
    EXPECT_TRUE(m.Letters.isEmpty());
    EXPECT_EQ(m.Categories[m.CategorySelection], "Town");
    EXPECT_EQ(m.Categories.back(), "All");

    struct Case {
        int style;
        int category; // -1 none, 99 the last entry ("All")
        const char* letters;
        const char* storedCategory;
        const char* storedLetters;
    };
    const Case cases[] = {
        {kv::kAreaStyleIconAndName, 0, "BK  ", "Peak", "BK"},
        {kv::kAreaStyleIconOnly, 99, "ABCDEFGHIJ", "All", "ABCDEFGHI"},
        {kv::kAreaStyleIconOnly, -1, "", "All", ""},
    };
    for (const Case& c : cases) {
        kv::AreaNameChoice out = stored;
        m.Style = c.style;
        m.CategorySelection = c.category == 99 ? int(m.Categories.size()) - 1 : c.category;
        m.Letters = c.letters;
        m.ok(out);
        EXPECT_EQ(out.Style, c.style);
        EXPECT_EQ(out.Category, c.storedCategory);
        EXPECT_EQ(out.Letters, c.storedLetters);
    }

    // Through the runner: Cancel changes nothing; OK in Chinese stores "All 全部" as "All".
    kv::AreaNameChoice kept = stored;
    EXPECT_EQ(kv::RunAreaNameOptionsDialog(source, kept), 0);
    EXPECT_EQ(kept.Letters, "XY");
    kv::G().LanguageFlag = 1;
    dialogs.answers.insert(
        {kv::kAreaNameOptionsTemplate, {true, [](void* p) {
                                            auto* o = static_cast<kv::AreaNameOptionsModel*>(p);
                                            EXPECT_EQ(o->Categories.back(), "All 全部");
                                            o->CategorySelection = int(o->Categories.size()) - 1;
                                            o->Letters = "bk";
                                        }}});
    EXPECT_EQ(kv::RunAreaNameOptionsDialog(source, kept), 1);
    EXPECT_EQ(kept.Category, "All");
    EXPECT_EQ(kept.Letters, "bk");
    EXPECT_EQ(kept.Style, kv::kAreaStyleIconOnly);
    EXPECT_EQ(cache.Reads, 1);

    kv::AreaNameOptionsModel w;
    w.open(source, "All");
    kv::AreaNameOptionsDialog d(w);
    EXPECT_EQ(d.windowTitle(), "选择显示地名方式");
    EXPECT_EQ(static_cast<QLineEdit*>(d.control(kv::kAreaLettersEdit))->maxLength(),
              kv::kAreaLetterChars);
}

} // namespace

// The starts-with condition carries the text as a bound pattern: its own LIKE wildcards and the
// escape character are escaped, a backslash or an apostrophe is an ordinary character, and the
// statement's text holds no value at all.
TEST(AreaSearchPattern, TheTextIsABoundPatternOfItsOwnCharacters) {
    struct Case {
        const char* text;
        const char* pattern;
    };
    const Case cases[] = {
        {"Kestrel", "Kestrel%"}, {"50%_off", "50!%!_off%"}, {"Wow!", "Wow!!%"},
        {"Trail\\", "Trail\\%"}, {"O'Brien", "O'Brien%"},   {"", "%"},
        {"青湖", "青湖%"},
    };
    for (const Case& c : cases) {
        const kv::BoundSql s =
            kv::SqlStartsWith(QStringLiteral("AreaName"), QString::fromUtf8(c.text));
        EXPECT_EQ(s.sql, "AreaName LIKE ? ESCAPE '!'") << c.text;
        EXPECT_EQ(s.values, QStringList{QString::fromUtf8(c.pattern)}) << c.text;
    }
    const kv::BoundSql own = kv::OwnRows(QStringLiteral("KeyWord"), QStringLiteral("Net_1"));
    EXPECT_EQ(own.values, QStringList{QStringLiteral("Net!_1L%")});
}
