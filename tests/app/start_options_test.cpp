// korvane's command line, the library folder it starts on, and where the installed program
// finds its help page.
#include "app/Frame.h"
#include "app/StartOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes any missing parent folders, then creates an empty file; a failed open ends only this
// helper, so the calling test goes on after a fatal failure here.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class StartOptionsTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary tree: "lib" holding KVLib/SysName.TXT, and walk.mnt as an
    // ordinary file beside it, so arguments can be told apart as folder or file.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        library = dir.filePath("lib");
        touch(library + "/KVLib/SysName.TXT");
        notes = dir.filePath("walk.mnt");
        touch(notes);
    }
    QTemporaryDir dir;
    QString library, notes;
};

TEST_F(StartOptionsTest, ReadsTheMapAndTheView) {
    struct Case {
        QStringList args;
        int layer, row, column;
        bool centred;
    };
    // Without --layer the layer stays -1 and row and column stay 1; --row with --column alone sets
    // layer 0; --lat/--lon sets only centred. Option order does not matter.
    const Case cases[] = {
        {{"--map", "M"}, -1, 1, 1, false},
        {{"--map", "M", "--layer", "2"}, 2, 1, 1, false},
        {{"--map", "M", "--row", "5", "--column", "7"}, 0, 5, 7, false},
        {{"--layer", "4", "--map", "M", "--column", "9", "--row", "8"}, 4, 8, 9, false},
        {{"--map", "M", "--lat", "-33.5", "--lon", "151.25"}, -1, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const kv::StartOptions o = kv::ParseStartOptions(QStringList{library} + c.args);
        ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        EXPECT_EQ(o.folder, library);
        EXPECT_EQ(o.map, "M");
        EXPECT_EQ(o.layer, c.layer);
        EXPECT_EQ(o.row, c.row);
        EXPECT_EQ(o.column, c.column);
        EXPECT_EQ(o.centred, c.centred);
        EXPECT_TRUE(o.opensMap());
    }
    // Parsed with no library folder, so only the numbers are checked here.
    const kv::StartOptions o = kv::ParseStartOptions({"--map", "M", "--lat", "-33.5", "--lon", "151.25"});
    EXPECT_DOUBLE_EQ(o.lat, -33.5);
    EXPECT_DOUBLE_EQ(o.lon, 151.25);
}

TEST_F(StartOptionsTest, RefusesWhatKorvaneRenderRefuses) {
    // Refused: a missing value; layers 5, -1 or "x"; row 0; row without column or column without
    // row; latitude without longitude; a position mixed with a layer or row and column; latitude
    // 91, "nan" or "7e"; view options without --map; unknown options; a path that does not exist.
    const QStringList refused[] = {
        {"--map"},
        {"--map", "M", "--layer", "5"},
        {"--map", "M", "--layer", "-1"},
        {"--map", "M", "--layer", "x"},
        {"--map", "M", "--row", "0", "--column", "1"},
        {"--map", "M", "--row", "2"},
        {"--map", "M", "--column", "2"},
        {"--map", "M", "--lat", "46"},
        {"--map", "M", "--lat", "46", "--lon", "7", "--layer", "1"},
        {"--map", "M", "--lat", "46", "--lon", "7", "--row", "1", "--column", "1"},
        {"--map", "M", "--lat", "91", "--lon", "7"},
        {"--map", "M", "--lat", "nan", "--lon", "7"},
        {"--map", "M", "--lat", "46", "--lon", "7e"},
        {"--layer", "1"},
        {"--lat", "46", "--lon", "7"},
        {"--frobnicate"},
        {"/no/such/place"},
        {"--screenshot"},
    };
    for (const QStringList& args : refused) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const kv::StartOptions o = kv::ParseStartOptions(args);
        EXPECT_FALSE(o.error.isEmpty());
        // Every refusal must fill both the English and the Chinese message.
        EXPECT_FALSE(o.errorChinese.isEmpty());
    }
    // A second folder argument is refused, not taken as a note file.
    const kv::StartOptions twoFolders = kv::ParseStartOptions({library, dir.path()});
    EXPECT_FALSE(twoFolders.error.isEmpty());
}

// A folder is the library, a file the note/track file, in either order.
TEST_F(StartOptionsTest, TellsTheLibraryFromTheNoteFile) {
    for (const QStringList& args : {QStringList{library, notes}, QStringList{notes, library}}) {
        const kv::StartOptions o = kv::ParseStartOptions(args);
        ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        EXPECT_EQ(o.folder, library);
        EXPECT_EQ(o.notes, QFileInfo(notes).absoluteFilePath());
        EXPECT_TRUE(o.map.isEmpty());
        EXPECT_TRUE(o.opensMap()); // the dialog chooses the map
    }
    // A library folder by itself opens no map.
    EXPECT_FALSE(kv::ParseStartOptions({library}).opensMap());
}

TEST_F(StartOptionsTest, StartsOnTheCurrentFolderElseTheLastLibrary) {
    const QString empty = dir.filePath("empty");
    const QString gone = dir.filePath("gone");
    QDir().mkpath(empty);
    // Traced: "library" as the current folder wins at once; from "empty", the list is walked past
    // "gone" (missing) and "empty" to "library"; with no list entry usable, or an empty list, the
    // current folder is kept.
    EXPECT_EQ(kv::ChooseStartFolder(library, {empty}), library);
    EXPECT_EQ(kv::ChooseStartFolder(empty, {gone, empty, library}), library);
    EXPECT_EQ(kv::ChooseStartFolder(empty, {gone}), empty);
    EXPECT_EQ(kv::ChooseStartFolder(empty, {}), empty);
}

TEST_F(StartOptionsTest, UsageInBothLanguagesNamesTheMapOptions) {
    for (bool chinese : {false, true}) {
        const QString usage = kv::StartUsage(chinese);
        for (const char* option : {"--map", "--layer", "--row", "--column", "--lat", "--lon"})
            EXPECT_TRUE(usage.contains(option)) << option;
    }
    // The Chinese text must contain this usage heading and differ from the English text.
    EXPECT_TRUE(kv::StartUsage(true).contains(QStringLiteral("用法")));
    EXPECT_NE(kv::StartUsage(true), kv::StartUsage(false));
}

// Installed under any prefix, the program finds <prefix>/share/korvane from <prefix>/bin; in
// the build folder the page beside it comes first; without either, the library folder's.
TEST_F(StartOptionsTest, FindsTheHelpPageFromTheProgramsFolder) {
    const QString prefix = dir.filePath("home/.local");
    const QString bin = prefix + "/bin";
    QDir().mkpath(bin);
    const QString installed = prefix + "/share/korvane/HelpCN.html";
    // Traced: with no installed page, the library's HelpCN.html; once
    // <prefix>/share/korvane/HelpCN.html exists, that; English wants Help.html, which is not
    // installed, so the library's; a HelpCN.html in bin itself then comes before the installed
    // page.
    EXPECT_EQ(kv::FindHelpPage(bin, library, true), library + "/HelpCN.html");
    touch(installed);
    EXPECT_EQ(kv::FindHelpPage(bin, library, true), installed);
    EXPECT_EQ(kv::FindHelpPage(bin, library, false), library + "/Help.html");
    touch(bin + "/HelpCN.html");
    EXPECT_EQ(kv::FindHelpPage(bin, library, true), bin + "/HelpCN.html");
}

} // namespace
