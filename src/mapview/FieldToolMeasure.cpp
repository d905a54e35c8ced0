/*
 * Draws the measuring and note marks of the field tools and works out the panel's text from the
 * markers in the store, which it only reads. `paint` builds a picture in a fixed order: the figure
 * or the notes, then the hovered segment, then the panel. Marker positions go through
 * `FieldView::windowPoint`, so marks follow the view's scroll. The rubber band is drawn apart from
 * `paint`, with XOR ink on the back buffer, and its ends are kept in `bandFrom_`/`bandTo_` so that
 * `eraseBand` can XOR the same line again. `bandGone` must be called whenever the buffer is
 * repainted.
 */
#include "mapview/FieldToolMeasure.h"

#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/TileGeometry.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kv {

namespace {

constexpr QRgb kBlue = Rgb(0, 0, 255);
constexpr QRgb kRed = Rgb(255, 0, 0);
constexpr QRgb kBand = Rgb(254, 154, 18);
constexpr QRgb kNoteName = Rgb(90, 90, 90);
constexpr QRgb kPanelGrey = Rgb(192, 192, 192);
// A segment is hovered when one of its pixels is within this horizontal plus vertical distance.
constexpr int kSegmentReach = 3;
// The panel: its height below the ruler, the text's left margin and line spacing.
constexpr int kPanelHeight = 83;
constexpr int kPanelTextLeft = 10, kPanelTextTop = 4, kPanelLineStep = 14;

} // namespace

// ---- results --------------------------------------------------------------------------------

int FieldMeasure::areaResult(const FieldView& v, ToolMode mode, AreaResult& out) const {
    // The loaded values are passed on only for the surface capacity mode; the other modes give
    // AreaAndCapacity a null pointer.
    const ViewValues values(v);
    return AreaAndCapacity(v.measure, mode, store_, mode == ModeSurface ? &values : nullptr,
                           out);
}

// The panel shows the length from the last marker to the pointer, and the area once the figure is
// complete; PanelLines turns these into text.
std::array<QString, 4> FieldMeasure::panelLines(const FieldView& v, ToolMode mode, int x, int y,
                                                bool live) const {
    const MeasureContext& c = v.measure;
    const int n = store_.count();
    PanelState s;
    s.mode = mode;
    s.live = live;
    // A groundScale of -1 means there is no reference layer: markers are then compared in layer
    // pixels rather than by geographic position.
    s.referenceLayer = c.groundScale != -1;
    // A negative x means there is no pointer, so no cursor length is set; the same holds with no
    // markers.
    if (n > 0 && x >= 0) {
        const Marker& last = store_[n - 1];
        Marker here;
        if (c.groundScale == -1) {
            here.X = LayerPixelX(v.geo, x);
            here.Y = LayerPixelY(v.geo, y);
        } else {
            PixelToPositionFields(v.geo, x, y, true, here.position);
        }
        s.cursorLength = SegmentLength(c, last, here);
    }
    AreaResult area;
    // s.area points at a local, which is only valid because PanelLines is called before this
    // method returns.
    if (areaResult(v, mode, area) == 0) s.area = &area;
    return PanelLines(c, store_, s);
}

// ---- drawing --------------------------------------------------------------------------------

void FieldMeasure::paint(const FieldView& v, ToolMode mode, Canvas& c, bool panel,
                         QPoint pointer) const {
    // Notes and placed markers exclude each other; the hover band and its label are drawn in every
    // mode.
    if (ShowsNotes(mode))
        drawNotes(v, mode, c);
    else if (PlacesMarkers(mode))
        drawFigure(v, mode, c);
    drawHover(v, mode, c);
    // The panel is drawn last so that it covers any mark under it.
    if (panel) drawPanel(v, mode, c, pointer.x(), pointer.y(), false);
}

