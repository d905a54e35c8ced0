/*
 * Returns a column's text as a fetch buffer would hold it: memo text cut to the memo buffer less
 * one, other text cut to display size plus nine with trailing blanks removed.
 */
#include "analysis/GeogMapRow.h"

namespace kv {

QString GeogMapColumnText(const GeogMapRow& row, int position) {
    if (!row.found || position < 1 || position > int(row.columns.size())) return {};
    const GeogMapColumn& c = row.columns[size_t(position - 1)];
    const int limit = c.memo ? kMemoBufferSize - 1 : (c.displaySize < 0 ? 0 : c.displaySize) + 9;
    QString t = c.text.left(limit);
    if (!c.memo) {
        qsizetype n = t.size();
        while (n > 0 && t[n - 1] == u' ')
            --n;
        t.truncate(n);
    }
    return t;
}

} // namespace kv
