// The system-name file KVLib/SysName.TXT: fifteen bracketed fields that name the system, its
// library folders, the language, the data-source prefix and the access mode.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace kv {

inline constexpr int kSysNameBytes = 1096;     // only this much of the file is read
inline constexpr int kSysNameFieldChars = 399; // each field holds at most this many characters

using SysNameFields = std::array<QString, 15>;

// Splits the bytes of a system-name file into its fields (the k-th "[...]" pair is field k).
// Bytes beyond the first 1 096 are ignored; each field is read as UTF-8 when it is valid UTF-8,
// otherwise as GBK.
SysNameFields ParseSysName(const QByteArray& bytes);

// Reads <folder>/KVLib/SysName.TXT into `fields` (all empty first). Returns 0, or -1 when the
// file cannot be opened (the fields stay empty).
int ReadSysNameFile(const QString& folder, SysNameFields& fields);

// Path of a file in the KVLib folder under `folder`.
QString KvLibPath(const QString& folder, const QString& file);

} // namespace kv
