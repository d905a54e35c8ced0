#include "db/Libraries.h"

#include "db/LibraryFileErrors.h"

#include "db/OdbcStatement.h"
#include "db/OdbcText.h"
#include "db/PrivateOdbc.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"

#include <odbcinst.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <utility>
#include <vector>

namespace kv {

namespace {

struct LibraryKind {
    const char* name;        // data source name after the prefix
    int folderField;         // field of SysName.TXT
    const char* baseName;    // file without extension
    const char* description; // DESCRIPTION text
};

// Entries 0-7; entries 8+k repeat entry 1 and 18+k entry 7 with a number.
constexpr LibraryKind kKinds[8] = {
    {"KVSymbolLib", 3, "dbSymbo", "Korvane Symbol library"},
    {"KVMapLib", 4, "dbMap", "Korvane map library"},
    {"KVDiagramLib", 5, "dbDiagr", "Korvane diagram library"},
    {"KVPhotoLib", 7, "dbPhot", "Korvane photo library"},
    {"KVObjDiagLib", 8, "dbObjDg", "Korvane Object Object Diagram library"},
    {"KVObjectLib", 6, "dbObj", "Korvane object library"},
    {"KVUnitManagingLib", 9, "KViUMdb", "Korvane Unit Managing library"},
    {"KVMapExLib", 10, "dbMap", "Korvane map extension library"},
};

constexpr int kFirstNumberedMap = kFirstNumberedMapEntry;
constexpr int kFirstNumberedExtension = 18;
constexpr int kLibraryNameChars = 149;

// The numbered-library rule: a last digit is removed; 2-9 gives that many libraries.
int takeNumber(QString& field) {
    if (field.isEmpty()) return 1;
    const QChar last = field.back();
    if (last < u'0' || last > u'9') return 1;
    field.chop(1);
    const int d = last.unicode() - u'0';
    return d >= 2 ? d : 1;
}

LibraryPlanEntry planEntry(int kind, const QString& prefix, const QString& base,
                           const QString& folderField, const QString& number) {
    const LibraryKind& k = kKinds[kind];
    LibraryPlanEntry e;
    e.DataSourceName = prefix + QLatin1String(k.name) + number;
    e.BaseName = QLatin1String(k.baseName);
    e.Description = QLatin1String(k.description);
    e.Register = true;
    if (IsServerFolderField(folderField)) {
        e.Server = ParseServerFolderField(folderField, DefaultServerSchema(e.BaseName, kind == 7),
                                          number, &e.Problem);
    } else {
        e.Folder = base + folderField + number;
    }
    return e;
}

LibraryFileResolver& resolverSlot() {
    static LibraryFileResolver resolver;
    return resolver;
}

bool readOnlyMarked() {
    return G().SysName[14] == QLatin1String(kReadOnlyMarker);
}

// Attribute pairs in the installer's form: "key=value\0...\0\0".
QByteArray attributePairs(const std::vector<std::pair<QString, QString>>& pairs) {
    QByteArray out;
    for (const auto& [key, value] : pairs) {
        out += (key + u'=' + value).toUtf8();
        out += '\0';
    }
    out += '\0';
    return out;
}

// Writes one data source through the installer's profile calls into the user scope, which is
// this process's own file (PrivateOdbc.h).
bool writeProfile(const QString& dataSource, const QString& driver,
                  const std::vector<std::pair<QString, QString>>& keys) {
    SQLSetConfigMode(ODBC_USER_DSN);
    const QByteArray dsn = dataSource.toUtf8();
    bool ok = SQLWriteDSNToIni(dsn.constData(), driver.toUtf8().constData());
    for (size_t i = 0; ok && i < keys.size(); ++i) {
        ok = SQLWritePrivateProfileString(dsn.constData(), keys[i].first.toUtf8().constData(),
                                          keys[i].second.toUtf8().constData(), "odbc.ini");
    }
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return ok;
}

// A data source waiting to be written through the profile calls.
struct ProfileSection {
    QString dataSource;
    QString driver;
    std::vector<std::pair<QString, QString>> keys;
};

// The data sources as the installer's calls write them into the file.
QByteArray profileText(const std::vector<ProfileSection>& sections) {
    QByteArray text;
    for (const ProfileSection& s : sections) {
        text += '[' + s.dataSource.toUtf8() + "]\nDriver=" + s.driver.toUtf8() + '\n';
        for (const auto& [key, value] : s.keys)
            text += key.toUtf8() + '=' + value.toUtf8() + '\n';
        text += '\n';
    }
    return text;
}

// Writes the data sources into the user scope, as writeProfile does one by one, with one write
// of the file instead of one rewrite per key: the installer's calls read and rewrite the whole
// file each time. The user scope is this process's own file (RegistrationIsPrivate), which the
// installer's own calls then read back: one key is written again through them, which leaves the
// file in their form and checks that they find the data sources where they were put. When they
// do not, each data source is written through the installer's calls after all.
bool writeProfiles(const std::vector<ProfileSection>& sections) {
    if (sections.empty()) return true;
    auto oneByOne = [&] {
        for (const ProfileSection& s : sections)
            if (!writeProfile(s.dataSource, s.driver, s.keys)) return false;
        return true;
    };
    const QString file = CurrentUserOdbcFile();
    if (!RegistrationIsPrivate() || file.isEmpty()) return oneByOne();
    SQLSetConfigMode(ODBC_USER_DSN);
    // A data source of the same name goes first, as the installer's own writing does (a name
    // the file does not hold costs a read, not a rewrite).
    for (const ProfileSection& s : sections)
        SQLRemoveDSNFromIni(s.dataSource.toUtf8().constData());
    QByteArray text = profileText(sections);
    if (QFile f(file); f.open(QIODevice::ReadOnly) && f.size() > 0) {
        char lastByte = 0;
        if (f.seek(f.size() - 1) && f.getChar(&lastByte) && lastByte != '\n') text.prepend('\n');
    }
    bool ok = false;
    if (QFile f(file); f.open(QIODevice::WriteOnly | QIODevice::Append))
        ok = f.write(text) == text.size() && f.flush();
    const ProfileSection& last = sections.back();
    const QByteArray dsn = last.dataSource.toUtf8();
    ok = ok &&
         (last.keys.empty() ||
          SQLWritePrivateProfileString(dsn.constData(), last.keys.back().first.toUtf8().constData(),
                                       last.keys.back().second.toUtf8().constData(), "odbc.ini"));
    char driver[256] = {0};
    const QByteArray first = sections.front().dataSource.toUtf8();
    ok = ok &&
         SQLGetPrivateProfileString(first.constData(), "Driver", "", driver, int(sizeof driver),
                                    "odbc.ini") > 0 &&
         QString::fromUtf8(driver) == sections.front().driver;
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return ok || oneByOne();
}

void removeUserDataSource(const QString& dataSource) {
    SQLSetConfigMode(ODBC_USER_DSN);
    SQLRemoveDSNFromIni(dataSource.toUtf8().constData());
    SQLSetConfigMode(ODBC_BOTH_DSN);
}

QString windowsDirectory() {
    const QString dir = qEnvironmentVariable("WINDIR");
    return dir.isEmpty() ? QStringLiteral("C:\\WINDOWS") : dir;
}

// One whole registration with a request code.
int registerAll(WORD request, const LibraryPlan& plan) {
    QString driver;
    const bool anyFile = std::any_of(plan.begin(), plan.end(), [](const LibraryPlanEntry& p) {
        return p.Register && !p.Server && !p.DataSourceName.isEmpty();
    });
    const bool anyServer = std::any_of(plan.begin(), plan.end(), [](const LibraryPlanEntry& p) {
        return p.Register && (p.Server || !p.Problem.isEmpty());
    });
    if (anyFile && FindAccessDriver(&driver) != 1) return -1;
    if (anyServer && !IsDriverInstalled(QLatin1String(kPostgresDriverName))) return -1;
    for (const LibraryPlanEntry& p : plan)
        if (p.Register && !p.Problem.isEmpty()) return -1;
    const bool access = driver == QLatin1String(kAccessDriverName);
    const bool readOnly = readOnlyMarked();
    auto& libs = Libraries();

    for (int i = 0; i < kLibraryEntries; ++i) {
        libs[size_t(i)].DataSourceName =
            CutChars(plan[size_t(i)].DataSourceName, kLibraryNameChars);
        libs[size_t(i)].DriverText.clear();
        libs[size_t(i)].Registered = 0;
        libs[size_t(i)].Schema.clear();
        libs[size_t(i)].Service.clear();
    }

    const QByteArray driverBytes = driver.toUtf8();
    // Data sources for the profile calls are written together at the end.
    std::vector<ProfileSection> profiles;
    // Whether the driver's setup routine takes requests; once it refused one, the driver's
    // other data sources go straight to the profile calls.
    bool driverSetup = true;
    for (int i = 0; i < kLibraryEntries; ++i) {
        const LibraryPlanEntry& p = plan[size_t(i)];
        LibraryEntry& e = libs[size_t(i)];
        if (!p.Register || e.DataSourceName.isEmpty()) continue;
        bool ok;
        if (p.Server) {
            // Written through the profile calls: the driver's setup routine would add settings
            // of its own (a host, a port) over the service's.
            profiles.push_back({e.DataSourceName, QLatin1String(kPostgresDriverName),
                                ServerDataSourceKeys(*p.Server, p.Description, readOnly)});
            ok = true;
            e.Schema = p.Server->Schema;
            e.Service = p.Server->Service;
        } else if (access) {
            const QByteArray attributes =
                AccessAttributeText(e.DataSourceName, p.Folder, p.BaseName, p.Description,
                                    windowsDirectory(), readOnly, QDir::separator())
                    .toUtf8() +
                QByteArray(2, '\0');
            ok = SQLConfigDataSource(nullptr, request, driverBytes.constData(),
                                     attributes.constData());
        } else {
            const QString file = ResolveLibraryFile(p.Folder, p.BaseName);
            const std::vector<std::pair<QString, QString>> keys = {
                {QStringLiteral("Description"), p.Description},
                {QStringLiteral("Database"), SqliteDatabaseValue(file, readOnly)},
                {QStringLiteral("NoCreat"), QStringLiteral("1")},
            };
            std::vector<std::pair<QString, QString>> pairs = keys;
            pairs.insert(pairs.begin(), {QStringLiteral("DSN"), e.DataSourceName});
            const QByteArray attributes = attributePairs(pairs);
            // A driver with a setup routine takes the request itself; the SQLite3 driver has
            // none, so its data source is written through the installer's profile calls.
            driverSetup =
                driverSetup && SQLConfigDataSource(nullptr, request, driverBytes.constData(),
                                                   attributes.constData());
            if (!driverSetup) profiles.push_back({e.DataSourceName, driver, keys});
            ok = true;
        }
        if (!ok) return -1; // entries already written stay until UnregisterLibraries
        e.Written = true;
    }
    if (!writeProfiles(profiles)) return -1;
    for (int i = 0; i < kLibraryEntries; ++i) {
        if (!plan[size_t(i)].Register || libs[size_t(i)].DataSourceName.isEmpty()) continue;
        libs[size_t(i)].DriverText = CutChars(
            plan[size_t(i)].Server ? QLatin1String(kPostgresDriverName) : driver, kNameChars);
        libs[size_t(i)].Registered = 1;
    }
    return 0;
}

struct GroupTables {
    int library;
    std::vector<int> entries;
};

} // namespace

std::array<LibraryEntry, kLibraryEntries>& Libraries() {
    static std::array<LibraryEntry, kLibraryEntries> table;
    return table;
}

LibraryPlan PlanLibraries(const std::array<QString, 15>& sysName, const QString& currentDir,
                          QChar separator) {
    LibraryPlan plan;
    const QString prefix = sysName[13];
    QString base = currentDir;
    if (!base.endsWith(separator)) base += separator;
    // Folder fields written for Windows separate their folders with backslashes.
    auto folderField = [&](int field) {
        QString f = sysName[size_t(field)];
        if (separator != u'\\') f.replace(u'\\', separator);
        return f;
    };

    for (int kind = 0; kind < 8; ++kind) {
        if (kind == 1 || kind == 7) continue;
        plan[size_t(kind)] =
            planEntry(kind, prefix, base, folderField(kKinds[kind].folderField), {});
    }

    QString mapField = folderField(4);
    const int n = takeNumber(mapField);
    if (n >= 2) {
        plan[1].DataSourceName = prefix; // only the prefix; not registered
        for (int k = 0; k < n; ++k)
            plan[size_t(kFirstNumberedMap + k)] =
                planEntry(1, prefix, base, mapField, QString::number(k));
    } else {
        plan[1] = planEntry(1, prefix, base, mapField, {});
    }

    QString extField = folderField(10);
    if (!extField.startsWith(u'0')) {
        const int m = takeNumber(extField);
        if (m >= 2) {
            plan[7].DataSourceName = prefix;
            for (int k = 0; k < m; ++k)
                plan[size_t(kFirstNumberedExtension + k)] =
                    planEntry(7, prefix, base, extField, QString::number(k));
        } else {
            plan[7] = planEntry(7, prefix, base, extField, {});
        }
    }
    return plan;
}

QString AccessAttributeText(const QString& dataSource, const QString& folder,
                            const QString& baseName, const QString& description,
                            const QString& windowsDir, bool readOnly, QChar separator) {
    QString t;
    t += QStringLiteral("DSN=") + dataSource + u';';
    t += QStringLiteral("DBQ=") + folder + separator + baseName + QStringLiteral(".mdb;");
    t += QStringLiteral("DEFAULTDIR=") + folder + u';';
    t += QStringLiteral("FIL=MS Access;");
    t += QStringLiteral("DESCRIPTION=") + description + u';';
    t += QStringLiteral("DRIVERID=25;");
    t += QStringLiteral("EXCLUSIVE=FALSE;");
    t += readOnly ? QStringLiteral("READONLY=1;") : QStringLiteral("READONLY=0;");
    t += QStringLiteral("THREADS=5;");
    t += QStringLiteral("MAXBUFFERSIZE=2048;");
    t += QStringLiteral("MAXSCANROWS=8;");
    t += QStringLiteral("DRIVER= REG_SZ: ") + windowsDir + QStringLiteral("\\System32;");
    t += readOnly ? QStringLiteral("UserCommitSync=No;") : QStringLiteral("UserCommitSync=Yes;");
    return t;
}

void SetLibraryFileResolver(LibraryFileResolver resolver) {
    resolverSlot() = std::move(resolver);
}

QString ResolveLibraryFile(const QString& folder, const QString& baseName) {
    if (resolverSlot()) return resolverSlot()(folder, baseName);
    return folder + u'/' + baseName + QStringLiteral(".sqlite");
}

QString SqliteDatabaseValue(const QString& file, bool readOnly) {
    if (!readOnly) return file;
    const QString absolute = QFileInfo(file).absoluteFilePath();
    return QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
}

bool IsDriverInstalled(const QString& name) {
    SQLHENV env = SQL_NULL_HENV;
    if (SQLAllocEnv(&env) == SQL_ERROR) return false;
    bool found = false;
    SQLCHAR description[200];
    SQLCHAR attributes[200];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (!found &&
           SQL_SUCCEEDED(SQLDrivers(env, direction, description, SQLSMALLINT(sizeof description),
                                    &descriptionLength, attributes, SQLSMALLINT(sizeof attributes),
                                    &attributesLength))) {
        direction = SQL_FETCH_NEXT;
        found = name == QString::fromUtf8(reinterpret_cast<const char*>(description));
    }
    SQLFreeEnv(env);
    return found;
}

int FindAccessDriver(QString* driverName) {
    SQLHENV env = SQL_NULL_HENV;
    if (SQLAllocEnv(&env) == SQL_ERROR) return -1;
    bool any = false, access = false, sqlite = false;
    SQLCHAR description[200];
    SQLCHAR attributes[200];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLRETURN rc = SQLDrivers(env, direction, description, SQLSMALLINT(sizeof description),
                                  &descriptionLength, attributes, SQLSMALLINT(sizeof attributes),
                                  &attributesLength);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break; // no data (or failure)
        direction = SQL_FETCH_NEXT;
        any = true;
        const char* name = reinterpret_cast<const char*>(description);
        if (qstrcmp(name, kAccessDriverName) == 0) access = true;
        if (qstrcmp(name, kSqliteDriverName) == 0) sqlite = true;
    }
    SQLFreeEnv(env);
    if (!any) return -1;
    if (!access && !sqlite) return 0;
    if (driverName) *driverName = QLatin1String(access ? kAccessDriverName : kSqliteDriverName);
    return 1;
}

