// Decoding one 1000-byte read, as the GPS reader does on every request.
#include "geo/Nmea.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Buffer without any position: every sentence is checked and parsed, none ends the search early.
std::string NoFixBuffer() {
    // The RMC and GLL sentences carry status V and GGA carries fix quality 0, so none of the four
    // gives a position.
    const char* bodies[] = {"GPGSV,3,1,11,23,87,270,,13,68,270,,24,60,270,,04,41,270,",
                            "GPRMC,235948.00,V,0000.0000,N,00000.0000,E,,,161206,,,N",
                            "GPGGA,235952.00,0000.0000,N,00000.0000,E,0,00,0.0,,M,,M,,",
                            "GPGLL,0000.0000,N,00000.0000,E,000418.00,V,N"};
    std::string s;
    // Sentences repeat until at least kGpsReadSize bytes exist; the resize below can cut the last
    // sentence short.
    for (int i = 0; s.size() < kv::kGpsReadSize; ++i) {
        const std::string body = bodies[i % 4];
        // The checksum is the XOR of every character between $ and *, printed as two hex digits.
        unsigned char sum = 0;
        for (char c : body)
            sum ^= (unsigned char)c;
        char tail[8];
        // "*XX\r\n" is 5 characters, plus the terminator, within tail's 8 bytes.
        std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
        s += "$" + body + tail;
    }
    s.resize(kv::kGpsReadSize);
    return s;
}

// Consecutive 1000-byte pieces of a recorded log (an environment variable may name another).
std::string LogPieces(const char* file) {
    // When this variable is unset, the build-time test-data folder is used.
    const char* dir = std::getenv("KORVANE_NMEA_DIR");
    std::ifstream in(std::string(dir ? dir : KORVANE_TESTDATA "/nmea") + "/" + file,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void DecodeBuffer(benchmark::State& state, const std::string& data) {
    // A missing file reads as an empty string, so it lands here.
    if (data.size() < kv::kGpsReadSize) {
        state.SkipWithError("log not found");
        return;
    }
    // Only whole pieces are used; for example, 2500 bytes give 2 pieces and the last 500 bytes are
    // dropped.
    const size_t pieces = data.size() / kv::kGpsReadSize;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        kv::GpsPosition p;
        // Iterations cycle through the pieces in order, wrapping to the first.
        const char* at = data.data() + (i++ % pieces) * kv::kGpsReadSize;
        found += kv::NmeaDecode(at, kv::kGpsReadSize, p) == 1;
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kv::kGpsReadSize));
    // The share of iterations whose decode returned 1.
    state.counters["found"] = double(found) / double(state.iterations());
}

void BM_DecodeNoFix(benchmark::State& state) {
    // Static, so the buffer is built once however often the benchmark runs.
    static const std::string data = NoFixBuffer();
    DecodeBuffer(state, data);
}
void BM_DecodeTelitLog(benchmark::State& state) {
    static const std::string data = LogPieces("telit-he910.log");
    DecodeBuffer(state, data);
}
void BM_DecodeCorruptLog(benchmark::State& state) {
    static const std::string data = LogPieces("gp-320fw-2019-04-07-coldboot.log");
    DecodeBuffer(state, data);
}

BENCHMARK(BM_DecodeNoFix);
BENCHMARK(BM_DecodeTelitLog);
BENCHMARK(BM_DecodeCorruptLog);

} // namespace

BENCHMARK_MAIN();
