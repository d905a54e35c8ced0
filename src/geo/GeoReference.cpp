/*
 * Keeps the geo-reference fields as text and as decimal values. Every set() recomputes kind,
 * hasLayer and variant from the whole table, so the derived flags always match the texts.
 * LoadGeoReference fills all 4 × 17 fields from the header row through set(). The free functions
 * turn fields into arc-seconds or query the derived flags.
 */
#include "geo/GeoReference.h"

#include "platform/AppGlobals.h"

namespace kv {

void GeoReference::set(int b, int j, const QString& s) {
    // Text is cut to 7 characters before its value is read, so the value matches the stored text.
    text[size_t(b)][size_t(j)] = s.left(kGeoFieldChars);
    value[size_t(b)][size_t(j)] = DecimalValue(text[size_t(b)][size_t(j)]);
    const QString& k = text[0][0];
    // kind is set only when B0.F0 is exactly "W", "C" or "N"; "w" or "W " gives 0.
    kind = (k == QLatin1String("W") || k == QLatin1String("C") || k == QLatin1String("N"))
               ? char(k[0].unicode())
               : 0;
    hasLayer = !text[1][0].isEmpty();
    // 'N' wins when both pairs are filled; e.g. B0.F6, B1.F6, B2.F6 and B3.F6 all non-empty give
    // 'N'.
    if (!text[0][6].isEmpty() && !text[1][6].isEmpty())
        variant = 'N';
    else if (!text[2][6].isEmpty() && !text[3][6].isEmpty())
        variant = 'S';
    else
        variant = ' ';
}

void LoadGeoReference(const GeogMapRow& row, GeoReference& ref) {
    if (!row.found) return; // fields stay as they were
    // Field (b, j) comes from column 3 + 17b + j: block 0 takes columns 3–19 and block 3 takes
    // columns 54–70.
    for (int b = 0; b < kGeoBlocks; ++b)
        for (int j = 0; j < kGeoBlockFields; ++j)
            ref.set(b, j, GeogMapColumnText(row, 3 + b * kGeoBlockFields + j));
}

long long ReferenceSeconds(const GeoReference& ref, int block) {
    if (block < 0 || block >= kGeoBlocks) return 0;
    // Example: F14 = 35, F15 = 30, F16 = 15 gives 35·3600 + 30·60 + 15 = 127815. Each part keeps
    // its own sign, and a block outside 0–3 gives 0.
    return ref.v(block, 14) * 3600 + ref.v(block, 15) * 60 + ref.v(block, 16);
}

long long TargetSeconds(const TargetPosition& target, int which) {
    // which 0 reads texts 0–2 (longitude); any other value reads texts 3–5 (latitude).
    const int at = which == 0 ? 0 : 3;
    return DecimalValue(target.text[size_t(at)]) * 3600 +
           DecimalValue(target.text[size_t(at + 1)]) * 60 +
           DecimalValue(target.text[size_t(at + 2)]);
}

bool HasLayerReference(const GeoReference& ref, int currentLayer) {
    // Needs both a non-empty B1.F0 and its value equal to the current layer.
    return ref.hasLayer && ref.v(1, 0) == currentLayer;
}

char GeoVariant(const GeoReference& ref) {
    return ref.variant;
}

} // namespace kv
