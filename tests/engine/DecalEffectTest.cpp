// The decal component against a real scene and terrain: one dynamic decal
// from the first frame with a time step, a material chosen at random among
// those that loaded (an index always inside the list) and a random or zero
// angle, alpha and size from curves read at the component's age, the real
// clock when asked, and the decal's removal when the component ends.

#include <cstring>

#include "EffectComponentTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/effect/CameraShakeEffect.h"
#include "engine/effect/DecalEffect.h"
#include "engine/effect/LightEffect.h"
#include "engine/effect/EffectRandom.h"
#include "engine/terrain/Terrain.h"

namespace
{
// Adds to the shared engine and scene three small materials with their textures, and a terrain for
// the decals to lie on. The helpers build decal prototypes and look up the decal that an effect
// has laid.
class DecalEffectTest : public EffectComponentTestBase
{
protected:
    void SetUp() override
    {
        EffectComponentTestBase::SetUp();
        for (const char* name : {"scorch_a", "scorch_b", "scorch_c"})
        {
            WriteWholeFile(Dir / (std::string(name) + ".mat"), "{\n}\n");
            GImage image;
            image.Create(PF_A8R8G8B8, 8, 8);
            for (int32 y = 0; y < 8; ++y)
                for (int32 x = 0; x < 8; ++x)
                {
                    const uint32 pixel = 0x80402010u;
                    std::memcpy(image.PixelAddress(x, y), &pixel, 4);
                }
            ASSERT_TRUE(image.SaveTGA((Dir / (std::string(name) + ".tga")).c_str(), "test"));
        }
        Terrain = Scene->CreateTerrain(32, 32, 1);
    }
    void TearDown() override
    {
        // Tear-down also runs when an assertion ended SetUp early, so the scene or terrain may not
        // exist. The terrain has to go before the base class takes the scene down.
        if (Scene != nullptr && Scene->GetTerrain() != nullptr)
            Scene->DestroyTerrain();
        EffectComponentTestBase::TearDown();
    }
    // The returned prototype is a bare allocation until Prototype() hands it to the engine's
    // table. Rotation is switched off so that the angle is a predictable 0 unless a test asks
    // otherwise.
    static GPDecalEffect* Decal(std::initializer_list<const char*> materials, float duration)
    {
        auto* decal = new GPDecalEffect();
        for (const char* name : materials)
            decal->Materials.Add(GBaseString<char>(name));
        decal->Duration = duration;
        decal->RandomRotate = false;
        return decal;
    }
    // Returns the first live component, or null when all have ended. The cast is unchecked, so
    // this suits only effects made of decals alone.
    static GDecalEffect* Component(GEffect* effect)
    {
        const int32 slot = effect->Components.FindNextUsed(-1);
        return slot >= 0 ? static_cast<GDecalEffect*>(effect->Components[slot]) : nullptr;
    }
    // Looks the decal up by its handle on each call, so call it again after a frame instead of
    // keeping the old pointer.
    const GDynamicDecalProp* TerrainDecal(GEffect* effect)
    {
        GDecalEffect* component = Component(effect);
        return component != nullptr ? Terrain->GetDynamicDecal(GDynamicDecalHandle(component->Decal)) : nullptr;
    }

    GTerrain* Terrain = nullptr;
};
} // namespace

