/*
 * Drives kv::ToolbarBase with direct mouse calls and inspects its back buffer. The tests check
 * which buttons post commands and how hover, press and capture change as the pointer moves. They
 * also check how the refresh command resets the enable flags and that every button has a tooltip
 * in both languages. Enable flags, window count and language live in the shared kv::G() globals,
 * so SetUp resets them before each test: English, no open window, only Open enabled. Posted
 * command ids go to a vector through the poster lambda rather than to a real command queue.
 */
#include "app/Toolbar.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <gtest/gtest.h>
#include <set>

namespace {

class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        kv::G().LanguageFlag = 0;
        kv::G().OpenWindowCount = 0;
        kv::G().ToolbarEnabled.fill(0);
        kv::G().ToolbarEnabled[kv::ButtonOpen] = 1;
        bar.setPoster([this](int id) { posted.push_back(id); });
        // With a height of 43, y = 38 is still inside the widget, so the hover-band test can move
        // below the buttons without leaving the bar.
        bar.resize(900, 43);
    }
    // Centre of button i.
    static int cx(int i) { return kv::ToolbarBase::buttonLeft(i) + 40; }
    // Moves over button i at y = 20 before pressing and releasing, so the press lands on a hot,
    // captured button as in a real click.
    void click(int i) {
        bar.onMouseMove(cx(i), 20, false);
        bar.onLButtonDown(cx(i), 20);
        bar.onLButtonUp(cx(i), 20);
    }
    kv::ToolbarBase bar;
    std::vector<int> posted;
};

// Scans r inclusively and compares RGB only, masking alpha off. It returns true at the first
// matching pixel.
bool hasColour(const QImage& img, const QRect& r, QRgb c) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF)) return true;
    return false;
}

} // namespace

TEST_F(ToolbarTest, OnlyOpenReactsWithoutAMapWindow) {
    for (int i = 0; i < kv::ToolbarBase::kButtons; ++i)
        click(i);
    EXPECT_EQ(posted, std::vector<int>{kv::cmd::ToolOpen});
    // Disabled captions are embossed in the two greys; the enabled one is black.
    const QImage& img = bar.backBuffer();
    // Button 1 is disabled in this test; its caption sits 34 pixels right of the button's left
    // edge.
    const QRect caption1(kv::ToolbarBase::buttonLeft(1) + 34, 4, 40, 30);
    EXPECT_TRUE(hasColour(img, caption1, qRgb(142, 142, 142)));
    EXPECT_TRUE(hasColour(img, caption1, qRgb(230, 230, 230)));
    EXPECT_FALSE(hasColour(img, caption1, qRgb(0, 0, 0)));
}

TEST_F(ToolbarTest, EveryEnabledButtonPostsItsCommand) {
    kv::G().ToolbarEnabled.fill(1);
    bar.repaintAll();
    for (int i = 0; i < kv::ToolbarBase::kButtons; ++i)
        click(i);
    // Buttons are clicked in order 0 to 9, so this list maps each button index to its command id.
    EXPECT_EQ(posted,
              (std::vector<int>{2005, 2002, 2006, 2011, 2008, 2009, 2003, 2004, 2001, 2007}));
}

TEST_F(ToolbarTest, DraggingOffAPressedButtonCancelsIt) {
    kv::G().ToolbarEnabled.fill(1);
    bar.onMouseMove(cx(4), 20, false);
    EXPECT_TRUE(bar.hot(4));
    EXPECT_TRUE(bar.captured());
    bar.onLButtonDown(cx(4), 20);
    EXPECT_EQ(bar.pressed(), 4);
    // Sunken frame: the top edge of a pressed button is the dark grey.
    EXPECT_EQ(bar.backBuffer().pixel(kv::ToolbarBase::buttonLeft(4) + 10, 2) & 0xFFFFFF, 0x828282u);
    // The true flag means the left button is still held; leaving the pressed button clears
    // pressed() to -1, so the later release posts nothing and ends capture.
    bar.onMouseMove(cx(4) + 120, 20, true); // off the button, button still held
    EXPECT_EQ(bar.pressed(), -1);
    bar.onLButtonUp(cx(4) + 120, 20);
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(bar.captured());
    // Releasing over another button after dragging off posts nothing either.
    bar.onMouseMove(cx(2), 20, false);
    bar.onLButtonDown(cx(2), 20);
    // Dragging from button 2 onto button 3 with the button held cancels the press rather than
    // moving it, so releasing over 3 posts nothing.
    bar.onMouseMove(cx(3), 20, true);
    bar.onLButtonUp(cx(3), 20);
    EXPECT_TRUE(posted.empty());
}

TEST_F(ToolbarTest, LeavingTheHoverBandClearsTheHotButton) {
    bar.onMouseMove(cx(0), 20, false);
    EXPECT_TRUE(bar.hot(0));
    // y = 38 is below the hover band, so the hot button clears and capture is released.
    bar.onMouseMove(cx(0), 38, false);
    EXPECT_FALSE(bar.hot(0));
    EXPECT_FALSE(bar.captured());
}

TEST_F(ToolbarTest, RefreshCommandResetsOnlyWhenNoWindowIsOpen) {
    kv::G().ToolbarEnabled.fill(1);
    kv::G().OpenWindowCount = 1;
    // With a window open, the refresh command leaves the enable flags as they are; with none, it
    // resets them so that only the first flag is set.
    bar.onCommand(kv::cmd::ToolbarRefresh);
    EXPECT_EQ(kv::G().ToolbarEnabled[kv::ButtonZoomOut], 1);
    kv::G().OpenWindowCount = 0;
    bar.onCommand(kv::cmd::ToolbarRefresh);
    EXPECT_EQ(kv::G().ToolbarEnabled, (std::array<int, 10>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ToolbarTest, EveryButtonHasATooltipInBothLanguages) {
    // Shown so that mapToGlobal and the tooltip event below work on a real on-screen widget.
    bar.show();
    for (int language : {0, 1}) {
        kv::G().LanguageFlag = language;
        std::set<QString> tips;
        for (int i = 0; i < kv::ToolbarBase::kButtons; ++i)
            tips.insert(kv::ToolbarBase::toolTipOf(i));
        // Ten distinct, non-empty tips per language rule out a missing text or two buttons sharing
        // one.
        EXPECT_EQ(tips.size(), size_t(kv::ToolbarBase::kButtons)) << language;
        EXPECT_FALSE(tips.count(QString()));
    }
    EXPECT_EQ(kv::ToolbarBase::toolTipOf(4), QString::fromUtf8("沿所选图块的链接进入下层地图 (+)"));
    // Back to English so that the tooltip shown by the event below is the English text.
    kv::G().LanguageFlag = 0;
    // The tooltip event over a button shows that button's text.
    QHelpEvent over(QEvent::ToolTip, QPoint(cx(0), 20), bar.mapToGlobal(QPoint(cx(0), 20)));
    QCoreApplication::sendEvent(&bar, &over);
    EXPECT_EQ(QToolTip::text(), "Open a map (Ctrl+O)");
}
