// One loaded plug-in library and its eight entry points.
//
// A library is opened only by the absolute path of a file the user chose, with
// dlopen(RTLD_NOW | RTLD_LOCAL): no search of the current directory or of the library folders,
// every symbol bound at once, nothing the plug-in exports visible to other libraries. The eight
// exports are looked up into a table that is handed out only when all of them were found; a
// library that lacks one is closed again and never reaches the host.
#pragma once

#include "korvane/plugin.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace kv {

// The exports, in the order they are looked up (a missing one is reported by the first name
// missing in this order).
inline constexpr std::array<const char*, 8> kPluginExports{"CallRSIPsFunction",
                                                           "GetRSIPsMenuItemsNumber",
                                                           "GetRSIPsMenuItems",
                                                           "GetRSIPsMenuItemDescription",
                                                           "GetRSIPsDescription",
                                                           "GetResultDataFromRSIPsBuff",
                                                           "PutSourceImageDataToRSIPsBuff",
                                                           "SetRSIPsMenuItemSelection"};

struct PluginEntryPoints {
    KvCallRSIPsFunction call = nullptr;
    KvGetRSIPsMenuItemsNumber itemsNumber = nullptr;
    KvGetRSIPsMenuItems items = nullptr;
    KvGetRSIPsMenuItemDescription itemDescription = nullptr;
    KvGetRSIPsDescription description = nullptr;
    KvGetResultDataFromRSIPsBuff resultData = nullptr;
    KvPutSourceImageDataToRSIPsBuff putSample = nullptr;
    KvSetRSIPsMenuItemSelection setSelection = nullptr;

    bool complete() const {
        return call && itemsNumber && items && itemDescription && description && resultData &&
               putSample && setSelection;
    }
};

// Finds an export by name; nullptr when the library has none of that name.
using SymbolLookup = std::function<void*(const char* name)>;

// Looks up all eight exports, in kPluginExports order, into a table of its own; `out` is
// written only when every one was found. Returns the first missing name, or an empty text.
QString ResolveEntryPoints(const SymbolLookup& lookup, PluginEntryPoints& out);

// Why a library could not be opened: exactly one of the three is set.
struct PluginOpenError {
    bool notAbsolute = false; // the path was relative or empty: nothing was tried
    QString loader;           // the loader's own text (no such file, not a shared library, ...)
    QString missingExport;    // the library loaded but lacks this export (the first missing)
};

class PluginLibrary {
public:
    // Opens the library at `absolutePath` and resolves its exports; nullptr on failure, with
    // `error` saying why. A library that lacks an export has been closed again.
    static std::unique_ptr<PluginLibrary> open(const QString& absolutePath, PluginOpenError& error);

    ~PluginLibrary(); // closes the library
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const PluginEntryPoints& entry() const { return entry_; }
    const QString& path() const { return path_; }
    void* handle() const { return handle_; }

private:
    PluginLibrary(void* handle, const QString& path, const PluginEntryPoints& entry)
        : handle_(handle), path_(path), entry_(entry) {}

    void* handle_;
    QString path_;
    PluginEntryPoints entry_;
};

} // namespace kv
