/*
 * Tests the main frame, kv::AccessG, built over a temporary library folder whose KVLib/SysName.TXT
 * sets its caption and interface language. The tests cover the menus with their command
 * identifiers, Qt's own translations, recent libraries and remembered layout, and command dispatch
 * to the active MDI child or to registered handlers. They also cover the auto-open timer, the
 * library hooks around start and Exit, help, MDI geometry and closing order, and GPS shutdown.
 * RecordingChild stands in as an MDI child that records what reaches it. The fixture's
 * MessageRecorder collects the messages the frame reports, so tests compare their title and text.
 * SysName must be written before a frame is constructed, because the caption and language come
 * from it at construction.
 */
#include "app/Frame.h"
#include "app/FrameLayout.h"
#include "app/Menus.h"
#include "app/Toolbar.h"
#include "app/Welcome.h"
#include "geo/Gps.h"
#include "platform/AppGlobals.h"
#include "platform/ChildWindow.h"
#include "platform/Commands.h"
#include "platform/Launcher.h"
#include "platform/Messages.h"
#include "platform/QtTranslations.h"
#include "support/PrivateSettings.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

namespace {

// An MDI child that stores each forwarded command with its parameter and counts how often it is
// asked whether it may close. It answers that question with agrees.
class RecordingChild : public kv::ChildWindow {
public:
    QString windowClass() const override { return "Test"; }
    void onCommand(int id, long long param) override { commands.push_back({id, param}); }
    // Both the frame's Exit and a child's close box ask this question; returning false keeps the
    // window open.
    bool queryEndSession() override {
        ++asked;
        return agrees;
    }
    std::vector<std::pair<int, long long>> commands;
    int asked = 0;
    bool agrees = true;
};

// Each test gets its own library folder and its own message recorder, so no SysName or message
// leaks between tests.
class FrameTest : public ::testing::Test {
protected:
    // Writes the raw bytes, with no encoding applied, so the Chinese tests pass UTF-8 themselves.
    // A failing ASSERT here returns only from this helper, and the test goes on with no SysName
    // file.
    void writeSysName(const QByteArray& bytes) {
        QDir(dir.path()).mkpath("KVLib");
        QFile f(dir.filePath("KVLib/SysName.TXT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
    kv::MessageRecorder messages;
};

// Renders each action as "id=text" from the command identifier kept in the action's data, and a
// separator as "-". An entry without an identifier, such as a submenu, shows as 0.
QStringList menuTexts(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("-")
                                 : QString::number(a->data().toInt()) + "=" + a->text());
    return out;
}

} // namespace

TEST_F(FrameTest, CaptionAndMenusInEnglish) {
    // The fields are bracketed. The caption joins the second and first fields as "Welcome to B ->
    // A". The last field, field eleven counting from zero, is E, which selects English.
    writeSysName("[A][B][sub][.][.][.][.][.][.][.][0][E]");
    kv::AccessG frame(dir.path());
    EXPECT_EQ(frame.windowTitle(), "Welcome to B -> A");
    EXPECT_EQ(kv::G().LanguageFlag, 0);
    EXPECT_TRUE(frame.helpPath().endsWith("/Help.html"));

    // The five top menus. View and Tools, at indexes 1 and 2, are reached through menus() below.
    const auto tops = frame.menuBar()->actions();
    ASSERT_EQ(tops.size(), 5);
    EXPECT_EQ(tops[0]->text(), "&File"); // the caption with its access letter
    EXPECT_EQ(tops[3]->text(), "&Window");
    EXPECT_EQ(tops[4]->text(), "&Help");
    EXPECT_EQ(
        menuTexts(tops[0]->menu()),
        QStringList({"40013=Open...", "40041=Browse Tables...", "40303=Open library...",
                     "0=Recent libraries", "-", "40046=Copy", "40048=Print", "-", "40054=Exit"}));
    EXPECT_EQ(menuTexts(frame.menus().viewMenu()),
              QStringList({"40111=Back to Home", "40029=Go To ...", "-", "40033=Display Map/Image",
                           "40136=Display Area Name", "40120=Display Item", "-",
                           "40105=Get Image Pixel Data", "40104=Item Note", "-",
                           "40115=Open temporary MemoBoard"}));
    // Only the count of Tools entries is fixed here. 40107 has no action anywhere.
    EXPECT_EQ(menuTexts(frame.menus().toolsMenu()).size(), 19);
    EXPECT_EQ(frame.menus().action(40107), nullptr);
    // Every View and Tools entry starts grayed; File and Help do not.
    for (int id : kv::kViewMenuIds)
        EXPECT_FALSE(frame.menus().isEnabled(id)) << id;
    for (int id : kv::kToolsMenuIds)
        EXPECT_FALSE(frame.menus().isEnabled(id)) << id;
    EXPECT_TRUE(frame.menus().isEnabled(kv::cmd::FileOpen));
    // The state-dependent captions can be changed by identifier.
    frame.menus().setCaption(40136, "Hide Area Name");
    EXPECT_EQ(frame.menus().caption(40136), "Hide Area Name");
    // The pop-up menu resources exist.
    for (int r : {170, 145, 147, 171, 178, 180, 221, 222})
        EXPECT_NE(frame.popups()->menu(r), nullptr) << r;
    EXPECT_NE(frame.popups()->action(171, 40122), nullptr);
}

TEST_F(FrameTest, ChineseWhenFieldElevenStartsWithC) {
    // The last field, CN, starts with C, so LanguageFlag becomes 1. The caption keeps the same
    // second-then-first order with the Chinese greeting.
    writeSysName(QStringLiteral("[短][系统][sub][.][.][.][.][.][.][.][0][CN]").toUtf8());
    kv::AccessG frame(dir.path());
    EXPECT_EQ(kv::G().LanguageFlag, 1);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("欢迎你使用 系统 -> 短"));
    EXPECT_TRUE(frame.helpPath().endsWith("/HelpCN.html"));
    const auto tops = frame.menuBar()->actions();
    ASSERT_EQ(tops.size(), 5);
    EXPECT_EQ(tops[2]->text(), QStringLiteral("工具(&T)"));
    // The open windows are added only when the Window menu is about to show, so before that it
    // holds just Cascade, Tile and the separator.
    EXPECT_EQ(menuTexts(tops[3]->menu()),
              QStringList({QString("40301=层叠"), QString("40302=平铺"), "-"}));
    // Trailing blanks of the Chinese Tools captions belong to them.
    EXPECT_EQ(frame.menus().caption(40138), QStringLiteral("距离 "));
    EXPECT_EQ(frame.menus().caption(40139), QStringLiteral("面积 "));
    EXPECT_EQ(frame.welcome()->windowTitle(), QStringLiteral("欢迎你使用 系统"));
}

TEST_F(FrameTest, QtsOwnButtonsAndChoosersFollowTheInterfaceLanguage) {
    // Without the qtbase Chinese translation file the Chinese expectations cannot hold, so the
    // test is skipped rather than failed.
    if (!QFile::exists(kv::QtTranslationFolder() + "/qtbase_zh_CN.qm"))
        GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
    // A fresh QMessageBox each time, so the button texts show whichever Qt translation is
    // installed at that moment.
    const auto okText = [] {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        return box.button(QMessageBox::Ok)->text() + "|" + box.button(QMessageBox::Cancel)->text();
    };
    writeSysName(QStringLiteral("[短][系统][sub][.][.][.][.][.][.][.][0][CN]").toUtf8());
    {
        kv::AccessG frame(dir.path());
        EXPECT_EQ(okText(), QStringLiteral("确定|取消"));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
    }
    writeSysName("[A][B][sub][.][.][.][.][.][.][.][0][E]");
    kv::AccessG frame(dir.path());
    EXPECT_EQ(okText(), "OK|Cancel");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

TEST_F(FrameTest, OpeningALibraryOfTheOtherLanguageSaysWhenTheMenusChange) {
    QTemporaryDir other;
    // Same as writeSysName, but for any folder. A failing ASSERT returns only from the lambda.
    const auto write = [](const QString& folder, const QByteArray& bytes) {
        QDir(folder).mkpath("KVLib");
        QFile f(folder + "/KVLib/SysName.TXT");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    writeSysName("[A][B][sub][.][.][.][.][.][.][.][0][E]");
    write(other.path(), QStringLiteral("[短][系统][sub][.][.][.][.][.][.][.][0][CN]").toUtf8());
    kv::AccessG frame(dir.path());
    // openLibrary returns 0 when the library opens. Switching to a library of the other language
    // gives exactly one message, and the menus keep the language the program started with.
    ASSERT_EQ(frame.openLibrary(other.path()), 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].second,
              "This library's interface is Chinese. Korvane keeps English menus until it is "
              "started again with this library.");
    EXPECT_EQ(frame.menuBar()->actions()[0]->text(), "&File"); // unchanged until the next start
    messages.clear();
    // Reopening the library the frame started with matches its language, so it reports nothing.
    ASSERT_EQ(frame.openLibrary(dir.path()), 0); // the language it started with: nothing to say
    EXPECT_TRUE(messages.messages.empty());
}

// File > Recent libraries lists the libraries of earlier runs, the one started with included, and
// the frame of the next start stands where this one was left.
TEST_F(FrameTest, TheNextStartListsTheRecentLibrariesAndKeepsTheLayout) {
    // Gives the test a settings store of its own, so the recent list and layout saved below stay
    // apart from the user's settings. The second frame reads what the first one saved.
    kvtest::PrivateSettings store;
    QTemporaryDir other;
    writeSysName("[A][B][sub][.][.][.][.][.][.][.][0][E]");
    QDir(other.path()).mkpath("KVLib");
    // Both libraries are English, so opening the second one produces no language message.
    ASSERT_TRUE(QFile::copy(dir.filePath("KVLib/SysName.TXT"), other.filePath("KVLib/SysName.TXT")));
    const auto recentTexts = [](kv::AccessG& frame) {
        QStringList out;
        for (QAction* a : frame.menus().recentMenu()->actions())
            out << a->text();
        return out;
    };
    QRect left;
    {
        kv::AccessG frame(dir.path());
        kv::ShowFrame(frame, kv::FrameLayout()); // nothing remembered: the whole screen
        EXPECT_TRUE(frame.isVisible());
        // Entries read "&N path" with native separators.
        frame.rememberLibrary(dir.path()); // as main() does for the library it starts with
        EXPECT_EQ(recentTexts(frame), QStringList{"&1 " + QDir::toNativeSeparators(dir.path())});
        ASSERT_EQ(frame.openLibrary(other.path()), 0);
        // Leaves the whole-screen state ShowFrame chose, so that setGeometry takes effect and the
        // geometry left behind is exactly 120,90 700x500.
        frame.showNormal();
        frame.setGeometry(120, 90, 700, 500);
        left = frame.geometry();
        // Exit inside the block. The frame built after restart sees the recent list and the
        // geometry from this run.
        frame.onCommand(kv::cmd::FileExit);
    }
    ASSERT_TRUE(store.restart());
    kv::AccessG frame(dir.path());
    // The library opened last comes first, so other is &1 and the starting library moves to &2.
    EXPECT_EQ(recentTexts(frame), QStringList({"&1 " + QDir::toNativeSeparators(other.path()),
                                               "&2 " + QDir::toNativeSeparators(dir.path())}));
    EXPECT_TRUE(frame.menus().recentMenu()->isEnabled());
    kv::ShowFrame(frame, kv::FrameLayout());
    EXPECT_EQ(frame.geometry(), left);
    // A layout Qt cannot read is no layout: the frame fills the screen.
    kv::AccessG third(dir.path());
    // An unreadable layout string gives the same result as no layout, so the frame must differ
    // from the remembered geometry.
    kv::ShowFrame(third, "not a layout");
    EXPECT_TRUE(third.isVisible());
    EXPECT_NE(third.geometry(), left);
}

TEST_F(FrameTest, CopyAndPrintWithoutAWindowSayWhy) {
    kv::AccessG frame(dir.path());
    // The welcome window is open but does not count as a window Copy and Print can act on.
    ASSERT_NE(frame.welcome(), nullptr); // only the welcome window is open
    for (int id : {kv::cmd::FileCopy, kv::cmd::FilePrint}) {
        messages.clear();
        frame.onCommand(id);
        ASSERT_EQ(messages.messages.size(), 1u) << id;
        EXPECT_EQ(messages.messages[0].second,
                  "Copy and Print work on the active window: open a map or a table first.");
    }
    auto* child = new RecordingChild;
    frame.addChild(child);
    // Copy goes to the active subwindow, so the new child is made active explicitly.
    frame.mdi()->setActiveSubWindow(frame.mdi()->subWindowList().last());
    messages.clear();
    frame.onCommand(kv::cmd::FileCopy);
    // No message once there is a window; the command goes to the child instead.
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(child->commands.size(), 1u);
    EXPECT_EQ(child->commands[0].first, kv::cmd::FileCopy);
}

TEST_F(FrameTest, MissingSysNameGivesEnglishAndEmptyCaption) {
    kv::AccessG frame(dir.path());
    EXPECT_EQ(kv::G().LanguageFlag, 0);
    // Two blanks, because both caption fields are empty when SysName.TXT is absent.
    EXPECT_EQ(frame.windowTitle(), "Welcome to  -> ");
}

TEST_F(FrameTest, DispatchForwardsToTheActiveChildAndIgnoresWithout) {
    kv::AccessG frame(dir.path());
    // The welcome window closes too, leaving no active child. A forwarded command must then be
    // dropped without a message.
    frame.closeAllChildren(); // no welcome window: nothing to forward to
    frame.onCommand(kv::cmd::MapZoomIn); // ignored, no crash
    EXPECT_TRUE(messages.messages.empty());

    auto* child = new RecordingChild;
    frame.addChild(child);
    // Only the low 16 bits identify the command. 0x10000 | MapZoomIn reaches the child as
    // MapZoomIn, with its parameter 7 intact.
    frame.onCommand(0x10000 | kv::cmd::MapZoomIn, 7); // the high word is not part of the identifier
    ASSERT_EQ(child->commands.size(), 1u);
    EXPECT_EQ(child->commands[0], std::make_pair(kv::cmd::MapZoomIn, 7LL));
    // Frame-owned commands never reach the child.
    frame.onCommand(kv::cmd::ToolsCallPlugin);
    frame.onCommand(kv::cmd::OpenPhotograph);
    EXPECT_EQ(child->commands.size(), 1u);
    EXPECT_TRUE(
        messages.has("Error Message", "No plug-in is open: open one first (Tools, Open plug-in)"));
    // A registered handler receives its command and parameter.
    long long got = -1;
    // A handler registered for a frame-owned command receives its parameter, here 5.
    frame.setCommandHandler(kv::cmd::Open3D, [&](long long p) { got = p; });
    frame.onCommand(kv::cmd::Open3D, 5);
    EXPECT_EQ(got, 5);
}

TEST_F(FrameTest, PhotographCommandDestroysTheWelcomeWindowOnlyWhenItOpensSomething) {
    kv::AccessG frame(dir.path());
    // With no handler, nothing opens, so the welcome window must stay.
    frame.onCommand(kv::cmd::OpenPhotograph); // nothing can open it: the welcome window stays
    EXPECT_NE(frame.welcome(), nullptr);
    int opened = 0;
    frame.setCommandHandler(kv::cmd::OpenPhotograph, [&](long long) {
        // Inside the handler the welcome window is already gone, so the frame destroys it before
        // handing over the command.
        EXPECT_EQ(frame.welcome(), nullptr);
        ++opened;
    });
    frame.onCommand(kv::cmd::OpenPhotograph);
    EXPECT_EQ(opened, 1);
}

TEST_F(FrameTest, AutoOpenFiresOnceAndAnEarlierOpenCancelsIt) {
    {
        kv::AccessG frame(dir.path());
        int opens = 0;
        // Comma expression: counts the call, then returns 0 as a successful open.
        frame.setOpenMapHandler([&](kv::AccessG&) { return ++opens, 0; });
        // Constructing the frame arms auto-open: the pending flag is 1 and TimerAutoOpen runs.
        EXPECT_EQ(kv::G().AutoOpenPending, 1);
        EXPECT_TRUE(frame.timerActive(kv::cmd::TimerAutoOpen));
        ASSERT_NE(frame.welcome(), nullptr);
        // Calls the timer handler directly, as if the tick had fired.
        frame.onTimer(kv::cmd::TimerAutoOpen);
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(kv::G().AutoOpenPending, 0);
        EXPECT_FALSE(frame.timerActive(kv::cmd::TimerAutoOpen));
        EXPECT_EQ(frame.welcome(), nullptr); // the first Open destroys the welcome window
        // No children remain: the welcome window was destroyed and the handler opened no window.
        EXPECT_EQ(frame.childCount(), 0);
    }
    {
        kv::AccessG frame(dir.path());
        int opens = 0;
        frame.setOpenMapHandler([&](kv::AccessG&) { return ++opens, 0; });
        // An Open chosen before the tick clears the pending flag and stops the timer, so auto-open
        // never opens a second map.
        frame.onCommand(kv::cmd::FileOpen);
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(kv::G().AutoOpenPending, 0);
        EXPECT_FALSE(frame.timerActive(kv::cmd::TimerAutoOpen));
    }
}

TEST_F(FrameTest, AutoOpenWaitsForAModalDialogToClose) {
    kv::AccessG frame(dir.path());
    int opens = 0;
    frame.setOpenMapHandler([&](kv::AccessG&) { return ++opens, 0; });
    {
        // A modal dialog over the frame, destroyed at the end of this block.
        QDialog about(&frame);
        about.setModal(true);
        about.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &about);
        // A tick while a modal dialog is up opens nothing. The flag and timer are kept, so the
        // tick after the dialog closes retries.
        frame.onTimer(kv::cmd::TimerAutoOpen);
        EXPECT_EQ(opens, 0);
        EXPECT_EQ(kv::G().AutoOpenPending, 1);
        EXPECT_TRUE(frame.timerActive(kv::cmd::TimerAutoOpen));
    }
    frame.onTimer(kv::cmd::TimerAutoOpen);
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(frame.timerActive(kv::cmd::TimerAutoOpen));
    // Once fired, the timer is off and the flag is cleared, so a late tick must not open again.
    frame.onTimer(kv::cmd::TimerAutoOpen); // it fired once; a stray tick opens nothing more
    EXPECT_EQ(opens, 1);
}

TEST_F(FrameTest, ExitClosesEveryChildAndRunsShutdownOnce) {
    int registered = 0, unregistered = 0;
    // The three hooks here are nullptr, a registration returning a status, and an unregistration.
    // They are static state of AccessG, so the test resets them at its end; otherwise they would
    // reach later tests.
    kv::AccessG::setLibraryHooks(
        {nullptr, [&] { return ++registered, 0; }, [&] { ++unregistered; }});
    {
        kv::AccessG frame(dir.path());
        EXPECT_EQ(registered, 1);
        // QPointer becomes null when its child is destroyed, so the test can see that Exit deleted
        // every child.
        std::vector<QPointer<RecordingChild>> kids;
        for (int i = 0; i < 3; ++i) {
            auto* c = new RecordingChild;
            kids.emplace_back(c);
            frame.addChild(c);
        }
        // Three children plus the welcome window.
        EXPECT_EQ(frame.childCount(), 4); // three plus the welcome window
        frame.onCommand(kv::cmd::FileExit);
        EXPECT_EQ(frame.childCount(), 0);
        for (auto& k : kids)
            EXPECT_TRUE(k.isNull());
        // Exit runs the unregistration once. The frame's destructor at the end of this block must
        // not run it again.
        EXPECT_EQ(unregistered, 1);
    }
    EXPECT_EQ(unregistered, 1); // destruction after Exit does not unregister twice
    kv::AccessG::setLibraryHooks({});
}

TEST_F(FrameTest, FailedRegistrationClosesTheFrameWithoutUnregistering) {
    int unregistered = 0;
    // Registration returning -1 makes the start fail. Since nothing was registered, unregistration
    // must not run.
    kv::AccessG::setLibraryHooks({nullptr, [] { return -1; }, [&] { ++unregistered; }});
    kv::AccessG frame(dir.path());
    frame.show();
    // Lets the frame handle the close that follows the failed registration before its visibility
    // is checked.
    QApplication::processEvents();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_TRUE(frame.startupFailed()); // the program then ends with a non-zero status
    EXPECT_EQ(unregistered, 0);
    kv::AccessG::setLibraryHooks({});
}

TEST_F(FrameTest, HelpOpensTheHelpPageWithoutAShell) {
    kv::AccessG frame(dir.path());
    QStringList opened;
    // Records the arguments instead of starting a program; 0 means the launch succeeded. The hook
    // is reset before the checks, so a failed check cannot leave it in place.
    kv::SetLaunchHook([&](const QString&, const QStringList& args) { return opened << args, 0; });
    frame.onCommand(kv::cmd::HelpHelp);
    kv::SetLaunchHook({});
    // The only argument is the help file path, not a shell command line.
    EXPECT_EQ(opened, QStringList{frame.helpPath()});
    frame.onCommand(kv::cmd::HelpAbout);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "About");
}

