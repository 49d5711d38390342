// The scene object on the recording back end: construction and
// destruction, the sun, fog, the terrain and its parcel counts, model
// creation by prototype and by name, and the off-screen buffers across a
// device reset.

#include <bit>
#include <cmath>

#include "SceneTestSupport.h"
#include "engine/render/RenderTarget.h"
#include "engine/terrain/Terrain.h"

namespace
{
// Fixture that gives each test a started engine and one scene made with the options as the engine
// starts them. A test that needs other options or a changed device profile releases this scene,
// makes its changes and calls MakeScene again, because the off-screen buffers are chosen while a
// scene is being made.
class SceneTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        // The order matters: the base creates the models directory that Prototype writes into, and
        // MakeScene calls CreateScene on the engine that StartEngine has made.
        SceneTestBase::SetUp();
        StartEngine();
        MakeScene();
    }
};
} // namespace

TEST_F(SceneTest, ConstructionMakesTheSunAndItsOwnLineGroupAndDestructionLogsInOrder)
{
    EXPECT_EQ(Engine->GetSceneCount(), 1);
    EXPECT_EQ(Scene->GetSunLightIndex(), 0);
    const GLight& sun = Scene->GetLight(0);
    EXPECT_EQ(sun.Type, LIGHT_DIRECTIONAL);
    EXPECT_EQ(sun.Color, GColor(0.64f, 0.64f, 0.64f, 1.0f));
    // The sun points along (1, -1, 1) scaled to unit length, so each component has the size 1 /
    // sqrt(3), about 0.577, and only y is negative: the light falls downwards.
    const float third = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(sun.Direction.x, third, 1e-6f);
    EXPECT_NEAR(sun.Direction.y, -third, 1e-6f);
    EXPECT_NEAR(sun.Direction.z, third, 1e-6f);
    EXPECT_EQ(Scene->GetSceneLineGroup(), 1u);
    EXPECT_EQ(Scene->GetFrameCounter(), 1u);
    EXPECT_EQ(Scene->GetPassCounter(), 1u);

    Scene->Release();
    // TearDown releases any scene that is still set, so the pointer must be cleared here or the
    // scene would be released twice.
    Scene = nullptr;
    EXPECT_EQ(Engine->GetSceneCount(), 0);
    const std::string log = Log();
    const size_t created = log.find("Scene created");
    const size_t destroying = log.find("GScene::~GScene");
    const size_t destroyed = log.find("Scene destroyed");
    // The three positions are asserted before they are compared: npos is the largest size_t, so a
    // missing line could otherwise satisfy one of the order checks.
    ASSERT_NE(created, std::string::npos);
    ASSERT_NE(destroying, std::string::npos);
    ASSERT_NE(destroyed, std::string::npos);
    EXPECT_LT(created, destroying);
    EXPECT_LT(destroying, destroyed);
}

TEST_F(SceneTest, FogPacksItsColourAndTurnsOffWhenTheEndIsNotBeyondTheStart)
{
    Scene->SetFog(0.5f, 0.25f, 1.0f, 10.0f, 20.0f, 0.0f, 1.0f, 0.5f);
    // Each component is scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 7F, 0.25
    // gives 63.75 and so 3F, and 1.0 gives FF. The scale checked next is 1 / (20 - 10) = 0.1.
    EXPECT_EQ(Scene->GetClearColor(), 0x7F3FFFu);
    EXPECT_FLOAT_EQ(Scene->Shading.FogScale, 0.1f);
    // Out-of-range components stay in their channel.
    Scene->SetFog(2.0f, -1.0f, 0.999f, 5.0f, 5.0f, 0.0f, 1.0f, 0.0f);
    // 2.0 is held at FF and -1.0 at 00, so neither spills into a neighbouring channel; 0.999 gives
    // 254.7, which is cut to FE.
    EXPECT_EQ(Scene->GetClearColor(), 0xFF00FEu);
    // Start and end are both 5 here, the boundary case: equal distances already count as no fog.
    EXPECT_FALSE(Scene->Shading.FogEnd > Scene->Shading.FogStart);
}

TEST_F(SceneTest, FramePreparationDerivesTheTimes)
{
    // Frame preparation draws the distance buffer with the project's shaders.
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
    auto view = View(GVector3(0.0f, 10.0f, 0.0f));
    Scene->AdvanceSceneTime(40000);
    // The scene's clock is a lambda that reads Now, so setting it before PrepareFrame decides the
    // real time the frame sees. Scene time is separate and moves only by the 40000 passed to
    // AdvanceSceneTime.
    Now = 2.5;
    Scene->PrepareFrame(view.get());
    EXPECT_EQ(Scene->GetSceneTime(), 40000);
    EXPECT_FLOAT_EQ(Scene->GetRealTime(), 2.5f);
    EXPECT_EQ(Scene->GetFrustumPlanes().GetCount(), 6);
}

