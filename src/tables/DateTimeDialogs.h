// The date, time and date-and-time entry dialogs (templates 121, 122, 123). Each edits one
// text: opening splits it into the fields, OK checks the fields and gives the composed text
// back. A failed check keeps the dialog open with a message; the caller's text changes only on
// a successful OK.
#pragma once

#include "tables/DateTimeText.h"

#include <QDialog>
#include <array>

class QLineEdit;

namespace kv {

// What the dialog edits, without widgets.
struct DateTimeDialogModel {
    DateTimeKind Kind = DateTimeKind::Date;
    DateTimeFields Fields;
    QString Text; // the text given on opening; the result after a successful accept()

    DateTimeDialogModel(DateTimeKind kind, const QString& text);
    // "Get current ...": the fields from the clock.
    void fillCurrent(const QDateTime& now) { Fields = CurrentDateTimeFields(now); }
    // OK: true with Text replaced, or false after showing the check's message (Text kept).
    bool accept();
};

class DateTimeDialog : public QDialog {
    Q_OBJECT
public:
    DateTimeDialog(DateTimeDialogModel& model, QWidget* parent = nullptr);
    void accept() override;

private:
    void showFields();
    void takeFields();
    DateTimeDialogModel& model_;
    std::array<QLineEdit*, 6> edits_{}; // year, month, day, hour, minute, second; unused: null
};

// Runs the dialog of `kind` on `text`; true (and `text` replaced) on a successful OK.
bool RunDateTimeDialog(DateTimeKind kind, QString& text, QWidget* parent = nullptr);

} // namespace kv
