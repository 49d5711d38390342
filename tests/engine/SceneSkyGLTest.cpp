// The sky, the weather and a wire on OpenGL under the offscreen driver:
// the generated sky box behind a rainy, snowy view with a power wire across
// it. The picture goes to build/pictures/scene_sky.tga; the sky with a face
// that failed to load goes to build/pictures/scene_sky_missing_face.tga.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "EngineGLTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Viewport.h"
#include "engine/resources/Material.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkyBoxGeometry.h"
#include "engine/terrain/Terrain.h"
#include "platform/Rand.h"
#include "support/TempDir.h"
#include "tools/skycontent/SkyContent.h"

namespace
{
constexpr uint32 kSize = 256;

class SkyScene : public GScene
{
public:
    explicit SkyScene(GEngine& engine) : GScene(engine, -1, false) {}
    using GScene::RenderSkyBox;
    using GScene::RenderWeather;
    using GScene::RenderWires;
    using GScene::UpdateWeather;
};

class SceneSkyGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        std::string failure;
        ASSERT_TRUE(SkyContent::GenerateSkyContent(Dir.Path() + "/", &failure)) << failure;
        GEngineStartParams params;
        Engine = StartGLEngine(Dir, Units, params, failure);
        ASSERT_NE(Engine, nullptr) << failure;
        ASSERT_TRUE(Target.Create(*Engine->GetDevice(), kSize));
        Engine->SetOption(kShadowMethod, 0);
        GMaterial::InitDefaultRenderState();
        Scene = new SkyScene(*Engine);
        Scene->SetClock([] { return 0.0; });
    }
    void TearDown() override
    {
        if (Engine == nullptr)
            return;
        if (Scene != nullptr)
        {
            if (Scene->GetTerrain() != nullptr)
                Scene->DestroyTerrain();
            Scene->Release();
        }
        Target.Release();
        EngineInit::DestroyEngine();
        GLogger::CloseLogFile();
    }

    uint32 PixelAt(GImage& image, int x, int y)
    {
        uint32 pixel = 0;
        std::memcpy(&pixel, image.PixelAddress(x, y), 4);
        return pixel;
    }
    static int Channel(uint32 pixel, int shift) { return int((pixel >> shift) & 0xFF); }

    // Clears, then the sky, the wires and the weather as the pass orders
    // them; the picture is read back.
    void Draw(GViewport& view, GImage& image)
    {
        ASSERT_EQ(Engine->GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                             0xFF000000u, 1.0f, 0),
                  D3D_OK);
        GRenderBlock::SetSceneFog(0, 0);
        Scene->RenderSkyBox(&view);
        Scene->RenderWires(&view, 0);
        Scene->RenderWeather(&view);
        Target.Read(image);
    }

    TempDir Dir;
    GRTTIUnits Units;
    GEngine* Engine = nullptr;
    GLTestTarget Target;
    SkyScene* Scene = nullptr;
};
} // namespace

