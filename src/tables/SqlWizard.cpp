/*
 * Runs the three-step SQL wizard. RunSqlWizard loops on SqlWizard::State and builds, for each
 * state, a step model over the shared wizard (query, table list, Visited flags, statement)
 * together with its dialog. The dialog is run through Dialogs(). The models' go, finish and cancel
 * set the next State and EndCode, and any end code other than 1 ends the run as cancelled. Dialog
 * buttons call into the model, then refill their lists and statement box from it, while edits in
 * the box flow back into the model's StatementBox with CR LF line ends. FinishedStatement hands
 * back the text, or falls back to a default when the text is too short.
 */
#include "tables/SqlWizard.h"

#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "tables/DateTimeDialogs.h"
#include "tables/GridModel.h"
#include "tables/TableData.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace kv {
namespace {

void showError(const StatementError& e) {
    ShowMessage(e.Title, e.Text);
}

// Builds a statement form; on a refusal the message is shown and the box keeps its text.
void rebuildInto(const StatementError& e, const QString& built, QString* box) {
    // A refusal shows the message and returns early, so the box keeps its earlier text.
    if (e.isError()) return showError(e);
    *box = built;
}

} // namespace

WizardSource DataLibrarySource() {
    const TableSource source = WizardTableSource();
    WizardSource w;
    w.DataSourceName = source.DataSourceName;
    w.DriverText = source.DriverText;
    // A server library's recorded names, read with its table list.
    auto names = std::make_shared<ServerNameMap>();
    w.listTables = [source, names](QStringList& tables, QString* quote) {
        return ListSourceTables(source, tables, quote, names.get());
    };
    w.shownName = [names](const QString& table, const QString& column) {
        // An empty column asks for the table's own shown name.
        return column.isEmpty() ? names->table(table) : names->column(table, column);
    };
    w.describe = [source](const QString& table, const QString& quote,
                          std::vector<ColumnInfo>& columns) {
        return DescribeSourceTable(source, table, quote, columns);
    };
    return w;
}

bool ConfirmWizardExit() {
    // Only an answer of 1 counts as yes; any other answer keeps the wizard running.
    return AskYesNo(Tx("Confirmation", "确认"),
                    Tx("Do you want to exit the process?", "你是否要结束操作?")) == 1;
}

bool WizardStepModel::go(int state) {
    W.State = state;
    // End code 1 tells RunSqlWizard to carry on with the new State.
    EndCode = 1;
    return true;
}

bool WizardStepModel::finish() {
    // The box text, including any hand edits, becomes the wizard's statement before finishing.
    W.Statement = StatementBox;
    return go(kWizardFinished);
}

bool WizardStepModel::cancel() {
    // Declining the confirmation returns false, so the dialog stays open.
    if (!ConfirmWizardExit()) return false;
    W.State = kWizardCancelled;
    EndCode = 0;
    return true;
}

// ---- step 1 ----

SelectColumnsModel::SelectColumnsModel(SqlWizard& wizard) : WizardStepModel(wizard) {
    // Only the first visit resets the query and table; coming back from step 2 keeps the
    // selection.
    if (!W.Visited[0]) {
        W.Query.clear();
        W.Table.clear();
        W.TableColumns.clear();
    }
    if (W.Source.listTables) {
        QString quote = W.Query.Quote;
        // The quote character is replaced only when listing the tables returns 0; otherwise the
        // earlier one is kept.
        if (W.Source.listTables(W.Tables, &quote) == 0) W.Query.Quote = quote;
    }
    // Rebuilt only on a revisit, because with no columns step1 would refuse and show a message.
    if (W.Visited[0]) rebuild();
}

bool SelectColumnsModel::chooseTable(const QString& table) {
    std::vector<ColumnInfo> columns;
    // A missing callback or a negative result fails and leaves the current table and its columns
    // unchanged.
    if (!W.Source.describe || W.Source.describe(table, W.Query.Quote, columns) < 0) return false;
    W.Table = table;
    W.TableColumns = std::move(columns);
    return true;
}

QStringList SelectColumnsModel::columnNames() const {
    QStringList names;
    for (const ColumnInfo& c : W.TableColumns)
        names << (W.Source.shownName ? W.Source.shownName(W.Table, c.Name) : c.Name);
    return names;
}

