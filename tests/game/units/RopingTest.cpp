// Soldiers roping down from the authored transport helicopter: each crouches
// at the door in the seat stance with its model on the helicopter's "jump"
// node for as long as the jump lasts, slides down the rope, stands up on
// the ground, and a model made again in the middle (a loaded game) takes up
// the sequence of its part.

#include <cmath>
#include <string>

#include "RopingTestSupport.h"
#include "engine/scene/Model.h"

namespace
{
// The authored jump lasts 0.5 s.
constexpr int32 kJumpFrames = 10;

std::string Playing(GUnit& unit)
{
    GIModel* model = unit.GetModel();
    return model != nullptr ? std::string(model->GetSequenceName().CStr()) : std::string();
}
} // namespace

using RopingTest = RopingWorldTest;

TEST_F(RopingTest, ASoldierJumpsFromTheDoorSlidesDownInTheSeatStanceAndStandsUpOnTheGround)
{
    GVehicleUnit& heli = Roping();
    GUnit& first = *World().GetUnit(heli.NextDescendUnitIdx);
    EXPECT_EQ(first.UnitStateProperties.ActiveState, UNITSTATE_VEHICLE);
    EXPECT_EQ(Playing(first), "vehicle_jump_jump");
    ASSERT_NE(first.GetModel(), nullptr);
    EXPECT_TRUE(first.GetModel()->IsAttached()) << "on the door's node";
    EXPECT_EQ(heli.DescendJumpFrames, kJumpFrames);

    // At the door for the jump's length, then on the rope.
    int32 atDoor = 0;
    while (heli.PassengersDescendState != 2 && atDoor < 100)
    {
        Frame();
        ++atDoor;
    }
    // A frame to take the jumper, the jump's frames, the frame it leaves.
    EXPECT_EQ(atDoor, kJumpFrames + 2);
    EXPECT_FALSE(first.GetModel()->IsAttached());
    EXPECT_EQ(Playing(first), "vehicle_descent_jump");
    EXPECT_EQ(first.UnitStateProperties.ActiveState, UNITSTATE_VEHICLE);
    // The next one is at the door already.
    ASSERT_GE(heli.NextDescendUnitIdx, 0);
    EXPECT_EQ(Playing(*World().GetUnit(heli.NextDescendUnitIdx)), "vehicle_jump_jump");

    for (int frame = 0; frame < 100 && heli.DescendUnitIdx == first.WorldIdx; ++frame)
        Frame();
    EXPECT_NE(heli.DescendUnitIdx, first.WorldIdx);
    EXPECT_EQ(first.UnitStateProperties.ActiveState, UNITSTATE_NORMAL) << "on his feet";
    EXPECT_FALSE(first.GetAnimation()->IsAnimationHeld());
}

TEST_F(RopingTest, AModelThatLostItsSequenceTakesUpItsPartAgainWithoutAStanceChange)
{
    GVehicleUnit& heli = Roping();
    GUnit& first = *World().GetUnit(heli.NextDescendUnitIdx);
    Frame();
    // As a model made again shows: standing, on its own.
    first.GetModel()->Detach();
    first.GetModel()->PlaySequence("vehicle_stand", false);
    const GUnitStateProperties before = first.UnitStateProperties;
    Frame();
    EXPECT_EQ(Playing(first), "vehicle_jump_jump");
    EXPECT_TRUE(first.GetModel()->IsAttached());
    EXPECT_EQ(first.UnitStateProperties.ActiveState, before.ActiveState);
    EXPECT_EQ(first.UnitStateProperties.StateChanging, before.StateChanging);

    while (heli.PassengersDescendState != 2)
        Frame();
    first.GetModel()->PlaySequence("vehicle_stand", false);
    Frame();
    EXPECT_EQ(Playing(first), "vehicle_descent_jump");
}
