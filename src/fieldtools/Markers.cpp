/*
 * Implements the marker store's record bookkeeping and the text rules of notes: line breaks and
 * tabs encoded in the stored text, and GBK byte counting and cutting for the field limits.
 */
#include "fieldtools/Markers.h"

#include "platform/TextCodec.h"

#include <cmath>

namespace kv {

int PixelGap(const Marker& a, const Marker& b) {
    const double dx = double(a.X - b.X), dy = double(a.Y - b.Y);
    return int(std::sqrt(dx * dx + dy * dy));
}

int MarkerStore::count() const {
    int n = 0;
    // Counting stops at the first unused record, so a record in use after a gap, and the scratch
    // record at index 100, are never counted.
    while (n < kMarkerCapacity && records_[size_t(n)].inUse)
        ++n;
    return n;
}

void MarkerStore::clear() {
    records_.fill(Marker{});
}

void MarkerStore::remove(int i) {
    if (i < 0 || i >= kMarkerCapacity) return;
    // Shifting stops before the scratch record, which remove leaves as it is.
    for (int k = i; k + 1 < kMarkerCapacity; ++k)
        records_[size_t(k)] = records_[size_t(k + 1)];
    records_[kMarkerCapacity - 1] = Marker{};
}

int MarkerStore::firstFree() const {
    for (int i = 0; i < kMarkerCapacity; ++i)
        if (!records_[size_t(i)].inUse) return i;
    return -1;
}

QString EncodeNoteText(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            // A CR LF pair is consumed whole, so "a\r\nb\tc" becomes "a++b+c", not "a++++b+c".
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += QLatin1String("++");
        } else if (c == u'\n') {
            out += QLatin1String("++");
        } else if (c == u'\t') {
            out += u'+';
        } else {
            out += c;
        }
    }
    return out;
}

QString DecodeNoteText(const QString& stored) {
    QString out;
    out.reserve(stored.size() + 8);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i] != u'+') {
            out += stored[i];
        } else if (i + 1 < stored.size() && stored[i + 1] == u'+') {
            out += QLatin1String("\r\n");
            ++i;
        } else {
            out += u'\t';
        }
    }
    return out;
}

int GbkLength(const QString& text) {
    return int(ToGbk(text).size());
}

QString CutToGbk(const QString& text, int bytes) {
    if (GbkLength(text) <= bytes) return text;
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is measured and copied as one character, and copying stops at the first
        // character that would overflow, even if a later, shorter one would fit.
        const qsizetype step = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, step);
        const int len = GbkLength(ch);
        if (used + len > bytes) break;
        out += ch;
        used += len;
        i += step;
    }
    return out;
}

} // namespace kv
