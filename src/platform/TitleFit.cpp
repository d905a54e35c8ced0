#include "platform/TitleFit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

namespace kv {
namespace {

// The window manager's icon on the left and three buttons on the right, with their margins.
constexpr int kTitleBarFurniture = 130;

int screenWidth(const QWidget& w) {
    const QScreen* s = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().width() : 1024;
}

} // namespace

QFont TitleBarFont() {
    QFont f = QApplication::font();
    f.setBold(true);
    return f;
}

int TitleFitWidth(const QString& title, const QFont& titleFont) {
    return QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarFurniture;
}

void FitWidthToTitle(QWidget& dialog) {
    const int need = std::min(TitleFitWidth(dialog.windowTitle(), TitleBarFont()),
                              screenWidth(dialog));
    if (dialog.minimumWidth() < need) dialog.setMinimumWidth(need);
    // A dialog given a size of its own keeps it, only wider; others take their size when shown.
    if (dialog.testAttribute(Qt::WA_Resized) && dialog.width() < need)
        dialog.resize(need, dialog.height());
}

int ShownWidth(const QWidget& dialog) {
    const int own = dialog.testAttribute(Qt::WA_Resized) ? dialog.width() : dialog.sizeHint().width();
    return std::max(own, dialog.minimumWidth());
}

void FitWidthToTitle(QMessageBox& box) {
    // A message box fixes its own size from its layout: a spacer as wide as the title widens it.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return FitWidthToTitle(static_cast<QWidget&>(box));
    const int need = std::min(TitleFitWidth(box.windowTitle(), TitleBarFont()), screenWidth(box)) -
                     grid->contentsMargins().left() - grid->contentsMargins().right();
    grid->addItem(new QSpacerItem(std::max(0, need), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace kv
