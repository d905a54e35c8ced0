// The line profile window `DrawLineElevationCove`: the values of a colour-coded map along a line
// measured on it, as a curve against the sample number, paired with that map window (see
// platform/StudyPairing.h). The map's line tool hands it samples through ProfileSink; the window
// owns what the user adds (markers, notes, a custom Y range, the step width, the frozen switch)
// and draws the record with ProfileChart.h.
#pragma once

#include "analysis/ProfileChart.h"
#include "analysis/ProfileFeed.h"
#include "platform/StudyPairing.h"

#include <QImage>
#include <QString>

class QMenu;
class QScrollBar;

namespace kv {

// Dialog templates of the window, as the dialog runner knows them.
inline constexpr int kSetNoteTemplate = 229, kYRangeTemplate = 230;

// "Set Note": the note's text (at most 48 characters) and how the dialog ended.
struct SetNoteModel {
    enum Outcome { Cancel = 0, Ok = 1, Delete = 2 };
    QString text;
    int outcome = Cancel;
};

// "Set Y range": the two fields as typed (at most 6 characters each).
struct YRangeModel {
    QString upper, lower;
    // Both whole numbers and upper > lower; otherwise false and the range stays.
    bool read(int& upper, int& lower) const;
};

// Scroll bar actions the window takes.
enum class ProfileScroll { LineBack, LineForward, PageBack, PageForward, Thumb };

class DrawLineElevationCove : public StudyWindow, public ProfileSink {
    Q_OBJECT
public:
    explicit DrawLineElevationCove(const StudyRequest& request, bool startTimer = true,
                                   QWidget* parent = nullptr);
    ~DrawLineElevationCove() override;

    QString windowClass() const override { return QStringLiteral("DrawLineElevationCove"); }
    void onCommand(int id, long long param = 0) override;
    void onActivated() override;

    // ProfileSink: linked (the map is still there) and not frozen.
    bool acceptsSamples() const override;
    void deliverSamples(ProfileFeed feed) override;
    // The line tool reads this before it writes.
    bool ProfileFrozen() const { return rec_.frozen; }

    // New samples (command ProfileSamples): layout, title, scroll to the current sample, draw.
    void refresh();
    // Client size changed: new back buffer, layout, draw.
    void onSize(int width, int height);

    // Input, client coordinates.
    void onMouseMove(int x, int y);
    void onLButtonDown(int x, int y);
    void onLButtonUp(int x, int y);
    void onRButtonUp(int x, int y);
    void onHScroll(ProfileScroll a, int position = 0);
    void onVScroll(ProfileScroll a, int position = 0);
    void onWheel(int delta);
    // F1 and F2 change the step width: true when the key was one of them.
    bool onKey(int key);
    // The pointer left the window: the crosshair goes.
    void onMouseLeave();

    // Pop-up menu commands.
    void setMarker();
    void clearMarkers();
    void setCustomRange();
    void setAutomaticRange();
    // Set Note for a note slot (Sample: index is the note's sample).
    void editNote(ProfileNoteKind kind, int sample);

    // Copy (the chart to the clipboard) and Print (the chart on one page).
    void copyChart();
    int printChart();

    ProfileRecord& record() { return rec_; }
    const ProfileRecord& record() const { return rec_; }
    const ProfileLayout& layout() const { return layout_; }
    const QImage& backBuffer() const { return buffer_; }
    QMenu* axisMenu() const { return axisMenu_; }
    QMenu* curveMenu() const { return curveMenu_; }
    QScrollBar* horizontalBar() const { return hbar_; }
    QScrollBar* verticalBar() const { return vbar_; }
    // Where the crosshair was last drawn (-1 when none is on the chart).
    QPoint crosshair() const { return {crossX_, crossY_}; }

protected:
    // F1 and F2 are the window's own zoom keys: they win over the frame's shortcuts (F1 is
    // the frame's Help) while the window has the focus.
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void relayout();
    void redraw();
    void setStepWidth(int w);
    void drawCrosshair(int x, int y);
    void drawDragBox(const QRect& box);
    // The note whose box holds the point: kind and index (-1 none).
    std::pair<ProfileNoteKind, int> noteAt(int x, int y) const;
    void finishDrag(int x, int y);

    ProfileRecord rec_;
    ProfileLayout layout_;
    QImage buffer_;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    QMenu* axisMenu_ = nullptr;
    QMenu* curveMenu_ = nullptr;
    int crossX_ = -1, crossY_ = -1;
    QRect dragBox_;     // the XOR box while a note is dragged (empty: none drawn)
    QPoint dragOffset_; // pointer to box corner
    bool syncingBars_ = false;
};

} // namespace kv
