/*
 * Checks the Access value converters against fixed inputs and outputs. AccessDateText turns a day
 * count into date-time text and refuses counts outside its range. MoneyText prints an int64 of
 * ten-thousandths. DecimalValue reads point-decimal text while a comma-decimal locale is active.
 * Jet3CodePage picks a code page name from a declared code page or, failing that, from a sort
 * order.
 */
#include "import/AccessValues.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A day count as Access stores it (day 0 is 1899-12-30, the fraction is the time of day) and the
// text it must become.
struct DateCase {
    double days;
    const char* text;
};

// -1.25 is day -1 (1899-12-29) plus a quarter day, 6 hours, counted forward from midnight, giving
// 06:00 rather than 18:00 of the day before. 0.999999999 days is 86399.9999 s, which rounds to
// 86400 s and so to the next midnight.
TEST(AccessDateText, ConvertsDayNumbersAcrossTheWholeRange) {
    const DateCase cases[] = {
        {0, "1899-12-30 00:00:00"},
        {1.5, "1899-12-31 12:00:00"},
        {-1.25, "1899-12-29 06:00:00"}, // negative: the fraction still counts forward
        {-0.5, "1899-12-30 12:00:00"},
        {1.0 / 3, "1899-12-30 08:00:00"},
        {2, "1900-01-01 00:00:00"},
        {60, "1900-02-28 00:00:00"}, // 1900 has no 29 February
        {61, "1900-03-01 00:00:00"},
        {36526, "2000-01-01 00:00:00"},
        {36585, "2000-02-29 00:00:00"},
        {-36522, "1800-01-01 00:00:00"},
        {-328716, "1000-01-01 00:00:00"},
        {-657434, "0100-01-01 00:00:00"},
        {-657434.75, "0100-01-01 18:00:00"},
        {2958465 + 86399.0 / 86400, "9999-12-31 23:59:59"},
        {0.999999999, "1899-12-31 00:00:00"}, // rounds up into the next day
        {44532.000011574, "2021-12-02 00:00:01"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(kv::AccessDateText(c.days, out)) << c.days;
        EXPECT_EQ(out, c.text) << c.days;
    }
}

TEST(AccessDateText, RefusesValuesAccessCannotHold) {
    // -657435 is the day before 0100-01-01 and 2958466 the day after 9999-12-31, the two ends of
    // the range the cases above accept.
    const double bad[] = {-657435,
                          2958466,
                          1e300,
                          -1e300,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double d : bad) {
        std::string out;
        EXPECT_FALSE(kv::AccessDateText(d, out)) << d;
    }
}

// The value is a count of ten-thousandths, so 123456 prints as 12.3456. The int64 minimum, whose
// negation cannot be held in an int64, must still print in full.
TEST(MoneyText, KeepsAllFourDecimalsExactly) {
    EXPECT_EQ(kv::MoneyText(0), "0.0000");
    EXPECT_EQ(kv::MoneyText(123456), "12.3456");
    EXPECT_EQ(kv::MoneyText(-1), "-0.0001");
    EXPECT_EQ(kv::MoneyText(std::numeric_limits<std::int64_t>::min()), "-922337203685477.5808");
    EXPECT_EQ(kv::MoneyText(std::numeric_limits<std::int64_t>::max()), "922337203685477.5807");
}

// Under a comma locale only a point is a decimal separator: "32,38" is refused, a leading space or
// sign is allowed, a trailing space is not, and a refused text leaves v untouched at -1.
TEST(DecimalValue, ReadsAPointUnderACommaLocaleAndRefusesTheRest) {
    kvtest::CommaLocale comma;
    if (comma.name().empty()) GTEST_SKIP() << "no comma-decimal locale available";
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"32.3800", true, 32.38}, {"-12.3400", true, -12.34},
        {"0.05", true, 0.05},     {"1.5e-07", true, 1.5e-7},
        {" +7.25", true, 7.25},   {"42", true, 42},
        {"", false, 0},           {"32,38", false, 0},
        {"1.2.3", false, 0},      {"+-1", false, 0},
        {"7.25 ", false, 0},      {"abc", false, 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(kv::DecimalValue(c.text, v), c.ok) << c.text << " under " << comma.name();
        EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -1) << c.text;
    }
    double money = 0;
    // MoneyText output reads back: 323800 gives "32.3800", which gives 32.38.
    EXPECT_TRUE(kv::DecimalValue(kv::MoneyText(323800), money));
    EXPECT_DOUBLE_EQ(money, 32.38);
}

// A declared code page other than 0 wins. A code page of 0, or of 65535 as the 0x412 case shows,
// falls back to the sort order, and sort order 0 ends at CP1252.
TEST(Jet3CodePage, TakesTheDeclaredCodePageThenTheSortOrder) {
    struct Case {
        int codePage, sortOrder;
        const char* name;
    } cases[] = {
        {1252, 0x409, "CP1252"}, {936, 0x804, "CP936"}, {936, 0x409, "CP936"}, {0, 0x804, "CP936"},
        {0, 0x404, "CP950"},     {0, 0x411, "CP932"},   {0, 0x419, "CP1251"},  {0, 0x409, "CP1252"},
        {65535, 0x412, "CP949"}, {0, 0, "CP1252"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::Jet3CodePage(c.codePage, c.sortOrder).toStdString(), c.name)
            << c.codePage << " " << c.sortOrder;
    // Names other than the CPnnnn form, such as GBK, are known too.
    EXPECT_TRUE(kv::CodePageKnown(QStringLiteral("GBK")));
    EXPECT_FALSE(kv::CodePageKnown(QStringLiteral("NO-SUCH-CODE-PAGE")));
}

} // namespace
