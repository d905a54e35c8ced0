// The seam through which an image-processing plug-in takes part in reading the map: the pixel
// study asks it first whether it takes a readout point, and the image filter asks it for the
// value of a pixel colour. A map window without a plug-in uses NoPixelPlugin(), which claims
// nothing and knows no value, so the built-in readings run unchanged.
//
// The plug-in host installs its own PixelPlugin with PixelStudy::setPlugin (mapview/PixelStudy.h)
// while a plug-in is loaded and removes it (nullptr) when the plug-in is unloaded. The tools
// only ever read through this interface; they never load or call a plug-in themselves.
#pragma once

#include "analysis/Hsl.h"

#include <QString>
#include <optional>

namespace kv {

class PixelPlugin {
public:
    virtual ~PixelPlugin() = default;
    // True when the plug-in takes the readout at window point (x, y) itself; the pixel study
    // then draws nothing for that point.
    virtual bool claims(int /*x*/, int /*y*/) { return false; }
    // The name of the quantity the plug-in measures, shown in the image filter's "Color
    // definition" caption; empty when it measures none.
    virtual QString quantity() const { return {}; }
    // The plug-in's value for a pixel colour, or nothing when the colour has no value (the
    // filter then hides the pixel). Called once per pixel of a filter pass: no allocation.
    virtual std::optional<long long> value(const Rgb& /*colour*/) const { return std::nullopt; }
};

// The plug-in of a window that has none: claims nothing, knows no value.
inline PixelPlugin& NoPixelPlugin() {
    static PixelPlugin none;
    return none;
}

} // namespace kv
