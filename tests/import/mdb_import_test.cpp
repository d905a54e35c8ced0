// The importer on the real Access test files: tables, row counts, values of every column type,
// dates, texts in their code pages, OLE bytes, the ODBC view of the result and bad input.
#include "ImportTestSupport.h"

#include "import/MdbImport.h"
#include "platform/Messages.h"
#include "support/CommaLocale.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>

#include <cmath>
#include <cstring>
#include <map>
#include <mdbtools.h>
#include <sql.h>
#include <sqlext.h>

using kvtest::Query;
using kvtest::Value;

namespace {

// Each test gets its own temporary folder, dir_. Every output path comes from it, so tests cannot
// see each other's files.
class MdbImportTest : public ::testing::Test {
protected:
    QString out(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    // Imports a test file (or any path) into out(name); fails the test when it fails.
    QString import(const QString& input, const char* name, const kv::ImportOptions& o = {}) {
        const QString output = out(name);
        kv::ImportReport report;
        // Uses EXPECT, not ASSERT, so the test goes on. The path is returned even after a failure,
        // and later queries on it then fail with their own messages.
        EXPECT_EQ(kv::ConvertAccessFile(input, output, o, &report), 0)
            << report.error.toStdString();
        return output;
    }

    // Imports a file expected to fail: the report's error, after checking that nothing but
    // `keep` is left in the output folder.
    QString importFails(const QString& input, const kv::ImportOptions& o = {}) {
        kv::ImportReport report;
        // -1 is the failure result. Checking that cancelled is false tells a failure apart from a
        // cancelled import, which also gives -1.
        EXPECT_EQ(kv::ConvertAccessFile(input, out("bad.sqlite"), o, &report), -1);
        EXPECT_FALSE(report.cancelled);
        EXPECT_FALSE(report.error.isEmpty());
        // A prefix match, so any file beside the output whose name begins with bad.sqlite (a
        // journal, for example) also fails the test.
        for (const QString& f : kvtest::FilesIn(dir_.path()))
            EXPECT_FALSE(f.startsWith(QLatin1String("bad.sqlite"))) << f.toStdString();
        return report.error;
    }

    QTemporaryDir dir_;
};

// Lists every table from sqlite_master and counts its rows. Names are wrapped in double quotes, so
// names with spaces such as Order Details work.
std::map<QString, long long> RowCounts(const QString& file) {
    std::map<QString, long long> counts;
    for (const auto& row : Query(file, "SELECT name FROM sqlite_master WHERE type='table'")) {
        const QString t = row[0].toString();
        counts[t] = Value(file, "SELECT COUNT(*) FROM \"" + t.toStdString() + "\"").toLongLong();
    }
    return counts;
}

// Declared type of every column of a table, by name.
std::map<QString, QString> DeclaredTypes(const QString& file, const char* table) {
    std::map<QString, QString> types;
    for (const auto& row : Query(file, std::string("PRAGMA table_info(\"") + table + "\")"))
        types[row[1].toString()] = row[2].toString();
    return types;
}

TEST_F(MdbImportTest, EveryTableWithEveryRowOfTheThreeEngines) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    KV_REQUIRE_ACCESS("DateTestDatabase.mdb");
    KV_REQUIRE_ACCESS("ASampleDatabase.accdb");
    // The whole map is compared, so an extra table in the output fails the test as surely as a
    // missing table or a wrong count.
    const std::map<QString, long long> nwind = {
        {"Order Details", 2155}, {"Orders", 830},   {"Products", 77},
        {"Shippers", 3},         {"Categories", 8}, {"Customers", 91},
        {"Employees", 9},        {"Suppliers", 29}, {QStringLiteral("Umsätze"), 830},
    };
    EXPECT_EQ(RowCounts(import(kvtest::AccessFile("nwind.mdb"), "nwind.sqlite")), nwind);
    EXPECT_EQ(RowCounts(import(kvtest::AccessFile("DateTestDatabase.mdb"), "dates.sqlite")),
              (std::map<QString, long long>{{"DateTest", 6}}));
    EXPECT_EQ(RowCounts(import(kvtest::AccessFile("ASampleDatabase.accdb"), "asset.sqlite")),
              (std::map<QString, long long>{{"Asset Items", 65}}));
}

TEST_F(MdbImportTest, DeclaredTypesKeepSizesAndKinds) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    KV_REQUIRE_ACCESS("ASampleDatabase.accdb");
    const QString nwind = import(kvtest::AccessFile("nwind.mdb"), "nwind.sqlite");
    auto employees = DeclaredTypes(nwind, "Employees");
    // Expected kinds: an integer column as INTEGER, a sized text as VARCHAR(n), a date as
    // TIMESTAMP, OLE as BLOB and memo as TEXT.
    EXPECT_EQ(employees["EmployeeID"], "INTEGER");
    EXPECT_EQ(employees["LastName"], "VARCHAR(20)");
    EXPECT_EQ(employees["BirthDate"], "TIMESTAMP");
    EXPECT_EQ(employees["Photo"], "BLOB");
    EXPECT_EQ(employees["Notes"], "TEXT");
    auto details = DeclaredTypes(nwind, "Order Details");
    // Currency keeps four decimals as NUMERIC(19,4), Single becomes REAL and the yes/no column
    // becomes INTEGER.
    EXPECT_EQ(details["UnitPrice"], "NUMERIC(19,4)");
    EXPECT_EQ(details["Quantity"], "INTEGER");
    EXPECT_EQ(details["Discount"], "REAL");
    EXPECT_EQ(DeclaredTypes(nwind, "Products")["Discontinued"], "INTEGER");

