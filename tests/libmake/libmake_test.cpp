// The library maker: builds libraries and reads them back through unixODBC and the SQLite3
// driver (private ODBC configuration), checking them with the browser's own tile, value and
// geo-reference code.
#include "Encode.h"
#include "Library.h"

#include "analysis/ColorCoding.h"
#include "analysis/GeogMapRow.h"
#include "analysis/Hsl.h"
#include "analysis/Values.h"
#include "geo/GeoReference.h"
#include "geo/LatLong.h"
#include "platform/Dib.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "platform/TileKeyText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>
#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace lm = kv::libmake;

namespace {

// ---- ODBC access in a private configuration ----------------------------------------------

struct Result {
    // Column metadata is kept in three parallel vectors: names[i], types[i] and sizes[i] all
    // describe result column i + 1 as SQLDescribeCol reported it, so tests index all three with
    // the same 0-based position.
    std::vector<std::string> names;
    std::vector<SQLSMALLINT> types;
    std::vector<SQLULEN> sizes;
    // A NULL column value is stored as an empty string, because query stops reading a column on
    // SQL_NULL_DATA, so a NULL and an empty text look the same here.
    std::vector<std::vector<std::string>> rows; // texts, or raw bytes for binary columns
};

// Owns one ODBC environment handle and one connection handle for the object's lifetime and
// releases both in the destructor. A failed connection does not throw; callers check connected()
// before they rely on tables() or query().
class OdbcFile {
public:
    explicit OdbcFile(const QString& path) {
        // The environment must declare ODBC 3 behaviour before a connection handle is allocated
        // from it, so these three calls keep this order.
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        // The connection names the SQLite3 driver and the file directly instead of a data source,
        // so the empty odbc.ini written by PrivateOdbcConfig is enough; the driver name must
        // appear in the copied odbcinst.ini.
        const QByteArray cs = ("DRIVER=SQLite3;Database=" + path).toUtf8();
        SQLCHAR out[1024];
        SQLSMALLINT outLen = 0;
        // SQL_DRIVER_NOPROMPT keeps the driver manager from asking for anything; the completed
        // connection string written to out is not used.
        const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)cs.constData(), SQL_NTS, out,
                                              sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
        // SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO, so a connection that returns warnings
        // still counts as connected.
        connected_ = SQL_SUCCEEDED(rc);
    }
    ~OdbcFile() {
        // Only an established connection is disconnected; both handles are freed in either case,
        // the connection before the environment it was allocated from.
        if (connected_) SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    bool connected() const { return connected_; }

    // Lists the database's tables through the ODBC catalogue call; column 3 of the SQLTables
    // result set is TABLE_NAME.
    std::set<std::string> tables() {
        std::set<std::string> out;
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
        // The "TABLE" type filter leaves views and system tables out of the set.
        SQLTables(st, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"TABLE", SQL_NTS);
        char name[256];
        SQLLEN ind;
        // Any name of 256 bytes or more comes back cut short to fit the 256-byte buffer with its
        // terminating NUL.
        while (SQL_SUCCEEDED(SQLFetch(st)))
            if (SQL_SUCCEEDED(SQLGetData(st, 3, SQL_C_CHAR, name, sizeof name, &ind)))
                out.insert(name);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return out;
    }

    // Runs one SQL text, records each column's name, ODBC type and size, then reads every row
    // column by column with SQLGetData in pieces. When the statement fails it reports a non-fatal
    // gtest failure and returns an empty Result, so callers see zero columns and zero rows.
    Result query(const std::string& sql) {
        Result r;
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
        if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS))) {
            ADD_FAILURE() << "statement failed: " << sql;
            SQLFreeHandle(SQL_HANDLE_STMT, st);
            return r;
        }
        SQLSMALLINT n = 0;
        SQLNumResultCols(st, &n);
        // ODBC numbers result columns from 1, so the vectors are filled at c - 1.
        for (SQLUSMALLINT c = 1; c <= n; ++c) {
            SQLCHAR name[256];
            SQLSMALLINT nameLen, type, digits, nullable;
            SQLULEN size;
            SQLDescribeCol(st, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable);
            r.names.emplace_back(reinterpret_cast<char*>(name));
            r.types.push_back(type);
            r.sizes.push_back(size);
        }
        // Rows are fetched until SQLFetch returns SQL_NO_DATA or an error; each row becomes one
        // vector of n strings.
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            std::vector<std::string> row;
            for (SQLUSMALLINT c = 1; c <= n; ++c) {
                const SQLSMALLINT t = r.types[c - 1];
                // Binary columns are read as raw bytes. Everything else is read as character data,
                // so numbers arrive as their decimal text, which is why tests compare against
                // strings such as "2" and use std::stoi.
                const bool binary = t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
                std::string value;
                char buf[8192];
                SQLLEN ind = 0;
                // While the remaining value is larger than the buffer, SQLGetData returns
                // SQL_SUCCESS_WITH_INFO and the next call carries on where the last one stopped;
                // the loop appends each piece.
                for (;;) {
                    const SQLRETURN rc = SQLGetData(st, c, binary ? SQL_C_BINARY : SQL_C_CHAR, buf,
                                                    sizeof buf, &ind);
                    // An error, or a NULL value, ends the column with whatever has been collected,
                    // which is nothing for NULL.
                    if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) break;
                    // Character data keeps one byte for the terminating NUL that the driver
                    // writes, so only 8191 text bytes fit per call, while binary data can fill all
                    // 8192. For a 20000-byte blob, ind reports 20000, then 11808, then 3616; the
                    // appends are 8192, 8192 and 3616.
                    const size_t room = binary ? sizeof buf : sizeof buf - 1;
                    const size_t got =
                        (ind == SQL_NO_TOTAL || size_t(ind) > room) ? room : size_t(ind);
                    value.append(buf, got);
                    // SQL_SUCCESS means this piece was the last one and fitted whole.
                    if (rc == SQL_SUCCESS) break;
                }
                row.push_back(value);
            }
            r.rows.push_back(row);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return r;
    }

private:
    // Handles start as null handles and are only valid once the constructor has allocated them.
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
};

// Private ODBC configuration for the whole program (the driver manager keeps the first one it
// reads): a copy of the system's driver list and an empty data-source list, in a temporary
// folder that also serves as HOME.
void PrivateOdbcConfig() {
    // Static so the folder, and the paths the environment variables point into, last until the
    // program ends; every later OdbcFile keeps using them.
    static QTemporaryDir dir;
    // Only the first call writes the files and sets the variables. The fixture and the standalone
    // tests each call this before their first OdbcFile, and any later call returns here.
    static bool done = false;
    if (done) return;
    done = true;
    // The copied driver list is what lets the DRIVER=SQLite3 connection string find its driver.
    QFile::copy("/etc/odbcinst.ini", dir.path() + "/odbcinst.ini");
    QFile ini(dir.path() + "/odbc.ini");
    // Opening for writing creates the data-source list as an empty file.
    ini.open(QIODevice::WriteOnly);
    // ODBCSYSINI names the folder holding odbcinst.ini, ODBCINI names the data-source file, and
    // HOME is moved too so no user-level ODBC file from the real home folder is read.
    qputenv("ODBCSYSINI", dir.path().toUtf8());
    qputenv("ODBCINI", (dir.path() + "/odbc.ini").toUtf8());
    qputenv("HOME", dir.path().toUtf8());
}

// ---- Reading helpers ----------------------------------------------------------------------

struct Key {
    // Parts of a tile key; all three numbers stay -1 and the prefix stays empty when the key does
    // not match the pattern.
    std::string prefix;
    int layer = -1, row = -1, col = -1;
};

Key ParseKey(const std::string& key) {
    // The greedy prefix means the last L…R…C… group at the end is taken: "Kestrel-TerrainL1R3C12"
    // gives prefix "Kestrel-Terrain", layer 1, row 3, column 12.
    static const QRegularExpression re("^(.*)L(\\d+)R(\\d+)C(\\d+)$");
    const auto m = re.match(QString::fromStdString(key));
    Key k;
    // A key that does not match returns the default Key, so tests comparing layers see -1.
    if (!m.hasMatch()) return k;
    k.prefix = m.captured(1).toStdString();
    k.layer = m.captured(2).toInt();
    k.row = m.captured(3).toInt();
    k.col = m.captured(4).toInt();
    return k;
}

