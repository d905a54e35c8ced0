/*
 * Connects the date and time check-and-compose functions to a Qt dialog. The model holds the kind,
 * the split fields and the text, and the dialog only copies fields into and out of its line edits.
 * On opening, the text is split into Fields and shown. On OK, takeFields copies the edits back,
 * and model.accept either stores the composed text or shows the error and keeps the dialog open.
 * RunDateTimeDialog builds both and writes the caller's text only after a final accept succeeds.
 */
#include "tables/DateTimeDialogs.h"

#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kv {

DateTimeDialogModel::DateTimeDialogModel(DateTimeKind kind, const QString& text)
    : Kind(kind), Fields(SplitDateTimeText(kind, text)), Text(text) {}

bool DateTimeDialogModel::accept() {
    const DateTimeResult r = ComposeDateTimeText(Kind, Fields);
    if (!r.Ok) {
        ShowMessage(Tx("Message", "消息"), r.Error);
        return false;
    }
    // Text changes only here, so a failed check leaves the opening text in place.
    Text = r.Text;
    return true;
}

DateTimeDialog::DateTimeDialog(DateTimeDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    // DateTime shows both halves, Date only the date edits and Time only the time edits.
    const bool hasDate = model.Kind != DateTimeKind::Time;
    const bool hasTime = model.Kind != DateTimeKind::Date;
    switch (model.Kind) {
    case DateTimeKind::Date:
        setWindowTitle(Tx("Date", "日期"));
        break;
    case DateTimeKind::Time:
        setWindowTitle(Tx("Time", "时间"));
        break;
    case DateTimeKind::DateTime:
        setWindowTitle(Tx("Date and Time", "日期和时间"));
        break;
    }
    auto* layout = new QVBoxLayout(this);
    QString groupTitle;
    if (hasDate) groupTitle = Tx("Year - Month - Day", "年 - 月 - 日");
    if (hasDate && hasTime) groupTitle += QStringLiteral("   ");
    if (hasTime) groupTitle += Tx("Hour : Minute : Second", "时 : 分 : 秒");
    auto* group = new QGroupBox(groupTitle, this);
    auto* grid = new QGridLayout(group);
    // One validator is shared by all edits and owned by the dialog. It also accepts an empty edit,
    // so empty fields reach the compose check and are refused there.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    const char* labels[6] = {"YYYY", "MM", "DD", "HH", "MM", "SS"};
    const char* names[6] = {"year", "month", "day", "hour", "minute", "second"};
    const int maxChars[6] = {4, 2, 2, 2, 2, 2};
    int column = 0;
    for (int i = 0; i < 6; ++i) {
        // A skipped field leaves its edits_ entry null, which showFields and takeFields test.
        // column counts only created edits, so the grid has no gaps.
        if ((i < 3 && !hasDate) || (i >= 3 && !hasTime)) continue;
        auto* edit = new QLineEdit(group);
        edit->setObjectName(QString::fromLatin1(names[i]));
        edit->setMaxLength(maxChars[i]);
        edit->setValidator(digits);
        edit->setFixedWidth(i == 0 ? 56 : 36);
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), group), 0, column);
        grid->addWidget(edit, 1, column);
        // edits_ is indexed by field (year to second), not by grid column, so its order is the
        // same for every kind.
        edits_[size_t(i)] = edit;
        ++column;
    }
    layout->addWidget(group);
    auto* row = new QHBoxLayout;
    QString nowText = model.Kind == DateTimeKind::Date ? Tx("Get current date", "获取当前日期")
                      : model.Kind == DateTimeKind::Time
                          ? Tx("Get current time", "获取当前时间")
                          : Tx("Get current date and time", "获取当前日期和时间");
    auto* now = new QPushButton(nowText, this);
    // Without autoDefault the "current" button never becomes the default when focused, so Enter
    // still goes to OK.
    now->setAutoDefault(false);
    auto* ok = new QPushButton(Tx("OK", "确定"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(Tx("Cancel", "取消"), this);
    row->addWidget(now);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    // fillCurrent overwrites all six fields, hidden ones too. Only the visible edits are
    // refreshed, and composing reads only the fields of the kind.
    connect(now, &QPushButton::clicked, this, [this] {
        model_.fillCurrent(QDateTime::currentDateTime());
        showFields();
    });
    // Calling through &QDialog::accept dispatches virtually, so the override below runs its check.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    showFields();
}

void DateTimeDialog::showFields() {
    const DateTimeFields& f = model_.Fields;
    const QString* values[6] = {&f.Year, &f.Month, &f.Day, &f.Hour, &f.Minute, &f.Second};
    for (int i = 0; i < 6; ++i)
        if (edits_[size_t(i)]) edits_[size_t(i)]->setText(*values[i]);
}

// Fields without an edit keep the values they were split into.
void DateTimeDialog::takeFields() {
    DateTimeFields& f = model_.Fields;
    QString* values[6] = {&f.Year, &f.Month, &f.Day, &f.Hour, &f.Minute, &f.Second};
    for (int i = 0; i < 6; ++i)
        if (edits_[size_t(i)]) *values[i] = edits_[size_t(i)]->text();
}

void DateTimeDialog::accept() {
    takeFields();
    // When the check fails QDialog::accept is not called, so the dialog stays open after the
    // model's message.
    if (model_.accept()) QDialog::accept();
}

bool RunDateTimeDialog(DateTimeKind kind, QString& text, QWidget* parent) {
    DateTimeDialogModel model(kind, text);
    DateTimeDialog dialog(model, parent);
    // The kind's value, 121 to 123, is passed as the template number.
    if (!Dialogs().run(int(kind), dialog, &model)) return false;
    // A scripted OK has not been through the dialog's check yet; a real one passes it again.
    if (!model.accept()) return false;
    text = model.Text;
    return true;
}

} // namespace kv
