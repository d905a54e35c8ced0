/*
 * Implements the Find dialog's model, its Qt widget and the function that runs them.
 * FindModel::open fills the categories, the 36 letters and the starting kind, then runs the first
 * search. Each user action sets model fields and calls search. That runs one name query through
 * readNames for areas or objects, or copies the note names, and setResults sorts and counts the
 * rows. FindDialog forwards widget signals to the model and redraws every control from the model
 * in refresh, with refreshing_ muting the kind buttons and result list meanwhile. RunFindDialog
 * opens the model before building the dialog and copies Choice out only when Outcome is 1.
 */
#include "catalogue/FindDialog.h"

#include "db/OdbcStatement.h"
#include "db/SqlText.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {
namespace {

// Fetched names keep up to 69 characters of any script (the Location and NetDev name widths).
constexpr int kNameBytes = 69 * 4 + 1;

// Removes trailing spaces only, not tabs or other blanks; a text of spaces only gives "". Used on
// the chosen name in ok().
QString trimmedRight(const QString& text) {
    int n = int(text.size());
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return text.left(n);
}

// The sorted list's order: letter case ignored, ties in code order so the order is fixed.
bool listOrder(const QString& a, const QString& b) {
    // The tie-break makes equal-ignoring-case items sort by UTF-16 code units, so "ABC" comes
    // before "abc" and std::sort gets a strict ordering.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// Runs a one-column name query; the trimmed non-empty names, or -1 when it failed.
int readNames(OdbcHandles* h, const BoundSql& sql, QStringList& out) {
    // Without a connection or its dbc handle nothing runs and the caller sees a failure.
    if (!h || !h->dbc) return -1;
    OdbcStatement st(*h);
    if (!st.ok() || st.execute(sql) < 0) return -1;
    // Column 1 is bound after execute, with room for 69 characters of up to 4 bytes each plus the
    // terminator.
    st.bindText(1, kNameBytes);
    int got;
    // fetch gives 1 per row; any other value ends the loop, and a negative one means the fetch
    // failed. Names appended before that stay in `out`, but -1 is returned. Empty names are
    // skipped.
    while ((got = st.fetch()) == 1) {
        QString name = st.string(1);
        if (!name.isEmpty()) out << std::move(name);
    }
    return got < 0 ? -1 : 0;
}

} // namespace

QChar FindKindLetter(FindKind kind) {
    switch (kind) {
    case FindKind::Area:
        return u'G';
    case FindKind::Object:
        return u'S';
    case FindKind::Note:
        return u'N';
    }
    // Reached only for a value outside the three enumerators: a null QChar.
    return {};
}

QString FindCaption(int id) {
    switch (id) {
    case kFindGroup:
        return Tx("Look for", "查找目的");
    case kFindArea:
        return Tx("Area", "地名");
    case kFindObject:
        return Tx("Object", "目标");
    case kFindNote:
        return Tx("Note/Track", "用户笔记/轨迹");
    case kFindLetterLabel:
        return Tx("Look in ( A to Z )", "快速定位 ( A to Z )");
    case kFindNow:
        // The "?" caption is the same in both languages.
        return QStringLiteral("?");
    case kFindOk:
        return Tx("OK", "确定");
    case kFindCancel:
        return Tx("Cancel", "取消");
    default:
        return {};
    }
}

QString FindTitle() {
    return Tx("Find", "查找");
}

QString FindCountText(int count) {
    // A set LanguageFlag picks the Chinese text; otherwise 3 gives "   3 record(s) found".
    return G().LanguageFlag ? QStringLiteral("找 到 ") + QString::number(count) +
                                  QStringLiteral(" 数 据 库 记 录")
                            : QStringLiteral("   ") + QString::number(count) +
                                  QStringLiteral(" record(s) found");
}

// ---- model -----------------------------------------------------------------------------

void FindModel::open() {
    // -1 means still open; RunFindDialog relies on it to detect an accept that never passed
    // through ok().
    Outcome = -1;
    Choice = {};
    if (ctx_.areas.cache) LoadNameInfo(ctx_.areas); // reported; the list offers "All" only
    Categories = ctx_.areas.cache ? CategoryList(*ctx_.areas.cache) : QStringList{kAllCategories};
    // With no window filter the "All" item is looked up instead.
    CategorySelection =
        CategoryIndex(Categories, ctx_.areaFilter ? *ctx_.areaFilter : kAllCategories);
    Letters.clear();
    // Letters hold "A" to "Z" at indices 0–25, then "0" to "9" at 26–35, so index 0 is "A".
    for (char c = 'A'; c <= 'Z'; ++c)
        Letters << QString(QLatin1Char(c));
    for (char c = '0'; c <= '9'; ++c)
        Letters << QString(QLatin1Char(c));
    LetterSelection = 0;
    TypedText.clear();
    Kind = ctx_.photograph || ctx_.objectSearch ? FindKind::Object : FindKind::Area;
    // Runs before the dialog is built, so the constructor's refresh already shows these results.
    search(Kind);
}

QString FindModel::searchText() const {
    // A selected letter wins over typed text; typeText clears the selection whenever the text is
    // not exactly one of the letters.
    if (LetterSelection >= 0 && LetterSelection < Letters.size()) return Letters[LetterSelection];
    return TypedText.left(kFindTextChars);
}

int FindModel::search(FindKind kind) {
    Kind = kind;
    // The category combo is shown for areas only.
    CategoryVisible = kind == FindKind::Area;
    // Notes need neither text nor a statement and do not count in Searches.
    if (kind == FindKind::Note) {
        listNotes();
        return 0;
    }
    const QString text = searchText();
    // An empty text leaves the previous results, selection and count on show.
    if (text.isEmpty()) return 0;
    Results.clear();
    ResultSelection = -1;
    // Counts attempts, failed ones included.
    ++Searches;
    const int got = kind == FindKind::Area ? searchAreas(text) : searchObjects(text);
    // A failure empties the list, shows a zero count and the "not found" message.
    if (got < 0) {
        Results.clear();
        ResultSelection = -1;
        Count = 0;
        CountText = FindCountText(0);
        ShowTargetNotFound();
        return -1;
    }
    return 0;
}

int FindModel::searchAreas(const QString& text) {
    // Without a Location table the search counts as failed.
    if (ctx_.areas.table.isEmpty()) return -1;
    // Only this map's rows: maps that share a Location table must not list each other's names.
    BoundSql sql{
        QStringLiteral("SELECT AreaName FROM ") + ctx_.areas.table + QStringLiteral(" WHERE "), {}};
    // The statement grows as "... WHERE <own rows> AND <AreaName starts with text>", optionally
    // followed by " AND NameInfo = ?" with the category as a bound parameter.
    sql += OwnRows(QStringLiteral("KeyWord"), ctx_.areas.keyPrefix);
    sql += QStringLiteral(" AND ");
    sql += SqlStartsWith(QStringLiteral("AreaName"), text);
    // An out-of-range selection, or a stored value equal to kAllCategories, adds no category
    // condition.
    if (CategorySelection >= 0 && CategorySelection < Categories.size()) {
        const QString category = StoredCategory(Categories[CategorySelection]);
        if (category != kAllCategories)
            sql += BoundSql{QStringLiteral(" AND NameInfo = ?"), {category}};
    }
    QStringList rows;
    if (readNames(ctx_.areas.connection, sql, rows) < 0) return -1;
    setResults(std::move(rows));
    // The first sorted area name is selected.
    ResultSelection = Results.isEmpty() ? -1 : 0;
    return 0;
}

int FindModel::searchObjects(const QString& text) {
    // Missing table or key column counts as a failed search.
    if (ctx_.objectTable.isEmpty() || ctx_.objectKeyColumn.isEmpty()) return -1;
    // Every object of this map; the text only chooses where the selection starts.
    BoundSql sql{QStringLiteral("SELECT Name FROM ") + ctx_.objectTable + QStringLiteral(" WHERE "),
                 {}};
    // Every object row of this map is read, without any name condition.
    sql += OwnRows(ctx_.objectKeyColumn, ctx_.catalogueKey);
    QStringList rows;
    if (readNames(ctx_.objectConnection, sql, rows) < 0) return -1;
    setResults(std::move(rows));
    ResultSelection = -1;
    // Picks the first sorted result beginning with the text, case ignored. For "b" over Alpha,
    // beta, Bravo it picks index 1; with no match the selection stays -1.
    for (int i = 0; i < Results.size(); ++i)
        if (Results[i].startsWith(text, Qt::CaseInsensitive)) {
            ResultSelection = i;
            break;
        }
    return 0;
}

void FindModel::listNotes() {
    QStringList rows;
    // A closed note file lists nothing; empty names and the literal text "NULL" are skipped.
    if (ctx_.notesOpen)
        for (const QString& name : ctx_.noteNames)
            if (!name.isEmpty() && name != QLatin1String("NULL")) rows << name;
    setResults(std::move(rows));
    ResultSelection = -1;
}

void FindModel::setResults(QStringList rows) {
    // Every kind's list is sorted by the same order, which refresh shows unchanged.
    std::sort(rows.begin(), rows.end(), listOrder);
    Results = std::move(rows);
    Count = int(Results.size());
    CountText = FindCountText(Count);
}

void FindModel::chooseKind(FindKind kind) {
    search(kind);
}

void FindModel::chooseLetter(int index) {
    // An out-of-range index is ignored; choosing a letter drops any typed text and searches with
    // the current kind.
    if (index < 0 || index >= Letters.size()) return;
    LetterSelection = index;
    TypedText.clear();
    search(Kind);
}

void FindModel::typeText(const QString& text) {
    // Typing never searches. A text equal to a letter, compared case-sensitively, selects it: "B"
    // selects index 1, while "b" stays typed text.
    LetterSelection = int(Letters.indexOf(text));
    TypedText = LetterSelection >= 0 ? QString() : text;
}

void FindModel::searchNow() {
    search(Kind);
}

void FindModel::chooseCategory(int index) {
    if (index < 0 || index >= Categories.size()) return;
    CategorySelection = index;
    // The stored value goes into the window's filter, so the map draws the same category. Areas
    // are searched even if another kind was showing.
    if (ctx_.areaFilter) *ctx_.areaFilter = StoredCategory(Categories[index]);
    search(FindKind::Area);
}

void FindModel::selectResult(int index) {
    // Any index outside the list means no selection.
    ResultSelection = index >= 0 && index < Results.size() ? index : -1;
}

int FindModel::ok() {
    // OK without a selection ends like Cancel: Outcome 0 and a 0 result.
    if (ResultSelection < 0) {
        cancel();
        return 0;
    }
    // The kind letter comes from the kind shown when OK is pressed.
    Choice = {trimmedRight(Results[ResultSelection]), FindKindLetter(Kind)};
    Outcome = 1;
    return 1;
}

void FindModel::cancel() {
    Outcome = 0;
}

// ---- widget ----------------------------------------------------------------------------

FindDialog::FindDialog(FindModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(FindTitle());
    setModal(true);

    auto* group = new QGroupBox(FindCaption(kFindGroup), this);
    auto* area = new QRadioButton(FindCaption(kFindArea), group);
    auto* object = new QRadioButton(FindCaption(kFindObject), group);
    auto* note = new QRadioButton(FindCaption(kFindNote), group);
    // Button ids are the FindKind values, so idClicked's id converts straight back to a kind.
    kinds_ = new QButtonGroup(this);
    kinds_->addButton(area, int(FindKind::Area));
    kinds_->addButton(object, int(FindKind::Object));
    kinds_->addButton(note, int(FindKind::Note));
    categories_ = new QComboBox(group);
    categories_->setMinimumWidth(160);
    auto* letterLabel = new QLabel(FindCaption(kFindLetterLabel), this);
    letters_ = new QComboBox(this);
    // The letter combo accepts typed text that never becomes an item, offers no completion, and is
    // cut at the same 59 characters searchText uses.
    letters_->setEditable(true);
    letters_->setInsertPolicy(QComboBox::NoInsert);
    letters_->setCompleter(nullptr);
    letters_->lineEdit()->setMaxLength(kFindTextChars);
    letters_->setMinimumWidth(160);
    auto* now = new QPushButton(FindCaption(kFindNow), this);
    now->setFixedWidth(32);
    results_ = new QListWidget(this);
    results_->setUniformItemSizes(true);
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->setMinimumSize(260, 220);
    count_ = new QLineEdit(this);
    count_->setReadOnly(true);
    auto* okButton = new QPushButton(FindCaption(kFindOk), this);
    auto* cancelButton = new QPushButton(FindCaption(kFindCancel), this);
    okButton->setDefault(true);

    // Maps the template's control ids to their widgets for control(); each widget's object name is
    // its id as text.
    controls_ = {{kFindGroup, group},          {kFindArea, area},
                 {kFindObject, object},        {kFindNote, note},
                 {kFindCategory, categories_}, {kFindLetterLabel, letterLabel},
                 {kFindLetters, letters_},     {kFindNow, now},
                 {kFindResults, results_},     {kFindCount, count_},
                 {kFindOk, okButton},          {kFindCancel, cancelButton}};
    for (const auto& [id, widget] : controls_)
        widget->setObjectName(QString::number(id));

    auto* kinds = new QVBoxLayout(group);
    kinds->addWidget(area);
    kinds->addWidget(object);
    kinds->addWidget(note);
    kinds->addWidget(categories_);
    auto* search = new QHBoxLayout;
    search->addWidget(letters_, 1);
    search->addWidget(now);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    // Grid: kind group top left, OK/Cancel column on the right spanning both rows, search field,
    // results and count below the group.
    auto* grid = new QGridLayout(this);
    grid->addWidget(group, 0, 0);
    grid->addLayout(buttons, 0, 1, 2, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(letterLabel);
    right->addLayout(search);
    right->addWidget(results_, 1);
    right->addWidget(count_);
    grid->addLayout(right, 1, 0);

    connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) {
        if (refreshing_) return;
        model_.chooseKind(FindKind(id));
        refresh();
    });
    // activated fires only for user choices, not for setCurrentIndex in refresh, so refresh cannot
    // start a search here.
    connect(categories_, &QComboBox::activated, this, [this](int index) {
        model_.chooseCategory(index);
        refresh();
    });
    connect(letters_, &QComboBox::activated, this, [this](int index) {
        model_.chooseLetter(index);
        refresh();
    });
    // textEdited fires only for user edits; no refresh follows, so the edit box keeps what the
    // user typed.
    connect(letters_->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.typeText(text); });
    connect(now, &QPushButton::clicked, this, [this] {
        model_.searchNow();
        refresh();
    });
    // clear and setCurrentRow in refresh emit this signal; the guard keeps them from overwriting
    // the model's selection, for example with -1 from clear.
    connect(results_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!refreshing_) model_.selectResult(row);
    });
    // When ok() returns 0, Outcome is already 0 but the dialog stays open.
    connect(results_, &QListWidget::itemDoubleClicked, this, [this] {
        if (model_.ok() == 1) accept();
    });
    // Without a selection this closes through QDialog::reject directly, since ok() has already
    // recorded the cancel.
    connect(okButton, &QPushButton::clicked, this, [this] {
        if (model_.ok() == 1)
            accept();
        else
            QDialog::reject();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] { reject(); });

    // Shows the state left by open(), including the first search's results.
    refresh();
}

