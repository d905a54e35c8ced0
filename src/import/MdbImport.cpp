/*
 * Converts an Access file (Jet 3, Jet 4 or ACE) into a new SQLite file through libmdb, checking
 * the file's structures first so that a damaged file is refused and costs work in proportion to
 * its size. Importer::run goes through open (header check, libmdb handle, text converters), plan
 * (object table, catalog and system tables checked, one plan per user table), create (temporary
 * SQLite file and its tables), copyRows (rows read page by page and bound to one prepared INSERT
 * per table) and finish (commit, fsync, rename to the final name). Every failure becomes a
 * translated message in the ImportReport, and the destructor releases all handles and deletes the
 * temporary file when the import did not finish.
 */
#include "import/MdbImport.h"

#include "import/AccessValues.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <mdbtools.h>

namespace kv {
namespace {

// Little-endian reads of the file's integers; Le16 returns 32 bits so sums and comparisons with it
// do not wrap at 16 bits.
std::uint32_t Le16(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint64_t Le64(const unsigned char* p) {
    return Le32(p) | std::uint64_t(Le32(p + 4)) << 32;
}

// How a column is read and written.
enum class Kind {
    Bool,
    Byte,
    Int,
    Long,
    Money,
    Single,
    Double,
    Date,
    Binary,
    Text,
    Memo,
    Ole,
    RepId,
    Numeric,
    Complex
};

// Per-column decisions made once in planColumn and used for every row; col points into its table
// definition and is freed with it.
struct ColumnPlan {
    MdbColumn* col = nullptr;
    Kind kind = Kind::Text;
    std::string name; // UTF-8
    std::string declared;
    // Zero for Bool and variable-length kinds; bindField refuses a non-null value shorter than
    // this.
    int fixedSize = 0; // bytes a non-null value of a fixed-size kind needs
};

struct TablePlan {
    // Owned by the plan; freed in ~Importer.
    MdbTableDef* table = nullptr;
    std::string name; // UTF-8
    std::vector<ColumnPlan> columns;
};

// SQL identifier quoting: each embedded double quote is doubled, so a"b becomes "a""b".
std::string Quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

QString U8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Bytes 4-19 of every Access file name its engine.
bool LooksLikeAccess(const QString& path) {
    // Checks the header before libmdb sees the file; a file shorter than 32 bytes is refused.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(32);
    return head.size() >= 32 &&
           (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

// Atomic because imports can run on several threads at once; it keeps the temporary names of one
// process apart.
std::atomic<unsigned> g_tempCounter{0};

// One instance per conversion; run() is meant to be called once, as each step keeps its state in
// members.
class Importer {
public:
    Importer(const QString& input, const QString& output, const ImportOptions& options,
             ImportReport& report)
        : input_(input), output_(output), options_(options), report_(report) {}

    // Table definitions are freed while the libmdb handle they came from is still open, and the
    // database is closed before its temporary file is unlinked; temp_ is empty after a successful
    // rename, so only an unfinished import loses its file.
    ~Importer() {
        for (auto& t : tables_)
            if (t.table) mdb_free_tabledef(t.table);
        if (db_) sqlite3_close_v2(db_);
        if (!temp_.isEmpty()) ::unlink(QFile::encodeName(temp_).constData());
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
        if (mdb_) mdb_close(mdb_);
    }

    // The order matters: open sets the page size, version and converters that plan uses, plan
    // fills tables_ that create and copyRows use, and finish renames only after every row was
    // copied.
    int run() {
        if (!open() || !plan() || !create() || !copyRows() || !finish()) return -1;
        return 0;
    }

private:
    // ---- messages ----
    bool fail(const QString& what) {
        // Always returns false, so callers write return fail(...); a later call overwrites the
        // message, and the table, column and row variants wrap their text into this one.
        report_.error = Tx("Cannot import \"%1\": %2", "无法导入 \"%1\"：%2").arg(input_, what);
        return false;
    }
    bool failTable(const std::string& table, const QString& what) {
        return fail(Tx("table \"%1\": %2", "表 \"%1\"：%2").arg(U8(table), what));
    }
    bool failColumn(const std::string& table, const std::string& column, const QString& what) {
        return fail(Tx("table \"%1\", column \"%2\": %3", "表 \"%1\"，列 \"%2\"：%3")
                        .arg(U8(table), U8(column), what));
    }
    // The row number counts live rows from 1 in read order; without a column the message names
    // only the table.
    bool failRow(const TablePlan& t, const ColumnPlan* c, long long row, const QString& what) {
        const QString where = Tx("row %1: %2", "第 %1 行：%2").arg(row).arg(what);
        return c ? failColumn(t.name, c->name, where) : failTable(t.name, where);
    }
    // Appends SQLite's own message for the last failing call, or nothing when no database is open
    // yet.
    bool failSqlite(const QString& what) {
        return fail(Tx("cannot write \"%1\": %2 (%3)", "无法写入 \"%1\"：%2（%3）")
                        .arg(output_, what, QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "")));
    }

    // ---- input ----
    bool open() {
        const QFileInfo fi(input_);
        // The checks go from cheapest to most specific so the message says what is wrong: missing,
        // unreadable, not Access, or not readable as Access.
        if (!fi.exists()) return fail(Tx("the file does not exist", "文件不存在"));
        if (!fi.isFile() || !fi.isReadable())
            return fail(Tx("the file cannot be read", "无法读取文件"));
        if (!LooksLikeAccess(input_))
            return fail(Tx("the file is not an Access database", "该文件不是 Access 数据库"));
        mdb_ = mdb_open(QFile::encodeName(input_).constData(), MDB_NOFLAGS);
        if (!mdb_)
            return fail(Tx("the file cannot be read as an Access database",
                           "无法作为 Access 数据库读取该文件"));
        // Jet 3 stores text in a code page, later versions in UTF-16LE.
        jet3_ = mdb_->f->jet_version == MDB_VER_JET3;
        pageSize_ = size_t(mdb_->fmt->pg_size);
        fileSize_ = fi.size();
        // Page count rounded up: a 10000-byte file with 4096-byte pages has 3. maxSlots_ follows
        // from the page size: with 4096-byte pages and a row-count offset of 12 it is (4096 - 12 -
        // 2) / 3 = 1360.
        filePages_ = (fileSize_ + (long long)pageSize_ - 1) / (long long)pageSize_;
        // A row needs at least its two-byte slot and one byte; no page holds more.
        maxSlots_ = unsigned((pageSize_ - mdb_->fmt->row_count_offset - 2) / 3);

        // Names and texts go through our own converters, whatever MDB_ICONV or
        // MDB_JET3_CHARSET say.
        QByteArray from = "UTF-16LE";
        // An explicit code page option wins but must be known; an empty one is derived from the
        // file's code page and language id.
        if (jet3_) {
            QString cp = options_.codePage.trimmed();
            if (cp.isEmpty()) {
                cp = Jet3CodePage(mdb_->f->code_page, mdb_->f->lang_id);
            } else if (!CodePageKnown(cp)) {
                return fail(Tx("the code page \"%1\" is not known", "未知的代码页 \"%1\"").arg(cp));
            }
            report_.codePage = cp;
            from = cp.toLatin1();
        }
        // libmdb's own converters are replaced so table and column names decode with the same code
        // page as the values.
        mdb_iconv_close(mdb_);
        mdb_->iconv_in = iconv_open("UTF-8", from.constData());
        mdb_->iconv_out = iconv_open(from.constData(), "UTF-8");
        // A separate handle for decodeText; it is reset before each value so a cut-off sequence
        // never carries into the next.
        cd_ = iconv_open("UTF-8", from.constData());
        if (mdb_->iconv_in == reinterpret_cast<iconv_t>(-1) || cd_ == reinterpret_cast<iconv_t>(-1))
            return fail(Tx("the code page \"%1\" is not known", "未知的代码页 \"%1\"")
                            .arg(QString::fromLatin1(from)));
        return true;
    }

    bool plan() {
        // Runs before mdb_read_catalog because libmdb reads the object table with its own
        // unbounded loops while building the catalog.
        if (!objectTableSane())
            return fail(Tx("the file is damaged: its list of tables is unreadable",
                           "文件已损坏：无法识别其中的表列表"));
        if (!mdb_read_catalog(mdb_, MDB_ANY))
            return fail(Tx("the list of tables cannot be read", "无法读取表的列表"));
        if (!catalogComplete())
            return fail(Tx("the list of tables is incomplete (is the file cut short?)",
                           "表的列表不完整（文件是否被截断？）"));
        for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
            // Only tables are considered; system tables are checked for completeness but not
            // copied.
            if (entry->object_type != MDB_TABLE) continue;
            if (!mdb_is_user_table(entry)) {
                if (!systemTableComplete(entry)) return false;
                continue;
            }
            TablePlan t;
            t.name = entry->object_name;
            t.table = mdb_read_table(entry);
            if (!t.table)
                return failTable(t.name,
                                 Tx("the table definition cannot be read", "无法读取表的定义"));
            // Pushed before the checks so that ~Importer frees the definition on every failure
            // path below.
            tables_.push_back(std::move(t));
            TablePlan& tp = tables_.back();
            if (!tableSane(tp.table)) return failTable(tp.name, damagedTable());
            // A table without columns is refused because SQLite cannot create a table with none.
            if (!mdb_read_columns(tp.table) || tp.table->num_cols == 0)
                return failTable(tp.name, Tx("the columns cannot be read", "无法读取列"));
            for (unsigned c = 0; c < tp.table->num_cols; ++c) {
                auto* col = static_cast<MdbColumn*>(g_ptr_array_index(tp.table->columns, c));
                ColumnPlan cp;
                cp.col = col;
                cp.name = col->name;
                // The unsupported type is reported in hex with two digits, e.g. 0x0b.
                if (!planColumn(cp))
                    return failColumn(
                        tp.name, cp.name,
                        Tx("the column type 0x%1 is not supported", "不支持列类型 0x%1")
                            .arg(col->col_type, 2, 16, QLatin1Char('0')));
                tp.columns.push_back(std::move(cp));
            }
            // total_ counts the declared rows of user tables only and is the denominator of the
            // progress callback.
            total_ += tp.table->num_rows;
        }
        return true;
    }

    // The catalog is the table MSysObjects; all the rows it counts must have been read.
    bool catalogComplete() {
        // Finds MSysObjects by name; without it the catalog counts as incomplete.
        for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
            if (std::strcmp(entry->object_name, "MSysObjects") != 0) continue;
            MdbTableDef* objects = mdb_read_table(entry);
            if (!objects) return false;
            // The catalog must hold at least as many entries as the object table declares rows;
            // fewer means rows were lost, as in a truncated file.
            const bool complete = mdb_->num_catalog >= objects->num_rows;
            mdb_free_tabledef(objects);
            return complete;
        }
        return false;
    }

    // A system table is not imported, but all its rows must be there: a file cut short
    // mostly loses them first.
    bool systemTableComplete(MdbCatalogEntry* entry) {
        // Reads the table's pages like a user table but only counts the live rows.
        MdbTableDef* table = mdb_read_table(entry);
        if (!table)
            return failTable(entry->object_name,
                             Tx("the table definition cannot be read", "无法读取表的定义"));
        if (!tableSane(table)) {
            mdb_free_tabledef(table);
            return failTable(entry->object_name, damagedTable());
        }
        const long long expected = table->num_rows;
        long long rows = 0;
        forEachRow(table, [&rows](int, size_t) {
            ++rows;
            return true;
        });
        mdb_free_tabledef(table);
        // A page error is reported before the shortfall, since it explains why rows are missing.
        if (!pageError_.isEmpty()) return failTable(entry->object_name, pageError_);
        if (rows < expected)
            return failTable(entry->object_name,
                             Tx("only %1 of its %2 rows can be read", "其 %2 行中只能读取 %1 行")
                                 .arg(rows)
                                 .arg(expected));
        return true;
    }

    // ---- bounds: whatever the bytes say, a file costs work in proportion to its size ----

    QString damagedTable() const {
        return Tx("the file is damaged: the table's row count or page map is impossible",
                  "文件已损坏：表的行数或页面映射不可能成立");
    }

    // The table of objects is read by libmdb's own loops before anything else; its column
    // types and row count are checked first so that a damaged one is refused instead of being
    // read row by row with a warning for each.
    bool objectTableSane() {
        // Built by hand because the catalog is not read yet: the object table is read directly
        // from page 2.
        MdbCatalogEntry entry{};
        entry.mdb = mdb_;
        entry.object_type = MDB_TABLE;
        entry.table_pg = 2;
        std::snprintf(entry.object_name, sizeof entry.object_name, "MSysObjects");
        MdbTableDef* table = mdb_read_table(&entry);
        if (!table) return false;
        // Every column type must be one planColumn knows; the plan itself is thrown away.
        bool sane = tableSane(table) && mdb_read_columns(table) && table->num_cols > 0;
        int properties = -1; // the column of the objects' property blocks
        for (unsigned c = 0; sane && c < table->num_cols; ++c) {
            const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            ColumnPlan plan;
            plan.col = const_cast<MdbColumn*>(col);
            sane = planColumn(plan);
            // Only an OLE column named LvProp is taken as the property-block column; without it
            // the block walk is skipped.
            if (std::strcmp(col->name, "LvProp") == 0 && col->col_type == MDB_OLE)
                properties = int(c);
        }
        if (sane && properties >= 0) sane = propertyBlocksSane(table, unsigned(properties));
        mdb_free_tabledef(table);
        // Cleared so a page message from this check does not show up in later checks; only the
        // boolean result counts here.
        pageError_.clear();
        return sane;
    }

    // libmdb reads the property blocks of every object while it reads the list of tables,
    // following each long value's chain of pieces until a piece points nowhere and parsing
    // the blocks by the lengths they give. A chain that loops or a block length that does not
    // move on would keep it there for good, so every block is walked here first.
    bool propertyBlocksSane(MdbTableDef* table, unsigned column) {
        // mdb_crack_row fills one field per column.
        std::vector<MdbField> fields(table->num_cols);
        std::string blob;
        return forEachRow(table, [&](int start, size_t size) {
            if (mdb_crack_row(table, start, size, fields.data()) < 0) return false;
            for (const MdbField& f : fields) {
                // Values under 12 bytes have no long-value header and are skipped; the field must
                // lie inside the page buffer.
                if (f.colnum != int(column) || f.is_null || f.siz < 12) continue;
                if (f.start < 0 || size_t(f.start) + size_t(f.siz) > pageSize_) return false;
                if (!chainedLongValue(mdb_->pg_buf + f.start, size_t(f.siz), blob) ||
                    !propertyBlockSane(blob))
                    return false;
            }
            return true;
        });
    }

    // A long value as libmdb reads it: the pieces in chain order until one points nowhere,
    // whatever the value's length says. False when the chain comes back to a piece or is
    // longer than the file.
    bool chainedLongValue(const unsigned char* p, size_t siz, std::string& out) {
        // The top byte of the header selects where the value lives; the low 30 bits give its
        // length.
        const std::uint32_t head = Le32(p);
        const size_t length = head & 0x3fffffff;
        out.clear();
        // Inline value: the bytes after the 12-byte header, clipped to the field (the caller
        // guarantees siz >= 12).
        if ((head >> 24) == 0x80) {
            out.assign(reinterpret_cast<const char*>(p + 12), std::min(length, siz - 12));
            return true;
        }
        std::uint32_t pgRow = Le32(p + 4);
        auto piece = [&](const unsigned char*& data, size_t& len) {
            void* buf = nullptr;
            int off = 0;
            if (mdb_find_pg_row(mdb_, int(pgRow), &buf, &off, &len) != 0) return false;
            if (off < 0 || size_t(off) + len > pageSize_) return false;
            data = static_cast<const unsigned char*>(buf) + off;
            return true;
        };
        const unsigned char* data = nullptr;
        size_t len = 0;
        // A single piece that cannot be found is not an error here: libmdb then reads an empty
        // value and the walk has nothing to check.
        if ((head >> 24) == 0x40) {
            if (piece(data, len)) out.assign(reinterpret_cast<const char*>(data), len);
            return true;
        }
        if ((head >> 24) != 0) return true; // libmdb reads nothing
        // Each piece starts with a 4-byte pointer to the next; a pointer seen before means a loop,
        // which is refused.
        std::set<std::uint32_t> seen;
        while (pgRow != 0) {
            if (!seen.insert(pgRow).second) return false;
            if (!piece(data, len) || len < 4) return true; // where libmdb stops too
            out.append(reinterpret_cast<const char*>(data + 4), len - 4);
            // The collected bytes can never exceed the file's size unless pieces repeat under
            // different pointers.
            if ((long long)out.size() > fileSize_) return false;
            pgRow = Le32(data);
        }
        return true;
    }

    // Property blocks ("KKD" or "MR2"): records of a 32-bit length and a type; a list of names
    // (type 0x80) of 16-bit lengths each, or a block (types 0-2) of a name and entries of
    // 16-bit lengths. Every length must move on and stay inside its record.
    static bool propertyBlockSane(const std::string& blob) {
        // Walks the same structure libmdb parses; example: after the 4-byte tag, a 10-byte record
        // of type 0x80 holds one name of length 2, which ends exactly at the record's end.
        const auto* b = reinterpret_cast<const unsigned char*>(blob.data());
        const size_t n = blob.size();
        if (n < 4 || (std::memcmp(b, "KKD", 4) != 0 && std::memcmp(b, "MR2", 4) != 0))
            return true; // libmdb refuses it by itself
        for (size_t pos = 4; pos < n;) {
            if (n - pos < 6) return false;
            const size_t record = Le32(b + pos);
            // A record must be at least its 6-byte head, so pos always advances, and must fit in
            // what is left.
            if (record < 6 || record > n - pos) return false;
            const unsigned char* in = b + pos + 6;
            const size_t len = record - 6;
            const unsigned type = Le16(b + pos + 4);
            if (type == 0x80) {
                for (size_t at = 0; at < len;) {
                    // Each name is a 16-bit length and that many bytes, all inside the record.
                    if (len - at < 2 || Le16(in + at) > len - at - 2) return false;
                    at += 2 + Le16(in + at);
                }
            } else if (type <= 2) {
                // Bytes 4-5 of the payload give a name length; the entries start after it, each at
                // least 8 bytes so the walk advances. Other types are skipped by their record
                // length.
                if (len < 6 || Le16(in + 4) > len - 6) return false;
                for (size_t at = 6 + Le16(in + 4); at < len;) {
                    if (len - at < 8) return false;
                    const size_t entry = Le16(in + at);
                    if (entry < 8 || entry > len - at) return false;
                    at += entry;
                }
            }
            pos += record;
        }
        return true;
    }

    // The row count fits in the file's pages and the page map points into the file.
    bool tableSane(const MdbTableDef* table) const {
        // No table can hold more rows than every page of the file filled with the most slots a
        // page allows.
        if ((long long)table->num_rows > filePages_ * maxSlots_) return false;
        const unsigned char* map = table->usage_map;
        const size_t size = table->map_sz;
        if (!map || size < 1 || size > pageSize_) return false;
        // A type-0 map names a start page in bytes 1-4; a type-1 map lists 4-byte page numbers.
        // Every page named must lie in the file, and any other map type is refused.
        if (map[0] == 0) return size >= 5 && Le32(map + 1) < std::uint64_t(filePages_);
        if (map[0] != 1) return false;
        for (size_t at = 1; at + 4 <= size; at += 4)
            if (Le32(map + at) >= std::uint64_t(filePages_)) return false;
        return true;
    }

    // The next data page of a table into mdb_->pg_buf, with its slot count. Pages come in
    // rising order, each page at most once per table, and every table together at most a few
    // times the file's pages; a slot count no page can hold is refused (pageError_ set).
    bool nextDataPage(MdbTableDef* table, unsigned& slotCount) {
        // Remembering the previous page lets a map that goes back or repeats be caught.
        const std::uint32_t previous = table->cur_phys_pg; // 0 before the first page
        if (!mdb_read_next_dpg(table)) return false;
        if (table->cur_phys_pg <= previous) {
            pageError_ = damagedTable();
            return false;
        }
        // All tables together may visit at most four times the file's pages plus 16, bounding the
        // work even across many tables.
        if (++pagesVisited_ > 4 * filePages_ + 16) {
            pageError_ = Tx("the file is damaged or too complex: its tables claim more pages "
                            "than it holds",
                            "文件已损坏或过于复杂：其中的表所占页面多于文件的页面");
            return false;
        }
        // The slot count is read from the page just loaded into pg_buf.
        slotCount = Le16(mdb_->pg_buf + mdb_->fmt->row_count_offset);
        if (slotCount > maxSlots_) {
            pageError_ = damagedTable();
            return false;
        }
        return true;
    }

    // Calls `row(start, size)` for every live row of a table: its data pages in the order of
    // its page map, the rows of each page in their slot order, deleted rows skipped. False
    // when `row` said so or the pages were refused (pageError_ set).
    template <class Row> bool forEachRow(MdbTableDef* table, Row&& row) {
        // Rewinds so each call starts at the first page; the same walk serves counting system rows
        // and copying user rows.
        mdb_rewind_table(table);
        unsigned slotCount = 0;
        while (nextDataPage(table, slotCount)) {
            for (unsigned slot = 0; slot < slotCount; ++slot) {
                int start = 0;
                size_t size = 0;
                // Slots libmdb cannot locate or that are empty are skipped without counting, so a
                // shortfall shows up against num_rows.
                if (mdb_find_row(mdb_, int(slot), &start, &size) != 0 || size == 0) continue;
                if (start & 0x4000) continue; // deleted
                // Flag bits masked off, leaving the row's offset in the page.
                if (!row(start & 0x1fff, size)) return false;
            }
        }
        // The loop ends either at the last page or when a page is refused; only the second sets
        // pageError_.
        return pageError_.isEmpty();
    }

    // Chooses the kind, the SQL type written in CREATE TABLE and the bytes a value needs; Bool has
    // no size because its value is the null-mask bit.
    bool planColumn(ColumnPlan& c) {
        switch (c.col->col_type) {
        case MDB_BOOL:
            c.kind = Kind::Bool;
            c.declared = "INTEGER";
            break;
        case MDB_BYTE:
            c.kind = Kind::Byte;
            c.declared = "INTEGER";
            c.fixedSize = 1;
            break;
        case MDB_INT:
            c.kind = Kind::Int;
            c.declared = "INTEGER";
            c.fixedSize = 2;
            break;
        case MDB_LONGINT:
            c.kind = Kind::Long;
            c.declared = "INTEGER";
            c.fixedSize = 4;
            break;
        case MDB_MONEY:
            c.kind = Kind::Money;
            c.declared = "NUMERIC(19,4)";
            c.fixedSize = 8;
            break;
        case MDB_FLOAT:
            c.kind = Kind::Single;
            c.declared = "REAL";
            c.fixedSize = 4;
            break;
        case MDB_DOUBLE:
            c.kind = Kind::Double;
            c.declared = "DOUBLE";
            c.fixedSize = 8;
            break;
        case MDB_DATETIME:
            c.kind = Kind::Date;
            c.declared = "TIMESTAMP";
            c.fixedSize = 8;
            break;
        case MDB_BINARY:
            c.kind = Kind::Binary;
            c.declared = "BLOB";
            break;
        case MDB_OLE:
            c.kind = Kind::Ole;
            c.declared = "BLOB";
            break;
        case MDB_MEMO:
            c.kind = Kind::Memo;
            c.declared = "TEXT";
            break;
        case MDB_REPID:
            c.kind = Kind::RepId;
            c.declared = "VARCHAR(38)";
            c.fixedSize = 16;
            break;
        case MDB_COMPLEX:
            c.kind = Kind::Complex;
            c.declared = "INTEGER";
            c.fixedSize = 4;
            break;
        case MDB_TEXT: {
            // Jet 4 and ACE count the size of a text column in bytes of UTF-16.
            int n = jet3_ ? c.col->col_size : c.col->col_size / 2;
            if (n < 1) n = 255;
            c.kind = Kind::Text;
            c.declared = "VARCHAR(" + std::to_string(n) + ")";
            break;
        }
        case MDB_NUMERIC:
            c.kind = Kind::Numeric;
            // Precision and scale come from the column, e.g. 18 and 2 give NUMERIC(18,2).
            c.declared = "NUMERIC(" + std::to_string(c.col->col_prec) + "," +
                         std::to_string(c.col->col_scale) + ")";
            c.fixedSize = 17;
            break;
        default:
            return false;
        }
        return true;
    }

    // ---- output ----
    bool exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // The SQLite text is freed; the message shows up to 80 characters of the statement
            // plus sqlite3_errmsg.
            sqlite3_free(err);
            return failSqlite(QString::fromUtf8(sql).left(80));
        }
        return true;
    }

