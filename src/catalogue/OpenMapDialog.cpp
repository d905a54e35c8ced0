/*
 * Builds the Open map dialog. OpenMapModel reads the catalogue's net names and category rows and
 * derives a main list plus a sub list for the selected main item. OpenMapDialog copies those lists
 * and selections into a list widget and two combo boxes. Every user change goes to the model
 * first, and refresh() then redraws all widgets from the model. OK looks up the category row for
 * the two selections and loads its catalogue entry into SelectedMap(). RunOpenMapDialog opens the
 * model, runs the dialog, and finishes a scripted accept with a late OK.
 */
#include "catalogue/OpenMapDialog.h"

#include "db/Libraries.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {
namespace {

// Drops only trailing spaces, not tabs or leading spaces: "Roads  " gives "Roads", and an
// all-space string gives "".
QString trimmedRight(const QString& text) {
    int n = int(text.size());
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    return text.left(n);
}

// An out-of-range index, including -1 for no selection, gives "" instead of reading outside the
// list.
QString itemAt(const QStringList& list, int index) {
    return index >= 0 && index < list.size() ? trimmedRight(list[index]) : QString();
}

} // namespace

QString OpenMapCaption(int id) {
    switch (id) {
    case kOpenMapGroup:
        return Tx("Select information category", "选择信息分类");
    case kOpenMapMainLabel:
        return Tx("Main category list", "主分类列表");
    case kOpenMapLetterLabel:
        return Tx("Look in ( A to Z )", "快速定位 ( A to Z )    ");
    case kOpenMapSubLabel:
        return Tx("Sub category list", "子分类列表");
    case kOpenMapOk:
        return Tx("OK", "确定");
    case kOpenMapCancel:
        return Tx("Cancel", "取消");
    default:
        return {};
    }
}

QString OpenMapTitle() {
    const auto& f = G().SysName;
    // Field 1 comes before field 0: SysName fields {"Roads", "Net"} give the English title "Open
    // Net-> Roads".
    return Tx("Open ", "打开 ") + f[1] + QStringLiteral("-> ") + f[0];
}

// ---- model -----------------------------------------------------------------------------

void OpenMapModel::open() {
    // Every list and selection is reset, so a model opened twice starts from nothing.
    Outcome = -1;
    Letters.clear();
    // The letters are in order, so a combo index is the offset from 'A': index 2 is "C".
    for (char c = 'A'; c <= 'Z'; ++c)
        Letters << QString(QLatin1Char(c));
    LetterSelection = 0;
    MainItems.clear();
    SubItems.clear();
    MainSelection = SubSelection = -1;
    // After a failed read, both selections stay -1, so a later ok() finds no row and shows its
    // message.
    if (readCatalogue() < 0) return; // reported; the lists stay empty
    fillLists();
}

int OpenMapModel::readCatalogue() {
    NetNames.clear();
    Categories.clear();
    // Each read returns below 0 on failure, and the first failure ends the read; the last step's
    // own result is returned.
    if (ReadNetNameList(NetNames) < 0) return -1;
    if (DescribeCategoryColumns(CategoryColumns) < 0) return -1;
    return ReadCategoryRows(CategoryColumns, Categories);
}

void OpenMapModel::fillLists() {
    MainItems = MainCategories(NetNames, Categories);
    // An empty main list leaves -1, and fillSubList then changes nothing.
    MainSelection = MainItems.isEmpty() ? -1 : 0;
    fillSubList();
}

void OpenMapModel::fillSubList() {
    // Without a main selection, the previous SubItems and SubSelection are kept, not cleared.
    if (MainSelection < 0) return;
    SubItems = SubCategories(NetNames, Categories, selectedMain());
    SubSelection = SubItems.isEmpty() ? -1 : 0;
}

void OpenMapModel::selectMain(int index) {
    // An index from a cleared list, such as -1, becomes no selection; the sub list then refills
    // for the new main item.
    MainSelection = index >= 0 && index < MainItems.size() ? index : -1;
    fillSubList();
}

void OpenMapModel::selectSub(int index) {
    SubSelection = index >= 0 && index < SubItems.size() ? index : -1;
}

void OpenMapModel::jumpToLetter(int index) {
    if (index < 0 || index >= Letters.size()) return;
    LetterSelection = index;
    // Whatever FindFirstBeginningWith returns becomes the main selection, and the sub list follows
    // it.
    MainSelection = FindFirstBeginningWith(MainItems, Letters[index]);
    fillSubList();
}

QString OpenMapModel::selectedMain() const {
    return itemAt(MainItems, MainSelection);
}
QString OpenMapModel::selectedSub() const {
    return itemAt(SubItems, SubSelection);
}

namespace {
// Outlives the dialog: CatalogueRowStored reads it after RunOpenMapDialog returns, and each ok()
// sets it again.
bool g_rowStored = false;
}

bool CatalogueRowStored() {
    return g_rowStored;
}

int OpenMapModel::ok() {
    SelectedMapEntry& entry = SelectedMap();
    // Reset first, so Loaded == 1 afterwards means that a field was stored during this OK
    // (SelectedMapEntry::store sets 1).
    entry.Loaded = 0;
    const CategoryRow* row = nullptr;
    if (MainSelection >= 0 && SubSelection >= 0)
        row = FindCategoryRow(Categories, selectedMain(), selectedSub());
    bool found = false;
    if (row) {
        // Written directly, not through store(), so the key alone does not set Loaded to 1.
        entry.Fields[0] = CutChars(row->Key, SelectedMapEntry::width(0));
        found = LoadCatalogueEntry(kDiagramLibraryEntry, row->Key) == 0;
    }
    g_rowStored = found && entry.Loaded == 1;
    if (!found) {
        ShowMessage(Tx("Message", "消息"), Tx("Cannot find selected object", "未能找到指定的目标"));
        // Returning 0 keeps the dialog open, so the user can choose again.
        return 0;
    }
    // Set to 2 after every successful load, whether or not g_rowStored is true.
    entry.Loaded = 2;
    Outcome = 1;
    return 1;
}

