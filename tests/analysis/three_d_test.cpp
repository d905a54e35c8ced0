// The 3D study's renderer and texts without a window: projection, smoothing, paint order,
// scales, the span filler against the painter, export texts, and pixel checks of the picture.
#include "analysis/ThreeDDialogs.h"
#include "analysis/ThreeDExport.h"
#include "analysis/ThreeDGrid.h"
#include "analysis/ThreeDRender.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/TitleFit.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace kv {
namespace {

// A grid of n x n valid cells with value f(i, j) and a grey colour.
template <class F> std::unique_ptr<ThreeDGrid> MakeGrid(int n, F f) {
    auto g = std::make_unique<ThreeDGrid>();
    g->size = n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const size_t k = size_t(ThreeDGrid::index(i, j));
            g->value[k] = f(i, j);
            g->valid[k] = 1;
            g->colour[k] = {160, 160, 160};
        }
    g->computeRange();
    g->centreValue = g->at(n / 2, n / 2);
    g->dataTitle = QStringLiteral("Elevation");
    return g;
}

// Settings for hand-computed pictures: no smoothing, no grid, the size defaults already taken.
ThreeDSettings Plain(int n, int cellPixels, double zScale) {
    ThreeDSettings s;
    ApplyGridSizeDefaults(s, n);
    s.lastGridSize = n;
    s.smoothOn = false;
    s.gridOn = false;
    s.colourMode = kColourSurface;
    s.cellPixels = cellPixels;
    s.zScale = zScale;
    return s;
}

TEST(ThreeDProjection, HandComputedPoints) {
    // 20 x 20 cells of 10 pixels on a 400 x 450 client: cx = 200, cy = H = 200. All cells at
    // the base value (100) except (5, 7) at 160; scale 120 gives vertical factor 1.
    auto g = MakeGrid(20, [](int i, int j) { return i == 5 && j == 7 ? 160 : 100; });
    const ThreeDFrame f = FrameForClient(400, 450);
    struct Case {
        double turn, tilt;
        int i, j;
        QPoint expected;
    };
    const Case cases[] = {
        // Base 130: the raised cell stands at h = 30, every other cell at -30.
        // Side view: px = X = 10 j, py = h. Border columns span px 0..190 -> ox = 105; the
        // border lies at py = -30 -> oy = 230; y = 400 - 230 - py.
        {0.0, 0.0, 5, 7, {175, 140}},
        {0.0, 0.0, 0, 0, {105, 200}},
        // Tilt -30 degrees: py = trunc(-Y/2 - 25.98). Border py spans -120..-25 -> oy = 272.
        {0.0, -0.5235988, 4, 6, {165, 400 - 272 + 45}},
        {0.0, -0.5235988, 19, 19, {295, 400 - 272 + 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.turn << " " << c.tilt << " (" << c.i << "," << c.j);
        ThreeDSettings s = Plain(20, 10, 120);
        s.turnAngle = c.turn;
        s.tiltAngle = c.tilt;
        ThreeDRenderer r;
        r.setGeometry(*g, s, true);
        ASSERT_EQ(g->baseValue, 130);
        r.makeHeights(*g, s);
        r.project(*g, s, f);
        EXPECT_EQ(r.point(c.i, c.j), c.expected);
    }
}

TEST(ThreeDProjection, HugeValuesAndScalesStayBounded) {
    auto g =
        MakeGrid(20, [](int i, int j) { return (i + j) % 2 ? 2'000'000'000LL : -2'000'000'000LL; });
    ThreeDSettings s = Plain(20, 60, 300);
    s.tiltAngle = -0.01;
    ThreeDRenderer r;
    QImage image(300, 300, QImage::Format_RGB32);
    r.renderAll(image, *g, s, FrameForClient(300, 300), {}, true);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            EXPECT_LE(std::abs(r.point(i, j).y()), 1 << 23);
}

TEST(ThreeDSmoothing, ByHandAndAgainstBruteForce) {
    std::vector<std::int64_t> in(size_t(kThreeDCapacity) * kThreeDCapacity), out(in.size());
    std::vector<std::int64_t> prefix(size_t(kThreeDCapacity + 1) * (kThreeDCapacity + 1));
    auto at = [&](int i, int j) -> std::int64_t& { return in[size_t(ThreeDGrid::index(i, j))]; };
    const int n = 20;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            at(i, j) = i * 100 + j;
    // Window 3 at (2, 2): (1,1), (1,3), (3,1), (3,3) -> (101 + 103 + 301 + 303) / 4 = 202.
    // Window 11 at the corner (0, 0): rows and columns 1..5 -> 300 + 3.
    // Window 11 at (19, 0): rows 14..18, columns 1..5 -> 1600 + 3.
    CrossFreeAverage(in.data(), n, 3, out.data(), prefix.data());
    EXPECT_EQ(out[size_t(ThreeDGrid::index(2, 2))], 202);
    // Window 3 at the corner (0, 0) keeps only (1, 1).
    EXPECT_EQ(out[size_t(ThreeDGrid::index(0, 0))], 101);
    CrossFreeAverage(in.data(), n, 11, out.data(), prefix.data());
    EXPECT_EQ(out[size_t(ThreeDGrid::index(0, 0))], 303);
    EXPECT_EQ(out[size_t(ThreeDGrid::index(19, 0))], 1603);

    // Random signed values, every window: the prefix sums agree with direct sums (truncation
    // toward zero included).
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-100000, 100000);
    const int m = 31;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            at(i, j) = d(rng);
    for (int w = 3; w <= 11; w += 2) {
        CrossFreeAverage(in.data(), m, w, out.data(), prefix.data());
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) {
                std::int64_t sum = 0, count = 0;
                for (int r = std::max(i - w / 2, 0); r <= std::min(i + w / 2, m - 1); ++r)
                    for (int c = std::max(j - w / 2, 0); c <= std::min(j + w / 2, m - 1); ++c)
                        if (r != i && c != j) sum += at(r, c), ++count;
                ASSERT_EQ(out[size_t(ThreeDGrid::index(i, j))], sum / count)
                    << "w=" << w << " (" << i << "," << j << ")";
            }
    }
}

