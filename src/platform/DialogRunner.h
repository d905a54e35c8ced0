// Every dialog and chooser of the program runs through one runner, so tests can answer them.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <utility>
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
    // Long work: runs `work` on a worker thread while this thread keeps the windows painted
    // (the user's input waits). When it lasts longer than kBusyDelayMs a busy window shows
    // `text` with a Cancel button; Cancel calls `cancel` on this thread, which must make `work`
    // end soon. Returns when `work` has ended: true when Cancel was not pressed.
    virtual bool runBusy(const QString& text, const std::function<void()>& work,
                         const std::function<void()>& cancel);
};

inline constexpr int kBusyDelayMs = 400;

// The worker of runBusy without a window: runs `work` on a worker thread and, every few
// milliseconds until it ends, asks `wantsCancel` with the time passed; the first true calls
// `cancel`. Returns true when `cancel` was not called.
bool RunOnWorker(const std::function<void()>& work, const std::function<bool(int ms)>& wantsCancel,
                 const std::function<void()>& cancel);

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
    // Runs the work as the real runner does, without a window; presses Cancel after
    // `cancelBusyAfterMs` milliseconds when it is not negative. Records the texts.
    bool runBusy(const QString& text, const std::function<void()>& work,
                 const std::function<void()>& cancel) override;

    int cancelBusyAfterMs = -1;
    QStringList busyTexts;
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
    // Each dialog's title and the least width it would be shown at, in the order they ran.
    std::vector<std::pair<QString, int>> titles;
    std::vector<QColor> colours;              // colour chooser answers, consumed front to back
    std::vector<QColor> coloursAsked;         // the start colour of each chooser shown
    QList<QRgb> lastCustomColours;            // the custom colours the last chooser offered

private:
    DialogRunner* previous_;
};

// The 16 custom colours every colour chooser of the map tools offers (the image filter's
// highlight, the relief's single colour): white, then 16 down per channel each step.
QList<QRgb> ChooserCustomColours();

} // namespace kv