QStringList SelectColumnsModel::tableNames() const {
    // W.Tables keeps the driver's names; shown names are for display only and keep the same row
    // order.
    if (!W.Source.shownName) return W.Tables;
    QStringList names;
    for (const QString& t : W.Tables)
        names << W.Source.shownName(t, QString());
    return names;
}

void SelectColumnsModel::select(const std::vector<int>& columnRows) {
    std::vector<SelectedColumn> add;
    for (int row : columnRows) {
        // Rows outside the table's columns are skipped silently.
        if (row < 0 || row >= int(W.TableColumns.size())) continue;
        SelectedColumn c;
        c.DriverText = W.Source.DriverText;
        c.DataSourceName = W.Source.DataSourceName;
        c.TableName = W.Table;
        c.Column = W.TableColumns[size_t(row)];
        add.push_back(c);
    }
    // A refused batch shows its message and leaves the statement box as it was.
    if (StatementError e = W.Query.append(add); e.isError()) return showError(e);
    rebuild();
}

void SelectColumnsModel::selectAll() {
    std::vector<int> all;
    for (int i = 0; i < int(W.TableColumns.size()); ++i)
        all.push_back(i);
    select(all);
}

void SelectColumnsModel::moveOut(const QStringList& tcTexts) {
    W.Query.moveOut(tcTexts);
    // With nothing left, the box is emptied instead of rebuilt, since step1 would refuse with
    // "Cannot find selected fields".
    if (W.Query.Columns.empty())
        StatementBox.clear();
    else
        rebuild();
}

void SelectColumnsModel::rebuild() {
    QString s;
    rebuildInto(W.Query.step1(&s), s, &StatementBox);
}

bool SelectColumnsModel::checkSelected() {
    QString s;
    // Runs step1 only for its checks (no column, two drivers, more than 19 tables) and discards
    // the text.
    if (StatementError e = W.Query.step1(&s); e.isError()) {
        showError(e);
        return false;
    }
    return true;
}

bool SelectColumnsModel::next() {
    if (!checkSelected()) return false;
    // The flag is set only when moving on, which is what lets a later revisit keep the query.
    W.Visited[0] = 1;
    return go(kWizardConditions);
}

bool SelectColumnsModel::finish() {
    // Short-circuit: the statement is stored only when the selection passes its checks.
    return checkSelected() && WizardStepModel::finish();
}

// ---- step 2 ----

ConditionsModel::ConditionsModel(SqlWizard& wizard) : WizardStepModel(wizard) {
    W.State = kWizardConditions;
    // A first visit starts with all ten slots empty; a revisit keeps the conditions already set.
    if (!W.Visited[1]) W.Query.Conditions = {};
    Value = W.CurrentItemName;
    rebuild();
}

void ConditionsModel::rebuild() {
    QString s;
    rebuildInto(W.Query.step2(&s), s, &StatementBox);
}

bool ConditionsModel::done() {
    // On a refusal Value is kept, so the typed value can be corrected.
    if (StatementError e = W.Query.addCondition(Keyword, Column, Operator, Value); e.isError()) {
        showError(e);
        return false;
    }
    Value.clear();
    rebuild();
    return true;
}

void ConditionsModel::moveOut(int listIndex) {
    W.Query.removeCondition(listIndex);
    rebuild();
}

bool ConditionsModel::dateTimeCondition() {
    // The combo box reports -1 when it has no columns; that case and any other out-of-range index
    // end here.
    if (Column < 0 || Column >= int(W.Query.Columns.size())) return false;
    const SelectedColumn& c = W.Query.Columns[size_t(Column)];
    const CellDialog kind = DateTimeDialogFor(c.Column.SqlType);
    if (kind == CellDialog::None) {
        ShowMessage(c.Column.Name, Tx("The data type is not date/time", "该数据类型不是日期/时间"));
        return false;
    }
    // Maps the grid's dialog kind onto the kind the date/time dialog takes.
    const DateTimeKind dk = kind == CellDialog::Date   ? DateTimeKind::Date
                            : kind == CellDialog::Time ? DateTimeKind::Time
                                                       : DateTimeKind::DateTime;
    QString text;
    // A cancelled dialog leaves Value as it was.
    if (!RunDateTimeDialog(dk, text)) return false;
    Value = text;
    return true;
}

