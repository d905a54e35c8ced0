#include "Library.h"
#include "app/Welcome.h"
#include "platform/AppGlobals.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

TEST(WelcomeSlide, ReversesAtBothEnds) {
    kv::SlideState s;
    std::vector<int> offsets;
    for (int t = 0; t < 25; ++t) {
        s.advance(100); // 10 pixels more than the 90-pixel view
        offsets.push_back(s.offset);
    }
    // Left for ten ticks to -10, then back right to 0, then left again.
    EXPECT_EQ(offsets[9], -10);
    EXPECT_EQ(offsets[10], -9);
    EXPECT_EQ(offsets[19], 0);
    EXPECT_EQ(offsets[20], -1);
    for (int o : offsets)
        EXPECT_TRUE(o <= 0 && o >= -10);
}

TEST(WelcomeSlide, NarrowPicturesStayStill) {
    for (int width : {0, 1, 60, 89, 90}) {
        kv::SlideState s;
        for (int t = 0; t < 200; ++t)
            s.advance(width);
        EXPECT_EQ(s.offset, 0) << width;
    }
}

TEST(Welcome, LayoutAndPictureInThePanel) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("KVLib");
    QImage pic(130, 50, QImage::Format_RGB32);
    pic.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(pic.save(dir.filePath("KVLib/Root.bmp"), "BMP"));
    kv::G().SysName = {};
    kv::G().SysName[1] = "Name";
    kv::BackgroundWindow w(dir.path());
    ASSERT_TRUE(w.hasPicture());
    w.resize(600, 300);
    w.layoutFor(QSize(600, 300));
    // The panel is no taller than the picture plus 10.
    EXPECT_EQ(w.layout().panel, QRect(10, 10, 100, 60));
    EXPECT_EQ(w.layout().shortTitle, QPoint(140, 21));
    EXPECT_EQ(w.layout().subtitle.y(), 300 / 2 + 30);
    w.onTimer(1129);
    EXPECT_EQ(w.slide().offset, -1);
    // The picture fills the panel (drawn at y = -2), red on the panel's back buffer.
    EXPECT_EQ(w.panel()->backBuffer().pixel(50, 20) & 0xFFFFFF, 0xFF0000u);
}

TEST(Welcome, MissingOrForeignPictureLeavesThePanelGrey) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("KVLib");
    {
        kv::BackgroundWindow w(dir.path());
        EXPECT_FALSE(w.hasPicture());
        w.onTimer(1129);
        EXPECT_EQ(w.slide().offset, 0);
    }
    QImage pic(130, 50, QImage::Format_RGB32);
    pic.fill(Qt::red);
    ASSERT_TRUE(pic.save(dir.filePath("KVLib/Root.bmp"), "PNG")); // not "BM"
    kv::BackgroundWindow w(dir.path());
    EXPECT_FALSE(w.hasPicture());
    w.onTimer(1129);
    EXPECT_EQ(w.panel()->backBuffer().pixel(50, 20) & 0xFFFFFF, 0xC0C0C0u);
}

TEST(Welcome, BrokenPicturesNeverCrashAndShowNothing) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("KVLib");
    QImage pic(120, 40, QImage::Format_RGB32);
    pic.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(pic.save(dir.filePath("KVLib/Root.bmp"), "BMP"));
    QFile f(dir.filePath("KVLib/Root.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    auto withInt = [&](int offset, qint32 value) {
        QByteArray b = good;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    struct C {
        const char* name;
        QByteArray bytes;
    };
    const C cases[] = {
        {"truncated", good.left(100)},
        {"header only", good.left(14 + 40)},
        {"zero width", withInt(18, 0)},
        {"negative width", withInt(18, -5)},
        {"huge height", withInt(22, 0x7FFFFFFF)},
        {"unknown bit depth",
         [&] {
             QByteArray b = good;
             b[28] = 7;
             return b;
         }()},
        {"header size larger than the file", withInt(14, 100000)},
    };
    for (const C& c : cases) {
        QFile out(dir.filePath("KVLib/Root.bmp"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        kv::BackgroundWindow w(dir.path());
        w.onTimer(1129); // the slide runs on whatever was read
        if (w.hasPicture()) {
            EXPECT_GT(w.picture().width(), 0) << c.name;
            EXPECT_LE(w.picture().height(), 40) << c.name; // never more rows than the file has
        }
    }
}

TEST(Welcome, SampleLibraryNameFitsTheWelcomeWindowInBothLanguages) {
    // The name the library maker gives the sample, in each language, measured with the welcome
    // window's own font.
    for (const char* language : {"en", "zh"}) {
        const std::string text = kv::libmake::SysNameText(kv::libmake::Options{}, language);
        const QString all = QString::fromUtf8(text.c_str());
        const int open = all.indexOf('[', all.indexOf('[') + 1);
        const QString name = all.mid(open + 1, all.indexOf(']', open) - open - 1);
        ASSERT_FALSE(name.isEmpty()) << language;
        EXPECT_TRUE(kv::SystemNameFits(name)) << language << ": " << name.toStdString();
    }
    // The check itself: a long name does not fit, a short one does.
    EXPECT_FALSE(kv::SystemNameFits("Korvane Sample Library"));
    EXPECT_TRUE(kv::SystemNameFits("Kor"));
}
