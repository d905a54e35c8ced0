/*
 * Shows the rows of a finished wizard statement in a child window and lets the user browse, edit,
 * copy and print them. OpenTableBrowser runs the wizard and builds an AccessTables window. Its
 * constructor connects, loads the rows on a worker that offers Cancel, and fills the GridModel.
 * Mouse and key events move the grid's current cell, caret and selection, scroll through
 * showCurrent and updateScrollBars, and open a long-record or date/time dialog when the grid asks
 * for one. DrawTableGrid paints into an off-screen buffer for the screen, with selection and
 * caret, and into each printed page without them; paintEvent only copies the buffer.
 */
#include "tables/TableBrowser.h"

#include "output/Printing.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"
#include "tables/DateTimeDialogs.h"
#include "tables/TableData.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {
namespace {

constexpr QRgb kStatusGrey = qRgb(193, 193, 193);
// Room kept along the right and bottom edges for the scroll bars; the drawn buffer is the widget
// size less this on each axis.
constexpr int kScrollBarSize = 16;

// Built once on first use; charWidth and the caret position depend on it being fixed pitch, so a
// character count times charWidth gives an x offset.
const QFont& gridFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("monospace"));
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
        f.setPixelSize(12);
        f.setWeight(QFont::Normal);
        f.setStyleStrategy(QFont::NoAntialias); // crisp fixed-pitch cells, as on a grid of text
        return f;
    }();
    return font;
}

int charWidth() {
    // At least 1, so the caret division in leftDown can never divide by zero.
    static const int w = std::max(1, QFontMetrics(gridFont()).horizontalAdvance(QLatin1Char('0')));
    return w;
}

// A cell's text as drawn: at most the column's characters (and never more than 30), so it
// stays inside its column.
QString shownText(const QString& text, int columnChars) {
    // The smaller of the column's width and kLongColumnChars; e.g. a 40-character text in a
    // 10-character column draws its first 10.
    const int limit = std::min(columnChars, kLongColumnChars);
    QString t = text.size() > limit ? text.left(limit) : text;
    // Line breaks of memo texts would draw over the next row.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(u'\n', u' ')
        .replace(u'\r', u' ');
    return t;
}

} // namespace

// An error outranks the cap: (500, true, true) gives the "reading stopped" text, not the "first
// 500 rows" one.
QString BrowserStatusText(int rowCount, bool capped, bool incomplete) {
    if (incomplete)
        return Tx(" ( %1 row(s) read; reading stopped by an error )",
                  " ( 已读 %1 行; 读取因错误中止 )")
            .arg(rowCount);
    if (capped)
        return Tx(" ( only the first %1 row(s) are shown )", " ( 只显示前 %1 行 )").arg(rowCount);
    return Tx(" ( %1 row(s) affected )", " ( %1 行 )").arg(rowCount);
}

