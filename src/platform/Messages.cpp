#include "platform/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace kv {
namespace {

// Caption at most 99 characters, text at most 499, as the message box has always taken.
QString limited(const QString& s, int n) {
    return s.size() > n ? s.left(n) : s;
}

class BoxSink : public MessageSink {
public:
    void show(const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Information, limited(title, 99), limited(text, 499),
                        QMessageBox::Ok, QApplication::activeWindow());
        // Texts come from libraries, files and plug-ins too: never read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    int ask(const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Information, limited(title, 99), limited(text, 499),
                        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText);
        return box.exec() == QMessageBox::Yes ? 1 : -1;
    }
};

BoxSink g_boxSink;
MessageSink* g_sink = &g_boxSink;

} // namespace

void ShowMessage(const QString& title, const QString& text) {
    g_sink->show(title, text);
}

int AskYesNo(const QString& title, const QString& text) {
    return g_sink->ask(title, text);
}

MessageSink* SetMessageSink(MessageSink* sink) {
    MessageSink* old = g_sink;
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
    if (texts_.empty()) return;
    QString all;
    for (const QString& t : texts_)
        all += (all.isEmpty() ? QString() : QStringLiteral("\n")) + t;
    ShowMessage(title_, all);
}

void MessageBatch::show(const QString& title, const QString& text) {
    if (texts_.empty()) title_ = title;
    for (const QString& t : texts_)
        if (t == text) return;
    texts_.push_back(text);
}

int MessageBatch::ask(const QString& title, const QString& text) {
    return previous_->ask(title, text);
}

} // namespace kv
