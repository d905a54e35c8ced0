/*
 * Drives the 3D study window: Qt events, menu commands and dialogs change ThreeDSettings, and the
 * ThreeDRenderer pipeline is rerun into an off-screen RGB32 buffer that paintEvent only copies to
 * the screen. redraw(true) runs geometry, heights and colours before projection and drawing, while
 * drag and the two scroll bars (vertical scale and vertical position) need only redraw(false). The
 * buffer and frame are made in onSize, so nothing is drawn before a size is known, and receiveGrid
 * forces a size when no resize has happened yet. Scroll bar values set by code are written under
 * QSignalBlocker so they do not feed back into onHScroll or onVScroll.
 */
#include "analysis/ThreeDWindow.h"

#include "analysis/RememberedOptions.h"
#include "analysis/ThreeDDialogs.h"
#include "output/Printing.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace kv {

AccessThreeDimensional::AccessThreeDimensional(const StudyRequest& request, int gridSize,
                                               bool startTimer, QWidget* parent)
    : StudyWindow(request, startTimer, parent), grid_(std::make_unique<ThreeDGrid>()),
      renderer_(std::make_unique<ThreeDRenderer>()) {
    // Clamped so the grid size stays within the renderer's fixed per-cell capacity.
    gridSize_ = std::clamp(gridSize, kThreeDMinSize, kThreeDCapacity);
    setWindowTitle(Tx("Image 3 Dimensional study", "图像三维观察"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    // The horizontal bar carries zScale (0-300) and the vertical bar verticalShift (0-600), the
    // same ranges onHScroll and onVScroll clamp to.
    hbar_->setRange(0, 300);
    hbar_->setPageStep(10);
    vbar_->setRange(0, 600);
    vbar_->setPageStep(10);
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) { onHScroll(v); });
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) { onVScroll(v); });
    // The remembered options are laid over the size defaults; lastGridSize is set afterwards so it
    // records this window's N whatever the remembered options hold.
    ApplyGridSizeDefaults(settings_, gridSize_);
    // The look the user chose last time (analysis/RememberedOptions.h).
    settings_ = WithRememberedThreeDOptions(settings_);
    exportFormat_ = RememberedThreeDExportFormat(exportFormat_);
    exportHeader_ = RememberedThreeDExportHeader(exportHeader_);
    settings_.lastGridSize = gridSize_;
    grid_->size = gridSize_;
}

void AccessThreeDimensional::receiveGrid(const ThreeDGrid& grid, const ThreeDInfoTexts& info) {
    *grid_ = grid; // same capacity: no allocation
    info_ = info;
    gridSize_ = grid.size;
    // Post-increment: the test sees the old count, so only the first grid takes focus, and
    // gridsReceived_ is 1 below exactly on the first grid.
    if (gridsReceived_++ == 0) setFocus();
    setWindowTitle(ThreeDWindowTitle(*grid_, info_, G().LanguageFlag == 1));
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->setWindowTitle(windowTitle());
    // No resize yet: the client area is measured as resizeEvent does, so frame_ is valid for
    // ApplyFirstGrid and AutoZScale.
    if (buffer_.isNull())
        onSize(std::max(width() - vbar_->sizeHint().width(), 1),
               std::max(height() - hbar_->sizeHint().height(), 1));
    // The first grid opens filling the window, its relief shown (ThreeDRender.h).
    if (gridsReceived_ == 1)
        ApplyFirstGrid(settings_, gridSize_, grid_->dataHigh, grid_->dataLow, frame_.width,
                       frame_.height);
    // Runs before AutoZScale so the automatic scale reads the range that setGeometry recomputed
    // for the new grid.
    renderer_->setGeometry(*grid_, settings_, true);
    if (settings_.zScaleAuto)
        settings_.zScale = AutoZScale(grid_->dataHigh, grid_->dataLow, frame_.height);
    {
        const QSignalBlocker block(hbar_);
        // Blocked so the bar update does not call onHScroll, which would redraw before the full
        // redraw; the bar shows zScale truncated, e.g. 2.7 as 2.
        hbar_->setValue(int(settings_.zScale));
    }
    redraw(true);
}

