/*
 * Tests how date and time text is composed from separate fields, split back into fields, filled
 * from the current time, and edited through the dialog runner. The dialog tests script
 * `ScriptedDialogs` with answers keyed by a dialog id. Each answer is an accept flag plus a
 * callback that edits the dialog model through a `void*`. `MessageRecorder` captures every message
 * shown. The ids used here pair 121 with Date, 122 with Time and 123 with DateTime.
 */
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "tables/DateTimeDialogs.h"

#include <gtest/gtest.h>

using kv::DateTimeFields;
using kv::DateTimeKind;

namespace {

// One row of the compose table. The fields are given in Year, Month, Day, Hour, Minute, Second
// order, and kind decides which of them are read.
struct ComposeCase {
    DateTimeKind kind;
    DateTimeFields fields;
    const char* expected; // nullptr: refused
};

// The rules covered are a year of exactly four digits (two or three digits and 0000 are refused)
// and the leap rules (2008 and 2000 have Feb 29, 1900 does not). Days per month are checked too
// (April 31 is refused), as are empty or non-digit fields, hour 0–23, minute 0–59 and time fields
// of at most two characters. Accepted output is zero-padded, so "5" becomes "05".
TEST(DateTimeText, ComposeTable) {
    const DateTimeKind D = DateTimeKind::Date, T = DateTimeKind::Time, DT = DateTimeKind::DateTime;
    const ComposeCase cases[] = {
        {D, {"2009", "5", "7"}, "2009-05-07"},
        {D, {"09", "5", "7"}, nullptr},    // two-digit year
        {D, {"2009", "13", "1"}, nullptr}, // month 13
        {D, {"2009", "2", "29"}, nullptr}, // not a leap year
        {D, {"2008", "2", "29"}, "2008-02-29"},
        {D, {"1900", "2", "29"}, nullptr}, // century, not a leap year
        {D, {"2000", "2", "29"}, "2000-02-29"},
        {D, {"0632", "1", "1"}, "0632-01-01"},
        {D, {"632", "1", "1"}, nullptr},
        {D, {"9999", "12", "31"}, "9999-12-31"},
        {D, {"0000", "1", "1"}, nullptr},
        {D, {"2009", "04", "31"}, nullptr},
        {D, {"2009", "", "7"}, nullptr},
        {D, {"20a9", "5", "7"}, nullptr},
        {D, {"", "", ""}, nullptr},
        {T, {"", "", "", "7", "5", "0"}, "07:05:00"},
        {T, {"", "", "", "", "5", "0"}, nullptr},   // empty hour
        {T, {"", "", "", "24", "0", "0"}, nullptr}, // hour 24
        {T, {"", "", "", "23", "59", "59"}, "23:59:59"},
        {T, {"", "", "", "23", "60", "0"}, nullptr},
        {T, {"", "", "", "007", "0", "0"}, nullptr}, // three characters
        {DT, {"1996", "7", "4", "0", "0", "0"}, "1996-07-04 00:00:00"},
        {DT, {"1996", "7", "4", "25", "0", "0"}, nullptr},
    };
    for (const ComposeCase& c : cases) {
        const kv::DateTimeResult r = kv::ComposeDateTimeText(c.kind, c.fields);
        // A label such as "2009/5/7 ::" built from the raw fields, so a failing row can be found
        // in the output.
        const QString what = c.fields.Year + "/" + c.fields.Month + "/" + c.fields.Day + " " +
                             c.fields.Hour + ":" + c.fields.Minute + ":" + c.fields.Second;
        // Accepted rows must match the exact text, and refused rows must also carry a non-empty
        // error.
        if (c.expected) {
            EXPECT_TRUE(r.Ok) << what.toStdString() << " " << r.Error.toStdString();
            EXPECT_EQ(r.Text, c.expected) << what.toStdString();
        } else {
            EXPECT_FALSE(r.Ok) << what.toStdString();
            EXPECT_FALSE(r.Error.isEmpty());
        }
    }
}

// Splitting keeps digits as written, leading zeros included, and leaves missing parts empty. Empty
// text and "NULL" give all-empty fields. A ".000" fraction is dropped, and a date-only DateTime
// leaves the time fields empty.
TEST(DateTimeText, SplitTable) {
    struct Case {
        DateTimeKind kind;
        const char* text;
        DateTimeFields expected;
    };
    const Case cases[] = {
        {DateTimeKind::Date, "2009-05-07", {"2009", "05", "07"}},
        {DateTimeKind::Date, "2009-05", {"2009", "05", ""}},
        {DateTimeKind::Date, "", {}},
        {DateTimeKind::Date, "NULL", {}},
        {DateTimeKind::Time, "07:05:09", {"", "", "", "07", "05", "09"}},
        {DateTimeKind::DateTime, "0632-01-01 00:00:00", {"0632", "01", "01", "00", "00", "00"}},
        {DateTimeKind::DateTime, "1996-07-04 10:20:30.000", {"1996", "07", "04", "10", "20", "30"}},
        {DateTimeKind::DateTime, "1996-07-04", {"1996", "07", "04", "", "", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::SplitDateTimeText(c.kind, c.text), c.expected) << c.text;
}

// Unlike split fields, current fields carry no padding: 08:03:00 gives "8", "3" and "0".
TEST(DateTimeText, CurrentFieldsHaveNoLeadingZeros) {
    const DateTimeFields f =
        kv::CurrentDateTimeFields(QDateTime(QDate(2009, 5, 7), QTime(8, 3, 0)));
    EXPECT_EQ(f, (DateTimeFields{"2009", "5", "7", "8", "3", "0"}));
}

// The Date dialog is accepted with a two-digit year. The run reports failure, keeps the original
// text and shows exactly one message titled "Message".
TEST(DateTimeDialog, FailedCheckKeepsTheTextAndSaysWhy) {
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({121, {true, [](void* m) {
                                      static_cast<kv::DateTimeDialogModel*>(m)->Fields.Year = "09";
                                  }}});
    QString text = "2009-05-07";
    EXPECT_FALSE(kv::RunDateTimeDialog(DateTimeKind::Date, text));
    EXPECT_EQ(text, "2009-05-07");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "Message");
}

// The DateTime dialog opens with fields split from the text, leading zeros kept. Changing Hour to
// "9" comes back padded as "09", and success shows no message.
TEST(DateTimeDialog, OpensFilledAndReturnsTheComposedText) {
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    DateTimeFields seen;
    dialogs.answers.insert({123, {true, [&](void* m) {
                                      auto* model = static_cast<kv::DateTimeDialogModel*>(m);
                                      seen = model->Fields;
                                      model->Fields.Hour = "9";
                                  }}});
    QString text = "1996-07-04 00:00:00";
    EXPECT_TRUE(kv::RunDateTimeDialog(DateTimeKind::DateTime, text));
    EXPECT_EQ(seen, (DateTimeFields{"1996", "07", "04", "00", "00", "00"}));
    EXPECT_EQ(text, "1996-07-04 09:00:00");
    EXPECT_TRUE(messages.messages.empty());
}

// A dialog with no scripted answer counts as cancelled, and `shown` records each id that was
// opened.
TEST(DateTimeDialog, CancelLeavesTheText) {
    kv::ScriptedDialogs dialogs; // unscripted: cancelled
    QString text = "07:05:00";
    EXPECT_FALSE(kv::RunDateTimeDialog(DateTimeKind::Time, text));
    EXPECT_EQ(text, "07:05:00");
    EXPECT_EQ(dialogs.shown, std::vector<int>{122});
}

TEST(DateTimeDialog, ChineseMessages) {
    kv::G().LanguageFlag = 1;
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    // Starting from empty text, the callback sets hour 24, which composing refuses.
    dialogs.answers.insert({122, {true, [](void* m) {
                                      auto* model = static_cast<kv::DateTimeDialogModel*>(m);
                                      model->Fields = {"", "", "", "24", "0", "0"};
                                  }}});
    QString text;
    EXPECT_FALSE(kv::RunDateTimeDialog(DateTimeKind::Time, text));
    // The global flag is reset before the assertions, because a failing ASSERT returns early and
    // would otherwise leave Chinese set for later tests.
    kv::G().LanguageFlag = 0;
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "消息");
    EXPECT_EQ(messages.messages[0].second, "小时须为 0 至 23 的数字");
}

} // namespace
