// The GPX commands of the Tools menu, beside the note-file commands: the notes or track of a
// map window written as GPX, and a GPX file's waypoints or track put on the window. The file
// work is fieldtools/Gpx.h, shared with korvane-notes; here are the window's part (which
// markers, which pixels) and the messages.
#pragma once

#include <QString>

namespace kv {

class DrawDiagram;
class FieldTool;

// "Export GPX ...": asks for a file name (".gpx" appended when missing) and writes the notes
// (note modes) or the track (track modes) shown, read-only ones included. 0, or -1 after a
// message (nothing to export, the file could not be written) or when cancelled.
int ExportGpx(FieldTool& tool);
int ExportGpxTo(FieldTool& tool, const QString& path);

// "Import GPX ...": unsaved changes are asked about first, as for opening a note file; then a
// file is chosen and read. Its track (or first route) becomes the window's track, or its
// waypoints its notes (in a note mode the waypoints, in a track mode the track are preferred
// when the file has both). Points outside the referenced area of the current layer, or all of
// them when the layer has no geo-reference, are left out; what is left is fitted to the store
// (FitToStore) and shown in an editing mode, not yet saved. One message says what was taken
// and what was not. A refused file shows its line and reason and leaves the window as it was;
// so does a file none of whose points can be placed. 0, or -1.
int ImportGpx(DrawDiagram& w, FieldTool& tool);
int ImportGpxFrom(DrawDiagram& w, FieldTool& tool, const QString& path);

} // namespace kv
