/*
 * Fills and runs the plug-in selection dialog. PluginDialogModel::open reads the plug-in's
 * description and both item lists through PluginHost, the dialog builds its widgets from those
 * fields, combo changes ask the host for the chosen item's description, and OK or Cancel end in
 * the model's ok or cancel, which set the host's selection and switch. runDialog ties them
 * together and makes sure the matching one of ok or cancel has run even when the dialog is
 * answered by a script.
 */
#include "plugins/PluginDialog.h"

#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "plugins/PluginHost.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {
namespace {

// The order of a sorted combo box: case-insensitive, then by code point.
void SortItems(QStringList& items) {
    // Ties broken by code point keep the order total and repeatable: "ABC" comes before "abc".
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

// One list of the plug-in: its names (sorted) and their descriptions. -1 when a call failed.
int ReadList(PluginHost& host, int list, int count, QStringList& names,
             std::map<QString, QString>& descriptions) {
    for (int i = 0; i < count; ++i) {
        QString name, text;
        // The first failing item stops the list; the names read so far stay in `names`, and the
        // host has already shown its error.
        if (host.item(list, i, name, text) < 0) return -1;
        names << name;
        // emplace keeps the first description when two items share a name.
        descriptions.emplace(name, text);
    }
    SortItems(names);
    return 0;
}

QString Shown(QString text) {
    // Plug-in text may end lines with CR LF; the editor is given single newlines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString Id(int id) {
    return QString::number(id);
}

} // namespace

void PluginDialogModel::open(PluginHost& host) {
    Host = &host;
    SwitchOn = host.switchedOn();
    Filled = false;
    Outcome = -1;
    // Each failing call returns at once with Filled still false; the fields read before it stay
    // set.
    if (host.description(About) < 0) return;
    int pixels = 0, threeDs = 0;
    if (host.itemCounts(pixels, threeDs) < 0) return;
    if (ReadList(host, KV_PLUGIN_LIST_PIXEL, pixels, PixelItems, pixelDescriptions_) < 0) return;
    // The first item in the combo's order is selected and its own description shown.
    if (!PixelItems.isEmpty()) {
        PixelItem = PixelItems.front();
        // The description comes from the list just read, so no extra plug-in call is made for the
        // first item.
        PixelDescription = pixelDescriptions_[PixelItem];
    }
    if (ReadList(host, KV_PLUGIN_LIST_3D, threeDs, ThreeDItems, threeDDescriptions_) < 0) return;
    if (!ThreeDItems.isEmpty()) {
        ThreeDItem = ThreeDItems.front();
        ThreeDDescription = threeDDescriptions_[ThreeDItem];
    }
    Filled = true;
}

void PluginDialogModel::selectPixel(const QString& name) {
    PixelItem = name;
    PixelDescription.clear();
    // An empty name (a combo with no items) gets no description and no call.
    if (Host && !name.isEmpty())
        Host->itemDescription(KV_PLUGIN_LIST_PIXEL, name, PixelDescription);
}

void PluginDialogModel::selectThreeD(const QString& name) {
    ThreeDItem = name;
    ThreeDDescription.clear();
    if (Host && !name.isEmpty()) Host->itemDescription(KV_PLUGIN_LIST_3D, name, ThreeDDescription);
}

int PluginDialogModel::ok() {
    Outcome = 1;
    if (!Host) return 1;
    // The switch follows "On" only when the plug-in accepted the choice.
    const bool selected = Host->select(PixelItem, ThreeDItem) == 0;
    // A failed select goes through the host's error message and turns the switch off, whatever the
    // radio buttons say.
    Host->setSwitch(selected && SwitchOn);
    return 1;
}

void PluginDialogModel::cancel() {
    // Outcome marks which ending has run, so runDialog does not run it again.
    Outcome = 0;
    if (Host) Host->setSwitch(false);
}

PluginDialog::PluginDialog(PluginDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    using namespace plugin_dialog;
    setObjectName(Id(kPluginDialogTemplate));
    setWindowTitle(Tx("Plug-in function selections", "插入功能选择 "));

    // One study's group: label, sorted combo, label, multi-line description.
    auto studyGroup = [this](int groupId, const QString& title, int labelId, int comboId,
                             int descLabelId, int descId, const QStringList& items,
                             const QString& selected, const QString& description, QComboBox*& combo,
                             QPlainTextEdit*& text) {
        auto* group = new QGroupBox(title, this);
        group->setObjectName(Id(groupId));
        auto* label = new QLabel(Tx("Select function", "选择功能 "), group);
        label->setObjectName(Id(labelId));
        combo = new QComboBox(group);
        combo->setObjectName(Id(comboId));
        combo->addItems(items);
        // indexOf gives -1 for a selection missing from the list, which leaves the combo without a
        // current item.
        combo->setCurrentIndex(int(items.indexOf(selected)));
        auto* descLabel = new QLabel(Tx("Description", "功能说明 "), group);
        descLabel->setObjectName(Id(descLabelId));
        text = new QPlainTextEdit(group);
        text->setObjectName(Id(descId));
        text->setReadOnly(true);
        text->setPlainText(Shown(description));
        text->setMinimumHeight(70);
        auto* grid = new QGridLayout(group);
        grid->addWidget(label, 0, 0);
        grid->addWidget(combo, 0, 1);
        grid->addWidget(descLabel, 1, 0, Qt::AlignTop);
        grid->addWidget(text, 1, 1);
        grid->setColumnStretch(1, 1);
        return group;
    };
    QGroupBox* pixelGroup =
        studyGroup(PixelGroup, Tx("Pixel study", "像素分析 "), PixelLabel, PixelCombo,
                   PixelDescriptionLabel, PixelDescription, model.PixelItems, model.PixelItem,
                   model.PixelDescription, pixel_, pixelText_);
    QGroupBox* threeDGroup =
        studyGroup(ThreeDGroup, Tx("60X60 Pixels 3D study", "60X60 像素三维分析 "), ThreeDLabel,
                   ThreeDCombo, ThreeDDescriptionLabel, ThreeDDescription, model.ThreeDItems,
                   model.ThreeDItem, model.ThreeDDescription, threeD_, threeDText_);
    // Connected only after the combos are filled, so setting the first selection above does not
    // call the plug-in again.
    connect(pixel_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        model_.selectPixel(name);
        pixelText_->setPlainText(Shown(model_.PixelDescription));
    });
    connect(threeD_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        model_.selectThreeD(name);
        threeDText_->setPlainText(Shown(model_.ThreeDDescription));
    });

    auto* aboutGroup = new QGroupBox(Tx("About", "关于插入功能库 "), this);
    aboutGroup->setObjectName(Id(AboutGroup));
    auto* about = new QPlainTextEdit(aboutGroup);
    about->setObjectName(Id(About));
    about->setReadOnly(true);
    about->setPlainText(Shown(model.About));
    about->setMinimumHeight(80);
    (new QVBoxLayout(aboutGroup))->addWidget(about);

    auto* switchLabel = new QLabel(Tx("Switch Plug-in  functions", "选 通 插 入 功 能 "), this);
    switchLabel->setObjectName(Id(SwitchLabel));
    on_ = new QRadioButton(Tx("On", "连通 "), this);
    on_->setObjectName(Id(SwitchOn));
    auto* off = new QRadioButton(Tx("Off", "断开 "), this);
    off->setObjectName(Id(SwitchOff));
    (model.SwitchOn ? on_ : off)->setChecked(true);
    auto* okButton = new QPushButton(Tx("OK", "确 定 "), this);
    okButton->setObjectName(Id(Ok));
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(Tx("Cancel", "取 消 "), this);
    cancelButton->setObjectName(Id(Cancel));
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(switchLabel);
    bottom->addWidget(on_);
    bottom->addWidget(off);
    bottom->addStretch(1);
    bottom->addWidget(okButton);
    bottom->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pixelGroup);
    layout->addWidget(threeDGroup);
    layout->addWidget(aboutGroup);
    layout->addLayout(bottom);
    resize(520, 560);
}

void PluginDialog::accept() {
    // The radio state is copied into the model before ok, which reads SwitchOn.
    model_.SwitchOn = on_->isChecked();
    model_.ok();
    QDialog::accept();
}

void PluginDialog::reject() {
    model_.cancel();
    QDialog::reject();
}

int PluginHost::runDialog(QWidget* parent) {
    // Without a loaded library no dialog appears and the result is 0.
    if (!loaded()) return 0;
    PluginDialogModel model;
    model.open(*this);
    PluginDialog dialog(model, parent);
    const bool accepted = Dialogs().run(kPluginDialogTemplate, dialog, &model);
    // A scripted answer ends the dialog without pressing its buttons: press the one it chose.
    if (accepted) {
        // When OK was pressed Outcome is already 1 and ok is not run twice; the same holds for
        // Cancel below.
        if (model.Outcome != 1) model.ok();
        return 1;
    }
    if (model.Outcome != 0) model.cancel();
    return 0;
}

} // namespace kv
