/*
 * Implements the line-profile window. It takes the line tool's samples, keeps them with notes,
 * markers, range and zoom in a ProfileRecord, draws the chart into an off-screen image and paints
 * that image. deliverSamples only stores the samples; they are shown when the posted
 * ProfileSamples command comes back carrying this window's ticket. Each change to the record or
 * the size goes through relayout, which recomputes the layout and sets both scroll bars, then
 * through redraw, which redraws the whole image. The crosshair and the dragged note box are XOR
 * marks on that image, tracked in crossX_/crossY_ and dragBox_ so that each can be erased by
 * drawing it again.
 */
#include "analysis/ProfileWindow.h"

#include "analysis/RememberedOptions.h"
#include "output/Printing.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace kv {
namespace {

// Read on every call, so texts drawn afterwards follow a change of language.
bool chinese() {
    return G().LanguageFlag == 1;
}

QAction* addEntry(QMenu& menu, int id, const char* english, const char* zh) {
    QAction* a = menu.addAction(Tx(english, zh));
    a->setData(id);
    return a;
}

// Reads a whole number as typed: optional sign, digits, blanks around; nothing else.
bool wholeNumber(const QString& text, int& out) {
    bool ok = false;
    // toInt fails on other characters or on numbers outside int, and out is then left untouched.
    const int v = text.trimmed().toInt(&ok);
    if (ok) out = v;
    return ok;
}

// Only arrow and page actions are mapped; slider moves give none, because a dragged thumb is taken
// on release instead.
std::optional<ProfileScroll> scrollOf(int sliderAction) {
    switch (sliderAction) {
    case QAbstractSlider::SliderSingleStepSub:
        return ProfileScroll::LineBack;
    case QAbstractSlider::SliderSingleStepAdd:
        return ProfileScroll::LineForward;
    case QAbstractSlider::SliderPageStepSub:
        return ProfileScroll::PageBack;
    case QAbstractSlider::SliderPageStepAdd:
        return ProfileScroll::PageForward;
    default:
        return std::nullopt;
    }
}

} // namespace

bool YRangeModel::read(int& u, int& l) const {
    int a = 0, b = 0;
    // Both texts must parse and the upper must be strictly above the lower, so 100 and 100 fail; u
    // and l change only on success.
    if (!wholeNumber(upper, a) || !wholeNumber(lower, b) || a <= b) return false;
    u = a, l = b;
    return true;
}

DrawLineElevationCove::DrawLineElevationCove(const StudyRequest& request, bool startTimer,
                                             QWidget* parent)
    : StudyWindow(request, startTimer, parent) {
    setObjectName(QStringLiteral("DrawLineElevationCove"));
    // Child scroll bars cover what the buffer does not, so Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive without a button pressed, which drives the crosshair, the readout and the
    // cursor shape.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(Tx("Line curve study", "图线剖面分析"));
    rec_.stepWidth = RememberedProfileStep(); // the width the user chose last time

    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    // The vertical bar's value is the step width itself; a value of 1 is clamped to 2 when it is
    // taken.
    vbar_->setRange(1, kProfileMaxStep);
    vbar_->setValue(rec_.stepWidth);
    // The horizontal bar has an empty range until samples arrive.
    hbar_->setRange(0, 0);
    for (QScrollBar* bar : {hbar_, vbar_}) {
        const bool vertical = bar == vbar_;
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, vertical](int action) {
            // Actions that arrive while relayout is setting the bars are skipped.
            if (syncingBars_) return;
            const auto a = scrollOf(action);
            if (!a) return;
            vertical ? onVScroll(*a) : onHScroll(*a);
        });
        // The thumb's position is applied only when the thumb is released.
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, vertical] {
            const int p = bar->sliderPosition();
            vertical ? onVScroll(ProfileScroll::Thumb, p) : onHScroll(ProfileScroll::Thumb, p);
        });
    }

    // The axis menu, used for right clicks left of the plot, holds only range entries; the curve
    // menu adds the marker entries.
    axisMenu_ = new QMenu(this);
    axisMenu_->setObjectName(QStringLiteral("SetCurveY_Axis"));
    addEntry(*axisMenu_, cmd::ProfileCustomRange, "Set custom Y range", "设置用户 Y 值域");
    addEntry(*axisMenu_, cmd::ProfileAutoRange, "Automatic Y range", "自动控制 Y 值域");
    curveMenu_ = new QMenu(this);
    curveMenu_->setObjectName(QStringLiteral("MenuCurveRM"));
    addEntry(*curveMenu_, cmd::ProfileSetMarker, "Set Marker", "设置标志");
    addEntry(*curveMenu_, cmd::ProfileClearMarkers, "Clear Markers", "清除全部标志");
    curveMenu_->addSeparator();
    addEntry(*curveMenu_, cmd::ProfileCustomRange, "Set custom Y range", "设置用户 Y 值域");
    addEntry(*curveMenu_, cmd::ProfileAutoRange, "Automatic Y range", "自动控制 Y 值域");
}

