// The SQL statement wizard: three modal steps that compose a SELECT statement over one table
// source — columns (template 105), search conditions (103) and display order (110) — and end
// finished (the statement is in the wizard's buffer) or cancelled.
//
// Each step is a model without widgets plus its dialog; the dialogs only show the model and
// call its actions, and tests drive the models through the scripted dialog runner. Selections,
// conditions and the order survive Back / Next within one run; a new run starts empty.
#pragma once

#include "tables/SqlStatement.h"

#include <QDialog>
#include <array>
#include <functional>

class QComboBox;
class QListWidget;
class QPlainTextEdit;

namespace kv {

inline constexpr int kSelectColumnsTemplate = 105;
inline constexpr int kConditionsTemplate = 103;
inline constexpr int kOrderTemplate = 110;

enum WizardState : int {
    kWizardColumns = 1,
    kWizardConditions = 2,
    kWizardOrder = 3,
    kWizardFinished = 5,
    kWizardCancelled = 9,
};

// Where the wizard's tables and columns come from (a data source, or a test's fake).
struct WizardSource {
    QString DataSourceName, DriverText;
    std::function<int(QStringList& tables, QString* quote)> listTables;
    std::function<int(const QString& table, const QString& quote, std::vector<ColumnInfo>&)>
        describe;
    // The name shown for a table (column "") or a column; unset: the names as listed. Statements
    // always use the listed names.
    std::function<QString(const QString& table, const QString& column)> shownName;
};
// The data library's source (see WizardTableSource).
WizardSource DataLibrarySource();

// One run of the wizard.
struct SqlWizard {
    WizardSource Source;
    QString CurrentItemName; // pre-fills the condition value
    int State = kWizardColumns;
    std::array<int, 3> Visited{};
    WizardQuery Query;
    QString Statement; // the statement buffer: what Finish leaves for the browser

    // Data of step 1 kept for its reopening.
    QStringList Tables;
    QString Table;
    std::vector<ColumnInfo> TableColumns;
};

// Asks "Do you want to exit the process?"; true for Yes.
bool ConfirmWizardExit();

// What every step has: the statement box, how the step ended, Finish and Cancel.
struct WizardStepModel {
    explicit WizardStepModel(SqlWizard& wizard) : W(wizard) {}
    SqlWizard& W;
    QString StatementBox;
    int EndCode = 0; // 1 when Next, Back or Finish ended the step

    bool finish(); // the box becomes the statement, the wizard is finished; true: the step ends
    bool cancel(); // after a confirming Yes the wizard is cancelled; true: the step ends

protected:
    bool go(int state); // ends the step towards `state`
};

// ---- step 1: "Select table columns" (105) ----
struct SelectColumnsModel : WizardStepModel {
    explicit SelectColumnsModel(SqlWizard& wizard);

    bool chooseTable(const QString& table);          // describes its columns
    void select(const std::vector<int>& columnRows); // rows of the table's column list
    void selectAll();
    void moveOut(const QStringList& tcTexts);
    QStringList columnNames() const; // as shown, in the order of the table's columns
    QStringList tableNames() const;  // as shown, in the order of W.Tables
    bool next();                     // refused without a valid selection
    bool finish();                   // the same check first

private:
    void rebuild();
    bool checkSelected();
};

// ---- step 2: "Setup search conditions" (103) ----
struct ConditionsModel : WizardStepModel {
    explicit ConditionsModel(SqlWizard& wizard);
    int Column = 0; // index into the selected columns
    QString Value;  // a value, or a T.C text for a column reference
    QString Keyword = QStringLiteral("WHERE");
    QString Operator = QStringLiteral("=");

    bool done();                 // adds the condition; false when refused (message shown)
    void moveOut(int listIndex); // position in the condition list
    // Opens the date / time / date-and-time dialog for the chosen column's type; on OK its text
    // becomes the value. False for a column of another type (message shown) or Cancel.
    bool dateTimeCondition();
    bool next(); // the box becomes the statement
    bool back() { return go(kWizardColumns); }

private:
    void rebuild();
};

// ---- step 3: "Specify data display order" (110) ----
struct OrderModel : WizardStepModel {
    explicit OrderModel(SqlWizard& wizard);
    int Column = 0;
    QString Direction = QStringLiteral("ASC");

    void done();
    void moveOut(int listIndex); // position in the order list
    bool back() { return go(kWizardConditions); }

private:
    void rebuild();
};

class SelectColumnsDialog : public QDialog {
    Q_OBJECT
public:
    SelectColumnsDialog(SelectColumnsModel& model, QWidget* parent = nullptr);
    void reject() override;

private:
    void refresh();
    SelectColumnsModel& m_;
    QListWidget *tables_, *columns_, *selected_;
    QPlainTextEdit* statement_;
};

class ConditionsDialog : public QDialog {
    Q_OBJECT
public:
    ConditionsDialog(ConditionsModel& model, QWidget* parent = nullptr);
    void reject() override;

private:
    void take();
    void refresh();
    ConditionsModel& m_;
    QComboBox *column_, *value_, *keyword_, *operator_;
    QListWidget* conditions_;
    QPlainTextEdit* statement_;
};

class OrderDialog : public QDialog {
    Q_OBJECT
public:
    OrderDialog(OrderModel& model, QWidget* parent = nullptr);
    void reject() override;

private:
    void take();
    void refresh();
    OrderModel& m_;
    QComboBox *column_, *direction_;
    QListWidget* order_;
    QPlainTextEdit* statement_;
};

// Runs the steps until the wizard is finished or cancelled; returns the final state
// (kWizardFinished or kWizardCancelled). The wizard is reset to a new run first.
int RunSqlWizard(SqlWizard& wizard, QWidget* parent = nullptr);

// The statement the browser runs: the buffer, or the default statement when the buffer holds
// 5 characters or fewer. An empty text when neither can be built (message shown).
QString FinishedStatement(const SqlWizard& wizard);

} // namespace kv
