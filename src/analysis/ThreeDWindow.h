// The 3D study window `AccessThreeDimensional`: an MDI child paired with one map window that
// shows the map's data patch as a surface in perspective. The map side extracts the grid and
// hands it over; this window owns the view settings, the picture (ThreeDRenderer), the options,
// the export to the clipboard, copy and print.
//
// Pairing: the map side puts itself and the grid size in the pending pair and asks the frame
// for the window (command Open3D); the window takes the pair at creation, places itself beside
// the map 40 ms later and then calls threeDCreated on its owner, which answers with
// receiveGrid. Closing calls threeDClosing; an owner that closes first calls ownerClosing.
#pragma once

#include "analysis/ThreeDExport.h"
#include "analysis/ThreeDGrid.h"
#include "analysis/ThreeDRender.h"
#include "platform/ChildWindow.h"

#include <QImage>
#include <QPoint>
#include <memory>

class QScrollBar;
class QTimer;

namespace kv {

class AccessThreeDimensional;

// The map side of a pair.
class ThreeDOwner {
public:
    virtual ~ThreeDOwner() = default;
    // The window exists and is placed: extract the first grid and deliver it.
    virtual void threeDCreated(AccessThreeDimensional& window) = 0;
    // The window is closing: forget it.
    virtual void threeDClosing(AccessThreeDimensional& window) = 0;
    // The owner's widget (the map window), placed in the left half beside the study.
    virtual QWidget* ownerWidget() = 0;
};

// What the map side leaves for the window being created.
struct PendingThreeD {
    ThreeDOwner* owner = nullptr;
    int gridSize = 0;
};
PendingThreeD& PendingThreeDStudy();

class AccessThreeDimensional : public ChildWindow {
    Q_OBJECT
public:
    // Takes the pending pair (and clears it). `startTimer` false leaves the placing timer to the
    // caller (tests call onTimer(TimerThreeDPlace)).
    explicit AccessThreeDimensional(QWidget* parent = nullptr, bool startTimer = true);
    ~AccessThreeDimensional() override;

    QString windowClass() const override { return QStringLiteral("AccessThreeDimensional"); }
    void onCommand(int id, long long param = 0) override;
    void onTimer(int id) override;
    bool queryEndSession() override;
    void onActivated() override;

    // A new grid from the owner (command ThreeDGridReady): copied, titled, drawn.
    void receiveGrid(const ThreeDGrid& grid, const ThreeDInfoTexts& info);
    // The owner is closing: forget it and close.
    void ownerClosing();
    ThreeDOwner* owner() const { return owner_; }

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
    void place();

    ThreeDOwner* owner_ = nullptr;
    int gridSize_ = 0;
    std::unique_ptr<ThreeDGrid> grid_;
    std::unique_ptr<ThreeDRenderer> renderer_;
    ThreeDSettings settings_;
    ThreeDInfoTexts info_;
    ThreeDFrame frame_;
    QImage buffer_;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    QTimer* placeTimer_ = nullptr;
    int exportFormat_ = kExportTab;
    bool exportHeader_ = true;
    bool hasDragPoint_ = false;
    QPoint dragPoint_;
    int gridsReceived_ = 0;
    bool closed_ = false;
};

} // namespace kv