QWidget* FindDialog::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void FindDialog::refresh() {
    refreshing_ = true;
    if (QAbstractButton* b = kinds_->button(int(model_.Kind))) b->setChecked(true);
    // A combo is refilled only when its item count differs from the model's; a list of the same
    // length is left as it is.
    if (categories_->count() != model_.Categories.size()) {
        categories_->clear();
        categories_->addItems(model_.Categories);
    }
    categories_->setCurrentIndex(model_.CategorySelection);
    categories_->setVisible(model_.CategoryVisible);
    if (letters_->count() != model_.Letters.size()) {
        letters_->clear();
        letters_->addItems(model_.Letters);
    }
    // With no letter selected the edit text is set only when it differs from what the box already
    // shows.
    if (model_.LetterSelection >= 0)
        letters_->setCurrentIndex(model_.LetterSelection);
    else if (letters_->currentText() != model_.TypedText)
        letters_->setEditText(model_.TypedText);
    // The whole list at once: one insertion, already in order.
    results_->setUpdatesEnabled(false);
    results_->clear();
    results_->addItems(model_.Results);
    results_->setCurrentRow(model_.ResultSelection);
    // setCurrentRow(-1) alone may leave a row highlighted, so the selection is cleared too.
    if (model_.ResultSelection < 0) results_->clearSelection();
    results_->setUpdatesEnabled(true);
    showSelection();
    count_->setText(model_.CountText);
    refreshing_ = false;
}

void FindDialog::showSelection() {
    // The selected row is scrolled to the top of the view; with none the list starts at its top.
    if (model_.ResultSelection >= 0)
        results_->scrollToItem(results_->item(model_.ResultSelection),
                               QAbstractItemView::PositionAtTop);
    else
        results_->scrollToTop();
}

void FindDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    showSelection(); // the list has its size only now
}

// Cancel, the close box and Escape all record Outcome 0 before closing.
void FindDialog::reject() {
    model_.cancel();
    QDialog::reject();
}

// ---- entry point -----------------------------------------------------------------------

int RunFindDialog(FindContext& context, FindChoice& choice, QWidget* parent) {
    FindModel model(context);
    // The model is opened, and its first search run, before the dialog exists.
    model.open();
    FindDialog dialog(model, parent);
    const bool accepted = Dialogs().run(kFindTemplate, dialog, &model);
    // A scripted answer that accepts without having pressed OK presses it now.
    if (accepted && model.Outcome == -1) model.ok();
    // Only Outcome 1 fills `choice`; in every other case `choice` is untouched and Outcome ends as
    // 0.
    if (model.Outcome == 1) {
        choice = model.Choice;
        return 1;
    }
    model.cancel();
    return 0;
}

} // namespace kv