bool ConditionsModel::next() {
    W.Visited[1] = 1;
    // Stores the box text as the statement before moving to the order step.
    W.Statement = StatementBox;
    return go(kWizardOrder);
}

// ---- step 3 ----

OrderModel::OrderModel(SqlWizard& wizard) : WizardStepModel(wizard) {
    W.State = kWizardOrder;
    // Unlike steps 1 and 2, the flag is set on entry, so order positions are cleared only on the
    // first entry in a run.
    if (!W.Visited[2]) W.Query.clearOrder();
    W.Visited[2] = 1;
    rebuild();
}

void OrderModel::rebuild() {
    QString s;
    rebuildInto(W.Query.step3(&s), s, &StatementBox);
}

void OrderModel::done() {
    // An out-of-range Column is ignored by orderBy, and only the statement is rebuilt.
    W.Query.orderBy(Column, Direction);
    rebuild();
}

void OrderModel::moveOut(int listIndex) {
    // List rows count from 0 while positions count from 1; orderList is in position order, so row
    // i is position i + 1.
    W.Query.removeOrder(listIndex + 1);
    rebuild();
}

// ---- dialogs ----

namespace {

QPushButton* button(QWidget* parent, const char* english, const char* chinese,
                    const char* objectName) {
    auto* b = new QPushButton(Tx(english, chinese), parent);
    b->setObjectName(QString::fromLatin1(objectName));
    // Stops a focused button from becoming the default, so Enter in an edit or list does not click
    // it.
    b->setAutoDefault(false);
    return b;
}

QPlainTextEdit* statementBox(QWidget* parent, QString* text) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QStringLiteral("statement"));
    box->setMinimumHeight(110);
    // The edit uses bare LF, so each change is written back to the model's text with CR LF,
    // matching the forms the steps build.
    QObject::connect(box, &QPlainTextEdit::textChanged, parent, [box, text] {
        *text = box->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    });
    return box;
}

void showStatement(QPlainTextEdit* box, const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Setting text only when it differs keeps the cursor during typing; the blocker stops
    // textChanged from writing the same text back.
    if (box->toPlainText() != shown) {
        QSignalBlocker block(box);
        box->setPlainText(shown);
    }
}

void fillList(QListWidget* list, const QStringList& items) {
    list->clear();
    list->addItems(items);
}

} // namespace

