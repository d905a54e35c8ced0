/*
 * Implements the field tool by turning a map window's mouse, key, timer and command events into
 * calls on its four parts. Each handler first reads the window into a FieldView through view().
 * FieldMarkers edits the store and returns a MarkerEdit, and afterEdit turns that into the changed
 * flag, a cleared hover and a repaint. FieldMeasure draws the figures, the panel and the rubber
 * band, FieldNoteFiles owns the files and the changed flag, and FieldProfileFeed feeds a paired
 * line profile. Clicks are placed late, from timer(); the flags held_ and pending_ carry the click
 * and double-click state between the handlers.
 */
#include "mapview/FieldTool.h"

#include "fieldtools/NoteDialogs.h"
#include "mapview/GpxDoor.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/DialogRunner.h"
#include "platform/FrameLink.h"
#include "platform/Settings.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QTimer>
#include <utility>

namespace kv {

namespace {

QString MessageTitle() {
    return Tx("Message", "消息");
}

// What a line profile shows beside the samples of this map.
ProfileLabels LabelsOf(const DrawDiagram& w) {
    // The y title joins two fields of the colour coding, e.g. a name field "Depth" and a unit
    // field "m" give "Depth (m)".
    const ColorCodingSet& coding = w.data().Coding;
    ProfileLabels l;
    l.yTitle = coding.field(DataName) + QLatin1String(" (") + coding.field(DataUnit) +
               QLatin1Char(')');
    l.xSource = w.data().MapName;
    l.verticalFactor = w.data().Layers.capacityFactor.toDouble();
    return l;
}

} // namespace

// The three parts take markers_.store(), which is valid only because markers_ is declared before
// them in the class; members are built in declaration order, so moving markers_ below them would
// hand them an unconstructed store.
FieldTool::FieldTool()
    : measure_(markers_.store()), files_(markers_.store()), profile_(markers_.store()) {}

// ---- the window, read --------------------------------------------------------------------------

FieldView FieldTool::view(const DrawDiagram& w) const {
    // Built anew on each call, so every handler reads the window as it is at that moment;
    // mouseMove keeps one copy so a single move does not rebuild it several times.
    FieldView v;
    v.geo = w.geoView();
    v.values = w.valueView();
    v.measure = MeasureContextOf(w.data().Layers, w.data().Geo, w.record().Layer,
                                 G().LanguageFlag == 1);
    return v;
}

bool FieldTool::active(const DrawDiagram& w) const {
    // Both the mode and the geo-referenced layer are needed, so switching the window to another
    // layer turns the tool off without changing mode_.
    return PlacesMarkers(mode_) && w.geoLayer();
}

bool FieldTool::takesClicks(const DrawDiagram& w) const {
    return active(w);
}

QPoint FieldTool::windowPoint(const DrawDiagram& w, const Marker& m) const {
    return view(w).windowPoint(m);
}

int FieldTool::hitMarker(const DrawDiagram& w, int x, int y) {
    return markers_.hit(view(w), x, y);
}

std::array<QString, 4> FieldTool::panelLines(const DrawDiagram& w, int x, int y, bool live) {
    return measure_.panelLines(view(w), mode_, x, y, live);
}

int FieldTool::areaResult(const DrawDiagram& w, AreaResult& out) const {
    return measure_.areaResult(view(w), mode_, out);
}

// ---- drawing --------------------------------------------------------------------------------

void FieldTool::paint(DrawDiagram& w, Canvas& c) {
    // A new back buffer has no rubber band; a picture drawn for the printer leaves the screen's.
    if (&c.image() == &std::as_const(w).backBuffer()) measure_.bandGone();
    // The band is forgotten before this check, so a back buffer replaced on a non-geo layer still
    // leaves no stale band.
    if (!w.geoLayer()) return;
    const ToolMode m = mode_;
    measure_.paint(view(w), m, c, PlacesMarkers(m), last_);
}

bool FieldTool::marksOnPicture(const DrawDiagram& w) const {
    // Figures, notes, hover labels and the panel are drawn on the geo layer only.
    return w.geoLayer() && (mode_ != ModeNone || markers_.store().count() > 0);
}

void FieldTool::eraseBand(DrawDiagram& w) {
    if (measure_.bandShown()) measure_.eraseBand(w.backBuffer());
}

// ---- mouse ----------------------------------------------------------------------------------

bool FieldTool::mouseMove(DrawDiagram& w, int x, int y, bool, bool) {
    // Stored before any early return, so paint draws hover labels and the panel at the latest
    // pointer position even when this move changed nothing else.
    last_ = QPoint(x, y);
    const ToolMode m = mode_;
    const MarkerStore& store = markers_.store();
    const int n = store.count();
    // Read-only modes only hover: nothing follows the cursor, and a pointing-hand cursor marks a
    // marker under it.
    if (IsReadOnlyMode(m) && w.geoLayer()) {
        const FieldView v = view(w);
        const bool onMarker = markers_.markerAt(v, x, y) >= 0;
        // A track segment needs two markers, so hovering starts only at n >= 2; other read-only
        // modes never hover a segment.
        const int seg = m == ModeTrackReadOnly && n >= 2 ? measure_.segmentAt(v, x, y, false) : -1;
        // Repaints only when setHovered reports that the hovered segment changed, so moving along
        // one segment costs no repaint.
        if (measure_.setHovered(seg)) w.repaintNow();
        if (seg >= 0) feedProfile(w, v, seg, x, y);
        if (onMarker) {
            w.setCursor(Qt::PointingHandCursor);
            return true;
        }
        return false;
    }
    if (!active(w)) return false;
    if (w.geoLayer() && measure_.panelFollows(w.backBuffer().size(), QPoint(x, y)))
        w.repaintNow(); // the panel is drawn anew at its other place
    const FieldView v = view(w);
    // The band is drawn while a figure is open; area by radius with one marker gets only the live
    // panel, as no band is drawn in that mode.
    if (measure_.bandOpen(m, markers_.figureState()) || (m == ModeRadius && n == 1)) {
        eraseBand(w);
        // The band is drawn straight onto the back buffer, which may not exist yet.
        if (!w.backBuffer().isNull()) {
            Canvas c(w.backBuffer());
            measure_.drawPanel(v, m, c, x, y, true);
            if (m != ModeRadius) measure_.drawBand(c, v.windowPoint(store[n - 1]), QPoint(x, y));
        }
        w.update();
    }
    // Segments of a finished figure can be hovered only in the distance, area and track modes, and
    // only once at least two markers exist.
    const bool figureDone = IsFinished(m, store) && n >= 2 &&
                            (m == ModeDistance || IsAreaMode(m) || m == ModeTrack);
    const int seg = figureDone ? measure_.segmentAt(v, x, y, IsAreaMode(m)) : -1;
    if (measure_.setHovered(seg)) w.repaintNow();
    if (seg >= 0) feedProfile(w, v, seg, x, y);
    return false;
}

void FieldTool::mouseLeave(DrawDiagram& w) {
    // Without a shown band nothing needs redrawing when the pointer leaves.
    if (!measure_.bandShown()) return;
    eraseBand(w);
    w.update();
}

void FieldTool::feedProfile(DrawDiagram& w, const FieldView& v, int segment, int x, int y) {
    ProfileSink* sink = w.profileSink();
    if (!sink || !sink->acceptsSamples()) return;
    // Samples are taken once per segment: moving along segment 3 samples it on entering and
    // afterwards only delivers the cursor position.
    if (profile_.fedSegment() != segment) profile_.sample(v, mode_, segment, LabelsOf(w));
    profile_.deliver(v, *sink, QPoint(x, y));
}

bool FieldTool::leftButtonUp(DrawDiagram& w, int x, int y) {
    const ToolMode m = mode_;
    // In the read-only modes a release on a marker opens it in the Map Note dialog at once,
    // without the click timer.
    if (IsReadOnlyMode(m) && w.geoLayer()) {
        const int hit = hitMarker(w, x, y);
        if (hit < 0) return false;
        afterEdit(w, markers_.editExisting(m, hit, &w));
        return true;
    }
    if (!active(w)) return false;
    // A click on the rulers is taken but places nothing.
    if (x <= kRuler || y <= kRuler) return true;
    if (pending_ > 0) return true; // the release that follows a double click
    // The click is only held here; timer() places it when TimerMarkerClick expires, unless a
    // double click came first.
    markers_.hold(view(w), x, y);
    held_ = true;
    startTimer(w, clickTimer_, cmd::TimerMarkerClick);
    return true;
}

bool FieldTool::leftButtonDoubleClick(DrawDiagram& w, int x, int y) {
    if (!active(w)) return false;
    if (x <= kRuler || y <= kRuler) return true;
    // A double click arrives as press, release, double-click, release. The first release held a
    // click and started the click timer; stopping it and clearing held_ keeps that single click
    // from being placed as well.
    if (clickTimer_) clickTimer_->stop();
    held_ = false;
    // Counting the double click makes the release that follows it return early;
    // TimerMarkerDoubleClick sets the count back to 0.
    ++pending_;
    markers_.hold(view(w), x, y);
    placeHeld(w, true);
    startTimer(w, doubleTimer_, cmd::TimerMarkerDoubleClick);
    return true;
}

bool FieldTool::timer(DrawDiagram& w, int id) {
    if (id == cmd::TimerMarkerClick) {
        if (clickTimer_) clickTimer_->stop();
        // Clearing held_ here means a held click is placed at most once.
        const bool held = std::exchange(held_, false);
        // A held click is dropped if a double click is pending or the mode or layer changed so the
        // tool is no longer active.
        if (held && pending_ == 0 && active(w)) placeHeld(w, false);
        return true;
    }
    if (id == cmd::TimerMarkerDoubleClick) {
        if (doubleTimer_) doubleTimer_->stop();
        pending_ = 0;
        return true;
    }
    return false;
}

void FieldTool::startTimer(DrawDiagram& w, QTimer*& t, int id) {
    // Each timer is made on first use and parented to the window, so Qt deletes it with the
    // window; timeouts go back through the window's onTimer with the id.
    if (!t) {
        t = new QTimer(&w);
        t->setSingleShot(true);
        DrawDiagram* window = &w;
        QObject::connect(t, &QTimer::timeout, &w, [window, id] { window->onTimer(id); });
    }
    // Two ms past the system double-click time, so a second click comes before the click timer
    // expires; starting a running QTimer restarts its interval.
    t->start(QApplication::doubleClickInterval() + 2);
}

void FieldTool::placeHeld(DrawDiagram& w, bool terminal) {
    afterEdit(w, markers_.place(view(w), mode_, terminal, &w));
}

void FieldTool::afterEdit(DrawDiagram& w, const MarkerEdit& e) {
    // Flag and hover are handled even when the edit asks for no repaint; old profile samples are
    // dropped only when something is redrawn.
    if (e.notesChanged) files_.setChanged(true);
    if (e.segmentsGone) measure_.setHovered(-1);
    if (!e.repaint) return;
    profile_.forget();
    w.repaintNow();
}

// ---- keys -----------------------------------------------------------------------------------

bool FieldTool::key(DrawDiagram& w, int key, Qt::KeyboardModifiers modifiers) {
    if (!active(w)) return false;
    if (key == Qt::Key_Escape) {
        // Escape is left to the window unless a measuring figure is being drawn.
        if (!markers_.drawing(mode_)) return false;
        // A held click not yet placed is dropped with the figure, and its timer stopped, so it
        // cannot land after the cancel.
        const bool dropped = std::exchange(held_, false);
        if (dropped && clickTimer_) clickTimer_->stop();
        const MarkerEdit e = markers_.cancelFigure(mode_);
        afterEdit(w, e);
        return dropped || e.repaint;
    }
    // Only Ctrl counts as a modifier, with the keypad flag ignored: Ctrl+Z undoes, Ctrl+Shift+Z
    // does not.
    const bool undo = key == Qt::Key_Backspace ||
                      (key == Qt::Key_Z && (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier);
    if (!undo) return false;
    const MarkerEdit e = markers_.removeLast(mode_);
    afterEdit(w, e);
    return e.repaint;
}

// ---- commands -------------------------------------------------------------------------------

void FieldTool::refreshMenus(DrawDiagram& w, FrameLink& frame) {
    const bool geo = w.geoLayer();
    const bool measure = geo && w.data().Layers.hasGroundScale();
    for (int id : {cmd::ToolsDistance, cmd::ToolsArea, cmd::ToolsSurface, cmd::ToolsRadius,
                   cmd::ToolsExitMeasure})
        frame.setMenuEnabled(id, measure);
    for (int id : {cmd::ToolsSetNote, cmd::ToolsSetTrack, cmd::ToolsSaveNote, cmd::ToolsSaveAs,
                   cmd::ToolsOpenNote, cmd::ToolsExitNote, cmd::ToolsExportGpx})
        frame.setMenuEnabled(id, geo);
    // Without a geo-reference an import says how many points it could not place.
    frame.setMenuEnabled(cmd::ToolsImportGpx, true);
}

bool FieldTool::command(DrawDiagram& w, int id) {
    const bool measure = w.geoLayer() && w.data().Layers.hasGroundScale();
    switch (id) {
    // Measuring commands are consumed even when refused, so a map without a geo layer or ground
    // scale ignores them quietly.
    case cmd::ToolsDistance:
        if (measure) selectTool(w, ModeDistance);
        return true;
    case cmd::ToolsArea:
        if (measure) selectTool(w, ModeArea);
        return true;
    case cmd::ToolsSurface:
        if (measure) selectTool(w, ModeSurface);
        return true;
    case cmd::ToolsRadius:
        if (measure) selectTool(w, ModeRadius);
        return true;
    case cmd::ToolsExitMeasure:
    case cmd::ToolsExitNote:
        selectTool(w, ModeNone);
        return true;
    case cmd::ToolsSetNote:
        selectTool(w, ModeNote);
        return true;
    case cmd::ToolsSetTrack:
        selectTool(w, ModeTrack);
        return true;
    case cmd::ToolsSaveNote:
        saveNotes(false);
        return true;
    case cmd::ToolsSaveAs:
        saveNotes(true);
        return true;
    case cmd::ToolsOpenNote:
        openNotes(w);
        return true;
    case cmd::ToolsExportGpx:
        ExportGpx(*this);
        return true;
    case cmd::ToolsImportGpx:
        ImportGpx(w, *this);
        return true;
    default:
        return false;
    }
}

int FieldTool::selectTool(DrawDiagram& w, ToolMode mode) {
        // Entering any tool while a note or track mode holds markers (firstFree() not 0) offers to
        // save, then asks before the store is cleared.
        if (mode != ModeNone && markers_.store().firstFree() != 0 &&
        (mode_ == ModeNote || mode_ == ModeTrack)) {
        // Yes followed by a failed or cancelled save keeps the current tool and markers.
        if (askSaveChanges() == 1 && saveNotes(false) != 0) return -1;
        // Anything but Yes leaves mode and store unchanged.
        if (AskYesNo(MessageTitle(),
                     Tx("Existing Notes/Track will be cleared\r\nClick No to cancel.",
                        "当前 笔记/轨迹 标识将清空\r\n点击 No 键, 退出添加新记录")) != 1)
            return -1;
        markers_.store().clear();
    }
    // The refusal also drops the tool to ModeNone, not back to the previous mode.
    if (mode == ModeSurface && !w.data().Layers.hasElevation()) {
        mode_ = ModeNone;
        ShowMessage(MessageTitle(), Tx("Current Map do not have elevation data, surveying its not "
                                       "available.",
                                       "当前地图没有高程数据, 不支持测算功能."));
        return -1;
    }
    if ((mode == ModeNote || mode == ModeTrack) && !w.geoLayer()) {
        mode_ = ModeNone;
        ShowMessage(MessageTitle(), Tx("Current Map does not have Latitude//Longitude data, "
                                       "Note/Track can not be set.",
                                       "当前地图没有经纬度数据, 不支持设置 笔记//轨迹 功能."));
        return -1;
    }
    // Leaving to no tool offers to save; entering another tool from notes was handled above.
    if (mode == ModeNone && askSaveChanges() == 1 && saveNotes(false) != 0) return -1;
    // Every accepted change starts empty: hover, profile samples, note path, store and changed
    // flag are all reset.
    mode_ = mode;
    measure_.setHovered(-1);
    profile_.forget();
    files_.forgetPath();
    clearNotes();
    if (mode == ModeNone) w.unsetCursor();
    w.repaintNow();
    return 0;
}

void FieldTool::showImported(DrawDiagram& w, ToolMode mode) {
    mode_ = mode;
    // restart, not clear, so the imported markers stay in the store.
    markers_.restart();
    measure_.setHovered(-1);
    profile_.forget();
    files_.forgetPath();
    files_.setChanged(true);
    w.repaintNow();
}

void FieldTool::clearNotes() {
    markers_.clear();
    files_.setChanged(false);
}

// ---- files ----------------------------------------------------------------------------------

int FieldTool::saveNotes(bool saveAs) {
    return files_.save(mode_, saveAs);
}

int FieldTool::writeNoteFile(const QString& path) {
    return files_.write(mode_, path);
}

int FieldTool::openNotes(DrawDiagram& w) {
    // Answering Yes saves and then stops; opening a file has to be chosen again afterwards.
    if (askSaveChanges() == 1) {
        saveNotes(false);
        return -1;
    }
    const QString path =
        Dialogs().chooseOpenFileIn(NoteFolder(), Tx("Open Note/Track File", "打开 笔记/轨迹 文件"),
                                   QStringLiteral("VurIdev file (*.MNT *.mnt)"));
    if (path.isEmpty()) return -1;
    RememberNoteFile(path);
    OpenModeModel mode;
    if (!RunOpenModeDialog(mode, &w)) return -1;
    return loadNoteFile(w, path, mode.mode);
}

int FieldTool::loadNoteFile(DrawDiagram& w, const QString& path, QChar openMode) {
    const std::optional<ToolMode> shown = files_.load(w.geoView(), path, openMode);
    if (!shown) return -1;
    // The mode comes from the file; restart keeps the markers it loaded.
    mode_ = *shown;
    markers_.restart();
    measure_.setHovered(-1);
    profile_.forget();
    w.repaintNow();
    return 0;
}

// ---- Find -----------------------------------------------------------------------------------

bool FieldTool::notesShown() const {
    return ShowsNotes(mode_);
}

QStringList FieldTool::noteNames() const {
    QStringList names;
    if (!notesShown()) return names;
    const MarkerStore& store = markers_.store();
    for (int i = 0; i < store.count(); ++i) {
        const QString& name = store[i].name;
        // Empty names, the "NULL" placeholder and terminal copies are left out, so a marker stored
        // twice by a double click is listed once.
        if (!name.isEmpty() && name != QLatin1String("NULL") && !store[i].terminalCopy)
            names << name;
    }
    return names;
}

int FieldTool::locateNote(DrawDiagram& w, const QString& name) {
    const MarkerStore& store = markers_.store();
    // The first marker with that name wins when names repeat.
    for (int i = 0; i < store.count(); ++i) {
        const Marker& m = store[i];
        if (m.name != name) continue;
        w.apply(Centre(w.record(), GoToTarget{w.record().Layer, m.row(), m.column()}));
        w.repaintNow();
        return 0;
    }
    ShowMessage(MessageTitle(), Tx("The target was not found", "没有找到目标"));
    return -1;
}

void FieldTool::viewChanged(DrawDiagram&) {
    // The band and the samples were drawn for the previous view and no longer line up with it.
    measure_.bandGone();
    profile_.forget();
}

} // namespace kv
