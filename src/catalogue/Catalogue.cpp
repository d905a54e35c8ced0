/*
 * Reads the diagram catalogue and the Category table through library connections, and provides
 * list helpers over the results. Each reader connects to a library entry and runs one statement
 * inside an inner scope, so the statement ends before DisconnectLibrary. It binds text columns at
 * four bytes per character, fetches up to a row limit, cuts each text to its kept length, and
 * returns 0 or -1. DescribeCategoryColumns fills the column set whose first three names and widths
 * ReadCategoryRows then queries and sizes, so it runs first. MainCategories and SubCategories turn
 * net names and category rows into sorted lists that skip items an entry already begins with.
 */
#include "catalogue/Catalogue.h"

#include "db/Libraries.h"
#include "db/OdbcStatement.h"
#include "db/SqlText.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <memory>

namespace kv {
namespace {

// Texts cross the driver as UTF-8: a buffer holds a limit counted in characters when it has
// four bytes per character.
constexpr int kUtf8BytesPerChar = 4;
// Fetched names (the catalogue keeps 64 characters of each).
constexpr int kNetNameBytes = kUtf8BytesPerChar * kNetNameChars + 2;
// Every DiagramH column: room for the widest SelectedMapEntry field (99 characters).
constexpr int kCatalogueColumnBytes = kUtf8BytesPerChar * 99 + 4;
// A Category column never gets a buffer wider than this, whatever the driver declares.
constexpr int kMaxCategoryColumnChars = 1024;

QString diagramTable() {
    // The table name comes from the kDiagramCheckEntry entry of TableChecks.
    return TableChecks()[size_t(kDiagramCheckEntry)].TableName;
}

// Buffer of one Category column: the column's display width plus 4 characters, at least the
// characters the row keeps of it.
int categoryBufferBytes(const ColumnInfo& c, int keptChars) {
    // A display width below keptChars is raised to it and one above 1024 is capped; a width of
    // 1500 gives 4 * (1024 + 4) = 4112 bytes.
    int width = ColumnDisplayWidth(c.SqlType, c.Precision, c.Name);
    width = std::clamp(width, keptChars, kMaxCategoryColumnChars);
    return kUtf8BytesPerChar * (width + 4);
}

} // namespace

int ReadNetNameList(QStringList& names) {
    names.clear();
    if (ConnectLibrary(kDiagramLibraryEntry) < 0) return -1;
    int result = 0;
    {
        OdbcStatement st(LibraryConnection(), OdbcStatement::FetchMode::Extended);
        if (!st.ok() || st.execute(QStringLiteral("SELECT NetName FROM ") + diagramTable()) < 0 ||
            st.bindText(1, kNetNameBytes) < 0) {
            result = -1;
        } else {
            // Stops at kNetNameLimit names, at the end of the rows, or on a fetch error; an error
            // returns -1 but keeps the names read so far.
            while (names.size() < kNetNameLimit) {
                const int f = st.fetch();
                if (f < 0) result = -1;
                if (f != 1) break;
                names << CutChars(st.string(1), kNetNameChars);
            }
        }
    }
    DisconnectLibrary();
    return result;
}

int DescribeCategoryColumns(CategoryColumnSet& set) {
    // Cleared first, so every failure leaves empty columns and Count 0.
    set.Columns.fill(ColumnInfo{});
    set.Count = 0;
    if (ConnectLibrary(kUnitManagingLibraryEntry) < 0) return -1;
    int result = 0;
    {
        OdbcHandles& h = LibraryConnection();
        OdbcStatement st(h);
        // A failed statement gives -1, so kept is negative and no column is described.
        const int count = st.ok() && st.execute(QStringLiteral("SELECT * FROM Category")) == 0
                              ? st.columnCount()
                              : -1;
        if (count < 0) result = -1;
        // At most kMaxDescribedColumns columns are described, however many the table has.
        const int kept = std::min(count, kMaxDescribedColumns);
        for (int i = 1; i <= kept; ++i) {
            const SQLRETURN rc = DescribeColumn(st.handle(), i, set.Columns[size_t(i - 1)]);
            // A partial description clears every column already filled, so no half-described set
            // survives.
            if (rc != SQL_SUCCESS) {
                // A failure is reported; a name too long for the buffer ends it silently.
                if (rc != SQL_SUCCESS_WITH_INFO) CheckOdbcResult(h, rc, kStageStatement);
                set.Columns.fill(ColumnInfo{});
                result = -1;
                break;
            }
        }
        // Count is set only when every kept column was described.
        if (result == 0) set.Count = kept;
    }
    DisconnectLibrary();
    return result;
}

int ReadCategoryRows(const CategoryColumnSet& columns, CategoryRowList& rows) {
    rows.clear();
    if (ConnectLibrary(kUnitManagingLibraryEntry) < 0) return -1;
    int result = 0;
    {
        const ColumnInfo* c = columns.Columns.data();
        OdbcStatement st(LibraryConnection());
        // Columns 1 and 2 keep kCategoryTextChars characters and column 3 keeps kCategoryKeyChars,
        // both in the bound buffers and in the cut texts.
        const QString sql = QStringLiteral("SELECT ") + c[0].Name + QStringLiteral(", ") +
                            c[1].Name + QStringLiteral(", ") + c[2].Name +
                            QStringLiteral(" FROM Category");
        if (st.execute(sql) < 0 ||
            st.bindText(1, categoryBufferBytes(c[0], kCategoryTextChars)) < 0 ||
            st.bindText(2, categoryBufferBytes(c[1], kCategoryTextChars)) < 0 ||
            st.bindText(3, categoryBufferBytes(c[2], kCategoryKeyChars)) < 0) {
            result = -1;
        } else {
            while (int(rows.size()) < kCategoryRowLimit) {
                const int f = st.fetch();
                if (f < 0) result = -1;
                if (f != 1) break;
                rows.push_back({CutChars(st.string(1), kCategoryTextChars),
                                CutChars(st.string(2), kCategoryTextChars),
                                CutChars(st.string(3), kCategoryKeyChars)});
            }
        }
    }
    DisconnectLibrary();
    return result;
}

int LoadCatalogueEntry(int libraryEntry, const QString& key) {
    if (ConnectLibrary(libraryEntry) < 0) return -1;
    int result = 0;
    {
        // The key goes to the driver as a bound value (a driver that will not prepare the
        // statement gets it as a literal, OdbcStatement::execute).
        OdbcStatement st(LibraryConnection());
        int count = -1;
        if (st.execute(BoundSql{QStringLiteral("SELECT * FROM ") + diagramTable() +
                                    QStringLiteral(" WHERE NetName=?"),
                                {key}}) == 0)
            count = st.columnCount();
        // The described columns, never more than the statement delivers.
        count = std::min(count, TableChecks()[size_t(kDiagramCheckEntry)].ColumnCount);
        // Binding stops at the first failure.
        for (int i = 1; i <= count && result == 0; ++i)
            if (st.bindText(i, kCatalogueColumnBytes) < 0) result = -1;
        if (count < 0) result = -1;
        if (result == 0) {
            const int f = st.fetch();
            if (f < 0) {
                result = -1;
            } else if (f == 0) {
                ShowMessage(Tx("Message", "错误"), Tx("The target was not found", "没有找到目标"));
            } else {
                SelectedMapEntry& entry = SelectedMap();
                // Column i goes to field i-1 of SelectedMap, for at most kSelectedMapFields
                // fields.
                for (int i = 1; i <= std::min(count, kSelectedMapFields); ++i)
                    entry.store(i - 1, st.string(i));
            }
        }
    }
    DisconnectLibrary();
    return result;
}

int InsertSorted(QStringList& list, const QString& item) {
    // upper_bound with a case-insensitive comparison needs the list already sorted the same way
    // and puts the item after any entries equal to it: inserting "banana" into ["apple", "Banana"]
    // gives index 2.
    auto at =
        std::upper_bound(list.begin(), list.end(), item, [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
    const int index = int(at - list.begin());
    list.insert(index, item);
    return index;
}

bool HasItemBeginningWith(const QStringList& list, const QString& text) {
    return FindFirstBeginningWith(list, text) >= 0;
}

void AddCategoryItem(QStringList& list, const QString& item) {
    // An item is skipped when any entry begins with it, ignoring case, so "Road" is not added
    // after "Roads", though "Roads" is added after "Road".
    if (!HasItemBeginningWith(list, item)) InsertSorted(list, item);
}

QStringList MainCategories(const QStringList& names, const CategoryRowList& rows) {
    QStringList list;
    for (const QString& name : names) {
        // Uses the first row whose Key equals the name; names with no row add nothing.
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const CategoryRow& r) { return r.Key == name; });
        if (row != rows.end()) AddCategoryItem(list, row->Main);
    }
    return list;
}

QStringList SubCategories(const QStringList& names, const CategoryRowList& rows,
                          const QString& main) {
    QStringList list;
    for (const QString& name : names) {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const CategoryRow& r) {
            // The row must match both the main category and the key.
            return r.Main == main && r.Key == name;
        });
        if (row != rows.end()) AddCategoryItem(list, row->Sub);
    }
    return list;
}

int FindFirstBeginningWith(const QStringList& list, const QString& letter) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].startsWith(letter, Qt::CaseInsensitive)) return i;
    return -1;
}

const CategoryRow* FindCategoryRow(const CategoryRowList& rows, const QString& main,
                                   const QString& sub) {
    // Returns the first row matching both texts, as a pointer into rows that stays valid only
    // while rows is unchanged.
    for (const CategoryRow& r : rows)
        if (r.Main == main && r.Sub == sub) return &r;
    return nullptr;
}

} // namespace kv
