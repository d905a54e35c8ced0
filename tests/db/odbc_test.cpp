// The ODBC layer against the real unixODBC driver manager and the SQLite3 driver.
#include "OdbcSandbox.h"
#include "db/Libraries.h"
#include "db/Odbc.h"
#include "db/OdbcStatement.h"
#include "db/SqlText.h"
#include "platform/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using kvtest::OdbcSandbox;
using kvtest::Sqlite;

namespace {

class OdbcTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        sandbox = std::make_unique<OdbcSandbox>();
        // Libraries() and the connection slots are process-wide, so each test starts by blanking
        // every entry. Otherwise a data source or connection left by an earlier test would carry
        // over.
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
        kv::ResetConnectionSlots();
        db = sandbox->file("lib.sqlite");
        // Each row exercises one case. 'x   ' has trailing blanks for trimming, the all-NULL row
        // is for clearing bound values, and 'O''Brien' stores O'Brien, an apostrophe that quoting
        // must keep inside its literal.
        Sqlite(db, "CREATE TABLE T(k VARCHAR(20), n INTEGER, s SMALLINT, p BLOB);"
                   "INSERT INTO T VALUES('x   ', 7, 3, x'0102030405');"
                   "INSERT INTO T VALUES(NULL, NULL, NULL, NULL);"
                   "INSERT INTO T VALUES('O''Brien', 1, 1, x'00');");
        sandbox->addDataSource("KVTest", db);
        // Only entry 1 names a data source. Entry 2 stays empty, so ConnectLibrary(2) has an entry
        // to refuse.
        kv::Libraries()[1].DataSourceName = "KVTest";
    }
    void TearDown() override {
        // Tests that go through ConnectLibrary leave the shared library connection open. It is
        // closed here, before the entries it was made from are blanked.
        kv::DisconnectLibrary();
        for (auto& e : kv::Libraries())
            e = kv::LibraryEntry{};
    }
    // Connects `h` to the test data source.
    void connect(kv::OdbcHandles& h) {
        // ConnectHandles returns 0 on success. On failure the last recorded message is appended to
        // the assertion output. A fatal assertion here returns from connect only, not from the
        // calling test.
        ASSERT_EQ(kv::ConnectHandles(h, "KVTest", kv::OdbcCredentials{}), 0) << lastMessage();
        ASSERT_NE(h.dbc, nullptr);
    }

    // Gives the newest recorded message as title, a space, then text, or an empty string when
    // nothing was recorded.
    std::string lastMessage() const {
        if (messages.messages.empty()) return {};
        return (messages.messages.back().first + " " + messages.messages.back().second)
            .toStdString();
    }

    std::unique_ptr<OdbcSandbox> sandbox;
    QString db;
    kv::MessageRecorder messages;
};

// ---- the checker --------------------------------------------------------------------------

TEST(OdbcChecker, NonFailingResultsPassSilentlyAtEveryStage) {
    kv::MessageRecorder messages;
    struct Case {
        int stage;
        SQLRETURN result;
    };
    // Stages 1 to 3 count even SQL_INVALID_HANDLE as not failing. Stage 4 leaves it out because at
    // that stage it releases every handle, as InvalidHandleAtStatementLevelReleasesEveryHandle
    // shows.
    const Case cases[] = {
        {1, SQL_SUCCESS},           {1, SQL_SUCCESS_WITH_INFO}, {1, SQL_INVALID_HANDLE},
        {1, SQL_NO_DATA_FOUND},     {2, SQL_SUCCESS},           {2, SQL_SUCCESS_WITH_INFO},
        {2, SQL_INVALID_HANDLE},    {2, SQL_NO_DATA_FOUND},     {3, SQL_SUCCESS},
        {3, SQL_SUCCESS_WITH_INFO}, {3, SQL_INVALID_HANDLE},    {3, SQL_NO_DATA_FOUND},
        {4, SQL_SUCCESS},           {4, SQL_SUCCESS_WITH_INFO}, {4, SQL_NO_DATA_FOUND},
    };
    // The handles are rebuilt for each case, so a release in one case cannot be masked by a later
    // one. The fake pointers are safe only while the checker returns 0 and touches nothing.
    for (const Case& c : cases) {
        // Dummy non-zero handles: nothing may be released for these results.
        kv::OdbcHandles h{reinterpret_cast<SQLHENV>(0x10), reinterpret_cast<SQLHDBC>(0x20),
                          reinterpret_cast<SQLHSTMT>(0x30)};
        EXPECT_EQ(kv::CheckOdbcResult(h, c.result, c.stage), 0) << c.stage << " " << c.result;
        EXPECT_EQ(h.env, reinterpret_cast<SQLHENV>(0x10));
        EXPECT_EQ(h.stmt, reinterpret_cast<SQLHSTMT>(0x30));
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST(OdbcChecker, AllocationFailuresShowTheirTextAndFreeTheEnvironment) {
    KV_REQUIRE_SQLITE_DRIVER();
    OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    const struct {
        int stage;
        const char* text;
    } cases[] = {{1, "SQL_ERROR = SQLAllocEnv( &henv )"},
                 {2, "SQL_ERROR = SQLAllocConnect( ... )"}};
    for (const auto& c : cases) {
        messages.clear();
        kv::OdbcHandles h;
        // A real environment is allocated so the checker has something to free. Stage 1 or 2 with
        // SQL_ERROR must return -1, null the environment and record one "ODBC Error" message
        // naming the failed call.
        ASSERT_NE(SQLAllocEnv(&h.env), SQL_ERROR);
        EXPECT_EQ(kv::CheckOdbcResult(h, SQL_ERROR, c.stage), -1);
        EXPECT_EQ(h.env, nullptr);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].first, "ODBC Error");
        EXPECT_EQ(messages.messages[0].second, c.text);
    }
}

