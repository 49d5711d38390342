// The scene's off-screen frames on the recording back end: the TV picture,
// the minimap images and the view images, watched from inside their pass
// (the options, terrain flags, scene colour and camera the pass sees) and
// after it (everything put back, the image's size, the targets made and
// dropped); a lost device and one that is not reset; the distance buffer.

#include <filesystem>

#include "SceneTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/terrain/Terrain.h"

namespace
{
// What the terrain step of a pass saw.
struct SeenPass
{
    // These starting values only hold until RenderTerrain fills the record in; it overwrites every
    // field before the record joins Passes, so a stored record never shows a -1 kind.
    int32 Kind = -1;
    int32 Options[kEngineOptionCount] = {};
    uint32 TerrainFlags = 0;
    GColor SceneColour;
    GMatrix4 Projection{};
    GVector3 Camera;
    float Near = 0.0f, Far = 0.0f;
    int Width = 0, Height = 0;
};

// Hooks the terrain step because that step runs in the middle of a pass. An image call puts
// options, flags and colour back before it returns, so a test can only learn what the pass saw
// from a copy taken here.
class ImageScene : public GScene
{
public:
    explicit ImageScene(GEngine& engine) : GScene(engine, -1, false) {}
    std::vector<SeenPass> Passes;

protected:
    // Takes the snapshot first and then hands over to the real terrain step, so the record holds
    // the state the pass set up before any terrain drawing. One call adds one record, which is why
    // the tests read the size of Passes as the number of passes.
    void RenderTerrain(GViewport* viewport, int32 kind) override
    {
        SeenPass seen;
        seen.Kind = kind;
        for (int i = 0; i < kEngineOptionCount; ++i)
            seen.Options[i] = GetEngine().GetOption(i);
        // Needs a terrain in the scene; Make creates one unless its width is 0 or less.
        seen.TerrainFlags = GetTerrain()->GetRenderFlags();
        // Copied by value: the scene colour is changed back after the pass, so a kept pointer
        // would show the restored colour instead.
        seen.SceneColour = *GetSceneColor();
        seen.Projection = viewport->GetProjectionMatrix();
        seen.Camera = viewport->GetPosition();
        seen.Near = viewport->GetNearPlane();
        seen.Far = viewport->GetFarPlane();
        seen.Width = viewport->GetWidth();
        seen.Height = viewport->GetHeight();
        Passes.push_back(seen);
        // The base step still runs, so the rest of the image path works on a pass that was really
        // drawn.
        GScene::RenderTerrain(viewport, kind);
    }
};

// Each test calls Make first, which starts the engine and then builds the scene on it. Image stays
// null until then, and teardown goes the other way round: terrain, scene, then whatever the base
// fixture holds.
class SceneImagesTest : public SceneTestBase
{
protected:
    void TearDown() override
    {
        // Null when Make did not run or when a test released the scene itself, as the whole-map
        // test does at the end of each turn.
        if (Image != nullptr)
        {
            if (Image->GetTerrain() != nullptr)
                Image->DestroyTerrain();
            Image->Release();
        }
        // Comes last because the scene was built on a reference to the engine and must be gone
        // before the base fixture cleans up.
        SceneTestBase::TearDown();
    }
    void Make(int terrainWidth = 64, int terrainHeight = 64)
    {
        // Make may run several times in one test over the same Dir. Without skip_existing the
        // second copy would throw on the files already there.
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders",
                              std::filesystem::copy_options::skip_existing | std::filesystem::copy_options::recursive);
        StartEngine();
        Image = new ImageScene(*Engine);
        // The lambda reads Now at each call, so the scene's time moves only when the fixture's Now
        // does.
        Image->SetClock([this] { return Now; });
        if (terrainWidth > 0)
            Image->CreateTerrain(terrainWidth, terrainHeight, 1);
    }
    // Options the special renders change, set to values they must give back.
    void SetCostlyOptions()
    {
        // Every value is non-zero, so a pass that reads 0 must have switched the option off, and a
        // non-zero value afterwards must have been put back.
        Engine->SetOptionWord(kShadowMethod, 3);
        Engine->SetOptionWord(kWaterQuality, 2);
        Engine->SetOptionWord(kCloudShadows, 1);
        Engine->SetOptionWord(kMipLevelColouring, 1);
        Engine->SetOptionWord(kFillMode, 1);
        // The 2 also tells a restored option from an untouched one: a render that switches it off
        // gives it back as 1, while a refused render leaves 2, as the lost-device test expects.
        Engine->SetOptionWord(kTerrainDetail, 2);
    }
    // Counts the occupied slots among indices 0 to 63. Tests compare the count before and after a
    // render: equal counts mean that no target was left behind, even if one was made and dropped
    // in between.
    int LiveTargets()
    {
        int count = 0;
        for (int i = 0; i < 64; ++i)
            count += Engine->GetRenderTargetObject(i) != nullptr ? 1 : 0;
        return count;
    }
    ImageScene* Image = nullptr;
};
} // namespace

