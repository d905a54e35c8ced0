// Reading the map on the sample library: the pixel study's panel, scale and hint on the terrain
// (MASK), rainfall (IMPO) and moisture (breakpoint) maps, the image filter's counts against a
// direct count from the data tiles, and the shaded relief, all checked in the back buffer.
#include "analysis/PixelPass.h"
#include "app/Frame.h"
#include "app/Startup.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "mapview/ImageFilter.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "mapview/ShadedRelief.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "plugins/PluginHost.h"
#include "support/OpenNamedMap.h"
#include "support/SampleFrame.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 900, kHeight = 700;

class ReadingMap : public kvtest::SampleFrameTest {
protected:

    // Opens the named map through the Open map dialog, sized and loaded.
    kv::DrawDiagram* open(const QString& name) {
        return openSized(name, QSize(kWidth, kHeight));
    }

    // A point over a cached data tile whose sample has data, scanning from (x0, y0).
    static bool dataPoint(kv::DrawDiagram& w, int& x, int& y) {
        const kv::ValueView v = w.valueView();
        for (int yy = 80; yy < kHeight - 60; yy += 13)
            for (int xx = 30; xx < kWidth - 40; xx += 11)
                if (kv::SampleAt(v, xx, yy).status == 0 && kv::SampleAt(v, xx, yy).value > 0) {
                    x = xx, y = yy;
                    return true;
                }
        ADD_FAILURE() << "layer " << w.record().Layer << " data tiles "
                      << w.data().MaskTiles.count() << " first row " << w.record().firstRow()
                      << " column " << w.record().firstColumn();
        return false;
    }

};

// Pixels of the client area the map's cached tiles of the current layer cover.
long long MapPixels(const kv::DrawDiagram& w) {
    const kv::MapRecord& r = w.record();
    const QRect client(kv::kRuler, kv::kRuler, w.backBuffer().width() - kv::kRuler,
                       w.backBuffer().height() - kv::kRuler);
    long long n = 0;
    for (int i = 0; i < kv::kTileSlots; ++i)
        if (const kv::TileSlot& t = w.data().Tiles.slot(i);
            t.InUse && t.Layer == r.Layer && r.showsTile(t.Row, t.Column)) {
            const QRect on = QRect(r.tileLeft(t.Column), r.tileTop(t.Row), kv::kTileSide,
                                   kv::kTileSide)
                                 .intersected(client);
            n += (long long)on.width() * on.height();
        }
    return n;
}

