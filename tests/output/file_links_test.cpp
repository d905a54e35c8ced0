// File links and web addresses reach the platform's opener as exactly one argument, or not at
// all (seen through the launcher's test hook: nothing is really started).
#include "geo/FileLinks.h"
#include "geo/ItemInfo.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Launcher.h"
#include "platform/Messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Launches {
    Launches() {
        kv::SetLaunchHook([this](const QString& program, const QStringList& args) {
            calls.push_back({program, args});
            return result;
        });
    }
    ~Launches() { kv::SetLaunchHook({}); }
    std::vector<std::pair<QString, QStringList>> calls;
    int result = 0;
};

struct InFolder {
    explicit InFolder(const QString& path) : previous(QDir::currentPath()) {
        QDir::setCurrent(path);
    }
    ~InFolder() { QDir::setCurrent(previous); }
    QString previous;
};

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

TEST(FileLinks, OnlyExistingFilesWithAKnownEndingAreOpenedAsOneArgument) {
    QTemporaryDir dir;
    InFolder in(dir.path());
    for (const char* name :
         {"report.html.txt", "x.html.desktop", "a\"b.txt", "Plan.JPG", "page.htm"})
        touch(dir.filePath(name));
    QDir().mkdir(dir.filePath("folder.html"));
    struct Case {
        QString link;
        QString opened; // file name handed to the opener; empty: nothing started
        QString text;   // the message (its end), when nothing was started
    } cases[] = {
        {"report.html.txt", "report.html.txt", ""}, // the ending decides: a text file
        {"a\"b.txt", "a\"b.txt", ""},               // a quote stays inside the one argument
        {"Plan.JPG", "Plan.JPG", ""},
        {dir.filePath("page.htm"), "page.htm", ""}, // absolute
        {"x.html.desktop", "", "There is no valid file name available"},
        {"missing.txt", "", "There is no File name available"},
        {"folder.html", "", "There is no File name available"}, // not a regular file
        {"NULL", "", "There is no File name available"},
        {"", "", "There is no File name available"},
        {"notes", "", "There is no valid file name available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        Launches launches;
        kv::MessageRecorder messages;
        const int r = kv::OpenFileLink(c.link);
        if (c.opened.isEmpty()) {
            EXPECT_EQ(r, -1);
            EXPECT_TRUE(launches.calls.empty());
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].first, "Message");
            EXPECT_TRUE(messages.messages[0].second.endsWith(c.text))
                << messages.messages[0].second.toStdString();
        } else {
            EXPECT_EQ(r, 0);
            ASSERT_EQ(launches.calls.size(), 1u);
            ASSERT_EQ(launches.calls[0].second.size(), 1);
            EXPECT_EQ(launches.calls[0].second[0], dir.filePath(c.opened));
            EXPECT_TRUE(messages.messages.empty());
        }
    }
}

TEST(FileLinks, NoProgramForTheTypeNamesTheTraditionalOne) {
    QTemporaryDir dir;
    touch(dir.filePath("map.bmp"));
    Launches launches;
    launches.result = -1;
    for (int chinese : {0, 1}) {
        kv::G().LanguageFlag = chinese;
        kv::MessageRecorder messages;
        EXPECT_EQ(kv::OpenFileLink(dir.filePath("map.bmp")), -1);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0],
                  chinese ? std::make_pair(QString("消息"), QString("没有找到 MSPAINT.EXE 文件名"))
                          : std::make_pair(QString("Message"),
                                           QString("There is no MSPAINT.EXE File name available")));
    }
    kv::G().LanguageFlag = 0;
}

TEST(FileLinks, ChooseLinkFileGivesAnAbsolutePathOrMinusOne) {
    QTemporaryDir dir;
    InFolder in(dir.path());
    kv::ScriptedDialogs dialogs;
    dialogs.openFiles << "photo.jpg" << dir.filePath("n.mnt");
    QString path = "unchanged";
    EXPECT_EQ(kv::ChooseLinkFile(nullptr, u'B', path), 0);
    EXPECT_EQ(path, dir.filePath("photo.jpg"));
    EXPECT_EQ(kv::ChooseLinkFile(nullptr, u'N', path), 0);
    EXPECT_EQ(path, dir.filePath("n.mnt"));
    path = "unchanged";
    EXPECT_EQ(kv::ChooseLinkFile(nullptr, u'D', path), -1); // cancelled
    EXPECT_EQ(kv::ChooseLinkFile(nullptr, u'X', path), -1); // unknown kind
    EXPECT_EQ(path, "unchanged");
}

TEST(WebAddress, OnlyHttpAndHttpsAreOpened) {
    struct Case {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://example.org/kestrel/hill-tank.html", true},
        {"http://example.org/a?b=c", true},
        {"  https://example.org/  ", true},
        {"NULL", false},
        {"", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://example.org/a b", false},
        {"https:// example.org", false},
        {"ftp://example.org/x", false},
        {"example.org", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Launches launches;
        EXPECT_EQ(kv::OpenWebAddress(c.address), c.opened ? 0 : -1);
        ASSERT_EQ(launches.calls.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            ASSERT_EQ(launches.calls[0].second.size(), 1);
            EXPECT_EQ(launches.calls[0].second[0], QString(c.address).trimmed());
        }
    }
}