TEST_F(FrameTest, HelpWithoutADesktopBrowserShowsThePageInAWindowOfItsOwn) {
    QFile page(dir.filePath("Help.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>Moving around</h1></body></html>");
    page.close();
    kv::AccessG frame(dir.path());
    ASSERT_EQ(frame.helpPath(), page.fileName());
    // -1 reports a failed launch, which makes the frame show the page in its own QTextBrowser.
    kv::SetLaunchHook([](const QString&, const QStringList&) { return -1; });
    frame.onCommand(kv::cmd::HelpHelp);
    frame.onCommand(kv::cmd::HelpHelp); // the same window again, not a second one
    kv::SetLaunchHook({});
    ASSERT_NE(frame.helpWindow(), nullptr);
    EXPECT_TRUE(frame.helpWindow()->isVisible());
    EXPECT_TRUE(frame.helpWindow()->toPlainText().contains("Moving around"));
    // One browser after two HelpHelp commands: the second one reuses the window.
    EXPECT_EQ(frame.findChildren<QTextBrowser*>().size(), 1);
    // Falling back to the frame's own window is not an error, so nothing is reported.
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FrameTest, ToolbarAndMdiClientGeometry) {
    kv::AccessG frame(dir.path());
    frame.resize(1200, 800);
    frame.show();
    QApplication::processEvents();
    // A toolbar 43 px high spans the central widget's width. The MDI area starts at y 44 and is 43
    // px shorter than the central widget.
    EXPECT_EQ(frame.toolbar()->geometry(), QRect(0, 0, frame.centralWidget()->width(), 43));
    EXPECT_EQ(frame.mdi()->geometry().top(), 44);
    EXPECT_EQ(frame.mdi()->height(), frame.centralWidget()->height() - 43);
}

TEST_F(FrameTest, ClosingAChildByHandAsksItFirst) {
    kv::AccessG frame(dir.path());
    auto* keeps = new RecordingChild;
    keeps->agrees = false;
    QPointer<QMdiSubWindow> keepSub = frame.addChild(keeps);
    auto* goes = new RecordingChild;
    QPointer<QMdiSubWindow> goSub = frame.addChild(goes);
    // The close box of an MDI child is the same close request the frame makes at Exit.
    goSub->close();
    keepSub->close();
    // Closed subwindows are deleted later. Delivering the deferred deletes makes the QPointer
    // checks see the result.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(goSub.isNull());
    ASSERT_FALSE(keepSub.isNull()); // a child that does not agree stays
    EXPECT_EQ(keeps->asked, 1);
}

TEST_F(FrameTest, ClosingAWindowActivatesTheOneUsedBeforeIt) {
    kv::AccessG frame(dir.path());
    frame.resize(900, 700);
    frame.show();
    QMdiSubWindow* first = frame.addChild(new RecordingChild);
    QMdiSubWindow* second = frame.addChild(new RecordingChild);
    QPointer<QMdiSubWindow> third = frame.addChild(new RecordingChild);
    // The activation order is first (minimized), second, third. Closing third must go back to
    // second, the window used before it.
    first->showMinimized();
    frame.mdi()->setActiveSubWindow(second);
    frame.mdi()->setActiveSubWindow(third);
    third->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_TRUE(third.isNull());
    EXPECT_EQ(frame.mdi()->activeSubWindow(), second);
}

TEST_F(FrameTest, ShortcutsAndTheWindowMenu) {
    kv::AccessG frame(dir.path());
    frame.resize(900, 700);
    frame.show();
    const std::pair<int, QKeySequence> shortcuts[] = {
        {kv::cmd::FileOpen, QKeySequence("Ctrl+O")}, {kv::cmd::HelpHelp, QKeySequence("F1")},
        {kv::cmd::FileExit, QKeySequence("Ctrl+Q")}, {kv::cmd::ViewGoto, QKeySequence("Ctrl+G")},
        {kv::cmd::ViewHome, QKeySequence()}, // Home is the map window's own key
    };
    for (const auto& [id, keys] : shortcuts)
        EXPECT_EQ(frame.menus().action(id)->shortcut(), keys) << id;

    QMdiSubWindow* a = frame.addChild(new RecordingChild);
    a->setWindowTitle("Terrain");
    QMdiSubWindow* b = frame.addChild(new RecordingChild);
    b->setWindowTitle("Network");
    frame.fillWindowMenu();
    emit frame.menus().windowMenu()->aboutToShow(); // made anew as it opens, not appended
    const QStringList listed = menuTexts(frame.menus().windowMenu());
    ASSERT_EQ(listed.size(), 6); // Cascade, Tile, separator, welcome window and the two maps
    EXPECT_EQ(listed.mid(0, 3), QStringList({"40301=Cascade", "40302=Tile", "-"}));
    // The welcome window is &1, so the maps are numbered &2 and &3. Their data is 0 because they
    // are not commands.
    EXPECT_EQ(listed.mid(4), QStringList({"0=&2 Terrain", "0=&3 Network"}));
    // The check mark follows the active window, which is the last child added.
    EXPECT_TRUE(frame.menus().windowMenu()->actions().last()->isChecked()); // the active one
    // Entry 4 is Terrain, so triggering it activates subwindow a.
    frame.menus().windowMenu()->actions()[4]->trigger();
    EXPECT_EQ(frame.mdi()->activeSubWindow(), a);
    // Windows placed on top of each other are spread out by Cascade and Tile.
    a->setGeometry(0, 0, 300, 200);
    b->setGeometry(0, 0, 300, 200);
    frame.onCommand(kv::cmd::WindowCascade);
    EXPECT_NE(a->pos(), b->pos());
    frame.onCommand(kv::cmd::WindowTile);
    EXPECT_FALSE(a->geometry().intersects(b->geometry()));
}

TEST_F(FrameTest, WelcomeWindowClosedByHandIsForgotten) {
    kv::AccessG frame(dir.path());
    ASSERT_NE(frame.welcome(), nullptr);
    // The welcome window is the first subwindow, and closing its subwindow must clear
    // frame.welcome().
    QMdiSubWindow* sub = frame.mdi()->subWindowList().first();
    ASSERT_EQ(sub->widget(), frame.welcome());
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame.welcome(), nullptr);
    // Neither resizing the client nor the first Open touches the closed window.
    frame.resize(900, 700);
    frame.show();
    QApplication::processEvents();
    int opens = 0;
    frame.setOpenMapHandler([&](kv::AccessG&) { return ++opens, 0; });
    frame.onCommand(kv::cmd::FileOpen);
    EXPECT_EQ(opens, 1);
}

