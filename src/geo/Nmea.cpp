/*
 * Finds and decodes NMEA GGA, RMC and GLL position sentences in a raw byte buffer. forEachSentence
 * locates each '$', and sentenceType accepts only GP or GN talkers of those three types.
 * readSentence then measures the sentence, checks its XOR checksum, copies the four
 * latitude/longitude fields through NmeaField into fixed slots and gives it a verdict. GpsConvert
 * turns those slots into degree, minute and second parts and signed decimal degrees.
 * NmeaHasSentence, NmeaScan and NmeaDecode are different visitors over that one walk.
 */
#include "geo/Nmea.h"

#include <cstring>

namespace kv {
namespace {

constexpr std::size_t kLongestField = 26; // 27 bytes or more never fit a slot

bool printable(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Talker and type of the sentence whose "$" is at `at`, when it is one we read.
bool sentenceType(const char* b, std::size_t len, std::size_t at, NmeaType& type) {
    // A valid sentence needs the '$', five identifier characters and the comma at s[5], seven
    // bytes in all; this check also keeps the reads below inside the buffer.
    if (len - at < 7) return false;
    const char* s = b + at + 1;
    if (!((s[0] == 'G' && s[1] == 'P') || (s[0] == 'G' && s[1] == 'N'))) return false;
    if (s[5] != ',') return false;
    if (std::memcmp(s + 2, "GGA", 3) == 0)
        type = NmeaType::GGA;
    else if (std::memcmp(s + 2, "RMC", 3) == 0)
        type = NmeaType::RMC;
    else if (std::memcmp(s + 2, "GLL", 3) == 0)
        type = NmeaType::GLL;
    else
        return false;
    return true;
}

// A "ddmm.mmmm" number: whole part and up to nine fraction digits (more are cut off).
struct Decimal {
    long long whole = 0;
    long long fraction = 0;
    long long scale = 1; // 10 ^ (fraction digits kept)
};

// Accepts one to nine whole digits, then an optional '.' with any number of digits, of which only
// the first nine are kept, and nothing after. "4807." gives whole 4807, fraction 0, scale 1, while
// ".5" and "48a" fail.
bool readDecimal(const char* s, Decimal& d) {
    std::size_t i = 0;
    int wholeDigits = 0;
    for (; s[i] >= '0' && s[i] <= '9'; ++i, ++wholeDigits) {
        if (wholeDigits >= 9) return false;
        d.whole = d.whole * 10 + (s[i] - '0');
    }
    if (wholeDigits == 0) return false;
    if (s[i] == '.') {
        ++i;
        for (int kept = 0; s[i] >= '0' && s[i] <= '9'; ++i) {
            if (kept < 9) d.fraction = d.fraction * 10 + (s[i] - '0'), d.scale *= 10, ++kept;
        }
    }
    return s[i] == 0;
}

// Fields 1..4 of the slots into parts[first..first+2] and the signed decimal degrees.
int convertOne(const char* text, char hemisphere, char positive, char negative, int maxDegrees,
               int* parts, double& degreesOut, NmeaVerdict& why) {
    Decimal d;
    if (!readDecimal(text, d) || (hemisphere != positive && hemisphere != negative)) {
        why = NmeaVerdict::Malformed;
        return -1;
    }
    // In ddmm form, "4807.038" gives degrees 48 and minutes 7, with fraction 38 over scale 1000.
    const long long degrees = d.whole / 100, minutes = d.whole % 100;
    const bool exact = minutes == 0 && d.fraction == 0;
    // The maximum is allowed only exactly: "9000" passes for latitude, but "9000.5" and "9001" are
    // OutOfRange.
    if (minutes >= 60 || degrees > maxDegrees || (degrees == maxDegrees && !exact)) {
        why = NmeaVerdict::OutOfRange;
        return -1;
    }
    parts[0] = int(degrees);
    parts[1] = int(minutes);
    // Seconds are truncated (38 x 60 / 1000 = 2), while the decimal value keeps the whole
    // fraction: 48 + 7.038 / 60 ≈ 48.1173.
    parts[2] = int(d.fraction * 60 / d.scale);
    const double value =
        double(degrees) + (double(minutes) + double(d.fraction) / double(d.scale)) / 60.0;
    degreesOut = hemisphere == negative ? -value : value;
    return 0;
}

// The sentence starting with the "$" at `at`: its extent and verdict. `next` is where the
// search for the following "$" goes on.
void readSentence(const char* b, std::size_t len, std::size_t at, NmeaType type, NmeaSentence& s,
                  std::size_t& next) {
    s = NmeaSentence{};
    s.type = type;
    s.offset = at;
    std::size_t j = at + 1;
    while (j < len && b[j] != '*' && b[j] != '$' && printable((unsigned char)b[j]))
        ++j;
    // The sentence is Truncated when there is no '*' before the end, a '$' or a non-printable
    // byte, or when fewer than two bytes follow the '*'. The search resumes at an interrupting
    // '$', so that sentence is still read.
    if (j >= len || b[j] != '*' || len - j < 3) {
        s.length = j - at;
        s.verdict = NmeaVerdict::Truncated;
        next = (j < len && b[j] == '$') ? j : j + 1;
        return;
    }
    const std::size_t star = j;
    s.length = star + 3 - at;
    next = star + 3;
    const int hi = hexValue((unsigned char)b[star + 1]), lo = hexValue((unsigned char)b[star + 2]);
    if (hi < 0 || lo < 0) {
        s.verdict = NmeaVerdict::Truncated;
        next = star + 1;
        return;
    }
    unsigned char sum = 0;
    // The checksum is the XOR of every byte strictly between '$' and '*', compared with the two
    // hex digits read as one byte.
    for (std::size_t k = at + 1; k < star; ++k)
        sum ^= (unsigned char)b[k];
    if (sum != (hi << 4 | lo)) {
        s.verdict = NmeaVerdict::Checksum;
        return;
    }

    // Field numbers after the identifier: latitude first, then status or quality.
    int first = 2, status = 6;
    if (type == NmeaType::RMC) first = 3, status = 2;
    if (type == NmeaType::GLL) first = 1, status = 6;
    // The identifier counts as field 0, so GGA's latitude is field 2, after the time; RMC's is
    // field 3, after time and status; GLL's is field 1. Fields are read only up to the '*'.
    const std::size_t body = at + 1; // fields are counted from the identifier
    GpsFields& f = s.position.fields;
    for (int i = 0; i < 4; ++i) {
        if (NmeaField(b, star, body, first + i, f.slot[size_t(i)].data(), kNmeaFieldCapacity) < 0) {
            s.verdict = NmeaVerdict::Malformed;
            return;
        }
    }
    // An empty latitude or longitude means the receiver has no fix; it is not treated as a
    // malformed sentence.
    if (f.slot[0][0] == 0 || f.slot[2][0] == 0) {
        s.verdict = NmeaVerdict::NoFix;
        return;
    }
    if (GpsConvert(s.position, &s.verdict) < 0) return;
    // Zeroed because NmeaField writes nothing for an empty field.
    char state[kNmeaFieldCapacity] = {};
    const int statusFound = NmeaField(b, star, body, status, state, sizeof state);
    bool fix = true;
    // GGA needs a quality other than "0", and RMC needs status "A". A GLL without a status field
    // counts as a fix; otherwise it also needs "A".
    if (type == NmeaType::GGA) fix = statusFound == 0 && state[0] != 0 && std::strcmp(state, "0");
    if (type == NmeaType::RMC) fix = statusFound == 0 && std::strcmp(state, "A") == 0;
    if (type == NmeaType::GLL) fix = statusFound < 0 || std::strcmp(state, "A") == 0;
    s.verdict = fix ? NmeaVerdict::Position : NmeaVerdict::NoFix;
}

// Walks the buffer's GGA, RMC and GLL sentences; `visit` returns false to stop.
template <typename Visit> void forEachSentence(const char* b, std::size_t len, Visit&& visit) {
    std::size_t i = 0;
    NmeaSentence s;
    while (i < len) {
        // A '$' that starts no known sentence is passed by one byte; otherwise the walk goes on
        // where readSentence left off. One NmeaSentence is reused, so visit sees it only during
        // its call.
        const void* dollar = std::memchr(b + i, '$', len - i);
        if (!dollar) return;
        const std::size_t at = std::size_t(static_cast<const char*>(dollar) - b);
        NmeaType type;
        if (!sentenceType(b, len, at, type)) {
            i = at + 1;
            continue;
        }
        std::size_t next = at + 1;
        readSentence(b, len, at, type, s, next);
        if (!visit(s)) return;
        i = next;
    }
}

} // namespace

// Skips k commas from start (-1 if length comes first), then copies up to the next comma or length
// and ends the copy with a NUL. From "GPGGA,123519,4807.038" with start 0 and k 2 it gives
// "4807.038". A field over 26 bytes, or one that does not fit capacity, gives -1. An empty field
// returns 0 and leaves out unchanged.
int NmeaField(const char* buffer, std::size_t length, std::size_t start, int k, char* out,
              std::size_t capacity) {
    std::size_t i = start;
    for (int commas = 0; commas < k; ++i) {
        if (i >= length) return -1;
        if (buffer[i] == ',') ++commas;
    }
    std::size_t end = i;
    while (end < length && buffer[end] != ',')
        ++end;
    const std::size_t n = end - i;
    if (n > kLongestField || n + 1 > capacity) return -1;
    if (n == 0) return 0;
    std::memcpy(out, buffer + i, n);
    out[n] = 0;
    return 0;
}

int GpsConvert(GpsPosition& p, NmeaVerdict* why) {
    NmeaVerdict reason = NmeaVerdict::Position;
    std::array<int, 6> parts{};
    double lat = 0, lon = 0;
    const auto& f = p.fields.slot;
    // Latitude (slots 0 and 1, N or S, at most 90) must pass before longitude (slots 2 and 3, E or
    // W, at most 180) is tried, and each hemisphere slot must hold exactly one character. On
    // failure p is left unchanged.
    if (convertOne(f[0].data(), f[1][0], 'N', 'S', 90, &parts[0], lat, reason) < 0 ||
        f[1][1] != 0 ||
        convertOne(f[2].data(), f[3][0], 'E', 'W', 180, &parts[3], lon, reason) < 0 ||
        f[3][1] != 0) {
        // A hemisphere longer than one character leaves reason untouched, so that case is reported
        // as Malformed.
        if (reason == NmeaVerdict::Position) reason = NmeaVerdict::Malformed;
        if (why) *why = reason;
        return -1;
    }
    p.parts = parts;
    p.latitude = lat;
    p.longitude = lon;
    return 0;
}

int NmeaHasSentence(const char* buffer, std::size_t length) {
    int found = -1;
    forEachSentence(buffer, length, [&](const NmeaSentence& s) {
        // Any recognised sentence with a valid checksum counts, even one with no fix or out of
        // range.
        if (s.verdict == NmeaVerdict::Truncated || s.verdict == NmeaVerdict::Checksum) return true;
        found = 1;
        return false;
    });
    return found;
}

int NmeaScan(const char* buffer, std::size_t length, NmeaSentence* out, int capacity) {
    int n = 0;
    if (capacity <= 0) return 0;
    forEachSentence(buffer, length, [&](const NmeaSentence& s) {
        out[n++] = s;
        return n < capacity;
    });
    return n;
}

int NmeaDecode(const char* buffer, std::size_t length, GpsPosition& position) {
    int best = 3; // rank of the kind found so far: 0 GGA, 1 RMC, 2 GLL, 3 none
    forEachSentence(buffer, length, [&](const NmeaSentence& s) {
        if (s.verdict != NmeaVerdict::Position) return true;
        const int rank = int(s.type);
        // Only a strictly better kind replaces the kept position, so the first sentence of each
        // kind wins, and a GGA ends the walk. With no usable sentence, position stays untouched.
        if (rank < best) best = rank, position = s.position;
        return best > 0;
    });
    return best < 3 ? 1 : -1;
}

const char* NmeaTypeName(NmeaType type) {
    switch (type) {
    case NmeaType::GGA:
        return "GGA";
    case NmeaType::RMC:
        return "RMC";
    case NmeaType::GLL:
        return "GLL";
    }
    return "";
}

const char* NmeaVerdictName(NmeaVerdict verdict) {
    switch (verdict) {
    case NmeaVerdict::Position:
        return "position";
    case NmeaVerdict::Truncated:
        return "truncated";
    case NmeaVerdict::Checksum:
        return "checksum";
    case NmeaVerdict::NoFix:
        return "no fix";
    case NmeaVerdict::OutOfRange:
        return "out of range";
    case NmeaVerdict::Malformed:
        return "malformed";
    }
    return "";
}

} // namespace kv