void FieldMeasure::drawFigure(const FieldView& v, ToolMode mode, Canvas& c) const {
    const int n = store_.count();
    if (n == 0) return;
    std::vector<QPoint> pts;
    pts.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        pts.push_back(v.windowPoint(store_[i]));
    c.setInk(Ink::Copy);
    c.setPen(PenStyle::Solid, 1, kBlue);
    if (mode == ModeRadius) {
        // The circle needs both the centre and the rim point; with a single marker only its square
        // is drawn.
        if (n == 2) {
            // The circle on the ground whose area the panel gives.
            const double dx = pts[1].x() - pts[0].x(), dy = pts[1].y() - pts[0].y();
            // The window distance is the starting radius for both axes; RadiusInPixels takes rx
            // and ry by reference and sets them from the map's measuring rules.
            double rx = std::sqrt(dx * dx + dy * dy), ry = rx;
            RadiusInPixels(v.measure, store_[0], store_[1], rx, ry);
            const int a = int(rx), b = int(ry);
            c.setNullBrush();
            // The right and bottom edges are one past the last pixel, so the ellipse spans a to
            // the left and a to the right of the centre.
            c.ellipse(pts[0].x() - a, pts[0].y() - b, pts[0].x() + a + 1, pts[0].y() + b + 1);
        }
        // The centre (and the rim point) as squares, so that the first click shows.
    } else if (IsAreaMode(mode) && n >= 2 && PixelGap(store_[0], store_[n - 1]) < 3) {
        c.polyline(pts);
        return;
    } else if (n >= 2) {
        c.polyline(pts);
    }
    // Each marker gets a 5x5 red square, from p-2 up to p+2 inclusive.
    c.setSolidBrush(kRed);
    for (const QPoint& p : pts)
        c.rectangle(p.x() - 2, p.y() - 2, p.x() + 3, p.y() + 3);
}

// In the track modes the markers are also joined by a red line; in both the note and track modes
// each marker shows its name.
void FieldMeasure::drawNotes(const FieldView& v, ToolMode mode, Canvas& c) const {
    const int n = store_.count();
    if (n == 0) return;
    c.setInk(Ink::Copy);
    std::vector<QPoint> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back(v.windowPoint(store_[i]));
    if (IsTrackMode(mode)) {
        c.setPen(PenStyle::Solid, 1, kRed);
        c.polyline(pts);
    }
    const int right = c.image().width(), bottom = c.image().height();
    c.setFont(FontSpec{QString(), 9});
    c.setTextColor(kNoteName);
    c.setBackground(Rgb(255, 255, 255), true);
    for (int i = 0; i < n; ++i) {
        const QPoint p = pts[size_t(i)];
        // A marker whose square would touch the rulers or the window's right or bottom edge is
        // skipped with its name, although the track line is still drawn through it.
        if (p.x() - 2 <= kRuler || p.y() - 2 <= kRuler || p.x() + 2 >= right || p.y() + 2 >= bottom)
            continue;
        c.setPen(PenStyle::Solid, 1, kRed);
        c.setSolidBrush(kRed);
        c.rectangle(p.x() - 2, p.y() - 2, p.x() + 3, p.y() + 3);
        // The name starts 3 pixels to the right of the marker's centre, level with the top of its
        // square.
        c.textOut(p.x() - 2 + 5, p.y() - 2, store_[i].name);
    }
    c.setBackground(Rgb(255, 255, 255), false);
}

void FieldMeasure::drawPanel(const FieldView& v, ToolMode mode, Canvas& c, int x, int y,
                             bool live) const {
    const std::array<QString, 4> lines = panelLines(v, mode, x, y, live);
    const int right = c.image().width();
    const int top = kRuler, bottom = top + kPanelHeight;
    int left = kRuler;
    // On wide windows the panel is right-aligned and 9/20 of (right - 15) wide. For example, with
    // right = 1015 the width is (9135 - 135) / 20 = 450 and left = 565. Otherwise it starts at the
    // ruler.
    if (right - 15 > 500) left = right - (right * 9 - 135) / 20;
    const QRect box(left, top, right - left, bottom - top);
    c.setInk(Ink::Copy);
    c.fillRect(box, kPanelGrey);
    c.raisedBox(box);
    c.sunkenBox(box.adjusted(2, 2, -2, -2));
    // The Chinese text uses a size one point smaller.
    c.setFont(FontSpec{QString(), v.measure.chinese ? 11 : 12});
    c.setTextColor(Rgb(0, 0, 0));
    c.setBackground(kPanelGrey, false);
    for (int i = 0; i < 4; ++i)
        if (!lines[size_t(i)].isEmpty())
            c.textOut(left + kPanelTextLeft, top + kPanelTextTop + kPanelLineStep * i,
                      lines[size_t(i)]);
}

