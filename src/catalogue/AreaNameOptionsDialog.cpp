/*
 * Holds the area-name options dialog: captions and title in the current language, a model that
 * keeps the choices, a widget that copies each control change into that model, and the entry point
 * that runs them. RunAreaNameOptionsDialog opens the model from the window's AreaSource, which
 * loads its category cache, builds the dialog over the model and runs it through Dialogs(). The
 * model's Outcome then decides whether ok copies the choices into the caller's AreaNameChoice. The
 * dialog never reads its controls at the end; each signal has already written its value into the
 * model.
 */
#include "catalogue/AreaNameOptionsDialog.h"

#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

// The combo box and the letters edit have no caption and fall to the default; kAreaShowLabel's
// English caption is empty and only its Chinese one has text.
QString AreaNameOptionsCaption(int id) {
    switch (id) {
    case kAreaStyleGroup:
        return Tx("Display style", "显示风格");
    case kAreaIconOnlyRadio:
        return Tx("Icon only", "仅地名图标");
    case kAreaNameRadio:
        return Tx("Area name", "图标+地名");
    case kAreaFilterGroup:
        return Tx("Filters", "过滤方法");
    case kAreaSelectLabel:
        return Tx("Select", "指定");
    case kAreaShowLabel:
        return Tx("", "显示");
    case kAreaLettersLabel:
        return Tx("Begins with:", "关键字母");
    case kAreaNoteLabel:
        return Tx("(Use this feature to restrict search by specifying first letter of target "
                  "location names.)",
                  "注: 当 地 名 拼 音 的 第 一 个 字 母 被 输 入 在 "
                  "关 键 字 母 序 列 中 时, 该 地 名 将 被 显 示");
    case kAreaOptionsOk:
        return Tx("OK", "确定");
    case kAreaOptionsCancel:
        return Tx("Cancel", "取消");
    default:
        return {};
    }
}

QString AreaNameOptionsTitle() {
    return Tx("Display area name options", "选择显示地名方式");
}

// ---- model -----------------------------------------------------------------------------

void AreaNameOptionsModel::open(AreaSource& source, const QString& storedCategory) {
    // -1 marks the dialog as open; only cancel (0) or ok (1) change it.
    Outcome = -1;
    // The load result is not checked: on failure the cache stays empty, so the list holds only the
    // "All" entry.
    if (source.cache) LoadNameInfo(source); // reported; the list offers "All" only
    Categories = source.cache ? CategoryList(*source.cache) : QStringList{AllCategoriesEntry()};
    // Selects the stored category, or the last ("All") entry when the stored value is empty, "All"
    // or absent from the list.
    CategorySelection = CategoryIndex(Categories, storedCategory);
    Style = kAreaStyleIconOnly;
    Letters.clear();
}

void AreaNameOptionsModel::ok(AreaNameChoice& choice) {
    // Any style value other than icon-and-name is stored as icon only.
    choice.Style = Style == kAreaStyleIconAndName ? kAreaStyleIconAndName : kAreaStyleIconOnly;
    // An out-of-range selection, such as -1, stores "All"; a chosen "All 全部" entry is stored as
    // "All" by StoredCategory.
    choice.Category = CategorySelection >= 0 && CategorySelection < Categories.size()
                          ? StoredCategory(Categories[CategorySelection])
                          : kAllCategories;
    // Cuts to 9 characters first, then drops only trailing spaces: "ab  " becomes "ab", and
    // "abcdefghij" becomes "abcdefghi". Leading spaces stay.
    QString letters = Letters.left(kAreaLetterChars);
    while (!letters.isEmpty() && letters.back() == u' ')
        letters.chop(1);
    choice.Letters = letters;
    Outcome = 1;
}

// ---- widget ----------------------------------------------------------------------------

