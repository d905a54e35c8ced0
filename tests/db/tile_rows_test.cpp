// Reading tile rows: the same cases run the ODBC way and the SQLite way, against the real driver
// manager and SQLite3 driver in a private configuration, with the values the driver delivers.
#include "OdbcSandbox.h"
#include "db/Odbc.h"
#include "db/SqlText.h"
#include "db/TileRows.h"
#include "platform/Messages.h"

#include <QByteArray>
#include <QUrl>
#include <gtest/gtest.h>

using kvtest::OdbcSandbox;
using kvtest::Sqlite;

namespace {

struct Got {
    QString key, text;
    QByteArray data;
};

class TileRowsTest : public ::testing::TestWithParam<const char*> {
protected:
    // Skips the test unless the SQLite ODBC driver is there, then creates the table in a new file.
    // Every SELECT * below depends on its column order: KeyWord, LinkInfo and Picture become key,
    // link and data, and Seq only orders the rows.
    void SetUp() override {
        KV_REQUIRE_SQLITE_DRIVER();
        file = sandbox.file("map.sqlite");
        Sqlite(file,
               "CREATE TABLE GeogMapD(KeyWord VARCHAR(171), LinkInfo VARCHAR(121), Picture BLOB,"
               " Seq INTEGER);");
    }
    // The reader was made from h, so it is released before the handles are disconnected.
    void TearDown() override {
        reader.reset();
        kv::DisconnectHandles(h);
    }
    // Registers the file (or a "file:" URI of it) and connects; then the reader of the way the
    // test runs.
    void open(bool readOnly = false) {
        QString database = file;
        // The "file:" URI with mode=ro makes SQLite open the file read only, so the DELETE in the
        // failures test must fail with the driver's "readonly" message.
        if (readOnly) database = QUrl::fromLocalFile(file).toString() + "?mode=ro";
        OdbcSandbox::addDataSource("KVTiles", database);
        // ConnectHandles returns 0 on success; a failure here stops the test before any reader is
        // made.
        ASSERT_EQ(kv::ConnectHandles(h, "KVTiles", {}), 0);
        // The "ODBC" run builds the ODBC reader directly. The "SQLite" run lets OpenTileRows
        // choose, and the check below proves that it chose the SQLite way for this registration.
        if (QString(GetParam()) == "ODBC") {
            reader = kv::OdbcTileRows(h);
        } else {
            reader = kv::OpenTileRows(h, "KVTiles");
        }
        ASSERT_STREQ(reader->way(), GetParam());
    }
    // Fills rows from scratch. Capacity is the byte limit for one binary value. The callback
    // returns false once stopAt rows are held; for example, stopAt 2 stops after the second row.
    // The default of -1 never stops, because the size is at least 1 after a push.
    int read(const QString& sql, std::vector<Got>& rows, size_t capacity = 28000, int stopAt = -1) {
        rows.clear();
        // Returns the number of rows delivered, or -1 when the statement fails.
        return reader->read(sql, capacity, [&](const kv::TileRow& r) {
            // Copies the key, link and bytes into Got so the rows can be compared after read
            // returns.
            rows.push_back(
                {r.key, r.link, QByteArray(reinterpret_cast<const char*>(r.data), int(r.size))});
            return int(rows.size()) != stopAt;
        });
    }

