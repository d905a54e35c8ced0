// The colour-coding tile store of a map window: the raw data samples (MaskData records) of the
// tiles in view, 1 000 slots, loaded and purged together with the picture tiles.
//
// A MaskData record is (key, header, samples). The header is TAB-separated:
//   field 0  bits per sample: 8, 16, 24 or 32
//   field 1  number of samples stored: "1" means the record holds a single sample that stands
//            for the whole tile (a tile of one repeated value); anything else (normally 3600)
//            means the samples of all 60 x 60 pixels, row by row, top row first
//   field 2  threshold (lowest value of the data set)
//   field 3  maximum value of the data set
// A samples column exactly one sample long is also taken as a single repeated value.
// Storing expands a single value to the full tile, so every read is the same.
#pragma once

#include "platform/TileGeometry.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace kv {

inline constexpr int kTileSamples = kTileSide * kTileSide;
inline constexpr int kDataTileSlots = 1000;
inline constexpr int kDataTileBytes = kTileSamples * 4; // room for 32-bit samples

// A slot's sample bytes, kDataTileBytes of them: allocated when a record is first stored in the
// slot and kept for its later records, so the thousand slots of a store cost no memory (and no
// time to make) until they are used. Null until then.
class DataTileSamples {
public:
    const uint8_t* data() const { return bytes_.get(); }
    static constexpr size_t size() { return kDataTileBytes; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }

private:
    friend class DataTileStore;
    std::unique_ptr<uint8_t[]> bytes_;
};

struct DataTile {
    int inUse = 0;
    int layer = -1, row = -1, column = -1; // parsed from the key; -1 when it has none
    int bits = 0;                          // 8, 16, 24 or 32; anything else reads no data
    long long threshold = 0;
    long long maximum = 0;
    QString key;
    QString header;
    // Every byte a record does not cover is zeroed when it is stored; a slot not in use has
    // nothing to read.
    DataTileSamples samples;
};

class DataTileStore {
public:
    DataTileStore();
    ~DataTileStore();
    DataTileStore(const DataTileStore&) = delete;
    DataTileStore& operator=(const DataTileStore&) = delete;

    // Stores one record in the first free slot; returns the slot index, or -1 when all 1 000
    // slots are in use (the caller stops fetching).
    int store(const QString& key, const QString& header, const QByteArray& samples);
    // The same with the samples as `size` bytes at `samples`, which are copied.
    int store(const QString& key, const QString& header, const uchar* samples, size_t size);

    // Drops every tile (reload reason 41).
    void purgeAll();
    // Drops tiles whose row or column lies outside the inclusive ranges (reasons 21-32).
    void purgeOutside(int firstRow, int lastRow, int firstColumn, int lastColumn);

    // The tile cached at (row, column), the lowest slot when several match; nullptr if none.
    const DataTile* find(int row, int column) const;

    int count() const { return used_; }
    const DataTile& slot(int i) const { return slots_[size_t(i)]; }

private:
    void rebuildIndex();
    void indexInsert(int slot);

    std::unique_ptr<std::array<DataTile, kDataTileSlots>> storage_;
    std::array<DataTile, kDataTileSlots>& slots_;
    // Open-addressing index from (row, column) to slot, so a lookup per pixel is O(1).
    static constexpr int kIndexSize = 4096;
    std::array<int16_t, kIndexSize> index_{};
    // How far each slot's samples may hold bytes other than zero (all of a slot not yet used):
    // a record stored there zeroes only up to this.
    std::array<uint16_t, kDataTileSlots> extent_;
    int used_ = 0;
};

// Parses the layer, row and column of a tile key from its last "L", "R" and "C"; -1 for parts
// a key does not have, and for numbers that are not plain digits or exceed kMaxTileIndex.
// The one key parser: picture tiles, overlays and data tiles all read keys through it.
void ParseDataTileKey(const QString& key, int& layer, int& row, int& column);

} // namespace kv
