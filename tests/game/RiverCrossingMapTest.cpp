// The campaign's second map has the river its briefing speaks of: one
// river from the west edge to the east between the squad's bank and the
// enemy's, its bed well under the water but for a ford.
#include <gtest/gtest.h>

#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/entities/MapEntities.h"
#include "game/entities/Rivers.h"
#include "game/units/unit/Unit.h"
#include "tools/mapcontent/MapContent.h"

TEST_F(AuthoredMapTest, RiverCrossingHasARiverBetweenTheSidesWithAFord)
{
    const auto units = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kCampaignMaps[1])) << Log();
    GWorld& world = World();
    GMapEntities& entities = world.GetMapEntities();
    const int32 first = entities.Rivers.FindNextUsed(-1);
    ASSERT_GE(first, 0) << "no river";
    EXPECT_LT(entities.Rivers.FindNextUsed(first), 0) << "one river";
    const GWRiver& river = entities.Rivers[first];
    std::vector<GPoint2> nodes;
    for (int32 index : river.WRiverNodeIndices)
        nodes.push_back(entities.RiverNodes[index].Pos);
    ASSERT_GE(nodes.size(), 2u);
    EXPECT_LE(nodes.front().x, 1.0f);
    EXPECT_GE(nodes.back().x, float(world.Width) - 1.0f);

    // The river's line at x, between its nodes.
    auto riverZ = [&](float x)
    {
        for (size_t i = 1; i < nodes.size(); ++i)
            if (x <= nodes[i].x)
            {
                const float t = (x - nodes[i - 1].x) / (nodes[i].x - nodes[i - 1].x);
                return nodes[i - 1].y + t * (nodes[i].y - nodes[i - 1].y);
            }
        return nodes.back().y;
    };
    int deep = 0, shallow = 0, samples = 0;
    for (float x = 2.0f; x <= float(world.Width) - 2.0f; x += 1.0f)
    {
        const float depth = river.Altitude - world.GetTerrainHeight(x, riverZ(x));
        ++samples;
        EXPECT_GT(depth, 0.0f) << "dry bed at x " << x;
        deep += depth > 1.0f ? 1 : 0;
        shallow += depth > 0.0f && depth < 0.5f ? 1 : 0;
    }
    EXPECT_GE(shallow, 2) << "no ford";
    EXPECT_GE(deep, samples * 3 / 4);
    // The squad south of the water, the enemy north of it.
    int sides = 0;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (unit.Player != 0 && unit.Player != 1)
            continue;
        const float side = unit.Pos.z - riverZ(unit.Pos.x);
        EXPECT_TRUE(unit.Player == 0 ? side < -4.0f : side > 4.0f) << unit.GetPrototype()->FileName.CStr();
        ++sides;
    }
    EXPECT_GE(sides, 6);
}
