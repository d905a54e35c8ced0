/*
 * Builds the text side of a 3D study from a filled grid: labelled position texts, a window title,
 * and the grid written out as text rows. MakeThreeDInfoTexts comes first. Its centre text then
 * becomes the title and, together with the corner texts, part of the export header.
 * ThreeDExportText reads smoothed heights from the renderer, so the renderer's heights must
 * already match this grid and these settings.
 */
#include "analysis/ThreeDExport.h"

#include <algorithm>

namespace kv {

ThreeDInfoTexts MakeThreeDInfoTexts(const ThreeDGrid& grid, const QString& centrePosition,
                                    const QString& upperLeftPosition,
                                    const QString& lowerRightPosition, const QString& resolution,
                                    const QString& unit, bool chinese) {
    ThreeDInfoTexts t;
    // Each label is added only to a non-empty position, so a map without position texts leaves the
    // centre and corners empty.
    if (!centrePosition.isEmpty())
        t.centre = (chinese ? QStringLiteral("中心: 高=[") : QStringLiteral("Centered: H=[")) +
                   QString::number(grid.centreValue) + QStringLiteral("]; ") + centrePosition;
    if (!upperLeftPosition.isEmpty())
        t.upperLeft =
            (chinese ? QStringLiteral("左上角位置是: ") : QStringLiteral("Upper-left corner: ")) +
            upperLeftPosition;
    if (!lowerRightPosition.isEmpty())
        t.lowerRight =
            (chinese ? QStringLiteral("右下角位置是: ") : QStringLiteral("Lower-right corner: ")) +
            lowerRightPosition;
    t.resolution = resolution;
    t.unit = unit;
    return t;
}

QString ThreeDWindowTitle(const ThreeDGrid& grid, const ThreeDInfoTexts& info, bool chinese) {
    // Without a centre text, the title names the quantity and the grid's source row and column.
    if (!info.centre.isEmpty()) return info.centre;
    const QString row = QString::number(grid.sourceRow), col = QString::number(grid.sourceColumn);
    if (chinese)
        return grid.dataTitle + QStringLiteral(" 三维表示;  数据源于 (行=") + row +
               QStringLiteral(", 列=") + col + ")";
    return grid.dataTitle + QStringLiteral(" 3D Study; Data from (Row=") + row +
           QStringLiteral(", Col=") + col + ")";
}

QString ThreeDExportText(const ThreeDGrid& grid, const ThreeDRenderer& renderer,
                         const ThreeDSettings& s, int format, bool header,
                         const ThreeDInfoTexts& info, bool chinese) {
    const int n = grid.size;
    auto number = [&](int i, int j) {
        // While height smoothing is on, a cell's number is the renderer's smoothed height shifted
        // back by baseValue; otherwise it is the stored value.
        return s.smoothOn ? renderer.height(i, j) + grid.baseValue : grid.at(i, j);
    };
    std::int64_t largest = 0, smallest = 0;
    bool any = false, anyInvalid = false;
    // The range covers every cell, including cells without data, and the header reports it as
    // Maximum and Minimum.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const std::int64_t v = number(i, j);
            if (!any || v > largest) largest = v;
            if (!any || v < smallest) smallest = v;
            any = true;
            anyInvalid = anyInvalid || !grid.isValid(i, j);
        }
    // Example: largest 1234 and smallest -56 give w = 4. In fixed format each field is then w + 1
    // = 5 wide, so -56 gets two leading spaces and 1234 gets one.
    qsizetype w = std::max(QString::number(largest).size(), QString::number(smallest).size());
    if (anyInvalid) w = std::max<qsizetype>(w, 4); // "NULL" must fit its field too

    QString text;
    // A size estimate for N*N cells plus the header; if it is too small, the string only
    // reallocates.
    text.reserve((w + 10) * n * n + 1024);
    if (header) {
        text += chinese ? QStringLiteral("数据覆盖区域:\r\n") : QStringLiteral("Data Domain:\r\n");
        // Empty info texts still get their CRLF, so the header keeps its line layout.
        text += info.upperLeft + "\r\n" + info.lowerRight + "\r\n" + info.centre + "\r\n\r\n";
        text +=
            (chinese ? QStringLiteral("当前值域范围: ") : QStringLiteral("Current data range: ")) +
            "Maximum=" + QString::number(largest) + "; Minimum=" + QString::number(smallest) +
            ";\r\n";
        if (!info.resolution.isEmpty())
            text += (chinese ? QStringLiteral("数据水平分辨率=")
                             : QStringLiteral("Data ground resolution=")) +
                    info.resolution + info.unit + "\r\n";
        if (s.smoothOn)
            text += (chinese ? QStringLiteral("原始数据经过平滑处理; 平滑处理等级=")
                             : QStringLiteral("Original data have been smoothed; Smoothing "
                                              "coefficient=")) +
                    QString::number(s.smoothWindow) + ";\r\n";
        text += "\r\n";
        const QString size = QString::number(n) + "X" + QString::number(n) + ":\r\n";
        text += chinese ? grid.dataTitle + QStringLiteral("数据总量: (行X列)=") + size
                        : "Total " + grid.dataTitle + " data points (Rows X Columns)=" + size;
        text += "\r\n";
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const QString cell =
                grid.isValid(i, j) ? QString::number(number(i, j)) : QStringLiteral("NULL");
            if (format == kExportFixed) {
                text += QString(w - cell.size() + 1, u' ') + cell;
            } else {
                text += cell;
                // The separator follows every cell, including the last in a row, before the CRLF.
                text += format == kExportComma ? u',' : u'\t';
            }
        }
        text += "\r\n";
    }
    return text;
}

} // namespace kv
