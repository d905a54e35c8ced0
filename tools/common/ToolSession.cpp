#include "ToolSession.h"

#include "app/SysNameFile.h"
#include "catalogue/Catalogue.h"
#include "db/Libraries.h"
#include "db/Odbc.h"
#include "db/PrivateOdbc.h"
#include "import/AutoImport.h"
#include "platform/AppGlobals.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace kv {
namespace {

std::atomic<bool> g_interrupted{false};

void onSignal(int) {
    g_interrupted = true;
}

void installSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a blocked read returns, so the tool can end cleanly
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &sa, nullptr);
}

} // namespace

namespace toolargs {

bool Decimal(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(out);
}

bool Whole(const char* text, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == 0 && errno == 0;
}

bool Positional(const char* arg, QString& folder, QString& map) {
    QString& slot = folder.isEmpty() ? folder : map;
    if (!slot.isEmpty()) return false;
    slot = QString::fromLocal8Bit(arg);
    return true;
}

} // namespace toolargs

StderrMessages::StderrMessages(const char* tool) : tool_(tool), previous_(SetMessageSink(this)) {}

StderrMessages::~StderrMessages() {
    SetMessageSink(previous_);
}

void StderrMessages::show(const QString& title, const QString& text) {
    ++count_;
    if (muted_) return;
    std::fprintf(
        stderr, "%s: %s: %s\n", tool_, title.toUtf8().constData(),
        QString(text).replace(QLatin1String("\r\n"), QLatin1String(" ")).toUtf8().constData());
}

int StderrMessages::ask(const QString& title, const QString& text) {
    show(title, text);
    return -1;
}

bool ToolSession::interrupted() {
    return g_interrupted;
}

ToolSession::~ToolSession() {
    if (!registered_) return;
    // In a process whose data sources live in a file of its own (PrivateOdbcScope), the file goes
    // with the process, data sources and all: they are left in it rather than removed one by one,
    // each removal a rewrite of the file, which on a busy disk waits for the file system's
    // journal. Only the library table is emptied.
    if (PrivateOdbcScope::active()) {
        for (LibraryEntry& e : Libraries())
            e = LibraryEntry{};
    } else {
        UnregisterLibraries();
    }
}

int ToolSession::open(const QString& folder, const QString& language, QString& error) {
    installSignalHandlers();
    AppGlobals& g = G();
    // A language asked for speaks already when the folder cannot be read.
    if (!language.isEmpty()) g.LanguageFlag = language == QLatin1String("zh") ? 1 : 0;
    if (!QFileInfo(folder).isDir()) {
        error = Tx("%1 is not a folder", "%1 不是文件夹").arg(folder);
        return -1;
    }
    if (!QFileInfo::exists(KvLibPath(folder, QStringLiteral("SysName.TXT")))) {
        error = Tx("%1 is not a library folder (it has no KVLib/SysName.TXT)",
                   "%1 不是图库文件夹 (其中没有 KVLib/SysName.TXT)")
                    .arg(folder);
        return -1;
    }
    QDir::setCurrent(folder);
    ReadSysNameFile(QDir::currentPath(), g.SysName);
    if (language.isEmpty())
        g.LanguageFlag = g.SysName[11].startsWith(QLatin1Char('C')) ? 1 : 0;
    else
        g.LanguageFlag = language == QLatin1String("zh") ? 1 : 0;
    g.OpenMode = 0;
    // The same services the program starts with: Access libraries read through their imported
    // copies, fresh connection tables, the library data sources.
    SetLibraryFileResolver(ResolveImportedLibraryFile);
    ResetConnectionSlots();
    if (RegisterLibraries() < 0) {
        UnregisterLibraries();
        error = Tx("the library's data sources cannot be registered", "无法注册图库的数据源");
        return -1;
    }
    registered_ = true;
    return 0;
}

int ToolSession::selectMap(const QString& map, QString& error) {
    if (GetTablesName(2) < 0 || GetTableStructure(2) < 0) {
        error = Tx("the library's catalogue cannot be read", "无法读取图库的目录");
        return -1;
    }
    SelectedMapEntry& entry = SelectedMap();
    entry = SelectedMapEntry{};
    entry.Fields[0] = map.left(SelectedMapEntry::width(0));
    if (LoadCatalogueEntry(kDiagramLibraryEntry, map) < 0 || entry.Loaded != 1) {
        error = Tx("there is no map \"%1\" in the library's catalogue", "图库目录中没有地图 \"%1\"")
                    .arg(map);
        return -1;
    }
    G().OpenMode = 0;
    if (CheckOpenTables(0) < 0) {
        error =
            Tx("the tables of map \"%1\" cannot be read", "无法读取地图 \"%1\" 的数据表").arg(map);
        return -1;
    }
    return 0;
}

} // namespace kv
