// NMEA 0183 position sentences (GGA, RMC, GLL) as a GPS receiver sends them on a serial port.
//
// Every function here works on a byte buffer of a given length: the buffer is never read as C
// text, so a full read without a terminator or a NUL byte inside a recording is handled the
// same as any other byte. Nothing allocates; the reader thread, the receiver check tool and the
// tests all call the same code.
//
// Only a complete sentence counts: "$" + talker + type + fields + "*" + two hex digits, all
// inside the buffer, with the checksum (XOR of the bytes between "$" and "*") right. A sentence
// cut by the end of the buffer, by a control byte or by the "$" of another sentence is refused
// as truncated. A complete sentence gives a position only when it reports a fix (GGA quality
// not 0, RMC status "A", GLL status "A" when the field is there), carries both hemisphere
// letters and has its numbers in range (latitude up to 90 degrees, longitude up to 180,
// minutes below 60).
//
// Talkers: "GP" (GPS) and "GN" (combined satellite systems, sent by multi-system receivers
// instead of "GP"). Other talkers and sentence types are skipped without a verdict.
#pragma once

#include <array>
#include <cstddef>

namespace kv {

inline constexpr int kNmeaFieldCapacity = 30;     // bytes of one field slot, terminator included
inline constexpr std::size_t kGpsReadSize = 1000; // bytes the reader takes per request

enum class NmeaType { GGA, RMC, GLL };

enum class NmeaVerdict {
    Position,   // a current position
    Truncated,  // no "*hh" inside the buffer before the sentence was cut
    Checksum,   // "*hh" does not match the bytes
    NoFix,      // empty position fields, GGA quality 0, RMC or GLL status other than "A"
    OutOfRange, // latitude above 90, longitude above 180, minutes 60 or more
    Malformed,  // a field that is not a number, a missing or wrong hemisphere letter
};

// The four position fields of a sentence as received: latitude (ddmm.mmmm), "N" or "S",
// longitude (dddmm.mmmm), "E" or "W". Each slot holds NUL-terminated text.
struct GpsFields {
    std::array<std::array<char, kNmeaFieldCapacity>, 4> slot{};
};

// A decoded position: the fields, the six unsigned parts (latitude degrees, minutes, seconds,
// longitude degrees, minutes, seconds; the hemispheres are in fields 1 and 3) and the same
// position in signed decimal degrees (south and west negative).
struct GpsPosition {
    GpsFields fields;
    std::array<int, 6> parts{};
    double latitude = 0.0, longitude = 0.0;

    char latHemisphere() const { return fields.slot[1][0]; }
    char lonHemisphere() const { return fields.slot[3][0]; }
};

// One GGA, RMC or GLL sentence found in a buffer, with its verdict. `position` is filled only
// for NmeaVerdict::Position.
struct NmeaSentence {
    NmeaType type = NmeaType::GGA;
    std::size_t offset = 0, length = 0; // bytes of the buffer from "$" to the sentence's end
    NmeaVerdict verdict = NmeaVerdict::Truncated;
    GpsPosition position;
};

// 1 when the buffer holds at least one complete GGA, RMC or GLL sentence with a right checksum,
// else -1.
int NmeaHasSentence(const char* buffer, std::size_t length);

// Field `k` after position `start`: the bytes after the k-th comma up to the next comma or the
// end of the range, copied NUL-terminated into `out`. Returns 0; -1 when there are fewer than
// k commas, or when the field has 27 bytes or more (it would not fit a slot) or `capacity` is
// too small. An empty field returns 0 and leaves `out` unchanged.
int NmeaField(const char* buffer, std::size_t length, std::size_t start, int k, char* out,
              std::size_t capacity);

// The six parts and decimal degrees of `position.fields`, with truncation (degrees = ddmm / 100,
// minutes the whole part of the rest, seconds the whole part of the minutes' fraction x 60,
// computed from the decimal digits exactly). 0, or -1 with `why` set to OutOfRange or Malformed.
int GpsConvert(GpsPosition& position, NmeaVerdict* why = nullptr);

// Every GGA, RMC and GLL sentence of the buffer in order, at most `capacity` of them (the rest
// is not looked at). Returns how many were written.
int NmeaScan(const char* buffer, std::size_t length, NmeaSentence* out, int capacity);

// The position the reader publishes for one buffer: the first GGA sentence with a position,
// else the first RMC, else the first GLL. 1 and `position` filled, or -1.
int NmeaDecode(const char* buffer, std::size_t length, GpsPosition& position);

const char* NmeaTypeName(NmeaType type);
const char* NmeaVerdictName(NmeaVerdict verdict); // "position", "truncated", "checksum", ...

} // namespace kv
