// The authored small units' controllers: equipment lying on the ground
// turns a radian a second on the ground, the extra heading always within
// one turn; a mine lies on the ground as the unit faces; a waster's model
// stays at the unit without turning. All three mark their models as small
// ones. A cover point's mark, given its model, is shown at the point as it
// faces.

#include <cmath>
#include "core/math/Elementary.h"

#include "VehicleWorldTestSupport.h"
#include "engine/scene/Model.h"

using namespace VehicleWorld;

namespace
{
const char* const kMedikit = "units/equipment/Medikit.unit";
const char* const kMine = "units/misc/tank mine.unit";
const char* const kSmoke = "units/misc/smoke grenade.unit";
const char* const kCover = "units/coverpoint.unit";
const char* const kKneelingCover = "units/coverpoint kneeling.unit";
using GMath::kTwoPi;

// The heading of the model's one local axis that lies level at rest (the
// model files turn their axes on the way in): its turn is the model's.
float ModelHeading(GUnit& unit, int axis)
{
    GVector3 local(0.0f, 0.0f, 0.0f);
    (axis == 0 ? local.x : axis == 1 ? local.y : local.z) = 1.0f;
    const GVector3 v = unit.GetModel()->GetNodeMatrix(0).TransformVector(local);
    return std::atan2(v.x, v.z);
}

int LevelAxis(GUnit& unit)
{
    int best = 0;
    float most = -1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        GVector3 local(0.0f, 0.0f, 0.0f);
        (axis == 0 ? local.x : axis == 1 ? local.y : local.z) = 1.0f;
        const GVector3 v = unit.GetModel()->GetNodeMatrix(0).TransformVector(local);
        if (const float level = v.x * v.x + v.z * v.z; level > most)
        {
            most = level;
            best = axis;
        }
    }
    return best;
}

// a - b folded into (-pi, pi].
float Turn(float a, float b)
{
    float d = std::fmod(a - b, kTwoPi);
    if (d > kTwoPi * 0.5f)
        d -= kTwoPi;
    if (d <= -kTwoPi * 0.5f)
        d += kTwoPi;
    return d;
}
} // namespace

class SmallUnitMotionTest : public VehicleWorldTest
{
protected:
    GUnit& Placed(const char* name, float dir)
    {
        GUnit& unit = Make(name, 30.0f, 40.0f, dir);
        EXPECT_NE(unit.GetAnimation(), nullptr) << name;
        EXPECT_NE(unit.GetModel(), nullptr) << name;
        return unit;
    }
};

TEST_F(SmallUnitMotionTest, EquipmentTurnsARadianASecondOnTheGroundWithinOneTurn)
{
    FreshWorld(1.5f, 0.02f, 0.0f);
    GUnit& kit = Placed(kMedikit, 0.3f);
    EXPECT_EQ(kit.GetModel()->GetFlags() & ~3u, 0x20u);
    kit.GetAnimation()->Refresh();
    const int axis = LevelAxis(kit);
    float last = ModelHeading(kit, axis);
    const float start = last;
    EXPECT_NEAR(kit.Pos.y, World().GetGroundHeight(kit.Pos.x, kit.Pos.z), 1e-5f);
    float turned = 0.0f;
    for (int frame = 1; frame <= 130; ++frame)
    {
        kit.GetAnimation()->Refresh();
        const float now = ModelHeading(kit, axis);
        EXPECT_NEAR(Turn(now, last), 0.05f, 1e-3f) << "frame " << frame;
        turned += Turn(now, last);
        last = now;
    }
    // 130 frames turn 6.5 radians: past one full turn and on.
    EXPECT_NEAR(turned, 6.5f, 2e-2f);
    EXPECT_NEAR(Turn(last, start + 6.5f), 0.0f, 1e-2f);
}

TEST_F(SmallUnitMotionTest, AMineLiesOnTheGroundAsItFacesAndAWasterStaysUnturnedAtItsUnit)
{
    FreshWorld(2.0f, 0.0f, 0.03f);
    GUnit& mine = Placed(kMine, 1.0f);
    GUnit& other = Placed(kMine, 0.0f);
    mine.Pos.y = 9.0f;
    mine.GetAnimation()->Refresh();
    other.GetAnimation()->Refresh();
    EXPECT_NEAR(mine.Pos.y, World().GetGroundHeight(mine.Pos.x, mine.Pos.z), 1e-5f);
    const int axis = LevelAxis(mine);
    EXPECT_NEAR(Turn(ModelHeading(mine, axis), ModelHeading(other, axis)), 1.0f, 1e-4f) << "turned as it faces";
    EXPECT_EQ(mine.GetModel()->GetFlags() & ~3u, 0x20u);

    GUnit& smoke = Placed(kSmoke, 2.0f);
    EXPECT_EQ(smoke.GetModel()->GetFlags() & ~3u, 0x20u);
    const int level = LevelAxis(smoke);
    const float before = ModelHeading(smoke, level);
    smoke.Pos = GPoint3(31.0f, 5.0f, 42.0f);
    smoke.Dir = 0.5f;
    smoke.GetAnimation()->Refresh();
    const GVector3 at = smoke.GetModel()->GetPosition();
    EXPECT_NEAR(at.x, 31.0f, 1e-4f);
    EXPECT_NEAR(at.y, 5.0f, 1e-4f) << "a cloud's place, not pulled to the ground";
    EXPECT_NEAR(at.z, 42.0f, 1e-4f);
    EXPECT_NEAR(Turn(ModelHeading(smoke, level), before), 0.0f, 1e-4f) << "the heading is left alone";
}

// A cover point is made without its model (the game draws its decal), but
// both kinds carry the authored mark and its controller: once the mark is
// made, each refresh shows it at the point's place, not pulled to the
// ground, turned as the point faces.
TEST_F(SmallUnitMotionTest, ACoverPointsMarkIsShownWhereThePointStandsAsItFaces)
{
    FreshWorld(1.0f, 0.0f, 0.0f);
    for (const char* name : {kCover, kKneelingCover})
    {
        SCOPED_TRACE(name);
        GUnit& cover = Make(name, 30.0f, 40.0f, 0.0f);
        GUnit& turned = Make(name, 34.0f, 40.0f, 1.2f);
        ASSERT_NE(cover.GetAnimation(), nullptr);
        EXPECT_EQ(cover.GetModel(), nullptr) << "made without a model";
        EXPECT_NE(cover.GetPrototype()->ModelHandle, 0u);
        for (GUnit* unit : {&cover, &turned})
        {
            unit->CreateModel();
            ASSERT_NE(unit->GetModel(), nullptr);
            unit->GetModel()->SetVisible(false);
        }
        turned.Pos = GPoint3(35.0f, 4.0f, 41.5f);
        for (GUnit* unit : {&cover, &turned})
            unit->GetAnimation()->Refresh();
        for (GUnit* unit : {&cover, &turned})
            EXPECT_TRUE(unit->GetModel()->IsVisible());
        const GVector3 at = turned.GetModel()->GetPosition();
        EXPECT_NEAR(at.x, 35.0f, 1e-4f);
        EXPECT_NEAR(at.y, 4.0f, 1e-4f) << "at the point's height";
        EXPECT_NEAR(at.z, 41.5f, 1e-4f);
        const int axis = LevelAxis(cover);
        EXPECT_NEAR(Turn(ModelHeading(turned, axis), ModelHeading(cover, axis)), 1.2f, 1e-4f);
    }
}
