// Shaded relief of MASK maps: the view's pixels over cached data tiles repainted from their
// data values, lit by a sun from one of eight directions, in false colour (the false-colour
// scale), one chosen colour, or true colour (the colours of the layer above, smoothed).
//
// Command MapRelief toggles it; switching on asks with the "Image Shaded Relief " dialog
// (template kReliefTemplate). While it shows, every repaint of the view (scrolling, zooming,
// display toggles) draws the relief again over the new picture, so showing() always describes
// what is on screen; after a one-line scroll only over what is painted anew (the rest moved
// with the map). The next MapRelief switches it off.
//
// True colour is offered only when the map's layer text allows it, the current layer has a
// layer above it and its scale ratio to that layer is at least 1. Its source is decoded from the
// upper layer's tiles into private images sized from the view; the window's tile cache is never
// touched. When the source cannot be read the relief is not switched on and the view keeps its
// normal picture.
#pragma once

#include "analysis/PixelPass.h"
#include "mapview/MapTool.h"

#include <QDialog>
#include <QImage>
#include <functional>

class QLabel;

namespace kv {

inline constexpr int kReliefTemplate = 223;
inline constexpr int kReliefStripDelayMs = 100;

struct ReliefDialogModel {
    int Colouring = ReliefFalseColour;
    Hsl Single{0, 0, 120};
    int Sun = kSunNorthWest;
    bool TrueColourAllowed = false;

    void open(const ReliefSettings& stored, bool trueColourAllowed);
    // A colouring radio button; true colour is refused (false) when it is not allowed.
    bool selectColouring(int colouring);
    // "Select color": the chooser at the single colour; OK takes its HSL and selects single colour.
    bool chooseColour();
    // The colour strip, `width` columns of 1 pixel: hues 0-160 in false colour (min(i, 160)),
    // the single colour in single colour; a null image in true colour (the strip is hidden).
    QImage strip(int width, int height) const;
    ReliefSettings result() const;
};

class ReliefDialog : public QDialog {
    Q_OBJECT
public:
    ReliefDialog(ReliefDialogModel& model, QWidget* parent);
    // Draws the strip now (the dialog does this 100 ms after opening and on every change).
    void drawStrip();
    const QImage& stripShown() const { return strip_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ReliefDialogModel& m_;
    QLabel* stripLabel_ = nullptr;
    QImage strip_;
};

// Builds the true-colour source of a view: the upper layer's colours under every client pixel,
// corrected and smoothed. 0, or -1 when the upper tiles cannot be read (the message shown).
class DrawDiagram;
int BuildDyeColours(DrawDiagram& w, DyeColours& out);

class ShadedRelief : public MapTool {
public:
    QString name() const override { return QStringLiteral("shaded relief"); }
    bool command(DrawDiagram& w, int id) override;
    // Offered on a MASK map's data layer only: the relief is drawn from its data tiles.
    void mapMenu(DrawDiagram& w, MenuEntries& menu) override;
    void paint(DrawDiagram& w, Canvas& c) override;
    // False and single colour are worked out per pixel from the data tiles, so a scroll paints
    // them only where the picture is painted anew; the true-colour source is smoothed over the
    // whole view, so it is painted whole.
    bool marksOnPicture(const DrawDiagram&) const override {
        return showing_ && s_.ReliefColouring == ReliefTrueColour;
    }

    // The whole command: off when showing; else the dialog and, on OK, the relief.
    // Returns 1 when the relief shows afterwards, else 0.
    int toggle(DrawDiagram& w);
    bool trueColourAllowed(const DrawDiagram& w) const;

    bool showing() const { return showing_; } // ReliefShowing
    const ReliefSettings& settings() const { return s_; }
    // Pixels painted by the last pass (after a scroll, of the last part painted anew).
    long long lastPainted() const { return painted_; }

private:
    bool showing_ = false;
    ReliefSettings s_;
    DyeColours dye_;
    long long painted_ = 0;
};

} // namespace kv
