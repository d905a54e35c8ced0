/*
 * Checks that ParseLayerInfo splits a MapLayerN record of angle-bracketed groups into its fields,
 * cuts the length unit to 19 characters and ignores extra trailing groups, while input without the
 * leading name is reported absent with zero ratios.
 */
#include "geo/LayerInfo.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ParseLayerInfo, Groups) {
    const LayerInfo i = ParseLayerInfo(
        "MapLayerN<1><10><10><10><10><92.5><metres and more than nineteen><N><0.5><m3>"
        "<Y><N><ignored>");
    EXPECT_TRUE(i.present);
    EXPECT_EQ(i.scaleRatio[0], 1);
    EXPECT_EQ(i.scaleRatio[4], 10);
    EXPECT_EQ(i.groundLength, "92.5");
    EXPECT_TRUE(i.hasGroundScale());
    EXPECT_EQ(i.lengthUnit, "metres and more tha"); // 19 characters
    EXPECT_FALSE(i.hasElevation());
    EXPECT_EQ(i.capacityFactor, "0.5");
    EXPECT_EQ(i.volumeUnit, "m3");
    EXPECT_EQ(i.trueColour, "Y");
    EXPECT_EQ(i.legendOff, "N");

    const LayerInfo none = ParseLayerInfo("<1><10><10>");
    EXPECT_FALSE(none.present);
    EXPECT_EQ(none.scaleRatio[0], 0);
    // A ground length of NULL or an empty group both count as having no ground scale.
    EXPECT_FALSE(ParseLayerInfo("MapLayerN<1><1><1><1><1><NULL>").hasGroundScale());
    EXPECT_FALSE(ParseLayerInfo("MapLayerN<1><1><1><1><1><>").hasGroundScale());
}

} // namespace
} // namespace kv
