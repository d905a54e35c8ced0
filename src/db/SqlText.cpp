/*
 * Quotes values as SQL literals, puts them in place of `?` markers outside quotes, and trims the
 * trailing blanks of fetched texts.
 */
#include "db/SqlText.h"

namespace kv {

QString SqlLiteral(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    out += u'\'';
    for (QChar c : value) {
        if (c == u'\0') continue;
        if (c == u'\'') out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

QString SqlWithLiterals(const BoundSql& statement) {
    QString out;
    out.reserve(statement.sql.size() + 16 * statement.values.size());
    qsizetype next = 0;
    QChar quote;
    for (QChar c : statement.sql) {
        // Inside a quoted text or name a `?` is copied as it stands; a doubled apostrophe closes
        // and reopens the quote, so the quote state stays right.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            // A marker with no value left makes the whole result "".
            if (next >= statement.values.size()) return {};
            out += SqlLiteral(statement.values[next++]);
        } else {
            out += c;
        }
    }
    return next == statement.values.size() ? out : QString();
}

int TrimTrailingBlanks(char* text, int length) {
    while (length > 0 && text[length - 1] == ' ')
        --length;
    // The terminator goes at the new length, so `text` needs room for `length + 1` bytes.
    text[length] = '\0';
    return length;
}

} // namespace kv
