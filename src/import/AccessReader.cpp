/*
 * Runs an Access conversion in a separate reader process and turns what it reports into an
 * ImportReport, and also holds the reader's own side. ConvertAccessFileIsolated starts the reader
 * with posix_spawn, with standard input on /dev/null, standard output and error on one pipe and a
 * report channel on descriptor 3. It then polls both pipes, sending channel lines to ParseLine and
 * output bytes to WarningKeeper, calls the progress callback, kills the reader on cancel or time
 * limit, and reaps it with waitpid. ServeAccessReader runs in the reader: it limits itself, runs
 * ConvertAccessFile and writes progress, done and failed lines through WriteLine.
 */
#include "import/AccessReader.h"

#include "platform/AppGlobals.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so the reader gets this process's environment.
extern char** environ;

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The descriptor the reader reports on.
constexpr int kChannelFd = 3;
// Counted in bytes, before the kept line is decoded as UTF-8.
constexpr int kWarningWidth = 300;

// Function-local static holding the path set by SetAccessReaderProgram; empty means
// AccessReaderProgram searches the candidates.
QString& ProgramSlot() {
    static QString program;
    return program;
}

// Writes all of `line` or gives up (the parent is gone: the reader is killed by SIGPIPE or
// ends at its next write).
void WriteLine(int fd, const QByteArray& line) {
    // Loops because a write may take only part of the line or be interrupted by a signal (EINTR,
    // retried); any other failure or a zero write abandons the rest.
    const char* p = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= n;
    }
}

// Percent-encoding turns spaces and newlines into escapes, so the field cannot split a channel
// line or add a field for ParseLine. A lone "%" never comes out of the encoder, since "%" itself
// becomes "%25", so it can mark the empty text unambiguously.
QByteArray Encoded(const QString& text) {
    const QByteArray e = text.toUtf8().toPercentEncoding();
    return e.isEmpty() ? QByteArrayLiteral("%") : e; // "%" stands for the empty text
}

QString Decoded(const QByteArray& field) {
    return field == "%" ? QString() : QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

// The reader's output: the first lines, cut to a width, the rest only counted.
class WarningKeeper {
public:
    // Bytes past the width, or after kKeptWarningLines lines are kept, are skipped, but open_
    // still records that a line is in progress so its newline or finish() counts it as dropped.
    void add(const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (c == '\n') {
                endLine();
            } else if (lines_.size() < kKeptWarningLines && current_.size() < kWarningWidth) {
                current_ += c;
                open_ = true;
            } else {
                open_ = true;
            }
        }
    }
    // Counts a last line that has bytes but no newline.
    void finish() {
        if (open_) endLine();
    }
    QStringList lines() const {
        QStringList out;
        for (const QByteArray& l : lines_)
            out << QString::fromUtf8(l).trimmed();
        return out;
    }
    long long dropped() const { return dropped_; }

private:
    // Stores the line while fewer than kKeptWarningLines are kept, else only counts it; with 8
    // kept, a ninth and tenth line make dropped_ 2.
    void endLine() {
        if (lines_.size() < kKeptWarningLines)
            lines_.push_back(current_);
        else
            ++dropped_;
        current_.clear();
        open_ = false;
    }
    QList<QByteArray> lines_;
    QByteArray current_;
    bool open_ = false;
    long long dropped_ = 0;
};

// What the reader said on its channel.
struct ReaderResult {
    // done and total come from the latest progress line; finished is set by either done or failed,
    // succeeded only by done.
    long long done = 0, total = 0;
    bool finished = false, succeeded = false;
    int tables = 0;
    long long rows = 0;
    QString codePage, error;
};

