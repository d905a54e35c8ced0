// The note/track file type: a desktop that knows packaging/korvane-notes.xml tells Korvane's
// files by their name and by their first line, and nothing else for one of them.
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr char kType[] = "application/x-korvane-notes";

TEST(NoteFileType, KnownByNameAndByFirstLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only our type's description: no system or user database is read.
    const QString data = dir.filePath("share");
    ASSERT_TRUE(QDir().mkpath(data + "/mime/packages"));
    ASSERT_TRUE(QFile::copy(KORVANE_SOURCE_DIR "/packaging/korvane-notes.xml",
                            data + "/mime/packages/korvane.xml"));
    qputenv("XDG_DATA_DIRS", data.toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("home").toUtf8());

    const QByteArray note = "NOTE\tRecordN=1\r\nData formating\r\n";
    const QByteArray track = "TRACK\tRecordN=12\r\nData formating\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ours;
    };
    const Case cases[] = {
        {"walk.mnt", note, true},
        {"walk-copy", note, true},     // by its first line alone
        {"ROUTE.MNT", track, true},
        {"saved", track, true},
        {"notes", "NOTES on the trip\n", false},
        {"list", "TRACK 1\tRecordN=3\n", false},
        {"later", "Data formating\nNOTE\tRecordN=1\n", false}, // only the first line counts
    };
    QMimeDatabase db;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(db.mimeTypeForFile(path).name() == kType, c.ours)
            << db.mimeTypeForFile(path).name().toStdString();
        if (c.ours)
            EXPECT_EQ(db.mimeTypeForFile(path, QMimeDatabase::MatchContent).name(), kType);
    }
    const QMimeType type = db.mimeTypeForName(kType);
    ASSERT_TRUE(type.isValid());
    EXPECT_TRUE(type.globPatterns().contains("*.mnt"));
    EXPECT_TRUE(type.inherits("text/plain"));
    EXPECT_FALSE(type.comment().isEmpty());
}

} // namespace
