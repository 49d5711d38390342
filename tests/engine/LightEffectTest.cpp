// The light component against a real scene: the light is made on the
// first frame with a time step, follows the effect, takes Color ×
// brightness × the effect's alpha (0 while hidden), turns a LOCAL offset
// with the effect, and is removed when the component ends.

#include "EffectComponentTestSupport.h"
#include "core/io/Stream.h"
#include "engine/effect/LightEffect.h"

namespace
{
// Fixture for effects whose components are lights. The tests watch two things: the scene's count
// of used lights, compared with a count taken before the effect starts, and the component's
// LightIndex, which is -1 while it has no light in the scene.
class LightEffectTest : public EffectComponentTestBase
{
protected:
    // Builds a light prototype on the heap; the tests hand it to Prototype() and do not delete it
    // themselves. A duration of 0 makes a light without an end. The three colour channels differ,
    // so a swapped channel shows up in the comparison.
    static GPLightEffect* Light(GPLightEffectType type, float duration)
    {
        auto* light = new GPLightEffect();
        light->LightType = type;
        light->Duration = duration;
        light->Color = GColor(1.0f, 0.5f, 0.25f, 1.0f);
        // Brightness falls from 1 to 0 over two seconds.
        auto* curve = new GPCurveLinearScalar(1.0f);
        // The curve starts at 1 and this key sets 0 at 2 s, so linear interpolation gives 1 - 0.5
        // / 2 = 0.75 at half a second.
        curve->Keys.Add(GPCurveScalarKey{2.0f, 0.0f});
        // The prototype comes with a curve of its own; overwriting the pointer without this delete
        // would leak it.
        delete light->Brightness;
        light->Brightness = curve;
        return light;
    }
    int Lights() const { return Scene->Shading.Lights.GetUsedCount(); }
    // Takes the first used component slot, or null when none is left. The cast is unchecked and
    // callers use the result directly, so call it only while a light component is alive.
    static GLightEffect* Component(GEffect* effect)
    {
        const int32 slot = effect->Components.FindNextUsed(-1);
        return slot >= 0 ? static_cast<GLightEffect*>(effect->Components[slot]) : nullptr;
    }
};

void ExpectLightColour(const GColor& actual, float r, float g, float b, float a)
{
    EXPECT_NEAR(actual.r, r, 1e-5f);
    EXPECT_NEAR(actual.g, g, 1e-5f);
    EXPECT_NEAR(actual.b, b, 1e-5f);
    EXPECT_NEAR(actual.a, a, 1e-5f);
}
} // namespace

TEST_F(LightEffectTest, OmniLightLivesFromTheFirstTimedFrameToTheEndOfItsDuration)
{
    const int before = Lights();
    GEffect* effect = Start(Prototype({Light(LE_OMNI, 1.0f)}));
    // Set before the first frame, so the light's first colour already has to include the alpha.
    effect->SetAlpha(0.5f);

    // No time passed: no light, the curve stands still.
    RealFrame(0.1);
    EXPECT_EQ(Lights(), before);
    EXPECT_EQ(Component(effect)->LightIndex, -1);

    Frame(0.5);
    const int32 index = Component(effect)->LightIndex;
    // Must stop the test on failure, because the index is used to fetch the light right below.
    ASSERT_GE(index, 0);
    EXPECT_EQ(Lights(), before + 1);
    const GLight& light = Scene->GetLight(index);
    EXPECT_EQ(light.Type, LIGHT_POINT);
    EXPECT_EQ(light.AttenuationType, LIGHT_ATTENUATION_INVERSE_SQUARE);
    // Light() sets neither the attenuation nor the ranges, so these are the prototype's defaults,
    // in metres scaled to memory units.
    EXPECT_FLOAT_EQ(light.MinRange, 4.0f * kParticleMetre);
    EXPECT_FLOAT_EQ(light.MaxRange, 16.0f * kParticleMetre);
    // Brightness 0.75 at 0.5 s, alpha 0.5: every channel × 0.375.
    ExpectLightColour(light.Color, 0.375f, 0.1875f, 0.09375f, 0.375f);
    EXPECT_EQ(light.Position, GVector3(1.0f, 2.0f, 3.0f));

    // It follows the effect; hidden it keeps its slot with colour 0.
    effect->SetPosition(GVector3(5.0f, 6.0f, 7.0f));
    effect->SetVisible(false);
    // Brings the elapsed time to 0.75 s, still short of the duration of 1 s.
    Frame(0.25);
    EXPECT_EQ(Component(effect)->LightIndex, index);
    EXPECT_EQ(Scene->GetLight(index).Position, GVector3(5.0f, 6.0f, 7.0f));
    ExpectLightColour(Scene->GetLight(index).Color, 0.0f, 0.0f, 0.0f, 0.0f);

    // Elapsed reaches the duration: the component ends and takes the light.
    Frame(0.25);
    // 0.5 + 0.25 + 0.25 makes exactly 1 s, as the frame without a time step added nothing. The
    // effect object itself lives on until Release, so it can still be asked.
    EXPECT_EQ(effect->GetLiveComponentCount(), 0);
    EXPECT_EQ(Lights(), before);
    effect->Release();
}

