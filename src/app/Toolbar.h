// The self-drawn button strip under the menu bar: ten buttons, each with an icon and two caption
// lines, enabled by ToolbarEnabled, reacting to hover and press, posting a command when clicked.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>

namespace kv {

class ToolbarBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtons = 10;
    static constexpr int kHeight = 43;

    explicit ToolbarBase(QWidget* parent = nullptr);

    // Where clicked buttons send their command (the frame installs a queued call to itself).
    void setPoster(std::function<void(int)> post) { post_ = std::move(post); }

    // Commands sent to the toolbar (1299: reset when no window is open, then repaint).
    void onCommand(int id);

    // Mouse handlers in client coordinates.
    void onMouseMove(int x, int y, bool leftHeld);
    void onLButtonDown(int x, int y);
    void onLButtonUp(int x, int y);

    // State, readable by tests.
    int pressed() const { return pressed_; }
    bool hot(int i) const { return hot_[size_t(i)] != 0; }
    bool captured() const { return captured_; }
    const QImage& backBuffer() const { return buffer_; }

    // Button geometry.
    static int buttonLeft(int i) { return 1 + 78 * i; }
    static int buttonAt(int x, int y, int top, int bottom); // -1 when none
    static int commandOf(int i);
    // What button i does, in the current language (its tooltip).
    static QString toolTipOf(int i);

    void repaintAll();

protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void drawButton(int i, int frame); // frame: 0 none, 1 raised, 2 sunken
    void drawFrame(const QRect& r, bool sunken);
    void setCapture(bool on);
    bool enabled(int i) const;

    QImage buffer_;
    std::array<QImage, kButtons> normal_, highlighted_;
    std::array<int, kButtons> hot_{};
    int pressed_ = -1;
    bool captured_ = false;
    std::function<void(int)> post_;
};

} // namespace kv
