#include "app/Startup.h"

#include "app/Frame.h"
#include "app/LibraryCheck.h"
#include "app/StudyOpen.h"
#include "catalogue/Catalogue.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "db/Odbc.h"
#include "fieldtools/NoteDialogs.h"
#include "geo/FileLinks.h"
#include "geo/Gps.h"
#include "geo/GpsDialog.h"
#include "import/AutoImport.h"
#include "mapview/MapWindow.h"
#include "mapview/Overlays.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"
#include "plugins/PluginHost.h"
#include "tables/TableBrowser.h"

#include <QDir>
#include <QFile>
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
    // The same photograph is shown once: its window comes to the front.
    for (QMdiSubWindow* sub : frame.mdi()->subWindowList()) {
        auto* w = qobject_cast<DrawDiagram*>(sub->widget());
        if (w && w->record().WindowKind == MapWindowKind::Photograph && w->data().KeyText[2] == SelectedMap().Fields[0] &&
            w->data().KeyText[1] == SelectedMap().Fields[1]) {
            if (sub->isMinimized()) sub->showNormal();
            frame.mdi()->setActiveSubWindow(sub);
            return 0;
        }
    }
    WaitCursorScope wait;
    CreateMapWindow(frame);
    return 0;
}

DrawDiagram* CreateMapWindow(AccessG& frame) {
    auto* w = new DrawDiagram;
    QMdiSubWindow* sub = frame.addChild(w);
    const QSize client = frame.mdi()->viewport()->size();
    const bool photograph = w->record().WindowKind == MapWindowKind::Photograph;
    QRect place = photograph ? QRect(client.width() - 5 - 420, client.height() - 5 - 360, 420, 360)
                             : QRect(0, 43, client.width(), std::max(100, client.height() - 43));
    // A window never opens exactly over another: each one found there moves the new one a
    // step along (maps right and down, shrinking to stay in the client; photographs up and left).
    constexpr int kCascadeStep = 24, kMostSteps = 8;
    const auto occupied = [&](const QRect& r) {
        for (QMdiSubWindow* other : frame.mdi()->subWindowList())
            if (other != sub && !other->isHidden() && other->pos() == r.topLeft()) return true;
        return false;
    };
    for (int step = 0; step < kMostSteps && occupied(place); ++step) {
        if (photograph)
            place.translate(-kCascadeStep, -kCascadeStep);
        else
            place.adjust(kCascadeStep, kCascadeStep, 0, 0);
    }
    sub->setGeometry(place);
    return w;
}

void ReportLibraryProblems(const QString& folder) {
    QFile sysName(KvLibPath(folder, QStringLiteral("SysName.TXT")));
    const bool read = sysName.open(QIODevice::ReadOnly);
    const QStringList problems = CheckLibraryFolder(folder, G().SysName, read);
    if (problems.isEmpty()) return;
    if (NoLibraryAtAll(G().SysName, read))
        ShowMessage(Tx("Message", "消息"), problems.join(u'\n'));
    else
        ShowMessage(Tx("Error message", "错误"),
                    Tx("This library cannot be used as it is:\n", "此资料库有以下问题:\n") +
                        problems.join(u'\n'));
}

void InstallStartupServices() {
    // Access libraries without an imported copy are imported into the user's cache first.
    SetLibraryFileResolver(ResolveImportedLibraryFile);
    AccessG::LibraryHooks hooks;
    hooks.resetConnections = [] { ResetConnectionSlots(); };
    hooks.registerLibraries = [] {
        ReportLibraryProblems(QDir::currentPath());
        return RegisterLibraries();
    };
    hooks.unregisterLibraries = [] { UnregisterLibraries(); };
    AccessG::setLibraryHooks(hooks);

    // The Map Note dialog's "Set" and "Open" reach file links through the item-information
    // module's chooser and opener.
    NoteLinks().choose = [](QWidget* parent, const QString& current) {
        QString path = current;
        return ChooseLinkFile(parent, u'B', path) == 0 ? path : QString();
    };
    NoteLinks().open = [](QWidget*, const QString& link) { OpenFileLink(link); };
}

void InstallFrameCommands(AccessG& frame) {
    frame.setOpenMapHandler(OpenMapWindow);
    AccessG* f = &frame;
    frame.setCommandHandler(cmd::OpenPhotograph, [f](long long) { OpenPhotographWindow(*f); });
    frame.setCommandHandler(cmd::TableBrowser, [f](long long) { OpenTableBrowserWindow(*f); });
    frame.setCommandHandler(cmd::ToolsGps, [f](long long) { RunGpsConnection(Gps(), f); });
    // Study windows a map window asked for; the command carries the request's ticket.
    for (int open : {cmd::OpenProfile, cmd::Open3D})
        frame.setCommandHandler(open, [f](long long ticket) { OpenStudyWindow(*f, ticket); });
    // The plug-in commands change what the active map window's menus and toolbar offer.
    const auto refreshMap = [f] {
        if (auto* w = qobject_cast<DrawDiagram*>(f->activeChild())) w->refreshMenus();
    };
    frame.setCommandHandler(cmd::ToolsOpenPlugin, [refreshMap](long long) {
        PluginHost::current().choose();
        refreshMap();
    });
    frame.setCommandHandler(cmd::ToolsCallPlugin, [f, refreshMap](long long) {
        PluginHost::current().runDialog(f);
        refreshMap();
    });
}

AccessTables* OpenTableBrowserWindow(AccessG& frame) {
    G().OpenMode = 2;
    SqlWizard wizard;
    wizard.Source = DataLibrarySource();
    // The value of a new condition starts as the item last selected on a map.
    if (Selection().Found) wizard.CurrentItemName = Selection().Name;
    AccessTables* w = OpenTableBrowser(wizard, &frame);
    if (!w) return nullptr;
    QMdiSubWindow* sub = frame.addChild(w);
    sub->move(50, 120);
    sub->resize(640, 400);
    w->setFocus();
    return w;
}

} // namespace kv
