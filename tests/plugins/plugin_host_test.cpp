// The plug-in host against plug-ins that misbehave: missing exports, failing calls, overlong
// texts, odd sizes and counts.
#include "PluginFixtures.h"

#include "platform/DialogRunner.h"
#include "plugins/PluginDialog.h"
#include "plugins/PluginLibrary.h"

#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <set>

using plugtest::Fake;
using plugtest::kBroken;
using plugtest::kExample;
using plugtest::kFake;

namespace {

// The fixture only resets the globals. Each test loads its library itself, either through load or
// through Fake.
class PluginHostTest : public ::testing::Test {
protected:
    void SetUp() override { kv::G().reset(); }
    kv::MessageRecorder messages;
    kv::PluginHost host;
};

// Gives the same non-null address for every name, so a resolver built on it finds every export it
// is asked for.
void* Dummy(const char*) {
    static int anything;
    return &anything;
}

} // namespace

// Once for each export, the lookup fails on that name alone. The resolver must return exactly that
// name and leave the table without a call slot and incomplete, so a library missing one export
// yields no half-filled table.
TEST(PluginResolve, EachMissingExportIsNamedAndNothingIsTaken) {
    for (const char* missing : kv::kPluginExports) {
        kv::PluginEntryPoints table;
        const QString got = kv::ResolveEntryPoints(
            [missing](const char* name) {
                return std::string(name) == missing ? nullptr : Dummy(name);
            },
            table);
        EXPECT_EQ(got, QString::fromLatin1(missing));
        EXPECT_EQ(table.call, nullptr) << missing;
        EXPECT_FALSE(table.complete()) << missing;
    }
    // Two missing: the first in lookup order is named.
    kv::PluginEntryPoints table;
    // The set's own order does not decide which name is reported; the resolver's lookup order
    // does.
    const std::set<std::string> gone{"SetRSIPsMenuItemSelection", "GetRSIPsDescription"};
    EXPECT_EQ(
        kv::ResolveEntryPoints(
            [&](const char* name) { return gone.count(name) ? nullptr : Dummy(name); }, table),
        "GetRSIPsDescription");
    // All present: the table is complete, each slot from its own name.
    std::map<std::string, void*> symbols;
    // One distinct static cell for each export, at its index in kPluginExports. An empty string
    // from ResolveEntryPoints means nothing was missing. The checks below show that the call slot
    // comes from index 0 and setSelection from index 7.
    static char cells[8];
    for (size_t i = 0; i < kv::kPluginExports.size(); ++i)
        symbols[kv::kPluginExports[i]] = &cells[i];
    EXPECT_EQ(kv::ResolveEntryPoints([&](const char* name) { return symbols[name]; }, table), "");
    EXPECT_TRUE(table.complete());
    EXPECT_EQ(reinterpret_cast<void*>(table.setSelection), &cells[7]);
    EXPECT_EQ(reinterpret_cast<void*>(table.call), &cells[0]);
}

// The broken library lacks GetRSIPsDescription. Loading it over the active example returns -1 and
// posts one error naming that export, and the example stays loaded but switched off. After unload
// clears G().PlugInLib, the same failure is reported in Chinese when LanguageFlag is 1, and then
// nothing is loaded at all.
TEST_F(PluginHostTest, BrokenLibraryIsRefusedNamingItsFirstMissingExport) {
    ASSERT_EQ(host.load(kExample), 0);
    host.setSwitch(true);
    EXPECT_EQ(host.load(kBroken), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "Error Message");
    EXPECT_EQ(messages.messages[0].second,
              "This library is not a Korvane plug-in: it does not export "
              "GetRSIPsDescription()\nHand = NULL, PlugInLib->GetRSIPsDescription()");
    // The library loaded before stays, switched off.
    EXPECT_EQ(host.path(), kExample);
    EXPECT_FALSE(host.active());
    host.unload();
    EXPECT_EQ(kv::G().PlugInLib, nullptr);

    messages.clear();
    kv::G().LanguageFlag = 1;
    EXPECT_EQ(host.load(kBroken), -1);
    EXPECT_TRUE(messages.has(
        QStringLiteral("错误信息"),
        QStringLiteral("此库不是 Korvane 插入功能库: 缺少输出函数 GetRSIPsDescription()\n"
                       "Hand = NULL, PlugInLib->GetRSIPsDescription()")));
    EXPECT_FALSE(host.loaded());
}

