// The one message sink: every notice, error and Yes/No question of the program goes through it.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace kv {

// The window the default sink shows for a message: a message box for a short text; for a long
// one (more than 499 characters or 20 lines) a box that shows the whole text, scrolling. Either
// is at least as wide as its title.
std::unique_ptr<QDialog> BuildMessageWindow(const QString& title, const QString& text,
                                            QWidget* parent = nullptr);

// Shows a modal information box owned by the frame window. Called from a worker thread (long
// work, DialogRunner::runBusy), the message is shown by the user-interface thread while the
// worker waits.
void ShowMessage(const QString& title, const QString& text);

// Yes/No question box: 1 for Yes, -1 for No. From a worker thread as ShowMessage.
int AskYesNo(const QString& title, const QString& text);

// Where messages go. The default sink shows real message boxes; tests install a recorder.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(const QString& title, const QString& text) = 0;
    virtual int ask(const QString& title, const QString& text) = 0;
};

// Installs a sink (nullptr restores the default); returns the previous one.
MessageSink* SetMessageSink(MessageSink* sink);

// Records every message and answers questions from a script (Yes when the script is empty).
// Installs itself on construction and restores the previous sink on destruction.
class MessageRecorder : public MessageSink {
public:
    MessageRecorder();
    ~MessageRecorder() override;
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void show(const QString& title, const QString& text) override;
    int ask(const QString& title, const QString& text) override;

    std::vector<std::pair<QString, QString>> messages; // (title, text), in order
    std::vector<std::pair<QString, QString>> questions;
    std::vector<int> answers; // consumed front to back

    void clear() {
        messages.clear();
        questions.clear();
    }
    bool has(const QString& title, const QString& text) const;

private:
    MessageSink* previous_;
};

// Gathers the messages shown while it lives and shows them as one when it ends, so a task that
// may fail once per row (a reload's statements) tells the user once. The first title is kept;
// the texts follow each other on separate lines, each distinct text once. Questions are not
// gathered: they go straight to the previous sink. Batches nest.
class MessageBatch : public MessageSink {
public:
    MessageBatch();
    ~MessageBatch() override;
    MessageBatch(const MessageBatch&) = delete;
    MessageBatch& operator=(const MessageBatch&) = delete;

    void show(const QString& title, const QString& text) override;
    int ask(const QString& title, const QString& text) override;
    int count() const { return int(texts_.size()); }

private:
    MessageSink* previous_;
    QString title_;
    std::vector<QString> texts_;
};

// Holds the messages shown while it lives: release() passes them on to the previous sink, in
// order, as they were; drop() forgets them (work the user cancelled: its errors are the
// cancellation's own). Ending without either releases. Questions go straight through.
class MessageHold : public MessageSink {
public:
    MessageHold();
    ~MessageHold() override;
    MessageHold(const MessageHold&) = delete;
    MessageHold& operator=(const MessageHold&) = delete;

    void show(const QString& title, const QString& text) override;
    int ask(const QString& title, const QString& text) override;
    void release();
    void drop();

private:
    MessageSink* previous_;
    bool ended_ = false;
    std::vector<std::pair<QString, QString>> held_;
};

} // namespace kv
