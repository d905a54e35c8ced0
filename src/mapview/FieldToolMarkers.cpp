/*
 * Keeps the marker store, the figure state and the selected marker, and makes every edit to them,
 * reporting it as a MarkerEdit. A click goes into the scratch record through hold, and place
 * copies it to index count(), after asking about a complete figure or a full store; note and track
 * markers go through the Map Note dialog first. Note picture links and texts hold "NULL" when
 * empty, and texts are kept encoded and decoded only for the dialog. figure_ becomes kFigureOpen
 * after a single click and kFigureFinished after a terminal one.
 */
#include "mapview/FieldToolMarkers.h"

#include "fieldtools/NoteDialogs.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <cstdlib>

namespace kv {

namespace {

QString MessageTitle() {
    return Tx("Message", "消息");
}

QString ClearQuestion() {
    return Tx("Click Yes, Existing records will be cleared\r\nClick No to cancel.",
              "点击 Yes 键, 当前记录将被清空\r\n点击 No 键, 退出添加新记录");
}

// The modes Escape can cancel; notes and tracks are not among them.
bool IsMeasuring(ToolMode mode) {
    return mode == ModeDistance || IsAreaMode(mode) || mode == ModeRadius;
}

} // namespace

void FieldMarkers::clear() {
    store_.clear();
    figure_ = 0;
    selected_ = -1;
}

void FieldMarkers::restart() {
    figure_ = 0;
    selected_ = -1;
}

void FieldMarkers::clearKeepingHeld() {
    // The scratch record is copied out and back around clear(), so the held click can still be
    // placed into the emptied store; selected_ is kept.
    const Marker keep = store_.scratch();
    store_.clear();
    store_.scratch() = keep;
    figure_ = 0;
}

int FieldMarkers::markerAt(const FieldView& v, int x, int y) const {
    const int n = store_.count();
    for (int i = 0; i < n; ++i) {
        const QPoint p = v.windowPoint(store_[i]);
        // A 5 x 5 square: a marker drawn at (100, 50) is hit at (102, 48) but not at (103, 50).
        // Overlapping squares go to the lowest index.
        if (std::abs(x - p.x()) <= 2 && std::abs(y - p.y()) <= 2) return i;
    }
    return -1;
}

int FieldMarkers::hit(const FieldView& v, int x, int y) {
    return selected_ = markerAt(v, x, y);
}

void FieldMarkers::hold(const FieldView& v, int x, int y) {
    Marker& s = store_.scratch();
    s = Marker{};
    s.X = LayerPixelX(v.geo, x);
    s.Y = LayerPixelY(v.geo, y);
    s.layer = v.geo.layer;
    PixelToPositionFields(v.geo, x, y, true, s.position);
}

bool FieldMarkers::complete(ToolMode mode) const {
    const int n = store_.count();
    if (mode == ModeRadius) return n == 2;
    // Example: an area with four markers whose last lies within PixelGap 2 of the first is
    // complete, so the next click asks to clear it.
    if (IsAreaMode(mode)) return n > 2 && PixelGap(store_[0], store_[n - 1]) < 3;
    return n > 2 && PixelGap(store_[n - 1], store_[n - 2]) < 3;
}

MarkerEdit FieldMarkers::place(const FieldView& v, ToolMode mode, bool terminal,
                               QWidget* parent) {
    MarkerEdit e;
    int n = store_.count();
    if (mode == ModeNote || mode == ModeTrack) {
        // In note and track modes the held point is hit-tested again, so a click on an existing
        // marker edits it instead of adding one.
        const QPoint at = v.windowPoint(store_.scratch());
        const int index = hit(v, at.x(), at.y());
        if (index >= 0) {
            e = editExisting(mode, index, parent);
            n = store_.count();
            // After the edit, which may have deleted a marker, the figure is derived again from
            // the last two markers: a gap above 2 is open, otherwise finished; below three markers
            // figure_ stays as it was.
            if (n >= 3)
                figure_ =
                    PixelGap(store_[n - 1], store_[n - 2]) > 2 ? kFigureOpen : kFigureFinished;
            e.repaint = true;
            return e;
        }
    }
    if (complete(mode)) {
        // No returns an empty edit, leaving store and figure untouched.
        if (AskYesNo(MessageTitle(), ClearQuestion()) != 1) return e;
        clearKeepingHeld();
        e.segmentsGone = true;
        n = 0;
    }
    // A terminal click stores two records except in area by radius. With n = kMarkerCapacity - 1,
    // a double click needs kMarkerCapacity + 1 slots and so asks to clear.
    const bool twice = terminal && mode != ModeRadius;
    if (n + (twice ? 2 : 1) > kMarkerCapacity) {
        if (AskYesNo(
                MessageTitle(),
                Tx("Exceeding marker storage capacity;\r\nnew entry will clear buffer.\r\nClick "
                   "No to cancel new entry.",
                   "记录存储空间已满; 添加新记录将清除原记录\r\n点击 No 键, 退出添加新记录")) != 1)
            return e;
        clearKeepingHeld();
        n = 0;
    }
    const int k = n;
    if (mode == ModeNote || mode == ModeTrack) {
        placeNote(k, twice, parent, e);
    } else {
        store_[k] = store_.scratch();
        store_[k].inUse = true;
        if (twice) {
            // An area closes with a copy of its first marker; the other modes repeat the clicked
            // one. terminalCopy lets undo and noteNames tell the copy apart.
            store_[k + 1] = IsAreaMode(mode) ? store_[0] : store_[k];
            store_[k + 1].terminalCopy = true;
            figure_ = kFigureFinished;
            e.segmentsGone = true;
        } else {
            figure_ = kFigureOpen;
        }
    }
    e.repaint = true;
    return e;
}

MarkerEdit FieldMarkers::editExisting(ToolMode mode, int index, QWidget* parent) {
    MarkerEdit e;
    Marker& m = store_[index];
    NoteDialogModel model;
    model.existing = true;
    model.readOnly = IsReadOnlyMode(mode);
    model.name = m.name;
    // "NULL" is shown as an empty field and written back for one, so stored records never hold an
    // empty link or text.
    model.link = m.picture == QLatin1String("NULL") ? QString() : m.picture;
    model.text = m.text == QLatin1String("NULL") ? QString() : DecodeNoteText(m.text);
    switch (RunNoteDialog(model, parent)) {
    case NoteDialogModel::Ok:
        m.name = model.name;
        m.picture = model.link.isEmpty() ? QStringLiteral("NULL") : model.link;
        m.text = model.text.isEmpty() ? QStringLiteral("NULL") : EncodeNoteText(model.text);
        e.notesChanged = true;
        break;
    case NoteDialogModel::Delete:
        store_.remove(index);
        selected_ = -1;
        e.segmentsGone = true;
        e.notesChanged = true;
        break;
    case NoteDialogModel::Cancel:
        break;
    }
    return e;
}

bool FieldMarkers::placeNote(int k, bool terminal, QWidget* parent, MarkerEdit& e) {
    NoteDialogModel model;
    // The default name is the 1-based slot: the third marker (k = 2) is offered "3".
    model.name = QString::number(k + 1);
    selected_ = -1;
    if (RunNoteDialog(model, parent) != NoteDialogModel::Ok) return false;
    // The marker is stored only if slot k is still the first free one once the dialog closes;
    // otherwise a message is shown and nothing is stored.
    if (store_.firstFree() < 0 || store_.firstFree() != k) {
        ShowMessage(MessageTitle(),
                    Tx("There is no further buffer available", "没有找到进一步存储空间"));
        return false;
    }
    Marker m = store_.scratch();
    m.name = model.name.isEmpty() ? QString::number(k + 1) : model.name;
    m.picture = model.link.isEmpty() ? QStringLiteral("NULL") : model.link;
    m.text = model.text.isEmpty() ? QStringLiteral("NULL") : EncodeNoteText(model.text);
    m.inUse = true;
    store_[k] = m;
    // Without room for the copy the marker is stored once and the figure stays open.
    if (terminal && k + 1 < kMarkerCapacity) {
        store_[k + 1] = m;
        store_[k + 1].terminalCopy = true;
        figure_ = kFigureFinished;
        e.segmentsGone = true;
    } else {
        figure_ = kFigureOpen;
    }
    e.notesChanged = true;
    return true;
}

MarkerEdit FieldMarkers::removeLast(ToolMode mode) {
    MarkerEdit e;
    int n = store_.count();
    if (!PlacesMarkers(mode) || n == 0) return e;
    // The copy a terminal click stored goes with the marker it repeats.
    if (n >= 2 && store_[n - 1].terminalCopy) store_[--n] = Marker{};
    store_[--n] = Marker{};
    // Example: an area closed by a double click holds three markers and a copy; undo removes the
    // copy and the third marker, leaving two and an open figure.
    figure_ = n > 0 ? kFigureOpen : 0;
    selected_ = -1;
    e.repaint = true;
    e.segmentsGone = true;
    e.notesChanged = mode == ModeNote || mode == ModeTrack;
    return e;
}

bool FieldMarkers::drawing(ToolMode mode) const {
    // True also before the first marker, since an empty store is neither finished nor complete.
    return IsMeasuring(mode) && figure_ != kFigureFinished && !complete(mode);
}

MarkerEdit FieldMarkers::cancelFigure(ToolMode mode) {
    MarkerEdit e;
    // The whole store is cleared, not only the last figure, and only when it holds at least one
    // marker.
    if (!drawing(mode) || store_.count() == 0) return e;
    clear();
    e.repaint = true;
    e.segmentsGone = true;
    return e;
}

} // namespace kv
