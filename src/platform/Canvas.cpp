/*
 * Canvas draws on one QImage through a QPainter it holds for its whole lifetime, and it also keeps
 * its own copies of the pen, brush, ink, background and current point. Thin solid lines are drawn
 * pixel by pixel with Bresenham straight into the image, leaving out the end point, with the far
 * parts cut off first. Every other shape goes through the painter. Rectangles, ellipses and arcs
 * take right and bottom as exclusive edges, and any whose edges are empty or inverted are skipped.
 * The destructor ends the painter.
 */
#include "platform/Canvas.h"

#include <QFontMetrics>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

Qt::PenStyle qtPen(PenStyle s) {
    switch (s) {
    case PenStyle::Solid:
        return Qt::SolidLine;
    case PenStyle::Dash:
        return Qt::DashLine;
    case PenStyle::Dot:
        return Qt::DotLine;
    case PenStyle::DashDot:
        return Qt::DashDotLine;
    case PenStyle::DashDotDot:
        return Qt::DashDotDotLine;
    case PenStyle::Null:
        return Qt::NoPen;
    }
    // Reached only for a value outside the enumerators.
    return Qt::SolidLine;
}

Qt::BrushStyle qtHatch(HatchStyle s) {
    switch (s) {
    case HatchStyle::Horizontal:
        return Qt::HorPattern;
    case HatchStyle::Vertical:
        return Qt::VerPattern;
    case HatchStyle::FDiagonal:
        return Qt::FDiagPattern;
    case HatchStyle::BDiagonal:
        return Qt::BDiagPattern;
    case HatchStyle::Cross:
        return Qt::CrossPattern;
    case HatchStyle::DiagCross:
        return Qt::DiagCrossPattern;
    }
    return Qt::SolidPattern;
}

// Cuts the segment (x0,y0)-(x1,y1) to a 2-pixel margin around a w x h buffer when it reaches
// far beyond the buffer, so a line costs no more steps than the buffer is large. Segments that
// stay near the buffer are left exactly as they are. False when nothing of it is near.
bool clipFarSegment(long long& x0, long long& y0, long long& x1, long long& y1, int w, int h) {
    // The margin grows with the buffer: an 800 × 600 buffer gives a reach of 2 × 1400 + 64 = 2864
    // pixels.
    const long long reach = 2LL * (w + h) + 64;
    auto near = [&](long long v, int size) { return v >= -reach && v <= size + reach; };
    // Segments inside the reach keep their exact end points, so they ink the same pixels as an
    // uncut walk.
    if (near(x0, w) && near(x1, w) && near(y0, h) && near(y1, h)) return true;
    // Liang-Barsky against [-2, w + 1] x [-2, h + 1].
    const double dx = double(x1 - x0), dy = double(y1 - y0);
    double t0 = 0.0, t1 = 1.0;
    auto edge = [&](double p, double q) {
        // p = 0 means the segment runs parallel to this edge; it survives only when it lies on the
        // inner side (q ≥ 0).
        if (p == 0) return q >= 0;
        const double t = q / p;
        // p < 0 is an entering edge and raises t0, and p > 0 is a leaving edge and lowers t1; if
        // the range becomes empty, nothing remains.
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, double(x0) + 2) || !edge(dx, double(w + 1) - double(x0)) ||
        !edge(-dy, double(y0) + 2) || !edge(dy, double(h + 1) - double(y0)))
        return false;
    // The start is saved because both ends are computed from it and x0 and y0 are overwritten.
    const long long sx = x0, sy = y0;
    if (t1 < 1.0) x1 = std::llround(sx + t1 * dx), y1 = std::llround(sy + t1 * dy);
    if (t0 > 0.0) x0 = std::llround(sx + t0 * dx), y0 = std::llround(sy + t0 * dy);
    return true;
}

