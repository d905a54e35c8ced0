/*
 * Draws a strip of command buttons into an offscreen image and turns mouse input into posted
 * commands. Each button's icons, two-line English and Chinese caption, tooltip and command come
 * from tables indexed by button number. drawButton repaints one button in one of three looks
 * (flat, raised hot, sunken pressed), repaintAll redraws the whole strip, and paintEvent copies
 * buffer_ to the widget. The mouse handlers share hot_, pressed_ and captured_, so a press posts
 * its command only when it is released over the same button. Whether a button is enabled is read
 * from the shared G().ToolbarEnabled flags.
 */
#include "app/Toolbar.h"

#include "app/Icons.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/Commands.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace kv {
namespace {

// One button's normal and highlighted icon numbers, its caption as two lines in English and in
// Chinese, and the command it posts.
struct ButtonDef {
    int icon, iconHi;
    const char *en1, *en2, *zh1, *zh2;
    int command;
};

// Indexed by button number, in the same order as kTips; commandOf and drawButton read it directly.
const ButtonDef kDefs[ToolbarBase::kButtons] = {
    {200, 192, "Open", "...", "打开", "...", cmd::ToolOpen},
    {152, 196, "Find", "...", "查找", "...", cmd::ToolFind},
    {182, 193, "Back", "home", "返回", "起点", cmd::ToolHome},
    {183, 205, "Goto", "...", "移至", "...", cmd::ToolGoto},
    {202, 190, "Zoom", "in", "下层", "地图", cmd::ToolZoomIn},
    {191, 204, "Zoom", "out", "上层", "地图", cmd::ToolZoomOut},
    {153, 197, "Image", "Pixel", "像素", "数据", cmd::ToolPixel},
    {184, 198, "Item", "note", "目标", "注释", cmd::ToolItemNote},
    {186, 195, "Copy", "...", "拷贝", "...", cmd::ToolCopy},
    {185, 201, "Print", "...", "打印", "...", cmd::ToolPrint},
};

// What each button does, shown as its tooltip.
const char* const kTips[ToolbarBase::kButtons][2] = {
    {"Open a map (Ctrl+O)", "打开地图 (Ctrl+O)"},
    {"Find an area, item or note by name", "按名称查找地名、目标或笔记"},
    {"Back to where the map started (Home)", "返回地图起点 (Home)"},
    {"Go to a layer, row and column, or to a position", "移至指定的层、行、列或经纬度"},
    {"Zoom in along the link of the selected tile (+)", "沿所选图块的链接进入下层地图 (+)"},
    {"Zoom out to the layer above (-)", "返回上层地图 (-)"},
    {"Read the image pixel data under the cursor", "获取光标处的像素数据"},
    {"Show or hide the notes of the items", "显示或隐藏目标注释"},
    {"Copy the view to the clipboard", "把当前画面拷贝到剪贴板"},
    {"Print the view", "打印当前画面"},
};

constexpr QRgb kFace = qRgb(192, 192, 192);
constexpr QRgb kShadow = qRgb(128, 128, 128);
constexpr QRgb kWhite = qRgb(255, 255, 255);

} // namespace

ToolbarBase::ToolbarBase(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ToolbarBase"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < kButtons; ++i) {
        normal_[size_t(i)] = ToolbarIcon(kDefs[i].icon);
        highlighted_[size_t(i)] = ToolbarIcon(kDefs[i].iconHi);
    }
    // Wide enough for every button plus the strip's edges; repaintAll widens it when the widget is
    // wider.
    buffer_ = QImage(1 + 78 * kButtons + 2, kHeight, QImage::Format_RGB32);
    repaintAll();
}

// An index out of range gives 0 rather than reading past the table.
int ToolbarBase::commandOf(int i) {
    return i >= 0 && i < kButtons ? kDefs[i].command : 0;
}

QString ToolbarBase::toolTipOf(int i) {
    return i >= 0 && i < kButtons ? Tx(kTips[i][0], kTips[i][1]) : QString();
}

bool ToolbarBase::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        // The tooltip uses the full button height 2..41, and its rectangle keeps the tip shown
        // while the cursor stays on that button.
        const int i = buttonAt(help->pos().x(), help->pos().y(), 2, 41);
        if (i < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), toolTipOf(i), this,
                               QRect(buttonLeft(i), 2, 79, 40));
        return true;
    }
    return QWidget::event(e);
}

// Bounds are inclusive, so each button spans 80 pixels from its left edge and, where spans touch,
// the lower index wins; the result is -1 above, below or beside every button.
int ToolbarBase::buttonAt(int x, int y, int top, int bottom) {
    if (y < top || y > bottom) return -1;
    for (int i = 0; i < kButtons; ++i)
        if (x >= buttonLeft(i) && x <= buttonLeft(i) + 79) return i;
    return -1;
}

