// Print and copy of a window picture, and the MemoBoard's own rules, without any library.
#include "output/MemoBoard.h"
#include "output/Printing.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPicture>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Pages of a PDF file: its page objects.
int PdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QString text = QString::fromLatin1(f.readAll());
    return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

QImage testPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(10, 10, w / 2, h / 2, QColor(200, 30, 40));
    p.drawLine(0, 0, w - 1, h - 1);
    return img;
}

struct Language {
    explicit Language(int flag) { kv::G().LanguageFlag = flag; }
    ~Language() { kv::G().LanguageFlag = 0; }
};

} // namespace

TEST(PrintMapping, FillsThePageWidthAndKeepsProportions) {
    struct Case {
        int w, hp, vp, ew, eh;
    } cases[] = {
        {800, 4800, 6600, 800, 1100},  // the page is taller than wide
        {1000, 6600, 4800, 1000, 727}, // landscape: integer division truncates
        {1, 4800, 6600, 1, 1},         {0, 4800, 6600, 0, 0}, // no width: nothing to map
        {-5, 4800, 6600, 0, 0},        {800, 0, 6600, 0, 0},  // a page without pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " on " << c.hp << "x" << c.vp);
        const QSize s = kv::PrintMapping(c.w, c.hp, c.vp);
        EXPECT_EQ(s.width(), c.ew);
        EXPECT_EQ(s.height(), c.eh);
    }
}

// A window picture replayed on a page of a high-resolution device fills the page's width with
// the window's width, whatever the device's resolution.
TEST(PrintWindowPicture, ThePictureFillsThePageWidth) {
    QPicture picture;
    {
        QPainter p(&picture);
        p.fillRect(0, 0, 40, 30, Qt::red); // the left half of a window 80 pixels wide
    }
    for (int dotsPerMeter : {3780, 47244}) { // 96 and 1 200 dpi
        SCOPED_TRACE(dotsPerMeter);
        QImage page(480, 660, QImage::Format_RGB32);
        page.setDotsPerMeterX(dotsPerMeter);
        page.setDotsPerMeterY(dotsPerMeter);
        page.fill(Qt::white);
        {
            QPainter p(&page);
            ASSERT_TRUE(kv::PlayWindowPicture(p, picture, 80));
        }
        // 80 window pixels over 480 page pixels: 6 page pixels each.
        EXPECT_EQ(page.pixel(239, 10), qRgb(255, 0, 0));
        EXPECT_EQ(page.pixel(240, 10), qRgb(255, 255, 255));
        EXPECT_EQ(page.pixel(10, 179), qRgb(255, 0, 0));
        EXPECT_EQ(page.pixel(10, 180), qRgb(255, 255, 255));
        QPainter p(&page);
        EXPECT_FALSE(kv::PlayWindowPicture(p, picture, 0));
    }
}

TEST(PrintWindowPicture, PrintsOnePageToTheChosenPdf) {
    QTemporaryDir dir;
    kv::ScriptedDialogs dialogs;
    kv::MessageRecorder messages;
    const QString pdf = dir.filePath("map.pdf");
    dialogs.printFiles << pdf;
    const QImage picture = testPicture(800, 600);
    int drawn = 0;
    ASSERT_EQ(kv::PrintWindowPicture(picture.size(),
                                     [&](QPainter& p) {
                                         ++drawn;
                                         p.drawImage(0, 0, picture);
                                     }),
              0);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(dialogs.printersAsked, 1);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(PdfPages(pdf), 1);
    // The document's title, as the PDF writes it (UTF-16 with its byte-order mark).
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray title("\xfe\xff", 2);
    for (char c : QByteArray("PrintAccess"))
        title += QByteArray(1, '\0') + c;
    EXPECT_TRUE(f.readAll().contains(title));
}

TEST(PrintWindowPicture, ACancelIsNoErrorNoPrinterAndEmptyWindowsAreRefused) {
    for (int chinese : {0, 1}) {
        Language lang(chinese);
        kv::ScriptedDialogs dialogs; // no printer file: the user cancels the chooser
        kv::MessageRecorder messages;
        int drawn = 0;
        auto draw = [&](QPainter&) { ++drawn; };
        // Cancelled: nothing printed, nothing said.
        EXPECT_EQ(kv::PrintWindowPicture(QSize(800, 600), draw), kv::kPrintCancelled);
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(kv::PrintPages("Pages", 800, [](int, int) { return 2; },
                                 [](QPainter&, int, int, int) { ADD_FAILURE() << "printed"; }),
                  kv::kPrintCancelled);
        EXPECT_TRUE(messages.messages.empty());
        // Nothing to print on: the missing-printer message.
        dialogs.noPrinter = true;
        EXPECT_EQ(kv::PrintWindowPicture(QSize(800, 600), draw), -1);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0],
                  chinese
                      ? std::make_pair(QString(" 错误"), QString("找不到打印机"))
                      : std::make_pair(QString("Error message"), QString("Cannot find printer")));
        // A window without width: refused before any printer is asked for.
        messages.clear();
        dialogs.printFiles << "/nonexistent/never.pdf";
        EXPECT_EQ(kv::PrintWindowPicture(QSize(0, 600), draw), -1);
        EXPECT_EQ(dialogs.printersAsked, 3);
        EXPECT_EQ(messages.messages.size(), 1u);
    }
}