TEST(ThreeDView, PaintOrderByQuadrant) {
    struct Case {
        double angle;
        bool rowsFromLast, columnsFromLast;
    };
    const Case cases[] = {
        {-3.1415926, true, true}, {-1.5707963, true, true}, {-1.5, false, true},
        {0.0, false, true},       {0.01, false, false},     {1.5707963, false, false},
        {1.6, true, false},       {3.1415926, true, false},
    };
    for (const Case& c : cases) {
        const PaintOrder o = PaintOrderFor(c.angle);
        EXPECT_EQ(o.rowsFromLast, c.rowsFromLast) << c.angle;
        EXPECT_EQ(o.columnsFromLast, c.columnsFromLast) << c.angle;
    }
}

TEST(ThreeDView, VerticalFactorSteps) {
    EXPECT_DOUBLE_EQ(VerticalFactor(149), 149.0 / 120);
    EXPECT_DOUBLE_EQ(VerticalFactor(150), 150.0 / 60);
    EXPECT_DOUBLE_EQ(VerticalFactor(249), 249.0 / 60);
    EXPECT_DOUBLE_EQ(VerticalFactor(250), 250.0 / 30);
}

TEST(ThreeDView, AutoScaleEndsForAnyRangeAndWindow) {
    struct Case {
        std::int64_t high, low;
        int clientHeight;
        double expected;
    };
    const Case cases[] = {
        {3345, 2186, 800, 17},  // 100 * 200 / 1159
        {-100, -500, 800, 50},  // all negative: the span counts, not the sign
        {5, 4, 800, 280},       // flat
        {1'000'000, 0, 800, 2}, // never below 2
        {40, 0, 800, 280},      // above 300 becomes 280
        {3345, 2186, 3, 2},     // a tiny window still ends
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoZScale(c.high, c.low, c.clientHeight), c.expected)
            << c.high << " " << c.low << " " << c.clientHeight;
}

TEST(ThreeDView, DragNeedsAFrameToMeasureAgainst) {
    for (int h : {40, 50, 51}) {
        ThreeDSettings s;
        EXPECT_FALSE(DragAngles(s, FrameForClient(300, h), 10, 10)) << h;
        EXPECT_DOUBLE_EQ(s.turnAngle, 0.3927);
    }
    ThreeDSettings s;
    const ThreeDFrame f = FrameForClient(300, 450); // cx 150, cy 200
    ASSERT_TRUE(DragAngles(s, f, 0, 0));
    EXPECT_DOUBLE_EQ(s.turnAngle, 3.1415926);
    EXPECT_DOUBLE_EQ(s.tiltAngle, 1.5707963);
    ASSERT_TRUE(DragAngles(s, f, 1000, 300));
    EXPECT_DOUBLE_EQ(s.turnAngle, -3.1415926);
    EXPECT_DOUBLE_EQ(s.tiltAngle, -0.5 * 1.5707963);
}

