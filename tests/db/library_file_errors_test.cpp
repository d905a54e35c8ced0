// A driver error on a library file names the file and what is wrong with it, with the driver's
// words below; errors that say nothing about the file stay the driver's own.
#include "OdbcSandbox.h"
#include "db/LibraryFileErrors.h"
#include "db/Odbc.h"
#include "db/OdbcStatement.h"
#include "platform/AppGlobals.h"
#include "platform/Messages.h"

#include <QDir>
#include <gtest/gtest.h>

using kvtest::OdbcSandbox;

TEST(LibraryFileErrors, TheTextNamesTheFileAndWhatIsWrong) {
    struct Case {
        kv::LibraryFileState file;
        bool connecting;
        const char* words;
        const char* what; // empty: not about the file
    } cases[] = {
        {{"/lib/Map/dbMap.sqlite", false, 0}, true, "[SQLite]connect failed", "The file is missing."},
        {{"/lib/Map/dbMap.sqlite", true, 0}, false, "file is not a database (26)",
         "The file is empty: it holds no library."},
        {{"/lib/Map/dbMap.sqlite", true, 4096}, false, "file is not a database (26)",
         "The file is damaged or is not a library file."},
        {{"/lib/Map/dbMap.sqlite", true, 4096}, false, "database disk image is malformed (11)",
         "The file is damaged or is not a library file."},
        {{"/lib/Map/dbMap.sqlite", true, 4096}, false, "no such table: GeogMapH (1)",
         "The library has no table GeogMapH: it is not complete."},
        {{"/lib/Map/dbMap.sqlite", true, 4096}, true, "unable to open database file",
         "The driver cannot open it."},
        // A table of the user's own statement, a syntax error: the driver's words alone.
        {{"/lib/Map/dbMap.sqlite", true, 4096}, false, "no such table: Sales (1)", ""},
        {{"/lib/Map/dbMap.sqlite", true, 4096}, false, "near \"SELEC\": syntax error (1)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const QString driver = QString("S1000: ") + c.words;
        const QString text = kv::LibraryFileErrorText(c.file, c.connecting, c.words, driver);
        if (*c.what == 0) {
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            continue;
        }
        EXPECT_EQ(text, "Cannot read the library file\n" +
                            QDir::toNativeSeparators(c.file.File) + "\n" + c.what +
                            "\n\nThe driver said: " + driver);
    }
    kv::G().LanguageFlag = 1;
    EXPECT_TRUE(kv::LibraryFileErrorText({"/x.sqlite", true, 0}, false, "", "S1000: e")
                    .startsWith(QString::fromUtf8("无法读取资料库文件\n/x.sqlite\n文件是空的")));
    kv::G().LanguageFlag = 0;
}

// Through the real driver: an empty library file, a damaged one and a map library without its
// GeogMapH table, each met the way a map window meets it.
TEST(LibraryFileErrors, TheDriversErrorsOnLibraryFilesNameTheFile) {
    KV_REQUIRE_SQLITE_DRIVER();
    OdbcSandbox sandbox;
    sandbox.write("empty.sqlite", QByteArray());
    sandbox.write("damaged.sqlite", QByteArray(2048, 'j'));
    kvtest::Sqlite(sandbox.file("nomap.sqlite"), "CREATE TABLE GeogMapD(k INTEGER);");
    struct Case {
        const char* file;
        const char* what;
    } cases[] = {
        {"empty.sqlite", "The file is empty"},
        {"damaged.sqlite", "The file is damaged or is not a library file."},
        {"nomap.sqlite", "The library has no table GeogMapH"},
        {"missing.sqlite", "The file is missing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QString("KVErr%1").arg(&c - cases);
        sandbox.addDataSource(name, sandbox.file(c.file));
        kv::MessageRecorder messages;
        kv::OdbcHandles h;
        if (kv::ConnectHandles(h, name, kv::OdbcCredentials{}) == 0) {
            kv::OdbcStatement st(h);
            EXPECT_EQ(st.execute(QStringLiteral("SELECT * FROM GeogMapH")), -1);
        }
        kv::DisconnectHandles(h);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].first, "Error message");
        const QString text = messages.messages[0].second;
        EXPECT_TRUE(text.startsWith("Cannot read the library file\n" +
                                    QDir::toNativeSeparators(sandbox.file(c.file)) + "\n" + c.what))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\n\nThe driver said: ")) << text.toStdString();
    }
}
