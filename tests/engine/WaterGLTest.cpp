// A lake on OpenGL under the offscreen driver: a basin flooded from a seed,
// a red ridge beyond it, a blue sky above, and a river on a plateau that
// falls into the lake, all in "water/greenwater.fluid", seen at a low
// angle. The scene renders the reflection and refraction buffers and draws
// the water with the water shaders; the picture goes to
// build/pictures/water_lake.tga and the lake must show the ridge and the
// sky mirrored where geometry says they are.
//
// The terrain's and the sky box's own renderers are not on this branch:
// the test's scene draws the ground (coloured by height) and a sky plane
// in their steps of the pass, so every buffer pass draws them too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "EngineGLTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/include/EngineInit.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"
#include "engine/resources/Texture.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"
#include "platform/Device.h"
#include "support/TempDir.h"
#include "terrain/TerrainTestSupport.h"

namespace
{
constexpr uint32 kSize = 160;
constexpr int kCells = 64;
constexpr uint32 kSkyColour = 0xFF4C8CF0u;    // (76, 140, 240)
constexpr uint32 kRidgeColour = 0xFFDC2828u;  // (220, 40, 40)
constexpr uint32 kGroundColour = 0xFFB4A06Eu; // (180, 160, 110)
constexpr uint32 kFloorColour = 0xFF5A5040u;  // (90, 80, 64)

struct ColouredVertex // FormatPNDT
{
    float X, Y, Z;
    float NX, NY, NZ;
    uint32 Colour;
    float U, V;
};

float GroundHeight(int x, int z)
{
    if (x >= 24 && x <= 40 && z >= 50 && z <= 60)
        return 12.0f; // the ridge
    if (x >= 8 && x <= 44 && z >= 6 && z <= 46)
        return -2.0f; // the basin
    if (x >= 46 && z >= 16 && z <= 30)
        return z >= 21 && z <= 25 ? 2.0f : 5.0f; // a plateau with a channel
    return 1.0f;
}

// The scene of the test: its terrain and sky steps draw unlit coloured
// geometry with the engine's unlit shaders.
class PaintedScene : public GScene
{
public:
    explicit PaintedScene(GEngine& engine) : GScene(engine, -1, false) {}

protected:
    void Prepare(GViewport* viewport)
    {
        GRenderBlock block;
        GMatrix3 identity;
        identity.SetIdentity();
        viewport->SetWorldViewProjConstants(identity, block);
        viewport->SetWorldViewConstants(identity, block);
        for (int i = 0; i < 4; ++i)
            block.VSConstants[15][i] = 1.0f;
        block.NumVSConstants = 16;
        const GShaderTable* shaders = GetEngine().GetShaderTable();
        block.VertexShader = shaders->UnlitVS;
        block.PixelShader = shaders->UnlitPS;
        block.CullMode = D3DCULL_NONE;
        block.SetFogMode(2, 0);
        block.Apply();
    }
    void Draw(const std::vector<ColouredVertex>& vertices, uint32 type, uint32 primitives)
    {
        GEngine& engine = GetEngine();
        auto* out = static_cast<ColouredVertex*>(
            engine.GetBufferTable().LockDynamicVB(engine.GetBufferTable().FormatPNDT, uint32(vertices.size())));
        std::memcpy(out, vertices.data(), vertices.size() * sizeof(ColouredVertex));
        engine.GetBufferTable().UnlockDynamicVB();
        engine.GetBufferTable().DrawDynamicVB(type, primitives);
        engine.GetBufferTable().AdvanceDynamicVB(uint32(vertices.size()));
    }
    // One strip per row of cells, coloured by height: ridge, ground, floor.
    void RenderTerrain(GViewport* viewport, int32) override
    {
        Prepare(viewport);
        const GTerrain& terrain = *GetTerrain();
        auto vertex = [&](int x, int z)
        {
            const float h = terrain.GetVertexHeight(x, z);
            const uint32 colour = h > 5.0f ? kRidgeColour : h > 0.0f ? kGroundColour : kFloorColour;
            return ColouredVertex{float(x), h, float(z), 0, 1, 0, colour, 0, 0};
        };
        for (int z = 0; z < kCells; ++z)
        {
            std::vector<ColouredVertex> strip;
            for (int x = 0; x <= kCells; ++x)
            {
                strip.push_back(vertex(x, z + 1));
                strip.push_back(vertex(x, z));
            }
            Draw(strip, D3DPT_TRIANGLESTRIP, uint32(2 * kCells));
        }
    }
    void RenderSkyBox(GViewport* viewport) override
    {
        Prepare(viewport);
        const float y = 30.0f, a = -100.0f, b = 164.0f;
        Draw({{a, y, a, 0, -1, 0, kSkyColour, 0, 0},
              {b, y, a, 0, -1, 0, kSkyColour, 0, 0},
              {a, y, b, 0, -1, 0, kSkyColour, 0, 0},
              {b, y, b, 0, -1, 0, kSkyColour, 0, 0}},
             D3DPT_TRIANGLESTRIP, 2);
    }
};

class WaterGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        GEngineStartParams params;
        std::string failure;
        Engine = StartGLEngine(Dir, Units, params, failure);
        ASSERT_NE(Engine, nullptr) << failure;
        Device = Engine->GetDevice();
        Engine->SetOption(kShadowMethod, 0);
        Engine->SetOption(kWaterQuality, 3);
        Engine->SetOption(kMaterialOption33, 1);
        for (int option : {kWaterBuffer1Width, kWaterBuffer1Height, kWaterBuffer2Width, kWaterBuffer2Height})
            Engine->SetOption(option, int(kSize));
        Target = Engine->CreateOffscreenRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8,
                                                     GRenderTarget::FlagDepth | GRenderTarget::FlagColourTexture);
        ASSERT_GE(Target, 0);
        Scene = new PaintedScene(*Engine);
        ASSERT_GE(Scene->GetReflectionTarget(), 0);
    }

    void TearDown() override
    {
        if (Engine == nullptr)
            return;
        if (Scene != nullptr)
        {
            if (Lake >= 0)
                Scene->DestroyLake(Lake);
            if (River >= 0)
                Scene->DestroyRiver(River);
            if (Water != 0)
                Engine->ReleaseWaterMaterial(Water);
            if (Scene->GetTerrain() != nullptr)
                Scene->DestroyTerrain();
            Scene->Release();
        }
        if (Target >= 0)
            Engine->DestroyRenderTarget(Target);
        EngineInit::DestroyEngine();
        GLogger::CloseLogFile();
    }

    // The project's water material with the images the build made.
    void MakeWater()
    {
        std::filesystem::create_directories(Dir / "water");
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/water/greenwater.fluid", Dir / "water");
        for (const char* image : {"greenwater_bump.tga", "caustics.dds"})
            std::filesystem::copy(std::string(TESS_BINARY_DIR) + "/data/water/" + image, Dir / "water");
        uint32 handle = 0;
        Water = Engine->LoadWaterMaterial(handle, "water/greenwater.fluid");
        ASSERT_NE(Water, 0u);
    }

    std::vector<uint32> Read()
    {
        GBaseTexture* colour = Engine->GetTextureObject(Engine->GetRenderTargetObject(Target)->GetColourTextureHandle());
        Platform::GSurfaceHandle level = 0;
        EXPECT_EQ(Device->GetSurfaceLevel(colour->Texture, 0, level), D3D_OK);
        Platform::GSurfaceDesc desc;
        Device->GetSurfaceDesc(level, desc);
        Platform::GSurfaceHandle copy = 0;
        EXPECT_EQ(Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy),
                  D3D_OK);
        EXPECT_EQ(Device->GetRenderTargetData(level, copy), D3D_OK);
        std::vector<uint32> pixels(size_t(kSize) * kSize);
        Platform::GLockedRect locked;
        EXPECT_EQ(Device->LockSurface(copy, locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (uint32 y = 0; y < kSize && locked.Bits != nullptr; ++y)
            std::memcpy(&pixels[size_t(y) * kSize], static_cast<const uint8*>(locked.Bits) + y * uint32(locked.Pitch),
                        size_t(kSize) * 4);
        Device->UnlockSurface(copy);
        Device->Release(copy);
        Device->Release(level);
        return pixels;
    }

    static int Channel(uint32 pixel, int shift) { return int((pixel >> shift) & 0xFF); }

    TempDir Dir;
    GRTTIUnits Units;
    GEngine* Engine = nullptr;
    Platform::GDevice* Device = nullptr;
    int Target = -1;
    PaintedScene* Scene = nullptr;
    uint32 Water = 0;
    int32 Lake = -1;
    int32 River = -1;
};
} // namespace

