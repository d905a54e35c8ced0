/*
 * Builds four plain-text labels on the frame's status bar and holds at most one connection, to the
 * followed child's statusChanged; follow swaps that connection and show copies the child's texts
 * into the labels.
 */
#include "app/FrameStatus.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace kv {
namespace {

// Room for a position line ("Lat.=N46° 30'0.000\"; Long.=E8° 0'0.000\"") and the other fields,
// so that the bar does not jump about as the pointer moves.
constexpr int kFieldWidths[4] = {330, 220, 90, 170};
const char* const kFieldNames[4] = {"position", "value", "layer", "scale"};

} // namespace

FrameStatus::FrameStatus(QMainWindow& frame) : QObject(&frame) {
    QStatusBar* bar = frame.statusBar();
    bar->setSizeGripEnabled(true);
    for (int k = 0; k < 4; ++k) {
        auto* label = new QLabel(bar);
        label->setObjectName(QLatin1String(kFieldNames[k]));
        label->setMinimumWidth(kFieldWidths[k]);
        label->setTextFormat(Qt::PlainText);
        // Position and value share the spare width (stretch 1); layer and scale stay at their
        // minimum widths.
        bar->addWidget(label, k < 2 ? 1 : 0);
        fields_[size_t(k)] = label;
    }
}

void FrameStatus::follow(ChildWindow* child) {
    // Following the same child again keeps the existing connection, so no duplicate slot is added.
    if (child == child_) return;
    disconnect(connection_);
    child_ = child;
    if (child)
        connection_ = connect(child, &ChildWindow::statusChanged, this, [this] {
            if (child_) show(child_->statusTexts());
        });
    show(child ? child->statusTexts() : StatusTexts{});
}

StatusTexts FrameStatus::shown() const {
    return {fields_[0]->text(), fields_[1]->text(), fields_[2]->text(), fields_[3]->text()};
}

void FrameStatus::show(const StatusTexts& t) {
    const QString* texts[4] = {&t.position, &t.value, &t.layer, &t.scale};
    for (int k = 0; k < 4; ++k)
        if (fields_[size_t(k)]->text() != *texts[k]) fields_[size_t(k)]->setText(*texts[k]);
}

} // namespace kv