    // ACE counts text sizes in bytes of UTF-16; the declared size is in characters.
    auto asset = DeclaredTypes(import(kvtest::AccessFile("ASampleDatabase.accdb"), "a.sqlite"),
                               "Asset Items");
    // For example, a text field of 10 bytes in the file must come out as VARCHAR(5).
    EXPECT_EQ(asset["Asset No"], "VARCHAR(5)");
    EXPECT_EQ(asset["Asset Category"], "VARCHAR(20)");
    EXPECT_EQ(asset["Cost"], "NUMERIC(19,4)");
    EXPECT_EQ(asset["Comments"], "TEXT");
    EXPECT_EQ(asset["Acquired"], "TIMESTAMP");
}

TEST_F(MdbImportTest, SampleValuesOfEveryColumnType) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    const QString db = import(kvtest::AccessFile("nwind.mdb"), "nwind.sqlite");

    auto order = Query(db, "SELECT CustomerID, OrderDate, Freight, ShipName, ShipVia FROM Orders "
                           "WHERE OrderID = 10248");
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0][0].toString(), "VINET");
    // Dates are stored as text in the form YYYY-MM-DD HH:MM:SS, not as day numbers.
    EXPECT_EQ(order[0][1].toString(), "1994-08-04 00:00:00");
    EXPECT_DOUBLE_EQ(order[0][2].toDouble(), 32.38); // Currency
    EXPECT_EQ(order[0][3].toString(), "Vins et alcools Chevalier");
    EXPECT_EQ(order[0][4].toLongLong(), 3);

    auto line = Query(db, "SELECT UnitPrice, Quantity, Discount FROM \"Order Details\" "
                          "WHERE OrderID = 10248 AND ProductID = 11");
    ASSERT_EQ(line.size(), 1u);
    EXPECT_DOUBLE_EQ(line[0][0].toDouble(), 14.0);
    EXPECT_EQ(line[0][1].toLongLong(), 12); // Integer
    // Single: written as the decimal Access shows, not the nearest double of the single.
    EXPECT_EQ(
        Value(db, "SELECT COUNT(*) FROM \"Order Details\" WHERE Discount = 0.15").toLongLong(),
        Value(db, "SELECT COUNT(*) FROM \"Order Details\" WHERE Discount > 0.1499 AND "
                  "Discount < 0.1501")
            .toLongLong());
    // The equality above would also hold with no matching rows at all, so this checks that 0.15
    // really occurs.
    EXPECT_GT(
        Value(db, "SELECT COUNT(*) FROM \"Order Details\" WHERE Discount = 0.15").toLongLong(), 0);

    // Boolean: 0/1; eight Northwind products are discontinued, among them number 5.
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM Products WHERE Discontinued = 1").toLongLong(), 8);
    EXPECT_EQ(Value(db, "SELECT Discontinued FROM Products WHERE ProductID = 5").toLongLong(), 1);
    EXPECT_EQ(Value(db, "SELECT Discontinued FROM Products WHERE ProductID = 1").toLongLong(), 0);
    // No value other than 0 and 1 is written for a yes/no column.
    EXPECT_EQ(
        Value(db, "SELECT COUNT(*) FROM Products WHERE Discontinued NOT IN (0, 1)").toLongLong(),
        0);
    EXPECT_DOUBLE_EQ(Value(db, "SELECT UnitPrice FROM Products WHERE ProductID = 5").toDouble(),
                     21.35);

    // Jet 3 texts in the file's code page (1252).
    auto customer = Query(db, "SELECT CompanyName, City, Region FROM Customers "
                              "WHERE CustomerID = 'MEREP'");
    ASSERT_EQ(customer.size(), 1u);
    // The accented letters can only come out right if the Jet 3 bytes were decoded with code page
    // 1252.
    EXPECT_EQ(customer[0][0].toString(), QStringLiteral("Mère Paillarde"));
    EXPECT_EQ(customer[0][1].toString(), QStringLiteral("Montréal"));

    // NULL stays NULL, not an empty text or 0.
    EXPECT_FALSE(Value(db, "SELECT Region FROM Customers WHERE CustomerID = 'ALFKI'").isValid());
    EXPECT_FALSE(Value(db, "SELECT ReportsTo FROM Employees WHERE EmployeeID = 2").isValid());
    EXPECT_EQ(Value(db, "SELECT ReportsTo FROM Employees WHERE EmployeeID = 1").toLongLong(), 2);

    // Memo, longer than one row: kept whole.
    const QString notes = Value(db, "SELECT Notes FROM Employees WHERE EmployeeID = 1").toString();
    EXPECT_TRUE(notes.startsWith(QLatin1String("Education includes a BA in psychology")));
    // typeof checks the SQLite storage class: memo is stored as text and the photo as a blob, not
    // as text.
    EXPECT_EQ(Value(db, "SELECT typeof(Notes) FROM Employees WHERE EmployeeID = 1").toString(),
              "text");
    EXPECT_EQ(Value(db, "SELECT typeof(Photo) FROM Employees WHERE EmployeeID = 1").toString(),
              "blob");
}

