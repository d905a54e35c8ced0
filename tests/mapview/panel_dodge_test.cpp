// Panels over the map step out of the pointer's way: the places and the rule of the move.
#include "mapview/PanelDodge.h"
#include "mapview/PixelStudy.h"

#include <gtest/gtest.h>

namespace {

const QRect kHome(15, 15, 400, 50); // the pixel study's panel

TEST(PanelDodge, TheSparePlaceMirrorsHomeInTheArea) {
    const QRect area = kv::MapPanelArea(QSize(900, 700));
    EXPECT_EQ(area, QRect(15, 15, 885, 700 - 15 - kv::kHintBarHeight));
    EXPECT_EQ(kv::OppositePlace(kHome, area), QRect(500, 628, 400, 50));
    // A panel along the top right goes to the bottom left.
    EXPECT_EQ(kv::OppositePlace(QRect(600, 15, 300, 83), area), QRect(15, 595, 300, 83));
}

TEST(PanelDodge, ThePanelMovesWhenThePointerComesOntoIt) {
    const QRect area = kv::MapPanelArea(QSize(900, 700));
    const QRect spare = kv::OppositePlace(kHome, area);
    kv::PanelDodge d;
    const struct {
        QPoint pointer;
        bool moves;
        bool away; // afterwards
    } steps[] = {
        {{600, 300}, false, false}, // over the map: the panel stays home
        {{418, 40}, true, true},    // within the margin of home: away it goes
        {{100, 40}, false, true},   // at home's place while it is away: nothing to do
        {{700, 300}, false, true},  // the panel does not come back by itself
        {{499, 650}, true, false},  // onto the spare place: home again
        {{414, 64}, true, true},    // home's last pixel
        {{420, 70}, false, true},   // just outside the margin of home
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.pointer.x() << "," << s.pointer.y());
        EXPECT_EQ(d.follow(kHome, area, s.pointer), s.moves);
        EXPECT_EQ(d.awayFromHome(), s.away);
        EXPECT_EQ(d.place(kHome, area), s.away ? spare : kHome);
    }
}

TEST(PanelDodge, AViewTooSmallForTwoPlacesKeepsThePanelAtHome) {
    const QRect area = kv::MapPanelArea(QSize(300, 100));
    kv::PanelDodge d;
    EXPECT_FALSE(d.follow(kHome, area, QPoint(40, 40)));
    EXPECT_EQ(d.place(kHome, area), kHome);
    // Away in a large view, then the view shrinks: the next move brings it home.
    const QRect large = kv::MapPanelArea(QSize(900, 700));
    ASSERT_TRUE(d.follow(kHome, large, QPoint(40, 40)));
    EXPECT_TRUE(d.follow(kHome, area, QPoint(200, 80)));
    EXPECT_EQ(d.place(kHome, area), kHome);
}

} // namespace
