// File > Open library: switching the frame to another library folder without a restart, and the
// short list of recently opened libraries.
#include "app/Frame.h"

#include "app/SysNameFile.h"
#include "app/Welcome.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/Messages.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace kv {

QStringList AccessG::recentLibraries() {
    return RecentLibraries();
}

void AccessG::rememberLibrary(const QString& folder) {
    RememberLibrary(folder);
    fillRecentMenu();
}

void AccessG::fillRecentMenu() {
    QMenu* menu = menus_.recentMenu();
    menu->clear();
    const QStringList list = recentLibraries();
    for (int i = 0; i < list.size(); ++i) {
        const QString folder = list[i];
        QAction* a =
            menu->addAction(QStringLiteral("&%1 ").arg(i + 1) + QDir::toNativeSeparators(folder));
        connect(a, &QAction::triggered, this, [this, folder] { openLibrary(folder); });
    }
    menu->setEnabled(!list.isEmpty());
}

void AccessG::chooseLibrary() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, Tx("Open library: the folder that holds KVLib", "打开资料库: 含有 KVLib 的文件夹"),
        folder_);
    if (!folder.isEmpty()) openLibrary(folder);
}

int AccessG::openLibrary(const QString& folder) {
    const QString target = QDir(folder).absolutePath();
    const QString sysName = KvLibPath(target, QStringLiteral("SysName.TXT"));
    if (!QFileInfo(sysName).isReadable()) {
        ShowMessage(Tx("Message", "消息"),
                    Tx("No library in %1: %2 is missing", "%1 中没有资料库: 缺少 %2")
                        .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(sysName)));
        return -1;
    }
    // The open windows close as at Exit, each asked first; one that stays keeps this library.
    closeAllChildren();
    if (childCount() > 0) return -1;
    G().OpenWindowCount = 0;
    refreshToolbar();
    grayViewAndTools();

    // This library's data sources go, the new one's come; the language stays as it started.
    unregisterLibraries();
    folder_ = target;
    QDir::setCurrent(folder_);
    ReadSysNameFile(folder_, G().SysName);
    const int registered = registerLibraries();
    // Menus, windows and messages are built in one language at start: a library of the other
    // language is read as it is and the interface changes when Korvane starts with it.
    const int libraryLanguage = G().SysName[11].startsWith(QLatin1Char('C')) ? 1 : 0;
    if (libraryLanguage != G().LanguageFlag)
        ShowMessage(Tx("Message", "消息"),
                    libraryLanguage
                        ? Tx("This library's interface is Chinese. Korvane keeps English menus "
                             "until it is started again with this library.",
                             "此资料库的界面语言是中文。在以此资料库重新启动之前, Korvane 的菜单"
                             "仍为英文。")
                        : Tx("This library's interface is English. Korvane keeps Chinese menus "
                             "until it is started again with this library.",
                             "此资料库的界面语言是英文。在以此资料库重新启动之前, Korvane 的菜单"
                             "仍为中文。"));
    setWindowTitle(Tx("Welcome to ", "欢迎你使用 ") + G().SysName[1] + QStringLiteral(" -> ") +
                   G().SysName[0]);
    welcome_ = new BackgroundWindow(folder_);
    welcomeSub_ = addChild(welcome_);
    const QSize client = mdi_->viewport()->size();
    welcomeSub_->setGeometry(client.width() / 2 - 300, client.height() / 2 - 150, 600, 300);
    if (registered < 0) return -1;
    rememberLibrary(folder_);
    return 0;
}

} // namespace kv