// The imports run while the decimal separator is a comma. A number formatted through a
// locale-dependent conversion would then read 32,38 instead of 32.38, so the stored value would
// lose its fraction.
TEST_F(MdbImportTest, NumbersKeepTheirFractionsUnderACommaLocale) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    KV_REQUIRE_ACCESS("ASampleDatabase.accdb");
    QString nwind, asset;
    {
        kvtest::CommaLocale comma;
        // An empty locale name means no comma-decimal locale could be set on this machine.
        if (comma.name().empty()) GTEST_SKIP() << "no comma-decimal locale available";
        nwind = import(kvtest::AccessFile("nwind.mdb"), "nwind.sqlite");
        asset = import(kvtest::AccessFile("ASampleDatabase.accdb"), "asset.sqlite");
    }
    // These queries run after comma has gone out of scope, so only the import itself ran under the
    // comma locale.
    EXPECT_DOUBLE_EQ(Value(nwind, "SELECT Freight FROM Orders WHERE OrderID = 10248").toDouble(),
                     32.38); // Currency
    EXPECT_DOUBLE_EQ(Value(nwind, "SELECT UnitPrice FROM Products WHERE ProductID = 5").toDouble(),
                     21.35);
    EXPECT_GT(
        Value(nwind, "SELECT COUNT(*) FROM \"Order Details\" WHERE Discount = 0.15").toLongLong(),
        0); // Single
    EXPECT_DOUBLE_EQ(
        Value(asset, "SELECT Cost FROM \"Asset Items\" WHERE \"Asset No\" = '30050'").toDouble(),
        1995.5);
}

