/*
 * Saves and restores user options across sessions through the settings store: relief shading, the
 * hue filter, the 3-D view with its grid size and export format, and the profile step width. Each
 * reader takes a fallback, or the settings passed in, for every field and overwrites only what the
 * store yields. Each Remember writer puts the same keys back through one SettingsWrite. Colours
 * are kept as text, other options as numbers or flags, so a reader and its writer must use
 * identical key strings.
 */
#include "analysis/RememberedOptions.h"

#include "analysis/ProfileLayout.h"
#include "analysis/ThreeDExport.h"
#include "analysis/ThreeDGrid.h"
#include "platform/Settings.h"

#include <QColor>

namespace kv {
namespace {

// Upper bounds of the stored colour parts: hue runs 0–239, while saturation and luminosity run
// 0–240, the ranges the relief pass clamps to.
constexpr int kHueTop = 239, kSaturationTop = 240, kLuminosityTop = 240;

// Colours are kept as "#rrggbb".
Rgb rememberedColour(const char* key, Rgb fallback) {
    // Text that QColor cannot parse leaves the fallback colour.
    const QColor c = QColor::fromString(RememberedText(key));
    return c.isValid() ? Rgb{c.red(), c.green(), c.blue()} : fallback;
}

// QColor::name() yields the "#rrggbb" form that rememberedColour reads back.
QString colourText(Rgb c) {
    return QColor(c.red, c.green, c.blue).name();
}

} // namespace

// Starts from a default-constructed ReliefSettings, so its defaults serve as the fallback for
// every field.
ReliefSettings RememberedRelief() {
    ReliefSettings s;
    s.ReliefColouring =
        RememberedInt("relief/colouring", s.ReliefColouring, ReliefFalseColour, ReliefTrueColour);
    s.Single.hue = RememberedInt("relief/hue", s.Single.hue, 0, kHueTop);
    s.Single.saturation =
        RememberedInt("relief/saturation", s.Single.saturation, 0, kSaturationTop);
    s.Single.luminosity =
        RememberedInt("relief/luminosity", s.Single.luminosity, 0, kLuminosityTop);
    s.SunPosition = RememberedInt("relief/sun", s.SunPosition, kSunNorthWest, kSunWest);
    return s;
}

void RememberRelief(const ReliefSettings& s) {
    SettingsWrite w;
    w.set("relief/colouring", s.ReliefColouring);
    w.set("relief/hue", s.Single.hue);
    w.set("relief/saturation", s.Single.saturation);
    w.set("relief/luminosity", s.Single.luminosity);
    w.set("relief/sun", s.SunPosition);
}

FilterSettings WithRememberedFilter(FilterSettings s) {
    s.FilterByHue = RememberedFlag("filter/byHue", s.FilterByHue);
    const int style =
        RememberedInt("filter/style", s.FilterStyle, kFilterGreyStyle, kFilterHighlightStyle);
    // The read range runs from the grey style to the highlight style, so this check stops any
    // value between them from becoming the style.
    if (style == kFilterGreyStyle || style == kFilterHighlightStyle) s.FilterStyle = style;
    s.OpaqueHighlight = RememberedFlag("filter/opaque", s.OpaqueHighlight);
    s.HighlightColour = rememberedColour("filter/highlight", s.HighlightColour);
    return s;
}

void RememberFilter(const FilterSettings& s) {
    SettingsWrite w;
    w.set("filter/byHue", s.FilterByHue);
    w.set("filter/style", s.FilterStyle);
    w.set("filter/opaque", s.OpaqueHighlight);
    w.set("filter/highlight", colourText(s.HighlightColour));
}

ThreeDSettings WithRememberedThreeDOptions(ThreeDSettings s) {
    const int colouring = RememberedInt("3d/colouring", s.colourMode, kColourFalse, kColourSurface);
    // Same pattern as the filter style: only the two named colour modes replace the current one.
    if (colouring == kColourFalse || colouring == kColourSurface) s.colourMode = colouring;
    s.customColourOn = RememberedFlag("3d/customColourOn", s.customColourOn);
    s.customColour = rememberedColour("3d/customColour", s.customColour);
    s.backgroundColour = rememberedColour("3d/background", s.backgroundColour);
    s.artificialBackground = RememberedFlag("3d/artificialBackground", s.artificialBackground);
    s.markCentre = RememberedFlag("3d/markCentre", s.markCentre);
    s.smoothOn = RememberedFlag("3d/smoothOn", s.smoothOn);
    const int window = RememberedInt("3d/smoothWindow", s.smoothWindow, 3, 11);
    // Only an odd width is taken: a stored 5 becomes the window, while a stored 6 leaves the
    // current window.
    if (window % 2 == 1) s.smoothWindow = window;
    s.colourSmoothSign = RememberedInt("3d/colourSmoothSign", s.colourSmoothSign, 0, 2);
    s.colourSmoothWindow = RememberedInt("3d/colourSmoothWindow", s.colourSmoothWindow, 0, 11);
    // A colour window under 3 turns colour smoothing off entirely, e.g. a stored 2 sets both the
    // sign and the window to 0.
    if (s.colourSmoothWindow < 3) s.colourSmoothSign = 0, s.colourSmoothWindow = 0;
    s.lightness = RememberedInt("3d/lightness", s.lightness, -80, 80);
    // lightnessChanged is never stored; it is derived here and is true for any non-zero lightness.
    s.lightnessChanged = s.lightness != 0;
    s.zScaleAuto = RememberedFlag("3d/zScaleAuto", s.zScaleAuto);
    s.adjustWithZoom = RememberedFlag("3d/adjustWithZoom", s.adjustWithZoom);
    return s;
}

void RememberThreeDOptions(const ThreeDSettings& s) {
    SettingsWrite w;
    w.set("3d/colouring", s.colourMode);
    w.set("3d/customColourOn", s.customColourOn);
    w.set("3d/customColour", colourText(s.customColour));
    w.set("3d/background", colourText(s.backgroundColour));
    w.set("3d/artificialBackground", s.artificialBackground);
    w.set("3d/markCentre", s.markCentre);
    w.set("3d/smoothOn", s.smoothOn);
    w.set("3d/smoothWindow", s.smoothWindow);
    w.set("3d/colourSmoothSign", s.colourSmoothSign);
    w.set("3d/colourSmoothWindow", s.colourSmoothWindow);
    w.set("3d/lightness", s.lightness);
    w.set("3d/zScaleAuto", s.zScaleAuto);
    w.set("3d/adjustWithZoom", s.adjustWithZoom);
}

int RememberedThreeDGridSize(int fallback) {
    return RememberedInt("3d/gridSize", fallback, kThreeDMinSize, kThreeDCapacity);
}

void RememberThreeDGridSize(int n) {
    SettingsWrite().set("3d/gridSize", n);
}

int RememberedThreeDExportFormat(int fallback) {
    return RememberedInt("3d/exportFormat", fallback, kExportFixed, kExportTab);
}

bool RememberedThreeDExportHeader(bool fallback) {
    return RememberedFlag("3d/exportHeader", fallback);
}

void RememberThreeDExport(int format, bool header) {
    SettingsWrite w;
    w.set("3d/exportFormat", format);
    w.set("3d/exportHeader", header);
}

// kProfileDefaultStep is the fallback, as the other readers pass theirs.
int RememberedProfileStep() {
    return RememberedInt("profile/step", kProfileDefaultStep, kProfileMinStep, kProfileMaxStep);
}

void RememberProfileStep(int width) {
    SettingsWrite().set("profile/step", width);
}

} // namespace kv
