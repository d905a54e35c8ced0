// The samples a line-profile window is fed from one segment of a measured line: one sample per
// pixel step along the segment's longer axis (the vertical one when both extents are equal),
// the other coordinate computed on the line, index 0 at the segment's first point, at most
// kMaxProfileSamples.
#pragma once

#include "analysis/ProfileFeed.h"

#include <QPoint>
#include <functional>
#include <vector>

namespace kv {

// The window points the samples are taken at.
std::vector<QPoint> ProfilePixels(QPoint from, QPoint to);

// What the feed reads at a window point: the value (false when the pixel has no data) and the
// place text shown beside the sample (it begins with a blank).
struct ProfileReaders {
    std::function<bool(int x, int y, long long& value)> value;
    std::function<QString(int x, int y)> place;
};

// Samples, largest and smallest valid value (from -999999 / 999999). The caller adds the
// titles, ground figures and the current sample.
ProfileFeed SampleProfile(QPoint from, QPoint to, const ProfileReaders& read);

// The sample nearest to window point p on the segment (its index along the longer axis).
int NearestProfileSample(QPoint from, QPoint to, QPoint p);

} // namespace kv
