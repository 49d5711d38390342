// The first campaign map's airfield: the hangar stands shut by its door
// unit and the watch platform's ladder doors lead to each other. Opened in
// a running game, the hangar's doors play their opening and free the
// doorway; played twice, and saved and loaded while the doors open, the
// state hashes agree frame by frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int kOpenAt = 30;
constexpr int kFrames = 120;

class AirfieldMapTest : public AuthoredMapTest
{
protected:
    struct Run
    {
        std::vector<uint64> Hashes;
        int UnblockedAt = -1;
    };

    // The world index of the map's one building of the type, -1 none or
    // more than one.
    static int32 FindBuilding(const GWorld& world, GBuildingType type)
    {
        int32 found = -1;
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            if (const auto* building = dynamic_cast<const GBuildingUnit*>(world.GetUnit(i));
                building != nullptr && building->GetKindPrototype()->BuildingType == type)
            {
                if (found >= 0)
                    return -1;
                found = i;
            }
        return found;
    }
    static GBuildingUnit& Building(GWorld& world, int32 index)
    {
        return dynamic_cast<GBuildingUnit&>(*world.GetUnit(index));
    }

    void Play(Run& out, int saveAt)
    {
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kCampaignMaps[0])) << Log();
        GWorld& world = World();
        const int32 hangar = FindBuilding(world, BUILDINGTYPE_HANGAR);
        ASSERT_GE(hangar, 0);
        std::unique_ptr<GGameLogic> logic;
        std::unique_ptr<GMission> mission;
        ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // As the mission script's action would, between two frames.
            auto open = [&] {
                if (frame == kOpenAt)
                {
                    EXPECT_TRUE(Building(world, hangar).OpenHangarDoors());
                }
            };
            ASSERT_NO_FATAL_FAILURE(PlayHashedFrame(world, logic, mission, frame, saveAt, 10, out.Hashes, open));
            if (out.UnblockedAt < 0 && Building(world, hangar).DoorsUnblocked)
                out.UnblockedAt = frame;
        }
    }
};
} // namespace

TEST_F(AirfieldMapTest, TheHangarAndPlatformStandWithTheirDoors)
{
    const auto units = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kCampaignMaps[0])) << Log();
    GWorld& world = World();

    const int32 hangarIdx = FindBuilding(world, BUILDINGTYPE_HANGAR);
    ASSERT_GE(hangarIdx, 0) << "one hangar";
    GBuildingUnit& hangar = Building(world, hangarIdx);
    EXPECT_TRUE(hangar.Abandoned);
    EXPECT_FALSE(hangar.DoorsOpen);
    EXPECT_EQ(hangar.DoorBlocks.GetCount(), 1) << "the doorway shut";
    ASSERT_EQ(hangar.DoorUnitIndices.GetCount(), 1);
    const GUnit* door = world.GetUnit(hangar.DoorUnitIndices[0]);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetPrototype()->FileName, GBaseString<char>("buildings/door_base.unit"));
    for (float x : {hangar.EntrancePoint.x, hangar.Pos.x})
        EXPECT_TRUE(x > 0.0f && x < float(world.Width)) << "on the map";

    const int32 platformIdx = FindBuilding(world, BUILDINGTYPE_PLATFORM);
    ASSERT_GE(platformIdx, 0) << "one watch platform";
    GBuildingUnit& platform = Building(world, platformIdx);
    EXPECT_EQ(platform.RoofBlocks.GetCount(), 1);
    auto* entrance = dynamic_cast<GBasePointUnit*>(world.GetUnit(platform.EntranceDoorUnitIdx));
    auto* roof = dynamic_cast<GBasePointUnit*>(world.GetUnit(platform.RoofDoorUnitIdx));
    ASSERT_NE(entrance, nullptr);
    ASSERT_NE(roof, nullptr);
    EXPECT_EQ(entrance->DestinationDoorIdx, roof->WorldIdx);
    EXPECT_EQ(roof->DestinationDoorIdx, entrance->WorldIdx);
    EXPECT_EQ(roof->PlatformBuildingIdx, platformIdx);
    EXPECT_GT(roof->Pos.y - entrance->Pos.y, 2.5f) << "the roof door up on the deck";
}

TEST_F(AirfieldMapTest, TheHangarOpensInAGameAndASavedGameGoesOnAlike)
{
    const auto units = UseAuthoredUnits();
    Run first, again, saved;
    ASSERT_NO_FATAL_FAILURE(Play(first, -1));
    ASSERT_NO_FATAL_FAILURE(Play(again, -1));
    // Saved while the door plays its opening.
    ASSERT_NO_FATAL_FAILURE(Play(saved, kOpenAt + 20));
    ASSERT_EQ(first.Hashes.size(), size_t(kFrames));
    EXPECT_EQ(first.Hashes, again.Hashes);
    EXPECT_EQ(first.Hashes, saved.Hashes);
    // A 2 s door: the doorway frees some 43 frames after the order.
    EXPECT_GE(first.UnblockedAt, kOpenAt + 40);
    EXPECT_LE(first.UnblockedAt, kOpenAt + 46);
    EXPECT_EQ(saved.UnblockedAt, first.UnblockedAt);
}