// Four paths are refused, each with a single "Error Message" and nothing loaded: a text file with
// a library suffix, a file that does not exist, a bare file name and an empty path. The first two
// fail in the loader, the last two already at the full-path check.
TEST_F(PluginHostTest, FilesThatAreNoLibraryAndRelativePathsAreRefused) {
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.so"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is a text file, not a library\n");
    text.close();
    const struct {
        QString path;
        QString starts;
    } cases[] = {
        {dir.filePath("notes.so"), "The plug-in library cannot be loaded:\n"},
        {dir.filePath("absent.so"), "The plug-in library cannot be loaded:\n"},
        {"korvane-example.so", "A plug-in is loaded only from a full path:\nkorvane-example.so"},
        {"", "A plug-in is loaded only from a full path:\n"},
    };
    for (const auto& c : cases) {
        messages.clear();
        EXPECT_EQ(host.load(c.path), -1) << c.path.toStdString();
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].first, "Error Message");
        EXPECT_TRUE(messages.messages[0].second.startsWith(c.starts))
            << messages.messages[0].second.toStdString();
        EXPECT_FALSE(host.loaded());
    }
    // The loader's own reason follows the first line.
    EXPECT_GT(messages.messages[0].second.size(), 10);
}

// The scripted file dialog answers the fake library twice, then an empty name as a cancel.
// Choosing the same file again reloads it and turns the switch off. The cancel returns -1, keeps
// the switch on and says nothing. Each of the three choices opens the dialog in the plug-in
// folder.
TEST_F(PluginHostTest, ChoosingStartsInThePluginFolderAndResetsTheSwitchEvenForTheSameFile) {
    kv::ScriptedDialogs dialogs;
    dialogs.openFiles << kFake << kFake << QString();
    EXPECT_EQ(host.choose(), 0);
    // A loaded plug-in is confirmed, naming the file and how to use it.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0],
              std::make_pair(QString("Message"), "Plug-in loaded:\n" + kFake +
                                                     "\n\nTools > Call plug-in opens its dialog."));
    host.setSwitch(true);
    EXPECT_TRUE(host.active());
    EXPECT_EQ(host.choose(), 0); // the same library again
    EXPECT_TRUE(host.loaded());
    EXPECT_FALSE(host.active());
    host.setSwitch(true);
    messages.clear();
    EXPECT_EQ(host.choose(), -1); // cancelled: nothing changes, nothing is said
    EXPECT_TRUE(host.active());
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(dialogs.openFolders.size(), 3);
    EXPECT_EQ(dialogs.openFolders[0], kv::PluginFolder());
}

// The asked size becomes an odd side between 1 and 59. For example 4 rises to 5, 58 to 59, 100
// falls to 59, and 0 or -3 give 1. The 1000 x 1000 image holds the whole window around (300, 300),
// so the fake receives side x side samples (25 for side 5) and that same side.
TEST_F(PluginHostTest, PixelWindowFollowsTheClampedSizeAndTellsThePluginTheSideSent) {
    Fake fake(host);
    const struct {
        int asked, side;
    } cases[] = {{1, 1}, {5, 5}, {4, 5}, {100, 59}, {59, 59}, {58, 59}, {0, 1}, {-3, 1}};
    for (const auto& c : cases) {
        fake.set("pixelSize", c.asked);
        // select asks the plug-in for its sizes again, so the size set just before takes effect.
        ASSERT_EQ(host.select("alpha", "Fake 3D"), 0);
        host.setSwitch(true);
        kv::PluginPixelReadout out;
        ASSERT_EQ(
            host.pixelStudy(300, 300, plugtest::Image(1000, 1000, [](int, int) { return 1; }), out),
            1);
        EXPECT_EQ(host.pixelWindowSide(), c.side) << c.asked;
        EXPECT_EQ(fake.get("lastSize"), c.side) << c.asked;
        EXPECT_EQ(fake.get("puts"), c.side * c.side) << c.asked;
        EXPECT_EQ(fake.get("lastCode"), KV_PLUGIN_CALL_PIXEL);
    }
}