double angleOf(double cx, double cy, int x, int y) {
    // y is negated because image rows grow downward, so angles run counter-clockwise in degrees
    // from 0 to 360.
    double a = std::atan2(-(y - cy), x - cx) * 180.0 / M_PI;
    return a < 0 ? a + 360.0 : a;
}

} // namespace

// Antialiasing is off so painter edges are hard pixels like the direct line walk. The defaults are
// a black 1-pixel pen and a white solid brush.
Canvas::Canvas(QImage& target) : img_(target), p_(&target) {
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    setPen(PenStyle::Solid, 1, qRgb(0, 0, 0));
    setSolidBrush(qRgb(255, 255, 255));
}

Canvas::~Canvas() {
    p_.end();
}

void Canvas::setPen(PenStyle style, int width, QRgb color) {
    // A width of 1 or less becomes a cosmetic 0-width pen; wider pens get round caps and joins.
    pen_ = QPen(QColor::fromRgb(color), width <= 1 ? 0 : width, qtPen(style), Qt::FlatCap,
                Qt::MiterJoin);
    if (width > 1) pen_.setCapStyle(Qt::RoundCap), pen_.setJoinStyle(Qt::RoundJoin);
    p_.setPen(pen_);
}

void Canvas::setSolidBrush(QRgb color) {
    brush_ = QBrush(QColor::fromRgb(color), Qt::SolidPattern);
    p_.setBrush(brush_);
}

void Canvas::setHatchBrush(HatchStyle style, QRgb color) {
    brush_ = QBrush(QColor::fromRgb(color), qtHatch(style));
    p_.setBrush(brush_);
}

void Canvas::setNullBrush() {
    brush_ = QBrush(Qt::NoBrush);
    p_.setBrush(brush_);
}

void Canvas::setInk(Ink ink) {
    ink_ = ink;
    applyInk();
}

void Canvas::applyInk() {
    switch (ink_) {
    case Ink::Copy:
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case Ink::Xor:
        p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case Ink::Not:
        p_.setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    }
}

void Canvas::setBackground(QRgb color, bool opaque) {
    // Kept in members as well, because textOut() paints the opaque box itself.
    bkColor_ = color;
    bkOpaque_ = opaque;
    p_.setBackground(QColor::fromRgb(color));
    p_.setBackgroundMode(opaque ? Qt::OpaqueMode : Qt::TransparentMode);
}

void Canvas::moveTo(int x, int y) {
    // Only moves the current point; nothing is drawn.
    cur_ = QPoint(x, y);
}

namespace {

// A thin line along a row or a column in copy ink, cut to the image: the pixels from the start
// up to the end, the end left out, as the general walk gives them.
void inkRun(QImage& img, long long x0, long long y0, long long x1, long long y1, QRgb c) {
    const long long w = img.width(), h = img.height();
    const bool across = y0 == y1;
    const long long at = across ? y0 : x0;
    if (at < 0 || at >= (across ? h : w)) return;
    const long long from = across ? x0 : y0, to = across ? x1 : y1;
    // The end point is dropped: a run from 5 to 2 gives lo 3 and hi 5, the same pixels a walk from
    // 5 toward 2 inks.
    long long lo = from < to ? from : to + 1, hi = from < to ? to - 1 : from;
    lo = std::max(lo, 0LL), hi = std::min(hi, (across ? w : h) - 1);
    if (lo > hi) return;
    uchar* bits = img.bits();
    const qsizetype bpl = img.bytesPerLine();
    // Alpha is forced opaque, and each pixel is written as a 32-bit QRgb.
    const QRgb ink = c | 0xFF000000u;
    if (across) {
        QRgb* line = reinterpret_cast<QRgb*>(bits + at * bpl);
        std::fill(line + lo, line + hi + 1, ink);
    } else {
        for (long long y = lo; y <= hi; ++y)
            reinterpret_cast<QRgb*>(bits + y * bpl)[at] = ink;
    }
}

} // namespace

