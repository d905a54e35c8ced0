/*
 * Paints a chart of a sequence of real-valued samples into a QImage and builds the text readouts
 * shown with it. ProfileRecord::take installs a new feed, capped at kMaxProfileSamples. It then
 * derives the data range from the valid samples and clears markers, notes and any drag. layout
 * passes the record's ranges and step width to LayoutProfile, and sampleAt, markerX, NoteAnchor
 * and NoteBox turn samples into window positions through that layout and scrollPos.
 * DrawProfileChart clears the image, draws everything only when there is data and the layout is
 * valid, and finishes with the readout bar for the current sample.
 */
#include "analysis/ProfileChart.h"

#include "analysis/Hsl.h"
#include "platform/Canvas.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// Every colour given as hue, saturation and luminosity below goes through HslToRgb and comes out
// opaque.
QRgb hsl(int h, int s, int l) {
    const auto c = HslToRgb(h, s, l);
    return qRgb(c.red, c.green, c.blue);
}

// Both strings are read as UTF-8; `chinese` picks the second.
QString pick(bool chinese, const char* english, const char* zh) {
    return QString::fromUtf8(chinese ? zh : english);
}

// Only the height changes with the language: 11 pixels for Chinese, 10 otherwise. ProfileFont uses
// the same height, and NoteBox measures note text with that font.
FontSpec fontSpec(bool chinese) {
    FontSpec f;
    f.height = chinese ? 11 : 10;
    return f;
}

// The frozen sign beside the legend: a small padlock.
void drawFrozenIcon(Canvas& c, int x, int y) {
    // A navy shackle outline on top, a filled body overlapping it from y + 4, and a yellow 2 x 3
    // keyhole in the body.
    c.setPen(PenStyle::Solid, 1, qRgb(0, 0, 128));
    c.setNullBrush();
    c.rectangle(x + 2, y, x + 8, y + 6);
    c.fillRect(QRect(x, y + 4, 10, 7), qRgb(0, 0, 128));
    c.fillRect(QRect(x + 4, y + 6, 2, 3), qRgb(255, 255, 0));
}

// The marker and custom-range sign: a small flag.
void drawFlagIcon(Canvas& c, int x, int y, QRgb colour) {
    // A black pole 10 pixels tall with a 6 x 4 banner in `colour` to the right of its top.
    c.setPen(PenStyle::Solid, 1, qRgb(0, 0, 0));
    c.line(x, y, x, y + 10);
    c.fillRect(QRect(x + 1, y, 6, 4), colour);
}

} // namespace

QFont ProfileFont(bool chinese) {
    QFont f;
    f.setPixelSize(fontSpec(chinese).height);
    return f;
}

QRgb ProfileAreaColour() {
    return hsl(32, 86, 175);
}
QRgb ProfileBlueCurve() {
    return hsl(160, 240, 120);
}
QRgb ProfileBrownCurve() {
    return hsl(35, 113, 86);
}

void ProfileRecord::take(ProfileFeed f) {
    feed = std::move(f);
    // Samples past the cap are dropped from the end.
    if (feed.samples.size() > size_t(kMaxProfileSamples))
        feed.samples.resize(size_t(kMaxProfileSamples));
    // An empty feed gives -1, which later makes hasData false.
    lastIndex = int(feed.samples.size()) - 1;
    // The range starts from the first valid sample, not from a guessed extreme.
    bool any = false;
    for (const ProfileSample& s : feed.samples) {
        if (!s.valid) continue;
        // Invalid samples are skipped whatever their value. For example, valid reals 5, -2 and 9
        // give dataMax 9 and dataMin -2.
        dataMax = any ? std::max(dataMax, s.real) : s.real;
        dataMin = any ? std::min(dataMin, s.real) : s.real;
        any = true;
    }
    if (!any) dataMax = dataMin = 0.0;
    // The upper bound max(0, lastIndex) keeps it at least the lower bound 0, so an empty feed
    // clamps both positions to 0.
    currentSample = std::clamp(feed.currentSample, 0, std::max(0, lastIndex));
    scrollPos = std::clamp(scrollPos, 0, std::max(0, lastIndex));
    hasData = lastIndex >= 0;
    // Markers and notes hold sample positions and values of the previous feed, so all of them are
    // reset.
    markers.clear();
    for (ProfileNote& n : notes)
        n = ProfileNote{};
    xNote = yNote = ProfileNote{};
    dragKind = ProfileNoteKind::None;
}