bool ToolbarBase::enabled(int i) const {
    // Only a flag of exactly 1 counts as enabled.
    return G().ToolbarEnabled[size_t(i)] == 1;
}

void ToolbarBase::onCommand(int id) {
    if (id != cmd::ToolbarRefresh) return;
    // With no window open, every button except Open is disabled whatever the flags held; otherwise
    // the flags stay as they were set.
    if (G().OpenWindowCount == 0) {
        G().ToolbarEnabled.fill(0);
        G().ToolbarEnabled[ButtonOpen] = 1;
    }
    repaintAll();
}

// Draws a bevel around r; sunken swaps the light and dark sides so the button looks pushed in.
void ToolbarBase::drawFrame(const QRect& r, bool sunken) {
    Canvas c(buffer_);
    const QRgb light = sunken ? qRgb(130, 130, 130) : qRgb(240, 240, 240);
    const QRgb dark = sunken ? qRgb(240, 240, 240) : qRgb(130, 130, 130);
    const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    // Outer edges with chamfered corners.
    c.setPen(PenStyle::Solid, 1, light);
    c.line(l + 1, t, rt, t);
    c.line(l, t + 1, l, b);
    c.setPen(PenStyle::Solid, 1, dark);
    c.line(l + 1, b, rt, b);
    c.line(rt, t + 1, rt, b);
    // Three graded lines inside each edge.
    for (int i = 1; i <= 3; ++i) {
        // Each inner line is 4 lighter than the one outside it: for a raised frame the light side
        // runs 204, 208, 212 and the dark side 174, 178, 182, and sunken swaps the two runs.
        const int lightGrey = 4 * i + (sunken ? 170 : 200);
        const int darkGrey = 4 * i + (sunken ? 200 : 170);
        c.setPen(PenStyle::Solid, 1, qRgb(lightGrey, lightGrey, lightGrey));
        c.line(l + i, t + i, rt - i, t + i);
        c.line(l + i, t + i, l + i, b - i);
        c.setPen(PenStyle::Solid, 1, qRgb(darkGrey, darkGrey, darkGrey));
        c.line(l + i, b - i, rt - i + 1, b - i);
        c.line(rt - i, t + i, rt - i, b - i);
    }
}

// frame is 0 for flat, 1 for the raised hot look and 2 for the sunken pressed look; any nonzero
// frame uses the highlighted icon.
void ToolbarBase::drawButton(int i, int frame) {
    const int left = buttonLeft(i);
    {
        Canvas c(buffer_);
        // Clear the button's face (inside the strip's own edges).
        c.fillRect(QRect(left, 2, 80, kHeight - 4), kFace);
    }
    if (frame) drawFrame(QRect(left, 2, 80, 40), frame == 2);
    Canvas c(buffer_);
    const bool down = pressed_ == i;
    const QImage& icon = (frame ? highlighted_ : normal_)[size_t(i)];
    // A pressed button's icon shifts one pixel right and down, so it seems pushed in.
    c.drawImage(left + (down ? 3 : 2), down ? 6 : 5, icon);
    c.setFont(FontSpec{QString(), 14, false, false});
    const QString l1 = Tx(kDefs[i].en1, kDefs[i].zh1), l2 = Tx(kDefs[i].en2, kDefs[i].zh2);
    const int tx = left + 36;
    if (enabled(i)) {
        c.setTextColor(qRgb(0, 0, 0));
        c.textOut(tx, 6, l1);
        c.textOut(tx, 20, l2);
    } else {
        // A disabled caption is drawn twice, first light and then grey one pixel up and left,
        // which gives it an engraved look.
        c.setTextColor(qRgb(230, 230, 230));
        c.textOut(tx, 6, l1);
        c.textOut(tx, 20, l2);
        c.setTextColor(qRgb(142, 142, 142));
        c.textOut(tx - 1, 5, l1);
        c.textOut(tx - 1, 19, l2);
    }
    // Flat buttons get a grey-and-white divider near their right edge; framed buttons already have
    // edges.
    if (!frame) {
        c.setPen(PenStyle::Solid, 1, kShadow);
        c.line(left + 77, 6, left + 77, 37);
        c.setPen(PenStyle::Solid, 1, kWhite);
        c.line(left + 78, 6, left + 78, 37);
    }
}