void Canvas::lineTo(int x, int y) {
    const QPoint from = cur_;
    // The current point moves even when the pen draws nothing.
    cur_ = QPoint(x, y);
    if (pen_.style() == Qt::NoPen) return;
    if (pen_.width() <= 1 && pen_.style() == Qt::SolidLine) {
        // Bresenham, end point left out, so joined segments never ink a pixel twice.
        long long x0 = from.x(), y0 = from.y(), x1 = x, y1 = y;
        if (!clipFarSegment(x0, y0, x1, y1, img_.width(), img_.height())) return;
        const long long dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        long long err = dx + dy;
        const QRgb c = pen_.color().rgb();
        // Horizontal and vertical copy-ink lines are filled as one run.
        if (ink_ == Ink::Copy && (x0 == x1 || y0 == y1)) {
            inkRun(img_, x0, y0, x1, y1, c);
            return;
        }
        // The image's size and lines looked up once a line, not once a pixel: the rulers' lines
        // cross the whole window.
        const long long w = img_.width(), h = img_.height();
        // bits() detaches shared image data, so it is called only once a pixel actually falls
        // inside the image.
        uchar* bits = nullptr; // detached at the first pixel inked, as a line without one leaves it
        qsizetype bpl = 0;
        while (x0 != x1 || y0 != y1) {
            if (x0 >= 0 && y0 >= 0 && x0 < w && y0 < h) {
                if (!bits) bits = img_.bits(), bpl = img_.bytesPerLine();
                QRgb* px = reinterpret_cast<QRgb*>(bits + y0 * bpl) + x0;
                switch (ink_) {
                case Ink::Copy:
                    *px = c | 0xFF000000u;
                    break;
                case Ink::Xor:
                    *px = (*px ^ c) | 0xFF000000u;
                    break;
                case Ink::Not:
                    *px = ~*px | 0xFF000000u;
                    break;
                }
            }
            // For (0,0) to (3,1): dx 3, dy -1, err 2. The walk inks (0,0), (1,0) and (2,1), then
            // stops at (3,1) without inking it.
            const long long e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
        return;
    }
    // Wide or patterned pens are drawn by QPainter.
    p_.drawLine(from, cur_);
}

void Canvas::polyline(const std::vector<QPoint>& pts) {
    if (pts.empty()) return;
    // The current point is restored, so a polyline does not move it.
    QPoint keep = cur_;
    moveTo(pts[0].x(), pts[0].y());
    for (size_t i = 1; i < pts.size(); ++i)
        lineTo(pts[i].x(), pts[i].y());
    cur_ = keep;
}

void Canvas::polygon(const std::vector<QPoint>& pts, FillMode mode) {
    if (pts.size() < 2) return;
    p_.drawPolygon(pts.data(), int(pts.size()),
                   mode == FillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill);
}

void Canvas::rectangle(int l, int t, int r, int b) {
    // The fill covers columns l to r-1. The outline rectangle is one pixel smaller because a
    // cosmetic pen's drawRect covers width + 1 pixels.
    if (r <= l || b <= t) return;
    if (brush_.style() != Qt::NoBrush) p_.fillRect(QRect(l, t, r - l, b - t), brush_);
    if (pen_.style() != Qt::NoPen) {
        // The brush is cleared so drawRect() does not fill the rectangle a second time.
        QBrush keep = p_.brush();
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(QRect(l, t, r - l - 1, b - t - 1));
        p_.setBrush(keep);
    }
}

void Canvas::ellipse(int l, int t, int r, int b) {
    if (r <= l || b <= t) return;
    p_.drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
}

void Canvas::roundRect(int l, int t, int r, int b, int ew, int eh) {
    if (r <= l || b <= t) return;
    p_.drawRoundedRect(QRect(l, t, r - l - 1, b - t - 1), ew / 2.0, eh / 2.0, Qt::AbsoluteSize);
}

void Canvas::arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    if (r <= l || b <= t) return;
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    // The arc runs counter-clockwise from the first point's angle to the second's; equal angles
    // give a full 360 degrees. drawArc() takes sixteenths of a degree.
    const double a1 = angleOf(cx, cy, x1, y1), a2 = angleOf(cx, cy, x2, y2);
    double span = a2 - a1;
    if (span <= 0) span += 360.0;
    p_.drawArc(QRect(l, t, r - l - 1, b - t - 1), int(std::lround(a1 * 16)),
               int(std::lround(span * 16)));
}

