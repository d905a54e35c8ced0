// The two dialogs of notes and tracks: the Map Note dialog (template 211) that names a marker
// and holds its note text and file link, and the open-mode dialog (template 212) asked when a
// note/track file is opened. Both run through the dialog runner, so tests answer them.
#pragma once

#include <QChar>
#include <QString>
#include <functional>

class QWidget;

namespace kv {

inline constexpr int kNoteDialogTemplate = 211;
inline constexpr int kOpenModeTemplate = 212;

struct NoteDialogModel {
    enum Action { Cancel, Ok, Delete };
    QString name;          // at most kNameBytes GBK bytes, no TAB or line break
    QString link;          // at most kLinkBytes GBK bytes, no TAB or line break
    QString text;          // as shown (line breaks and TABs), its encoded form at most kTextBytes
    bool existing = false; // an existing marker: Delete is offered
    bool readOnly = false; // a file opened read only: nothing can be changed, Cancel reads Close
    Action action = Cancel;

    // Cuts the three texts to what the record and the file hold.
    void normalise();
    // OK pressed: 1 taken; 0 refused with a message (the dialog stays open) when the text holds
    // a "+". The note file keeps a TAB as "+" and a line break as "++", so a "+" the user typed
    // would come back as a TAB: it is refused rather than changed.
    int ok();
};

// Where "Set" and "Open" send a file link. The item-information module installs both; until
// then the two buttons stay disabled.
struct NoteLinkActions {
    // Chooses a file for the link; returns the new link, or an empty text when cancelled.
    std::function<QString(QWidget* parent, const QString& current)> choose;
    // Opens the link in its viewer.
    std::function<void(QWidget* parent, const QString& link)> open;
};
NoteLinkActions& NoteLinks();

// Runs the Map Note dialog; the action the user chose (Cancel when closed).
NoteDialogModel::Action RunNoteDialog(NoteDialogModel& model, QWidget* parent);

struct OpenModeModel {
    QChar mode = u'R'; // 'R' read only, 'U' add / edit
};
// Runs the open-mode dialog; false when cancelled.
bool RunOpenModeDialog(OpenModeModel& model, QWidget* parent);

} // namespace kv
