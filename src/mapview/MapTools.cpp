#include "mapview/MapTools.h"

#include "mapview/GoToTool.h"
#include "mapview/MapWindow.h"
#include "platform/Canvas.h"

#include <QTimer>

namespace kv {
namespace {
constexpr int kHighlightMs = 1600;
} // namespace

void InstallMapTools(DrawDiagram& w) {
    w.addTool(std::make_unique<FoundAreaHighlight>());
    w.addTool(std::make_unique<GoToTool>());
}

void FoundAreaHighlight::highlight(DrawDiagram& w, const QString& areaName) {
    for (AreaNameEntry& e : w.data().Overlay->Areas) {
        if (!e.InUse || e.Name != areaName) continue;
        e.Highlight = 1;
        if (!timer_) {
            timer_ = new QTimer(&w);
            timer_->setSingleShot(true);
            DrawDiagram* window = &w;
            QObject::connect(timer_, &QTimer::timeout, &w,
                             [window] { window->onTimer(cmd::TimerFoundArea); });
        }
        timer_->start(kHighlightMs);
        if (!w.backBuffer().isNull()) {
            Canvas c(w.backBuffer());
            const MapRecord& r = w.record();
            DrawHighlightedArea(c, e, OverlayView{r.firstRow(), r.firstColumn()});
            w.update();
        }
        return;
    }
}

bool FoundAreaHighlight::active() const {
    return timer_ && timer_->isActive();
}

bool FoundAreaHighlight::timer(DrawDiagram& w, int id) {
    if (id != cmd::TimerFoundArea) return false;
    if (timer_) timer_->stop();
    // The first highlighted entry goes back to its display state.
    for (AreaNameEntry& e : w.data().Overlay->Areas)
        if (e.InUse && e.Highlight) {
            e.Highlight = 0;
            w.repaintNow();
            break;
        }
    return true;
}

} // namespace kv