TEST(ThreeDView, SizeZoomAndDefaultRules) {
    ThreeDSettings s;
    ApplyClientSize(s, 100, 1000, 800); // c <= 10 with trunc(c * 1.414) * 80 <= 800 -> 7
    EXPECT_EQ(s.cellPixels, 7);
    ApplyClientSize(s, 100, 100, 100);
    EXPECT_EQ(s.cellPixels, 2);
    ApplyClientSize(s, 240, 1000, 800);
    EXPECT_EQ(s.cellPixels, 2);
    EXPECT_EQ(s.renderMode, kRenderFastSurface);
    ApplyClientSize(s, 20, 1000, 800);
    EXPECT_EQ(s.cellPixels, 18);
    EXPECT_EQ(s.colourMode, kColourFalse);

    struct Zoom {
        int from, delta, cells, mode;
        bool grid;
    };
    const Zoom zooms[] = {{1, -1, 1, kRenderFastSurface, false},
                          {6, 1, 7, kRenderFastSurface, true},
                          {20, 1, 21, kRenderSurface, true},
                          {30, 1, 31, kRenderBars, true},
                          {60, 1, 60, kRenderBars, true}};
    for (const Zoom& z : zooms) {
        s.cellPixels = z.from;
        ApplyZoom(s, z.delta);
        EXPECT_EQ(s.cellPixels, z.cells);
        EXPECT_EQ(s.renderMode, z.mode);
        EXPECT_EQ(s.gridOn, z.grid);
    }

    s.customColourOn = true;
    s.smoothWindow = 3;
    s.zScaleAuto = true;
    ApplyDefaultOptions(s, 240);
    ThreeDSettings fresh;
    EXPECT_EQ(s.renderMode, kRenderFastSurface);
    EXPECT_FALSE(s.customColourOn);
    EXPECT_EQ(s.smoothWindow, 7);
    EXPECT_FALSE(s.zScaleAuto);
    EXPECT_EQ(s.backgroundColour.red, fresh.backgroundColour.red);
}

TEST(ThreeDOptions, WhatOkStores) {
    ThreeDOptionsModel m;
    ThreeDSettings s;
    s.cellPixels = 3;
    s.zScale = 3;
    m.load(s, 100, "Elevation");
    EXPECT_EQ(m.lightnessSlider, 80);
    EXPECT_EQ(m.heightSmoothing, 7);
    m.lightnessSlider = 0;
    m.colourSmoothing = -5;
    m.heightSmoothing = 4; // not in the list
    m.sameAsSurface = false;
    m.settings.gridOn = true;
    m.commit();
    EXPECT_EQ(m.settings.lightness, -80);
    EXPECT_TRUE(m.settings.lightnessChanged);
    EXPECT_EQ(m.settings.colourSmoothSign, 2);
    EXPECT_EQ(m.settings.colourSmoothWindow, 5);
    EXPECT_TRUE(m.settings.smoothOn);
    EXPECT_EQ(m.settings.smoothWindow, 5);
    EXPECT_EQ(m.settings.colourMode, kColourFalse);
    EXPECT_EQ(m.settings.cellPixels, 18); // the grid needs room
    EXPECT_EQ(m.settings.zScale, 20);

    m.load(m.settings, 100, "Elevation");
    EXPECT_EQ(m.colourSmoothing, -5);
    m.heightSmoothing = 0;
    m.colourSmoothing = 11;
    m.commit();
    EXPECT_FALSE(m.settings.smoothOn);
    EXPECT_EQ(m.settings.colourSmoothSign, 1);
    EXPECT_EQ(m.settings.colourSmoothWindow, 11);

    m.chooseDefault();
    EXPECT_TRUE(m.defaultChosen);
    EXPECT_EQ(m.settings.colourSmoothSign, 0);
    EXPECT_TRUE(m.settings.smoothOn);
    EXPECT_EQ(m.settings.smoothWindow, 7);
    EXPECT_EQ(m.settings.colourMode, kColourSurface);
    EXPECT_FALSE(m.settings.gridOn);
}

