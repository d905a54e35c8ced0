/*
 * The real runner backs Dialogs() until SetDialogRunner swaps the global pointer; ScriptedDialogs
 * installs itself when constructed and puts back the previous runner when destroyed, so scripted
 * runners must be destroyed in reverse order of creation. Both runners send runBusy through
 * RunOnWorker, which spins a local event loop whose 15 ms timer polls a done flag and a cancel
 * question, then joins the worker. The scripted runner consumes its queued answers front to back
 * and records each request in its public lists.
 */
#include "platform/DialogRunner.h"

#include "platform/AppGlobals.h"
#include "platform/TitleFit.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

namespace kv {
namespace {

class RealDialogs : public DialogRunner {
public:
    bool run(int, QDialog& dialog, void*) override {
        // The scripted runner fits the width the same way before recording it, so recorded widths
        // match what users see.
        FitWidthToTitle(dialog);
        return dialog.exec() == QDialog::Accepted;
    }
    QString chooseOpenFile(const QString& caption, const QString& filter) override {
        return QFileDialog::getOpenFileName(nullptr, caption, QString(), filter);
    }
    QString chooseSaveFile(const QString& caption, const QString& filter) override {
        return QFileDialog::getSaveFileName(nullptr, caption, QString(), filter);
    }
    QString chooseOpenFileIn(const QString& folder, const QString& caption,
                             const QString& filter) override {
        return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
    }
    int trackPopup(QMenu& menu, const QPoint& globalPos) override {
        QAction* a = menu.exec(globalPos);
        // A menu action's data carries its command number; with no entry chosen, or data that is
        // not a number, this gives 0.
        return a ? a->data().toInt() : 0;
    }
    PrinterChoice choosePrinter(QPrinter& printer) override {
        // With no printer installed, the user picks a PDF file instead, and an empty name counts
        // as Cancelled, so this runner never returns NoPrinter.
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            const QString file = QFileDialog::getSaveFileName(
                nullptr, QStringLiteral("PDF"), QString(), QStringLiteral("PDF (*.pdf)"));
            if (file.isEmpty()) return PrinterChoice::Cancelled;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return PrinterChoice::Chosen;
        }
        QPrintDialog dialog(&printer);
        return dialog.exec() == QDialog::Accepted ? PrinterChoice::Chosen
                                                  : PrinterChoice::Cancelled;
    }
    QColor chooseColour(const QColor& start, const QList<QRgb>& customColours) override {
        // Only the first min(size, customCount) colours are set; extra ones are ignored and the
        // remaining slots keep their earlier colours.
        for (int i = 0; i < customColours.size() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, QColor::fromRgb(customColours[i]));
        const QColor c = QColorDialog::getColor(start);
        return c.isValid() ? c : QColor();
    }
};

// Keeps the user's clicks and keys from the windows while work runs before the busy window
// shows (the windows still paint).
class InputHold : public QObject {
public:
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Installed on the application object, this filter sees events for every object; returning
    // true swallows them. Paint events pass through, and Close is swallowed so no window closes
    // mid-work.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }
};

RealDialogs g_real;
DialogRunner* g_runner = &g_real;

} // namespace

bool DialogRunner::runBusy(const QString& text, const std::function<void()>& work,
                           const std::function<void()>& cancel) {
    // Created before the worker starts, so input is held from the first moment.
    std::unique_ptr<InputHold> hold = std::make_unique<InputHold>();
    std::unique_ptr<QProgressDialog> busy;
    return RunOnWorker(
        work,
        [&](int ms) {
            if (!busy && ms >= kBusyDelayMs) {
                // The hold must go before the dialog shows, or it would also swallow the clicks on
                // the dialog's own Cancel button.
                hold.reset(); // the busy window is modal from here on
                // A range of 0..0 makes the dialog a busy indicator with no percentage.
                busy = std::make_unique<QProgressDialog>(text, Tx("Cancel", "取消"), 0, 0,
                                                         QApplication::activeWindow());
                busy->setWindowTitle(QStringLiteral("Korvane"));
                busy->setWindowModality(Qt::ApplicationModal);
                busy->setMinimumDuration(0);
                busy->show();
            }
            // Cancel can only be asked for once the dialog exists and its button was pressed.
            return busy && busy->wasCanceled();
        },
        cancel);
}