void OpenMapModel::cancel() {
    Outcome = 0;
}

// ---- widget ----------------------------------------------------------------------------

OpenMapDialog::OpenMapDialog(OpenMapModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(OpenMapTitle());
    setModal(true);

    auto* group = new QGroupBox(OpenMapCaption(kOpenMapGroup), this);
    auto* mainLabel = new QLabel(OpenMapCaption(kOpenMapMainLabel), group);
    mainList_ = new QListWidget(group);
    auto* letterLabel = new QLabel(OpenMapCaption(kOpenMapLetterLabel), group);
    letterCombo_ = new QComboBox(group);
    auto* subLabel = new QLabel(OpenMapCaption(kOpenMapSubLabel), group);
    subCombo_ = new QComboBox(group);
    auto* okButton = new QPushButton(OpenMapCaption(kOpenMapOk), this);
    auto* cancelButton = new QPushButton(OpenMapCaption(kOpenMapCancel), this);
    okButton->setDefault(true);
    mainList_->setSelectionMode(QAbstractItemView::SingleSelection);
    mainList_->setMinimumSize(220, 200);
    subCombo_->setMinimumWidth(220);

    // Lets control() find widgets by template id; each object name is the id as text, such as
    // "1003" for the main list.
    controls_ = {{kOpenMapGroup, group},
                 {kOpenMapMainLabel, mainLabel},
                 {kOpenMapMainList, mainList_},
                 {kOpenMapLetterLabel, letterLabel},
                 {kOpenMapLetterCombo, letterCombo_},
                 {kOpenMapSubLabel, subLabel},
                 {kOpenMapSubCombo, subCombo_},
                 {kOpenMapOk, okButton},
                 {kOpenMapCancel, cancelButton}};
    for (const auto& [id, widget] : controls_)
        widget->setObjectName(QString::number(id));

    auto* grid = new QGridLayout(group);
    grid->addWidget(mainLabel, 0, 0);
    grid->addWidget(mainList_, 1, 0, 4, 1);
    grid->addWidget(letterLabel, 0, 1);
    grid->addWidget(letterCombo_, 1, 1);
    grid->addWidget(subLabel, 2, 1);
    grid->addWidget(subCombo_, 3, 1);
    grid->setRowStretch(4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // refresh() sets rows and indexes itself, and that fires these signals. Without the
    // refreshing_ guard, each redraw would re-enter the model. Clearing the sub combo, for
    // example, would pass -1 and wipe SubSelection.
    connect(mainList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (refreshing_) return;
        model_.selectMain(row);
        refresh();
    });
    connect(letterCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_) return;
        model_.jumpToLetter(index);
        refresh();
    });
    // Only the model changes here: choosing a sub item alters no other list, so no redraw is
    // needed.
    connect(subCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!refreshing_) model_.selectSub(index);
    });
    connect(okButton, &QPushButton::clicked, this, [this] { pressOk(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { reject(); });

    // Shows what open() prepared before the constructor ran.
    refresh();
}

QWidget* OpenMapDialog::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void OpenMapDialog::refresh() {
    refreshing_ = true;
    // The main list is refilled only when its texts differ from the model's, not on every
    // selection change.
    if (mainList_->count() != model_.MainItems.size() || [&] {
            for (int i = 0; i < mainList_->count(); ++i)
                if (mainList_->item(i)->text() != model_.MainItems[i]) return true;
            return false;
        }()) {
        mainList_->clear();
        mainList_->addItems(model_.MainItems);
    }
    mainList_->setCurrentRow(model_.MainSelection);
    // With no main selection, any highlighted item is cleared as well.
    if (model_.MainSelection < 0) mainList_->clearSelection();
    // Letters are compared by count only, since the model always holds "A" to "Z".
    if (letterCombo_->count() != model_.Letters.size()) {
        letterCombo_->clear();
        letterCombo_->addItems(model_.Letters);
    }
    letterCombo_->setCurrentIndex(model_.LetterSelection);
    // Always rebuilt, because its contents follow the main selection.
    subCombo_->clear();
    subCombo_->addItems(model_.SubItems);
    subCombo_->setCurrentIndex(model_.SubSelection);
    refreshing_ = false;
}

void OpenMapDialog::pressOk() {
    // A failed OK has already shown its message, and the dialog stays open.
    if (model_.ok() == 1) accept();
}

void OpenMapDialog::reject() {
    // Outcome 0 is recorded first, so Escape and the close box count as Cancel too.
    model_.cancel();
    QDialog::reject();
}

// ---- entry point -----------------------------------------------------------------------

int RunOpenMapDialog(QWidget* parent) {
    // The model must be opened before the dialog is built, because the constructor's refresh()
    // reads its lists.
    OpenMapModel model;
    model.open();
    OpenMapDialog dialog(model, parent);
    const bool accepted = Dialogs().run(kOpenMapTemplate, dialog, &model);
    if (accepted && model.Outcome == 1) return 1;
    // A scripted answer that accepts without having pressed OK presses it now; when OK fails
    // there is nobody left to choose again, so the dialog counts as cancelled.
    if (accepted && model.Outcome != 0 && model.ok() == 1) return 1;
    // Every other ending, a rejection or a failed late OK, is recorded as Cancel.
    model.cancel();
    return 0;
}

} // namespace kv