DrawLineElevationCove::~DrawLineElevationCove() = default;

// ---- samples and refresh ----------------------------------------------------------------------

bool DrawLineElevationCove::acceptsSamples() const {
    // A non-null owner means the window is linked to a map window. A frozen profile refuses new
    // samples, which would otherwise empty its notes and markers.
    return owner() != nullptr && !rec_.frozen;
}

void DrawLineElevationCove::deliverSamples(ProfileFeed feed) {
    rec_.take(std::move(feed));
    // Drawn when the posted command arrives, never inside the line tool's own call.
    PostToWindow(this, cmd::ProfileSamples, ticket());
}

void DrawLineElevationCove::refresh() {
    // For example "Line's Elevation (m) profile".
    const QString title = Tx("Line's ", "图线处 ") + rec_.feed.yTitle + Tx(" profile", " 剖面");
    setWindowTitle(title);
    // When there is an MDI frame, it gets the same title.
    if (QMdiSubWindow* sub = FrameOf(this)) sub->setWindowTitle(title);
    // The first relayout gives stepsShown for the new samples, which ScrollToSample needs; the
    // second puts the chosen scroll position into the bars.
    relayout();
    rec_.scrollPos = ScrollToSample(rec_.currentSample, rec_.lastIndex, layout_.stepsShown);
    relayout();
    redraw();
}

void DrawLineElevationCove::relayout() {
    // The layout clamps the step width, and the record takes that clamped width back.
    layout_ = rec_.layout(buffer_.width(), buffer_.height());
    rec_.stepWidth = layout_.stepWidth;
    // With no samples lastIndex is -1, and the position becomes 0.
    rec_.scrollPos = std::clamp(rec_.scrollPos, 0, std::max(0, rec_.lastIndex));
    syncingBars_ = true;
    // There is one bar position per sample, and a page is one screenful of steps, at least 1.
    hbar_->setRange(0, std::max(0, rec_.lastIndex));
    hbar_->setPageStep(std::max(1, layout_.stepsShown));
    hbar_->setValue(rec_.scrollPos);
    vbar_->setValue(rec_.stepWidth);
    syncingBars_ = false;
}

void DrawLineElevationCove::redraw() {
    // The buffer stays null until the first resize.
    if (buffer_.isNull()) return;
    DrawProfileChart(buffer_, rec_, chinese());
    // The full redraw wiped the XOR marks, so they are forgotten. XORing them again would bring
    // them back.
    crossX_ = crossY_ = -1;
    dragBox_ = QRect();
    update();
}

void DrawLineElevationCove::onSize(int width, int height) {
    // The bars take the right and bottom edges and the buffer takes the rest, at least 1 by 1, so
    // after a resize it is never null.
    const int bar = vbar_->sizeHint().width(), barH = hbar_->sizeHint().height();
    vbar_->setGeometry(width - bar, 0, bar, std::max(0, height - barH));
    hbar_->setGeometry(0, height - barH, std::max(0, width - bar), barH);
    // A new buffer is blank, hence the relayout and redraw that follow.
    buffer_ = QImage(std::max(1, width - bar), std::max(1, height - barH), QImage::Format_RGB32);
    relayout();
    redraw();
}

// ---- commands -----------------------------------------------------------------------------

