// What a user needs to mend a library folder that cannot start: the system-name file's path,
// the fields of it that are wrong and the library files that are missing, each named in full.
#pragma once

#include "app/SysNameFile.h"

#include <QString>
#include <QStringList>

namespace kv {

// Problems of the library folder `folder` whose system-name file read as `fields`
// (`sysNameRead` false: the file could not be opened), in the current language; empty when the
// folder looks like a library. The wrong fields of the system-name file follow one line that
// names the file, indented, each with its field number counted from 0; each missing library
// file is a line of its own. Reads only file names, never the library files themselves.
QStringList CheckLibraryFolder(const QString& folder, const SysNameFields& fields,
                               bool sysNameRead);

// True when the problems say the folder holds no library at all (no readable system-name file,
// or one without a single field).
bool NoLibraryAtAll(const SysNameFields& fields, bool sysNameRead);

} // namespace kv