    OdbcSandbox sandbox;
    kv::MessageRecorder messages;
    QString file;
    kv::OdbcHandles h;
    std::unique_ptr<kv::TileRowReader> reader;
};

TEST_P(TileRowsTest, RowsAreDeliveredAsTheDriverConvertsThem) {
    Sqlite(file,
           "INSERT INTO GeogMapD VALUES('M1L0R1C1', 'JumpTo L1R2C3  ', X'0102', 1);"
           "INSERT INTO GeogMapD VALUES('M1L0R1C2   ', NULL, NULL, 2);"
           "INSERT INTO GeogMapD VALUES('M1L0R1C3', '', 'RGB' || char(9) || '255' || char(9), 3);"
           "INSERT INTO GeogMapD VALUES('M1L0R1C4', 42, zeroblob(30000), 4);"
           "INSERT INTO GeogMapD VALUES('M1L0R1C5', 3.5, 12345, 5);"
           "INSERT INTO GeogMapD VALUES('M1L0R1C6', 1e100, 2.5, 6);"
           "INSERT INTO GeogMapD VALUES('M1' || printf('%.300c', 'K'), 'x', X'', 7);"
           "INSERT INTO GeogMapD VALUES('M' || replace(printf('%.100c', '.'), '.', '文'), 'y', "
           "X'00', 8);"
           "INSERT INTO GeogMapD VALUES(CAST(X'D6D0CEC4' AS TEXT), 'gbk', X'FF', 9);"
           "INSERT INTO GeogMapD VALUES(NULL, 'no key', X'01', 10);"
           "INSERT INTO GeogMapD VALUES(' tab' || char(9) || ' ', char(10), -7, 11);");
    open();
    std::vector<Got> rows;
    // Ordering by Seq lines the rows up with expected by index.
    ASSERT_EQ(read("SELECT * FROM GeogMapD ORDER BY Seq", rows), 11);
    // Trailing blanks are dropped from keys and links, but a trailing tab stays. NULL text gives
    // "" and NULL binary gives an empty array. Numbers come back as the driver's text, so 1e100
    // gives "1.0e+100". The zeroblob is cut to the 28000-byte capacity.
    const struct {
        QString key, text;
        QByteArray data;
    } expected[] = {
        {"M1L0R1C1", "JumpTo L1R2C3", QByteArray("\x01\x02", 2)},
        {"M1L0R1C2", "", {}},
        {"M1L0R1C3", "", "RGB\t255\t"},
        {"M1L0R1C4", "42", QByteArray(28000, '\0')},
        {"M1L0R1C5", "3.5", "12345"},
        {"M1L0R1C6", "1.0e+100", "2.5"},
        {"M1" + QString(253, u'K'), "x", {}},
        {"M" + QString(84, u'文'), "y", QByteArray(1, '\0')}, // the cut character is dropped
        {QString::fromUtf8("中文"), "gbk", QByteArray(1, '\xFF')},
        {"", "no key", QByteArray(1, '\x01')},
        {" tab\t", "\n", "-7"},
    };
    // The loop runs over 11 rows, the count asserted above.
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].key, expected[i].key);
        EXPECT_EQ(rows[i].text, expected[i].text);
        EXPECT_EQ(rows[i].data, expected[i].data);
    }
    // A smaller capacity cuts the binary value there.
    ASSERT_EQ(read("SELECT * FROM GeogMapD WHERE Seq=4", rows, 100), 1);
    // Cutting at the capacity is silent, as the empty message list shows.
    EXPECT_EQ(rows[0].data.size(), 100);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(TileRowsTest, KeyQueriesComeInKeyOrderAndTheReaderStopsWhenAsked) {
    Sqlite(file, "INSERT INTO GeogMapD VALUES('ML0R1C3', '', X'03', 1);"
                 "INSERT INTO GeogMapD VALUES('ML0R1C1', '', X'01', 2);"
                 "INSERT INTO GeogMapD VALUES('ML0R2C1', '', X'09', 3);"
                 "INSERT INTO GeogMapD VALUES('ML0R1C2', '', X'02', 4);");
    open();
    const QString sql = "SELECT * FROM GeogMapD WHERE KeyWord='ML0R1C1' OR KeyWord='ML0R1C2' OR "
                        "KeyWord='ML0R1C3' ORDER BY KeyWord  ASC";
    std::vector<Got> rows;
    // The rows arrive in KeyWord order, not Seq order, and ML0R2C1 does not match the filter.
    ASSERT_EQ(read(sql, rows), 3);
    EXPECT_EQ(rows[0].key, "ML0R1C1");
    EXPECT_EQ(rows[1].key, "ML0R1C2");
    EXPECT_EQ(rows[2].key, "ML0R1C3");
    // The row whose callback returned false is still counted, so the reader returns 2 rather than
    // 1.
    EXPECT_EQ(read(sql, rows, 28000, 2), 2);
    EXPECT_EQ(rows.size(), 2u);
    // A query that matches no rows returns 0, not the -1 of a failure.
    EXPECT_EQ(read("SELECT * FROM GeogMapD WHERE KeyWord='none'", rows), 0);
}

