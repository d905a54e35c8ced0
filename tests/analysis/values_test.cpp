#include "analysis/Values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace kv {
namespace {

QByteArray Samples16(bool lowFirst, const std::vector<int>& values) {
    QByteArray b(kTileSamples * 2, '\0');
    for (size_t i = 0; i < values.size(); ++i) {
        const uint16_t w = uint16_t(int16_t(values[i]));
        b[int(2 * i)] = char(lowFirst ? w & 0xFF : w >> 8);
        b[int(2 * i + 1)] = char(lowFirst ? w >> 8 : w & 0xFF);
    }
    return b;
}

TEST(WindowPointToTile, Table) {
    ViewGeometry g{400, 300, 5, 7};
    struct Case {
        int x, y;
        bool usable;
        int row, column, ox, oy;
    };
    const Case cases[] = {
        {15, 40, false, 0, 0, 0, 0},   {40, 15, false, 0, 0, 0, 0},
        {16, 16, true, 5, 7, 1, 1},    {74, 74, true, 5, 7, 59, 59},
        {75, 75, true, 6, 8, 0, 0},    {400, 300, true, 9, 13, 25, 45},
        {401, 100, false, 0, 0, 0, 0}, {100, 301, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TilePoint p;
        ASSERT_EQ(WindowPointToTile(g, c.x, c.y, p), c.usable) << c.x << "," << c.y;
        if (!c.usable) continue;
        EXPECT_EQ(p.row, c.row);
        EXPECT_EQ(p.column, c.column);
        EXPECT_EQ(p.x, c.ox);
        EXPECT_EQ(p.y, c.oy);
    }
}

struct SampleFixture : testing::Test {
    DataTileStore store;
    ColorCodingSet coding;
    ValueView view;
    SampleFixture() {
        coding.mask = true;
        view.coding = &coding;
        view.dataTiles = &store;
        view.geometry = ViewGeometry{1000, 1000, 1, 1};
    }
};

TEST_F(SampleFixture, SixteenBitsBothOrdersSignAndThreshold) {
    // samples at (row 0, col 0..3) and (row 2, col 5)
    std::vector<int> v(kTileSamples, 0);
    v[0] = 1234;
    v[1] = -200;
    v[2] = 10; // equal to the threshold
    v[3] = 11;
    v[2 * 60 + 5] = 32767;
    for (bool lowFirst : {true, false}) {
        store.purgeAll();
        coding.lowByteFirst = lowFirst;
        coding.noWaterDem = false;
        ASSERT_GE(store.store("MapL2R3C4", "16\t3600\t10\t5000", Samples16(lowFirst, v)), 0);
        const struct {
            int x, y, status;
            long long value;
        } cases[] = {{0, 0, 0, 1234}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 11}, {5, 2, 0, 32767}};
        for (const auto& c : cases) {
            const SampleResult r = SampleAt(view, 3, 4, c.x, c.y);
            EXPECT_EQ(r.status, c.status) << lowFirst << " " << c.x;
            EXPECT_EQ(r.value, c.value) << lowFirst << " " << c.x;
        }
        // Through the window point: tile (3, 4) of a view starting at (1, 1).
        EXPECT_EQ(SampleAt(view, 15 + 3 * 60 + 5, 15 + 2 * 60 + 2).value, 32767);
        // Under NO_WATER_DEM a sample at or below the threshold carries no data.
        coding.noWaterDem = true;
        EXPECT_EQ(SampleAt(view, 3, 4, 2, 0).status, -1);
        EXPECT_EQ(SampleAt(view, 3, 4, 1, 0).status, -1);
        EXPECT_EQ(SampleAt(view, 3, 4, 3, 0).status, 0);
        EXPECT_EQ(SampleAt(view, 3, 4, 3, 0).value, 11);
    }
    // The byte order matters: 11 stored high byte first reads 0x0B00 the other way.
    coding.lowByteFirst = true;
    coding.noWaterDem = false;
    EXPECT_EQ(SampleAt(view, 3, 4, 3, 0).value, 0x0B00);
}

TEST_F(SampleFixture, OtherWidthsAndMissingTiles) {
    QByteArray b8(kTileSamples, '\0');
    b8[61] = char(250); // row 1, col 1: unsigned
    ASSERT_GE(store.store("ML0R1C1", "8\t3600\t0\t255", b8), 0);
    QByteArray b24(kTileSamples * 3, '\0');
    b24[3 * 7] = char(200);
    b24[3 * 7 + 1] = char(99);
    ASSERT_GE(store.store("ML0R1C2", "24\t3600\t0\t255", b24), 0);
    QByteArray b32(kTileSamples * 4, '\0');
    const int32_t deep = -123456;
    std::memcpy(b32.data() + 4 * 59, &deep, 4); // little-endian host
    ASSERT_GE(store.store("ML0R1C3", "32\t3600\t-200000\t9000", b32), 0);
    ASSERT_GE(store.store("ML0R1C4", "12\t3600\t0\t9", b8), 0); // unknown width

    EXPECT_EQ(SampleAt(view, 1, 1, 1, 1).value, 250);
    EXPECT_EQ(SampleAt(view, 1, 2, 7, 0).value, 200);
    EXPECT_EQ(SampleAt(view, 1, 3, 59, 0).value, deep);
    EXPECT_EQ(SampleAt(view, 1, 4, 0, 0).status, -1);
    EXPECT_EQ(SampleAt(view, 2, 1, 0, 0).status, -1);  // not cached
    EXPECT_EQ(SampleAt(view, 10, 10).status, -1);      // in the ruler
    EXPECT_EQ(SampleAt(view, 1, 1, 60, 0).status, -1); // outside the tile
    EXPECT_EQ(store.find(1, 3)->threshold, -200000);
    EXPECT_EQ(store.find(1, 3)->maximum, 9000);
}

TEST_F(SampleFixture, SingleRepeatedValueIsExpanded) {
    coding.lowByteFirst = false;
    // Marked in the header ...
    ASSERT_GE(store.store("ML1R2C2", "16\t1\t0\t900", Samples16(false, {777})), 0);
    // ... or a samples column holding exactly one sample.
    ASSERT_GE(store.store("ML1R2C3", "16\t\t0\t900", QByteArray("\x01\x02", 2)), 0);
    for (int y : {0, 31, 59})
        for (int x : {0, 17, 59}) {
            EXPECT_EQ(SampleAt(view, 2, 2, x, y).value, 777);
            EXPECT_EQ(SampleAt(view, 2, 3, x, y).value, 0x0102);
        }
    // A short samples column reads zeros past its end, never outside the record.
    ASSERT_GE(store.store("ML1R2C4", "16\t3600\t-5\t900", QByteArray("\x00\x05\x00\x06", 4)), 0);
    EXPECT_EQ(SampleAt(view, 2, 4, 1, 0).value, 6);
    EXPECT_EQ(SampleAt(view, 2, 4, 30, 30).value, 0);
}

TEST(DataTileStore, CapacityPurgeAndLookup) {
    DataTileStore store;
    const QByteArray s(kTileSamples, '\x01');
    for (int i = 0; i < kDataTileSlots; ++i)
        ASSERT_EQ(store.store(QString("ML0R%1C%2").arg(i / 40 + 1).arg(i % 40 + 1), "8\t\t0\t9", s),
                  i);
    EXPECT_EQ(store.store("ML0R99C99", "8\t\t0\t9", s), -1);
    EXPECT_EQ(store.count(), kDataTileSlots);
    ASSERT_NE(store.find(25, 40), nullptr);
    EXPECT_EQ(store.find(25, 40)->key, "ML0R25C40");

    store.purgeOutside(3, 5, 10, 12); // keeps rows 3-5, columns 10-12
    EXPECT_EQ(store.count(), 9);
    EXPECT_EQ(store.find(2, 10), nullptr);
    EXPECT_EQ(store.find(3, 13), nullptr);
    ASSERT_NE(store.find(5, 12), nullptr);
    // A freed slot is reused first; of two tiles at one place the lower slot answers.
    EXPECT_EQ(store.store("XL0R4C11", "8\t\t0\t9", s), 0);
    EXPECT_EQ(store.find(4, 11)->key, "XL0R4C11");
    store.purgeAll();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(store.find(4, 11), nullptr);
}

// A slot used again holds nothing of the record it held before: whatever the new record does not
// cover reads zero, however short the new record and however long the old one.
TEST(DataTileStore, ReusedSlotHoldsNothingOfItsLastRecord) {
    DataTileStore store;
    const QByteArray full(kDataTileBytes, '\x7F');
    const QByteArray records[] = {full, QByteArray(2 * kTileSamples, '\x05'),
                                  QByteArray("\x00\x09", 2), QByteArray()};
    for (const QByteArray& last : records)
        for (const QByteArray& next : records) {
            SCOPED_TRACE(testing::Message() << next.size() << " bytes over " << last.size());
            store.purgeAll();
            ASSERT_EQ(store.store("ML0R1C1", "32\t3600\t0\t9", last), 0);
            store.purgeAll();
            ASSERT_EQ(store.store("ML0R1C1", "32\t3600\t0\t9", next), 0);
            const DataTile& t = store.slot(0);
            const qsizetype kept = std::min<qsizetype>(next.size(), kDataTileBytes);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(t.samples.data()), kept),
                      next.left(kept));
            EXPECT_EQ(std::count(t.samples.begin() + kept, t.samples.end(), uint8_t(0)),
                      kDataTileBytes - kept);
        }
}

