// The host's settings block: the map keys, the rules preset and its name
// at their offsets, and a name too long for its field cut so it stays
// terminated.

#include <gtest/gtest.h>

#include "core/base/ByteOrder.h"
#include "game/network/GameMessages.h"

TEST(SettingsBlock, MapKeysAndPresetTravelAtTheirOffsets)
{
    GMultiplayerSettingsBlock block;
    block.SetMapName("Marsh Crossing.map");
    block.SetMapKeys(-1, 0x12345678);
    block.SetPreset(-4);
    block.SetPresetName(u"Tanks only");
    EXPECT_EQ(LoadU32(block.Bytes + 304), 0xFFFFFFFFu);
    EXPECT_EQ(LoadU32(block.Bytes + 308), 0x12345678u);
    EXPECT_EQ(int32(LoadU32(block.Bytes + 324)), -4);
    EXPECT_EQ(LoadU16(block.Bytes + 328), uint16(u'T'));
    EXPECT_EQ(LoadU16(block.Bytes + 328 + 2 * 9), uint16(u'y'));
    EXPECT_EQ(LoadU16(block.Bytes + 328 + 2 * 10), 0u);

    GMultiplayerSettingsBlock copy;
    std::copy(std::begin(block.Bytes), std::end(block.Bytes), std::begin(copy.Bytes));
    EXPECT_EQ(copy.GetMapName(), "Marsh Crossing.map");
    EXPECT_EQ(copy.GetMapKey(0), -1);
    EXPECT_EQ(copy.GetMapKey(1), 0x12345678);
    EXPECT_EQ(copy.GetMapKey(2), 0);
    EXPECT_EQ(copy.GetPreset(), -4);
    EXPECT_EQ(copy.GetPresetName(), GBaseString<GWChar>(u"Tanks only"));
}

TEST(SettingsBlock, PresetNamesStayTerminatedWithinTheirField)
{
    GMultiplayerSettingsBlock block;
    GBaseString<GWChar> longName;
    for (int i = 0; i < 80; ++i)
        longName += u"x";
    block.SetPresetName(longName);
    EXPECT_EQ(block.GetPresetName().GetLength(), 59u);
    EXPECT_EQ(LoadU16(block.Bytes + 328 + 2 * 59), 0u);
    // A peer's field without a terminator reads as its first 59 characters
    // and never past the field into the seed.
    for (int i = 0; i < 60; ++i)
        StoreU16(block.Bytes + 328 + 2 * i, uint16(u'y'));
    block.SetSeed(0x41414141);
    EXPECT_EQ(block.GetPresetName().GetLength(), 59u);
}
