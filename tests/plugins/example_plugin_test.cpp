// The example plug-in shipped with the program, through the host: its lists, its functions and
// its input checks.
#include "PluginFixtures.h"

#include "platform/DialogRunner.h"
#include "plugins/PluginDialog.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

using plugtest::kExample;

namespace {

// Every test starts from reset globals with the example plug-in freshly loaded; load returns 0 on
// success. The recorder collects every message, so a test can require that none appeared.
class ExamplePluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        kv::G().reset();
        ASSERT_EQ(host.load(kExample), 0);
    }
    // Chooses the two functions through the dialog, as a user would, and switches on.
    void choose(const QString& pixel, const QString& threeD) {
        kv::ScriptedDialogs dialogs;
        // The scripted runner hands this lambda the plug-in dialog's model. The lambda selects
        // both functions and sets SwitchOn; pixel and threeD are captured by reference, which
        // works because runDialog finishes before choose returns.
        dialogs.answers.insert(
            {kv::kPluginDialogTemplate, {true, [&](void* m) {
                                             auto* model = static_cast<kv::PluginDialogModel*>(m);
                                             model->selectPixel(pixel);
                                             model->selectThreeD(threeD);
                                             model->SwitchOn = true;
                                         }}});
        ASSERT_EQ(host.runDialog(), 1);
        ASSERT_TRUE(host.active());
    }
    kv::MessageRecorder messages;
    kv::PluginHost host;
};

} // namespace

TEST_F(ExamplePluginTest, IsBuiltWhereTheProgramLooksForPlugins) {
    // Beside the program in the build tree: the program's "plugins" folder.
    EXPECT_EQ(QFileInfo(kExample).dir().dirName(), "plugins");
    EXPECT_EQ(QFileInfo(kExample).fileName(), "korvane-example.so");
}

TEST_F(ExamplePluginTest, DialogListsItsFunctionsAndOkSelectsThem) {
    kv::ScriptedDialogs dialogs;
    kv::PluginDialogModel seen;
    dialogs.answers.insert(
        {kv::kPluginDialogTemplate, {true, [&](void* m) {
                                         auto* model = static_cast<kv::PluginDialogModel*>(m);
                                         // seen is copied before any selection, so it holds the
                                         // model exactly as the host filled it. Only the pixel
                                         // description is copied again afterwards, to show that it
                                         // follows the new selection.
                                         seen = *model;
                                         model->selectPixel("Mean value");
                                         model->selectThreeD("Smooth 3x3");
                                         seen.PixelDescription = model->PixelDescription;
                                         model->SwitchOn = true;
                                     }}});
    EXPECT_EQ(host.runDialog(), 1);
    EXPECT_EQ(dialogs.shown, std::vector<int>{206});
    EXPECT_TRUE(seen.Filled);
    EXPECT_FALSE(seen.SwitchOn); // a freshly loaded plug-in is off
    EXPECT_TRUE(seen.About.startsWith("Korvane example plug-in"));
    EXPECT_EQ(seen.PixelItems, QStringList({"Luminosity", "Mean value"}));
    EXPECT_EQ(seen.ThreeDItems, QStringList({"Luminosity surface", "Smooth 3x3"}));
    EXPECT_EQ(seen.PixelItem, "Luminosity");
    EXPECT_TRUE(seen.ThreeDDescription.startsWith("Each value becomes the luminosity"));
    // The description follows the selection.
    EXPECT_TRUE(seen.PixelDescription.startsWith("Mean of the data values of the 5 x 5"));
    EXPECT_TRUE(host.active());
    EXPECT_EQ(host.pixelItem(), "Mean value");
    EXPECT_EQ(host.threeDItem(), "Smooth 3x3");
    // Mean value works on a 5 x 5 window; Luminosity, checked further on, uses a side of 1.
    EXPECT_EQ(host.pixelWindowSide(), 5);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ExamplePluginTest, MeanValueOfTheFiveByFiveWindow) {
    choose("Mean value", "Smooth 3x3");
    // Values around (40, 30): 12 + (x - 40) + 2 (y - 30): the window's mean is 12.
    auto image =
        plugtest::Image(100, 100, [](int x, int y) { return 12 + (x - 40) + 2 * (y - 30); });
    kv::PluginPixelReadout out;
    // Over x - 40 and y - 30, each running from -2 to 2, both offsets average 0, so the mean is
    // 12.
    ASSERT_EQ(host.pixelStudy(40, 30, image, out), 1);
    EXPECT_EQ(out.label, "Mean value 12.0 (data units)");
    EXPECT_EQ(out.result, "12.0");
    EXPECT_EQ(out.value, 12);
    EXPECT_EQ(host.quantityLabel(), out.label);
    EXPECT_EQ(host.quantityName(), "Mean value");
    EXPECT_EQ(host.unit(), "data units");
    // At the corner only the 3 x 3 samples inside are sent: their mean.
    auto corner = plugtest::Image(100, 100, [](int x, int y) { return x * 10 + y; });
    // Image returns false outside the 100 x 100 image, so at the corner only the samples inside
    // reach the plug-in, and the mean is taken over those alone.
    ASSERT_EQ(host.pixelStudy(0, 0, corner, out), 1);
    EXPECT_EQ(out.result, "11.0"); // x and y in 0..2
    ASSERT_EQ(host.pixelStudy(1, 0, corner, out), 1);
    EXPECT_EQ(out.result, "16.0"); // x in 0..3 (mean 1.5), y in 0..2 (mean 1)
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ExamplePluginTest, LuminosityIsTheImageFiltersPerPixelValue) {
    choose("Luminosity", "Luminosity surface");
    EXPECT_EQ(host.pixelWindowSide(), 1);
    const struct {
        int r, g, b;
        long long luminosity;
    } cases[] = {{255, 0, 0, 120}, {255, 255, 255, 240}, {0, 0, 0, 0}, {10, 200, 100, 98}};
    for (const auto& c : cases) {
        long long v = -1;
        ASSERT_EQ(host.pixelValue(c.r, c.g, c.b, v), 1);
        EXPECT_EQ(v, c.luminosity) << c.r << "," << c.g << "," << c.b;
    }
    // The mean function on one sample is the value the filter passes along.
    choose("Mean value", "Smooth 3x3");
    long long v = 0;
    ASSERT_EQ(host.pixelValue(1, 2, 3, v, -37), 1);
    EXPECT_EQ(v, -37);
}

