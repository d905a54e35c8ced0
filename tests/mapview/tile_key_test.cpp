#include "mapview/TileKey.h"
#include "mapview/TileStore.h"
#include "platform/TileKeyText.h"

#include <climits>

#include <gtest/gtest.h>

TEST(TileKey, ParsedFromTheLastLetters) {
    struct C {
        const char* key;
        int layer, row, column;
    };
    for (C c : {C{"AreaL2R15C37", 2, 15, 37}, C{"L0R1C1", 0, 1, 1},
                C{"CLRL1R2C3", 1, 2, 3}, // letters in the prefix do not confuse it
                C{"A", -1, -1, -1}, C{"", -1, -1, -1}, C{"AreaL2R15", 2, -1, -1},
                C{"AreaL2C15", -1, -1, -1}, C{"MapL3RxC4", 3, -1, -1}}) {
        const kv::TileKeyParts p = kv::ParseTileKey(c.key);
        EXPECT_EQ(p.layer, c.layer) << c.key;
        EXPECT_EQ(p.row, c.row) << c.key;
        EXPECT_EQ(p.column, c.column) << c.key;
    }
    EXPECT_EQ(kv::MakeTileKey("Area", 2, 15, 37), "AreaL2R15C37");
    kv::TileKeyParts t;
    EXPECT_TRUE(kv::ParseJumpTo("JumpToL1R5C7", t));
    EXPECT_EQ(t.layer * 10000 + t.row * 100 + t.column, 10507);
    EXPECT_FALSE(kv::ParseJumpTo("L1R5C7", t));
}

// The window's keys and the library maker's are one text: both against written-out keys, the
// widest numbers included (a suffix that outgrew its buffer would show here).
TEST(TileKey, WindowAndMakerWriteTheSameKey) {
    struct C {
        const char* prefix;
        int layer, row, column;
        const char* key;
    };
    for (C c : {C{"Kestrel-Terrain", 1, 3, 7, "Kestrel-TerrainL1R3C7"}, C{"", 0, 1, 1, "L0R1C1"},
                C{"Map", 4, 1000000, 999999, "MapL4R1000000C999999"},
                C{"M", INT_MIN, INT_MAX, INT_MIN, "ML-2147483648R2147483647C-2147483648"}}) {
        EXPECT_EQ(kv::TileKeyText(c.prefix, c.layer, c.row, c.column), c.key);
        EXPECT_EQ(kv::MakeTileKey(QString::fromUtf8(c.prefix), c.layer, c.row, c.column),
                  QString::fromUtf8(c.key));
    }
    // A prefix outside Latin-1 (a map named in Chinese) stays whole in the window's key.
    EXPECT_EQ(kv::MakeTileKey(QStringLiteral("青湖"), 2, 5, 6), QStringLiteral("青湖L2R5C6"));
}

TEST(TileKey, QueryFormsQuoteTheKeys) {
    kv::KeyQuery q{"GeogMapD", "KeyWord", "O'Map", 1, true, 4, 2, 3, true};
    EXPECT_EQ(kv::BuildKeyQuery(q),
              "SELECT * FROM GeogMapD WHERE KeyWord='O''MapL1R4C2' OR KeyWord='O''MapL1R4C3'"
              " ORDER BY KeyWord  ASC");
    q.rowForm = false;
    q.ordered = false;
    q.from = q.to = 9;
    EXPECT_EQ(kv::BuildKeyQuery(q), "SELECT * FROM GeogMapD WHERE KeyWord='O''MapL1R9C4'");
}