SelectColumnsDialog::SelectColumnsDialog(SelectColumnsModel& model, QWidget* parent)
    : QDialog(parent), m_(model) {
    setWindowTitle(Tx("Select table columns", "选择数据表的列"));
    auto* grid = new QGridLayout(this);
    tables_ = new QListWidget(this);
    tables_->setObjectName(QStringLiteral("tables"));
    columns_ = new QListWidget(this);
    columns_->setObjectName(QStringLiteral("columns"));
    columns_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    selected_ = new QListWidget(this);
    selected_->setObjectName(QStringLiteral("selected"));
    selected_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(new QLabel(Tx("Tables", "数据表"), this), 0, 0);
    grid->addWidget(new QLabel(Tx("Columns", "列"), this), 0, 1);
    grid->addWidget(new QLabel(Tx("Selected columns", "已选列"), this), 0, 3);
    grid->addWidget(tables_, 1, 0);
    grid->addWidget(columns_, 1, 1);
    auto* middle = new QVBoxLayout;
    auto* selectButton = button(this, "Select", "选择", "select");
    auto* allButton = button(this, "Select all", "全选", "selectAll");
    auto* outButton = button(this, "Move out", "移出", "moveOut");
    middle->addStretch();
    middle->addWidget(selectButton);
    middle->addWidget(allButton);
    middle->addWidget(outButton);
    middle->addStretch();
    grid->addLayout(middle, 1, 2);
    grid->addWidget(selected_, 1, 3);
    grid->addWidget(new QLabel(Tx("SQL statement", "SQL 语句"), this), 2, 0, 1, 4);
    statement_ = statementBox(this, &m_.StatementBox);
    grid->addWidget(statement_, 3, 0, 1, 4);
    auto* row = new QHBoxLayout;
    auto* nextButton = button(this, "Next >", "下一步 >", "next");
    auto* finishButton = button(this, "Finish", "完成", "finish");
    auto* cancelButton = button(this, "Cancel", "取消", "cancel");
    row->addStretch();
    row->addWidget(nextButton);
    row->addWidget(finishButton);
    row->addWidget(cancelButton);
    grid->addLayout(row, 4, 0, 1, 4);
    resize(720, 480);

    fillList(tables_, m_.tableNames());
    // On a revisit the previously chosen table is made current, found among the driver names
    // rather than the shown ones.
    if (const int at = int(m_.W.Tables.indexOf(m_.W.Table)); at >= 0) tables_->setCurrentRow(at);
    // The list shows the tables' names as the library spells them; the row names the table.
    connect(tables_, &QListWidget::currentRowChanged, this, [this](int row) {
        // value() returns an empty name for -1, which the list reports when it is cleared, so no
        // table is chosen then.
        const QString t = m_.W.Tables.value(row);
        // A failed describe leaves the earlier table in place, and the refresh still runs.
        if (!t.isEmpty() && t != m_.W.Table) m_.chooseTable(t);
        refresh();
    });
    connect(selectButton, &QPushButton::clicked, this, [this] {
        std::vector<int> rows;
        // Row indices match TableColumns because the list is filled from columnNames in the same
        // order.
        for (int i = 0; i < columns_->count(); ++i)
            if (columns_->item(i)->isSelected()) rows.push_back(i);
        m_.select(rows);
        refresh();
    });
    connect(allButton, &QPushButton::clicked, this, [this] {
        m_.selectAll();
        refresh();
    });
    connect(outButton, &QPushButton::clicked, this, [this] {
        QStringList out;
        // The selected list shows T.C texts, so the items' texts identify the columns to remove.
        for (QListWidgetItem* item : selected_->selectedItems())
            out << item->text();
        m_.moveOut(out);
        refresh();
    });
    connect(nextButton, &QPushButton::clicked, this, [this] {
        // The dialog closes only when the model has moved on; the State it set decides which step
        // runs next.
        if (m_.next()) QDialog::accept();
    });
    connect(finishButton, &QPushButton::clicked, this, [this] {
        if (m_.finish()) QDialog::accept();
    });
    // Cancel goes through the overridden reject, so Escape and the close box also ask for
    // confirmation.
    connect(cancelButton, &QPushButton::clicked, this, &SelectColumnsDialog::reject);
    refresh();
}

void SelectColumnsDialog::refresh() {
    const QStringList names = m_.columnNames();
    // Refills only when the count or the first name changes (another table), so the marks in the
    // column list survive a refresh after Select.
    if (columns_->count() != names.size() ||
        (columns_->count() > 0 && columns_->item(0)->text() != names.value(0)))
        fillList(columns_, names);
    fillList(selected_, m_.W.Query.tcTexts());
    showStatement(statement_, m_.StatementBox);
}

void SelectColumnsDialog::reject() {
    if (m_.cancel()) QDialog::reject();
}