void DrawLineElevationCove::onCommand(int id, long long param) {
    switch (id) {
    case cmd::ProfileSamples:
        // A posted refresh that carries another ticket is dropped.
        if (param == ticket()) refresh();
        return;
    // Zoom in widens the steps as F2 does, and zoom out narrows them as F1 does.
    case cmd::ToolZoomIn:
        onKey(Qt::Key_F2);
        return;
    case cmd::ToolZoomOut:
        onKey(Qt::Key_F1);
        return;
    case cmd::ToolCopy:
    case cmd::FileCopy:
        copyChart();
        return;
    case cmd::ToolPrint:
    case cmd::FilePrint:
        printChart();
        return;
    case cmd::ProfileSetMarker:
        setMarker();
        return;
    case cmd::ProfileClearMarkers:
        clearMarkers();
        return;
    case cmd::ProfileCustomRange:
        setCustomRange();
        return;
    case cmd::ProfileAutoRange:
        setAutomaticRange();
        return;
    default:
        StudyWindow::onCommand(id, param);
    }
}

void DrawLineElevationCove::onActivated() {
    // Only Open, Zoom in, Zoom out, Copy and Print act on a profile.
    auto& tb = G().ToolbarEnabled;
    tb.fill(0);
    for (ToolbarButton b : {ButtonOpen, ButtonZoomIn, ButtonZoomOut, ButtonCopy, ButtonPrint})
        tb[size_t(b)] = 1;
    // Frame may be null; then only the shared toolbar flags change.
    if (FrameLink* f = Frame()) {
        f->grayViewAndTools();
        f->refreshToolbar();
    }
}

// ---- scrolling and zoom -------------------------------------------------------------------

void DrawLineElevationCove::setStepWidth(int w) {
    // Widths are clamped to 2 ... 60. An unchanged width does nothing, and is not remembered
    // either.
    w = std::clamp(w, kProfileMinStep, kProfileMaxStep);
    if (w == rec_.stepWidth) return;
    rec_.stepWidth = w;
    // Stored so that the next profile window starts at this width.
    RememberProfileStep(w);
    relayout();
    redraw();
}

void DrawLineElevationCove::onHScroll(ProfileScroll a, int position) {
    int p = rec_.scrollPos;
    switch (a) {
    case ProfileScroll::LineBack:
        --p;
        break;
    case ProfileScroll::LineForward:
        ++p;
        break;
    case ProfileScroll::PageBack:
        // A page is one screenful, for example 54 steps at width 10 in an 800-pixel window.
        p -= layout_.stepsShown;
        break;
    case ProfileScroll::PageForward:
        p += layout_.stepsShown;
        break;
    case ProfileScroll::Thumb:
        p = position;
        break;
    }
    // An unchanged position skips the relayout and redraw.
    p = std::clamp(p, 0, std::max(0, rec_.lastIndex));
    if (p == rec_.scrollPos) return;
    rec_.scrollPos = p;
    relayout();
    redraw();
}

void DrawLineElevationCove::onVScroll(ProfileScroll a, int position) {
    int w = rec_.stepWidth;
    switch (a) {
    case ProfileScroll::LineBack:
        // Arrow clicks keep the width within 3 ... 59. Page clicks move it by 5, down to 2 or up
        // to 60, and from 55 upward they jump to 60.
        if (w > 3) --w;
        break;
    case ProfileScroll::LineForward:
        if (w < 59) ++w;
        break;
    case ProfileScroll::PageBack:
        w = std::max(kProfileMinStep, w - 5);
        break;
    case ProfileScroll::PageForward:
        w = w >= 55 ? kProfileMaxStep : w + 5;
        break;
    case ProfileScroll::Thumb:
        w = position; // the bar shows the step width itself
        break;
    }
    setStepWidth(w);
    relayout(); // the bar goes back to the width taken
}

void DrawLineElevationCove::onWheel(int delta) {
    if (delta == 0) return;
    // A positive delta narrows the steps, and a negative one widens them.
    onVScroll(delta > 0 ? ProfileScroll::LineBack : ProfileScroll::LineForward);
}

bool DrawLineElevationCove::onKey(int key) {
    if (key == Qt::Key_F1) {
        // F1 narrows down to 2 and F2 widens up to 59. Both keys count as handled even at their
        // limit.
        if (rec_.stepWidth > 2) setStepWidth(rec_.stepWidth - 1);
        return true;
    }
    if (key == Qt::Key_F2) {
        if (rec_.stepWidth < 59) setStepWidth(rec_.stepWidth + 1);
        return true;
    }
    return false;
}