// Draws rows firstRow up to firstRow + rowLimit, cut at the row count, with columns shifted left
// by pixelOffset. With screen false the selection and caret are left out, so printed pages show
// plain cells; a cancelled load replaces the usual status text.
void DrawTableGrid(QPainter& p, const TableBrowserRecord& r, int firstRow, int rowLimit,
                   int pixelOffset, int width, int height, bool screen) {
    const GridModel& g = r.Grid;
    p.fillRect(QRect(0, 0, width, height), Qt::white);
    p.setFont(gridFont());
    static const QFontMetrics fm(gridFont());
    const int ascent = fm.ascent();
    // Status line on grey.
    const QString status =
        r.Cancelled ? Tx(" ( %1 row(s) read; cancelled )", " ( 已读 %1 行; 已取消 )").arg(g.rowCount())
                    : BrowserStatusText(g.rowCount(), r.Capped, r.Incomplete);
    // The grey box fits the status text plus 4 pixels, not the full width.
    p.fillRect(QRect(10, kStatusY, fm.horizontalAdvance(status) + 4, 16), QColor(kStatusGrey));
    p.setPen(Qt::black);
    p.drawText(QRect(10, kStatusY, width, 16), Qt::AlignLeft | Qt::AlignTop, status);

    const int lastRow = std::min(g.rowCount(), firstRow + rowLimit);
    const int rowsShown = std::max(0, lastRow - firstRow);
    // Lines stop under the last shown row or at the bottom edge; e.g. 3 shown rows end at
    // kFirstRowY - 3 + 3 * kRowPitch.
    const int gridBottom = std::min(height, kFirstRowY - 3 + rowsShown * kRowPitch);
    const GridSelection sel = screen ? g.selection() : GridSelection{};
    // Horizontal lines at 20, 40, then every 20 pixels.
    p.setPen(QColor(128, 128, 128));
    p.drawLine(0, 20, width, 20);
    for (int y = 40; y <= gridBottom; y += kRowPitch)
        p.drawLine(0, y, width, y);

    // Starts left of 0 by the scroll offset; columns lying wholly to the left are skipped but
    // still advance x, and the loop stops at the first column starting past the right edge.
    int x = -pixelOffset;
    for (int c = 0; c < g.columnCount() && x < width; ++c) {
        const GridColumn& col = g.Columns[size_t(c)];
        const int w = col.pixelWidth();
        if (x + w > 0) {
            p.setPen(Qt::black);
            p.drawText(x + 3, kHeaderY - 2 + ascent,
                       shownText(col.Label.isEmpty() ? col.Name : col.Label, col.Width));
            for (int row = firstRow; row < lastRow; ++row) {
                const int y = kFirstRowY + (row - firstRow) * kRowPitch;
                // The selection's first and last rows and columns are both inclusive.
                const bool selected = !sel.empty() && row >= sel.FirstRow && row <= sel.LastRow &&
                                      c >= sel.FirstColumn && c <= sel.LastColumn;
                if (selected) {
                    p.fillRect(QRect(x + 1, y - 2, w - 1, kRowPitch - 1), QColor(0, 0, 128));
                    p.setPen(Qt::white);
                } else {
                    p.setPen(Qt::black);
                }
                // Texts are cut to the column's characters, so no clipping is needed.
                p.drawText(x + 3, y - 2 + ascent, shownText(g.cell(row, c), col.Width));
                // Drawn only in the current cell on screen; capping Caret at the column's drawn
                // characters keeps the caret inside the text shown.
                if (screen && row == g.Row && c == g.Column) {
                    const int cx =
                        x + 3 + std::min({g.Caret, col.Width, kLongColumnChars}) * charWidth();
                    p.fillRect(QRect(cx, y + 1, 2, 10), selected ? Qt::white : Qt::black);
                }
            }
            p.setPen(QColor(128, 128, 128));
            p.drawLine(x + w, 20, x + w, gridBottom);
        }
        x += w;
    }
}

// ---- long record ----

