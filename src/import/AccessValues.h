// Value conversions of the Access importer that need no file: dates, money, code pages.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Access keeps a date as days since 1899-12-30: the integer part counts days (negative before
// that day), the fraction is the time of day whatever the sign (-1.25 is 1899-12-29 06:00).
// Writes "YYYY-MM-DD HH:MM:SS" (proleptic Gregorian, time rounded to the second) into `out`
// and returns true; returns false for values outside the years 100-9999 or not finite.
bool AccessDateText(double days, std::string& out);

// Currency: a 64-bit count of ten-thousandths, as exact decimal text ("-12.3400").
std::string MoneyText(std::int64_t tenThousandths);

// A decimal text as written by the conversions above and by libmdb ("-12.3400", "0.05",
// "1.5e-07", blanks and a "+" sign allowed in front) as the nearest double. The decimal mark is
// always ".", whatever the locale the program runs under. False, with `out` untouched, when the
// text is not a whole number of that form.
bool DecimalValue(std::string_view text, double& out);

// The iconv name of the code page a Jet 3 file's texts are written in, from the code page and
// sort order its header declares: the declared code page when iconv knows it, else the
// code page of the sort order's language, else "CP1252".
QString Jet3CodePage(int headerCodePage, int sortOrder);

// True when iconv can convert from `codePage` to UTF-8.
bool CodePageKnown(const QString& codePage);

} // namespace kv
