// Without a display Korvane says so in one line and ends with status 1, instead of Qt's abort.
#include "app/DisplayCheck.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

// Each case lists the environment variables that are set, and refused says MissingDisplayText must
// return text. An explicit QT_QPA_PLATFORM decides which display is needed. So xcb with only
// WAYLAND_DISPLAY is refused, and wayland with only DISPLAY is refused. Offscreen and vnc are
// accepted with no display at all. In the list "wayland;xcb", a present WAYLAND_DISPLAY is enough.
TEST(DisplayCheck, NamesTheMissingDisplayOnlyWhenAWindowCannotBeShown) {
    struct Case {
        std::map<std::string, QString> env;
        bool refused;
    } cases[] = {
        {{}, true},
        {{{"DISPLAY", ":17"}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{{"QT_QPA_PLATFORM", "xcb"}}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, false},
        {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, false},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"WAYLAND_DISPLAY", "w"}}, false},
    };
    for (const Case& c : cases) {
        // A name the case does not set reads as an empty QString, so the cases never depend on the
        // variables of the machine running the test.
        const auto env = [&](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? QString() : it->second;
        };
        // The second argument picks the language, 0 for English and 1 for Chinese. Both languages
        // must agree on refusing, and both must name the xvfb-run workaround.
        for (int chinese : {0, 1}) {
            const QString text = kv::MissingDisplayText(env, chinese);
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(!text.isEmpty(), c.refused);
            // An accepted case returns empty text, so there is no message to inspect.
            if (!c.refused) continue;
            EXPECT_FALSE(text.contains(u'\n'));
            EXPECT_TRUE(text.contains("xvfb-run -a korvane"));
            EXPECT_TRUE(text.contains(chinese ? QString("虚拟显示器") : QString("virtual display")));
        }
    }
}

// Starts the built executable with every display variable removed, checking the real exit path
// rather than MissingDisplayText alone.
TEST(DisplayCheck, TheProgramWithoutADisplayEndsWithOneLineAndStatusOne) {
    QTemporaryDir folder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("HOME", folder.path()); // nothing of the user's is read or written
    QProcess korvane;
    korvane.setProcessEnvironment(env);
    korvane.start(KORVANE_EXE, {folder.path()});
    // ASSERT, because reading the exit code of a process that is still running after 30 s would be
    // meaningless.
    ASSERT_TRUE(korvane.waitForFinished(30000));
    EXPECT_EQ(korvane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvane.exitCode(), 1);
    // trimmed drops the final newline, so the check below sees only newlines inside the message.
    const QString err = QString::fromLocal8Bit(korvane.readAllStandardError()).trimmed();
    EXPECT_FALSE(err.contains(u'\n')) << err.toStdString();
    EXPECT_TRUE(err.startsWith("korvane: no display")) << err.toStdString();
}
