// The profile feed of the field tools: while a paired line-profile window takes samples, the
// segment of a measured line or track under the pointer is sampled along its pixels and given
// to it, with the sample nearest the pointer marked. The samples of one segment are taken once
// and kept while the pointer stays on it.
#pragma once

#include "analysis/ProfileFeed.h"
#include "mapview/FieldToolView.h"

#include <QPoint>
#include <QString>

namespace kv {

// What the profile shows beside the samples, from the map.
struct ProfileLabels {
    QString yTitle;              // the coded quantity and its unit: "Elevation (m)"
    QString xSource;             // the map's description
    double verticalFactor = 0.0; // the map's capacity factor
};

class FieldProfileFeed {
public:
    explicit FieldProfileFeed(const MarkerStore& store) : store_(store) {}

    // The segment whose samples are kept (index of its first marker), -1 none.
    int fedSegment() const { return fed_; }
    // Samples segment `segment` (from that marker to the next; the last one wraps to the
    // first) on the values loaded for the view, with lengths by the map's measuring rules.
    void sample(const FieldView& v, ToolMode mode, int segment, const ProfileLabels& labels);
    // Gives `sink` the kept samples, the one nearest window point `pointer` as the current one.
    void deliver(const FieldView& v, ProfileSink& sink, QPoint pointer) const;
    // The markers or the view changed: the kept samples are stale.
    void forget() { fed_ = -1; }

private:
    const MarkerStore& store_;
    int fed_ = -1;
    ProfileFeed feed_;
};

} // namespace kv
