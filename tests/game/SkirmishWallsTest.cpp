// The stone walls on the skirmish map's central hill hide what stands
// behind them: a soldier behind a wall is not seen by an enemy soldier in
// front of it, although he is within sight; past the wall's end he is. The
// wall does it through its collision hull, which the sight line tests.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "AuthoredMapTestSupport.h"
#include "game/entities/MapEntities.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
class SkirmishWallsTest : public AuthoredMapTest
{
protected:
    // The first soldier of the player that no container carries.
    static int32 Soldier(const GWorld& world, int32 player)
    {
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
        {
            const GUnit* unit = world.GetUnit(i);
            if (unit != nullptr && unit->Player == player && unit->OwnerUnitIdx == -1 &&
                std::strstr(unit->GetPrototype()->FileName.CStr(), "Ranger.unit") != nullptr)
                return i;
        }
        return -1;
    }
    // On the ground at (x, z), inside the playable area (which the unit's
    // first refresh would find; no frame runs here).
    static void StandAt(GWorld& world, int32 unit, float x, float z)
    {
        GUnit& standing = *world.GetUnit(unit);
        standing.Pos = GPoint3(x, world.GetGroundHeight(x, z), z);
        standing.InsidePlayableArea = true;
    }
};

TEST_F(SkirmishWallsTest, ASoldierBehindAWallIsNotSeenPastItsEndHeIs)
{
    const auto units = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    GWorld& world = World();
    // Three walls, each a sight-blocking doodad.
    const GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
    int walls = 0;
    for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
        if (std::strstr(doodads[i].Name.CStr(), "wall.4dp") != nullptr)
        {
            ++walls;
            EXPECT_TRUE(doodads[i].Collision) << i;
            EXPECT_EQ(doodads[i].Properties.Obstacle, OBSTACLE_ALL) << i;
        }
    EXPECT_EQ(walls, 3);

    std::unique_ptr<GGameLogic> logic;
    std::unique_ptr<GMission> mission;
    StartLogicAndMission(world, logic, mission);
    const int32 watcher = Soldier(world, 0), hidden = Soldier(world, 1);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(hidden, 0);
    // The west wall stands at x 118 across z 125 to 131, on the hill's
    // west slope. The watcher is 8 below it, the other soldier 2.5 behind
    // it: 10.5 apart, well within sight.
    StandAt(world, watcher, 110.0f, 128.0f);
    StandAt(world, hidden, 120.5f, 128.0f);
    EXPECT_FALSE(logic->CanUnitSeeUnit(watcher, hidden));
    EXPECT_FALSE(logic->CanUnitSeeUnit(hidden, watcher));
    logic->RefreshVisibilityAll();
    EXPECT_FALSE(world.GetUnit(hidden)->SeenByPlayer[0]);
    EXPECT_FALSE(world.GetUnit(watcher)->SeenByPlayer[1]);

    // Behind the wall's line but past its north end, he is seen.
    StandAt(world, hidden, 120.5f, 134.5f);
    EXPECT_TRUE(logic->CanUnitSeeUnit(watcher, hidden));
    logic->RefreshVisibilityAll();
    EXPECT_TRUE(world.GetUnit(hidden)->SeenByPlayer[0]);

    // Behind the wall again, with the logic's doodad index emptied: the
    // ground alone would let him be seen, so it is the wall that hides him.
    StandAt(world, hidden, 120.5f, 128.0f);
    logic->DoodadCellHeads.Clear();
    logic->DoodadChains.Clear();
    EXPECT_TRUE(logic->CanUnitSeeUnit(watcher, hidden));
}
} // namespace
