/*
 * Reads a map's colour coding set from its header row and answers per-pixel questions from it.
 * LoadColorCodingSet must run first: it fills 34 fields and their decimal readings from columns
 * 71-104, unpacks the imported colour list from columns 105-109 and derives four flags once. The
 * other functions that take a set only read it, interpolating hue breakpoints, producing texts and
 * reporting which layers carry data.
 */
#include "analysis/ColorCoding.h"

#include "platform/AppGlobals.h"

#include <cmath>
#include <limits>

namespace kv {

// With width 3, "123456" fills out[0] and out[1] from "123" and "456"; a short last chunk is read
// as it stands, and slots past the text or the capacity keep their values.
void UnpackChunks(const QString& text, int width, int32_t* out, int capacity) {
    const int n = int(text.size());
    for (int k = 0; k < capacity && k * width < n; ++k) {
        long long v = DecimalValue(text.mid(k * width, width));
        out[k] = int32_t(v);
    }
}

int LoadColorCodingSet(const GeogMapRow& row, bool photographView, ColorCodingSet& set,
                       ImportColorList& list) {
    // Because both outputs are reset first, an early return or a row that is not found leaves
    // empty fields, all flags false and built at 0.
    set = ColorCodingSet{};
    list = ImportColorList{};
    if (photographView || row.fetchFailed) return -1;

    const int columns = int(row.columns.size());
    if (row.found && columns > 71) {
        for (int k = 0; k < kCodingFieldCount; ++k) {
            set.fields[size_t(k)] = GeogMapColumnText(row, 71 + k).left(kCodingFieldChars);
            set.numbers[size_t(k)] = DecimalValue(set.fields[size_t(k)]);
        }
    }
    if (row.found && columns >= 105) {
        UnpackChunks(GeogMapColumnText(row, 105), 3, list.entryHue.data(), kImportEntryCapacity);
        UnpackChunks(GeogMapColumnText(row, 106), 3, list.entryLuminosity.data(),
                     kImportEntryCapacity);
        UnpackChunks(GeogMapColumnText(row, 107), 3, list.groupHue.data(), kImportGroupCapacity);
        UnpackChunks(GeogMapColumnText(row, 108), 3, list.groupCount.data(), kImportGroupCapacity);
        UnpackChunks(GeogMapColumnText(row, 109), 4, list.groupFirst.data(), kImportGroupCapacity);
    }
    // The flags are derived once here so that per-pixel code compares no texts.
    set.mask = set.fields[CodingType] == QLatin1String("MASK");
    set.import = set.fields[CodingType] == QLatin1String("IMPO");
    set.noWaterDem = set.fields[DemMarker] == QLatin1String("NO_WATER_DEM");
    set.lowByteFirst = set.numbers[kByteOrderField] == 1;
    if (set.import) {
        list.built = 1;
        for (int k = 0; k < kCodingParamCount; ++k)
            set.CodingParams[size_t(k)] = set.numbers[size_t(4 + k)];
    }
    return 0;
}

bool IsMaskMap(const ColorCodingSet& set) {
    return set.mask;
}
bool IsImportMap(const ColorCodingSet& set) {
    return set.import;
}

bool LayerCarriesData(const ColorCodingSet& set, int layer) {
    const QString& layers = set.fields[DataLayers];
    if (set.fields[DataName].isEmpty() || layers.isEmpty() || layer < 0) return false;
    // A single digit names the one data layer; otherwise one character per layer.
    if (layers.size() == 1 && layers[0].isDigit()) return layers[0].digitValue() == layer;
    return layer < layers.size() && layers[layer] == u'Y';
}

QString PixelDataFlags(const ColorCodingSet& set) {
    QString flags;
    for (int layer = 0; layer < 5; ++layer)
        flags += LayerCarriesData(set, layer) ? u'Y' : u'N';
    return flags;
}

namespace {

// Breakpoint i: hue in field 4 + 2i, value in field 5 + 2i; at most 15 fit.
int BreakpointCount(const ColorCodingSet& set) {
    // The count is clamped to 15 because breakpoint 14's value field, 5 + 2 * 14, is field 33, the
    // last one.
    long long n = set.numbers[CodingType];
    if (n > 15) n = 15;
    return n < 0 ? 0 : int(n);
}

int SegmentOf(const ColorCodingSet& set, int hue) {
    const int n = BreakpointCount(set);
    for (int i = 0; i + 1 < n; ++i) {
        const long long hi = set.numbers[size_t(4 + 2 * i)];
        const long long hn = set.numbers[size_t(6 + 2 * i)];
        // A hue strictly between the two counts only when hn < hi, either endpoint always counts,
        // and the first match wins, so a hue shared by two segments picks the earlier one.
        if (hue == hi || hue == hn || (hn < hue && hue < hi)) return i;
    }
    return -1;
}

} // namespace

bool BreakpointHolds(const ColorCodingSet& set, int hue) {
    return SegmentOf(set, hue) >= 0;
}

long long BreakpointPercent(const ColorCodingSet& set, int hue) {
    const int i = SegmentOf(set, hue);
    if (i < 0) return 0;
    const long long hi = set.numbers[size_t(4 + 2 * i)], vi = set.numbers[size_t(5 + 2 * i)];
    const long long hn = set.numbers[size_t(6 + 2 * i)], vn = set.numbers[size_t(7 + 2 * i)];
    if (hi == hn) return kEqualHues;
    // Hues 160 and 80 with values 1000 and 0 give, for hue 120, 40 * -1000 / 80 + 1000 = 500.
    const long long v = (hi - hue) * (vn - vi) / (hi - hn) + vi;
    const int n = BreakpointCount(set);
    const long long first = set.numbers[5], last = set.numbers[size_t(5 + 2 * (n - 1))];
    if (v < last) return 0;
    if (first == last) return 0; // a table whose ends share one value has no scale
    // With a first value of 1000 and a last of 0, the value 500 gives 500 * 100 / 1000 = 50,
    // truncated by integer division.
    return (v - last) * 100 / (first - last);
}

namespace {

// Truncation toward zero of a real result that may be infinite or undefined after a zero
// divisor, limited to [lo, hi]; an undefined result gives `nan`.
int TruncLimited(double x, int lo, int hi, int nan) {
    if (std::isnan(x)) return nan;
    if (x <= lo) return lo;
    if (x >= hi) return hi;
    return int(x);
}

} // namespace

int FalseColorHue(long long maximum, long long threshold, long long value) {
    const double m = double(maximum), t = double(threshold), v = double(value);
    if (threshold >= 0) {
        // Maximum 1000, threshold 100 and value 1200 give x = 80 - 1100 * 80 / 900, about -17.8,
        // so the hue is 0; a NaN from a zero divisor fails the test and falls through.
        const double x = 80.0 - (v - t) * 80.0 / (m - t);
        if (x <= -1.0) return 0; // truncates below 0
    }
    if (value <= 0) {
        if (threshold == 0) return value < 0 ? 160 : 124; // nothing is deeper than 0
        // Threshold -100 and value -50 give 124 + 50 * 36 / 100 = 142; a positive threshold makes
        // the quotient non-positive, so such values clamp to 124.
        return TruncLimited(124.0 + (-v) * 36.0 / (-t), 124, 160, 124);
    }
    // Maximum 1000 and value 250 give 60; a maximum of 0 gives minus infinity and so 0.
    return TruncLimited(80.0 - v * 80.0 / m, 0, std::numeric_limits<int>::max(), 0);
}

QString ValueText(const ColorCodingSet& set, long long value) {
    return set.fields[DataName] + u'=' + QString::number(value) + QLatin1String(" (") +
           set.fields[DataUnit] + u')';
}

QString OutOfCodingText() {
    return Tx("Out of color coding set", "像素色彩超出解释定义");
}

} // namespace kv
