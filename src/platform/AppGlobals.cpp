/*
 * Holds the process-wide AppGlobals instance, which is created on the first call to G(), and a
 * forgiving parser for decimal text.
 */
#include "platform/AppGlobals.h"

#include <limits>

namespace kv {

AppGlobals& G() {
    static AppGlobals globals;
    return globals;
}

long long DecimalValue(const QString& text) {
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        int d = text[i].unicode() - u'0';
        // Stops before value * 10 + d would exceed the maximum; the negated saturated value is
        // then -max, not the minimum.
        if (value > (std::numeric_limits<long long>::max() - d) / 10) {
            value = std::numeric_limits<long long>::max(); // saturate rather than overflow
            break;
        }
        value = value * 10 + d;
    }
    // A lone sign reads as 0, and "12ab" reads as 12.
    return negative ? -value : value;
}

} // namespace kv