TEST_F(PluginHostTest, SamplesOutsideTheImageAreNeitherReadNorSent) {
    Fake fake(host);
    ASSERT_EQ(host.select("alpha", "Fake 3D"), 0);
    host.setSwitch(true);
    std::set<std::pair<int, int>> asked;
    // Samples at a negative x or y count as outside the image. The 5 x 5 window around (0, 1)
    // spans x -2..2 and y -1..3, so all 25 points are asked for but only 3 x 4 are sent.
    kv::PluginPixelSampler sampler = [&](int x, int y, kv::PluginSample& s) {
        asked.insert({x, y});
        if (x < 0 || y < 0) return false;
        s = kv::PluginSample{1, 2, 3, x * 100 + y};
        return true;
    };
    kv::PluginPixelReadout out;
    ASSERT_EQ(host.pixelStudy(0, 1, sampler, out), 1); // 5 x 5 around (0, 1)
    EXPECT_EQ(asked.size(), 25u);
    EXPECT_EQ(fake.get("puts"), 3 * 4); // x 0..2, y 0..3
    // Nothing inside at all: the host's own readout takes over.
    EXPECT_EQ(host.pixelStudy(-10, -10, sampler, out), 0);
    EXPECT_EQ(fake.get("calls"), 1);
}

// The fake's pixel count is clamped to 0..1000: -1 lists nothing and 1000000 lists 1000. A count
// of 0 still leaves the model filled.
TEST_F(PluginHostTest, CountsAreClampedAndListsSorted) {
    Fake fake(host);
    const struct { int count, listed; } cases[] = {{-1, 0}, {1000000, 1000}, {3, 3}};
    for (const auto& c : cases) {
        fake.set("pixelCount", c.count);
        kv::PluginDialogModel model;
        model.open(host);
        EXPECT_TRUE(model.Filled);
        EXPECT_EQ(model.PixelItems.size(), c.listed) << c.count;
    }
    kv::PluginDialogModel model;
    model.open(host);
    // The fake returns "Zeta", "alpha", "Beta"; the model sorts them without regard to case. The
    // description of "alpha" is fetched with index 1, its place in the plug-in's own order.
    EXPECT_EQ(model.PixelItems, QStringList({"alpha", "Beta", "Zeta"}));
    // The first item in the combo's order is selected with its own description (index 1).
    EXPECT_EQ(model.PixelItem, "alpha");
    EXPECT_EQ(model.PixelDescription, "description 1 of list 100077");
    EXPECT_EQ(model.About, "Fake plug-in <b>not bold</b>");
    EXPECT_TRUE(messages.messages.empty());
}

// With overlong on, the fake writes 1000 bytes and no NUL into each text. The host keeps one byte
// less than each buffer: 499 for the about text, names, descriptions and error texts, 99 for the
// result, and the quantity and unit constants minus one. The label is cut at kPluginLabelChars. A
// result of all 'x' has no leading integer, so the value is 0.
TEST_F(PluginHostTest, OverlongTextsAreCutAtTheirDocumentedSizes) {
    Fake fake(host);
    ASSERT_EQ(host.select("alpha", "Fake 3D"), 0);
    host.setSwitch(true);
    fake.set("overlong", 1);
    QString about, name, description;
    ASSERT_EQ(host.description(about), 0);
    EXPECT_EQ(about, QString(499, 'x'));
    ASSERT_EQ(host.item(KV_PLUGIN_LIST_PIXEL, 0, name, description), 0);
    EXPECT_EQ(name.size(), 499);
    EXPECT_EQ(description.size(), 499);
    kv::PluginPixelReadout out;
    ASSERT_EQ(host.pixelStudy(10, 10, plugtest::Image(50, 50, [](int, int) { return 0; }), out), 1);
    EXPECT_EQ(out.result, QString(99, 'x'));
    EXPECT_EQ(out.quantity.size(), kv::kPluginQuantityBytes - 1);
    EXPECT_EQ(out.unit.size(), KV_PLUGIN_UNIT_BYTES - 1);
    EXPECT_EQ(out.label.size(), kv::kPluginLabelChars);
    EXPECT_EQ(out.value, 0);
    // An overlong error text too.
    fake.fail("GetRSIPsMenuItemsNumber", "");
    int p = 0, t = 0;
    EXPECT_EQ(host.itemCounts(p, t), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].second, QString(499, 'e'));
}

