// The Open map dialog (template 101): main categories, sub categories and a letter jump over
// the catalogue; OK leaves the chosen map's DiagramH row in SelectedMap().
//
// OpenMapModel holds the lists and the rules and needs no widget; OpenMapDialog shows a model
// and forwards the user's actions to it. RunOpenMapDialog runs both through kv::Dialogs().
#pragma once

#include "catalogue/Catalogue.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <map>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace kv {

inline constexpr int kOpenMapTemplate = 101;

// Control identifiers of template 101.
enum OpenMapControl : int {
    kOpenMapGroup = 1154,
    kOpenMapMainLabel = 1155,
    kOpenMapMainList = 1003,
    kOpenMapLetterLabel = 1156,
    kOpenMapLetterCombo = 1153,
    kOpenMapSubLabel = 1157,
    kOpenMapSubCombo = 1152,
    kOpenMapOk = 1006,
    kOpenMapCancel = 1007,
};

// The caption of a control of template 101 in the current language ("" for an unknown id).
QString OpenMapCaption(int controlId);
// "Open " + system-name field 1 + "-> " + field 0 (Chinese "打开 " ...).
QString OpenMapTitle();

class OpenMapModel {
public:
    // Catalogue read when the dialog opens.
    QStringList NetNames;              // NetNameList: up to 2000 names, catalogue order
    CategoryRowList Categories;        // up to 2001 Category rows
    CategoryColumnSet CategoryColumns; // descriptions of Category

    // The controls' contents; a selection of -1 means none.
    QStringList MainItems; // list 1003, sorted
    int MainSelection = -1;
    QStringList SubItems; // combo 1152, sorted
    int SubSelection = -1;
    QStringList Letters; // combo 1153: "A" ... "Z"
    int LetterSelection = -1;

    // How the dialog ended: -1 still open, 0 Cancel, 1 OK.
    int Outcome = -1;

    // Opening: pending go-to flag "0", letters with "A" selected, the catalogue read from the
    // libraries (a failure is reported and leaves the lists as far as they were filled), then
    // the main and sub lists.
    void open();
    // Reads NetNames, CategoryColumns and Categories. 0, or -1 at the first failure.
    int readCatalogue();
    // The lists from NetNames and Categories: main list with its first item selected, then the
    // sub list.
    void fillLists();
    // Sub list of the selected main category; nothing changes without a main selection.
    void fillSubList();

    // User actions.
    void selectMain(int index);   // selection change in list 1003 (-1 clears it)
    void selectSub(int index);    // selection in combo 1152
    void jumpToLetter(int index); // selection change in combo 1153
    // OK (1006): 1 the dialog ends with OK; 0 it stays open ("Cannot find selected object").
    int ok();
    // Cancel (1007), the close box or Escape.
    void cancel();

    QString selectedMain() const; // trimmed; "" without a selection
    QString selectedSub() const;
};

class OpenMapDialog : public QDialog {
public:
    explicit OpenMapDialog(OpenMapModel& model, QWidget* parent = nullptr);

    // The control with a template identifier (nullptr for an unknown one).
    QWidget* control(int id) const;
    QListWidget* mainList() const { return mainList_; }
    QComboBox* letterCombo() const { return letterCombo_; }
    QComboBox* subCombo() const { return subCombo_; }

    // Shows the model's lists and selections again.
    void refresh();

    void reject() override; // Cancel, the close box, Escape

private:
    void pressOk();

    OpenMapModel& model_;
    QListWidget* mainList_ = nullptr;
    QComboBox* letterCombo_ = nullptr;
    QComboBox* subCombo_ = nullptr;
    std::map<int, QWidget*> controls_;
    bool refreshing_ = false;
};

// Runs the dialog for the frame's Open map command: 1 OK (SelectedMap() filled, loaded state
// 2), 0 Cancel.
int RunOpenMapDialog(QWidget* parent = nullptr);

// Whether the last OK found the chosen map's DiagramH row. A key without a row still closes the
// dialog with OK, but leaves the descriptor's other fields from an earlier map, so the frame
// must not open a window from it.
bool CatalogueRowStored();

} // namespace kv