// How many pixels of `r` differ between two pictures.
int Differing(const QImage& a, const QImage& b, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

QRgb Panel(const kv::DrawDiagram& w, int x, int y) {
    return w.backBuffer().pixel(x, y) & 0xFFFFFF;
}

TEST_F(ReadingMap, TerrainPanelScaleAndHint) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->pixelLayer());
    auto* study = w->tool<kv::PixelStudy>();
    ASSERT_NE(study, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(dataPoint(*w, x, y));
    const QRgb under = w->backBuffer().pixel(x, y);
    const kv::SampleResult s = kv::SampleAt(w->valueView(), x, y);

    w->onMouseMove(x, y, false, false);
    EXPECT_EQ(study->panelLines()[1],
              "At cursor location Elevation=" + QString::number(s.value) + " (m)");
    EXPECT_TRUE(study->panelLines()[2].isEmpty());
    EXPECT_EQ(study->readoutText(), "Elevation=" + QString::number(s.value));
    EXPECT_EQ(study->readoutValue(), QString::number(s.value));
    const kv::Hsl hsl = kv::RgbToHsl(qRed(under), qGreen(under), qBlue(under));
    EXPECT_EQ(study->panelLines()[0], QString("Pixel color:Hue=%1;  Saturation=%2;  Luminosity=%3")
                                          .arg(hsl.hue)
                                          .arg(hsl.saturation)
                                          .arg(hsl.luminosity));
    // The panel: grey inside its edges, the magnifier's centre cell the pixel's own colour.
    EXPECT_EQ(Panel(*w, 405, 25), qRgb(192, 192, 192) & 0xFFFFFF);
    EXPECT_EQ(Panel(*w, 60 + 14 + 6, 19 + 14 + 6), under & 0xFFFFFF);
    // Text was written on lines 1 and 2 (dark ink somewhere in their band).
    for (int line = 1; line <= 2; ++line) {
        bool ink = false;
        for (int yy = 3 + 14 * line; yy < 3 + 14 * line + 12 && !ink; ++yy)
            for (int xx = 110; xx < 300 && !ink; ++xx)
                ink = qRed(w->backBuffer().pixel(xx, yy)) < 40;
        EXPECT_TRUE(ink) << "line " << line;
    }
    // The scale and its marker at the value's hue.
    const kv::TilePoint p = [&] {
        kv::TilePoint tp;
        kv::WindowPointToTile(w->valueView().geometry, x, y, tp);
        return tp;
    }();
    const kv::DataTile* tile = w->data().MaskTiles.find(p.row, p.column);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(study->scaleDrawn());
    EXPECT_EQ(study->markerX(),
              kv::kScaleLeft + kv::FalseColorHue(tile->maximum, tile->threshold, s.value));
    const auto hue0 = kv::HslToRgb(0, hsl.saturation, hsl.luminosity);
    EXPECT_EQ(Panel(*w, kv::kScaleLeft, 58), qRgb(hue0.red, hue0.green, hue0.blue) & 0xFFFFFF);
    // The hint bar at the bottom, its colour phase moving with the mouse.
    const int W = w->backBuffer().width(), H = w->backBuffer().height();
    EXPECT_EQ(Panel(*w, W - 30, H - 11), qRgb(192, 192, 192) & 0xFFFFFF);
    const int phase = study->hintPhase();
    w->onMouseMove(x + 1, y, false, false);
    EXPECT_EQ(study->hintPhase(), (phase + 1) % 3);

    // Off the tiles and far outside the window: nothing read, nothing drawn, no crash.
    const QString before = study->panelLines()[1];
    w->onMouseMove(-500, 4000, false, true);
    w->onMouseMove(W + 300, 20, false, true);
    EXPECT_EQ(study->panelLines()[1], before);

    // Switched off: no panel on a right-drag, the menu caption back to "Get Image Pixel Data".
    w->onCommand(kv::cmd::MapPixel);
    EXPECT_FALSE(w->tool<kv::PixelStudy>()->on());
    EXPECT_NE(Panel(*w, 405, 25), qRgb(192, 192, 192) & 0xFFFFFF);
    w->onMouseMove(x, y, false, true);
    EXPECT_NE(Panel(*w, 405, 25), qRgb(192, 192, 192) & 0xFFFFFF);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ReadingMap, RainfallAndMoistureReadouts) {
    kv::DrawDiagram* rain = open("Kestrel-Rainfall");
    ASSERT_NE(rain, nullptr);
    ASSERT_TRUE(rain->data().Coding.import);
    auto* study = rain->tool<kv::PixelStudy>();
    int checked = 0;
    for (int x = 200; x < 800; x += 97) {
        const kv::ImportResult r = kv::ImportValueAt(rain->valueView(), x, 400);
        rain->onMouseMove(x, 400, false, false);
        const QString expected = r.status == 0 ? kv::ValueText(rain->data().Coding, r.value)
                                               : QString("Out of color coding set");
        EXPECT_EQ(study->panelLines()[1], expected) << x;
        EXPECT_EQ(study->panelLines()[2], "Right click to switch Image analysis On/Off");
        checked += r.status == 0;
    }
    EXPECT_GT(checked, 0);

    kv::DrawDiagram* wet = open("Kestrel-Moisture");
    ASSERT_NE(wet, nullptr);
    study = wet->tool<kv::PixelStudy>();
    checked = 0;
    for (int x = 200; x < 800; x += 97) {
        const QRgb c = wet->backBuffer().pixel(x, 300);
        const kv::Hsl h = kv::RgbToHsl(qRed(c), qGreen(c), qBlue(c));
        wet->onMouseMove(x, 300, false, false);
        QString expected = "Out of color coding set";
        if (h.saturation >= 50 && h.luminosity <= 200 &&
            kv::BreakpointHolds(wet->data().Coding, h.hue))
            expected =
                kv::ValueText(wet->data().Coding, kv::BreakpointPercent(wet->data().Coding, h.hue));
        EXPECT_EQ(study->panelLines()[1], expected) << x;
        checked += expected.contains('=');
    }
    EXPECT_GT(checked, 0);
}

