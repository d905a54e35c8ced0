/*
 * Builds the welcome window's picture in a back buffer: a light grey ground, two-tone grooves
 * framing a narrow panel on the left, and the three system-name texts drawn embossed. A child
 * Diagram panel shows Root.bmp shifted by a sliding offset. A 60 ms timer calls onTimer, which
 * steps SlideState and hands the picture and its new offset to the panel; the panel then renders
 * its own buffer. Both widgets paint only by copying their buffer. render reads the panel
 * rectangle and text positions from layout_, so layoutFor must run before it, and resizeEvent
 * keeps that order.
 */
#include "app/Welcome.h"

#include "app/RootPicture.h"
#include "app/SysNameFile.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/Commands.h"
#include "platform/WaitCursor.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

namespace kv {
namespace {

constexpr QRgb kLightGrey = qRgb(192, 192, 192);
constexpr int kPanelView = 90; // panel width 100 less its left position 10

// Bold face whose name is the text itself: no such family exists, so a Roman face stands in.
FontSpec romanFont(int height, bool italic) {
    return FontSpec{QStringLiteral("serif"), height, true, italic};
}

// Draws a grey line with a white one beside it, giving a groove: one pixel below when the line is
// horizontal (y1 == y2), otherwise one pixel to the right.
void twoToneLine(Canvas& c, int x1, int y1, int x2, int y2) {
    c.setPen(PenStyle::Solid, 1, qRgb(128, 128, 128));
    c.line(x1, y1, x2, y2);
    c.setPen(PenStyle::Solid, 1, qRgb(255, 255, 255));
    if (y1 == y2)
        c.line(x1, y1 + 1, x2, y2 + 1);
    else
        c.line(x1 + 1, y1, x2 + 1, y2);
}

// Puts a darker copy of the text one pixel up-left and a lighter copy one pixel down-right, then
// draws the text itself in its colour on top; with withEdges false only the coloured text is
// drawn.
void embossed(Canvas& c, int x, int y, const QString& text, QRgb color, bool withEdges = true) {
    if (withEdges) {
        c.setTextColor(qRgb(170, 170, 170));
        c.textOut(x - 1, y - 1, text);
        c.setTextColor(qRgb(220, 220, 220));
        c.textOut(x + 1, y + 1, text);
    }
    c.setTextColor(color);
    c.textOut(x, y, text);
}

} // namespace

// Moving left, the offset drops until the picture's right edge (offset + width) meets the view's
// edge at 90, and then the direction flips; moving right, the offset climbs back to 0 and flips
// again. For width 150, the offset runs 0 → -60 (since -60 + 150 = 90) and back to 0.
void SlideState::advance(int width) {
    // A width of 0, which onTimer passes when there is no picture, also stops here.
    if (width <= kPanelView) return;
    if (direction < 0) {
        if (offset + width > kPanelView) --offset;
        if (offset + width <= kPanelView) direction = 1;
    } else {
        if (offset < 0) ++offset;
        if (offset >= 0) direction = -1;
    }
}

Diagram::Diagram(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Diagram"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Diagram::setPicture(const QImage* picture, int offset) {
    // Only the pointer is kept, so the image must stay alive while the panel may render it;
    // BackgroundWindow passes its own member.
    picture_ = picture;
    offset_ = offset;
    render();
}

void Diagram::render() {
    // The buffer is reallocated only when the size changes; expandedTo keeps it at least 1x1, so a
    // zero-sized widget still has an image to fill.
    if (buffer_.size() != size())
        buffer_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    buffer_.fill(kLightGrey);
    if (picture_ && !picture_->isNull()) {
        Canvas c(buffer_);
        c.drawImage(offset_, -2, *picture_);
    }
    update();
}

void Diagram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, buffer_);
}

void Diagram::resizeEvent(QResizeEvent*) {
    render();
}