TEST_F(SceneImagesTest, TheTVPictureDrawsWithoutCostlyOptionsAndPutsEverythingBack)
{
    Make();
    SetCostlyOptions();
    // Set without kRenderNoBorderLines, so when the pass sees that bit the render must have added
    // it. The parcel block bit has to survive, as this picture adds to the flags and does not
    // replace them.
    Image->GetTerrain()->SetRenderFlags(kRenderDraw | kRenderParcelBlocks);
    std::unique_ptr<GImage> image(Image->RenderTVToImage(GVector3(32, 20, 10), 0.3f, 0.4f, 0.0f, 1.0f, 2.0f, 300.0f));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width, 200);
    EXPECT_EQ(image->Height, 150);
    EXPECT_EQ(image->PixelAddress(10, 10)[3], 0xFF);

    ASSERT_EQ(Image->Passes.size(), 1u);
    const SeenPass& seen = Image->Passes[0];
    EXPECT_EQ(seen.Kind, PASS_NORMAL);
    for (int option : {kShadowMethod, kWaterQuality, kCloudShadows, kTerrainDetail})
        EXPECT_EQ(seen.Options[option], 0) << option;
    EXPECT_EQ(seen.TerrainFlags, kRenderDraw | kRenderParcelBlocks | kRenderNoBorderLines);
    EXPECT_NEAR(seen.Camera.x, 32.0f, 1e-4f);
    EXPECT_EQ(seen.Near, 2.0f);
    EXPECT_EQ(seen.Far, 300.0f);

    // Given back: a terrain detail of 2 comes back as on, 1.
    EXPECT_EQ(Engine->GetOption(kShadowMethod), 3);
    EXPECT_EQ(Engine->GetOption(kWaterQuality), 2);
    EXPECT_EQ(Engine->GetOption(kCloudShadows), 1);
    EXPECT_EQ(Engine->GetOption(kTerrainDetail), 1);
    EXPECT_EQ(Image->GetTerrain()->GetRenderFlags(), kRenderDraw | kRenderParcelBlocks);
    // The calls are not cleared in this test, so the count also shows that starting the engine and
    // the scene began no frame.
    EXPECT_EQ(Recording->Count("BeginScene"), 1u);
}