TEST_F(ReadingMap, FilterOnABandOfHeightsCountsWhatTheTilesHold) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(dataPoint(*w, x, y));
    w->onMouseMove(x, y, false, false);
    const long long v = w->tool<kv::PixelStudy>()->readoutValue().toLongLong();
    const long long lo = v - 60, hi = v + 60;
    dialogs.answers.insert(
        {kv::kFilterTemplate, kv::DialogAnswer{true, [&](void* p) {
                                                   auto* m = static_cast<kv::FilterDialogModel*>(p);
                                                   ASSERT_TRUE(m->selectAnalysis(false));
                                                   m->selectCondition(kv::FilterBetween);
                                                   m->Lower = QString::number(hi); // swapped bounds
                                                   m->Upper = QString::number(lo);
                                                   m->KeepOn = true;
                                               }}});
    w->onCommand(kv::cmd::MapFilterOn);
    auto* filter = w->tool<kv::ImageFilter>();
    ASSERT_EQ(filter->filterState(), kv::FilterBetween);
    EXPECT_EQ(filter->settings().FilterLower, lo);
    EXPECT_EQ(filter->settings().FilterUpper, hi);
    long long shown = 0;
    const kv::ValueView view = w->valueView();
    const int W = w->backBuffer().width(), H = w->backBuffer().height();
    for (int yy = kv::kRuler; yy < H; ++yy)
        for (int xx = kv::kRuler; xx < W; ++xx) {
            const kv::SampleResult s = kv::SampleAt(view, xx, yy);
            shown += s.status == 0 && lo <= s.value && s.value <= hi;
        }
    EXPECT_EQ(filter->counts().shown, shown);
    // The map's own pixels, not the canvas beside a small layer.
    EXPECT_EQ(filter->counts().scanned(), MapPixels(*w));
    EXPECT_LE(filter->counts().scanned(), (W - kv::kRuler) * (H - kv::kRuler));
    EXPECT_GT(shown, 0);
    EXPECT_GT(filter->counts().hidden, 0);
    // The pixel study's third line names the counts (read on a map whose panel shows it).
    bool countsShown = false;
    const QString count = w->tool<kv::PixelStudy>()->pixelCountText(&countsShown);
    EXPECT_TRUE(countsShown);
    EXPECT_EQ(count, QString("Pixel count: Displayed=%1; Hidden=%2")
                         .arg(filter->counts().shown)
                         .arg(filter->counts().hidden));
    // Kept on: a repaint filters again.
    w->repaintNow();
    EXPECT_EQ(filter->filterState(), kv::FilterBetween);

    // A bound that is not a number is refused with "Data range error".
    struct Bad {
        const char *lower, *upper;
        bool byHue;
    };
    for (const Bad& b : {Bad{"abc", "10", false}, Bad{"", "10", false}, Bad{"-1", "100", true},
                         Bad{"0", "240", true}}) {
        messages.messages.clear();
        dialogs.answers.insert(
            {kv::kFilterTemplate, kv::DialogAnswer{true, [&](void* p) {
                                                       auto* m =
                                                           static_cast<kv::FilterDialogModel*>(p);
                                                       m->selectAnalysis(b.byHue);
                                                       m->selectCondition(kv::FilterBetween);
                                                       m->Lower = b.lower;
                                                       m->Upper = b.upper;
                                                   }}});
        w->onMouseMove(x, y, false, false);
        w->onCommand(kv::cmd::MapFilterOn);
        ASSERT_EQ(messages.messages.size(), 1u) << b.lower;
        EXPECT_EQ(messages.messages[0].second, "Data range error");
        EXPECT_EQ(filter->filterState(), kv::FilterOff);
    }

    // Not kept on: one filtered picture, then a scroll shows the map unfiltered.
    dialogs.answers.insert(
        {kv::kFilterTemplate, kv::DialogAnswer{true, [&](void* p) {
                                                   auto* m = static_cast<kv::FilterDialogModel*>(p);
                                                   m->selectCondition(kv::FilterAbove);
                                               }}});
    w->onMouseMove(x, y, false, false);
    w->onCommand(kv::cmd::MapFilterOn);
    EXPECT_EQ(filter->filterState(), kv::FilterOff);
    EXPECT_GT(filter->counts().scanned(), 0);

    // Off: counts cleared.
    w->onCommand(kv::cmd::MapFilterOff);
    EXPECT_EQ(filter->counts().scanned(), 0);
}

