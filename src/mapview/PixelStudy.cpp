/*
 * Reads the colour under the pointer from the window's back buffer, turns it into hue, saturation
 * and luminosity, and from those into a data reading. The colour coding picks one of three paths:
 * a MASK layer's stored sample, an imported value list, or a hue breakpoint; a pixel plug-in may
 * take the point before any of them. The reading is painted straight into the back buffer as a
 * panel with a 3×3 magnifier and three text lines, and sometimes a false-colour scale with a
 * marker. marksDrawn_ records that the buffer holds such marks, and paint resets it when the
 * buffer itself is repainted. toggle switches the study on and off, and readout does nothing while
 * it is off.
 */
#include "mapview/PixelStudy.h"

#include "analysis/PixelPass.h"
#include "mapview/ImageFilter.h"
#include "mapview/MapWindow.h"
#include "mapview/PluginUse.h"
#include "mapview/ShadedRelief.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"

#include <cstdlib>
#include <utility>

namespace kv {
namespace {

constexpr QRgb kPanelGrey = qRgb(192, 192, 192);
constexpr QRgb kTextInk = qRgb(2, 2, 2);
constexpr QRgb kTextLight = qRgb(228, 228, 228);
constexpr int kCell = 12, kCellStep = 14, kMagnifierLeft = 60, kMagnifierTop = 19;
constexpr int kTextLeft = 110;

// A raised or sunken edge inside the rectangle [l, r) x [t, b), two pixels wide.
void DrawEdge(Canvas& c, int l, int t, int r, int b, bool raised) {
    const QRgb outerLight = raised ? qRgb(223, 223, 223) : qRgb(128, 128, 128);
    const QRgb outerDark = raised ? qRgb(64, 64, 64) : qRgb(255, 255, 255);
    const QRgb innerLight = raised ? qRgb(255, 255, 255) : qRgb(64, 64, 64);
    const QRgb innerDark = raised ? qRgb(128, 128, 128) : qRgb(223, 223, 223);
    auto frame = [&](int inset, QRgb light, QRgb dark) {
        // R and B are the last pixels inside the rectangle. Light goes on the top and left, dark
        // on the bottom and right, corners included. For l = 0, r = 10 the top light row covers x
        // 0..8 and the dark right column sits at x 9.
        const int L = l + inset, T = t + inset, R = r - 1 - inset, B = b - 1 - inset;
        // A rectangle too small for this inset gets no frame.
        if (R <= L || B <= T) return;
        c.fillRect(QRect(L, T, R - L, 1), light);
        c.fillRect(QRect(L, T, 1, B - T), light);
        c.fillRect(QRect(L, B, R - L + 1, 1), dark);
        c.fillRect(QRect(R, T, 1, B - T + 1), dark);
    };
    frame(0, outerLight, outerDark);
    frame(1, innerLight, innerDark);
}

// Text with its light copy one pixel right and down, clipped to the panel (never cut inside a
// character: the clip cuts pixels).
void ShadowText(Canvas& c, int x, int y, const QString& text, QRgb ink) {
    // The light copy goes down first, so the ink drawn over it stays on top.
    c.setTextColor(kTextLight);
    c.textOut(x + 1, y + 1, text);
    c.setTextColor(ink);
    c.textOut(x, y, text);
}

// The study's icon: a magnifying glass over a colour ramp, drawn in code.
void DrawIcon(Canvas& c, int x, int y) {
    for (int i = 0; i < 24; ++i) {
        // Hue runs from 0 to 160 across the 24 columns. For example, i = 12 gives 12·160/23 = 83.
        const auto ramp = HslToRgb(i * 160 / 23, 200, 120);
        c.fillRect(QRect(x + i, y + 18, 1, 6), qRgb(ramp.red, ramp.green, ramp.blue));
    }
    c.setPen(PenStyle::Solid, 2, qRgb(0, 0, 128));
    c.setSolidBrush(qRgb(220, 235, 255));
    c.ellipse(x + 2, y, x + 16, y + 14);
    c.setPen(PenStyle::Solid, 3, qRgb(0, 0, 128));
    c.line(x + 14, y + 12, x + 21, y + 19);
}

bool Inside(const QImage& img, int x, int y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height();
}

} // namespace

bool PixelStudy::mouseMove(DrawDiagram& w, int x, int y, bool leftHeld, bool rightHeld) {
    // A right-button drag reads each point without redrawing the hint bar. readout itself returns
    // at once while the study is off.
    if (rightHeld) {
        if (w.pixelLayer()) readout(w, x, y);
        return false;
    }
    // Returning false in every case leaves the move to the window as well.
    if (leftHeld || !w.pixelLayer()) return false;
    if (on()) readout(w, x, y);
    drawHintLine(w);
    return false; // the window still shows its position and hover feedback
}

bool PixelStudy::rightButtonUp(DrawDiagram& w, int x, int y) {
    // Points on the rulers are not read.
    if (x > kRuler && y > kRuler) readout(w, x, y);
    return false; // the map menu follows
}

bool PixelStudy::command(DrawDiagram& w, int id) {
    // The tool, view and map menu commands all do the same toggle.
    if (id != cmd::ToolPixel && id != cmd::ViewPixel && id != cmd::MapPixel) return false;
    w.clearFocus();
    toggle(w);
    w.repaintNow();
    return true;
}

int PixelStudy::toggle(DrawDiagram& w) {
    const ColorCodingSet& coding = w.data().Coding;
    // A mask or imported coding needs a pixel layer. Refusing returns −1 and leaves on_ as it was.
    // Any other coding toggles even without a pixel layer.
    if ((coding.mask || coding.import) && !w.pixelLayer()) {
        ShowMessage(Tx("Message", "提 示"), Tx("Image pixel study is not available on this layer",
                                               "当 前 层 像 素 不 可 分 析"));
        return -1;
    }
    on_ = !on_;
    // Switching off stops the filter and empties the readout strings. saturation_ and lines_ keep
    // their values.
    if (!on_) {
        if (filter_) filter_->stop(w);
        clearReadout();
    }
    w.refreshMenus();
    return on_ ? 1 : 0;
}

QString PixelStudyCaption(bool on) {
    return on ? Tx("Get Image Pixel Data Off", "获取像素数据 终止")
              : Tx("Get Image Pixel Data", "获取像素数据");
}

void PixelStudy::refreshMenus(DrawDiagram& w, FrameLink& frame) {
    frame.setMenuCaption(cmd::ViewPixel, PixelStudyCaption(on_));
    frame.setMenuEnabled(cmd::ViewPixel, w.pixelLayer());
}

void PixelStudy::clearReadout() {
    text_.clear();
    value_.clear();
    hue_.clear();
    luminosity_.clear();
    hueText_.clear();
}

QString PixelStudy::pixelCountText(bool* countsShown) const {
    const ImageFilter* f = filter_;
    // Counts show only when the filter has both shown and hidden pixels. Otherwise the third line
    // is the right-click hint.
    const bool shown = f && f->counts().shown != 0 && f->counts().hidden != 0;
    if (countsShown) *countsShown = shown;
    if (!shown)
        return Tx("Right click to switch Image analysis On/Off",
                  "点击鼠标右键可选择 图像分析 启动/终止");
    return Tx("Pixel count: Displayed=", "像素统计: 显示=") + QString::number(f->counts().shown) +
           Tx("; Hidden=", "; 消隐=") + QString::number(f->counts().hidden);
}

void PixelStudy::paint(DrawDiagram& w, Canvas& c) {
    // Only drawing onto the back buffer itself counts as a repaint that wipes the panel marks.
    // std::as_const selects the const backBuffer for the address comparison.
    if (&c.image() == &std::as_const(w).backBuffer()) marksDrawn_ = false;
}

PixelPlugin& PixelStudy::plugin() const {
    return plugin_ ? *plugin_ : ActivePixelPlugin();
}

bool PixelStudy::pluginReadout(DrawDiagram& w, int x, int y) {
    PluginReadoutLines lines;
    // r is 0 when no plug-in is active, negative after a shown failure, and positive when lines
    // was filled.
    const int r = PluginPixelStudy(w, x, y, lines);
    if (r == 0) return false; // no active plug-in: the study reads the pixel itself
    if (r < 0) return true;   // the failure has been shown; nothing to draw for this point
    text_ = lines.label;
    value_ = lines.result;
    lines_[1] = lines.label;
    lines_[2] = pixelCountText();
    drawPanel(w, x, y);
    return true;
}

int PixelStudy::readout(DrawDiagram& w, int x, int y) {
    // Returns 1 when a plug-in took the point, otherwise 0.
    if (!on()) return 0;
    bool countsShown = false;
    const QString count = pixelCountText(&countsShown);
    const QImage& img = w.backBuffer();
    // Off the buffer (a right-drag far outside the window) there is no pixel to read.
    if (!Inside(img, x, y)) return 0;
    const QRgb c = img.pixel(x, y);
    const int red = qRed(c), green = qGreen(c), blue = qBlue(c);
    const Hsl hsl = RgbToHsl(red, green, blue);
    // These per-point values are reset so that a path finding no value leaves text_ and value_
    // empty. The scale counts as undrawn, with no marker, until drawScale succeeds.
    text_.clear();
    value_.clear();
    hue_ = QString::number(hsl.hue);
    luminosity_ = QString::number(hsl.luminosity);
    saturation_ = hsl.saturation;
    hueText_ = Tx("Color HUE=", "色调=") + hue_;
    scaleDrawn_ = false;
    markerX_ = -1;
    // A plug-in that takes the point shows its own reading under the pixel's colour line.
    if (plugin_) {
        // A point the set plug-in claims returns 1 and is not drawn by this path.
        if (plugin_->claims(x, y)) return 1;
    } else if (pluginReadout(w, x, y)) {
        return 1;
    }

    const ColorCodingSet& coding = w.data().Coding;
    TilePoint p;
    // The mask flag wins over import; with neither, hue breakpoints are used.
    if (coding.mask) {
        // Off the tiles a MASK map has no value and nothing is drawn.
        if (WindowPointToTile(w.valueView().geometry, x, y, p))
            dataReadout(w, x, y, red, green, blue);
    } else if (coding.import) {
        listReadout(w, x, y, countsShown, count);
    } else {
        breakpointReadout(w, x, y, red, green, blue, countsShown, count);
    }
    return 0;
}

void PixelStudy::dataReadout(DrawDiagram& w, int x, int y, int, int, int) {
    if (!w.pixelLayer()) return;
    const ValueView view = w.valueView();
    TilePoint p;
    WindowPointToTile(view.geometry, x, y, p);
    if (!view.dataTiles->find(p.row, p.column)) return; // not cached: no value, nothing drawn
    // A sample without data (at or below the threshold) shows 0.
    const long long v = SampleAt(view, x, y).value;
    const ColorCodingSet& coding = w.data().Coding;
    value_ = QString::number(v);
    // For example, a DataName field "Depth" and a sample of 12 give "Depth=12".
    text_ = coding.field(DataName) + u'=' + value_;
    lines_[1] = Tx("At cursor location ", "光标位置 ") + ValueText(coding, v);
    // A mask reading has no count line.
    lines_[2].clear();
    drawPanel(w, x, y);
    if (scaleWanted(w)) drawScale(w, x, y);
}

void PixelStudy::listReadout(DrawDiagram& w, int x, int y, bool, const QString& count) {
    if (!w.pixelLayer()) return;
    const ImportResult r = ImportValueAt(w.valueView(), x, y);
    // The imported hue and luminosity replace the pixel's own when the lookup succeeded or when
    // either is nonzero. Otherwise the pixel's values from readout stay.
    if (r.status == 0 || r.hue || r.luminosity) {
        hue_ = QString::number(r.hue);
        luminosity_ = QString::number(r.luminosity);
    }
    // On a failed lookup value_ and text_ stay empty from readout.
    if (r.status != 0) {
        lines_[1] = OutOfCodingText();
    } else {
        value_ = QString::number(r.value);
        text_ = ValueText(w.data().Coding, r.value);
        lines_[1] = text_;
    }
    lines_[2] = count;
    drawPanel(w, x, y);
}

void PixelStudy::breakpointReadout(DrawDiagram& w, int x, int y, int red, int green, int blue,
                                   bool countsShown, const QString& count) {
    const ColorCodingSet& coding = w.data().Coding;
    // These parse the strings readout just set from the pixel.
    const int h = hue_.toInt(), l = luminosity_.toInt();
    lines_[1] = OutOfCodingText();
    // The filter greys the pixels it hides: while its counts show, a grey pixel is not read.
    const bool grey = std::abs(red - green) <= 4 && std::abs(green - blue) <= 4;
    // Pixels with saturation below 50, luminosity above 200, or filter grey keep the out-of-coding
    // line and no value.
    if (saturation_ >= 50 && l <= 200 && !(countsShown && grey)) {
        if (BreakpointHolds(coding, h)) {
            const long long v = BreakpointPercent(coding, h);
            // kEqualHues gives an empty value line rather than a number.
            if (v == kEqualHues) {
                lines_[1].clear();
            } else {
                value_ = QString::number(v);
                text_ = ValueText(coding, v);
                lines_[1] = text_;
            }
        } else {
            // text_ was emptied in readout, so here it becomes just the out-of-coding text.
            text_ += OutOfCodingText();
        }
    }
    lines_[2] = count;
    drawPanel(w, x, y);
}

void PixelStudy::drawPanel(DrawDiagram& w, int x, int y) {
    QImage& img = w.backBuffer();
    // Set before any drawing. The first Canvas's block closes before the buffer's pixels are read
    // back.
    marksDrawn_ = true;
    {
        Canvas c(img);
        c.painter().setClipRect(
            QRect(kPanelLeft, kPanelTop, kPanelRight - kPanelLeft, kPanelBottom - kPanelTop));
        c.fillRect(QRect(kPanelLeft, kPanelTop, kPanelRight - kPanelLeft, kPanelBottom - kPanelTop),
                   kPanelGrey);
        DrawEdge(c, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, true);
        DrawEdge(c, 17, 17, 17 + 396, 17 + 46, false);
        DrawIcon(c, 24, 24);
    }
    // The magnifier reads the buffer after the panel background is drawn, as the user sees it.
    std::array<QRgb, 9> cells{};
    std::array<bool, 9> known{};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            // Cells are indexed j·3 + k over x−1..x+1 and y−1..y+1, so index 4 is the pointer's
            // own pixel.
            const int px = x - 1 + k, py = y - 1 + j;
            known[size_t(j * 3 + k)] = Inside(img, px, py);
            if (known[size_t(j * 3 + k)]) cells[size_t(j * 3 + k)] = img.pixel(px, py);
        }
    Canvas c(img);
    c.painter().setClipRect(
        QRect(kPanelLeft, kPanelTop, kPanelRight - kPanelLeft, kPanelBottom - kPanelTop));
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            // Cells are 12 pixels wide every 14. The third column starts at 60 + 28 = 88 and ends
            // at 100, left of the text at 110.
            const int cx = kMagnifierLeft + kCellStep * k, cy = kMagnifierTop + kCellStep * j;
            // A neighbour outside the window has no colour: its cell stays panel grey.
            if (known[size_t(j * 3 + k)])
                c.fillRect(QRect(cx, cy, kCell, kCell), cells[size_t(j * 3 + k)]);
            const bool centre = j == 1 && k == 1;
            // Neighbour cells are sunken. The centre is raised and gets a second raised frame one
            // pixel outside it.
            DrawEdge(c, cx, cy, cx + kCell, cy + kCell, !centre);
            if (centre) DrawEdge(c, cx - 1, cy - 1, cx + kCell + 1, cy + kCell + 1, true);
        }
    lines_[0] = Tx("Pixel color:Hue=", "像素: 色调=") + hue_ + Tx(";  Saturation=", ";  饱和度=") +
                QString::number(saturation_) + Tx(";  Luminosity=", ";  亮度=") + luminosity_;
    c.setFont(FontSpec{QStringLiteral("Arial"), 12});
    for (int n = 1; n <= 3; ++n)
        ShadowText(c, kTextLeft, 3 + 14 * n, lines_[size_t(n - 1)], kTextInk);
    w.update(QRect(kPanelLeft, kPanelTop, kPanelRight - kPanelLeft, kPanelBottom - kPanelTop));
}

