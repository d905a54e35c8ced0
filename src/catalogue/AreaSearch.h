// What the Find dialog and the area-name options dialog share: the window's cache of NameInfo
// categories, the lists both dialogs offer from it, and the search conditions both build.
#pragma once

#include "db/Odbc.h"
#include "db/SqlText.h"

#include <QString>
#include <QStringList>

namespace kv {

inline constexpr int kNameInfoCapacity = 500; // distinct categories kept per window
inline constexpr int kNameInfoChars = 69;     // characters a category keeps
inline constexpr int kAreaLetterChars = 9;    // initial letters of the area-name options

// The category filter's "no filter" value as stored, and as a list shows it.
inline const QString kAllCategories = QStringLiteral("All");
QString AllCategoriesEntry(); // "All" (Chinese interface "All 全部")

// How a map window draws its area names (the options dialog sets them): the style, the category
// drawn ("All" = every category) and the initial letters of the names drawn (empty = every
// name; letter case ignored; any other character, a Chinese one included, must be the name's
// own first character).
inline constexpr int kAreaStyleIconOnly = 2004, kAreaStyleIconAndName = 2005;
struct AreaNameChoice {
    int Style = kAreaStyleIconOnly;
    QString Category = kAllCategories;
    QString Letters; // at most kAreaLetterChars, trailing blanks removed
};

// The distinct NameInfo values of a map window's Location table, read once per window.
struct NameInfoCache {
    QStringList Values; // first-come order, trimmed, non-empty, each cut to kNameInfoChars
    bool Loaded = false;
    int Reads = 0; // statements run to fill it
};

// Where a window's categories and area names are read: the map library connection, the
// window's Location table and the map's key prefix (maps may share one Location table).
struct AreaSource {
    OdbcHandles* connection = nullptr;
    QString table; // Location as the data source spells it
    NameInfoCache* cache = nullptr;
    QString keyPrefix; // the map's rows are those keyed keyPrefix + "L" ...
};

// The condition that keeps a query to the map's own rows: KeyWord begins with prefix + "L", so
// map "Net1" does not take the rows of "Net10".
BoundSql OwnRows(const QString& keyColumn, const QString& prefix);

// Reads the cache when it has not been read yet: the distinct NameInfo values of the map's own
// Location rows, at most kNameInfoCapacity values. 0, or -1 when the statement failed ("The target
// was not found" shown; the cache stays unread so a later opening tries again).
int LoadNameInfo(AreaSource& source);

// The category list of either dialog: the cached values in order, then "All". The index of
// `stored` in that list; "All", an unknown or an empty filter select the "All" entry.
QStringList CategoryList(const NameInfoCache& cache);
int CategoryIndex(const QStringList& list, const QString& stored);
// The stored form of a list entry: "All 全部" and "All" both store as "All".
QString StoredCategory(const QString& entry);

// The escape character of SqlStartsWith's patterns: not a backslash, whose literal ('\') a
// server that takes backslash escapes in literals would read as an unended text.
inline constexpr char16_t kLikeEscape = u'!';
// "column LIKE ? ESCAPE '!'" with the pattern as its value: the text with its own LIKE wildcards
// ("%", "_") and the escape character escaped, then "%", so it matches only names that begin
// with the text.
BoundSql SqlStartsWith(const QString& column, const QString& text);

// The search failed or found nothing to locate: "The target was not found".
void ShowTargetNotFound();

} // namespace kv
