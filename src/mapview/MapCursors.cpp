#include "mapview/MapCursors.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <map>

namespace kv {
namespace {

// A fully transparent 32x32 canvas, so only the strokes drawn on it show in the cursor.
QPixmap blank() {
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    return p;
}

// Every filled shape gets a one-pixel black outline, which keeps light fills visible on light map
// tiles.
void outlined(QPainter& p, const QPolygon& shape, const QColor& fill) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill);
    p.drawPolygon(shape);
}

// A magnifier with a plus: there is a more detailed layer below.
QCursor jumpTo() {
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 3));
    // The handle is drawn before the lens, so the lens fill covers the handle's inner end.
    p.drawLine(18, 18, 28, 28);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 255, 210));
    p.drawEllipse(QPoint(12, 12), 9, 9);
    p.setPen(QPen(QColor(0, 0, 160), 2));
    p.drawLine(8, 12, 16, 12);
    p.drawLine(12, 8, 12, 16);
    p.end();
    // The hotspot is the lens centre, where the plus sign is drawn.
    return QCursor(pm, 12, 12);
}

// A pointing arrow with a small info square: an item is under the pointer.
QCursor item() {
    QPixmap pm = blank();
    QPainter p(&pm);
    outlined(p,
             QPolygon({QPoint(1, 1), QPoint(1, 18), QPoint(6, 13), QPoint(10, 21), QPoint(13, 19),
                       QPoint(9, 12), QPoint(15, 12)}),
             Qt::white);
    p.setPen(Qt::black);
    p.setBrush(QColor(255, 220, 0));
    p.drawRect(16, 16, 12, 12);
    p.drawLine(22, 20, 22, 25);
    p.drawPoint(22, 18);
    p.end();
    // The hotspot is the arrow tip at (1,1), the first vertex of the polygon.
    return QCursor(pm, 1, 1);
}

// Four arrows: the view is being dragged.
QCursor pan() {
    QPixmap pm = blank();
    QPainter p(&pm);
    const QColor fill(255, 255, 255);
    // Triangles pointing up, down, left and right, with their bases 7 pixels in from each edge.
    outlined(p, QPolygon({QPoint(16, 1), QPoint(21, 7), QPoint(11, 7)}), fill);
    outlined(p, QPolygon({QPoint(16, 31), QPoint(21, 25), QPoint(11, 25)}), fill);
    outlined(p, QPolygon({QPoint(1, 16), QPoint(7, 11), QPoint(7, 21)}), fill);
    outlined(p, QPolygon({QPoint(31, 16), QPoint(25, 11), QPoint(25, 21)}), fill);
    p.setPen(QPen(Qt::black, 2));
    // The shafts run from base to base, joining the four triangles into one cross.
    p.drawLine(16, 7, 16, 25);
    p.drawLine(7, 16, 25, 16);
    p.end();
    return QCursor(pm, 16, 16);
}

// Cross-hairs: a measurement, note or track tool takes the clicks.
QCursor fieldTool() {
    QPixmap pm = blank();
    QPainter p(&pm);
    // Wide white strokes under thin red ones keep the cross-hairs visible on dark and light tiles
    // alike.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(16, 2, 16, 30);
    p.drawLine(2, 16, 30, 16);
    p.setPen(QPen(QColor(200, 0, 0), 1));
    p.drawLine(16, 2, 16, 30);
    p.drawLine(2, 16, 30, 16);
    p.drawEllipse(QPoint(16, 16), 6, 6);
    p.end();
    return QCursor(pm, 16, 16);
}

// A small block in perspective: the cell under the pointer has 3D data.
QCursor cell3D() {
    QPixmap pm = blank();
    QPainter p(&pm);
    // Three faces of one block: the top is lightest and the two sides are darker shades.
    outlined(p, QPolygon({QPoint(4, 12), QPoint(16, 6), QPoint(28, 12), QPoint(16, 18)}),
             QColor(128, 128, 255));
    outlined(p, QPolygon({QPoint(4, 12), QPoint(16, 18), QPoint(16, 30), QPoint(4, 24)}),
             QColor(80, 80, 200));
    outlined(p, QPolygon({QPoint(28, 12), QPoint(16, 18), QPoint(16, 30), QPoint(28, 24)}),
             QColor(40, 40, 150));
    p.end();
    return QCursor(pm, 16, 16);
}

} // namespace

const QCursor& MapCursor(int resource) {
    // Built on first request and kept for the program's life. std::map nodes do not move when
    // others are inserted, so a returned reference stays valid.
    static std::map<int, QCursor> cursors;
    auto it = cursors.find(resource);
    if (it != cursors.end()) return it->second;
    QCursor c;
    switch (resource) {
    case kCursorJumpTo:
        c = jumpTo();
        break;
    case kCursorItem:
        c = item();
        break;
    case kCursorPan:
        c = pan();
        break;
    case kCursorFieldTool:
        c = fieldTool();
        break;
    case kCursor3D:
        c = cell3D();
        break;
    default:
        // An unknown number is also cached, as a plain arrow, so later lookups hit the map.
        c = QCursor(Qt::ArrowCursor);
        break;
    }
    // emplace returns the stored element, whose reference is handed out rather than the local
    // copy.
    return cursors.emplace(resource, c).first->second;
}

} // namespace kv
