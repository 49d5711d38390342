// The authored rocket's controller points its model along the flight path:
// level flights take the heading of the ground speed, climbs and dives
// pitch the nose, straight up and down point it along the vertical, and a
// rocket at rest faces as the unit does.

#include <cmath>

#include "VehicleWorldTestSupport.h"
#include "engine/scene/Model.h"

using namespace VehicleWorld;

namespace
{
const char* const kRocket = "units/misc/rocket.unit";
} // namespace

class SmallUnitAnimationTest : public VehicleWorldTest
{
protected:
    static GVector3 Unit(const GVector3& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return GVector3(v.x / length, v.y / length, v.z / length);
    }
    // Where the model's nose (the model axis that points north when the
    // unit rests facing north) points after a refresh.
    static GVector3 Nose(GUnit& unit, const GVector3& model)
    {
        unit.GetAnimation()->Refresh();
        return Unit(unit.GetModel()->GetNodeMatrix(0).TransformVector(model));
    }
    // The model's own axis along its nose (the model files turn their
    // axes and scale on the way in).
    static GVector3 ModelNose(GUnit& unit)
    {
        unit.Speed = GVector3(0.0f, 0.0f, 0.0f);
        unit.Dir = 0.0f;
        const GVector3 axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        GVector3 best = axes[0];
        float north = -2.0f;
        for (const GVector3& axis : axes)
            if (const GVector3 nose = Nose(unit, axis); nose.z > north)
            {
                north = nose.z;
                best = axis;
            }
        EXPECT_NEAR(north, 1.0f, 1e-3f) << "one model axis points north at rest";
        return best;
    }
};

TEST_F(SmallUnitAnimationTest, AProjectilePointsAlongItsPath)
{
    GUnit& rocket = Make(kRocket, 60.0f, 60.0f, 0.0f);
    ASSERT_NE(rocket.GetModel(), nullptr);
    ASSERT_NE(rocket.GetAnimation(), nullptr);
    rocket.Pos.y = 20.0f;
    const GVector3 modelNose = ModelNose(rocket);
    const float r = std::sqrt(0.5f);
    const struct
    {
        const char* What;
        GVector3 Speed;
        float Dir;
        GVector3 Nose;
    } cases[] = {
        {"at rest, facing north", GVector3(0.0f, 0.0f, 0.0f), 0.0f, GVector3(0.0f, 0.0f, 1.0f)},
        {"at rest, facing east", GVector3(0.0f, 0.0f, 0.0f), kPi * 0.5f, GVector3(1.0f, 0.0f, 0.0f)},
        {"level, east", GVector3(0.5f, 0.0f, 0.0f), 0.0f, GVector3(1.0f, 0.0f, 0.0f)},
        {"climbing north", GVector3(0.0f, 0.3f, 0.3f), 0.0f, GVector3(0.0f, r, r)},
        {"diving west", GVector3(-0.3f, -0.3f, 0.0f), 0.0f, GVector3(-r, -r, 0.0f)},
        {"straight down", GVector3(0.0f, -0.4f, 0.0f), 1.0f, GVector3(0.0f, -1.0f, 0.0f)},
        {"straight up", GVector3(0.0f, 0.4f, 0.0f), 1.0f, GVector3(0.0f, 1.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        rocket.Speed = c.Speed;
        rocket.Dir = c.Dir;
        const GVector3 nose = Nose(rocket, modelNose);
        EXPECT_NEAR(nose.x, c.Nose.x, 1e-3f) << c.What;
        EXPECT_NEAR(nose.y, c.Nose.y, 1e-3f) << c.What;
        EXPECT_NEAR(nose.z, c.Nose.z, 1e-3f) << c.What;
    }
}