TEST_F(MdbImportTest, AceFileWithCurrencyAndSpacedColumnNames) {
    KV_REQUIRE_ACCESS("ASampleDatabase.accdb");
    const QString db = import(kvtest::AccessFile("ASampleDatabase.accdb"), "asset.sqlite");
    auto row =
        Query(db, "SELECT \"Asset Category\", Make, Acquired, Cost, Warranty, \"Tax Scale\", "
                  "\"Supplier No\" FROM \"Asset Items\" WHERE \"Asset No\" = '30050'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0].toString(), "Computer Hardware");
    EXPECT_EQ(row[0][1].toString(), "GEO Rocket");
    // The ACE file gives the same text form of dates as the Jet 3 file.
    EXPECT_EQ(row[0][2].toString(), "1997-09-02 00:00:00");
    EXPECT_DOUBLE_EQ(row[0][3].toDouble(), 1995.5);
    EXPECT_EQ(row[0][4].toLongLong(), 12);
    EXPECT_EQ(row[0][5].toString(), "A");
    EXPECT_EQ(row[0][6].toString(), "44577");
    EXPECT_DOUBLE_EQ(
        Value(db, "SELECT Cost FROM \"Asset Items\" WHERE \"Asset No\" = '30051'").toDouble(),
        2450.0);
}

// The day numbers DateTestDatabase stores, read straight from the rows with libmdb.
std::vector<std::vector<double>> StoredDayNumbers(const QString& path, int& dateColumns) {
    // Reads the raw 8-byte double of each date column straight through libmdb, independent of the
    // importer. A value whose length is not 8 becomes NaN. If the file cannot be opened, the
    // result is empty; if the table is missing, dateColumns is left as passed in.
    std::vector<std::vector<double>> rows;
    MdbHandle* mdb = mdb_open(path.toUtf8().constData(), MDB_NOFLAGS);
    if (!mdb) return rows;
    mdb_read_catalog(mdb, MDB_TABLE);
    char name[] = "DateTest";
    MdbTableDef* table = mdb_read_table_by_name(mdb, name, MDB_TABLE);
    if (table) {
        mdb_read_columns(table);
        mdb_rewind_table(table);
        dateColumns = 0;
        while (mdb_fetch_row(table)) {
            std::vector<double> row;
            for (unsigned c = 0; c < table->num_cols; ++c) {
                auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
                if (col->col_type != MDB_DATETIME) continue;
                double v = NAN;
                // cur_value_start is the offset of the current row's value inside the page buffer
                // pg_buf.
                if (col->cur_value_len == 8) std::memcpy(&v, mdb->pg_buf + col->cur_value_start, 8);
                row.push_back(v);
            }
            dateColumns = int(row.size());
            rows.push_back(row);
        }
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    return rows;
}

// The true date of a day number, worked out with QDate's proleptic Gregorian calendar.
QString TrueDate(double days) {
    // Example: 1.5 gives whole 1 and 43200 seconds, which is 1899-12-31 12:00:00. For -1.25, whole
    // is -1 and fabs(-0.25) × 86400 gives 21600 seconds, which is 1899-12-29 06:00:00. The
    // fraction counts as the time of day whatever the sign.
    const double whole = std::trunc(days);
    qint64 seconds = std::llround(std::fabs(days - whole) * 86400);
    qint64 day = qint64(whole);
    // Rounding can reach a full day, for example 0.9999999 × 86400 rounds to 86400. That is
    // carried into the next day's midnight, since QTime has no 24:00.
    if (seconds == 86400) {
        seconds = 0;
        ++day;
    }
    const QDate d = QDate(1899, 12, 30).addDays(day);
    // The year is padded to four digits, so year 632 prints as 0632. Month and day come from the
    // MM-dd format.
    return QStringLiteral("%1-%2 %3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.toString(QStringLiteral("MM-dd")))
        .arg(QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss")));
}

TEST_F(MdbImportTest, DatesFarOutsideTheTwentiethCenturyAreTrue) {
    KV_REQUIRE_ACCESS("DateTestDatabase.mdb");
    const QString input = kvtest::AccessFile("DateTestDatabase.mdb");
    const QString db = import(input, "dates.sqlite");
    int dateColumns = 0;
    const auto stored = StoredDayNumbers(input, dateColumns);
    // DateTest is expected to hold 6 rows with 3 date columns each, matching the three columns
    // selected below.
    ASSERT_EQ(stored.size(), 6u);
    ASSERT_EQ(dateColumns, 3);
    const auto rows =
        Query(db, "SELECT DateTimeCol, DateCol, TimeCol FROM DateTest ORDER BY rowid");
    ASSERT_EQ(rows.size(), 6u);
    int before1900 = 0, before1000 = 0, year9999 = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 3; ++c) {
            // The expected text comes from the raw stored number and QDate, never from the
            // importer's own conversion.
            const QString expected = TrueDate(stored[r][size_t(c)]);
            EXPECT_EQ(rows[r][size_t(c)].toString().toStdString(), expected.toStdString())
                << "row " << r + 1 << " column " << c << " day number " << stored[r][size_t(c)];
            const int year = expected.left(4).toInt();
            before1900 += year < 1900;
            before1000 += year < 1000;
            year9999 += year == 9999;
        }
    }
    // These checks make sure the file really covers the hard ranges: a year before 1900 that is
    // not also before 1000, a year before 1000, and year 9999.
    EXPECT_GT(before1900, before1000);
    EXPECT_GT(before1000, 0);
    EXPECT_GT(year9999, 0);
}

TEST_F(MdbImportTest, TextsKeepLineBreaksAndBackslashes) {
    KV_REQUIRE_ACCESS("DateTestDatabase.mdb");
    const QString db = import(kvtest::AccessFile("DateTestDatabase.mdb"), "dates.sqlite");
    // CR LF stays as it is, and the literal backslash-r-backslash-n text is not turned into a line
    // break.
    EXPECT_EQ(Value(db, "SELECT LongTextCol FROM DateTest WHERE IDCol = 6").toString(),
              QStringLiteral("New line\r\nin field"));
    EXPECT_EQ(Value(db, "SELECT LongTextCol FROM DateTest WHERE IDCol = 5").toString(),
              QStringLiteral("Escaped new line \\r\\n in field"));
    EXPECT_EQ(Value(db, "SELECT ShortTextCol FROM DateTest WHERE IDCol = 2").toString(),
              QStringLiteral("Year 1999"));
}

// libmdb's own reading of every Employees.Photo, for comparison.
std::vector<QByteArray> PhotosByLibmdb(const QString& path) {
    std::vector<QByteArray> photos;
    MdbHandle* mdb = mdb_open(path.toUtf8().constData(), MDB_NOFLAGS);
    if (!mdb) return photos;
    mdb_read_catalog(mdb, MDB_TABLE);
    char name[] = "Employees";
    char column[] = "Photo";
    MdbTableDef* table = mdb_read_table_by_name(mdb, name, MDB_TABLE);
    if (table) {
        mdb_read_columns(table);
        mdb_rewind_table(table);
        std::vector<char> bound(MDB_BIND_SIZE);
        int len = 0;
        // mdb_bind_column_by_name returns a 1-based column number, so the column pointer is taken
        // at n - 1.
        const int n = mdb_bind_column_by_name(table, column, bound.data(), &len);
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, n - 1));
        while (mdb_fetch_row(table)) {
            size_t size = 0;
            // mdb_ole_read_full returns allocated memory. It is copied into the QByteArray and
            // then released with free.
            void* data = mdb_ole_read_full(mdb, col, &size);
            photos.emplace_back(static_cast<const char*>(data), qsizetype(size));
            free(data);
        }
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    return photos;
}

// Reads four bytes little-endian. For example, bytes 36 00 0C 00 give 0x000C0036 = 786486. There
// is no bounds check: at + 3 must lie inside b.
quint32 Le32(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 |
           quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}

TEST_F(MdbImportTest, OlePictureKeepsEveryByte) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    const QString input = kvtest::AccessFile("nwind.mdb");
    const QString db = import(input, "nwind.sqlite");
    const auto rows = Query(db, "SELECT Photo FROM Employees ORDER BY rowid");
    const auto reference = PhotosByLibmdb(input);
    ASSERT_EQ(rows.size(), 9u);
    ASSERT_EQ(reference.size(), 9u);
    // Each importer photo must equal libmdb's own reading byte for byte, in row order.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i][0].toByteArray() == reference[i]) << "employee row " << i + 1;

    // The OLE package holds a whole Windows bitmap: its header sizes agree with the bytes.
    const QByteArray photo = rows[0][0].toByteArray();
    // The bitmap starts after the OLE package's own header, so "BM" must not be at offset 0.
    const qsizetype bm = photo.indexOf("BM");
    ASSERT_GT(bm, 0);
    // Bitmap header fields: file size at 2, pixel data offset at 10, width at 18, height at 22,
    // bits per pixel at 28 and compression at 30, all counted from the BM.
    const quint32 fileSize = Le32(photo, bm + 2);
    const quint32 pixelsAt = Le32(photo, bm + 10);
    const qint32 width = qint32(Le32(photo, bm + 18));
    const qint32 height = qint32(Le32(photo, bm + 22));
    const int bits = quint8(photo[bm + 28]) | quint8(photo[bm + 29]) << 8;
    ASSERT_EQ(Le32(photo, bm + 30), 0u); // uncompressed
    // Each pixel row is padded to 4 bytes. For example, width 100 at 4 bits gives (400 + 31) / 32
    // × 4 = 52 bytes. Height may be negative for a top-down bitmap, hence the abs.
    const quint32 stride = quint32((width * bits + 31) / 32 * 4);
    // The header's file size must equal the pixel offset plus all rows, and must fit inside the
    // stored bytes, so the bitmap has not been cut short.
    EXPECT_EQ(fileSize, pixelsAt + stride * quint32(std::abs(height)));
    EXPECT_LE(bm + qsizetype(fileSize), photo.size());
}