bool PixelStudy::scaleWanted(const DrawDiagram& w) const {
    const ShadedRelief* relief = relief_;
    const bool showing = relief && relief->showing();
    // A showing relief that is not false-coloured never gets a scale. A false-coloured one gets it
    // even when the legend is off ("Y").
    if (showing && relief->settings().ReliefColouring != ReliefFalseColour) return false;
    return !w.data().Layers.legendOff.startsWith(u'Y') || showing;
}

void PixelStudy::drawScale(DrawDiagram& w, int x, int y) {
    const ValueView view = w.valueView();
    TilePoint p;
    if (!WindowPointToTile(view.geometry, x, y, p)) return;
    const DataTile* tile = view.dataTiles->find(p.row, p.column);
    if (!tile) return;
    // M labels the scale's left end and T its right end.
    const long long M = tile->maximum, T = tile->threshold, v = value_.toLongLong();
    const QString& unit = w.data().Coding.field(DataUnit);
    const int S = saturation_, L = luminosity_.toInt();
    auto colour = [&](int hue) {
        const auto c = HslToRgb(hue, S, L);
        return qRgb(c.red, c.green, c.blue);
    };
    QImage& img = w.backBuffer();
    Canvas c(img);
    c.painter().setClipRect(
        QRect(kPanelLeft, kPanelTop, kPanelRight - kPanelLeft, kPanelBottom - kPanelTop));
    c.setFont(FontSpec{QStringLiteral("Arial"), 11});
    ShadowText(c, kTextLeft, 48, QString::number(M) + u'(' + unit + u')', colour(0));
    DrawEdge(c, 154, 55, 154 + 121, 55 + 7, true);
    int column = kScaleLeft;
    // Hues 81 to 123 are skipped, so the ramp is 81 + 37 = 118 columns wide, starting at
    // kScaleLeft.
    for (int h = 0; h <= 80; ++h, ++column)
        c.fillRect(QRect(column, 56, 1, 5), colour(h));
    for (int h = 124; h <= 160; ++h, ++column)
        c.fillRect(QRect(column, 56, 1, 5), colour(h));
    ShadowText(c, 281, 49, QString::number(T) + u'(' + unit + u')', colour(160));
    scaleDrawn_ = true;

    int hue = FalseColorHue(M, T, v);
    // A value of zero or below moves the marker 42 columns left.
    if (v <= 0) hue -= 42;
    const int mx = kScaleLeft + hue;
    // A marker more than 3 pixels past either end of the scale is not drawn, and markerX_ stays
    // −1.
    if (mx < kScaleLeft - 3 || mx > kScaleLeft + kScaleColumns - 1 + 3) return;
    markerX_ = mx;
    // The pixel's own colour is made opaque, so the marker and label show the colour being read.
    const QRgb own = img.pixel(x, y) | 0xFF000000;
    c.fillRect(QRect(mx - 3, 46, 6, 6), own);
    DrawEdge(c, mx - 3, 46, mx + 3, 52, true);
    c.setPen(PenStyle::Solid, 1, kTextInk);
    c.line(mx, 52, mx, 55);
    const QString label = value_ + u'(' + unit + u')';
    // A negative value's label goes left of the marker at 7 pixels a character. For example,
    // "-5(m)" starts at mx − 35.
    const int tx = v < 0 ? mx - 7 * int(label.size()) : mx + 6;
    c.setTextColor(kTextLight);
    c.textOut(tx + 1, 42, label);
    c.setTextColor(own);
    c.textOut(tx, 41, label);
}