ProfileLayout ProfileRecord::layout(int width, int height) const {
    // Vertical room runs from 0 to the full height. Both the data range and the custom range go to
    // LayoutProfile, together with whether the custom range is on.
    ProfileLayoutInput in;
    in.width = width;
    in.top = 0;
    in.bottom = height;
    in.custom = custom();
    in.yUpper = yUpper;
    in.yLower = yLower;
    in.dataMax = dataMax;
    in.dataMin = dataMin;
    in.stepWidth = stepWidth;
    return LayoutProfile(in);
}

// Returns -1 when the layout is invalid, when x lies on no step, or when the step passes the last
// sample. For example, with scrollPos 40, step 3 gives sample 43, or -1 if lastIndex is 42.
int ProfileRecord::sampleAt(const ProfileLayout& l, int x) const {
    if (!l.valid) return -1;
    const int step = l.stepAt(x);
    if (step < 0) return -1;
    const int s = scrollPos + step;
    return s <= lastIndex ? s : -1;
}

// A marker tied to a sample moves with scrolling; one with a negative sample stays at its stored
// x.
int ProfileRecord::markerX(const ProfileLayout& l, const ProfileMarker& m) const {
    return m.sample >= 0 ? l.stepX(m.sample - scrollPos) : m.x;
}

// Expects a valid note index for Sample; NoteBox checks it before calling. A Sample note is
// anchored at its sample's point on the curve.
QPoint NoteAnchor(const ProfileRecord& r, const ProfileLayout& l, ProfileNoteKind kind, int index) {
    switch (kind) {
    case ProfileNoteKind::XAxis:
        return {l.plotRight, l.axisY};
    case ProfileNoteKind::YAxis:
        return {l.plotLeft, l.signCase == -1 ? l.plotBottom - 4 : l.plotTop};
    case ProfileNoteKind::Sample: {
        const int s = r.notes[size_t(index)].sample;
        return {l.stepX(s - r.scrollPos), l.valueToY(r.realAt(s))};
    }
    default:
        return {};
    }
}

// Empty when the kind or index is unknown, the note is unused or the layout is invalid. The box
// size leaves the 4-pixel left and 2-pixel top padding that drawNote's textOut uses.
QRect NoteBox(const ProfileRecord& r, const ProfileLayout& l, ProfileNoteKind kind, int index,
              const QFont& font) {
    const ProfileNote* n =
        kind == ProfileNoteKind::XAxis   ? &r.xNote
        : kind == ProfileNoteKind::YAxis ? &r.yNote
        : kind == ProfileNoteKind::Sample && index >= 0 && index < kMaxProfileNotes
            ? &r.notes[size_t(index)]
            : nullptr;
    if (!n || !n->used || !l.valid) return {};
    if (kind == ProfileNoteKind::Sample) {
        const int step = n->sample - r.scrollPos;
        // A sample note shows only while its step is between 0 and stepsShown inclusive and its
        // sample is valid.
        if (step < 0 || step > l.stepsShown || !r.validAt(n->sample)) return {};
    }
    const QPoint a = NoteAnchor(r, l, kind, index);
    const QFontMetrics fm(font);
    const int x = a.x() + int(std::lround(n->dx));
    // For a sample note, `value` is a data value mapped to y; for an axis note, it is a pixel
    // offset from the anchor.
    const int y = kind == ProfileNoteKind::Sample ? l.valueToY(n->value) : a.y() + int(n->value);
    return {x, y, fm.horizontalAdvance(n->text) + 8, fm.height() + 4};
}

// The bar covers the bottom 20 rows at full width, with a sunken frame inset 2 pixels. Its font is
// always the 10-pixel one, whatever the language.
void DrawReadoutBar(QImage& image, const QString& text) {
    Canvas c(image);
    const int w = image.width(), b = image.height();
    const QRect bar(0, b - 20, w, 20);
    c.fillRect(bar, qRgb(192, 192, 192));
    c.raisedBox(bar);
    c.sunkenBox(bar.adjusted(2, 2, -2, -2));
    c.setFont(fontSpec(false));
    c.setTextColor(qRgb(0, 0, 0));
    c.textOut(4, b - 18, text);
}

