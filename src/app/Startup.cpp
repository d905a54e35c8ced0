#include "app/Startup.h"

#include "app/Frame.h"
#include "app/LibraryCheck.h"
#include "app/StartOptions.h"
#include "app/StudyOpen.h"
#include "catalogue/Catalogue.h"
#include "catalogue/MapDefinition.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "db/Odbc.h"
#include "fieldtools/NoteDialogs.h"
#include "geo/FileLinks.h"
#include "geo/Gps.h"
#include "geo/GpsDialog.h"
#include "geo/LatLong.h"
#include "import/AutoImport.h"
#include "mapview/FieldTool.h"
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

namespace {

// The map window of the catalogue row just stored: the map's tables, then the window.
DrawDiagram* CreateStoredMapWindow(AccessG& frame) {
    if (CheckOpenTables(0) < 0) return nullptr;
    WaitCursorScope wait;
    return CreateMapWindow(frame, StoredMapDefinition());
}

// The catalogue entry `map` of the diagram library as the selected map, then its window.
DrawDiagram* CreateNamedMapWindow(AccessG& frame, const QString& map) {
    if (GetTablesName(2) < 0 || GetTableStructure(2) < 0) return nullptr;
    SelectedMapEntry& entry = SelectedMap();
    entry = SelectedMapEntry{};
    if (LoadCatalogueEntry(kDiagramLibraryEntry, map) < 0) return nullptr;
    if (entry.Loaded != 1) return nullptr; // "The target was not found" has been shown
    return CreateStoredMapWindow(frame);
}

DrawDiagram* NewestMapWindow(AccessG& frame) {
    const auto subs = frame.mdi()->subWindowList(QMdiArea::CreationOrder);
    return subs.isEmpty() ? nullptr : qobject_cast<DrawDiagram*>(subs.last()->widget());
}

// The view the command line asks for, on a loaded window. 0, or -1 after a message.
int ShowStartView(DrawDiagram& w, const StartOptions& o) {
    MapRecord& r = w.record();
    ViewStep step;
    if (o.centred) {
        const GeoReference& ref = w.data().Geo;
        long long X = -1, Y = -1;
        if (!ref.kind || !ref.hasLayer || PositionToLayerPixel(ref, o.lat, o.lon, X, Y) < 0) {
            ShowMessage(Tx("Message", "消息"),
                        Tx("Map \"%1\" has no latitude/longitude", "地图 \"%1\" 没有经纬度")
                            .arg(w.data().MapName));
            return -1;
        }
        if (X < 0 || Y < 0) {
            ShowMessage(Tx("Message", "消息"),
                        Tx("%1, %2 lies outside the map's reference",
                           "%1, %2 在地图的经纬度参照范围之外")
                            .arg(o.lat)
                            .arg(o.lon));
            return -1;
        }
        const GoToTarget tile{int(ref.v(1, 0)), int(Y / kTileSide) + 1, int(X / kTileSide) + 1};
        step = Centre(r, tile);
    } else if (o.layer >= 0) {
        step = GoTo(r, GoToTarget{o.layer, o.row, o.column});
    } else {
        return 0;
    }
    w.apply(step);
    w.refreshMenus();
    return 0;
}

// The note/track file on the map's geo-referenced layer, read only. Without a view asked for,
// the window moves to that layer and centres on the first marker.
void ShowStartNotes(DrawDiagram& w, const StartOptions& o) {
    FieldTool* field = w.tool<FieldTool>();
    if (!field) return;
    const GeoReference& ref = w.data().Geo;
    const bool viewAsked = o.centred || o.layer >= 0;
    if (!w.geoLayer()) {
        if (!ref.kind || !ref.hasLayer) {
            ShowMessage(Tx("Message", "消息"),
                        Tx("Current Map does not have Latitude//Longitude data, Note/Track can "
                           "not be set.",
                           "当前地图没有经纬度数据, 不支持设置 笔记//轨迹 功能."));
            return;
        }
        w.apply(GoTo(w.record(), GoToTarget{int(ref.v(1, 0)), 1, 1}));
    }
    if (field->loadNoteFile(w, o.notes, u'R') < 0) return;
    const MarkerStore& markers = field->markers();
    if (!viewAsked && markers.count() > 0) {
        const Marker& first = markers[0];
        w.apply(Centre(w.record(), GoToTarget{w.record().Layer, int(first.Y / kTileSide) + 1,
                                              int(first.X / kTileSide) + 1}));
    }
    w.refreshMenus();
}

} // namespace

