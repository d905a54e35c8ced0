// The catalogue of openable maps: the NetName column of the diagram library's DiagramH table,
// filed under main and sub categories by the unit managing library's Category table.
//
// The reading functions talk to the libraries through the library connection (ConnectLibrary);
// the list rules are plain functions on the lists, so they can be checked without a database.
#pragma once

#include "db/Odbc.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kv {

inline constexpr int kNetNameLimit = 2000;     // names kept from DiagramH
inline constexpr int kNetNameChars = 64;       // characters kept of each name
inline constexpr int kCategoryRowLimit = 2001; // rows kept from Category
inline constexpr int kCategoryTextChars = 64;  // main and sub category
inline constexpr int kCategoryKeyChars = 19;   // catalogue key (a NetName)

inline constexpr int kDiagramLibraryEntry = 2;       // library entry of the map catalogue
inline constexpr int kObjectDiagramLibraryEntry = 4; // library entry of the photograph catalogue
inline constexpr int kUnitManagingLibraryEntry = 6;  // library entry holding Category
inline constexpr int kDiagramCheckEntry = 6;         // table-check entry of DiagramH

// One row of the Category table (trailing blanks removed, cut to their widths).
struct CategoryRow {
    QString Main; // at most 64 characters
    QString Sub;  // at most 64 characters
    QString Key;  // at most 19 characters; equals a NetName of DiagramH
};
using CategoryRowList = std::vector<CategoryRow>;

// The column descriptions of Category, refreshed each time the Open map dialog opens.
struct CategoryColumnSet {
    ColumnArray Columns{};
    int Count = 0; // columns described
};

// ---- reading (each connects and disconnects the library connection) ----------------------

// "SELECT NetName FROM " + the DiagramH table of check entry 6 on the diagram library: up to
// 2000 trimmed names in the driver's order (extended fetch, one row at a time). 0 or -1.
int ReadNetNameList(QStringList& names);

// Describes "SELECT * FROM Category" on the unit managing library into `columns` (cleared
// first). A column the driver describes with an error or with a warning abandons the
// description: -1, as for any ODBC failure (reported by the common checker).
int DescribeCategoryColumns(CategoryColumnSet& columns);

// Reads the first three columns of Category by the described names: up to 2001 rows. 0 or -1.
int ReadCategoryRows(const CategoryColumnSet& columns, CategoryRowList& rows);

// Runs "SELECT * FROM " + DiagramH + " WHERE NetName=" + the key as a literal on the given
// library entry and stores the row by position into SelectedMap() (columns 0-26, loaded state
// 1); the columns read are those described for table-check entry 6. No row: the message "The
// target was not found" and nothing stored, still 0. ODBC failures: -1 (reported).
int LoadCatalogueEntry(int libraryEntry, const QString& key);

// ---- list rules -----------------------------------------------------------------------------

// A list kept in the order of a sorted list box: letters compared without regard to case, an
// item equal to others placed after them.
int InsertSorted(QStringList& list, const QString& item);

// Whether an item of the list begins with `text` (letter case ignored).
bool HasItemBeginningWith(const QStringList& list, const QString& text);

// Adds `item` to the sorted list unless an item beginning with it is already there.
void AddCategoryItem(QStringList& list, const QString& item);

// The main categories: for each name in catalogue order, the main category of the first row
// filed under that name; sorted, without an item another item begins with (see AddCategoryItem).
QStringList MainCategories(const QStringList& names, const CategoryRowList& rows);

// The sub categories of one main category, built the same way from the rows whose main
// category equals `main` exactly.
QStringList SubCategories(const QStringList& names, const CategoryRowList& rows,
                          const QString& main);

// The first item beginning with `letter` (case ignored), or -1.
int FindFirstBeginningWith(const QStringList& list, const QString& letter);

// The first row with exactly this main and sub category, or nullptr.
const CategoryRow* FindCategoryRow(const CategoryRowList& rows, const QString& main,
                                   const QString& sub);

} // namespace kv