QString PointerReadout(const ProfileRecord& r, const ProfileLayout& l, int x, int y, bool chinese) {
    QString yPart = pick(chinese, "Y = NULL", "Y = 空");
    // Shown only between the plot's top and bottom, truncated toward zero: a y mapping to -12.7
    // reads "Y = -12".
    if (l.valid && y >= l.plotTop && y <= l.plotBottom)
        yPart = QStringLiteral("Y = ") + QString::number((long long)std::trunc(l.yToValue(y)));
    QString xPart = pick(chinese, "X = NULL", "X = 空");
    QString slope;
    // A sample is looked up only for x between the plot's left and right edges.
    const int s = x >= l.plotLeft && x <= l.plotRight ? r.sampleAt(l, x) : -1;
    if (s >= 0) {
        xPart = QStringLiteral("X = %1  (%2)").arg(s).arg(r.feed.samples[size_t(s)].place);
        // The slope needs this sample and the one before to be valid, and needs SlopeDegrees to
        // return a value.
        if (s >= 1 && r.validAt(s) && r.validAt(s - 1))
            if (auto d = SlopeDegrees(r.realAt(s - 1), r.realAt(s), r.feed.verticalFactor,
                                      r.feed.groundStep))
                slope = pick(chinese,
                             "Between ( X-1 and X ) Slope = ", "在 ( X-1 与 X ) 之间 坡度 = ") +
                        FormatProfileReal(*d) + QStringLiteral("°");
    }
    return QStringLiteral("[ ") + yPart + QStringLiteral(";  ") + xPart + QStringLiteral(" ]    ") +
           slope;
}

QString CurrentSampleReadout(const ProfileRecord& r, bool chinese) {
    const int s = r.currentSample;
    // Empty when the current sample lies outside the feed.
    if (s < 0 || s > r.lastIndex) return {};
    // Unlike the pointer readout, Y is the sample's own value formatted with FormatProfileReal,
    // and the place follows the index directly.
    const QString yPart = r.validAt(s) ? QStringLiteral("Y = ") + FormatProfileReal(r.realAt(s))
                                       : pick(chinese, "Y = NULL", "Y = 空");
    const QString xPart = QStringLiteral("X = %1").arg(s) + r.feed.samples[size_t(s)].place;
    QString slope;
    if (s >= 1 && r.validAt(s) && r.validAt(s - 1))
        if (auto d = SlopeDegrees(r.realAt(s - 1), r.realAt(s), r.feed.verticalFactor,
                                  r.feed.groundStep))
            slope =
                pick(chinese, "Between ( X-1 and X ) Slope = ", "在 ( X-1 与 X ) 之间 坡度 = ") +
                FormatProfileReal(*d) + QStringLiteral("°");
    return QStringLiteral("[ ") + yPart + QStringLiteral(";  ") + xPart + QStringLiteral(" ]    ") +
           slope +
           pick(chinese,
                "   On data source window, hover mouse along the line to browse data dynamically",
                "   在数据源视窗内沿图线，移动鼠标驱动数据动态浏览");
}

