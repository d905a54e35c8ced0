/*
 * Converts between GBK and UTF-8 through iconv and checks UTF-8 by hand. DecodeLocalText tries
 * IsValidUtf8 first and falls back to FromGbk, so plain ASCII, valid in both, is read as UTF-8.
 * Both conversions go through convert, which replaces bad input instead of failing, and CutChars
 * counts UTF-16 units of a QString.
 */
#include "platform/TextCodec.h"

#include <cerrno>
#include <iconv.h>
#include <string>

namespace kv {
namespace {

// Runs iconv over the whole input; an invalid or incomplete sequence is replaced by `bad`
// and skipped one byte at a time.
QByteArray convert(const char* to, const char* from, const QByteArray& in, const QByteArray& bad) {
    // A converter that cannot be opened gives an empty result, not the input.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char buf[4096];
    char* src = const_cast<char*>(in.constData());
    size_t left = size_t(in.size());
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, int(dst - buf));
        if (r == size_t(-1)) {
            // E2BIG only means the 4096-byte buffer is full: what fit was appended above, so the
            // loop goes on with an empty buffer.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace one byte and go on.
            out.append(bad);
            ++src;
            --left;
            // Resets the converter's shift state so the byte after the skipped one starts clean.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buf;
    size_t room = sizeof buf;
    // Flushes any output a stateful encoding still holds before the converter is closed.
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buf, int(dst - buf));
    iconv_close(cd);
    return out;
}

} // namespace

bool IsValidUtf8(const QByteArray& b) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n;) {
        unsigned c = p[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A lead below 0xC2 is an overlong two-byte form, a lead above 0xF4 would name a code
        // point beyond U+10FFFF.
        if (extra < 0 || (extra == 1 && c < 0xC2) || (extra == 3 && c > 0xF4)) return false;
        if (i + extra >= n && extra > 0) return false;
        for (int k = 1; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        if (extra == 2) {
            unsigned cp = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        }
        if (extra == 3) {
            // Only the top bits are needed: F0 8F gives 0xF000, below 0x10000 (overlong), and F4
            // 90 gives 0x110000 (too high).
            unsigned cp = ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12);
            if (cp < 0x10000 || cp > 0x10FFFF) return false;
        }
        i += extra + 1;
    }
    return true;
}

QString FromGbk(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    return QString::fromUtf8(convert("UTF-8", "GBK", bytes, QByteArray("\xEF\xBF\xBD")));
}

QByteArray ToGbk(const QString& text) {
    if (text.isEmpty()) return {};
    return convert("GBK", "UTF-8", text.toUtf8(), QByteArray("?"));
}

QString DecodeLocalText(const QByteArray& bytes) {
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : FromGbk(bytes);
}

QString CutChars(const QString& text, int n) {
    if (n <= 0) return {};
    if (text.size() <= n) return text;
    int cut = n;
    // A high surrogate as the last kept unit would lose its low half: with n 3 and text[2] high,
    // only two units are kept.
    if (text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut);
}

} // namespace kv
