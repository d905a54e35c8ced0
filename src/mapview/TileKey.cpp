#include "mapview/TileKey.h"

#include "analysis/DataTiles.h"
#include "db/SqlText.h"

namespace kv {
TileKeyParts ParseTileKey(const QString& key) {
    TileKeyParts p;
    ParseDataTileKey(key, p.layer, p.row, p.column);
    return p;
}

QString MakeTileKey(const QString& prefix, int layer, int row, int column) {
    return prefix + QLatin1Char('L') + QString::number(layer) + QLatin1Char('R') +
           QString::number(row) + QLatin1Char('C') + QString::number(column);
}

bool ParseJumpTo(const QString& link, TileKeyParts& target) {
    const qsizetype at = link.indexOf(QLatin1String("JumpTo"));
    if (at < 0) return false;
    target = ParseTileKey(link.mid(at + 6).trimmed());
    return target.layer >= 0 && target.row >= 0 && target.column >= 0;
}

QString BuildKeyQuery(const KeyQuery& q) {
    QString sql = QStringLiteral("SELECT * FROM ") + q.table + QStringLiteral(" WHERE ");
    bool first = true;
    for (int v = q.from; v <= q.to; ++v) {
        if (!first) sql += QStringLiteral(" OR ");
        first = false;
        const QString key = q.rowForm ? MakeTileKey(q.prefix, q.layer, q.fixed, v)
                                      : MakeTileKey(q.prefix, q.layer, v, q.fixed);
        sql += q.keyColumn + QLatin1Char('=') + SqlLiteral(key);
    }
    if (q.ordered) sql += QStringLiteral(" ORDER BY KeyWord  ASC");
    return sql;
}

} // namespace kv