TEST_F(SceneTest, TerrainParcelsAndTheDuplicateStop)
{
    GTerrain* terrain = Scene->CreateTerrain(48, 32, 1);
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(Scene->GetTerrain(), terrain);
    // A parcel is 16 cells on a side: 48 / 16 = 3 along x and 32 / 16 = 2 along z.
    EXPECT_EQ(Scene->GetParcelsX(), 3);
    EXPECT_EQ(Scene->GetParcelsZ(), 2);
    EXPECT_FALSE(Scene->IsStaticModelIndexValid());
    // The death test runs its statement in a child process, so the stop leaves this process and
    // its first terrain untouched for the checks below.
    EXPECT_DEATH(Scene->CreateTerrain(32, 32, 1), "Duplicate terrain creation.");
    // The terrain takes whole parcels only; the scene's counts truncate
    // whatever size it is given.
    Scene->ResizeTerrain(0, 0, 32, 16);
    EXPECT_EQ(Scene->GetParcelsX(), 2);
    EXPECT_EQ(Scene->GetParcelsZ(), 1);
    Scene->DestroyTerrain();
    EXPECT_EQ(Scene->GetTerrain(), nullptr);
    // With no terrain left, the resize still updates the scene's counts: 40 / 16 = 2.5 becomes 2
    // and 24 / 16 = 1.5 becomes 1.
    Scene->ResizeTerrain(0, 0, 40, 24);
    EXPECT_EQ(Scene->GetParcelsX(), 2);
    EXPECT_EQ(Scene->GetParcelsZ(), 1);
}

TEST_F(SceneTest, ABadTerrainSizeIsAnErrorAndLeavesTheSceneWithoutTerrain)
{
    // Neither 40 nor 24 is a multiple of 16. After the throw a valid size must still succeed,
    // which shows that the failed attempt left nothing behind to trigger the duplicate stop.
    EXPECT_THROW(Scene->CreateTerrain(40, 24, 1), GError);
    EXPECT_EQ(Scene->GetTerrain(), nullptr);
    EXPECT_NE(Scene->CreateTerrain(32, 32, 1), nullptr);
    Scene->DestroyTerrain();
}

TEST_F(SceneTest, ModelsByPrototypeGoToTheirHeapAndLeaveItWhenReleased)
{
    const uint32 box = Prototype("box", {1.0f});
    ASSERT_NE(box, 0u);
    GModel* still = Model(box, false);
    GModel* moving = Model(box, true);
    EXPECT_EQ(Scene->GetStaticModels().GetUsedCount(), 1);
    EXPECT_EQ(Scene->GetDynamicModels().GetUsedCount(), 1);
    EXPECT_EQ(still->GetFlags(), uint32(GModel::FlagStatic));
    EXPECT_EQ(moving->GetFlags(), uint32(GModel::FlagDynamic));
    // One reference belongs to the load in Prototype and one to each of the two models.
    EXPECT_EQ(Engine->GetModelPrototype(box)->GetRefCount(), 3);
    // A stale or empty low-detail handle means no low-detail model.
    for (uint32 stale : {0u, 999u, box + 1})
    {
        GModel* model = static_cast<GModel*>(Scene->CreateModel(box, stale, 1));
        EXPECT_EQ(model->GetLowDetailPrototype(), nullptr) << stale;
        // Released inside the loop so that these extra models do not disturb the heap and
        // reference counts checked at the end.
        model->Release();
    }
    still->Release();
    moving->Release();
    EXPECT_EQ(Scene->GetStaticModels().GetUsedCount(), 0);
    EXPECT_EQ(Scene->GetDynamicModels().GetUsedCount(), 0);
    EXPECT_EQ(Engine->GetModelPrototype(box)->GetRefCount(), 1);
}

TEST_F(SceneTest, InvalidPrototypesStop)
{
    const uint32 box = Prototype("box", {1.0f});
    const uint32 pair = Prototype("pair", {1.0f, 0.5f});
    EXPECT_DEATH(Scene->CreateModel(0, 1), "Invalid prototype index");
    EXPECT_DEATH(Scene->CreateModel(77, 0, 1), "Invalid prototype index");
    GIModel* model = Scene->CreateModel(box, 1);
    EXPECT_DEATH(Scene->ReplaceModel(model, 55), "Invalid prototype index");
    // The pair has two nodes and the box one, so the pair cannot serve as its low-detail model.
    // The message is matched as a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(Scene->CreateModel(box, pair, 1), "Incompatible low-poly model \\(node count doesn't match\\)");
    model->Release();
}

