// Marker editing of the field tools: the marker store, the figure its markers make, and every
// edit a click, the Map Note dialog or an undo makes to them. Nothing here draws or touches a
// file: the field tool repaints after an edit that says so, and sets the note files' changed
// flag after one that changed a note or track.
//
// Placing: a click is first held (`hold`, the scratch record), then placed (`place`) once the
// field tool knows whether it was a single or a terminal (double) click. Questions asked on
// the way (clear a finished figure, clear a full store) go through AskYesNo; No leaves the
// store as it was.
#pragma once

#include "fieldtools/Markers.h"
#include "fieldtools/Measure.h"
#include "mapview/FieldToolView.h"

#include <QPoint>

class QWidget;

namespace kv {

// What an edit did.
struct MarkerEdit {
    bool repaint = false;      // the store or the figure changed
    bool notesChanged = false; // a note or track record was added, changed or removed
    bool segmentsGone = false; // markers went away or a figure ended: no segment is hovered
};

class FieldMarkers {
public:
    const MarkerStore& store() const { return store_; }
    MarkerStore& store() { return store_; }
    // 0 (nothing drawn yet), kFigureOpen or kFigureFinished.
    int figureState() const { return figure_; }

    // Empties the store and forgets the figure and the selected marker.
    void clear();
    // Forgets the figure and the selected marker; the store stays (markers put in from a file).
    void restart();

    // Index of the marker whose 5 x 5 square holds window point (x, y), or -1. `hit` also
    // makes it the selected marker (or none).
    int markerAt(const FieldView& v, int x, int y) const;
    int hit(const FieldView& v, int x, int y);

    // Holds window point (x, y) as the next click: its layer pixel, the layer and its position
    // texts go into the scratch record.
    void hold(const FieldView& v, int x, int y);

    // Places the held click in editing mode `mode` (`terminal`: a double click, which stores
    // the marker twice, or closes a polygon with a copy of its first marker). In the note and
    // track modes a click on a marker opens it in the Map Note dialog instead, and a new
    // marker is stored only when that dialog says OK. A click after a complete figure asks to
    // clear it first; a click beyond the store's 100 records asks to clear the store.
    MarkerEdit place(const FieldView& v, ToolMode mode, bool terminal, QWidget* parent);
    // Opens marker `index` in the Map Note dialog (read only in the read-only modes): OK
    // stores what was entered, Delete removes the marker.
    MarkerEdit editExisting(ToolMode mode, int index, QWidget* parent);

    // Undo: removes the last marker placed, with the copy a terminal click stored after it;
    // the figure is open again (or empty). Nothing in the read-only modes or without markers.
    MarkerEdit removeLast(ToolMode mode);
    // Escape: removes the markers of a measuring figure (distance, area, surface capacity,
    // area by radius) that is still being drawn: neither complete nor ended by a double click. A complete figure, and
    // notes and tracks (records the user named, to be saved), are left as they are.
    MarkerEdit cancelFigure(ToolMode mode);

    // A measuring figure is being drawn: a measuring mode, the figure neither complete nor
    // ended by a double click (also before its first marker).
    bool drawing(ToolMode mode) const;
    // The figure complete by the rule a click follows: area by radius with two markers,
    // polygons with more than two markers and the last within 3 pixels of the first, others
    // with more than two markers and the last two within 3 pixels.
    bool complete(ToolMode mode) const;

private:
    bool placeNote(int k, bool terminal, QWidget* parent, MarkerEdit& e);
    void clearKeepingHeld();

    MarkerStore store_;
    int figure_ = 0;
    int selected_ = -1;
};

} // namespace kv
