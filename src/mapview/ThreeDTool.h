// The map window's side of the 3D study (map menu "Image 3D Study", command Map3D): opening the
// study window beside the map, extracting the data patch around the focus tile or the pointer,
// and moving the patch with a right-button drag over the map.
//
// Neighbours plug in through ThreeDHooks, given when InstallMapTools builds the window's tools:
// the image filter says whether the study is a luminosity study (its "Equal" condition), and a
// loaded image-processing plug-in processes each grid. Both may be empty (no filter, no
// plug-in).
#pragma once

#include "analysis/ThreeDExport.h"
#include "analysis/ThreeDGrid.h"
#include "analysis/ThreeDWindow.h"
#include "mapview/StudyPairTool.h"

#include <functional>
#include <memory>

namespace kv {

struct ThreeDHooks {
    // True while the window's image filter asks for a luminosity study.
    std::function<bool(const DrawDiagram&)> luminosityStudy;
    // The loaded plug-in's 3D processing (see ThreeDGridProcessor).
    ThreeDGridProcessor processGrid;
};

// Extracts the N x N patch centred on window point (cx, cy) of the map window, with the info
// texts (positions only on the geo-referenced layer). Source row and column are the tile under
// the centre. Runs the plug-in hook when one is set; its failure is shown and the unprocessed
// grid kept.
void ExtractMapPatch(const DrawDiagram& w, int cx, int cy, int n, ThreeDGrid& grid,
                     ThreeDInfoTexts& info, const ThreeDHooks& hooks = {});

class PixelStudy;

// The pairing is StudyPairTool's (the 3D kind); this tool adds what the 3D study needs.
class ThreeDTool : public StudyPairTool {
public:
    // `study`: the pixel study told while a study is open (its hint bar says so); may be null.
    explicit ThreeDTool(PixelStudy* study = nullptr, ThreeDHooks hooks = {})
        : StudyPairTool(ThreeDStudy()), study_(study), hooks_(std::move(hooks)) {}
    bool command(DrawDiagram& w, int id) override;
    void mapMenu(DrawDiagram& w, MenuEntries& menu) override;
    // Only the news of this tool's own pairing; a ticket it did not file is left for whoever
    // filed it (another tool of the same kind), and otherwise ignored by the window.
    bool postedCommand(DrawDiagram& w, int id, long long param) override;
    bool rightButtonDown(DrawDiagram& w, int x, int y) override;
    bool mouseMove(DrawDiagram& w, int x, int y, bool leftHeld, bool rightHeld) override;
    bool rightButtonUp(DrawDiagram& w, int x, int y) override;

    // "Image 3D Study": the performance dialog, then a new window or a new grid for the open
    // one. Refused without a focus tile and on a MASK map's layer without data.
    void open(DrawDiagram& w);
    // A right-button drag reached (x, y): the patch follows; moves are coalesced so at most one
    // extraction runs per turn of the event loop.
    void traverse(DrawDiagram& w, int x, int y);

    // The linked study window, or null.
    AccessThreeDimensional* window() const;
    int state() const; // 0 none, 1 requested, 2 fed
    int gridSize() const { return gridSize_; }
    bool traversed() const { return traversed_; }
    int extractions() const { return extractions_; }

protected:
    void onLinked(DrawDiagram& w, StudyWindow& study) override;
    void onUnlinked(DrawDiagram& w) override;

private:
    void feedFocus();
    void feedAt(int x, int y);
    void deliver(int cx, int cy, int sourceRow, int sourceColumn);

    PixelStudy* study_ = nullptr;
    ThreeDHooks hooks_;
    DrawDiagram* map_ = nullptr;
    int gridSize_ = 60;
    bool traversed_ = false;
    bool rightDown_ = false;
    int pressX_ = -1, pressY_ = -1;
    bool traversePending_ = false;
    int pendingX_ = 0, pendingY_ = 0;
    int extractions_ = 0;
    int focusLayer_ = -1, focusRow_ = -1, focusColumn_ = -1; // the focus tile at opening
    std::unique_ptr<ThreeDGrid> grid_ = std::make_unique<ThreeDGrid>();
    ThreeDInfoTexts info_;
};

} // namespace kv
