// The definition a map window is made from, as StoredMapDefinition builds it from the selected
// catalogue row and the library table: which library each of the window's connections reads.
#include "catalogue/MapDefinition.h"
#include "db/Libraries.h"
#include "platform/AppGlobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Resets the globals that StoredMapDefinition reads (G, the selected catalogue row and the whole
// library table) before and after each test, so no test sees another's OpenMode, stored fields or
// registered entries.
class MapDefinitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        kv::G().reset();
        kv::SelectedMap() = kv::SelectedMapEntry{};
        clearLibraries();
    }
    void TearDown() override {
        clearLibraries();
        kv::SelectedMap() = kv::SelectedMapEntry{};
        kv::G().reset();
    }
    // Every entry goes back to a default LibraryEntry, so StoredMapDefinition sees only what a
    // test registers afterwards.
    static void clearLibraries() {
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
    }
    // Entry `i` registered as "L<i>" (the service, when given, makes it a server library).
    static void registered(std::vector<int> entries, const QString& service = {}) {
        for (int i : entries) {
            auto& e = kv::Libraries()[size_t(i)];
            e.DataSourceName = QStringLiteral("L%1").arg(i);
            e.DriverText = "SQLite3";
            e.Registered = 1;
            // An empty service is the default, so calling this again for one entry with a service
            // overwrites only that entry's name, driver and service.
            e.Service = service;
        }
    }
    // Reduces the extra libraries to their data source names so they compare directly with the
    // expected vectors of the case table.
    static std::vector<QString> names(const std::vector<kv::MapLibrary>& libraries) {
        std::vector<QString> out;
        for (const auto& l : libraries)
            out.push_back(l.dataSource);
        return out;
    }
};

} // namespace

TEST_F(MapDefinitionTest, TheCatalogueRowGivesNameKeyHeaderAndOptions) {
    auto& row = kv::SelectedMap();
    const char* fields[] = {"Town1", "T1", "KVMapLib", "SQLite3"};
    for (int c = 0; c < 4; ++c)
        row.store(c, fields[c]);
    // Positions 7 to 10 hold the four Y/N flags; below, setting 7 and 9 to N turns off
    // objectSearch and gridLines, so those two follow positions 7 and 9.
    const char* options[] = {"Y", "N", "Y", "N"};
    for (int k = 0; k < 4; ++k)
        row.store(7 + k, options[k]);
    const kv::MapDefinition s = kv::StoredMapDefinition();
    EXPECT_EQ(s.kind, kv::MapWindowKind::Map);
    EXPECT_EQ(s.name, "Town1");
    EXPECT_EQ(s.keyPrefix, "T1");
    EXPECT_EQ(s.header.dataSource, "KVMapLib");
    EXPECT_EQ(s.header.driver, "SQLite3");
    EXPECT_TRUE(s.options.objectSearch());
    EXPECT_TRUE(s.options.gridLines());

    row.store(7, "N");
    row.store(9, "N");
    const kv::MapDefinition plain = kv::StoredMapDefinition();
    EXPECT_FALSE(plain.options.objectSearch());
    EXPECT_FALSE(plain.options.gridLines());
}

// Which entry of the library table each connection of the window reads, for the library sets a
// library folder can make.
TEST_F(MapDefinitionTest, EachConnectionReadsTheLibraryOfItsRole) {
    struct Case {
        const char* what;
        std::vector<int> registeredEntries;
        int openMode;
        QString maps, diagrams, lines;
        std::vector<QString> moreMaps, moreLines;
    };
    // Entry 0 gives the symbols in every case. In the cases shown, without entry 1, entry 8
    // becomes the maps and 9 and 10 the extra maps; entry 7 gives the lines unless 18 is
    // registered, and then 18 gives them and 19 is an extra line library; with OpenMode 1, entries
    // 3 and 4 take the place of 1 and 2, and no lines or extras are read even when registered.
    const Case cases[] = {
        {"one map library, no extension", {0, 1, 2, 3, 4}, 0, "L1", "L2", "", {}, {}},
        {"one map library and the extension", {0, 1, 2, 7}, 0, "L1", "L2", "L7", {}, {}},
        {"three numbered map libraries", {0, 2, 8, 9, 10}, 0, "L8", "L2", "", {"L9", "L10"}, {}},
        {"numbered extensions take the place of the plain one",
         {0, 1, 2, 7, 18, 19},
         0,
         "L1",
         "L2",
         "L18",
         {},
         {"L19"}},
        {"a photograph reads the photo and object-diagram libraries",
         {0, 1, 2, 3, 4, 7, 8, 9, 18, 19},
         1,
         "L3",
         "L4",
         "",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, because each case lists its whole set of registered entries and the
        // previous case's entries must not remain.
        clearLibraries();
        registered(c.registeredEntries);
        kv::G().OpenMode = c.openMode;
        const kv::MapDefinition s = kv::StoredMapDefinition();
        EXPECT_EQ(s.kind, c.openMode == 1 ? kv::MapWindowKind::Photograph : kv::MapWindowKind::Map);
        EXPECT_EQ(s.symbols.dataSource, "L0");
        EXPECT_EQ(s.maps.dataSource, c.maps);
        EXPECT_EQ(s.diagrams.dataSource, c.diagrams);
        // lines is optional; its absence is compared as an empty name, matching the cases that
        // expect no line library.
        EXPECT_EQ(s.lines ? s.lines->dataSource : QString(), c.lines);
        EXPECT_EQ(names(s.moreMaps), c.moreMaps);
        EXPECT_EQ(names(s.moreLines), c.moreLines);
    }
}

TEST_F(MapDefinitionTest, ServerLibrariesCarryTheirService) {
    // Entry 1, the maps library, is registered a second time with a service; entries 0 and 2 keep
    // the empty one.
    registered({0, 2});
    registered({1}, "team");
    const kv::MapDefinition s = kv::StoredMapDefinition();
    EXPECT_EQ(s.maps.service, "team");
    EXPECT_TRUE(s.diagrams.service.isEmpty());
    EXPECT_TRUE(s.symbols.service.isEmpty());
}