int RegisterLibraries() {
    // Only into this process's own user-scope file: the system data sources and the user's own
    // file are shared with every other process (another Korvane on another library among them).
    if (RegistrationIsPrivate()) {
        const LibraryPlan plan = PlanLibraries(G().SysName, QDir::currentPath(), QDir::separator());
        if (registerAll(ODBC_ADD_DSN, plan) == 0) return 0;
    }
    ShowMessage(Tx("Message", "消息"), Tx("Creating Korvane Library data source has failed",
                                          "创建 Korvane Library 数据源失败"));
    return -1;
}

int UnregisterLibraries() {
    for (auto& e : Libraries()) {
        // Only what this process wrote: a name that was never registered here (the bare prefix
        // of numbered libraries) may be one of the user's own data sources.
        if (e.Written && !e.DataSourceName.isEmpty()) removeUserDataSource(e.DataSourceName);
        e = LibraryEntry{};
    }
    return 0;
}

std::array<TableCheckEntry, kTableCheckEntries>& TableChecks() {
    static std::array<TableCheckEntry, kTableCheckEntries> table;
    return table;
}

QString CheckedTableName(int entry) {
    static const char* const names[9] = {"SymbolH",  "SymbolD",  "GeogMapH", "GeogMapD", "Location",
                                         "MaskData", "DiagramH", "NetDev",   "NetLine"};
    if (entry < 0 || entry > 8) return {};
    return QLatin1String(names[entry]);
}

