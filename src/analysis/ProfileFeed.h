// What the map window's line tool hands a paired line-profile window: the values sampled along
// one segment of a measured line, with the texts and ground figures the profile shows beside
// them. The line tool fills a ProfileFeed while the pointer lies on a segment and gives it to
// the window's ProfileSink; the profile window owns everything else it shows (notes, markers,
// range, layout).
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

// A profile holds at most this many samples; a longer segment is cut at this count.
inline constexpr int kMaxProfileSamples = 3000;

struct ProfileSample {
    bool valid = false; // false: no data at that pixel (the sample is drawn as a gap)
    std::int32_t value = 0;
    double real = 0.0;
    QString place; // ground position as latitude and longitude in degrees, minutes, seconds
};

struct ProfileFeed {
    QString yTitle;  // the quantity and its unit: "Elevation (m)"
    QString xSource; // the line's description
    int lineKind = 0;
    // Index 0 is the segment's first point; one sample per pixel step along its longer axis.
    std::vector<ProfileSample> samples;
    // Largest and smallest valid value (unchanged from these starts when none is valid).
    double dataMax = -999999.0;
    double dataMin = 999999.0;
    double lengthKm = 0.0;       // ground length of the segment
    double groundStep = 0.0;     // ground distance of one sample step
    double verticalFactor = 0.0; // factor on value differences for the slope
    int currentSample = 0;       // the sample under the map pointer
};

// The receiving side, implemented by the profile window. The map window keeps a pointer to
// its linked profile's sink (null when it has none).
class ProfileSink {
public:
    virtual ~ProfileSink() = default;
    // Linked and not frozen: new samples are welcome.
    virtual bool acceptsSamples() const = 0;
    // Replaces the samples, empties the profile's notes and markers and schedules its refresh
    // (posted, so the line tool is never re-entered from the profile's drawing).
    virtual void deliverSamples(ProfileFeed feed) = 0;
};

} // namespace kv
