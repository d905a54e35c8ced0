// What a map window shows, as values: the map's catalogue row (name, key prefix, header table's
// data source, option flags), the library data sources each of its connections uses, and the
// tables it reads with their column descriptions. The map window and the command-line tools are
// made from a MapDefinition; only StoredMapDefinition reads the process's selected map and library
// table.
#pragma once

#include "db/Odbc.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace kv {

// What a map window shows: a map from the catalogue, or one item's tiled photograph.
enum class MapWindowKind { Map, Photograph };

// One library data source a map connection uses.
struct MapLibrary {
    QString dataSource;
    QString driver;
    QString service; // the connection service of a server library; empty for a library file
};

// One table a map window reads, as the table checks found and described it.
struct MapTable {
    QString name; // as the data source spells it; empty when it was not found
    int columnCount = 0;
    ColumnArray columns{};
};

// The catalogue row's four Y/N option flags, as stored. Only two have a meaning in the program.
struct MapOptionFlags {
    std::array<QString, 4> text;
    // The first flag: Find offers the map's objects.
    bool objectSearch() const { return text[0].startsWith(u'Y'); }
    // The third flag: grid lines over the tiles.
    bool gridLines() const { return text[2] == QLatin1String("Y"); }
    void setGridLines(bool on) { text[2] = on ? QStringLiteral("Y") : QStringLiteral("N"); }
};

struct MapDefinition {
    MapWindowKind kind = MapWindowKind::Map;

    // The catalogue row.
    QString name;      // the catalogue key: the window's title and the header row's key
    QString keyPrefix; // what every tile key of the map starts with; shorter than 2: no pictures
    MapLibrary header; // the data source and driver of the map's header table
    MapOptionFlags options;

    // The libraries, by what the window reads from each.
    OdbcCredentials credentials;
    MapLibrary symbols;
    MapLibrary maps;                   // picture and colour-coding tiles (photographs: the photo
                                       // library)
    MapLibrary diagrams;               // area names and items (photographs: object diagrams)
    std::optional<MapLibrary> lines;   // network lines, when an extension library is registered
    std::vector<MapLibrary> moreMaps;  // further numbered map libraries, in number order
    std::vector<MapLibrary> moreLines; // further numbered extension libraries

    // The tables, as the table checks before the open found them.
    struct Tables {
        MapTable symbols;   // SymbolD
        MapTable tiles;     // GeogMapD
        MapTable locations; // Location (area names)
        MapTable items;     // NetDev
        MapTable lines;     // NetLine
        MapTable header;    // GeogMapH
        MapTable mask;      // MaskData
    } tables;
};

// The definition of the map or photograph chosen last: the selected catalogue row (Open map, Open
// photograph, a tool's map selection), the open mode, the registered library table, the table
// checks and the library credentials as they stand now.
MapDefinition StoredMapDefinition();

} // namespace kv
