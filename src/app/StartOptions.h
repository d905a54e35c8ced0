// What korvane's command line asks for at start:
//
//   korvane [LIBRARY_FOLDER] [NOTES.mnt] [--map NAME [--layer L] [--row R --column C |
//            --lat LAT --lon LON]] [--screenshot FILE] [--help] [--version]
//
// The map options are korvane-render's: a map of the library's catalogue by name, shown from
// a layer, row and column, or centred on a latitude and longitude of its geo-referenced layer.
// A note/track file (what the desktop hands over when one is opened) knows neither library nor
// map: it goes with the library chosen as below and the map given by --map, or, without one,
// the map the user chooses in the Open map dialog, which opens at once.
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

struct StartOptions {
    QString folder;     // the library folder given ("" none)
    QString notes;      // a note/track file to open on the first map ("" none), absolute
    QString map;        // --map ("" none: the program starts as usual)
    int layer = -1;     // --layer; -1 not given (layer 0 when --row/--column are)
    int row = 1, column = 1;
    bool centred = false; // --lat/--lon given
    double lat = 0, lon = 0;
    QString screenshot; // --screenshot FILE
    bool help = false, version = false;
    // What is wrong with the command line, in English and in Chinese ("" nothing wrong).
    QString error, errorChinese;

    // Whether a map (or a note file, whose map the user picks) is to be opened at start.
    bool opensMap() const { return !map.isEmpty() || !notes.isEmpty(); }
};

// Reads the arguments after the program name. A non-option argument is the library folder
// when it is a folder, else a note/track file when it is a file; anything else, an option
// without its value, a value out of range or a combination korvane-render refuses sets the
// error texts (the first problem found).
StartOptions ParseStartOptions(const QStringList& args);

// The library folder to start on when none is given: the current folder when it holds a
// library (KVLib/SysName.TXT), else the first of `recent` (libraries opened lately, newest
// first) that holds one, else the current folder (whose missing library is then reported).
QString ChooseStartFolder(const QString& current, const QStringList& recent);

// --help's text, in Chinese when `chinese`.
QString StartUsage(bool chinese);

} // namespace kv
