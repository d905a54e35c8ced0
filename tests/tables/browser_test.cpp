// The wizard and the browser driven through the scripted dialogs on the imported Northwind,
// DateTestDatabase and ASampleDatabase.
#include "TablesFixture.h"

#include "output/Printing.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "tables/DateTimeDialogs.h"
#include "tables/TableBrowser.h"
#include "tables/TableData.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <sqlite3.h>

#include <memory>

namespace {

using kvtest::TablesFixture;

// Every row of a query on the imported file, as texts.
std::vector<QStringList> Rows(const QString& file, const char* sql) {
    // Runs `sql` straight on the imported SQLite file and returns every row as texts, so each test
    // can compare the browser's grid with what SQLite itself returns for the same query.
    std::vector<QStringList> rows;
    sqlite3* db = nullptr;
    // The file is opened read-only, so the comparison query cannot change the data the browser
    // reads. The result of the open is not checked here; a failure shows up at the prepare below.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // When preparing fails, EXPECT_EQ records a failure with SQLite's own message, but the
    // function goes on. `st` stays null, the loop is skipped and an empty list is returned, so the
    // callers' row-count assertions fail as well.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        // Every column is read as text. A NULL value, for which sqlite3_column_text gives a null
        // pointer, becomes an empty QString. The grid is therefore compared by text only: NULL and
        // empty look the same.
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        rows.push_back(row);
    }
    // sqlite3_finalize accepts a null statement, so this cleanup also runs after a failed prepare.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The scripted dialog hands its model to the answer as void*. Step restores the type, so each
// answer can be written against the model it drives. The dialog number it is paired with must
// really carry a Model, because static_cast does not check this.
template <class Model> kv::DialogAnswer Step(std::function<void(Model&)> act) {
    return {true, [act](void* m) { act(*static_cast<Model*>(m)); }};
}

// Step 1 answered with every column of one table, then Finish.
kv::DialogAnswer AllColumnsOf(const char* table) {
    // ASSERT_TRUE inside this void lambda returns only from the lambda. If the table is missing,
    // the failure is recorded, the rest of the step is skipped, and the wizard carries on with
    // whatever the dialog does next.
    return Step<kv::SelectColumnsModel>([table](kv::SelectColumnsModel& m) {
        ASSERT_TRUE(m.chooseTable(QString::fromUtf8(table)));
        m.selectAll();
        m.finish();
    });
}

// indexOf gives -1 for a name that is not among the columns. EXPECT_GE records that, but -1 is
// still returned and passed on to select().
int ColumnIndex(const kv::SelectColumnsModel& m, const char* name) {
    const int i = int(m.columnNames().indexOf(QString::fromUtf8(name)));
    EXPECT_GE(i, 0) << name;
    return i;
}

// Points the wizard at the data library and runs it through to the browser. The unique_ptr deletes
// the browser when the test ends. A null result means the run produced no browser, so every caller
// asserts it first.
std::unique_ptr<kv::AccessTables> Browse(kv::SqlWizard& wizard) {
    wizard.Source = kv::DataLibrarySource();
    return std::unique_ptr<kv::AccessTables>(kv::OpenTableBrowser(wizard, nullptr));
}

// Counts page objects in the raw PDF bytes. "/Type /Page /Parent" matches, while "/Type /Pages"
// does not, because the character after "Page" must not be 's'. Latin-1 keeps one character per
// byte. It returns -1 when the file cannot be opened, which never equals an expected count.
int PdfPages(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return int(QString::fromLatin1(f.readAll())
                   .count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// Walks all three wizard steps (the answers for 105, 103 and 110), then checks the statement
// built, the one refusal message and the rows against SQLite.
TEST_F(TablesFixture, WizardConditionOrderAndBrowserRows) {
    KV_REQUIRE_LIBRARY("nwind.mdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({105, Step<kv::SelectColumnsModel>([](kv::SelectColumnsModel& m) {
                                EXPECT_TRUE(m.W.Tables.contains("Order Details"));
                                ASSERT_TRUE(m.chooseTable("Order Details"));
                                m.select({ColumnIndex(m, "OrderID"), ColumnIndex(m, "ProductID"),
                                          ColumnIndex(m, "Quantity")});
                                m.next();
                            })});
    dialogs.answers.insert({103, Step<kv::ConditionsModel>([](kv::ConditionsModel& m) {
                                m.Column = 0;
                                m.Operator = "BETWEEN";
                                m.Value = "10248 AND 10250";
                                EXPECT_TRUE(m.done());
                                // The keyword joins the second condition to the first. Quantity is
                                // numeric, so the text value must be refused by done() and leave
                                // exactly one message, which is checked at 715.
                                m.Keyword = "AND NOT";
                                m.Column = 2;
                                m.Operator = "=";
                                m.Value = "O'Brien"; // not a number: refused
                                EXPECT_FALSE(m.done());
                                m.Value = "5";
                                EXPECT_TRUE(m.done());
                                m.next();
                            })});
    // Each done() adds one sort key. Two of them give "DESC ," on the first ORDER BY line and "ASC
    // " on the last.
    dialogs.answers.insert({110, Step<kv::OrderModel>([](kv::OrderModel& m) {
                                m.Column = 0;
                                m.Direction = "DESC";
                                m.done();
                                m.Column = 1;
                                m.Direction = "ASC";
                                m.done();
                                m.finish();
                            })});
    kv::SqlWizard wizard;
    auto browser = Browse(wizard);
    ASSERT_TRUE(browser);
    // dialogs.shown lists the dialogs in the order they appeared, so this also proves no step was
    // shown twice or skipped.
    EXPECT_EQ(dialogs.shown, (std::vector<int>{105, 103, 110}));
    // Every column is qualified by its quoted table, and each clause sits on its own line ending
    // in CRLF, including the last one.
    EXPECT_EQ(browser->record().Statement,
              "SELECT \"Order Details\".\"OrderID\",\r\n\"Order Details\".\"ProductID\",\r\n"
              "\"Order Details\".\"Quantity\"\r\nFROM \"Order Details\"\r\n"
              "WHERE \"Order Details\".\"OrderID\" BETWEEN 10248 AND 10250\r\n"
              "AND NOT \"Order Details\".\"Quantity\" = 5\r\n"
              "ORDER BY \"Order Details\".\"OrderID\" DESC ,\r\n"
              "\"Order Details\".\"ProductID\" ASC \r\n");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].second, "The value is not a number: O'Brien");

    // The same filter and order, written by hand for SQLite. Requiring more than two rows makes
    // the first and last rows distinct, so matching both checks the filter and the sort direction
    // together.
    const auto expected = Rows(kvtest::ImportedAccessFile("nwind.mdb"),
                               "SELECT OrderID, ProductID, Quantity FROM \"Order Details\" "
                               "WHERE OrderID BETWEEN 10248 AND 10250 AND NOT Quantity = 5 "
                               "ORDER BY OrderID DESC, ProductID ASC");
    const kv::GridModel& g = browser->record().Grid;
    ASSERT_EQ(g.rowCount(), int(expected.size()));
    ASSERT_GT(g.rowCount(), 2);
    EXPECT_EQ(g.Rows.front(), expected.front());
    EXPECT_EQ(g.Rows.back(), expected.back());
    EXPECT_EQ(browser->windowTitle(), "SQLite3 -> KVDataLib -> Order Details...");
    // The result is small, so Capped is false and the status text only gives the count, e.g. " ( 3
    // row(s) affected )" for three rows.
    EXPECT_EQ(kv::BrowserStatusText(g.rowCount(), browser->record().Capped, false),
              QString(" ( %1 row(s) affected )").arg(expected.size()));
}

