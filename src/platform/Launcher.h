// Starting other programs for the user: web pages, documents, file links. Never a shell.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

// Opens a local file or a URL with the user's preferred application. Returns 0 or -1.
int OpenWithSystem(const QString& fileOrUrl);

// Starts a program with an argument list, detached. Returns 0 or -1.
int StartProgram(const QString& program, const QStringList& arguments);

// Tests replace the launcher to see what would have been opened.
using LaunchHook = std::function<int(const QString& program, const QStringList& arguments)>;
void SetLaunchHook(LaunchHook hook); // empty hook restores the real launcher

} // namespace kv
