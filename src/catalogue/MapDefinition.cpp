/*
 * Builds the definition a map window opens from the catalogue row stored in SelectedMap() and the
 * global library and table-check tables. library() copies a library entry and table() copies a
 * table-check entry with its column descriptions, each by fixed index. OpenMode 1 makes a
 * photograph window, which takes the photograph and object diagram libraries and no line
 * libraries. A map window takes its line library from the numbered extension set when that is in
 * use, else entry 7, and may gather more numbered map and line libraries.
 */
#include "catalogue/MapDefinition.h"

#include "db/Libraries.h"
#include "platform/AppGlobals.h"

namespace kv {
namespace {

// Library table entries a map window reads (Libraries.h numbers the rest).
constexpr int kSymbolEntry = 0;
constexpr int kDiagramEntry = 2;
constexpr int kPhotoEntry = 3;
constexpr int kObjectDiagramEntry = 4;
constexpr int kExtensionEntry = 7;
constexpr int kFirstNumberedExtensionEntry = 18;
constexpr int kMoreNumberedLibraries = 9; // after the first of each numbered set

// Table-check entries of the tables a map window reads.
enum CheckEntry : int {
    CheckSymbolD = 1,
    CheckGeogMapH = 2,
    CheckGeogMapD = 3,
    CheckLocation = 4,
    CheckMaskData = 5,
    CheckNetDev = 7,
    CheckNetLine = 8,
};

// Catalogue row columns the window reads.
enum CatalogueColumn : int {
    ColumnName = 0,
    ColumnKeyPrefix = 1,
    ColumnHeaderSource = 2,
    ColumnHeaderDriver = 3,
    ColumnFirstOption = 7,
};

// Copies the entry's data source name, driver text and service.
MapLibrary library(int entry) {
    const LibraryEntry& e = Libraries()[size_t(entry)];
    return MapLibrary{e.DataSourceName, e.DriverText, e.Service};
}

// Name, column count and column descriptions all come from the same check entry.
MapTable table(int check) {
    const TableCheckEntry& e = TableChecks()[size_t(check)];
    return MapTable{e.TableName, e.ColumnCount, TableColumns()[size_t(check)]};
}

} // namespace

MapDefinition StoredMapDefinition() {
    const SelectedMapEntry& row = SelectedMap();
    const auto& libs = Libraries();
    MapDefinition s;
    s.kind = G().OpenMode == 1 ? MapWindowKind::Photograph : MapWindowKind::Map;
    const bool photo = s.kind == MapWindowKind::Photograph;
    // Row fields by position: 0 name, 1 key prefix, 2 and 3 header source and driver; each option
    // slot takes one field from column 7 onward.
    s.name = row.Fields[ColumnName];
    s.keyPrefix = row.Fields[ColumnKeyPrefix];
    // The header library carries no service.
    s.header = MapLibrary{row.Fields[ColumnHeaderSource], row.Fields[ColumnHeaderDriver], {}};
    for (size_t k = 0; k < s.options.text.size(); ++k)
        s.options.text[k] = row.Fields[ColumnFirstOption + k];

    s.credentials = LibraryCredentials();
    s.symbols = library(kSymbolEntry);
    const int mapEntry = MapLibraryEntry();
    s.maps = library(photo ? kPhotoEntry : mapEntry);
    s.diagrams = library(photo ? kObjectDiagramEntry : kDiagramEntry);
    if (!photo) {
        // The numbered extension set is in use when its first entry has a data source name and is
        // registered; otherwise entry 7 is used if registered, else `lines` keeps its default.
        const LibraryEntry& firstExt = libs[kFirstNumberedExtensionEntry];
        const bool numberedExt = !firstExt.DataSourceName.isEmpty() && firstExt.Registered;
        if (numberedExt)
            s.lines = library(kFirstNumberedExtensionEntry);
        else if (libs[kExtensionEntry].Registered)
            s.lines = library(kExtensionEntry);
        // For k = 1 to 9, e.g. k = 1 gives moreExt 19. Extra map libraries are added only when the
        // window uses the first numbered map entry, and extra line libraries only with the
        // numbered extension set. Each entry must be registered and within its range.
        for (int k = 1; k <= kMoreNumberedLibraries; ++k) {
            const int more = kFirstNumberedMapEntry + k, moreExt = kFirstNumberedExtensionEntry + k;
            if (mapEntry == kFirstNumberedMapEntry && more < kFirstNumberedExtensionEntry &&
                libs[size_t(more)].Registered)
                s.moreMaps.push_back(library(more));
            if (numberedExt && moreExt < kLibraryEntries && libs[size_t(moreExt)].Registered)
                s.moreLines.push_back(library(moreExt));
        }
    }

    // Photograph windows get the same tables as map windows.
    s.tables.symbols = table(CheckSymbolD);
    s.tables.tiles = table(CheckGeogMapD);
    s.tables.locations = table(CheckLocation);
    s.tables.items = table(CheckNetDev);
    s.tables.lines = table(CheckNetLine);
    s.tables.header = table(CheckGeogMapH);
    s.tables.mask = table(CheckMaskData);
    return s;
}

} // namespace kv