TEST(ThreeDOptions, PerformanceTexts) {
    ThreeDPerformanceModel m;
    m.position = 0;
    EXPECT_EQ(m.sizeText(), "3D plot size = 20 x 20 = 400");
    const std::pair<int, const char*> cases[] = {
        {39, "false color with grid"},
        {40, "same as surface color with grid option"},
        {99, "same as surface color with grid option"},
        {100, "same as surface color"},
        {220, "same as surface color"},
    };
    for (auto [position, text] : cases) {
        m.position = position;
        EXPECT_EQ(m.colouringText(), text) << position;
    }
    EXPECT_EQ(m.sizeText(), "3D plot size = 240 x 240 = 57600");
}

TEST(ThreeDColours, FalseColourScale) {
    EXPECT_EQ(FalseColourHue(5, 5, 5), 160); // span 0
    EXPECT_EQ(FalseColourHue(0, 0, 100), 160);
    EXPECT_EQ(FalseColourHue(100, 0, 100), 60);   // step 160/100 = 1
    EXPECT_EQ(FalseColourHue(2, 0, 2), 0);        // step 80, limited at 0
    EXPECT_EQ(FalseColourHue(1600, 0, 1600), 15); // step 11: 160 - 1600/11
}

// The span filler against the painter: on random triangles they differ at most on pixels
// an edge passes through (where the two tie-breaking rules may choose differently).
TEST(ThreeDFiller, AgreesWithThePainterAwayFromEdges) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(-10, 70);
    for (int t = 0; t < 200; ++t) {
        const QPoint a(d(rng), d(rng)), b(d(rng), d(rng)), c(d(rng), d(rng));
        QImage ours(64, 64, QImage::Format_RGB32), ref(64, 64, QImage::Format_RGB32);
        ours.fill(Qt::white);
        ref.fill(Qt::white);
        FillTriangle(ours, a, b, c, qRgb(0, 0, 0));
        {
            QPainter p(&ref);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            const QPoint poly[3] = {a, b, c};
            p.drawPolygon(poly, 3);
        }
        auto nearEdge = [&](int x, int y) {
            const QPointF pc(x + 0.5, y + 0.5);
            const QPoint v[3] = {a, b, c};
            for (int k = 0; k < 3; ++k) {
                const QPointF p = v[k], q = v[(k + 1) % 3];
                const QPointF e = q - p;
                const double len = std::hypot(e.x(), e.y());
                if (len == 0) continue;
                const double dist =
                    std::fabs(e.x() * (pc.y() - p.y()) - e.y() * (pc.x() - p.x())) / len;
                if (dist <= 1.0) return true;
            }
            return false;
        };
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (ours.pixel(x, y) != ref.pixel(x, y)) {
                    ASSERT_TRUE(nearEdge(x, y)) << "triangle " << t << " pixel " << x << "," << y;
                }
    }
}

TEST(ThreeDFiller, SplitQuadHasNoSeamsOrOverlaps) {
    // Two triangles sharing the diagonal of a square cover it exactly once: counting writes by
    // adding into a channel shows any pixel filled twice.
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    const QPoint a(3, 3), b(33, 5), c(31, 36), d(2, 30);
    FillTriangle(img, a, b, c, qRgb(0, 0, 200));
    QImage second(40, 40, QImage::Format_RGB32);
    second.fill(qRgb(0, 0, 0));
    FillTriangle(second, a, c, d, qRgb(0, 0, 200));
    int both = 0, either = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool p = qBlue(img.pixel(x, y)), q = qBlue(second.pixel(x, y));
            both += p && q;
            either += p || q;
        }
    EXPECT_EQ(both, 0);
    EXPECT_GT(either, 800);
}

// A 20 x 20 grid with value 6i + j - 5 (one-digit and negative values) and one cell without data.
std::unique_ptr<ThreeDGrid> ExportGrid() {
    auto g = MakeGrid(20, [](int i, int j) { return 6 * i + j - 5; });
    g->valid[size_t(ThreeDGrid::index(0, 1))] = 0;
    g->computeRange();
    return g;
}

