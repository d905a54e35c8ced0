// The field tools of a map window: measuring a distance, an area, a surface capacity and an area
// by radius, setting notes and tracks, and saving and opening them as note/track files. The
// tool is made of four parts, each changed for its own reasons:
//   FieldMarkers     (FieldToolMarkers.h) the marker store and its edits: clicks, the Map Note
//                    dialog, undo and cancel;
//   FieldMeasure     (FieldToolMeasure.h) results, the panel and every mark on the map;
//   FieldNoteFiles   (FieldToolNotes.h)   note/track files and the changed flag;
//   FieldProfileFeed (FieldToolProfile.h) the samples a paired line profile is given.
// The tool itself holds the tool mode (one for measurement, notes and tracks), turns the window's mouse, keys, commands and timers into
// calls on its parts, and reads the window into a FieldView for them.
//
// Clicks: a button release starts a one-shot timer of the double-click time + 2 ms
// (TimerMarkerClick); when it expires the click is a single click. A double click stops it and
// is a terminal click; the release that follows it is ignored until a second timer
// (TimerMarkerDoubleClick) ends the pending double click.
//
// Keys, while a mode that places markers is active on the geo-referenced layer: Escape cancels
// the measuring figure being drawn, with a click not yet placed; Backspace and Ctrl+Z remove
// the last marker placed (FieldMarkers::removeLast). Both answer false when they change
// nothing, so the key goes on to the window.
#pragma once

#include "fieldtools/Measure.h"
#include "mapview/FieldToolMarkers.h"
#include "mapview/FieldToolMeasure.h"
#include "mapview/FieldToolNotes.h"
#include "mapview/FieldToolProfile.h"
#include "mapview/FieldToolView.h"
#include "mapview/MapTool.h"
#include "mapview/NoteIndex.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QTimer;

namespace kv {

class DrawDiagram;

class FieldTool : public MapTool, public NoteIndex {
public:
    FieldTool();

    QString name() const override { return QStringLiteral("field tools"); }
    bool mouseMove(DrawDiagram& w, int x, int y, bool leftHeld, bool rightHeld) override;
    bool leftButtonUp(DrawDiagram& w, int x, int y) override;
    bool leftButtonDoubleClick(DrawDiagram& w, int x, int y) override;
    void mouseLeave(DrawDiagram& w) override;
    bool key(DrawDiagram& w, int key, Qt::KeyboardModifiers modifiers) override;
    bool command(DrawDiagram& w, int id) override;
    // The Tools menu's measuring, note and GPX entries: measuring on the geo-referenced layer
    // of a map with a ground scale, notes and GPX export on the geo-referenced layer, GPX
    // import always.
    void refreshMenus(DrawDiagram& w, FrameLink& frame) override;
    bool timer(DrawDiagram& w, int id) override;
    void paint(DrawDiagram& w, Canvas& c) override;
    bool marksOnPicture(const DrawDiagram& w) const override;
    void viewChanged(DrawDiagram& w) override;
    // A mode that places markers, on the geo-referenced layer.
    bool takesClicks(const DrawDiagram& w) const override;

    // NoteIndex: the notes shown, for Find.
    bool notesShown() const override;
    QStringList noteNames() const override;
    int locateNote(DrawDiagram& w, const QString& name) override;

    // The tool mode (ModeNone: no tool).
    ToolMode mode() const { return mode_; }

    // The Tools menu commands. SelectTool returns 0, or -1 when refused or cancelled. Leaving
    // notes or a track with unsaved changes asks to save them first: Yes saves them, and the
    // tool changes only when they were saved (a cancelled or failed save keeps it).
    int selectTool(DrawDiagram& w, ToolMode mode);
    int saveNotes(bool saveAs);
    int openNotes(DrawDiagram& w);
    // Writes the markers to `path` (see FieldNoteFiles::write).
    int writeNoteFile(const QString& path);
    // Loads a note/track file onto the window in open mode 'R' or 'U' (the dialogs already
    // answered). What is shown stays when the file is no note/track file.
    int loadNoteFile(DrawDiagram& w, const QString& path, QChar openMode);
    // Empties the store and clears the changed flag.
    void clearNotes();
    // Shows markers put into the store from outside (an imported file) in editing mode `mode`:
    // they are not saved yet, so the changed flag is set and no note file is held.
    void showImported(DrawDiagram& w, ToolMode mode);
    // 1 when the changed flag is set and the user answers Yes to saving.
    int askSaveChanges() { return files_.askSaveChanges(); }

    // Index of the marker whose 5 x 5 square contains window point (x, y), also selected; -1.
    int hitMarker(const DrawDiagram& w, int x, int y);

    const MarkerStore& markers() const { return markers_.store(); }
    MarkerStore& markers() { return markers_.store(); }
    bool changed() const { return files_.changed(); }
    int figureState() const { return markers_.figureState(); }
    const QString& notePath() const { return files_.path(); }
    int hoveredSegment() const { return measure_.hovered(); }
    bool pendingDoubleClick() const { return pending_ > 0; }

    // What the field tools read of the window now.
    FieldView view(const DrawDiagram& w) const;
    // What the window's map and layer information say for measuring.
    MeasureContext context(const DrawDiagram& w) const { return view(w).measure; }
    // Window point of a marker on the current view.
    QPoint windowPoint(const DrawDiagram& w, const Marker& m) const;
    // Area, capacity and panel texts as shown now (the cursor at (x, y), live when the figure
    // follows it).
    std::array<QString, 4> panelLines(const DrawDiagram& w, int x, int y, bool live);
    int areaResult(const DrawDiagram& w, AreaResult& out) const;

private:
    bool active(const DrawDiagram& w) const;
    void placeHeld(DrawDiagram& w, bool terminal);
    void afterEdit(DrawDiagram& w, const MarkerEdit& e);
    void startTimer(DrawDiagram& w, QTimer*& t, int id);
    void eraseBand(DrawDiagram& w);
    void feedProfile(DrawDiagram& w, const FieldView& v, int segment, int x, int y);

    ToolMode mode_ = ModeNone;
    FieldMarkers markers_;
    FieldMeasure measure_;
    FieldNoteFiles files_;
    FieldProfileFeed profile_;
    QTimer* clickTimer_ = nullptr;
    QTimer* doubleTimer_ = nullptr;
    int pending_ = 0;
    bool held_ = false;   // a release waits for its click timer
    QPoint last_{-1, -1}; // last pointer position over the window
};

} // namespace kv
