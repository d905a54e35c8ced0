#include "mapview/TileStore.h"

#include "mapview/TilePicture.h"
#include "platform/TextCodec.h"

namespace kv {

TileStore::TileStore() : data_(new uchar[size_t(kTileSlots) * kTileBufferBytes]) {}

int TileStore::store(const QString& key, const QString& link, const uchar* data, size_t size,
                     QString* why) {
    int i = 0;
    while (i < kTileSlots && slots_[size_t(i)].InUse)
        ++i;
    if (i == kTileSlots) return -1;
    TileSlot& s = slots_[size_t(i)];
    uchar* buf = data_.get() + size_t(i) * kTileBufferBytes;
    size = std::min(size, size_t(kTileBufferBytes));
    if (StoreTilePicture(data, size, buf, why) < 0) return -1;
    s.Image = TileSlotImage(buf);
    s.InUse = 1;
    s.Key = CutChars(key, 171);
    s.Link = CutChars(link, 121);
    const TileKeyParts p = ParseTileKey(key);
    s.Layer = p.layer, s.Row = p.row, s.Column = p.column;
    ++used_;
    return i;
}

void TileStore::clear() {
    for (TileSlot& s : slots_)
        s = TileSlot{};
    used_ = 0;
}

int TileStore::purgeOutside(int r0, int r1, int c0, int c1) {
    int freed = 0;
    for (TileSlot& s : slots_) {
        if (!s.InUse) continue;
        if (s.Row < r0 || s.Row > r1 || s.Column < c0 || s.Column > c1) {
            s = TileSlot{};
            ++freed;
        }
    }
    used_ -= freed;
    return freed;
}

int TileStore::find(int layer, int row, int column) const {
    int found = -1;
    for (int i = 0; i < kTileSlots; ++i) {
        const TileSlot& s = slots_[size_t(i)];
        if (s.InUse && s.Row == row && s.Column == column && (layer < 0 || s.Layer == layer))
            found = i;
    }
    return found;
}

} // namespace kv
