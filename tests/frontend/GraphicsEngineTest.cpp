// The graphics start on the real engine over the recording graphics back
// end: the hardware detection reads the engine's caps and its measured
// video memory, and the options land in the engine.

#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "engine/scene/Scene.h"
#include "frontend/GraphicsSettings.h"
#include "frontend/GraphicsStart.h"
#include "frontend/Settings.h"

namespace
{
class GraphicsEngineTest : public EngineTestBase
{
};

TEST_F(GraphicsEngineTest, DetectHardwareReadsTheDevice)
{
    struct Case
    {
        const char* Name;
        uint32 PixelShader;
        bool FloatTargets;
        bool DX9, Volumetric;
    };
    // The full path with float targets: the next test.
    const Case cases[] = {{"full path without R32F targets", D3DPS_VERSION(3, 0), false, true, false},
                          {"reduced path", D3DPS_VERSION(1, 4), true, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        AdapterCaps().PixelShaderVersion = c.PixelShader;
        if (!c.FloatTargets)
            Recording->Profile.Unsupport(D3DFMT_R32F);
        Recording->Profile.VideoMemoryMB = 384;
        GEngine* engine = new GEngine();
        ASSERT_EQ(Start(*engine), 0);
        GGraphicsSettings graphics;
        graphics.DetectHardware(*engine);
        EXPECT_EQ(graphics.System.DX9Card, c.DX9);
        EXPECT_EQ(graphics.System.VoluRender, c.Volumetric);
        EXPECT_EQ(graphics.System.GraphMemory, 384);
        EXPECT_GT(graphics.System.SystemMemory, 0);
        EXPECT_NE(Log().find("Recording Graphics Adapter, 384 MB video memory"), std::string::npos) << Log();
        engine->Release();
    }
}

TEST_F(GraphicsEngineTest, ApplyGraphicsSettingsSetsTheEngineOptionsAndTheGammaRamp)
{
    GEngine* engine = new GEngine();
    ASSERT_EQ(Start(*engine), 0);
    GGraphicsSettings graphics;
    graphics.DetectHardware(*engine);
    EXPECT_TRUE(graphics.System.DX9Card);
    EXPECT_TRUE(graphics.System.VoluRender);
    graphics.Shadow = SHADOW_HIGH;
    graphics.FullScreenWidth = 800;
    graphics.FullScreenHeight = 600;
    graphics.AnisoFilter = ANISO_8;
    Recording->ClearCalls();
    EXPECT_TRUE(ApplyGraphicsSettings(*engine, graphics));
    EXPECT_EQ(engine->GetOption(kShadowBufferSize), 1600);
    EXPECT_EQ(engine->GetOption(kShadowMethod), engine->GetCap(kCapShadowMethod));
    EXPECT_EQ(engine->GetOption(kAnisotropy), ANISO_8);
    EXPECT_EQ(engine->GetOption(kWaterBuffer1Width), 400);
    EXPECT_EQ(engine->GetOption(kBumpMapping), 2);
    EXPECT_EQ(engine->GetOption(kCloudShadows), 1);
    // Brightness 0: the identity ramp, set before and after the update.
    const std::vector<const Platform::GDeviceCall*> ramps = Recording->Named("SetGammaRamp");
    ASSERT_EQ(ramps.size(), 2u);
    engine->Release();
}
// A device that refuses its reset does not stop the program: the graphics
// start tries again and falls back, and the engine is whole afterwards.
TEST_F(GraphicsEngineTest, RefusedResetsLetTheGraphicsStartFallBack)
{
    struct Case
    {
        int32 Refusals;
        bool Started;
        size_t Resets;
        bool Fallback;
    };
    // Each try that changes nothing still retries the outstanding reset.
    const Case cases[] = {{0, true, 1, false}, {1, false, 2, false}, {2, false, 3, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Refusals);
        TearDown();
        SetUp();
        GEngine* engine = new GEngine();
        ASSERT_EQ(Start(*engine), 0);
        GIScene* scene = engine->CreateScene(false); // resets happen only with scenes
        GSettings settings;
        settings.GraphicsSettings.DetectHardware(*engine);
        settings.GraphicsSettings.Shadow = SHADOW_HIGH;
        settings.GraphicsSettings.FullScreenWidth = 1600;
        settings.GraphicsSettings.FullScreenHeight = 1200;
        Recording->ClearCalls();
        if (c.Refusals > 0)
            Recording->Fail("Reset", D3DERR_INVALIDCALL, c.Refusals);
        EXPECT_EQ(RestartGraphics(*engine, settings), c.Started);
        EXPECT_EQ(Recording->Count("Reset"), c.Resets);
        EXPECT_FALSE(engine->IsResetOutstanding());
        EXPECT_EQ(engine->GetResetCount(), 1);
        EXPECT_EQ(settings.GraphicsSettings.FullScreenWidth, c.Fallback ? 1024 : 1600);
        EXPECT_EQ(engine->GetOption(kShadowMethod), c.Fallback ? 0 : engine->GetCap(kCapShadowMethod));
        Recording->ClearFailures();
        scene->Release();
        engine->Release();
    }
}
} // namespace