// nwind.mdb with a Chinese code page in its header and GBK texts in place of two Western
// ones of the same byte length: a Jet 3 library as a Chinese Access 97 writes it.
QByteArray ChineseJet3File() {
    QByteArray d = kvtest::ReadAll(kvtest::AccessFile("nwind.mdb"));
    // The header from 0x18 on is masked with a fixed key stream, so the code page (0x3C) is
    // changed by XOR with the difference of the old and the new value.
    const int delta = 1252 ^ 936;
    // 1252 ^ 936 = 0x4E4 ^ 0x3A8 = 0x74C. The low byte 0x4C goes into 0x3C and the high byte 0x07
    // into 0x3D, which turns the masked old value into the masked new one.
    d[0x3c] = char(quint8(d[0x3c]) ^ (delta & 0xff));
    d[0x3d] = char(quint8(d[0x3d]) ^ (delta >> 8));
    // Both replacements keep the byte length (14 and 7 bytes), so no record offsets or lengths
    // move. QByteArray::replace changes every occurrence.
    d.replace("Speedy Express",
              "\xd6\xd0\xce\xc4\xb2\xe2\xca\xd4\xca\xfd\xbe\xdd\xbf\xe2"); // 中文测试数据库
    d.replace("Ums\xe4tze", "Ums\xd6\xd0ze");                              // Ums中ze
    return d;
}

TEST_F(MdbImportTest, Jet3TextsFollowTheCodePageOfTheHeaderOrTheOption) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    // Western file: the German table name.
    kv::ImportReport report;
    ASSERT_EQ(kv::ConvertAccessFile(kvtest::AccessFile("nwind.mdb"), out("w.sqlite"), {}, &report),
              0);
    // report.codePage gives the code page actually used. Without the option, it is the one from
    // the header.
    EXPECT_EQ(report.codePage, "CP1252");
    EXPECT_EQ(RowCounts(out("w.sqlite")).count(QStringLiteral("Umsätze")), 1u);

    // Chinese file: GBK texts and table name, by the header's code page.
    const QString chinese = out("chinese.mdb");
    kvtest::WriteAll(chinese, ChineseJet3File());
    ASSERT_EQ(kv::ConvertAccessFile(chinese, out("c.sqlite"), {}, &report), 0);
    EXPECT_EQ(report.codePage, "CP936");
    EXPECT_EQ(
        Value(out("c.sqlite"), "SELECT CompanyName FROM Shippers WHERE ShipperID = 1").toString(),
        QStringLiteral("中文测试数据库"));
    EXPECT_EQ(RowCounts(out("c.sqlite")).count(QStringLiteral("Ums中ze")), 1u);

    // The option overrides the header, for names and values alike.
    kv::ImportOptions western;
    western.codePage = QStringLiteral("CP1252");
    ASSERT_EQ(kv::ConvertAccessFile(chinese, out("c2.sqlite"), western, &report), 0);
    // All replaced bytes are 0xB2 or above, where code page 1252 and Latin-1 agree, so fromLatin1
    // gives the expected CP1252 reading.
    EXPECT_EQ(
        Value(out("c2.sqlite"), "SELECT CompanyName FROM Shippers WHERE ShipperID = 1").toString(),
        QString::fromLatin1("\xd6\xd0\xce\xc4\xb2\xe2\xca\xd4\xca\xfd\xbe\xdd\xbf\xe2"));
    kv::ImportOptions gbk;
    gbk.codePage = QStringLiteral("GBK");
    ASSERT_EQ(kv::ConvertAccessFile(kvtest::AccessFile("nwind.mdb"), out("g.sqlite"), gbk, &report),
              0);
    EXPECT_EQ(report.codePage, "GBK");
    // When GBK is forced on the Western file, the 1252 byte for ä is not decoded as ä, so no table
    // named Umsätze appears.
    EXPECT_EQ(RowCounts(out("g.sqlite")).count(QStringLiteral("Umsätze")), 0u);
}

