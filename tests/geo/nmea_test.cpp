/*
 * Tests the NMEA reader against recorded receiver logs and hand-made sentences. NmeaScan
 * classifies every GGA, RMC and GLL sentence in a buffer with a verdict. NmeaDecode publishes at
 * most one position per buffer, and NmeaHasSentence reports whether a buffer holds a complete
 * sentence. NmeaField copies a single comma-separated field, and GpsReportPiece writes one text or
 * JSON line per refused sentence plus the published position. The recorded logs are read in
 * kGpsReadSize pieces, the same way the reader receives them.
 */
#include "geo/Nmea.h"
#include "geo/GpsReport.h"

#include "NmeaLogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kv {
namespace {

using test::kNmeaLogs;
using test::ReadLog;

// "$" + body + "*hh" with the right checksum.
std::string Sentence(const std::string& body) {
    // The checksum is the XOR of every byte between the dollar sign and the star, which is why the
    // body is summed before the dollar sign is added.
    unsigned char sum = 0;
    for (char c : body)
        sum ^= (unsigned char)c;
    char tail[8];
    // Upper-case two-digit hex plus CR LF needs six bytes including the terminator, so eight
    // always fits.
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

std::vector<NmeaSentence> ScanAll(const std::string& data) {
    // One slot per seven bytes plus one is offered to NmeaScan, then the vector is shrunk to the
    // count it returns.
    std::vector<NmeaSentence> out(data.size() / 7 + 1);
    out.resize(size_t(NmeaScan(data.data(), data.size(), out.data(), int(out.size()))));
    return out;
}

// One receiver log: the hemispheres and the box every accepted position lies in, and how many
// GGA/RMC/GLL sentences of the whole file get each verdict.
struct LogCase {
    const char* file;
    const char* hemispheres; // "" when no sentence may give a position
    double lat0, lat1, lon0, lon1;
    // Compared whole with the counted map, so any verdict missing here must not occur at all in
    // the log.
    std::map<NmeaVerdict, int> verdicts;
};

using V = NmeaVerdict;

// Each box is a few ten-thousandths of a degree wide around where the receiver sat; logs with an
// empty hemisphere string must never yield a position.
const LogCase kLogCases[] = {
    {"bu353s4.log", "SE", -37.7849, -37.7847, 175.3148, 175.3150, {{V::Position, 50}}},
    {"garmin48.log", "SE", -45.4577, -45.4575, 167.1526, 167.1529, {{V::Position, 21}}},
    {"haicom-305N.log",
     "SE",
     -27.2110,
     -27.2106,
     153.0518,
     153.0524,
     {{V::Position, 136}, {V::NoFix, 11}}},
    {"quectel.log",
     "SE",
     -36.7461,
     -36.7459,
     174.7344,
     174.7346,
     {{V::Position, 68}, {V::NoFix, 16}}},
    {"sl869.log",
     "SE",
     -33.6809,
     -33.6795,
     151.2886,
     151.2913,
     {{V::Position, 16}, {V::NoFix, 14}}},
    {"jl-micro-jlt.log", "SE", -34.9083, -34.9081, 138.5959, 138.5961, {{V::Position, 16}}},
    {"GPSmap-76S.log",
     "NW",
     38.9084,
     38.9086,
     -77.4410,
     -77.4408,
     {{V::Position, 12}, {V::NoFix, 24}}},
    {"garmin-10x.log",
     "NW",
     41.7265,
     41.7270,
     -83.6349,
     -83.6345,
     {{V::Position, 19}, {V::NoFix, 9}}},
    {"magellan-ec10.log",
     "NW",
     44.0925,
     44.0927,
     -121.3067,
     -121.3065,
     {{V::Position, 21}, {V::NoFix, 17}}},
    {"hemi.log", "NW", 42.3636, 42.3638, -71.0325, -71.0323, {{V::Position, 21}, {V::NoFix, 194}}},
    {"ericsson-gru04-02-70sec.log",
     "NW",
     41.1932,
     41.1934,
     -111.9426,
     -111.9424,
     {{V::Position, 73}}},
    {"ublox-lea-5q.log", "", 0, 0, 0, 0, {{V::NoFix, 27}}},
    {"telit-he910.log",
     "NE",
     50.8401,
     50.8403,
     4.3469,
     4.3472,
     {{V::Position, 561}, {V::NoFix, 111}}},
    {"bu353-glonass.log",
     "NE",
     55.6865,
     55.6867,
     37.6214,
     37.6217,
     {{V::Position, 17}, {V::NoFix, 20}}},
    {"tn200.log", "", 0, 0, 0, 0, {{V::NoFix, 19}, {V::OutOfRange, 19}}},
    {"gp-320fw-2019-04-07-coldboot.log",
     "NE",
     48.1499,
     48.1501,
     11.5846,
     11.5848,
     {{V::Position, 5}, {V::NoFix, 29}, {V::Checksum, 11}, {V::Truncated, 1}}},
};

// Makes gtest name a failing case by its file alone instead of dumping the struct's bytes.
void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.file;
}

class ReceiverLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(ReceiverLog, PositionsAndRefusals) {
    const LogCase& c = GetParam();
    if (!std::filesystem::exists(kNmeaLogs / c.file))
        GTEST_SKIP() << "test data absent: " << kNmeaLogs;
    const std::string data = ReadLog(kNmeaLogs / c.file);