// Fields are split at single spaces; a line with an unknown keyword or a wrong field count is
// ignored, and a later line overwrites earlier values.
void ParseLine(const QByteArray& line, ReaderResult& r) {
    const QList<QByteArray> f = line.split(' ');
    if (f.isEmpty()) return;
    if (f[0] == "progress" && f.size() == 3) {
        r.done = f[1].toLongLong();
        r.total = f[2].toLongLong();
    } else if (f[0] == "done" && f.size() == 4) {
        r.finished = r.succeeded = true;
        r.tables = f[1].toInt();
        r.rows = f[2].toLongLong();
        r.codePage = Decoded(f[3]);
    } else if (f[0] == "failed" && f.size() == 2) {
        r.finished = true;
        r.error = Decoded(f[1]);
    }
}

// Removes what a killed reader with process id `pid` left beside `output`.
void RemoveReaderTemporaries(const QString& output, pid_t pid) {
    // For output "/d/a.db" and pid 1234, removes files in /d matching "a.db.import-1234-*", hidden
    // ones included.
    const QFileInfo out(output);
    QDir dir = out.absoluteDir();
    const QString pattern = out.fileName() + QStringLiteral(".import-%1-*").arg(pid);
    for (const QString& e : dir.entryList({pattern}, QDir::Files | QDir::Hidden))
        dir.remove(e);
}

// The identity of a file (device, inode, change time), or empty when it does not exist.
QByteArray FileIdentity(const QString& path) {
    // Comparing this before and after the reader runs shows whether the output file was created or
    // replaced; the change time catches a replacement that reuses the same inode.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return QByteArray::number(qulonglong(st.st_dev)) + ':' +
           QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + ':' +
           QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}

// Only the first three kept lines are quoted in the message.
QString Quote(const QStringList& lines) {
    if (lines.isEmpty()) return {};
    return QLatin1Char('\n') + Tx("The reader reported:", "读取程序报告：") + QLatin1Char('\n') +
           lines.mid(0, 3).join(QLatin1Char('\n'));
}

} // namespace

milliseconds DefaultImportTimeLimit(long long bytes) {
    // 20 MiB per extra minute: a 50 MiB file gives 1 + 2 = 3 minutes (180000 ms); a size of 0 or
    // less gives 60000 ms.
    const long long perMinute = 20LL << 20;
    return milliseconds(60000LL * (1 + (bytes > 0 ? bytes / perMinute : 0)));
}

void SetAccessReaderProgram(const QString& path) {
    ProgramSlot() = path;
}

QString AccessReaderProgram() {
    // The first executable candidate wins; with none, the last candidate (or the bare name) is
    // returned so the start error can name it.
    if (!ProgramSlot().isEmpty()) return ProgramSlot();
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/korvane-import");
#ifdef KORVANE_IMPORT_BUILD_PROGRAM
    candidates << QStringLiteral(KORVANE_IMPORT_BUILD_PROGRAM);
#endif
#ifdef KORVANE_IMPORT_INSTALLED_PROGRAM
    candidates << QStringLiteral(KORVANE_IMPORT_INSTALLED_PROGRAM);
#endif
    for (const QString& c : candidates)
        if (QFileInfo(c).isExecutable()) return c;
    return candidates.isEmpty() ? QStringLiteral("korvane-import") : candidates.last();
}

