// A Korvane process for the tests that run several at once: it starts the way korvane does (its
// own data-source file, the frame with its library registration, the end on signals) and takes
// its requests, one a line, on standard input instead of from a user:
//   open M S   Open map with catalogue entry M / S, load it, close it again; answers
//              "opened <tiles stored> <colour of the first tile's centre> <map key>"
//   exit       File > Exit
// After the frame is made it writes "ready <its data-source file>"; every message the program
// shows is written as "message <title>: <text>" instead of being shown.
#include "app/ExitSignals.h"
#include "app/Frame.h"
#include "app/Startup.h"
#include "catalogue/OpenMapDialog.h"
#include "db/PrivateOdbc.h"
#include "mapview/MapWindow.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

class PrintedMessages : public kv::MessageSink {
public:
    void show(const QString& title, const QString& text) override {
        std::printf("message %s: %s\n", qPrintable(title), qPrintable(text));
        std::fflush(stdout);
    }
    int ask(const QString&, const QString&) override { return 1; }
};

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void openMap(kv::AccessG& frame, int main, int sub) {
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({101, kv::DialogAnswer{true, [main, sub](void* p) {
                                                      auto* model =
                                                          static_cast<kv::OpenMapModel*>(p);
                                                      model->selectMain(main);
                                                      model->selectSub(sub);
                                                  }}});
    frame.onCommand(kv::cmd::FileOpen);
    const auto subs = frame.mdi()->subWindowList(QMdiArea::CreationOrder);
    auto* w = subs.isEmpty() ? nullptr : qobject_cast<kv::DrawDiagram*>(subs.last()->widget());
    if (!w) {
        say(QStringLiteral("failed no map window"));
        return;
    }
    w->onSize(400, 300);
    w->onTimer(kv::cmd::TimerMapLoad);
    const QRgb centre = w->backBuffer().pixel(15 + 30, 15 + 30);
    say(QStringLiteral("opened %1 #%2 %3")
            .arg(w->data().Tiles.count())
            .arg(centre & 0xFFFFFF, 6, 16, QLatin1Char('0'))
            .arg(w->data().KeyPrefix));
    subs.last()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvane-test-instance LIBRARY_FOLDER\n");
        return 2;
    }
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
    kv::PrivateOdbcScope odbc;
    if (!odbc.ok()) say(QStringLiteral("message no private ODBC configuration: ") + odbc.error());

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrintedMessages messages;
    kv::SetMessageSink(&messages);
    kv::InstallStartupServices();
    kv::AccessG frame(QDir::currentPath());
    kv::InstallFrameCommands(frame);
    kv::ExitOnSignals(frame);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &frame, [&frame] { frame.shutdown(); });
    say(QStringLiteral("ready ") + qEnvironmentVariable("ODBCINI"));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &frame, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) { // the test is gone: end as File > Exit does
            input.setEnabled(false);
            frame.onCommand(kv::cmd::FileExit);
            return;
        }
        pending.append(buffer, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(pending.left(end)).split(u' ');
            pending.remove(0, end + 1);
            if (words[0] == QLatin1String("open") && words.size() == 3)
                openMap(frame, words[1].toInt(), words[2].toInt());
            else if (words[0] == QLatin1String("exit"))
                frame.onCommand(kv::cmd::FileExit);
        }
    });
    return QApplication::exec();
}