// ---- mouse --------------------------------------------------------------------------------

void DrawLineElevationCove::drawCrosshair(int x, int y) {
    // With XOR ink, drawing the same crosshair a second time restores the pixels, and that is how
    // it is erased.
    Canvas c(buffer_);
    c.setInk(Ink::Xor);
    c.setPen(PenStyle::Solid, 1, kProfileCrosshair);
    c.line(0, y, buffer_.width(), y);
    c.line(x, 0, x, buffer_.height());
}

void DrawLineElevationCove::drawDragBox(const QRect& box) {
    Canvas c(buffer_);
    c.setInk(Ink::Xor);
    c.setPen(PenStyle::Null, 1, 0);
    c.setSolidBrush(kProfileCrosshair);
    // Fills an XOR box; the far corner passed is one past QRect's inclusive right and bottom.
    c.rectangle(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
}

void DrawLineElevationCove::onMouseMove(int x, int y) {
    // Nothing is tracked before samples arrive, without room for a plot, or before the first
    // resize.
    if (!rec_.hasData || !layout_.valid || buffer_.isNull()) return;
    if (rec_.dragKind != ProfileNoteKind::None) {
        // During a drag only the box follows the mouse: it is erased at the old place and drawn at
        // the new one, keeping the grab offset.
        if (!dragBox_.isEmpty()) drawDragBox(dragBox_);
        dragBox_.moveTopLeft(QPoint(x, y) - dragOffset_);
        drawDragBox(dragBox_);
        update();
        return;
    }
    // The crosshair goes off while the bar is rewritten, then on again at the new place.
    if (crossX_ >= 0) drawCrosshair(crossX_, crossY_);
    crossX_ = crossY_ = -1;
    // Rewriting the bar under a drawn crosshair would spoil its later erase, which is why the
    // crosshair was removed first.
    DrawReadoutBar(buffer_, PointerReadout(rec_, layout_, x, y, chinese()));
    if (rec_.crosshairOn) {
        drawCrosshair(x, y);
        crossX_ = x, crossY_ = y;
    }
    // Over any note box the cursor shows that the box can be dragged.
    const auto [kind, index] = noteAt(x, y);
    (void)index;
    setCursor(kind != ProfileNoteKind::None ? Qt::SizeAllCursor : Qt::CrossCursor);
    update();
}

void DrawLineElevationCove::onMouseLeave() {
    // During a drag the crosshair is already off; otherwise it is erased when the mouse leaves.
    if (crossX_ < 0 || rec_.dragKind != ProfileNoteKind::None) return;
    drawCrosshair(crossX_, crossY_);
    crossX_ = crossY_ = -1;
    update();
}

std::pair<ProfileNoteKind, int> DrawLineElevationCove::noteAt(int x, int y) const {
    const QFont font = ProfileFont(chinese());
    // Sample notes are tried first, lowest slot first, then the x note, then the y note. The first
    // hit wins.
    for (int i = 0; i < kMaxProfileNotes; ++i)
        if (NoteBox(rec_, layout_, ProfileNoteKind::Sample, i, font).contains(x, y))
            return {ProfileNoteKind::Sample, i};
    if (NoteBox(rec_, layout_, ProfileNoteKind::XAxis, 0, font).contains(x, y))
        return {ProfileNoteKind::XAxis, 0};
    if (NoteBox(rec_, layout_, ProfileNoteKind::YAxis, 0, font).contains(x, y))
        return {ProfileNoteKind::YAxis, 0};
    return {ProfileNoteKind::None, -1};
}

void DrawLineElevationCove::onLButtonDown(int x, int y) {
    if (!rec_.hasData || !layout_.valid) return;
    const auto [kind, index] = noteAt(x, y);
    // Only a press on a note box does anything, and it starts a drag of that note.
    if (kind == ProfileNoteKind::None) return;
    if (crossX_ >= 0) drawCrosshair(crossX_, crossY_);
    crossX_ = crossY_ = -1;
    rec_.dragKind = kind;
    rec_.dragNote = index;
    dragBox_ = NoteBox(rec_, layout_, kind, index, ProfileFont(chinese()));
    // The grab point's offset inside the box is kept through the drag, so the box does not jump to
    // the pointer.
    dragOffset_ = QPoint(x, y) - dragBox_.topLeft();
    drawDragBox(dragBox_);
    update();
}

void DrawLineElevationCove::finishDrag(int x, int y) {
    // The slot array is indexed only for a sample note; axis drags carry index 0 and use their own
    // fields.
    ProfileNote& n = rec_.dragKind == ProfileNoteKind::XAxis   ? rec_.xNote
                     : rec_.dragKind == ProfileNoteKind::YAxis ? rec_.yNote
                                                               : rec_.notes[size_t(rec_.dragNote)];
    const QPoint a = NoteAnchor(rec_, layout_, rec_.dragKind, rec_.dragNote);
    const QPoint corner = QPoint(x, y) - dragOffset_;
    // Positions are stored relative to the anchor. A sample note keeps its top as a value, so it
    // follows range changes, while an axis note keeps a pixel offset. Anchor (100, 50) and corner
    // (130, 40) give an axis note dx 30 and value -10.
    n.dx = corner.x() - a.x();
    n.value = rec_.dragKind == ProfileNoteKind::Sample ? layout_.yToValue(corner.y())
                                                       : double(corner.y() - a.y());
    rec_.dragKind = ProfileNoteKind::None;
    rec_.dragNote = -1;
    // The full redraw replaces the XOR drag box with the note at its new place.
    redraw();
}

void DrawLineElevationCove::onLButtonUp(int x, int y) {
    if (!rec_.hasData || !layout_.valid) return;
    if (rec_.dragKind != ProfileNoteKind::None) {
        finishDrag(x, y);
        return;
    }
    const ProfileLayout& l = layout_;
    // The legend's colour box freezes the profile (and lets it go again).
    if (QRect(l.plotRight + 20, l.plotTop + 3, 5, 8).contains(x, y)) {
        rec_.frozen = !rec_.frozen;
        redraw();
        return;
    }
    // A hit counts within 2 pixels each way, a 5 by 5 square.
    const auto near = [x, y](QPoint p) {
        return std::abs(x - p.x()) <= 2 && std::abs(y - p.y()) <= 2;
    };
    // The y axis end is tried before the x axis end, then the sample dots.
    if (near(NoteAnchor(rec_, l, ProfileNoteKind::YAxis, 0))) {
        editNote(ProfileNoteKind::YAxis, 0);
        return;
    }
    if (near(NoteAnchor(rec_, l, ProfileNoteKind::XAxis, 0))) {
        editNote(ProfileNoteKind::XAxis, 0);
        return;
    }
    if (l.stepWidth <= 7) return; // no dots to hit
    // Shown samples run from scrollPos over at most stepsShown + 1 columns, fewer near the end.
    // Invalid samples have no dot and are skipped, and the first dot hit wins.
    const int last = std::min(l.stepsShown, rec_.lastIndex - rec_.scrollPos);
    for (int i = 0; i <= last; ++i) {
        const int s = rec_.scrollPos + i;
        if (rec_.validAt(s) && near({l.stepX(i), l.valueToY(rec_.realAt(s))})) {
            editNote(ProfileNoteKind::Sample, s);
            return;
        }
    }
}

void DrawLineElevationCove::onRButtonUp(int x, int y) {
    // Kept for setMarker, which the menu entry calls after the popup closes.
    rec_.lastClick = QPoint(x, y);
    QMenu* menu = x < layout_.plotLeft ? axisMenu_ : curveMenu_;
    // A chosen entry's command id goes through onCommand; no choice does nothing.
    if (const int choice = Dialogs().trackPopup(*menu, mapToGlobal(QPoint(x, y))))
        onCommand(choice);
}

// ---- markers, range, notes ----------------------------------------------------------------

void DrawLineElevationCove::setMarker() {
    // At most 50 markers. Without a valid layout the click cannot be turned into a value.
    if (int(rec_.markers.size()) >= kMaxProfileMarkers || !layout_.valid) return;
    const QPoint p = rec_.lastClick;
    ProfileMarker m;
    m.x = p.x();
    m.value = layout_.yToValue(p.y());
    // A click above or below the plot still yields a value, but its text reads NULL.
    m.inPlot = p.y() >= layout_.plotTop && p.y() <= layout_.plotBottom;
    m.yText =
        m.inPlot ? QStringLiteral("Y = ") + FormatProfileReal(m.value) : Tx("Y = NULL", "Y = 空");
    // Only a click within the plot's columns names a sample. Past the last sample sampleAt gives
    // -1, and the marker then stays at its x with no x text.
    const int s = p.x() >= layout_.plotLeft && p.x() <= layout_.plotRight
                      ? rec_.sampleAt(layout_, p.x())
                      : -1;
    if (s >= 0) {
        m.sample = s;
        m.xText = QStringLiteral("X = %1 (%2)").arg(s).arg(rec_.feed.samples[size_t(s)].place);
    }
    rec_.markers.push_back(m);
    redraw();
}

void DrawLineElevationCove::clearMarkers() {
    rec_.markers.clear();
    redraw();
}

void DrawLineElevationCove::setCustomRange() {
    YRangeModel model;
    // Prefilled with the custom bounds, or with the data range truncated toward zero: 12.7 shows
    // 12 and -3.4 shows -3.
    model.upper =
        QString::number(rec_.custom() ? rec_.yUpper : (long long)std::trunc(rec_.dataMax));
    model.lower =
        QString::number(rec_.custom() ? rec_.yLower : (long long)std::trunc(rec_.dataMin));

    QDialog dialog(this);
    dialog.setWindowTitle(Tx("Set Y range", "设定 Y 轴有效域"));
    auto* form = new QFormLayout;
    auto* upper = new QLineEdit(model.upper);
    auto* lower = new QLineEdit(model.lower);
    // Six characters at most, sign included.
    upper->setMaxLength(6);
    lower->setMaxLength(6);
    form->addRow(new QLabel(Tx("Input", "输入")));
    form->addRow(Tx("Y Maximum", "上限"), upper);
    form->addRow(Tx("Y Minimum", "下限"), lower);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(Tx("OK", "确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tx("Cancel", "取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The texts reach the model only when the dialog is accepted.
    connect(&dialog, &QDialog::accepted, &dialog, [&] {
        model.upper = upper->text();
        model.lower = lower->text();
    });
    form->addRow(buttons);
    dialog.setLayout(form);
    // When run returns false, nothing changes.
    if (!Dialogs().run(kYRangeTemplate, dialog, &model)) return;
    int u = 0, l = 0;
    // A bad entry keeps the previous range and mode.
    if (!model.read(u, l)) {
        ShowMessage(Tx("Message", "消息"),
                    Tx("Y Maximum and Y Minimum must be whole numbers, the maximum above the "
                       "minimum",
                       "上限与下限必须是整数, 且上限大于下限"));
        return;
    }
    rec_.yUpper = u;
    rec_.yLower = l;
    rec_.yRangeMode = kProfileCustomRange;
    relayout();
    redraw();
}

void DrawLineElevationCove::setAutomaticRange() {
    rec_.yRangeMode = kProfileAutoRange;
    // The typed bounds are dropped, so the next custom-range dialog starts from the data.
    rec_.yUpper = rec_.yLower = 0;
    relayout();
    redraw();
}

void DrawLineElevationCove::editNote(ProfileNoteKind kind, int sample) {
    ProfileNote* note = nullptr;
    QString proposal;
    // Each axis note has one fixed record, and its proposed text is the axis letter.
    if (kind == ProfileNoteKind::XAxis) {
        note = &rec_.xNote;
        proposal = QStringLiteral("X");
    } else if (kind == ProfileNoteKind::YAxis) {
        note = &rec_.yNote;
        proposal = QStringLiteral("Y");
    } else {
        // The note already on the sample, else the first free slot.
        for (ProfileNote& n : rec_.notes)
            if (n.used && n.sample == sample) note = &n;
        if (!note)
            for (ProfileNote& n : rec_.notes)
                if (!n.used) {
                    note = &n;
                    break;
                }
        // When all 50 slots are used, nothing is edited.
        if (!note) {
            ShowMessage(Tx("Message", "消息"),
                        Tx("NoteLink-Count memory overflow", "注释数量已满 (最多 50 条)"));
            return;
        }
        // A new sample note proposes the sample's value followed by its place in parentheses.
        proposal = FormatProfileReal(rec_.realAt(sample)) + QStringLiteral(" (") +
                   rec_.feed.samples[size_t(sample)].place + QLatin1Char(')');
    }
    SetNoteModel model;
    // An existing note offers its own text instead; either text is cut to 48 characters.
    model.text = (note->used ? note->text : proposal).left(kProfileNoteLength);

    QDialog dialog(this);
    dialog.setWindowTitle(Tx("Set Note", "设置注释"));
    auto* box = new QVBoxLayout;
    box->addWidget(new QLabel(Tx("Note", "注释")));
    auto* edit = new QLineEdit(model.text);
    edit->setMaxLength(kProfileNoteLength);
    box->addWidget(edit);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(Tx("OK", "确定"), QDialogButtonBox::AcceptRole);
    QPushButton* del = buttons->addButton(Tx("Delete", "删除"), QDialogButtonBox::DestructiveRole);
    QPushButton* cancel = buttons->addButton(Tx("Cancel", "取消"), QDialogButtonBox::RejectRole);
    connect(ok, &QPushButton::clicked, &dialog, [&] {
        model.text = edit->text();
        model.outcome = SetNoteModel::Ok;
        dialog.accept();
    });
    connect(del, &QPushButton::clicked, &dialog, [&] {
        model.outcome = SetNoteModel::Delete;
        dialog.accept();
    });
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    box->addWidget(buttons);
    dialog.setLayout(box);
    // Placed 50 pixels right of the window's top-left corner.
    dialog.move(mapToGlobal(QPoint(50, 0)));
    // When run returns false, nothing changes.
    if (!Dialogs().run(kSetNoteTemplate, dialog, &model)) return;

    if (model.outcome == SetNoteModel::Delete) {
        *note = ProfileNote{};
    } else if (model.outcome == SetNoteModel::Ok) {
        const bool fresh = !note->used;
        note->text = model.text.left(kProfileNoteLength);
        note->used = true;
        if (kind == ProfileNoteKind::Sample) note->sample = sample;
        if (fresh) {
            // A new box starts at what it is about.
            note->dx = 0;
            note->value = kind == ProfileNoteKind::Sample ? rec_.realAt(sample) : 0.0;
        }
        // Setting a note freezes the profile, so new line-tool samples, which would empty the
        // notes, are refused.
        rec_.frozen = true;
    }
    redraw();
}

// ---- output -------------------------------------------------------------------------------

void DrawLineElevationCove::copyChart() {
    // Copies the buffer as it stands at that moment.
    CopyWindowPicture(buffer_);
}

int DrawLineElevationCove::printChart() {
    // Drawn anew, without the crosshair and the hover marks.
    QImage page(buffer_.size(), QImage::Format_RGB32);
    DrawProfileChart(page, rec_, chinese());
    // Returns whatever the print call reports.
    return PrintWindowPicture(page.size(), [&page](QPainter& p) { p.drawImage(0, 0, page); });
}

// ---- Qt events ----------------------------------------------------------------------------

void DrawLineElevationCove::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Only the buffer is painted; all chart drawing happens in it beforehand.
    p.drawImage(0, 0, buffer_);
}

void DrawLineElevationCove::resizeEvent(QResizeEvent*) {
    onSize(width(), height());
}

void DrawLineElevationCove::mouseMoveEvent(QMouseEvent* e) {
    onMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
}

void DrawLineElevationCove::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        onLButtonDown(e->position().toPoint().x(), e->position().toPoint().y());
}

void DrawLineElevationCove::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) onLButtonUp(p.x(), p.y());
    if (e->button() == Qt::RightButton) onRButtonUp(p.x(), p.y());
}

void DrawLineElevationCove::wheelEvent(QWheelEvent* e) {
    onWheel(e->angleDelta().y());
}

void DrawLineElevationCove::leaveEvent(QEvent*) {
    onMouseLeave();
}

bool DrawLineElevationCove::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_F1 || k->key() == Qt::Key_F2) && k->modifiers() == Qt::NoModifier) {
            e->accept(); // delivered to keyPressEvent instead of triggering the shortcut
            return true;
        }
    }
    return StudyWindow::event(e);
}

void DrawLineElevationCove::keyPressEvent(QKeyEvent* e) {
    // Keys other than F1 and F2 go to the base window.
    if (!onKey(e->key())) StudyWindow::keyPressEvent(e);
}

} // namespace kv