// The text is 98 + 3 = 101 bytes, and the result buffer keeps 99 of them. The 99th byte is only
// the lead byte of "值", so it is dropped rather than decoded. The complete "12 值" survives, and
// the label joins quantity, result and unit.
TEST_F(PluginHostTest, UtfEightCutInTheMiddleOfACharacterIsDropped) {
    Fake fake(host);
    ASSERT_EQ(host.select("alpha", "Fake 3D"), 0);
    host.setSwitch(true);
    // 98 bytes of 'a' then a three-byte character: only its first byte fits before the NUL.
    const QByteArray text = QByteArray(98, 'a') + QStringLiteral("值").toUtf8();
    fake.setText("result", text.constData());
    kv::PluginPixelReadout out;
    ASSERT_EQ(host.pixelStudy(10, 10, plugtest::Image(50, 50, [](int, int) { return 0; }), out), 1);
    EXPECT_EQ(out.result, QString(98, 'a'));
    fake.setText("result", "12 值");
    ASSERT_EQ(host.pixelStudy(10, 10, plugtest::Image(50, 50, [](int, int) { return 0; }), out), 1);
    EXPECT_EQ(out.result, QStringLiteral("12 值"));
    EXPECT_EQ(out.label, QStringLiteral("Fake 12 值 (u)"));
}

// The leading integer is read after optional spaces and a sign and saturates at the int32 limits.
// Text without digits, or an empty text, gives 0. pixelValue sends a single sample with size 1 and
// returns 1 when the call succeeds.
TEST_F(PluginHostTest, ResultTextsReadTheirLeadingInteger) {
    const struct {
        const char* text;
        long long value;
    } cases[] = {{"42.7 mm", 42},
                 {"-7x", -7},
                 {"abc", 0},
                 {"  +15", 15},
                 {"", 0},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483648LL}};
    Fake fake(host);
    ASSERT_EQ(host.select("alpha", "Fake 3D"), 0);
    host.setSwitch(true);
    for (const auto& c : cases) {
        EXPECT_EQ(kv::PluginResultValue(QString::fromUtf8(c.text)), c.value) << c.text;
        fake.setText("result", c.text);
        long long v = 12345;
        ASSERT_EQ(host.pixelValue(1, 2, 3, v), 1);
        EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(fake.get("lastSize"), 1);
    EXPECT_EQ(fake.get("puts"), 1);
}

TEST_F(PluginHostTest, PerPixelPassEndsAtTheFirstFailureWithOneMessage) {
    Fake fake(host);
    ASSERT_EQ(host.select("alpha", "Fake 3D"), 0);
    host.setSwitch(true);
    // CallRSIPsFunction succeeds three times and fails on the fourth call. The loop stops at that
    // -1 with three values done. The single message appends the switch-off note, and later calls
    // return 0 without calling the plug-in or adding messages.
    fake.fail("CallRSIPsFunction", "value out of range", 3);
    // A filter pass as the image filter runs it: stop at the first -1.
    int done = 0, rc = 0;
    for (int pixel = 0; pixel < 100 && rc >= 0; ++pixel) {
        long long v = 0;
        rc = host.pixelValue(10, 20, 30, v);
        if (rc == 1) ++done;
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(done, 3);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "Error Message");
    EXPECT_EQ(messages.messages[0].second,
              "value out of range\n\nThe plug-in functions have been switched off.");
    EXPECT_FALSE(host.active());
    long long v = 0;
    EXPECT_EQ(host.pixelValue(10, 20, 30, v), 0); // off: the filter's own value from now on
    EXPECT_EQ(messages.messages.size(), 1u);
}

// A loaded library that was never selected or switched on receives no call from any of the three
// entry points. Switching on after unload still leaves the host inactive.
TEST_F(PluginHostTest, InactiveHostCallsNothing) {
    Fake fake(host);
    long long v = 0;
    kv::PluginPixelReadout out;
    int32_t cells[4] = {};
    kv::PluginGridView grid{1, 1, cells, cells + 1, cells + 2, cells + 3};
    QString title;
    EXPECT_EQ(host.pixelValue(1, 2, 3, v), 0);
    EXPECT_EQ(host.pixelStudy(1, 1, plugtest::Image(9, 9, [](int, int) { return 0; }), out), 0);
    EXPECT_EQ(host.process3D(grid, title), 0);
    EXPECT_EQ(fake.get("calls"), 0);
    host.unload();
    host.setSwitch(true);
    EXPECT_FALSE(host.active()); // switched on but nothing loaded
}

