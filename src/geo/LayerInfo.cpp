/*
 * Parses a map's layer information text: from the first "MapLayerN" it takes up to twelve "<...>"
 * groups in order and stores each in the LayerInfo field for its position. Text without the marker
 * gives a default LayerInfo with present false.
 */
#include "geo/LayerInfo.h"

#include "platform/AppGlobals.h"

namespace kv {

LayerInfo ParseLayerInfo(const QString& text) {
    LayerInfo info;
    const qsizetype start = text.indexOf(QLatin1String("MapLayerN"));
    if (start < 0) return info;
    info.present = true;
    qsizetype at = start;
    // Each search starts after the previous '>', so a missing '<' or '>' ends parsing and leaves
    // the remaining fields at their defaults.
    for (int group = 1; group <= 12; ++group) {
        const qsizetype open = text.indexOf(u'<', at);
        if (open < 0) break;
        const qsizetype close = text.indexOf(u'>', open + 1);
        if (close < 0) break;
        const QString g = text.mid(open + 1, close - open - 1).left(99);
        at = close + 1;
        if (group <= 5)
            info.scaleRatio[size_t(group - 1)] = int(DecimalValue(g));
        else if (group == 6)
            info.groundLength = g.left(9);
        else if (group == 7)
            info.lengthUnit = g.left(19);
        else if (group == 8)
            info.elevationFlag = g.left(3);
        else if (group == 9)
            info.capacityFactor = g.left(4);
        else if (group == 10)
            info.volumeUnit = g.left(19);
        else if (group == 11)
            info.trueColour = g;
        else
            info.legendOff = g;
    }
    return info;
}

} // namespace kv