TEST(ThreeDExport, GoldenTexts) {
    auto g = ExportGrid();
    ThreeDSettings s = Plain(20, 10, 20);
    ThreeDRenderer r;
    r.setGeometry(*g, s, true);
    r.makeHeights(*g, s);
    const ThreeDInfoTexts info =
        MakeThreeDInfoTexts(*g, "N40 W105", "N41 W106", "N39 W104", "30", "m", false);
    struct Case {
        int format;
        bool header;
        bool chinese;
        QString start; // the text begins with this
        QString row19; // the last row
    };
    const QString header = "Data Domain:\r\n"
                           "Upper-left corner: N41 W106\r\n"
                           "Lower-right corner: N39 W104\r\n"
                           "Centered: H=[";
    const Case cases[] = {
        {kExportComma, false, false, "-5,NULL,-3,-2,-1,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,\r\n",
         "109,110,111,112,113,114,115,116,117,118,119,120,121,122,123,124,125,126,127,128,\r\n"},
        {kExportTab, false, false,
         "-5\tNULL\t-3\t-2\t-1\t0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t\r\n",
         "109\t110\t111\t112\t113\t114\t115\t116\t117\t118\t119\t120\t121\t122\t123\t124\t125\t126"
         "\t127\t128\t\r\n"},
        // Widest text is "NULL": every field is 5 wide.
        {kExportFixed, false, false,
         "   -5 NULL   -3   -2   -1    0    1    2    3    4    5    6    7    8    9   10   11   "
         "12   13   14\r\n",
         "  109  110  111  112  113  114  115  116  117  118  119  120  121  122  123  124  125  "
         "126  127  128\r\n"},
        {kExportComma, true, false, header, ""},
        {kExportComma, true, true,
         QStringLiteral("数据覆盖区域:\r\nUpper-left corner: N41 W106\r\n"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format * 10 + c.header);
        const QString text = ThreeDExportText(*g, r, s, c.format, c.header, info, c.chinese);
        EXPECT_TRUE(text.startsWith(c.start)) << text.left(200).toStdString();
        if (!c.row19.isEmpty()) {
            EXPECT_TRUE(text.endsWith(c.row19)) << text.right(200).toStdString();
        }
        EXPECT_EQ(text.count("\r\n"), c.header ? 20 + 10 : 20);
    }
    const QString chinese = ThreeDExportText(*g, r, s, kExportTab, true, info, true);
    EXPECT_TRUE(chinese.contains(QStringLiteral("当前值域范围: Maximum=128; Minimum=-5;\r\n"
                                                "数据水平分辨率=30m\r\n\r\n"
                                                "Elevation数据总量: (行X列)=20X20:\r\n\r\n")));
    const QString full = ThreeDExportText(*g, r, s, kExportTab, true, info, false);
    EXPECT_TRUE(
        full.contains("\r\n\r\nCurrent data range: Maximum=128; Minimum=-5;\r\n"
                      "Data ground resolution=30m\r\n\r\n"
                      "Total Elevation data points (Rows X Columns)=20X20:\r\n\r\n-5\tNULL"))
        << full.left(400).toStdString();
    // Smoothing on: the smoothed numbers and the coefficient line.
    s.smoothOn = true;
    s.smoothWindow = 3;
    r.makeHeights(*g, s);
    const QString smoothed = ThreeDExportText(*g, r, s, kExportComma, true, info, false);
    EXPECT_TRUE(
        smoothed.contains("Original data have been smoothed; Smoothing coefficient=3;\r\n"));
    // Cell (2, 2): neighbours (1,1), (1,3), (3,1), (3,3) = 2, 4, 14, 16 -> 9.
    const QStringList rows = smoothed.split("\r\n");
    EXPECT_EQ(rows[rows.size() - 19].split(',')[2], "9");
}

TEST(ThreeDExport, FixedWidthWithoutNullPadsToTheWidestNumber) {
    auto g = MakeGrid(20, [](int i, int j) { return i == 0 && j == 0 ? -5 : i == 1 ? 120 : 7; });
    ThreeDSettings s = Plain(20, 10, 20);
    ThreeDRenderer r;
    r.setGeometry(*g, s, true);
    r.makeHeights(*g, s);
    const QString text = ThreeDExportText(*g, r, s, kExportFixed, false, {}, false);
    EXPECT_TRUE(text.startsWith("  -5   7   7")) << text.left(40).toStdString();
    EXPECT_EQ(text.split("\r\n")[1].left(8), " 120 120");
}

TEST(ThreeDExport, WindowTitle) {
    auto g = MakeGrid(20, [](int, int) { return 1; });
    g->dataTitle = "Elevation";
    g->sourceRow = 3;
    g->sourceColumn = 4;
    EXPECT_EQ(ThreeDWindowTitle(*g, {}, false), "Elevation 3D Study; Data from (Row=3, Col=4)");
    EXPECT_EQ(ThreeDWindowTitle(*g, {}, true),
              QStringLiteral("Elevation 三维表示;  数据源于 (行=3, 列=4)"));
    const ThreeDInfoTexts info = MakeThreeDInfoTexts(*g, "P", "", "", "", "", false);
    EXPECT_EQ(ThreeDWindowTitle(*g, info, false), "Centered: H=[1]; P");
}

TEST(ThreeDExtraction, SamplesOutsideTheTileAreaOrTheCodingSetAreNoData) {
    // A picture of one colour, 100 x 80 client: tile area x, y in 16..99 / 16..79.
    QImage screen(100, 80, QImage::Format_RGB32);
    const Rgb rgb = HslToRgb(100, 200, 120);
    screen.fill(qRgb(rgb.red, rgb.green, rgb.blue));
    const Hsl hsl = RgbToHsl(rgb.red, rgb.green, rgb.blue);
    ColorCodingSet plain; // no colour coding: the hue is the value
    PatchSource source;
    source.values = {&plain, nullptr, nullptr, nullptr, ViewGeometry{99, 79, 1, 1}};
    source.screen = &screen;
    auto grid = std::make_unique<ThreeDGrid>();
    // N = 20 at (20, 70): columns 10..29, rows 60..79; x < 16 is the ruler.
    ExtractPatch(source, 20, 70, 20, false, *grid);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const bool inside = 20 + j - 10 >= 16;
            ASSERT_EQ(grid->isValid(i, j), inside) << i << "," << j;
            if (inside) {
                ASSERT_EQ(grid->at(i, j), hsl.hue);
            }
        }
    EXPECT_EQ(grid->validCount, 20 * 14);
    EXPECT_EQ(grid->dataTitle, "Color Hue ");
    // N beyond the capacity is held to 240; a patch mostly outside the window.
    ExtractPatch(source, 50, 40, 1000, false, *grid);
    EXPECT_EQ(grid->size, 240);
    EXPECT_EQ(grid->validCount, 84 * 64);
    // A luminosity study reads the luminosity.
    source.luminosityStudy = true;
    ExtractPatch(source, 50, 40, 20, true, *grid);
    EXPECT_EQ(grid->at(10, 10), hsl.luminosity);
    EXPECT_EQ(grid->dataTitle, QStringLiteral("色调亮度 "));
    // IMPO colours outside the coding set carry no data (not a large number).
    ColorCodingSet impo;
    impo.import = true;
    impo.fields[DataName] = "Rain";
    impo.CodingParams[ListCount] = 10;
    impo.CodingParams[ReferenceHue] = 120;
    ImportColorList empty; // a list without entries: every colour is out of the set
    empty.built = 1;
    source.values.coding = &impo;
    source.values.list = &empty;
    source.luminosityStudy = false;
    ExtractPatch(source, 50, 40, 20, false, *grid);
    EXPECT_EQ(grid->validCount, 0);
    EXPECT_EQ(grid->dataHigh, 0);
    EXPECT_EQ(grid->dataLow, 0);
}

