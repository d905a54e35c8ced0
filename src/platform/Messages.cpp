/*
 * Sends messages and yes/no questions through one replaceable MessageSink. By default this is a
 * box sink that shows Qt dialogs. MessageRecorder, MessageBatch and MessageHold each install
 * themselves when constructed and restore the sink they replaced, so they must end in reverse
 * order of creation. Calls from a worker thread are passed to the application's thread and wait
 * until the dialog closes. BuildMessageWindow shows short text in a message box and long text in a
 * scrolling read-only view.
 */
#include "platform/Messages.h"

#include "platform/TitleFit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStyle>
#include <QThread>
#include <QWidget>

namespace kv {
namespace {

// A caption is at most 99 characters. A short text is shown in a message box; a longer one
// (a list of problems) whole, in a box that scrolls.
constexpr int kCaptionChars = 99;
constexpr int kBoxTextChars = 499;
constexpr int kBoxTextLines = 20;

QString limited(const QString& s, int n) {
    // Cuts to the first n characters and returns shorter strings unchanged.
    return s.size() > n ? s.left(n) : s;
}

class BoxSink : public MessageSink {
public:
    void show(const QString& title, const QString& text) override {
        // Shows go through BuildMessageWindow, so long texts scroll. Questions always use a
        // message box with the text cut to 499 characters.
        BuildMessageWindow(title, text, QApplication::activeWindow())->exec();
    }
    int ask(const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Information, limited(title, kCaptionChars),
                        limited(text, kBoxTextChars), QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText);
        FitWidthToTitle(box);
        return box.exec() == QMessageBox::Yes ? 1 : -1;
    }
};

BoxSink g_boxSink;
MessageSink* g_sink = &g_boxSink;

} // namespace

std::unique_ptr<QDialog> BuildMessageWindow(const QString& title, const QString& text,
                                            QWidget* parent) {
    const QString caption = limited(title, kCaptionChars);
    // Short means at most 499 characters and fewer than 20 line breaks; a list of 20 problems on
    // separate lines goes to the scrolling view.
    if (text.size() <= kBoxTextChars && text.count(u'\n') < kBoxTextLines) {
        auto box = std::make_unique<QMessageBox>(QMessageBox::Information, caption, text,
                                                 QMessageBox::Ok, parent);
        // Texts come from libraries, files and plug-ins too: never read as markup.
        box->setTextFormat(Qt::PlainText);
        FitWidthToTitle(*box);
        return box;
    }
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setObjectName(QStringLiteral("LongMessage"));
    dialog->setWindowTitle(caption);
    auto* layout = new QGridLayout(dialog.get());
    auto* icon = new QLabel(dialog.get());
    const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_MessageBoxInformation)
                        .pixmap(iconSize, iconSize));
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    auto* view = new QPlainTextEdit(dialog.get());
    view->setReadOnly(true);
    view->setPlainText(text);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics fm(view->font());
    // Sized to show at least about 72 characters by 16 lines.
    view->setMinimumSize(fm.averageCharWidth() * 72, fm.lineSpacing() * 16);
    layout->addWidget(view, 0, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    layout->addWidget(buttons, 1, 0, 1, 2);
    dialog->adjustSize();
    FitWidthToTitle(*dialog);
    return dialog;
}

namespace {
// Whether the caller is a worker thread: its messages are shown by the user-interface thread.
bool onWorker() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}
} // namespace

void ShowMessage(const QString& title, const QString& text) {
    if (onWorker()) {
        // The blocking connection keeps the worker waiting, so title and text, captured by
        // reference, stay alive until the dialog closes.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { g_sink->show(title, text); },
            Qt::BlockingQueuedConnection);
        return;
    }
    g_sink->show(title, text);
}

int AskYesNo(const QString& title, const QString& text) {
    if (onWorker()) {
        // Stays -1 if the call could not be delivered.
        int answer = -1;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { answer = g_sink->ask(title, text); },
            Qt::BlockingQueuedConnection);
        return answer;
    }
    return g_sink->ask(title, text);
}

MessageSink* SetMessageSink(MessageSink* sink) {
    MessageSink* old = g_sink;
    // A null sink restores the default box sink.
    g_sink = sink ? sink : &g_boxSink;
    return old;
}

MessageRecorder::MessageRecorder() : previous_(SetMessageSink(this)) {}

MessageRecorder::~MessageRecorder() {
    SetMessageSink(previous_);
}

void MessageRecorder::show(const QString& title, const QString& text) {
    messages.emplace_back(title, text);
}

int MessageRecorder::ask(const QString& title, const QString& text) {
    questions.emplace_back(title, text);
    // With no queued answers the recorder answers yes (1); queued answers are used first in, first
    // out.
    if (answers.empty()) return 1;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
}

bool MessageRecorder::has(const QString& title, const QString& text) const {
    for (const auto& m : messages)
        if (m.first == title && m.second == text) return true;
    return false;
}

MessageBatch::MessageBatch() : previous_(SetMessageSink(this)) {}

MessageBatch::~MessageBatch() {
    SetMessageSink(previous_);
    // The previous sink is restored first, so the joined text goes to it and not back into this
    // batch. Texts are joined by line breaks under the first message's title.
    if (texts_.empty()) return;
    QString all;
    for (const QString& t : texts_)
        all += (all.isEmpty() ? QString() : QStringLiteral("\n")) + t;
    ShowMessage(title_, all);
}

void MessageBatch::show(const QString& title, const QString& text) {
    // Only the first message's title is kept, and a text already held is dropped.
    if (texts_.empty()) title_ = title;
    for (const QString& t : texts_)
        if (t == text) return;
    texts_.push_back(text);
}

int MessageBatch::ask(const QString& title, const QString& text) {
    // Questions are not batched; they go straight to the previous sink.
    return previous_->ask(title, text);
}

MessageHold::MessageHold() : previous_(SetMessageSink(this)) {}

MessageHold::~MessageHold() {
    release();
}

void MessageHold::show(const QString& title, const QString& text) {
    // After release or drop, messages pass straight through.
    if (ended_) return previous_->show(title, text);
    held_.emplace_back(title, text);
}

int MessageHold::ask(const QString& title, const QString& text) {
    return previous_->ask(title, text);
}

void MessageHold::release() {
    // Only the first of release or drop takes effect. The destructor calls release, so held
    // messages are shown unless drop came first.
    if (ended_) return;
    ended_ = true;
    SetMessageSink(previous_);
    for (const auto& [title, text] : held_)
        previous_->show(title, text);
    held_.clear();
}

void MessageHold::drop() {
    if (ended_) return;
    ended_ = true;
    SetMessageSink(previous_);
    // Unlike release, the held messages are discarded unshown.
    held_.clear();
}

} // namespace kv