TEST_F(MdbImportTest, SameFileGivesTheSameBytes) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    const QString a = import(kvtest::AccessFile("nwind.mdb"), "a.sqlite");
    const QString b = import(kvtest::AccessFile("nwind.mdb"), "b.sqlite");
    const QByteArray first = kvtest::ReadAll(a);
    EXPECT_GT(first.size(), 100000);
    // The same input gives identical output bytes, with nothing that varies between runs.
    EXPECT_TRUE(first == kvtest::ReadAll(b));
    // Importing over an existing file replaces it whole.
    import(kvtest::AccessFile("DateTestDatabase.mdb"), "a.sqlite");
    EXPECT_EQ(RowCounts(a).size(), 1u);
}

TEST_F(MdbImportTest, CancelLeavesNoFile) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    kv::ImportOptions options;
    long long lastTotal = 0, calls = 0;
    // The callback returns false on its third call, which cancels the import. It would also cancel
    // if done ever exceeded total. The total 4032 is the sum of all Northwind row counts.
    options.progress = [&](long long done, long long total) {
        lastTotal = total;
        return ++calls < 3 && done <= total;
    };
    kv::ImportReport report;
    EXPECT_EQ(
        kv::ConvertAccessFile(kvtest::AccessFile("nwind.mdb"), out("n.sqlite"), options, &report),
        -1);
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(report.error.isEmpty());
    EXPECT_EQ(lastTotal, 4032);
    EXPECT_EQ(calls, 3);
    // A cancelled import leaves no file at all in the folder: no partial output and no temporary
    // file.
    EXPECT_TRUE(kvtest::FilesIn(dir_.path()).isEmpty())
        << kvtest::FilesIn(dir_.path()).join(' ').toStdString();
}

// ---- the SQLite ODBC driver's view of the result ----

QString SqliteOdbcDriver() {
    // Checks a fixed list of driver paths and returns the first that exists. It returns an empty
    // string if none exists, and the ODBC test then skips.
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"})
        if (QFileInfo::exists(QString::fromLatin1(p))) return QString::fromLatin1(p);
    return {};
}

// SQL type code and column size, as reported by SQLDescribeCol.
struct Described {
    int type;
    unsigned long size;
};

class OdbcView {
public:
    // NoCreat=1 asks the driver not to create a missing database, so a wrong path fails the
    // connection instead of opening an empty file.
    explicit OdbcView(const QString& database) {
        SQLAllocEnv(&env_);
        SQLAllocConnect(env_, &dbc_);
        const QByteArray cs = "DRIVER=" + SqliteOdbcDriver().toUtf8() +
                              ";Database=" + database.toUtf8() + ";NoCreat=1;";
        ok_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)cs.constData(), SQL_NTS,
                                             nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    }
    ~OdbcView() {
        // Disconnects only after a successful connect; the handles are freed in every case.
        if (ok_) SQLDisconnect(dbc_);
        SQLFreeConnect(dbc_);
        SQLFreeEnv(env_);
    }
    bool ok() const { return ok_; }
    // Runs sql and maps each result column name to its type and size. If the statement fails, the
    // map is empty. Names longer than 127 bytes are cut to fit the 128-byte buffer.
    std::map<QString, Described> describe(const QString& sql) {
        std::map<QString, Described> cols;
        SQLHSTMT st = nullptr;
        SQLAllocStmt(dbc_, &st);
        const QByteArray text = sql.toUtf8();
        if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS))) {
            SQLSMALLINT n = 0;
            SQLNumResultCols(st, &n);
            for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(n); ++i) {
                SQLCHAR name[128];
                SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
                SQLULEN size = 0;
                SQLDescribeCol(st, i, name, sizeof name, &nameLen, &type, &size, &scale, &nullable);
                cols[QString::fromUtf8(reinterpret_cast<char*>(name))] = {type, size};
            }
        }
        SQLFreeStmt(st, SQL_DROP);
        return cols;
    }
    // The first row's timestamp in a column, as the driver parses it.
    bool timestamp(const QString& sql, TIMESTAMP_STRUCT& ts) {
        SQLHSTMT st = nullptr;
        SQLAllocStmt(dbc_, &st);
        const QByteArray text = sql.toUtf8();
        SQLLEN ind = 0;
        // The && chain stops at the first failing step. A NULL value (ind == SQL_NULL_DATA) also
        // returns false.
        const bool ok = SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS)) &&
                        SQL_SUCCEEDED(SQLFetch(st)) &&
                        SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_TIMESTAMP, &ts, sizeof ts, &ind));
        SQLFreeStmt(st, SQL_DROP);
        return ok && ind != SQL_NULL_DATA;
    }

private:
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    bool ok_ = false;
};

