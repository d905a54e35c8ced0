// What Korvane remembers of the user's choices between runs: the frame's layout, the recent
// libraries, the GPS port, the folders of the last note file and PDF file, and the options of
// the relief, filter, 3D and profile tools (analysis/RememberedOptions.h names those).
//
// The store is Qt's QSettings in INI form, per user: <config>/korvane/korvane.ini (on Linux
// ~/.config/korvane/korvane.ini, or under $XDG_CONFIG_HOME).
//
// Contract
// - Only this module touches QSettings. Windows and dialogs get their remembered values passed
//   in, or read and write them here at their edges (where a window is made, where a dialog opens,
//   where OK is pressed), never from anywhere else.
// - Every read gives a usable value: the stored one when it is present and of the kind and range
//   the reader accepts, else the reader's default. A damaged, foreign or out-of-range entry is
//   never passed on and never stops the program.
// - Every write is on disk when the call returns, so a program started next (or a new reader in
//   this one) sees it. A store that cannot be written is ignored: remembering is a convenience and
//   never a reason to fail what the user asked for.
// - Tests call UseSettingsFolder with a private folder before anything reads or writes; nothing
//   here ever falls back to the user's own store once that is set.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace kv {

inline constexpr char kSettingsOrganisation[] = "korvane";
inline constexpr char kSettingsApplication[] = "korvane";
// The recent libraries the File menu lists.
inline constexpr int kRecentLibraries = 5;

// The organisation and application names of the process (main, once, before any read).
void SetProgramNames();
// Keeps the store in `folder` instead of the user's configuration folder (tests); an empty text
// goes back to the user's folder. Returns the folder used before.
QString UseSettingsFolder(const QString& folder);
// The file the store lives in.
QString SettingsFile();

// A remembered entry by key, for the modules that own the values' types. Reads follow the
// contract above: `fallback` when absent or not acceptable.
int RememberedInt(const char* key, int fallback, int lowest, int highest);
bool RememberedFlag(const char* key, bool fallback);
QString RememberedText(const char* key, const QString& fallback = {});
// Several entries at once, written together.
class SettingsWrite {
public:
    SettingsWrite();
    ~SettingsWrite(); // the file is written here
    SettingsWrite(const SettingsWrite&) = delete;
    SettingsWrite& operator=(const SettingsWrite&) = delete;
    void set(const char* key, int value);
    void set(const char* key, bool value);
    void set(const char* key, const QString& value);

private:
    std::unique_ptr<QSettings> store_;
};
// Whether anything is stored under `key`.
bool Remembers(const char* key);

// The frame's geometry and state as QWidget::saveGeometry gives them; empty when none.
QByteArray FrameLayout();
void RememberFrameLayout(const QByteArray& geometry);

// The libraries opened lately, newest first, at most kRecentLibraries, each an absolute folder
// once. Before this store existed the list was a text file (one folder a line) in the
// configuration folder; that list is read once when the store has none.
QStringList RecentLibraries();
// `folder` first in the list (made absolute; an earlier place of it is dropped).
void RememberLibrary(const QString& folder);

// The serial port the GPS receiver was last connected on; `fallback` when none is stored or the
// stored name is blank or longer than `maxChars`.
QString GpsPort(const QString& fallback, int maxChars);
void RememberGpsPort(const QString& port);

// The folders of the last note/track file and the last PDF file opened or saved: the folder
// that held it when it still exists, else an empty text (the chooser's own start).
QString NoteFolder();
QString PdfFolder();
// The folder of `file` (a file just chosen).
void RememberNoteFile(const QString& file);
void RememberPdfFile(const QString& file);

} // namespace kv