bool RunOnWorker(const std::function<void()>& work, const std::function<bool(int ms)>& wantsCancel,
                 const std::function<void()>& cancel) {
    // The worker captures these locals by reference; joining before returning keeps them alive for
    // it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(15);
    bool cancelled = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // Checked first, so work that has already finished is never cancelled in the same tick;
        // after one cancel, wantsCancel is not asked again, so cancel runs at most once.
        if (done) return loop.quit();
        if (!cancelled && wantsCancel(int(clock.elapsed()))) {
            cancelled = true;
            if (cancel) cancel();
        }
    });
    tick.start();
    loop.exec();
    worker.join();
    // False whenever cancel was requested, even if the work then finished normally.
    return !cancelled;
}

DialogRunner& Dialogs() {
    return *g_runner;
}

DialogRunner* SetDialogRunner(DialogRunner* runner) {
    DialogRunner* old = g_runner;
    // Returns the displaced runner so the caller can restore it later.
    g_runner = runner ? runner : &g_real;
    return old;
}

ScriptedDialogs::ScriptedDialogs() : previous_(SetDialogRunner(this)) {}
ScriptedDialogs::~ScriptedDialogs() {
    SetDialogRunner(previous_);
}

bool ScriptedDialogs::run(int templateId, QDialog& dialog, void* model) {
    shown.push_back(templateId);
    FitWidthToTitle(dialog); // as the real runner does before showing it
    titles.push_back({dialog.windowTitle(), ShownWidth(dialog)});
    auto it = answers.find(templateId);
    // An unscripted template counts as cancelled and leaves the model untouched.
    if (it == answers.end()) return false;
    DialogAnswer a = it->second;
    // find returns the first answer for the key; erasing it lets the next run of the same template
    // take the following answer.
    answers.erase(it);
    if (a.fill) a.fill(model);
    return a.accepted;
}

QString ScriptedDialogs::chooseOpenFile(const QString&, const QString&) {
    return openFiles.isEmpty() ? QString() : openFiles.takeFirst();
}

QString ScriptedDialogs::chooseOpenFileIn(const QString& folder, const QString& caption,
                                          const QString& filter) {
    // Records the starting folder, then answers from openFiles like the plain chooser.
    openFolders << folder;
    return chooseOpenFile(caption, filter);
}

QString ScriptedDialogs::chooseSaveFile(const QString&, const QString&) {
    return saveFiles.isEmpty() ? QString() : saveFiles.takeFirst();
}

} // namespace kv

namespace kv {

int ScriptedDialogs::trackPopup(QMenu& menu, const QPoint&) {
    popupsShown.push_back(menu.objectName());
    QStringList texts;
    for (QAction* a : menu.actions())
        if (!a->isSeparator()) texts << (a->isEnabled() ? "+" : "-") + a->text();
    popupTexts.push_back(texts);
    if (popupChoices.empty()) return 0;
    const int id = popupChoices.front();
    popupChoices.erase(popupChoices.begin());
    return id;
}

} // namespace kv

namespace kv {

PrinterChoice ScriptedDialogs::choosePrinter(QPrinter& printer) {
    ++printersAsked;
    // Each call counts as asked, even when no file is left to answer with.
    if (printFiles.isEmpty()) return noPrinter ? PrinterChoice::NoPrinter : PrinterChoice::Cancelled;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printFiles.takeFirst());
    return PrinterChoice::Chosen;
}

} // namespace kv

namespace kv {

bool ScriptedDialogs::runBusy(const QString& text, const std::function<void()>& work,
                              const std::function<void()>& cancel) {
    busyTexts << text;
    return RunOnWorker(
        work, [this](int ms) { return cancelBusyAfterMs >= 0 && ms >= cancelBusyAfterMs; },
        cancel);
}

QColor ScriptedDialogs::chooseColour(const QColor& start, const QList<QRgb>& customColours) {
    coloursAsked.push_back(start);
    lastCustomColours = customColours;
    if (colours.empty()) return QColor();
    const QColor c = colours.front();
    colours.erase(colours.begin());
    return c;
}

QList<QRgb> ChooserCustomColours() {
    QList<QRgb> colours;
    for (int i = 0; i < 16; ++i) {
        // Grey levels step down by 16: i = 0 gives 255 and i = 15 gives 15.
        const int v = 255 - 16 * i;
        colours << qRgb(v, v, v);
    }
    return colours;
}

} // namespace kv