TEST_F(MdbImportTest, SqliteOdbcDriverDescribesTheColumnsAsTheProgramExpects) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    KV_REQUIRE_ACCESS("DateTestDatabase.mdb");
    if (SqliteOdbcDriver().isEmpty()) GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    kvtest::PrivateHome home; // no user or system ODBC configuration is read
    const QString nwind = import(kvtest::AccessFile("nwind.mdb"), "nwind.sqlite");
    OdbcView odbc(nwind);
    ASSERT_TRUE(odbc.ok());
    auto cols = odbc.describe(QStringLiteral("SELECT * FROM Employees"));
    // Employees must expose exactly 17 columns through the driver.
    ASSERT_EQ(cols.size(), 17u);
    EXPECT_EQ(cols["EmployeeID"].type, SQL_INTEGER);
    EXPECT_EQ(cols["LastName"].type, SQL_VARCHAR);
    // The driver takes the size from the declared VARCHAR(20), so the declared sizes must carry
    // through to ODBC.
    EXPECT_EQ(cols["LastName"].size, 20u);
    EXPECT_EQ(cols["Extension"].type, SQL_VARCHAR);
    EXPECT_EQ(cols["Extension"].size, 4u);
    EXPECT_EQ(cols["BirthDate"].type, SQL_TIMESTAMP);
    EXPECT_EQ(cols["Notes"].type, SQL_LONGVARCHAR);
    const int photo = cols["Photo"].type;
    // Any of the three binary types is accepted for the OLE column.
    EXPECT_TRUE(photo == SQL_BINARY || photo == SQL_VARBINARY || photo == SQL_LONGVARBINARY)
        << photo;
    auto details = odbc.describe(QStringLiteral("SELECT * FROM \"Order Details\""));
    EXPECT_EQ(details["Quantity"].type, SQL_INTEGER);
    for (const char* c : {"UnitPrice", "Discount"}) {
        const int t = details[QString::fromLatin1(c)].type;
        // Currency and Single may come out as any numeric type, approximate or exact.
        EXPECT_TRUE(t == SQL_DOUBLE || t == SQL_FLOAT || t == SQL_REAL || t == SQL_NUMERIC ||
                    t == SQL_DECIMAL)
            << c << " " << t;
    }
    EXPECT_EQ(odbc.describe(QStringLiteral("SELECT * FROM Products"))["Discontinued"].type,
              SQL_INTEGER);
    TIMESTAMP_STRUCT ts{};
    ASSERT_TRUE(
        odbc.timestamp(QStringLiteral("SELECT BirthDate FROM Employees WHERE EmployeeID = 1"), ts));
    // The driver must parse the stored text into 1948-12-08.
    EXPECT_EQ(ts.year, 1948);
    EXPECT_EQ(ts.month, 12);
    EXPECT_EQ(ts.day, 8);

    // Years before 1000 are read back as such.
    const QString dates = import(kvtest::AccessFile("DateTestDatabase.mdb"), "dates.sqlite");
    OdbcView odbcDates(dates);
    ASSERT_TRUE(odbcDates.timestamp(
        QStringLiteral("SELECT DateTimeCol FROM DateTest WHERE IDCol = 4"), ts));
    // A year before 1000 must come back as 632, not misread from its four-digit text form.
    EXPECT_EQ(ts.year, 632);
    // A text column whose declared size is 255 is reported with size 255.
    EXPECT_EQ(odbcDates.describe(QStringLiteral("SELECT * FROM DateTest"))["ShortTextCol"].size,
              255u);
}

// ---- bad input ----

TEST_F(MdbImportTest, BadFilesFailWithAMessageNamingFileTableAndProblem) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    const QByteArray nwind = kvtest::ReadAll(kvtest::AccessFile("nwind.mdb"));

    EXPECT_TRUE(importFails(out("missing.mdb")).contains(QLatin1String("does not exist")));

    kvtest::WriteAll(out("text.mdb"), "just some text, not a database\n");
    const QString notAccess = importFails(out("text.mdb"));
    EXPECT_TRUE(notAccess.contains(out("text.mdb"))) << notAccess.toStdString();
    EXPECT_TRUE(notAccess.contains(QLatin1String("not an Access database")));

    // Cut short at a page boundary at several places: always refused, never half-imported.
    for (int percent : {2, 10, 40, 70, 97}) {
        // The size is rounded down to whole 2048-byte pages. For example, 2 % of a 1,000,000-byte
        // file is 20,000, which is cut to 9 pages = 18,432 bytes.
        const qsizetype size = nwind.size() * percent / 100 / 2048 * 2048;
        const QString cut = out("cut.mdb");
        kvtest::WriteAll(cut, nwind.left(size));
        const QString error = importFails(cut);
        EXPECT_TRUE(error.contains(cut)) << percent << "% " << error.toStdString();
    }

    // Long-value pages that are not: the memo/OLE column is named.
    QByteArray noLval = nwind;
    // Steps through the file in 2048-byte pages. A page whose first byte is 1 and that holds LVAL
    // at offset 4 gets that signature overwritten. The p + 8 bound keeps mid inside the file.
    for (qsizetype p = 0; p + 8 <= noLval.size(); p += 2048)
        if (noLval[p] == 1 && noLval.mid(p + 4, 4) == "LVAL") noLval.replace(p + 4, 4, "XXXX");
    kvtest::WriteAll(out("nolval.mdb"), noLval);
    const QString lval = importFails(out("nolval.mdb"));
    // The error must name the Categories table with a column and mention a long value.
    EXPECT_TRUE(lval.contains(QLatin1String("table \"Categories\", column \"")) &&
                lval.contains(QLatin1String("long value")))
        << lval.toStdString();
}

