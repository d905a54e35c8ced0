// Starting other programs for the user: web pages, documents, file links. Never a shell.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

// Opens a local file or a URL with the user's preferred application: an http or https address
// in the web browser, a file with the desktop's opener (xdg-open). Returns 0, or -1 when no
// program took it (then nothing has been shown: see NoOpenerText).
int OpenWithSystem(const QString& fileOrUrl);

// The kind of program a target needs.
enum class Opener { WebBrowser, TextEditor, WordProcessor, ImageViewer };

// The message for a target no program took: the target, and what a Linux user installs (the
// desktop's opener, xdg-utils, and a program of the kind), in the current language.
QString NoOpenerText(const QString& target, Opener opener);

// Starts a program with an argument list, detached. Returns 0 or -1.
int StartProgram(const QString& program, const QStringList& arguments);

// Tests replace the launcher to see what would have been opened.
using LaunchHook = std::function<int(const QString& program, const QStringList& arguments)>;
void SetLaunchHook(LaunchHook hook); // empty hook restores the real launcher

} // namespace kv