TEST(ThreeDExtraction, DataTitles) {
    ColorCodingSet mask, breakpoints, hue;
    mask.mask = true;
    mask.fields[DataName] = "Elevation";
    breakpoints.fields[DataName] = "Depth";
    breakpoints.fields[DataLayers] = "YNNNN";
    breakpoints.numbers[CodingType] = 1;
    hue.fields[DataName] = "Land use";
    struct Case {
        const ColorCodingSet* coding;
        int layer;
        bool luminosity, chinese;
        QString title;
    };
    const Case cases[] = {
        {&mask, 0, false, false, "Elevation"},
        {&mask, 0, true, false, "Elevation"},
        {&breakpoints, 0, false, false, "Depth"},
        {&breakpoints, 0, true, false, "Luminosity of Depth"},
        {&breakpoints, 0, true, true, QStringLiteral("Depth的亮度 ")},
        {&breakpoints, 1, false, false, "Color Hue "}, // not a data layer
        {&hue, 0, false, true, QStringLiteral("色调 ")},
        {&hue, 0, true, false, "Luminosity of Color Hue "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThreeDDataTitle(*c.coding, c.layer, c.luminosity, c.chinese), c.title)
            << c.title.toStdString();
}

bool Reddish(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

TEST(ThreeDPicture, CentreMarkerStandsOnTheCentreCell) {
    auto g = MakeGrid(40, [](int i, int j) { return 1000 + 10 * i + 5 * j; });
    for (int mode : {kRenderSurface, kRenderFastSurface, kRenderBars}) {
        SCOPED_TRACE(mode);
        ThreeDSettings s = Plain(40, 8, 60);
        s.renderMode = mode;
        ThreeDRenderer r;
        QImage image(500, 500, QImage::Format_RGB32);
        r.renderAll(image, *g, s, FrameForClient(500, 500), {}, true);
        QPoint foot = r.point(20, 20), top = r.flagPoint();
        if (mode == kRenderBars) foot = (r.point(20, 20, 0) + r.point(20, 20, 2)) / 2;
        // Red pixels on the marker's line between the centre cell's point and the flag.
        int red = 0;
        for (int k = 1; k < 10; ++k) {
            const QPoint p = foot + (top - foot) * k / 10;
            bool near = false;
            for (int dx = -2; dx <= 2; ++dx)
                near = near || Reddish(image.pixel(p.x() + dx, p.y()));
            red += near;
        }
        EXPECT_GE(red, 6);
        // Far from the marker nothing is red.
        EXPECT_FALSE(Reddish(image.pixel(r.point(2, 2))));
    }
}

TEST(ThreeDPicture, FalseColourRunsFromBlueLowToRedHighAndLightnessLightens) {
    // A ramp rising toward the last column.
    auto g = MakeGrid(40, [](int, int j) { return 100 * j; });
    ThreeDSettings s = Plain(40, 8, 5);
    s.colourMode = kColourFalse;
    s.markCentre = false;
    s.tiltAngle = -1.2;
    ThreeDRenderer r;
    QImage image(500, 500, QImage::Format_RGB32);
    r.renderAll(image, *g, s, FrameForClient(500, 500), {}, true);
    const QRgb low = image.pixel(r.point(20, 3)), high = image.pixel(r.point(20, 37));
    EXPECT_GT(qBlue(low), qRed(low));
    EXPECT_GT(qRed(high), qBlue(high));

    s.colourMode = kColourSurface;
    auto luminosity = [&](int lightness) {
        s.lightness = lightness;
        s.lightnessChanged = lightness != 0;
        r.renderAll(image, *g, s, FrameForClient(500, 500), {}, false);
        const QRgb p = image.pixel(r.point(20, 20) + QPoint(0, 2));
        return RgbToHsl(qRed(p), qGreen(p), qBlue(p)).luminosity;
    };
    const int dark = luminosity(-80), plain = luminosity(0), light = luminosity(80);
    EXPECT_LT(dark, plain);
    EXPECT_LT(plain, light);
    EXPECT_GE(light, plain + 70);
    EXPECT_LE(dark, plain - 70);
}

TEST(ThreeDPicture, EveryModeAndQuadrantStaysInsideTheGrid) {
    // Bars at every edge and all four paint orders; cells without data in the corners.
    auto g = MakeGrid(20, [](int i, int j) { return (i * 31 + j * 17) % 50; });
    g->valid[size_t(ThreeDGrid::index(0, 0))] = 0;
    g->valid[size_t(ThreeDGrid::index(19, 19))] = 0;
    for (double angle : {-3.1415926, -1.5707963, 0.0, 1.5707963, 3.1415926})
        for (int mode : {kRenderBars, kRenderSurface, kRenderFastSurface}) {
            ThreeDSettings s = Plain(20, 12, 40);
            s.turnAngle = angle;
            s.renderMode = mode;
            s.gridOn = true;
            s.artificialBackground = mode == kRenderBars;
            ThreeDRenderer r;
            QImage image(400, 400, QImage::Format_RGB32);
            image.fill(Qt::black);
            r.renderAll(image, *g, s, FrameForClient(400, 400), {true, true, {50, 50}}, true);
            EXPECT_EQ(image.pixel(5, 350), qRgb(255, 255, 255)); // info bar's raised edge
            EXPECT_NE(image.pixel(r.point(10, 10)), qRgb(0, 0, 0));
        }
}

} // namespace
} // namespace kv