TEST(PrintWindowPicture, APrinterThatCannotStartAbortsWithMinusOne) {
    kv::ScriptedDialogs dialogs;
    kv::MessageRecorder messages;
    dialogs.printFiles << "/nonexistent-folder/cannot/be.pdf"; // the document cannot start
    EXPECT_EQ(kv::PrintWindowPicture(QSize(100, 100), [](QPainter&) {}), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].second, "The printer could not print the document");
}

// Pages at screen size: one unit is 1/96 inch on the printed page whatever the printer's
// resolution, so a 12-pixel text prints at 9 pt (at least 8 pt: readable), where the page width
// of a 1 920-pixel screen put it at about 3.7 pt on A4.
TEST(PrintPages, AtScreenSizeOneUnitIsAPixelOfA96DpiScreen) {
    EXPECT_EQ(kv::ScreenSizeWidth(4960, 600), 793); // A4 at 600 dpi
    EXPECT_EQ(kv::ScreenSizeWidth(2480, 300), 793);
    EXPECT_EQ(kv::ScreenSizeWidth(100, 0), 1);
    QTemporaryDir dir;
    kv::ScriptedDialogs dialogs;
    kv::MessageRecorder messages;
    dialogs.printFiles << dir.filePath("table.pdf");
    double pointsPerUnit = 0;
    int pagesAsked = 0, drawn = 0, width = 0;
    ASSERT_EQ(kv::PrintPages(
                  "Information", kv::kScreenSizePage,
                  [&](int w, int h) {
                      ++pagesAsked;
                      width = w;
                      EXPECT_GT(h, w); // an upright page
                      return 2;
                  },
                  [&](QPainter& p, int page, int w, int) {
                      EXPECT_EQ(page, drawn++);
                      EXPECT_EQ(w, width);
                      // Device pixels of one unit, in points of the device's resolution.
                      const double pixels = p.combinedTransform().m11();
                      pointsPerUnit = pixels * 72.0 / p.device()->logicalDpiX();
                  }),
              0);
    EXPECT_EQ(pagesAsked, 1);
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(PdfPages(dir.filePath("table.pdf")), 2);
    EXPECT_NEAR(pointsPerUnit, 0.75, 0.01);
    EXPECT_GE(12 * pointsPerUnit, 8.0); // the table's 12-pixel text
    EXPECT_TRUE(messages.messages.empty());
}

TEST(CopyWindowPicture, PutsTheWindowPixelsOnTheClipboard) {
    kv::MessageRecorder messages;
    const QImage picture = testPicture(321, 123);
    ASSERT_EQ(kv::CopyWindowPicture(picture), 0);
    const QImage got = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(got.size(), picture.size());
    EXPECT_TRUE(got == picture);
    // No picture: a message, and the clipboard keeps what it had.
    EXPECT_EQ(kv::CopyWindowPicture(QImage()), -1);
    EXPECT_TRUE(messages.has("Error message", "hbmMemory = 0"));
    EXPECT_TRUE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32) ==
                picture);
}

TEST(MemoBoard, FirstFreeEntryAndTheMessageInBothLanguages) {
    kv::MemoBoard board;
    EXPECT_TRUE(board.empty());
    const kv::ItemIdentity a{
        "Valve V-01", "Kestrel-NetworkL0R1C4", "KVObjectLib", "ValveInfo", "KeyWord", "Valve V-01"};
    EXPECT_EQ(board.add(a), 1);
    EXPECT_EQ(board.add(a), 2); // the same item twice takes two entries
    for (int i = 3; i <= kv::kMemoBoardEntries; ++i)
        ASSERT_EQ(board.add(a), i);
    EXPECT_EQ(board.add(a), 0); // the 101st is ignored
    EXPECT_EQ(board.count(), 100);
    const auto all = board.takeAll();
    EXPECT_EQ(all.size(), 100u);
    EXPECT_EQ(all.front().Table, "ValveInfo");
    EXPECT_TRUE(board.empty());
    EXPECT_EQ(board.add(a), 1); // after the board was shown and emptied

    EXPECT_EQ(kv::MemoBoard::addedTitle(3), "Number of items on ViewBoard = 3");
    EXPECT_EQ(kv::MemoBoard::addedText("Hill Tank"), "Last added item name = Hill Tank");
    Language chinese(1);
    EXPECT_EQ(kv::MemoBoard::addedTitle(3), "在多记录显示板上的记录总数 = 3");
    EXPECT_EQ(kv::MemoBoard::addedText("Hill Tank"), "最后添加的目标名 = Hill Tank");
}

// The message box shows library texts as they are, never as markup.
TEST(MessageBox, ShowsPlainText) {
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            format = box->textFormat();
            shown = box->text();
            box->accept();
        }
    });
    kv::ShowMessage("Message", "Last added item name = <b>x</b>");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, "Last added item name = <b>x</b>");
}