namespace {

// Everything but the readout bar, in the order it overlaps.
void drawChart(QImage& image, const ProfileRecord& r, const ProfileLayout& l, bool chinese) {
    const int w = image.width(), top = 0, bottom = image.height();
    Canvas c(image);
    c.setFont(fontSpec(chinese));
    const QFont font = ProfileFont(chinese);

    // Bands: lighter near the zero line, hue 140 above it, 30 below.
    {
        int lum = 240;
        // The 3-pixel bands start at luminosity 240 and lose one step each, stopping at 180. The
        // band at the edge is cut so it never crosses the image's top or bottom.
        for (int y = l.zeroLineY; y > top; y -= 3, lum = std::max(180, lum - 1))
            c.fillRect(QRect(0, std::max(top, y - 3), w, std::min(3, y - top)), hsl(140, 240, lum));
        lum = 240;
        for (int y = l.zeroLineY; y < bottom; y += 3, lum = std::max(180, lum - 1))
            c.fillRect(QRect(0, y, w, std::min(3, bottom - y)), hsl(30, 200, lum));
    }

    // Every loop over the shown steps ends at the last sample.
    const int lastStep = std::min(l.stepsShown, r.lastIndex - r.scrollPos);
    const auto inRange = [&](int s) {
        // Without a custom range every value counts as in range.
        return !r.custom() || (r.realAt(s) >= r.yLower && r.realAt(s) <= r.yUpper);
    };
    const auto clampY = [&](int y) { return std::clamp(y, l.plotTop, l.plotBottom); };

    // Area under the curve. A step a custom range leaves out is grey over the plot's height,
    // above the range or below it alike, so the user sees where the data lies outside.
    c.setPen(PenStyle::Null, 1, 0);
    for (int i = 0; i < lastStep; ++i) {
        const int s = r.scrollPos + i;
        // A segment needs both of its end samples to be valid.
        if (!r.validAt(s) || !r.validAt(s + 1)) continue;
        const int x0 = l.stepX(i), x1 = l.stepX(i + 1);
        if (!inRange(s) || !inRange(s + 1)) {
            c.fillRect(QRect(x0, l.plotTop, x1 - x0, l.plotBottom - l.plotTop),
                       kProfileOutsideRange);
            continue;
        }
        // Clamped so the filled area stays inside the plot when values exceed the layout's range.
        const int y0 = clampY(l.valueToY(r.realAt(s))), y1 = clampY(l.valueToY(r.realAt(s + 1)));
        c.setSolidBrush(ProfileAreaColour());
        c.polygon({{x0, y0}, {x1, y1}, {x1, l.plotBottom}, {x0, l.plotBottom}});
    }

    // The current sample's bar.
    const int cur = r.currentSample - r.scrollPos;
    if (cur >= 0 && cur <= lastStep) {
        const int x = l.stepX(cur);
        // Five pixels wide, centred on the step, reaching 2 pixels above the plot and 3 below it.
        const QRect bar(x - 2, l.plotTop - 2, 5, l.plotBottom - l.plotTop + 5);
        c.fillRect(bar, hsl(160, 2, 212));
        c.raisedBox(bar);
    }

    // The curve: blue where both values are below 0, else brown; dots when the steps are wide.
    for (int i = 0; i < lastStep; ++i) {
        const int s = r.scrollPos + i;
        // The curve skips the segments the area left grey or skipped, and is drawn without
        // clamping.
        if (!r.validAt(s) || !r.validAt(s + 1) || !inRange(s) || !inRange(s + 1)) continue;
        const QRgb colour =
            r.realAt(s) < 0 && r.realAt(s + 1) < 0 ? ProfileBlueCurve() : ProfileBrownCurve();
        const int x0 = l.stepX(i), x1 = l.stepX(i + 1);
        const int y0 = l.valueToY(r.realAt(s)), y1 = l.valueToY(r.realAt(s + 1));
        c.setPen(PenStyle::Solid, 2, colour);
        c.line(x0, y0, x1, y1);
        // Dots appear only when steps are wider than 7 pixels; an inner point is dotted by both
        // segments that meet at it.
        if (l.stepWidth > 7) {
            c.setPen(PenStyle::Solid, 1, colour);
            c.setSolidBrush(colour);
            c.ellipse(x0 - 2, y0 - 2, x0 + 3, y0 + 3);
            c.ellipse(x1 - 2, y1 - 2, x1 + 3, y1 + 3);
        }
    }

    // Notes with their leader lines.
    const auto drawNote = [&](ProfileNoteKind kind, int index, const ProfileNote& n) {
        // The leader runs from the anchor to the box corner nearest it. Sample notes are drawn
        // first, so the axis notes lie over them.
        const QRect box = NoteBox(r, l, kind, index, font);
        if (box.isEmpty()) return;
        const QPoint a = NoteAnchor(r, l, kind, index);
        const QPoint corner(a.x() < box.center().x() ? box.left() : box.right(),
                            a.y() < box.center().y() ? box.top() : box.bottom());
        c.setPen(PenStyle::Solid, 1, qRgb(128, 128, 128));
        c.line(a.x(), a.y(), corner.x(), corner.y());
        c.setPen(PenStyle::Solid, 1, qRgb(0, 0, 0));
        c.setSolidBrush(kProfileNoteBack);
        c.rectangle(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
        c.setTextColor(qRgb(0, 0, 0));
        c.textOut(box.left() + 4, box.top() + 2, n.text);
    };
    for (int i = 0; i < kMaxProfileNotes; ++i)
        drawNote(ProfileNoteKind::Sample, i, r.notes[size_t(i)]);
    drawNote(ProfileNoteKind::XAxis, 0, r.xNote);
    drawNote(ProfileNoteKind::YAxis, 0, r.yNote);

    // Axes, ticks and titles.
    c.setPen(PenStyle::Solid, 1, qRgb(128, 128, 128));
    c.line(l.plotLeft, l.plotTop, l.plotLeft, l.plotBottom);
    c.setPen(PenStyle::Solid, 1, qRgb(235, 235, 235));
    c.line(l.plotLeft + 1, l.plotTop, l.plotLeft + 1, l.plotBottom);
    c.setTextColor(qRgb(0, 0, 0));
    c.textOut(l.plotLeft - 3, l.plotTop - 22, QStringLiteral("Y = ") + r.feed.yTitle);
    c.setPen(PenStyle::Solid, 1, qRgb(128, 128, 128));
    c.line(l.plotLeft, l.axisY, l.plotRight, l.axisY);
    for (int x = l.plotLeft; x <= l.plotRight; x += l.stepWidth)
        c.line(x, l.axisY, x, l.axisY + 4);
    c.textOut(l.plotRight + 10, l.axisY - 5, QStringLiteral("X"));

    // Legend: the curve's colour box (a click on it freezes), the source and the length.
    c.fillRect(QRect(l.plotRight + 20, l.plotTop + 3, 4, 7), ProfileBlueCurve());
    const QString from =
        QStringLiteral("X") + pick(chinese, " data from ", " 数据来自 ") + r.feed.xSource;
    c.textOut(l.plotRight + 28, l.plotTop, from);
    // The padlock goes just past the source text, whose width Canvas measures.
    if (r.frozen) drawFrozenIcon(c, l.plotRight + 32 + c.textWidth(from), l.plotTop + 1);
    c.textOut(l.plotRight + 20, l.plotTop + 16,
              pick(chinese, "Length = ", "长度 = ") + FormatProfileReal(r.feed.lengthKm) +
                  QStringLiteral(" (km)"));

    // Range labels at short ticks on the Y axis.
    const auto label = [&](double v) {
        // With a custom range, labels are truncated integers; otherwise they use
        // FormatProfileReal.
        return r.custom() ? QString::number((long long)std::trunc(v)) : FormatProfileReal(v);
    };
    // A signCase of -1 moves the upper label to the zero line, and a signCase of 1 moves the lower
    // one there.
    const int yHigh = l.signCase == -1 ? l.zeroLineY : l.plotTop;
    const int yLow = l.signCase == 1 ? l.zeroLineY : l.plotBottom;
    c.setPen(PenStyle::Solid, 1, qRgb(128, 128, 128));
    for (const auto& [y, v] : {std::pair{yHigh, l.upper}, std::pair{yLow, l.lower}}) {
        c.line(l.plotLeft - 3, y, l.plotLeft + 4, y);
        c.textOut(l.plotLeft + 6, y - 6, label(v));
    }
    if (r.custom()) {
        // A green strip at the left edge spans the custom range, at least 1 pixel tall, with its
        // flag above it and kept inside the image.
        const int y0 = clampY(l.valueToY(r.yUpper)), y1 = clampY(l.valueToY(r.yLower));
        c.fillRect(QRect(2, y0, 6, std::max(1, y1 - y0)), hsl(80, 240, 60));
        drawFlagIcon(c, 2, std::max(0, y0 - 12), hsl(80, 240, 60));
    }

    // Markers.
    for (const ProfileMarker& m : r.markers) {
        const int x = r.markerX(l, m);
        // Markers tied to a sample are skipped once scrolled off the plot; markers tied to an x
        // are always drawn.
        if (m.sample >= 0 && (x < l.plotLeft || x > l.plotRight)) continue; // scrolled away
        c.setPen(PenStyle::Solid, 1, qRgb(218, 218, 218));
        c.line(x, top + 12, x, bottom);
        const int y = l.valueToY(m.value);
        // The value line is drawn only for markers in the plot, and stops where the right-hand
        // text column of yText begins.
        if (m.inPlot) c.line(0, y, w - 100, y);
        drawFlagIcon(c, x, top + 12, qRgb(255, 0, 0));
        c.setTextColor(qRgb(0, 0, 0));
        c.textOut(x - 3, top + 3, m.xText);
        c.textOut(w - 100, y - 6, m.yText);
    }
}

} // namespace

void DrawProfileChart(QImage& image, const ProfileRecord& r, bool chinese) {
    // Filling first means an empty record or an invalid layout leaves a plain white image.
    image.fill(Qt::white);
    if (!r.hasData || image.isNull()) return;
    const ProfileLayout l = r.layout(image.width(), image.height());
    if (!l.valid) return;
    drawChart(image, r, l, chinese);
    // Drawn last, so the bar lies over the chart's bottom 20 rows.
    DrawReadoutBar(image, CurrentSampleReadout(r, chinese));
}

} // namespace kv
