// The date and time texts of the date/time entry dialogs: splitting a shared text into its
// fields and putting checked fields back together.
//
// Forms: date "YYYY-MM-DD", time "HH:MM:SS", date and time "YYYY-MM-DD HH:MM:SS".
// The year is always written with four digits; years before 1000 are entered with leading
// zeros ("0632"), so a two-digit year such as "09" is refused, never guessed.
#pragma once

#include <QDateTime>
#include <QString>

namespace kv {

enum class DateTimeKind {
    Date = 121,     // dialog template 121
    Time = 122,     // dialog template 122
    DateTime = 123, // dialog template 123
};

struct DateTimeFields {
    QString Year, Month, Day, Hour, Minute, Second;
    bool operator==(const DateTimeFields&) const = default;
};

// Splits `text` into the fields of `kind`: the date at "-", the time at ":", the date and time
// at "-", " " and ":"; each field takes the characters up to its separator, the last field the
// rest (a fraction of a second after "." is dropped). A text whose fields are not all digits
// ("NULL", a cell holding something else) and an empty text give empty fields.
DateTimeFields SplitDateTimeText(DateTimeKind kind, const QString& text);

// The result of checking the fields on OK.
struct DateTimeResult {
    bool Ok = false;
    QString Text;  // the composed text when Ok
    QString Error; // the message text in the current language when not Ok
};

// Checks and composes. Every field is digits only: the year four digits, 0001-9999; month 1-12
// and day 1 to the days of that month (Gregorian leap years) of one or two digits, padded to
// two; hour 0-23, minute and second 0-59, of one or two digits, padded to two.
DateTimeResult ComposeDateTimeText(DateTimeKind kind, const DateTimeFields& fields);

// The fields of a clock reading: decimal numbers without leading zeros, the year in full.
DateTimeFields CurrentDateTimeFields(const QDateTime& now);

} // namespace kv