void FieldMeasure::drawHover(const FieldView& v, ToolMode mode, Canvas& c) const {
    const int n = store_.count();
    // A hovered index that is out of range after markers were removed draws nothing.
    if (hover_ < 0 || hover_ >= n) return;
    // The segment after the last marker wraps back to the first, which is the closing side of a
    // polygon.
    const QPoint a = v.windowPoint(store_[hover_]), b = v.windowPoint(store_[(hover_ + 1) % n]);
    // Drawing the 3-pixel band with XOR ink keeps the marks under it recognisable.
    c.setInk(Ink::Xor);
    c.setPen(PenStyle::Solid, 3, kBand);
    c.line(a.x(), a.y(), b.x(), b.y());
    c.setInk(Ink::Copy);
    QString label;
    switch (mode) {
    case ModeDistance:
        label = Tx("[ Distance ]", "[ 距离 ]");
        break;
    case ModeArea:
        label = Tx("[ Area ]", "[ 面积 ]");
        break;
    case ModeSurface:
        label = Tx("[ Surface capacity ]", "[ 区域地表容积 ]");
        break;
    case ModeTrack:
    case ModeTrackReadOnly:
        label = Tx("Track[ ", "轨迹[ ") + store_[hover_].name + QLatin1String(", ") +
                store_[(hover_ + 1) % n].name + QLatin1String(" ]");
        break;
    // Other modes keep the band but get no label.
    default:
        return;
    }
    c.setFont(FontSpec{QString(), 12});
    c.setTextColor(Rgb(0, 0, 0));
    c.setBackground(Rgb(255, 255, 224), true);
    // The label sits 6 pixels right of and 18 pixels above the segment's midpoint.
    c.textOut((a.x() + b.x()) / 2 + 6, (a.y() + b.y()) / 2 - 18, label);
    c.setBackground(Rgb(255, 255, 255), false);
}

// ---- hovered segment ------------------------------------------------------------------------

int FieldMeasure::segmentAt(const FieldView& v, int x, int y, bool closing) const {
    const int n = store_.count();
    // Open figures have n - 1 segments, and a closed one also has the segment from the last marker
    // back to the first; with no markers the loop does not run.
    const int segments = closing ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const QPoint a = v.windowPoint(store_[i]), b = v.windowPoint(store_[(i + 1) % n]);
        // The bounding box of each segment, widened by the reach, rejects far segments before any
        // pixel is walked.
        if (x < std::min(a.x(), b.x()) - kSegmentReach ||
            x > std::max(a.x(), b.x()) + kSegmentReach ||
            y < std::min(a.y(), b.y()) - kSegmentReach ||
            y > std::max(a.y(), b.y()) + kSegmentReach)
            continue;
        // Walk the segment's pixels along its longer axis.
        const int dx = b.x() - a.x(), dy = b.y() - a.y();
        const int steps = std::max(std::abs(dx), std::abs(dy));
        for (int k = 0; k <= steps; ++k) {
            // A pixel is rounded at each step along the longer axis. For example, from a = (10,10)
            // to b = (20,14), steps = 10, and k = 5 gives (15, 12). A zero-length segment tests
            // its single point.
            const int px = a.x() + (steps ? int(std::lround(double(dx) * k / steps)) : 0);
            const int py = a.y() + (steps ? int(std::lround(double(dy) * k / steps)) : 0);
            // Manhattan distance: the pixel counts when |dx| + |dy| <= 3. The first segment that
            // matches, which is the lowest index, wins.
            if (std::abs(px - x) + std::abs(py - y) <= kSegmentReach) return i;
        }
    }
    return -1;
}

bool FieldMeasure::setHovered(int segment) {
    // Returning false for an unchanged index lets the caller skip the repaint.
    if (segment == hover_) return false;
    hover_ = segment;
    return true;
}

// ---- rubber band ----------------------------------------------------------------------------

bool FieldMeasure::bandOpen(ToolMode mode, int figure) const {
    if (mode != ModeDistance && !IsAreaMode(mode) && mode != ModeTrack) return false;
    const int n = store_.count();
    // A finished figure takes no band. A finished polygon also takes none once it has more than
    // two markers.
    if (n == 0 || figure == kFigureFinished || (IsFinished(mode, store_) && n > 2)) return false;
    // With more than two markers, the band closes once the last marker lands within 2 of the one
    // before, which is a double click in place.
    return n <= 2 || PixelGap(store_[n - 1], store_[n - 2]) > 2;
}

void FieldMeasure::drawBand(Canvas& c, QPoint from, QPoint to) {
    // The ends are stored so that eraseBand can redraw this exact line; any band shown before must
    // be erased first, or its pixels stay inverted.
    bandFrom_ = from;
    bandTo_ = to;
    c.setInk(Ink::Xor);
    c.setPen(PenStyle::Solid, 1, kBand);
    c.line(bandFrom_.x(), bandFrom_.y(), bandTo_.x(), bandTo_.y());
    bandShown_ = true;
}

// A second XOR of the same line with the same pen restores the pixels; with no band shown, nothing
// is drawn.
void FieldMeasure::eraseBand(QImage& buffer) {
    if (!bandShown_) return;
    Canvas c(buffer);
    c.setInk(Ink::Xor);
    c.setPen(PenStyle::Solid, 1, kBand);
    c.line(bandFrom_.x(), bandFrom_.y(), bandTo_.x(), bandTo_.y());
    bandShown_ = false;
}

} // namespace kv