TEST_F(PluginHostTest, ThreeDHandOffSendsTheActualGridAndKeepsItOnFailure) {
    Fake fake(host);
    ASSERT_EQ(host.select("alpha", "Fake 3D"), 0);
    host.setSwitch(true);
    // The 37 x 37 grid sits inside 240-wide rows, so the host must step by the stride. Cells
    // outside the grid hold -1, and the values inside are i * 100 + j.
    constexpr int kStride = 240, kN = 37;
    std::vector<int32_t> red(kStride * kStride, 5), green(red), blue(red), value(red.size(), -1);
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            value[size_t(i * kStride + j)] = i * 100 + j;
    const std::vector<int32_t> before = value;
    kv::PluginGridView grid{kN, kStride, red.data(), green.data(), blue.data(), value.data()};
    QString title;

    // The read-back fails after 500 of the 1369 cells. The grid must still equal its copy, so no
    // cell read before the failure may reach it, and the title stays empty.
    fake.fail("GetResultDataFromRSIPsBuff", "lost the result", 500);
    EXPECT_EQ(host.process3D(grid, title), -1);
    EXPECT_EQ(value, before); // half read back: nothing changed
    EXPECT_TRUE(title.isEmpty());
    EXPECT_TRUE(messages.has("Error Message",
                             "lost the result\n\nThe plug-in functions have been switched off."));
    EXPECT_EQ(fake.get("puts"), kN * kN);
    EXPECT_EQ(fake.get("lastSize"), kN);
    EXPECT_EQ(fake.get("lastCode"), KV_PLUGIN_CALL_3D);

    // An empty name clears the failing export, since no export is called "". The fake adds 1000 to
    // each value it returns, so cell (36, 36) becomes 4636. A side of 241 exceeds the 240 capacity
    // and is refused before any call, so the count stays at 2.
    fake.setText("fail", "");
    host.setSwitch(true);
    ASSERT_EQ(host.process3D(grid, title), 1);
    EXPECT_EQ(title, "Fake 3D");
    EXPECT_EQ(value[size_t(36 * kStride + 36)], 3636 + 1000);
    EXPECT_EQ(value[size_t(36 * kStride + 37)], -1); // beyond the grid: untouched
    // A grid beyond the capacity is refused without a call.
    grid.size = 241;
    EXPECT_EQ(host.process3D(grid, title), -1);
    EXPECT_EQ(fake.get("calls"), 2);
}

// OK returns 1 in every case. The host becomes active only when the switch is on and
// SetRSIPsMenuItemSelection succeeds; a failing selection posts its text and leaves the host off.
TEST_F(PluginHostTest, DialogOkSwitchesOnOnlyWhenTheSelectionSucceeds) {
    Fake fake(host);
    const struct {
        bool on;
        const char* failing;
        bool active;
        size_t messages;
    } cases[] = {
        {true, "", true, 0}, {false, "", false, 0}, {true, "SetRSIPsMenuItemSelection", false, 1}};
    for (const auto& c : cases) {
        messages.clear();
        fake.fail(c.failing, "no such selection");
        kv::PluginDialogModel model;
        model.open(host);
        model.SwitchOn = c.on;
        EXPECT_EQ(model.ok(), 1);
        EXPECT_EQ(host.active(), c.active) << c.on << c.failing;
        EXPECT_EQ(messages.messages.size(), c.messages);
    }
    EXPECT_TRUE(messages.has("Error Message", "no such selection"));
    // Cancel switches off.
    fake.fail("", "");
    host.setSwitch(true);
    kv::PluginDialogModel model;
    model.open(host);
    model.cancel();
    EXPECT_FALSE(host.active());
}

// GetRSIPsMenuItems succeeds once, for "Zeta" at index 0, then fails. The model stops there
// unfilled, keeping the about text and that one item. When the failing call gives an empty error
// text, the host names the call in its own message.
TEST_F(PluginHostTest, AFailingCallWhileOpeningLeavesTheRestEmpty) {
    Fake fake(host);
    fake.fail("GetRSIPsMenuItems", "list is broken", 1);
    kv::PluginDialogModel model;
    model.open(host);
    EXPECT_FALSE(model.Filled);
    EXPECT_EQ(model.About, "Fake plug-in <b>not bold</b>");
    EXPECT_EQ(model.PixelItems, QStringList{"Zeta"}); // what was read before the failure
    EXPECT_TRUE(model.ThreeDItems.isEmpty());
    EXPECT_TRUE(messages.has("Error Message", "list is broken"));
    // A failure without a text still says which call failed.
    messages.clear();
    fake.fail("GetRSIPsDescription", "");
    model = {};
    model.open(host);
    EXPECT_TRUE(messages.has("Error Message", "GetRSIPsDescription() failed without saying why"));
}
