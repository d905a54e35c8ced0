// The table browser (window class "AccessTables"): the rows of a finished wizard statement in a
// grid of text cells, read over the window's own connection. Edits, cuts and pastes change only
// the window's copy; nothing is ever written back to the data source.
#pragma once

#include "db/Odbc.h"
#include "platform/ChildWindow.h"
#include "tables/GridModel.h"
#include "tables/SqlWizard.h"

#include <QDialog>
#include <QImage>

class QPainter;
class QPlainTextEdit;
class QScrollBar;

namespace kv {

inline constexpr int kLongRecordTemplate = 113;

// Commands the browser answers.
// Grid geometry (pixels).
inline constexpr int kStatusY = 3, kHeaderY = 23, kFirstRowY = 43, kRowPitch = 20;

// What a browser window shows and keeps.
struct TableBrowserRecord {
    OdbcHandles Handles; // the window's own connection
    QString DataSourceName, DriverText, TableName;
    QString Statement;
    GridModel Grid;
    bool Capped = false, Incomplete = false;
    bool Cancelled = false; // the user cancelled the statement while it ran
    int FirstRow = 0;    // first visible row
    int PixelOffset = 0; // horizontal scroll in pixels
};

// The status line of a loaded result.
QString BrowserStatusText(int rowCount, bool capped, bool incomplete);

// Draws status line, header and the rows from `firstRow` that fit `height` into a page `width`
// pixels wide, scrolled `pixelOffset` to the left. Only visible cells are drawn. `screen` adds
// the selection and the caret.
void DrawTableGrid(QPainter& p, const TableBrowserRecord& r, int firstRow, int rowLimit,
                   int pixelOffset, int width, int height, bool screen);

// "Long record" dialog (113): one cell's text, cut to the column's width (-1: no limit).
struct LongRecordModel {
    QString Text;
    int MaxChars = -1;
};
class LongRecordDialog : public QDialog {
    Q_OBJECT
public:
    LongRecordDialog(LongRecordModel& model, QWidget* parent = nullptr);
    void accept() override;

private:
    LongRecordModel& m_;
    QPlainTextEdit* edit_;
};
bool RunLongRecordDialog(QString& text, int maxChars, QWidget* parent = nullptr);

class AccessTables : public ChildWindow {
    Q_OBJECT
public:
    // Connects to the source, runs the statement and shows its rows (at most 1 000). A failing
    // connection or statement leaves the window open with the rows read (possibly none).
    AccessTables(const WizardSource& source, const QString& tableName, const QString& statement,
                 QWidget* parent = nullptr);
    ~AccessTables() override;

    QString windowClass() const override { return QStringLiteral("AccessTables"); }
    void onCommand(int id, long long param = 0) override;
    // Open, Copy and Print act on a table: the toolbar offers them, View and Tools are grayed.
    void onActivated() override;

    TableBrowserRecord& record() { return r_; }
    const QImage& backBuffer() const { return buffer_; }

    // Mouse and keys in client coordinates, as the event handlers pass them.
    void leftDown(int x, int y);
    void leftDrag(int x, int y);
    void rightClick(int x, int y, const QPoint& global);
    void key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

    // Cell under a client point; false outside the rows.
    bool cellAt(int x, int y, int* row, int* column) const;
    int visibleRows() const;
    void redraw(); // repaints the back buffer

    int copy();
    int cut();
    int paste();
    int print(); // 0, kPrintCancelled or -1 (output/Printing.h)
    // The bands of whole columns the grid prints in on a page `pageWidth` grid pixels wide.
    std::vector<ColumnBand> printBands(int pageWidth) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab moves through the cells

private:
    void openCellDialog(CellDialog d);
    void showCurrent(); // scrolls the current cell into view
    void updateScrollBars();
    int totalWidth() const;

    TableBrowserRecord r_;
    QImage buffer_;
    QScrollBar *hbar_, *vbar_;
    bool dragging_ = false;
    int anchorRow_ = 0, anchorColumn_ = 0;
};

// The table-browser command: runs the wizard and, when it finished, creates the browser window
// on its statement (the caller places it). nullptr when the wizard was cancelled.
AccessTables* OpenTableBrowser(SqlWizard& wizard, QWidget* dialogParent);

} // namespace kv