namespace {

// Tables required by GetTablesName per group (library entry, check entries in order).
bool groupTables(int group, GroupTables& out) {
    switch (group) {
    case 0:
        out = {0, {0, 1}};
        return true;
    case 1:
        out = {MapLibraryEntry(), {2, 3, 4, 5}};
        return true;
    case 2:
        out = {2, {6, 7, 8}};
        return true;
    case 3:
        out = {3, {2, 3, 4}};
        return true;
    case 4:
        out = {4, {6, 7, 8}};
        return true;
    default:
        return false;
    }
}

// The tables of a library in the order its driver lists them, on the library connection (which
// the caller has made). False when the listing failed (reported): `names` then holds the names
// read before the failure.
bool listTables(int library, std::vector<QString>& names) {
    OdbcStatement st(LibraryConnection());
    // A server library's tables are those of its own schema; the database holds the other
    // library files too.
    if (!st.ok() || st.tables("TABLE", Libraries()[size_t(library)].Schema) < 0) return false;
    for (int c = 1; c <= 4; ++c)
        if (st.bindText(c, 129) < 0) return false;
    int r;
    while ((r = st.fetch()) == 1)
        names.push_back(st.string(3));
    return r == 0;
}

// Fills check entry `entry` from the listed tables of `library`: the first name that is
// `wanted` in any case. False when there is none.
bool findTable(int library, int entry, const QString& wanted, const std::vector<QString>& names) {
    TableCheckEntry& e = TableChecks()[size_t(entry)];
    e.DataSourceName.clear();
    e.DriverText.clear();
    e.TableName.clear();
    e.Index = -1;
    const QString target = wanted.toUpper();
    for (const QString& name : names) {
        if (name.toUpper() != target) continue;
        const LibraryEntry& lib = Libraries()[size_t(library)];
        e.DriverText = CutChars(lib.DriverText, kNameChars);
        e.DataSourceName = CutChars(lib.DataSourceName, kNameChars);
        e.TableName = CutChars(name, kTableNameChars);
        e.Index = entry;
        return true;
    }
    return false;
}

} // namespace

