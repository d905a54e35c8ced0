/*
 * Draws the program's pictures with QPainter instead of loading them from files. ToolbarIcon looks
 * a resource number up in a fixed table that pairs it with one of ten shapes and a highlighted
 * flag, then drawGlyph paints that shape on a transparent 32 x 32 image in a plain or a
 * highlighted palette. ProgramIcon paints its 64 x 64 picture on its own and shares nothing with
 * the toolbar path. Each call builds a fresh image; the only shared state is the table, built once
 * on first use.
 */
#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <map>

namespace kv {
namespace {

// The shapes drawGlyph can paint; the table uses each of them exactly twice, once plain and once
// highlighted.
enum class Glyph { Open, Find, Home, Goto, ZoomIn, ZoomOut, Pixel, Note, Copy, Print };

struct IconDef {
    Glyph glyph;
    bool highlighted;
};

// A function-local static, so the table is built on the first call, with initialisation made
// thread-safe by C++11, and lives until the program ends.
const std::map<int, IconDef>& iconTable() {
    static const std::map<int, IconDef> t{
        {200, {Glyph::Open, false}},  {192, {Glyph::Open, true}},     {152, {Glyph::Find, false}},
        {196, {Glyph::Find, true}},   {182, {Glyph::Home, false}},    {193, {Glyph::Home, true}},
        {183, {Glyph::Goto, false}},  {205, {Glyph::Goto, true}},     {202, {Glyph::ZoomIn, false}},
        {190, {Glyph::ZoomIn, true}}, {191, {Glyph::ZoomOut, false}}, {204, {Glyph::ZoomOut, true}},
        {153, {Glyph::Pixel, false}}, {197, {Glyph::Pixel, true}},    {184, {Glyph::Note, false}},
        {198, {Glyph::Note, true}},   {186, {Glyph::Copy, false}},    {195, {Glyph::Copy, true}},
        {185, {Glyph::Print, false}}, {201, {Glyph::Print, true}},
    };
    return t;
}

// Coordinates assume a 32 x 32 canvas with its origin at the top-left. The three colours all
// switch on hi, so a highlighted icon differs from the plain one in colour only, never in shape.
// The pen and brush set here are defaults that each case may override.
void drawGlyph(QPainter& p, Glyph g, bool hi) {
    const QColor ink = hi ? QColor(0, 70, 170) : QColor(40, 40, 40);
    const QColor fill = hi ? QColor(255, 214, 90) : QColor(200, 200, 200);
    const QColor accent = hi ? QColor(220, 60, 40) : QColor(110, 110, 110);
    p.setPen(QPen(ink, 2));
    p.setBrush(fill);
    switch (g) {
    case Glyph::Open: {
        QPainterPath path;
        path.moveTo(3, 9), path.lineTo(12, 9), path.lineTo(15, 12), path.lineTo(28, 12);
        path.lineTo(28, 26), path.lineTo(3, 26), path.closeSubpath();
        p.drawPath(path);
        p.setBrush(fill.lighter(115));
        // The lighter quadrilateral is drawn after the folder body so that it sits on top of its
        // lower half; it reaches x 31, one pixel inside the canvas edge.
        p.drawPolygon(QPolygon({{7, 16}, {31, 16}, {27, 26}, {3, 26}}));
        break;
    }
    case Glyph::Find:
        p.setBrush(QColor(230, 240, 255));
        p.drawEllipse(QRect(4, 4, 16, 16));
        // The handle switches to a thick, round-capped accent pen only after the lens is drawn, so
        // the lens outline keeps the 2-pixel ink pen.
        p.setPen(QPen(accent, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(18, 18, 27, 27);
        break;
    case Glyph::Home:
        p.drawPolygon(QPolygon({{16, 4}, {29, 16}, {25, 16}, {25, 28}, {7, 28}, {7, 16}, {3, 16}}));
        p.setBrush(accent);
        p.drawRect(13, 19, 6, 9);
        break;
    case Glyph::Goto:
        p.setBrush(accent);
        p.drawPolygon(
            QPolygon({{4, 13}, {18, 13}, {18, 6}, {29, 16}, {18, 26}, {18, 19}, {4, 19}}));
        break;
    case Glyph::ZoomIn:
    case Glyph::ZoomOut:
        p.setBrush(QColor(230, 240, 255));
        p.drawEllipse(QRect(3, 3, 19, 19));
        p.drawLine(8, 12, 17, 12);
        // ZoomIn and ZoomOut share the lens and the horizontal bar; only ZoomIn adds the vertical
        // stroke that turns the bar into a plus.
        if (g == Glyph::ZoomIn) p.drawLine(12, 8, 12, 17);
        p.setPen(QPen(accent, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(20, 20, 28, 28);
        break;
    case Glyph::Pixel:
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // The hue steps 20 degrees per cell, taken column by column: the cell i=1, j=2
                // gets (4+2)*20 = 120. The 16 cells span 0 to 300, so the modulo never wraps.
                // Saturation is 200 when highlighted and 60 otherwise.
                p.setBrush(QColor::fromHsv((i * 4 + j) * 20 % 360, hi ? 200 : 60, 230));
                p.setPen(QPen(ink, 1));
                p.drawRect(4 + i * 6, 4 + j * 6, 6, 6);
            }
        break;
    case Glyph::Note:
        p.setBrush(QColor(255, 250, 200));
        p.drawPolygon(QPolygon({{5, 3}, {22, 3}, {28, 9}, {28, 29}, {5, 29}}));
        p.setPen(QPen(accent, 1));
        // Lines are drawn at y 11, 15, 19 and 23; the next value, 27, is past 24, so there are
        // four lines.
        for (int y = 11; y <= 24; y += 4)
            p.drawLine(9, y, 24, y);
        break;
    case Glyph::Copy:
        p.setBrush(Qt::white);
        p.drawRect(4, 4, 15, 18);
        p.setBrush(fill);
        p.drawRect(12, 10, 15, 18);
        break;
    case Glyph::Print:
        p.setBrush(Qt::white);
        p.drawRect(9, 3, 14, 10);
        p.setBrush(fill);
        p.drawRoundedRect(QRect(3, 12, 26, 12), 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(9, 20, 14, 9);
        p.setBrush(accent);
        p.drawEllipse(QRect(24, 15, 3, 3));
        break;
    }
}

} // namespace

QImage ToolbarIcon(int resource) {
    // Premultiplied ARGB filled with transparent pixels, so only the glyph covers the toolbar
    // behind it. An unknown number returns this blank image, not a null one.
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    auto it = iconTable().find(resource);
    if (it == iconTable().end()) return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawGlyph(p, it->second.glyph, it->second.highlighted);
    return img;
}

QImage ProgramIcon() {
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 3));
    p.setBrush(QColor(120, 180, 120));
    p.drawRoundedRect(QRect(4, 4, 56, 56), 8, 8);
    p.setBrush(QColor(200, 170, 110));
    p.drawPolygon(QPolygon({{8, 52}, {26, 22}, {36, 38}, {44, 28}, {56, 52}}));
    p.setPen(QPen(QColor(0, 0, 128), 2));
    // Grid lines are drawn at 20 and 40 in both directions. Each pass draws one vertical and one
    // horizontal line through the comma operator.
    for (int k = 20; k < 60; k += 20)
        p.drawLine(k, 6, k, 58), p.drawLine(6, k, 58, k);
    return img;
}

} // namespace kv