// A keyed statement gives the rows of its literal form, the first time and again with other
// keys; one that cannot run fails as its literal does.
TEST_P(TileRowsTest, KeyedStatementsGiveTheRowsOfTheirLiteral) {
    Sqlite(file, "INSERT INTO GeogMapD VALUES('ML0R1C2', '', X'02', 1);"
                 "INSERT INTO GeogMapD VALUES('O''ML0R1C1', '', X'01', 2);"
                 "INSERT INTO GeogMapD VALUES('ML0R2C1', '', X'09', 3);"
                 "INSERT INTO GeogMapD VALUES('ML0R2C2', '', X'0A', 4);");
    open();
    // Builds the same query two ways: with ? placeholders plus values, and as a literal that
    // quotes each key with SqlLiteral. The literal run gives the reference rows.
    auto keyed = [](const QString& table, std::vector<QString> keys) {
        kv::KeyedStatement st;
        st.sql = "SELECT * FROM " + table + " WHERE KeyWord=? OR KeyWord=? ORDER BY KeyWord  ASC";
        st.values = keys;
        st.literal = [table, keys] {
            QString sql = "SELECT * FROM " + table + " WHERE ";
            for (size_t i = 0; i < keys.size(); ++i)
                sql += QString(i ? " OR " : "") + "KeyWord=" + kv::SqlLiteral(keys[i]);
            return sql + " ORDER BY KeyWord  ASC";
        };
        return st;
    };
    auto rowsOf = [&](const kv::KeyedStatement& st, std::vector<Got>& rows) {
        rows.clear();
        return reader->read(st, 28000, [&](const kv::TileRow& r) {
            rows.push_back(
                {r.key, r.link, QByteArray(reinterpret_cast<const char*>(r.data), int(r.size))});
            return true;
        });
    };
    // The first set holds a quote that SqlLiteral must escape. The second holds a NUL. In the
    // third, only one key has a row.
    const std::vector<std::vector<QString>> keySets = {
        {"O'ML0R1C1", "ML0R1C2"},
        {"ML0R2C2", QString("ML0R2C1") + QChar(0)}, // the NUL is dropped, as SqlLiteral drops it
        {"none", "ML0R2C2"},
    };
    for (const auto& keys : keySets) {
        const kv::KeyedStatement st = keyed("GeogMapD", keys);
        std::vector<Got> rows, literal;
        // Runs the literal as plain SQL, giving the reference count and rows.
        const int n = read(st.literal(), literal);
        EXPECT_EQ(rowsOf(st, rows), n);
        ASSERT_EQ(rows.size(), literal.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].key, literal[i].key);
            EXPECT_EQ(rows[i].data, literal[i].data);
        }
    }
    std::vector<Got> rows;
    // ML0R1C2 sorts before O'ML0R1C1 because 'M' comes before 'O'.
    ASSERT_EQ(rowsOf(keyed("GeogMapD", keySets[0]), rows), 2);
    EXPECT_EQ(rows[0].key, "ML0R1C2");
    EXPECT_EQ(rows[1].key, "O'ML0R1C1");
    EXPECT_TRUE(messages.messages.empty());
    // The statement cannot run, so read returns -1 and records exactly one message with the
    // driver's text.
    EXPECT_EQ(rowsOf(keyed("Missing", keySets[0]), rows), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].second.contains("no such table"));
}

// Values the driver converts in its own ways, between ordinary rows: the SQLite way hands the
// statement to ODBC at that row without handing any row twice.
TEST_P(TileRowsTest, ValuesTheDriverConvertsAreTheDriversOwn) {
    // Holds a blob in the text columns and a text value in the binary column. The driver delivers
    // the blobs as X'..' text and turns the hexadecimal text into bytes, as rows 1 to 3 expect.
    // Rows a and e check that the rows around them are neither lost nor repeated.
    Sqlite(file, "INSERT INTO GeogMapD VALUES('a', 'l', X'01', 1);"
                 "INSERT INTO GeogMapD VALUES(X'4142', 'l', X'02', 2);"
                 "INSERT INTO GeogMapD VALUES('c', X'0A0B', X'03', 3);"
                 "INSERT INTO GeogMapD VALUES('d', 'l', 'X''4142''', 4);"
                 "INSERT INTO GeogMapD VALUES('e', 'l', X'05', 5);");
    open();
    std::vector<Got> rows;
    ASSERT_EQ(read("SELECT * FROM GeogMapD ORDER BY Seq", rows), 5);
    EXPECT_EQ(rows[0].key, "a");
    EXPECT_EQ(rows[1].key, "X'4142'");
    EXPECT_EQ(rows[2].text, "X'0A0B'");
    EXPECT_EQ(rows[3].data, "AB");
    EXPECT_EQ(rows[4].key, "e");
    EXPECT_EQ(rows[4].data, QByteArray(1, '\x05'));
    EXPECT_TRUE(messages.messages.empty());
    // The driver refuses a hexadecimal text of odd length: that row ends the statement.
    Sqlite(file, "UPDATE GeogMapD SET Picture='X''414''' WHERE Seq=4;");
    // Only rows 1 to 3 arrive before the failing row ends the statement, and one message is
    // recorded.
    EXPECT_EQ(read("SELECT * FROM GeogMapD ORDER BY Seq", rows), -1);
    EXPECT_EQ(rows.size(), 3u);
    ASSERT_EQ(messages.messages.size(), 1u);
}

