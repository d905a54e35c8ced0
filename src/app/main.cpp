// korvane: the map and diagram library browser.
#include "app/Frame.h"
#include "app/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    kv::InstallStartupServices();

    kv::AccessG frame(QDir::currentPath());
    kv::InstallFrameCommands(frame);

    // SIGINT and SIGTERM end the program the same way File > Exit does.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &frame, [&frame] {
            char c;
            [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
            frame.onCommand(40054);
        });
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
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
