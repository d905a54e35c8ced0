// A small GDI-like drawing API over QPainter on a QImage back buffer.
//
// Every drawing window paints into its own back buffer through a Canvas; paintEvent only copies
// the buffer out. Coordinates are integer pixels, drawing is not antialiased, and the rules
// follow the classic device-context ones: rectangles and ellipses cover left..right-1 and
// top..bottom-1, LineTo leaves out its end point, XOR ink really XORs the buffer's pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

namespace kv {

inline constexpr QRgb Rgb(int r, int g, int b) {
    return qRgb(r, g, b);
}

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Null };
enum class HatchStyle { Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };
enum class Ink { Copy, Xor, Not }; // Xor: pixel ^= pen colour; Not: pixel = ~pixel
enum class FillMode { Alternate, Winding };

struct FontSpec {
    QString face;    // empty: the system's default face
    int height = 14; // pixel height of the character cell
    bool bold = false;
    bool italic = false;
};

class Canvas {
public:
    explicit Canvas(QImage& target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QImage& image() { return img_; }
    QPainter& painter() { return p_; }

    // Pens and brushes.
    void setPen(PenStyle style, int width, QRgb color);
    void setSolidBrush(QRgb color);
    void setHatchBrush(HatchStyle style, QRgb color);
    void setNullBrush();
    void setInk(Ink ink);
    void setBackground(QRgb color, bool opaque); // hatch gaps and text background

    // Lines and shapes.
    void moveTo(int x, int y);
    void lineTo(int x, int y);
    void line(int x1, int y1, int x2, int y2) { moveTo(x1, y1), lineTo(x2, y2); }
    void polyline(const std::vector<QPoint>& pts);
    void polygon(const std::vector<QPoint>& pts, FillMode mode = FillMode::Alternate);
    void rectangle(int l, int t, int r, int b);
    void ellipse(int l, int t, int r, int b);
    void roundRect(int l, int t, int r, int b, int ew, int eh);
    // Counter-clockwise arc of the ellipse in (l,t,r,b) from the radial through (x1,y1) to the
    // radial through (x2,y2).
    void arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
    // Cubic Bézier: first point then groups of three (control, control, end).
    void polyBezier(const std::vector<QPoint>& pts);
    void fillRect(const QRect& r, QRgb color);

    // Text (top-left reference point, like TextOut).
    void setFont(const FontSpec& f);
    void setTextColor(QRgb color) { textColor_ = color; }
    void textOut(int x, int y, const QString& text);
    int textWidth(const QString& text);
    int textHeight();

    // Pixels.
    QRgb pixel(int x, int y) const;
    void setPixel(int x, int y, QRgb color);

    // Device-independent bitmap drawing at full size or stretched.
    void drawImage(int x, int y, const QImage& image);
    void drawImage(const QRect& target, const QImage& image);

    // Bevelled boxes and etched lines.
    void raisedBox(const QRect& r);
    void sunkenBox(const QRect& r);
    void etchedLine(int x1, int y1, int x2, int y2);

private:
    void applyInk();
    QImage& img_;
    QPainter p_;
    QPen pen_;
    QBrush brush_;
    Ink ink_ = Ink::Copy;
    QPoint cur_;
    QRgb textColor_ = qRgb(0, 0, 0);
    QRgb bkColor_ = qRgb(255, 255, 255);
    bool bkOpaque_ = false;
};

} // namespace kv
