/*
 * Connects the map tools to the plug-in host. It wraps the host as a PixelPlugin for the image
 * filter and works out the value a plug-in gets with each pixel. It runs the host's pixel study
 * over the window's back buffer, and copies a 3D grid into flat integer arrays for the host and
 * back. Each entry asks PluginHost::current() whether a plug-in is active before anything else.
 */
#include "mapview/PluginUse.h"

#include "analysis/ColorCoding.h"
#include "analysis/ThreeDGrid.h"
#include "analysis/Values.h"
#include "mapview/MapWindow.h"
#include "platform/TileGeometry.h"
#include "plugins/PluginHost.h"

#include <vector>

namespace kv {
namespace {

// Forwards every call to PluginHost::current(), so it follows whichever host is current at the
// time of the call.
class HostPixelPlugin : public PixelPlugin {
public:
    QString quantity() const override { return PluginHost::current().quantityName(); }
    std::optional<long long> value(const Rgb& c) const override {
        long long v = 0;
        // A pixel has a value only when the host returns 1; any other return means no value.
        if (PluginHost::current().pixelValue(c.red, c.green, c.blue, v) == 1) return v;
        return std::nullopt;
    }
};

} // namespace

PixelPlugin& ActivePixelPlugin() {
    // One static adapter serves all callers, and it is handed out only while the host reports an
    // active plug-in.
    static HostPixelPlugin host;
    return PluginHost::current().active() ? static_cast<PixelPlugin&>(host) : NoPixelPlugin();
}

int PluginPixelValue(const DrawDiagram& w, int x, int y, int red, int green, int blue) {
    const ColorCodingSet& coding = w.data().Coding;
    const ValueView view = w.valueView();
    // MASK samples and IMPO list values come before any colour test; a non-zero status from the
    // lookup gives 0.
    if (coding.mask) {
        const SampleResult s = SampleAt(view, x, y);
        return s.status == 0 ? int(s.value) : 0;
    }
    if (coding.import) {
        const ImportResult r = ImportValueAt(view, x, y);
        return r.status == 0 ? int(r.value) : 0;
    }
    const Hsl hsl = RgbToHsl(red, green, blue);
    // Greyish pixels (saturation under 50) and very light ones (luminosity over 200) get 0 before
    // the hue is used at all.
    if (hsl.saturation < 50 || hsl.luminosity > 200) return 0;
    if (BreakpointHolds(coding, hsl.hue)) {
        const long long v = BreakpointPercent(coding, hsl.hue);
        // The kEqualHues marker becomes 0, so the plug-in never receives it as a percentage.
        return v == kEqualHues ? 0 : int(v);
    }
    return hsl.hue;
}

int PluginPixelStudy(const DrawDiagram& w, int x, int y, PluginReadoutLines& out) {
    PluginHost& host = PluginHost::current();
    if (!host.active()) return 0;
    const QImage& img = w.backBuffer();
    const PluginPixelSampler sample = [&](int px, int py, PluginSample& s) {
        // Points in the ruler strip or beyond the back buffer are refused with false, so the host
        // is never given colours from outside the picture.
        if (px < kRuler || py < kRuler || px >= img.width() || py >= img.height()) return false;
        const QRgb c = img.pixel(px, py);
        s = {qRed(c), qGreen(c), qBlue(c),
             PluginPixelValue(w, px, py, qRed(c), qGreen(c), qBlue(c))};
        return true;
    };
    PluginPixelReadout readout;
    const int r = host.pixelStudy(x, y, sample, readout);
    // `out` is written only on success and keeps its old contents on 0 or -1.
    if (r == 1) out = {readout.label, readout.result};
    return r;
}

int ProcessGridWithPlugin(ThreeDGrid& grid, QString& error) {
    PluginHost& host = PluginHost::current();
    if (!host.active()) return 0;
    // The arrays cover kThreeDCapacity times grid.size cells, and both numbers go to the host in
    // the view; cells the loops skip stay 0.
    const size_t cells = size_t(kThreeDCapacity) * size_t(grid.size);
    std::vector<int32_t> red(cells), green(cells), blue(cells), value(cells);
    for (int i = 0; i < grid.size; ++i)
        for (int j = 0; j < grid.size; ++j) {
            const size_t k = size_t(ThreeDGrid::index(i, j));
            const Rgb& c = grid.colour[k];
            red[k] = c.red, green[k] = c.green, blue[k] = c.blue;
            value[k] = int32_t(grid.value[k]);
        }
    PluginGridView view{grid.size,    kThreeDCapacity, red.data(),
                        green.data(), blue.data(),     value.data()};
    QString title;
    // The host has shown its own message and switched the plug-in off on a failure.
    if (host.process3D(view, title) != 1) return host.active() ? 0 : -1;
    for (int i = 0; i < grid.size; ++i)
        for (int j = 0; j < grid.size; ++j) {
            const size_t k = size_t(ThreeDGrid::index(i, j));
            grid.colour[k] = Rgb{int(red[k]), int(green[k]), int(blue[k])};
            grid.value[k] = value[k];
        }
    // The plug-in may have changed values, so the range is worked out again from the new grid.
    grid.computeRange();
    // The title is cut to its first 49 characters.
    grid.dataTitle = title.left(49);
    error.clear();
    return 0;
}

} // namespace kv
