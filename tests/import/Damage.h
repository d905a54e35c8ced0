// Seeded damage of Access files: the same file and seed always give the same bytes, so a
// damaged file that once failed is a regression fixture made again from the shared file and
// its seed.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kvtest {

// `original` with damage chosen by `seed`: random bytes anywhere, a 32-bit field set to an
// extreme value, bytes within the first (system) pages, one page copied over another, a page
// header's 16-bit field set to an extreme, or a run of random bytes. `what` describes it.
QByteArray Damaged(const QByteArray& original, std::uint64_t seed, QString* what = nullptr);

} // namespace kvtest