    // A position also fails if its hemisphere letters differ from the expected pair, so a sign
    // error in latitude or longitude is caught even when the magnitude is right.
    auto inBox = [&c](const GpsPosition& p) {
        return p.latitude >= c.lat0 && p.latitude <= c.lat1 && p.longitude >= c.lon0 &&
               p.longitude <= c.lon1 && p.latHemisphere() == c.hemispheres[0] &&
               p.lonHemisphere() == c.hemispheres[1];
    };
    std::map<NmeaVerdict, int> counts;
    for (const NmeaSentence& s : ScanAll(data)) {
        ++counts[s.verdict];
        if (s.verdict == V::Position) {
            EXPECT_TRUE(inBox(s.position)) << c.file << " @" << s.offset << ": "
                                           << s.position.latitude << ", " << s.position.longitude;
        }
    }
    // Counts cover every scanned sentence, including checksum and truncation refusals, not just
    // the ones that give positions.
    EXPECT_EQ(counts, c.verdicts) << c.file;

    // The reader's view: 1000-byte pieces, one published position per piece at most.
    int published = 0;
    // The last piece is shorter when the log length is not a multiple of kGpsReadSize, and a
    // sentence split between two pieces belongs wholly to neither.
    for (size_t at = 0; at < data.size(); at += kGpsReadSize) {
        const size_t n = std::min(kGpsReadSize, data.size() - at);
        GpsPosition p;
        // Only a return of 1 means a position was published; any other result skips the piece.
        if (NmeaDecode(data.data() + at, n, p) != 1) continue;
        ++published;
        EXPECT_TRUE(inBox(p)) << c.file << " piece at " << at;
        // A piece that yields a position must also be seen as holding a complete sentence.
        EXPECT_EQ(NmeaHasSentence(data.data() + at, n), 1);
    }
    // Logs that expect positions must publish at least one piece, and logs with an empty
    // hemisphere string must publish none.
    EXPECT_EQ(published > 0, c.hemispheres[0] != 0) << c.file;
}

// Test names keep the file name up to its first dot with hyphens turned into underscores, so
// "gp-320fw-2019-04-07-coldboot.log" becomes gp_320fw_2019_04_07_coldboot.
INSTANTIATE_TEST_SUITE_P(Logs, ReceiverLog, ::testing::ValuesIn(kLogCases),
                         [](const ::testing::TestParamInfo<LogCase>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Hand-made sentences for what no recording holds.
struct SentenceCase {
    const char* name;
    std::string buffer;
    NmeaVerdict verdict;
    // Degrees, minutes and whole seconds of latitude, then of longitude. For example, 3341.9565
    // gives 33 degrees and 41.9565 minutes, and the 0.9565 minutes make 57.39 seconds, which is
    // kept as 57.
    std::array<int, 6> parts{}; // when a position
    char ns = 0, ew = 0;
};

// Covers pole and date line limits, out-of-range minutes and degrees, checksum case and errors,
// cut and spliced buffers, malformed fields and each way a sentence can report no fix.
TEST(Nmea, SentenceTable) {
    const std::string rmc = "GPRMC,210818,A,3341.9565,N,11155.4531,W,0.000,0.0,021000,12.3,E";
    const SentenceCase cases[] = {
        {"west RMC", Sentence(rmc), V::Position, {33, 41, 57, 111, 55, 27}, 'N', 'W'},
        {"south and west",
         Sentence("GPGGA,123519,2254.4400,S,04310.5000,W,1,08,0.9,5.0,M,0.0,M,,"),
         V::Position,
         {22, 54, 26, 43, 10, 30},
         'S',
         'W'},
        {"GN talker GLL without status",
         Sentence("GNGLL,4916.4500,N,12311.1200,W,225444"),
         V::Position,
         {49, 16, 27, 123, 11, 7},
         'N',
         'W'},
        {"exact seconds",
         Sentence("GPGLL,0000.0500,N,00000.2500,E,225444,A,A"),
         V::Position,
         {0, 0, 3, 0, 0, 15},
         'N',
         'E'},
        {"pole and date line",
         Sentence("GPGGA,1,9000.0000,N,18000.0000,W,1,08,,,,,,,"),
         V::Position,
         {90, 0, 0, 180, 0, 0},
         'N',
         'W'},
        {"beyond the pole", Sentence("GPGGA,1,9000.0001,N,01000.0000,E,1,08,,,,,,,"),
         V::OutOfRange},
        {"minute 60", Sentence("GPRMC,1,A,3360.0000,N,11155.4531,W,,,,,"), V::OutOfRange},
        {"longitude 200", Sentence("GPRMC,1,A,3300.0000,N,20000.0000,E,,,,,"), V::OutOfRange},
        {"wrong checksum", "$" + rmc + "*5C\r\n", V::Checksum},
        {"lower-case checksum",
         "$" + rmc + "*5d\r\n",
         V::Position,
         {33, 41, 57, 111, 55, 27},
         'N',
         'W'},
        {"no star", "$" + rmc + "\r\n", V::Truncated},
        {"cut by the buffer", Sentence(rmc).substr(0, 40), V::Truncated},
        {"checksum cut by the buffer", Sentence(rmc).substr(0, rmc.size() + 2), V::Truncated},
        {"spliced", "$GPRMC,210818,A,3341.9" + Sentence("GPGSV,3,1,11"), V::Truncated},
        {"NUL inside", "$GPRMC,210818,A,3341" + std::string(4, '\0') + ".9565,N*00", V::Truncated},
        {"no hemisphere", Sentence("GPRMC,1,A,3341.9565,,11155.4531,W,,,,,"), V::Malformed},
        {"wrong hemisphere", Sentence("GPRMC,1,A,3341.9565,E,11155.4531,W,,,,,"), V::Malformed},
        {"sign in a number", Sentence("GPRMC,1,A,-3341.9565,N,11155.4531,W,,,,,"), V::Malformed},
        {"field too long", Sentence("GPRMC,1,A,3341.95650000000000000000001,N,11155.4531,W,,,,,"),
         V::Malformed},
        {"too few fields", Sentence("GPRMC,1,A,3341.9565,N"), V::Malformed},
        {"empty position", Sentence("GPGGA,,,,,,0,,,,M,,M,,"), V::NoFix},
        {"RMC void", Sentence("GPRMC,1,V,3341.9565,N,11155.4531,W,,,,,"), V::NoFix},
        {"GGA quality 0", Sentence("GPGGA,1,3341.9565,N,11155.4531,W,0,08,,,,,,,"), V::NoFix},
        {"GLL void", Sentence("GPGLL,3341.9565,N,11155.4531,W,1,V,N"), V::NoFix},
    };
    for (const SentenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<NmeaSentence> found = ScanAll(c.buffer);
        // Every buffer, even a spliced or cut one, must come out as exactly one classified
        // sentence.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].verdict, c.verdict) << NmeaVerdictName(found[0].verdict);
        GpsPosition p;
        // NmeaDecode gives 1 only for a position and -1 for every refusal, whatever the verdict.
        EXPECT_EQ(NmeaDecode(c.buffer.data(), c.buffer.size(), p),
                  c.verdict == V::Position ? 1 : -1);
        if (c.verdict != V::Position) continue;
        EXPECT_EQ(p.parts, c.parts);
        EXPECT_EQ(p.latHemisphere(), c.ns);
        EXPECT_EQ(p.lonHemisphere(), c.ew);
    }
}

// GGA is taken over RMC, and RMC over GLL, whatever order they arrive in. A GGA with quality 0
// drops out and lets the RMC win, and of two RMCs the first one (20 degrees) is kept.
TEST(Nmea, ReaderPrefersGgaThenRmcThenGll) {
    const std::string gll = Sentence("GPGLL,1000.0000,N,01000.0000,E,1,A,A");
    const std::string rmc = Sentence("GPRMC,1,A,2000.0000,N,02000.0000,E,,,,,");
    const std::string gga = Sentence("GPGGA,1,3000.0000,N,03000.0000,E,1,08,,,,,,,");
    const std::string voidGga = Sentence("GPGGA,1,4000.0000,N,04000.0000,E,0,08,,,,,,,");
    struct Case {
        std::string buffer;
        int degrees;
    } cases[] = {{gll + rmc + gga, 30},
                 {gll + rmc, 20},
                 {gll, 10},
                 {voidGga + rmc + gll, 20},
                 {rmc + Sentence("GPRMC,1,A,2100.0000,N,02000.0000,E,,,,,"), 20}};
    for (const Case& c : cases) {
        GpsPosition p;
        ASSERT_EQ(NmeaDecode(c.buffer.data(), c.buffer.size(), p), 1);
        EXPECT_EQ(p.parts[0], c.degrees);
    }
}

TEST(Nmea, BufferIsReadByLengthNotAsText) {
    const std::string gga = Sentence("GPGGA,1,3000.0000,S,03000.0000,W,1,08,,,,,,,");
    // A NUL before the sentence does not end the search, and a full buffer needs no terminator.
    std::string buffer = std::string("\0\0\0\r\n", 5) + gga;
    // Padding to exactly kGpsReadSize with no trailing NUL shows the decoder stops at the given
    // length.
    buffer.resize(kGpsReadSize, 'x');
    std::vector<char> exact(buffer.begin(), buffer.end()); // no terminator after the last byte
    GpsPosition p;
    ASSERT_EQ(NmeaDecode(exact.data(), exact.size(), p), 1);
    EXPECT_EQ(p.latitude, -30.0);
    EXPECT_EQ(p.longitude, -30.0);
    EXPECT_EQ(NmeaHasSentence(exact.data(), exact.size()), 1);
    // The same sentence ending exactly at the buffer's end is still complete.
    const std::string tail = gga.substr(0, gga.size() - 2); // without CR LF
    // Without CR LF the sentence still ends at its checksum; removing one more byte cuts the
    // checksum and makes it incomplete.
    EXPECT_EQ(NmeaHasSentence(tail.data(), tail.size()), 1);
    EXPECT_EQ(NmeaHasSentence(tail.data(), tail.size() - 1), -1);
    EXPECT_EQ(NmeaHasSentence(nullptr, 0), -1);
}

// Field 0 is the talker and type. An empty field returns 0 but leaves the slot as it was, and a
// missing field or one longer than the slot returns -1, also leaving it untouched.
TEST(Nmea, FieldTable) {
    const std::string s = "GPGGA,a,,ccc," + std::string(26, 'd') + "," + std::string(27, 'e');
    struct Case {
        int k;
        int result;
        const char* text; // slot after the call, which starts as "old"
    } cases[] = {{1, 0, "a"},    {2, 0, "old"},  {3, 0, "ccc"},  {4, 0, nullptr},
                 {5, -1, "old"}, {6, -1, "old"}, {0, 0, "GPGGA"}};
    for (const Case& c : cases) {
        char slot[kNmeaFieldCapacity] = "old";
        EXPECT_EQ(NmeaField(s.data(), s.size(), 0, c.k, slot, sizeof slot), c.result) << c.k;
        // A null text stands for the 26 'd' characters, the longest field shown to fit the slot.
        EXPECT_EQ(std::string(slot), c.text ? std::string(c.text) : std::string(26, 'd')) << c.k;
    }
    char small[3] = "ol";
    // "ccc" plus its terminator needs four bytes, so a three-byte slot is refused and left as it
    // was.
    EXPECT_EQ(NmeaField(s.data(), s.size(), 0, 3, small, sizeof small), -1); // "ccc" needs 4
    EXPECT_EQ(std::string(small), "ol");
}

TEST(GpsReport, OneLinePerRefusalAndThePublishedPosition) {
    // The pieces start at offsets 0, 22, 37 and 82: the cut RMC is 22 bytes long, the GLL sentence
    // 15 and the void RMC 45.
    const std::string piece = "$GPRMC,1,A,3341.9565,N" + Sentence("GPGLL,1,V") +
                              Sentence("GPRMC,1,V,3341.9565,N,11155.4531,W,,,,,") +
                              Sentence("GPRMC,210818,A,3341.9565,N,11155.4531,W,0,0,021000,,");
    std::string text, json;
    EXPECT_EQ(GpsReportPiece(piece.data(), piece.size(), 1000, false, text), 1);
    // Offsets are the base 1000 plus the position in the piece. The decimal values come from
    // minutes over 60: 33 + 41.9565/60 = 33.699275, and 111 + 55.4531/60 = 111.924218 west.
    EXPECT_EQ(text, "refused  RMC at byte 1000: truncated\n"
                    "refused  GLL at byte 1022: malformed\n"
                    "refused  RMC at byte 1037: no fix\n"
                    "position N 33\u00B0 41' 57\"  W 111\u00B0 55' 27\"  (33.699275, -111.924218) "
                    "from RMC at byte 1082\n");
    // In JSON mode only the last object, the published position, is checked, and with base 0 its
    // offset is 82.
    EXPECT_EQ(GpsReportPiece(piece.data(), piece.size(), 0, true, json), 1);
    EXPECT_EQ(json.substr(json.rfind('{')),
              "{\"offset\":82,\"sentence\":\"RMC\",\"lat\":33.699275,\"lon\":-111.924218,"
              "\"latitude\":\"N 33 41 57\",\"longitude\":\"W 111 55 27\"}\n");
    std::string none;
    // The first 20 bytes hold only the cut RMC, so nothing is published and the return is 0.
    EXPECT_EQ(GpsReportPiece(piece.data(), 20, 0, false, none), 0);
    EXPECT_EQ(none, "refused  RMC at byte 0: truncated\n");
}

} // namespace
} // namespace kv
