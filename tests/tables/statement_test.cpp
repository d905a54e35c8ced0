/*
 * Tests `WizardQuery`, which collects selected columns with `append` and builds SELECT text in
 * steps. `step1` writes the columns and FROM, `step2` adds conditions and `step3` adds ORDER BY.
 * `valuePart` turns typed condition values into SQL literals, and order positions are kept
 * numbered 1, 2, 3 as entries are added, removed or moved out. `Col` and `Query` build the inputs,
 * and every column shares one data source name.
 */
#include "tables/SqlStatement.h"

#include <gtest/gtest.h>

namespace {

// The defaults are a VARCHAR type and the "SQLite3" driver. `step1` compares the driver text to
// refuse mixing databases.
kv::SelectedColumn Col(const QString& table, const QString& name, int type = SQL_VARCHAR,
                       const QString& driver = "SQLite3") {
    kv::SelectedColumn c;
    c.DriverText = driver;
    c.DataSourceName = "KVDataLib";
    c.TableName = table;
    c.Column.Name = name;
    c.Column.SqlType = SQLSMALLINT(type);
    return c;
}

kv::WizardQuery Query(std::vector<kv::SelectedColumn> columns) {
    kv::WizardQuery q;
    // The EXPECT only records a failed append; the query is still returned.
    EXPECT_FALSE(q.append(columns).isError());
    return q;
}

// Names are written as "Table"."Column", and a quote inside a name is doubled, so Be"trag becomes
// "Be""trag". Columns are joined by ",\r\n", and FROM lists each distinct table once, in
// first-seen order.
TEST(Statement, Step1QuotesNamesAndJoinsWithCrLf) {
    kv::WizardQuery q = Query({Col("T", "A"), Col("T", "B")});
    QString s;
    ASSERT_FALSE(q.step1(&s).isError());
    EXPECT_EQ(s, "SELECT \"T\".\"A\",\r\n\"T\".\"B\"\r\nFROM \"T\"");

    q = Query({Col("Order Details", "Unit Price"), Col("Umsätze", "Be\"trag"),
               Col("Order Details", "OrderID")});
    ASSERT_FALSE(q.step1(&s).isError());
    EXPECT_EQ(s, "SELECT \"Order Details\".\"Unit Price\",\r\n\"Umsätze\".\"Be\"\"trag\",\r\n"
                 "\"Order Details\".\"OrderID\"\r\nFROM \"Order Details\", \"Umsätze\"");

    // A driver that has no identifier quote.
    q.Quote = " ";
    ASSERT_FALSE(q.step1(&s).isError());
    EXPECT_TRUE(s.startsWith("SELECT Order Details.Unit Price,"));
}

// A 44-character column name appears whole and quoted, not shortened.
TEST(Statement, NamesAreKeptInFull) {
    const QString longName = QString(40, u'x') + "Ende";
    kv::WizardQuery q = Query({Col("T", longName)});
    QString s;
    ASSERT_FALSE(q.step1(&s).isError());
    EXPECT_TRUE(s.contains("\"" + longName + "\""));
}

// A refusal comes back as a `StatementError` with Title and Text. For mixed drivers the title
// names both drivers joined by " & ".
TEST(Statement, RefusalsLeaveTheStatement) {
    QString s = "previous";
    kv::WizardQuery none;
    EXPECT_EQ(none.step1(&s).Text, "Cannot find selected fields");
    kv::WizardQuery twoDrivers = Query({Col("T", "A"), Col("T", "B", SQL_VARCHAR, "Other")});
    const kv::StatementError e = twoDrivers.step1(&s);
    EXPECT_EQ(e.Title, "Error message: SQLite3 & Other");
    EXPECT_EQ(e.Text, "You cannot access two or more different databases at one time");

    // 19 distinct tables pass, a 20th is refused, repeated tables count once.
    std::vector<kv::SelectedColumn> cols;
    // Each pass adds two columns of table Ti plus a repeat of T0.C, giving 57 columns over 19
    // distinct tables.
    for (int i = 0; i < 19; ++i) {
        cols.push_back(Col(QString("T%1").arg(i), "A"));
        cols.push_back(Col(QString("T%1").arg(i), "B"));
        cols.push_back(Col("T0", "C"));
    }
    kv::WizardQuery nineteen = Query(cols);
    EXPECT_FALSE(nineteen.step1(&s).isError());
    // T19 becomes the twentieth distinct table.
    cols.push_back(Col("T19", "A"));
    kv::WizardQuery twenty = Query(cols);
    EXPECT_EQ(twenty.step1(&s).Text, "You have selected too many tables");
    // `s` still holds the statement from the successful nineteen-table call, so the refused call
    // left it unchanged.
    EXPECT_EQ(s.left(8), "SELECT \"");
}

// `append` is all-or-nothing. A third batch of 100 would make 300 columns, more than 255, so it is
// refused and the count stays 200. A batch of 55 then reaches exactly 255 and is accepted.
TEST(Statement, ColumnLimitIs255) {
    kv::WizardQuery q;
    std::vector<kv::SelectedColumn> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(Col("T", QString("C%1").arg(i)));
    EXPECT_FALSE(q.append(hundred).isError());
    EXPECT_FALSE(q.append(hundred).isError());
    EXPECT_EQ(q.append(hundred).Text, "You can select at most 255 columns");
    EXPECT_EQ(q.Columns.size(), 200u);
    hundred.resize(55);
    EXPECT_FALSE(q.append(hundred).isError());
    EXPECT_EQ(q.Columns.size(), 255u);
}

TEST(Statement, ConditionValues) {
    kv::WizardQuery q =
        Query({Col("Customers", "ContactName"), Col("Orders", "Freight", SQL_DOUBLE),
               Col("Orders", "OrderDate", SQL_TYPE_TIMESTAMP), Col("Customers", "Other Name")});
    struct Case {
        int column;
        const char* op;
        const char* value;
        const char* part; // nullptr: refused with `error`
        const char* error;
    };
    // Text values are single-quoted with inner quotes doubled. A value that exactly matches a
    // selected "Table.Column", case included, becomes a quoted column reference. Empty or blank
    // values are refused. BETWEEN splits on "and" in any case and needs two values. IN takes
    // optional parentheses, splits on commas and refuses an empty item. Numeric columns accept
    // only numbers, written bare, and timestamps are quoted like text.
    const Case cases[] = {
        {0, "=", "O'Brien", "'O''Brien'", nullptr},
        {0, "=", "O", "'O'", nullptr}, // a prefix of a column is still a value
        {0, "=", "Customers.Other Name", "\"Customers\".\"Other Name\"", nullptr},
        {0, "=", "customers.other name", "'customers.other name'", nullptr},
        {0, "=", "", nullptr, "Enter a value for the condition"},
        {0, "=", "   ", nullptr, "Enter a value for the condition"},
        {0, "LIKE", "A%", "'A%'", nullptr},
        {0, "BETWEEN", "A and M", "'A' AND 'M'", nullptr},
        {0, "BETWEEN", "A", nullptr, "BETWEEN needs two values: a AND b"},
        {0, "IN", "(Berlin, O'Hara)", "('Berlin', 'O''Hara')", nullptr},
        {0, "IN", "a,,b", nullptr, "IN needs a list of values: a, b, c"},
        {1, ">", "12.5", "12.5", nullptr},
        {1, ">", "-3e2", "-3e2", nullptr},
        {1, ">", "1; DROP TABLE x", nullptr, "The value is not a number: 1; DROP TABLE x"},
        {1, "BETWEEN", "10 AND 20", "10 AND 20", nullptr},
        {1, "IN", "1, 2, 3", "(1, 2, 3)", nullptr},
        {2, ">=", "1996-07-04 00:00:00", "'1996-07-04 00:00:00'", nullptr},
    };
    for (const Case& c : cases) {
        // The preset "unchanged" shows that a refusal leaves the output untouched.
        QString part = "unchanged";
        const kv::StatementError e = q.valuePart(c.column, c.op, c.value, &part);
        if (c.part) {
            EXPECT_FALSE(e.isError()) << c.value << ": " << e.Text.toStdString();
            EXPECT_EQ(part, c.part) << c.value;
        } else {
            EXPECT_EQ(e.Text, c.error) << c.value;
            EXPECT_EQ(part, "unchanged");
        }
    }
}

TEST(Statement, ConditionSlotsAndStep2) {
    kv::WizardQuery q = Query({Col("T", "A"), Col("T", "N", SQL_INTEGER)});
    // The arguments are the connector, a column index, the operator and the value. `step2` places
    // each condition on its own CRLF-ended line after FROM.
    EXPECT_FALSE(q.addCondition("WHERE", 0, "=", "abc").isError());
    EXPECT_FALSE(q.addCondition("AND NOT", 1, "<", "5").isError());
    EXPECT_EQ(q.Columns[0].ConditionCount, 1);
    QString s;
    ASSERT_FALSE(q.step2(&s).isError());
    EXPECT_EQ(s, "SELECT \"T\".\"A\",\r\n\"T\".\"N\"\r\nFROM \"T\"\r\n"
                 "WHERE \"T\".\"A\" = 'abc'\r\nAND NOT \"T\".\"N\" < 5\r\n");
    q.removeCondition(0);
    EXPECT_EQ(q.conditionList(), QStringList{"AND NOT \"T\".\"N\" < 5"});
    // Nine more plus the one remaining make ten, so the eleventh is refused.
    for (int i = 1; i < 10; ++i)
        EXPECT_FALSE(q.addCondition("OR", 1, "=", QString::number(i)).isError());
    EXPECT_EQ(q.addCondition("OR", 1, "=", "11").Text, "At most 10 conditions");
    EXPECT_EQ(q.conditionList().size(), 10);
    // Long conditions are kept whole.
    kv::WizardQuery big = Query({Col("T", "A")});
    const QString value(300, u'v');
    // A 300-character value is kept whole in the condition text.
    EXPECT_FALSE(big.addCondition("WHERE", 0, "=", value).isError());
    EXPECT_TRUE(big.conditionList()[0].endsWith(value + "'"));
}

TEST(Statement, OrderPositionsStayContiguous) {
    kv::WizardQuery q = Query({Col("T", "A"), Col("T", "B"), Col("T", "C")});
    // With no order entries, `orderText` is just CRLF. Each entry is written as "name DIR ", with
    // ",\r\n" between entries.
    EXPECT_EQ(q.orderText(), "\r\n");
    q.orderBy(0, "ASC");
    q.orderBy(1, "DESC");
    EXPECT_EQ(q.orderText(), "ORDER BY \"T\".\"A\" ASC ,\r\n\"T\".\"B\" DESC \r\n");
    // Done twice on one column: same position, new direction, no hole.
    q.orderBy(0, "DESC");
    q.orderBy(2, "ASC");
    // Each `orderList` entry is the position, two spaces, and the unquoted Table.Column.
    EXPECT_EQ(q.orderList(), QStringList({"1  T.A", "2  T.B", "3  T.C"}));
    EXPECT_EQ(q.Columns[0].Direction, "DESC");
    // This drops T.A, which held position 1, and the remaining entries renumber from 1.
    q.removeOrder(1);
    EXPECT_EQ(q.orderList(), QStringList({"1  T.B", "2  T.C"}));
    // A re-added column goes to the end of the order.
    q.orderBy(0, "ASC");
    EXPECT_EQ(q.orderList(), QStringList({"1  T.B", "2  T.C", "3  T.A"}));
    // Moving a column out of the selection takes it out of the order too.
    q.moveOut({"T.B"});
    EXPECT_EQ(q.orderList(), QStringList({"1  T.C", "2  T.A"}));
    QString s;
    ASSERT_FALSE(q.step3(&s).isError());
    EXPECT_EQ(s, "SELECT \"T\".\"A\",\r\n\"T\".\"C\"\r\nFROM \"T\"\r\n"
                 "ORDER BY \"T\".\"C\" ASC ,\r\n\"T\".\"A\" ASC \r\n");
    ASSERT_FALSE(q.defaultStatement(&s).isError());
    EXPECT_EQ(s, "SELECT \"T\".\"A\",\r\n\"T\".\"C\"\r\nFROM \"T\"\r\n"
                 "ORDER BY \"T\".\"C\" ASC ,\r\n\"T\".\"A\" ASC \r\n");
}

// With equal entries, `moveOut` removes only the first match.
TEST(Statement, MoveOutTakesTheFirstOfEqualEntries) {
    kv::WizardQuery q = Query({Col("T", "A"), Col("T", "B"), Col("T", "A")});
    q.moveOut({"T.A"});
    EXPECT_EQ(q.tcTexts(), QStringList({"T.B", "T.A"}));
}

} // namespace
