// The frame's status bar and the map's scale bar on the sample library: the texts follow the
// pointer through the window's mouse handlers and the active window; the scale bar's length is
// checked against the geodesic between two points of the view, and drawn in the back buffer
// only on the geo-referenced layer; a printed map carries its name, the date and a north arrow.
#include "app/Frame.h"
#include "app/Startup.h"
#include "fieldtools/Ground.h"
#include "fieldtools/Measure.h"
#include "mapview/ItemInfoTool.h"
#include "mapview/MapStatus.h"
#include "mapview/MapWindow.h"
#include "mapview/ScaleBar.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "support/OpenNamedMap.h"
#include "support/SampleFrame.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace kv {
void PrintTo(const StatusTexts& s, std::ostream* os) {
    *os << '{' << qPrintable(s.position) << " | " << qPrintable(s.value) << " | "
        << qPrintable(s.layer) << " | " << qPrintable(s.scale) << '}';
}
} // namespace kv

namespace {

constexpr int kWidth = 900, kHeight = 700;

class MapStatus : public kvtest::SampleFrameTest {
protected:
    kv::DrawDiagram* open(const QString& name) {
        return openSized(name, QSize(kWidth, kHeight));
    }
    // A point over the tiles where the MASK data has a value.
    static bool dataPoint(kv::DrawDiagram& w, int& x, int& y) {
        const kv::ValueView v = w.valueView();
        for (int yy = 80; yy < kHeight - 80; yy += 13)
            for (int xx = 30; xx < kWidth - 40; xx += 11)
                if (kv::SampleAt(v, xx, yy).status == 0 && kv::SampleAt(v, xx, yy).value > 0) {
                    x = xx, y = yy;
                    return true;
                }
        return false;
    }
    // Geodesic metres between two window points of the view, from their position texts.
    static double groundMetres(const kv::DrawDiagram& w, int x0, int y0, int x1, int y1) {
        std::array<QString, 6> a, b;
        kv::PixelToPositionFields(w.geoView(), x0, y0, true, a);
        kv::PixelToPositionFields(w.geoView(), x1, y1, true, b);
        return kv::GeodesicMetres(kv::SignedDegrees(a[0], a[1], a[2]),
                                  kv::SignedDegrees(a[3], a[4], a[5]),
                                  kv::SignedDegrees(b[0], b[1], b[2]),
                                  kv::SignedDegrees(b[3], b[4], b[5]));
    }

};

TEST_F(MapStatus, PointerPositionValueLayerAndScale) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    w->goTo({1, 3, 3}); // the geo-referenced layer, with data
    ASSERT_TRUE(w->geoLayer());
    int x = 0, y = 0;
    ASSERT_TRUE(dataPoint(*w, x, y));
    const long long value = kv::SampleAt(w->valueView(), x, y).value;

    w->onMouseMove(x, y, false, false);
    kv::StatusTexts s = frame->statusTexts();
    EXPECT_EQ(s.position, kv::PixelToPositionLine(w->geoView(), x, y));
    EXPECT_TRUE(s.position.startsWith("Lat.=N")) << qPrintable(s.position);
    EXPECT_EQ(s.value, "Elevation = " + QString::number(value) + " m");
    EXPECT_EQ(s.layer, "Layer 1");
    // The sample's layer 1 has pixels about 30.9 m from north to south, narrower from east to
    // west at its latitude: the status names the east-west size read from the reference.
    ASSERT_TRUE(s.scale.startsWith("1 pixel = ")) << qPrintable(s.scale);
    const double perPixel = s.scale.mid(10).section(' ', 0, 0).toDouble();
    const double measured = groundMetres(*w, 300, 300, 400, 300) / 100.0;
    EXPECT_NEAR(perPixel, measured, measured * 0.005);
    // The title is still the map's name with the position.
    EXPECT_TRUE(w->windowTitle().startsWith("Kestrel-Terrain ( Lat.="));