TEST_F(DecalEffectTest, DecalFollowsTheEffectWithItsCurvesAndGoesAfterItsDuration)
{
    GPDecalEffect* prototype = Decal({"scorch_a.mat", "missing.mat", "", "scorch_b.mat"}, 2.0f);
    prototype->RenderMode = PARTICLE_RENDER_MODE_ADD;
    prototype->Color = GColor(1.0f, 0.5f, 0.0f, 0.3f);
    prototype->ForceBright = true;
    prototype->PlaceOnPlatform = true;
    prototype->Water = true;
    prototype->WaterWave = 3.0f;
    prototype->WaterRotationSpeed = 4.0f;
    // Alpha 2 falling to 0 over 2 s, size 1 growing to 3.
    auto* alpha = new GPCurveLinearScalar(2.0f);
    alpha->Keys.Add(GPCurveScalarKey{2.0f, 0.0f});
    auto* size = new GPCurveLinearScalar(1.0f);
    size->Keys.Add(GPCurveScalarKey{2.0f, 3.0f});
    // The prototype comes with curves of its own, which would leak if the pointers were simply
    // overwritten.
    delete prototype->Alpha;
    delete prototype->Size;
    prototype->Alpha = alpha;
    prototype->Size = size;
    GEffect* effect = Start(Prototype({prototype}), GVector3(10.0f, 0.0f, 12.0f));
    // The missing and the empty name are skipped.
    ASSERT_EQ(prototype->MaterialHandles.GetCount(), 2);
    effect->SetAlpha(0.5f);

    // A frame without a time step lays no decal, so the handle stays 0.
    Frame(0.0);
    EXPECT_EQ(Component(effect)->Decal, 0u);

    Frame(0.5);
    const GDynamicDecalProp* decal = TerrainDecal(effect);
    ASSERT_NE(decal, nullptr);
    // The handle is copied because the component that holds it will be gone when the test asks
    // whether the decal was removed.
    const GDynamicDecalHandle made(Component(effect)->Decal);
    EXPECT_TRUE(decal->Material == prototype->MaterialHandles[0] || decal->Material == prototype->MaterialHandles[1]);
    EXPECT_EQ(decal->X, 10.0f);
    EXPECT_EQ(decal->Z, 12.0f);
    EXPECT_EQ(decal->Angle, 0.0f);
    // 1.5 is held to 1, times the effect's 0.5.
    EXPECT_FLOAT_EQ(decal->Alpha, 0.5f);
    // At age 0.5 of 2 s the size has gone a quarter of the way from 1 to 3.
    EXPECT_FLOAT_EQ(decal->Size, 1.5f);
    // The channel 0.5 becomes 127.5 and is cut to 0x7F. The colour's own alpha of 0.3 shows up
    // neither here nor in the Alpha above.
    EXPECT_EQ(decal->Colour, 0xFF7F00u);
    EXPECT_EQ(decal->RenderMode, 1);
    EXPECT_TRUE(decal->Unlit);
    EXPECT_TRUE(decal->PlaceOnPlatform);
    EXPECT_TRUE(decal->Water);
    EXPECT_EQ(decal->WaterWave, 3.0f);
    EXPECT_EQ(decal->WaterWaveFrequency, 1.0f);
    EXPECT_EQ(decal->WaterRotationSpeed, 4.0f);

    effect->SetPosition(GVector3(14.0f, 5.0f, 9.0f));
    Frame(1.0);
    decal = TerrainDecal(effect);
    EXPECT_EQ(decal->X, 14.0f);
    EXPECT_EQ(decal->Z, 9.0f);
    // At age 1.5 the curve gives 0.5, times the effect's 0.5. The size is 1 + 1.5.
    EXPECT_FLOAT_EQ(decal->Alpha, 0.25f);
    EXPECT_FLOAT_EQ(decal->Size, 2.5f);
    effect->SetVisible(false);
    Frame(0.25);
    // The curve still gives 0.25 at age 1.75, so the 0 comes from hiding the effect; the decal
    // itself stays in the terrain.
    EXPECT_EQ(TerrainDecal(effect)->Alpha, 0.0f);

    // 2 s: gone, although the alpha curve has not reached 0 before.
    Frame(0.25);
    EXPECT_EQ(effect->GetLiveComponentCount(), 0);
    EXPECT_EQ(Terrain->GetDynamicDecal(made), nullptr);
    effect->Release();
}

TEST_F(DecalEffectTest, MaterialsAndAnglesAreDrawnEvenlyInsideTheirRanges)
{
    GPDecalEffect* prototype = Decal({"scorch_a.mat", "scorch_b.mat", "scorch_c.mat"}, 0.0f);
    prototype->RandomRotate = true;
    const uint32 handle = Prototype({prototype});
    // A fixed seed gives the same draws on each run, so the count limits below cannot fail by
    // chance.
    GSRand(7);
    std::vector<GEffect*> effects;
    for (int i = 0; i < 300; ++i)
        effects.push_back(Start(handle));
    Frame(0.1);
    int picked[3] = {0, 0, 0};
    for (GEffect* effect : effects)
    {
        const GDynamicDecalProp* decal = TerrainDecal(effect);
        ASSERT_NE(decal, nullptr);
        for (int m = 0; m < 3; ++m)
            picked[m] += decal->Material == prototype->MaterialHandles[m] ? 1 : 0;
        EXPECT_GE(decal->Angle, 0.0f);
        EXPECT_LT(decal->Angle, 6.2831855f);
        effect->Kill();
        effect->Release();
    }
    // The sum is 300 only if each decal uses exactly one of the three handles; two equal handles
    // would be counted twice.
    EXPECT_EQ(picked[0] + picked[1] + picked[2], 300);
    // An even draw gives about 100 each with a standard deviation near 8, so 70 leaves ample room
    // and still catches a lopsided choice.
    for (int count : picked)
        EXPECT_GT(count, 70);

    // The index stays inside the list for every count, also beyond 16 bits.
    for (const uint32 n : {1u, 3u, 65536u, 70000u, 0x7FFFFFFFu})
        for (int i = 0; i < 2000; ++i)
            ASSERT_LT(GRandomInt(n), n) << n;
}

TEST_F(DecalEffectTest, TheChosenClockAgesTheDecal)
{
    const struct Case
    {
        bool RealTime;
        bool Ended;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.RealTime);
        GPDecalEffect* prototype = Decal({"scorch_a.mat"}, 1.0f);
        prototype->RealTime = c.RealTime;
        GEffect* effect = Start(Prototype({prototype}));
        // Only the wall clock runs (a paused game): a real-time decal is
        // laid at once and has aged past its second after two frames.
        RealFrame(0.6);
        // The component is fetched before the second frame, which ends it in the real-time case.
        GDecalEffect* component = Component(effect);
        ASSERT_NE(component, nullptr);
        const GDynamicDecalHandle made(component->Decal);
        // On scene time no time has passed yet, so no decal has been laid.
        EXPECT_EQ(made.Value != 0, c.RealTime);
        RealFrame(0.6);
        EXPECT_EQ(effect->GetLiveComponentCount() == 0, c.Ended);
        if (c.RealTime)
        {
            EXPECT_EQ(Terrain->GetDynamicDecal(made), nullptr);
        }
        else
        {
            // The first scene time this decal sees: it is laid at age 0.5, inside its duration of
            // 1.
            Frame(0.5);
            EXPECT_NE(TerrainDecal(effect), nullptr);
        }
        effect->Kill();
        effect->Release();
        // Released effects leave the scene at an update, so this frame clears the old one before
        // the next case.
        Frame(0.0);
    }
}

