// The fixed tile store of a map window: 1 000 slots, each with its key, link text, parsed row
// and column, and a 28 000-byte buffer holding the packed bitmap built from the stored picture
// (and the image drawn from it).
#pragma once

#include "mapview/TileKey.h"

#include <QImage>
#include <QString>
#include <array>
#include <memory>

namespace kv {

inline constexpr int kTileSlots = 1000;
inline constexpr int kTileBufferBytes = 28000;

struct TileSlot {
    int InUse = 0;
    QString Key;  // at most 171 characters
    QString Link; // at most 121 characters
    int Layer = -1, Row = -1, Column = -1;
    QImage Image; // the drawable image of the slot's bitmap
};

class TileStore {
public:
    TileStore();

    // Stores a tile in the first free slot: the slot index, or -1 when all slots are in use or
    // the picture cannot be decoded (the slot then stays free).
    int store(const QString& key, const QString& link, const uchar* data, size_t size,
              QString* why = nullptr);

    void clear();
    // Frees every slot whose row or column lies outside rows r0..r1 or columns c0..c1.
    int purgeOutside(int r0, int r1, int c0, int c1);

    int count() const { return used_; }
    const TileSlot& slot(int i) const { return slots_[size_t(i)]; }
    const uchar* buffer(int i) const { return data_.get() + size_t(i) * kTileBufferBytes; }
    // The slot in use with this row and column on this layer (-1 none); the last such slot when
    // several libraries delivered the same tile.
    int find(int layer, int row, int column) const;

private:
    std::array<TileSlot, kTileSlots> slots_;
    std::unique_ptr<uchar[]> data_;
    int used_ = 0;
};

} // namespace kv
