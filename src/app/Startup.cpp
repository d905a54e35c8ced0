#include "app/Startup.h"

#include "app/Frame.h"
#include "catalogue/Catalogue.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "db/Odbc.h"
#include "geo/Gps.h"
#include "geo/GpsDialog.h"
#include "import/AutoImport.h"
#include "mapview/MapWindow.h"
#include "mapview/Overlays.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace kv {

int OpenMapWindow(AccessG& frame) {
    // The diagram library's catalogue tables; a missing table stops silently (its message
    // has been shown).
    if (GetTablesName(2) < 0) return 0;
    if (GetTableStructure(2) < 0) return -1;
    if (RunOpenMapDialog(&frame) != 1) return 0;
    if (!CatalogueRowStored()) return -1; // "The target was not found" has been shown
    if (CheckOpenTables(0) < 0) return -1;
    WaitCursorScope wait;
    CreateMapWindow(frame);
    return 0;
}

int OpenPhotographWindow(AccessG& frame) {
    G().OpenMode = 1;
    // The object-diagram library holds the photograph catalogue; a failed check has already
    // said which table or connection failed, this says what it means for the user.
    const QString title = Tx("Error message", "错误");
    const QString text = Tx("The photograph catalogue cannot be read", "无法读取图片目录");
    if (GetTablesName(4) < 0) {
        ShowMessage(title, text);
        return 0;
    }
    if (GetTableStructure(4) < 0) {
        ShowMessage(title, text);
        return -1;
    }
    // The photograph record of the item last selected in a map window.
    SelectedMap().Loaded = 0;
    if (LoadCatalogueEntry(4, Selection().Name) < 0) return -1;
    if (!SelectedMap().Loaded) return -1; // "The target was not found" has been shown
    if (CheckOpenTables(1) < 0) return -1;
    WaitCursorScope wait;
    CreateMapWindow(frame);
    return 0;
}

DrawDiagram* CreateMapWindow(AccessG& frame) {
    auto* w = new DrawDiagram;
    QMdiSubWindow* sub = frame.addChild(w);
    const QSize client = frame.mdi()->viewport()->size();
    if (w->record().WindowKind == 1)
        sub->setGeometry(client.width() - 5 - 420, client.height() - 5 - 360, 420, 360);
    else
        sub->setGeometry(0, 43, client.width(), std::max(100, client.height() - 43));
    return w;
}

void InstallStartupServices() {
    // Access libraries without an imported copy are imported into the user's cache first.
    SetLibraryFileResolver(ResolveImportedLibraryFile);
    AccessG::LibraryHooks hooks;
    hooks.resetConnections = [] { ResetConnectionSlots(); };
    hooks.registerLibraries = [] { return RegisterLibraries(); };
    hooks.unregisterLibraries = [] { UnregisterLibraries(); };
    AccessG::setLibraryHooks(hooks);
}

void InstallFrameCommands(AccessG& frame) {
    frame.setOpenMapHandler(OpenMapWindow);
    AccessG* f = &frame;
    frame.setCommandHandler(cmd::OpenPhotograph, [f](long long) { OpenPhotographWindow(*f); });
    frame.setCommandHandler(cmd::ToolsGps, [f](long long) { RunGpsConnection(Gps(), f); });
}

} // namespace kv
