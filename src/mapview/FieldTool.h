// The field tools of a map window: measuring a distance, an area, a surface capacity and an area
// by radius, setting notes and tracks, and saving and opening them as note/track files. One
// marker store, one click state machine and one panel serve them all; the tool mode is the
// window record's ToolCode (330 none), so DrawDiagram::toolActive() follows it.
//
// Clicks: a button release starts a one-shot timer of the double-click time + 2 ms
// (TimerMarkerClick); when it expires the click is a single click. A double click stops it and
// is a terminal click; the release that follows it is ignored until a second timer
// (TimerMarkerDoubleClick) ends the pending double click.
#pragma once

#include "analysis/ProfileFeed.h"
#include "fieldtools/Measure.h"
#include "fieldtools/NoteFile.h"
#include "mapview/MapTool.h"
#include "mapview/PanelDodge.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QTimer;

namespace kv {

class DrawDiagram;

class FieldTool : public MapTool {
public:
    QString name() const override { return QStringLiteral("field tools"); }
    bool mouseMove(DrawDiagram& w, int x, int y, bool leftHeld, bool rightHeld) override;
    bool leftButtonUp(DrawDiagram& w, int x, int y) override;
    bool leftButtonDoubleClick(DrawDiagram& w, int x, int y) override;
    void mouseLeave(DrawDiagram& w) override;
    bool command(DrawDiagram& w, int id) override;
    bool timer(DrawDiagram& w, int id) override;
    void paint(DrawDiagram& w, Canvas& c) override;
    bool marksOnPicture(const DrawDiagram& w) const override;
    void viewChanged(DrawDiagram& w) override;

    // The Tools menu commands. SelectTool returns 0, or -1 when refused or cancelled (a Save
    // issued instead also returns -1: the tool stays).
    int selectTool(DrawDiagram& w, int mode);
    int saveNotes(DrawDiagram& w, bool saveAs);
    int openNotes(DrawDiagram& w);
    // Writes the markers to `path` through a temporary file in the same folder that replaces
    // the old file only when complete; the changed flag is cleared and the path kept only then.
    // 0, or -1 after a message (the old file intact, the flag kept).
    int writeNoteFile(DrawDiagram& w, const QString& path);
    // Loads a note/track file onto the window in open mode 'R' or 'U' (the dialogs already
    // answered). What is shown stays when the file is no note/track file.
    int loadNoteFile(DrawDiagram& w, const QString& path, QChar openMode);
    void clearNotes();
    // Shows markers put into the store from outside (an imported file) in editing mode `mode`:
    // they are not saved yet, so the changed flag is set and no note file is held.
    void showImported(DrawDiagram& w, int mode);
    // 1 when the changed flag is set and the user answers Yes to saving.
    int askSaveChanges();

    // Index of the marker whose 5 x 5 square contains window point (x, y), also selected; -1.
    int hitMarker(const DrawDiagram& w, int x, int y);

    // Find: the names of the notes shown (none empty or "NULL"), and moving the view to one.
    QStringList noteNames(const DrawDiagram& w) const;
    int locateNote(DrawDiagram& w, const QString& name);

    const MarkerStore& markers() const { return store_; }
    MarkerStore& markers() { return store_; }
    bool changed() const { return changed_; }
    int figureState() const { return figure_; }
    const QString& notePath() const { return notePath_; }
    int hoveredSegment() const { return hover_; }
    bool pendingDoubleClick() const { return pending_ > 0; }

    // What the window's map and layer information say for measuring.
    MeasureContext context(const DrawDiagram& w) const;
    // Window point of a marker on the current view.
    QPoint windowPoint(const DrawDiagram& w, const Marker& m) const;
    // Area, capacity and panel texts as shown now (the cursor at (x, y), live when the figure
    // follows it).
    std::array<QString, 4> panelLines(const DrawDiagram& w, int x, int y, bool live);
    int areaResult(const DrawDiagram& w, AreaResult& out) const;

private:
    void handleClick(DrawDiagram& w, bool terminal);
    void editMarker(DrawDiagram& w, int index);
    bool editNewMarker(DrawDiagram& w, int k, bool terminal);
    void fillScratch(DrawDiagram& w, int x, int y);
    void startTimer(DrawDiagram& w, QTimer*& t, int id);
    void drawFigure(DrawDiagram& w, Canvas& c);
    void drawNotes(DrawDiagram& w, Canvas& c);
    void drawPanel(DrawDiagram& w, Canvas& c, int x, int y, bool live);
    void drawHover(DrawDiagram& w, Canvas& c);
    void eraseBand(DrawDiagram& w);
    bool bandOpen(const DrawDiagram& w) const;
    int segmentAt(const DrawDiagram& w, int x, int y, bool closing) const;
    void feedProfile(DrawDiagram& w, int segment, int x, int y);

    MarkerStore store_;
    QTimer* clickTimer_ = nullptr;
    QTimer* doubleTimer_ = nullptr;
    int pending_ = 0;
    QPoint click_;        // window point of the click held in the scratch record
    QPoint last_{-1, -1}; // last pointer position over the window
    PanelDodge panelDodge_; // the panel keeps out of the pointer's way
    int figure_ = 0;      // 0, kFigureOpen or kFigureFinished
    int selected_ = -1;
    bool changed_ = false;
    QChar openMode_ = u'R';
    QString notePath_;
    // The rubber band drawn with XOR ink on the back buffer, to erase with the same XOR.
    bool bandShown_ = false;
    QPoint bandFrom_, bandTo_;
    // Hovered segment (its first marker) and where its label goes; -1 none.
    int hover_ = -1;
    // The profile feed of the hovered segment, kept while the pointer stays on it.
    int fedSegment_ = -1;
    ProfileFeed feed_;
};

} // namespace kv