TEST_F(SceneImagesTest, TheWholeMapImageLeavesOutTheBorderOfLargeMapsOnly)
{
    // The scales are 2 divided by the map units shown, since clip space is 2 wide. For the 256
    // map, 2 / 224 leaves out 256 - 224 = 32 units, 16 on each side of the centre; the 32 and 64
    // maps are shown whole, each axis with its own scale.
    struct Case
    {
        int Width, Height;
        float ScaleX, ScaleY;
    } cases[] = {{256, 256, 2.0f / 224.0f, 2.0f / 224.0f}, {32, 32, 2.0f / 32.0f, 2.0f / 32.0f},
                 {64, 32, 2.0f / 64.0f, 2.0f / 32.0f}};
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.Width);
        Make(t.Width, t.Height);
        SetCostlyOptions();
        Image->SetFog(0.5f, 0.25f, 1.0f, 10.0f, 100.0f, 0.0f, 1.0f, 0.0f);
        const GColor colour(0.1f, 0.2f, 0.3f, 0.4f);
        Image->SetSceneColor(colour);
        // Both baselines are read before the render, so the later checks measure this one image
        // only.
        const uint32 frame = Image->GetFrameCounter();
        const int targets = LiveTargets();
        std::unique_ptr<GImage> image(Image->RenderMinimapToImage(40, 30));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width, 40);
        EXPECT_EQ(image->Height, 30);

        // Each turn has a new ImageScene with an empty list, so one record is expected every time
        // and not a growing number.
        ASSERT_EQ(Image->Passes.size(), 1u);
        const SeenPass& seen = Image->Passes[0];
        EXPECT_FLOAT_EQ(seen.Projection.m[0][0], t.ScaleX);
        EXPECT_FLOAT_EQ(seen.Projection.m[1][1], t.ScaleY);
        // The centre of the map: 128 for 256, and 32 by 16 for the 64 x 32 map.
        EXPECT_NEAR(seen.Camera.x, float(t.Width / 2), 1e-4f);
        EXPECT_NEAR(seen.Camera.y, 60.0f, 1e-4f);
        EXPECT_NEAR(seen.Camera.z, float(t.Height / 2), 1e-4f);
        EXPECT_EQ(seen.Near, 1.0f);
        EXPECT_EQ(seen.Far, 600.0f);
        EXPECT_EQ(seen.Width, 40);
        for (int option : {kShadowMethod, kWaterQuality, kCloudShadows, kTerrainDetail})
            EXPECT_EQ(seen.Options[option], 0) << option;
        EXPECT_NE(seen.TerrainFlags & kRenderNoBorderLines, 0u);
        // The pass sees the fog colour, alpha 0, as the scene colour.
        EXPECT_NEAR(seen.SceneColour.r, 0.5f, 0.01f);
        EXPECT_NEAR(seen.SceneColour.b, 1.0f, 0.01f);
        EXPECT_EQ(seen.SceneColour.a, 0.0f);

        // Compares all the bytes, so the alpha of 0.4 that the pass saw as 0 must also come back
        // exactly.
        EXPECT_EQ(std::memcmp(Image->GetSceneColor(), &colour, sizeof colour), 0);
        EXPECT_EQ(Image->GetFrameCounter(), frame + 1);
        EXPECT_EQ(Engine->GetOption(kShadowMethod), 3);
        EXPECT_EQ(Engine->GetOption(kCloudShadows), 1);
        EXPECT_EQ(Engine->GetOption(kTerrainDetail), 1);
        EXPECT_EQ(Image->GetTerrain()->GetRenderFlags() & kRenderNoBorderLines, 0u);
        EXPECT_EQ(LiveTargets(), targets); // its target is gone again

        // The next turn needs a fresh engine and scene for its own map size. Clearing Image also
        // keeps TearDown from releasing it a second time after the last turn.
        Image->DestroyTerrain();
        Image->Release();
        Image = nullptr;
        Engine->Release();
        Engine = nullptr;
    }
}

TEST_F(SceneImagesTest, TheRegionImageCentresItsPointAtItsScale)
{
    Make();
    std::unique_ptr<GImage> image(Image->RenderMinimapImage(GVector2(12.0f, 20.0f), 8.0f, 16, 16));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(Image->Passes.size(), 1u);
    // 0.125 is 1 / 8, so a scale of 8 shows 8 units either side of the point: x from 4 to 20
    // around 12.
    EXPECT_FLOAT_EQ(Image->Passes[0].Projection.m[0][0], 0.125f);
    EXPECT_NEAR(Image->Passes[0].Camera.x, 12.0f, 1e-4f);
    EXPECT_NEAR(Image->Passes[0].Camera.z, 20.0f, 1e-4f);
    // Sizes and scales that make no image are refused, not drawn.
    EXPECT_EQ(Image->RenderMinimapImage(GVector2(0.0f, 0.0f), 0.0f, 16, 16), nullptr);
    EXPECT_EQ(Image->RenderMinimapImage(GVector2(0.0f, 0.0f), 1.0f, 0, 16), nullptr);
    // Still the one pass from the first image: neither refused call reached the terrain step.
    EXPECT_EQ(Image->Passes.size(), 1u);
    EXPECT_NE(Log().find("Minimap scale 0 refused"), std::string::npos);
}

