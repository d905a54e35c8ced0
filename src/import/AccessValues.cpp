#include "import/AccessValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iconv.h>

namespace kv {
namespace {

// First and last day Access can hold: 0100-01-01 and 9999-12-31, counted from 1899-12-30.
constexpr long long kFirstDay = -657434;
constexpr long long kLastDay = 2958465;
// 1899-12-30 counted from 1970-01-01.
constexpr long long kAccessEpoch = -25569;

// Year, month and day of a day count from 1970-01-01 in the proleptic Gregorian calendar
// (the era method: 400-year cycles of 146097 days starting on a 1 March).
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);                            // [0, 146096]
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // [0, 399]
    y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100); // [0, 365]
    const unsigned mp = (5 * doy + 2) / 153;                      // [0, 11]
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

} // namespace

bool AccessDateText(double days, std::string& out) {
    if (!std::isfinite(days) || days < double(kFirstDay) - 1 || days > double(kLastDay) + 1)
        return false;
    double whole = 0;
    const double fraction = std::fabs(std::modf(days, &whole));
    long long day = (long long)whole;
    long long seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) { // a time that rounds up to midnight belongs to the next day
        seconds -= 86400;
        ++day;
    }
    if (day < kFirstDay || day > kLastDay) return false;
    long long y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(day + kAccessEpoch, y, m, d);
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d,
                                seconds / 3600, seconds / 60 % 60, seconds % 60);
    out.assign(buf, size_t(n));
    return true;
}

std::string MoneyText(std::int64_t v) {
    // Work on the magnitude as unsigned so that the most negative value has no overflow.
    const bool negative = v < 0;
    const std::uint64_t mag = negative ? ~std::uint64_t(v) + 1 : std::uint64_t(v);
    char buf[40];
    const int n =
        std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "",
                      (unsigned long long)(mag / 10000), (unsigned long long)(mag % 10000));
    return std::string(buf, size_t(n));
}

bool DecimalValue(std::string_view text, double& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty()) return false;
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = v;
    return true;
}

bool CodePageKnown(const QString& codePage) {
    if (codePage.isEmpty()) return false;
    iconv_t cd = iconv_open("UTF-8", codePage.toLatin1().constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

QString Jet3CodePage(int headerCodePage, int sortOrder) {
    if (headerCodePage > 0) {
        const QString name = QStringLiteral("CP%1").arg(headerCodePage);
        if (CodePageKnown(name)) return name;
    }
    // The ANSI code page of the sort order's language (primary language id, low 10 bits).
    int cp = 1252;
    switch (sortOrder & 0x3ff) {
    case 0x04: // Chinese: Taiwan and Hong Kong use Big5, the rest GBK
        cp = (sortOrder == 0x0404 || sortOrder == 0x0c04 || sortOrder == 0x1404) ? 950 : 936;
        break;
    case 0x11:
        cp = 932;
        break; // Japanese
    case 0x12:
        cp = 949;
        break; // Korean
    case 0x1e:
        cp = 874;
        break; // Thai
    case 0x2a:
        cp = 1258;
        break; // Vietnamese
    case 0x08:
        cp = 1253;
        break; // Greek
    case 0x1f:
        cp = 1254;
        break; // Turkish
    case 0x0d:
        cp = 1255;
        break; // Hebrew
    case 0x01:
        cp = 1256;
        break; // Arabic
    case 0x25:
    case 0x26:
    case 0x27:
        cp = 1257;
        break; // Baltic
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x02:
    case 0x2f:
        cp = 1251;
        break; // Cyrillic
    case 0x05:
    case 0x0e:
    case 0x15:
    case 0x18:
    case 0x1b:
    case 0x24:
        cp = 1250;
        break; // Central Europe
    default:
        break;
    }
    return QStringLiteral("CP%1").arg(cp);
}

} // namespace kv
