/*
 * Provides what the Find and area-name options dialogs share: a per-window cache of distinct
 * NameInfo categories read from the map's own Location rows, the category list and index helpers
 * over it, and LIKE conditions that match names by prefix.
 */
#include "catalogue/AreaSearch.h"

#include "db/ConnectionLoss.h"
#include "db/OdbcStatement.h"
#include "db/SqlText.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"

namespace kv {

QString AllCategoriesEntry() {
    return Tx("All", "All 全部");
}

void ShowTargetNotFound() {
    // A server library gone has been told already; the search failed because of it.
    if (ConnectionLossShown()) return;
    ShowMessage(Tx("Message", "错误"), Tx("The target was not found", "没有找到目标"));
}

int LoadNameInfo(AreaSource& source) {
    NameInfoCache& cache = *source.cache;
    // A loaded cache returns at once, so the database is read only until a load succeeds.
    if (cache.Loaded) return 0;
    // A missing connection, handle or table name counts as failure: "not found" is shown and the
    // cache stays unread.
    if (!source.connection || !source.connection->dbc || source.table.isEmpty()) {
        ShowTargetNotFound();
        return -1;
    }
    BoundSql sql{QStringLiteral("SELECT DISTINCT NameInfo FROM ") + source.table +
                     QStringLiteral(" WHERE "),
                 {}};
    sql += OwnRows(QStringLiteral("KeyWord"), source.keyPrefix);
    OdbcStatement st(*source.connection);
    if (!st.ok()) {
        ShowMessage(QStringLiteral("Error"), sql.sql);
        return -1;
    }
    // Counted before execution, so a failed statement still adds to Reads.
    ++cache.Reads;
    if (st.execute(sql) < 0) {
        ShowTargetNotFound();
        return -1;
    }
    // Room for 69 characters of any script, so the cut below falls between characters.
    st.bindText(1, kNameInfoChars * 4 + 1);
    cache.Values.clear();
    // Stops at 500 values, or as soon as fetch returns anything but 1; empty values are skipped.
    while (cache.Values.size() < kNameInfoCapacity && st.fetch() == 1) {
        const QString value = st.string(1);
        if (!value.isEmpty()) cache.Values << CutChars(value, kNameInfoChars);
    }
    cache.Loaded = true;
    return 0;
}

QStringList CategoryList(const NameInfoCache& cache) {
    QStringList list = cache.Values;
    list << AllCategoriesEntry();
    return list;
}

int CategoryIndex(const QStringList& list, const QString& stored) {
    const int last = int(list.size()) - 1;
    // The last index is the "All" entry that CategoryList appends.
    if (stored.isEmpty() || stored == kAllCategories) return last;
    const int i = int(list.indexOf(stored));
    return i >= 0 && i < last ? i : last;
}

QString StoredCategory(const QString& entry) {
    if (entry == QLatin1String("All") || entry == QStringLiteral("All 全部")) return kAllCategories;
    return entry;
}

BoundSql OwnRows(const QString& keyColumn, const QString& prefix) {
    return SqlStartsWith(keyColumn, prefix + u'L');
}

BoundSql SqlStartsWith(const QString& column, const QString& text) {
    QString pattern;
    pattern.reserve(text.size() + 8);
    for (QChar c : text) {
        // Escapes each wildcard and the escape character with "!", then appends "%": "a_b%"
        // becomes "a!_b!%%".
        if (c == kLikeEscape || c == u'%' || c == u'_') pattern += kLikeEscape;
        pattern += c;
    }
    pattern += u'%';
    return {column + QStringLiteral(" LIKE ? ESCAPE '") + QChar(kLikeEscape) + u'\'', {pattern}};
}

} // namespace kv
