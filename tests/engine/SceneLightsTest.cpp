// The scene's lights: the light table and its checks, the sun, the
// per-pass bounds and screen states of omni lights, and gathering.

#include <cmath>

#include "SceneTestSupport.h"

namespace
{
// Checks how a scene hands out light slots, turns angles into the sun's direction, and works out
// per camera view which lights a volume receives. Each test gets a new fixture whose scene already
// holds the sun in slot 0, so lights made by a test count up from 1. Bounds and screen states come
// from PrepareLights, which has to run before the tests that read them or gather omni lights.
// BoxAround builds the query volume, and Gathered reduces the result to light indices for
// comparison in order.
class SceneLightsTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        StartEngine();
        MakeScene();
    }
    // GBox3 takes its limits as pairs per axis, not as two corners: a centre of z 10 with half 1
    // ends in 9, 11.
    GBox3 BoxAround(const GVector3& c, float half)
    {
        return GBox3(c.x - half, c.x + half, c.y - half, c.y + half, c.z - half, c.z + half);
    }
    // Reads the first entry unconditionally, so it relies on the sun always being gathered; that
    // entry must also carry the base pass.
    std::vector<int32> Gathered(const GBox3& volume)
    {
        GArray<GLightToRender> list;
        Scene->GatherLights(list, volume);
        std::vector<int32> indices;
        for (const GLightToRender& entry : list)
            indices.push_back(entry.LightIndex);
        EXPECT_EQ(list[0].BasePass, 1);
        return indices;
    }
};
} // namespace