TEST_F(SceneSkyGLTest, TheSkyBoxRainAndAWireOverTheScene)
{
    GTerrain* terrain = Scene->CreateTerrain(64, 64, 1);
    ASSERT_NE(terrain, nullptr);
    for (int px = 0; px < terrain->GetParcelsX(); ++px)
        for (int pz = 0; pz < terrain->GetParcelsZ(); ++pz)
            terrain->GetParcel(px, pz).EdgeKind = kEdgeOpen;
    Scene->LoadSkyBox(SkyContent::kSkyBase, 400.0f);
    ASSERT_TRUE(Scene->IsSkyBoxLoaded());
    Scene->SetCloudTexture(SkyContent::kCloudName, 40.0f);
    EXPECT_NE(Scene->GetCloudTexture(), 0u);
    const float wind[2] = {1.0f, 0.0f};
    Scene->SetWind(wind, 10.0f, 0.0f);
    const GColor sun(0.5f, 0.5f, 0.5f, 1.0f);
    Scene->SetSun(&sun, 0.0f, 0.6f);
    Scene->SetAmbientColor(GColor(0.4f, 0.4f, 0.4f, 1.0f));
    // A wire across the lower half of the view, close to the camera.
    Scene->CreateWire(GVector3(20, 4.5f, 52), GVector3(44, 4.5f, 52), 0.2f, 0.08f);

    // Looking along -z (towards the sun's glow), slightly up.
    GViewport view(nullptr, 0, 0, int(kSize), int(kSize));
    view.SetProjection(1.5707964f, 0.5f, 300.0f);
    view.SetCamera(GVector3(32.0f, 4.0f, 60.0f), 3.1415927f, 0.15f, 0.0f);
    if (view.GetViewInverse().GetZAxis().y < 0.0f)
        view.SetCamera(GVector3(32.0f, 4.0f, 60.0f), 3.1415927f, -0.15f, 0.0f);
    ASSERT_LT(view.GetViewInverse().GetZAxis().z, -0.9f);

    GImage dry;
    Draw(view, dry);
    GSRand(11);
    Scene->SetWeatherParams(250.0f, 0.0f, 0.0f, 0.0f, 10.0f);
    Scene->UpdateWeather(&view, 1);
    ASSERT_GT(Scene->GetRaindrops().GetUsedCount(), 100);
    GImage wet;
    Draw(view, wet);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(wet.SaveTGA(TESS_BINARY_DIR "/pictures/scene_sky.tga", "SceneSkyGLTest"));
    EXPECT_TRUE(dry.SaveTGA(TESS_BINARY_DIR "/pictures/scene_sky_dry.tga", "SceneSkyGLTest"));

    // The sky fills the view: blue above, paler near the horizon, and
    // brightest where the sun glows.
    const uint32 high = PixelAt(dry, 20, 8);
    const uint32 horizon = PixelAt(dry, 20, int(kSize) / 2 + 20);
    EXPECT_GT(Channel(high, 0), Channel(high, 16) + 40) << std::hex << high;
    EXPECT_GT(Channel(horizon, 16), Channel(high, 16)) << std::hex << horizon;
    int brightest = 0;
    for (int y = 0; y < int(kSize); ++y)
        for (int x = 0; x < int(kSize); ++x)
            brightest = std::max(brightest, Channel(PixelAt(dry, x, y), 16));
    EXPECT_GT(brightest, 240);
    // The wire darkens the sky somewhere along the line below the centre.
    int darkened = 0;
    for (int y = int(kSize) / 2; y < int(kSize); ++y)
        for (int x = 0; x < int(kSize); ++x)
            darkened += Channel(PixelAt(dry, x, y), 8) < 90 ? 1 : 0;
    EXPECT_GT(darkened, 20);
    // Rain streaks lighten a share of the pixels, only slightly each.
    int streaked = 0;
    for (int y = 0; y < int(kSize); ++y)
        for (int x = 0; x < int(kSize); ++x)
            streaked += PixelAt(wet, x, y) != PixelAt(dry, x, y) ? 1 : 0;
    EXPECT_GT(streaked, 200);
    EXPECT_LT(streaked, int(kSize * kSize) / 2);
}

TEST_F(SceneSkyGLTest, AFaceThatFailsToLoadLeavesAHoleInTheSkyOnly)
{
    // The generated sky without its front face (the one straight ahead).
    for (const char* face : SkyBoxGeometry::kFaceNames)
        if (std::strcmp(face, "front") != 0)
            std::filesystem::copy_file(Dir / (std::string(SkyContent::kSkyBase) + "_" + face + ".tga"),
                                       Dir / (std::string("sky/partial_") + face + ".tga"));
    // Looking at the edge between the front face and its neighbour.
    GViewport view(nullptr, 0, 0, int(kSize), int(kSize));
    view.SetProjection(1.5707964f, 0.5f, 300.0f);
    view.SetCamera(GVector3(0.0f, 0.0f, 0.0f), 3.1415927f * 0.75f, 0.0f, 0.0f);
    Scene->LoadSkyBox(SkyContent::kSkyBase, 100.0f);
    GImage whole;
    Draw(view, whole);
    Scene->LoadSkyBox("sky/partial", 100.0f);
    ASSERT_TRUE(Scene->IsSkyBoxLoaded());
    GImage partial;
    Draw(view, partial);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(partial.SaveTGA(TESS_BINARY_DIR "/pictures/scene_sky_missing_face.tga", "SceneSkyGLTest"));
    // The missing face is drawn without a texture (black here); the other
    // face is drawn as it was with the whole sky, which has no black.
    int black = 0, kept = 0, blackBefore = 0;
    for (int y = 0; y < int(kSize); ++y)
        for (int x = 0; x < int(kSize); ++x)
        {
            const uint32 pixel = PixelAt(partial, x, y);
            black += (pixel & 0xFFFFFFu) == 0 ? 1 : 0;
            kept += pixel == PixelAt(whole, x, y) ? 1 : 0;
            blackBefore += (PixelAt(whole, x, y) & 0xFFFFFFu) == 0 ? 1 : 0;
        }
    const int quarter = int(kSize * kSize) / 4;
    EXPECT_GT(black, quarter);
    EXPECT_GT(kept, quarter);
    EXPECT_EQ(black + kept, int(kSize * kSize));
    EXPECT_EQ(blackBefore, 0);
}