TEST_F(TablesFixture, DateConditionThroughTheDateTimeDialog) {
    KV_REQUIRE_LIBRARY("nwind.mdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({105, Step<kv::SelectColumnsModel>([](kv::SelectColumnsModel& m) {
                                ASSERT_TRUE(m.chooseTable("Orders"));
                                m.select({ColumnIndex(m, "OrderID"), ColumnIndex(m, "CustomerID"),
                                          ColumnIndex(m, "OrderDate")});
                                m.next();
                            })});
    dialogs.answers.insert({103, Step<kv::ConditionsModel>([](kv::ConditionsModel& m) {
                                // Column 1 is CustomerID, a text column. The refusal leaves the
                                // message pair (column name, text) that is checked at 759.
                                m.Column = 1; // not a date: refused
                                EXPECT_FALSE(m.dateTimeCondition());
                                m.Column = 2;
                                // Column 2 is OrderDate, and choosing it opens dialog 123, whose
                                // answer is at 751.
                                ASSERT_TRUE(m.dateTimeCondition());
                                m.Operator = ">=";
                                EXPECT_TRUE(m.done());
                                m.finish();
                            })});
    dialogs.answers.insert({123, Step<kv::DateTimeDialogModel>([](kv::DateTimeDialogModel& m) {
                                // The dialog opens with every field empty. The six fields entered
                                // are year, then month down to second; "1996", "5", "1", "0", "0",
                                // "0" come out zero-padded as '1996-05-01 00:00:00' in the
                                // statement checked at 761.
                                EXPECT_EQ(m.Fields, kv::DateTimeFields{});
                                m.Fields = {"1996", "5", "1", "0", "0", "0"};
                            })});
    kv::SqlWizard wizard;
    auto browser = Browse(wizard);
    ASSERT_TRUE(browser);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0],
              std::make_pair(QString("CustomerID"), QString("The data type is not date/time")));
    EXPECT_TRUE(browser->record().Statement.contains(
        "WHERE \"Orders\".\"OrderDate\" >= '1996-05-01 00:00:00'"));
    const auto expected =
        Rows(kvtest::ImportedAccessFile("nwind.mdb"),
             "SELECT OrderID, CustomerID, OrderDate FROM Orders WHERE OrderDate >= '1996-05-01'");
    const kv::GridModel& g = browser->record().Grid;
    ASSERT_EQ(g.rowCount(), int(expected.size()));
    ASSERT_GT(g.rowCount(), 0);
    EXPECT_EQ(g.Rows.front(), expected.front());
    EXPECT_EQ(g.Rows.back(), expected.back());

    // The date cell opens the date-and-time dialog filled with its text; OK replaces it.
    kv::DateTimeFields opened;
    // A second answer for 123, used when the cell is clicked below. The test relies on the answers
    // for one dialog number being used in the order they were inserted. `opened` is captured by
    // reference to record what the dialog was filled with.
    dialogs.answers.insert({123, Step<kv::DateTimeDialogModel>([&](kv::DateTimeDialogModel& m) {
                                opened = m.Fields;
                                m.Fields.Day = "2";
                            })});
    browser->resize(800, 600);
    int row = -1, column = -1;
    // 18 + 80 + 9 + 80 + 9 + 5 = 201. cellAt at 781 confirms that this point falls in row 0,
    // column 2.
    const int x = 2 * 9 + 8 * 10 + 9 + 8 * 10 + 9 + 5; // inside the third column
    ASSERT_TRUE(browser->cellAt(x, kv::kFirstRowY + 2, &row, &column));
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(0, 2));
    browser->leftDown(x, kv::kFirstRowY + 2);
    EXPECT_EQ(opened, kv::SplitDateTimeText(kv::DateTimeKind::DateTime, expected.front()[2]));
    // Only the day is changed. For a first date of "1996-07-04 00:00:00", left(8) is "1996-07-",
    // and the cell must read "1996-07-02 00:00:00".
    EXPECT_EQ(g.cell(0, 2), expected.front()[2].left(8) + "02 00:00:00");
}

