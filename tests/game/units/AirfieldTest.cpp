// The authored airfield buildings: the transport helicopter lands on the
// landing pad's deck, flies its small flag pole and takes off again; the hangar
// stands shut by its door until its doors open, plays the door's opening
// and then lets units through, and hides its roof from a side that sees
// inside.

#include <cmath>

#include "VehicleWorldTestSupport.h"
#include "engine/scene/Model.h"
#include "game/units/drivers/AircraftDrivers.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/UnitKinds.h"

using namespace VehicleWorld;

namespace
{
const char* const kHelicopter = "units/QZR - Aircraft/Transport Helicopter.unit";
const char* const kPad = "buildings/landing zone.unit";
const char* const kHangar = "buildings/hangar.unit";
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";
} // namespace

class AirfieldTest : public VehicleWorldTest
{
protected:
    static GHelicopterDriver& Rotor(GUnit& unit)
    {
        return dynamic_cast<GHelicopterDriver&>(*unit.GetActiveDriver());
    }
    static void Order(GUnit& unit, float x, float z, GTargetTask task)
    {
        GTarget* target = new GTarget(task);
        target->SetPoint(GPoint3(x, 0.0f, z));
        unit.GetActiveDriver()->SetTarget(target);
        target->Release();
    }
    // Steps until the condition holds; the frames it took, -1 past the limit.
    template <typename Done> int StepUntil(Done done, int limit)
    {
        for (int frame = 0; frame < limit; ++frame)
        {
            if (done())
                return frame;
            Step();
        }
        return done() ? limit : -1;
    }
};

TEST_F(AirfieldTest, TheHelicopterLandsOnThePadUnderItsFlagAndTakesOffAgain)
{
    auto& pad = dynamic_cast<GBuildingUnit&>(Make(kPad, 80.0f, 60.0f));
    ASSERT_EQ(pad.GetKindPrototype()->BuildingType, BUILDINGTYPE_LANDING);
    ASSERT_NE(pad.FlagModel, nullptr) << "the small flag pole at the pad's \"flag\" node";
    EXPECT_GE(pad.FlagModel->FindNode("morpher"), 0);
    EXPECT_EQ(pad.FlagHeightMagicConstant, 2.5f);
    // The pad's deck raises the ground grid 0.1 over the bare terrain, on
    // its 8 x 8 square only; the pad itself stays on the terrain however
    // often the grid is rebuilt.
    ASSERT_TRUE(World().GroundHeightsDirty) << "a new floor asks for the grid's rebuild";
    for (int rebuild = 0; rebuild < 2; ++rebuild)
    {
        World().GroundHeightsDirty = true;
        World().RefreshGroundHeights();
        pad.SnapToGround();
    }
    const float terrain = World().GetTerrainHeight(pad.Pos.x, pad.Pos.z);
    EXPECT_NEAR(pad.Pos.y, terrain, 1e-4f);
    EXPECT_NEAR(World().GetGroundHeight(pad.Pos.x + 2.0f, pad.Pos.z - 3.0f), terrain + 0.1f, 1e-4f);
    EXPECT_NEAR(World().GetGroundHeight(pad.Pos.x + 6.0f, pad.Pos.z), terrain, 1e-4f) << "beside the pad";

    auto& heli = dynamic_cast<GVehicleUnit&>(Make(kHelicopter, 40.0f, 60.0f));
    ASSERT_TRUE(heli.StoreUnit(Make(kCrew, 40.0f, 60.0f).WorldIdx));
    heli.ActiveDriver = 0;
    GHelicopterDriver& rotor = Rotor(heli);
    rotor.StartInTheAir();
    ASSERT_TRUE(heli.InTheAir);

    Order(heli, pad.Pos.x, pad.Pos.z, TARGET_TASK_LAND);
    ASSERT_GE(StepUntil([&] { return heli.LandingState == 2; }, 2000), 0) << "state " << heli.LandingState;
    EXPECT_FALSE(heli.InTheAir);
    EXPECT_NEAR(heli.Pos.y, World().GetGroundHeight(heli.Pos.x, heli.Pos.z), 1e-4f);
    EXPECT_NEAR(heli.Pos.y, terrain + 0.1f, 1e-3f) << "on the deck, not the ground under it";
    // Down on the pad's square (8 x 8 around its centre).
    EXPECT_LT(std::fabs(heli.Pos.x - pad.Pos.x), 4.0f);
    EXPECT_LT(std::fabs(heli.Pos.z - pad.Pos.z), 4.0f);

    GTarget* up = new GTarget(TARGET_TASK_TAKEOFF);
    rotor.SetTarget(up);
    up->Release();
    ASSERT_GE(StepUntil([&] { return heli.InTheAir && heli.LandingState == 0; }, 2000), 0);
    EXPECT_NEAR(heli.Pos.y - World().GetGroundHeight(heli.Pos.x, heli.Pos.z), rotor.DesiredAltitude, 1e-3f);
    EXPECT_GT(rotor.DesiredAltitude, 0.0f);
}

