// Running gear: belt offsets keep their fraction, wheels turn by each
// side's travel along the heading, and nothing moves on the first update.
#include <gtest/gtest.h>

#include "game/units/drivers/RunningGear.h"

namespace
{

struct Gear
{
    Gear()
    {
        Prototype.TrackWidth = 1.0f;
        Prototype.CaterpillarBelt = new GPCaterpillarBelt();
        Prototype.CaterpillarBelt->TrailTextureMovement = 0.5f;
        GPWheelProp wheel;
        wheel.WheelType = WHEELTYPE_MESH_ROTATED;
        wheel.WheelRadius = 0.5f;
        Prototype.Wheels.Add(wheel);
    }
    GPRunningGear Prototype;
};
} // namespace

TEST(RunningGearTest, BeltOffsetsKeepTheirFraction)
{
    const struct
    {
        float In, Out;
    } cases[] = {{2.7f, 0.7f}, {-2.7f, -0.7f}, {0.25f, 0.25f}, {-1.0f, 0.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(GRunningGear::WrapBeltOffset(c.In), c.Out, 1e-5f) << c.In;
}

TEST(RunningGearTest, SidesTurnByTheirTravelAfterTheFirstUpdate)
{
    Gear prototype;
    GRunningGear gear(prototype.Prototype);
    // Facing +z (heading 0): the first update only records the sides.
    gear.Update(nullptr, 10.0f, 10.0f, 0.0, 0.0f, false);
    EXPECT_EQ(gear.GetWheels()[0].LeftAngle, 0.0);
    EXPECT_EQ(gear.GetLeftBeltOffset(), 0.0f);

    // One unit forward: both wheels turn back by 1 / radius, both belts
    // scroll by -0.5.
    gear.Update(nullptr, 10.0f, 11.0f, 0.0, 0.0f, false);
    EXPECT_NEAR(gear.GetWheels()[0].LeftAngle, -2.0, 1e-6);
    EXPECT_NEAR(gear.GetWheels()[0].RightAngle, -2.0, 1e-6);
    EXPECT_NEAR(gear.GetLeftBeltOffset(), -0.5f, 1e-6f);
    EXPECT_NEAR(gear.GetRightBeltOffset(), -0.5f, 1e-6f);

    // Turning on the spot to face +x: the left side goes forward, the
    // right side back, so they turn and scroll in opposite senses.
    GRunningGear spin(prototype.Prototype);
    spin.Update(nullptr, 0.0f, 0.0f, 0.0, 0.0f, false);
    spin.Update(nullptr, 0.0f, 0.0f, 0.1, 0.0f, false);
    const GRunningGear::Wheel& wheel = spin.GetWheels()[0];
    EXPECT_LT(wheel.LeftAngle, 0.0);
    EXPECT_GT(wheel.RightAngle, 0.0);
    EXPECT_NEAR(wheel.LeftAngle, -wheel.RightAngle, 1e-6);
    EXPECT_LT(spin.GetLeftBeltOffset(), 0.0f);
    EXPECT_GT(spin.GetRightBeltOffset(), 0.0f);

    // A long drive keeps the belts within (-1, 1).
    for (int i = 0; i < 100; ++i)
        gear.Update(nullptr, 10.0f, 11.0f + 0.37f * float(i), 0.0, 0.0f, false);
    EXPECT_GT(gear.GetLeftBeltOffset(), -1.0f);
    EXPECT_LT(gear.GetLeftBeltOffset(), 1.0f);
}