TEST_F(TablesFixture, OrderDetailsShowsTheFirstThousandAndSaysSo) {
    KV_REQUIRE_LIBRARY("nwind.mdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({105, AllColumnsOf("Order Details")});
    kv::SqlWizard wizard;
    auto browser = Browse(wizard);
    ASSERT_TRUE(browser);
    const kv::TableBrowserRecord& r = browser->record();
    // Order Details has more rows than the grid keeps, so exactly 1000 are shown, Capped is set,
    // and the status text says so instead of giving a count.
    EXPECT_EQ(r.Grid.rowCount(), 1000);
    EXPECT_EQ(r.Grid.columnCount(), 5);
    EXPECT_TRUE(r.Capped);
    EXPECT_FALSE(r.Incomplete);
    EXPECT_EQ(kv::BrowserStatusText(1000, r.Capped, r.Incomplete),
              " ( only the first 1000 row(s) are shown )");
    EXPECT_TRUE(messages.messages.empty());
    // Only OrderID and ProductID of the first and last shown rows are compared with SQLite's first
    // 1000 rows, taken in its own order without ORDER BY.
    const auto first = Rows(kvtest::ImportedAccessFile("nwind.mdb"),
                            "SELECT OrderID, ProductID FROM \"Order Details\" LIMIT 1000");
    EXPECT_EQ(r.Grid.Rows.front().mid(0, 2), first.front());
    EXPECT_EQ(r.Grid.Rows.back().mid(0, 2), first.back());
}

TEST_F(TablesFixture, MemoAndPhotoColumnsAreReadInFull) {
    KV_REQUIRE_LIBRARY("nwind.mdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({105, Step<kv::SelectColumnsModel>([](kv::SelectColumnsModel& m) {
                                ASSERT_TRUE(m.chooseTable("Employees"));
                                m.select({ColumnIndex(m, "LastName"), ColumnIndex(m, "Photo"),
                                          ColumnIndex(m, "Notes")});
                                m.finish();
                            })});
    kv::SqlWizard wizard;
    auto browser = Browse(wizard);
    ASSERT_TRUE(browser);
    // length(Photo) gives the byte count that the grid shows in place of the binary value, e.g.
    // "<binary 21626 bytes>" for a photo of 21626 bytes.
    const auto expected = Rows(kvtest::ImportedAccessFile("nwind.mdb"),
                               "SELECT LastName, length(Photo), Notes FROM Employees");
    const kv::GridModel& g = browser->record().Grid;
    ASSERT_EQ(g.rowCount(), int(expected.size()));
    ASSERT_GT(g.rowCount(), 0);
    for (int i = 0; i < g.rowCount(); ++i) {
        EXPECT_EQ(g.cell(i, 0), expected[size_t(i)][0]);
        EXPECT_EQ(g.cell(i, 1), QString("<binary %1 bytes>").arg(expected[size_t(i)][1]));
        EXPECT_EQ(g.cell(i, 2), expected[size_t(i)][2]);
    }
    EXPECT_TRUE(messages.messages.empty());

    // A memo text of 30 characters or more is edited in the long-record dialog, in full.
    ASSERT_GE(expected[0][2].size(), 30);
    QString opened;
    dialogs.answers.insert({113, Step<kv::LongRecordModel>([&](kv::LongRecordModel& m) {
                                opened = m.Text;
                                // MaxChars -1 means the dialog receives the full memo, matched
                                // against SQLite's text at 845.
                                EXPECT_EQ(m.MaxChars, -1);
                                m.Text = "changed";
                            })});
    browser->record().Grid.moveTo(0, 2);
    // A printable key on the current cell (0, 2) opens the dialog. The text typed is not put in;
    // the dialog's text replaces the cell.
    browser->key(Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(opened, expected[0][2]);
    EXPECT_EQ(g.cell(0, 2), "changed");
    EXPECT_EQ(g.Columns[2].pixelWidth(), 249);
}

