// korvane-import: converts one Access file (.mdb or .accdb) into a SQLite library file.

#include "import/AccessReader.h"
#include "import/MdbImport.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

// Printed to stdout for --help and to stderr after a usage problem. It does not list the
// --time-limit-ms, --reader-fd and --reader-chinese options that main also accepts.
const char kUsage[] =
    "Usage: korvane-import [--code-page NAME] [--time-limit SECONDS] INPUT.mdb OUTPUT.sqlite\n"
    "\n"
    "Converts one Microsoft Access file (Jet 3 / Access 97, Jet 4, ACE 12 .accdb) into one\n"
    "SQLite library file that Korvane reads through the SQLite ODBC driver: every user table\n"
    "with its table and column names, rows in the file's order. OUTPUT is written through a\n"
    "temporary file and appears only when complete; an existing OUTPUT is replaced.\n"
    "The file is read by a child process: a damaged file that crashes the reader or keeps it\n"
    "busy past the time limit is reported as damaged.\n"
    "\n"
    "Options:\n"
    "  -c, --code-page NAME  code page of the texts of a Jet 3 (Access 97) file, as iconv\n"
    "                        names it (CP936 or GBK for Chinese, CP1252 for Western Europe,\n"
    "                        ...). Default: the code page the file declares. Jet 4 and ACE\n"
    "                        files hold Unicode texts and ignore it.\n"
    "  -t, --time-limit SECONDS\n"
    "                        give up after this long (default: one minute, and one more\n"
    "                        for every 20 MB of INPUT)\n"
    "  -q, --quiet           print nothing on success\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status: 0 on success, 1 when the import failed, 2 on a usage error.\n";

// Options that take a value: "--name VALUE", "--name=VALUE" or "-n VALUE".
bool OptionValue(const QStringList& args, int& i, const char* shortName, const char* longName,
                 QString& value, bool& missing) {
    // Returns true when args[i] names this option, whether or not a value follows. For
    // "--code-page=CP936" the value is taken from the same argument and i stays put. For "-c
    // CP936" i moves onto the value. "--code-page=" sets missing, as does "-c" as the last
    // argument. A joined short form such as "-cCP936" is not matched and falls through to the
    // unknown-option check.
    const QString& a = args[i];
    const QString eq = QLatin1String(longName) + QLatin1Char('=');
    if (a.startsWith(eq)) {
        value = a.mid(eq.size());
        missing = value.isEmpty();
        return true;
    }
    // Exact match of the long name, or of the short name when one is given; nullptr skips the
    // short form.
    if (a != QLatin1String(longName) && (!shortName || a != QLatin1String(shortName))) return false;
    // i is advanced even past the end; callers return a usage error on missing before the loop
    // reads args[i] again.
    missing = ++i >= args.size();
    if (!missing) value = args[i];
    return true;
}

// Messages of the importer go to the standard error stream.
class StderrSink : public kv::MessageSink {
public:
    // Title and text are converted to the local 8-bit encoding and printed as "title: text".
    void show(const QString& title, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(),
                     text.toLocal8Bit().constData());
    }
    // Answers every question with -1 without reading any input.
    int ask(const QString&, const QString&) override { return -1; }
};

// Returns 2, the exit status for usage errors given in kUsage.
int Usage(const char* problem) {
    std::fprintf(stderr, "korvane-import: %s\n\n%s", problem, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StderrSink sink;
    // Installed before parsing, so messages raised while reading or importing go to stderr.
    kv::SetMessageSink(&sink);

    kv::ImportOptions options;
    bool quiet = false;
    int readerFd = -1; // set when started as the Access reader of another program
    QStringList files;
    const QStringList args = QCoreApplication::arguments();
    // Starts at 1 to skip the program name. Options and file names may be mixed in any order until
    // "--".
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        QString value;
        bool missing = false;
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("-q") || a == QLatin1String("--quiet")) {
            quiet = true;
        } else if (OptionValue(args, i, "-c", "--code-page", value, missing)) {
            if (missing) return Usage("--code-page needs a name");
            options.codePage = value;
        } else if (OptionValue(args, i, "-t", "--time-limit", value, missing)) {
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            // !(seconds > 0) also rejects NaN. The 1e6 cap keeps the conversion to milliseconds
            // well inside long long.
            if (missing || !ok || !(seconds > 0) || seconds > 1e6)
                return Usage("--time-limit needs a number of seconds");
            // Truncates toward zero: 2.5 gives 2500 ms, but 0.0004 gives 0 ms. In reader mode a
            // zero limit is replaced by the size-based default.
            options.timeLimit = std::chrono::milliseconds((long long)(seconds * 1000));
        } else if (OptionValue(args, i, nullptr, "--time-limit-ms", value, missing)) {
            bool ok = false;
            const long long ms = value.toLongLong(&ok);
            if (missing || !ok || ms <= 0) return Usage("--time-limit-ms needs a number");
            options.timeLimit = std::chrono::milliseconds(ms);
        } else if (OptionValue(args, i, nullptr, "--reader-fd", value, missing)) {
            bool ok = false;
            readerFd = value.toInt(&ok);
            // Descriptors 0 to 2 are the standard streams, so they are rejected.
            if (missing || !ok || readerFd < 3) return Usage("--reader-fd needs a descriptor");
        } else if (a == QLatin1String("--reader-chinese")) {
            kv::G().LanguageFlag = 1;
        } else if (a == QLatin1String("--")) {
            files += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return Usage(("unknown option " + a.toLocal8Bit()).constData());
        } else {
            files << a;
        }
    }
    // The first file is INPUT and the second OUTPUT.
    if (files.size() != 2) return Usage("expected INPUT and OUTPUT");

    // Reader mode: this process is the child started by another copy and reads the file itself. A
    // missing or zero limit becomes DefaultImportTimeLimit for INPUT's size. The function's result
    // becomes the exit status.
    if (readerFd >= 0)
        return kv::ServeAccessReader(files[0], files[1], options.codePage,
                                     options.timeLimit.count() > 0
                                         ? options.timeLimit
                                         : kv::DefaultImportTimeLimit(QFileInfo(files[0]).size()),
                                     readerFd);

    // The file is read by a second copy of this program, so that a file that crashes the
    // reader still gets its message and exit status here.
    kv::SetAccessReaderProgram(QCoreApplication::applicationFilePath());
    kv::ImportReport report;
    // Any nonzero result counts as failure. A cancelled import still exits with 1, but without a
    // message.
    if (kv::ConvertAccessFileIsolated(files[0], files[1], options, &report) != 0) {
        if (!report.cancelled) kv::ShowMessage(kv::ImportErrorTitle(), report.error);
        return 1;
    }
    // Prints, for example, "out.sqlite: 3 tables, 120 rows, texts read as CP936". The suffix
    // appears only when report.codePage is set. The concatenated temporary lives until printf
    // returns, so its constData stays valid.
    if (!quiet) {
        std::printf("%s: %d tables, %lld rows%s\n", files[1].toLocal8Bit().constData(),
                    report.tables, report.rows,
                    report.codePage.isEmpty()
                        ? ""
                        : (", texts read as " + report.codePage.toLocal8Bit()).constData());
    }
    return 0;
}