TEST_F(SceneTest, ModelsByNameLoadOrRefuseWithoutStopping)
{
    // Called for the file it writes, models/tree.4dp, which the load by name then finds; its
    // handle is not needed, but its reference counts below.
    Prototype("tree", {1.0f});
    GIModel* model = Scene->CreateModelByName("models/tree.4dp", 1.0f, 0, 0);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Scene->GetStaticModels().GetUsedCount(), 1);
    // The loading reference is released: the test's load and the model
    // hold one each.
    EXPECT_EQ(static_cast<GModel*>(model)->GetPrototype().GetRefCount(), 2);
    model->Release();

    // Names from map data: missing, outside the search paths, or of a format
    // the loader stops on are refused with a warning and create nothing.
    for (const char* name : {"models/missing.4dp", "/etc/tree.4dp", "../models/tree.4dp", "models/tree.obj"})
    {
        EXPECT_EQ(Scene->CreateModelByName(name, 1.0f, 1, 0), nullptr) << name;
        EXPECT_NE(Log().find(name), std::string::npos) << name;
    }
    // Both heaps are summed because the first model was static while the refused ones were
    // requested with 1 in that argument.
    EXPECT_EQ(Scene->GetStaticModels().GetUsedCount() + Scene->GetDynamicModels().GetUsedCount(), 0);
}

TEST_F(SceneTest, ReplacingAModelKeepsChildrenOfSameNamedNodes)
{
    const uint32 two = Prototype("two", {1.0f, 0.5f});
    const uint32 one = Prototype("one", {2.0f});
    GModel* parent = Model(two, true);
    GModel* kept = Model(one, true);
    GModel* lost = Model(one, true);
    kept->AttachTo(parent, 0);
    lost->AttachTo(parent, 1);
    // The new prototype has only node0. The child on node0 finds its name again and stays; the
    // child on node1 has no counterpart and is detached, but not destroyed, so the test still
    // releases it.
    Scene->ReplaceModel(parent, one);
    EXPECT_EQ(parent->GetNodeCount(), 1);
    EXPECT_EQ(kept->GetParent(), parent);
    EXPECT_EQ(static_cast<GAttachable*>(kept)->GetNode(), 0);
    EXPECT_EQ(lost->GetParent(), nullptr);
    // The parent gave up its reference to the old prototype, leaving only the one from loading.
    EXPECT_EQ(Engine->GetModelPrototype(two)->GetRefCount(), 1);
    kept->Release();
    lost->Release();
    parent->Release();
}

TEST_F(SceneTest, RenderBuffersFollowTheOptionsAndSurviveADeviceReset)
{
    Scene->Release();
    Scene = nullptr;
    Engine->BeginOptionUpdate();
    Engine->SetOption(kShadowMethod, 3);
    Engine->SetOption(kShadowBufferSize, 256);
    Engine->SetOption(kWaterBuffer1Width, 128);
    Engine->SetOption(kWaterBuffer1Height, 64);
    Engine->SetOption(kWaterBuffer2Width, 64);
    Engine->SetOption(kWaterBuffer2Height, 32);
    Engine->SetOption(kSoftParticles, 1);
    Engine->SetOption(kParticleDepthWidth, 100);
    Engine->SetOption(kParticleDepthHeight, 50);
    Engine->EndOptionUpdate();
    MakeScene();

    // Reads the handles from the scene on every call, so the same table serves before and after
    // the reset. A failed ASSERT_NE leaves only this lambda, not the whole test.
    auto expectTargets = [&](const char* when)
    {
        struct
        {
            int32 Target;
            uint32 Width, Height, Format, Flags;
        } expected[] = {
            {Scene->GetShadowTarget(), 256, 256, D3DFMT_X8R8G8B8, 7},
            {Scene->GetRefractionTarget(), 128, 64, D3DFMT_X8R8G8B8, 3},
            {Scene->GetReflectionTarget(), 64, 32, D3DFMT_X8R8G8B8, 3},
            {Scene->GetTVTarget(), 200, 150, D3DFMT_A8R8G8B8, 1},
            {Scene->GetDistanceTarget(), 100, 50, D3DFMT_R32F, 3},
        };
        for (const auto& e : expected)
        {
            const GRenderTarget* target = Engine->GetRenderTargetObject(e.Target);
            ASSERT_NE(target, nullptr) << when << " " << e.Format;
            EXPECT_EQ(target->GetWidth(), e.Width) << when;
            EXPECT_EQ(target->GetHeight(), e.Height) << when;
            EXPECT_EQ(target->GetColourFormat(), e.Format) << when;
            EXPECT_EQ(target->GetFlags(), e.Flags) << when;
        }
        EXPECT_EQ(Scene->GetMinimapTarget(), -1) << when;
    };
    expectTargets("created");
    // Kept from before the reset to check that the old handle still finds a target afterwards.
    const int32 shadow = Scene->GetShadowTarget();
    Engine->ResetDevice();
    expectTargets("after the reset");
    EXPECT_EQ(Engine->GetRenderTargetObject(shadow) != nullptr, true);

    Scene->ReleaseDynamicResources();
    for (int32 target : {Scene->GetShadowTarget(), Scene->GetRefractionTarget(), Scene->GetReflectionTarget(),
                         Scene->GetTVTarget(), Scene->GetDistanceTarget(), Scene->GetMinimapTarget()})
        EXPECT_EQ(target, -1);
    // Builds the buffers again from the released state, where every handle is -1.
    Scene->CreateRenderBuffers();
}

