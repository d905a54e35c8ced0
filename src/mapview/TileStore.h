// The fixed tile store of a map window: 1 000 slots, each with its key, link text, parsed row
// and column, and a 28 000-byte buffer holding the packed bitmap built from the stored picture
// (and the image drawn from it). Slots are found by row and column through an index, because
// painting and the value readers look up every visible cell.
#pragma once

#include "mapview/TileKey.h"
#include "platform/TileGeometry.h"

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace kv {

struct TileSlot {
    int InUse = 0;
    QString Key;  // at most 171 characters
    QString Link; // at most 121 characters
    int Layer = -1, Row = -1, Column = -1;
    QImage Image; // the drawable image of the slot's bitmap
};

class TileStore {
public:
    // What store() answers besides a slot index.
    static constexpr int Full = -1;        // every slot is in use: stop loading
    static constexpr int Undecodable = -2; // this picture cannot be decoded: skip it, go on

    TileStore();

    // Stores a tile in the first free slot: the slot index, Full or Undecodable (the slot then
    // stays free). `why` gets the decoder's reason for Undecodable.
    int store(const QString& key, const QString& link, const uchar* data, size_t size,
              QString* why = nullptr);

    void clear();
    // Frees every slot whose row or column lies outside rows r0..r1 or columns c0..c1.
    int purgeOutside(int r0, int r1, int c0, int c1);

    int count() const { return used_; }
    const TileSlot& slot(int i) const { return slots_[size_t(i)]; }
    const uchar* buffer(int i) const { return data_.get() + size_t(i) * kTilePictureBytes; }
    // The slot in use with this row and column on this layer (any layer when `layer` < 0), -1
    // none; the last such slot when several libraries delivered the same tile.
    int find(int layer, int row, int column) const;

private:
    static constexpr int kBuckets = 2048; // a power of two, about twice the slots
    static int bucket(int row, int column);
    void link(int i);
    void unlink(int i);
    void freeSlot(int i);

    std::array<TileSlot, kTileSlots> slots_;
    std::unique_ptr<uchar[]> data_;
    // How far each slot's buffer may hold bytes other than zero: a picture stored there clears
    // only up to this, not the whole buffer.
    std::array<uint16_t, kTileSlots> extent_;
    // Chains of slots by (row, column): head per bucket, next per slot; -1 ends a chain.
    std::array<int16_t, kBuckets> head_;
    std::array<int16_t, kTileSlots> next_;
    int used_ = 0;
};

} // namespace kv