ConditionsDialog::ConditionsDialog(ConditionsModel& model, QWidget* parent)
    : QDialog(parent), m_(model) {
    setWindowTitle(Tx("Setup search conditions", "设置查询条件"));
    auto* grid = new QGridLayout(this);
    keyword_ = new QComboBox(this);
    keyword_->setObjectName(QStringLiteral("keyword"));
    keyword_->addItems(ConditionKeywords());
    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("column"));
    column_->addItems(m_.W.Query.tcTexts());
    operator_ = new QComboBox(this);
    operator_->setObjectName(QStringLiteral("operator"));
    operator_->addItems(ConditionOperators());
    value_ = new QComboBox(this);
    value_->setObjectName(QStringLiteral("value"));
    value_->setEditable(true);
    value_->addItems(m_.W.Query.tcTexts());
    value_->setEditText(m_.Value);
    value_->setMinimumWidth(220);
    grid->addWidget(new QLabel(Tx("Keyword", "关键字"), this), 0, 0);
    grid->addWidget(new QLabel(Tx("Column", "列"), this), 0, 1);
    grid->addWidget(new QLabel(Tx("Operator", "运算符"), this), 0, 2);
    grid->addWidget(new QLabel(Tx("Value", "值"), this), 0, 3);
    grid->addWidget(keyword_, 1, 0);
    grid->addWidget(column_, 1, 1);
    grid->addWidget(operator_, 1, 2);
    grid->addWidget(value_, 1, 3);
    auto* buttons = new QHBoxLayout;
    auto* doneButton = button(this, "Done", "设定", "done");
    auto* outButton = button(this, "Move out", "移出", "moveOut");
    auto* dateButton = button(this, "Create date/time condition", "创建日期/时间条件", "dateTime");
    buttons->addWidget(doneButton);
    buttons->addWidget(outButton);
    buttons->addWidget(dateButton);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0, 1, 4);
    grid->addWidget(new QLabel(Tx("Conditions", "条件"), this), 3, 0, 1, 4);
    conditions_ = new QListWidget(this);
    conditions_->setObjectName(QStringLiteral("conditions"));
    grid->addWidget(conditions_, 4, 0, 1, 4);
    grid->addWidget(new QLabel(Tx("SQL statement", "SQL 语句"), this), 5, 0, 1, 4);
    statement_ = statementBox(this, &m_.StatementBox);
    grid->addWidget(statement_, 6, 0, 1, 4);
    auto* row = new QHBoxLayout;
    auto* backButton = button(this, "< Back", "< 上一步", "back");
    auto* nextButton = button(this, "Next >", "下一步 >", "next");
    auto* finishButton = button(this, "Finish", "完成", "finish");
    auto* cancelButton = button(this, "Cancel", "取消", "cancel");
    row->addStretch();
    row->addWidget(backButton);
    row->addWidget(nextButton);
    row->addWidget(finishButton);
    row->addWidget(cancelButton);
    grid->addLayout(row, 7, 0, 1, 4);
    resize(720, 520);

    connect(doneButton, &QPushButton::clicked, this, [this] {
        // Copies the combo boxes into the model before it builds the condition.
        take();
        if (m_.done()) value_->setEditText(QString());
        refresh();
    });
    connect(outButton, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no condition is chosen; the list is refreshed either way.
        if (conditions_->currentRow() >= 0) m_.moveOut(conditions_->currentRow());
        refresh();
    });
    connect(dateButton, &QPushButton::clicked, this, [this] {
        take();
        // Puts the date/time text from the dialog into the value box.
        if (m_.dateTimeCondition()) value_->setEditText(m_.Value);
    });
    connect(backButton, &QPushButton::clicked, this, [this] {
        if (m_.back()) QDialog::accept();
    });
    connect(nextButton, &QPushButton::clicked, this, [this] {
        if (m_.next()) QDialog::accept();
    });
    connect(finishButton, &QPushButton::clicked, this, [this] {
        if (m_.finish()) QDialog::accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &ConditionsDialog::reject);
    refresh();
}

void ConditionsDialog::take() {
    // The column combo is filled from tcTexts, so its index is an index into Query.Columns.
    m_.Column = column_->currentIndex();
    m_.Value = value_->currentText();
    m_.Keyword = keyword_->currentText();
    m_.Operator = operator_->currentText();
}

void ConditionsDialog::refresh() {
    fillList(conditions_, m_.W.Query.conditionList());
    showStatement(statement_, m_.StatementBox);
}

void ConditionsDialog::reject() {
    if (m_.cancel()) QDialog::reject();
}

