// The dialog "Plug-in function selections" (template 206): one pixel-study function and one 3D
// function of the loaded plug-in, and its switch. PluginDialogModel holds the fields and the
// rules and talks to the plug-in through the host; PluginDialog only shows them. The host's
// runDialog() is the frame's command Tools > Call plug-in.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <map>

class QComboBox;
class QPlainTextEdit;
class QRadioButton;

namespace kv {

class PluginHost;

// Control identifiers of the template (also the object names of the widgets).
namespace plugin_dialog {
inline constexpr int PixelGroup = 12462, PixelLabel = 1247, PixelCombo = 1248,
                     PixelDescriptionLabel = 1249, PixelDescription = 1250;
inline constexpr int ThreeDGroup = 1251, ThreeDLabel = 1252, ThreeDCombo = 1253,
                     ThreeDDescriptionLabel = 1254, ThreeDDescription = 1255;
inline constexpr int AboutGroup = 1256, About = 1257, SwitchLabel = 1258, SwitchOn = 1259,
                     SwitchOff = 1260, Ok = 1261, Cancel = 1262;
} // namespace plugin_dialog

struct PluginDialogModel {
    PluginHost* Host = nullptr;
    QString About;                               // the plug-in's description (1257)
    QStringList PixelItems, ThreeDItems;         // as the sorted combos 1248 and 1253 list them
    QString PixelItem, ThreeDItem;               // the selected names
    QString PixelDescription, ThreeDDescription; // 1250 and 1255
    bool SwitchOn = false;                       // radio "On" (1259) selected
    bool Filled = false;                         // every call of opening succeeded
    int Outcome = -1;                            // -1 open, 0 Cancel, 1 OK

    // Opening: "On" when the switch is on; the About text; the item counts; both lists, sorted,
    // their first item selected and described. A failing call shows its error text and leaves
    // the rest of the dialog empty.
    void open(PluginHost& host);
    // Selection change in 1248 / 1253: the chosen item's description from the plug-in.
    void selectPixel(const QString& name);
    void selectThreeD(const QString& name);
    // OK: SetRSIPsMenuItemSelection with the two names; on success the switch follows the
    // radio buttons, on failure (message shown) it goes off. The dialog ends: 1.
    int ok();
    // Cancel, the close box, Escape: the switch goes off.
    void cancel();

private:
    std::map<QString, QString> pixelDescriptions_, threeDDescriptions_; // from the lists
};

class PluginDialog : public QDialog {
public:
    explicit PluginDialog(PluginDialogModel& model, QWidget* parent = nullptr);
    void accept() override;
    void reject() override;

private:
    PluginDialogModel& model_;
    QComboBox* pixel_ = nullptr;
    QComboBox* threeD_ = nullptr;
    QPlainTextEdit* pixelText_ = nullptr;
    QPlainTextEdit* threeDText_ = nullptr;
    QRadioButton* on_ = nullptr;
};

} // namespace kv
