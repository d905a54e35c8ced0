/*
 * Keeps a fixed pool of 1 000 data tile slots plus an index from (row, column) to slot. Each store
 * takes the first free slot, parses the key's position, reads the header fields and copies the
 * samples into a per-slot buffer that is allocated on first use. A single sample is expanded to
 * fill the whole tile. The open-addressing index is updated by each store and rebuilt after a
 * purge, and find probes it. A per-slot extent records how far the buffer may hold non-zero bytes,
 * so a reused slot zeroes only its stale tail.
 */
#include "analysis/DataTiles.h"

#include "platform/AppGlobals.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace kv {

// Example: "L2R10C7" gives layer 2 from "2", row 10 from "10" and column 7 from "7". A key of at
// most one character leaves all three at -1.
void ParseDataTileKey(const QString& key, int& layer, int& row, int& column) {
    layer = row = column = -1;
    if (key.size() <= 1) return;
    const qsizetype l = key.lastIndexOf(u'L'), r = key.lastIndexOf(u'R'), c = key.lastIndexOf(u'C');
    // Rows and columns come from library data; anything beyond the grid's range is refused, so
    // no arithmetic on a parsed position can overflow.
    auto digits = [](const QString& t) {
        // Nine digits at most, so the value fits an int before the range check.
        if (t.isEmpty() || t.size() > 9) return -1;
        for (QChar ch : t)
            if (ch < u'0' || ch > u'9') return -1;
        const int v = int(DecimalValue(t));
        return v <= kMaxTileIndex ? v : -1;
    };
    if (l >= 0 && l < r) layer = digits(key.mid(l + 1, r - l - 1));
    // Without an R, or with the last C before the last R (or absent), the row and column stay -1.
    if (r < 0 || c < r) return;
    row = digits(key.mid(r + 1, c - r - 1));
    column = digits(key.mid(c + 1));
    // One bad number clears both, so a tile has either a full position or none.
    if (row < 0 || column < 0) row = column = -1;
}

DataTileStore::DataTileStore()
    : storage_(new std::array<DataTile, kDataTileSlots>), slots_(*storage_) {
    static_assert(kDataTileBytes <= 0xFFFF, "a slot's extent fits 16 bits");
    index_.fill(-1);
    // A full extent makes the first record in a slot zero everything it does not write, since the
    // lazily made buffer starts uninitialised.
    extent_.fill(uint16_t(kDataTileBytes));
}

DataTileStore::~DataTileStore() = default;

namespace {

inline uint32_t Hash(int row, int column) {
    uint32_t h = uint32_t(row) * 73856093u ^ uint32_t(column) * 19349663u;
    return h ^ (h >> 13);
}

int BytesPerSample(int bits) {
    switch (bits) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// Uses linear probing with a power-of-two mask. At most 1 000 entries sit in 4 096 cells, so an
// empty cell always ends the loop. Tiles without a row are never indexed.
void DataTileStore::indexInsert(int slot) {
    const DataTile& t = slots_[size_t(slot)];
    if (t.row < 0) return;
    uint32_t h = Hash(t.row, t.column) & (kIndexSize - 1);
    for (;;) {
        const int s = index_[h];
        if (s < 0) {
            index_[h] = int16_t(slot);
            return;
        }
        const DataTile& o = slots_[size_t(s)];
        if (o.row == t.row && o.column == t.column) {
            if (slot < s) index_[h] = int16_t(slot); // the lowest slot answers
            return;
        }
        h = (h + 1) & (kIndexSize - 1);
    }
}

// Cells are not removed one by one, since clearing a cell would cut probe chains that pass through
// it.
void DataTileStore::rebuildIndex() {
    index_.fill(-1);
    for (int i = 0; i < kDataTileSlots; ++i)
        if (slots_[size_t(i)].inUse) indexInsert(i);
}

int DataTileStore::store(const QString& key, const QString& header, const QByteArray& samples) {
    return store(key, header, reinterpret_cast<const uchar*>(samples.constData()),
                 size_t(samples.size()));
}

int DataTileStore::store(const QString& key, const QString& header, const uchar* samples,
                         size_t size) {
    if (!samples) size = 0;
    int slot = -1;
    for (int i = 0; i < kDataTileSlots; ++i)
        if (!slots_[size_t(i)].inUse) {
            slot = i;
            break;
        }
    if (slot < 0) return -1;
    DataTile& t = slots_[size_t(slot)];
    t.inUse = 1;
    t.key = key;
    t.header = header;
    ParseDataTileKey(key, t.layer, t.row, t.column);
    const QStringList f = header.split(u'\t');
    // Missing header fields read as 0.
    auto field = [&f](int k) { return k < f.size() ? DecimalValue(f[k]) : 0; };
    t.bits = int(field(0));
    t.threshold = field(2);
    t.maximum = field(3);

    const int width = BytesPerSample(t.bits);
    const size_t have = std::min<size_t>(size, kDataTileBytes);
    // Example: bits 16, header "16\t1\t…" and 2 bytes give 3 600 copies of those 2 bytes, 7 200
    // bytes written. Fewer bytes than one sample are never expanded.
    const bool single = width > 0 && size >= size_t(width) &&
                        (field(1) == 1 && f.size() > 1 ? true : size == size_t(width));
    if (!t.samples.bytes_) t.samples.bytes_.reset(new uint8_t[kDataTileBytes]); // not yet zeroed
    uint8_t* const bytes = t.samples.bytes_.get();
    // Whatever the samples do not cover is zero.
    size_t written = 0;
    if (single) {
        for (int i = 0; i < kTileSamples; ++i)
            std::memcpy(bytes + size_t(i) * size_t(width), samples, size_t(width));
        written = size_t(kTileSamples) * size_t(width);
    } else if (have > 0) {
        std::memcpy(bytes, samples, have);
        written = have;
    }
    // Example: the previous record wrote 14 400 bytes and this one writes 3 600, so bytes 3 600–14
    // 399 are zeroed and the extent becomes 3 600.
    const size_t dirty = extent_[size_t(slot)];
    if (dirty > written) std::fill(bytes + written, bytes + dirty, uint8_t(0));
    extent_[size_t(slot)] = uint16_t(written);
    ++used_;
    indexInsert(slot);
    return slot;
}

// Sample buffers and extents are kept, so later stores reuse them without allocating.
void DataTileStore::purgeAll() {
    for (DataTile& t : slots_)
        if (t.inUse) {
            t.inUse = 0;
            t.key.clear();
            t.header.clear();
        }
    used_ = 0;
    index_.fill(-1);
}

// A tile whose key had no row (-1) is dropped whenever firstRow is above -1.
void DataTileStore::purgeOutside(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    for (DataTile& t : slots_) {
        if (!t.inUse) continue;
        if (t.row < firstRow || t.row > lastRow || t.column < firstColumn ||
            t.column > lastColumn) {
            t.inUse = 0;
            t.key.clear();
            t.header.clear();
            --used_;
        }
    }
    rebuildIndex();
}

// Stops at the first empty cell. For a duplicated position, the index cell holds the lowest slot.
const DataTile* DataTileStore::find(int row, int column) const {
    uint32_t h = Hash(row, column) & (kIndexSize - 1);
    for (;;) {
        const int s = index_[h];
        if (s < 0) return nullptr;
        const DataTile& t = slots_[size_t(s)];
        if (t.row == row && t.column == column) return &t;
        h = (h + 1) & (kIndexSize - 1);
    }
}

} // namespace kv