void PixelStudy::drawHintLine(DrawDiagram& w) {
    const ColorCodingSet& coding = w.data().Coding;
    if (!coding.mask) return;
    QImage& img = w.backBuffer();
    marksDrawn_ = true;
    // The flag is set even when there is no buffer to draw on.
    if (img.isNull()) return;
    const int right = img.width(), bottom = img.height();
    const int top = bottom - kHintBarHeight;
    Canvas c(img);
    c.fillRect(QRect(kRuler, top, right - kRuler, kHintBarHeight), kPanelGrey);
    DrawEdge(c, kRuler, top, right, bottom, true);
    DrawEdge(c, kRuler + 2, top + 2, right - 2, bottom - 2, false);
    // The ink cycles blue, red, green on each call, so the hint changes colour as the pointer
    // moves.
    hintPhase_ = (hintPhase_ + 1) % 3;
    static constexpr QRgb kPhaseInk[3] = {qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 128, 0)};
    c.setTextColor(kPhaseInk[hintPhase_]);
    c.setFont(FontSpec{QStringLiteral("Arial"), 11});
    const QString& quantity = coding.field(DataName);
    // With studyOpen_ the hint explains right-drag browsing; without it, it tells how to open the
    // 3D study.
    const QString text =
        studyOpen_ ? (G().LanguageFlag ? QStringLiteral("按右键移动鼠标 - 驱动 (") + quantity +
                                             QStringLiteral(") 数据动态浏览")
                                       : QStringLiteral("Drag with right button to browse ") +
                                             quantity + QStringLiteral(" data dynamically"))
                   : Tx("Right click and select image", "点击鼠标右键并选择图像") +
                         (G().LanguageFlag ? QStringLiteral(" [ ") : QStringLiteral(" [  ")) +
                         quantity + Tx(" 3D Study ]", " 三维显示 ]");
    c.textOut(25, bottom - 18, text);
    w.update(QRect(kRuler, top, right - kRuler, kHintBarHeight));
}

void PixelStudy::mapMenu(DrawDiagram& w, MenuEntries& menu) {
    // The map menu entry is enabled for a pixel layer or when a plug-in can study pixels.
    menu.set(cmd::MapPixel, PixelStudyCaption(on_), w.pixelLayer() || w.plugInPixelStudy());
}

} // namespace kv
