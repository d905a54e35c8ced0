/*
 * Turns a segment between two window points into one point per pixel step, samples a value and a
 * place text at each through caller callbacks into a ProfileFeed, and maps a window point back to
 * a sample index. All three functions choose the axis the same way (x only when |dx| > |dy|) and
 * share the kMaxProfileSamples cap. Sample i of SampleProfile is therefore point i of
 * ProfilePixels and the index NearestProfileSample returns.
 */
#include "fieldtools/ProfileLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv {

std::vector<QPoint> ProfilePixels(QPoint from, QPoint to) {
    const int dx = to.x() - from.x(), dy = to.y() - from.y();
    // A tie, including a zero-length segment, steps along y.
    const bool alongX = std::abs(dx) > std::abs(dy);
    // Both end points are included. Example: (0,0) to (4,2) gives 5 samples at x 0..4 with y =
    // lround(i/4·2): 0, 1, 1, 2, 2, since lround turns 0.5 and 1.5 up.
    const int steps = std::min(std::max(std::abs(dx), std::abs(dy)) + 1, kMaxProfileSamples);
    std::vector<QPoint> out;
    out.reserve(size_t(steps));
    for (int i = 0; i < steps; ++i) {
        if (alongX) {
            const int x = from.x() + (dx > 0 ? i : -i);
            // dx cannot be 0 on this branch, because |dx| > |dy| ≥ 0.
            const double t = double(x - from.x()) / double(dx);
            out.emplace_back(x, from.y() + int(std::lround(t * dy)));
        } else {
            const int y = from.y() + (dy >= 0 ? i : -i);
            // dy is 0 here only when dx is too, a single point, so the division is skipped.
            const double t = dy == 0 ? 0.0 : double(y - from.y()) / double(dy);
            out.emplace_back(from.x() + int(std::lround(t * dx)), y);
        }
    }
    return out;
}

ProfileFeed SampleProfile(QPoint from, QPoint to, const ProfileReaders& read) {
    ProfileFeed feed;
    const std::vector<QPoint> pixels = ProfilePixels(from, to);
    // Samples start default-constructed; those whose value reader fails or is absent keep those
    // defaults.
    feed.samples.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        ProfileSample& s = feed.samples[i];
        long long v = 0;
        // Without a value reader no sample is valid, and dataMax/dataMin keep their starting
        // values.
        if (read.value && read.value(pixels[i].x(), pixels[i].y(), v)) {
            s.valid = true;
            // The value is narrowed to 32 bits in value, while real and the data range use the
            // full 64-bit value.
            s.value = std::int32_t(v);
            s.real = double(v);
            feed.dataMax = std::max(feed.dataMax, s.real);
            feed.dataMin = std::min(feed.dataMin, s.real);
        }
        // The place text is read whether or not the value was valid.
        if (read.place) s.place = read.place(pixels[i].x(), pixels[i].y());
    }
    return feed;
}

// Projects p onto the longer axis only, measured from `from` in the segment's direction. Example:
// from (10,0) to (0,3) runs along x with dx = -10, and p.x = 7 gives (7 − 10)·(−1) = 3.
int NearestProfileSample(QPoint from, QPoint to, QPoint p) {
    const int dx = to.x() - from.x(), dy = to.y() - from.y();
    const bool alongX = std::abs(dx) > std::abs(dy);
    const int i =
        alongX ? (p.x() - from.x()) * (dx > 0 ? 1 : -1) : (p.y() - from.y()) * (dy >= 0 ? 1 : -1);
    // The last index ProfilePixels can produce, so the result is always a valid sample index.
    const int last = std::min(std::max(std::abs(dx), std::abs(dy)), kMaxProfileSamples - 1);
    return std::clamp(i, 0, last);
}

} // namespace kv