int ConvertAccessFileIsolated(const QString& input, const QString& output,
                              const ImportOptions& options, ImportReport* report) {
    ImportReport local;
    ImportReport& rep = report ? *report : local;
    // Clears any earlier contents of the caller's report.
    rep = ImportReport{};
    const milliseconds limit = options.timeLimit.count() > 0
                                   ? options.timeLimit
                                   : DefaultImportTimeLimit(QFileInfo(input).size());
    const QString program = AccessReaderProgram();
    auto fail = [&](const QString& what) {
        rep.error = Tx("Cannot import \"%1\": %2", "无法导入 \"%1\"：%2").arg(input, what);
        return -1;
    };

    int channel[2] = {-1, -1}, text[2] = {-1, -1};
    // O_CLOEXEC keeps these ends out of other programs; the dup2 actions below give the reader
    // copies without that flag.
    if (::pipe2(channel, O_CLOEXEC) != 0 || ::pipe2(text, O_CLOEXEC) != 0) {
        for (int fd : {channel[0], channel[1]})
            if (fd >= 0) ::close(fd);
        return fail(Tx("no pipe to the Access reader: %1", "无法连接 Access 读取程序：%1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }

    // The "--" keeps an input or output path that starts with "-" from being read as an option.
    std::vector<QByteArray> args = {
        QFile::encodeName(program), "--reader-fd=" + QByteArray::number(kChannelFd),
        "--time-limit-ms=" + QByteArray::number(qlonglong(limit.count()))};
    if (G().LanguageFlag) args.push_back("--reader-chinese");
    if (!options.codePage.isEmpty()) args.push_back("--code-page=" + options.codePage.toUtf8());
    args.push_back("--");
    args.push_back(QFile::encodeName(input));
    args.push_back(QFile::encodeName(output));
    std::vector<char*> argv;
    // argv points into the buffers of args, which must stay alive until posix_spawn has run.
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, text[1], 1);
    posix_spawn_file_actions_adddup2(&actions, text[1], 2);
    posix_spawn_file_actions_adddup2(&actions, channel[1], kChannelFd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The reader starts with no blocked signals and every signal at its default action, so a
    // SIGPIPE ignored here does not stay ignored in the reader.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Taken before the spawn so the cleanup below can tell whether the reader touched the output.
    const QByteArray outputBefore = FileIdentity(output);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(channel[1]);
    ::close(text[1]);
    // The write ends are closed here in both cases, so end of file on the read ends comes only
    // when the reader has closed its copies.
    if (spawned != 0) {
        ::close(channel[0]);
        ::close(text[0]);
        return fail(Tx("the Access reader \"%1\" cannot be started: %2",
                       "无法启动 Access 读取程序 \"%1\"：%2")
                        .arg(program, QString::fromLocal8Bit(std::strerror(spawned))));
    }

    ReaderResult result;
    WarningKeeper warnings;
    QByteArray pending;
    bool cancelled = false, timedOut = false;
    const Clock::time_point start = Clock::now();
    // Set one second back so the progress callback runs on the first pass.
    Clock::time_point lastProgress = start - milliseconds(1000);
    pollfd fds[2] = {{channel[0], POLLIN, 0}, {text[0], POLLIN, 0}};
    // Pipes not yet at end of file; the loop ends when both are.
    int open = 2;
    char buf[65536];
    while (open > 0) {
        const Clock::time_point now = Clock::now();
        // Checked before every poll; the 50 ms poll timeout bounds how late a time limit or cancel
        // is seen.
        if (now - start > limit) {
            timedOut = true;
            break;
        }
        if (options.progress && now - lastProgress >= milliseconds(50)) {
            lastProgress = now;
            if (!options.progress(result.done, result.total)) {
                cancelled = true;
                break;
            }
        }
        // A poll error other than EINTR stops reading; the wait below still reaps the reader.
        if (::poll(fds, 2, 50) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& p : fds) {
            // POLLHUP and POLLERR are read too, so the zero-byte read that closes the pipe is
            // seen.
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(p.fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open;
                continue;
            }
            if (p.fd == text[0]) {
                warnings.add(buf, size_t(n));
                continue;
            }
            // A channel line may arrive in pieces; the unfinished tail stays in pending until its
            // newline comes.
            pending.append(buf, n);
            qsizetype eol;
            while ((eol = pending.indexOf('\n')) >= 0) {
                ParseLine(pending.left(eol), result);
                pending.remove(0, eol + 1);
            }
            if (pending.size() > (1 << 20)) pending.clear(); // no line is this long
        }
    }
    if (cancelled || timedOut) ::kill(pid, SIGKILL);
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    // A reader that closed its output but lives on is waited for until the time limit too.
    int status = 0;
    // Polls with WNOHANG, sleeping 20 ms between tries, or 1 ms once the reader was killed.
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) break;
        // A reader that closed both pipes but keeps running is killed when the limit passes, and
        // the import counts as timed out.
        if (w == 0 && Clock::now() - start > limit && !timedOut && !cancelled) {
            timedOut = true;
            ::kill(pid, SIGKILL);
        }
        if (w == 0) ::usleep(cancelled || timedOut ? 1000 : 20000);
    }
    warnings.finish();
    rep.warnings = warnings.lines();
    rep.droppedWarningLines = warnings.dropped();

    // Clean means a normal exit after a done or failed line.
    const bool clean = WIFEXITED(status) && result.finished;
    if (!clean) {
        RemoveReaderTemporaries(output, pid);
        // Killed between its rename and its last line: the new file must not stay either.
        if (!result.finished && FileIdentity(output) != outputBefore) QFile::remove(output);
    }
    if (cancelled) {
        // Cancelled after the reader had already written its result (whether it then ended by
        // itself or by our kill): the user asked for nothing to be kept.
        if (FileIdentity(output) != outputBefore) QFile::remove(output);
        rep.cancelled = true;
        return -1;
    }
    // Checked before WIFSIGNALED because a reader killed here also ended on a signal; this way the
    // message names the time limit.
    if (timedOut) {
        rep.damaged = true;
        // Seconds are rounded up: a limit of 1500 ms is reported as 2 s.
        return fail(Tx("the file is damaged or too complex: reading it took longer than %1 s",
                       "文件已损坏或过于复杂：读取时间超过 %1 秒")
                        .arg((limit.count() + 999) / 1000) +
                    Quote(rep.warnings));
    }
    if (WIFSIGNALED(status)) {
        rep.damaged = true;
        return fail(Tx("the file is damaged: the Access reader stopped on it (signal %1, %2)",
                       "文件已损坏：Access 读取程序在读取时中止（信号 %1，%2）")
                        .arg(WTERMSIG(status))
                        .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status)))) +
                    Quote(rep.warnings));
    }
    if (!result.finished) {
        rep.damaged = true;
        return fail(Tx("the file is damaged: the Access reader ended without a result (exit "
                       "status %1)",
                       "文件已损坏：Access 读取程序未给出结果即结束（退出状态 %1）")
                        .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                    Quote(rep.warnings));
    }
    // A failed line carries the reader's own error text, used as it stands.
    if (!result.succeeded) {
        rep.error = result.error + Quote(rep.warnings);
        return -1;
    }
    rep.tables = result.tables;
    rep.rows = result.rows;
    rep.codePage = result.codePage;
    return 0;
}

