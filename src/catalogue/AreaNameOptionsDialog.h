// The area-name options dialog (template 214, "Display area name options"): how a map window
// draws its area names (icon only, or icon and name), which category it draws, and the initial
// letters of the names it draws.
//
// AreaNameOptionsModel holds the choices and needs no widget; AreaNameOptionsDialog shows it and
// writes each change of its controls into it.
// RunAreaNameOptionsDialog runs both through kv::Dialogs(). The dialog always opens reset
// ("Icon only", no letters) with the window's category selected; only OK stores anything.
#pragma once

#include "catalogue/AreaSearch.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <map>

class QButtonGroup;
class QComboBox;
class QLineEdit;

namespace kv {

inline constexpr int kAreaNameOptionsTemplate = 214;

// Control identifiers of template 214.
enum AreaNameOptionsControl : int {
    kAreaStyleGroup = 1315,
    kAreaIconOnlyRadio = 1316,
    kAreaNameRadio = 1317,
    kAreaFilterGroup = 1318,
    kAreaSelectLabel = 1319,
    kAreaCategoryCombo = 1320,
    kAreaShowLabel = 1321,
    kAreaLettersLabel = 1323,
    kAreaLettersEdit = 1324,
    kAreaNoteLabel = 1325,
    kAreaOptionsOk = 1326,
    kAreaOptionsCancel = 1327,
};

QString AreaNameOptionsCaption(int controlId); // "" for an unknown id
QString AreaNameOptionsTitle(); // "Display area name options" / "选择显示地名方式"

class AreaNameOptionsModel {
public:
    int Style = kAreaStyleIconOnly;
    QStringList Categories; // the window's categories, then "All" ("All 全部")
    int CategorySelection = -1;
    QString Letters; // the edit's text

    int Outcome = -1; // -1 open, 0 Cancel, 1 OK

    // Opening: categories (read once per window), the stored category selected, "Icon only",
    // no letters.
    void open(AreaSource& source, const QString& storedCategory);
    // OK: style, category ("All 全部" as "All"; "All" without a selection) and the letters,
    // trimmed and cut to kAreaLetterChars, into `choice`.
    void ok(AreaNameChoice& choice);
    void cancel() { Outcome = 0; }
};

class AreaNameOptionsDialog : public QDialog {
public:
    explicit AreaNameOptionsDialog(AreaNameOptionsModel& model, QWidget* parent = nullptr);
    QWidget* control(int id) const;
    void reject() override; // Cancel, the close box, Escape

private:
    AreaNameOptionsModel& model_;
    QButtonGroup* style_ = nullptr;
    QComboBox* category_ = nullptr;
    QLineEdit* letters_ = nullptr;
    std::map<int, QWidget*> controls_;
};

// Runs dialog 214: 1 OK (`choice` replaced), 0 Cancel (`choice` unchanged).
int RunAreaNameOptionsDialog(AreaSource& source, AreaNameChoice& choice, QWidget* parent = nullptr);

} // namespace kv