BackgroundWindow::BackgroundWindow(const QString& folder, QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("BackgroundWindow"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(Tx("Welcome to ", "欢迎你使用 ") + G().SysName[1]);
    panel_ = new Diagram(this);
    {
        WaitCursorScope wait;
        picture_ = LoadRootPicture(KvLibPath(folder, QStringLiteral("Root.bmp")));
    }
    slideTimer_ = new QTimer(this);
    slideTimer_->setInterval(60);
    // Each tick goes through the same onTimer entry point, which ignores every id except this one.
    connect(slideTimer_, &QTimer::timeout, this, [this] { onTimer(cmd::TimerWelcomeSlide); });
    slideTimer_->start();
    resize(600, 300);
    // Lays out directly, so layout_ and the panel geometry exist before any resize event arrives.
    layoutFor(QSize(600, 300));
}

BackgroundWindow::~BackgroundWindow() {
    // Stops the ticks so no further slide step reaches onTimer while the window is torn down.
    slideTimer_->stop();
}

void BackgroundWindow::layoutFor(const QSize& client) {
    const int w = client.width(), h = client.height();
    const int pictureHeight = picture_.isNull() ? 0 : picture_.height();
    // The panel gets the client height less 20, but no more than the picture's height plus 10; for
    // h = 300 and a picture 120 tall, that is 130 rather than 280.
    int panelHeight = h - 20;
    if (!picture_.isNull() && 10 + pictureHeight < panelHeight) panelHeight = 10 + pictureHeight;
    layout_.panel = QRect(10, 10, 100, std::max(panelHeight, 0));
    layout_.shortTitle = QPoint(140, 21);
    // A 1x1 image gives a Canvas that measures text in the same fonts render uses.
    QImage probe(1, 1, QImage::Format_RGB32);
    Canvas c(probe);
    c.setFont(romanFont(60, true));
    const int nameWidth = c.textWidth(G().SysName[1]);
    c.setFont(romanFont(14, false));
    const int subWidth = c.textWidth(G().SysName[2]);
    // Centres the texts between the panel's right edge (110) and w: for w = 600 the centre is 355,
    // so a 200-wide name starts at x = 255. The name sits 40 above the middle and the subtitle 30
    // below it.
    layout_.systemName = QPoint((w + 110) / 2 - nameWidth / 2, h / 2 - 40);
    layout_.subtitle = QPoint((w + 110) / 2 - subWidth / 2, h / 2 + 30);
    panel_->setGeometry(layout_.panel);
    panel_->show();
}

void BackgroundWindow::onTimer(int id) {
    if (id != cmd::TimerWelcomeSlide) return;
    slide_.advance(picture_.isNull() ? 0 : picture_.width());
    panel_->setPicture(picture_.isNull() ? nullptr : &picture_, slide_.offset);
}

void BackgroundWindow::render() {
    if (buffer_.size() != size())
        buffer_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    buffer_.fill(kLightGrey);
    Canvas c(buffer_);
    const QRect& p = layout_.panel;
    twoToneLine(c, 0, 2, width(), 2);
    // With the panel at (10,10), these four lines box it 4 pixels to the left and right and 3
    // pixels above and below.
    twoToneLine(c, p.x() - 4, p.y() - 3, p.width() + 14, p.y() - 3);
    twoToneLine(c, p.x() - 4, p.height() + 13, p.width() + 14, p.height() + 13);
    twoToneLine(c, p.x() - 4, p.y() - 3, p.x() - 4, p.height() + 13);
    twoToneLine(c, p.width() + 14, p.y() - 3, p.width() + 14, p.height() + 13);

    const auto& f = G().SysName;
    c.setFont(romanFont(14, true));
    embossed(c, layout_.shortTitle.x(), layout_.shortTitle.y(), f[0], qRgb(140, 140, 140));
    c.setFont(romanFont(60, true));
    const int x = layout_.systemName.x(), y = layout_.systemName.y();
    const QRgb navy = qRgb(0, 0, 128);
    // Four copies at offsets 3, 0, 2 and 1 up-left build the extruded letters. The last two have
    // no edges, so the copy at (x-1, y-1) ends on top.
    embossed(c, x - 3, y - 3, f[1], navy);
    embossed(c, x, y, f[1], navy);
    embossed(c, x - 2, y - 2, f[1], navy, false);
    embossed(c, x - 1, y - 1, f[1], navy, false);
    c.setFont(romanFont(14, false));
    embossed(c, layout_.subtitle.x(), layout_.subtitle.y(), f[2], qRgb(140, 140, 140));
    update();
}

void BackgroundWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, buffer_);
}

void BackgroundWindow::resizeEvent(QResizeEvent* e) {
    layoutFor(e->size());
    render();
    // After the panel's geometry changes, one slide step is taken so the panel re-renders the
    // picture at its current position.
    onTimer(cmd::TimerWelcomeSlide);
}

} // namespace kv
