/*
 * Restores the letter case of server table and column names from the comments recorded on them in
 * the library's schema. ServerNames finds the library entry of the connection's data source, reads
 * the schema's comments once through a prepared statement and caches the resulting map per
 * connection handle. MakeServerNameMap keeps only comments that spell the name itself in other
 * letter case; the lookups fall back to the name as given.
 */
#include "db/ServerNames.h"

#include "db/ConnectionLoss.h"
#include "db/Libraries.h"
#include "db/OdbcStatement.h"

namespace kv {

namespace {

// Every comment on a table or a column of one schema: the table, the column ("" for the
// table's own comment) and the comment.
constexpr char kRecordedNames[] =
    "SELECT c.relname, COALESCE(a.attname, ''), d.description "
    "FROM pg_catalog.pg_description d "
    "JOIN pg_catalog.pg_class c ON c.oid = d.objoid "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = d.objsubid "
    "WHERE d.classoid = 'pg_catalog.pg_class'::regclass AND c.relkind IN ('r', 'v', 'p') "
    "AND n.nspname = ?";
// A UTF-8 character takes up to 4 bytes, so 63 characters need 252 bytes plus the terminating 0.
constexpr int kNameBytes = 4 * 63 + 1; // a server name: at most 63 characters

struct Cached {
    QString dataSource;
    ServerNameMap names;
};

std::map<SQLHDBC, Cached>& cache() {
    static std::map<SQLHDBC, Cached> c;
    return c;
}

// True only for the same name in other letter case: "dbMap" against "dbmap" is true, "dbmap"
// against "dbmap" or "notes" is false.
bool sameName(const QString& a, const QString& b) {
    return a != b && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Any failure gives an empty map, so every lookup returns the name unchanged.
ServerNameMap readNames(OdbcHandles& h, const QString& schema) {
    std::vector<RecordedName> rows;
    OdbcStatement st(h);
    // Prepared and run without a message: a catalogue that cannot be read shows the server's
    // own names.
    if (!st.ok() || !st.tryPrepare(QString::fromLatin1(kRecordedNames)) ||
        !st.tryBindParameter(1, schema) || !st.tryExecute())
        return {};
    if (st.bindText(1, kNameBytes) < 0 || st.bindText(2, kNameBytes) < 0 ||
        st.bindText(3, kNameBytes) < 0)
        return {};
    while (st.fetch() == 1)
        rows.push_back({st.string(1), st.string(2), st.string(3)});
    return MakeServerNameMap(rows);
}

} // namespace

QString ServerNameMap::table(const QString& name) const {
    const auto it = tables.find(name.toLower());
    return it == tables.end() ? name : it->second;
}

// A column's spelling in its own table wins over the one shared by all tables.
QString ServerNameMap::column(const QString& table, const QString& name) const {
    const QString lower = name.toLower();
    if (!table.isEmpty()) {
        const auto it = columns.find({table.toLower(), lower});
        if (it != columns.end()) return it->second;
    }
    const auto any = anyTable.find(lower);
    return any == anyTable.end() ? name : any->second;
}

ServerNameMap MakeServerNameMap(const std::vector<RecordedName>& rows) {
    ServerNameMap m;
    // For example, "Name" in two tables and "NAME" in a third clears the entry, so anyTable holds
    // no spelling for it.
    std::map<QString, QString> spelled; // column -> its one spelling, "" when there are more
    for (const RecordedName& r : rows) {
        if (r.column.isEmpty()) {
            if (sameName(r.table, r.comment)) m.tables[r.table.toLower()] = r.comment;
            continue;
        }
        if (!sameName(r.column, r.comment)) continue;
        const QString column = r.column.toLower();
        m.columns[{r.table.toLower(), column}] = r.comment;
        const auto [it, added] = spelled.emplace(column, r.comment);
        if (!added && it->second != r.comment) it->second.clear();
    }
    for (const auto& [column, spelling] : spelled)
        if (!spelling.isEmpty()) m.anyTable[column] = spelling;
    return m;
}

// Entries are keyed by connection handle. A handle that now reaches another data source is read
// again.
const ServerNameMap& ServerNames(OdbcHandles& h) {
    static const ServerNameMap none;
    if (!h.dbc) return none;
    const QString dataSource = ConnectedDataSource(h.dbc);
    const int entry = ServerLibraryEntryOf(dataSource);
    if (entry < 0) return none;
    auto& c = cache();
    auto it = c.find(h.dbc);
    if (it == c.end() || it->second.dataSource != dataSource) {
        Cached read{dataSource, readNames(h, Libraries()[size_t(entry)].Schema)};
        it = c.insert_or_assign(h.dbc, std::move(read)).first;
    }
    return it->second.names;
}

// The next ServerNames call on this handle reads the catalogue again.
void ForgetServerNames(SQLHDBC dbc) {
    if (dbc) cache().erase(dbc);
}

} // namespace kv