    bool create() {
        const QFileInfo out(output_);
        // Example name: "x.sqlite.import-1234-0"; the pid in it lets RemoveStaleImports delete
        // files of processes that no longer exist.
        temp_ = out.absolutePath() + QLatin1Char('/') + out.fileName() +
                QStringLiteral(".import-%1-%2").arg(::getpid()).arg(g_tempCounter++);
        const QByteArray tempName = QFile::encodeName(temp_);
        ::unlink(tempName.constData());
        // Any leftover file of the same name is unlinked first, so the database starts empty.
        if (sqlite3_open_v2(tempName.constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return failSqlite(Tx("the file cannot be created", "无法创建文件"));
        // The file only gets its final name once complete, so it needs no journal.
        if (!exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                  "PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=-32768; BEGIN"))
            return false;
        // Names are quoted so spaces, quotes or keywords in Access names are valid SQL.
        for (const TablePlan& t : tables_) {
            std::string sql = "CREATE TABLE " + Quoted(t.name) + " (";
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (i) sql += ", ";
                sql += Quoted(t.columns[i].name) + " " + t.columns[i].declared;
            }
            sql += ")";
            if (!exec(sql.c_str())) return false;
        }
        return true;
    }

    bool finish() {
        // Closing must succeed so every page is written to the file before it is synced.
        if (!exec("COMMIT")) return false;
        if (sqlite3_close_v2(db_) != SQLITE_OK) return failSqlite(QStringLiteral("close"));
        // Cleared so the destructor does not close the handle a second time.
        db_ = nullptr;
        const QByteArray tempName = QFile::encodeName(temp_);
        const QByteArray finalName = QFile::encodeName(output_);
        // On disk before it gets its name, so a crash never leaves a complete-looking file
        // with missing pages.
        int fd = ::open(tempName.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            if (fd >= 0) ::close(fd);
            return fail(Tx("cannot write \"%1\": %2", "无法写入 \"%1\"：%2")
                            .arg(output_, QString::fromLocal8Bit(std::strerror(errno))));
        }
        ::close(fd);
        // rename replaces the final name in one step, so readers see either no file or a complete
        // one; temp_ is cleared so the destructor keeps it.
        if (::rename(tempName.constData(), finalName.constData()) != 0)
            return fail(Tx("cannot write \"%1\": %2", "无法写入 \"%1\"：%2")
                            .arg(output_, QString::fromLocal8Bit(std::strerror(errno))));
        temp_.clear();
        const QByteArray dir = QFile::encodeName(QFileInfo(output_).absolutePath());
        // Syncing the directory makes the rename itself durable; a failure here is not reported.
        fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        report_.tables = int(tables_.size());
        // done_ counts rows across all user tables.
        report_.rows = done_;
        return true;
    }

