// Pixel study: a mode of the map window in which moving the mouse over a colour-coded map shows,
// in a panel at the top left of the view, the colour of the pixel under the pointer, a 3 x 3
// magnifier, the value the colour coding gives it and either the image filter's pixel counts or
// a hint; on MASK maps a false-colour scale with a marker for the value, and a hint bar at the
// bottom of the view.
//
// The panel and the hint bar are drawn into the window's back buffer, where they stay until the
// view repaints: a later readout under the panel reads the panel, as the user sees it, and the
// picture a copy or print takes is the picture on screen.
//
// What other tools read: readoutText() (quantity "=" value, with " (" unit ")" for interpreted
// values; empty when the last point had no value), readoutValue() (the value as a decimal text,
// empty when none), readoutHue() and readoutLuminosity(). The switch is the tool's own (on() is
// true at the start); it sets the View and toolbar entries for it in refreshMenus.
#pragma once

#include "analysis/PixelPlugin.h"
#include "mapview/MapTool.h"

#include <QString>
#include <array>

namespace kv {

class ImageFilter;
class ShadedRelief;

// The panel's place in the window (client coordinates).
inline constexpr int kPanelLeft = 15, kPanelTop = 15, kPanelRight = 415, kPanelBottom = 65;
// The false-colour scale: first column, and the columns of hues 0-80 then 124-160.
inline constexpr int kScaleLeft = 155, kScaleColumns = 81 + 37;
// The hint bar's height above the client's bottom edge.
inline constexpr int kHintBarHeight = 22;

// The caption of the entries that switch the study: "Get Image Pixel Data" or "... Off".
QString PixelStudyCaption(bool on);

class PixelStudy : public MapTool {
public:
    QString name() const override { return QStringLiteral("pixel study"); }
    bool mouseMove(DrawDiagram& w, int x, int y, bool leftHeld, bool rightHeld) override;
    bool rightButtonUp(DrawDiagram& w, int x, int y) override;
    bool command(DrawDiagram& w, int id) override;
    // A repaint of the whole picture clears the panel and the hint bar.
    void paint(DrawDiagram& w, Canvas& c) override;
    bool marksOnPicture(const DrawDiagram&) const override { return marksDrawn_; }

    // The switch (toolbar Pixel, View and map-menu "Get Image Pixel Data"). Refused with a
    // message on a MASK or IMPO map whose current layer carries no data. Switching off also
    // switches the image filter off. Returns the new state, or -1 when refused.
    int toggle(DrawDiagram& w);
    bool on() const { return on_; }
    // Sets the switch without the checks and the menus of `toggle` (a test or a benchmark that
    // wants the picture without the panel).
    void setOn(bool on) { on_ = on; }
    void refreshMenus(DrawDiagram& w, FrameLink& frame) override;
    void mapMenu(DrawDiagram& w, MenuEntries& menu) override;

    // The readout at window point (x, y): 1 when the plug-in took the point, else 0. Nothing
    // happens while the study is off. A point outside the back buffer shows nothing.
    int readout(DrawDiagram& w, int x, int y);
    // The hint bar of MASK maps (advances its colour phase on each call).
    void drawHintLine(DrawDiagram& w);
    // Line 3 of the panel: the filter's counts when both are non-zero (flag true), else the hint.
    QString pixelCountText(bool* countsShown = nullptr) const;

    const QString& readoutText() const { return text_; }
    const QString& readoutValue() const { return value_; }
    const QString& readoutHue() const { return hue_; }
    const QString& readoutLuminosity() const { return luminosity_; }
    const QString& readoutHueText() const { return hueText_; }
    // The panel's three lines as last drawn (for tests and diagnostics).
    const std::array<QString, 3>& panelLines() const { return lines_; }
    int hintPhase() const { return hintPhase_; }
    // Whether the last readout drew the false-colour scale, and where its marker went (x, or -1).
    bool scaleDrawn() const { return scaleDrawn_; }
    int markerX() const { return markerX_; }

    // Clears what the last readout left (the filter's stop does this with the saved value).
    void clearReadout();

    // The plug-in seam (analysis/PixelPlugin.h). By default the study uses the plug-in host's
    // active plug-in (mapview/PluginUse.h); setPlugin puts another in its place (tests), and
    // nullptr goes back to the host's.
    void setPlugin(PixelPlugin* plugin) { plugin_ = plugin; }
    PixelPlugin& plugin() const;
    // The neighbours the study works with, given when InstallMapTools builds the window's tools:
    // the filter it stops and whose counts it shows, the relief whose colouring decides the
    // scale. Either may be null (no such tool).
    void setNeighbours(ImageFilter* filter, const ShadedRelief* relief) {
        filter_ = filter;
        relief_ = relief;
    }
    // Whether a 3D study window of this map is open (the hint bar's text follows it); set by the
    // 3D study's pairing.
    void setStudyOpen(bool open) { studyOpen_ = open; }

private:
    void dataReadout(DrawDiagram& w, int x, int y, int r, int g, int b);
    void listReadout(DrawDiagram& w, int x, int y, bool countsShown, const QString& count);
    void breakpointReadout(DrawDiagram& w, int x, int y, int r, int g, int b, bool countsShown,
                           const QString& count);
    void drawPanel(DrawDiagram& w, int x, int y);
    // The active plug-in's readout at (x, y); true when it took the point.
    bool pluginReadout(DrawDiagram& w, int x, int y);
    void drawScale(DrawDiagram& w, int x, int y);
    bool scaleWanted(const DrawDiagram& w) const;

    PixelPlugin* plugin_ = nullptr;
    ImageFilter* filter_ = nullptr;
    const ShadedRelief* relief_ = nullptr;
    bool on_ = true;
    bool studyOpen_ = false;
    QString text_, value_, hue_, luminosity_, hueText_;
    int saturation_ = 0;
    std::array<QString, 3> lines_;
    int hintPhase_ = 0;
    bool scaleDrawn_ = false;
    int markerX_ = -1;
    bool marksDrawn_ = false; // the panel or the hint bar is on the back buffer
};

} // namespace kv
