// Go to on a map window (View > Go To ..., command ViewGoto, and the toolbar's ToolGoto): the
// dialog, then the move to a layer, row and column or to a latitude and longitude, and the
// cross that marks a place reached by latitude and longitude.
#pragma once

#include "mapview/MapTool.h"

namespace kv {

class GoToTool : public MapTool {
public:
    QString name() const override { return QStringLiteral("go to"); }
    bool command(DrawDiagram& w, int id) override;
    void paint(DrawDiagram& w, Canvas& c) override;
    bool marksOnPicture(const DrawDiagram&) const override { return shown_; }

    // The whole command: the dialog opened on the window's layer, first row and column (or on
    // the GPS position when the receiver has one); Cancel repaints; OK moves the view.
    void run(DrawDiagram& w);

    // The cross, kept as a layer pixel so that it stays on its place while the view moves.
    bool crossShown() const { return shown_; }
    int crossLayer() const { return layer_; }
    long long crossX() const { return x_; }
    long long crossY() const { return y_; }

private:
    bool shown_ = false;
    int layer_ = 0;
    long long x_ = 0, y_ = 0;
};

} // namespace kv
