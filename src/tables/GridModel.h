// The table browser's grid without widgets: the cells of a result, the caret, the selection,
// copy / cut / paste as tab-separated text, keyboard movement and the page plan for printing.
//
// Tab-separated text follows the spreadsheet convention, so a copied block pastes back (here or
// in a spreadsheet) with its layout intact: a cell holding a tab, a line break or starting with
// a double quote is written between double quotes with its quotes doubled; rows end at CR LF
// (a bare LF is read as a row end too).
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace kv {

inline constexpr int kMaxBrowserRows = 1000;
inline constexpr int kLongColumnChars = 30; // wider columns are drawn 249 pixels wide

struct GridColumn {
    QString Name;  // as the driver describes it: the name statements use
    QString Label; // the name shown (a server library's recorded spelling, ServerNames.h)
    QString TableName;
    int SqlType = 0;
    long long Precision = 0;
    int Scale = 0;
    int Width = 0;          // display width in characters (ColumnDisplayWidth)
    bool Unlimited = false; // memo texts: edits and pastes are not cut to Width

    int pixelWidth() const { return Width > kLongColumnChars ? 249 : 8 * Width + 9; }
};

// What a key or a click on a cell asks of the window.
enum class CellDialog { None, LongRecord, Date, Time, DateTime };

// Date/time kind of an SQL type (ODBC 2 and 3 codes), None for others.
CellDialog DateTimeDialogFor(int sqlType);

// The cells of a block of tab-separated text (see the file comment).
std::vector<QStringList> ParseTabText(const QString& text);
// One cell as written into tab-separated text.
QString TabCell(const QString& cell);

struct GridSelection {
    int FirstRow = -1, FirstColumn = -1, LastRow = -1, LastColumn = -1; // inclusive
    bool empty() const { return FirstRow < 0; }
};

class GridModel {
public:
    std::vector<GridColumn> Columns;
    std::vector<QStringList> Rows; // one text per column

    int rowCount() const { return int(Rows.size()); }
    int columnCount() const { return int(Columns.size()); }
    const QString& cell(int row, int column) const;
    void setCell(int row, int column, const QString& text); // cut to the column's width

    // Caret: current row and column (absolute) and the character position in the cell.
    int Row = 0, Column = 0, Caret = 0;
    void moveTo(int row, int column); // clipped to the grid; caret at the end of the text

    // The selection spans the anchor cell and the end cell, whatever their order.
    void select(int anchorRow, int anchorColumn, int endRow, int endColumn);
    void selectAll();
    void clearSelection() { anchorRow_ = -1; }
    GridSelection selection() const;

    // The selection as tab-separated text ("" when nothing is selected).
    QString copyText() const;
    // Copy, then empty the selected cells; returns the copied text.
    QString cut();
    // Writes the block from the current cell on; rows and columns beyond the grid are left out
    // and each text is cut to its column's width. Returns the number of cells written.
    int paste(const QString& text);

    // Keys. Each returns the dialog the key asks for (the caret does not move then).
    CellDialog left();
    CellDialog right();
    void up();
    void down();
    void home(); // first position of the cell
    void end();  // last position of the cell
    void pageUp(int rowsPerPage);
    void pageDown(int rowsPerPage);
    void nextCell(); // Tab, Enter
    CellDialog backspace();
    CellDialog deleteChar();
    CellDialog type(QChar c);

    // The dialog editing the current cell needs, if any: date/time cells, and long records
    // (columns wider than 30 characters holding a text of 30 or more).
    CellDialog dialogFor(int row, int column) const;

private:
    int anchorRow_ = -1, anchorColumn_ = -1, endRow_ = -1, endColumn_ = -1;
    int maxChars(int column) const;
};

// Printing: the rows a page `pageHeight` grid units high holds below the status line and the
// header (rows 20 units apart from y = 43), at least one; and the first row of every page.
int RowsPerPage(int pageHeight);
std::vector<int> PageStarts(int rowCount, int rowsPerPage);

// A grid wider than the page prints in bands of whole columns side by side, each on pages of
// its own: a band starts `offset` units into the grid and is `width` units wide.
struct ColumnBand {
    int offset = 0, width = 0;
    bool operator==(const ColumnBand&) const = default;
};
// The bands of columns `columnWidths` wide on a page `pageWidth` units wide: as many whole
// columns as fit in each (a column wider than the page alone, cut at the page's edge). One band
// of the page's width for a grid without columns.
std::vector<ColumnBand> ColumnBands(const std::vector<int>& columnWidths, int pageWidth);

} // namespace kv