// Collects the text between each '[' and the following ']', ignoring everything outside brackets,
// and stops at 15 fields or at the first unmatched bracket. "[a] x [b]" gives {"a", "b"}. It works
// on bytes, so GBK text passes through unchanged.
std::vector<std::string> SysNameFields(const QByteArray& bytes) {
    std::vector<std::string> fields;
    int pos = 0;
    while (fields.size() < 15) {
        const int open = bytes.indexOf('[', pos);
        if (open < 0) break;
        const int close = bytes.indexOf(']', open);
        if (close < 0) break;
        fields.push_back(bytes.mid(open + 1, close - open - 1).toStdString());
        pos = close + 1;
    }
    return fields;
}

} // namespace

// decode_picture.cpp: the map window's Store tile and drawable-image code.
QImage DecodeStoredPicture(const std::string& picture, QString* why);

namespace {

// Routes decoding through decode_picture.cpp; why may be null when the caller does not need a
// reason.
QImage Decode(const std::string& picture, QString* why = nullptr) {
    return DecodeStoredPicture(picture, why);
}

// Every stored picture must fit within this many bytes; EveryStoredPictureFormIsPresentAndDecodes
// checks each one against it.
constexpr size_t kPictureBytes = 28000; // the browser's picture buffer

// Builds the GeogMapRow shape that LoadColorCodingSet and LoadGeoReference read. Each column's
// text comes from the single matching GeogMapH row, its memo flag is set for SQL_LONGVARCHAR
// columns, and its display size is the ODBC column size.
kv::GeogMapRow HeaderRow(OdbcFile& db, const std::string& map) {
    const Result r = db.query("SELECT * FROM GeogMapH WHERE MapName='" + map + "'");
    kv::GeogMapRow row;
    // Zero or several matching rows leave found false and no columns, which the loaders then
    // receive as is.
    if (r.rows.size() != 1) return row;
    row.found = true;
    for (size_t i = 0; i < r.names.size(); ++i) {
        kv::GeogMapColumn c;
        c.text = QString::fromStdString(r.rows[0][i]);
        c.memo = r.types[i] == SQL_LONGVARCHAR;
        c.displaySize = int(r.sizes[i]);
        row.columns.push_back(c);
    }
    return row;
}

// 16-bit sample of a terrain data tile (low byte first; a one-sample record repeats).
int Sample(const std::string& samples, int x, int y) {
    // A two-byte record is a constant tile, so every pixel reads sample 0; otherwise samples are
    // row-major with 60 per row, so x = 5, y = 2 is sample 125 at bytes 250 and 251.
    const size_t i = samples.size() == 2 ? 0 : size_t(y * 60 + x);
    // The cast to int16_t makes the value signed: bytes 0x18, 0xFC give 0xFC18, which reads as
    // -1000.
    return int16_t(uint8_t(samples[2 * i]) | uint8_t(samples[2 * i + 1]) << 8);
}

// Splits a tab-separated header. Empty fields between two tabs are kept ("a\t\tb" gives "a", "",
// "b"), but nothing is produced after a trailing tab.
std::vector<std::string> Fields(const std::string& header) {
    std::vector<std::string> out;
    std::stringstream ss(header);
    std::string f;
    while (std::getline(ss, f, '\t'))
        out.push_back(f);
    return out;
}

// ---- The sample library, built once -------------------------------------------------------

class SampleLibrary : public ::testing::Test {
protected:
    kv::MessageRecorder messages_; // no test may open a message box
    // Runs once before the first SampleLibrary test; root_ then serves every test of the fixture.
    static void SetUpTestSuite() {
        PrivateOdbcConfig();
        // The library made once by the CTest fixture, else a copy of our own.
        const QString fixture = KORVANE_LIBMAKE_FIXTURE;
        if (QFile::exists(fixture + "/Diagram/dbDiagr.sqlite")) {
            root_ = fixture;
            return;
        }
        // Held in a static so the private library lives until TearDownTestSuite.
        dir_ = std::make_unique<QTemporaryDir>();
        lm::Options o;
        o.output = (dir_->path() + "/sample").toStdString();
        std::string error;
        // A failed build returns from this function here, before root_ is set.
        ASSERT_EQ(lm::MakeLibrary(o, error), 0) << error;
        root_ = dir_->path() + "/sample";
    }
    // Deleting the temporary folder removes a library this suite built; a fixture library is left
    // alone because dir_ is then null.
    static void TearDownTestSuite() { dir_.reset(); }
    // Paths are relative to the library root, for example "Map/dbMap.sqlite".
    static QString file(const char* rel) { return root_ + "/" + rel; }

