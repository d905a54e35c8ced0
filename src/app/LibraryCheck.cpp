/*
 * Turns a library folder's system-name fields into readable problem lines, each in the current
 * language through Tx. CheckLibraryFolder first settles the cases where no usable file exists. It
 * then checks the required folder fields and the data-source prefix, asks PlanLibraries which
 * library files the fields describe, and looks on disk for each local one. Last, it checks for the
 * PostgreSQL ODBC driver when a library is on a server. Field problems are grouped under one
 * header line that names the file; missing-file and driver lines follow without indent.
 */
#include "app/LibraryCheck.h"

#include "db/Libraries.h"
#include "platform/AppGlobals.h"

#include <QDir>
#include <QFileInfo>

namespace kv {
namespace {

// Data-source names cannot hold these (ODBC's reserved characters).
constexpr char kReservedInNames[] = "[]{}(),;?*=!@\\";

// The folder fields; the data-source prefix (field 13) may be empty.
struct RequiredField {
    int field; // 0-based position of the bracket pair
    const char* english;
    const char* chinese;
};
// Only this field's characters are checked. Because it is not in kRequired, an empty prefix
// passes.
constexpr int kPrefixField = 13;
// Fields 3 to 9 must hold text that is not blank once trimmed. Both names go through Tx, so the
// problem line uses the name in the current language.
constexpr RequiredField kRequired[] = {
    {3, "symbol library folder", "符号库文件夹"},
    {4, "map library folder", "地图库文件夹"},
    {5, "diagram library folder", "图表库文件夹"},
    {6, "object library folder", "目标库文件夹"},
    {7, "photograph library folder", "图片库文件夹"},
    {8, "object-diagram library folder", "目标图表库文件夹"},
    {9, "unit-managing library folder", "单元管理库文件夹"},
};

// Returns true as soon as one field is non-empty. A field holding only spaces counts as present
// here, unlike the required-field check, which trims.
bool anyField(const SysNameFields& fields) {
    for (const QString& f : fields)
        if (!f.isEmpty()) return true;
    return false;
}

// Tries each extension in turn. Both ".mdb" and ".MDB" are listed because a case-sensitive file
// system tells them apart.
bool libraryFileExists(const QString& folder, const QString& baseName) {
    for (const char* ext : {".sqlite", ".mdb", ".MDB"})
        if (QFileInfo::exists(folder + u'/' + baseName + QLatin1String(ext))) return true;
    return false;
}

} // namespace

// Matches the first two early returns of CheckLibraryFolder, so a caller can tell a missing
// library from a damaged one.
bool NoLibraryAtAll(const SysNameFields& fields, bool sysNameRead) {
    return !sysNameRead || !anyField(fields);
}

QStringList CheckLibraryFolder(const QString& folder, const SysNameFields& fields,
                               bool sysNameRead) {
    const QString sysName =
        QDir::toNativeSeparators(KvLibPath(folder, QStringLiteral("SysName.TXT")));
    // Tells a file that exists but could not be read apart from one that is absent.
    if (!sysNameRead) {
        if (QFileInfo::exists(sysName))
            return {Tx("%1 cannot be read", "无法读取 %1").arg(sysName)};
        return {Tx("No library in %1: %2 is missing", "%1 中没有资料库: 缺少 %2")
                    .arg(QDir::toNativeSeparators(folder), sysName)};
    }
    if (!anyField(fields))
        return {Tx("%1 holds no [bracketed] fields: it is not a system-name file",
                   "%1 中没有 [方括号] 字段: 不是系统名称文件")
                    .arg(sysName)};

    // The system-name file is named once; its wrong fields follow, numbered from 0 as the
    // library format counts them.
    QStringList fieldProblems;
    for (const RequiredField& r : kRequired) {
        // Field 13 is read further down, so fields must hold at least 14 entries.
        if (fields[size_t(r.field)].trimmed().isEmpty())
            fieldProblems << Tx("field %1 (%2) is empty", "第 %1 个字段 (%2) 为空")
                                 .arg(r.field)
                                 .arg(Tx(r.english, r.chinese));
    }
    for (QChar c : fields[kPrefixField]) {
        const uint code = c.unicode();
        // Control characters below 0x20 and the reserved characters are rejected; the break means
        // only the first bad character is reported.
        if (code < 0x20 || QByteArray(kReservedInNames).contains(char(code))) {
            const QString shown =
                code < 0x20 ? QStringLiteral("\\x%1").arg(code, 2, 16, QChar(u'0')) : QString(c);
            fieldProblems << Tx("field %1 (data-source prefix) holds '%2', which a data-source "
                                "name cannot hold",
                                "第 %1 个字段 (数据源名称前缀) 含有数据源名称不允许的字符 '%2'")
                                 .arg(kPrefixField)
                                 .arg(shown);
            break;
        }
    }

    QStringList fileProblems;
    const LibraryPlan plan = PlanLibraries(fields, folder, QDir::separator());
    bool onServer = false;
    for (const LibraryPlanEntry& e : plan) {
        // Entries that are not to be registered, or that have no base name, need no file.
        if (!e.Register || e.BaseName.isEmpty()) continue;
        // A library on a server is checked when it is connected to: the server tells.
        if (!e.Problem.isEmpty()) {
            fieldProblems << Tx("server library %1: %2", "服务器资料库 %1: %2")
                                 .arg(e.DataSourceName, e.Problem);
            continue;
        }
        if (e.Server) {
            onServer = true;
            continue;
        }
        if (!libraryFileExists(e.Folder, e.BaseName))
            fileProblems << Tx("Library file missing: %1 (.sqlite or .mdb)",
                           "缺少资料库文件: %1 (.sqlite 或 .mdb)")
                            .arg(QDir::toNativeSeparators(e.Folder + u'/' + e.BaseName));
    }
    // Checked once after the loop, however many libraries are on a server.
    if (onServer && !IsDriverInstalled(QLatin1String(kPostgresDriverName)))
        fileProblems << Tx("The library files are on a PostgreSQL server, but its ODBC driver (%1) "
                       "is not installed",
                       "资料库文件在 PostgreSQL 服务器上, 但未安装其 ODBC 驱动程序 (%1)")
                        .arg(QLatin1String(kPostgresDriverName));
    QStringList problems;
    // The header line is added only when some field or server problem exists, so a folder whose
    // only fault is missing files lists just the file lines.
    if (!fieldProblems.isEmpty()) {
        problems << sysName + u':';
        for (const QString& p : fieldProblems)
            problems << QStringLiteral("  ") + p;
    }
    // Field lines come first, then file lines; the result is empty when nothing is wrong.
    return problems + fileProblems;
}

} // namespace kv