TEST_F(SceneImagesTest, TheSizedMinimapKeepsItsTargetUntilTheSizeChanges)
{
    Make();
    SetCostlyOptions();
    // Three extra flags are set on purpose. The pass must see kRenderDraw alone, so this image
    // strips flags where the TV picture keeps them.
    const uint32 flags = kRenderDraw | kRenderFineGrid | kRenderOutlines | kRenderLodAutoUpdate;
    Image->GetTerrain()->SetRenderFlags(flags);
    std::unique_ptr<GImage> first(Image->RenderMinimapToImageEx(32, 24, 5.0f, 500.0f, 250.0f));
    ASSERT_NE(first, nullptr);
    const int32 target = Image->GetMinimapTarget();
    ASSERT_GE(target, 0);
    // Creations of both kinds are summed, so the test holds whichever call makes the target. This
    // total is the baseline for the next two renders.
    const size_t made = Recording->Count("CreateTexture") + Recording->Count("CreateRenderTarget");

    ASSERT_EQ(Image->Passes.size(), 1u);
    const SeenPass& seen = Image->Passes[0];
    EXPECT_EQ(seen.TerrainFlags, kRenderDraw);
    EXPECT_EQ(seen.Options[kFillMode], 0);
    EXPECT_EQ(seen.Options[kMipLevelColouring], 0);
    EXPECT_EQ(seen.Options[kTerrainDetail], 0);
    // The whole 64-unit map is shown, with no border left out.
    EXPECT_FLOAT_EQ(seen.Projection.m[0][0], 2.0f / 64.0f);
    EXPECT_NEAR(seen.Camera.y, 250.0f, 1e-4f);
    EXPECT_EQ(seen.Near, 5.0f);
    EXPECT_EQ(seen.Far, 500.0f);
    EXPECT_EQ(Image->GetTerrain()->GetRenderFlags(), flags);
    EXPECT_EQ(Engine->GetOption(kFillMode), 1);
    EXPECT_EQ(Engine->GetOption(kMipLevelColouring), 1);
    EXPECT_EQ(Engine->GetOption(kTerrainDetail), 1);

    std::unique_ptr<GImage> again(Image->RenderMinimapToImageEx(32, 24, 5.0f, 500.0f, 250.0f));
    ASSERT_NE(again, nullptr);
    // The same 32 x 24 size must reuse the target: same index, and no further creation below.
    EXPECT_EQ(Image->GetMinimapTarget(), target);
    EXPECT_EQ(Recording->Count("CreateTexture") + Recording->Count("CreateRenderTarget"), made);

    // Counted while the 32 x 24 target is alive. An equal count after the 48 x 24 render therefore
    // means the old target was dropped when the new one was made.
    const int targets = LiveTargets();
    std::unique_ptr<GImage> larger(Image->RenderMinimapToImageEx(48, 24, 5.0f, 500.0f, 250.0f));
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger->Width, 48);
    EXPECT_GT(Recording->Count("CreateTexture") + Recording->Count("CreateRenderTarget"), made);
    EXPECT_EQ(LiveTargets(), targets); // replaced, not added
    // A device reset releases it with the scene's other buffers.
    Image->ReleaseDynamicResources();
    // A negative index stands for having no target.
    EXPECT_LT(Image->GetMinimapTarget(), 0);
}