OrderDialog::OrderDialog(OrderModel& model, QWidget* parent) : QDialog(parent), m_(model) {
    setWindowTitle(Tx("Specify data display order", "指定数据显示顺序"));
    auto* grid = new QGridLayout(this);
    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("column"));
    column_->addItems(m_.W.Query.tcTexts());
    direction_ = new QComboBox(this);
    direction_->setObjectName(QStringLiteral("direction"));
    direction_->addItems({QStringLiteral("ASC"), QStringLiteral("DESC")});
    auto* doneButton = button(this, "Done", "设定", "done");
    auto* outButton = button(this, "Move out", "移出", "moveOut");
    grid->addWidget(new QLabel(Tx("Column", "列"), this), 0, 0);
    grid->addWidget(new QLabel(Tx("Direction", "顺序"), this), 0, 1);
    grid->addWidget(column_, 1, 0);
    grid->addWidget(direction_, 1, 1);
    grid->addWidget(doneButton, 1, 2);
    grid->addWidget(outButton, 1, 3);
    grid->addWidget(new QLabel(Tx("Display order", "显示顺序"), this), 2, 0, 1, 4);
    order_ = new QListWidget(this);
    order_->setObjectName(QStringLiteral("order"));
    grid->addWidget(order_, 3, 0, 1, 4);
    grid->addWidget(new QLabel(Tx("SQL statement", "SQL 语句"), this), 4, 0, 1, 4);
    statement_ = statementBox(this, &m_.StatementBox);
    grid->addWidget(statement_, 5, 0, 1, 4);
    auto* row = new QHBoxLayout;
    auto* backButton = button(this, "< Back", "< 上一步", "back");
    auto* finishButton = button(this, "Finish", "完成", "finish");
    auto* cancelButton = button(this, "Cancel", "取消", "cancel");
    row->addStretch();
    row->addWidget(backButton);
    row->addWidget(finishButton);
    row->addWidget(cancelButton);
    grid->addLayout(row, 6, 0, 1, 4);
    resize(640, 480);

    connect(doneButton, &QPushButton::clicked, this, [this] {
        take();
        // Setting the same column again keeps its position and only changes its direction.
        m_.done();
        refresh();
    });
    connect(outButton, &QPushButton::clicked, this, [this] {
        // Passes the list row; the model turns it into an order position.
        if (order_->currentRow() >= 0) m_.moveOut(order_->currentRow());
        refresh();
    });
    connect(backButton, &QPushButton::clicked, this, [this] {
        if (m_.back()) QDialog::accept();
    });
    connect(finishButton, &QPushButton::clicked, this, [this] {
        if (m_.finish()) QDialog::accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &OrderDialog::reject);
    refresh();
}

void OrderDialog::take() {
    m_.Column = column_->currentIndex();
    m_.Direction = direction_->currentText();
}

void OrderDialog::refresh() {
    fillList(order_, m_.W.Query.orderList());
    showStatement(statement_, m_.StatementBox);
}

void OrderDialog::reject() {
    if (m_.cancel()) QDialog::reject();
}

// ---- the run ----

int RunSqlWizard(SqlWizard& wizard, QWidget* parent) {
    // Each run starts with no steps visited, so step 1 resets the query on entry.
    wizard.Visited = {};
    wizard.State = kWizardColumns;
    wizard.Statement.clear();
    // The loop runs while State is below kWizardFinished; setting kWizardFinished or
    // kWizardCancelled ends it.
    while (wizard.State < kWizardFinished) {
        int endCode = 0;
        switch (wizard.State) {
        case kWizardColumns: {
            // The model is built before the dialog, because its constructor may reset the query
            // the dialog lists; both are destroyed when the case ends.
            SelectColumnsModel model(wizard);
            SelectColumnsDialog dialog(model, parent);
            Dialogs().run(kSelectColumnsTemplate, dialog, &model);
            endCode = model.EndCode;
            break;
        }
        case kWizardConditions: {
            ConditionsModel model(wizard);
            ConditionsDialog dialog(model, parent);
            Dialogs().run(kConditionsTemplate, dialog, &model);
            endCode = model.EndCode;
            break;
        }
        case kWizardOrder: {
            OrderModel model(wizard);
            OrderDialog dialog(model, parent);
            Dialogs().run(kOrderTemplate, dialog, &model);
            endCode = model.EndCode;
            break;
        }
        default:
            wizard.State = kWizardCancelled;
            break;
        }
        // Any end code other than 1, including one from a dialog closed without go, finish or
        // cancel, ends the run as cancelled.
        if (endCode != 1) wizard.State = kWizardCancelled;
    }
    return wizard.State;
}

QString FinishedStatement(const SqlWizard& wizard) {
    // A text longer than 5 characters after trimming is used as it stands; an empty box or a stub
    // such as "SEL" gets the default statement instead.
    if (wizard.Statement.trimmed().size() > 5) return wizard.Statement;
    QString s;
    if (StatementError e = wizard.Query.defaultStatement(&s); e.isError()) {
        showError(e);
        // When the default cannot be built either, the message is shown and an empty string is
        // returned.
        return {};
    }
    return s;
}

} // namespace kv
