/*
 * Opens the 3D study from the map menu and feeds it N x N data patches cut from the map window.
 * ExtractMapPatch copies the patch around a window point, lets a plug-in process a copy, and
 * builds the position and info texts. ThreeDTool first records the focus tile as a layer tile and
 * requests a study window. Once the window is linked, it feeds the patch centred on that tile.
 * Right-button drags then move the patch, with the moves coalesced through a zero-delay timer.
 * map_, grid_, info_ and gridSize_ are shared by every delivery.
 */
#include "mapview/ThreeDTool.h"

#include "analysis/ThreeDDialogs.h"
#include "geo/LatLong.h"
#include "mapview/MapCursors.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"
#include "platform/TileGeometry.h"
#include "plugins/PluginHost.h"

#include <QTimer>

namespace kv {

void ExtractMapPatch(const DrawDiagram& w, int cx, int cy, int n, ThreeDGrid& grid,
                     ThreeDInfoTexts& info, const ThreeDHooks& hooks) {
    // A LanguageFlag of 1 selects the Chinese texts for both the patch and the info.
    const bool chinese = G().LanguageFlag == 1;
    PatchSource source;
    source.values = w.valueView();
    source.screen = &w.backBuffer();
    source.layer = w.record().Layer;
    // The hook may be empty, so it is tested before it is called.
    source.luminosityStudy = hooks.luminosityStudy && hooks.luminosityStudy(w);
    ExtractPatch(source, cx, cy, n, chinese, grid);
    // The tile under the centre.
    const MapRecord& r = w.record();
    // With 60-pixel tiles, a centre 130 pixels right of the ruler lies in view column 2 (130 /
    // 60), and adding the first visible column turns that into a layer column.
    grid.sourceRow = (cy - kRuler) / kTileSide + r.firstRow();
    grid.sourceColumn = (cx - kRuler) / kTileSide + r.firstColumn();

    if (hooks.processGrid) {
        // The plug-in works on a copy; on failure the unprocessed grid stays.
        auto processed = std::make_unique<ThreeDGrid>(grid);
        QString error;
        if (hooks.processGrid(*processed, error) < 0) {
            // An empty error: the plug-in host has already told the user.
            if (!error.isEmpty()) ShowMessage(QStringLiteral("Error Message"), error);
        }
        else
            grid = *processed;
    }

    QString centre, upperLeft, lowerRight;
    if (w.geoLayer()) {
        const GeoView geo = w.geoView();
        // For a size of 60, h is 30 and the corners are cx - 30 and cx + 29. For a size of 61 they
        // are cx - 30 and cx + 30.
        const int h = grid.size / 2;
        centre = PixelToPositionLine(geo, cx, cy);
        upperLeft = PixelToPositionLine(geo, cx - h, cy - h);
        lowerRight = PixelToPositionLine(geo, cx + grid.size - 1 - h, cy + grid.size - 1 - h);
    }
    const LayerInfo& layers = w.data().Layers;
    info = MakeThreeDInfoTexts(grid, centre, upperLeft, lowerRight,
                               layers.hasGroundScale() ? layers.groundLength : QString(),
                               layers.hasGroundScale() ? layers.lengthUnit : QString(), chinese);
}

AccessThreeDimensional* ThreeDTool::window() const {
    return qobject_cast<AccessThreeDimensional*>(study());
}

int ThreeDTool::state() const {
    // Linked wins over requested, so an open study reports 2 even if a request flag is still set.
    return linked() ? 2 : requested() ? 1 : 0;
}

bool ThreeDTool::command(DrawDiagram& w, int id) {
    if (id != cmd::Map3D) return false;
    open(w);
    return true;
}

bool ThreeDTool::postedCommand(DrawDiagram& w, int id, long long param) {
    // A ticket of 0 means this tool filed nothing, so no posted command is taken as its own.
    if (ticket() == 0 || param != ticket()) return false;
    return StudyPairTool::postedCommand(w, id, param);
}

void ThreeDTool::open(DrawDiagram& w) {
    map_ = &w;
    MapRecord& r = w.record();
    if (r.hasFocus()) {
        // Kept as a tile of the layer: activating the map later drops its focus box.
        focusLayer_ = r.Layer;
        // The focus is stored in layer coordinates so feedFocus can map it back after the view
        // scrolls.
        focusRow_ = r.FocusRow[size_t(r.Layer)] + r.firstRow();
        focusColumn_ = r.FocusColumn[size_t(r.Layer)] + r.firstColumn();
    } else {
        ShowMessage(
            Tx("Message", "提 示"),
            Tx("You should first click on current map to select a focal area then start "
               "Image 3D Study",
               "你 应 首 先 在 当 前 地 图 层 用 鼠 标 点 击 指 定 一 焦 点 区 域 然 后 再 启 动 "
               "三 维 观 察"));
        return;
    }
    // With a study already linked, no new window is made. The dialog runs again and the focus
    // patch is re-fed.
    if (linked()) {
        w.repaintNow();
        int n = gridSize_;
        if (!RunThreeDPerformanceDialog(n)) return;
        gridSize_ = n;
        feedFocus();
        return;
    }
    // A second request is not filed while one is pending.
    if (requested()) return; // the study is on its way
    if (!mapFits(w)) {
        ShowMessage(Tx("Message", "提 示"), Tx("Please reselect 3D option after window resizes",
                                               "请 在 视 窗 尺 寸 调 整 后 再 启 动 三 维 操 作"));
        restoreMap(w);
        return;
    }
    const ColorCodingSet& coding = w.data().Coding;
    if (coding.mask && !LayerCarriesData(coding, r.Layer)) {
        ShowMessage(Tx("Attention", "注 意"), Tx("Image 3D study is not available on this layer",
                                                 "当 前 层 像 素 不 可 三 维 分 析"));
        return;
    }
    int n = gridSize_;
    if (!RunThreeDPerformanceDialog(n)) return;
    gridSize_ = n;
    // n is captured by value, so the new window gets the size chosen in this dialog.
    request(w, [n](const StudyRequest& r) { return new AccessThreeDimensional(r, n); });
}

void ThreeDTool::onLinked(DrawDiagram& w, StudyWindow&) {
    map_ = &w;
    if (study_) study_->setStudyOpen(true);
    feedFocus();
}

void ThreeDTool::onUnlinked(DrawDiagram& w) {
    if (study_) study_->setStudyOpen(false);
    traversePending_ = false;
    traversed_ = false;
    w.repaintNow();
}

void ThreeDTool::feedFocus() {
    // focusRow_ stays -1 until open records a focus.
    if (!map_ || !window() || focusRow_ < 0) return;
    const MapRecord& r = map_->record();
    // If the map shows another layer than the one the focus was taken on, nothing is fed.
    if (r.Layer != focusLayer_) return;
    const int row = focusRow_ - r.firstRow(), column = focusColumn_ - r.firstColumn();
    // The window point is the centre pixel of the focus tile: the tile's offset, plus the ruler,
    // plus half a tile.
    deliver(column * kTileSide + kRuler + kTileSide / 2, row * kTileSide + kRuler + kTileSide / 2,
            focusRow_, focusColumn_);
}

void ThreeDTool::feedAt(int x, int y) {
    if (!map_ || !window()) return;
    deliver(x, y, -1, -1);
}

void ThreeDTool::deliver(int cx, int cy, int sourceRow, int sourceColumn) {
    ExtractMapPatch(*map_, cx, cy, gridSize_, *grid_, info_, hooks_);
    // feedFocus passes the recorded tile, which overrides the one derived from the pixel. feedAt
    // passes -1 and keeps the derived tile.
    if (sourceRow >= 0) grid_->sourceRow = sourceRow, grid_->sourceColumn = sourceColumn;
    ++extractions_;
    window()->receiveGrid(*grid_, info_);
}

bool ThreeDTool::rightButtonDown(DrawDiagram&, int x, int y) {
    if (!window()) return false;
    rightDown_ = true;
    traversed_ = false;
    pressX_ = x, pressY_ = y;
    return false;
}

bool ThreeDTool::mouseMove(DrawDiagram& w, int x, int y, bool, bool rightHeld) {
    if (!window() || !rightHeld || !rightDown_) return false;
    // Returning true consumes the event until the pointer leaves the press point.
    if (x == pressX_ && y == pressY_ && !traversed_) return true; // no movement yet
    traverse(w, x, y);
    // The rest of the window reads the point as on any right-drag: the pixel study's panel and
    // the position in the title follow the study's centre.
    return false;
}

void ThreeDTool::traverse(DrawDiagram& w, int x, int y) {
    map_ = &w;
    traversed_ = true;
    w.setCursor(MapCursor(kCursor3D));
    pendingX_ = x, pendingY_ = y;
    // Only the latest pending point is kept, so several moves within one loop turn cause one
    // extraction.
    if (traversePending_) return;
    traversePending_ = true;
    // The timer is tied to the map window, so it is dropped if that window is destroyed first.
    QTimer::singleShot(0, &w, [this] {
        // onUnlinked clears the flag, so a queued shot after unlinking does nothing.
        if (!traversePending_) return;
        traversePending_ = false;
        feedAt(pendingX_, pendingY_);
    });
}

bool ThreeDTool::rightButtonUp(DrawDiagram& w, int, int) {
    rightDown_ = false;
    // After a drag, the release is consumed so the map menu does not open.
    if (!traversed_) return false; // a plain right click: the map menu as usual
    traversed_ = false;
    w.unsetCursor();
    return true;
}

void ThreeDTool::mapMenu(DrawDiagram& w, MenuEntries& menu) {
    const bool pixel = w.pixelLayer();
    const bool plugIn = w.plugInPixelStudy();
    QString s;
    if (plugIn)
        s = Tx("Image 3D Study ", "图像三维显示 ") + Tx("<PlugIn-", "<插入-") +
            PluginHost::current().threeDItem() + QLatin1Char('>');
    else if (pixel)
        s = w.data().Coding.field(DataName) + Tx(" 3D Study", " 三维显示");
    else
        s = Tx("Image 3D Study", "图像 三维显示");
    // The entry is enabled only on a pixel layer or with a plug-in pixel study.
    menu.set(cmd::Map3D, s, pixel || plugIn);
}

} // namespace kv
