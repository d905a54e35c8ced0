// Item information: the record that describes an item (a network device or line of a map), read
// from the item data source and shown in the Information dialog (template 148), with the item's
// web address.
//
// Where the record lives is the item's identity (output/MemoBoard.h): the data source the item
// names, the description table, its key column and the key value. Table and column names come
// from a library that people edit, so before they are used they are looked up in the data
// source's own catalogue (spelled as the data source spells them) and written as quoted
// identifiers; the key value goes in through SqlLiteral. Every column arrives whole (memo texts
// are read in pieces).
#pragma once

#include "db/Odbc.h"
#include "output/MemoBoard.h"

#include <QString>
#include <vector>

class QWidget;

namespace kv {

// The data source an item's record is read from: the one the item names, or, when it names
// none, the object library of the library table.
QString ItemDataSourceName(const ItemIdentity& item);

// Appends the item's record to `text`: "column: value" + CR LF for every column other than
// "KeyWord" whose value (trailing blanks removed) is not empty, then CR LF after the row. A
// non-empty "Web" value is also put in `web`. The statement runs on connection slot `slot` of
// `set`, connected to the item's data source unless it already is (it stays connected for the
// next item; the caller disconnects it). 0, or -1 after appending
// "Cannot link item data source -> " + the data source's name + CR LF (unreachable source,
// unknown table or key column, failed statement).
int ItemRecordText(ConnectionSlotSet& set, int slot, const ItemIdentity& item, QString& text,
                   QString& web);

// The identity of the item named `name` in the items table (NetDev layout: column 1 tile key,
// 2 name = key value, 4 data source, 5 description table, 6 key column), read on `h` where the
// column `nameColumn` equals the name. 1 found, 0 no such item, -1 the query failed.
int ReadItemIdentity(OdbcHandles& h, const QString& itemsTable, const QString& nameColumn,
                     const QString& name, ItemIdentity& out);

// What the Information dialog shows.
struct InformationModel {
    QString Title;  // the dialog's title
    QString Result; // the multi-line result box (lines end in CR LF)
    QString Web;    // the web-address box: the last non-empty "Web" value, or "NULL"
};

// Fills the model for `items`. A board (`board` true) lists every item followed by an empty line
// under the title "View item(s) data"; a single item is titled with its key value. Nothing found
// reads "There is no further information available".
void FillInformation(ConnectionSlotSet& set, int slot, const std::vector<ItemIdentity>& items,
                     bool board, InformationModel& model);

// Dialog 148 through the dialog runner. "More information" opens the address box's text
// (OpenMoreInformation); "Exit" closes.
void RunInformationDialog(InformationModel& model, QWidget* parent);

// Opens an http or https address in the web browser (one argument to the platform's opener).
// Anything else (empty, "NULL", other schemes, blanks inside) is refused: -1, nothing started.
int OpenWebAddress(const QString& address);

// Whether a text is meant as a web address: it begins with "http://" or "https://".
bool IsWebAddress(const QString& text);

// "More information": opens the address as OpenWebAddress does, and says in a message why when
// it cannot: no address ("NULL" or empty), not an http or https address, or no web browser
// (what to install, NoOpenerText). 0 or -1.
int OpenMoreInformation(const QString& address);

} // namespace kv