TEST_F(LightEffectTest, EndlessLightShinesUntilStoppedOrKilled)
{
    const int before = Lights();
    const uint32 prototype = Prototype({Light(LE_OMNI, 0.0f)});
    GEffect* stopped = Start(prototype);
    GEffect* killed = Start(prototype);
    // Five seconds run well past the curve's last key at 2 s: a brightness of 0 must not remove
    // the light.
    for (int i = 0; i < 5; ++i)
        Frame(1.0);
    EXPECT_EQ(Lights(), before + 2);
    // Stop is checked after a further frame, whereas Kill below has to remove the light at once,
    // with no frame in between.
    stopped->Stop();
    Frame(0.1);
    EXPECT_EQ(stopped->GetLiveComponentCount(), 0);
    EXPECT_EQ(Lights(), before + 1);
    killed->Kill();
    EXPECT_EQ(Lights(), before);
    stopped->Release();
    killed->Release();
}

TEST_F(LightEffectTest, EachKindMakesItsLightAndUnknownKindsMakeNone)
{
    const struct Case
    {
        int32 Type;
        int32 SceneType; // -1: no light
    } cases[] = {{LE_OMNI, LIGHT_POINT}, {LE_SPOT, LIGHT_SPOT}, {LE_PROJECTED_SPOT, LIGHT_PROJECTED_SPOT}, {7, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Type);
        const int before = Lights();
        // The cast lets the value 7, which is none of the three kinds above, through to the
        // component.
        GPLightEffect* prototype = Light(GPLightEffectType(c.Type), 1.0f);
        prototype->Theta = 0.25f;
        prototype->Phi = 0.125f;
        prototype->AttenuationType = LE_ATTENUATION_INVERSE;
        GEffect* effect = Start(Prototype({prototype}), GVector3(0.0f, 0.0f, 0.0f), GVector3(1.0f, 0.0f, 0.0f));
        Frame(0.5);
        if (c.SceneType < 0)
        {
            // The component of an unknown kind still exists and runs out its duration; it just
            // holds no light.
            EXPECT_EQ(Component(effect)->LightIndex, -1);
            EXPECT_EQ(Lights(), before);
        }
        else
        {
            const GLight& light = Scene->GetLight(Component(effect)->LightIndex);
            EXPECT_EQ(light.Type, c.SceneType);
            EXPECT_EQ(light.AttenuationType, LIGHT_ATTENUATION_INVERSE);
            if (c.SceneType != LIGHT_POINT)
            {
                // Along the effect's row Y; the projected image is oriented
                // by row Z.
                EXPECT_NEAR(light.Direction.x, 1.0f, 1e-6f);
                EXPECT_FLOAT_EQ(light.Theta, 0.25f);
            }
            if (c.SceneType == LIGHT_SPOT)
            {
                EXPECT_FLOAT_EQ(light.Phi, 0.125f);
            }
            if (c.SceneType == LIGHT_PROJECTED_SPOT)
            {
                const GVector3 z = effect->World.GetZAxis();
                EXPECT_NEAR(light.Up.x, z.x, 1e-6f);
                EXPECT_NEAR(light.Up.y, z.y, 1e-6f);
                EXPECT_NEAR(light.Up.z, z.z, 1e-6f);
            }
        }
        // Every kind ends after its duration.
        Frame(0.5);
        EXPECT_EQ(effect->GetLiveComponentCount(), 0);
        EXPECT_EQ(Lights(), before);
        effect->Release();
    }
}

