/*
 * Decides from environment variables alone whether an X11 or Wayland display is named, and prints
 * a one-line reason on standard error when none is; the library's system-name file serves only to
 * pick the language.
 */
#include "app/DisplayCheck.h"

#include "app/SysNameFile.h"

#include <cstdio>
#include <cstdlib>

namespace kv {

QString MissingDisplayText(const EnvironmentReader& env, int chinese) {
    const QString platform = env("QT_QPA_PLATFORM").trimmed().toLower();
    // QT_QPA_PLATFORM may list fall-backs ("wayland;xcb"); only the first is considered here.
    const QString first = platform.section(u';', 0, 0).section(u':', 0, 0);
    // An empty platform lets Qt choose, so both flags are set and either DISPLAY or
    // WAYLAND_DISPLAY suffices; "wayland-egl;xcb" gives first "wayland-egl", so only
    // WAYLAND_DISPLAY is checked.
    const bool x11 = first.isEmpty() || first == QLatin1String("xcb");
    const bool wayland = first.isEmpty() || first.startsWith(QLatin1String("wayland"));
    if (!x11 && !wayland) return {};
    if (x11 && !env("DISPLAY").isEmpty()) return {};
    if (wayland && !env("WAYLAND_DISPLAY").isEmpty()) return {};
    return chinese ? QStringLiteral("korvane: 没有可显示窗口的显示器 (未设置 DISPLAY)。请在桌面中运行, "
                                    "或在虚拟显示器中运行: xvfb-run -a korvane [资料库文件夹]")
                   : QStringLiteral("korvane: no display to show its windows on (DISPLAY is not "
                                    "set); run it on a desktop, or on a virtual display: "
                                    "xvfb-run -a korvane [LIBRARY_FOLDER]");
}

int RefuseWithoutDisplay(const QString& folder) {
    const auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? QString::fromLocal8Bit(v) : QString();
    };
    SysNameFields fields;
    // Field 11 starting with 'C' picks Chinese; an unreadable file gives English.
    const int chinese = ReadSysNameFile(folder, fields) == 0 && fields[11].startsWith(u'C');
    const QString text = MissingDisplayText(env, chinese);
    if (text.isEmpty()) return 0;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return 1;
}

} // namespace kv
