/*
 * Builds the area-name form from an AreaNameOptions and, on OK, writes the chosen style, category
 * and letters back into it; RunAreaNameDialog hands the dialog a copy, so the caller's options
 * change only when it returns true.
 */
#include "mapview/AreaNameDialog.h"

#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

AreaNameDialog::AreaNameDialog(AreaNameOptions& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(Tx("Display area name", "显示地名"));
    auto* layout = new QVBoxLayout(this);
    style_ = new QButtonGroup(this);
    auto* icon = new QRadioButton(Tx("Icon only", "仅显示图标"), this);
    auto* named = new QRadioButton(Tx("Icon and name", "显示图标和地名"), this);
    style_->addButton(icon, kAreaIconOnly);
    style_->addButton(named, kAreaIconAndName);
    (model.Style == kAreaIconAndName ? named : icon)->setChecked(true);
    layout->addWidget(icon);
    layout->addWidget(named);
    auto* form = new QFormLayout;
    category_ = new QLineEdit(model.Category, this);
    letters_ = new QLineEdit(model.Letters, this);
    form->addRow(Tx("Category", "类别"), category_);
    form->addRow(Tx("Initial letters", "首字母"), letters_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void AreaNameDialog::accept() {
    // Any id other than kAreaIconAndName, including -1 when no button is checked, is stored as
    // icon only.
    model_.Style = style_->checkedId() == kAreaIconAndName ? kAreaIconAndName : kAreaIconOnly;
    // A blank or whitespace-only category is stored as "All"; for example "  " gives "All" and "
    // Lakes " gives "Lakes".
    model_.Category =
        category_->text().trimmed().isEmpty() ? QStringLiteral("All") : category_->text().trimmed();
    model_.Letters = letters_->text().trimmed();
    QDialog::accept();
}

bool RunAreaNameDialog(AreaNameOptions& options, QWidget* parent) {
    AreaNameOptions copy = options;
    AreaNameDialog dialog(copy, parent);
    // On false the copy is dropped and `options` stay as they were.
    if (!Dialogs().run(kAreaNameDialogTemplate, dialog, &copy)) return false;
    options = copy;
    return true;
}

} // namespace kv
