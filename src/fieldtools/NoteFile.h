// The note/track file (".mnt"): every marker by latitude and longitude, so the file can be
// loaded onto any map window whose current layer is geo-referenced.
//
// Layout (every line ends with CR LF, fields are separated by one TAB, texts are GBK):
//   NOTE|TRACK <TAB> RecordN=<count>
//   Data formating
//   Latitude and Longitude = (N/S)D,M,S <TAB> (W/E)D,M,S <TAB> Layer <TAB> Name <TAB> Text <TAB>
//   Picture (empty line) BEGIN N35,41,57.123 <TAB> W105,3,2 <TAB> layer <TAB> name <TAB> text <TAB>
//   picture <TAB> #   (one per marker) END
// An empty name, text or picture is written "NULL". Files written here are byte for byte what
// other installations write and read.
#pragma once

#include "fieldtools/Markers.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace kv {

enum class NoteKind { Note, Track };

// The reader refuses larger files: a note file of 100 records is under 40 KB.
inline constexpr qint64 kNoteFileLimit = 1 << 20;

// The markers a file keeps: the markers in use, without the record a terminal double click
// stored a second time.
std::vector<Marker> MarkersToSave(const MarkerStore& store);

// The whole file for these markers. A TAB, CR or LF inside a name or picture (which the
// editing dialog does not let in) is written as a blank so that the record stays one line.
QByteArray NoteFileBytes(NoteKind kind, const std::vector<Marker>& markers);

// One record line as read, before its position becomes a pixel of the current layer.
struct NoteLine {
    std::array<QString, 6> position; // store form, latitude first: "S35", "30", "0"
    int layer = 0;
    QString name, text, picture; // as they stand in the file ("NULL" included)
};

// Fills a marker from a record line: position, layer, name, text and picture as the line holds
// them, and marks it in use. Its pixel (X, Y) is the caller's, who places it on the window.
void TakeNoteLine(Marker& m, const NoteLine& line);

enum class NoteReadStatus {
    Ok,
    TooLarge,    // over kNoteFileLimit
    NotNoteFile, // the first line is neither "NOTE" nor "TRACK" followed by a TAB
    NoBody,      // no "BEGIN" line: the file ends before its records
};

struct NoteFileContent {
    NoteReadStatus status = NoteReadStatus::NotNoteFile;
    NoteKind kind = NoteKind::Note;
    std::vector<NoteLine> lines; // in file order, up to the first malformed line
    int bodyLines = 0;           // record lines between BEGIN and END (blank lines not counted)
    int malformedLine = 0;       // 1-based record line where reading stopped; 0 when none
    int rejected = 0;            // lines dropped for a position that is no position
    // The file ends without its "END" line: it was cut short, and the body ran to the end of
    // the file. A last line that was cut inside its fields is the malformed line.
    bool cut = false;
    int declaredRecords = -1; // the count after "RecordN=" on the first line; -1 when unreadable
};

// Reads the bytes of a whole file. Lines may end with CR LF, LF or CR. The kind is decided by
// the first line alone; the body runs from the line "BEGIN" to the next line "END", or to the
// end of a file that was cut short before its "END" (`cut`: its complete records are read). A
// record
// line needs six TAB-ended, non-empty fields: one that has fewer stops the reading (the lines
// before it are kept). A position with another hemisphere letter than N/S (latitude) or E/W
// (longitude), more than 3 / 2 / 8 characters of degrees / minutes / seconds, a non-digit, or
// a value beyond 90 (180) degrees, 59 minutes or 60 seconds drops that line only.
NoteFileContent ParseNoteFile(const QByteArray& bytes);

// One record's latitude or longitude field ("N35,41,57.123"): the three store-form texts.
// False when it is no position (rules above). `latitude` picks the hemisphere letters.
bool ParseNotePosition(const QByteArray& field, bool latitude, QString& degrees, QString& minutes,
                       QString& seconds);

} // namespace kv
