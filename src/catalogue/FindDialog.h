// The Find dialog (template 115): lists the area names, objects or notes and tracks of a map
// window that begin with a letter or a typed text; OK hands the chosen name and its kind back to
// the window, which moves there.
//
// FindModel holds the lists and the rules and needs no widget; FindDialog shows a model and
// forwards the user's actions to it. RunFindDialog runs both through kv::Dialogs().
//
// What is searched:
//  - areas: the window's Location rows whose key belongs to this map (key prefix + "L") and
//    whose name begins with the text, in the chosen category (the same equality the map draws
//    with); on the map library connection;
//  - objects: every NetDev name of this map (catalogue key + "L"), the first one beginning with
//    the text selected; on the diagram library connection;
//  - notes and tracks: the names of the window's open notes and tracks.
// Typed texts and categories enter the statements as quoted literals with LIKE's wildcards
// escaped, so "50%", "A_B" and "O'Hara" are found as written. Letter case is ignored, as the
// library's LIKE ignores it; other characters (Chinese included) must match exactly.
#pragma once

#include "catalogue/AreaSearch.h"

#include <QChar>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <map>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace kv {

inline constexpr int kFindTemplate = 115;
inline constexpr int kFindTextChars = 59; // a typed search text keeps this many characters

// Control identifiers of template 115.
enum FindControl : int {
    kFindGroup = 1158,
    kFindArea = 1075,
    kFindObject = 1076,
    kFindNote = 1298,
    kFindCategory = 1328,
    kFindLetterLabel = 1159,
    kFindLetters = 1151,
    kFindNow = 12413,
    kFindResults = 1150,
    kFindCount = 1204,
    kFindOk = 1067,
    kFindCancel = 1069,
};

enum class FindKind : int { Area = 1, Object = 2, Note = 3 };
// The kind letter handed to the map window: "G" area, "S" object, "N" note or track.
QChar FindKindLetter(FindKind kind);

// The caption of a control of template 115 in the current language ("" for an unknown id).
QString FindCaption(int controlId);
QString FindTitle(); // "Find" / "查找"
// "   n record(s) found" / "找 到 n 数 据 库 记 录".
QString FindCountText(int count);

// The map window as Find sees it.
struct FindContext {
    AreaSource areas;                        // Location on the map library connection
    OdbcHandles* objectConnection = nullptr; // the diagram library connection
    QString objectTable;                     // NetDev as the data source spells it
    QString objectKeyColumn;                 // its first column, the tile key
    QString catalogueKey;                    // the map's NetName (NetDev keys)
    bool photograph = false;                 // a photograph window: objects, no categories
    bool objectSearch = false;               // the map's catalogue row asks for objects first
    QString* areaFilter = nullptr;           // the category the window draws; Find may change it
    // Notes and tracks: whether a note or track file is open, and the names of its notes in
    // note order. Until the field tools fill them, nothing is listed.
    bool notesOpen = false;
    QStringList noteNames;
};

// What OK hands back.
struct FindChoice {
    QString name;
    QChar kind; // 'G', 'S' or 'N'
};

class FindModel {
public:
    explicit FindModel(FindContext& context) : ctx_(context) {}

    // The controls' contents; a selection of -1 means none.
    FindKind Kind = FindKind::Area;
    QStringList Categories; // combo 1328: the window's categories, then "All"
    int CategorySelection = -1;
    bool CategoryVisible = true;
    QStringList Letters; // combo 1151: "A" ... "Z", "0" ... "9"
    int LetterSelection = -1;
    QString TypedText;   // what is typed into 1151 when no letter is selected
    QStringList Results; // list 1150, sorted
    int ResultSelection = -1;
    int Count = 0;
    QString CountText;
    int Searches = 0; // statements run (for tests and benchmarks)

    int Outcome = -1; // -1 still open, 0 Cancel, 1 OK
    FindChoice Choice;

    // Opening: categories (read once per window), the starting kind (objects in a photograph
    // window or when the map asks for them, else areas), "A" selected, the first search.
    void open();
    // Refills the result list for a kind. 0, or -1 when the statement failed (message shown,
    // the list stays empty).
    int search(FindKind kind);

    // User actions.
    void chooseKind(FindKind kind);     // the radio buttons
    void chooseLetter(int index);       // selection change in 1151: search with the current kind
    void typeText(const QString& text); // typing into 1151: no search by itself
    void searchNow();                   // "?" (12413)
    // Selection change in 1328: becomes the window's category filter, then areas are searched.
    void chooseCategory(int index);
    void selectResult(int index);
    // OK: 1 with a chosen name (Choice filled); 0 without one, which ends like Cancel.
    int ok();
    void cancel();

    // The text searched for: the selected letter, else the typed text cut to 59 characters.
    QString searchText() const;

private:
    int searchAreas(const QString& text);
    int searchObjects(const QString& text);
    void listNotes();
    void setResults(QStringList rows);

    FindContext& ctx_;
};

class FindDialog : public QDialog {
public:
    explicit FindDialog(FindModel& model, QWidget* parent = nullptr);

    QWidget* control(int id) const; // nullptr for an unknown id
    void refresh();                 // shows the model's state again
    void reject() override;         // Cancel, the close box, Escape

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showSelection();

    FindModel& model_;
    QButtonGroup* kinds_ = nullptr;
    QComboBox* categories_ = nullptr;
    QComboBox* letters_ = nullptr;
    QListWidget* results_ = nullptr;
    QLineEdit* count_ = nullptr;
    std::map<int, QWidget*> controls_;
    bool refreshing_ = false;
};

// Runs the dialog on a map window: 1 OK with `choice` filled, 0 Cancel or nothing chosen.
int RunFindDialog(FindContext& context, FindChoice& choice, QWidget* parent = nullptr);

} // namespace kv