TEST_F(ExamplePluginTest, SmoothingARampKeepsItsInteriorAndSmoothsACurve) {
    choose("Mean value", "Smooth 3x3");
    constexpr int kN = 60, kStride = 240;
    // Only a 60 × 60 block of the 240-wide buffer is used. The colour planes are filled with 9, so
    // any change to them would show.
    std::vector<int32_t> red(kStride * kStride, 9), green(red), blue(red), value(red.size());
    // A ramp in j, a parabola in i: the 3 x 3 mean of i^2 is i^2 + 2/3.
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            value[size_t(i * kStride + j)] = 5 * j + i * i;
    kv::PluginGridView grid{kN, kStride, red.data(), green.data(), blue.data(), value.data()};
    QString title;
    ASSERT_EQ(host.process3D(grid, title), 1);
    EXPECT_EQ(title, "Smooth 3x3");
    // Inside the grid the 3 x 3 mean of 5j is 5j and the mean of i^2 is i^2 + 2/3, which rounds to
    // one more. For example, i = 1, j = 1 gives 5 + 1 + 1 = 7.
    for (int i = 1; i < kN - 1; i += 7)
        for (int j = 1; j < kN - 1; j += 5)
            EXPECT_EQ(value[size_t(i * kStride + j)], 5 * j + i * i + 1) << i << "," << j;
    // Corner (0, 0): samples (0,0) 0, (0,1) 5, (1,0) 1, (1,1) 6: mean 3.
    EXPECT_EQ(value[0], 3);
    // Edge (0, 30): rows 0 and 1, columns 29-31: (5*30*6 + 3*1) / 6 = 150.5 -> 151.
    EXPECT_EQ(value[30], 151);
    EXPECT_EQ(red[0], 9); // colours kept
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ExamplePluginTest, LuminositySurface) {
    choose("Luminosity", "Luminosity surface");
    int32_t red[4] = {255, 0, 255, 10}, green[4] = {0, 0, 255, 200}, blue[4] = {0, 0, 255, 100};
    int32_t value[4] = {1, 2, 3, 4};
    kv::PluginGridView grid{2, 2, red, green, blue, value};
    QString title;
    ASSERT_EQ(host.process3D(grid, title), 1);
    EXPECT_EQ(title, "Luminosity surface");
    // Each cell's value is replaced by the luminosity of its colour: the same numbers pixelValue
    // gave, such as 98 for (10, 200, 100).
    EXPECT_EQ(std::vector<int32_t>(value, value + 4), (std::vector<int32_t>{120, 0, 240, 98}));
}