// A receiver connected at exit: the frame's shutdown ends and joins the reader and closes the
// port, and its timer 313 is the one that asked for reads.
TEST_F(FrameTest, ShutdownDisconnectsTheGpsReceiver) {
    writeSysName("[A][B][sub][.][.][.][.][.][.][.][0][E]");
    // openpty provides a real terminal device for the GPS code to open. The slave end is closed
    // here, and only its name is kept.
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    kv::GpsState& gps = kv::Gps();
    {
        kv::AccessG frame(dir.path());
        gps.PortName = QString::fromUtf8(name);
        gps.ConnectRequest = kv::kGpsConnect;
        // apply returns 0 once connected, and the connection starts the frame's GPS timer.
        ASSERT_EQ(gps.apply(), 0);
        EXPECT_TRUE(frame.timerActive(kv::cmd::TimerGps));
        // One tick posts a read request. The loop waits up to about one second (500 × 2 ms) for
        // the reader thread to take it.
        frame.onTimer(kv::cmd::TimerGps);
        for (int i = 0; i < 500 && gps.readRequestPending(); ++i)
            QThread::msleep(2);
        EXPECT_FALSE(gps.readRequestPending()); // the reader took the request
        EXPECT_EQ(gps.GPS_Read_Thread_Runing, 1);
        // Shutdown stops the reader thread, closes the port and stops the timer, so none of them
        // outlive the frame.
        frame.shutdown();
        EXPECT_EQ(gps.GPS_Read_Thread_Runing, 0);
        EXPECT_EQ(gps.GPS_Serial_Port_Open, 0);
        EXPECT_FALSE(frame.timerActive(kv::cmd::TimerGps));
    }
    ::close(master);
    // Neither the connection nor the shutdown reports anything.
    EXPECT_TRUE(messages.messages.empty());
}
