// Boats and the ferry on the authored models: floating level at the water
// height over any ground, the ferry's ramp that faces its dock opening
// 0.04 a frame to 1.4 (35 frames), the ramps closing one after the other
// once it leaves, a dock index that names no dock counting as none, and a
// sunk boat's wreck.

#include <cmath>

#include "VehicleWorldTestSupport.h"
#include "engine/scene/Model.h"
#include "game/units/animation/BoatAnimation.h"
#include "game/units/unit/UnitKinds.h"

using namespace VehicleWorld;

namespace
{
const char* const kFerry = "units/QZR - Watercraft/Ferry.unit";
const char* const kBoat = "units/QZR - Watercraft/Patrol Boat.unit";
const char* const kDock = "buildings/dock.unit";
constexpr uint32 kSway = 0x40;
} // namespace

class BoatAnimationTest : public VehicleWorldTest
{
protected:
    // Water at 0 over ground sloping from -3 downwards.
    void Lake() { FreshWorld(-3.0f, -0.01f, 0.02f); }
    static GBoatAnimation& Boat(GUnit& unit)
    {
        auto* boat = dynamic_cast<GBoatAnimation*>(unit.GetAnimation());
        EXPECT_NE(boat, nullptr);
        return *boat;
    }
};

TEST_F(BoatAnimationTest, BoatsFloatLevelAtTheWaterHeightAndSway)
{
    Lake();
    for (const char* name : {kBoat, kFerry})
    {
        GUnit& boat = Make(name, 60.0f, 60.0f, 0.7f);
        ASSERT_NE(boat.GetModel(), nullptr) << name;
        Step();
        EXPECT_EQ(boat.Pos.y, 0.0f) << name << " floats, the ground is below";
        GIModel& model = *boat.GetModel();
        EXPECT_NEAR(model.GetPosition().y, 0.0f, 1e-5f);
        GVector3 position, up;
        model.GetNodePositionAndAxis(0, position, up);
        EXPECT_NEAR(up.y / std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z), 0.0f, 1e-4f)
            << "the nose neither climbs nor dips with the slope";
        EXPECT_NE(model.GetFlags() & kSway, 0u) << name;
    }
}

// The working ramp is the bow ramp while the dock lies ahead of the beam,
// the stern ramp from the beam (exactly abeam included) aft.
TEST_F(BoatAnimationTest, TheRampFacingTheDockOpensInThirtyFiveFrames)
{
    const struct
    {
        float Dir, Dx, Dz;
        int Ramp;
    } cases[] = {{0.0f, 0.0f, 12.0f, 0},  {0.0f, 10.0f, 4.0f, 0},  {0.0f, -10.0f, 4.0f, 0}, {0.0f, 12.0f, 0.0f, 1},
                 {0.0f, -12.0f, 0.0f, 1}, {0.0f, 5.0f, -10.0f, 1}, {0.0f, 0.0f, -12.0f, 1}, {3.0f, 0.0f, -12.0f, 0},
                 {-2.0f, -12.0f, 0.0f, 0}};
    for (const auto& c : cases)
    {
        Lake();
        GUnit& ferry = Make(kFerry, 60.0f, 60.0f, c.Dir);
        GUnit& dock = Make(kDock, 60.0f + c.Dx, 60.0f + c.Dz);
        dynamic_cast<GVehicleUnit&>(ferry).DockUnitIdx = dock.WorldIdx;
        SCOPED_TRACE(testing::Message() << "heading " << c.Dir << " dock at " << c.Dx << ", " << c.Dz);
        GBoatAnimation& ramps = Boat(ferry);
        ASSERT_GE(ramps.RampNodes[c.Ramp], 0);
        for (int frame = 1; frame <= 34; ++frame)
            ferry.RefreshAnimation();
        EXPECT_NEAR(ramps.RampAngle[c.Ramp], 34 * 0.04f, 1e-4f);
        EXPECT_EQ(ramps.RampOpen[c.Ramp], 0);
        EXPECT_EQ(ramps.RampAngle[1 - c.Ramp], 0.0f) << "the other ramp stays shut";
        ferry.RefreshAnimation();
        EXPECT_EQ(ramps.RampAngle[c.Ramp], 1.4f);
        EXPECT_EQ(ramps.RampOpen[c.Ramp], 1);
        ferry.RefreshAnimation();
        EXPECT_EQ(ramps.RampAngle[c.Ramp], 1.4f) << "an open ramp stays";
        EXPECT_EQ(ferry.GetModel()->GetFlags() & kSway, 0u) << "a docked ferry holds still";
    }
}

// Leaving the dock with both ramps down closes the bow ramp first and the
// stern ramp only once the bow ramp is shut. A dock index naming a unit
// that is no dock (or no unit) counts as no dock.
TEST_F(BoatAnimationTest, LeavingTheDockClosesTheBowRampFirstThenTheStern)
{
    Lake();
    GUnit& ferry = Make(kFerry, 60.0f, 60.0f);
    GUnit& other = Make(kBoat, 90.0f, 60.0f);
    auto& vehicle = dynamic_cast<GVehicleUnit&>(ferry);
    for (int32 index : {-1, other.WorldIdx, 4000})
    {
        GBoatAnimation& ramps = Boat(ferry);
        for (int i = 0; i < 2; ++i)
        {
            ramps.RampOpen[i] = 1;
            ramps.RampAngle[i] = 1.4f;
        }
        vehicle.DockUnitIdx = index;
        for (int frame = 0; frame < 35; ++frame)
        {
            ferry.RefreshAnimation();
            EXPECT_EQ(ramps.RampAngle[1], 1.4f) << index << " frame " << frame;
        }
        EXPECT_EQ(ramps.RampAngle[0], 0.0f) << index;
        EXPECT_EQ(ramps.RampOpen[0], 0);
        for (int frame = 0; frame < 35; ++frame)
            ferry.RefreshAnimation();
        EXPECT_EQ(ramps.RampAngle[1], 0.0f) << index;
        EXPECT_EQ(ramps.RampOpen[1], 0);
        EXPECT_NE(ferry.GetModel()->GetFlags() & kSway, 0u);
    }
}

// A sunk boat (its model has no body) touches the water at once and is a
// wreck after the two commands.
TEST_F(BoatAnimationTest, ASunkBoatBecomesAWreckOnTheWater)
{
    Lake();
    GUnit& boat = Make(kBoat, 60.0f, 60.0f);
    Step();
    boat.StartDying(-1);
    GBoatAnimation& wreck = Boat(boat);
    EXPECT_EQ(wreck.WreckPhase, 1);
    Step();
    ASSERT_EQ(Logic.WreckPhasesSent.size(), 1u);
    EXPECT_EQ(Logic.WreckPhasesSent[0].Point.y, 0.0f);
    wreck.MoveToPointAndLand(Logic.WreckPhasesSent[0].Point);
    Logic.WreckPhasesSent.clear();
    Step();
    ASSERT_EQ(Logic.WreckPhasesSent.size(), 1u);
    EXPECT_EQ(Logic.WreckPhasesSent[0].Phase, 2);
    wreck.FinishWreckLanding(Logic.WreckPhasesSent[0].Point);
    EXPECT_TRUE(boat.IsWreck);
    EXPECT_EQ(wreck.WreckPhase, 3);
}
