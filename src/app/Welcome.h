// The welcome window shown at start: the system's name in extruded letters, a subtitle, a short
// title, and a narrow panel (a plain `Diagram` window) in which Root.bmp slides back and forth.
#pragma once

#include "platform/Canvas.h"
#include "platform/ChildWindow.h"

#include <QImage>
#include <QRect>

namespace kv {

// The plain window class: paints nothing itself on its light grey background. The welcome
// window's picture panel is one.
class Diagram : public QWidget {
    Q_OBJECT
public:
    explicit Diagram(QWidget* parent);
    void setPicture(const QImage* picture, int offset);
    const QImage& backBuffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void render();
    QImage buffer_;
    const QImage* picture_ = nullptr;
    int offset_ = 0;
};

// Slide of the welcome picture across the 90-pixel wide view of its panel.
struct SlideState {
    int offset = 0;     // horizontal position of the picture in the panel
    int direction = -1; // -1 moving left, +1 moving right
    // One step of the slide for a picture `width` pixels wide. A picture no wider than the view
    // has nothing to reveal and stays where it is.
    void advance(int width);
};

// The welcome window's own size and the font of its large system name.
inline constexpr int kWelcomeWidth = 600, kWelcomeHeight = 300;
FontSpec SystemNameFont();

// Whether a system name, drawn extruded in its font and centred right of the picture panel,
// stays clear of the panel's frame and inside the welcome window's 600 x 300 client area.
bool SystemNameFits(const QString& name);

struct WelcomeLayout {
    QRect panel;
    QPoint shortTitle, systemName, subtitle;
};

class BackgroundWindow : public ChildWindow {
    Q_OBJECT
public:
    // `folder` holds KVLib/Root.bmp.
    BackgroundWindow(const QString& folder, QWidget* parent = nullptr);
    ~BackgroundWindow() override;
    QString windowClass() const override { return QStringLiteral("BackgroundWindow"); }

    void onTimer(int id) override;

    // Recomputes the layout for a client area of the given size.
    void layoutFor(const QSize& client);

    const WelcomeLayout& layout() const { return layout_; }
    const SlideState& slide() const { return slide_; }
    bool hasPicture() const { return !picture_.isNull(); }
    const QImage& picture() const { return picture_; }
    Diagram* panel() const { return panel_; }
    const QImage& backBuffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void render();
    QImage buffer_;
    QImage picture_;
    Diagram* panel_ = nullptr;
    WelcomeLayout layout_;
    SlideState slide_;
    class QTimer* slideTimer_ = nullptr;
};

} // namespace kv