TEST_F(OdbcTest, ConnectFailureShowsTheDriversWordsAndReleasesEverything) {
    // The data source points at a file that does not exist. Connecting must fail with -1, leave
    // both handles null, and record one message: the native-separator path, the reason, then the
    // driver's text.
    const QString missing = sandbox->file("missing.sqlite");
    sandbox->addDataSource("KVMissing", missing);
    kv::OdbcHandles h;
    EXPECT_EQ(kv::ConnectHandles(h, "KVMissing", kv::OdbcCredentials{}), -1);
    EXPECT_EQ(h.env, nullptr);
    EXPECT_EQ(h.dbc, nullptr);
    ASSERT_EQ(messages.messages.size(), 1u);
    // The file named, what is wrong with it, and the driver's own words below.
    EXPECT_EQ(messages.messages[0].first, "Error message");
    EXPECT_TRUE(messages.messages[0].second.startsWith("Cannot read the library file\n" +
                                                       QDir::toNativeSeparators(missing) +
                                                       "\nThe file is missing."))
        << messages.messages[0].second.toStdString();
    EXPECT_TRUE(messages.messages[0].second.contains("SQLite"))
        << messages.messages[0].second.toStdString();
    // The SQLite driver would otherwise create an empty database at the path. The test asserts the
    // file is still absent after the failed connect.
    EXPECT_FALSE(QFileInfo::exists(missing)) << "connecting must never create a library file";
}

TEST_F(OdbcTest, UnknownDataSourceIsReportedByTheDriverManager) {
    kv::OdbcHandles h;
    EXPECT_EQ(kv::ConnectHandles(h, "NoSuchSource", kv::OdbcCredentials{}), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    // The driver manager's SQLSTATE becomes the message title when the data source name is
    // unknown.
    EXPECT_EQ(messages.messages[0].first, "IM002");
}

TEST_F(OdbcTest, StatementErrorDropsTheStatementButKeepsTheConnection) {
    kv::OdbcHandles h;
    connect(h);
    {
        kv::OdbcStatement st(h);
        ASSERT_TRUE(st.ok());
        // A failed execute returns -1, frees only the statement handle (h.stmt becomes null) and
        // keeps h.dbc. Any further fetch on that statement returns -1.
        EXPECT_EQ(st.execute(QStringLiteral("SELECT * FROM NoSuchTable")), -1);
        EXPECT_FALSE(st.ok());
        EXPECT_EQ(h.stmt, nullptr);
        EXPECT_EQ(st.fetch(), -1); // nothing more happens on a failed statement
    }
    ASSERT_EQ(messages.messages.size(), 1u);
    // The title is the five-character SQLSTATE, and the text carries the driver's "no such table".
    EXPECT_EQ(messages.messages[0].first.size(), 5);
    EXPECT_TRUE(messages.messages[0].second.contains("no such table"));
    ASSERT_NE(h.dbc, nullptr);
    // A new statement on the same connection must still execute, which proves the connection
    // survived the error.
    kv::OdbcStatement again(h);
    EXPECT_EQ(again.execute(QStringLiteral("SELECT k FROM T")), 0);
    again.release();
    kv::DisconnectHandles(h);
}

TEST_F(OdbcTest, InvalidHandleAtStatementLevelReleasesEveryHandle) {
    kv::OdbcHandles h;
    connect(h);
    // A statement handle is allocated directly so that stage 4 has all three handles to release.
    ASSERT_NE(SQLAllocStmt(h.dbc, &h.stmt), SQL_ERROR);
    EXPECT_EQ(kv::CheckOdbcResult(h, SQL_INVALID_HANDLE, 4), -1);
    EXPECT_EQ(h.env, nullptr);
    EXPECT_EQ(h.dbc, nullptr);
    EXPECT_EQ(h.stmt, nullptr);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "Error message");
    EXPECT_EQ(messages.messages[0].second, "SQLAllocStmt = SQL_INVALID_HANDLE");
}