    // ---- values ----

    // Text bytes of the file (code page or UTF-16LE, possibly in Jet's compressed form) as
    // UTF-8; sequences the code page cannot hold become U+FFFD.
    void decodeText(const unsigned char* p, size_t n, std::string& out) {
        // Jet 3 bytes go to iconv as they are; Jet 4 and ACE text is UTF-16LE unless it begins
        // with the compression marker.
        const char* src = reinterpret_cast<const char*>(p);
        if (!jet3_) {
            if (n >= 2 && p[0] == 0xff && p[1] == 0xfe) {
                // Compressed: one byte per character until a 0 byte switches to two bytes
                // per character, and back.
                wide_.clear();
                bool compressed = true;
                for (size_t i = 2; i < n;) {
                    if (p[i] == 0) {
                        // The 0 byte only switches modes and is not part of the text; example: FF
                        // FE 41 42 00 followed by two bytes per character gives "AB" and then wide
                        // characters.
                        compressed = !compressed;
                        ++i;
                    } else if (compressed) {
                        wide_.push_back(char(p[i++]));
                        wide_.push_back('\0');
                    } else if (i + 1 < n) {
                        wide_.push_back(char(p[i]));
                        wide_.push_back(char(p[i + 1]));
                        i += 2;
                    } else {
                        // A lone final byte in two-byte mode is dropped.
                        break;
                    }
                }
                src = wide_.data();
                n = wide_.size();
            } else {
                // Odd lengths are cut to whole UTF-16 units.
                n &= ~size_t(1);
            }
        }
        // First guess at the output size, e.g. 10 input bytes give 36; E2BIG below doubles it.
        out.resize(n * 2 + 16);
        char* in = const_cast<char*>(src);
        size_t left = n;
        char* dst = out.data();
        size_t room = out.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (left > 0) {
            // Success ends the loop.
            if (iconv(cd_, &in, &left, &dst, &room) != size_t(-1)) break;
            if (errno == E2BIG) {
                // The offset is kept because resize may move the buffer.
                const size_t used = size_t(dst - out.data());
                out.resize(out.size() * 2 + 16);
                dst = out.data() + used;
                room = out.size() - used;
                continue;
            }
            // Invalid or cut-off sequence: one replacement character, skip one unit.
            const size_t unit = jet3_ ? 1 : 2;
            // Makes room for the 3-byte UTF-8 replacement character.
            if (room < 3) {
                const size_t used = size_t(dst - out.data());
                out.resize(out.size() + 16);
                dst = out.data() + used;
                room = out.size() - used;
            }
            std::memcpy(dst, "\xEF\xBF\xBD", 3);
            dst += 3;
            room -= 3;
            // Never skips past the end when less than one unit is left.
            const size_t skip = left < unit ? left : unit;
            in += skip;
            left -= skip;
            // Resets the converter's shift state after the bad sequence.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        // Trims the output to the bytes written.
        out.resize(size_t(dst - out.data()));
    }

    // The bytes of a memo or OLE value from its 12-byte header: kept in the row, in one row of
    // a long-value page, or in a chain of such rows.
    bool readLongValue(const unsigned char* p, size_t siz, std::string& out, QString& why) {
        // Same header layout as in chainedLongValue: top bits select inline, single row or chain,
        // low 30 bits give the length.
        const std::uint32_t head = Le32(p);
        const size_t length = head & 0x3fffffff;
        // Every piece of a long value lives in the file once: all of them together cannot be
        // longer than the file, however the chains point.
        longBytes_ += (long long)length;
        // Example: a 10,000,000-byte file allows 2 * 10,000,000 + 1,048,576 = 21,048,576
        // long-value bytes over the whole import before refusing.
        if (longBytes_ > 2 * fileSize_ + (1 << 20)) {
            why = Tx("the file is damaged: its long values are longer than the file",
                     "文件已损坏：其中的长数据比文件还长");
            return false;
        }
        if (head & 0x80000000u) {
            const size_t here = siz - 12;
            // Inline value, clipped to the bytes the row actually has.
            out.assign(reinterpret_cast<const char*>(p + 12), length < here ? length : here);
            return true;
        }
        std::uint32_t pgRow = Le32(p + 4);
        auto row = [&](const unsigned char*& data, size_t& len) {
            void* buf = nullptr;
            int off = 0;
            size_t rlen = 0;
            // A pointer of 0 means no row; the row must be on a data page tagged LVAL and lie
            // inside the page.
            if (pgRow == 0 || mdb_find_pg_row(mdb_, int(pgRow), &buf, &off, &rlen) != 0)
                return false;
            const auto* page = static_cast<const unsigned char*>(buf);
            if (page[0] != MDB_PAGE_DATA || std::memcmp(page + 4, "LVAL", 4) != 0) return false;
            if (off < 0 || size_t(off) + rlen > pageSize_) return false;
            data = page + off;
            len = rlen;
            return true;
        };
        const unsigned char* data = nullptr;
        size_t len = 0;
        if (head & 0x40000000u) {
            if (!row(data, len)) {
                why = Tx("its long value cannot be found", "找不到它的长数据");
                return false;
            }
            out.assign(reinterpret_cast<const char*>(data), length < len ? length : len);
            return true;
        }
        out.clear();
        size_t pieces = 0;
        // Each piece carries a 4-byte pointer to the next and then data; pieces beyond length are
        // refused, since each brings at least one byte.
        while (out.size() < length) {
            // Every piece brings at least one byte, so a chain cannot run longer than the value.
            if (!row(data, len) || len <= 4 || ++pieces > length) {
                why = Tx("its long value is incomplete (%1 of %2 bytes)",
                         "它的长数据不完整（%2 字节中的 %1）")
                          .arg(out.size())
                          .arg(length);
                return false;
            }
            pgRow = Le32(data);
            out.append(reinterpret_cast<const char*>(data + 4), len - 4);
        }
        // The last piece may hold more than needed; the value is cut to its declared length.
        out.resize(length);
        return true;
    }

    // Numbers reach the file as decimal texts; they are read back with "." as the decimal mark
    // whatever the user's locale says.
    static bool bindDecimal(sqlite3_stmt* st, int param, std::string_view text, QString& why) {
        double v = 0;
        // DecimalValue parses with "." as the decimal mark regardless of locale.
        if (!DecimalValue(text, v)) {
            why = Tx("the number \"%1\" cannot be read", "无法读取数值 \"%1\"")
                      .arg(QString::fromUtf8(text.data(), qsizetype(text.size())));
            return false;
        }
        return sqlite3_bind_double(st, param, v) == SQLITE_OK;
    }

    // Binds the value of one field; false with `why` set when the bytes make no sense.
    bool bindField(sqlite3_stmt* st, int param, const ColumnPlan& c, const MdbField& f,
                   std::string& buf, QString& why) {
        // A set null-mask bit is Yes and a clear one No, so a Bool is never NULL.
        if (c.kind == Kind::Bool) // kept in the null mask: a clear bit is No
            return sqlite3_bind_int(st, param, f.is_null ? 0 : 1) == SQLITE_OK;
        if (f.is_null) return sqlite3_bind_null(st, param) == SQLITE_OK;
        const size_t siz = f.siz > 0 ? size_t(f.siz) : 0;
        // The value must lie inside the page buffer, and fixed-size kinds need their full byte
        // count.
        if (f.start < 0 || size_t(f.start) + siz > pageSize_ || size_t(c.fixedSize) > siz) {
            why = Tx("the value lies outside its row", "数据超出了所在的行");
            return false;
        }
        const unsigned char* p = mdb_->pg_buf + f.start;
        switch (c.kind) {
        case Kind::Byte:
            return sqlite3_bind_int(st, param, p[0]) == SQLITE_OK;
        case Kind::Int:
            return sqlite3_bind_int(st, param, std::int16_t(Le16(p))) == SQLITE_OK;
        case Kind::Long:
        case Kind::Complex:
            // Sign-extended from 32 bits.
            return sqlite3_bind_int64(st, param, std::int32_t(Le32(p))) == SQLITE_OK;
        case Kind::Money:
            // The 64-bit integer becomes decimal text through MoneyText and is then stored as a
            // double.
            buf = MoneyText(std::int64_t(Le64(p)));
            return bindDecimal(st, param, buf, why);
        case Kind::Single: {
            float v = 0;
            const std::uint32_t bits = Le32(p);
            std::memcpy(&v, &bits, 4);
            // The shortest decimal that reads back as this single, so 0.05 stays 0.05.
            char text[64];
            // std::to_chars gives the shortest text that reads back as the same float; parsing
            // that as a double keeps 0.05 instead of the float's longer expansion.
            const auto r = std::to_chars(text, text + sizeof text, v);
            return bindDecimal(st, param, std::string_view(text, size_t(r.ptr - text)), why);
        }
        case Kind::Double: {
            double v = 0;
            const std::uint64_t bits = Le64(p);
            std::memcpy(&v, &bits, 8);
            return sqlite3_bind_double(st, param, v) == SQLITE_OK;
        }
        case Kind::Date: {
            double v = 0;
            const std::uint64_t bits = Le64(p);
            std::memcpy(&v, &bits, 8);
            // The Access day count becomes text through AccessDateText; values it cannot convert
            // are refused.
            if (!AccessDateText(v, buf)) {
                why = Tx("the date value %1 is out of range", "日期值 %1 超出范围").arg(v);
                return false;
            }
            // SQLITE_STATIC is possible because each column has its own buffer in copyTable that
            // lives until sqlite3_step.
            return sqlite3_bind_text(st, param, buf.data(), int(buf.size()), SQLITE_STATIC) ==
                   SQLITE_OK;
        }
        case Kind::Binary:
            // SQLITE_TRANSIENT makes SQLite copy the bytes out of the page buffer.
            return sqlite3_bind_blob(st, param, p, int(siz), SQLITE_TRANSIENT) == SQLITE_OK;
        case Kind::Text:
            decodeText(p, siz, buf);
            return sqlite3_bind_text(st, param, buf.data(), int(buf.size()), SQLITE_STATIC) ==
                   SQLITE_OK;
        case Kind::Memo:
        case Kind::Ole: {
            // A value with no header is stored as empty text or an empty blob, not NULL.
            if (siz == 0) { // no header at all: an empty value
                return c.kind == Kind::Memo
                           ? sqlite3_bind_text(st, param, "", 0, SQLITE_STATIC) == SQLITE_OK
                           : sqlite3_bind_zeroblob(st, param, 0) == SQLITE_OK;
            }
            if (siz < 12) {
                why = Tx("the value lies outside its row", "数据超出了所在的行");
                return false;
            }
            if (c.kind == Kind::Ole) {
                if (!readLongValue(p, siz, buf, why)) return false;
                return sqlite3_bind_blob64(st, param, buf.data(), buf.size(), SQLITE_STATIC) ==
                       SQLITE_OK;
            }
            // raw_ is shared scratch: its bytes are decoded into the column's own buffer before
            // binding, so the next memo may reuse it.
            if (!readLongValue(p, siz, raw_, why)) return false;
            decodeText(reinterpret_cast<const unsigned char*>(raw_.data()), raw_.size(), buf);
            return sqlite3_bind_text64(st, param, buf.data(), buf.size(), SQLITE_STATIC,
                                       SQLITE_UTF8) == SQLITE_OK;
        }
        case Kind::RepId: {
            // libmdb formats the GUID from the page buffer; a null result is stored as empty text.
            char* s = mdb_uuid_to_string(mdb_->pg_buf, f.start);
            buf = s ? s : "";
            g_free(s);
            return sqlite3_bind_text(st, param, buf.data(), int(buf.size()), SQLITE_STATIC) ==
                   SQLITE_OK;
        }
        case Kind::Numeric: {
            char* s = mdb_numeric_to_string(mdb_, f.start, c.col->col_scale, c.col->col_prec);
            buf = s ? s : "";
            g_free(s);
            // With scale 0 and no point or exponent the text is stored as an integer; the leading
            // '+' is stripped because std::from_chars rejects it. Example: "+42" gives 42, while a
            // value past 64 bits fails the parse and falls to bindDecimal.
            if (c.col->col_scale == 0 && buf.find_first_of(".eE") == std::string::npos) {
                long long i = 0;
                const char* begin = buf.data() + (buf.size() > 1 && buf[0] == '+' ? 1 : 0);
                const auto r = std::from_chars(begin, buf.data() + buf.size(), i);
                if (r.ec == std::errc() && r.ptr == buf.data() + buf.size())
                    return sqlite3_bind_int64(st, param, i) == SQLITE_OK;
            }
            return bindDecimal(st, param, buf, why);
        }
        case Kind::Bool:
            break;
        }
        return false;
    }

    bool progress() {
        // A false return from the callback marks the report cancelled, so callers show no error
        // for it.
        if (options_.progress && !options_.progress(done_, total_)) {
            report_.cancelled = true;
            return false;
        }
        return true;
    }

    bool copyRows() {
        // The first call reports 0 of total before any row is read.
        if (!progress()) return false;
        for (TablePlan& t : tables_) {
            std::string sql = "INSERT INTO " + Quoted(t.name) + " VALUES (";
            for (size_t i = 0; i < t.columns.size(); ++i)
                sql += i ? ",?" : "?";
            sql += ")";
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &raw, nullptr) != SQLITE_OK)
                return failSqlite(U8(t.name));
            // The statement is finalized on every return path.
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
            if (!copyTable(t, st.get())) return false;
        }
        // The last call reports all rows done, or cancels at the very end.
        return progress();
    }

    bool copyTable(TablePlan& t, sqlite3_stmt* st) {
        MdbTableDef* table = t.table;
        const unsigned ncols = table->num_cols;
        std::vector<MdbField> fields(ncols);
        // One buffer per column because SQLITE_STATIC bindings point into them until sqlite3_step.
        std::vector<std::string> bufs(ncols);
        long long rows = 0;
        const bool complete = forEachRow(table, [&](int start, size_t size) {
            if (mdb_crack_row(table, start, size, fields.data()) < 0)
                return failRow(t, nullptr, rows + 1, Tx("the row cannot be read", "无法读取该行"));
            for (unsigned i = 0; i < ncols; ++i) {
                const int colnum = fields[i].colnum;
                // A column number outside the table would index past the plans, so the row is
                // refused.
                if (colnum < 0 || unsigned(colnum) >= ncols)
                    return failRow(t, nullptr, rows + 1,
                                   Tx("the row cannot be read", "无法读取该行"));
                const ColumnPlan& c = t.columns[size_t(colnum)];
                QString why;
                // SQLite parameters count from 1, so column 0 binds parameter 1.
                if (!bindField(st, colnum + 1, c, fields[i], bufs[size_t(colnum)], why)) {
                    // An empty reason means the bind call itself failed, which is SQLite's error.
                    if (why.isEmpty()) return failSqlite(U8(t.name));
                    return failRow(t, &c, rows + 1, why);
                }
            }
            if (sqlite3_step(st) != SQLITE_DONE) return failSqlite(U8(t.name));
            // Reset lets the same statement insert the next row.
            sqlite3_reset(st);
            ++rows;
            ++done_;
            // Progress is reported every 64 rows (done_ 64, 128, ...); a false return stops the
            // walk.
            return (done_ & 63) != 0 || progress();
        });
        // A refused page is reported before the row shortfall, since it explains it.
        if (!pageError_.isEmpty()) return failTable(t.name, pageError_);
        if (!complete) return false;
        // Fewer rows than declared means rows were lost, and the import fails rather than writing
        // a partial table.
        if (rows < (long long)table->num_rows)
            return failTable(t.name,
                             Tx("only %1 of its %2 rows can be read", "其 %2 行中只能读取 %1 行")
                                 .arg(rows)
                                 .arg(table->num_rows));
        return true;
    }

    QString input_, output_;
    // References: the options and report passed in must outlive the importer.
    const ImportOptions& options_;
    ImportReport& report_;
    MdbHandle* mdb_ = nullptr;
    sqlite3* db_ = nullptr;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    bool jet3_ = false;
    size_t pageSize_ = 0;
    // Bounds and counters checked by tableSane, nextDataPage and readLongValue.
    long long fileSize_ = 0, filePages_ = 0, pagesVisited_ = 0, longBytes_ = 0;
    unsigned maxSlots_ = 0;
    QString pageError_;
    std::vector<TablePlan> tables_;
    long long total_ = 0, done_ = 0;
    QString temp_;
    // Scratch buffers reused across values to avoid reallocation.
    std::string wide_, raw_;
};

} // namespace

QString ImportErrorTitle() {
    return Tx("Error message", "消息");
}

int ConvertAccessFile(const QString& input, const QString& output, const ImportOptions& options,
                      ImportReport* report) {
    ImportReport local;
    // A null report is replaced by a local one so the importer always has somewhere to write.
    ImportReport& r = report ? *report : local;
    // Cleared so no field of an earlier import remains.
    r = ImportReport{};
    Importer importer(input, output, options, r);
    return importer.run();
}

int ImportAccessFile(const QString& input, const QString& output, const ImportOptions& options,
                     ImportReport* report) {
    ImportReport local;
    ImportReport& r = report ? *report : local;
    const int rc = ConvertAccessFile(input, output, options, &r);
    // Same as ConvertAccessFile, plus the error message, except when the import was cancelled.
    if (rc != 0 && !r.cancelled) ShowMessage(ImportErrorTitle(), r.error);
    return rc;
}

} // namespace kv