TEST_F(TablesFixture, Umsaetze) {
    KV_REQUIRE_LIBRARY("nwind.mdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    // The table name is not ASCII. AllColumnsOf and Rows both pass the literal on as UTF-8 bytes,
    // so the source must be saved in UTF-8.
    dialogs.answers.insert({105, AllColumnsOf("Umsätze")});
    kv::SqlWizard wizard;
    auto browser = Browse(wizard);
    ASSERT_TRUE(browser);
    const auto expected = Rows(kvtest::ImportedAccessFile("nwind.mdb"), "SELECT * FROM Umsätze");
    EXPECT_EQ(browser->record().Grid.rowCount(), int(expected.size()));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(TablesFixture, NamesWithSpaces) {
    KV_REQUIRE_LIBRARY("ASampleDatabase.accdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({105, AllColumnsOf("Asset Items")});
    kv::SqlWizard wizard;
    auto browser = Browse(wizard);
    ASSERT_TRUE(browser);
    const auto expected =
        Rows(kvtest::ImportedAccessFile("ASampleDatabase.accdb"), "SELECT * FROM \"Asset Items\"");
    const kv::GridModel& g = browser->record().Grid;
    ASSERT_EQ(g.rowCount(), int(expected.size()));
    // When the table is empty, the column count is compared with itself, so only the row count is
    // really tested.
    EXPECT_EQ(g.columnCount(), int(expected.empty() ? g.columnCount() : expected[0].size()));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(TablesFixture, DatesAndMemosSurviveCopyAndPaste) {
    KV_REQUIRE_LIBRARY("DateTestDatabase.mdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({105, AllColumnsOf("DateTest")});
    kv::SqlWizard wizard;
    auto browser = Browse(wizard);
    ASSERT_TRUE(browser);
    kv::GridModel& g = browser->record().Grid;
    const auto expected = Rows(kvtest::ImportedAccessFile("DateTestDatabase.mdb"),
                               "SELECT * FROM DateTest ORDER BY rowid");
    ASSERT_EQ(g.rowCount(), int(expected.size()));
    for (int i = 0; i < g.rowCount(); ++i)
        EXPECT_EQ(g.Rows[size_t(i)], expected[size_t(i)]) << i;
    // At least one value must contain CRLF, a memo with line breaks, so the copy and paste below
    // has to keep line breaks inside a cell.
    bool crlf = false;
    for (const QStringList& row : g.Rows)
        crlf = crlf || row.join("").contains("\r\n");
    EXPECT_TRUE(crlf);
    // A year before 1000 has to keep four digits, "0632", and must not be shifted or cut.
    EXPECT_TRUE(g.Rows[3][1].startsWith("0632-01-01"));

    const std::vector<QStringList> before = g.Rows;
    browser->onCommand(kv::cmd::TableSelectAll);
    browser->onCommand(kv::cmd::ToolCopy);
    const QString copied = QApplication::clipboard()->text();
    // The clipboard text has to parse back into exactly the grid's rows. This holds even with the
    // CRLF inside cells.
    EXPECT_EQ(kv::ParseTabText(copied), before);
    // The cut must empty the cells (0, 0 is checked). Pasting at (0, 0) then has to restore every
    // row from the clipboard.
    browser->onCommand(kv::cmd::TableCut[1]);
    EXPECT_EQ(g.cell(0, 0), "");
    g.moveTo(0, 0);
    browser->onCommand(kv::cmd::TablePaste[0]);
    EXPECT_EQ(g.Rows, before);
}

TEST_F(TablesFixture, HandEditedStatementWithOtherColumns) {
    KV_REQUIRE_LIBRARY("nwind.mdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    // Two hand-written statements replace the one built from the selection {0, 1, 2}. The grid
    // must take its columns from the statement: 1 in the first case, and 6 in the second, the last
    // being the constant 7.
    for (const char* edited :
         {"SELECT OrderID FROM \"Order Details\" WHERE OrderID = 10248",
          "SELECT OrderID, ProductID, Quantity, Discount, UnitPrice, 7 FROM \"Order Details\" "
          "WHERE OrderID = 10248"}) {
        dialogs.answers.insert(
            {105, Step<kv::SelectColumnsModel>([edited](kv::SelectColumnsModel& m) {
                 ASSERT_TRUE(m.chooseTable("Order Details"));
                 m.select({0, 1, 2});
                 m.StatementBox = edited;
                 m.finish();
             })});
        kv::SqlWizard wizard;
        auto browser = Browse(wizard);
        ASSERT_TRUE(browser);
        const auto expected = Rows(kvtest::ImportedAccessFile("nwind.mdb"), edited);
        const kv::GridModel& g = browser->record().Grid;
        ASSERT_EQ(g.rowCount(), int(expected.size()));
        // The column count is taken from the first expected row, so order 10248 must have at least
        // one line.
        EXPECT_EQ(g.columnCount(), int(expected[0].size()));
        EXPECT_EQ(g.Rows[0][0], "10248");
        EXPECT_EQ(g.Rows[0].back(), expected[0].back());
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(TablesFixture, BackAndNextKeepTheChoicesCancelEndsTheRun) {
    KV_REQUIRE_LIBRARY("nwind.mdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({105, Step<kv::SelectColumnsModel>([](kv::SelectColumnsModel& m) {
                                ASSERT_TRUE(m.chooseTable("Customers"));
                                m.select({0, 1});
                                m.next();
                            })});
    dialogs.answers.insert({103, Step<kv::ConditionsModel>([](kv::ConditionsModel& m) {
                                m.Value = "ALFKI";
                                EXPECT_TRUE(m.done());
                                m.next();
                            })});
    // Back from the order step must show the conditions again with the one condition kept (955).
    // Back again must show the columns with both choices and the built statement kept (959-962).
    dialogs.answers.insert({110, Step<kv::OrderModel>([](kv::OrderModel& m) { m.back(); })});
    dialogs.answers.insert({103, Step<kv::ConditionsModel>([](kv::ConditionsModel& m) {
                                EXPECT_EQ(m.W.Query.conditionList().size(), 1);
                                m.back();
                            })});
    dialogs.answers.insert({105, Step<kv::SelectColumnsModel>([](kv::SelectColumnsModel& m) {
                                EXPECT_EQ(
                                    m.W.Query.tcTexts(),
                                    QStringList({"Customers.CustomerID", "Customers.CompanyName"}));
                                EXPECT_TRUE(m.StatementBox.startsWith("SELECT \"Customers\""));
                                // Each cancel() asks the question once. messages.answers gives the
                                // replies in order: -1 (No) keeps the wizard open, then 1 (Yes)
                                // ends it.
                                EXPECT_FALSE(m.cancel()); // answered No
                                EXPECT_TRUE(m.cancel());  // answered Yes
                            })});
    messages.answers = {-1, 1};
    kv::SqlWizard wizard;
    wizard.Source = kv::DataLibrarySource();
    EXPECT_EQ(kv::RunSqlWizard(wizard), kv::kWizardCancelled);
    // Two showings each of 105 and 103, matching the two answers inserted for each number.
    EXPECT_EQ(dialogs.shown, (std::vector<int>{105, 103, 110, 103, 105}));
    ASSERT_EQ(messages.questions.size(), 2u);
    EXPECT_EQ(messages.questions[0],
              std::make_pair(QString("Confirmation"), QString("Do you want to exit the process?")));

    // A new run starts empty.
    dialogs.answers.insert({105, Step<kv::SelectColumnsModel>([](kv::SelectColumnsModel& m) {
                                EXPECT_TRUE(m.W.Query.Columns.empty());
                                EXPECT_FALSE(m.next()); // nothing selected
                            })});
    EXPECT_EQ(kv::RunSqlWizard(wizard), kv::kWizardCancelled);
    EXPECT_EQ(messages.messages.back(),
              std::make_pair(QString("Message"), QString("Cannot find selected fields")));
}

TEST_F(TablesFixture, PrintsEveryRowOnPagesAndKeepsTheView) {
    KV_REQUIRE_LIBRARY("nwind.mdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    QTemporaryDir out;
    // The rows a page holds on the default PDF page, as the browser computes them.
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    probe.setOutputFileName(out.filePath("probe.pdf"));
    // Two passes. The first uses 1 row, for one page. The second uses a page's rows plus one,
    // which forces exactly a second page.
    for (int rows : {1, -1}) {
        const bool one = rows == 1;
        dialogs.answers.insert({105, AllColumnsOf("Order Details")});
        kv::SqlWizard wizard;
        auto browser = Browse(wizard);
        ASSERT_TRUE(browser);
        browser->resize(700, 500);
        const int width = kv::ScreenSizeWidth(probe.width(), probe.logicalDpiX());
        const int perPage =
            kv::RowsPerPage(kv::LogicalPageHeight(width, probe.width(), probe.height()));
        ASSERT_EQ(browser->printBands(width).size(), 1u); // Order Details fits a page's width
        // The grid must have more rows than perPage + 1, so that resizing at 1007 really truncates
        // it.
        ASSERT_LT(perPage + 1, 1000);
        auto& grid = browser->record().Grid;
        grid.Rows.resize(size_t(one ? 1 : perPage + 1));
        // The view is scrolled to row 3. If printing started there, perPage - 2 rows would fit on
        // one page. Two pages therefore show that every row from the first is printed, and 1013
        // shows the scroll position comes back unchanged.
        browser->record().FirstRow = one ? 0 : 3;
        const QString pdf = out.filePath(one ? "one.pdf" : "two.pdf");
        // printFiles supplies the file the scripted print dialog writes to, one entry for each
        // print() call.
        dialogs.printFiles << pdf;
        EXPECT_EQ(browser->print(), 0);
        EXPECT_EQ(PdfPages(pdf), one ? 1 : 2);
        EXPECT_EQ(browser->record().FirstRow, one ? 0 : 3);
    }
    // A grid wider than the page: each band of columns on pages of its own.
    {
        dialogs.answers.insert({105, AllColumnsOf("Order Details")});
        kv::SqlWizard wizard;
        auto browser = Browse(wizard);
        ASSERT_TRUE(browser);
        auto& grid = browser->record().Grid;
        grid.Rows.resize(1);
        // With one row left, each band of columns must take exactly one page, so the page count
        // equals the number of bands.
        for (kv::GridColumn& c : grid.Columns)
            c.Width = 40; // 249 grid pixels each
        const int width = kv::ScreenSizeWidth(probe.width(), probe.logicalDpiX());
        const size_t bands = browser->printBands(width).size();
        ASSERT_GE(bands, 2u);
        const QString pdf = out.filePath("wide.pdf");
        dialogs.printFiles << pdf;
        EXPECT_EQ(browser->print(), 0);
        EXPECT_EQ(PdfPages(pdf), int(bands));
    }
    // No printer to print on.
    kv::SqlWizard wizard;
    dialogs.answers.insert({105, AllColumnsOf("Shippers")});
    auto browser = Browse(wizard);
    ASSERT_TRUE(browser);
    // With no printer available, print() returns -1 and leaves the error message checked next.
    dialogs.noPrinter = true;
    EXPECT_EQ(browser->print(), -1);
    EXPECT_TRUE(messages.has("Error message", "Cannot find printer"));
}

TEST_F(TablesFixture, RecordCommandsAnswerThatTheStatementWasNotForThem) {
    KV_REQUIRE_LIBRARY("nwind.mdb");
    kv::MessageRecorder messages;
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({105, AllColumnsOf("Shippers")});
    kv::SqlWizard wizard;
    auto browser = Browse(wizard);
    ASSERT_TRUE(browser);
    // The statement is a plain SELECT, so delete, update and insert (the Insert key) each refuse
    // with their own message. The three messages must come in this order, and the update refusal
    // is titled "Message" while the other two are "Error message".
    browser->onCommand(kv::cmd::TableDeleteRecord);
    browser->onCommand(kv::cmd::TableUpdateRecord);
    browser->key(Qt::Key_Insert, Qt::NoModifier, {});
    ASSERT_EQ(messages.messages.size(), 3u);
    EXPECT_EQ(messages.messages[0],
              std::make_pair(QString("Error message"), QString("You didn't select DELETE FROM")));
    EXPECT_EQ(messages.messages[1],
              std::make_pair(QString("Message"), QString("You didn't select FOR UPDATE")));
    EXPECT_EQ(messages.messages[2],
              std::make_pair(QString("Error message"), QString("You didn't select INSERT INTO")));
    // The right button offers Copy.
    dialogs.popupChoices = {kv::cmd::TablePopupCopy};
    // Row 0, columns 0 to 1 are selected, so the popup's Copy must put both cells on the clipboard
    // joined by a tab.
    browser->record().Grid.select(0, 0, 0, 1);
    browser->rightClick(5, kv::kFirstRowY + 2, {});
    EXPECT_EQ(dialogs.popupsShown, std::vector<QString>{"RMouseMenu"});
    EXPECT_EQ(dialogs.popupTexts[0], QStringList{"+Copy"});
    EXPECT_EQ(QApplication::clipboard()->text(),
              browser->record().Grid.cell(0, 0) + "\t" + browser->record().Grid.cell(0, 1));
    // File > Copy reaches the browser too.
    browser->record().Grid.select(1, 0, 1, 0);
    browser->onCommand(kv::cmd::FileCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), browser->record().Grid.cell(1, 0));
}

// Needs no Access file: it sets the library table by hand, and TearDown clears it. The bare
// "KVMapLib" in entry 1 is not registered, so the registered "KVMapLib1" in entry 8 is chosen.
// Once entry 8 is cleared and entry 1 is registered, entry 1 is chosen.
TEST_F(TablesFixture, NumberedMapLibrariesUseTheFirstNumberedOne) {
    auto& libs = kv::Libraries();
    libs[1].DataSourceName = "KVMapLib"; // the bare prefix: never registered
    libs[1].Registered = 0;
    libs[8].DataSourceName = "KVMapLib1";
    libs[8].DriverText = "SQLite3";
    libs[8].Registered = 1;
    const kv::TableSource s = kv::WizardTableSource();
    EXPECT_EQ(s.LibraryIndex, 8);
    EXPECT_EQ(s.DataSourceName, "KVMapLib1");
    libs[8] = {};
    libs[1].Registered = 1;
    EXPECT_EQ(kv::WizardTableSource().LibraryIndex, 1);
}

} // namespace

// A statement that takes long before its first row (a sort over millions of rows) runs while a
// busy window offers Cancel; Cancel ends it early, says so once, and the window stays usable.
TEST_F(TablesFixture, ALongStatementRunsBusyAndCancelEndsIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath("long.sqlite");
    {
        sqlite3* db = nullptr;
        // A three-row table gives the quick case something to read. Both cases connect through the
        // same data source.
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Registered only as a data source. The browser is built below from a WizardSource, not from a
    // library entry.
    kvtest::OdbcSandbox::addDataSource("KVLongLib", file);
    kv::WizardSource source;
    source.DataSourceName = "KVLongLib";
    source.DriverText = "SQLite3";
    // Hundreds of millions of generated rows, sorted: far longer than any test may wait.
    const QString endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                            "LIMIT 400000000) SELECT x FROM c ORDER BY x % 7919 DESC";
    struct Case {
        QString statement;
        int cancelAfterMs;
        bool cancelled;
        int rows;
    } cases[] = {{"SELECT x FROM t ORDER BY x DESC", -1, false, 3}, {endless, 300, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        kv::MessageRecorder messages;
        kv::ScriptedDialogs dialogs;
        dialogs.cancelBusyAfterMs = c.cancelAfterMs;
        // The constructor runs the statement itself. By the next line the busy window has come and
        // gone, and exactly once, even for the quick statement.
        kv::AccessTables browser(source, "t", c.statement);
        ASSERT_EQ(dialogs.busyTexts, QStringList{"Running the statement..."});
        EXPECT_EQ(browser.record().Cancelled, c.cancelled);
        EXPECT_EQ(browser.record().Grid.rowCount(), c.rows);
        // A cancelled run must leave only its own message. No second message from the driver's
        // error may be shown.
        if (c.cancelled) {
            // One message, the cancellation's; the driver's words about it are not shown.
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].second,
                      "The statement was cancelled: the table shows the rows read before.");
        } else {
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_EQ(browser.record().Grid.cell(0, 0), "3");
        }
    }
}
