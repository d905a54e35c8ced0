/*
 * Makes reproducible damaged copies of a database file for import tests. A seeded generator picks
 * one of six kinds of damage: scattered random bytes, a 4-byte field set to an extreme or random
 * value, random bytes inside one page, one page copied over another, a 2-byte value near a page
 * start, or a run of random bytes. The same seed always gives the same damage, and an optional
 * string describes it in words.
 */
#include "Damage.h"

namespace kvtest {
namespace {

// splitmix64: small, and the same numbers on every compiler and library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Returns 0 when n is zero or negative, so callers get index 0 instead of dividing by zero.
    qsizetype below(qsizetype n) { return n > 0 ? qsizetype(next() % std::uint64_t(n)) : 0; }
    char byte() { return char(next() & 0xff); }

private:
    std::uint64_t state_;
};

// Writes value low byte first and silently drops bytes that would fall past the end of the array.
void Put(QByteArray& d, qsizetype at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes && at + i < d.size(); ++i)
        d[at + i] = char(value >> (8 * i) & 0xff);
}

} // namespace

QByteArray Damaged(const QByteArray& original, std::uint64_t seed, QString* what) {
    QByteArray d = original;
    // Files under 64 bytes come back unchanged, and in that case what is not written.
    if (d.size() < 64) return d;
    Random r(seed);
    // Jet 3 files have 2 kB pages, later engines 4 kB (version byte at 0x14).
    const qsizetype pageSize = d[0x14] == 0 ? 2048 : 4096;
    const qsizetype pages = d.size() / pageSize;
    QString w;
    // Cases 0 to 4 are listed; the remainder 5 falls to default.
    switch (r.next() % 6) {
    case 0: {
        const qsizetype n = 1 + r.below(16);
        for (qsizetype i = 0; i < n; ++i)
            d[r.below(d.size())] = r.byte();
        w = QStringLiteral("%1 random bytes").arg(n);
        break;
    }
    case 1: {
        static const std::uint64_t extremes[] = {0, 0xffffffffULL, 0x7fffffffULL, 0x80000000ULL};
        // The offset stays at least four bytes short of the page end, so the 4-byte write stays
        // inside one page; four times in five the value is one of the listed extremes.
        const qsizetype at = r.below(pages) * pageSize + r.below(pageSize - 4);
        const std::uint64_t v = r.next() % 5 < 4 ? extremes[r.next() % 4] : r.next();
        Put(d, at, v, 4);
        w = QStringLiteral("32-bit field at %1 set to 0x%2").arg(at).arg(v & 0xffffffff, 0, 16);
        break;
    }
    case 2: {
        // The chosen page is between 1 and 63 and never page 0.
        const qsizetype page = 1 + r.below(qMin<qsizetype>(pages - 1, 63));
        const qsizetype n = 1 + r.below(8);
        for (qsizetype i = 0; i < n; ++i)
            d[page * pageSize + r.below(pageSize)] = r.byte();
        w = QStringLiteral("%1 random bytes in page %2").arg(n).arg(page);
        break;
    }
    case 3: {
        const qsizetype to = r.below(pages), from = r.below(pages);
        // The source page is read from the original, so the copied page is undamaged data sitting
        // in the wrong place.
        d.replace(to * pageSize, pageSize, original.mid(from * pageSize, pageSize));
        w = QStringLiteral("page %1 replaced by page %2").arg(to).arg(from);
        break;
    }
    case 4: {
        const qsizetype page = r.below(pages);
        // The target is an even offset within the first 32 bytes of a page.
        const qsizetype at = page * pageSize + 2 * r.below(16);
        // The value is zero about a third of the time, otherwise 0xffff or a random value with
        // equal chance.
        const std::uint64_t v = r.next() % 3 == 0 ? 0 : r.next() % 2 ? 0xffff : r.next();
        Put(d, at, v, 2);
        w = QStringLiteral("16-bit header field at %1 set to 0x%2").arg(at).arg(v & 0xffff, 0, 16);
        break;
    }
    default: {
        const qsizetype n = 16 + r.below(241);
        // The start is chosen so that all n bytes of the run lie inside the file.
        const qsizetype at = r.below(d.size() - n);
        for (qsizetype i = 0; i < n; ++i)
            d[at + i] = r.byte();
        w = QStringLiteral("%1 random bytes from %2").arg(n).arg(at);
        break;
    }
    }
    if (what) *what = w;
    return d;
}

} // namespace kvtest
