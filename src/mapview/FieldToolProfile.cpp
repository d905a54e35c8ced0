#include "mapview/FieldToolProfile.h"

#include "fieldtools/ProfileLine.h"

#include <utility>

namespace kv {

// Builds the samples of one segment; a later `deliver` copies them with the sample nearest the
// pointer marked. The segment after the last marker wraps to the first.
void FieldProfileFeed::sample(const FieldView& v, ToolMode mode, int segment,
                              const ProfileLabels& labels) {
    const int n = store_.count();
    const Marker& from = store_[segment];
    const Marker& to = store_[(segment + 1) % n];
    const ViewValues values(v);
    const GeoView& geo = v.geo;
    ProfileReaders read;
    // Both readers capture locals by reference, so they are only valid within SampleProfile's
    // call.
    read.value = [&values](int px, int py, long long& value) { return values.at(px, py, value); };
    read.place = [&geo](int px, int py) {
        return QLatin1Char(' ') + PixelToPositionLine(geo, px, py);
    };
    feed_ = SampleProfile(v.windowPoint(from), v.windowPoint(to), read);
    feed_.yTitle = labels.yTitle;
    feed_.xSource = labels.xSource;
    feed_.lineKind = mode;
    feed_.lengthKm = SegmentLength(v.measure, from, to);
    feed_.groundStep = ProfileGroundStep(v.measure, from, to);
    feed_.verticalFactor = labels.verticalFactor;
    // The fed index is set last, once the samples are complete.
    fed_ = segment;
}

void FieldProfileFeed::deliver(const FieldView& v, ProfileSink& sink, QPoint pointer) const {
    const int n = store_.count();
    // A fed index beyond the store after markers were removed delivers nothing.
    if (fed_ < 0 || fed_ >= n) return;
    // The kept samples are copied, so that only the copy moves to the sink and later pointer moves
    // can deliver again.
    ProfileFeed copy = feed_;
    copy.currentSample = NearestProfileSample(v.windowPoint(store_[fed_]),
                                              v.windowPoint(store_[(fed_ + 1) % n]), pointer);
    sink.deliverSamples(std::move(copy));
}

} // namespace kv
