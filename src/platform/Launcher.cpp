#include "platform/Launcher.h"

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
    if (g_hook) return g_hook(QString(), {fileOrUrl});
    QUrl url = QUrl::fromUserInput(fileOrUrl, QString(), QUrl::AssumeLocalFile);
    if (QFileInfo::exists(fileOrUrl))
        url = QUrl::fromLocalFile(QFileInfo(fileOrUrl).absoluteFilePath());
    return QDesktopServices::openUrl(url) ? 0 : -1;
}

int StartProgram(const QString& program, const QStringList& arguments) {
    if (g_hook) return g_hook(program, arguments);
    return QProcess::startDetached(program, arguments) ? 0 : -1;
}

} // namespace kv