TEST_F(SceneLightsTest, CreatedLightsTakeFreedSlotsFirst)
{
    const int32 a = Scene->CreateLight(1.0f, 0.5f, 0.25f, 1.0f, 1.0f, 2.0f, 3.0f, 10.0f, 4.0f);
    const GLight& light = Scene->GetLight(a);
    EXPECT_EQ(light.Type, LIGHT_POINT);
    EXPECT_EQ(light.AttenuationType, LIGHT_ATTENUATION_INVERSE_SQUARE);
    EXPECT_FLOAT_EQ(light.MinRange, 0.5f);
    EXPECT_FLOAT_EQ(light.MaxRange, 10.0f);
    EXPECT_EQ(light.Position, GVector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(light.Bounds.x0 > light.Bounds.x1); // empty until a pass
    // The direction goes in as (0, 0, 2) and is expected back at unit length.
    const int32 b = Scene->AddPointLight(1, 1, 1, 1, 0, 0, 0, 0, 0, 2, 0, 1, 5, 0.5f, 0.2f);
    EXPECT_EQ(Scene->GetLight(b).Direction, GVector3(0.0f, 0.0f, 1.0f));
    Scene->DestroyLight(a);
    EXPECT_EQ(Scene->CreateLight(0, 0, 0, 1, 0, 0, 0, 1, 1), a);
    Scene->SetLightColor(Scene->GetSunLightIndex(), 0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_EQ(Scene->GetLight(0).Color, GColor(0.1f, 0.2f, 0.3f, 1.0f));
}

TEST_F(SceneLightsTest, OperationsOnTheWrongLightStop)
{
    // With the sun in slot 0, this light takes slot 1 and the next one slot 2, the numbers the
    // messages below must show.
    const int32 spot = Scene->AddPointLight(1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 5, 0.5f, 0.2f);
    const int32 gone = Scene->CreateLight(1, 1, 1, 1, 0, 0, 0, 5, 1);
    Scene->DestroyLight(gone);
    // The death statement runs in a child process, so the table here stays unchanged between
    // checks. The pattern is a regular expression, hence the escaped brackets.
    EXPECT_DEATH(Scene->SetLightUpVector(spot, 0, 1, 0), "Invalid light idx \\(1\\)");
    EXPECT_DEATH(Scene->SetLightPosition(0, 0, 1, 0), "Invalid light idx \\(0\\)");
    EXPECT_DEATH(Scene->SetLightDirection(gone, 0, 1, 0), "Invalid light idx \\(2\\)");
    EXPECT_DEATH(Scene->DestroyLight(-1), "Invalid light idx \\(-1\\)");
    // Slots 0 to 2 have been used, so 3 is the first index past them.
    EXPECT_DEATH(Scene->DestroyLight(3), "Invalid light idx \\(3\\)");
}

TEST_F(SceneLightsTest, TheSunFollowsItsAngles)
{
    const GColor colour(0.9f, 0.8f, 0.7f, 1.0f);
    Scene->SetSun(&colour, 0.0f, 1.5707964f);
    EXPECT_NEAR(Scene->GetSunDirection().x, 0.0f, 1e-6f);
    EXPECT_NEAR(Scene->GetSunDirection().y, 1.0f, 1e-6f);
    EXPECT_NEAR(Scene->GetSunDirection().z, 0.0f, 1e-6f);
    // The second angle is the elevation: y is sin(-0.5), about -0.479, and the quarter turn of the
    // first puts the remaining length, cos(0.5), about 0.878, on x.
    Scene->SetSun(&colour, 1.5707964f, -0.5f);
    const GLight& sun = Scene->GetLight(0);
    EXPECT_EQ(sun.Color, colour);
    EXPECT_NEAR(sun.Direction.x, std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(sun.Direction.y, -std::sin(0.5f), 1e-6f);
}

TEST_F(SceneLightsTest, OmniLightScreenStatesAndGathering)
{
    // The camera at the origin looks along +z.
    auto view = View(GVector3(0.0f, 0.0f, 0.0f));
    const GVector3 ahead(0.0f, 0.0f, 10.0f);
    const int32 front = Scene->CreateLight(1, 1, 1, 1, ahead.x, ahead.y, ahead.z, 2.0f, 1.0f);
    // Its sphere spans z -1 to 3 and so encloses the camera; it gets state 1, where the light
    // wholly ahead gets 2.
    const int32 straddling = Scene->CreateLight(1, 1, 1, 1, 0.0f, 0.0f, 1.0f, 2.0f, 1.0f);
    const int32 behind = Scene->CreateLight(1, 1, 1, 1, 0.0f, 0.0f, -10.0f, 2.0f, 1.0f);
    const int32 moon = Scene->AddDirectionalLight(0.1f, 0.1f, 0.1f, 1.0f, 0.0f, -1.0f, 0.0f);
    Scene->PrepareLights(view.get());

    const GLight& f = Scene->GetLight(front);
    EXPECT_EQ(f.ScreenState, 2);
    // Symmetric about the centre of the 800 x 600 view, well inside it.
    EXPECT_NEAR(f.ScissorRect[0] + f.ScissorRect[2], 800, 1);
    EXPECT_NEAR(f.ScissorRect[1] + f.ScissorRect[3], 600, 1);
    EXPECT_GT(f.ScissorRect[0], 300);
    EXPECT_LT(f.ScissorRect[2], 500);
    EXPECT_GT(f.ScissorRect[1], 200);
    EXPECT_LT(f.ScissorRect[3], 400);
    // Centre z 10 less the range of 2 gives 8.
    EXPECT_EQ(f.Bounds.GetMin(), GVector3(-2.0f, -2.0f, 8.0f));
    EXPECT_FLOAT_EQ(f.BoundingSphere.radius, 2.0f);
    EXPECT_EQ(Scene->GetLight(straddling).ScreenState, 1);
    EXPECT_EQ(Scene->GetLight(behind).ScreenState, 0);
    EXPECT_EQ(Scene->GetLight(moon).ScreenState, 1);

    // The sun first, then the lights that reach the volume in slot order;
    // another directional light whatever the volume; never a light the
    // camera cannot see.
    EXPECT_EQ(Gathered(BoxAround(ahead, 1.0f)), (std::vector<int32>{0, front, moon}));
    EXPECT_EQ(Gathered(BoxAround(GVector3(50.0f, 0.0f, 50.0f), 1.0f)), (std::vector<int32>{0, moon}));
    // This box lies inside the sphere of the light behind, z -12 to -8, so only that light's
    // screen state of 0 keeps it out.
    EXPECT_EQ(Gathered(BoxAround(GVector3(0.0f, 0.0f, -10.0f), 1.0f)), (std::vector<int32>{0, moon}));

    GArray<GLightToRender> all;
    Scene->GatherAllLights(all);
    // The sun and the four lights made here: unlike GatherLights, this keeps the one with screen
    // state 0.
    ASSERT_EQ(all.GetCount(), 5);
    EXPECT_EQ(all[0].LightIndex, 0);
    EXPECT_EQ(all[3].LightIndex, behind);
}

TEST_F(SceneLightsTest, ASceneWithoutEffectLightsGathersTheSunAlone)
{
    // 3 has bit 0 set along with another bit, so a Shadows value of 1 shows that the rest is
    // masked off.
    Engine->SetOption(kShadowMethod, 3);
    GArray<GLightToRender> list;
    Scene->GatherLights(list, GBox3(0, 1, 0, 1, 0, 1));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0].BasePass, 1);
    EXPECT_EQ(list[0].Shadows, 1); // bit 0 of the shadow method
    EXPECT_EQ(list[0].LightIndex, 0);
}

TEST_F(SceneLightsTest, SpotLightBoundsCoverTheCone)
{
    auto view = View(GVector3(0.0f, 0.0f, 0.0f));
    // The tip is at y 5 and the range is 4, so the base lies at y 1; half of 90° is 45°, whose
    // tangent of 1 makes the base reach 4 to each side.
    const int32 spot = Scene->AddPointLight(1, 1, 1, 1, 0, 5, 0, 0, -1, 0, 0, 1, 4.0f, 1.5707964f, 0.0f);
    Scene->PrepareLights(view.get());
    const GLight& light = Scene->GetLight(spot);
    EXPECT_EQ(light.ScreenState, 1);
    // Straight down 4 units with a 90° cone: a 4-unit half square at y 1
    // (a vertical cone keeps its width).
    EXPECT_NEAR(light.Bounds.y0, 1.0f, 1e-5f);
    EXPECT_NEAR(light.Bounds.y1, 5.0f, 1e-5f);
    EXPECT_NEAR(light.Bounds.x1, 4.0f, 1e-4f);
    EXPECT_NEAR(light.Bounds.z0, -4.0f, 1e-4f);
}
