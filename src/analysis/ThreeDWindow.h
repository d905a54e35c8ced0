// The 3D study window `AccessThreeDimensional`: a study window paired with one map window
// (platform/StudyPairing.h) that shows the map's data patch as a surface in perspective. The
// map's 3D tool extracts each grid and hands it over with receiveGrid; this window owns the view
// settings, the picture (ThreeDRenderer), the options, the export to the clipboard, copy and
// print.
#pragma once

#include "analysis/ThreeDExport.h"
#include "analysis/ThreeDGrid.h"
#include "analysis/ThreeDRender.h"
#include "platform/StudyPairing.h"

#include <QImage>
#include <QPoint>
#include <memory>

class QScrollBar;

namespace kv {

class AccessThreeDimensional : public StudyWindow {
    Q_OBJECT
public:
    // Made by the frame from the map's request, for a grid of `gridSize` (20-240). `startTimer`
    // false leaves the placement timer to the caller (tests call onTimer(TimerThreeDPlace)).
    AccessThreeDimensional(const StudyRequest& request, int gridSize, bool startTimer = true,
                           QWidget* parent = nullptr);

    QString windowClass() const override { return QStringLiteral("AccessThreeDimensional"); }
    void onCommand(int id, long long param = 0) override;
    void onActivated() override;

    // A new grid from the map: copied (no allocation), titled, drawn.
    void receiveGrid(const ThreeDGrid& grid, const ThreeDInfoTexts& info);

    // Inputs, client coordinates (the area left of and above the scroll bars).
    void onLButtonDown(int x, int y);
    void onLButtonUp();
    void onMouseMove(int x, int y, bool leftHeld);
    void onRButtonUp(int x, int y);
    void onWheel(int delta); // forward (positive) makes cells smaller
    void onHScroll(int value);
    void onVScroll(int value);
    void onSize(int width, int height);

    // The options dialog, the export, copy and print.
    void selectOptions();
    void exportData();
    void copyPicture();
    int printPicture();

    const ThreeDGrid& grid() const { return *grid_; }
    const ThreeDSettings& settings() const { return settings_; }
    ThreeDSettings& settings() { return settings_; }
    const ThreeDRenderer& renderer() const { return *renderer_; }
    const ThreeDInfoTexts& info() const { return info_; }
    const QImage& picture() const { return buffer_; }
    int gridSize() const { return gridSize_; }
    int exportFormat() const { return exportFormat_; }
    bool exportHeader() const { return exportHeader_; }
    int gridsReceived() const { return gridsReceived_; }
    // Re-runs the pipeline (all steps, or only projection and drawing) and repaints.
    void redraw(bool full);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    ThreeDOverlay overlay() const;

    int gridSize_ = 0;
    std::unique_ptr<ThreeDGrid> grid_;
    std::unique_ptr<ThreeDRenderer> renderer_;
    ThreeDSettings settings_;
    ThreeDInfoTexts info_;
    ThreeDFrame frame_;
    QImage buffer_;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    int exportFormat_ = kExportTab;
    bool exportHeader_ = true;
    bool hasDragPoint_ = false;
    QPoint dragPoint_;
    int gridsReceived_ = 0;
};

} // namespace kv
