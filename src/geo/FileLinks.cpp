/*
 * Finds the viewer entry for a link's extension, opens a note's file link, and picks files for
 * links, note files and plug-ins. OpenFileLink checks in order: empty or NULL, web address, known
 * extension, then an existing regular file. It then hands the absolute path to OpenWithSystem, and
 * each refusal shows a message and returns -1. ChooseLinkFile builds a filter by kind and returns
 * the chosen file's absolute path.
 */
#include "geo/FileLinks.h"

#include "geo/ItemInfo.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Launcher.h"
#include "platform/Messages.h"

#include <QDir>
#include <QFileInfo>

namespace kv {
namespace {

// Links longer than this are cut before trimming.
constexpr int kLinkChars = 99;

// Tried in this order; the extension must end the link.
const LinkViewer kViewers[] = {
    {QStringLiteral(".html"), QStringLiteral("IEXPLORE"), Opener::WebBrowser},
    {QStringLiteral(".htm"), QStringLiteral("IEXPLORE"), Opener::WebBrowser},
    {QStringLiteral(".txt"), QStringLiteral("NOTEPAD"), Opener::TextEditor},
    {QStringLiteral(".doc"), QStringLiteral("WINWORD"), Opener::WordProcessor},
    {QStringLiteral(".bmp"), QStringLiteral("MSPAINT"), Opener::ImageViewer},
    {QStringLiteral(".jpeg"), QStringLiteral("MSPAINT"), Opener::ImageViewer},
    {QStringLiteral(".jpg"), QStringLiteral("MSPAINT"), Opener::ImageViewer},
};

QString messageTitle() {
    return Tx("Message", "消息");
}

QString noFileName() {
    return Tx("There is no File name available", "没有找到 文件名");
}

} // namespace

// The first entry whose extension ends the link wins, case-insensitive; none gives a default
// LinkViewer with empty strings.
LinkViewer LinkViewerOf(const QString& link) {
    for (const LinkViewer& v : kViewers)
        if (link.endsWith(v.Extension, Qt::CaseInsensitive)) return v;
    return {};
}

int OpenFileLink(const QString& typed) {
    // Cut to 99 characters first, then blanks at both ends are trimmed.
    const QString link = typed.left(kLinkChars).trimmed();
    // "NULL" is the note file's stand for an empty field.
    if (link.isEmpty() || link == QLatin1String("NULL")) {
        ShowMessage(messageTitle(), noFileName());
        return -1;
    }
    // A web address goes to the browser, whatever it ends in.
    if (IsWebAddress(link)) return OpenMoreInformation(link);
    // An empty Program is how "no known extension" is detected.
    const LinkViewer viewer = LinkViewerOf(link);
    if (viewer.Program.isEmpty()) {
        ShowMessage(messageTitle(),
                    Tx("There is no valid file name available", "没有找到恰当类型的文件名"));
        return -1;
    }
    // A relative link resolves against the current directory; an absolute one stays as it is.
    const QFileInfo file(QDir::current(), link);
    // Missing paths and directories are both refused.
    if (!file.isFile()) {
        ShowMessage(messageTitle(), QDir::toNativeSeparators(file.absoluteFilePath()) +
                                        QStringLiteral("\r\n\r\n") + noFileName());
        return -1;
    }
    // Only a 0 from OpenWithSystem counts as opened; otherwise the message names the path and the
    // viewer's kind.
    if (OpenWithSystem(file.absoluteFilePath()) == 0) return 0;
    ShowMessage(messageTitle(),
                NoOpenerText(QDir::toNativeSeparators(file.absoluteFilePath()), viewer.Kind));
    return -1;
}

int ChooseLinkFile(QWidget* owner, QChar kind, QString& path) {
    (void)owner; // the dialog runner owns its choosers' placement
    // Filters use Qt's "label (patterns)" form joined by ";;"; any other kind returns -1 before
    // the dialog opens.
    QString filter;
    if (kind == u'B') {
        filter = QStringLiteral("Web page(*.html; *.htm) (*.html *.htm);;"
                                "Document (*.txt; *.doc) (*.txt *.doc);;"
                                "Image (*.bmp; *.jpeg; *.jpg) (*.bmp *.jpeg *.jpg)");
    } else if (kind == u'N') {
        filter = QStringLiteral("VurIdev file (*.MNT); (*.mnt *.MNT)");
    } else if (kind == u'D') {
        // Plug-in libraries are shared objects on this platform; the old name stays offered.
        filter = QStringLiteral("DEDU file (*.DLL); (*.so *.dll *.DLL)");
    } else {
        return -1;
    }
    const QString chosen = Dialogs().chooseOpenFile(QString(), filter);
    // An empty answer is a cancel; path is left unchanged.
    if (chosen.isEmpty()) return -1;
    // A relative answer is made absolute against the current directory.
    path = QFileInfo(QDir::current(), chosen).absoluteFilePath();
    return 0;
}

} // namespace kv