ThreeDOverlay AccessThreeDimensional::overlay() const {
    return {G().LanguageFlag == 1, hasDragPoint_, dragPoint_};
}

void AccessThreeDimensional::redraw(bool full) {
    if (buffer_.isNull() || grid_->size <= 0) return;
    if (full) {
        // Order matters: each step reads the arrays the step before it filled.
        renderer_->setGeometry(*grid_, settings_, false);
        renderer_->makeHeights(*grid_, settings_);
        renderer_->makeColours(*grid_, settings_);
    }
    renderer_->project(*grid_, settings_, frame_);
    renderer_->draw(buffer_, *grid_, settings_, frame_, overlay());
    // update only schedules paintEvent, which copies the finished buffer.
    update();
}

void AccessThreeDimensional::onActivated() {
    // Only Open, Zoom in, Zoom out, Copy and Print act on a 3D study.
    auto& tb = G().ToolbarEnabled;
    // Every flag is cleared first so no button left enabled by another window stays active.
    tb.fill(0);
    for (ToolbarButton b : {ButtonOpen, ButtonZoomIn, ButtonZoomOut, ButtonCopy, ButtonPrint})
        tb[size_t(b)] = 1;
    if (FrameLink* f = Frame()) {
        f->grayViewAndTools();
        f->refreshToolbar();
    }
}

void AccessThreeDimensional::onCommand(int id, long long param) {
    switch (id) {
    case cmd::ToolZoomIn:
        // Full redraw because ApplyZoom may also change the render mode and grid setting when
        // adjustWithZoom is on.
        ApplyZoom(settings_, 1);
        redraw(true);
        return;
    case cmd::ToolZoomOut:
        ApplyZoom(settings_, -1);
        redraw(true);
        return;
    case cmd::ToolCopy:
    case cmd::FileCopy:
        copyPicture();
        return;
    case cmd::ToolPrint:
    case cmd::FilePrint:
        printPicture();
        return;
    case cmd::ThreeDSelectOptions:
        selectOptions();
        return;
    case cmd::ThreeDDataExport:
        exportData();
        return;
    default:
        StudyWindow::onCommand(id, param); // the pairing's own commands
        return;
    }
}

void AccessThreeDimensional::onSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    // ApplyClientSize may change cellPixels, zScale and mode before the new frame and buffer are
    // built; the buffer is reallocated on every resize and prefilled with the default background
    // grey.
    ApplyClientSize(settings_, gridSize_, width, height);
    frame_ = FrameForClient(width, height);
    buffer_ = QImage(width, height, QImage::Format_RGB32);
    buffer_.fill(QColor(223, 223, 223));
    {
        // Both bars are resynced to the settings ApplyClientSize may have changed, without
        // triggering their handlers.
        const QSignalBlocker h(hbar_), v(vbar_);
        hbar_->setValue(int(settings_.zScale));
        vbar_->setValue(settings_.verticalShift);
    }
    redraw(true);
}

void AccessThreeDimensional::onLButtonDown(int x, int y) {
    setCursor(Qt::ClosedHandCursor);
    // Only the press point is kept; hasDragPoint_ is set by the first move with the button held.
    dragPoint_ = {x, y};
}

void AccessThreeDimensional::onLButtonUp() {
    unsetCursor();
}

void AccessThreeDimensional::onMouseMove(int x, int y, bool leftHeld) {
    if (!leftHeld) return;
    // Only angles change, so projection and drawing suffice.
    if (!DragAngles(settings_, frame_, x, y)) return; // no frame to measure against
    hasDragPoint_ = true;
    dragPoint_ = {x, y};
    redraw(false);
}

void AccessThreeDimensional::onRButtonUp(int x, int y) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("MenuFor3DPlot"));
    menu.addAction(Tx("Select 3D Options", "选择三维图风格"))->setData(cmd::ThreeDSelectOptions);
    menu.addAction(Tx("Data Export", "数据输出"))->setData(cmd::ThreeDDataExport);
    // trackPopup returns the chosen action's data, the command id, or 0 when the menu is
    // dismissed.
    const int chosen = Dialogs().trackPopup(menu, mapToGlobal(QPoint(x, y)));
    if (chosen) onCommand(chosen);
}

