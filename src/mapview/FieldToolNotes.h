// The note files of the field tools: saving the markers of a note or track as a ".mnt" file,
// reading one back onto the current layer, and the changed flag that says the markers differ
// from the file. Works on the marker store it is given; the dialogs that choose a file are the
// field tool's.
#pragma once

#include "fieldtools/Markers.h"
#include "fieldtools/Measure.h"
#include "geo/LatLong.h"

#include <QChar>
#include <QString>
#include <optional>

namespace kv {

class FieldNoteFiles {
public:
    explicit FieldNoteFiles(MarkerStore& store) : store_(store) {}

    // The markers differ from the file held (or none is held and a note was set).
    bool changed() const { return changed_; }
    void setChanged(bool changed) { changed_ = changed; }
    // The note file last written or read; empty when none.
    const QString& path() const { return path_; }
    void forgetPath() { path_.clear(); }
    // The open mode the file was read in: 'R' read only, 'U' add / edit.
    QChar openMode() const { return openMode_; }

    // 1 when the changed flag is set and the user answers Yes to saving the changes, else 0.
    int askSaveChanges() const;

    // Save (`saveAs` false) or Save As in `mode`. Refused with a message when there are no
    // markers, in the read-only modes and outside the note and track modes. A file is asked
    // for with Save As or when none is held yet (cancelled: -1); ".mnt" is appended to a name
    // without it. 0, or -1.
    int save(ToolMode mode, bool saveAs);
    // Writes the markers as a note (ModeNote) or track file through a temporary file in the
    // same folder that replaces the old file only when complete; the changed flag is cleared
    // and the path kept only then. 0, or -1 after a message (the old file intact, the flag kept).
    int write(ToolMode mode, const QString& path);

    // Reads note/track file `path` onto the layer of `geo`, in open mode 'R' or 'U': the store
    // is emptied and filled, the changed flag cleared and the path kept. Records whose
    // position falls outside the layer are left out; a damaged or cut file is read as far as it
    // goes and shown read only; messages say what was left out. Returns the mode the markers
    // are shown in (note or track, editing or read only), or nothing after a message when the
    // file cannot be read or is no note/track file: then the store is as it was.
    std::optional<ToolMode> load(const GeoView& geo, const QString& path, QChar openMode);

private:
    MarkerStore& store_;
    bool changed_ = false;
    QChar openMode_ = u'R';
    QString path_;
};

} // namespace kv