LongRecordDialog::LongRecordDialog(LongRecordModel& model, QWidget* parent)
    : QDialog(parent), m_(model) {
    setWindowTitle(Tx("Long record", "长记录"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("text"));
    // A copy is edited, so model.Text keeps its \r\n breaks for accept to check.
    QString shown = model.Text;
    edit_->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Tx("OK", "确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tx("Cancel", "取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 300);
}

void LongRecordDialog::accept() {
    QString text = edit_->toPlainText();
    // Line breaks go back as the data source writes them.
    if (m_.Text.contains(QStringLiteral("\r\n"))) text.replace(u'\n', QStringLiteral("\r\n"));
    m_.Text = text;
    QDialog::accept();
}

bool RunLongRecordDialog(QString& text, int maxChars, QWidget* parent) {
    LongRecordModel model{text, maxChars};
    LongRecordDialog dialog(model, parent);
    // On Cancel the caller's text is left as it was.
    if (!Dialogs().run(kLongRecordTemplate, dialog, &model)) return false;
    // A negative maxChars means no limit (openCellDialog passes -1 for unlimited columns);
    // otherwise a 14-character edit with maxChars 10 keeps its first 10.
    text = maxChars >= 0 && model.Text.size() > maxChars ? model.Text.left(maxChars) : model.Text;
    return true;
}

// ---- the window ----

AccessTables::AccessTables(const WizardSource& source, const QString& tableName,
                           const QString& statement, QWidget* parent)
    : ChildWindow(parent) {
    // Paired with the decrement in the destructor.
    ++G().OpenWindowCount; // an open window the toolbar acts on, as a map is
    r_.DataSourceName = source.DataSourceName;
    r_.DriverText = source.DriverText;
    r_.TableName = tableName;
    r_.Statement = statement;
    // The table as its library spells it (a server library's recorded name).
    const QString shownTable =
        source.shownName ? source.shownName(tableName, QString()) : tableName;
    setWindowTitle(r_.DriverText + QStringLiteral(" -> ") + r_.DataSourceName +
                   QStringLiteral(" -> ") + shownTable + QStringLiteral("..."));
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole widget, the buffer plus the corner square, so Qt need not clear
    // it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    // Moving either bar shifts the view and redraws; updateScrollBars blocks these signals while
    // it sets ranges and values.
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) {
        r_.PixelOffset = v;
        redraw();
    });
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) {
        r_.FirstRow = v;
        redraw();
    });

    // A result of 0 is taken as connected; any other result leaves an empty grid marked
    // incomplete.
    if (ConnectHandles(r_.Handles, r_.DataSourceName, DataLibraryCredentials()) == 0) {
        // A statement over millions of rows (a sort) may take seconds before its first row:
        // it runs on a worker while a busy window offers Cancel.
        LoadResult result;
        StatementCancel cancel;
        int loaded = -1;
        // Driver messages raised during the run are held, then dropped after a cancel or released
        // otherwise.
        MessageHold held; // the driver's words about a cancelled statement are not news
        // The first function runs the load, capped at kMaxBrowserRows, on the worker; the second
        // is called for Cancel and signals the StatementCancel the load polls.
        Dialogs().runBusy(
            Tx("Running the statement...", "正在执行查询语句..."),
            [&] { loaded = LoadStatementRows(r_.Handles, r_.Statement, kMaxBrowserRows, result,
                                             &cancel); },
            [&] { cancel.cancel(); });
        if (result.Cancelled) {
            held.drop();
            ShowMessage(Tx("Message", "消息"),
                        Tx("The statement was cancelled: the table shows the rows read before.",
                           "查询已取消: 表中只显示取消前读出的行。"));
        } else {
            held.release();
        }
        r_.Cancelled = result.Cancelled;
        // loaded stays -1 unless the worker assigns it, so any result but 0 leaves the grid empty
        // and marks it incomplete.
        if (loaded == 0) {
            r_.Grid.Columns = std::move(result.Columns);
            r_.Grid.Rows = std::move(result.Rows);
            r_.Capped = result.Capped;
            // A cancelled load is not also reported as an error; the status line shows "cancelled"
            // instead.
            r_.Incomplete = result.Incomplete && !result.Cancelled;
        } else {
            r_.Incomplete = true;
        }
    } else {
        r_.Incomplete = true;
    }
    // The current cell starts at the top-left with the caret at its start, even for an empty grid.
    r_.Grid.moveTo(0, 0);
    r_.Grid.Caret = 0;
    // The resulting resize event builds the scroll bars and the first buffer.
    resize(640, 400);
}

AccessTables::~AccessTables() {
    DisconnectHandles(r_.Handles);
    if (G().OpenWindowCount > 0) --G().OpenWindowCount;
}

void AccessTables::onActivated() {
    // All buttons are switched off, then only Open, Copy and Print switched back on.
    auto& tb = G().ToolbarEnabled;
    tb.fill(0);
    for (ToolbarButton b : {ButtonOpen, ButtonCopy, ButtonPrint})
        tb[size_t(b)] = 1;
    if (FrameLink* f = Frame()) {
        f->grayViewAndTools();
        f->refreshToolbar();
    }
}

// Sum of all column widths; the horizontal bar's range is this less the visible width.
int AccessTables::totalWidth() const {
    int w = 0;
    for (const GridColumn& c : r_.Grid.Columns)
        w += c.pixelWidth();
    return w;
}

int AccessTables::visibleRows() const {
    const int h = height() - kScrollBarSize;
    // Rounds up so a partly visible last row is still drawn; with a pitch of 20, 45 pixels below
    // kFirstRowY give 3 rows.
    return std::max(1, (h - kFirstRowY + kRowPitch - 1) / kRowPitch);
}

void AccessTables::updateScrollBars() {
    const int w = width() - kScrollBarSize, h = height() - kScrollBarSize;
    hbar_->setGeometry(0, h, w, kScrollBarSize);
    vbar_->setGeometry(w, 0, kScrollBarSize, h);
    // Without blocking, setRange and setValue could emit valueChanged and redraw during the
    // update.
    QSignalBlocker b1(hbar_), b2(vbar_);
    hbar_->setRange(0, std::max(0, totalWidth() - w));
    hbar_->setPageStep(std::max(1, w));
    hbar_->setValue(r_.PixelOffset);
    // Rounds down, unlike visibleRows, so the range lets the last row scroll fully into view; e.g.
    // 100 rows with 10 full rows give a range of 0 to 90.
    const int fullRows = std::max(1, (h - kFirstRowY) / kRowPitch);
    vbar_->setRange(0, std::max(0, r_.Grid.rowCount() - fullRows));
    vbar_->setPageStep(fullRows);
    vbar_->setValue(r_.FirstRow);
}

