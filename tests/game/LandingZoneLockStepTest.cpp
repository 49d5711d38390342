// The skirmish map's landing zones fly their small flag poles: a tank
// standing by a neutral zone first lowers its flag, 200 frames at 0.005 a
// frame, and only then takes the zone and raises the flag again. Played
// twice, and with a game saved and loaded while a flag is coming down, the
// state hashes agree frame by frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int kFrames = 260;
constexpr int kSaveAt = 120;

class LandingZoneLockStepTest : public AuthoredMapTest
{
protected:
    struct Zone
    {
        int32 Index = -1;
        // The first frame each happened at, -1 never.
        int LoweringAt = -1;
        int TakenAt = -1;
        int RaisingAt = -1;
        float HeightWhenTaken = -1.0f;
    };

    void Play(std::vector<uint64>& hashes, std::vector<Zone>& zones, int saveAt)
    {
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        zones.clear();
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            if (const auto* pad = dynamic_cast<const GBuildingUnit*>(world.GetUnit(i));
                pad != nullptr && pad->GetKindPrototype()->BuildingType == BUILDINGTYPE_LANDING)
            {
                EXPECT_NE(pad->FlagModel, nullptr) << "the zone's flag pole";
                EXPECT_TRUE(pad->Abandoned);
                zones.push_back(Zone{i});
            }
        ASSERT_EQ(zones.size(), 4u);
        // The player's tank drives up to the first zone before the game
        // starts (the same in every run).
        int32 soldier = -1, tank = -1;
        FindPlayersSoldierAndTank(world, soldier, tank);
        ASSERT_GE(tank, 0);
        GUnit& driver = *world.GetUnit(tank);
        const GPoint3 from = driver.Pos;
        const GPoint3& zone = world.GetUnit(zones[0].Index)->Pos;
        driver.Pos = GPoint3(zone.x + 4.0f, world.GetGroundHeight(zone.x + 4.0f, zone.z), zone.z);
        world.UpdateUnitOnParcel(tank, from);
        std::unique_ptr<GGameLogic> logic;
        std::unique_ptr<GMission> mission;
        ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
        for (int frame = 0; frame < kFrames; ++frame)
        {
            ASSERT_NO_FATAL_FAILURE(PlayHashedFrame(world, logic, mission, frame, saveAt, 10, hashes));
            for (Zone& zone : zones)
            {
                const auto* pad = dynamic_cast<const GBuildingUnit*>(world.GetUnit(zone.Index));
                ASSERT_NE(pad, nullptr);
                if (zone.LoweringAt < 0 && pad->FlagMovement == -1)
                    zone.LoweringAt = frame;
                if (zone.TakenAt < 0 && !pad->Abandoned)
                {
                    zone.TakenAt = frame;
                    zone.HeightWhenTaken = pad->FlagHeight;
                }
                if (zone.RaisingAt < 0 && zone.TakenAt >= 0 && pad->FlagMovement == 1)
                    zone.RaisingAt = frame;
            }
        }
    }
};
} // namespace

TEST_F(LandingZoneLockStepTest, AZoneIsTakenOnlyOnceItsFlagIsDownAndASavedGameGoesOnAlike)
{
    const auto units = UseAuthoredUnits();
    std::vector<uint64> first, again, saved;
    std::vector<Zone> zones, zonesAgain, zonesSaved;
    ASSERT_NO_FATAL_FAILURE(Play(first, zones, -1));
    ASSERT_NO_FATAL_FAILURE(Play(again, zonesAgain, -1));
    ASSERT_NO_FATAL_FAILURE(Play(saved, zonesSaved, kSaveAt));
    ASSERT_EQ(first.size(), size_t(kFrames));
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, saved);

    int taken = 0;
    for (const Zone& zone : zones)
    {
        if (zone.TakenAt < 0)
            continue;
        ++taken;
        ASSERT_GE(zone.LoweringAt, 0) << "zone " << zone.Index;
        // 200 frames down from 1.0, then the next capture test takes it.
        EXPECT_GE(zone.TakenAt - zone.LoweringAt, 199) << "zone " << zone.Index;
        EXPECT_LE(zone.HeightWhenTaken, 0.0051f) << "down, or a first step up";
        EXPECT_GE(zone.RaisingAt, zone.TakenAt) << "zone " << zone.Index;
    }
    EXPECT_GE(zones[0].TakenAt, 0) << "the tank's zone";
    for (size_t i = 0; i < zones.size(); ++i)
    {
        EXPECT_EQ(zones[i].TakenAt, zonesSaved[i].TakenAt);
        EXPECT_EQ(zones[i].LoweringAt, zonesSaved[i].LoweringAt);
    }
}
