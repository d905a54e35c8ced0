// The layer information text of a map (column 2 of its GeogMapH row): when it contains
// "MapLayerN", a run of "<...>" groups with per-layer scale ratios, ground length per pixel
// and its unit, elevation flag, capacity factor, volume unit, true-colour and legend switches.
#pragma once

#include <QString>
#include <array>

namespace kv {

struct LayerInfo {
    bool present = false;            // "MapLayerN" was found
    std::array<int, 5> scaleRatio{}; // groups 1-5: layers 0-4
    QString groundLength;            // group 6, at most 9 characters; "" or "NULL" = none
    QString lengthUnit;              // group 7, at most 19
    QString elevationFlag;           // group 8, at most 3; 'N'/'n' first = no elevation
    QString capacityFactor;          // group 9, at most 4
    QString volumeUnit;              // group 10, at most 19
    QString trueColour;              // group 11: 'Y' first = shaded relief may use true colour
    QString legendOff;               // group 12: 'Y' first = no false-colour legend

    bool hasGroundScale() const {
        return !groundLength.isEmpty() && groundLength != QLatin1String("NULL");
    }
    bool hasElevation() const {
        return !(elevationFlag.startsWith(u'N') || elevationFlag.startsWith(u'n'));
    }
};

LayerInfo ParseLayerInfo(const QString& text);

} // namespace kv