// The rainfall map (720 x 480 pixels with its legend) is smaller than the window: the filter
// looks at and counts the map's pixels, not the empty canvas beside and below it.
TEST_F(ReadingMap, FilterCountsTheMapsPixelsOnly) {
    kv::DrawDiagram* w = open("Kestrel-Rainfall");
    ASSERT_NE(w, nullptr);
    const kv::MapRecord& r = w->record();
    // Every tile of the map is in view, and the map ends inside the window.
    const int tiles = w->data().Tiles.count();
    int right = 0, bottom = 0;
    for (int i = 0; i < kv::kTileSlots; ++i)
        if (const kv::TileSlot& t = w->data().Tiles.slot(i); t.InUse) {
            right = std::max(right, r.tileLeft(t.Column) + kv::kTileSide);
            bottom = std::max(bottom, r.tileTop(t.Row) + kv::kTileSide);
        }
    ASSERT_GT(tiles, 0);
    ASSERT_LT(right, kWidth - 50);
    ASSERT_LT(bottom, kHeight - 50);
    EXPECT_EQ(kv::ShownMapArea(r, w->data().Tiles, w->data().MaskTiles, QSize(kWidth, kHeight)),
              QRect(kv::kRuler, kv::kRuler, right - kv::kRuler, bottom - kv::kRuler));

    // A pixel with a value, picked by the pixel study.
    int x = 0, y = 0;
    for (int yy = 100; yy < bottom && !x; yy += 7)
        for (int xx = 100; xx < right - 150 && !x; xx += 7)
            if (const kv::ImportResult v = kv::ImportValueAt(w->valueView(), xx, yy);
                v.status == 0 && v.value > 800)
                x = xx, y = yy;
    ASSERT_GT(x, 0);
    w->onMouseMove(x, y, false, false);
    const long long t = w->tool<kv::PixelStudy>()->readoutValue().toLongLong();
    w->repaintNow();
    const QImage before = w->backBuffer().copy();
    dialogs.answers.insert(
        {kv::kFilterTemplate, kv::DialogAnswer{true, [](void* p) {
                                                   auto* m = static_cast<kv::FilterDialogModel*>(p);
                                                   ASSERT_TRUE(m->selectAnalysis(false));
                                                   m->selectCondition(kv::FilterBelow);
                                                   m->KeepOn = true;
                                               }}});
    w->onCommand(kv::cmd::MapFilterOn);
    auto* filter = w->tool<kv::ImageFilter>();
    ASSERT_EQ(filter->filterState(), kv::FilterBelow);

    // Direct count over the map's pixels as the picture showed them.
    long long shown = 0;
    for (int yy = kv::kRuler; yy < bottom; ++yy)
        for (int xx = kv::kRuler; xx < right; ++xx) {
            const QRgb c = before.pixel(xx, yy);
            const kv::Hsl h = kv::RgbToHsl(qRed(c), qGreen(c), qBlue(c));
            const kv::ImportResult v =
                kv::ImportValueOf(w->data().Coding, *w->data().ImportList, h.hue, h.luminosity);
            shown += v.status == 0 && v.value < t;
        }
    EXPECT_EQ(filter->counts().scanned(), tiles * kv::kTileSide * kv::kTileSide);
    EXPECT_EQ(filter->counts().shown, shown);
    EXPECT_GT(filter->counts().shown, 0);
    EXPECT_GT(filter->counts().hidden, 0);
    // The canvas beside the map is left as it was.
    EXPECT_EQ(w->backBuffer().copy(right, kv::kRuler, kWidth - right, kHeight - kv::kRuler),
              before.copy(right, kv::kRuler, kWidth - right, kHeight - kv::kRuler));
    EXPECT_TRUE(messages.messages.empty());
}

