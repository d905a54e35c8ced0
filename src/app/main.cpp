// korvane: the map and diagram library browser.
#include "app/DisplayCheck.h"
#include "app/ExitSignals.h"
#include "app/Frame.h"
#include "app/Startup.h"
#include "db/PrivateOdbc.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

const char* kUsage =
    "Usage: korvane [OPTIONS] [LIBRARY_FOLDER]\n"
    "Browse the maps, diagrams and photographs of a Korvane library.\n\n"
    "LIBRARY_FOLDER is the folder that holds KVLib/ (default: the current directory).\n\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --screenshot FILE  save a picture of the window two seconds after start and exit\n";

} // namespace

int main(int argc, char** argv) {
    QString folder, screenshot;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--screenshot") && i + 1 < argc) {
            screenshot = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--version")) {
            std::printf("korvane %s\n", KORVANE_VERSION);
            return 0;
        }
        if (a.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "korvane: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
        if (!folder.isEmpty()) {
            std::fprintf(stderr, "korvane: only one library folder can be given\n");
            return 2;
        }
        folder = a;
    }
    if (folder.isEmpty()) folder = QDir::currentPath();
    if (!QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "korvane: %s is not a folder\n", qPrintable(folder));
        return 2;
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
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    kv::InstallStartupServices();

    kv::AccessG frame(QDir::currentPath());
    kv::InstallFrameCommands(frame);

    kv::ExitOnSignals(frame);
    // End of the desktop session, or any other way the loop ends.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &frame,
                     [&frame] { frame.shutdown(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &frame, [&frame] { frame.shutdown(); });

    // Without a window manager "maximised" means nothing; fill the screen ourselves.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        frame.setGeometry(screen->availableGeometry());
    frame.showMaximized();
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(2000, &frame, [&frame, screenshot] {
            frame.grab().save(screenshot);
            frame.onCommand(40054);
        });
    }
    const int status = QApplication::exec();
    return frame.startupFailed() ? 1 : status;
}