TEST_F(LightEffectTest, LocalOffsetTurnsWithTheEffect)
{
    GPLightEffect* prototype = Light(LE_OMNI, 0.0f);
    prototype->Relative = PARTICLE_RENDER_DIRECTION_LOCAL;
    prototype->RelativePosition = GVector3(0.0f, 0.0f, 1.0f);
    GPLightEffect* world = Light(LE_OMNI, 0.0f);
    world->RelativePosition = GVector3(0.0f, 0.0f, 1.0f);
    // Row Y along +x: row Z turns away from world z.
    GEffect* effect = Start(Prototype({prototype, world}), GVector3(1.0f, 2.0f, 3.0f), GVector3(1.0f, 0.0f, 0.0f));
    Frame(0.1);
    const GVector3 z = effect->World.GetZAxis();
    // Guards the test itself: if row Z stayed near world z, the local and the plain offset would
    // land on the same place and the checks below would prove nothing.
    ASSERT_GT(std::fabs(z.z - 1.0f), 0.5f);
    // The slots follow the order of the prototype's list: 0 is the local light, 1 the one with the
    // default direction mode.
    const GLight& local = Scene->GetLight(static_cast<GLightEffect*>(effect->Components[0])->LightIndex);
    const GLight& plain = Scene->GetLight(static_cast<GLightEffect*>(effect->Components[1])->LightIndex);
    EXPECT_NEAR(local.Position.x, 1.0f + z.x * Metre(), 1e-5f);
    EXPECT_NEAR(local.Position.y, 2.0f + z.y * Metre(), 1e-5f);
    EXPECT_NEAR(local.Position.z, 3.0f + z.z * Metre(), 1e-5f);
    EXPECT_NEAR(plain.Position.z, 3.0f + Metre(), 1e-5f);
    // Both lights are endless, so they have to be killed before the effect is let go.
    effect->Kill();
    effect->Release();
}

TEST_F(LightEffectTest, FileValuesAreConvertedAndABadCurveIsRefused)
{
    WriteWholeFile(Dir / "glow.fx", "{\n\tstruct GPEffectComponent*[] Components = 1\n\t{\n"
                                    "\t\tGPLightEffect\n\t\t{\n"
                                    "\t\t\tenum GPLightEffectType LightType = LE_SPOT;\n"
                                    "\t\t\tfloat_deg Theta = 90;\n"
                                    "\t\t\tfloat_m MaxRange = 30;\n"
                                    "\t\t}\n\t};\n}\n");
    uint32 handle = 0;
    ASSERT_NE(Engine->LoadEffectPrototype(handle, "glow.fx"), 0u) << Log();
    auto* light = dynamic_cast<GPLightEffect*>(Engine->GetEffectPrototype(handle)->Components[0]);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->LightType, LE_SPOT);
    // The file gives 90 degrees and the prototype holds radians, pi / 2; the range below goes from
    // metres to memory units in the same way.
    EXPECT_NEAR(light->Theta, 1.5707964f, 1e-5f);
    EXPECT_NEAR(light->MaxRange, 30.0f * Engine->GetUnits().Metres.ToMemory, 1e-4f);

    GPLightEffect unusable;
    // Freed by hand because the pointer is set to null next, which leaves the prototype's
    // destructor nothing to free.
    delete unusable.Brightness;
    unusable.Brightness = nullptr;
    EXPECT_STREQ(unusable.CheckAndClamp(), "a light has no Brightness curve");
}
