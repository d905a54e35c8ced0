#include "mapview/ScaleBar.h"

#include "fieldtools/Ground.h"
#include "geo/GeoReference.h"
#include "geo/LayerInfo.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/TileGeometry.h"

#include <cmath>

namespace kv {
namespace {

// Span, in pixels either side, over which the pixel's ground size is read: a converging
// reference converts whole seconds, so a single pixel step would read as nothing.
constexpr long long kGroundSpan = 30;

// The box of the bar: margins inside it, the bar's height, and the room of its label.
constexpr int kBoxMargin = 6, kBarHeight = 6, kLabelHeight = 14;
constexpr int kBoxWidth = kScaleBarMaxPixels + 2 * kBoxMargin + 60;
constexpr int kBoxHeight = kBoxMargin + kLabelHeight + 2 + kBarHeight + kBoxMargin;
// Above the band the pixel study's hint takes at the bottom of the view, with a gap.
constexpr int kBottomClearance = 22 + 8;
constexpr int kLeftClearance = 10;

QString LengthLabel(double metres) {
    if (metres >= 1000.0) return QString::number(metres / 1000.0, 'g', 6) + QStringLiteral(" km");
    return QString::number(metres, 'g', 6) + QStringLiteral(" m");
}

} // namespace

double GroundMetresPerPixel(const GeoReference& ref, const LayerInfo& info, int layer,
                            long long X, long long Y) {
    if (HasLayerReference(ref, layer)) {
        PixelGround g;
        if (PixelGroundAt(ref, layer, X, Y, kGroundSpan, g)) {
            const double m = g.length(1.0, 0.0);
            if (std::isfinite(m) && m > 0.0) return m;
        }
    }
    // The reference layer of a map whose reference does not convert: the stated ground length.
    if (!ref.hasLayer || ref.v(1, 0) != layer || !info.hasGroundScale()) return 0.0;
    const double perUnit = MetresPerUnit(info.lengthUnit);
    bool ok = false;
    const double length = info.groundLength.toDouble(&ok);
    if (!ok || perUnit <= 0.0 || !std::isfinite(length) || length <= 0.0) return 0.0;
    return length * perUnit;
}

ScaleBar ChooseScaleBar(double metresPerPixel, int maxPixels) {
    ScaleBar bar;
    if (!std::isfinite(metresPerPixel) || metresPerPixel <= 0.0 || maxPixels < 1) return bar;
    const double most = metresPerPixel * maxPixels; // the longest length that fits
    double decade = std::pow(10.0, std::floor(std::log10(most)));
    double metres = 0.0;
    for (double step : {5.0, 2.0, 1.0}) {
        if (step * decade <= most * (1.0 + 1e-9)) {
            metres = step * decade;
            break;
        }
    }
    if (metres <= 0.0) metres = decade; // never reached: 1 x decade always fits
    const int pixels = int(std::lround(metres / metresPerPixel));
    if (pixels < 1) return bar;
    bar.metres = metres;
    bar.pixels = std::min(pixels, maxPixels);
    bar.label = LengthLabel(metres);
    return bar;
}

QString GroundScaleText(double metresPerPixel) {
    if (!std::isfinite(metresPerPixel) || metresPerPixel <= 0.0) return {};
    const QString length = metresPerPixel >= 1000.0
                               ? QString::number(metresPerPixel / 1000.0, 'g', 4) + " km"
                               : QString::number(metresPerPixel, 'g', 4) + " m";
    return Tx("1 pixel = ", "1 像素 = ") + length;
}

QRect ScaleBarArea(QSize picture) {
    const int left = kRuler + kLeftClearance;
    const int top = picture.height() - kBottomClearance - kBoxHeight;
    if (top < kRuler + 1 || left + kBoxWidth > picture.width()) return {};
    return QRect(left, top, kBoxWidth, kBoxHeight);
}

void DrawScaleBar(QImage& image, const ScaleBar& bar) {
    const QRect area = ScaleBarArea(image.size());
    if (!bar.shown() || area.isEmpty()) return;
    Canvas c(image);
    const int x0 = area.left() + kBoxMargin;
    const int barTop = area.top() + kBoxMargin + kLabelHeight + 2;
    c.setFont(FontSpec{QStringLiteral("Arial"), 12});
    const int boxRight = std::min(area.right() + 1,
                                  x0 + std::max(bar.pixels, c.textWidth(bar.label)) + kBoxMargin);
    c.fillRect(QRect(area.left(), area.top(), boxRight - area.left(), area.height()),
               qRgb(255, 255, 255));
    c.setPen(PenStyle::Solid, 1, qRgb(96, 96, 96));
    c.setNullBrush();
    c.rectangle(area.left(), area.top(), boxRight, area.bottom() + 1);
    // The bar: black then white halves in a black outline, as printed maps draw it.
    const int half = bar.pixels / 2;
    c.fillRect(QRect(x0, barTop, bar.pixels, kBarHeight), qRgb(0, 0, 0));
    if (half > 1)
        c.fillRect(QRect(x0 + half, barTop + 1, bar.pixels - half - 1, kBarHeight - 2),
                   qRgb(255, 255, 255));
    c.setTextColor(qRgb(0, 0, 0));
    c.textOut(x0, area.top() + kBoxMargin - 1, bar.label);
}

QRect NorthArrowArea(QSize map) {
    constexpr int side = kSheetFooter - 8;
    return QRect(map.width() - side - 12, kSheetHeader + map.height() + 4, side, side);
}

QImage ComposePrintSheet(const QImage& map, const PrintSheetTexts& texts) {
    QImage sheet(map.width(), kSheetHeader + map.height() + kSheetFooter, QImage::Format_RGB32);
    sheet.fill(qRgb(255, 255, 255));
    Canvas c(sheet);
    c.painter().drawImage(0, kSheetHeader, map);
    c.setPen(PenStyle::Solid, 1, qRgb(0, 0, 0));
    c.line(0, kSheetHeader - 1, map.width(), kSheetHeader - 1);
    c.line(0, kSheetHeader + map.height(), map.width(), kSheetHeader + map.height());
    c.setTextColor(qRgb(0, 0, 0));
    c.setFont(FontSpec{QStringLiteral("Arial"), 24, true});
    c.textOut(kRuler, (kSheetHeader - 28) / 2, texts.title);
    c.setFont(FontSpec{QStringLiteral("Arial"), 16});
    const QString date = texts.date.toString(Qt::ISODate);
    c.textOut(map.width() - c.textWidth(date) - 12, (kSheetHeader - 18) / 2, date);
    if (texts.northArrow) {
        // A filled arrowhead pointing up, its right half white, and "N" beside it.
        const QRect a = NorthArrowArea(map.size());
        const int mid = a.left() + a.width() / 2;
        c.setPen(PenStyle::Solid, 1, qRgb(0, 0, 0));
        c.setSolidBrush(qRgb(0, 0, 0));
        c.polygon({{mid, a.top()}, {a.left() + 4, a.bottom()}, {mid, a.bottom() - 8}});
        c.setSolidBrush(qRgb(255, 255, 255));
        c.polygon({{mid, a.top()}, {a.right() - 4, a.bottom()}, {mid, a.bottom() - 8}});
        c.setFont(FontSpec{QStringLiteral("Arial"), 16, true});
        c.textOut(a.left() - 16, a.top() + a.height() / 2 - 10, Tx("N", "北"));
    }
    return sheet;
}

} // namespace kv
