#include "mapview/MapTools.h"

#include "mapview/FieldTool.h"
#include "mapview/GoToTool.h"
#include "mapview/ImageFilter.h"
#include "mapview/ItemInfoTool.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "mapview/PluginUse.h"
#include "mapview/ProfileTool.h"
#include "mapview/ShadedRelief.h"
#include "mapview/ThreeDTool.h"
#include "platform/Canvas.h"

#include <QTimer>

namespace kv {
namespace {
constexpr int kHighlightMs = 1600;
} // namespace

void InstallMapTools(DrawDiagram& w) {
    // The tools that read the map work together; each gets its neighbours here.
    auto study = std::make_unique<PixelStudy>();
    auto relief = std::make_unique<ShadedRelief>();
    auto filter = std::make_unique<ImageFilter>();
    study->setNeighbours(filter.get(), relief.get());
    filter->setPixelStudy(study.get());
    ThreeDHooks threeD;
    const ImageFilter* equalFilter = filter.get();
    threeD.luminosityStudy = [equalFilter](const DrawDiagram&) {
        return equalFilter->filterState() == FilterEqual;
    };
    threeD.processGrid = ProcessGridWithPlugin;

    w.addTool(std::make_unique<FoundAreaHighlight>());
    w.addTool(std::make_unique<GoToTool>());
    w.addTool(std::make_unique<ProfileTool>());
    // Takes the right drag while a 3D study is paired, before the pixel study reads it.
    w.addTool(std::make_unique<ThreeDTool>(study.get(), std::move(threeD)));
    auto field = std::make_unique<FieldTool>();
    w.setNoteIndex(field.get());
    w.addTool(std::move(field));
    w.addTool(std::make_unique<ItemInfoTool>());
    // Reading the map: relief paints before the filter, which reads what is on screen.
    w.addTool(std::move(study));
    w.addTool(std::move(relief));
    w.addTool(std::move(filter));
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
