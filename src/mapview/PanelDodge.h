// Panels drawn over the map (the pixel study's readout, the measurement panel) keep out of the
// pointer's way, so that they never hide the data the user is pointing at.
//
// Each panel has its home place and a spare place in the opposite corner of the part of the view
// panels may take (MapPanelArea). When the pointer comes onto the place the panel is in (or
// within kPanelDodgeMargin of it, so that the pixels the pointer reads never lie under it), the
// panel moves to the other place. It stays where it is when the pointer is on the other place
// too, or when the two places overlap (a view too small to hold both).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kv {

inline constexpr int kPanelDodgeMargin = 4;

// The part of a view `view` big that panels may take: right of and below the rulers, above the
// pixel study's hint bar.
QRect MapPanelArea(QSize view);

// `home` mirrored in `area`: the same size, as far from the right and bottom edges of `area` as
// `home` is from its left and top edges.
QRect OppositePlace(const QRect& home, const QRect& area);

class PanelDodge {
public:
    // Where the panel is now: `home`, or its opposite place in `area`.
    QRect place(const QRect& home, const QRect& area) const;
    // The pointer is at `p`: true when the panel moved (the caller draws it at its new place).
    bool follow(const QRect& home, const QRect& area, QPoint p);
    bool awayFromHome() const { return away_; }

private:
    bool away_ = false;
};

} // namespace kv
