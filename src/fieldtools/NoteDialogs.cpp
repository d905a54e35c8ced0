/*
 * Builds and runs the Map Note dialog and the open-mode dialog. While the user types, the name and
 * link edits are cut to their GBK byte limits and the note text to what its encoded form allows.
 * After the run, the model is cut once more. RunNoteDialog resets the action and runs the dialog
 * through the dialog runner. It then repeats OK's "+" check and Delete's existing-marker rule,
 * because a scripted answer can accept without any button handler running. NoteLinks keeps one
 * shared set of link actions for every dialog.
 */
#include "fieldtools/NoteDialogs.h"

#include "fieldtools/Markers.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Name and link are single-line fields, so TABs, carriage returns and line breaks each become one
// space and the length stays the same.
QString OneLine(QString s) {
    s.replace(u'\t', u' ');
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

// The longest leading part of a shown note text whose encoded form fits the record.
QString FitNoteText(const QString& text) {
    // A text whose encoded form already fits is returned unchanged.
    if (GbkLength(EncodeNoteText(text)) <= kTextBytes) return text;
    // The cut by shown length can still encode longer than kTextBytes. Characters are then dropped
    // from the end one at a time until the encoded form fits; an empty text ends the loop.
    QString cut = CutToGbk(text, kTextBytes);
    while (!cut.isEmpty() && GbkLength(EncodeNoteText(cut)) > kTextBytes)
        cut.chop(1);
    return cut;
}

// Keeps a line edit within a GBK byte count, as the record and the file count.
void LimitBytes(QLineEdit* edit, int bytes) {
    // textEdited is emitted only for user edits, not for setText, so writing the cut text back
    // does not call this handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, bytes](const QString& t) {
        const QString fit = CutToGbk(OneLine(t), bytes);
        if (fit != t) edit->setText(fit);
    });
}

