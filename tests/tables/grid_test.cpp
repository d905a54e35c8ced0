#include "tables/GridModel.h"

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

namespace {

kv::GridModel Grid(int rows, int columns, int width = 10) {
    kv::GridModel g;
    for (int c = 0; c < columns; ++c) {
        kv::GridColumn col;
        col.Name = QString("C%1").arg(c);
        col.SqlType = SQL_VARCHAR;
        col.Width = width;
        g.Columns.push_back(col);
    }
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << QString("r%1c%2").arg(r).arg(c);
        g.Rows.push_back(row);
    }
    return g;
}

TEST(Grid, CopyIsTabSeparatedWithSpreadsheetQuoting) {
    kv::GridModel g = Grid(3, 3);
    g.Columns[1].Unlimited = g.Columns[2].Unlimited = true;
    g.setCell(0, 1, "line one\r\nline two");
    g.setCell(1, 1, "a\tb");
    g.setCell(2, 1, "\"quoted\" start");
    g.setCell(2, 2, "mid \"quote\"");
    g.select(2, 2, 0, 1); // any corner order
    EXPECT_EQ(g.copyText(), "\"line one\r\nline two\"\tr0c2\r\n"
                            "\"a\tb\"\tr1c2\r\n"
                            "\"\"\"quoted\"\" start\"\tmid \"quote\"");
    // The same block parses back into the same cells.
    const auto rows = kv::ParseTabText(g.copyText());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], QStringList({"line one\r\nline two", "r0c2"}));
    EXPECT_EQ(rows[1], QStringList({"a\tb", "r1c2"}));
    EXPECT_EQ(rows[2], QStringList({"\"quoted\" start", "mid \"quote\""}));
}

TEST(Grid, ParseTable) {
    struct Case {
        const char* text;
        std::vector<QStringList> rows;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {{"a"}}},
        {"a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a\tb\nc\td", {{"a", "b"}, {"c", "d"}}},
        {"a\t\tc", {{"a", "", "c"}}},
        {"\"x\ny\"\tz", {{"x\ny", "z"}}},
        {"\r\n", {{""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::ParseTabText(c.text), c.rows) << c.text;
}

TEST(Grid, PasteIsClippedToTheGridAndTheWidth) {
    kv::GridModel g = Grid(4, 4, 5);
    g.moveTo(3, 3); // the last row and column
    EXPECT_EQ(g.paste("a\tb\tc\r\nd\te\tf\r\ng\th\ti"), 1);
    EXPECT_EQ(g.cell(3, 3), "a");
    EXPECT_EQ(g.rowCount(), 4);
    g.moveTo(1, 1);
    EXPECT_EQ(g.paste("123456789\tx\r\ny\tz"), 4);
    EXPECT_EQ(g.cell(1, 1), "12345"); // cut to the column's 5 characters
    EXPECT_EQ(g.cell(2, 2), "z");
    EXPECT_EQ(g.cell(0, 0), "r0c0");
}

TEST(Grid, CutEmptiesTheSelection) {
    kv::GridModel g = Grid(2, 2);
    g.select(0, 0, 0, 1);
    EXPECT_EQ(g.cut(), "r0c0\tr0c1");
    EXPECT_EQ(g.cell(0, 0), "");
    EXPECT_EQ(g.cell(1, 0), "r1c0");
    g.clearSelection();
    EXPECT_EQ(g.copyText(), "");
}

TEST(Grid, KeysMoveTheCaretAndAskForDialogs) {
    kv::GridModel g = Grid(3, 3, 10);
    g.moveTo(0, 0);
    EXPECT_EQ(g.Caret, 4);
    g.right(); // at the end: next cell
    EXPECT_EQ(g.Column, 1);
    EXPECT_EQ(g.Caret, 0);
    g.left();
    EXPECT_EQ(g.Column, 0);
    g.type(u'X'); // inserted at the caret
    EXPECT_EQ(g.cell(0, 0), "r0c0X");
    g.backspace();
    EXPECT_EQ(g.cell(0, 0), "r0c0");
    g.home();
    g.deleteChar();
    EXPECT_EQ(g.cell(0, 0), "0c0");
    g.pageDown(10);
    EXPECT_EQ(g.Row, 2);
    g.nextCell();
    g.nextCell();
    g.nextCell(); // past the last column: next row stays at the last row
    EXPECT_EQ(g.Column, 2);

    // A full cell takes no more characters.
    g.moveTo(1, 0);
    g.setCell(1, 0, "0123456789");
    g.end();
    g.type(u'!');
    EXPECT_EQ(g.cell(1, 0), "0123456789");

    // Date/time and long cells ask for their dialog.
    g.Columns[1].SqlType = SQL_TYPE_TIMESTAMP;
    g.moveTo(0, 1);
    EXPECT_EQ(g.type(u'1'), kv::CellDialog::DateTime);
    EXPECT_EQ(g.backspace(), kv::CellDialog::DateTime);
    g.Columns[2].Width = 100;
    g.setCell(0, 2, QString(30, u'a'));
    g.moveTo(0, 2);
    g.home();
    EXPECT_EQ(g.right(), kv::CellDialog::LongRecord);
    g.setCell(0, 2, QString(29, u'a'));
    EXPECT_EQ(g.right(), kv::CellDialog::None);
}

TEST(Grid, PagesHoldEveryRow) {
    // 143 units high: (143 - 43) / 20 = 5 rows a page.
    const int perPage = kv::RowsPerPage(143);
    EXPECT_EQ(perPage, 5);
    EXPECT_EQ(kv::PageStarts(1, perPage), std::vector<int>{0});
    EXPECT_EQ(kv::PageStarts(5, perPage), std::vector<int>{0});
    EXPECT_EQ(kv::PageStarts(6, perPage), (std::vector<int>{0, 5}));
    EXPECT_EQ(kv::PageStarts(0, perPage), std::vector<int>{});
    EXPECT_EQ(kv::RowsPerPage(10), 1); // a page always holds a row
}

TEST(Grid, ColumnPixelWidths) {
    kv::GridColumn c;
    c.Width = 10;
    EXPECT_EQ(c.pixelWidth(), 89);
    c.Width = 30;
    EXPECT_EQ(c.pixelWidth(), 249);
    c.Width = 31;
    EXPECT_EQ(c.pixelWidth(), 249);
}

} // namespace

// A grid wider than the page prints in bands of whole columns.
TEST(GridPrint, ColumnBandsOfWholeColumns) {
    using B = kv::ColumnBand;
    struct Case {
        std::vector<int> widths;
        int page;
        std::vector<B> bands;
    } cases[] = {
        {{100, 200, 300}, 800, {{0, 600}}},                      // all on one page
        {{300, 300, 300}, 800, {{0, 600}, {600, 300}}},          // the third goes over
        {{300, 300, 200}, 800, {{0, 800}}},                      // exactly the page
        {{900, 100}, 800, {{0, 800}, {900, 100}}},               // too wide a column is cut
        {{100, 900, 100}, 800, {{0, 100}, {100, 800}, {1000, 100}}},
        {{}, 800, {{0, 800}}},                                   // no columns: one page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.widths.size() << " columns on " << c.page);
        EXPECT_EQ(kv::ColumnBands(c.widths, c.page), c.bands);
    }
}
