// The map tools every map window has (see MapTool.h for the interface).
#pragma once

#include "mapview/MapTool.h"

#include <QString>

class QTimer;

namespace kv {

// The highlight of an area name found by Find: its square is drawn highlighted at once and the
// name keeps the highlight for 1.6 seconds, until timer TimerFoundArea ends it.
class FoundAreaHighlight : public MapTool {
public:
    // The highlight is drawn with the area names, which keep the window from moving the picture.
    bool marksOnPicture(const DrawDiagram&) const override { return false; }
    QString name() const override { return QStringLiteral("found-area highlight"); }
    bool timer(DrawDiagram& w, int id) override;

    // Highlights the first loaded area of that name (nothing when none is loaded).
    void highlight(DrawDiagram& w, const QString& areaName);
    bool active() const;

private:
    QTimer* timer_ = nullptr; // owned by the window
};

} // namespace kv