class NoteDialog : public QDialog {
public:
    NoteDialog(NoteDialogModel& m, QWidget* parent) : QDialog(parent), m_(m) {
        setWindowTitle(Tx("Map Note", "地图笔记"));
        auto* grid = new QGridLayout(this);
        name_ = new QLineEdit(m.name);
        link_ = new QLineEdit(m.link);
        text_ = new QPlainTextEdit(m.text);
        LimitBytes(name_, kNameBytes);
        LimitBytes(link_, kLinkBytes);
        // setPlainText emits textChanged again, but the second call finds the text already fitting
        // and stops. The cursor is moved to the end because resetting the text moves it to the
        // start.
        connect(text_, &QPlainTextEdit::textChanged, this, [this] {
            const QString t = text_->toPlainText();
            const QString fit = FitNoteText(t);
            if (fit != t) {
                text_->setPlainText(fit);
                text_->moveCursor(QTextCursor::End);
            }
        });
        auto* set = new QPushButton(Tx("Set", "选择"));
        auto* open = new QPushButton(Tx("Open", "打开"));
        // Set needs an installed choose action and an editable file; Open needs only an open
        // action.
        set->setEnabled(bool(NoteLinks().choose) && !m.readOnly);
        open->setEnabled(bool(NoteLinks().open));
        connect(set, &QPushButton::clicked, this, [this] {
            const QString chosen = NoteLinks().choose(this, link_->text());
            // A cancelled choice (empty text) leaves the link as it was.
            if (!chosen.isEmpty()) link_->setText(CutToGbk(OneLine(chosen), kLinkBytes));
        });
        connect(open, &QPushButton::clicked, this,
                [this] { NoteLinks().open(this, link_->text()); });
        grid->addWidget(new QLabel(Tx("Note index:", "笔记索引")), 0, 0);
        grid->addWidget(name_, 0, 1, 1, 2);
        grid->addWidget(new QLabel(Tx("File link:", "文件连接")), 1, 0);
        grid->addWidget(link_, 1, 1);
        auto* linkButtons = new QHBoxLayout;
        linkButtons->addWidget(set);
        linkButtons->addWidget(open);
        grid->addLayout(linkButtons, 1, 2);
        grid->addWidget(new QLabel(m.readOnly
                                       ? Tx("Note:", "笔记:")
                                       : Tx("Note (255 characters maximal)", "笔记 (少于255字母)")),
                        2, 0, 1, 3);
        grid->addWidget(text_, 3, 0, 1, 3);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton(Tx("OK", "确定"));
        auto* del = new QPushButton(Tx("Delete", "删除"));
        auto* cancel = new QPushButton(m.readOnly ? Tx("Close", "关闭") : Tx("Cancel", "取消"));
        ok->setObjectName(QStringLiteral("ok"));
        del->setObjectName(QStringLiteral("delete"));
        set->setObjectName(QStringLiteral("set"));
        open->setObjectName(QStringLiteral("open"));
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(del);
        buttons->addWidget(cancel);
        grid->addLayout(buttons, 4, 0, 1, 3);
        ok->setDefault(true);
        if (m.readOnly) {
            name_->setReadOnly(true);
            link_->setReadOnly(true);
            text_->setReadOnly(true);
            set->hide();
            ok->hide();
            del->hide();
        }
        // Delete exists only for an existing marker, whatever the read-only state.
        if (!m.existing) del->hide();
        // The text is copied into the model before ok() so that the check sees what is on screen.
        // On a refusal the dialog stays open for correction.
        connect(ok, &QPushButton::clicked, this, [this] {
            m_.text = text_->toPlainText();
            if (m_.ok() == 1) finish(NoteDialogModel::Ok);
        });
        connect(del, &QPushButton::clicked, this, [this] { finish(NoteDialogModel::Delete); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

private:
    // All three fields and the action are stored unnormalised; RunNoteDialog cuts them after the
    // run.
    void finish(NoteDialogModel::Action a) {
        m_.name = name_->text();
        m_.link = link_->text();
        m_.text = text_->toPlainText();
        m_.action = a;
        accept();
    }
    NoteDialogModel& m_;
    QLineEdit* name_;
    QLineEdit* link_;
    QPlainTextEdit* text_;
};

class OpenModeDialog : public QDialog {
public:
    OpenModeDialog(OpenModeModel& m, QWidget* parent) : QDialog(parent), m_(m) {
        setWindowTitle(Tx("Open Note/Track file", "打开 笔记/轨迹 文件"));
        auto* box = new QVBoxLayout(this);
        auto* readOnly = new QRadioButton(Tx("Read only", "只读"));
        auto* edit = new QRadioButton(Tx("Add / Edit", "添加 / 编辑"));
        (m.mode == u'U' ? edit : readOnly)->setChecked(true);
        box->addWidget(readOnly);
        box->addWidget(edit);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton(Tx("OK", "确定"));
        auto* cancel = new QPushButton(Tx("Cancel", "取消"));
        ok->setDefault(true);
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        box->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, [this, edit] {
            m_.mode = edit->isChecked() ? u'U' : u'R';
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

private:
    OpenModeModel& m_;
};

} // namespace

void NoteDialogModel::normalise() {
    name = CutToGbk(OneLine(name), kNameBytes);
    link = CutToGbk(OneLine(link), kLinkBytes);
    text = FitNoteText(text);
}

int NoteDialogModel::ok() {
    // A text without "+" is taken at once.
    if (!text.contains(u'+')) return 1;
    ShowMessage(Tx("Message", "消息"),
                Tx("A note cannot hold the sign \"+\": the Note/Track file keeps a TAB as \"+\" "
                   "and would give it back as a TAB. Write \"plus\" or the full-width \"\uFF0B\" "
                   "instead.",
                   "笔记中不能使用 \"+\" 号: 笔记/轨迹 文件用 \"+\" 保存制表符 (TAB), 重新打开时会"
                   "变成制表符. 请改用 \"plus\" 或全角的 \"\uFF0B\"."));
    return 0;
}

NoteLinkActions& NoteLinks() {
    // A function-local static, created on the first call and shared by every dialog, so actions
    // installed once reach all later dialogs.
    static NoteLinkActions actions;
    return actions;
}

NoteDialogModel::Action RunNoteDialog(NoteDialogModel& model, QWidget* parent) {
    // A dialog closed without OK or Delete then reports Cancel.
    model.action = NoteDialogModel::Cancel;
    NoteDialog dialog(model, parent);
    const bool accepted = Dialogs().run(kNoteDialogTemplate, dialog, &model);
    // A read-only dialog never changes anything, so even an accepted run counts as Cancel.
    if (!accepted || model.readOnly) return NoteDialogModel::Cancel;
    // A scripted answer that accepts without choosing presses OK; a refusal then counts as
    // Cancel, since nobody is left to correct the text.
    if (model.action == NoteDialogModel::Cancel) model.action = NoteDialogModel::Ok;
    // A scripted Delete on a new marker has nothing to delete.
    if (model.action == NoteDialogModel::Delete && !model.existing) return NoteDialogModel::Cancel;
    // The "+" check is repeated here because a scripted acceptance skips the OK handler.
    if (model.action == NoteDialogModel::Ok && model.ok() != 1) return NoteDialogModel::Cancel;
    model.normalise();
    return model.action;
}

bool RunOpenModeDialog(OpenModeModel& model, QWidget* parent) {
    OpenModeDialog dialog(model, parent);
    if (!Dialogs().run(kOpenModeTemplate, dialog, &model)) return false;
    // Any answer other than 'U', including an unexpected scripted value, becomes read only.
    if (model.mode != u'U') model.mode = u'R';
    return true;
}

} // namespace kv
