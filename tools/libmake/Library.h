// Writes a whole Korvane library folder: KVLib/SysName.TXT (and its other-language variant),
// KVLib/Root.bmp and the seven SQLite library files.
#pragma once

#include "Terrain.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::libmake {

struct Options {
    std::string output;               // the library folder to create
    std::string demPath;              // elevation raster; empty = synthetic terrain
    std::optional<double> waterLevel; // with demPath: cells at or below are water
    int maxSize = 2400;               // largest side of the main data layer, in pixels
    std::string language = "en";      // "en" or "zh": the language of KVLib/SysName.TXT
    std::string prefix;               // data-source name prefix (SysName field 13)
    bool readOnly = false;            // SysName field 14 = "Y0429"
    int mapLibraries = 1;             // 1 = single map library, 2-9 = numbered map libraries
    bool force = false;               // replace an existing, non-empty output folder
                                      // (with `server`: the server's library too)
    std::string server;               // a libpq service: the library files go to its server
                                      // (one schema each) and SysName.TXT names the service
    std::string readerRole;           // with `server`: a role that gets read rights only
    std::string addMap;               // with `server`: add one map of this name (the picture
                                      // form test card) to the library already there
};

// Called with the fraction done (0..1) and what is being made.
using ProgressFn = std::function<void(double, const std::string&)>;

// Checks the options; returns an empty text when they are usable, else the reason.
std::string CheckOptions(const Options& options);

// Makes the library in a temporary folder beside the output and renames it into place. With a
// server, the library files are written into the server in one transaction and the output
// folder keeps KVLib/ only; with `addMap` only the new map is written (into the server's
// library, in one transaction) and there is no output folder.
// Returns 0, or -1 with `error` set (nothing is left behind, nothing half-written).
int MakeLibrary(const Options& options, std::string& error, const ProgressFn& progress = {});

// Folder names (relative to the library folder) and file names of the library set.
struct LibraryLayout {
    std::string symbol = "Symbol", map = "Map", diagram = "Diagram", object = "Object",
                photo = "Photo", objectDiagram = "ObjDiagram", unit = "Unit";
};

// Text of the system-name file for a language ("en" or "zh"), as UTF-8.
std::string SysNameText(const Options& options, const std::string& language);

} // namespace kv::libmake
