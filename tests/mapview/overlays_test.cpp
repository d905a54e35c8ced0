// Drawing, filtering and hit testing of the overlays, on plain images and caches.
#include "mapview/Overlays.h"
#include "platform/Canvas.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>

namespace {

using kv::kSymbolInts;
using Params = std::array<int, kSymbolInts>;

constexpr QRgb kPen = 0xFF0000, kFill = 0x0000FF, kWhite = 0xFFFFFF;

// A symbol record: pen red width 1, the given primitive, fill mode and points (hundredths).
Params record(int primitive, int fill, std::vector<std::pair<int, int>> pts, int hatch = 0,
              int penStyle = 0) {
    Params v{};
    v[1] = penStyle, v[2] = 1, v[3] = 255;
    v[6] = fill, v[7] = hatch, v[10] = 255;
    v[11] = primitive;
    v[12] = int(pts.size()) - 1;
    for (size_t i = 0; i < pts.size(); ++i)
        v[13 + i] = pts[i].first, v[23 + i] = pts[i].second;
    return v;
}

QImage blank(int w = 140, int h = 140) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kWhite);
    return img;
}

QRgb px(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}

// Whether a colour occurs within `r` pixels of (x, y).
bool near(const QImage& img, int x, int y, QRgb c, int r = 1) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (px(img, x + dx, y + dy) == c) return true;
    return false;
}

int count(const QImage& img, QRect area, QRgb c) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += px(img, x, y) == c;
    return n;
}

// Draws one record into the box (10, 10, 100 x 100): a point (p, q) lands at (10 + p, 10 + q).
QImage draw(const Params& v) {
    QImage img = blank();
    kv::Canvas c(img);
    c.setBackground(kWhite, true);
    kv::DrawSymbolRecord(c, v, 10, 10, 100, 100);
    return img;
}

struct PrimitiveCase {
    const char* what;
    Params v;
    std::function<void(const QImage&)> check;
};

TEST(SymbolDrawing, EveryPrimitiveAndFillMode) {
    const PrimitiveCase cases[] = {
        {"rectangle hollow", record(205, 0, {{10, 10}, {90, 90}}),
         [](const QImage& i) {
             EXPECT_EQ(px(i, 20, 50), kPen); // left edge
             EXPECT_EQ(px(i, 99, 50), kPen); // right edge is right - 1
             EXPECT_EQ(px(i, 100, 50), kWhite);
             EXPECT_EQ(px(i, 60, 60), kWhite); // hollow
         }},
        {"rectangle solid", record(205, 1, {{10, 10}, {90, 90}}),
         [](const QImage& i) {
             EXPECT_EQ(px(i, 60, 60), kFill);
             EXPECT_EQ(px(i, 20, 50), kPen);
         }},
        {"rectangle hatched (cross)", record(205, 2, {{10, 10}, {90, 90}}, 4),
         [](const QImage& i) {
             const QRect inside(22, 22, 76, 76);
             EXPECT_GT(count(i, inside, kFill), 100);   // hatch lines
             EXPECT_GT(count(i, inside, kWhite), 1000); // gaps in the background colour
         }},
        {"rectangle without pen", record(205, 1, {{10, 10}, {90, 90}}, 0, 5),
         [](const QImage& i) {
             EXPECT_EQ(px(i, 20, 50), kFill);
             EXPECT_EQ(count(i, QRect(0, 0, 140, 140), kPen), 0);
         }},
        {"ellipse solid", record(207, 1, {{10, 10}, {90, 90}}),
         [](const QImage& i) {
             EXPECT_EQ(px(i, 60, 60), kFill);
             EXPECT_EQ(px(i, 23, 23), kWhite); // outside the curve, inside the box
             EXPECT_TRUE(near(i, 60, 20, kPen));
         }},
        {"rounded rectangle solid", record(208, 1, {{10, 10}, {90, 90}}),
         [](const QImage& i) {
             EXPECT_EQ(px(i, 60, 60), kFill);
             EXPECT_EQ(px(i, 20, 20), kWhite); // the corner is rounded off
             EXPECT_TRUE(near(i, 60, 20, kPen));
         }},
        {"filled polygon", record(206, 1, {{10, 90}, {50, 10}, {90, 90}}),
         [](const QImage& i) {
             EXPECT_EQ(px(i, 60, 80), kFill);
             EXPECT_EQ(px(i, 30, 30), kWhite);
             EXPECT_TRUE(near(i, 60, 100, kPen)); // the closing edge is outlined
         }},
        {"polyline", record(202, 1, {{10, 10}, {90, 10}, {90, 90}}),
         [](const QImage& i) {
             EXPECT_EQ(px(i, 50, 20), kPen);
             EXPECT_EQ(px(i, 100, 60), kPen);
             EXPECT_EQ(px(i, 60, 60), kWhite); // a polyline is never filled
             EXPECT_EQ(px(i, 50, 70), kWhite); // nor closed
         }},
        {"arc from the left point round the bottom to the top point",
         record(203, 0, {{10, 50}, {50, 10}}),
         [](const QImage& i) {
             // Ellipse centred at (60, 60) through (20, 60) and (60, 20): radius 40.
             EXPECT_TRUE(near(i, 60, 99, kPen));     // bottom
             EXPECT_TRUE(near(i, 99, 60, kPen));     // right
             EXPECT_FALSE(near(i, 32, 32, kPen, 2)); // the upper-left quarter is left out
         }},
        {"Bezier", record(204, 0, {{10, 90}, {10, 10}, {90, 10}, {90, 90}}),
         [](const QImage& i) {
             EXPECT_TRUE(near(i, 60, 40, kPen)); // the curve's midpoint
             EXPECT_TRUE(near(i, 21, 99, kPen, 2));
             EXPECT_EQ(px(i, 60, 70), kWhite);
         }},
    };
    for (const PrimitiveCase& pc : cases) {
        SCOPED_TRACE(pc.what);
        pc.check(draw(pc.v));
    }
}

