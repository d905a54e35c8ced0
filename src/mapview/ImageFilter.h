// Image filter: hides (greys) or highlights the pixels of the map view that fail (or meet) a
// condition on their value, after every repaint while it is on, and counts the pixels shown and
// hidden for the pixel study's panel. The threshold is the pixel last read by the pixel study:
// its hue, or its interpreted value.
//
// Commands: MapFilterOn opens the "Image filter" dialog (template kFilterTemplate) after its
// checks; MapFilterOff stops the filter. Cancel in the dialog stops the filter too; neither ends
// the pixel study (switching the pixel study off stops the filter).
//
// For the 3D study: filterState() is the running condition (FilterCondition of
// analysis/PixelPass.h: 0 off, 1 below, 2 above, 3 equal, 4 not equal, 5 between) and
// settings() its threshold, bounds and style. With "Keep filter turned on" cleared the state
// returns to 0 right after the one filtered repaint.
#pragma once

#include "analysis/PixelPass.h"
#include "mapview/MapTool.h"
#include "mapview/ScrollBuffer.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QRect>
#include <QString>

namespace kv {

inline constexpr int kFilterTemplate = 173;
// The "between" fields: one limit for what the edit accepts and what is stored.
inline constexpr int kFilterBoundChars = 6;
inline constexpr int kLuminosityChars = 3;

class DataTileStore;
class PixelStudy;
class TileStore;
struct Viewport;

// The part of a client area `client` big that the map covers in view `v`: the smallest
// rectangle holding every grid cell of the current layer with a cached picture or data tile,
// clipped to the tile area (right of and below the rulers). Empty when no such tile is shown.
// The filter looks at and counts the pixels inside it only, not the canvas beside the map.
QRect ShownMapArea(const Viewport& v, const TileStore& tiles, const DataTileStore& dataTiles,
                   QSize client);

// The dialog's fields and rules, without widgets (the scripted dialogs edit it directly).
struct FilterDialogModel {
    // What the dialog shows of the picked pixel.
    QString PickedHue;        // ReadoutHue ("" when no pixel was read)
    QString PickedHueText;    // "Color HUE=" + hue
    QString PickedValue;      // ReadoutValue ("" when the pixel had no value)
    QString PickedValueText;  // ReadoutText, or "Interpreted = N/A"
    QString PickedLuminosity; // ReadoutLuminosity: the band's preset
    QString DefinitionCaption;
    bool LayerHasData = false;
    bool PluginLoaded = false;

    // The controls.
    bool AnalyseByHue = true;
    int Condition = FilterBelow;
    QString Lower, Upper; // "Between" only; both editable then
    bool LuminosityBand = false;
    QString LuminosityLow, LuminosityHigh;
    int Style = kFilterGreyStyle;
    bool Opaque = false;
    Rgb Highlight{255, 0, 0};
    bool KeepOn = false;

    // The results of OK.
    FilterSettings Result;
    QString Sample; // FilterSample: empty when the picked pixel gave nothing to filter by
    bool ResultKeepOn = false;

    // Fills the model as the dialog opens from the stored settings and the picked pixel.
    void open(const FilterSettings& stored, bool keepOn, const QString& hue, const QString& value,
              const QString& valueText, const QString& quantity, const QString& unit,
              bool layerHasData, bool plugin, const QString& pluginQuantity);
    // "Color HUE" (true) or "Color definition" (false); the definition is refused (false
    // returned, back to hue) when the layer carries no data or the pixel had no value.
    bool selectAnalysis(bool byHue);
    // A condition radio button; "Between" presets both fields with the sample.
    void selectCondition(int condition);
    void selectLuminosityBand(bool on);
    // "Highlight color": the colour chooser; on OK stores the colour and selects highlighting.
    bool chooseHighlight();
    // OK: 1 taken (Result, Sample filled), 0 refused with "Data range error" (the dialog stays
    // open): a bound or band edge that is not a whole number, or a hue bound outside 0-239.
    int ok();
};

class FilterDialog : public QDialog {
    Q_OBJECT
public:
    FilterDialog(FilterDialogModel& model, QWidget* parent);
    void accept() override;

private:
    FilterDialogModel& m_;
};

class ImageFilter : public MapTool {
public:
    QString name() const override { return QStringLiteral("image filter"); }
    bool command(DrawDiagram& w, int id) override;
    // Offered while the pixel study is on, on a layer with pixel data.
    void mapMenu(DrawDiagram& w, MenuEntries& menu) override;
    void paint(DrawDiagram& w, Canvas& c) override;
    // Each pixel's outcome depends on that pixel alone: after a scroll the filter runs only over
    // what is painted anew, its outcomes kept beside the picture and moved with it, so the counts
    // stay those of the whole view. Until a whole pass has made them, the window repaints whole.
    bool marksOnPicture(const DrawDiagram& w) const override;
    void pictureShifted(DrawDiagram& w, int reason) override;

    // "Image Filter": the checks, the dialog, one filtered repaint. 1 on, 0 cancelled or
    // refused.
    int start(DrawDiagram& w);
    // "Image Filter Off": state and counts to 0, the saved sample cleared, the view repainted.
    void stop(DrawDiagram& w);
    // The filter pass over a picture of the view: the back buffer at the end of every repaint,
    // or the picture drawn anew for the printer.
    void apply(DrawDiagram& w, QImage& picture);

    int filterState() const { return s_.FilterState; }
    const FilterSettings& settings() const { return s_; }
    const QString& filterSample() const { return sample_; }
    bool keepOn() const { return keepOn_; }
    const FilterCounts& counts() const { return counts_; }

    // The pixel study whose last readout is the threshold and whose plug-in gives the values,
    // given when InstallMapTools builds the window's tools; without one the filter is refused.
    void setPixelStudy(PixelStudy* study) { study_ = study; }

private:
    PixelStudy* study_ = nullptr;
    FilterSettings s_;
    QString sample_;
    bool keepOn_ = false;
    FilterCounts counts_;
    QImage outcomes_; // each back-buffer pixel's outcome (Format_Grayscale8), or null
    ScrollBuffer outcomePlane_{QImage::Format_Grayscale8}; // moved as the back buffer is
    QRect shownAfterShift_; // ShownMapArea of the view a scroll moved to
};

} // namespace kv