TEST_P(TileRowsTest, FailuresAreTheDriversMessagesAndNothingIsWritten) {
    Sqlite(file, "INSERT INTO GeogMapD VALUES('a', 'l', X'01', 1);");
    open(/*readOnly=*/true);
    std::vector<Got> rows;
    // A failed read records the SQLSTATE and the driver's text as one message.
    EXPECT_EQ(read("SELECT * FROM Missing", rows), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first.size(), 5); // the SQLSTATE
    EXPECT_TRUE(messages.messages[0].second.contains("no such table"));
    messages.clear();
    // The driver binds a third column a statement does not have without a word.
    EXPECT_EQ(read("SELECT KeyWord, LinkInfo FROM GeogMapD", rows), 1);
    EXPECT_TRUE(messages.messages.empty());
    // The DELETE fails, so the next SELECT still finds the single row.
    EXPECT_EQ(read("DELETE FROM GeogMapD", rows), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].second.contains("readonly"));
    // After the earlier failures the same reader still reads.
    EXPECT_EQ(read("SELECT * FROM GeogMapD", rows), 1);
}

// Each TEST_P runs twice: once the ODBC way and once the SQLite way.
INSTANTIATE_TEST_SUITE_P(BothWays, TileRowsTest, ::testing::Values("ODBC", "SQLite"));

// ---- which way -------------------------------------------------------------------------------

TEST(TileRowsWay, TheSqlite3DriverIsKnownByItsFile) {
    const struct {
        const char* file;
        bool sqlite3;
    } cases[] = {
        {"libsqlite3odbc.so", true}, {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", true},
        {"sqlite3odbc.dll", true},   {"libsqlite3odbc-0.9998.so", true},
        {"libsqliteodbc.so", false}, {"libmdbodbc.so", false},
        {"psqlodbcw.so", false},     {"", false},
    };
    // Matching goes by file name: a path or a version suffix is accepted, "sqliteodbc" without the
    // 3 is rejected, and so is an empty name.
    for (const auto& c : cases)
        EXPECT_EQ(kv::IsSqlite3OdbcDriver(c.file), c.sqlite3) << c.file;
}

TEST(TileRowsWay, SqliteLibrariesAreReadTheSqliteWayUnlessOdbcIsAskedFor) {
    KV_REQUIRE_SQLITE_DRIVER();
    OdbcSandbox sandbox;
    const QString file = sandbox.file("m.sqlite");
    Sqlite(file, "CREATE TABLE T(a, b, c);");
    OdbcSandbox::addDataSource("KVWay", file);
    // Returns the database file of a registration, and "" for a name that is not registered.
    EXPECT_EQ(kv::DataSourceDatabase("KVWay"), file);
    EXPECT_EQ(kv::DataSourceDatabase("KVNone"), "");
    kv::OdbcHandles h;
    // Until the handles are connected, the ODBC way is chosen.
    EXPECT_STREQ(kv::OpenTileRows(h, "KVWay")->way(), "ODBC"); // not connected
    ASSERT_EQ(kv::ConnectHandles(h, "KVWay", {}), 0);
    EXPECT_STREQ(kv::OpenTileRows(h, "KVWay")->way(), "SQLite");
    // The environment variable forces the ODBC way. It is removed again straight after, so later
    // checks and tests see the default.
    qputenv("KORVANE_TILE_READS", "odbc");
    EXPECT_STREQ(kv::OpenTileRows(h, "KVWay")->way(), "ODBC");
    qunsetenv("KORVANE_TILE_READS");
    // A registration without a file the C API can open.
    EXPECT_STREQ(kv::OpenTileRows(h, "KVNone")->way(), "ODBC");
    kv::DisconnectHandles(h);
}

} // namespace
