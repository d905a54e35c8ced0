/*
 * Holds the editing logic of a text grid apart from any widget. It covers cell storage with
 * per-column length limits, a caret in the current cell, a rectangular selection, and
 * tab-separated clipboard text. copyText quotes cells with TabCell, and paste reads blocks back
 * with ParseTabText. Moves and edits return a CellDialog when the cell should be edited in a
 * dialog instead: a date or time column found by its ODBC type code, or a long cell in a wide
 * column. Row, Column and Caret are clamped to the grid by the moves, while the selection is kept
 * separately as an anchor and an end.
 */
#include "tables/GridModel.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

namespace kv {

// The older ODBC codes (SQL_DATE and others) and the SQL_TYPE_ codes map to the same dialog.
CellDialog DateTimeDialogFor(int sqlType) {
    switch (sqlType) {
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return CellDialog::Date;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return CellDialog::Time;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return CellDialog::DateTime;
    default:
        return CellDialog::None;
    }
}

// Tabs separate cells, and CR, LF or CRLF end a row. For example, "a\t\"b\"\"c\"\r\nd" gives rows
// ["a", "b\"c"] and ["d"]. Empty text gives no rows.
std::vector<QStringList> ParseTabText(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool cellStarted = false;
    auto endRow = [&] {
        row << cell;
        rows.push_back(row);
        row.clear();
        cell.clear();
        cellStarted = false;
    };
    while (i < n) {
        const QChar c = text[i];
        // A quote is special only at the start of a cell. A quote inside a cell is kept as text,
        // and characters after a closing quote are appended to the same cell. An unclosed quote
        // runs to the end of the text.
        if (!cellStarted && c == u'"') {
            // A quoted cell: up to the quote that is not doubled.
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        cell += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += text[i++];
            }
            cellStarted = true;
            continue;
        }
        if (c == u'\t') {
            row << cell;
            cell.clear();
            cellStarted = false;
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            // CRLF is consumed as one row end, not as two rows.
            i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            endRow();
        } else {
            cell += c;
            cellStarted = true;
            ++i;
        }
    }
    // A last row without a trailing newline is still added, while a trailing newline adds no empty
    // row.
    if (cellStarted || !row.isEmpty()) endRow();
    return rows;
}

