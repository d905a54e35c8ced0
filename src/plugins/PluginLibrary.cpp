/*
 * Opens a plug-in library with the system loader, resolves its eight exports and hands back an
 * owning object. open() rejects a relative path, loads the file, resolves every export through
 * ResolveEntryPoints with a dlsym-based lookup, and closes the handle again if one is missing;
 * otherwise the returned object's destructor closes it.
 */
#include "plugins/PluginLibrary.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>

namespace kv {
namespace {

template <class F> void take(void* symbol, F& slot) {
    slot = reinterpret_cast<F>(symbol);
}

} // namespace

QString ResolveEntryPoints(const SymbolLookup& lookup, PluginEntryPoints& out) {
    PluginEntryPoints t;
    std::array<void*, kPluginExports.size()> found{};
    for (size_t i = 0; i < kPluginExports.size(); ++i) {
        found[i] = lookup(kPluginExports[i]);
        if (!found[i]) return QString::fromLatin1(kPluginExports[i]);
    }
    // The indices follow kPluginExports, so found[0] is CallRSIPsFunction and found[7]
    // SetRSIPsMenuItemSelection; reordering either list breaks the pairing.
    take(found[0], t.call);
    take(found[1], t.itemsNumber);
    take(found[2], t.items);
    take(found[3], t.itemDescription);
    take(found[4], t.description);
    take(found[5], t.resultData);
    take(found[6], t.putSample);
    take(found[7], t.setSelection);
    out = t;
    return {};
}

std::unique_ptr<PluginLibrary> PluginLibrary::open(const QString& absolutePath,
                                                   PluginOpenError& error) {
    error = {};
    if (absolutePath.isEmpty() || !QDir::isAbsolutePath(absolutePath)) {
        error.notAbsolute = true;
        return nullptr;
    }
    const QByteArray native = QFile::encodeName(QDir::cleanPath(absolutePath));
    // Clearing any earlier loader error first makes the text read just below belong to this
    // dlopen.
    dlerror();
    void* handle = dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error.loader = why ? QString::fromLocal8Bit(why) : QStringLiteral("dlopen failed");
        return nullptr;
    }
    PluginEntryPoints entry;
    const QString missing = ResolveEntryPoints(
        [handle](const char* name) {
            dlerror();
            return dlsym(handle, name);
        },
        entry);
    if (!missing.isEmpty()) {
        // Without this the handle would stay open with no owner.
        dlclose(handle);
        error.missingExport = missing;
        return nullptr;
    }
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, absolutePath, entry));
}

PluginLibrary::~PluginLibrary() {
    if (handle_) dlclose(handle_);
}

} // namespace kv