TEST_F(SceneImagesTest, AViewImageIsDrawnAtTwiceTheSizeAndHalved)
{
    Make();
    const int targets = LiveTargets();
    // Cleared after Make, so the creations searched below come from this render and not from
    // start-up.
    Recording->ClearCalls();
    std::unique_ptr<GImage> image(Image->RenderViewToImage(30, 20, GVector3(32, 20, 0), 0.0f, 0.5f, 1.0f, 1.0f, 200.0f));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width, 30);
    EXPECT_EQ(image->Height, 20);
    // Looks for a 60 x 40 target, twice the 30 x 20 asked for, among both kinds of creation call.
    bool doubled = false;
    for (const Platform::GDeviceCall* call : Recording->Named("CreateTexture"))
        doubled = doubled || (call->Args[0] == 60 && call->Args[1] == 40);
    for (const Platform::GDeviceCall* call : Recording->Named("CreateRenderTarget"))
        doubled = doubled || (call->Args[0] == 60 && call->Args[1] == 40);
    EXPECT_TRUE(doubled);
    EXPECT_EQ(LiveTargets(), targets);
    // The view pass: a whole frame from the given camera.
    ASSERT_FALSE(Image->Passes.empty());
    // Only the last pass is checked, and at 60 wide: the halving to 30 happens after drawing. How
    // many passes ran is left open.
    EXPECT_EQ(Image->Passes.back().Width, 60);
    EXPECT_NEAR(Image->Passes.back().Camera.x, 32.0f, 1e-4f);

    // A view saved as a picture file.
    auto view = View(GVector3(32, 20, 0), 0.0f, 0.5f);
    const std::string file = Dir / "view.tga";
    Image->SaveViewToTGA(24, 16, view.get(), file.c_str());
    GImage saved;
    ASSERT_TRUE(saved.LoadTGA(file.c_str(), "test"));
    // Read back from disk, the picture has the size asked for, not the doubled drawing size.
    EXPECT_EQ(saved.Width, 24);
    EXPECT_EQ(saved.Height, 16);
    EXPECT_EQ(LiveTargets(), targets);
}

TEST_F(SceneImagesTest, ALostDeviceGivesNoImageAndChangesNothing)
{
    Make();
    SetCostlyOptions();
    Image->GetTerrain()->SetRenderFlags(kRenderDraw);
    Recording->SetCooperativeLevel(D3DERR_DEVICELOST);
    Recording->ClearCalls();
    // All five image calls are tried in the same lost state, and each must return null before it
    // begins a frame or reads a target back.
    EXPECT_EQ(Image->RenderTVToImage(GVector3(0, 10, 0), 0.0f, 0.3f, 0.0f, 1.0f, 1.0f, 100.0f), nullptr);
    EXPECT_EQ(Image->RenderMinimapToImage(32, 32), nullptr);
    EXPECT_EQ(Image->RenderMinimapImage(GVector2(8.0f, 8.0f), 4.0f, 32, 32), nullptr);
    EXPECT_EQ(Image->RenderMinimapToImageEx(32, 32, 1.0f, 100.0f, 50.0f), nullptr);
    EXPECT_EQ(Image->RenderViewToImage(32, 32, GVector3(0, 10, 0), 0.0f, 0.3f, 1.0f, 1.0f, 100.0f), nullptr);
    EXPECT_EQ(Recording->Count("BeginScene"), 0u);
    EXPECT_EQ(Recording->Count("GetRenderTargetData"), 0u);
    EXPECT_TRUE(Image->Passes.empty());
    EXPECT_NE(Log().find("The device is lost: no image is drawn"), std::string::npos);
    EXPECT_EQ(Engine->GetOption(kShadowMethod), 3);
    // Still 2, not 1: the option was never switched off and put back, so the refusal comes before
    // any state is touched.
    EXPECT_EQ(Engine->GetOption(kTerrainDetail), 2);
    EXPECT_EQ(Image->GetTerrain()->GetRenderFlags(), kRenderDraw);

    // A render already running (the semaphore taken) draws nothing either:
    // the image operations say so.
    Recording->SetCooperativeLevel(D3D_OK);
    // Takes the render semaphore by hand to stand in for a running render. The device level was
    // set to D3D_OK first, so these refusals can only come from the semaphore, and EndRender must
    // follow to free it.
    ASSERT_TRUE(Engine->StartRender());
    EXPECT_EQ(Image->RenderTVToImage(GVector3(0, 10, 0), 0.0f, 0.3f, 0.0f, 1.0f, 1.0f, 100.0f), nullptr);
    EXPECT_EQ(Image->RenderMinimapToImage(32, 32), nullptr);
    EXPECT_EQ(Image->RenderViewToImage(32, 32, GVector3(0, 10, 0), 0.0f, 0.3f, 1.0f, 1.0f, 100.0f), nullptr);
    Engine->EndRender();
    EXPECT_NE(Log().find("A render is running: no image is drawn"), std::string::npos);
    // Counts from the ClearCalls at the top, so it covers the lost device and the running render
    // together.
    EXPECT_EQ(Recording->Count("BeginScene"), 0u);
    EXPECT_EQ(Engine->GetOption(kShadowMethod), 3);
    EXPECT_EQ(Image->GetTerrain()->GetRenderFlags(), kRenderDraw);
}