// ---- connections --------------------------------------------------------------------------

TEST_F(OdbcTest, LibraryConnectionConnectsByNameAndDisconnects) {
    // ConnectLibrary(1) connects with entry 1's data source name and stores the handles in
    // LibraryConnection(). DisconnectLibrary nulls both env and dbc.
    ASSERT_EQ(kv::ConnectLibrary(1), 0);
    EXPECT_NE(kv::LibraryConnection().dbc, nullptr);
    EXPECT_EQ(kv::DisconnectLibrary(), 0);
    EXPECT_EQ(kv::LibraryConnection().env, nullptr);
    EXPECT_EQ(kv::LibraryConnection().dbc, nullptr);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(kv::ConnectLibrary(2), -1); // an entry without a data source
}

TEST_F(OdbcTest, ConnectionSlotsConnectOnlyNamedSlots) {
    kv::ConnectionSlotSet set;
    set.assign(1, "KVTest", "SQLite3");
    // assign cuts a 60-character name and driver text to 49 characters each.
    set.assign(7, QString(60, u'N'), QString(60, u'D'));
    EXPECT_EQ(set.Slots[7].DataSourceName.size(), 49);
    EXPECT_EQ(set.Slots[7].DriverText.size(), 49);

    // An unnamed slot returns 0 but allocates nothing. Callers get success for slots they never
    // configured.
    EXPECT_EQ(kv::ConnectSlot(set, 0), 0); // no name: not connected, nothing allocated
    EXPECT_EQ(set.Slots[0].handles.env, nullptr);
    ASSERT_EQ(kv::ConnectSlot(set, 1), 0) << lastMessage();
    EXPECT_NE(set.Slots[1].handles.dbc, nullptr);
    {
        kv::OdbcStatement st(set.Slots[1].handles);
        EXPECT_EQ(st.execute(QStringLiteral("SELECT k FROM T")), 0);
    }
    EXPECT_EQ(kv::DisconnectSlot(set, 1), 0);
    EXPECT_EQ(set.Slots[1].handles.dbc, nullptr);
    // Slot 25 is refused with -1. Like every other step here, it must record no message.
    EXPECT_EQ(kv::ConnectSlot(set, 25), -1);
    EXPECT_TRUE(messages.messages.empty());
}

// ---- the statement pattern ----------------------------------------------------------------

