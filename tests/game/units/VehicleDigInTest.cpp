// A vehicle digging in and out on the authored tank: the earth mound rises
// from below the hull while the hull rocks, the turn back to the heading it
// had, the mound set at once, the state through a save in the middle; and
// the track marks its belts lay on the terrain.

#include <cmath>
#include <vector>

#include "VehicleWorldTestSupport.h"
#include "core/io/Stream.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/units/drivers/RunningGear.h"
#include "game/units/WorldStateHash.h"
#include "game/world/map/Angle.h"

using namespace VehicleWorld;

class VehicleDigInTest : public VehicleWorldTest
{
protected:
    GVehicleUnit& CrewedTank(float x, float z, float dir)
    {
        auto& tank = dynamic_cast<GVehicleUnit&>(Make(kTank, x, z, dir));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(tank.StoreUnit(Make(kCrew, x - 2.0f, z - 2.0f).WorldIdx));
        // Settled on the ground before the order.
        Step();
        return tank;
    }
    // Frames until the stance change ends (-1: it did not within the
    // limit), the mound's height below the hull each frame.
    int RunChange(GVehicleUnit& tank, std::vector<float>* depths = nullptr, std::vector<int>* phases = nullptr)
    {
        const GUnitStateProperties& states = tank.UnitStateProperties;
        for (int frame = 1; frame <= 600; ++frame)
        {
            Step();
            if (depths != nullptr)
                depths->push_back(tank.Pos.y - tank.DigInCoverModelPosition.y);
            if (phases != nullptr)
                phases->push_back(states.StateChangePhase);
            if (!states.StateChanging && !states.StartStateChanging)
                return frame;
        }
        return -1;
    }
};

TEST_F(VehicleDigInTest, TheMoundRisesUnderTheRockingHullAndSinksAgain)
{
    FreshWorld(2.0f, 0.0f, 0.0f);
    GVehicleUnit& tank = CrewedTank(60.0f, 60.0f, 0.5f);
    const float heading = tank.Dir;
    ASSERT_EQ(tank.DigInCoverModel, nullptr);

    tank.ChangeUnitState(UNITSTATE_DUG_IN_GROUND, false);
    std::vector<float> depths;
    std::vector<int> phases;
    const int frames = RunChange(tank, &depths, &phases);
    ASSERT_GT(frames, 0) << "still digging in, phase " << tank.UnitStateProperties.StateChangePhase;
    // The frame that starts the work puts the mound 0.85 below the hull;
    // it rises 0.01 a frame until it is no longer below.
    size_t first = 0;
    while (first < phases.size() && phases[first] == 0)
        ++first;
    ASSERT_LT(first + 80, depths.size());
    EXPECT_NEAR(depths[first], 0.85f, 1e-4f);
    for (size_t i = first + 1; i < first + 80; ++i)
        EXPECT_NEAR(depths[i - 1] - depths[i], 0.01f, 1e-4f) << i;
    // Phase 2 starts on the first frame the mound is level with the hull.
    size_t level = first;
    while (level < phases.size() && phases[level] < 2)
        ++level;
    ASSERT_LT(level, phases.size());
    EXPECT_LE(depths[level], 1e-4f);
    EXPECT_GT(depths[level - 1], 0.0f);
    // The hull rocked while it dug and stands at its old heading.
    EXPECT_GT(tank.DigRotateCounter, 2);
    EXPECT_LT(GAngle::Distance(tank.Dir, heading), 0.1f);
    EXPECT_TRUE(tank.IsDugIn());
    EXPECT_FALSE(tank.CanMoveInState());
    ASSERT_NE(tank.DigInCoverModel, nullptr);
    // The mound's model stands where the logic put it.
    tank.RefreshAnimation();
    const GVector3 mound = tank.DigInCoverModel->GetPosition();
    EXPECT_NEAR(mound.y, tank.DigInCoverModelPosition.y, 1e-4f);
    // Dug in, the hull keeps the height it has.
    tank.Pos.y = 1.5f;
    tank.RefreshAnimation();
    EXPECT_EQ(tank.Pos.y, 1.5f);
    tank.Pos.y = 2.0f;

    tank.ChangeUnitState(UNITSTATE_NORMAL, false);
    depths.clear();
    ASSERT_GT(RunChange(tank, &depths), 0) << "still digging out";
    EXPECT_EQ(tank.DigInCoverModel, nullptr);
    EXPECT_FALSE(tank.DigInCoverPresent);
    EXPECT_GE(depths.back(), 0.85f - 1e-4f);
    EXPECT_TRUE(tank.CanMoveInState());
    EXPECT_LT(GAngle::Distance(tank.Dir, heading), 0.1f);
}

