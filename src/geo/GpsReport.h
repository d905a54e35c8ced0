// What the receiver makes of one read, as lines of text: the receiver check tool prints them.
#pragma once

#include "geo/Nmea.h"

#include <cstddef>
#include <string>

namespace kv {

// Reports one piece of receiver output as the reader takes it (up to kGpsReadSize bytes):
// one line for each GGA, RMC or GLL sentence that was refused and why, then one line for the
// position the reader would publish, if any. Plain text:
//   refused  RMC at byte 1234: no fix
//   position S 37° 47' 5"  E 175° 18' 53"  (-37.784800, 175.314900) from GGA at byte 1300
// or with `json` one object per line:
//   {"offset":1234,"sentence":"RMC","refused":"no fix"}
//   {"offset":1300,"sentence":"GGA","lat":-37.784800,"lon":175.314900,
//    "latitude":"S 37 47 5","longitude":"E 175 18 53"}
// `offset` is the piece's first byte in the whole input. Returns 1 when a position was
// reported, else 0.
int GpsReportPiece(const char* piece, std::size_t length, std::size_t offset, bool json,
                   std::string& out);

} // namespace kv