TEST_F(OdbcTest, FetchTrimsTextsAndClearsNullValues) {
    kv::OdbcHandles h;
    connect(h);
    kv::OdbcStatement st(h);
    SQLINTEGER n = -1;
    SQLSMALLINT s = -1;
    unsigned char picture[16];
    ASSERT_EQ(st.execute(QStringLiteral("SELECT k, n, s, p FROM T")), 0);
    // The width counts the terminator: VARCHAR(20) needs 21. The overlong test shows a width of 5
    // holding four characters.
    ASSERT_EQ(st.bindText(1, 21), 0);
    ASSERT_EQ(st.bindLong(2, &n), 0);
    ASSERT_EQ(st.bindShort(3, &s), 0);
    ASSERT_EQ(st.bindBinary(4, picture, sizeof picture), 0);

    ASSERT_EQ(st.fetch(), 1);
    // The padded value 'x   ' comes back trimmed to "x", with length 1.
    EXPECT_STREQ(st.text(1), "x");
    EXPECT_EQ(st.length(1), 1);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(s, 3);
    // For the bound blob, length(4) is the number of bytes delivered, here all 5.
    EXPECT_EQ(st.length(4), 5);
    EXPECT_EQ(std::memcmp(picture, "\x01\x02\x03\x04\x05", 5), 0);

    // On the NULL row fetch empties the text, keeps SQL_NULL_DATA as its indicator, and zeroes the
    // bound numbers and binary length. Otherwise 7, 3 and the five bytes of the previous row would
    // remain.
    ASSERT_EQ(st.fetch(), 1); // the NULL row: no stale values of the row before
    EXPECT_STREQ(st.text(1), "");
    EXPECT_EQ(st.indicator(1), SQL_NULL_DATA);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(st.length(4), 0);

    ASSERT_EQ(st.fetch(), 1);
    EXPECT_EQ(st.string(1), "O'Brien");
    // fetch returns 1 per row and 0 once the rows are exhausted.
    EXPECT_EQ(st.fetch(), 0);
    // release frees the statement and nulls the shared h.stmt.
    st.release();
    EXPECT_EQ(h.stmt, nullptr);
    kv::DisconnectHandles(h);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(OdbcTest, OverlongValuesAreCutInPlainFetchAndEndTheExtendedFetch) {
    Sqlite(db, "CREATE TABLE Big(k VARCHAR(40), p BLOB);"
               "INSERT INTO Big VALUES('abcdefghij', zeroblob(100));"
               "INSERT INTO Big VALUES('b', x'AA');");
    kv::OdbcHandles h;
    connect(h);
    {
        kv::OdbcStatement st(h);
        unsigned char picture[40];
        ASSERT_EQ(st.execute(QStringLiteral("SELECT k, p FROM Big")), 0);
        // A width of 5 holds "abcd" plus its terminator from the 10-character key.
        ASSERT_EQ(st.bindText(1, 5), 0);
        ASSERT_EQ(st.bindBinary(2, picture, sizeof picture), 0);
        ASSERT_EQ(st.fetch(), 1);
        EXPECT_STREQ(st.text(1), "abcd");
        // For the 100-byte zeroblob, length(2) reports the 40 bytes delivered into the buffer,
        // while the indicator keeps the driver's full size of 100.
        EXPECT_EQ(st.length(2), 40);
        EXPECT_EQ(st.indicator(2), 100);
        ASSERT_EQ(st.fetch(), 1);
        EXPECT_STREQ(st.text(1), "b");
        EXPECT_EQ(st.length(2), 1);
        EXPECT_EQ(st.fetch(), 0);
    }
    {
        // In Extended mode a cut value is not delivered. The first row is cut, so fetch returns 0
        // at once even though two rows exist.
        kv::OdbcStatement st(h, kv::OdbcStatement::FetchMode::Extended);
        ASSERT_TRUE(st.ok());
        ASSERT_EQ(st.execute(QStringLiteral("SELECT k FROM Big")), 0);
        ASSERT_EQ(st.bindText(1, 5), 0);
        EXPECT_EQ(st.fetch(), 0); // the cut first row ends the loop without being used
    }
    {
        kv::OdbcStatement st(h, kv::OdbcStatement::FetchMode::Extended);
        ASSERT_EQ(st.execute(QStringLiteral("SELECT k FROM Big")), 0);
        // A width of 41 fits every key of VARCHAR(40), so Extended mode reads both rows.
        ASSERT_EQ(st.bindText(1, 41), 0);
        ASSERT_EQ(st.fetch(), 1);
        EXPECT_STREQ(st.text(1), "abcdefghij");
        ASSERT_EQ(st.fetch(), 1);
        EXPECT_EQ(st.fetch(), 0);
    }
    kv::DisconnectHandles(h);
    EXPECT_TRUE(messages.messages.empty());
}

// A statement reading rows while a second one on the same connection looks something up: each
// keeps its own handle, and the connection record is not written.
TEST_F(OdbcTest, TwoLiveStatementsOnOneConnectionKeepTheirOwnHandles) {
    ASSERT_EQ(kv::ConnectLibrary(1), 0);
    kv::OdbcHandles& h = kv::LibraryConnection();
    kv::OdbcStatement outer(h);
    ASSERT_EQ(outer.execute(QStringLiteral("SELECT n FROM T WHERE n IS NOT NULL ORDER BY n")), 0);
    // The integer column is bound as text, width 12, so it can be pasted into the inner query.
    ASSERT_EQ(outer.bindText(1, 12), 0);
    QStringList seen;
    while (outer.fetch() == 1) {
        // The inner statement is created and destroyed once per outer row. Each gets its own
        // handle and never overwrites the outer one or the connection record's stmt.
        kv::OdbcStatement inner(h);
        ASSERT_TRUE(inner.ok());
        EXPECT_NE(inner.handle(), outer.handle());
        ASSERT_EQ(inner.execute("SELECT k FROM T WHERE n = " + outer.string(1)), 0);
        inner.bindText(1, 21);
        ASSERT_EQ(inner.fetch(), 1);
        seen << outer.string(1) + "=" + inner.string(1);
    }
    // ORDER BY n gives 1 before 7. The all-NULL row is excluded by IS NOT NULL.
    EXPECT_EQ(seen, (QStringList{"1=O'Brien", "7=x"}));
    EXPECT_EQ(h.stmt, nullptr);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(OdbcTest, GetDataReadsUnboundColumnsIntoTheCallersBuffer) {
    kv::OdbcHandles h;
    connect(h);
    kv::OdbcStatement st(h);
    ASSERT_EQ(st.execute(QStringLiteral("SELECT k, p FROM T")), 0);
    ASSERT_EQ(st.fetch(), 1);
    char key[8];
    unsigned char picture[3];
    // getText returns the trimmed length, 1 for 'x   ', into the caller's buffer of 8.
    EXPECT_EQ(st.getText(1, key, sizeof key), 1);
    EXPECT_STREQ(key, "x");
    // The blob's 5 bytes are cut to the 3-byte buffer, so picture[2] holds the third byte, 3.
    EXPECT_EQ(st.getBinary(2, picture, sizeof picture), 3); // cut at the buffer
    EXPECT_EQ(picture[2], 3);
    ASSERT_EQ(st.fetch(), 1);
    // For NULL values both reads return 0, and the text buffer is left as an empty string.
    EXPECT_EQ(st.getText(1, key, sizeof key), 0);
    EXPECT_STREQ(key, "");
    EXPECT_EQ(st.getBinary(2, picture, sizeof picture), 0);
    st.release();
    kv::DisconnectHandles(h);
}

TEST_F(OdbcTest, SqlLiteralKeepsOutsideValuesInsideTheirLiteral) {
    kv::OdbcHandles h;
    connect(h);
    auto count = [&](const QString& value) {
        kv::OdbcStatement st(h);
        // The value is pasted as a quoted literal, so each injection attempt becomes one plain
        // string that matches no key.
        EXPECT_EQ(st.execute("SELECT k FROM T WHERE k=" + kv::SqlLiteral(value)), 0);
        int rows = 0;
        while (st.fetch() == 1)
            ++rows;
        return rows;
    };
    EXPECT_EQ(count("O'Brien"), 1);
    EXPECT_EQ(count("x' OR '1'='1"), 0);
    EXPECT_EQ(count("'; DROP TABLE T; --"), 0);
    EXPECT_EQ(count("O'Brien"), 1); // the table is still there
    kv::DisconnectHandles(h);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(SqlText, LiteralQuotesAndDoublesApostrophes) {
    const struct {
        QString in, out;
    } cases[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"O'Brien", "'O''Brien'"},
        {"''", "''''''"},
        {QString::fromUtf8("地图'1"), QString::fromUtf8("'地图''1'")},
        {QString("a") + QChar(0) + "b", "'ab'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::SqlLiteral(c.in), c.out) << c.in.toStdString();
}

// The text form of a bound statement for a driver that cannot prepare it: each marker outside
// quoted texts and names takes its value's literal, in order; a statement whose markers and
// values do not pair up has none.
TEST(SqlText, LiteralsTakeTheMarkersPlaces) {
    struct Case {
        const char* sql;
        QStringList values;
        const char* out;
    };
    // Question marks inside single-quoted texts and double-quoted names are not markers. Too few
    // or too many values yield an empty string rather than a partial statement.
    const Case cases[] = {
        {"SELECT * FROM T WHERE k = ?", {"O'Brien"}, "SELECT * FROM T WHERE k = 'O''Brien'"},
        {"SELECT '?', \"a?b\" FROM T WHERE k = ? AND j LIKE ? ESCAPE '!'",
         {"x", "a\\%"},
         "SELECT '?', \"a?b\" FROM T WHERE k = 'x' AND j LIKE 'a\\%' ESCAPE '!'"},
        {"SELECT 1", {}, "SELECT 1"},
        {"k = ? AND j = ?", {"one"}, ""},
        {"k = ?", {"one", "two"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::SqlWithLiterals({QString::fromUtf8(c.sql), c.values}), c.out) << c.sql;
}

// Values bound on the driver: a value that would end its literal early, or hold LIKE's own
// wildcards, is read as the value; a driver that will not prepare gets the literal form.
TEST_F(OdbcTest, BoundValuesAreReadAsValues) {
    kv::OdbcHandles h;
    connect(h);
    auto count = [&](const kv::BoundSql& sql) {
        kv::OdbcStatement st(h);
        EXPECT_EQ(st.execute(sql), 0) << sql.sql.toStdString();
        int rows = 0;
        while (st.fetch() == 1)
            ++rows;
        return rows;
    };
    const QString byKey = QStringLiteral("SELECT k FROM T WHERE k = ?");
    // "O'Brien" bound as a value matches the stored row exactly once. The injection text and "O"
    // followed by a backslash each match nothing.
    EXPECT_EQ(count({byKey, {"O'Brien"}}), 1);
    EXPECT_EQ(count({byKey, {"x' OR '1'='1"}}), 0);
    EXPECT_EQ(count({byKey, {"O\\"}}), 0);
    const QString like = QStringLiteral("SELECT k FROM T WHERE k LIKE ? ESCAPE '!'");
    // With ESCAPE '!', "O'%" and "_'%" both match O'Brien, since _ stands for any one character.
    // "O!%%" needs a literal %, and "!_'%" a literal underscore, so neither matches.
    EXPECT_EQ(count({like, {"O'%"}}), 1);
    EXPECT_EQ(count({like, {"_'%"}}), 1);
    EXPECT_EQ(count({like, {"O!%%"}}), 0); // a % of the name, escaped
    EXPECT_EQ(count({like, {"!_'%"}}), 0);
    kv::DisconnectHandles(h);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(SqlText, TrimRemovesOnlyTrailingBlanks) {
    char a[] = "  a b   ";
    // The return value is the new length: 8 minus three trailing blanks gives 5. Leading and inner
    // blanks stay.
    EXPECT_EQ(kv::TrimTrailingBlanks(a, 8), 5);
    EXPECT_STREQ(a, "  a b");
    char b[] = "    ";
    // An all-blank buffer trims to length 0 and becomes an empty string.
    EXPECT_EQ(kv::TrimTrailingBlanks(b, 4), 0);
    EXPECT_STREQ(b, "");
}

// ---- describing tables --------------------------------------------------------------------

TEST_F(OdbcTest, DescribesColumnsWithTheirTypesAndSizes) {
    Sqlite(db, "CREATE TABLE D(KeyWord VARCHAR(171), Num INTEGER, Pic BLOB);");
    kv::OdbcHandles h;
    connect(h);
    kv::ColumnArray columns;
    // The return value is the column count. The entry after the last column has Number 0, which
    // marks the end. The statement used is freed, so h.stmt is null afterwards.
    ASSERT_EQ(kv::DescribeTableColumns(h, "D", columns), 3);
    EXPECT_EQ(columns[0].Number, 1);
    EXPECT_EQ(columns[0].Name, "KeyWord");
    EXPECT_EQ(columns[0].SqlType, SQL_VARCHAR);
    EXPECT_EQ(columns[0].Precision, 171);
    EXPECT_EQ(columns[1].SqlType, SQL_INTEGER);
    EXPECT_EQ(columns[2].Number, 3);
    EXPECT_EQ(columns[3].Number, 0);
    EXPECT_EQ(h.stmt, nullptr);
    kv::DisconnectHandles(h);
}

// The description reads one row at most, and gives what a statement that reads them all describes:
// types declared or not, values of other types than declared, blobs.
TEST_F(OdbcTest, DescribingReadsOneRowAndDescribesAsReadingThemAllDoes) {
    // The rows mix declared and undeclared types, a real in an untyped column, text in an INTEGER
    // column, and NULLs. The one-row description must still match what SELECT * reports column by
    // column.
    Sqlite(db, "CREATE TABLE R(KeyWord VARCHAR(20), Loose, Num INTEGER, Pic BLOB, Memo TEXT);"
               "INSERT INTO R VALUES('a', 1.5, 'text in a number', x'0102', 'm');"
               "INSERT INTO R VALUES(NULL, 'b', 7, NULL, NULL);");
    kv::OdbcHandles h;
    connect(h);
    kv::ColumnArray described;
    ASSERT_EQ(kv::DescribeTableColumns(h, "R", described), 5);
    kv::OdbcStatement st(h);
    ASSERT_GE(st.execute(QStringLiteral("SELECT * FROM R")), 0);
    for (int i = 1; i <= 5; ++i) {
        kv::ColumnInfo read;
        ASSERT_EQ(kv::DescribeColumn(st.handle(), i, read), SQL_SUCCESS);
        const kv::ColumnInfo& d = described[size_t(i - 1)];
        EXPECT_EQ(d.Number, read.Number) << i;
        EXPECT_EQ(d.Name, read.Name) << i;
        EXPECT_EQ(d.SqlType, read.SqlType) << i;
        EXPECT_EQ(d.Precision, read.Precision) << i;
        EXPECT_EQ(d.Scale, read.Scale) << i;
    }
    kv::DisconnectHandles(h);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(OdbcTest, WideTablesAndLongNamesStayWithinTheirFields) {
    std::string wide = "CREATE TABLE Wide(";
    for (int i = 1; i <= 300; ++i)
        wide += (i > 1 ? ",c" : "c") + std::to_string(i) + " INTEGER";
    wide += ");";
    const std::string name40(40, 'L'), name130(130, 'M');
    Sqlite(db, wide + "CREATE TABLE Names(a INTEGER, " + name40 + " INTEGER, " + name130 +
                   " INTEGER, z INTEGER);");
    kv::OdbcHandles h;
    connect(h);
    kv::ColumnArray columns;
    // Of 300 columns only 255 are described, the last being c255.
    EXPECT_EQ(kv::DescribeTableColumns(h, "Wide", columns), 255);
    EXPECT_EQ(columns[254].Name, "c255");
    EXPECT_EQ(columns[254].Number, 255);

    EXPECT_EQ(kv::DescribeTableColumns(h, "Names", columns), 4);
    // The 40-character name is cut to the 31-character field.
    EXPECT_EQ(columns[1].Name, QString(31, u'L')); // cut to the 31-character field
    // The 130-character name stops the description. Its entry and every later one have Number 0
    // and no name, yet the returned count is still 4.
    EXPECT_EQ(columns[2].Number, 0);               // the 130-character name ends the description
    EXPECT_TRUE(columns[2].Name.isEmpty());
    EXPECT_EQ(columns[3].Number, 0);
    kv::DisconnectHandles(h);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(ColumnWidth, FollowsTheTypeTableAndNeverUndercutsTheName) {
    const struct {
        int type;
        long long precision;
        const char* name;
        int width;
    } cases[] = {
        {SQL_INTEGER, 10, "FourteenChars!", 14},
        {SQL_INTEGER, 10, "ab", 10},
        {SQL_CHAR, 30, "k", 30},
        {SQL_VARCHAR, 3, "LongerName", 10},
        {SQL_NUMERIC, 5, "n", 20},
        {SQL_DECIMAL, 5, "n", 20},
        {SQL_BIGINT, 19, "n", 20},
        {SQL_DATE, 10, "d", 10},
        {SQL_SMALLINT, 5, "s", 5},
        {SQL_FLOAT, 15, "f", 15},
        {SQL_DOUBLE, 54, "f", 15},
        {SQL_REAL, 7, "r", 7},
        {SQL_TIME, 8, "t", 8},
        {SQL_TIMESTAMP, 32, "t", 23},
        {SQL_LONGVARBINARY, 65536, "Picture", 7},
        {SQL_TIMESTAMP, 0, "AVeryLongTimestampColumnName", 28},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::ColumnDisplayWidth(c.type, c.precision, c.name), c.width) << c.type << c.name;
}

// ---- type information and table lists -----------------------------------------------------

TEST_F(OdbcTest, TypeInfoHoldsTheDriversTypesWithTheirPositions) {
    // A stale name is planted in entry 24 to show that LoadTypeInfo clears entries the driver does
    // not fill.
    kv::TypeInfo()[24].TypeName = "stale";
    ASSERT_EQ(kv::LoadTypeInfo(), 0);
    int filled = 0;
    bool varchar = false;
    for (int i = 0; i < kv::kTypeInfoEntries; ++i) {
        const auto& e = kv::TypeInfo()[size_t(i)];
        // Unused entries have Index -1 and an empty type name. Used entries carry their own
        // position as Index.
        if (e.Index == -1) {
            EXPECT_TRUE(e.TypeName.isEmpty());
            continue;
        }
        EXPECT_EQ(e.Index, i);
        ++filled;
        if (e.DataType == SQL_VARCHAR) varchar = e.Precision > 0;
    }
    EXPECT_GT(filled, 5);
    EXPECT_TRUE(varchar);
    // LoadTypeInfo connects and disconnects on its own, leaving the library connection closed.
    EXPECT_EQ(kv::LibraryConnection().dbc, nullptr);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(TypeInfoFill, ThirtyTypesFillTwentyFiveEntriesAndStop) {
    int asked = 0;
    const int filled = kv::FillTypeInfo([&](kv::TypeInfoEntry& row) {
        // The callback returns false to signal no more rows. Thirty are offered, but filling stops
        // after entry 25 without asking for a 26th.
        if (asked == 30) return false;
        row.TypeName = QString("type%1").arg(asked) + QString(40, u'x');
        row.DataType = SQLSMALLINT(asked);
        ++asked;
        return true;
    });
    EXPECT_EQ(filled, 25);
    EXPECT_EQ(asked, 25); // no row beyond the 25th is read
    EXPECT_EQ(kv::TypeInfo()[24].Index, 24);
    EXPECT_EQ(kv::TypeInfo()[24].DataType, 24);
    // A generated name of 45 or more characters is cut to the 31-character field.
    EXPECT_EQ(kv::TypeInfo()[0].TypeName.size(), 31);
}

TEST_F(OdbcTest, TypeInfoConnectFailureHasItsOwnMessage) {
    kv::Libraries()[1].DataSourceName = "NoSuchSource";
    EXPECT_EQ(kv::LoadTypeInfo(), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "Error message");
    // A failed connect for type information records this fixed text instead of the driver's words,
    // and leaves the library connection released.
    EXPECT_EQ(messages.messages[0].second, "SQLConnect is SQL_NOT_SUCCESS");
    EXPECT_EQ(kv::LibraryConnection().env, nullptr);
}

TEST_F(OdbcTest, ListTablesNamesTheTablesAndResetsTheWizardEntry) {
    Sqlite(db, "CREATE TABLE GeogMapH(a INTEGER);");
    kv::TableChecks()[11].TableName = "Old";
    kv::TableChecks()[11].ColumnCount = 9;
    QStringList list{"leftover"};
    // ListTables replaces the list's contents, so "leftover" is gone. It also blanks entry 11 of
    // TableChecks() and disconnects afterwards.
    ASSERT_EQ(kv::ListTables(list), 0);
    list.sort();
    EXPECT_EQ(list, QStringList({"GeogMapH", "T"}));
    EXPECT_TRUE(kv::TableChecks()[11].TableName.isEmpty());
    EXPECT_EQ(kv::TableChecks()[11].ColumnCount, 0);
    EXPECT_EQ(kv::LibraryConnection().dbc, nullptr);
}

TEST_F(OdbcTest, FileThatIsNotADatabaseFailsAtTheFirstStatement) {
    sandbox->write("junk.sqlite", QByteArray(200, 'j'));
    sandbox->addDataSource("KVJunk", sandbox->file("junk.sqlite"));
    kv::OdbcHandles h;
    // Connect succeeds on a file of 200 'j' bytes because the driver opens the file lazily. The
    // failure only appears at the first statement, with the driver's "not a database".
    ASSERT_EQ(kv::ConnectHandles(h, "KVJunk", kv::OdbcCredentials{}), 0); // opened lazily
    {
        kv::OdbcStatement st(h);
        EXPECT_EQ(st.execute(QStringLiteral("SELECT * FROM GeogMapD")), -1);
    }
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].second.contains("not a database"))
        << messages.messages[0].second.toStdString();
    kv::DisconnectHandles(h);
}

} // namespace