void AccessThreeDimensional::onWheel(int delta) {
    if (delta == 0) return;
    // Forward (positive) shrinks cells: one notch of +120 gives ApplyZoom(-1), so cellPixels 3
    // becomes 2.
    ApplyZoom(settings_, delta > 0 ? -1 : 1);
    redraw(true);
}

void AccessThreeDimensional::onHScroll(int value) {
    settings_.zScale = std::clamp(value, 0, 300);
    redraw(false);
}

void AccessThreeDimensional::onVScroll(int value) {
    settings_.verticalShift = std::clamp(value, 0, 600);
    redraw(false);
}

void AccessThreeDimensional::selectOptions() {
    ThreeDOptionsModel model;
    model.load(settings_, gridSize_, grid_->dataTitle);
    if (!RunThreeDOptionsDialog(model)) return;
    settings_ = model.settings;
    // Remembered before the automatic scale replaces zScale, so the stored options keep the
    // dialog's value.
    RememberThreeDOptions(settings_);
    if (settings_.zScaleAuto) {
        settings_.zScale = AutoZScale(grid_->dataHigh, grid_->dataLow, frame_.height);
        const QSignalBlocker block(hbar_);
        hbar_->setValue(int(settings_.zScale));
    }
    redraw(true);
}

void AccessThreeDimensional::exportData() {
    ThreeDExportModel model;
    model.dataTitle = grid_->dataTitle;
    model.format = exportFormat_;
    model.header = exportHeader_;
    if (!RunThreeDExportDialog(model)) return;
    // Clamped to the three known formats (0-2) before it is remembered.
    exportFormat_ = std::clamp(model.format, 0, 2);
    exportHeader_ = model.header;
    RememberThreeDExport(exportFormat_, exportHeader_);
    const QString text = ThreeDExportText(*grid_, *renderer_, settings_, exportFormat_,
                                          exportHeader_, info_, G().LanguageFlag == 1);
    QApplication::clipboard()->setText(text);
    ShowMessage(Tx("Message", "消息"), Tx("You can now \"Paste\" data to Notepad or Excel",
                                          "你现可将数据 \"粘贴\" 到 记事本 或 Excel 中"));
}

void AccessThreeDimensional::copyPicture() {
    if (buffer_.isNull()) return;
    CopyWindowPicture(buffer_);
}

int AccessThreeDimensional::printPicture() {
    if (buffer_.isNull()) return -1;
    // A deep copy, so the printing callback draws a fixed snapshot even if the buffer is rebuilt
    // meanwhile.
    const QImage picture = buffer_.copy();
    return PrintWindowPicture(picture.size(),
                              [&picture](QPainter& p) { p.drawImage(0, 0, picture); });
}

void AccessThreeDimensional::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With WA_OpaquePaintEvent nothing is cleared first; the buffer covers the whole client area
    // left of and above the bars.
    if (!buffer_.isNull()) p.drawImage(0, 0, buffer_);
}

void AccessThreeDimensional::resizeEvent(QResizeEvent*) {
    // The bars sit along the right and bottom edges; the client area is what remains, at least 1 x
    // 1.
    const int bw = vbar_->sizeHint().width(), bh = hbar_->sizeHint().height();
    const int w = std::max(width() - bw, 1), h = std::max(height() - bh, 1);
    hbar_->setGeometry(0, h, w, bh);
    vbar_->setGeometry(w, 0, bw, h);
    onSize(w, h);
}

void AccessThreeDimensional::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        onLButtonDown(int(e->position().x()), int(e->position().y()));
}

void AccessThreeDimensional::mouseReleaseEvent(QMouseEvent* e) {
    const int x = int(e->position().x()), y = int(e->position().y());
    if (e->button() == Qt::LeftButton) onLButtonUp();
    if (e->button() == Qt::RightButton) onRButtonUp(x, y);
}

void AccessThreeDimensional::mouseMoveEvent(QMouseEvent* e) {
    // buttons() gives the buttons held during the move, unlike button(), which names only the one
    // that changed.
    onMouseMove(int(e->position().x()), int(e->position().y()), e->buttons() & Qt::LeftButton);
}

void AccessThreeDimensional::wheelEvent(QWheelEvent* e) {
    onWheel(e->angleDelta().y());
}

} // namespace kv
