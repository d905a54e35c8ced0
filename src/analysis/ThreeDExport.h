// The texts of a 3D study beyond the picture: the info texts about the patch's place, the window
// title, and the grid as clipboard text for Notepad or Excel.
#pragma once

#include "analysis/ThreeDGrid.h"
#include "analysis/ThreeDRender.h"

#include <QString>

namespace kv {

// Rebuilt with each grid. Position texts are empty when the map has no geo-reference; the
// centre and corner texts are then empty too.
struct ThreeDInfoTexts {
    QString centre;     // "Centered: H=[v]; " + position
    QString upperLeft;  // "Upper-left corner: " + position
    QString lowerRight; // "Lower-right corner: " + position
    QString resolution; // ground resolution value and unit from the map's layer text
    QString unit;
};

ThreeDInfoTexts MakeThreeDInfoTexts(const ThreeDGrid& grid, const QString& centrePosition,
                                    const QString& upperLeftPosition,
                                    const QString& lowerRightPosition, const QString& resolution,
                                    const QString& unit, bool chinese);

// The centre text when there is one, else the quantity and the source tile.
QString ThreeDWindowTitle(const ThreeDGrid& grid, const ThreeDInfoTexts& info, bool chinese);

enum ThreeDExportFormat { kExportFixed = 0, kExportComma = 1, kExportTab = 2 };

// The grid as text: optional header, then N rows ended by "\r\n". A cell's number is its
// smoothed height plus the base value while height smoothing is on, else its value; a cell
// without data is "NULL". Fixed format right-aligns every cell in a field one wider than the
// widest text (numbers and, when a cell is without data, "NULL"); comma and tab formats end
// every cell with the separator. The renderer must have run its heights step on this grid.
QString ThreeDExportText(const ThreeDGrid& grid, const ThreeDRenderer& renderer,
                         const ThreeDSettings& settings, int format, bool header,
                         const ThreeDInfoTexts& info, bool chinese);

} // namespace kv