// The relief is drawn from data tiles: its menu entry is offered on the terrain's data layer,
// and not on the rainfall map, whose values come from a colour list.
TEST_F(ReadingMap, ReliefIsOfferedWhereItCanBeDrawn) {
    struct Case {
        const char* map;
        const char* entry;
    };
    for (const Case& c : {Case{"Kestrel-Terrain", "+Elevation Shaded Relief (On/Off)"},
                          Case{"Kestrel-Rainfall", "-Image Shaded Relief (On/Off)"},
                          Case{"Kestrel-Moisture", "-Image Shaded Relief (On/Off)"}}) {
        SCOPED_TRACE(c.map);
        kv::DrawDiagram* w = open(c.map);
        ASSERT_NE(w, nullptr);
        dialogs.popupTexts.clear();
        w->onRButtonDown(200, 200);
        w->onRButtonUp(200, 200);
        ASSERT_EQ(dialogs.popupTexts.size(), 1u);
        EXPECT_TRUE(dialogs.popupTexts[0].contains(c.entry))
            << dialogs.popupTexts[0].join(" | ").toStdString();
    }
}

TEST_F(ReadingMap, ReliefTogglesAndLightsFromTheChosenSun) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    auto* relief = w->tool<kv::ShadedRelief>();
    ASSERT_NE(relief, nullptr);
    const QImage plain = w->backBuffer().copy();
    dialogs.colours.push_back(QColor(40, 160, 40));
    dialogs.answers.insert(
        {kv::kReliefTemplate, kv::DialogAnswer{true, [&](void* p) {
                                                   auto* m = static_cast<kv::ReliefDialogModel*>(p);
                                                   EXPECT_TRUE(m->chooseColour());
                                                   m->Sun = 14;
                                               }}});
    w->onCommand(kv::cmd::MapRelief);
    ASSERT_TRUE(relief->showing());
    EXPECT_EQ(relief->settings().ReliefColouring, kv::ReliefSingleColour);
    EXPECT_EQ(relief->settings().SunPosition, 14);
    ASSERT_EQ(dialogs.coloursAsked.size(), 1u);
    EXPECT_EQ(dialogs.lastCustomColours.size(), 16);
    EXPECT_EQ(dialogs.lastCustomColours.value(1), qRgb(239, 239, 239));
    EXPECT_GT(relief->lastPainted(), 0);
    EXPECT_NE(w->backBuffer(), plain);
    // The pixel study shows no scale over a single-colour relief.
    int x = 0, y = 0;
    ASSERT_TRUE(dataPoint(*w, x, y));
    w->onMouseMove(x, y, false, false);
    EXPECT_FALSE(w->tool<kv::PixelStudy>()->scaleDrawn());
    // Scrolling draws it again over the new picture.
    w->onVScroll(kv::ScrollAction::LineForward);
    EXPECT_TRUE(relief->showing());
    // The next toggle switches it off and the normal picture comes back.
    w->onCommand(kv::cmd::MapRelief);
    EXPECT_FALSE(relief->showing());
    w->onVScroll(kv::ScrollAction::LineBack);
    EXPECT_EQ(w->backBuffer(), plain);
    EXPECT_TRUE(messages.messages.empty());
}