TEST_F(WaterGLTest, TheLakeReflectsTheSkyAndTheRidge)
{
    GTerrain* terrain = Scene->CreateTerrain(kCells, kCells, 1);
    TestTerrainGrids grids(kCells, kCells, 1);
    grids.SetAllTiles(kTileOpen);
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
            grids.Heights(x, z) = GroundHeight(x, z);
    grids.GiveTo(*terrain);
    terrain->BuildEdgeKinds();
    terrain->InvalidateRect(0, 0, kCells + 1, kCells + 1);
    terrain->Refresh();
    MakeWater();
    const GColor sun(0.6f, 0.6f, 0.6f, 1.0f);
    Scene->SetSun(&sun, 0.0f, -0.8f);
    Scene->SetAmbientColor(GColor(0.4f, 0.4f, 0.4f, 1.0f));
    // No fog (end not beyond start), but its colour is the horizon's: the
    // buffers are cleared to it.
    Scene->SetFog(76.0f / 255.0f, 140.0f / 255.0f, 240.0f / 255.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const GVector3 seed(32.0f, 0.0f, 24.0f);
    Lake = Scene->CreateLake(Water, &seed);
    ASSERT_GE(Lake, 0);
    // The river runs down its channel towards the lake and falls into it.
    GArray<GRiverNode> nodes;
    nodes.Add(GRiverNode{{63.0f, 23.0f}, {-1.0f, 0.0f}});
    nodes.Add(GRiverNode{{47.0f, 23.0f}, {-1.0f, 0.0f}});
    const float offset[2] = {0.0f, 0.0f};
    River = Scene->CreateRiver(Water, &nodes, 3.0f, 0.5f, offset, 1);
    ASSERT_EQ(Scene->GetRiverSectionCount(River), 2);
    ASSERT_GT(Scene->GetRivers()[River].Sections[1].Vertices.GetCount(),
              Scene->GetRivers()[River].Sections[0].Vertices.GetCount() / 17);

    // A low camera on the near shore looking across the lake at the ridge.
    GRenderTarget* target = Engine->GetRenderTargetObject(Target);
    auto* view = static_cast<GViewport*>(target->GetViewport(0));
    view->SetProjection(1.5707964f, 1.0f, 150.0f);
    const GVector3 eye(32.0f, 6.0f, 2.0f);
    view->SetCamera(eye, 0.0f, 0.25f, 0.0f);
    if (view->GetViewInverse().GetZAxis().z < 0.0f || view->GetViewInverse().GetZAxis().y > 0.0f)
        view->SetCamera(eye, 0.0f, -0.25f, 0.0f);
    ASSERT_GT(view->GetViewInverse().GetZAxis().z, 0.9f);

    Engine->SelectRenderTarget(Target);
    Scene->PrepareFrame(view);
    view->Clear(kSkyColour, 1.0f, 0);
    ASSERT_EQ(Device->BeginScene(), D3D_OK);
    Scene->RenderViewport(view);
    ASSERT_EQ(Device->EndScene(), D3D_OK);
    Engine->UnselectRenderTarget();
    ASSERT_NE(Scene->GetReflectionTexture(), 0u);
    ASSERT_NE(Scene->GetRefractionTexture(), 0u);

    const std::vector<uint32> pixels = Read();
    GImage image;
    image.Create(PF_A8R8G8B8, int32(kSize), int32(kSize));
    for (uint32 y = 0; y < kSize; ++y)
        std::memcpy(image.PixelAddress(0, int32(y)), &pixels[size_t(y) * kSize], size_t(kSize) * 4);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(image.SaveTGA(TESS_BINARY_DIR "/pictures/water_lake.tga", "WaterGLTest"));

    auto screenOf = [&](const GVector3& onWater)
    {
        float x = 0.0f, y = 0.0f, scale = 0.0f;
        view->ProjectToScreen(onWater, x, y, scale);
        EXPECT_TRUE(x >= 0.0f && y >= 0.0f && x < float(kSize) && y < float(kSize)) << x << ", " << y;
        return std::pair<int, int>(std::clamp(int(x), 0, int(kSize) - 1),
                                   std::clamp(int(y), 0, int(kSize) - 1));
    };
    auto pixel = [&](int x, int y) { return pixels[size_t(y) * kSize + size_t(x)]; };
    // The waves move the mirror image by a few pixels: the reddest pixel
    // near the point stands for it.
    auto reddestNear = [&](const GVector3& onWater)
    {
        const auto [cx, cy] = screenOf(onWater);
        uint32 best = pixel(cx, cy);
        for (int y = std::max(cy - 3, 0); y <= std::min(cy + 3, int(kSize) - 1); ++y)
            for (int x = std::max(cx - 3, 0); x <= std::min(cx + 3, int(kSize) - 1); ++x)
                if (Channel(pixel(x, y), 16) - Channel(pixel(x, y), 0) > Channel(best, 16) - Channel(best, 0))
                    best = pixel(x, y);
        return best;
    };
    // Where the line from the eye to the ridge's mirror image crosses the
    // surface, the lake shows the ridge.
    const GVector3 top(32.0f, 10.0f, 55.0f), mirror(top.x, -top.y, top.z);
    const uint32 ridge = reddestNear(eye + (mirror - eye) * (eye.y / (eye.y - mirror.y)));
    EXPECT_GT(Channel(ridge, 16), Channel(ridge, 8) + 60) << std::hex << ridge;
    EXPECT_GT(Channel(ridge, 16), Channel(ridge, 0) + 60) << std::hex << ridge;
    // Further left the mirrored view passes over every hill: sky.
    const auto [skyX, skyY] = screenOf(GVector3(14.0f, 0.0f, 30.0f));
    const uint32 sky = pixel(skyX, skyY);
    EXPECT_GT(Channel(ridge, 16), Channel(sky, 16) + 20) << std::hex << ridge << " " << sky;
    EXPECT_GT(Channel(sky, 0), Channel(ridge, 0) + 40) << std::hex << ridge << " " << sky;
    EXPECT_GT(Channel(sky, 0), Channel(sky, 16) + 30) << std::hex << sky;

    // The near shore is drawn too: the lower half of the view is ground and
    // water all the way down (waves may mirror the bare sky in a few
    // pixels of a row), and the water right in front of the camera is
    // neither the clear colour nor the bare basin floor.
    for (uint32 y = kSize / 2; y < kSize; ++y)
    {
        int cleared = 0;
        for (uint32 x = 0; x < kSize; ++x)
            cleared += pixels[size_t(y) * kSize + x] == kSkyColour ? 1 : 0;
        EXPECT_LT(cleared, int(kSize) / 10) << "row " << y;
    }
    const auto [nearX, nearY] = screenOf(GVector3(32.0f, 0.0f, 8.0f));
    EXPECT_GT(nearY, int(kSize) * 3 / 4);
    EXPECT_NE(pixel(nearX, nearY), kSkyColour);
    EXPECT_NE(pixel(nearX, nearY), kFloorColour);
}
