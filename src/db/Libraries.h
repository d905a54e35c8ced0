// The libraries: the 28-entry library table, their ODBC data sources (registered at start,
// removed at the end), the table checks and column descriptions before an open, and the
// catalogue row of the map being opened.
//
// Two forms of library:
//  - the embedded default: SQLite files (dbSymbo.sqlite, dbMap.sqlite, ...) read through the
//    SQLite3 ODBC driver; a library file is never created by connecting, and a read-only
//    library is opened read-only by the driver;
//  - the Access form, used where a driver named "Microsoft Access Driver (*.mdb)" is installed.
// Any library entry may instead be a schema on a PostgreSQL server, read through the PostgreSQL
// Unicode driver, when its folder field says so (ServerLibrary.h).
#pragma once

#include "db/Odbc.h"
#include "db/ServerLibrary.h"

#include <QChar>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace kv {

inline constexpr int kLibraryEntries = 28;
inline constexpr char kAccessDriverName[] = "Microsoft Access Driver (*.mdb)";
inline constexpr char kSqliteDriverName[] = "SQLite3";
inline constexpr char kReadOnlyMarker[] = "Y0429";

struct LibraryEntry {
    QString DataSourceName; // at most 149 characters; empty = entry not in use
    QString DriverText;     // at most 49 characters; the driver once registered
    int Registered = 0;     // 1 after the whole registration succeeded
    bool Written = false;   // this process wrote the data source (into its own file)
    QString Schema;         // a server library's schema; empty for a library file
    QString Service;        // a server library's connection service; empty for a library file
};
std::array<LibraryEntry, kLibraryEntries>& Libraries();

// Entry 1 is the map library of a single-map set; with numbered map libraries it keeps only the
// prefix and is never registered, and the numbered ones start at this entry.
inline constexpr int kFirstNumberedMapEntry = 8;
// The entry to use wherever one map library is needed (table checks, the SQL wizard, a map
// window's map slot): the first numbered map library when there are numbered ones, else 1.
int MapLibraryEntry();

// What the system-name fields and the current directory make of one library table entry.
struct LibraryPlanEntry {
    QString DataSourceName; // prefix + name (+ number); may be the bare prefix (not registered)
    QString Folder;         // current directory + separator + folder field (+ number)
    QString BaseName;       // "dbSymbo", "dbMap", ... (the file without its extension)
    QString Description;    // "Korvane Symbol library", ...
    bool Register = false;  // false: the entry keeps its name but gets no data source
    std::optional<ServerLibraryRef> Server; // a server library (the folder is then empty)
    QString Problem;                        // why the folder field cannot be used ("" when it can)
};
using LibraryPlan = std::array<LibraryPlanEntry, kLibraryEntries>;

// Pure: the library set for the given system-name fields (prefix field 13, folder fields 3-10,
// numbered map and extension libraries when fields 4 / 10 end in a digit 2-9) and directory.
// A "postgresql:" field makes a server entry; the number of a numbered library is then
// appended to its schema.
// Backslashes in the folder fields become `separator`.
LibraryPlan PlanLibraries(const std::array<QString, 15>& sysName, const QString& currentDir,
                          QChar separator);

// Pure: the Access form's attribute text of one library, the thirteen pieces in order, e.g.
// "DSN=KVSymbolLib;DBQ=C:\App\Data\dbSymbo.mdb;DEFAULTDIR=C:\App\Data;FIL=MS Access;..."
QString AccessAttributeText(const QString& dataSource, const QString& folder,
                            const QString& baseName, const QString& description,
                            const QString& windowsDir, bool readOnly, QChar separator);

// The file a library of the embedded form lives in. The default is
// folder + "/" + baseName + ".sqlite"; the Access importer substitutes its cache files.
using LibraryFileResolver = std::function<QString(const QString& folder, const QString& baseName)>;
void SetLibraryFileResolver(LibraryFileResolver resolver); // empty restores the default
QString ResolveLibraryFile(const QString& folder, const QString& baseName);

// The value of the SQLite3 driver's "Database" key: the file itself, or for a read-only
// library a "file:" URI with mode=ro (the driver then opens it read-only).
QString SqliteDatabaseValue(const QString& file, bool readOnly);

// Looks for the library drivers among the installed ODBC drivers: the Access driver first, the
// SQLite3 driver second. 1 found (its name in *driverName), 0 neither, -1 no driver at all.
int FindAccessDriver(QString* driverName = nullptr);
// Whether an ODBC driver of this name is installed.
bool IsDriverInstalled(const QString& name);

// Registers the data sources of the library set as user data sources, through the installer and,
// for a driver without a setup routine, its profile calls. Server entries are written for the
// PostgreSQL Unicode driver, which must then be installed too. Only when the user scope is this
// process's own (RegistrationIsPrivate(), PrivateOdbc.h): the system file and the user's own
// file are never written. Reads kv::G().SysName and the current directory. 0, or -1 after
// showing "Creating Korvane Library data source has failed" (the frame then closes).
int RegisterLibraries();
// Removes every data source this process registered and empties the table. Always 0.
int UnregisterLibraries();

// The table-check list: 0 SymbolH, 1 SymbolD, 2 GeogMapH, 3 GeogMapD, 4 Location, 5 MaskData,
// 6 DiagramH, 7 NetDev, 8 NetLine, 11 the table chosen in the SQL wizard.
inline constexpr int kTableCheckEntries = 12;
inline constexpr int kTableNameChars = 51;
struct TableCheckEntry {
    QString DataSourceName; // at most 49 characters
    QString DriverText;     // at most 49 characters
    QString TableName;      // as the data source spells it, at most 51 characters
    int ColumnCount = 0;    // columns described (at most 255)
    int Index = -1;         // -1 not found, else the entry's own position
};
std::array<TableCheckEntry, kTableCheckEntries>& TableChecks();

// Fixed table name of a check entry ("" for 9-11).
QString CheckedTableName(int entry);

// Checks that the tables of a group exist (fills their check entries). 0 or -1. Each group
// reads one library: 0 symbols, 1 the map library (MapLibraryEntry), 2 diagrams, 3 photographs,
// 4 object diagrams.
int GetTablesName(int group);
// Describes the columns of the group's found tables into TableColumns(), from the same library
// GetTablesName found them in. 0 or -1.
int GetTableStructure(int group);
// After a catalogue entry was chosen: mode 0 map, 1 photograph. 0 or -1.
int CheckOpenTables(int mode);

// The catalogue (DiagramH) row of the map or photograph being opened, by column position.
inline constexpr int kSelectedMapFields = 27;
struct SelectedMapEntry {
    std::array<QString, kSelectedMapFields> Fields;
    int Loaded = 0; // 1 once any field was stored

    static int width(int column); // characters a column keeps
    // Stores a column's text, cut to its width; columns beyond 26 are ignored.
    void store(int column, const QString& text);
};
SelectedMapEntry& SelectedMap();

} // namespace kv
