// The line profile's record and its chart: everything the profile window shows, drawn into any
// image (the window's back buffer, the picture it prints), and the readout texts. No window and
// no input here: the window (ProfileWindow.h) changes the record, these draw it.
#pragma once

#include "analysis/ProfileFeed.h"
#include "analysis/ProfileLayout.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <vector>

namespace kv {

inline constexpr int kMaxProfileMarkers = 50, kMaxProfileNotes = 50;
inline constexpr int kProfileNoteLength = 48; // characters

struct ProfileMarker {
    int x = 0;          // pixels, where the user set it
    int sample = -1;    // the sample it names; it moves with it on zoom and scroll (-1: none)
    double value = 0.0; // value at the y the user set it
    bool inPlot = false;
    QString xText, yText;
};

// A note: on a sample (pixels right of the sample's x, value at the box's top), or on an axis end
// (pixels right of that end).
struct ProfileNote {
    bool used = false;
    int sample = 0;
    QString text;
    double dx = 0.0;
    double value = 0.0;
};

// Which note a drag or the Set Note dialog is about.
enum class ProfileNoteKind { None = 0, Sample = 1, XAxis = 2, YAxis = 3 };

struct ProfileRecord {
    ProfileFeed feed;     // what the line tool delivered (samples, texts, ground figures)
    int lastIndex = -1;   // samples are 0 ... lastIndex
    double dataMax = 0.0; // of the valid samples; both 0 when none is valid
    double dataMin = 0.0;
    bool hasData = false;
    int scrollPos = 0;
    int stepWidth = kProfileDefaultStep;
    int yRangeMode = kProfileAutoRange;
    int yUpper = 0, yLower = 0;
    bool frozen = false;
    bool crosshairOn = true;
    QPoint lastClick;
    std::vector<ProfileMarker> markers;
    std::array<ProfileNote, kMaxProfileNotes> notes;
    ProfileNote xNote, yNote;
    int currentSample = 0;
    ProfileNoteKind dragKind = ProfileNoteKind::None;
    int dragNote = -1;

    bool custom() const { return yRangeMode == kProfileCustomRange; }
    bool validAt(int i) const { return i >= 0 && i <= lastIndex && feed.samples[size_t(i)].valid; }
    double realAt(int i) const { return feed.samples[size_t(i)].real; }
    // The record as the line tool's samples make it: values, range and index; notes and markers
    // emptied.
    void take(ProfileFeed f);
    ProfileLayout layout(int width, int height) const;
    // The sample shown at a pixel column, or -1 (left of the plot, or past the last sample).
    int sampleAt(const ProfileLayout& l, int x) const;
    // Where a marker is drawn: at its sample's column (off the plot when the sample is not
    // shown), or where it was set when it names none.
    int markerX(const ProfileLayout& l, const ProfileMarker& m) const;
};

// Where each note box sits on the chart (the top-left corner and size), for drawing and for
// hitting it with the mouse. An empty rectangle when the note is not shown.
QRect NoteBox(const ProfileRecord& r, const ProfileLayout& l, ProfileNoteKind kind, int index,
              const QFont& font);
// The point a note hangs from: its sample point, or its axis end.
QPoint NoteAnchor(const ProfileRecord& r, const ProfileLayout& l, ProfileNoteKind kind, int index);

// The chart as the window shows it, on an image of the client's size; nothing but a white
// image before samples arrive or when the layout is invalid. The readout bar of the current
// sample is drawn too.
void DrawProfileChart(QImage& image, const ProfileRecord& r, bool chinese);

// The readout bar over the bottom 20 pixels with its text.
void DrawReadoutBar(QImage& image, const QString& text);

// The readout for the mouse at (x, y), and the one for the current sample (the map pointer's).
QString PointerReadout(const ProfileRecord& r, const ProfileLayout& l, int x, int y, bool chinese);
QString CurrentSampleReadout(const ProfileRecord& r, bool chinese);

// The chart's font: 11 pixels for Chinese texts, 10 for English.
QFont ProfileFont(bool chinese);

// Named colours of the chart.
QRgb ProfileAreaColour();
QRgb ProfileBlueCurve();
QRgb ProfileBrownCurve();
inline constexpr QRgb kProfileOutsideRange = 0xFFC0C0C0; // area outside a custom range
inline constexpr QRgb kProfileNoteBack = 0xFFF0F0F0;
inline constexpr QRgb kProfileCrosshair = 0xFFFE9A12; // XOR pen of crosshair and note drags

} // namespace kv