    // Over the rulers and after the pointer leaves: no position or value, the layer stays.
    w->onMouseMove(5, 200, false, false);
    s = frame->statusTexts();
    EXPECT_TRUE(s.position.isEmpty());
    EXPECT_TRUE(s.value.isEmpty());
    EXPECT_EQ(s.layer, "Layer 1");
    w->onMouseMove(x, y, false, false);
    w->onMouseLeave();
    EXPECT_TRUE(frame->statusTexts().position.isEmpty());

    // Layer 0 is not geo-referenced: no position and no ground scale, its data's value.
    w->goTo({0, 1, 1});
    w->onMouseMove(60, 60, false, false);
    const kv::SampleResult v = kv::SampleAt(w->valueView(), 60, 60);
    ASSERT_EQ(v.status, 0);
    EXPECT_EQ(frame->statusTexts(),
              (kv::StatusTexts{"", "Elevation = " + QString::number(v.value) + " m", "Layer 0", ""}));
}

// Each kind of colour coding gives the status its value, with the map's unit.
TEST_F(MapStatus, ValuesOfEveryCodingKind) {
    struct Case {
        const char* map;
        int layer;
    } cases[] = {{"Kestrel-Rainfall", 0}, {"Kestrel-Moisture", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        kv::DrawDiagram* w = open(c.map);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->pixelLayer());
        const kv::ColorCodingSet& coding = w->data().Coding;
        int shown = 0;
        for (int y = 40; y < kHeight - 40 && shown < 3; y += 37)
            for (int x = 40; x < kWidth - 40 && shown < 3; x += 41) {
                w->onMouseMove(x, y, false, false);
                const QString text = frame->statusTexts().value;
                if (text.isEmpty()) continue;
                ++shown;
                // The value the pixel study reads at the same point, in the status form.
                const kv::SampleResult v = kv::ValueAt(w->valueView(), x, y);
                ASSERT_EQ(v.status, 0);
                EXPECT_EQ(text, coding.field(kv::DataName) + " = " + QString::number(v.value) +
                                    " " + coding.field(kv::DataUnit));
                EXPECT_FALSE(coding.field(kv::DataUnit).isEmpty());
            }
        EXPECT_EQ(shown, 3);
    }
}

TEST_F(MapStatus, FollowsTheActiveWindowAndSpeaksChinese) {
    kv::G().LanguageFlag = 1;
    kv::DrawDiagram* terrain = open("Kestrel-Terrain");
    ASSERT_NE(terrain, nullptr);
    terrain->goTo({1, 1, 1});
    kv::DrawDiagram* network = open("Kestrel-Network");
    ASSERT_NE(network, nullptr);
    network->goTo({0, 1, 1});
    network->onMouseMove(100, 100, false, false);
    EXPECT_EQ(frame->statusTexts().layer, "第 0 层");
    EXPECT_TRUE(frame->statusTexts().scale.isEmpty()); // a schematic: no ground scale
    frame->mdi()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(terrain->parentWidget()));
    EXPECT_EQ(frame->statusTexts().layer, "第 1 层");
    EXPECT_TRUE(frame->statusTexts().scale.startsWith("1 像素 = "));
    terrain->onMouseMove(300, 300, false, false);
    EXPECT_TRUE(frame->statusTexts().position.startsWith("纬度=")) << qPrintable(frame->statusTexts().position);
    // A window that moves while another is active does not speak in the bar.
    frame->mdi()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(network->parentWidget()));
    terrain->onMouseMove(310, 300, false, false);
    EXPECT_EQ(frame->statusTexts().layer, "第 0 层");
    frame->closeAllChildren();
    EXPECT_EQ(frame->statusTexts(), kv::StatusTexts{});
}