int ServeAccessReader(const QString& input, const QString& output, const QString& codePage,
                      milliseconds timeLimit, int channelFd) {
    // A damaged file must not leave a core file behind, and a reader whose parent is gone
    // must not run on without end.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // With a 60000 ms limit the soft processor-time limit is 70 s and the hard one 75 s. SIGPIPE
    // is reset to its default action below, so a write to a channel whose parent is gone ends the
    // reader.
    const rlim_t seconds = rlim_t(timeLimit.count() / 1000 + 10);
    const rlimit cpu{seconds, seconds + 5};
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::signal(SIGPIPE, SIG_DFL);

    ImportOptions options;
    options.codePage = codePage;
    // Always returns true: the reader never cancels itself, the parent kills it instead.
    options.progress = [channelFd](long long done, long long total) {
        WriteLine(channelFd,
                  "progress " + QByteArray::number(done) + ' ' + QByteArray::number(total) + '\n');
        return true;
    };
    ImportReport report;
    // Exactly one done or failed line is written, and the return value becomes the reader's exit
    // status.
    if (ConvertAccessFile(input, output, options, &report) == 0) {
        WriteLine(channelFd, "done " + QByteArray::number(report.tables) + ' ' +
                                 QByteArray::number(report.rows) + ' ' + Encoded(report.codePage) +
                                 '\n');
        return 0;
    }
    WriteLine(channelFd, "failed " + Encoded(report.error) + '\n');
    return 1;
}

} // namespace kv