TEST_F(SceneImagesTest, ADeviceThatIsNotResetIsResetBeforeTheTargetsAreTaken)
{
    Make();
    // Makes a minimap target before the reset, so that there is an old one for the reset to
    // replace.
    ASSERT_NE(std::unique_ptr<GImage>(Image->RenderMinimapToImageEx(32, 32, 1.0f, 100.0f, 50.0f)), nullptr);
    const int resets = Engine->GetResetCount();
    // The reset remakes the TV and minimap targets: the images must draw
    // into the new ones.
    Recording->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    std::unique_ptr<GImage> tv(Image->RenderTVToImage(GVector3(0, 10, 0), 0.0f, 0.3f, 0.0f, 1.0f, 1.0f, 100.0f));
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(Engine->GetResetCount(), resets + 1);
    EXPECT_NE(Log().find("Device not reset: reseting"), std::string::npos);
    // Set once more so that the sized minimap has to go through a reset of its own, which brings
    // the count to resets + 2.
    Recording->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    std::unique_ptr<GImage> minimap(Image->RenderMinimapToImageEx(32, 32, 1.0f, 100.0f, 50.0f));
    ASSERT_NE(minimap, nullptr);
    EXPECT_EQ(Engine->GetResetCount(), resets + 2);
    // Releasing the dynamic resources alone leaves this index negative, so 0 or more shows that a
    // target was made again.
    EXPECT_GE(Image->GetMinimapTarget(), 0);
}

TEST_F(SceneImagesTest, TheDistanceBufferStartsAtTheFarDistanceAndIsSampledAfterwards)
{
    Make();
    // The options come before the buffers: the release and CreateRenderBuffers below remake them
    // with the distance buffer on and sized 32 x 32.
    Engine->SetOption(kSoftParticles, 1);
    Engine->SetOption(kParticleDepthWidth, 32);
    Engine->SetOption(kParticleDepthHeight, 32);
    Engine->SetOption(kShadowMethod, 0);
    Image->ReleaseDynamicResources();
    Image->CreateRenderBuffers();
    ASSERT_GE(Image->GetDistanceTarget(), 0);
    auto view = View(GVector3(32, 20, 0), 0.0f, 0.5f);
    // From here on the record holds only what PrepareFrame does, so the single BeginScene below is
    // the distance pass.
    Recording->ClearCalls();
    Image->PrepareFrame(view.get());
    // The clear is drawn with the far distance in red.
    bool far = false;
    // The empty check guards Floats[0]. One call whose first value is 150 is enough, as other
    // constants may be set in the same frame.
    for (const Platform::GDeviceCall* call : Recording->Named("SetPixelShaderConstantF"))
        far = far || (!call->Floats.empty() && call->Floats[0] == 150.0f);
    EXPECT_TRUE(far);
    EXPECT_EQ(Recording->Count("BeginScene"), 1u);
    ASSERT_EQ(Image->Passes.size(), 1u);
    EXPECT_EQ(Image->Passes[0].Kind, PASS_DISTANCE);
    // The texture handed out for sampling must be the colour texture of the very target the pass
    // drew into.
    EXPECT_EQ(Image->GetDistanceTexture(),
              Engine->GetRenderTargetObject(Image->GetDistanceTarget())->GetColourTextureHandle());
}