TEST_F(AirfieldTest, TheHangarIsShutByItsDoorUntilItOpensPlaysTheOpeningAndThenLetsUnitsThrough)
{
    auto& hangar = dynamic_cast<GBuildingUnit&>(Make(kHangar, 60.0f, 60.0f));
    ASSERT_EQ(hangar.GetKindPrototype()->BuildingType, BUILDINGTYPE_HANGAR);
    EXPECT_FALSE(hangar.IsSelectable());
    EXPECT_EQ(hangar.BlockIndices.GetCount(), 3) << "one obstacle a wall";
    EXPECT_EQ(hangar.InteriorBlocks.GetCount(), 1);
    ASSERT_EQ(hangar.DoorBlocks.GetCount(), 1);
    ASSERT_EQ(hangar.DoorUnitIndices.GetCount(), 1) << "the door unit in the doorway";
    const int32 doorIdx = hangar.DoorUnitIndices[0];
    const GUnit* door = World().GetUnit(doorIdx);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetPrototype()->FileName, GBaseString<char>("buildings/door_base.unit"));
    ASSERT_EQ(hangar.DoorModels.GetCount(), 1);
    GIModel& panel = *hangar.DoorModels[0];
    EXPECT_NEAR(panel.GetSequenceLengthByIndex(0), 2.0f, 1e-4f);
    EXPECT_EQ(hangar.InteriorVisionPoints.GetCount(), 2);

    // Shut, the doorway blocks the way in.
    const GVector2 doorway(hangar.EntrancePoint.x, hangar.EntrancePoint.z);
    EXPECT_GT(std::hypot(doorway.x - hangar.Pos.x, doorway.y - hangar.Pos.z), 7.0f) << "in front";
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_FALSE(hangar.DoorsUnblocked);
    EXPECT_EQ(hangar.OpeningDuration, 0.0f);

    ASSERT_TRUE(hangar.OpenHangarDoors());
    EXPECT_FALSE(hangar.OpenHangarDoors()) << "once";
    EXPECT_EQ(hangar.InteriorFlags, 0x400);
    // A 2 s door: measured on the first refresh, 41 steps of 0.05 s take
    // the phase below 0 and the next refresh unblocks the doorway.
    const int frames = StepUntil([&] { return hangar.DoorsUnblocked; }, 200);
    EXPECT_EQ(frames, 43);
    EXPECT_EQ(hangar.OpeningDuration, 2.0f);
    EXPECT_TRUE(hangar.DoorBlocks.IsEmpty());
    EXPECT_TRUE(hangar.DoorUnitIndices.IsEmpty());
    EXPECT_EQ(World().GetUnit(doorIdx), nullptr) << "the door unit went";
}

TEST_F(AirfieldTest, TheHangarsRoofGoesWhileItsSideSeesInside)
{
    auto& hangar = dynamic_cast<GBuildingUnit&>(Make(kHangar, 60.0f, 60.0f));
    GIModel* model = hangar.GetModel();
    ASSERT_NE(model, nullptr);
    const int32 roof = model->FindNode("roof");
    ASSERT_GE(roof, 0);
    World().SetLocalPlayer(0);
    Step();
    EXPECT_TRUE(model->IsNodeVisible(roof)) << "nobody looks inside";

    // A soldier of the local side in the doorway sees the points inside.
    const float x = hangar.Pos.x + (hangar.EntrancePoint.x - hangar.Pos.x) * 0.85f;
    const float z = hangar.Pos.z + (hangar.EntrancePoint.z - hangar.Pos.z) * 0.85f;
    GUnit& ranger = Make(kRanger, x, z, 0.0f, 0);
    ASSERT_GT(ranger.GetSightRange(0), 0.0f);
    EXPECT_TRUE(hangar.IsInteriorSeenBy(0));
    Step();
    EXPECT_FALSE(model->IsNodeVisible(roof));
}

// The watch platform: its deck is a roof obstacle, the ladder's foot and
// head are an entrance and a roof door that lead to each other, and a
// soldier up on it dies with it.
TEST_F(AirfieldTest, ThePlatformsDoorsLeadToEachOtherAndItsDeckFallsWithIt)
{
    auto& platform = dynamic_cast<GBuildingUnit&>(Make("buildings/platform.unit", 50.0f, 50.0f));
    ASSERT_EQ(platform.GetKindPrototype()->BuildingType, BUILDINGTYPE_PLATFORM);
    ASSERT_EQ(platform.RoofBlocks.GetCount(), 1);
    EXPECT_EQ(platform.RoofFlags, 0x810);
    auto* entrance = dynamic_cast<GBasePointUnit*>(World().GetUnit(platform.EntranceDoorUnitIdx));
    auto* roof = dynamic_cast<GBasePointUnit*>(World().GetUnit(platform.RoofDoorUnitIdx));
    ASSERT_NE(entrance, nullptr);
    ASSERT_NE(roof, nullptr);
    EXPECT_TRUE(entrance->GetPrototype()->IsEntranceDoor());
    EXPECT_TRUE(roof->GetPrototype()->IsRoofDoor());
    EXPECT_EQ(entrance->DestinationDoorIdx, roof->WorldIdx);
    EXPECT_EQ(roof->DestinationDoorIdx, entrance->WorldIdx);
    EXPECT_EQ(entrance->PlatformBuildingIdx, platform.WorldIdx);
    EXPECT_EQ(roof->PlatformBuildingIdx, platform.WorldIdx);
    EXPECT_GT(roof->Pos.y - entrance->Pos.y, 2.5f) << "the roof door up on the deck";

    GUnit& lookout = Make(kRanger, roof->Pos.x, roof->Pos.z);
    lookout.PlatformBuildingIdx = platform.WorldIdx;
    GUnit& below = Make(kRanger, entrance->Pos.x, entrance->Pos.z);
    platform.StartDying(-1);
    EXPECT_TRUE(lookout.Dying);
    EXPECT_FALSE(below.Dying);
}