TEST(ParseDataTileKey, Table) {
    int l, r, c;
    ParseDataTileKey("AreaL2R15C37", l, r, c);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(r, 15);
    EXPECT_EQ(c, 37);
    ParseDataTileKey("A", l, r, c);
    EXPECT_EQ(r, -1);
    ParseDataTileKey("MapL1R5", l, r, c);
    EXPECT_EQ(c, -1);
}

// A 60 x 60 packed bitmap, as a tile slot holds it.
QByteArray Dib(int bits, int compression = 0) {
    const int row = bits == 24 ? 180 : 120;
    const int start = compression == 3 ? 52 : 40;
    QByteArray d(start + row * 60, '\0');
    auto put32 = [&d](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = char(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, 60);
    put32(8, 60);
    d[12] = 1;
    d[14] = char(bits);
    put32(16, uint32_t(compression));
    put32(20, uint32_t(row * 60));
    return d;
}

TEST(PackedDibPixel, BottomUpRowsAndDepths) {
    QByteArray d24 = Dib(24);
    // pixel (x 3, y 2 from the top) is stored in row 57
    const int at = 40 + 57 * 180 + 3 * 3;
    d24[at] = char(30);     // blue
    d24[at + 1] = char(20); // green
    d24[at + 2] = char(10); // red
    Rgb c;
    ASSERT_TRUE(PackedDibPixel(reinterpret_cast<const uint8_t*>(d24.constData()),
                               size_t(d24.size()), 3, 2, c));
    EXPECT_EQ(c.red, 10);
    EXPECT_EQ(c.green, 20);
    EXPECT_EQ(c.blue, 30);

    QByteArray d16 = Dib(16, 3);
    const uint16_t w = uint16_t(31 << 10 | 1 << 5 | 2);
    d16[52 + 59 * 120 + 0] = char(w & 0xFF);
    d16[52 + 59 * 120 + 1] = char(w >> 8);
    ASSERT_TRUE(PackedDibPixel(reinterpret_cast<const uint8_t*>(d16.constData()),
                               size_t(d16.size()), 0, 0, c));
    EXPECT_EQ(c.red, 248);
    EXPECT_EQ(c.green, 8);
    EXPECT_EQ(c.blue, 16);
    // Too short or another depth: no pixel.
    EXPECT_FALSE(PackedDibPixel(reinterpret_cast<const uint8_t*>(d24.constData()), 100, 3, 2, c));
    QByteArray d8 = Dib(8);
    EXPECT_FALSE(PackedDibPixel(reinterpret_cast<const uint8_t*>(d8.constData()), size_t(d8.size()),
                                0, 0, c));
}

// Imported colour list: group 0 hue 100 (entries 0-4), group 1 hue 120 (entries 5-9), the
// reference at hue 120 (entry 5) = 0; one unit per step up to a break 2 units away, then 10.
struct ImportFixture : testing::Test {
    ColorCodingSet coding;
    ImportColorList list;
    ImportFixture() {
        coding.import = true;
        coding.CodingParams[ListCount] = 10;
        coding.CodingParams[BreakBase] = 0;
        coding.CodingParams[BreakValue] = 2;
        coding.CodingParams[CoarseStep] = 10;
        coding.CodingParams[ReferenceHue] = 120;
        coding.CodingParams[ReferenceValue] = 0;
        const int lum[10] = {50, 60, 70, 80, 90, 50, 60, 70, 80, 90};
        for (int j = 0; j < 10; ++j) {
            list.entryHue[size_t(j)] = j < 5 ? 100 : 120;
            list.entryLuminosity[size_t(j)] = lum[j];
        }
        // Unused groups keep hue, count and first 0 (as an unpacked list leaves them).
        list.groupHue[0] = 100;
        list.groupCount[0] = 5;
        list.groupFirst[0] = 0;
        list.groupHue[1] = 120;
        list.groupCount[1] = 5;
        list.groupFirst[1] = 5;
        list.groupHue[2] = 200;
        list.groupCount[2] = 0;
        list.groupFirst[2] = 10;
        list.built = 1;
    }
};

TEST_F(ImportFixture, ValueArithmetic) {
    const struct {
        int hue, lum;
        long long value;
    } cases[] = {
        {120, 50, 0},                 // the reference entry
        {120, 70, -2},                // two steps after the reference
        {120, 90, -4}, {100, 90, 1},  // one step before
        {100, 80, 2},                 // at the break
        {100, 70, 12},                // beyond the break: coarse steps
        {100, 50, 32}, {100, 74, 12}, // nearest luminosity 70
        {100, 75, 12},                // a tie keeps the earlier entry
        {100, 10, 32},                // below every entry: nearest is the first
        {110, 70, 32}, // no exact hue: first entry of the nearest group (the earlier on a tie)
        {113, 70, -0}, // nearer to 120: its first entry, the reference
        {200, 70, -5}, // empty group: first + count / 2 = 10, five after the reference
    };
    for (const auto& c : cases) {
        const ImportResult r = ImportValueOf(coding, list, c.hue, c.lum);
        EXPECT_EQ(r.status, 0) << c.hue << "/" << c.lum;
        EXPECT_EQ(r.value, c.value) << c.hue << "/" << c.lum;
    }
}

TEST_F(ImportFixture, EntryScanStopsAtListCount) {
    coding.CodingParams[ListCount] = 6;                        // entries 7-9 are beyond the list
    EXPECT_EQ(ImportValueOf(coding, list, 120, 90).value, -1); // nearest within: entry 6
}

TEST_F(ImportFixture, MissingReferenceIsOutOfCodingSet) {
    coding.CodingParams[ReferenceHue] = 130;
    EXPECT_EQ(ImportValueOf(coding, list, 120, 50).status, -1);
    // An IMPO map whose row had no list columns: every pixel is out of the coding set.
    ImportColorList empty;
    empty.built = 1;
    coding.CodingParams[ReferenceHue] = 120;
    for (int hue : {0, 100, 238})
        EXPECT_EQ(ImportValueOf(coding, empty, hue, 120).status, -1);
}

class MapPictures : public PictureTileSource {
public:
    std::map<std::pair<int, int>, QByteArray> tiles;
    bool pixelAt(int row, int column, int x, int y, Rgb& out) const override {
        auto it = tiles.find({row, column});
        if (it == tiles.end()) return false;
        return PackedDibPixel(reinterpret_cast<const uint8_t*>(it->second.constData()),
                              size_t(it->second.size()), x, y, out);
    }
};

TEST_F(ImportFixture, ThroughAPictureTile) {
    // A colour of hue 100 and luminosity 80 painted at (x 10, y 20) of tile (2, 3).
    const Rgb rgb = HslToRgb(100, 240, 80);
    const Hsl hsl = RgbToHsl(rgb.red, rgb.green, rgb.blue);
    QByteArray d = Dib(24);
    const int at = 40 + (59 - 20) * 180 + 10 * 3;
    d[at] = char(rgb.blue);
    d[at + 1] = char(rgb.green);
    d[at + 2] = char(rgb.red);
    MapPictures pictures;
    pictures.tiles[{2, 3}] = d;
    ValueView view;
    view.coding = &coding;
    view.list = &list;
    view.pictures = &pictures;
    view.geometry = ViewGeometry{800, 600, 2, 2};
    const ImportResult r = ImportValueAt(view, 15 + 60 + 10, 15 + 20);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.hue, hsl.hue);
    EXPECT_EQ(r.luminosity, hsl.luminosity);
    EXPECT_EQ(r.value, ImportValueOf(coding, list, hsl.hue, hsl.luminosity).value);
    EXPECT_EQ(ImportValueAt(view, 15 + 10, 15 + 20).status, -1); // tile (2, 2) not cached
    EXPECT_EQ(ImportValueAt(view, 5, 15 + 20).status, -1);       // ruler
}

} // namespace
} // namespace kv
