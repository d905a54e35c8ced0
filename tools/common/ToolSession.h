// A command-line tool's view of a library folder, set up the way the program sets itself up:
// the system-name file read from KVLib/, the language it names (or one the user asks for), the
// library data sources registered through the same functions the frame uses and removed again
// when the session ends, and every message printed on standard error instead of a box.
#pragma once

#include "platform/Messages.h"

#include <QString>

namespace kv {

// Prints messages as "<tool>: <title>: <text>" on standard error; questions are answered No.
class StderrMessages : public MessageSink {
public:
    explicit StderrMessages(const char* tool);
    ~StderrMessages() override;
    StderrMessages(const StderrMessages&) = delete;
    StderrMessages& operator=(const StderrMessages&) = delete;
    void show(const QString& title, const QString& text) override;
    int ask(const QString& title, const QString& text) override;
    // While muted, messages are counted but not printed (a caller that reports on its own).
    void setMuted(bool muted) { muted_ = muted; }
    int count() const { return count_; }

private:
    const char* tool_;
    MessageSink* previous_;
    bool muted_ = false;
    int count_ = 0;
};

// Command-line pieces both tools read the same way.
namespace toolargs {
// A finite decimal number with nothing after it.
bool Decimal(const char* text, double& out);
// A whole number with nothing after it.
bool Whole(const char* text, long long& out);
// A non-option argument: the library folder first, then the map name. False when both are
// already given.
bool Positional(const char* arg, QString& folder, QString& map);
} // namespace toolargs

class ToolSession {
public:
    ToolSession() = default;
    // Removes the data sources this session registered; in a process with a private ODBC scope
    // they are left in its file, which the scope removes as the process ends.
    ~ToolSession();
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // Opens the library folder: makes it the current directory (library folders in the
    // system-name file are relative to it), reads KVLib/SysName.TXT, sets the language
    // ("en", "zh", or empty for the file's own) and registers the library data sources.
    // 0, or -1 with `error` set (nothing stays registered).
    int open(const QString& folder, const QString& language, QString& error);

    // Makes the catalogue entry `map` of the diagram library the selected map and checks the
    // tables a map window reads, exactly as Open map does after its dialog. 0, or -1 with
    // `error` set ("not in the catalogue", or the table check that failed).
    int selectMap(const QString& map, QString& error);

    // True once SIGINT, SIGTERM or SIGHUP arrived (the handlers are installed by open()).
    static bool interrupted();

private:
    bool registered_ = false;
};

} // namespace kv
