/*
 * Keeps map tiles in a fixed set of slots whose picture buffers are consecutive pieces of one
 * shared byte block. store() takes the lowest free slot, decodes the picture into that slot's
 * buffer through StoreTilePicture, records the key, link and parsed position, and pushes the slot
 * onto a hash chain keyed by row and column. find() walks only that one chain. freeSlot() and
 * purgeOutside() unlink a slot before blanking it, so no chain points at a free slot. clear()
 * resets the slots and the chains but leaves the buffers and their extents alone.
 */
#include "mapview/TileStore.h"

#include "mapview/TilePicture.h"
#include "platform/TextCodec.h"

namespace kv {

// Each extent starts at the full buffer size, so the first picture stored in a slot treats every
// byte of its buffer as possibly non-zero.
TileStore::TileStore() : data_(new uchar[size_t(kTileSlots) * kTilePictureBytes]) {
    static_assert(kTilePictureBytes <= 0xFFFF, "a slot's extent fits 16 bits");
    extent_.fill(uint16_t(kTilePictureBytes)); // nothing known of a buffer not yet used
    head_.fill(-1);
    next_.fill(-1);
}

int TileStore::bucket(int row, int column) {
    // Each coordinate is multiplied by its own odd constant and the two are XORed; the mask works
    // only because kBuckets is a power of two. Row 1, column 0 gives 73856093 & 2047 = 1117.
    const uint32_t h = uint32_t(row) * 73856093u ^ uint32_t(column) * 19349663u;
    return int(h & (kBuckets - 1));
}

void TileStore::link(int i) {
    const TileSlot& s = slots_[size_t(i)];
    // ParseTileKey may leave Row or Column at -1; such slots are never chained, and unlink() skips
    // them by the same test.
    if (s.Row < 0 || s.Column < 0) return; // a key without a position is never looked up
    int16_t& head = head_[size_t(bucket(s.Row, s.Column))];
    // The slot is pushed at the front, so a chain runs from the newest linked slot to the oldest.
    next_[size_t(i)] = head;
    head = int16_t(i);
}

void TileStore::unlink(int i) {
    const TileSlot& s = slots_[size_t(i)];
    if (s.Row < 0 || s.Column < 0) return;
    int16_t* at = &head_[size_t(bucket(s.Row, s.Column))];
    // The walk holds a pointer to the link that refers to the current slot, so unlinking the head
    // and unlinking a middle slot are the same single assignment.
    while (*at >= 0 && *at != i)
        at = &next_[size_t(*at)];
    // A slot that is not on the chain leaves the chain untouched.
    if (*at == i) *at = next_[size_t(i)];
    next_[size_t(i)] = -1;
}

void TileStore::freeSlot(int i) {
    unlink(i);
    // unlink() has to run first, because it finds the bucket from the slot's Row and Column, which
    // the reset erases.
    slots_[size_t(i)] = TileSlot{};
    --used_;
}

int TileStore::store(const QString& key, const QString& link, const uchar* data, size_t size,
                     QString* why) {
    int i = 0;
    // A linear scan for the lowest free index, so freed slots are reused lowest first.
    while (i < kTileSlots && slots_[size_t(i)].InUse)
        ++i;
    if (i == kTileSlots) return Full;
    TileSlot& s = slots_[size_t(i)];
    uchar* buf = data_.get() + size_t(i) * kTilePictureBytes;
    size = std::min(size, kTilePictureBytes);
    size_t extent = extent_[size_t(i)];
    // The extent is passed in and out and written back before the result is checked, so the record
    // of dirty bytes stays right even when decoding fails.
    const int stored = StoreTilePicture(data, size, buf, extent, why);
    extent_[size_t(i)] = uint16_t(extent);
    // On failure the slot is neither marked in use nor linked, and used_ is unchanged.
    if (stored < 0) return Undecodable;
    s.Image = TileSlotImage(buf);
    s.InUse = 1;
    s.Key = CutChars(key, 171);
    s.Link = CutChars(link, 121);
    const TileKeyParts p = ParseTileKey(key);
    s.Layer = p.layer, s.Row = p.row, s.Column = p.column;
    // The parameter named link hides the member function, so the call needs this->.
    this->link(i);
    ++used_;
    return i;
}

// extent_ and the buffer bytes are left as they are; the extents still describe what the buffers
// hold.
void TileStore::clear() {
    for (TileSlot& s : slots_)
        s = TileSlot{};
    head_.fill(-1);
    next_.fill(-1);
    used_ = 0;
}

int TileStore::purgeOutside(int r0, int r1, int c0, int c1) {
    int freed = 0;
    for (int i = 0; i < kTileSlots; ++i) {
        const TileSlot& s = slots_[size_t(i)];
        if (!s.InUse) continue;
        if (s.Row < r0 || s.Row > r1 || s.Column < c0 || s.Column > c1) {
            freeSlot(i);
            ++freed;
        }
    }
    return freed;
}

int TileStore::find(int layer, int row, int column) const {
    if (row < 0 || column < 0) return -1;
    int found = -1;
    for (int i = head_[size_t(bucket(row, column))]; i >= 0; i = next_[size_t(i)]) {
        const TileSlot& s = slots_[size_t(i)];
        if (s.Row == row && s.Column == column && (layer < 0 || s.Layer == layer))
            found = std::max(found, i);
    }
    return found;
}

} // namespace kv