// Quotes exactly the cells ParseTabText would otherwise misread: those with a tab, CR or LF, or a
// leading quote. For example, a"b stays unquoted.
QString TabCell(const QString& cell) {
    const bool needsQuotes = cell.contains(u'\t') || cell.contains(u'\r') || cell.contains(u'\n') ||
                             cell.startsWith(u'"');
    if (!needsQuotes) return cell;
    QString inner = cell;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// Out-of-range positions and rows shorter than the column count give a static empty string, so the
// returned reference stays valid.
const QString& GridModel::cell(int row, int column) const {
    static const QString empty;
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return empty;
    const QStringList& r = Rows[size_t(row)];
    return column < r.size() ? r[column] : empty;
}

// -1 means no limit. column is not range-checked here.
int GridModel::maxChars(int column) const {
    const GridColumn& c = Columns[size_t(column)];
    return c.Unlimited ? -1 : c.Width;
}

// Out-of-range positions are ignored. The row is padded to the full column count, and the text is
// cut to the column's width.
void GridModel::setCell(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    QStringList& r = Rows[size_t(row)];
    while (r.size() < columnCount())
        r << QString();
    const int limit = maxChars(column);
    r[column] = limit >= 0 && text.size() > limit ? text.left(limit) : text;
}

// On an empty grid Row and Column both become 0. The caret goes to the end of the cell.
void GridModel::moveTo(int row, int column) {
    Row = std::clamp(row, 0, std::max(0, rowCount() - 1));
    Column = std::clamp(column, 0, std::max(0, columnCount() - 1));
    Caret = int(cell(Row, Column).size());
}

// Corners are clamped into the grid. An empty grid clears the selection instead.
void GridModel::select(int anchorRow, int anchorColumn, int endRow, int endColumn) {
    if (rowCount() == 0 || columnCount() == 0) return clearSelection();
    auto rowOf = [&](int r) { return std::clamp(r, 0, rowCount() - 1); };
    auto colOf = [&](int c) { return std::clamp(c, 0, columnCount() - 1); };
    anchorRow_ = rowOf(anchorRow), anchorColumn_ = colOf(anchorColumn);
    endRow_ = rowOf(endRow), endColumn_ = colOf(endColumn);
}

void GridModel::selectAll() {
    select(0, 0, rowCount() - 1, columnCount() - 1);
}

GridSelection GridModel::selection() const {
    // A negative anchor row means nothing is selected. The corners are then ordered, so the anchor
    // may lie below or right of the end.
    if (anchorRow_ < 0) return {};
    return {std::min(anchorRow_, endRow_), std::min(anchorColumn_, endColumn_),
            std::max(anchorRow_, endRow_), std::max(anchorColumn_, endColumn_)};
}

// Rows are joined with CRLF and cells with tabs, with no trailing line break.
QString GridModel::copyText() const {
    const GridSelection s = selection();
    if (s.empty()) return {};
    QString text;
    for (int r = s.FirstRow; r <= s.LastRow; ++r) {
        if (r > s.FirstRow) text += QStringLiteral("\r\n");
        for (int c = s.FirstColumn; c <= s.LastColumn; ++c) {
            if (c > s.FirstColumn) text += u'\t';
            text += TabCell(cell(r, c));
        }
    }
    return text;
}

QString GridModel::cut() {
    const QString text = copyText();
    const GridSelection s = selection();
    if (s.empty()) return text;
    for (int r = s.FirstRow; r <= s.LastRow; ++r)
        for (int c = s.FirstColumn; c <= s.LastColumn; ++c)
            setCell(r, c, QString());
    // If the current cell was inside the cleared block, the caret goes to 0.
    Caret = int(cell(Row, Column).size());
    return text;
}

// Pasting starts at the current cell, not at the selection, and rows and columns beyond the grid
// are dropped. setCell still truncates each cell to its column width. The return value counts
// cells written.
int GridModel::paste(const QString& text) {
    if (rowCount() == 0 || columnCount() == 0) return 0;
    const std::vector<QStringList> block = ParseTabText(text);
    int written = 0;
    for (size_t i = 0; i < block.size() && Row + int(i) < rowCount(); ++i)
        for (qsizetype j = 0; j < block[i].size() && Column + int(j) < columnCount(); ++j) {
            setCell(Row + int(i), Column + int(j), block[i][j]);
            ++written;
        }
    Caret = std::min(Caret, int(cell(Row, Column).size()));
    return written;
}

CellDialog GridModel::dialogFor(int row, int column) const {
    if (column < 0 || column >= columnCount()) return CellDialog::None;
    const GridColumn& c = Columns[size_t(column)];
    const CellDialog dt = DateTimeDialogFor(c.SqlType);
    if (dt != CellDialog::None) return dt;
    // A date or time type takes precedence. A long record needs a column wider than
    // kLongColumnChars and a cell holding at least that many characters.
    if (c.Width > kLongColumnChars && cell(row, column).size() >= kLongColumnChars)
        return CellDialog::LongRecord;
    return CellDialog::None;
}

// The caret moves inside the cell first. At the cell's start, a long-record neighbour is returned
// without moving so the caller can open its dialog.
CellDialog GridModel::left() {
    if (Caret > 0) {
        --Caret;
        return CellDialog::None;
    }
    if (Column > 0) {
        const CellDialog d = dialogFor(Row, Column - 1);
        if (d == CellDialog::LongRecord) return d;
        --Column;
        Caret = int(cell(Row, Column).size());
    }
    return CellDialog::None;
}

CellDialog GridModel::right() {
    // In a long-record cell the caret does not move, and LongRecord is returned instead. At the
    // cell's end the caret goes to the next column at 0, or stays in the last column.
    if (Caret < cell(Row, Column).size()) {
        if (dialogFor(Row, Column) == CellDialog::LongRecord) return CellDialog::LongRecord;
        ++Caret;
        return CellDialog::None;
    }
    if (Column + 1 < columnCount()) {
        ++Column;
        Caret = 0;
    }
    return CellDialog::None;
}

void GridModel::up() {
    if (Row > 0) --Row;
    // The caret keeps its offset, clamped to the new cell's length.
    Caret = std::min(Caret, int(cell(Row, Column).size()));
}

void GridModel::down() {
    if (Row + 1 < rowCount()) ++Row;
    Caret = std::min(Caret, int(cell(Row, Column).size()));
}

void GridModel::home() {
    Caret = 0;
}

void GridModel::end() {
    Caret = int(cell(Row, Column).size());
}

void GridModel::pageUp(int rowsPerPage) {
    // A rowsPerPage below 1 still moves one row.
    Row = std::max(0, Row - std::max(1, rowsPerPage));
    Caret = std::min(Caret, int(cell(Row, Column).size()));
}

void GridModel::pageDown(int rowsPerPage) {
    Row = std::clamp(Row + std::max(1, rowsPerPage), 0, std::max(0, rowCount() - 1));
    Caret = std::min(Caret, int(cell(Row, Column).size()));
}

// Wraps to the first column of the next row. At the last cell only the caret resets to 0.
void GridModel::nextCell() {
    if (Column + 1 < columnCount()) {
        ++Column;
    } else if (Row + 1 < rowCount()) {
        ++Row;
        Column = 0;
    }
    Caret = 0;
}

CellDialog GridModel::backspace() {
    // Dialog cells are not edited here; the kind is returned and nothing changes. The row test
    // covers an empty grid.
    if (const CellDialog d = dialogFor(Row, Column); d != CellDialog::None) return d;
    if (Caret <= 0 || Row >= rowCount()) return CellDialog::None;
    QString t = cell(Row, Column);
    t.remove(Caret - 1, 1);
    setCell(Row, Column, t);
    --Caret;
    return CellDialog::None;
}

CellDialog GridModel::deleteChar() {
    if (const CellDialog d = dialogFor(Row, Column); d != CellDialog::None) return d;
    QString t = cell(Row, Column);
    // At the cell's end there is nothing to delete.
    if (Caret >= t.size()) return CellDialog::None;
    t.remove(Caret, 1);
    setCell(Row, Column, t);
    return CellDialog::None;
}

CellDialog GridModel::type(QChar c) {
    if (const CellDialog d = dialogFor(Row, Column); d != CellDialog::None) return d;
    if (Row >= rowCount() || Column >= columnCount()) return CellDialog::None;
    QString t = cell(Row, Column);
    const int limit = maxChars(Column);
    // At the column's limit the character is ignored and the caret stays.
    if (limit >= 0 && t.size() >= limit) return CellDialog::None;
    t.insert(Caret, c);
    setCell(Row, Column, t);
    ++Caret;
    return CellDialog::None;
}

// 43 is taken off the height and each row counts 20, with at least one row. For example, 443 gives
// 20.
int RowsPerPage(int pageHeight) {
    return std::max(1, (pageHeight - 43) / 20);
}

// Gives the first row of each page; 45 rows at 20 per page gives 0, 20 and 40, and 0 rows gives
// none.
std::vector<int> PageStarts(int rowCount, int rowsPerPage) {
    std::vector<int> starts;
    for (int first = 0; first < rowCount; first += std::max(1, rowsPerPage))
        starts.push_back(first);
    return starts;
}

// Packs consecutive columns into bands that fit the page. Widths 30, 50 and 40 on a page of 100
// give {0, 80} and {80, 40}.
std::vector<ColumnBand> ColumnBands(const std::vector<int>& columnWidths, int pageWidth) {
    pageWidth = std::max(1, pageWidth);
    std::vector<ColumnBand> bands;
    int offset = 0;
    for (int w : columnWidths) {
        w = std::max(0, w);
        if (!bands.empty() && bands.back().width + w <= pageWidth)
            bands.back().width += w;
        else
            bands.push_back({offset, std::min(w, pageWidth)});
        offset += w;
    }
    // With no columns there is still one band the width of the page.
    if (bands.empty()) bands.push_back({0, pageWidth});
    return bands;
}

} // namespace kv
