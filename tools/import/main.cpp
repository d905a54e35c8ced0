// korvane-import: converts one Access file (.mdb or .accdb) into a SQLite library file.

#include "import/MdbImport.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

const char kUsage[] =
    "Usage: korvane-import [--code-page NAME] INPUT.mdb OUTPUT.sqlite\n"
    "\n"
    "Converts one Microsoft Access file (Jet 3 / Access 97, Jet 4, ACE 12 .accdb) into one\n"
    "SQLite library file that Korvane reads through the SQLite ODBC driver: every user table\n"
    "with its table and column names, rows in the file's order. OUTPUT is written through a\n"
    "temporary file and appears only when complete; an existing OUTPUT is replaced.\n"
    "\n"
    "Options:\n"
    "  -c, --code-page NAME  code page of the texts of a Jet 3 (Access 97) file, as iconv\n"
    "                        names it (CP936 or GBK for Chinese, CP1252 for Western Europe,\n"
    "                        ...). Default: the code page the file declares. Jet 4 and ACE\n"
    "                        files hold Unicode texts and ignore it.\n"
    "  -q, --quiet           print nothing on success\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status: 0 on success, 1 when the import failed, 2 on a usage error.\n";

// Messages of the importer go to the standard error stream.
class StderrSink : public kv::MessageSink {
public:
    void show(const QString& title, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(),
                     text.toLocal8Bit().constData());
    }
    int ask(const QString&, const QString&) override { return -1; }
};

int Usage(const char* problem) {
    std::fprintf(stderr, "korvane-import: %s\n\n%s", problem, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StderrSink sink;
    kv::SetMessageSink(&sink);

    kv::ImportOptions options;
    bool quiet = false;
    QStringList files;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("-q") || a == QLatin1String("--quiet")) {
            quiet = true;
        } else if (a == QLatin1String("-c") || a == QLatin1String("--code-page")) {
            if (++i >= args.size()) return Usage("--code-page needs a name");
            options.codePage = args[i];
        } else if (a.startsWith(QLatin1String("--code-page="))) {
            options.codePage = a.mid(12);
            if (options.codePage.isEmpty()) return Usage("--code-page needs a name");
        } else if (a == QLatin1String("--")) {
            files += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return Usage(("unknown option " + a.toLocal8Bit()).constData());
        } else {
            files << a;
        }
    }
    if (files.size() != 2) return Usage("expected INPUT and OUTPUT");

    kv::ImportReport report;
    if (kv::ImportAccessFile(files[0], files[1], options, &report) != 0) return 1;
    if (!quiet) {
        std::printf("%s: %d tables, %lld rows%s\n", files[1].toLocal8Bit().constData(),
                    report.tables, report.rows,
                    report.codePage.isEmpty()
                        ? ""
                        : (", texts read as " + report.codePage.toLocal8Bit()).constData());
    }
    return 0;
}
