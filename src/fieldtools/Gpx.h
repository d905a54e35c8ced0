// GPX, the exchange format of GPS receivers and map programs, as a second door to notes and
// tracks beside the note file (".mnt", NoteFile.h). Everything here is pure: bytes in, bytes or
// records out; the map window and korvane-notes share it.
//
// Writing: GPX 1.1, UTF-8. Notes become waypoints (`wpt`), a track one `trk` with one `trkseg`
// of `trkpt`. A point carries its name (`name`), its note text shown again (`desc`: line
// breaks and TABs, not the stored "++" and "+") and its file link (`link href`); "NULL" and
// empty fields are left out. So that a note file survives GPX and comes back byte for byte,
// each point also carries the note file's own position texts and layer in an extension element
// of Korvane's namespace (`kv:mnt`), which other programs ignore.
//
// Reading: GPX 1.0 and 1.1. Waypoints, routes and tracks (segments joined) are read; a point's
// text is its `desc`, else its `cmt`; its link the first `link href` (1.1) or `url` (1.0).
// Elevations and times have no field in a note and are counted, not kept. The reader refuses,
// with the line and the reason: a file over kGpxFileLimit, a document type declaration (so no
// entity is ever declared or expanded: no XML bombs), an entity reference, malformed XML, a
// root other than `gpx`, a GPX version other than 1.0 or 1.1, and a point whose `lat` or `lon`
// is missing, no number or out of range.
#pragma once

#include "fieldtools/NoteFile.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

namespace kv {

// A day of one-second track logging is under 10 MB of GPX.
inline constexpr qint64 kGpxFileLimit = 16 << 20;
inline constexpr char kGpxNamespace[] = "http://www.topografix.com/GPX/1/1";
inline constexpr char kGpxNamespace10[] = "http://www.topografix.com/GPX/1/0";
// Korvane's extension elements: <kv:mnt lat="N35,41,57.123" lon="W105,3,2" layer="1"/>.
inline constexpr char kKorvaneGpxNamespace[] = "urn:x-korvane:note-file:1";

struct GpxPoint {
    double lat = 0, lon = 0; // decimal degrees, south and west negative
    QString name, text, link;
    bool hasElevation = false, hasTime = false;
    // The note file's position texts (store form, latitude first) and layer, from Korvane's
    // extension; only when they are a position that agrees with lat/lon.
    bool hasNotePosition = false;
    std::array<QString, 6> notePosition;
    bool hasLayer = false;
    int layer = 0;
};

struct GpxContent {
    bool ok = false;
    int errorLine = 0; // 1-based line where reading stopped (0: the whole file, e.g. its size)
    QString error;     // why, in English (GpxErrorText gives the shown text)
    QString version;   // "1.0" or "1.1"
    std::vector<GpxPoint> waypoints;
    std::vector<std::vector<GpxPoint>> tracks; // each track's points, its segments joined
    std::vector<std::vector<GpxPoint>> routes;
};

GpxContent ParseGpx(const QByteArray& bytes);

// The GPX 1.1 file for these record lines (as NoteFile.h reads them, or NoteLinesOf markers).
QByteArray GpxBytes(NoteKind kind, const std::vector<NoteLine>& lines);

// Record lines of markers, and markers of record lines (their pixel left 0: a file-to-file
// conversion needs none).
std::vector<NoteLine> NoteLinesOf(const std::vector<Marker>& markers);
std::vector<Marker> MarkersOf(const std::vector<NoteLine>& lines);

// Signed decimal degrees of a record line's position texts; false when they are no position.
bool NoteLineDegrees(const NoteLine& line, double& lat, double& lon);
// The store-form texts of a position, rounded to the thousandth of a second the note format
// keeps ("N35", "41", "57.123"; "W105", "3", "2.000").
std::array<QString, 6> PositionTexts(double lat, double lon);

// What became of a GPX file on its way to notes or a track.
struct GpxImport {
    NoteKind kind = NoteKind::Note;
    std::vector<NoteLine> lines;
    int pointsInFile = 0;       // points of what was taken (the track, or the waypoints)
    int waypointsLeft = 0;      // waypoints not taken because a track or route was
    int otherTracks = 0;        // tracks and routes after the first one, not taken
    int cut = 0;                // names or texts cut to fit, links too long left out
    int elevations = 0;         // points whose elevation was dropped
    int times = 0;              // points whose time was dropped
    int outside = 0;            // points left out: outside the map or no geo-reference
    int simplifiedFrom = 0;     // track points before simplifying (0: not simplified)
    double deviationMetres = 0; // farthest a left-out track point lies from the kept line
    int overCapacity = 0;       // waypoints beyond the store's capacity, left out
};

// The content as record lines: the first track, else the first route, as a track; otherwise
// the waypoints as notes; with `preferred` set and both present, that kind is taken. Names
// and texts are cut at a character boundary to the note fields (kNameBytes, kTextBytes GBK
// bytes); a link longer than kLinkBytes is left out. Lines without Korvane's extension get
// `layer`.
GpxImport NoteLinesFromGpx(const GpxContent& content, int layer,
                           const NoteKind* preferred = nullptr);

// Makes the lines fit the marker store (`capacity` records): a longer track is simplified,
// keeping its shape (Douglas-Peucker in ground distance, the farthest point first, until
// `capacity` points are kept, both ends included); of more notes the first `capacity` stay.
void FitToStore(GpxImport& import, int capacity = kMarkerCapacity);

// Indices (ascending, first and last included) of the `keep` points of a line of (lat, lon)
// points that the farthest-point-first Douglas-Peucker keeps; `deviation` gets the largest
// distance in metres of a left-out point from the kept line. All points when keep >= size.
std::vector<size_t> SimplifyTrack(const std::vector<std::array<double, 2>>& latLon, size_t keep,
                                  double* deviationMetres = nullptr);

// The summary shown after an import (and printed by korvane-notes), one fact a line.
QString GpxImportSummary(const GpxImport& import);
// A refused file's message: "line N: reason".
QString GpxErrorText(const GpxContent& content);

} // namespace kv
