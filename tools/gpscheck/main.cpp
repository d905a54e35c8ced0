// korvane-gpscheck: reads a GPS receiver (a serial device) or a recorded log of one with the
// program's own receiver code and prints what Korvane would make of it.
#include "geo/Gps.h"
#include "geo/GpsReport.h"
#include "platform/AppGlobals.h"
#include "platform/SerialPort.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// Printed on standard output for --help, and on standard error after an unknown option or when no
// input is given.
const char* kUsage =
    "Usage: korvane-gpscheck [--baud N] [--json] [--count N] [--interval MS] DEVICE|FILE\n"
    "Reads a GPS receiver on a serial DEVICE (/dev/ttyUSB0, COM1, ...) or a recorded FILE of\n"
    "its output the way Korvane does, and prints each position Korvane would take from it\n"
    "(the latitude and longitude Go to shows, and decimal degrees) and each GGA, RMC or GLL\n"
    "sentence it refuses, with the reason (truncated, checksum, no fix, out of range,\n"
    "malformed).\n\n"
    "  --baud N       line speed of the device (default 4800)\n"
    "  --json         one JSON object per line instead of text\n"
    "  --count N      stop after N positions (a device is read until interrupted otherwise)\n"
    "  --interval MS  time between reads of a device (default 3000, as in Korvane)\n"
    "  --language en|zh  language of the messages (default: Chinese when LANG names zh)\n"
    "  --help         show this help\n\n"
    "Exit status: 0 at least one position, 1 none, 2 wrong use or the input cannot be read.\n";

// Set by the SIGINT and SIGTERM handlers installed for the device loop; the loop and its 50 ms
// sleeps poll it.
volatile std::sig_atomic_t g_stop = 0;

// The language the environment asks for: Chinese for a zh locale, else English.
int EnvironmentLanguage() {
    // The first variable that is set and non-empty decides on its own: with LC_ALL=C and
    // LANG=zh_CN.UTF-8 the result is 0, because LC_ALL ends the search.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v) return std::strncmp(v, "zh", 2) == 0;
    return 0;
}

// "korvane-gpscheck: <device>: <what is wrong> (<the system's reason>)" on standard error.
void DeviceProblem(const std::string& input, const std::string& device, const QString& why) {
    // The resolved device is appended in parentheses only when it is non-empty and differs from
    // what the user typed.
    std::string shown = input;
    if (!device.empty() && device != input) shown += " (" + device + ")";
    std::fprintf(stderr, "korvane-gpscheck: %s: %s\n", shown.c_str(), why.toUtf8().constData());
}

bool Number(const char* text, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    // Rejects empty text, trailing characters, overflow and negative values; 0 passes, so --count
    // 0 means no limit and --interval 0 means no wait.
    return errno == 0 && end != text && *end == 0 && out >= 0;
}

} // namespace

int main(int argc, char** argv) {
    long baud = 4800, count = 0, interval = 3000;
    bool json = false;
    // Read before the arguments, so a --language option given later overrides the environment.
    kv::G().LanguageFlag = EnvironmentLanguage();
    std::string input;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the following argument; a missing or invalid value ends the process with status
        // 2.
        auto value = [&](long& out) {
            if (i + 1 >= argc || !Number(argv[++i], out)) {
                std::fprintf(stderr, "korvane-gpscheck: %s needs a number\n", a.c_str());
                std::exit(2);
            }
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--language") {
            // A trailing --language with nothing after it yields an empty string and is rejected.
            const std::string l = i + 1 < argc ? argv[++i] : "";
            if (l != "en" && l != "zh") {
                std::fprintf(stderr, "korvane-gpscheck: --language needs en or zh\n");
                return 2;
            }
            kv::G().LanguageFlag = l == "zh" ? 1 : 0;
        } else if (a == "--baud") {
            value(baud);
        } else if (a == "--count") {
            value(count);
        } else if (a == "--interval") {
            value(interval);
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "korvane-gpscheck: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else if (input.empty()) {
            input = a;
        } else {
            std::fprintf(stderr, "korvane-gpscheck: only one device or file can be given\n");
            return 2;
        }
    }
    if (input.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Checked even when the input turns out to be a file.
    if (!kv::SerialPort::supportedBaud(int(baud))) {
        std::fprintf(stderr, "korvane-gpscheck: unsupported line speed %ld\n", baud);
        return 2;
    }

    long positions = 0;
    std::string out;
    char buffer[kv::kGpsReadSize];
    const std::string device = kv::SerialDevicePath(input);
    struct stat st {};
    // Only a regular file is read as a recording; a character device, or a path that stat cannot
    // find, goes to the serial route.
    const bool isFile = ::stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode);

    if (isFile) {
        // A recording is fed in the pieces the reader takes.
        std::FILE* f = std::fopen(input.c_str(), "rb");
        if (!f) {
            std::fprintf(stderr, "korvane-gpscheck: cannot read %s: %s\n", input.c_str(),
                         std::strerror(errno));
            return 2;
        }
        std::size_t offset = 0, n;
        // offset carries the byte position across pieces, and positions adds what each piece
        // reports. Because the check comes after a whole piece, output can pass --count.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            out.clear();
            positions += kv::GpsReportPiece(buffer, n, offset, json, out);
            std::fputs(out.c_str(), stdout);
            offset += n;
            if (count > 0 && positions >= count) break;
        }
        std::fclose(f);
        return positions > 0 ? 0 : 1;
    }

    kv::SerialPort port;
    // An empty path means SerialDevicePath could not resolve the input to a port.
    if (device.empty()) {
        DeviceProblem(input, device, kv::Tx("there is no such serial port", "没有这个串行口"));
        return 2;
    }
    if (!port.open(device, int(baud))) {
        DeviceProblem(input, device, kv::SerialFailureText(port.failure(), port.error()));
        return 2;
    }
    std::fprintf(stderr, "korvane-gpscheck: reading %s at %ld baud every %ld ms; Ctrl+C stops\n",
                 device.c_str(), baud, interval);
    // Installed only once the port is open; before that, Ctrl+C ends the process the default way.
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::size_t offset = 0;
    while (!g_stop && (count == 0 || positions < count)) {
        // The wait is split into 50 ms naps so a signal stops the tool within about 50 ms. The
        // default 3000 ms interval is 60 naps.
        for (long waited = 0; waited < interval && !g_stop; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (g_stop) break;
        const long n = port.read(buffer, sizeof buffer);
        if (n < 0) {
            DeviceProblem(input, device, kv::SerialFailureText(port.failure(), port.error()));
            return 2;
        }
        // An empty read is reported and the loop goes on; it does not count as a failure.
        if (n == 0) {
            std::fprintf(stderr, "korvane-gpscheck: nothing received\n");
            continue;
        }
        out.clear();
        const int found = kv::GpsReportPiece(buffer, std::size_t(n), offset, json, out);
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
        offset += std::size_t(n);
        // On a device a read counts at most once, however many positions GpsReportPiece found in
        // it.
        if (found) {
            ++positions;
            port.purge(); // as the reader does: what waited is older than this position
        }
    }
    return positions > 0 ? 0 : 1;
}
