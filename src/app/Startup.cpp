#include "app/Startup.h"

#include "app/Frame.h"

namespace kv {

void InstallStartupServices() {
    AccessG::LibraryHooks hooks;
    AccessG::setLibraryHooks(hooks);
}

} // namespace kv
