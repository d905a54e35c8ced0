// The recorded receiver logs shared by the parser and receiver tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kv::test {

inline const std::filesystem::path kNmeaLogs = std::filesystem::path(KORVANE_TESTDATA) / "nmea";

// The whole file, bytes as they are.
inline std::string ReadLog(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace kv::test
