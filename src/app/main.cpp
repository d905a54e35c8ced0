// korvane: the map and diagram library browser.
#include "app/DisplayCheck.h"
#include "app/ExitSignals.h"
#include "app/Frame.h"
#include "app/FrameLayout.h"
#include "app/StartOptions.h"
#include "app/Startup.h"
#include "app/SysNameFile.h"
#include "db/PrivateOdbc.h"
#include "platform/Commands.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    // Before anything reads the program's settings (the recent libraries, below).
    kv::SetProgramNames();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const kv::StartOptions start = kv::ParseStartOptions(args);
    const QString folder =
        start.folder.isEmpty()
            ? kv::ChooseStartFolder(QDir::currentPath(), kv::RecentLibraries())
            : start.folder;
    // The program speaks the library's language; so do its help and its usage errors.
    kv::SysNameFields sysName;
    const bool library = kv::ReadSysNameFile(folder, sysName) == 0;
    const bool chinese = sysName[11].startsWith(QLatin1Char('C'));
    if (!start.error.isEmpty()) {
        std::fprintf(stderr, "korvane: %s\n\n%s",
                     (chinese ? start.errorChinese : start.error).toLocal8Bit().constData(),
                     kv::StartUsage(chinese).toLocal8Bit().constData());
        return 2;
    }
    if (start.help) {
        std::fputs(kv::StartUsage(chinese).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (start.version) {
        std::printf("korvane %s\n", KORVANE_VERSION);
        return 0;
    }
    // Library paths in the system-name file are relative to the library folder.
    QDir::setCurrent(folder);
    if (kv::RefuseWithoutDisplay(QDir::currentPath())) return 1;

    // This process's own data-source file, before the first ODBC call and before Qt starts any
    // thread. It outlives the frame, whose end removes the registrations from it. Without it the
    // registration refuses and the frame closes with its message.
    kv::PrivateOdbcScope odbc;
    if (!odbc.ok())
        std::fprintf(stderr, "korvane: no private ODBC configuration: %s\n",
                     qPrintable(odbc.error()));

    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    // The desktop entry this window belongs to (its icon and name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.korvane.Korvane"));
    kv::InstallStartupServices();

    kv::AccessG frame(QDir::currentPath());
    kv::InstallFrameCommands(frame);

    kv::ExitOnSignals(frame);
    // End of the desktop session, or any other way the loop ends.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &frame,
                     [&frame] { frame.shutdown(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &frame, [&frame] { frame.shutdown(); });

    kv::ShowFrame(frame, kv::FrameLayout()); // where the user left it last time
    if (!frame.startupFailed()) {
        if (library) frame.rememberLibrary(QDir::currentPath());
        // Once the frame has its size: the map (or the note file's map) the command line names.
        if (start.opensMap())
            QTimer::singleShot(0, &frame, [&frame, &start] { kv::OpenStartMap(frame, start); });
    }
    if (!start.screenshot.isEmpty()) {
        QTimer::singleShot(2000, &frame, [&frame, &start] {
            frame.grab().save(start.screenshot);
            frame.onCommand(kv::cmd::FileExit);
        });
    }
    const int status = QApplication::exec();
    return frame.startupFailed() ? 1 : status;
}