int OpenMapWindow(AccessG& frame) {
    // The diagram library's catalogue tables; a missing table stops silently (its message
    // has been shown).
    if (GetTablesName(2) < 0) return 0;
    if (GetTableStructure(2) < 0) return -1;
    if (RunOpenMapDialog(&frame) != 1) return 0;
    if (!CatalogueRowStored()) return -1; // "The target was not found" has been shown
    return CreateStoredMapWindow(frame) ? 0 : -1;
}

DrawDiagram* OpenStartMap(AccessG& frame, const StartOptions& o) {
    if (!o.opensMap()) return nullptr;
    DrawDiagram* w = nullptr;
    frame.openMapWith([&](AccessG& f) {
        if (!o.map.isEmpty()) {
            w = CreateNamedMapWindow(f, o.map);
        } else {
            DrawDiagram* before = NewestMapWindow(f);
            OpenMapWindow(f);
            w = NewestMapWindow(f) != before ? NewestMapWindow(f) : nullptr;
        }
        return w ? 0 : -1;
    });
    if (!w) return nullptr;
    // The first load now rather than on the window's timer: the view moves from it and the
    // notes are placed on its geo-reference.
    w->onTimer(cmd::TimerMapLoad);
    ShowStartView(*w, o);
    if (!o.notes.isEmpty()) ShowStartNotes(*w, o);
    return w;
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
    const MapDefinition definition = StoredMapDefinition();
    // The same photograph is shown once: its window comes to the front.
    for (QMdiSubWindow* sub : frame.mdi()->subWindowList()) {
        auto* w = qobject_cast<DrawDiagram*>(sub->widget());
        if (w && w->record().WindowKind == MapWindowKind::Photograph &&
            w->data().MapName == definition.name && w->data().KeyPrefix == definition.keyPrefix) {
            if (sub->isMinimized()) sub->showNormal();
            frame.mdi()->setActiveSubWindow(sub);
            return 0;
        }
    }
    WaitCursorScope wait;
    CreateMapWindow(frame, definition);
    return 0;
}

DrawDiagram* CreateMapWindow(AccessG& frame, const MapDefinition& definition) {
    auto* w = new DrawDiagram(definition);
    QMdiSubWindow* sub = frame.addChild(w);
    const QSize client = frame.mdi()->viewport()->size();
    const bool photograph = w->record().WindowKind == MapWindowKind::Photograph;
    QRect place = photograph ? QRect(client.width() - 5 - 420, client.height() - 5 - 360, 420, 360)
                             : QRect(0, 0, client.width(), std::max(100, client.height()));
    // Maps step right and down, shrinking to stay in the client; photographs up and left.
    PlaceClearOfOthers(frame, sub, place,
                       photograph ? CascadeStep::UpLeft : CascadeStep::DownRightShrinking);
    return w;
}

void PlaceClearOfOthers(AccessG& frame, QMdiSubWindow* sub, QRect place, CascadeStep how) {
    // A window never opens exactly over another: each one found there moves the new one a
    // step along.
    constexpr int kCascadeStep = 24, kMostSteps = 8;
    const auto occupied = [&](const QRect& r) {
        for (QMdiSubWindow* other : frame.mdi()->subWindowList())
            if (other != sub && !other->isHidden() && other->pos() == r.topLeft()) return true;
        return false;
    };
    for (int step = 0; step < kMostSteps && occupied(place); ++step) {
        switch (how) {
        case CascadeStep::UpLeft:
            place.translate(-kCascadeStep, -kCascadeStep);
            break;
        case CascadeStep::DownRight:
            place.translate(kCascadeStep, kCascadeStep);
            break;
        case CascadeStep::DownRightShrinking:
            place.adjust(kCascadeStep, kCascadeStep, 0, 0);
            break;
        }
    }
    sub->setGeometry(place);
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
    PlaceClearOfOthers(frame, sub, QRect(50, 120, 640, 400), CascadeStep::DownRight);
    w->setFocus();
    return w;
}

} // namespace kv