AreaNameOptionsDialog::AreaNameOptionsDialog(AreaNameOptionsModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(AreaNameOptionsTitle());
    setModal(true);

    auto* styleGroup = new QGroupBox(AreaNameOptionsCaption(kAreaStyleGroup), this);
    auto* iconOnly = new QRadioButton(AreaNameOptionsCaption(kAreaIconOnlyRadio), styleGroup);
    auto* named = new QRadioButton(AreaNameOptionsCaption(kAreaNameRadio), styleGroup);
    style_ = new QButtonGroup(this);
    style_->addButton(iconOnly, kAreaStyleIconOnly);
    style_->addButton(named, kAreaStyleIconAndName);
    (model.Style == kAreaStyleIconAndName ? named : iconOnly)->setChecked(true);

    auto* filterGroup = new QGroupBox(AreaNameOptionsCaption(kAreaFilterGroup), this);
    auto* selectLabel = new QLabel(AreaNameOptionsCaption(kAreaSelectLabel), filterGroup);
    category_ = new QComboBox(filterGroup);
    category_->addItems(model.Categories);
    // Set before the signal is connected, so this initial selection does not write back into the
    // model.
    category_->setCurrentIndex(model.CategorySelection);
    category_->setMinimumWidth(160);
    auto* showLabel = new QLabel(AreaNameOptionsCaption(kAreaShowLabel), filterGroup);
    auto* lettersLabel = new QLabel(AreaNameOptionsCaption(kAreaLettersLabel), filterGroup);
    letters_ = new QLineEdit(model.Letters, filterGroup);
    // The edit already refuses more than 9 characters, matching the cut that ok makes.
    letters_->setMaxLength(kAreaLetterChars);
    auto* note = new QLabel(AreaNameOptionsCaption(kAreaNoteLabel), filterGroup);
    note->setWordWrap(true);
    note->setMaximumWidth(300);
    auto* okButton = new QPushButton(AreaNameOptionsCaption(kAreaOptionsOk), this);
    auto* cancelButton = new QPushButton(AreaNameOptionsCaption(kAreaOptionsCancel), this);
    okButton->setDefault(true);

    // Maps each template id to its widget for control(id); the loop below names each widget with
    // its id, so the letters edit is named "1324".
    controls_ = {{kAreaStyleGroup, styleGroup},   {kAreaIconOnlyRadio, iconOnly},
                 {kAreaNameRadio, named},         {kAreaFilterGroup, filterGroup},
                 {kAreaSelectLabel, selectLabel}, {kAreaCategoryCombo, category_},
                 {kAreaShowLabel, showLabel},     {kAreaLettersLabel, lettersLabel},
                 {kAreaLettersEdit, letters_},    {kAreaNoteLabel, note},
                 {kAreaOptionsOk, okButton},      {kAreaOptionsCancel, cancelButton}};
    for (const auto& [id, widget] : controls_)
        widget->setObjectName(QString::number(id));

    auto* styles = new QVBoxLayout(styleGroup);
    styles->addWidget(iconOnly);
    styles->addWidget(named);
    auto* filters = new QGridLayout(filterGroup);
    filters->addWidget(selectLabel, 0, 0);
    filters->addWidget(category_, 0, 1);
    filters->addWidget(showLabel, 0, 2);
    filters->addWidget(lettersLabel, 1, 0);
    filters->addWidget(letters_, 1, 1);
    filters->addWidget(note, 2, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(styleGroup);
    layout->addWidget(filterGroup);
    layout->addLayout(buttons);

    // idClicked passes the id given in addButton, which is the style constant itself.
    connect(style_, &QButtonGroup::idClicked, this, [this](int id) { model_.Style = id; });
    connect(category_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_.CategorySelection = index; });
    connect(letters_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_.Letters = text; });
    // accept leaves Outcome at -1; the entry point treats that as OK and calls ok.
    connect(okButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { reject(); });
    letters_->setFocus();
}

QWidget* AreaNameOptionsDialog::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void AreaNameOptionsDialog::reject() {
    // Sets Outcome to 0 before closing, so Cancel, the close box and Escape all end as a cancel.
    model_.cancel();
    QDialog::reject();
}

// ---- entry point -----------------------------------------------------------------------

int RunAreaNameOptionsDialog(AreaSource& source, AreaNameChoice& choice, QWidget* parent) {
    AreaNameOptionsModel model;
    model.open(source, choice.Category);
    AreaNameOptionsDialog dialog(model, parent);
    // A false run result or a cancelled model leaves choice untouched and returns 0; any other
    // outcome stores the choices.
    if (!Dialogs().run(kAreaNameOptionsTemplate, dialog, &model) || model.Outcome == 0) {
        model.cancel();
        return 0;
    }
    model.ok(choice);
    return 1;
}

} // namespace kv
