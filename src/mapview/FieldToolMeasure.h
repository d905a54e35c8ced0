// Measurement and the marks of the field tools on the map: the panel's results (length, area,
// surface capacity), the figure the markers make (a measured line, polygon or circle; notes and
// a track), the hovered segment and its label, and the rubber band that follows the pointer
// from the last marker. Reads the marker store, never changes it.
//
// The rubber band is drawn with XOR ink straight onto the window's back buffer, so that the
// same XOR erases it; every other mark is drawn by `paint` into a picture being made.
#pragma once

#include "fieldtools/Measure.h"
#include "mapview/FieldToolView.h"

#include <QPoint>
#include <QString>
#include <array>

class QImage;

namespace kv {

class Canvas;

class FieldMeasure {
public:
    explicit FieldMeasure(const MarkerStore& store) : store_(store) {}

    // The four panel lines as shown now, the pointer at window point (x, y) (x < 0: none),
    // live when the result follows the pointer.
    std::array<QString, 4> panelLines(const FieldView& v, ToolMode mode, int x, int y,
                                      bool live) const;
    // Area and capacity of the figure (AreaAndCapacity on the values loaded for the view):
    // 0, or -1 when the figure is not complete.
    int areaResult(const FieldView& v, ToolMode mode, AreaResult& out) const;

    // Draws the marks of `mode` into a picture of the view: the figure or the notes and track,
    // the hovered segment with its label, and (`panel`) the panel for the pointer at `pointer`.
    void paint(const FieldView& v, ToolMode mode, Canvas& c, bool panel, QPoint pointer) const;
    // Draws the panel alone for the pointer at (x, y).
    void drawPanel(const FieldView& v, ToolMode mode, Canvas& c, int x, int y, bool live) const;

    // The segment (index of its first marker) within reach of window point (x, y), or -1;
    // `closing` adds the segment from the last marker back to the first.
    int segmentAt(const FieldView& v, int x, int y, bool closing) const;
    int hovered() const { return hover_; }
    // Sets the hovered segment; true when it changed (the picture needs painting anew).
    bool setHovered(int segment);

    // Whether a rubber band follows the pointer: an open figure of a distance, an area, a
    // surface capacity or a track (`figure` the figure state), not complete.
    bool bandOpen(ToolMode mode, int figure) const;
    // Draws the band from `from` to `to` with `c` (on the back buffer); the one shown before
    // is erased first with eraseBand.
    void drawBand(Canvas& c, QPoint from, QPoint to);
    // Erases the band shown on `buffer`, if any.
    void eraseBand(QImage& buffer);
    bool bandShown() const { return bandShown_; }
    // The buffer was painted anew: no band is on it any more.
    void bandGone() { bandShown_ = false; }

private:
    void drawFigure(const FieldView& v, ToolMode mode, Canvas& c) const;
    void drawNotes(const FieldView& v, ToolMode mode, Canvas& c) const;
    void drawHover(const FieldView& v, ToolMode mode, Canvas& c) const;

    const MarkerStore& store_;
    int hover_ = -1;
    bool bandShown_ = false;
    QPoint bandFrom_, bandTo_;
};

} // namespace kv
