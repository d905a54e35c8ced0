// Libraries kept as Access files: imported once into the user's cache and reused while the
// Access file stays the same.
#pragma once

#include <QString>
#include <functional>

class QProgressDialog;

namespace kv {

// The SQLite file the data source of library `baseName` ("dbMap", ...) in `folder` should
// point at; installed at start-up with kv::SetLibraryFileResolver (db/Libraries.h):
// - folder/baseName.sqlite when it exists;
// - else, when folder/baseName.mdb or .accdb exists (the exact name first, then any letter
//   case), its import in the cache folder, made first when missing or out of date while a
//   progress dialog with a Cancel button shows how far it got (no dialog without a
//   QApplication). The file is read by the Access reader (AccessReader.h), so a file that
//   crashes or stalls the reader is refused as damaged like any other. A cancelled import
//   leaves no cache file; a failed one shows its message (and logs the reader's first lines
//   in import.log beside the cache folder); both then give the missing
//   folder/baseName.sqlite;
// - else folder/baseName.sqlite, missing, so that the connection reports it.
// Never writes into `folder`.
QString ResolveImportedLibraryFile(const QString& folder, const QString& baseName);

// Where imports are cached: $XDG_CACHE_HOME/korvane/libraries (~/.cache/... when unset).
QString ImportCacheFolder();

// The cache file for an Access file: named after its base name and keyed by its canonical
// path, size and modification time (empty when the file does not exist).
QString CachedImportPath(const QString& accessFile);

// For tests: called on the user-interface thread each time the progress dialog is updated,
// before the import's end is looked at; nullptr removes it.
void SetImportProgressObserver(std::function<void(QProgressDialog&)> observer);

} // namespace kv