// The dialog of the next start opens with the colouring, colour and sun chosen last.
TEST_F(ReadingMap, TheReliefDialogOfTheNextStartOpensWithTheChoicesMadeLast) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    kv::ReliefDialogModel first;
    dialogs.colours.push_back(QColor(40, 160, 40));
    dialogs.answers.insert(
        {kv::kReliefTemplate, kv::DialogAnswer{true, [&](void* p) {
                                                   auto* m = static_cast<kv::ReliefDialogModel*>(p);
                                                   first = *m;
                                                   EXPECT_TRUE(m->chooseColour());
                                                   m->Sun = 16;
                                               }}});
    w->onCommand(kv::cmd::MapRelief);
    ASSERT_TRUE(w->tool<kv::ShadedRelief>()->showing());
    EXPECT_EQ(first.Colouring, kv::ReliefFalseColour); // nothing was remembered yet
    EXPECT_EQ(first.Sun, kv::kSunNorthWest);

    frame.reset(); // the next start
    frame = std::make_unique<kv::AccessG>(library);
    kv::InstallFrameCommands(*frame);
    w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    kv::ReliefDialogModel next;
    dialogs.answers.insert(
        {kv::kReliefTemplate, kv::DialogAnswer{false, [&](void* p) {
                                                   next = *static_cast<kv::ReliefDialogModel*>(p);
                                               }}});
    w->onCommand(kv::cmd::MapRelief);
    EXPECT_EQ(next.Colouring, kv::ReliefSingleColour);
    EXPECT_EQ(next.Sun, 16);
    const kv::Hsl green = kv::RgbToHsl(40, 160, 40);
    EXPECT_EQ(next.Single.hue, green.hue);
    EXPECT_EQ(next.Single.saturation, green.saturation);
    EXPECT_EQ(next.Single.luminosity, green.luminosity);
    EXPECT_TRUE(messages.messages.empty());
}

// The pixel study's panel never hides the pixel read: the pointer coming onto it sends it to the
// opposite corner, and what it covered comes back.
TEST_F(ReadingMap, ThePixelPanelStepsOutOfThePointersWay) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    auto* study = w->tool<kv::PixelStudy>();
    const QRect home(kv::kPanelLeft, kv::kPanelTop, kv::kPanelRight - kv::kPanelLeft,
                     kv::kPanelBottom - kv::kPanelTop);
    const kv::ValueView view = w->valueView();
    const auto hasData = [&](int x, int y) {
        const kv::SampleResult r = kv::SampleAt(view, x, y);
        return r.status == 0 && r.value > 0;
    };
    // A point with data under the panel's home, and one well away from it.
    QPoint under(-1, -1), away(-1, -1);
    for (int y = home.top() + 5; y < home.bottom() - 5 && under.x() < 0; y += 3)
        for (int x = home.left() + 5; x < home.right() - 5 && under.x() < 0; x += 3)
            if (hasData(x, y)) under = {x, y};
    int ax = 0, ay = 0;
    ASSERT_TRUE(dataPoint(*w, ax, ay));
    away = {ax, ay};
    ASSERT_GE(under.x(), 0) << "no data under the panel's home";
    const QImage plain = w->backBuffer().copy();
    const QRgb grey = qRgb(192, 192, 192) & 0xFFFFFF;

    w->onMouseMove(away.x(), away.y(), false, false);
    ASSERT_EQ(study->panelPlace(plain.size()), home);
    EXPECT_EQ(Panel(*w, 405, 25), grey);

    w->onMouseMove(under.x(), under.y(), false, false);
    const QRect spare = study->panelPlace(plain.size());
    ASSERT_NE(spare, home);
    // The pixel read is the map's, not the panel's.
    const QRgb mapPixel = plain.pixel(under);
    const kv::Hsl hsl = kv::RgbToHsl(qRed(mapPixel), qGreen(mapPixel), qBlue(mapPixel));
    EXPECT_EQ(study->readoutHue(), QString::number(hsl.hue));
    EXPECT_EQ(study->readoutValue(), QString::number(kv::SampleAt(view, under.x(), under.y()).value));
    // Home shows the map again; the panel, its magnifier and its scale are at the spare place.
    // (The window's own hover marks may touch a few pixels there.)
    EXPECT_LT(Differing(w->backBuffer(), plain, home), 20);
    EXPECT_EQ(Panel(*w, spare.right() - 10, spare.top() + 10), grey);
    const QPoint centreCell = spare.topLeft() - home.topLeft() + QPoint(60 + 14 + 6, 19 + 14 + 6);
    EXPECT_EQ(Panel(*w, centreCell.x(), centreCell.y()), mapPixel & 0xFFFFFF);
    ASSERT_TRUE(study->scaleDrawn());
    EXPECT_GE(study->markerX(), spare.left());
    EXPECT_LE(study->markerX(), spare.right());

    // Onto the spare place: the panel goes home and the spare place shows the map again.
    w->onMouseMove(spare.center().x(), spare.center().y(), false, false);
    EXPECT_EQ(study->panelPlace(plain.size()), home);
    EXPECT_LT(Differing(w->backBuffer(), plain, spare), 20);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ReadingMap, ChineseTexts) {
    kv::G().LanguageFlag = 1;
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(dataPoint(*w, x, y));
    w->onMouseMove(x, y, false, false);
    const auto* study = w->tool<kv::PixelStudy>();
    EXPECT_TRUE(study->panelLines()[0].startsWith(QString::fromUtf8("像素: 色调=")));
    EXPECT_TRUE(study->panelLines()[1].startsWith(QString::fromUtf8("光标位置 Elevation=")));
    // The filter refuses to start with the study off, in Chinese.
    w->onCommand(kv::cmd::MapPixel);
    w->onCommand(kv::cmd::MapFilterOn);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, QString::fromUtf8("提 示"));
}

} // namespace