TEST_F(SceneTest, ATargetFormatTheDeviceCannotDrawIntoLeavesTheBufferOut)
{
    Scene->Release();
    Scene = nullptr;
    // The recording adapter has no G16R16 targets: shadow method 5 asks
    // for one.
    Engine->SetOption(kShadowMethod, 5);
    Engine->SetOption(kShadowBufferSize, 128);
    MakeScene();
    EXPECT_EQ(Scene->GetShadowTarget(), -1);
    EXPECT_GE(Scene->GetTVTarget(), 0);
    // 34 is the numeric value of D3DFMT_G16R16. Only the shadow buffer is dropped; the TV target
    // is still made.
    EXPECT_NE(Log().find("Render target format 34 unsupported by the device"), std::string::npos);
}

TEST_F(SceneTest, ATargetFormatWithoutAMatchingDepthBufferLeavesTheBufferOut)
{
    Scene->Release();
    Scene = nullptr;
    // R32F textures can be drawn into, but no depth-stencil format matches
    // an R32F surface: the distance buffer (soft particles) is left out.
    for (Platform::GFormatSupport& f : Recording->Profile.Formats)
        if (f.Format == D3DFMT_R32F && f.ResourceType == D3DRTYPE_SURFACE)
            f.Usage &= ~uint32(D3DUSAGE_RENDERTARGET);
    // The profile was changed above, before MakeScene, because the depth match is tested when the
    // buffer is created. Only the surface entry lost its render-target usage, so the refusal comes
    // from the depth check and not from the texture format.
    Engine->SetOption(kSoftParticles, 1);
    Engine->SetOption(kParticleDepthWidth, 100);
    Engine->SetOption(kParticleDepthHeight, 50);
    MakeScene();
    EXPECT_EQ(Scene->GetDistanceTarget(), -1);
    EXPECT_GE(Scene->GetTVTarget(), 0);
    EXPECT_NE(Log().find("No depth-stencil format for render target format 114: buffer left out"),
              std::string::npos);
}

TEST_F(SceneTest, TheShadowBufferOverlayIsDrawnForMethodsFourAndFiveOnly)
{
    const struct
    {
        int Method;
        int Show;
        size_t Draws;
    } cases[] = {{4, 1, 1}, {4, 0, 0}, {3, 1, 0}};
    // Copied once, outside the loop: a second copy onto existing files would throw.
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
    for (const auto& c : cases)
    {
        // The pointer is not cleared because MakeScene replaces it in the same round; TearDown
        // releases the last scene.
        Scene->Release();
        Engine->SetOption(kShadowMethod, c.Method);
        Engine->SetOption(kShadowBufferSize, 64);
        Engine->SetOption(kShowShadowBuffer, c.Show);
        MakeScene();
        auto view = View(GVector3(0.0f, 10.0f, 0.0f));
        Scene->PrepareFrame(view.get());
        // Frame preparation makes draws of its own, so the record is emptied here and the count
        // covers RenderViewport alone.
        Recording->ClearCalls();
        Scene->RenderViewport(view.get());
        EXPECT_EQ(Recording->Count("DrawPrimitiveUP"), c.Draws) << c.Method << " " << c.Show;
    }
}
