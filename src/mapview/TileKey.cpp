#include "mapview/TileKey.h"

#include "db/SqlText.h"

namespace kv {
namespace {

int number(const QString& s, qsizetype from, qsizetype to) {
    if (to <= from) return -1;
    bool ok = false;
    const int v = s.mid(from, to - from).toInt(&ok);
    return ok ? v : -1;
}

} // namespace

TileKeyParts ParseTileKey(const QString& key) {
    TileKeyParts p;
    if (key.size() <= 1) return p;
    const qsizetype l = key.lastIndexOf(QLatin1Char('L'));
    const qsizetype r = key.lastIndexOf(QLatin1Char('R'));
    const qsizetype c = key.lastIndexOf(QLatin1Char('C'));
    if (l >= 0 && r > l) p.layer = number(key, l + 1, r);
    if (r >= 0 && c > r) {
        p.row = number(key, r + 1, c);
        p.column = number(key, c + 1, key.size());
    }
    if (p.row < 0 || p.column < 0) p.row = p.column = -1;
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
