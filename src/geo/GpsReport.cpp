/*
 * Turns one piece of receiver output into report lines. NmeaScan lists the sentences in the piece;
 * each refused one gives a line with its byte offset in the whole input and its verdict. Among the
 * accepted position sentences, the one whose type has the lowest enum value is named as the
 * source. The coordinates come from NmeaDecode on the whole piece and are written as plain text or
 * as one JSON object.
 */
#include "geo/GpsReport.h"

#include <cstdio>

namespace kv {

int GpsReportPiece(const char* piece, std::size_t length, std::size_t offset, bool json,
                   std::string& out) {
    // One slot for every seven bytes of a full read, plus one; NmeaScan gets the count and returns
    // how many slots it filled.
    NmeaSentence found[kGpsReadSize / 7 + 1];
    const int n = NmeaScan(piece, length, found, int(std::size(found)));
    char line[256];
    const NmeaSentence* used = nullptr;
    for (int i = 0; i < n; ++i) {
        const NmeaSentence& s = found[i];
        if (s.verdict == NmeaVerdict::Position) {
            // A lower type enum value wins, whatever the sentence's place in the piece.
            if (!used || int(s.type) < int(used->type)) used = &s;
            continue;
        }
        const unsigned long long at = offset + s.offset;
        if (json)
            std::snprintf(line, sizeof line,
                          "{\"offset\":%llu,\"sentence\":\"%s\",\"refused\":\"%s\"}\n", at,
                          NmeaTypeName(s.type), NmeaVerdictName(s.verdict));
        else
            std::snprintf(line, sizeof line, "refused  %s at byte %llu: %s\n", NmeaTypeName(s.type),
                          at, NmeaVerdictName(s.verdict));
        // snprintf cuts any line to the 256-byte buffer, so an over-long line arrives truncated.
        out += line;
    }
    if (!used) return 0;
    // The same choice the reader makes.
    GpsPosition p;
    // Decoding can still fail after the scan accepted a sentence; then no position line is written
    // and 0 is returned, but the refusal lines stay in out.
    if (NmeaDecode(piece, length, p) != 1) return 0;
    // parts holds latitude degrees, minutes and seconds in 0-2 and longitude in 3-5, in the order
    // both formats print them.
    const auto& q = p.parts;
    const unsigned long long at = offset + used->offset;
    if (json)
        std::snprintf(line, sizeof line,
                      "{\"offset\":%llu,\"sentence\":\"%s\",\"lat\":%.6f,\"lon\":%.6f,"
                      "\"latitude\":\"%c %d %d %d\",\"longitude\":\"%c %d %d %d\"}\n",
                      at, NmeaTypeName(used->type), p.latitude, p.longitude, p.latHemisphere(),
                      q[0], q[1], q[2], p.lonHemisphere(), q[3], q[4], q[5]);
    else
        std::snprintf(line, sizeof line,
                      "position %c %d\u00B0 %d' %d\"  %c %d\u00B0 %d' %d\"  (%.6f, %.6f) from %s "
                      "at byte %llu\n",
                      p.latHemisphere(), q[0], q[1], q[2], p.lonHemisphere(), q[3], q[4], q[5],
                      p.latitude, p.longitude, NmeaTypeName(used->type), at);
    out += line;
    return 1;
}

} // namespace kv
