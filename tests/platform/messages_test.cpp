// What the default message sink shows: a long text whole (scrolling), and every message box and
// dialog at least as wide as its title.
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "platform/TitleFit.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(MessageWindow, ALongListIsShownWholeAndAShortTextInAMessageBox) {
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QString("field %1 (unit-managing library folder) is empty").arg(i);
    const QString longText = lines.join('\n');
    // The box case of 499 characters sits just below this list, so the list has to be longer than
    // that to be told apart from it.
    ASSERT_GT(longText.size(), 499);
    struct Case {
        QString text;
        bool scrolls;
    } cases[] = {
        {longText, true},
        {QString(600, u'x'), true},                           // one long line
        {QString("a\n").repeated(25), true},                  // many short lines
        {"The target was not found", false},
        {QString(499, u'y'), false},
    };
    // Going by the cases, a single line of 600 characters and 25 short lines both get the
    // scrolling view. A 499-character line and a short sentence both get a QMessageBox.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        std::unique_ptr<QDialog> w = kv::BuildMessageWindow("Error message", c.text);
        // qobject_cast returns null when the window is not a QMessageBox. A null result here means
        // the scrolling form was built.
        auto* box = qobject_cast<QMessageBox*>(w.get());
        auto* view = w->findChild<QPlainTextEdit*>();
        if (c.scrolls) {
            ASSERT_EQ(box, nullptr);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->toPlainText(), c.text); // nothing cut
            EXPECT_TRUE(view->isReadOnly());
        } else {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), c.text);
            // Plain text format keeps characters such as angle brackets from being read as markup.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
        }
        EXPECT_EQ(w->windowTitle(), "Error message");
    }
}

TEST(MessageWindow, BoxesAndDialogsAreAsWideAsTheirTitles) {
    const QString titles[] = {"Error message", QString::fromUtf8("错误"),
                              "Control 3D visualization performance",
                              "Export Elevation-Terrain-Sample Data Options",
                              QString::fromUtf8("控制三维引擎效率")};
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        // The required width is taken from the title-bar font, so it differs with each title,
        // including the CJK ones.
        const int need = kv::TitleFitWidth(title, kv::TitleBarFont());
        // "OK" yields a message box and thirty lines yield the scrolling form, so both kinds are
        // checked against the same width.
        for (const QString& text : {QString("OK"), QString("x\n").repeated(30)}) {
            std::unique_ptr<QDialog> w = kv::BuildMessageWindow(title, text);
            // The window is shown before its width is read, so the check applies to the size it is
            // actually displayed at.
            w->show();
            EXPECT_GE(w->width(), need);
            w->close();
        }
        QDialog dialog;
        dialog.setWindowTitle(title);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel("1", &dialog));
        // While dialogs exists, running a dialog through kv::Dialogs() records its title and width
        // in dialogs.titles, which is what the asserts below read.
        kv::ScriptedDialogs dialogs;
        kv::Dialogs().run(1, dialog, nullptr);
        ASSERT_EQ(dialogs.titles.size(), 1u);
        EXPECT_EQ(dialogs.titles[0].first, title);
        EXPECT_GE(dialogs.titles[0].second, need);
        dialog.show(); // and the width it is shown at is the one recorded
        EXPECT_GE(dialog.width(), need);
    }
    // A longer title needs more room.
    EXPECT_GT(kv::TitleFitWidth("Control 3D visualization performance", kv::TitleBarFont()),
              kv::TitleFitWidth("Control", kv::TitleBarFont()));
}