TEST(ThreeDDialogs, AreShownAsWideAsTheirTitles) {
    for (int chinese : {0, 1}) {
        kv::G().LanguageFlag = chinese;
        kv::ScriptedDialogs dialogs;
        int n = 60;
        kv::RunThreeDPerformanceDialog(n);
        kv::ThreeDExportModel exportModel;
        exportModel.dataTitle = "Elevation-Terrain-Sample";
        kv::RunThreeDExportDialog(exportModel);
        ASSERT_EQ(dialogs.titles.size(), 2u);
        for (const auto& [title, width] : dialogs.titles) {
            SCOPED_TRACE(title.toStdString());
            EXPECT_GE(width, kv::TitleFitWidth(title, kv::TitleBarFont()));
        }
    }
    kv::G().LanguageFlag = 0;
}

TEST(ThreeDNorthLetter, StaysWholeInsideThePictureAtEveryEdge) {
    QImage image(400, 300, QImage::Format_RGB32);
    for (const QString& letter : {QString::fromUtf8("北"), QString("N")}) {
        QFont font(QStringLiteral("ABCDabcd"));
        font.setPixelSize(letter == "N" ? 11 : 12);
        font.setBold(true);
        const QRect box = QFontMetrics(font, &image).boundingRect(letter);
        // The cross on the top edge (zoomed out, north up), the bottom, the left and right.
        for (const QPoint cross : {QPoint(200, 10), QPoint(200, 0), QPoint(390, 10),
                                   QPoint(10, 150), QPoint(390, 239), QPoint(200, 239)}) {
            SCOPED_TRACE(letter.toStdString() + " at " + std::to_string(cross.x()) + "," +
                         std::to_string(cross.y()));
            const QRect ink = box.translated(kv::NorthLetterOrigin(cross, box, image.width()));
            EXPECT_GE(ink.top(), 0);
            EXPECT_GE(ink.left(), 0);
            EXPECT_LE(ink.right(), image.width() - 1);
            EXPECT_LE(ink.bottom(), image.height() - 1);
            EXPECT_FALSE(ink.contains(cross)); // beside the cross, never over it
        }
    }
}