void ToolbarBase::repaintAll() {
    // The buffer is never narrower than the buttons need, even when the widget is narrower.
    const int w = std::max(width(), 1 + 78 * kButtons + 2);
    if (buffer_.width() != w) buffer_ = QImage(w, kHeight, QImage::Format_RGB32);
    {
        Canvas c(buffer_);
        c.fillRect(buffer_.rect(), kFace);
        const int bottom = kHeight;
        // A grey and a black line along the bottom, with white along the top and left, give the
        // strip its own raised edge.
        c.setPen(PenStyle::Solid, 1, kShadow);
        c.line(0, bottom - 2, w, bottom - 2);
        c.setPen(PenStyle::Solid, 1, qRgb(0, 0, 0));
        c.line(0, bottom - 1, w, bottom - 1);
        c.setPen(PenStyle::Solid, 1, kWhite);
        c.line(0, 0, w, 0);
        c.line(0, 0, 0, bottom - 2);
    }
    // The pressed look wins over the hot one, and a hot button looks raised only when it is
    // enabled.
    for (int i = 0; i < kButtons; ++i)
        drawButton(i, pressed_ == i ? 2 : (hot_[size_t(i)] && enabled(i) ? 1 : 0));
    update();
}

void ToolbarBase::setCapture(bool on) {
    // While the widget is hidden, the flag changes but the mouse is neither grabbed nor released.
    if (captured_ == on) return;
    captured_ = on;
    if (isVisible()) on ? grabMouse() : releaseMouse();
}

void ToolbarBase::onMouseMove(int x, int y, bool leftHeld) {
    // Dragging off a held button cancels the press, so a release anywhere afterwards posts
    // nothing.
    if (pressed_ >= 0 && captured_) {
        const int l = buttonLeft(pressed_);
        if (x < l || x > l + 79 || y < 2 || y > 41) { // dragged off: the press is cancelled
            pressed_ = -1;
            repaintAll();
        }
    }
    // Outside the narrower band 10..33 no button is hot; the grab is let go unless the left button
    // is still held, which keeps a press in progress tracked.
    if (y < 10 || y > 33) {
        for (int i = 0; i < kButtons; ++i)
            if (hot_[size_t(i)]) {
                hot_[size_t(i)] = 0;
                drawButton(i, pressed_ == i ? 2 : 0);
                update();
            }
        if (!leftHeld) setCapture(false);
        return;
    }
    const int i = buttonAt(x, y, 7, 36);
    // There is nothing to redraw when the cursor is beside every button or still on the hot one.
    if (i < 0 || hot_[size_t(i)]) return;
    // Only one button is hot at a time: every other one is redrawn flat, or sunken if it is
    // pressed.
    hot_.fill(0);
    for (int k = 0; k < kButtons; ++k)
        if (k != i) drawButton(k, pressed_ == k ? 2 : 0);
    hot_[size_t(i)] = 1;
    // A disabled button becomes hot without the raised look or the grab.
    if (enabled(i)) {
        setCapture(true);
        drawButton(i, pressed_ == i ? 2 : 1);
    }
    update();
}

void ToolbarBase::onLButtonDown(int x, int y) {
    const int i = buttonAt(x, y, 2, 41);
    // Presses outside a button or on a disabled one are ignored.
    if (i < 0 || !enabled(i)) return;
    pressed_ = i;
    setCapture(true);
    drawButton(i, 2);
    update();
}

void ToolbarBase::onLButtonUp(int x, int y) {
    // A release without the grab is ignored.
    if (!captured_) return;
    const int i = pressed_;
    // The command is posted only when the release lands on the pressed button; for example, press
    // button 3, drag off and come back: the drag-off already set pressed_ to -1, so the release
    // posts nothing.
    if (i >= 0 && buttonAt(x, y, 2, 41) == i) {
        // pressed_ is cleared and the strip repainted before posting, so the button is already
        // drawn up when the command runs.
        pressed_ = -1;
        repaintAll();
        if (post_) post_(commandOf(i));
    }
    pressed_ = -1;
    setCapture(false);
}

void ToolbarBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Any area of the widget that the buffer does not cover is filled with the face colour first.
    p.fillRect(rect(), QColor::fromRgb(kFace));
    p.drawImage(0, 0, buffer_);
}

void ToolbarBase::resizeEvent(QResizeEvent*) {
    // A resize may widen the buffer, so everything is redrawn.
    repaintAll();
}

void ToolbarBase::mouseMoveEvent(QMouseEvent* e) {
    onMouseMove(int(e->position().x()), int(e->position().y()), e->buttons() & Qt::LeftButton);
}

void ToolbarBase::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        onLButtonDown(int(e->position().x()), int(e->position().y()));
}

void ToolbarBase::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) onLButtonUp(int(e->position().x()), int(e->position().y()));
}

void ToolbarBase::leaveEvent(QEvent*) {
    // While the mouse is grabbed, leaving the widget changes nothing; otherwise (-1, -1) lies
    // outside every band, so every hot button goes flat.
    if (!captured_) onMouseMove(-1, -1, false);
}

} // namespace kv