TEST_F(ExamplePluginTest, RefusesWhatItDoesNotKnowWithAClearText) {
    choose("Mean value", "Smooth 3x3");
    QString name, text;
    kv::PluginCallResult r;
    kv::PluginSample s;
    // A result to go stale: any later call makes its handle unknown.
    ASSERT_EQ(host.put(0, 0, kv::PluginSample{1, 2, 3, 4}), 0);
    ASSERT_EQ(host.call(KV_PLUGIN_CALL_3D, 1, r), 0);
    const int32_t handle = r.handle;
    const struct {
        const char* what;
        std::function<int()> call;
        QString error;
    } cases[] = {
        {"unknown list", [&] { return host.item(12345, 0, name, text); },
         "GetRSIPsMenuItems: unknown list code 12345"},
        {"index out of range", [&] { return host.item(KV_PLUGIN_LIST_3D, 2, name, text); },
         "GetRSIPsMenuItems: item index 2 out of range 0-1"},
        {"negative index", [&] { return host.item(KV_PLUGIN_LIST_PIXEL, -1, name, text); },
         "GetRSIPsMenuItems: item index -1 out of range 0-1"},
        {"unknown name", [&] { return host.itemDescription(KV_PLUGIN_LIST_PIXEL, "Median", text); },
         "GetRSIPsMenuItemDescription: unknown function \"Median\""},
        {"unknown pixel selection", [&] { return host.select("Median", "Smooth 3x3"); },
         "Unknown pixel-study function \"Median\""},
        {"unknown 3D selection", [&] { return host.select("Mean value", "smooth 3x3"); },
         "Unknown 3D-study function \"smooth 3x3\""},
        {"row out of range", [&] { return host.put(240, 0, s); },
         "PutSourceImageDataToRSIPsBuff: row 240, column 0 out of range 0-239"},
        {"colour out of range",
         [&] {
             // 256 is one past the allowed 0-255 range for a colour channel.
             return host.put(0, 0, kv::PluginSample{256, 0, 0, 0});
         },
         "PutSourceImageDataToRSIPsBuff: colour (256, 0, 0) out of range 0-255"},
        {"no samples", [&] { return host.call(KV_PLUGIN_CALL_PIXEL, 5, r); },
         "Pixel study: no samples were sent"},
        {"unknown code", [&] { return host.call(10002, 5, r); },
         "CallRSIPsFunction: unknown function code 10002"},
        {"stale handle", [&] { return host.result(handle, 0, 0, s); },
         QString("GetResultDataFromRSIPsBuff: result handle %1 is stale or unknown").arg(handle)},
    };
    for (const auto& c : cases) {
        // The recorder is cleared before each case, so the count checks that every failing call
        // returns -1 and reports exactly one error under the title "Error Message".
        messages.clear();
        EXPECT_EQ(c.call(), -1) << c.what;
        ASSERT_EQ(messages.messages.size(), 1u) << c.what;
        EXPECT_EQ(messages.messages[0].first, "Error Message");
        EXPECT_EQ(messages.messages[0].second, c.error) << c.what;
    }
    // The input store is cleared by every call, failed or not: a sample put before a failing
    // call does not reach the next one.
    ASSERT_EQ(host.put(0, 0, kv::PluginSample{0, 0, 0, 50}), 0);
    // This call fails on its size, yet it still empties the store. The next call therefore finds
    // no samples, even though one was put before.
    EXPECT_EQ(host.call(KV_PLUGIN_CALL_PIXEL, 100, r), -1); // size out of range
    EXPECT_EQ(host.call(KV_PLUGIN_CALL_PIXEL, 1, r), -1);
    EXPECT_TRUE(messages.has("Error Message", "Pixel study: no samples were sent"));
    // A fresh handle reads back; a cell outside the grid does not.
    ASSERT_EQ(host.put(0, 0, kv::PluginSample{1, 2, 3, 4}), 0);
    ASSERT_EQ(host.call(KV_PLUGIN_CALL_3D, 1, r), 0);
    EXPECT_EQ(r.quantity, "Smooth 3x3");
    // The 3D call on one sample leaves it unchanged when read back. Its grid has only cell (0, 0),
    // so reading (1, 0) fails.
    EXPECT_EQ(host.result(r.handle, 0, 0, s), 0);
    EXPECT_EQ(s, (kv::PluginSample{1, 2, 3, 4}));
    EXPECT_EQ(host.result(r.handle, 1, 0, s), -1);
}
