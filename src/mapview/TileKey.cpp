#include "mapview/TileKey.h"

#include "analysis/DataTiles.h"
#include "db/SqlText.h"
#include "platform/TileKeyText.h"

#include <algorithm>

namespace kv {
TileKeyParts ParseTileKey(const QString& key) {
    TileKeyParts p;
    ParseDataTileKey(key, p.layer, p.row, p.column);
    return p;
}

namespace {

// Appends the key without the temporaries of a chain of QString sums: a reload builds a few
// thousand of them.
void appendTileKey(QString& out, const QString& prefix, int layer, int row, int column) {
    char suffix[kTileKeySuffixMax];
    const int n = WriteTileKeySuffix(suffix, layer, row, column);
    out += prefix;
    out += QLatin1String(suffix, n);
}

} // namespace

QString MakeTileKey(const QString& prefix, int layer, int row, int column) {
    QString key;
    key.reserve(prefix.size() + 16);
    appendTileKey(key, prefix, layer, row, column);
    return key;
}

bool ParseJumpTo(const QString& link, TileKeyParts& target) {
    const qsizetype at = link.indexOf(QLatin1String("JumpTo"));
    if (at < 0) return false;
    target = ParseTileKey(link.mid(at + 6).trimmed());
    return target.layer >= 0 && target.row >= 0 && target.column >= 0;
}

namespace {

// The statement with `value(key)` for each key of the query. One line names its keys as a
// chain of ORs, the statement every library has always been read with; several lines name them
// in one IN list, which a server plans as a single index search where hundreds of ORs would cost
// it more than the rows themselves.
template <class Value> QString keyStatement(const KeyQuery& q, Value value) {
    const int lines = std::max(1, q.lines);
    const int terms = std::max(0, q.to - q.from + 1) * lines;
    QString sql;
    sql.reserve(48 + q.table.size() + terms * (q.keyColumn.size() + q.prefix.size() + 24));
    sql += QStringLiteral("SELECT * FROM ");
    sql += q.table;
    sql += QStringLiteral(" WHERE ");
    if (lines > 1) {
        sql += q.keyColumn;
        sql += QStringLiteral(" IN (");
    }
    bool first = true;
    for (int f = q.fixed; f < q.fixed + lines; ++f)
        for (int v = q.from; v <= q.to; ++v) {
            if (!first) sql += lines > 1 ? QStringLiteral(",") : QStringLiteral(" OR ");
            first = false;
            if (lines == 1) {
                sql += q.keyColumn;
                sql += QLatin1Char('=');
            }
            value(sql, q.rowForm ? f : v, q.rowForm ? v : f);
        }
    if (lines > 1) sql += QLatin1Char(')');
    if (q.ordered) sql += QStringLiteral(" ORDER BY KeyWord  ASC");
    return sql;
}

} // namespace

QString BuildKeyQuery(const KeyQuery& q) {
    const bool plainPrefix = !q.prefix.contains(QLatin1Char('\'')) && !q.prefix.contains(QChar());
    return keyStatement(q, [&](QString& sql, int row, int column) {
        if (plainPrefix) { // SqlLiteral would only add the apostrophes
            sql += QLatin1Char('\'');
            appendTileKey(sql, q.prefix, q.layer, row, column);
            sql += QLatin1Char('\'');
        } else {
            sql += SqlLiteral(MakeTileKey(q.prefix, q.layer, row, column));
        }
    });
}

KeyedStatement BuildKeyStatement(const KeyQuery& q) {
    KeyedStatement st;
    st.values.reserve(size_t(std::max(0, q.to - q.from + 1)));
    st.sql = keyStatement(q, [&](QString& sql, int row, int column) {
        sql += QLatin1Char('?');
        st.values.push_back(MakeTileKey(q.prefix, q.layer, row, column));
    });
    st.literal = [q] { return BuildKeyQuery(q); };
    return st;
}

} // namespace kv