TEST(SymbolDrawing, PointsScaleByTenthsOfTheBox) {
    // Box 55 wide: (55 / 10) * 50 / 10 = 25, not 27.
    QImage img = blank();
    kv::Canvas c(img);
    kv::DrawSymbolRecord(c, record(202, 0, {{50, 0}, {50, 90}}), 0, 0, 55, 100);
    EXPECT_EQ(px(img, 25, 40), kPen);
    EXPECT_EQ(px(img, 27, 40), kWhite);
}

TEST(SymbolTable, OnlyTheFirstGroupOfANameIsDrawn) {
    kv::SymbolTable t;
    auto add = [&](const char* name, int x0, int y0) {
        t.Records.push_back({name, record(205, 1, {{x0, y0}, {x0 + 20, y0 + 20}})});
    };
    add("Pump", 0, 0);   // group 0
    add("Pump", 50, 50); // group 0
    add("Valve", 0, 50); // group 1
    add("Pump", 50, 0);  // group 2: same name, not adjacent
    t.buildGroups();
    EXPECT_EQ(t.groupCount(), 3);
    EXPECT_EQ(t.GroupStart, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(t.findGroup("Pump"), 0);
    EXPECT_EQ(t.findGroup("Valve"), 1);
    EXPECT_EQ(t.findGroup("Tank"), -1);

    auto caches = std::make_unique<kv::OverlayCaches>();
    kv::ItemEntry it;
    it.Symbol = "Pump", it.Row = 1, it.Column = 1, it.BoxWidth = 100, it.BoxHeight = 100;
    caches->storeItem(it);
    QImage img = blank(200, 200);
    kv::Canvas c(img);
    kv::DrawItems(c, *caches, t, kv::OverlayView{1, 1}, false);
    // Box at (15, 15): the two adjacent records are drawn, the later group is not.
    EXPECT_EQ(px(img, 15 + 10, 15 + 10), kFill);
    EXPECT_EQ(px(img, 15 + 60, 15 + 60), kFill);
    EXPECT_EQ(px(img, 15 + 60, 15 + 10), kWhite);
    EXPECT_EQ(px(img, 15 + 10, 15 + 60), kWhite); // Valve is not Pump
}

// ---- hit test -----------------------------------------------------------------------------

class HitTestTest : public ::testing::Test {
protected:
    void SetUp() override {
        kv::ItemEntry it;
        it.Name = "Pump A", it.Key = "NetL0R1C1", it.Row = 1, it.Column = 1;
        it.Code = {"DS", "PumpInfo", "KeyWord"};
        it.BoxX = 10, it.BoxY = 10, it.BoxWidth = 20, it.BoxHeight = 20;
        caches->storeItem(it);
        kv::LineEntry ln;
        ln.Name = "Main", ln.Key = "NetL0R1C1", ln.Row = 1, ln.Column = 1;
        ln.X1 = 40, ln.Y1 = 50, ln.X2 = 100, ln.Y2 = 50; // runs on into the next tile
        caches->storeLine(ln);
        ln.Name = "Pump A"; // a line named like an item
        ln.X1 = 0, ln.Y1 = 5, ln.X2 = 100, ln.Y2 = 5;
        caches->storeLine(ln);
        ln.Name = "Slope";
        ln.X1 = 40, ln.Y1 = 60, ln.X2 = 60, ln.Y2 = 80;
        caches->storeLine(ln);
    }
    int hit(int x, int y, bool restrict = false, int col = 0, int row = 0) {
        return kv::HitTest(*caches, kv::OverlayView{1, 1}, 15 + x, 15 + y, restrict, col, row, sel);
    }
    std::unique_ptr<kv::OverlayCaches> caches = std::make_unique<kv::OverlayCaches>();
    kv::SelectionState sel;
};

TEST_F(HitTestTest, LinesWithinThreePixelsManhattan) {
    struct Case {
        int x, y;
        int kind;
        const char* name;
    };
    const Case cases[] = {
        {70, 53, 2, "Main"},  {70, 54, 0, ""},  // 3 below the line hits, 4 does not
        {102, 51, 2, "Main"}, {102, 52, 0, ""}, // past its end: 2 + 1 hits, 2 + 2 does not
        {37, 50, 2, "Main"},  {36, 50, 0, ""},
        {52, 70, 2, "Slope"}, {54, 70, 0, ""}, // the diagonal is walked pixel by pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const int i = hit(c.x, c.y);
        EXPECT_EQ(sel.Kind, c.kind);
        if (c.kind) {
            EXPECT_GE(i, 1);
            EXPECT_EQ(sel.Name, c.name);
            EXPECT_EQ(sel.Letter, "L");
            EXPECT_EQ(sel.Code, "");
            EXPECT_EQ(sel.Found, 1);
        } else {
            EXPECT_EQ(i, -1);
            EXPECT_EQ(sel.Found, 0);
            EXPECT_EQ(sel.Name, "");
        }
    }
}

TEST_F(HitTestTest, ItemsComeFirstAndALineNamedLikeAnItemSelectsTheItem) {
    EXPECT_EQ(hit(20, 20), 1); // inside the box (which the line at y 5 does not reach)
    EXPECT_EQ(sel.Kind, 1);
    EXPECT_EQ(sel.Letter, "S");
    EXPECT_EQ(sel.Code, "PumpInfo");
    EXPECT_EQ(sel.Key, "NetL0R1C1");
    EXPECT_EQ(hit(30, 20), -1); // the box ends at left + width - 1
    EXPECT_EQ(hit(80, 5), 1);   // the line "Pump A" gives the item "Pump A"
    EXPECT_EQ(sel.Kind, 1);
    EXPECT_EQ(sel.Name, "Pump A");
}

TEST_F(HitTestTest, RestrictedToOneTile) {
    EXPECT_EQ(hit(20, 20, true, 0, 0), 1);
    EXPECT_EQ(hit(20, 20, true, 1, 0), -1); // the item is not in visible column 1
    EXPECT_EQ(sel.Found, 0);
}

// ---- area names ---------------------------------------------------------------------------

kv::AreaNameEntry area(const char* name, const char* type, int x, int y, const char* cat = "Town") {
    kv::AreaNameEntry e;
    e.Name = QString::fromUtf8(name), e.Type = type, e.Category = cat;
    e.Row = 1, e.Column = 1, e.X = x, e.Y = y;
    return e;
}

TEST(AreaNames, SquareColourByTypeDigit) {
    const std::pair<const char*, QRgb> cases[] = {
        {"1", qRgb(128, 255, 0)},   {"2", qRgb(0, 128, 0)},  {"3", qRgb(217, 217, 0)},
        {"4", qRgb(128, 128, 255)}, {"5", qRgb(0, 0, 255)},  {"6", qRgb(255, 0, 128)},
        {"7", qRgb(255, 128, 64)},  {"8", qRgb(255, 0, 0)},  {"9", qRgb(128, 0, 0)},
        {"0", qRgb(90, 90, 90)},    {"A", qRgb(90, 90, 90)}, {"", qRgb(90, 90, 90)},
    };
    for (auto [type, colour] : cases)
        EXPECT_EQ(kv::AreaSquareColour(type), colour) << type;
}

TEST(AreaNames, FilterByCategoryAndInitialLetters) {
    kv::AreaNameOptions o;
    struct Case {
        const char* category;
        const char* letters;
        const char* name;
        const char* cat;
        bool pass;
    };
    const Case cases[] = {
        {"All", "BK", "Bay", "Town", true},     {"All", "BK", "Kestrel", "Peak", true},
        {"All", "BK", "Lake", "Town", false},   {"All", "BK", "bay", "Town", true},
        {"All", "bk", "Kestrel", "Peak", true}, {"All", "青", "青湖", "Lake", true},
        {"All", "Q", "青湖", "Lake", false},    {"Road", "", "Lane", "Roadside", false},
        {"All", "", "Lake", "Town", true},      {"Peak", "", "Kestrel", "Peak", true},
        {"Peak", "", "Bay", "Town", false},     {"Peak", "K", "Kite", "Town", false},
    };
    for (const Case& c : cases) {
        o.Category = c.category, o.Letters = c.letters;
        EXPECT_EQ(kv::AreaNamePasses(area(c.name, "1", 0, 0, c.cat), o), c.pass)
            << c.category << "/" << c.letters << "/" << c.name;
    }
}

class AreaDrawing : public ::testing::Test {
protected:
    QImage paint(const kv::AreaNameOptions& o) {
        QImage img = blank(300, 200);
        kv::Canvas c(img);
        kv::DrawAreaNames(c, *caches, o, kv::OverlayView{1, 1}, false);
        return img;
    }
    // The square's inside (2 x 2) and whether text lies to the right of the point.
    static QRgb square(const QImage& img, int x, int y) { return px(img, 15 + x - 1, 15 + y - 1); }
    static bool text(const QImage& img, int x, int y) {
        return count(img, QRect(15 + x + 3, 15 + y - 2, 40, 12), kWhite) < 40 * 12;
    }
    std::unique_ptr<kv::OverlayCaches> caches = std::make_unique<kv::OverlayCaches>();
};

TEST_F(AreaDrawing, AllWithLettersBAndKDrawsOnlyThoseNames) {
    caches->storeArea(area("Bay", "1", 20, 20));
    caches->storeArea(area("Kestrel", "0", 20, 60));
    caches->storeArea(area("Lake", "A", 20, 100));
    caches->storeArea(area("Hill", "A", 150, 100));
    kv::AreaNameOptions o;
    o.Display = 1, o.Style = kv::kAreaIconAndName, o.Letters = "BK";
    QImage img = paint(o);
    EXPECT_EQ(square(img, 20, 20), qRgb(128, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(square(img, 20, 60), 0x5A5A5Au); // type "0": grey
    EXPECT_TRUE(text(img, 20, 20));
    EXPECT_TRUE(text(img, 20, 60));
    EXPECT_EQ(square(img, 20, 100), kWhite); // filtered out
    EXPECT_FALSE(text(img, 20, 100));
    // Without letters, "A" is drawn with the grey square.
    o.Letters.clear();
    img = paint(o);
    EXPECT_EQ(square(img, 20, 100), 0x5A5A5Au);
}

TEST_F(AreaDrawing, IconOnlyShowsNamesOfHighlightedEntriesOnly) {
    caches->storeArea(area("Bay", "1", 20, 20));
    kv::AreaNameEntry found = area("Kestrel", "2", 20, 60);
    found.Highlight = 1;
    caches->storeArea(found);
    kv::AreaNameOptions o;
    o.Display = 1; // style 2004
    QImage img = paint(o);
    EXPECT_EQ(square(img, 20, 20), qRgb(128, 255, 0) & 0xFFFFFF);
    EXPECT_FALSE(text(img, 20, 20));
    EXPECT_TRUE(text(img, 20, 60));
    // Hidden names: only the highlighted entry is drawn at all.
    o.Display = 0;
    img = paint(o);
    EXPECT_EQ(square(img, 20, 20), kWhite);
    EXPECT_EQ(square(img, 20, 60), qRgb(0, 128, 0) & 0xFFFFFF);
    EXPECT_TRUE(text(img, 20, 60));
}

// ---- items --------------------------------------------------------------------------------

TEST(ItemNotes, EmptyNotesReadNull) {
    kv::ItemEntry it;
    it.Name = "Pump A";
    it.Note = {"", "Built 1998", ""};
    EXPECT_EQ(kv::ItemNoteLines(it), (QStringList{"Pump A", "NULL", "Built 1998", "NULL"}));
    it.Name.clear();
    EXPECT_TRUE(kv::ItemNoteLines(it).isEmpty());

    // Drawn at the box's bottom-right corner, ten pixels a line.
    auto caches = std::make_unique<kv::OverlayCaches>();
    it.Name = "Pump A", it.Row = 1, it.Column = 1, it.BoxWidth = 20, it.BoxHeight = 20;
    caches->storeItem(it);
    kv::SymbolTable none;
    QImage with = blank(200, 200), without = blank(200, 200);
    {
        kv::Canvas c(with);
        kv::DrawItems(c, *caches, none, kv::OverlayView{1, 1}, true);
        kv::Canvas d(without);
        kv::DrawItems(d, *caches, none, kv::OverlayView{1, 1}, false);
    }
    EXPECT_EQ(count(without, QRect(0, 0, 200, 200), kWhite), 200 * 200);
    for (int line = 0; line < 4; ++line)
        EXPECT_GT(count(with, QRect(35, 35 + 10 * line, 60, 10), 0x000000), 0) << line;
}

TEST(OverlayCaches, CapacitiesDropTheSurplus) {
    auto caches = std::make_unique<kv::OverlayCaches>();
    int stored = 0;
    for (int i = 0; i < 5001; ++i)
        stored += caches->storeArea(area("A", "1", 0, 0)) >= 0;
    EXPECT_EQ(stored, 5000);
    EXPECT_EQ(caches->areaCount(), 5000);
    stored = 0;
    kv::ItemEntry it;
    for (int i = 0; i < 4001; ++i)
        stored += caches->storeItem(it) >= 0;
    EXPECT_EQ(stored, 3999); // entries 1 .. 3 999
    EXPECT_EQ(caches->Items[0].State, kv::kStateFree);
    caches->purgeOutside(2, 3, 2, 3); // no entry lies in rows and columns 2-3
    EXPECT_EQ(caches->itemCount(), 0);
    EXPECT_EQ(caches->areaCount(), 0);
}

// Entries stored after a purge emptied the far slots, and entries left in the far slots, are
// all walked: the caches' ends follow every store and purge.
TEST(OverlayCaches, WalksReachEveryEntryAfterStoresAndPurges) {
    auto caches = std::make_unique<kv::OverlayCaches>();
    kv::LineEntry ln;
    ln.Pen = {0, 1, 255, 0, 0};
    for (int row = 1; row <= 50; ++row) {
        ln.Row = row, ln.Column = 1, ln.X1 = 5, ln.X2 = 40, ln.Y1 = ln.Y2 = 30;
        ASSERT_EQ(caches->storeLine(ln), row);
        caches->storeArea(area("A", "1", 0, 0, "Town"));
        caches->Areas[size_t(row - 1)].Row = row, caches->Areas[size_t(row - 1)].Column = 1;
    }
    caches->purgeOutside(50, 50, 1, 1); // only row 50, in the last slots, stays
    EXPECT_EQ(caches->itemCount(), 1);
    EXPECT_EQ(caches->areaCount(), 1);
    EXPECT_EQ(caches->lineEnd(), 51);
    EXPECT_EQ(caches->areaEnd(), 50);
    auto drawn = [&](int row) {
        QImage img = blank(100, 100);
        kv::Canvas c(img);
        kv::DrawLines(c, *caches, kv::OverlayView{row, 1});
        return count(img, QRect(0, 0, 100, 100), kPen);
    };
    EXPECT_EQ(drawn(50), 35);
    EXPECT_EQ(kv::HitTest(*caches, kv::OverlayView{50, 1}, 15 + 20, 15 + 30, false, 0, 0,
                          kv::Selection()),
              50);
    caches->purgeOutside(1, 1, 1, 1); // nothing stays: the walks stop at once
    EXPECT_EQ(caches->lineEnd(), 1);
    EXPECT_EQ(caches->areaEnd(), 0);
    ln.Row = 7;
    EXPECT_EQ(caches->storeLine(ln), 1);
    EXPECT_EQ(drawn(7), 35);
    caches->clearAll();
    EXPECT_EQ(caches->itemCount(), 0);
    EXPECT_EQ(drawn(7), 0);
}

// ---- drawing into a part ------------------------------------------------------------------

// Overlays drawn into a part of the picture (the painter clipped to it, entries wholly outside
// it left out) give the pixels a whole repaint gives there. Each case has an entry that reaches
// into the part only by what its bounds must allow for: the whole repaint has its ink in the
// part, so leaving it out would show.
TEST(OverlaysInAPart, EqualAWholeRepaintThere) {
    using Fill = std::function<void(kv::OverlayCaches&, kv::SymbolTable&)>;
    struct Case {
        const char* what;
        Fill fill;
    };
    const QRect part(100, 100, 60, 60);
    // Tile (1, 1) has its top-left corner at (15, 15): a point (x, y) of it is drawn at
    // (15 + x, 15 + y).
    auto line = [](int x1, int y1, int x2, int y2, int width, int style = 0) {
        return [=](kv::OverlayCaches& o, kv::SymbolTable&) {
            kv::LineEntry ln;
            ln.Row = ln.Column = 1;
            ln.X1 = x1 - 15, ln.Y1 = y1 - 15, ln.X2 = x2 - 15, ln.Y2 = y2 - 15;
            ln.Pen = {style, width, 0, 0, 255};
            o.storeLine(ln);
        };
    };
    // An item whose box's top-left corner is at (20, 20), 100 x 100: record points are offsets.
    auto item = [](Params rec, int penWidth, const char* name = "") {
        return [=](kv::OverlayCaches& o, kv::SymbolTable& t) mutable {
            rec[2] = penWidth;
            t.Records.push_back({"Sym", rec});
            t.buildGroups();
            kv::ItemEntry it;
            it.Symbol = "Sym", it.Name = name, it.Row = it.Column = 1;
            it.BoxX = it.BoxY = 5, it.BoxWidth = it.BoxHeight = 100;
            it.Note = {"Built in the year 1998 by the county", "", ""};
            o.storeItem(it);
        };
    };
    auto named = [](const char* name, int x, int y) {
        return [=](kv::OverlayCaches& o, kv::SymbolTable&) {
            o.storeArea(area(name, "3", x - 15, y - 15, "Town"));
        };
    };
    const Case cases[] = {
        {"a line across the part, both ends outside", line(30, 130, 260, 135, 1)},
        {"a thin dashed line across a corner", line(80, 150, 140, 90, 1, 1)},
        {"a thick line beside the left edge", line(95, 20, 95, 260, 11)},
        {"a thick line ending just above the part", line(130, 10, 130, 95, 12)},
        {"an ellipse with a thick pen just outside", item(record(207, 1, {{0, 90}, {76, 130}}), 12)},
        {"an arc reaching in past both its points",
         item(record(203, 0, {{0, 110}, {50, 80}}), 1)},
        {"a hatched polygon reaching in at one corner",
         item(record(206, 2, {{0, 0}, {170, 0}, {0, 170}}, 4), 1)},
        {"item notes reaching in from the left", item(record(205, 0, {{0, 0}, {10, 10}}), 1, "Pump A")},
        {"an area name reaching in from the left", named("Kestrel Bay Lookout Point", 50, 120)},
        {"a Chinese area name reaching in", named("青湖南岸观景台青湖南岸", 60, 125)},
        {"an area name reaching in by a tab", named("\tB", 20, 125)},
        {"an area square across the top edge", named("", 130, 101)},
    };
    kv::AreaNameOptions options;
    options.Display = 1, options.Style = kv::kAreaIconAndName;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto caches = std::make_unique<kv::OverlayCaches>();
        kv::SymbolTable symbols;
        k.fill(*caches, symbols);
        // Entries far from the part as well, which the part leaves out.
        line(200, 250, 290, 290, 1)(*caches, symbols);
        named("Far", 250, 20)(*caches, symbols);
        const kv::OverlayView view{1, 1};
        auto paint = [&](const QRect* area) {
            QImage img = blank(300, 300);
            kv::Canvas c(img);
            if (area) c.painter().setClipRect(*area);
            kv::DrawItems(c, *caches, symbols, view, true, area);
            kv::DrawLines(c, *caches, view, area);
            kv::DrawAreaNames(c, *caches, options, view, false, area);
            return img;
        };
        const QImage whole = paint(nullptr), inPart = paint(&part);
        ASSERT_LT(count(whole, part, kWhite), part.width() * part.height()) << "nothing reaches in";
        EXPECT_EQ(whole.copy(part), inPart.copy(part));
        // Whatever lies wholly outside the part leaves the picture outside it as it was.
        EXPECT_EQ(count(inPart, QRect(180, 180, 120, 120), kWhite), 120 * 120);
        EXPECT_EQ(count(inPart, QRect(200, 0, 100, 60), kWhite), 100 * 60);
    }
}

// The bounds hold every pixel an entry paints: drawn alone and whole, nothing lies outside them.
TEST(OverlaysInAPart, BoundsHoldEveryPixelPainted) {
    const kv::OverlayView view{1, 1};
    auto inkOutside = [](const QImage& img, const QRect& r) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += !r.contains(x, y) && px(img, x, y) != kWhite;
        return n;
    };
    const std::pair<Params, int> records[] = {
        {record(202, 0, {{0, 0}, {100, 40}, {30, 90}}), 9},
        {record(203, 0, {{0, 60}, {40, 20}}), 7},
        {record(203, 0, {{80, 30}, {40, 70}}), 1},
        {record(204, 0, {{0, 0}, {120, 0}, {-20, 100}, {100, 100}}), 5},
        {record(205, 2, {{10, 10}, {90, 50}}, 5), 8},
        {record(207, 1, {{10, 10}, {90, 50}}), 15},
        {record(208, 0, {{90, 90}, {10, 30}}), 6},
        {record(206, 1, {{50, 0}, {100, 100}, {0, 100}}), 10},
    };
    for (const auto& [rec, width] : records) {
        SCOPED_TRACE(rec[11]);
        auto caches = std::make_unique<kv::OverlayCaches>();
        kv::SymbolTable symbols;
        Params v = rec;
        v[2] = width;
        symbols.Records.push_back({"Sym", v});
        symbols.buildGroups();
        kv::ItemEntry it;
        it.Symbol = "Sym", it.Name = "Valve 12", it.Row = it.Column = 1;
        it.BoxX = it.BoxY = 60, it.BoxWidth = it.BoxHeight = 100;
        it.Note = {"Checked", "", "Spring"};
        caches->storeItem(it);
        QImage img = blank(320, 320);
        {
            kv::Canvas c(img);
            kv::DrawItems(c, *caches, symbols, view, true);
        }
        EXPECT_EQ(inkOutside(img, kv::ItemPaintBounds(it, symbols, view, true)), 0);
    }
    for (const int width : {1, 2, 9, 20}) {
        kv::LineEntry ln;
        ln.Row = ln.Column = 1, ln.X1 = 80, ln.Y1 = 200, ln.X2 = 200, ln.Y2 = 90;
        ln.Pen = {0, width, 0, 0, 0};
        auto caches = std::make_unique<kv::OverlayCaches>();
        caches->storeLine(ln);
        QImage img = blank(320, 320);
        {
            kv::Canvas c(img);
            kv::DrawLines(c, *caches, view);
        }
        EXPECT_EQ(inkOutside(img, kv::LinePaintBounds(ln, view)), 0) << width;
    }
    for (const char* name : {"Kestrel Bay", "青湖", ""}) {
        auto caches = std::make_unique<kv::OverlayCaches>();
        caches->storeArea(area(name, "2", 100, 100, "Town"));
        kv::AreaNameOptions o;
        o.Display = 1, o.Style = kv::kAreaIconAndName;
        for (const bool chinese : {false, true}) {
            QImage img = blank(320, 320);
            {
                kv::Canvas c(img);
                kv::DrawAreaNames(c, *caches, o, view, chinese);
            }
            EXPECT_EQ(inkOutside(img, kv::AreaNamePaintBounds(caches->Areas[0], view, true)), 0);
        }
    }
    // A text the bounds cannot vouch for is drawn into every part.
    kv::AreaNameEntry tabbed = area("A\tB", "2", 100, 100, "Town");
    EXPECT_EQ(kv::AreaNamePaintBounds(tabbed, view, true), kv::kUnboundedPaint);
    EXPECT_NE(kv::AreaNamePaintBounds(tabbed, view, false), kv::kUnboundedPaint);
}

} // namespace
