// What Find asks of the notes and tracks a map window shows: whether there are any, their
// names, and moving the view to one. The field tool answers; InstallMapTools hands it to the
// window, so that the window needs no field tool header.
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

class DrawDiagram;

class NoteIndex {
public:
    virtual ~NoteIndex() = default;
    // Notes or a track are shown (to edit or read only): Find offers them.
    virtual bool notesShown() const = 0;
    // The names of the notes shown, in store order, none empty or "NULL" (the copy a double
    // click stores is left out); empty when none are shown.
    virtual QStringList noteNames() const = 0;
    // Centres the view of `w` on the first note named `name`: 0, or -1 after the message
    // "The target was not found".
    virtual int locateNote(DrawDiagram& w, const QString& name) = 0;
};

} // namespace kv
