// Every dialog and chooser of the program runs through one runner, so tests can answer them.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class QDialog;
class QMenu;
class QPoint;
class QPrinter;

namespace kv {

// What a scripted answer may do with the dialog's model before the dialog "ends".
struct DialogAnswer {
    bool accepted = false;
    std::function<void(void* model)> fill; // edits the dialog model as the user would
};

// What came of asking for a printer.
enum class PrinterChoice {
    Chosen,    // `printer` is set up
    Cancelled, // the user closed the chooser without choosing: nothing to tell
    NoPrinter, // there is nothing to print on
};

class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    // Runs a modal dialog identified by its template number; returns true for OK.
    virtual bool run(int templateId, QDialog& dialog, void* model) = 0;
    // File choosers: the chosen path, or an empty text when cancelled.
    virtual QString chooseOpenFile(const QString& caption, const QString& filter) = 0;
    virtual QString chooseSaveFile(const QString& caption, const QString& filter) = 0;
    // The open-file chooser starting in `folder`; a runner without its own asks chooseOpenFile.
    virtual QString chooseOpenFileIn(const QString& folder, const QString& caption,
                                     const QString& filter) {
        (void)folder;
        return chooseOpenFile(caption, filter);
    }
    // Shows a pop-up menu at a screen point; the identifier of the chosen entry, 0 for none.
    virtual int trackPopup(QMenu& menu, const QPoint& globalPos) = 0;
    // Printer chooser: sets up `printer` (Chosen), or says that the user cancelled or that there
    // is no printer. With no printer installed the real chooser offers a PDF file instead.
    virtual PrinterChoice choosePrinter(QPrinter& printer) = 0;
    // Colour chooser starting at `start` with the given custom colours (at most 16 are used):
    // the chosen colour, or an invalid QColor when cancelled.
    virtual QColor chooseColour(const QColor& start, const QList<QRgb>& customColours) = 0;
};

DialogRunner& Dialogs();
DialogRunner* SetDialogRunner(DialogRunner* runner); // nullptr restores the real one

// Answers dialogs from a script keyed by template number; unscripted dialogs are cancelled.
class ScriptedDialogs : public DialogRunner {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    bool run(int templateId, QDialog& dialog, void* model) override;
    QString chooseOpenFile(const QString& caption, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& filter) override;
    QString chooseOpenFileIn(const QString& folder, const QString& caption,
                             const QString& filter) override;
    int trackPopup(QMenu& menu, const QPoint& globalPos) override;
    // Prints into the next PDF file of `printFiles`; none left: NoPrinter when `noPrinter` is
    // set, else the user cancelled.
    PrinterChoice choosePrinter(QPrinter& printer) override;
    // Answers with the next colour of `colours`; none left: cancelled. Records what it was asked.
    QColor chooseColour(const QColor& start, const QList<QRgb>& customColours) override;

    QStringList printFiles; // consumed front to back
    bool noPrinter = false;
    int printersAsked = 0;
    std::vector<int> popupChoices;       // consumed front to back; none left: 0
    std::vector<QString> popupsShown;    // object names of the menus shown
    std::vector<QStringList> popupTexts; // their entries' texts as shown (enabled ones marked +)
    std::multimap<int, DialogAnswer> answers; // first matching answer is used and removed
    QStringList openFiles, saveFiles;         // consumed front to back
    QStringList openFolders;                  // where the choosers that name one started
    std::vector<int> shown;                   // template numbers in the order they ran
    std::vector<QColor> colours;              // colour chooser answers, consumed front to back
    std::vector<QColor> coloursAsked;         // the start colour of each chooser shown
    QList<QRgb> lastCustomColours;            // the custom colours the last chooser offered

private:
    DialogRunner* previous_;
};

} // namespace kv