void AccessTables::redraw() {
    const int w = std::max(1, width() - kScrollBarSize), h = std::max(1, height() - kScrollBarSize);
    // The buffer is reallocated only when the size changes; otherwise it is painted over.
    if (buffer_.size() != QSize(w, h)) buffer_ = QImage(w, h, QImage::Format_RGB32);
    QPainter p(&buffer_);
    DrawTableGrid(p, r_, r_.FirstRow, visibleRows(), r_.PixelOffset, w, h, true);
    p.end();
    update();
}

void AccessTables::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, buffer_);
    // The buffer stops short of the bars, so the square between them is filled with the window
    // colour.
    p.fillRect(
        QRect(width() - kScrollBarSize, height() - kScrollBarSize, kScrollBarSize, kScrollBarSize),
        palette().window());
}

void AccessTables::resizeEvent(QResizeEvent*) {
    // Keeps FirstRow within 0 to rowCount - 1 after a resize, or at 0 for an empty grid.
    r_.FirstRow = std::clamp(r_.FirstRow, 0, std::max(0, r_.Grid.rowCount() - 1));
    updateScrollBars();
    redraw();
}

bool AccessTables::cellAt(int x, int y, int* row, int* column) const {
    // Rows are measured from kFirstRowY - 3, the same top the grid lines use; a click above it,
    // below the last row or right of the last column hits no cell.
    if (y < kFirstRowY - 3) return false;
    const int r = r_.FirstRow + (y - (kFirstRowY - 3)) / kRowPitch;
    if (r >= r_.Grid.rowCount()) return false;
    int left = -r_.PixelOffset;
    for (int c = 0; c < r_.Grid.columnCount(); ++c) {
        const int w = r_.Grid.Columns[size_t(c)].pixelWidth();
        if (x >= left && x < left + w) {
            *row = r, *column = c;
            return true;
        }
        left += w;
    }
    return false;
}

void AccessTables::showCurrent() {
    GridModel& g = r_.Grid;
    const int fullRows = std::max(1, (height() - kScrollBarSize - kFirstRowY) / kRowPitch);
    // Scrolls the least needed to show Row; e.g. 10 full rows, FirstRow 0 and Row 12 give FirstRow
    // 3.
    if (g.Row < r_.FirstRow) r_.FirstRow = g.Row;
    if (g.Row >= r_.FirstRow + fullRows) r_.FirstRow = g.Row - fullRows + 1;
    int left = 0;
    for (int c = 0; c < g.Column; ++c)
        left += g.Columns[size_t(c)].pixelWidth();
    // A grid without columns gives width 0 and is never indexed.
    const int w = g.columnCount() ? g.Columns[size_t(g.Column)].pixelWidth() : 0;
    const int view = width() - kScrollBarSize;
    if (left < r_.PixelOffset) r_.PixelOffset = left;
    // Checked after the left edge, so a column wider than the view ends up with its right edge
    // visible.
    if (left + w > r_.PixelOffset + view) r_.PixelOffset = std::max(0, left + w - view);
    updateScrollBars();
    redraw();
}

void AccessTables::openCellDialog(CellDialog d) {
    GridModel& g = r_.Grid;
    // Edited on a copy; the cell is written back only when the dialog reports a change.
    QString text = g.cell(g.Row, g.Column);
    bool changed = false;
    switch (d) {
    case CellDialog::None:
        return;
    case CellDialog::LongRecord: {
        const GridColumn& c = g.Columns[size_t(g.Column)];
        changed = RunLongRecordDialog(text, c.Unlimited ? -1 : c.Width, this);
        break;
    }
    case CellDialog::Date:
        changed = RunDateTimeDialog(DateTimeKind::Date, text, this);
        break;
    case CellDialog::Time:
        changed = RunDateTimeDialog(DateTimeKind::Time, text, this);
        break;
    case CellDialog::DateTime:
        changed = RunDateTimeDialog(DateTimeKind::DateTime, text, this);
        break;
    }
    if (changed) {
        g.setCell(g.Row, g.Column, text);
        // The caret goes back to the start of the new text.
        g.Caret = 0;
    }
    redraw();
}

