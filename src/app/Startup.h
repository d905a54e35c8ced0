#pragma once

#include <QRect>
#include <QString>

class QMdiSubWindow;

namespace kv {

class AccessG;
class DrawDiagram;
struct MapDefinition;
class AccessTables;
class AccessThreeDimensional;
struct StartOptions;

// Connects the frame to the services of the other modules: the library data sources (with the
// import of Access libraries), the connection tables. Called once before the frame is created.
void InstallStartupServices();

// Before the library data sources are registered: one message naming what is wrong with the
// library folder (missing system-name file or library files, empty or unusable fields), or a
// notice that the folder holds no library at all. Nothing when the folder looks sound.
void ReportLibraryProblems(const QString& folder);

// Gives the frame the commands whose windows live in other modules (Open map, ...).
void InstallFrameCommands(AccessG& frame);

// Open a map: table checks, the Open map dialog, then the map window. 0, or -1 on failure.
int OpenMapWindow(AccessG& frame);

// What the command line asks to open at start (app/StartOptions.h), as Open does: the map
// named by --map (its catalogue row and tables, no dialog), or the Open map dialog when only a
// note/track file is given; the window loads at once, then shows the layer, row and column or
// the latitude and longitude asked for, and the note file, read only. A map that is not in the
// catalogue, a position the map cannot show or a note file that cannot be read is reported
// (the window stays open on its first view). The new map window, or nullptr.
DrawDiagram* OpenStartMap(AccessG& frame, const StartOptions& options);

// Open a photograph window (frame command 1300): the object-diagram tables, the catalogue row
// of the item selected in the map window, then a map window in photograph mode. 0 or -1.
int OpenPhotographWindow(AccessG& frame);

// Creates the map window (or photograph window) `definition` names, placed in the frame's MDI
// client.
DrawDiagram* CreateMapWindow(AccessG& frame, const MapDefinition& definition);

// Places an MDI child at `place`, but never exactly over another window: while one stands at
// the same top-left corner the place moves a step (at most eight steps).
enum class CascadeStep { DownRight, DownRightShrinking, UpLeft };
void PlaceClearOfOthers(AccessG& frame, QMdiSubWindow* sub, QRect place, CascadeStep how);

// The table browser (frame command 40041): the SQL wizard on the data library, then the browser
// window on the finished statement, placed in the frame's MDI client. nullptr when cancelled.
AccessTables* OpenTableBrowserWindow(AccessG& frame);
// Command Open3D: the 3D study window for the map window waiting in the pending pair (nothing
// when none waits), as an MDI child at (10, 10); it places itself beside its map.
AccessThreeDimensional* OpenThreeDWindow(AccessG& frame);

} // namespace kv