void Canvas::polyBezier(const std::vector<QPoint>& pts) {
    if (pts.size() < 4) return;
    QPainterPath path(pts[0]);
    // Each curve takes three points after the previous end, so 7 points make 2 curves and any
    // leftover points are ignored.
    for (size_t i = 1; i + 2 < pts.size(); i += 3)
        path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    p_.strokePath(path, pen_);
}

void Canvas::fillRect(const QRect& r, QRgb color) {
    p_.fillRect(r, QColor::fromRgb(color));
}

void Canvas::setFont(const FontSpec& f) {
    QFont font;
    if (!f.face.isEmpty()) font.setFamily(f.face);
    // A height of 0 or less becomes 1 pixel.
    font.setPixelSize(std::max(1, f.height));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    p_.setFont(font);
}

void Canvas::textOut(int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    const QFontMetrics fm(p_.font());
    // y is the top of the text: the opaque box starts there and the baseline is drawn at y +
    // ascent.
    if (bkOpaque_)
        p_.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()),
                    QColor::fromRgb(bkColor_));
    QPen keep = p_.pen();
    // Text uses textColor_ instead of the pen colour, and the pen is restored afterwards.
    p_.setPen(QColor::fromRgb(textColor_));
    p_.drawText(QPoint(x, y + fm.ascent()), text);
    p_.setPen(keep);
}

int Canvas::textWidth(const QString& text) {
    return QFontMetrics(p_.font()).horizontalAdvance(text);
}

int Canvas::textHeight() {
    return QFontMetrics(p_.font()).height();
}

QRgb Canvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= img_.width() || y >= img_.height()) return 0;
    // Alpha is stripped; a point outside the image reads as 0.
    return img_.pixel(x, y) & 0xFFFFFFu;
}

void Canvas::setPixel(int x, int y, QRgb color) {
    if (x < 0 || y < 0 || x >= img_.width() || y >= img_.height()) return;
    img_.setPixel(x, y, color | 0xFF000000u);
}

void Canvas::drawImage(int x, int y, const QImage& image) {
    p_.drawImage(QPoint(x, y), image);
}

void Canvas::drawImage(const QRect& target, const QImage& image) {
    p_.drawImage(target, image);
}

void Canvas::raisedBox(const QRect& r) {
    QPen keep = p_.pen();
    // A raised box has white top and left edges and grey bottom and right edges; sunkenBox() swaps
    // the two colours.
    p_.setPen(QColor(255, 255, 255));
    p_.drawLine(r.left(), r.top(), r.right(), r.top());
    p_.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p_.setPen(QColor(128, 128, 128));
    p_.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
    p_.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
    p_.setPen(keep);
}

void Canvas::sunkenBox(const QRect& r) {
    QPen keep = p_.pen();
    p_.setPen(QColor(128, 128, 128));
    p_.drawLine(r.left(), r.top(), r.right(), r.top());
    p_.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p_.setPen(QColor(255, 255, 255));
    p_.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
    p_.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
    p_.setPen(keep);
}

void Canvas::etchedLine(int x1, int y1, int x2, int y2) {
    QPen keep = p_.pen();
    p_.setPen(QColor(128, 128, 128));
    p_.drawLine(x1, y1, x2, y2);
    p_.setPen(QColor(255, 255, 255));
    // The white line lies one pixel below a horizontal grey line, or one pixel right of any other.
    if (y1 == y2)
        p_.drawLine(x1, y1 + 1, x2, y2 + 1);
    else
        p_.drawLine(x1 + 1, y1, x2 + 1, y2);
    p_.setPen(keep);
}

} // namespace kv