TEST_F(DecalEffectTest, WithoutLoadedMaterialsNoDecalIsMadeAndTheComponentStillEnds)
{
    GEffect* effect = Start(Prototype({Decal({"missing.mat"}, 1.0f)}));
    Frame(0.5);
    // The component is still running here; only its decal is absent.
    EXPECT_EQ(Component(effect)->Decal, 0u);
    Frame(0.5);
    EXPECT_EQ(effect->GetLiveComponentCount(), 0);
    effect->Release();

    GPDecalEffect badMode;
    badMode.RenderMode = GPParticleRenderMode(3);
    EXPECT_STREQ(badMode.CheckAndClamp(), "a decal's render mode is not solid, blend or add");
    GPDecalEffect fine;
    EXPECT_EQ(fine.CheckAndClamp(), nullptr);
}

TEST_F(DecalEffectTest, AuthoredShellExplosionLightsShakesAndScorches)
{
    std::filesystem::create_directories(Dir / "effects");
    std::filesystem::create_directories(Dir / "decals");
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/effects/shell explosion.fx", Dir / "effects");
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/decals/scorch.mat", Dir / "decals");
    // The authored material is paired with the small texture made in SetUp.
    std::filesystem::copy(Dir / "scorch_a.tga", Dir / "decals/scorch.tga");
    // Its particles draw with the authored sheets.
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/effects_data", Dir / "effects_data");
    uint32 handle = 0;
    ASSERT_NE(Engine->LoadEffectPrototype(handle, "effects/shell explosion.fx"), 0u) << Log();
    // Counted beforehand so that lights already in the scene do not matter.
    const int lightsBefore = Scene->Shading.Lights.GetUsedCount();
    View_->SetCamera(GVector3(10.0f, 3.0f, 8.0f), 0.0f, 0.0f, 0.0f);
    GEffect* effect = Start(handle, GVector3(10.0f, 0.0f, 12.0f));
    Frame(0.05);
    EXPECT_EQ(Scene->Shading.Lights.GetUsedCount(), lightsBefore + 1);
    const GVector3 camera(10.0f, 3.0f, 8.0f);
    // Setting the same camera again while the shake runs must leave the view off the requested
    // position.
    View_->SetCamera(camera, 0.0f, 0.0f, 0.0f);
    EXPECT_NE(View_->GetPosition(), camera);
    bool scorched = false;
    for (int32 i = effect->Components.FindNextUsed(-1); i >= 0; i = effect->Components.FindNextUsed(i))
        if (auto* decal = dynamic_cast<GDecalEffect*>(effect->Components[i]))
            scorched = Terrain->GetDynamicDecal(GDynamicDecalHandle(decal->Decal)) != nullptr;
    EXPECT_TRUE(scorched);
    // The flash and the shake are over within a second; the mark stays.
    for (int i = 0; i < 10; ++i)
        Frame(0.1);
    EXPECT_EQ(Scene->Shading.Lights.GetUsedCount(), lightsBefore);
    int decals = 0, others = 0;
    for (int32 i = effect->Components.FindNextUsed(-1); i >= 0; i = effect->Components.FindNextUsed(i))
    {
        decals += dynamic_cast<GDecalEffect*>(effect->Components[i]) != nullptr ? 1 : 0;
        // Only lights and shakes are counted, so particle components may still be running at this
        // point.
        others += dynamic_cast<GLightEffect*>(effect->Components[i]) != nullptr ||
                          dynamic_cast<GCameraShakeEffect*>(effect->Components[i]) != nullptr
                      ? 1
                      : 0;
    }
    EXPECT_EQ(decals, 1);
    EXPECT_EQ(others, 0);
    effect->Kill();
    effect->Release();
}

TEST_F(DecalEffectTest, AnInvalidRenderModeOfAProgramMadePrototypeIsFatal)
{
    // Files are refused at load (above); a prototype the program builds
    // reaches the check when its decal is laid.
    GPDecalEffect* prototype = Decal({"scorch_a.mat"}, 0.0f);
    GEffect* effect = Start(Prototype({prototype}));
    // Changed after the effect has started, so the next frame is the first to meet the bad value.
    prototype->RenderMode = GPParticleRenderMode(5);
    // The death test runs the frame in a child process, so in this process the effect is untouched
    // and still has to be killed and released.
    EXPECT_DEATH(Frame(0.1), "Prototype->RenderType is invalid.");
    effect->Kill();
    effect->Release();
}