// A study opens filling its window: the cell size that keeps the turned surface within nine
// tenths of the drawing area, never smaller than the size rules gave; and the automatic vertical
// scale, so a relief of any span stands a quarter of the window high.
TEST(ThreeDView, FirstGridFillsTheWindowAndShowsTheRelief) {
    struct Case {
        int n, width, height, cells;
    } cases[] = {
        {100, 900, 750, 4}, // 0.9 x 700 / (1.414 x 100) = 4.45
        {60, 900, 750, 7},  //
        {240, 900, 750, 1}, // 1.86
        {240, 1920, 1130, 2},
        {20, 900, 750, 22}, //
        {100, 10, 10, 1},   // no room: the smallest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " in " << c.width << "x" << c.height);
        EXPECT_EQ(kv::FillingCellPixels(c.n, c.width, c.height), c.cells);
        // The surface turned by 45 degrees fits.
        EXPECT_LE(c.n * c.cells * 1.4143, std::max(0.9 * std::min(c.width, c.height - 50), 1.0 * c.n * 1.4143));
    }
    kv::ThreeDSettings s;
    kv::ApplyGridSizeDefaults(s, 100);
    kv::ApplyClientSize(s, 100, 900, 750);
    const int sized = s.cellPixels;
    kv::ApplyFirstGrid(s, 100, 2400, 1200, 900, 750);
    EXPECT_EQ(s.cellPixels, std::max(sized, 4));
    EXPECT_EQ(s.zScale, kv::AutoZScale(2400, 1200, 750));
    // The relief then stands about a quarter of the window high, not a few pixels.
    const double relief = kv::VerticalFactor(s.zScale) * (2400 - 1200);
    EXPECT_GT(relief, 750 / 6.0);
    EXPECT_LT(relief, 750 / 2.0);
    // A small grid's fixed 18-pixel cells grow to fill the window too.
    kv::ApplyGridSizeDefaults(s, 20);
    kv::ApplyClientSize(s, 20, 900, 750);
    kv::ApplyFirstGrid(s, 20, 50, 0, 900, 750);
    EXPECT_EQ(s.cellPixels, 22);
}
