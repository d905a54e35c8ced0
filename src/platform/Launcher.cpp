/*
 * Opens files and URLs through QDesktopServices and starts detached programs through QProcess,
 * unless a hook has been set, in which case every request goes to it instead. Also builds the
 * two-language text shown when no program could open a target.
 */
#include "platform/Launcher.h"

#include "platform/AppGlobals.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace kv {
namespace {
LaunchHook g_hook;
}

void SetLaunchHook(LaunchHook hook) {
    g_hook = std::move(hook);
}

int OpenWithSystem(const QString& fileOrUrl) {
    // The hook gets an empty program name and the target as its only argument, so tests can tell
    // an open from a program start.
    if (g_hook) return g_hook(QString(), {fileOrUrl});
    QUrl url = QUrl::fromUserInput(fileOrUrl, QString(), QUrl::AssumeLocalFile);
    // A path to an existing file becomes an absolute file URL, so a relative name such as a bare
    // file name is not read as a web address.
    if (QFileInfo::exists(fileOrUrl))
        url = QUrl::fromLocalFile(QFileInfo(fileOrUrl).absoluteFilePath());
    return QDesktopServices::openUrl(url) ? 0 : -1;
}

QString NoOpenerText(const QString& target, Opener opener) {
    struct Kind {
        const char* english;
        const char* chinese;
        const char* package; // a Debian package that gives one
    };
    static const Kind kinds[] = {
        {"a web browser", "网页浏览器", "firefox-esr"},
        {"a text editor", "文本编辑器", "mousepad"},
        {"a word processor", "文字处理程序", "libreoffice-writer"},
        {"an image viewer", "图片查看程序", "ristretto"},
    };
    // The table is indexed by the enumerator's value, so its order must follow Opener: WebBrowser,
    // TextEditor, WordProcessor, ImageViewer.
    const Kind& k = kinds[int(opener)];
    return Tx("No program could open\n%1\n\nOn Linux, install the desktop's opener (xdg-utils) "
              "and %2, for example:\n    sudo apt install xdg-utils %3",
              "没有程序能打开\n%1\n\n在 Linux 上, 请安装桌面的打开程序 (xdg-utils) 和%2, 例如:\n"
              "    sudo apt install xdg-utils %3")
        .arg(target, Tx(k.english, k.chinese), QLatin1String(k.package));
}

int StartProgram(const QString& program, const QStringList& arguments) {
    if (g_hook) return g_hook(program, arguments);
    // The program runs directly with its argument list; no shell parses the arguments.
    return QProcess::startDetached(program, arguments) ? 0 : -1;
}

} // namespace kv
