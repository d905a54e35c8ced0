// The symbol library: the symbols the network diagrams draw their items with.
#include "Builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::libmake {

// ---------------------------------------------------------------------------------------------
// Symbols: every primitive (202-208), every fill mode and several pen and hatch styles.

namespace {

// One drawing record of a symbol. Its fields go, in this order, into one SymbolD row, with the
// points split into ten x slots and then ten y slots.
struct SymbolRecord {
    int pen, penWidth;
    Rgb penColour;
    int fill, hatch;
    Rgb fillColour;
    int primitive;
    std::vector<std::pair<int, int>> points; // hundredths of the item box
};

// A symbol: the name keys both its SymbolH row and its SymbolD rows, and the records are numbered
// from 1 in the order they are listed here.
struct SymbolDef {
    std::string name, description;
    std::vector<SymbolRecord> records;
};

// The list is built anew on each call. No record has more than five points, so each fits in the
// ten point slots that writeSymbols stores.
std::vector<SymbolDef> Symbols() {
    const Rgb black{0, 0, 0}, navy{0, 0, 128}, blue{30, 90, 200}, red{200, 30, 30},
        green{40, 140, 60}, white{255, 255, 255}, orange{240, 140, 20}, grey{110, 110, 110};
    return {
        {"Pump",
         "pump station: disc with a flow arrow",
         {{0, 1, black, 1, 0, blue, 207, {{0, 0}, {100, 100}}},
          {0, 1, black, 1, 0, white, 206, {{30, 25}, {80, 50}, {30, 75}}}}},
        {"Tank",
         "tank or reservoir: cross-hatched rounded box with a dashed water line",
         {{0, 2, navy, 2, 4, blue, 208, {{0, 10}, {100, 90}}},
          {1, 1, navy, 0, 0, black, 202, {{0, 35}, {100, 35}}}}},
        {"Valve",
         "valve: red bow tie with a spindle",
         {{0, 1, black, 1, 0, red, 206, {{0, 20}, {100, 80}, {100, 20}, {0, 80}}},
          {0, 2, black, 0, 0, black, 202, {{50, 50}, {50, 0}}}}},
        {"Hydrant",
         "hydrant: red post with a dotted dome",
         {{0, 1, black, 1, 0, red, 205, {{25, 35}, {75, 100}}},
          {2, 1, black, 0, 0, black, 203, {{25, 35}, {50, 5}}},
          {2, 1, black, 0, 0, black, 203, {{50, 5}, {75, 35}}}}},
        {"Meter",
         "meter: hatched green disc with a dash-dot curve",
         {{0, 1, green, 2, 2, green, 207, {{0, 0}, {100, 100}}},
          {3, 1, black, 0, 0, black, 204, {{10, 50}, {35, 0}, {65, 100}, {90, 50}}}}},
        {"Junction",
         "pipe junction: hollow ring, dash-dot-dot pen",
         {{4, 1, grey, 0, 0, black, 207, {{20, 20}, {80, 80}}},
          {0, 1, grey, 1, 0, grey, 207, {{40, 40}, {60, 60}}}}},
        {"Station",
         "building: diagonal-cross hatched box with a roof line",
         {{0, 1, black, 2, 5, orange, 205, {{0, 40}, {100, 100}}},
          {0, 2, black, 0, 0, black, 202, {{0, 40}, {25, 15}, {50, 0}, {75, 15}, {100, 40}}},
          {0, 1, black, 2, 1, grey, 208, {{35, 60}, {65, 100}}}}},
        {"Marker",
         "photograph detail: ring with a cross, horizontal and back-diagonal hatches",
         {{0, 3, red, 0, 0, black, 207, {{0, 0}, {100, 100}}},
          {0, 1, red, 2, 0, red, 205, {{35, 35}, {65, 65}}},
          {0, 1, red, 2, 3, red, 206, {{50, 10}, {90, 50}, {50, 90}, {10, 50}}}}},
    };
}

} // namespace

void Builder::writeSymbols() {
    for (const SymbolDef& s : Symbols()) {
        // The record count comes from the definition itself, so the SymbolH row always matches the
        // number of SymbolD rows written below it.
        symbol_->insert(kSymbolH, {s.name, s.description, (long long)s.records.size(), 16LL, 16LL});
        int seq = 0;
        for (const SymbolRecord& r : s.records) {
            // The points count is cast before 1 is subtracted, so it is stored as one less than
            // the count: the Pump's three-point triangle stores 2. An empty point list would give
            // -1 rather than wrap.
            Row row{s.name,
                    (long long)++seq,
                    (long long)r.pen,
                    (long long)r.penWidth,
                    (long long)r.penColour.r,
                    (long long)r.penColour.g,
                    (long long)r.penColour.b,
                    (long long)r.fill,
                    (long long)r.hatch,
                    (long long)r.fillColour.r,
                    (long long)r.fillColour.g,
                    (long long)r.fillColour.b,
                    (long long)r.primitive,
                    (long long)r.points.size() - 1};
            // Exactly ten x slots are always written. Points past the tenth are dropped and unused
            // slots are 0: the Station roof's five points fill slots 0-4 with 0, 25, 50, 75, 100
            // and slots 5-9 with 0.
            for (int i = 0; i < 10; ++i)
                row.emplace_back(i < int(r.points.size()) ? (long long)r.points[size_t(i)].first
                                                          : 0LL);
            // The y values follow all ten x values rather than alternating with them. The row now
            // holds 14 + 10 + 10 values.
            for (int i = 0; i < 10; ++i)
                row.emplace_back(i < int(r.points.size()) ? (long long)r.points[size_t(i)].second
                                                          : 0LL);
            // A final 0 completes the row at 35 values.
            row.emplace_back(0LL);
            symbol_->insert(kSymbolD, row);
        }
    }
}

} // namespace kv::libmake