void AccessTables::leftDown(int x, int y) {
    int row, column;
    if (!cellAt(x, y, &row, &column)) return;
    GridModel& g = r_.Grid;
    g.Row = row, g.Column = column;
    const int left = [&] {
        int l = -r_.PixelOffset;
        for (int c = 0; c < column; ++c)
            l += g.Columns[size_t(c)].pixelWidth();
        return l;
    }();
    // Rounds to the nearest character boundary and clamps to the text length; with charWidth 7, a
    // click 12 pixels past the text start gives (12 + 3) / 7 = 2.
    g.Caret = std::clamp((x - left - 3 + charWidth() / 2) / charWidth(), 0,
                         int(g.cell(row, column).size()));
    // The anchor stays fixed while leftDrag extends the selection from it.
    anchorRow_ = row, anchorColumn_ = column;
    g.select(row, column, row, column);
    dragging_ = true;
    redraw();
    // A click alone can open the cell's dialog when dialogFor asks for one.
    openCellDialog(g.dialogFor(row, column));
}

void AccessTables::leftDrag(int x, int y) {
    int row, column;
    // Only drags that began with leftDown count; mouseMoveEvent clears dragging_ once the button
    // is up.
    if (!dragging_ || !cellAt(x, y, &row, &column)) return;
    r_.Grid.select(anchorRow_, anchorColumn_, row, column);
    redraw();
}

void AccessTables::rightClick(int, int, const QPoint& global) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("RMouseMenu"));
    QAction* copyAction = menu.addAction(Tx("Copy", "拷贝"));
    copyAction->setData(cmd::TablePopupCopy);
    // Returns the chosen action's command id, or 0 when the menu is dismissed.
    const int chosen = Dialogs().trackPopup(menu, global);
    if (chosen) onCommand(chosen);
}

void AccessTables::key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    GridModel& g = r_.Grid;
    const int page = std::max(1, (height() - kScrollBarSize - kFirstRowY) / kRowPitch);
    // Control shortcuts go through onCommand; any other Control key is ignored without moving the
    // cell.
    if (modifiers & Qt::ControlModifier) {
        switch (qtKey) {
        case Qt::Key_C:
            onCommand(cmd::TableCopy[1]);
            return;
        case Qt::Key_X:
            onCommand(cmd::TableCut[0]);
            return;
        case Qt::Key_V:
            onCommand(cmd::TablePaste[0]);
            return;
        case Qt::Key_A:
            onCommand(cmd::TableSelectAll);
            return;
        case Qt::Key_P:
            onCommand(cmd::TablePrint[1]);
            return;
        default:
            return;
        }
    }
    CellDialog d = CellDialog::None;
    switch (qtKey) {
    case Qt::Key_Left:
        d = g.left();
        break;
    case Qt::Key_Right:
        d = g.right();
        break;
    case Qt::Key_Up:
        g.up();
        break;
    case Qt::Key_Down:
        g.down();
        break;
    case Qt::Key_Home:
        g.home();
        break;
    case Qt::Key_End:
        g.end();
        break;
    case Qt::Key_PageUp:
        g.pageUp(page);
        break;
    case Qt::Key_PageDown:
        g.pageDown(page);
        break;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        g.nextCell();
        break;
    case Qt::Key_Backspace:
        d = g.backspace();
        break;
    case Qt::Key_Delete:
        d = g.deleteChar();
        break;
    case Qt::Key_Insert:
        ShowMessage(Tx("Error message", "错误信息"),
                    Tx("You didn't select INSERT INTO", "你没有选择 INSERT INTO"));
        return;
    default:
        // Only a printable first character is typed into the cell.
        if (!text.isEmpty() && text[0].isPrint()) d = g.type(text[0]);
        break;
    }
    if (d == CellDialog::LongRecord && (qtKey == Qt::Key_Left || qtKey == Qt::Key_Right)) {
        // The long-record dialog of the neighbouring (Left) or current (Right) cell.
        if (qtKey == Qt::Key_Left) --g.Column;
    }
    // The cell is scrolled into view before any dialog opens on it.
    showCurrent();
    openCellDialog(d);
}

int AccessTables::copy() {
    const QString text = r_.Grid.copyText();
    // Returns 0 only with no text and no selection; an empty text with a selection still goes to
    // the clipboard.
    if (text.isEmpty() && r_.Grid.selection().empty()) return 0;
    QApplication::clipboard()->setText(text);
    return 1;
}

