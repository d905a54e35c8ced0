/*
 * Converts between a date or time text and its six field strings, and checks the fields before
 * joining them back. SplitDateTimeText cuts the text with splitInOrder and then blanks every field
 * unless all are digits. ComposeDateTimeText calls composeDate and/or composeTime. These validate
 * with twoDigitField and daysInMonth and return the first failure's message through fail. No state
 * is shared between calls.
 */
#include "tables/DateTimeText.h"

#include "platform/AppGlobals.h"

#include <QStringList>

namespace kv {
namespace {

// An empty string counts as all digits, so empty fields survive splitting. Only ASCII 0-9 pass.
bool allDigits(const QString& s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Fields separated by the given separators in order; the last field keeps the rest.
QStringList splitInOrder(const QString& text, const QList<QChar>& separators) {
    // This always returns separators.size() + 1 parts. For example, "2024-05" with {'-','-'} gives
    // "2024", "05" and a padded empty day.
    QStringList parts;
    int from = 0;
    for (QChar sep : separators) {
        const int at = text.indexOf(sep, from);
        if (at < 0) {
            parts << text.mid(from);
            from = int(text.size());
            // Pads with empty strings up to separators.size() + 1 parts in total.
            for (qsizetype i = parts.size(); i <= separators.size(); ++i)
                parts << QString();
            return parts;
        }
        parts << text.mid(from, at - from);
        from = at + 1;
    }
    // The last part keeps any further separators; "1-2-3-4" gives the day "3-4", which later fails
    // the digits check.
    parts << text.mid(from);
    return parts;
}

// month must already be 1 to 12, since it indexes the table. By the leap rule 2000 has 29 days in
// February and 1900 has 28.
int daysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// One or two digits within [low, high], padded to two; false when not.
bool twoDigitField(const QString& field, int low, int high, QString* out) {
    if (field.isEmpty() || field.size() > 2 || !allDigits(field)) return false;
    const int v = field.toInt();
    if (v < low || v > high) return false;
    *out = field.size() == 1 ? QStringLiteral("0") + field : field;
    return true;
}

DateTimeResult fail(const char* english, const char* chinese) {
    return {false, {}, Tx(english, chinese)};
}

DateTimeResult composeDate(const DateTimeFields& f) {
    // The year must be exactly four digits and not 0000, so "632" is refused while "0632" is
    // accepted.
    if (f.Year.size() != 4 || !allDigits(f.Year) || f.Year.toInt() < 1)
        return fail("The year has four digits (0632 for the year 632)",
                    "年份须为四位数字 (632 年写作 0632)");
    QString month, day;
    if (!twoDigitField(f.Month, 1, 12, &month))
        return fail("The month is a number from 1 to 12", "月份须为 1 至 12 的数字");
    // The day's upper bound uses the checked month and the year, so 2023-02-29 is refused while
    // 2024-02-29 passes.
    if (!twoDigitField(f.Day, 1, daysInMonth(f.Year.toInt(), month.toInt()), &day))
        return fail("That month has no such day", "该月没有这一天");
    return {true, f.Year + u'-' + month + u'-' + day, {}};
}

DateTimeResult composeTime(const DateTimeFields& f) {
    QString hour, minute, second;
    if (!twoDigitField(f.Hour, 0, 23, &hour))
        return fail("The hour is a number from 0 to 23", "小时须为 0 至 23 的数字");
    if (!twoDigitField(f.Minute, 0, 59, &minute))
        return fail("The minute is a number from 0 to 59", "分钟须为 0 至 59 的数字");
    if (!twoDigitField(f.Second, 0, 59, &second))
        return fail("The second is a number from 0 to 59", "秒须为 0 至 59 的数字");
    return {true, hour + u':' + minute + u':' + second, {}};
}

} // namespace

DateTimeFields SplitDateTimeText(DateTimeKind kind, const QString& text) {
    DateTimeFields f;
    if (text.isEmpty()) return f;
    QString t = text;
    if (kind != DateTimeKind::Date) {
        // The fraction is cut only when a '.' follows the last ':', so "12:30:15.250" becomes
        // "12:30:15". A date text is never cut.
        const int dot = int(t.lastIndexOf(u'.'));
        if (dot > t.lastIndexOf(u':') && t.lastIndexOf(u':') >= 0) t.truncate(dot);
    }
    QStringList p;
    switch (kind) {
    case DateTimeKind::Date:
        p = splitInOrder(t, {u'-', u'-'});
        f.Year = p[0], f.Month = p[1], f.Day = p[2];
        break;
    case DateTimeKind::Time:
        p = splitInOrder(t, {u':', u':'});
        f.Hour = p[0], f.Minute = p[1], f.Second = p[2];
        break;
    case DateTimeKind::DateTime:
        p = splitInOrder(t, {u'-', u'-', u' ', u':', u':'});
        f = {p[0], p[1], p[2], p[3], p[4], p[5]};
        break;
    }
    // A partial text such as "2024" keeps its year with the other fields empty, because empty
    // fields pass allDigits.
    for (const QString* s : {&f.Year, &f.Month, &f.Day, &f.Hour, &f.Minute, &f.Second})
        if (!allDigits(*s)) return {};
    return f;
}

DateTimeResult ComposeDateTimeText(DateTimeKind kind, const DateTimeFields& fields) {
    switch (kind) {
    case DateTimeKind::Date:
        return composeDate(fields);
    case DateTimeKind::Time:
        return composeTime(fields);
    case DateTimeKind::DateTime: {
        // The date is checked first, so a date error is reported even when the time is also wrong.
        DateTimeResult d = composeDate(fields);
        if (!d.Ok) return d;
        DateTimeResult t = composeTime(fields);
        if (!t.Ok) return t;
        return {true, d.Text + u' ' + t.Text, {}};
    }
    }
    // Reached only for a value outside the three kinds; Ok is false and Error is empty.
    return {};
}

// The clock fields are not padded; 9:05:07 gives "9", "5" and "7", which composeTime pads to
// "09:05:07".
DateTimeFields CurrentDateTimeFields(const QDateTime& now) {
    const QDate d = now.date();
    const QTime t = now.time();
    return {QString::number(d.year()), QString::number(d.month()),  QString::number(d.day()),
            QString::number(t.hour()), QString::number(t.minute()), QString::number(t.second())};
}

} // namespace kv
