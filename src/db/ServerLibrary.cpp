#include "db/ServerLibrary.h"

#include "platform/AppGlobals.h"

namespace kv {

namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

bool IsServiceName(const QString& name) {
    if (name.isEmpty() || name.size() > 63) return false;
    if (!isAsciiLetter(name[0]) && !isAsciiDigit(name[0])) return false;
    for (QChar c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'_' && c != u'-' && c != u'.')
            return false;
    return true;
}

bool IsSchemaName(const QString& name) {
    if (name.isEmpty() || name.size() > 63) return false;
    if (!isAsciiLetter(name[0]) && name[0] != u'_') return false;
    for (QChar c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'_') return false;
    return true;
}

bool IsServerFolderField(const QString& field) {
    return field.startsWith(QLatin1String(kServerFieldPrefix), Qt::CaseInsensitive) ||
           field.startsWith(QLatin1String(kPooledServerFieldPrefix), Qt::CaseInsensitive);
}

QString DefaultServerSchema(const QString& baseName, bool extension) {
    return extension ? QStringLiteral("dbmapex") : baseName.toLower();
}

std::optional<ServerLibraryRef> ParseServerFolderField(const QString& field,
                                                       const QString& defaultSchema,
                                                       const QString& number, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<ServerLibraryRef> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!IsServerFolderField(field))
        return fail(Tx("'%1' does not name a server library", "'%1' 不是服务器资料库").arg(field));
    const bool pooled =
        field.startsWith(QLatin1String(kPooledServerFieldPrefix), Qt::CaseInsensitive);
    const QString rest =
        field.mid(pooled ? qsizetype(sizeof kPooledServerFieldPrefix) - 1
                         : qsizetype(sizeof kServerFieldPrefix) - 1);
    const qsizetype slash = rest.indexOf(u'/');
    ServerLibraryRef ref;
    ref.Pooled = pooled;
    ref.Service = slash < 0 ? rest : rest.left(slash);
    ref.Schema = (slash < 0 ? defaultSchema : rest.mid(slash + 1)).toLower() + number;
    if (!IsServiceName(ref.Service))
        return fail(
            Tx("'%1' is not a usable service name", "'%1' 不是可用的服务名称").arg(ref.Service));
    if (!IsSchemaName(ref.Schema))
        return fail(
            Tx("'%1' is not a usable schema name", "'%1' 不是可用的模式名称").arg(ref.Schema));
    return ref;
}

std::vector<std::pair<QString, QString>>
ServerDataSourceKeys(const ServerLibraryRef& ref, const QString& description, bool readOnly) {
    // Both names passed the checks above, so neither can add a libpq option of its own.
    // Every session reads a string literal as written, backslashes included, whatever the
    // server's or the role's own setting: a literal that a statement still carries (the SQL
    // wizard's, a statement the driver would not prepare) can then never end early.
    // A pooler takes no startup options and may run each transaction on another session.
    return {
        {QStringLiteral("Description"), description},
        {QStringLiteral("Pqopt"),
         ref.Pooled ? QStringLiteral("service=%1 dbname=%2").arg(ref.Service, ref.Schema)
                    : QStringLiteral("service=%1 options='-csearch_path=%2 "
                                     "-cstandard_conforming_strings=on'")
                          .arg(ref.Service, ref.Schema)},
        {QStringLiteral("ReadOnly"), readOnly ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("ByteaAsLongVarBinary"), QStringLiteral("1")},
        {QStringLiteral("TextAsLongVarchar"), QStringLiteral("1")},
        {QStringLiteral("UseServerSidePrepare"),
         ref.Pooled ? QStringLiteral("0") : QStringLiteral("1")},
    };
}

} // namespace kv