namespace {

// A tile source whose every read fails, as a library gone away would.
class FailingRows : public kv::TileRowSource {
public:
    int read(kv::ConnectionSlot&, const kv::KeyQuery&, size_t, const kv::TileRowSink&) override {
        return -1;
    }
};

// The library's own rows, said to come from a server.
class RemoteRows : public kv::TileRowSource {
public:
    int read(kv::ConnectionSlot& slot, const kv::KeyQuery& q, size_t capacity,
             const kv::TileRowSink& sink) override {
        queries.push_back(q);
        return files->read(slot, q, capacity, sink);
    }
    bool remote(kv::ConnectionSlot&) override { return true; }
    void forgetConnections() override {
        ++forgotten;
        files->forgetConnections();
    }
    std::unique_ptr<kv::TileRowSource> files = kv::MakeLibraryTileRows();
    std::vector<kv::KeyQuery> queries;
    int forgotten = 0;
};

// From a server the loader asks for a whole view's tiles and colour-coding tiles in one query
// each and gets the same picture and caches; a scroll still reads just the exposed line.
TEST_F(ReadingMap, AServerGivesAWholeViewInOneQueryPerTable) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    w->goTo(kv::GoToTarget{1, 2, 2});
    const QImage picture = w->backBuffer().copy();
    const int tiles = w->data().Tiles.count(), samples = w->data().MaskTiles.count();
    ASSERT_GT(tiles, 20);
    ASSERT_GT(samples, 20);

    auto remote = std::make_unique<RemoteRows>();
    RemoteRows& rows = *remote;
    w->loader().setTileRows(std::move(remote));
    w->reload(kv::FullReload);
    const int lines = w->record().VisibleRows + 1;
    ASSERT_EQ(rows.queries.size(), 2u);
    for (const kv::KeyQuery& q : rows.queries) {
        EXPECT_EQ(q.lines, lines);
        EXPECT_EQ(q.fixed, w->record().firstRow());
    }
    EXPECT_NE(rows.queries[0].table, rows.queries[1].table);
    EXPECT_EQ(w->data().Tiles.count(), tiles);
    EXPECT_EQ(w->data().MaskTiles.count(), samples);
    EXPECT_EQ(w->backBuffer(), picture);

    rows.queries.clear();
    w->onVScroll(kv::DrawDiagram::ScrollAction::LineForward);
    ASSERT_EQ(rows.queries.size(), 2u);
    EXPECT_EQ(rows.queries[0].lines, 1);
    EXPECT_TRUE(messages.messages.empty());