// The keyed form: a marker per key, the keys as values, and the literal form beside it. A prefix
// with an apostrophe has it doubled in the literal form; a NUL is dropped there.
TEST(TileKey, KeyedStatementsCarryTheKeysAsValues) {
    struct Case {
        QString prefix;
        const char* first; // the first key's value
        const char* last;  // the third key's value
        const char* literal;
    };
    const QString nul = QStringLiteral("M") + QChar(0) + QStringLiteral("x");
    const Case cases[] = {
        {"Map", "MapL2R3C7", "MapL2R5C7",
         "SELECT * FROM GeogMapD WHERE KeyWord='MapL2R3C7' OR KeyWord='MapL2R4C7'"
         " OR KeyWord='MapL2R5C7' ORDER BY KeyWord  ASC"},
        {"O'Map", "O'MapL2R3C7", "O'MapL2R5C7",
         "SELECT * FROM GeogMapD WHERE KeyWord='O''MapL2R3C7' OR KeyWord='O''MapL2R4C7'"
         " OR KeyWord='O''MapL2R5C7' ORDER BY KeyWord  ASC"},
        {nul, nullptr, nullptr,
         "SELECT * FROM GeogMapD WHERE KeyWord='MxL2R3C7' OR KeyWord='MxL2R4C7'"
         " OR KeyWord='MxL2R5C7' ORDER BY KeyWord  ASC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        kv::KeyQuery q{"GeogMapD", "KeyWord", c.prefix, 2, false, 7, 3, 5, true};
        const kv::KeyedStatement st = kv::BuildKeyStatement(q);
        EXPECT_EQ(st.sql, "SELECT * FROM GeogMapD WHERE KeyWord=? OR KeyWord=? OR KeyWord=?"
                          " ORDER BY KeyWord  ASC");
        ASSERT_EQ(st.values.size(), 3u);
        if (c.first) {
            EXPECT_EQ(st.values[0], QString::fromUtf8(c.first));
            EXPECT_EQ(st.values[2], QString::fromUtf8(c.last));
        } else { // the value keeps the NUL the literal cannot carry
            EXPECT_EQ(st.values[0], c.prefix + "L2R3C7");
            EXPECT_EQ(st.values[2], c.prefix + "L2R5C7");
        }
        EXPECT_EQ(st.literal(), QString::fromUtf8(c.literal));
        EXPECT_EQ(kv::BuildKeyQuery(q), QString::fromUtf8(c.literal));
    }
}

// Several lines at once: every key of the block, line by line, in one IN list.
TEST(TileKey, ABlockOfLinesIsOneList) {
    kv::KeyQuery q{"GeogMapD", "KeyWord", "O'Map", 1, true, 4, 2, 3, false, 2};
    EXPECT_EQ(kv::BuildKeyQuery(q), "SELECT * FROM GeogMapD WHERE KeyWord IN ('O''MapL1R4C2',"
                                    "'O''MapL1R4C3','O''MapL1R5C2','O''MapL1R5C3')");
    const kv::KeyedStatement st = kv::BuildKeyStatement(q);
    EXPECT_EQ(st.sql, "SELECT * FROM GeogMapD WHERE KeyWord IN (?,?,?,?)");
    ASSERT_EQ(st.values.size(), 4u);
    EXPECT_EQ(st.values[2], "O'MapL1R5C2");
    q.rowForm = false;
    EXPECT_EQ(kv::BuildKeyStatement(q).values[1], "O'MapL1R3C4");
}

TEST(TileStore, HoldsAThousandTilesAndRefusesMore) {
    kv::TileStore store;
    const QByteArray red("RGB\t255\t0\t0\t");
    const auto* p = reinterpret_cast<const uchar*>(red.constData());
    for (int i = 0; i < kv::kTileSlots; ++i)
        ASSERT_EQ(store.store(kv::MakeTileKey("M", 0, 1 + i / 40, 1 + i % 40), "", p, red.size()),
                  i);
    EXPECT_EQ(store.store("ML0R99C99", "", p, red.size()), -1);
    EXPECT_EQ(store.count(), kv::kTileSlots);
    // Purging frees the slots outside the range; the next tile takes the first free slot.
    store.purgeOutside(1, 2, 1, 40);
    EXPECT_EQ(store.count(), 80);
    EXPECT_EQ(store.store("ML0R99C99", "", p, red.size()), 80);
    EXPECT_EQ(store.slot(0).Image.pixel(30, 30) & 0xFFFFFF, 0xFF0000u);
}
