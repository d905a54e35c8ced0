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

// Stands in for the platform's opener while it lives: every launch request is recorded as program
// and arguments, and nothing is started.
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

// Sets the process's current folder for its lifetime and restores the previous one afterwards.
// Relative links such as "report.html.txt" then resolve inside the temporary folder.
struct InFolder {
    explicit InFolder(const QString& path) : previous(QDir::currentPath()) {
        QDir::setCurrent(path);
    }
    ~InFolder() { QDir::setCurrent(previous); }
    QString previous;
};

// ASSERT_TRUE in a void helper only leaves the helper; the calling test goes on and fails later
// when the file is missing.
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
    // A folder whose name has a known ending. Its case expects refusal, so existence alone is not
    // enough: the link must name a regular file.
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
    // Each case gets its own Launches and MessageRecorder, so calls and messages from one link
    // never count against the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        Launches launches;
        kv::MessageRecorder messages;
        const int r = kv::OpenFileLink(c.link);
        // An empty opened means refusal: -1, no launch, and exactly one "Message" whose end
        // matches text. Otherwise the result is 0 with one launch and no message.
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
            // Even a relative link must arrive as the absolute path in the folder. For example,
            // "a\"b.txt" must become dir/a"b.txt as a single argument, quote included.
            EXPECT_EQ(launches.calls[0].second[0], dir.filePath(c.opened));
            EXPECT_TRUE(messages.messages.empty());
        }
    }
}

TEST(FileLinks, NoProgramForTheTypeSaysWhatALinuxUserInstalls) {
    QTemporaryDir dir;
    struct Case {
        const char* file;
        const char* package;
        const char* kindEnglish;
        const char* kindChinese;
    } cases[] = {
        {"map.bmp", "ristretto", "an image viewer", "图片查看程序"},
        {"notes.txt", "mousepad", "a text editor", "文本编辑器"},
        {"report.doc", "libreoffice-writer", "a word processor", "文字处理程序"},
        {"page.html", "firefox-esr", "a web browser", "网页浏览器"},
    };
    // One hook serves every case and answers -1, as if no program were registered for the type.
    // Each open then ends in the install hint.
    Launches launches;
    launches.result = -1;
    for (const Case& c : cases) {
        touch(dir.filePath(c.file));
        for (int chinese : {0, 1}) {
            SCOPED_TRACE(std::string(c.file) + (chinese ? " zh" : " en"));
            kv::G().LanguageFlag = chinese;
            kv::MessageRecorder messages;
            EXPECT_EQ(kv::OpenFileLink(dir.filePath(c.file)), -1);
            ASSERT_EQ(messages.messages.size(), 1u);
            const QString text = messages.messages[0].second;
            EXPECT_EQ(messages.messages[0].first, chinese ? QString("消息") : QString("Message"));
            // The message names the file in native separators and gives the install command with
            // the type's package, e.g. "sudo apt install xdg-utils mousepad" for notes.txt.
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(dir.filePath(c.file))));
            EXPECT_TRUE(text.contains(QString("sudo apt install xdg-utils ") + c.package));
            EXPECT_TRUE(text.contains(chinese ? QString(c.kindChinese) : QString(c.kindEnglish)));
            EXPECT_FALSE(text.contains(".EXE")) << text.toStdString();
        }
    }
    kv::G().LanguageFlag = 0;
}

TEST(FileLinks, AWebAddressGoesToTheBrowserAsItStands) {
    QTemporaryDir dir;
    InFolder in(dir.path());
    for (const QString link : {"https://example.org/kestrel/hill-tank.html",
                               "http://example.org/report", "HTTPS://example.org/a.txt"}) {
        SCOPED_TRACE(link.toStdString());
        {
            Launches launches;
            kv::MessageRecorder messages;
            EXPECT_EQ(kv::OpenFileLink(link), 0);
            ASSERT_EQ(launches.calls.size(), 1u);
            ASSERT_EQ(launches.calls[0].second.size(), 1);
            // The address itself (its scheme may come in lower case), not a path in the folder.
            EXPECT_EQ(launches.calls[0].second[0].compare(link, Qt::CaseInsensitive), 0)
                << launches.calls[0].second[0].toStdString();
            EXPECT_TRUE(messages.messages.empty());
        }
        Launches noBrowser;
        noBrowser.result = -1;
        kv::MessageRecorder messages;
        EXPECT_EQ(kv::OpenFileLink(link), -1);
        ASSERT_EQ(messages.messages.size(), 1u);
        // When the browser cannot start, the message begins with the address exactly as given. It
        // also names firefox-esr.
        EXPECT_TRUE(messages.messages[0].second.startsWith("No program could open\n" + link));
        EXPECT_TRUE(messages.messages[0].second.contains("xdg-utils firefox-esr"));
    }
}

// ScriptedDialogs hands out the queued names in order. "photo.jpg" is made absolute against the
// current folder, and the already absolute n.mnt comes back unchanged. With the queue empty, the
// 'D' call acts as a cancel.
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
    // Neither failing call writes to path.
    EXPECT_EQ(path, "unchanged");
}

// Only http and https addresses with no inner space are handed on. The launcher must not be called
// for any refused address.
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

// OpenMoreInformation returns 0 only when the launcher was asked and answered 0. Every other
// outcome is -1 with one message.
TEST(WebAddress, MoreInformationSaysWhyNothingOpened) {
    struct Case {
        const char* address;
        int launcher;      // what the launcher answers
        bool launched;     // the launcher was asked
        const char* said;  // the message's beginning; empty: none
    } cases[] = {
        {"https://example.org/kestrel/", 0, true, ""},
        {"https://example.org/kestrel/", -1, true, "No program could open\nhttps://example.org/kestrel/"},
        {"NULL", 0, false, "There is no web address for this item."},
        {"  ", 0, false, "There is no web address for this item."},
        {"ftp://example.org/x", 0, false, "This is not a web address (http:// or https://):\nftp://"},
        {"https://example.org/a b", 0, false, "This is not a web address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Launches launches;
        launches.result = c.launcher;
        kv::MessageRecorder messages;
        // For example, the second case launches, gets -1 back, returns -1 and says "No program
        // could open".
        EXPECT_EQ(kv::OpenMoreInformation(c.address), c.launcher == 0 && c.launched ? 0 : -1);
        EXPECT_EQ(launches.calls.size(), c.launched ? 1u : 0u);
        // An empty said string means no message may be recorded.
        if (*c.said == 0) {
            EXPECT_TRUE(messages.messages.empty());
        } else {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_TRUE(messages.messages[0].second.startsWith(c.said))
                << messages.messages[0].second.toStdString();
        }
    }
}