int GetTablesName(int group) {
    GroupTables g;
    if (!groupTables(group, g)) return 0; // group 5 and above: nothing to check
    // One connection and one listing for the whole group.
    if (ConnectLibrary(g.library) < 0) return -1;
    std::vector<QString> names;
    const bool listed = listTables(g.library, names);
    DisconnectLibrary();
    for (int entry : g.entries) {
        const QString wanted = CheckedTableName(entry);
        if (findTable(g.library, entry, wanted, names)) continue;
        if (!listed) return -1; // the listing failed before it reached the table (reported)
        // A library file of ours: which file, and what is wrong with it.
        const QString text =
            MissingTableText(Libraries()[size_t(g.library)].DataSourceName, wanted);
        if (!text.isEmpty()) {
            ShowMessage(LibraryFileErrorTitle(), text);
            return -1;
        }
        ShowMessage(Tx("Error message", "消息"),
                    Tx("The target was not found", "未能找到指定的目标"));
        return -1;
    }
    return 0;
}

int MapLibraryEntry() {
    const LibraryEntry& first = Libraries()[size_t(kFirstNumberedMapEntry)];
    return !first.DataSourceName.isEmpty() && first.Registered ? kFirstNumberedMapEntry : 1;
}

int GetTableStructure(int group) {
    GroupTables g;
    if (!groupTables(group, g)) return group == 5 ? 0 : -1;
    int first, last;
    switch (group) {
    case 0:
        first = 0, last = 1;
        break;
    case 1:
    case 3:
        first = 2, last = 5;
        break;
    case 2:
    case 4:
        first = 6, last = 8;
        break;
    default:
        return -1;
    }
    // One connection for the group's tables.
    bool connected = false;
    for (int e = first; e <= last; ++e) {
        TableCheckEntry& entry = TableChecks()[size_t(e)];
        if (entry.Index != e) continue;
        if (!connected && ConnectLibrary(g.library) < 0) return -1;
        connected = true;
        const int count = DescribeTableColumns(LibraryConnection(), entry.TableName,
                                               TableColumns()[size_t(TableColumnsArrayFor(e))]);
        if (count < 0) {
            DisconnectLibrary();
            return -1;
        }
        entry.ColumnCount = count;
    }
    if (connected) DisconnectLibrary();
    return 0;
}

int CheckOpenTables(int mode) {
    if (GetTablesName(0) < 0 || GetTableStructure(0) < 0) return -1;
    if ((mode == 0 || mode == 1) && SelectedMap().Fields[2].size() >= 2) {
        const int group = mode == 0 ? 1 : 3;
        if (GetTablesName(group) < 0 || GetTableStructure(group) < 0) return -1;
    }
    return 0;
}

int SelectedMapEntry::width(int column) {
    if (column < 0 || column >= kSelectedMapFields) return 0;
    if (column <= 1) return 60;
    if (column <= 5) return 50;
    if (column == 6) return 99;
    if (column <= 10) return 4;
    if (column == 11) return 2;
    if (column <= 14) return 49;
    if (column <= 17) return 2;
    return 99;
}

void SelectedMapEntry::store(int column, const QString& text) {
    if (column < 0 || column >= kSelectedMapFields) return;
    Fields[size_t(column)] = CutChars(text, width(column));
    Loaded = 1;
}

SelectedMapEntry& SelectedMap() {
    static SelectedMapEntry entry;
    return entry;
}

} // namespace kv