    // The window connecting anew: the source lets go of what it kept on the old connections
    // before they go (a new connection may get the old one's handle).
    EXPECT_EQ(rows.forgotten, 0);
    w->onTimer(kv::cmd::TimerMapLoad);
    EXPECT_GE(rows.forgotten, 1);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ReadingMap, TrueColourReliefLeavesTheTileCacheAlone) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    auto* relief = w->tool<kv::ShadedRelief>();
    // Layer 0 has no layer above: true colour is not offered.
    w->home();
    EXPECT_FALSE(relief->trueColourAllowed(*w));
    for (const QSize size : {QSize(600, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        w->onSize(size.width(), size.height());
        w->goTo(kv::GoToTarget{1, 1, 1});
        ASSERT_EQ(w->record().Layer, 1);
        ASSERT_TRUE(relief->trueColourAllowed(*w));
        const int tiles = w->data().Tiles.count();
        const QImage plain = w->backBuffer().copy();
        dialogs.answers.insert(
            {kv::kReliefTemplate,
             kv::DialogAnswer{true, [](void* p) {
                                  auto* m = static_cast<kv::ReliefDialogModel*>(p);
                                  ASSERT_TRUE(m->selectColouring(kv::ReliefTrueColour));
                              }}});
        w->onCommand(kv::cmd::MapRelief);
        EXPECT_TRUE(relief->showing());
        EXPECT_GT(relief->lastPainted(), 0);
        EXPECT_NE(w->backBuffer(), plain);
        EXPECT_EQ(w->data().Tiles.count(), tiles);
        w->onCommand(kv::cmd::MapRelief);
        EXPECT_FALSE(relief->showing());
    }
    EXPECT_TRUE(messages.messages.empty());

    // The upper tiles cannot be read: the message, the view unchanged, the cache as it was.
    const int tiles = w->data().Tiles.count();
    const QImage plain = w->backBuffer().copy();
    w->loader().setTileRows(std::make_unique<FailingRows>());
    dialogs.answers.insert(
        {kv::kReliefTemplate,
         kv::DialogAnswer{true, [](void* p) {
                              static_cast<kv::ReliefDialogModel*>(p)->selectColouring(
                                  kv::ReliefTrueColour);
                          }}});
    w->onCommand(kv::cmd::MapRelief);
    EXPECT_FALSE(relief->showing());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].second, "DyeDataGetSourceImage()");
    EXPECT_EQ(w->backBuffer(), plain);
    EXPECT_EQ(w->data().Tiles.count(), tiles);
}

} // namespace

// With the example plug-in loaded and switched on, the pixel study shows the plug-in's reading
// (its quantity, result and unit) under the pixel's colour line; switched off, its own again.
TEST_F(ReadingMap, ThePluginTakesThePixelStudy) {
    kv::DrawDiagram* w = open("Kestrel-Terrain");
    ASSERT_NE(w, nullptr);
    auto* study = w->tool<kv::PixelStudy>();
    ASSERT_NE(study, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(dataPoint(*w, x, y));
    const QRgb under = w->backBuffer().pixel(x, y);
    const kv::Hsl hsl = kv::RgbToHsl(qRed(under), qGreen(under), qBlue(under));

    kv::PluginHost& host = kv::PluginHost::current();
    ASSERT_EQ(host.load(QStringLiteral(EXAMPLE_PLUGIN)), 0);
    ASSERT_EQ(host.select(QStringLiteral("Luminosity"), QStringLiteral("Luminosity surface")), 0);
    host.setSwitch(true);
    w->onMouseMove(x, y, false, false);
    const QString label = study->readoutText();
    EXPECT_TRUE(label.startsWith("Luminosity ") && label.endsWith(" (0-240)"))
        << label.toStdString();
    EXPECT_EQ(study->panelLines()[1], label);
    EXPECT_NEAR(study->readoutValue().toInt(), hsl.luminosity, 1);
    EXPECT_EQ(study->panelLines()[0], QString("Pixel color:Hue=%1;  Saturation=%2;  Luminosity=%3")
                                          .arg(hsl.hue)
                                          .arg(hsl.saturation)
                                          .arg(hsl.luminosity));

    host.setSwitch(false);
    w->onMouseMove(x, y, false, false);
    EXPECT_TRUE(study->readoutText().startsWith("Elevation="))
        << study->readoutText().toStdString();
    host.unload();
}
