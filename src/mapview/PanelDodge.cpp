/*
 * Computes the part of the view that overlay panels may take and moves a panel between its home
 * rectangle and that rectangle's mirror image in the area. Only follow changes the away_ flag, and
 * place reads it, so a caller runs follow on each pointer move and then draws the panel where
 * place says.
 */
#include "mapview/PanelDodge.h"

#include "mapview/PixelStudy.h"
#include "platform/TileGeometry.h"

#include <algorithm>

namespace kv {

QRect MapPanelArea(QSize view) {
    return QRect(kRuler, kRuler, std::max(0, view.width() - kRuler),
                 std::max(0, view.height() - kRuler - kHintBarHeight));
}

QRect OppositePlace(const QRect& home, const QRect& area) {
    // QRect right and bottom are inclusive. Take area left 30, right 529, and home left 40, right
    // 139: the spare's left is 30 + (529 − 139) = 420 and its right is 519, so it sits 10 pixels
    // from the right edge as home sits 10 from the left.
    return QRect(area.left() + (area.right() - home.right()),
                 area.top() + (area.bottom() - home.bottom()), home.width(), home.height());
}

QRect PanelDodge::place(const QRect& home, const QRect& area) const {
    return away_ ? OppositePlace(home, area) : home;
}

bool PanelDodge::follow(const QRect& home, const QRect& area, QPoint p) {
    const QRect spare = OppositePlace(home, area);
    if (spare.intersects(home)) {
        const bool moved = away_;
        away_ = false; // no room for two places: the panel stays at home
        return moved;
    }
    const QRect here = away_ ? spare : home, there = away_ ? home : spare;
    const int m = kPanelDodgeMargin;
    const auto near = [m, p](const QRect& r) { return r.adjusted(-m, -m, m, m).contains(p); };
    // The panel flips only when the pointer is near its current place and not near the other one,
    // so a pointer close to both never makes it jump back and forth.
    if (!near(here) || near(there)) return false;
    away_ = !away_;
    return true;
}

} // namespace kv
