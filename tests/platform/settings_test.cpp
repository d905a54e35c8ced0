// The store of remembered settings: what is written is read by the next start, and whatever a
// damaged or foreign store holds is read as the defaults, never passed on.
#include "platform/DialogRunner.h"
#include "platform/Settings.h"
#include "support/PrivateSettings.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void WriteStore(const QString& folder, const QByteArray& ini) {
    QDir().mkpath(folder + "/korvane");
    QFile f(folder + "/korvane/korvane.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ini);
}

TEST(Settings, WhatIsWrittenIsReadByTheNextStart) {
    QTemporaryDir libraries;
    const QString one = libraries.filePath("one"), two = libraries.filePath("two");
    QDir().mkpath(one + "/notes");
    QDir().mkpath(two + "/prints");
    static const char kBytes[] = "\x01\xd9\xd0\xcb\x00\x03\x00\x00 geometry";
    const QByteArray layout(kBytes, sizeof kBytes - 1); // bytes of every kind, zeros too
    kvtest::PrivateSettings store;
    EXPECT_TRUE(kv::SettingsFile().startsWith(store.path()));
    kv::RememberFrameLayout(layout);
    kv::RememberLibrary(one);
    kv::RememberLibrary(two);
    kv::RememberLibrary(one + "/"); // the same folder again goes to the front, once
    kv::RememberGpsPort("/dev/ttyUSB0");
    kv::RememberNoteFile(one + "/notes/walk.mnt");
    kv::RememberPdfFile(two + "/prints/map.pdf");
    {
        kv::SettingsWrite w;
        w.set("test/number", 17);
        w.set("test/flag", true);
        w.set("test/text", QStringLiteral("北 and south"));
    }
    ASSERT_TRUE(store.restart());
    EXPECT_EQ(kv::FrameLayout(), layout);
    EXPECT_EQ(kv::RecentLibraries(), QStringList({one, two}));
    EXPECT_EQ(kv::GpsPort("COM1", 64), "/dev/ttyUSB0");
    EXPECT_EQ(kv::NoteFolder(), one + "/notes");
    EXPECT_EQ(kv::PdfFolder(), two + "/prints");
    EXPECT_EQ(kv::RememberedInt("test/number", 0, 0, 100), 17);
    EXPECT_TRUE(kv::RememberedFlag("test/flag", false));
    EXPECT_EQ(kv::RememberedText("test/text"), QStringLiteral("北 and south"));
}

TEST(Settings, AnEmptyStoreGivesTheDefaults) {
    kvtest::PrivateSettings store;
    EXPECT_TRUE(kv::FrameLayout().isEmpty());
    EXPECT_TRUE(kv::RecentLibraries().isEmpty());
    EXPECT_EQ(kv::GpsPort("COM1", 64), "COM1");
    EXPECT_EQ(kv::NoteFolder(), "");
    EXPECT_EQ(kv::PdfFolder(), "");
    EXPECT_EQ(kv::RememberedInt("test/number", 5, 0, 10), 5);
    EXPECT_FALSE(kv::RememberedFlag("test/flag", false));
    EXPECT_FALSE(kv::Remembers("test/number"));
}

TEST(Settings, DamagedEntriesAreReadAsTheDefaults) {
    kvtest::PrivateSettings store;
    const QString port70(70, u'x');
    WriteStore(store.path(),
               "[frame]\ngeometry=not a geometry\n"
               "[gps]\nport=" +
                   port70.toUtf8() +
                   "\n"
                   "[folders]\nnotes=/no/such/folder\npdf=\n"
                   "[libraries]\nrecent=/l/a, relative/b, /l/a, /l/c/, /l/d, /l/e, /l/f, /l/g\n"
                   "[test]\nbig=101\nsmall=-1\nword=ten\nhalf=2.5\nflag=maybe\nyes=true\n");
    EXPECT_TRUE(kv::FrameLayout().isEmpty());
    EXPECT_EQ(kv::GpsPort("COM1", 64), "COM1");
    EXPECT_EQ(kv::NoteFolder(), "");
    EXPECT_EQ(kv::PdfFolder(), "");
    // Absolute folders only, each once, cleaned, at most five.
    EXPECT_EQ(kv::RecentLibraries(), QStringList({"/l/a", "/l/c", "/l/d", "/l/e", "/l/f"}));
    const struct {
        const char* key;
        int expected;
    } numbers[] = {{"test/big", 7},
                   {"test/small", 7},
                   {"test/word", 7},
                   {"test/half", 7},
                   {"test/missing", 7}};
    for (const auto& c : numbers)
        EXPECT_EQ(kv::RememberedInt(c.key, 7, 0, 100), c.expected) << c.key;
    EXPECT_TRUE(kv::RememberedFlag("test/flag", true));
    EXPECT_FALSE(kv::RememberedFlag("test/flag", false));
    EXPECT_TRUE(kv::RememberedFlag("test/yes", false));
}

// The list of recent libraries the program kept before, one folder a line in a text file of its
// own, is taken over once.
TEST(Settings, TheEarlierListOfRecentLibrariesIsTakenOver) {
    kvtest::PrivateSettings store;
    QDir().mkpath(store.path() + "/korvane");
    QFile old(store.path() + "/korvane/recent-libraries");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("/libs/alps\n/libs/colorado\n\n");
    old.close();
    EXPECT_EQ(kv::RecentLibraries(), QStringList({"/libs/alps", "/libs/colorado"}));
    kv::RememberLibrary("/libs/sample");
    EXPECT_EQ(kv::RecentLibraries(), QStringList({"/libs/sample", "/libs/alps", "/libs/colorado"}));
    ASSERT_TRUE(old.remove());
    EXPECT_EQ(kv::RecentLibraries(), QStringList({"/libs/sample", "/libs/alps", "/libs/colorado"}));
}

// Without a printer the picture goes to a PDF file; the file chooser starts where the last one was
// saved, in this run or an earlier one.
TEST(Settings, ThePdfChooserStartsInTheFolderOfTheLastPdf) {
    kvtest::PrivateSettings store;
    QTemporaryDir prints;
    kv::ScriptedDialogs dialogs;
    dialogs.saveFiles << prints.filePath("first.pdf");
    QPrinter printer;
    EXPECT_EQ(kv::ChoosePdfFile(dialogs, printer), kv::PrinterChoice::Chosen);
    EXPECT_EQ(printer.outputFileName(), prints.filePath("first.pdf"));
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    // Cancelled: nothing chosen, nothing forgotten.
    EXPECT_EQ(kv::ChoosePdfFile(dialogs, printer), kv::PrinterChoice::Cancelled);
    EXPECT_EQ(dialogs.saveFolders, QStringList({"", prints.path()}));
    EXPECT_EQ(kv::PdfFolder(), prints.path());
}

} // namespace
