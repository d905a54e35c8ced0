// The dialog "Plug-in function selections" as a widget in both languages.
#include "PluginFixtures.h"

#include "platform/DialogRunner.h"
#include "plugins/PluginDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using plugtest::kExample;

namespace {

// Looks a control up by its object name, which is the numeric id as text; findChild also yields
// null when the widget has another type. EXPECT_NE records the failure but still returns null, so
// callers check the pointer before using it.
template <class W> W* Control(QWidget& dialog, int id) {
    auto* w = dialog.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

QString Caption(QWidget& dialog, int id) {
    QWidget* w = dialog.findChild<QWidget*>(QString::number(id));
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return QStringLiteral("<none>");
}

// Every test starts from reset globals with the example plug-in loaded. The ASSERT ends the test
// in SetUp when loading fails, so no test body runs against an empty host.
class PluginDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        kv::G().reset();
        ASSERT_EQ(host.load(kExample), 0);
    }
    kv::MessageRecorder messages;
    kv::PluginHost host;
};

} // namespace

TEST_F(PluginDialogTest, CaptionsInBothLanguages) {
    namespace d = kv::plugin_dialog;
    // Each case pairs a language flag with the expected window title and control captions. The
    // Chinese texts end in spaces, and some have spaces between characters; the comparison is
    // exact, so these spaces must stay.
    const struct {
        int language;
        const char* title;
        std::vector<std::pair<int, const char*>> captions;
    } cases[] = {
        {0,
         "Plug-in function selections",
         {{d::PixelGroup, "Pixel study"},
          {d::PixelLabel, "Select function"},
          {d::PixelDescriptionLabel, "Description"},
          {d::ThreeDGroup, "60X60 Pixels 3D study"},
          {d::ThreeDLabel, "Select function"},
          {d::ThreeDDescriptionLabel, "Description"},
          {d::AboutGroup, "About"},
          {d::SwitchLabel, "Switch Plug-in  functions"},
          {d::SwitchOn, "On"},
          {d::SwitchOff, "Off"},
          {d::Ok, "OK"},
          {d::Cancel, "Cancel"}}},
        {1,
         "插入功能选择 ",
         {{d::PixelGroup, "像素分析 "},
          {d::PixelLabel, "选择功能 "},
          {d::PixelDescriptionLabel, "功能说明 "},
          {d::ThreeDGroup, "60X60 像素三维分析 "},
          {d::ThreeDLabel, "选择功能 "},
          {d::ThreeDDescriptionLabel, "功能说明 "},
          {d::AboutGroup, "关于插入功能库 "},
          {d::SwitchLabel, "选 通 插 入 功 能 "},
          {d::SwitchOn, "连通 "},
          {d::SwitchOff, "断开 "},
          {d::Ok, "确 定 "},
          {d::Cancel, "取 消 "}}},
    };
    // The language is set before the model and the dialog are built, and each pass builds both
    // anew. The object name "206" is the same number the scripted runner records as shown.
    for (const auto& c : cases) {
        kv::G().LanguageFlag = c.language;
        kv::PluginDialogModel model;
        model.open(host);
        kv::PluginDialog dialog(model);
        EXPECT_EQ(dialog.objectName(), "206");
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        for (const auto& [id, text] : c.captions)
            EXPECT_EQ(Caption(dialog, id), QString::fromUtf8(text)) << id;
    }
}

TEST_F(PluginDialogTest, ControlsShowTheModelAndFollowTheUser) {
    namespace d = kv::plugin_dialog;
    host.setSwitch(true); // the radio shows the switch as it is
    kv::PluginDialogModel model;
    model.open(host);
    kv::PluginDialog dialog(model);
    auto* pixel = Control<QComboBox>(dialog, d::PixelCombo);
    auto* threeD = Control<QComboBox>(dialog, d::ThreeDCombo);
    auto* pixelText = Control<QPlainTextEdit>(dialog, d::PixelDescription);
    auto* about = Control<QPlainTextEdit>(dialog, d::About);
    ASSERT_TRUE(pixel && threeD && pixelText && about);
    // The example plug-in offers two pixel functions, and "Luminosity" comes first in the combo.
    // Its description and the About text come from the plug-in when the dialog is built.
    EXPECT_EQ(pixel->count(), 2);
    EXPECT_EQ(pixel->currentText(), "Luminosity");
    EXPECT_EQ(threeD->itemText(1), "Smooth 3x3");
    EXPECT_TRUE(pixelText->toPlainText().startsWith("Luminosity (0-240)"));
    EXPECT_TRUE(about->toPlainText().contains(QStringLiteral("示例插入功能库")));
    EXPECT_TRUE(Control<QRadioButton>(dialog, d::SwitchOn)->isChecked());

    // Changing the combo index updates the model's selection and the description box at once,
    // before any button is pressed.
    pixel->setCurrentIndex(1);
    EXPECT_EQ(model.PixelItem, "Mean value");
    EXPECT_TRUE(pixelText->toPlainText().startsWith("Mean of the data values"));
    threeD->setCurrentIndex(1);
    EXPECT_EQ(model.ThreeDItem, "Smooth 3x3");
    EXPECT_TRUE(Control<QPlainTextEdit>(dialog, d::ThreeDDescription)
                    ->toPlainText()
                    .startsWith("Each value becomes the mean"));

    // OK with "Off": the choice is taken, the plug-in stays off.
    Control<QRadioButton>(dialog, d::SwitchOff)->setChecked(true);
    // OK passes the chosen items to the host, which then reports the plug-in's window side of 5.
    // The "Off" radio still leaves the host inactive, and the outcome is 1.
    Control<QPushButton>(dialog, d::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.Outcome, 1);
    EXPECT_EQ(host.pixelItem(), "Mean value");
    EXPECT_EQ(host.pixelWindowSide(), 5);
    EXPECT_FALSE(host.active());

    // Cancel (Escape and the close box end the same way) switches off.
    host.setSwitch(true);
    // A fresh model and dialog over the same host. Cancel gives outcome 0 and turns the switch
    // off, and neither run posts a message.
    kv::PluginDialogModel again;
    again.open(host);
    kv::PluginDialog second(again);
    Control<QPushButton>(second, d::Cancel)->click();
    EXPECT_EQ(again.Outcome, 0);
    EXPECT_FALSE(host.active());
    EXPECT_TRUE(messages.messages.empty());
}

// With no scripted answer, the dialog counts as cancelled. runDialog returns 0 after showing
// dialog 206, switches the plug-in off and keeps the library loaded.
TEST_F(PluginDialogTest, ScriptedCancelSwitchesOff) {
    host.setSwitch(true);
    kv::ScriptedDialogs dialogs; // no answer: cancelled
    EXPECT_EQ(host.runDialog(), 0);
    EXPECT_EQ(dialogs.shown, std::vector<int>{206});
    EXPECT_FALSE(host.active());
    EXPECT_TRUE(host.loaded());
}
