// A note's file link: opening the linked page, document or picture with the program that suits
// it, and choosing a file for a link, a note file or a plug-in library.
//
// Links arrive in note files that people exchange, so a link is a web address or a file name: a
// file is opened when it ends in one of the known extensions (case-insensitive) and names an existing
// regular file, and it reaches the platform's opener as one argument (the desktop's preferred
// program for the type, platform/Launcher.h) — never through a shell or a command line.
#pragma once

#include "platform/Launcher.h"

#include <QChar>
#include <QString>

class QWidget;

namespace kv {

// The entry of the extension table a link ends in: the extension (".html", ".htm", ".txt",
// ".doc", ".bmp", ".jpeg", ".jpg") and the program that traditionally opens it ("IEXPLORE",
// "NOTEPAD", "WINWORD", "MSPAINT"). Both empty when the link ends in none of them.
struct LinkViewer {
    QString Extension;
    QString Program;
    Opener Kind = Opener::WebBrowser; // what a user without one installs
};
LinkViewer LinkViewerOf(const QString& link);

// Opens the file a note's "File link" names (at most 99 characters are read; a relative link is
// taken from the current directory). 0 when the opener took it; -1 after a message:
//  - empty or "NULL": "There is no File name available";
//  - no known extension at the end: "There is no valid file name available";
//  - no such regular file: the path, an empty line and "There is no File name available";
//  - the platform has no program for it: NoOpenerText (what to install for its kind).
// A link that is a web address (http:// or https://) goes to the browser as "More information"
// does (OpenMoreInformation), whatever it ends in.
int OpenFileLink(const QString& link);

// The open-file dialog (through the dialog runner) for kind 'B' (file links: web pages,
// documents, images), 'N' (note files, *.mnt) or 'D' (plug-in libraries). 0 with the chosen
// file's absolute path in `path`; -1 when cancelled or the kind is unknown (`path` unchanged).
int ChooseLinkFile(QWidget* owner, QChar kind, QString& path);

} // namespace kv
