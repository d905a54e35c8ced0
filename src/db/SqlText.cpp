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

int TrimTrailingBlanks(char* text, int length) {
    while (length > 0 && text[length - 1] == ' ')
        --length;
    text[length] = '\0';
    return length;
}

} // namespace kv