int AccessTables::cut() {
    // Without a selection nothing is cut and the clipboard is left alone.
    if (r_.Grid.selection().empty()) return 0;
    QApplication::clipboard()->setText(r_.Grid.cut());
    redraw();
    return 1;
}

int AccessTables::paste() {
    const int written = r_.Grid.paste(QApplication::clipboard()->text());
    redraw();
    return written;
}

std::vector<ColumnBand> AccessTables::printBands(int pageWidth) const {
    std::vector<int> widths;
    for (const GridColumn& c : r_.Grid.Columns)
        widths.push_back(c.pixelWidth());
    // ColumnBands groups the column widths into bands that fit the page width.
    return ColumnBands(widths, pageWidth);
}

// The grid prints at the size the screen shows it (its 12-pixel text at 9 pt), its rows down
// the pages and, when it is wider than a page, its columns in bands of whole columns, each band
// on pages of its own.
int AccessTables::print() {
    const int keepFirst = r_.FirstRow;
    const int result = PrintPages(
        QStringLiteral("Information"), kScreenSizePage,
        [this](int width, int height) {
            // Pages are row pages times column bands, with at least one row page so an empty table
            // still prints its header; e.g. 3 row pages and 2 bands give 6 pages.
            const int rowPages = int(PageStarts(r_.Grid.rowCount(), RowsPerPage(height)).size());
            return std::max(1, rowPages) * int(printBands(width).size());
        },
        [this](QPainter& p, int page, int w, int h) {
            const std::vector<ColumnBand> bands = printBands(w);
            const int perPage = RowsPerPage(h);
            // Pages cycle through the bands first: with 2 bands, page 3 draws band 1 of the second
            // row page, starting at row perPage.
            const ColumnBand& band = bands[size_t(page) % bands.size()];
            DrawTableGrid(p, r_, int(size_t(page) / bands.size()) * perPage, perPage, band.offset,
                          band.width, h, false);
        });
    // The screen's first row is put back and the window redrawn after printing.
    r_.FirstRow = keepFirst;
    redraw();
    return result;
}

void AccessTables::onCommand(int id, long long) {
    if (cmd::IsOneOf(id, cmd::TableCopy)) {
        copy();
    } else if (cmd::IsOneOf(id, cmd::TableCut)) {
        cut();
    } else if (cmd::IsOneOf(id, cmd::TablePaste)) {
        paste();
    } else if (id == cmd::TableSelectAll) {
        r_.Grid.selectAll();
        redraw();
    } else if (cmd::IsOneOf(id, cmd::TablePrint)) {
        print();
    } else if (id == cmd::TableDeleteRecord) {
        ShowMessage(Tx("Error message", "错误信息"),
                    Tx("You didn't select DELETE FROM", "你没有选择 DELETE FROM"));
    } else if (id == cmd::TableUpdateRecord) {
        ShowMessage(Tx("Message", "消息"),
                    Tx("You didn't select FOR UPDATE", "你没有选择 FOR UPDATE"));
    }
}

void AccessTables::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) leftDown(p.x(), p.y());
    if (e->button() == Qt::RightButton) rightClick(p.x(), p.y(), e->globalPosition().toPoint());
}

void AccessTables::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) {
        const QPoint p = e->position().toPoint();
        leftDrag(p.x(), p.y());
    } else {
        dragging_ = false;
    }
}

void AccessTables::keyPressEvent(QKeyEvent* e) {
    key(e->key(), e->modifiers(), e->text());
}

void AccessTables::wheelEvent(QWheelEvent* e) {
    // 120 units per wheel notch scroll 3 rows, upwards for a forward turn; the bar clamps the
    // value and its signal redraws.
    vbar_->setValue(vbar_->value() - e->angleDelta().y() / 40);
}

AccessTables* OpenTableBrowser(SqlWizard& wizard, QWidget* dialogParent) {
    // No window when the wizard is cancelled or no statement can be built.
    if (RunSqlWizard(wizard, dialogParent) != kWizardFinished) return nullptr;
    const QString statement = FinishedStatement(wizard);
    if (statement.isEmpty()) return nullptr;
    // The window is named after the first selected column's table, or the step-1 table when no
    // columns were chosen.
    const QString table =
        wizard.Query.Columns.empty() ? wizard.Table : wizard.Query.Columns.front().TableName;
    // The wait cursor covers the constructor's connecting and loading.
    WaitCursorScope wait;
    return new AccessTables(wizard.Source, table, statement);
}

} // namespace kv