// The scale bar: a round length whose pixels span that length on the ground, drawn on the
// geo-referenced layer in the back buffer (and so in copies), not on the other layers.
TEST_F(MapStatus, ScaleBarOnTheGeoLayerOnly) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    w->goTo({1, 3, 3});
    const kv::ScaleBar bar = w->scaleBar();
    ASSERT_TRUE(bar.shown());
    EXPECT_GT(bar.pixels, kv::kScaleBarMaxPixels / 3);
    EXPECT_LE(bar.pixels, kv::kScaleBarMaxPixels);
    const double ground = groundMetres(*w, 200, 300, 200 + bar.pixels, 300);
    EXPECT_NEAR(ground, bar.metres, bar.metres * 0.01);
    EXPECT_TRUE(bar.label == QString::number(bar.metres) + " m" ||
                bar.label == QString::number(bar.metres / 1000) + " km")
        << qPrintable(bar.label);

    const QRect area = kv::ScaleBarArea(w->backBuffer().size());
    ASSERT_FALSE(area.isEmpty());
    const QImage& b = w->backBuffer();
    const int barY = area.bottom() - 6 - 3; // inside the bar
    const int left = area.left() + 6;
    EXPECT_EQ(b.pixel(left + 1, barY) & 0xFFFFFF, 0u);                             // black half
    EXPECT_EQ(b.pixel(left + bar.pixels - 3, barY) & 0xFFFFFF, 0xFFFFFFu);        // white half
    EXPECT_EQ(b.pixel(left + bar.pixels - 1, barY) & 0xFFFFFF, 0u);               // its end
    EXPECT_EQ(b.pixel(area.left() + 2, area.top() + 2) & 0xFFFFFF, 0xFFFFFFu);    // the box

    // Layer 2 has no geo-reference: no bar, the picture is the map's.
    w->goTo({2, 1, 1});
    EXPECT_FALSE(w->scaleBar().shown());
    QImage plain(w->backBuffer().size(), QImage::Format_RGB32);
    kv::RenderMap(plain, w->record(), w->data(), w->look(), true);
    EXPECT_EQ(w->backBuffer().copy(area), plain.copy(area));
}

// A printed map: the map's name and the date above the picture, the picture as the window
// paints it, a north arrow below it on a geo-referenced map.
TEST_F(MapStatus, PrintSheetCarriesNameDateAndNorthArrow) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    w->goTo({1, 3, 3});
    const QDate day(2026, 12, 13);
    const QImage sheet = kv::MapPrintSheet(*w, day);
    const QSize map = w->backBuffer().size();
    ASSERT_EQ(sheet.size(), QSize(map.width(), kv::kSheetHeader + map.height() + kv::kSheetFooter));
    QImage picture(map, QImage::Format_RGB32);
    w->renderPicture(picture);
    EXPECT_EQ(sheet.copy(0, kv::kSheetHeader, map.width(), map.height()), picture);
    // The bar is part of the printed picture.
    const QRect area = kv::ScaleBarArea(map);
    EXPECT_EQ(picture.pixel(area.left() + 7, area.bottom() - 9) & 0xFFFFFF, 0u);

    auto ink = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(sheet.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_GT(ink(QRect(0, 0, map.width() / 2, kv::kSheetHeader - 2)), 50);  // the name
    EXPECT_GT(ink(QRect(map.width() - 160, 0, 160, kv::kSheetHeader - 2)), 30); // the date
    const QRect arrow = kv::NorthArrowArea(map);
    EXPECT_GT(ink(arrow), 50);

    // The network is a schematic: no north arrow, the band stays white.
    kv::DrawDiagram* network = open("Kestrel-Network");
    ASSERT_NE(network, nullptr);
    const QImage plain = kv::MapPrintSheet(*network, day);
    const QRect none = kv::NorthArrowArea(network->backBuffer().size());
    int dark = 0;
    for (int y = none.top(); y <= none.bottom(); ++y)
        for (int x = none.left() - 20; x <= none.right(); ++x)
            dark += qGray(plain.pixel(x, y)) < 100;
    EXPECT_EQ(dark, 0);
}

} // namespace