TEST_F(VehicleDigInTest, DugInAtOnceTheMoundStandsOnTheGround)
{
    // On a hill: the mound goes where the hull stands, not to height 0.
    FreshWorld(6.0f, 0.0f, 0.0f);
    GVehicleUnit& tank = CrewedTank(60.0f, 60.0f, 0.0f);
    tank.SetUnitStateImmediately(UNITSTATE_DUG_IN_GROUND);
    EXPECT_TRUE(tank.IsDugIn());
    ASSERT_NE(tank.DigInCoverModel, nullptr);
    EXPECT_FLOAT_EQ(tank.DigInCoverModelPosition.y, 6.0f);
    tank.SetUnitStateImmediately(UNITSTATE_NORMAL);
    EXPECT_EQ(tank.DigInCoverModel, nullptr);
    EXPECT_FALSE(tank.DigInCoverPresent);
}

TEST_F(VehicleDigInTest, DiggingInGoesOnAlikeThroughASave)
{
    constexpr int kFrames = 200;
    constexpr int kSaveAt = 50;
    auto start = [&]() -> GVehicleUnit& {
        GWorld& world = FreshWorld(3.0f, 0.02f, 0.04f);
        world.SetRandomSeed(77);
        Logic.Frame = 1000;
        GVehicleUnit& tank = CrewedTank(50.0f, 50.0f, 1.0f);
        tank.ChangeUnitState(UNITSTATE_DUG_IN_GROUND, false);
        return tank;
    };
    std::vector<uint64> straight, resumed;
    start();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        Step();
        straight.push_back(WorldStateHash(World()));
    }
    start();
    for (int frame = 0; frame < kSaveAt; ++frame)
    {
        Step();
        resumed.push_back(WorldStateHash(World()));
    }
    GWorld& loaded = SaveAndReloadUnits(3.0f, 0.02f, 0.04f);
    // The mound came back with the vehicle that was digging.
    int32 diggers = 0;
    for (int32 i = 0; i < loaded.UnitHeap.GetCount(); ++i)
        if (auto* vehicle = dynamic_cast<GVehicleUnit*>(loaded.GetUnit(i)); vehicle != nullptr && vehicle->DigInCoverPresent)
        {
            EXPECT_NE(vehicle->DigInCoverModel, nullptr);
            ++diggers;
        }
    EXPECT_EQ(diggers, 1);
    for (int frame = kSaveAt; frame < kFrames; ++frame)
    {
        Step();
        resumed.push_back(WorldStateHash(World()));
    }
    ASSERT_EQ(resumed.size(), straight.size());
    for (size_t i = 0; i < straight.size(); ++i)
        ASSERT_EQ(resumed[i], straight[i]) << "frame " << i;
}

TEST_F(VehicleDigInTest, TheBeltsLayTrackMarksAsTheTankDrives)
{
    GWorld& world = FreshWorld(2.0f, 0.0f, 0.0f);
    world.Terrain = GetWorldScene()->CreateTerrain(128, 128, 2);
    GTerrain* terrain = world.GetTerrain();
    ASSERT_NE(terrain, nullptr);
    GVehicleUnit& tank = CrewedTank(40.0f, 40.0f, 0.0f);
    GTarget* move = new GTarget(TARGET_TASK_MOVE);
    move->SetPoint(GPoint3(40.0f, 0.0f, 70.0f));
    tank.AssignTarget(move, false);
    move->Release();
    for (int frame = 0; frame < 120; ++frame)
        Step();
    ASSERT_NE(tank.Gear, nullptr);
    // Two tracks, left and right of the hull, with points along the way
    // (one at least every quarter unit driven).
    const GTrackHandle leftHandle = tank.Gear->GetLeftTrack();
    const GTrackHandle rightHandle = tank.Gear->GetRightTrack();
    const GTrackProp* left = terrain->GetTrack(leftHandle);
    const GTrackProp* right = terrain->GetTrack(rightHandle);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_GT(tank.Pos.z, 50.0f);
    EXPECT_GT(left->Segments.GetCount(), 20);
    EXPECT_EQ(left->Segments.GetCount(), right->Segments.GetCount());
    // TrackWidth 1.4 m (1.5 m to the world unit) on each side.
    EXPECT_NEAR(std::fabs(right->LastX - left->LastX), 2.0f * 1.4f / 1.5f, 0.1f);
    EXPECT_FALSE(left->Released);
    // Removing the tank lets its tracks fade on their own.
    world.RemoveUnit(tank.WorldIdx);
    EXPECT_TRUE(terrain->GetTrack(leftHandle)->Released);
}