TEST_F(MdbImportTest, UnknownColumnTypeNamesTableAndColumn) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    // Where the first column of Shippers is described: its table definition page plus the
    // column list's start behind the index entries.
    MdbHandle* mdb = mdb_open(kvtest::AccessFile("nwind.mdb").toUtf8().constData(), MDB_NOFLAGS);
    ASSERT_NE(mdb, nullptr);
    mdb_read_catalog(mdb, MDB_TABLE);
    char name[] = "Shippers";
    MdbTableDef* table = mdb_read_table_by_name(mdb, name, MDB_TABLE);
    ASSERT_NE(table, nullptr);
    // Offset of the first column description: table definition page × page size, plus the column
    // list's start, plus one entry per real index.
    const qsizetype at = qsizetype(table->entry->table_pg) * mdb->fmt->pg_size +
                         mdb->fmt->tab_cols_start_offset +
                         qsizetype(table->num_real_idxs) * mdb->fmt->tab_ridx_entry_size;
    mdb_free_tabledef(table);
    mdb_close(mdb);

    QByteArray d = kvtest::ReadAll(kvtest::AccessFile("nwind.mdb"));
    // Checks that the computed offset really holds the first column's type byte (Long Integer)
    // before changing it.
    ASSERT_EQ(d[at], char(MDB_LONGINT));
    // 0x0d is treated as an unknown type, and the error must show it in that hex form.
    d[at] = 0x0d;
    kvtest::WriteAll(out("type.mdb"), d);
    const QString error = importFails(out("type.mdb"));
    EXPECT_TRUE(error.contains(QLatin1String("table \"Shippers\", column \"ShipperID\"")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("0x0d"))) << error.toStdString();
}

// Counts and types no file can hold are refused before a row is read: the reader never walks
// a billion rows or parses the list of tables with columns it cannot describe.
TEST_F(MdbImportTest, ImpossibleRowCountsAndObjectColumnTypesAreRefused) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    MdbHandle* mdb = mdb_open(kvtest::AccessFile("nwind.mdb").toUtf8().constData(), MDB_NOFLAGS);
    ASSERT_NE(mdb, nullptr);
    mdb_read_catalog(mdb, MDB_TABLE);
    char name[] = "Shippers";
    MdbTableDef* table = mdb_read_table_by_name(mdb, name, MDB_TABLE);
    ASSERT_NE(table, nullptr);
    const qsizetype page = mdb->fmt->pg_size;
    // Offset of the row count field in Shippers' table definition page.
    const qsizetype shippersRows =
        qsizetype(table->entry->table_pg) * page + mdb->fmt->tab_num_rows_offset;
    mdb_free_tabledef(table);
    // The list of tables is the table on page 2; its first column description, as above.
    MdbCatalogEntry objects{};
    // A catalog entry built by hand, with only mdb and table_pg set, so the table on page 2 can be
    // read directly.
    objects.mdb = mdb;
    objects.table_pg = 2;
    MdbTableDef* list = mdb_read_table(&objects);
    ASSERT_NE(list, nullptr);
    const qsizetype firstObjectColumn =
        2 * page + mdb->fmt->tab_cols_start_offset +
        qsizetype(list->num_real_idxs) * mdb->fmt->tab_ridx_entry_size;
    mdb_free_tabledef(list);
    mdb_close(mdb);

    const QByteArray nwind = kvtest::ReadAll(kvtest::AccessFile("nwind.mdb"));
    struct Case {
        qsizetype at;
        QByteArray bytes;
        const char* expected;
    };
    // 0x7FFFFFFF rows is an impossible count for Shippers. A type byte of 0 makes the first column
    // of the list of tables one that cannot be described.
    const Case cases[] = {
        {shippersRows, QByteArray("\xff\xff\xff\x7f", 4),
         "table \"Shippers\": the file is damaged: the table's row count or page map is "
         "impossible"},
        {firstObjectColumn, QByteArray(1, '\0'),
         "the file is damaged: its list of tables is unreadable"},
    };
    for (const Case& c : cases) {
        QByteArray d = nwind;
        // Each case starts from a fresh copy, so only one piece of damage is tested at a time.
        d.replace(c.at, c.bytes.size(), c.bytes);
        kvtest::WriteAll(out("bad.mdb"), d);
        const QString error = importFails(out("bad.mdb"));
        EXPECT_TRUE(error.contains(QLatin1String(c.expected))) << error.toStdString();
    }
}

TEST_F(MdbImportTest, FailureKeepsAnExistingOutputAndShowsTheMessage) {
    KV_REQUIRE_ACCESS("nwind.mdb");
    kvtest::WriteAll(out("keep.sqlite"), "previous contents");
    kvtest::WriteAll(out("text.mdb"), "not a database");
    // MessageRecorder captures the messages shown. Exactly one must appear, titled Error message
    // and naming the input.
    kv::MessageRecorder recorder;
    EXPECT_EQ(kv::ImportAccessFile(out("text.mdb"), out("keep.sqlite")), -1);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].first, "Error message");
    EXPECT_TRUE(recorder.messages[0].second.contains(out("text.mdb")));
    // The earlier output is left untouched, and no new file appears beside it.
    EXPECT_EQ(kvtest::ReadAll(out("keep.sqlite")), "previous contents");
    EXPECT_EQ(kvtest::FilesIn(dir_.path()),
              (QStringList{QStringLiteral("keep.sqlite"), QStringLiteral("text.mdb")}));

    kv::ImportOptions badPage;
    badPage.codePage = QStringLiteral("NO-SUCH-PAGE");
    const QString error = importFails(kvtest::AccessFile("nwind.mdb"), badPage);
    // An unknown code page name must be repeated in the error message.
    EXPECT_TRUE(error.contains(QLatin1String("NO-SUCH-PAGE"))) << error.toStdString();
}

} // namespace