    static std::unique_ptr<QTemporaryDir> dir_;
    static QString root_;
};
// Out-of-class definitions of the static members shared by every SampleLibrary test.
std::unique_ptr<QTemporaryDir> SampleLibrary::dir_;
QString SampleLibrary::root_;

TEST_F(SampleLibrary, EveryTableHasItsColumnsInPlaceWithTheirDeclaredTypes) {
    struct Case {
        const char* file;
        const char* table;
        int columns;
        int position;     // a column to check (1-based)
        SQLSMALLINT type; // its ODBC type
        SQLULEN size;     // its size (0 = not checked)
    };
    const Case cases[] = {
        {"Symbol/dbSymbo.sqlite", "SymbolH", 5, 1, SQL_VARCHAR, 78},
        {"Symbol/dbSymbo.sqlite", "SymbolD", 35, 13, SQL_INTEGER, 0},
        {"Map/dbMap.sqlite", "GeogMapH", 109, 2, SQL_LONGVARCHAR, 0},
        {"Map/dbMap.sqlite", "GeogMapH", 109, 3, SQL_VARCHAR, 7},
        {"Map/dbMap.sqlite", "GeogMapH", 109, 71, SQL_VARCHAR, 64},
        {"Map/dbMap.sqlite", "GeogMapH", 109, 109, SQL_LONGVARCHAR, 0},
        {"Map/dbMap.sqlite", "GeogMapD", 3, 3, SQL_BINARY, 0},
        {"Map/dbMap.sqlite", "Location", 6, 3, SQL_VARCHAR, 69},
        {"Map/dbMap.sqlite", "MaskData", 3, 2, SQL_VARCHAR, 64},
        {"Photo/dbPhot.sqlite", "GeogMapD", 3, 1, SQL_VARCHAR, 100},
        {"Photo/dbPhot.sqlite", "MaskData", 3, 3, SQL_BINARY, 0},
        {"Diagram/dbDiagr.sqlite", "DiagramH", 27, 8, SQL_VARCHAR, 4},
        {"Diagram/dbDiagr.sqlite", "NetDev", 16, 8, SQL_INTEGER, 0},
        {"Diagram/dbDiagr.sqlite", "NetLine", 16, 14, SQL_INTEGER, 0},
        {"ObjDiagram/dbObjDg.sqlite", "NetDev", 16, 7, SQL_VARCHAR, 1},
        {"Unit/KViUMdb.sqlite", "Category", 4, 3, SQL_VARCHAR, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        OdbcFile db(file(c.file));
        ASSERT_TRUE(db.connected());
        EXPECT_TRUE(db.tables().count(c.table));
        // "WHERE 0" matches no rows, but the driver still describes the columns, so only metadata
        // is read.
        const Result r = db.query(std::string("SELECT * FROM ") + c.table + " WHERE 0");
        ASSERT_EQ(int(r.names.size()), c.columns);
        const SQLSMALLINT t = r.types[size_t(c.position - 1)];
        // Any of the three binary ODBC types is accepted, the same set that query reads as raw
        // bytes.
        if (c.type == SQL_BINARY) {
            EXPECT_TRUE(t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY) << t;
        } else {
            EXPECT_EQ(t, c.type) << r.names[size_t(c.position - 1)];
        }
        // A size of 0 in the table skips the size check.
        if (c.size) {
            EXPECT_EQ(r.sizes[size_t(c.position - 1)], c.size);
        }
    }
    // Columns named in the browser's SQL texts.
    OdbcFile map(file("Map/dbMap.sqlite"));
    // A missing column makes the statement fail, which reports a failure and leaves zero names.
    const Result loc = map.query("SELECT AreaName, KeyWord, NameInfo FROM Location WHERE 0");
    EXPECT_EQ(loc.names.size(), 3u);
    OdbcFile diag(file("Diagram/dbDiagr.sqlite"));
    EXPECT_EQ(diag.query("SELECT Name, KeyWord FROM NetDev WHERE 0").names.size(), 2u);
    // The diagram library holds seven headers.
    EXPECT_EQ(diag.query("SELECT NetName FROM DiagramH").rows.size(), 7u);
}

TEST_F(SampleLibrary, SystemNameFilesNameTheFoldersOfTheLibraryFiles) {
    QFile en(file("KVLib/SysName.TXT"));
    ASSERT_TRUE(en.open(QIODevice::ReadOnly));
    const QByteArray bytes = en.readAll();
    // The whole system name file must stay within 1096 bytes.
    EXPECT_LE(bytes.size(), 1096);
    // Positions 3 to 9 hold folder names, checked below; 1 is the display name; 11 differs between
    // the English and GBK files.
    const auto f = SysNameFields(bytes);
    ASSERT_EQ(f.size(), 15u);
    EXPECT_EQ(f[1], "Kestrel Atlas");
    EXPECT_EQ(f[10], "0");
    EXPECT_EQ(f[11], "E");
    const std::pair<int, const char*> files[] = {{3, "dbSymbo"}, {4, "dbMap"},  {5, "dbDiagr"},
                                                 {6, "dbObj"},   {7, "dbPhot"}, {8, "dbObjDg"},
                                                 {9, "KViUMdb"}};
    // Each folder field must name a folder that holds the library file with the matching base
    // name.
    for (const auto& [field, base] : files)
        EXPECT_TRUE(QFile::exists(root_ + "/" + QString::fromStdString(f[size_t(field)]) + "/" +
                                  base + ".sqlite"))
            << field << " " << f[size_t(field)];

    QFile zh(file("KVLib/SysName.zh.TXT"));
    ASSERT_TRUE(zh.open(QIODevice::ReadOnly));
    const QByteArray gbk = zh.readAll();
    // The second file must not be valid UTF-8, so it really carries GBK bytes.
    EXPECT_FALSE(kv::IsValidUtf8(gbk)); // GBK bytes, not UTF-8
    const auto z = SysNameFields(gbk);
    ASSERT_EQ(z.size(), 15u);
    EXPECT_EQ(z[11], "C");
    // The name field is converted from GBK before comparing, since SysNameFields keeps raw bytes.
    EXPECT_EQ(kv::FromGbk(QByteArray::fromStdString(z[1])), QString::fromUtf8("凯斯特谷地图库"));
    // Both language files name the same map folder.
    EXPECT_EQ(z[4], f[4]);

    kv::BmpPicture bmp;
    // ReadBmpFile returns 0 on success.
    ASSERT_EQ(kv::ReadBmpFile(file("KVLib/Root.bmp"), bmp), 0);
    EXPECT_EQ(bmp.bitsPerPixel, 24);
    EXPECT_GE(bmp.width, 90);
    // The name drawn in white at the top lies whole inside the 90 pixels the welcome panel
    // shows first, so it is never seen cut at the panel's right edge on opening.
    int left = bmp.width, right = -1;
    // Scans the top 60 rows for pure white pixels and keeps the leftmost and rightmost column
    // where one appears.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < bmp.width; ++x)
            if (bmp.image.pixel(x, y) == qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // right stays -1 only when no white pixel was found.
    ASSERT_GE(right, 0) << "no name on the welcome picture";
    EXPECT_GE(left, 0);
    EXPECT_LT(right, 90);
}

TEST_F(SampleLibrary, TerrainDataTilesMatchPictureTilesPeaksAndWater) {
    OdbcFile db(file("Map/dbMap.sqlite"));
    // MaskData columns 0, 1 and 2 are the tile key, the tab-separated header and the sample bytes.
    std::map<std::string, std::pair<std::string, std::string>> data; // key -> header, samples
    for (const auto& row :
         db.query("SELECT * FROM MaskData WHERE KeyWord LIKE 'Kestrel-Terrain%'").rows)
        data[row[0]] = {row[1], row[2]};
    const Result tiles =
        db.query("SELECT KeyWord, LinkInfo FROM GeogMapD WHERE KeyWord LIKE 'Kestrel-Terrain%'");
    std::set<std::string> keys;
    std::set<int> layers, linkedLayers;
    for (const auto& row : tiles.rows) {
        keys.insert(row[0]);
        layers.insert(ParseKey(row[0]).layer);
        // Every terrain picture tile needs a data tile under the same key.
        EXPECT_TRUE(data.count(row[0])) << "no data tile for " << row[0];
    }
    // Equal counts together with the check above mean no data tile is without a picture tile.
    EXPECT_EQ(layers, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(data.size(), keys.size());
    // Every link leads to an existing tile of the layer below.
    for (const auto& row : tiles.rows) {
        // An empty LinkInfo means the tile links nowhere.
        if (row[1].empty()) continue;
        // A link is "JumpTo" followed by a key suffix; substr(6) drops those six characters, so
        // "JumpToL2R1C3" leads to "Kestrel-TerrainL2R1C3".
        ASSERT_EQ(row[1].rfind("JumpTo", 0), 0u) << row[1];
        const Key from = ParseKey(row[0]), to = ParseKey("Kestrel-Terrain" + row[1].substr(6));
        EXPECT_EQ(to.layer, from.layer + 1);
        EXPECT_TRUE(keys.count("Kestrel-Terrain" + row[1].substr(6))) << row[1];
        linkedLayers.insert(from.layer);
    }
    // Every layer except the last, 4, has at least one link down.
    EXPECT_EQ(linkedLayers, (std::set<int>{0, 1, 2, 3}));

    // Header: 16 bits, threshold and maximum of the whole data set.
    int maxSeen = -99999, threshold = 0;
    // Header fields: [0] bits per sample, [1] sample count, [2] threshold, [3] maximum of the
    // whole data set.
    for (const auto& [key, hs] : data) {
        const auto f = Fields(hs.first);
        ASSERT_GE(f.size(), 4u);
        EXPECT_EQ(f[0], "16");
        // The sample bytes must be exactly two per counted sample, so a constant tile counts one
        // sample.
        EXPECT_EQ(hs.second.size(), size_t(std::stoi(f[1])) * 2);
        // Taken from each header in turn; the last one read is used for the water check below.
        threshold = std::stoi(f[2]);
        // Walks every sample, with x = i % 60 and y = i / 60; a two-byte constant tile gives one
        // iteration.
        for (size_t i = 0; i * 2 < hs.second.size(); ++i)
            maxSeen = std::max(maxSeen, Sample(hs.second, int(i % 60), int(i / 60)));
    }
    // The first tile's stored maximum must equal the largest sample across all tiles.
    EXPECT_EQ(std::stoi(Fields(data.begin()->second.first)[3]), maxSeen);

    // Peaks carry their elevation in the name; lakes and the sea are at or below the threshold.
    static const QRegularExpression height("\\((\\d+) m\\)$");
    // Location columns used: 0 the name, 1 the tile key, 2 the kind, 4 and 5 the pixel inside the
    // tile.
    int peaks = 0, water = 0;
    for (const auto& row :
         db.query("SELECT * FROM Location WHERE KeyWord LIKE 'Kestrel-Terrain%'").rows) {
        ASSERT_TRUE(data.count(row[1])) << row[0] << " lies on " << row[1] << ", which has no tile";
        const auto& hs = data.at(row[1]);
        // Looks up the sample under the marker, at the pixel given inside the named tile.
        const int v = Sample(hs.second, std::stoi(row[4]), std::stoi(row[5]));
        const auto m = height.match(QString::fromStdString(row[0]));
        // A peak name must end in "(<metres> m)", and that number must equal the sample.
        if (row[2] == "Peak") {
            ASSERT_TRUE(m.hasMatch()) << row[0];
            EXPECT_EQ(v, m.captured(1).toInt()) << row[0];
            ++peaks;
        } else if (row[2] == "Lake" || row[2] == "Sea") {
            // Water markers may sit at the threshold or below it.
            EXPECT_LE(v, threshold) << row[0];
            ++water;
        }
    }
    EXPECT_GE(peaks, 5);
    EXPECT_GE(water, 3);

    // Colour coding as the browser loads it.
    kv::ColorCodingSet set;
    kv::ImportColorList list;
    // LoadColorCodingSet returns 0 on success.
    ASSERT_EQ(kv::LoadColorCodingSet(HeaderRow(db, "Kestrel-Terrain"), false, set, list), 0);
    EXPECT_TRUE(kv::IsMaskMap(set));
    // Every one of the five layers must carry data.
    for (int layer = 0; layer <= 4; ++layer)
        EXPECT_TRUE(kv::LayerCarriesData(set, layer));
}

TEST_F(SampleLibrary, EveryStoredPictureFormIsPresentAndDecodes) {
    std::set<std::string> forms;
    for (const char* path : {"Map/dbMap.sqlite", "Photo/dbPhot.sqlite"}) {
        OdbcFile db(file(path));
        for (const auto& row : db.query("SELECT KeyWord, Picture FROM GeogMapD").rows) {
            const std::string& p = row[1];
            // Checked for every row, not only for the first picture of each form.
            ASSERT_LE(p.size(), kPictureBytes) << row[0];
            std::string form;
            // Pictures whose text starts with "RGB" and a tab form one group.
            if (p.rfind("RGB\t", 0) == 0) {
                form = "RGB";
            } else {
                // All other pictures must hold at least a 40-byte header, whose little-endian
                // fields are read at the offsets of a Windows BITMAPINFOHEADER's bit count (14)
                // and compression (16).
                ASSERT_GE(p.size(), 40u);
                // u16 and u32 read little-endian values; an 8-bit picture with compression 0 is
                // named "8/0".
                const auto u16 = [&](int o) { return int(uint8_t(p[o]) | uint8_t(p[o + 1]) << 8); };
                const auto u32 = [&](int o) { return u16(o) | u16(o + 2) << 16; };
                form = std::to_string(u16(14)) + "/" + std::to_string(u32(16)) +
                       (u32(36) == 999 ? "/999" : "");
            }
            // Only the first picture of each form is decoded; insert reports whether the form is
            // new.
            if (forms.insert(form).second) {
                QString why;
                const QImage img = Decode(p, &why);
                EXPECT_FALSE(img.isNull()) << row[0] << " " << form << " " << why.toStdString();
                // Every decoded picture is one 60 by 60 tile.
                EXPECT_EQ(img.size(), QSize(60, 60)) << row[0];
            }
        }
    }
    // All eight forms must occur somewhere across the two libraries.
    for (const char* f : {"RGB", "24/0", "16/0", "8/0", "8/0/999", "8/1", "4/2", "24/4"})
        EXPECT_TRUE(forms.count(f)) << f;
}

TEST(Encoders, RunLengthFormsDecodeToTheSamePixelsAsUncompressedOnes) {
    // The fixed seed makes the 20 trial pictures the same on every run.
    std::mt19937 rng(7);
    lm::Palette pal;
    // 256 entries; i * 7 wraps modulo 256 through the uint8_t cast.
    for (int i = 0; i < 256; ++i)
        pal.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    for (int trial = 0; trial < 20; ++trial) {
        lm::Indexed img(60, 60);
        // Indices stay within 0 to 15, so the same picture also fits the 4-bit forms.
        for (auto& v : img.pixels) {
            // Runs of random length, stretches of noise and single pixels.
            v = uint8_t(rng() % 16);
        }
        // Thirty strokes, each of up to 39 pixels cut off at column 60: a noisy stretch on row y,
        // then a single-colour run of the same span on the next row, which wraps to row 0 after
        // row 59.
        for (int k = 0; k < 30; ++k) {
            const int y = int(rng() % 60), x = int(rng() % 60), n = int(rng() % 40);
            for (int i = x; i < std::min(60, x + n); ++i)
                img.at(i, y) = uint8_t(rng() % 16);
            const uint8_t c = uint8_t(rng() % 16);
            for (int i = x; i < std::min(60, x + n); ++i)
                img.at(i, (y + 1) % 60) = c;
        }
        // Copies the packer's bytes into the string form Decode expects.
        auto str = [](const lm::Bytes& b) { return std::string(b.begin(), b.end()); };
        const QImage plain8 = Decode(str(lm::PackDib8(img, pal)));
        const QImage rle8 = Decode(str(lm::PackRle8(img, pal)));
        const QImage plain4 = Decode(str(lm::PackDib4(img, pal)));
        const QImage rle4 = Decode(str(lm::PackRle4(img, pal)));
        ASSERT_FALSE(plain8.isNull());
        // QImage equality compares size, format and every pixel, so each run-length form must
        // decode to exactly the pixels of its plain form.
        EXPECT_EQ(rle8, plain8) << trial;
        EXPECT_EQ(rle4, plain4) << trial;
        // And the pixels are the palette colours of the picture, top row first.
        EXPECT_EQ(plain8.pixel(5, 0) & 0xFFFFFF,
                  qRgb(pal[img.at(5, 0)].r, pal[img.at(5, 0)].g, pal[img.at(5, 0)].b) & 0xFFFFFFu);
    }
}

// Legends: each legend swatch is marked by an area name holding its value; the browser's value
// code must read that value at the swatch.
TEST_F(SampleLibrary, ColourCodedMapsReadTheirLegendValues) {
    OdbcFile db(file("Map/dbMap.sqlite"));
    std::map<std::string, std::string> pictures;
    // Keeps both maps' pictures by key, so a legend marker's tile can be found from its key.
    for (const auto& row : db.query("SELECT KeyWord, Picture FROM GeogMapD WHERE KeyWord LIKE "
                                    "'Kestrel-Rainfall%' OR KeyWord LIKE 'Kestrel-Moisture%'")
                               .rows)
        pictures[row[0]] = row[1];
    for (const char* map : {"Kestrel-Rainfall", "Kestrel-Moisture"}) {
        SCOPED_TRACE(map);
        kv::ColorCodingSet set;
        kv::ImportColorList list;
        ASSERT_EQ(kv::LoadColorCodingSet(HeaderRow(db, map), false, set, list), 0);
        // Only the rainfall map is an imported-colour map; the moisture map reads its values
        // through breakpoints.
        const bool impo = kv::IsImportMap(set);
        EXPECT_EQ(impo, std::string(map) == "Kestrel-Rainfall");
        int checked = 0;
        // Legend markers are the rows whose NameInfo is "Legend".
        for (const auto& row :
             db.query(std::string(
                          "SELECT * FROM Location WHERE NameInfo='Legend' AND KeyWord LIKE '") +
                      map + "%'")
                 .rows) {
            // at throws if a marker names a tile that holds no picture.
            const QImage img = Decode(pictures.at(row[1]));
            ASSERT_FALSE(img.isNull());
            const QRgb c = img.pixel(std::stoi(row[4]), std::stoi(row[5]));
            const kv::Hsl hsl = kv::RgbToHsl(qRed(c), qGreen(c), qBlue(c));
            // substr(7) skips "Legend " and std::stoi reads the leading digits: "Legend 250 mm"
            // gives 250.
            const int expected = std::stoi(row[0].substr(7)); // "Legend <value> ..."
            // Imported-colour maps look the value up from hue and luminosity; breakpoint maps use
            // hue alone, as a percentage.
            if (impo) {
                const kv::ImportResult v = kv::ImportValueOf(set, list, hsl.hue, hsl.luminosity);
                EXPECT_EQ(v.status, 0) << row[0];
                EXPECT_EQ(v.value, expected) << row[0];
            } else {
                EXPECT_TRUE(kv::BreakpointHolds(set, hsl.hue)) << row[0];
                EXPECT_EQ(kv::BreakpointPercent(set, hsl.hue), expected) << row[0];
            }
            ++checked;
        }
        // At least nine legend swatches per map.
        EXPECT_GE(checked, 9);
    }
    // Both picture forms of the imported-colour map (24 and 16 bits) read the same values.
    kv::ColorCodingSet set;
    kv::ImportColorList list;
    // Already checked above, so the return value is not tested again.
    kv::LoadColorCodingSet(HeaderRow(db, "Kestrel-Rainfall"), false, set, list);
    int read = 0;
    for (const auto& [key, pic] : pictures) {
        // Only rainfall tiles in columns 1 to 10 are read.
        if (key.rfind("Kestrel-Rainfall", 0) != 0 || ParseKey(key).col > 10) continue;
        const QImage img = Decode(pic);
        // y takes 3, 14, 25, 36, 47, 58 and x takes 2, 15, 28, 41, 54, so each tile gives 30
        // readings and more than 1000 readings needs at least 34 tiles.
        for (int y = 3; y < 60; y += 11)
            for (int x = 2; x < 60; x += 13) {
                const QRgb c = img.pixel(x, y);
                const kv::Hsl hsl = kv::RgbToHsl(qRed(c), qGreen(c), qBlue(c));
                const kv::ImportResult v = kv::ImportValueOf(set, list, hsl.hue, hsl.luminosity);
                ASSERT_EQ(v.status, 0) << key;
                ASSERT_GE(v.value, 0);
                ASSERT_LE(v.value, 3000);
                ++read;
            }
    }
    EXPECT_GT(read, 1000);
}

TEST_F(SampleLibrary, LinearReferenceRoundTripsPixelToPositionToPixel) {
    OdbcFile db(file("Map/dbMap.sqlite"));
    for (const char* map : {"Kestrel-Terrain", "Kestrel-Rainfall"}) {
        SCOPED_TRACE(map);
        kv::GeoReference ref;
        kv::LoadGeoReference(HeaderRow(db, map), ref);
        // Both maps must use the 'W' reference kind.
        ASSERT_EQ(ref.kind, 'W');
        const int layer = int(ref.v(1, 0));
        int worst = 0;
        // X takes 16 values from 0 to 555 and Y takes 17 values from 0 to 464, which makes 272
        // round trips.
        for (long long X = 0; X < 590; X += 37)
            for (long long Y = 0; Y < 470; Y += 29) {
                kv::GeoPosition pos;
                kv::LayerPixelToGeo(ref, layer, X, Y, pos);
                ASSERT_EQ(pos.status, kv::GeoConverted);
                // Turns one coordinate into degree, minute and second texts, each carrying a minus
                // sign for west or south; seconds keep three decimals.
                auto parts = [](const kv::GeoPart& p) {
                    const QString sign = (p.hemisphere == 'W' || p.hemisphere == 'S') ? "-" : "";
                    return std::array<QString, 3>{sign + QString::number(p.degrees),
                                                  sign + QString::number(p.minutes),
                                                  sign + QString::number(p.seconds, 'f', 3)};
                };
                const auto lon = parts(pos.longitude), lat = parts(pos.latitude);
                kv::TargetPosition target;
                // Longitude fields come first, then latitude.
                target.text = {lon[0], lon[1], lon[2], lat[0], lat[1], lat[2]};
                kv::GeoView view;
                view.ref = &ref;
                view.target = &target;
                view.layer = layer;
                QString xs, ys;
                // PositionToPixel returns 0 on success and writes the pixel as text.
                ASSERT_EQ(kv::PositionToPixel(view, xs, ys), 0);
                // The worst error is the larger of the two axis differences; it must not exceed
                // one pixel.
                worst = std::max<int>(worst, int(std::max(std::llabs(xs.toLongLong() - X),
                                                          std::llabs(ys.toLongLong() - Y))));
            }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(SampleLibrary, ConvergingChartPlacesCitiesAtTheirLatitudeAndLongitude) {
    OdbcFile db(file("Map/dbMap.sqlite"));
    kv::GeoReference ref;
    kv::LoadGeoReference(HeaderRow(db, "Alpine-Chart"), ref);
    // The reference must be kind 'N' and GeoVariant must report 'N' as well.
    ASSERT_EQ(ref.kind, 'N');
    ASSERT_EQ(kv::GeoVariant(ref), 'N');
    const std::map<std::string, std::pair<double, double>> known{
        {"Wien", {48.2082, 16.3738}},     {"Roma", {41.9028, 12.4964}},
        {"Zürich", {47.3769, 8.5417}},    {"Budapest", {47.4979, 19.0402}},
        {"Marseille", {43.2965, 5.3698}}, {"Cluj-Napoca", {46.7712, 23.6236}},
        {"Nürnberg", {49.4521, 11.0767}}};
    int found = 0;
    for (const auto& row :
         db.query("SELECT * FROM Location WHERE KeyWord LIKE 'Alpine-Chart%'").rows) {
        const auto it = known.find(row[0]);
        if (it == known.end()) continue;
        const Key k = ParseKey(row[1]);
        // Global layer-1 pixels from 1-based tile keys of 60-pixel tiles: row 2, column 3 with x
        // 10 and y 20 gives X = 130, Y = 80.
        const long long X = (k.col - 1) * 60 + std::stoi(row[4]),
                        Y = (k.row - 1) * 60 + std::stoi(row[5]);
        kv::GeoPosition pos;
        kv::LayerPixelToGeo(ref, 1, X, Y, pos);
        ASSERT_EQ(pos.status, kv::GeoConverted) << row[0];
        // Within three arc-minutes (about two pixels of this chart).
        EXPECT_NEAR(pos.latitude.totalSeconds() / 3600, it->second.first, 3.0 / 60) << row[0];
        EXPECT_NEAR(pos.longitude.totalSeconds() / 3600, it->second.second, 3.0 / 60) << row[0];
        ++found;
    }
    // Every listed city must have been found among the markers.
    EXPECT_EQ(found, int(known.size()));
}

TEST_F(SampleLibrary, CatalogueCategoriesItemsSymbolsAndPhotographsHangTogether) {
    OdbcFile diag(file("Diagram/dbDiagr.sqlite")), unit(file("Unit/KViUMdb.sqlite"));
    std::set<std::string> names;
    // DiagramH column 0 is the header name and column 2 its data source.
    for (const auto& r : diag.query("SELECT * FROM DiagramH").rows) {
        names.insert(r[0]);
        EXPECT_EQ(r[2], "KVMapLib") << r[0]; // header data source
    }
    std::set<std::string> mains, unmatched;
    // Category column 0 is the main name and column 2 the header it points to, which must fit in
    // 19 characters.
    for (const auto& r : unit.query("SELECT * FROM Category").rows) {
        mains.insert(r[0]);
        EXPECT_LE(r[2].size(), 19u);
        if (!names.count(r[2])) unmatched.insert(r[0]);
    }
    // Exactly one category, "Archive", points to no existing header.
    EXPECT_EQ(unmatched, std::set<std::string>{"Archive"});
    bool prefixPair = false;
    // At least one main name must be the start of another, so code that matches names by prefix is
    // exercised.
    for (const auto& a : mains)
        for (const auto& b : mains)
            if (a != b && b.rfind(a, 0) == 0) prefixPair = true;
    EXPECT_TRUE(prefixPair);

    // Symbols: every primitive and fill mode, several pens and hatches.
    OdbcFile sym(file("Symbol/dbSymbo.sqlite"));
    std::set<std::string> prims, fills, pens, hatches, symbolNames;
    // SymbolD columns used: 0 name, 2 pen, 7 fill mode, 8 hatch, 12 primitive; hatches are
    // collected only for fill mode "2".
    for (const auto& r : sym.query("SELECT * FROM SymbolD").rows) {
        symbolNames.insert(r[0]);
        prims.insert(r[12]);
        fills.insert(r[7]);
        pens.insert(r[2]);
        if (r[7] == "2") hatches.insert(r[8]);
    }
    EXPECT_EQ(prims, (std::set<std::string>{"202", "203", "204", "205", "206", "207", "208"}));
    EXPECT_EQ(fills, (std::set<std::string>{"0", "1", "2"}));
    EXPECT_GE(pens.size(), 4u);
    EXPECT_GE(hatches.size(), 4u);

    // Items: symbols exist, photograph flags Y, y and N, description rows with KeyWord and Web.
    OdbcFile objdg(file("ObjDiagram/dbObjDg.sqlite")), phot(file("Photo/dbPhot.sqlite")),
        obj(file("Object/dbObj.sqlite"));
    std::set<std::string> flags, photoNames;
    for (const auto& r : objdg.query("SELECT NetName, HeaderSource FROM DiagramH").rows) {
        photoNames.insert(r[0]);
        EXPECT_EQ(r[1], "KVPhotoLib");
    }
    int webs = 0;
    // NetDev columns used: 1 item name, 2 symbol, 3 data source, 4 table and 5 key column of its
    // description, 6 photograph flag.
    for (const auto& r : diag.query("SELECT * FROM NetDev").rows) {
        flags.insert(r[6]);
        EXPECT_TRUE(symbolNames.count(r[2])) << r[1];
        EXPECT_EQ(r[3], "KVObjectLib");
        // The description table and its key column come from the item row itself, so each item may
        // point to a different table.
        const Result info = obj.query("SELECT * FROM " + r[4] + " WHERE " + r[4] + "." + r[5] +
                                      " = '" + r[1] + "'");
        ASSERT_EQ(info.rows.size(), 1u) << r[1];
        EXPECT_EQ(info.names.front(), "KeyWord");
        EXPECT_EQ(info.names.back(), "Web");
        // Counts items whose last column, Web, is not empty.
        webs += !info.rows[0].back().empty();
        // "Y" and "y" both mark an item with photographs, and the two stay distinct values in the
        // flag set.
        if (r[6] == "Y" || r[6] == "y") {
            EXPECT_TRUE(photoNames.count(r[1])) << r[1];
            const Result tiles =
                phot.query("SELECT Picture FROM GeogMapD WHERE KeyWord LIKE '" + r[1] + "L0R%'");
            EXPECT_EQ(tiles.rows.size(), 12u) << r[1];
        }
    }
    EXPECT_EQ(flags, (std::set<std::string>{"Y", "y", "N"}));
    EXPECT_GT(webs, 0);
    EXPECT_GT(diag.query("SELECT * FROM NetLine").rows.size(), 5u);
}

// ---- Options, determinism, failures --------------------------------------------------------

std::map<std::string, QByteArray> FolderBytes(const QString& root) {
    // Reads only one level down: each file in each subfolder of root is keyed "subfolder/file",
    // while files directly in root and deeper folders are left out.
    std::map<std::string, QByteArray> out;
    QDir dir(root);
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(root + "/" + sub).entryList(QDir::Files)) {
            QFile file(root + "/" + sub + "/" + f);
            // A file that cannot be opened is recorded with empty contents.
            file.open(QIODevice::ReadOnly);
            out[(sub + "/" + f).toStdString()] = file.readAll();
        }
    return out;
}

TEST(LibraryMaker, SameInputsGiveByteIdenticalLibraries) {
    QTemporaryDir dir;
    std::string error;
    for (const char* name : {"a", "b"}) {
        lm::Options o;
        o.output = (dir.path() + "/" + name).toStdString();
        o.maxSize = 600; // small and quick; every table and picture form is still made
        ASSERT_EQ(lm::MakeLibrary(o, error), 0) << error;
    }
    const auto a = FolderBytes(dir.path() + "/a"), b = FolderBytes(dir.path() + "/b");
    EXPECT_EQ(a.size(), 10u); // 7 library files, SysName.TXT, its other-language variant, Root.bmp
    ASSERT_EQ(a.size(), b.size());
    // at throws if b lacks a file that a has; the sizes were already asserted equal.
    for (const auto& [name, bytes] : a)
        EXPECT_TRUE(bytes == b.at(name)) << name;
}

TEST(LibraryMaker, OptionsSetLanguagePrefixReadOnlyAndNumberedMapLibraries) {
    QTemporaryDir dir;
    // Must run before the first OdbcFile below, as the ODBC configuration is read only once.
    PrivateOdbcConfig();
    lm::Options o;
    o.output = (dir.path() + "/lib").toStdString();
    o.language = "zh";
    o.prefix = "Demo";
    o.readOnly = true;
    o.mapLibraries = 3;
    o.maxSize = 600;
    std::string error;
    ASSERT_EQ(lm::MakeLibrary(o, error), 0) << error;
    QFile f(dir.path() + "/lib/KVLib/SysName.TXT");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto fields = SysNameFields(f.readAll());
    ASSERT_EQ(fields.size(), 15u);
    EXPECT_EQ(fields[11], "C");
    EXPECT_EQ(fields[13], "Demo");
    EXPECT_EQ(fields[14], "Y0429");
    // With three map libraries, the map folder field reads "Map3", while the tile files lie in
    // Map0 to Map2.
    EXPECT_EQ(fields[4], "Map3");
    // With Chinese as the main language, the other-language file is the English one.
    EXPECT_TRUE(QFile::exists(dir.path() + "/lib/KVLib/SysName.en.TXT"));
    // Tiles are spread over Map0..Map2; the header rows stay in Map0, whose data source the
    // catalogue names.
    size_t tiles = 0;
    std::set<std::string> keys;
    for (int k = 0; k < 3; ++k) {
        OdbcFile db(dir.path() + "/lib/Map" + QString::number(k) + "/dbMap.sqlite");
        ASSERT_TRUE(db.connected());
        const auto rows = db.query("SELECT KeyWord FROM GeogMapD").rows;
        EXPECT_GT(rows.size(), 0u) << k;
        tiles += rows.size();
        for (const auto& r : rows)
            keys.insert(std::string(r[0]));
        // All six header rows stay in Map0.
        EXPECT_EQ(db.query("SELECT MapName FROM GeogMapH").rows.size(), k == 0 ? 6u : 0u);
    }
    EXPECT_GT(tiles, 100u);
    // A set as large as the tile count means no key appears in two libraries.
    EXPECT_EQ(keys.size(), tiles); // each tile in exactly one of the libraries
    OdbcFile diag(dir.path() + "/lib/Diagram/dbDiagr.sqlite");
    // The prefix goes in front of every data source name, and the map source also gains the number
    // of the first map library.
    for (const auto& r : diag.query("SELECT HeaderSource FROM DiagramH").rows)
        EXPECT_EQ(r[0], "DemoKVMapLib0");
    for (const auto& r : diag.query("SELECT DataSource FROM NetDev").rows)
        EXPECT_EQ(r[0], "DemoKVObjectLib");
}

TEST(LibraryMaker, UnreadableRasterFailsWithTheFileNameAndLeavesNothing) {
    QTemporaryDir dir;
    const QString bad = dir.path() + "/broken.tif";
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a raster");
    f.close();
    QProcess p;
    // Runs the built maker program; --dem points at a file that is not a raster.
    p.start(KORVANE_LIBMAKE_EXE, {"--quiet", "--dem", bad, dir.path() + "/out"});
    // Allows up to 60 seconds for the program to finish.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    // The error text must name the bad file.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(bad));
    // Only broken.tif remains, so the maker left no "out" folder behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"broken.tif"});

    // An existing, non-empty folder is kept unless --force is given.
    QDir().mkpath(dir.path() + "/keep");
    QFile mark(dir.path() + "/keep/mine.txt");
    mark.open(QIODevice::WriteOnly);
    mark.close();
    // Without --force, the existing folder holding mine.txt must be refused.
    p.start(KORVANE_LIBMAKE_EXE, {"--quiet", dir.path() + "/keep"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QFile::exists(dir.path() + "/keep/mine.txt"));

    p.start(KORVANE_LIBMAKE_EXE, {"--help"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    // The help text must describe the --dem option.
    EXPECT_TRUE(p.readAllStandardOutput().contains("--dem RASTER"));
}

// ---- Real elevation files ------------------------------------------------------------------

struct Grid {
    // Cells are stored row-major from the north row; at(c, r) reads column c of row r.
    int cols = 0, rows = 0;
    double west = 0, north = 0, cell = 0; // outer edges, degrees
    std::vector<int> values;
    int at(int c, int r) const { return values[size_t(r) * cols + c]; }
};

// Reads six header keyword and value pairs in any order, with keywords lowercased; any keyword
// other than the five named ones fills nodata. The values that follow are rows from north to
// south.
Grid ReadAsc(const QString& path) {
    Grid g;
    std::ifstream in(path.toStdString());
    std::string key;
    double xll = 0, yll = 0, nodata = 0;
    for (int i = 0; i < 6; ++i) {
        in >> key;
        for (auto& ch : key)
            ch = char(std::tolower(ch));
        if (key == "ncols")
            in >> g.cols;
        else if (key == "nrows")
            in >> g.rows;
        else if (key == "xllcorner")
            in >> xll;
        else if (key == "yllcorner")
            in >> yll;
        else if (key == "cellsize")
            in >> g.cell;
        else
            in >> nodata;
    }
    g.values.resize(size_t(g.cols) * g.rows);
    for (auto& v : g.values)
        in >> v;
    g.west = xll;
    // The header gives the lower-left corner, so the north edge is yll plus the grid's height: 120
    // rows of 0.001° above 40.0 put it at 40.12.
    g.north = yll + g.rows * g.cell;
    return g;
}

// Reads a 1201 by 1201 grid of signed 16-bit samples whose edges are fixed for the N10W110 file.
// The outer edges lie half a cell beyond -110° and 11°, because the first sample sits on those
// whole-degree lines.
Grid ReadHgt(const QString& path) {
    Grid g;
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray b = f.readAll();
    g.cols = g.rows = 1201;
    g.cell = 1.0 / 1200;
    g.west = -110 - g.cell / 2;
    g.north = 11 + g.cell / 2;
    g.values.resize(size_t(g.cols) * g.rows);
    for (size_t i = 0; i < g.values.size(); ++i)
        g.values[i] = int16_t(uint16_t(uint8_t(b[int(2 * i)]) << 8 | uint8_t(b[int(2 * i + 1)])));
    return g;
}

TEST(LibraryMaker, RealElevationFilesReadBackAtKnownPositions) {
    kv::MessageRecorder messages;
    // KORVANE_TESTDATA in the environment names the test data of a checkout not beside it.
    const QString data = qEnvironmentVariable("KORVANE_TESTDATA", QStringLiteral(KORVANE_TESTDATA));
    const QString dem = data + "/dem";
    // Without the data folder the test is skipped rather than failed.
    if (!QDir(dem).exists())
        GTEST_SKIP() << "test data folder " << dem.toStdString() << " is absent";
    QTemporaryDir dir;
    PrivateOdbcConfig();
    struct Case {
        QString file;
        bool hgt;
    };
    for (const Case& c :
         {Case{dem + "/SRTMGL3_40.09_-105.56_40.209999999999994_-105.44.asc", false},
          Case{dem + "/N10W110.hgt", true}}) {
        SCOPED_TRACE(c.file.toStdString());
        const Grid g = c.hgt ? ReadHgt(c.file) : ReadAsc(c.file);
        lm::Options o;
        // Each source file gets its own output folder, named after the file's base name.
        o.output = (dir.path() + "/" + QFileInfo(c.file).baseName()).toStdString();
        o.demPath = c.file.toStdString();
        std::string error;
        ASSERT_EQ(lm::MakeLibrary(o, error), 0) << error;
        OdbcFile db(QString::fromStdString(o.output) + "/Map/dbMap.sqlite");
        kv::GeoReference ref;
        kv::LoadGeoReference(HeaderRow(db, "Kestrel-Terrain"), ref);
        ASSERT_EQ(ref.kind, 'W');
        // Cells: corners, centre, the highest cell, and a scatter.
        std::vector<std::pair<int, int>> cells{
            {0, 0}, {g.cols - 1, g.rows - 1}, {g.cols / 2, g.rows / 3}};
        // top is the index of the first highest value; top % cols gives its column and top / cols
        // its row.
        const auto top = std::max_element(g.values.begin(), g.values.end()) - g.values.begin();
        cells.push_back({int(top % g.cols), int(top / g.cols)});
        // Seven scattered cells; with 1201 columns and rows, k = 1 gives (131, 89).
        for (int k = 1; k < 8; ++k)
            cells.push_back({(k * 131) % g.cols, (k * 89) % g.rows});
        for (const auto& [col, row] : cells) {
            // A point a third of a cell south-east of the cell centre.
            const double lon = g.west + (col + 0.5 + 1.0 / 3) * g.cell;
            const double lat = g.north - (row + 0.5 + 1.0 / 3) * g.cell;
            auto dms = [](double deg) {
                // Rounds to whole seconds. Integer division truncates toward zero, so every part
                // keeps the sign: -110.25° gives -396900 s, and so -110, -15, 0.
                const long long s = std::llround(deg * 3600);
                return std::array<QString, 3>{QString::number(s / 3600),
                                              QString::number(s % 3600 / 60),
                                              QString::number(s % 60)};
            };
            const auto lo = dms(lon), la = dms(lat);
            kv::TargetPosition target;
            target.text = {lo[0], lo[1], lo[2], la[0], la[1], la[2]};
            kv::GeoView view;
            view.ref = &ref;
            view.target = &target;
            view.layer = 1;
            QString xs, ys;
            // PositionToPixel returns 0 on success.
            ASSERT_EQ(kv::PositionToPixel(view, xs, ys), 0) << col << "," << row;
            const int X = xs.toInt(), Y = ys.toInt();
            EXPECT_EQ(X, col);
            EXPECT_EQ(Y, row);
            // The data tile holding layer-1 pixel (X, Y), with 1-based row and column of 60-pixel
            // tiles.
            const std::string key = kv::TileKeyText("Kestrel-Terrain", 1, Y / 60 + 1, X / 60 + 1);
            const Result r =
                db.query("SELECT Header, Samples FROM MaskData WHERE KeyWord='" + key + "'");
            ASSERT_EQ(r.rows.size(), 1u) << key;
            // The stored sample at the pixel inside its tile must equal the source cell exactly.
            EXPECT_EQ(Sample(r.rows[0][1], X % 60, Y % 60), g.at(col, row)) << col << "," << row;
        }
    }
}

} // namespace

// ---- Rasters the tests write with GDAL -------------------------------------------------------

// Layer-1 samples of the terrain map, by layer pixel.
class TerrainSamples {
public:
    // Keeps every sample string of one terrain layer, keyed by 1-based (row, column). The
    // threshold is taken from the third field of the first MaskData header.
    explicit TerrainSamples(OdbcFile& db, int layer = 1) {
        const Result r = db.query("SELECT KeyWord, Samples FROM MaskData WHERE KeyWord LIKE "
                                  "'Kestrel-TerrainL" +
                                  std::to_string(layer) + "R%'");
        for (const auto& row : r.rows) {
            const Key k = ParseKey(row[0]);
            tiles_[{k.row, k.col}] = row[1];
        }
        // at(0) throws when MaskData holds no rows.
        threshold_ = std::stoi(Fields(db.query("SELECT Header FROM MaskData").rows.at(0)[0])[2]);
    }
    // The sample at layer pixel (X, Y); std::nullopt for no data (at or below the threshold)
    // or no tile.
    std::optional<int> at(int X, int Y) const {
        // Negative pixels are rejected first because division truncates toward zero: X = -1 would
        // otherwise find tile column 1 with an in-tile x of -1.
        if (X < 0 || Y < 0) return std::nullopt;
        // X = 130, Y = 80 looks up tile (2, 3) and reads the sample at (10, 20) inside it.
        const auto it = tiles_.find({Y / 60 + 1, X / 60 + 1});
        if (it == tiles_.end()) return std::nullopt;
        const int v = Sample(it->second, X % 60, Y % 60);
        // Samples at or below the threshold count as no data.
        if (v <= threshold_) return std::nullopt;
        return v;
    }

private:
    // Sample bytes of each tile, keyed by 1-based (row, column).
    std::map<std::pair<int, int>, std::string> tiles_;
    int threshold_ = 0;
};

// Writes a single-band Float32 GeoTIFF with the given coordinate system (EPSG code),
// geotransform and no-data value.
void WriteRaster(const QString& path, int epsg, const std::array<double, 6>& gt, int w, int h,
                 const std::vector<float>& cells, double noData) {
    GDALAllRegister();
    GDALDriverH drv = GDALGetDriverByName("GTiff");
    // ASSERT in a void function returns early and leaves no file behind.
    ASSERT_NE(drv, nullptr);
    GDALDatasetH ds = GDALCreate(drv, path.toUtf8().constData(), w, h, 1, GDT_Float32, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    // The EPSG code becomes a WKT text for GDALSetProjection; GDAL allocated the text, so CPLFree
    // releases it.
    OSRImportFromEPSG(srs, epsg);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(ds, wkt);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    // GDAL takes a plain six-double array: origin x, cell width, row rotation, origin y, column
    // rotation, cell height (negative for north-up).
    double g[6];
    std::copy(gt.begin(), gt.end(), g);
    GDALSetGeoTransform(ds, g);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetRasterNoDataValue(band, noData);
    // Writes the whole band in one call; spacings of 0 mean tightly packed Float32 cells.
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, w, h, const_cast<float*>(cells.data()), w, h,
                           GDT_Float32, 0, 0),
              CE_None);
    // Closing the dataset is what finishes the file on disk.
    GDALClose(ds);
}

// Latitude and longitude (degrees) of a point in a projected system.
std::pair<double, double> ToWgs84(int epsg, double x, double y) {
    // Both systems use traditional GIS axis order, so x is easting or longitude and y is northing
    // or latitude, whatever axis order the EPSG definition declares.
    OGRSpatialReferenceH src = OSRNewSpatialReference(nullptr),
                         dst = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(src, epsg);
    OSRImportFromEPSG(dst, 4326);
    OSRSetAxisMappingStrategy(src, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(dst, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH ct = OCTNewCoordinateTransformation(src, dst);
    OCTTransform(ct, 1, &x, &y, nullptr);
    OCTDestroyCoordinateTransformation(ct);
    OSRDestroySpatialReference(src);
    OSRDestroySpatialReference(dst);
    // Returned as (latitude, longitude), the reverse of the order the transform used.
    return {y, x};
}

TEST(LibraryMaker, ProjectedRasterPutsItsPeaksWhereTheyAre) {
    kv::MessageRecorder messages;
    QTemporaryDir dir;
    PrivateOdbcConfig();
    // 250 m cells of UTM zone 32N, well west of the zone's central meridian, where the grid
    // is turned by about three degrees against the meridians: 120 x 100 cells with
    // single high cells at the four corners and in the middle, and a block of no-data.
    const int w = 120, h = 100, epsg = 32632;
    // The geotransform below places the north-west corner at easting 200000 m, northing 5150000 m,
    // with 250 m cells.
    const double cell = 250, east0 = 200000, north0 = 5150000;
    std::vector<float> cells(size_t(w) * h, 400.0f);
    struct Peak {
        int col, row;
        float height;
    };
    // Peaks sit two cells in from each corner, plus one in the middle; their heights differ so
    // each is told apart from the 400 m plain.
    const Peak peaks[] = {{2, 2, 3000},
                          {w - 3, 2, 3100},
                          {2, h - 3, 3200},
                          {w - 3, h - 3, 3300},
                          {w / 2, h / 2, 3400}};
    for (const Peak& p : peaks)
        cells[size_t(p.row) * w + p.col] = p.height;
    // A 10 by 10 no-data block over rows 40 to 49 and columns 20 to 29.
    for (int r = 40; r < 50; ++r)
        for (int c = 20; c < 30; ++c)
            cells[size_t(r) * w + c] = -9999;
    const QString tif = dir.path() + "/utm.tif";
    // A north-up transform: no rotation terms and a negative cell height.
    WriteRaster(tif, epsg, {east0, cell, 0, north0, 0, -cell}, w, h, cells, -9999);

    lm::Options o;
    o.output = (dir.path() + "/lib").toStdString();
    o.demPath = tif.toStdString();
    std::string error;
    ASSERT_EQ(lm::MakeLibrary(o, error), 0) << error;
    OdbcFile db(QString::fromStdString(o.output) + "/Map/dbMap.sqlite");
    kv::GeoReference ref;
    kv::LoadGeoReference(HeaderRow(db, "Kestrel-Terrain"), ref);
    ASSERT_EQ(ref.kind, 'W');
    const TerrainSamples samples(db);
    // The library's cell size in degrees, from its own reference points.
    const double lonCell = (kv::ReferenceSeconds(ref, 3) - kv::ReferenceSeconds(ref, 1)) / 3600.0 /
                           double(ref.v(1, 12) - ref.v(0, 12));
    const double latCell = (kv::ReferenceSeconds(ref, 0) - kv::ReferenceSeconds(ref, 2)) / 3600.0 /
                           double(ref.v(1, 13) - ref.v(0, 13));
    // Inverts the library's linear reference: the longitude offset from the reference longitude in
    // cells, and the latitude offset measured southward because Y grows downward, each added to
    // the reference pixel and rounded to the nearest.
    auto pixelOf = [&](double lat, double lon) {
        return std::pair<int, int>{
            int(std::lround(ref.v(0, 12) +
                            (lon - kv::ReferenceSeconds(ref, 1) / 3600.0) / lonCell)),
            int(std::lround(ref.v(0, 13) +
                            (kv::ReferenceSeconds(ref, 0) / 3600.0 - lat) / latCell))};
    };
    for (const Peak& p : peaks) {
        SCOPED_TRACE(testing::Message() << "peak at cell " << p.col << "," << p.row);
        // The peak's cell centre in UTM; cell (2, 2) gives easting 200625 and northing 5149375.
        const auto [lat, lon] =
            ToWgs84(epsg, east0 + (p.col + 0.5) * cell, north0 - (p.row + 0.5) * cell);
        // The highest sample near the peak's true position.
        const auto [X, Y] = pixelOf(lat, lon);
        int bestX = -1, bestY = -1, best = -1;
        // Searches a 17 by 17 window around the predicted pixel for the highest sample, skipping
        // no-data.
        for (int y = Y - 8; y <= Y + 8; ++y)
            for (int x = X - 8; x <= X + 8; ++x)
                if (const auto v = samples.at(x, y); v && *v > best) {
                    best = *v;
                    bestX = x;
                    bestY = y;
                }
        // Above 1000 means a peak was found rather than the 400 m plain.
        ASSERT_GT(best, 1000);
        // Within one cell of the true position.
        kv::GeoPosition pos;
        kv::LayerPixelToGeo(ref, 1, bestX, bestY, pos);
        ASSERT_TRUE(pos.latitude.set && pos.longitude.set);
        const double gotLat = pos.latitude.totalSeconds() / 3600.0;
        const double gotLon = pos.longitude.totalSeconds() / 3600.0;
        // One cell, with 1% slack.
        EXPECT_LE(std::fabs(gotLat - lat), latCell * 1.01) << gotLat << " vs " << lat;
        EXPECT_LE(std::fabs(gotLon - lon), lonCell * 1.01) << gotLon << " vs " << lon;
    }
    // No-data inside the raster stays no data; so does the land beyond the turned grid's edges.
    const auto [holeLat, holeLon] = ToWgs84(epsg, east0 + 25 * cell, north0 - 45 * cell);
    // The corner shared by columns 24 and 25 and rows 44 and 45 lies inside the no-data block.
    const auto [hx, hy] = pixelOf(holeLat, holeLon);
    EXPECT_EQ(samples.at(hx, hy), std::nullopt);
    // The centre of cell (60, 20), plain ground away from every peak and from the block.
    const auto [inLat, inLon] = ToWgs84(epsg, east0 + 60.5 * cell, north0 - 20.5 * cell);
    const auto [ix, iy] = pixelOf(inLat, inLon);
    EXPECT_EQ(samples.at(ix, iy), 400);
    // The grid is turned against the meridians, so the warped rectangle leaves no-data
    // triangles in the corners of its latitude/longitude bounds.
    EXPECT_EQ(samples.at(0, 0), std::nullopt);
    // Warping keeps the maker's output byte for byte the same from the same input.
    lm::Options again = o;
    // The second build uses the same options except its output folder.
    again.output = (dir.path() + "/again").toStdString();
    ASSERT_EQ(lm::MakeLibrary(again, error), 0) << error;
    const auto a = FolderBytes(QString::fromStdString(o.output));
    const auto b = FolderBytes(QString::fromStdString(again.output));
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a)
        EXPECT_TRUE(bytes == b.at(name)) << name;
}

TEST(LibraryMaker, ReducingARasterAveragesSoANarrowRidgeRemains) {
    kv::MessageRecorder messages;
    QTemporaryDir dir;
    PrivateOdbcConfig();
    // 600 x 600 cells of 1 arc-second; a ridge one cell wide at column 302, which keeping every
    // tenth cell would skip entirely.
    const int n = 600;
    // A 100 m plain.
    std::vector<float> cells(size_t(n) * n, 100.0f);
    // A one-cell ridge of 2100 m runs down column 302 in every row.
    for (int r = 0; r < n; ++r)
        cells[size_t(r) * n + 302] = 2100.0f;
    const QString tif = dir.path() + "/ridge.tif";
    // Geographic cells of one arc-second from 7° E, 47° N, north-up.
    WriteRaster(tif, 4326, {7.0, 1.0 / 3600, 0, 47.0, 0, -1.0 / 3600}, n, n, cells, -9999);
    lm::Options o;
    o.output = (dir.path() + "/lib").toStdString();
    o.demPath = tif.toStdString();
    // With this limit the main layer is 60 pixels across, ten times coarser than the 600-cell
    // source.
    o.maxSize = 120;
    std::string error;
    ASSERT_EQ(lm::MakeLibrary(o, error), 0) << error;
    OdbcFile db(QString::fromStdString(o.output) + "/Map/dbMap.sqlite");
    const TerrainSamples samples(db);
    // The main layer is ten times coarser (layers are ten times apart): its column 30 covers
    // source columns 300-309, the average of one ridge cell and nine plain ones.
    for (int Y : {0, 37, 59}) {
        // The average over source columns 300 to 309 is (2100 + 9 × 100) / 10 = 300; its
        // neighbours cover only plain cells.
        EXPECT_EQ(samples.at(30, Y), 300) << Y;
        EXPECT_EQ(samples.at(29, Y), 100) << Y;
        EXPECT_EQ(samples.at(31, Y), 100) << Y;
    }
    // 600 / 10 gives 60 columns, so X = 60 would need tile column 2, which does not exist.
    EXPECT_EQ(samples.at(60, 0), std::nullopt); // 60 cells: nothing beyond
    // The layer below holds the source's own cells: the ridge at its full height.
    const TerrainSamples fine(db, 2);
    // Layer 2 keeps the source cells, so the ridge column reads 2100 and its neighbours read 100.
    for (int Y : {0, 370, 599}) {
        EXPECT_EQ(fine.at(302, Y), 2100) << Y;
        EXPECT_EQ(fine.at(301, Y), 100) << Y;
        EXPECT_EQ(fine.at(303, Y), 100) << Y;
    }
}
