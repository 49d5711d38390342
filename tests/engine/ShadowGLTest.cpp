// Sun shadows on OpenGL under the offscreen driver: a lit box standing on
// a generated terrain, drawn through the scene's whole frame (frame
// preparation with the shadow buffer, then the viewport pass) into a view
// image, and the minimap image of the same terrain. The scene's pass calls
// the terrain step for the shadow buffer (kind 1) and the viewport (kind
// 0); here that step draws the terrain grid and the box with the material
// passes the terrain and model renderers use. Pictures go to
// build/pictures/.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "EngineGLTestSupport.h"
#include "core/imagelib/Image.h"
#include "core/math/Elementary.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/include/EngineInit.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Viewport.h"
#include "engine/resources/Material.h"
#include "engine/resources/Texture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ShadowBuffer.h"
#include "engine/terrain/Terrain.h"
#include "platform/Device.h"
#include "support/TempDir.h"

namespace
{
struct LitVertex // FormatPNT
{
    float X, Y, Z;
    float NX, NY, NZ;
    float U, V;
};

constexpr int kCells = 64;
// The box: 4 x 4 cells, 6 units high, standing in the middle of the map.
const GVector3 kBoxMin(30.0f, 0.0f, 30.0f);
const GVector3 kBoxMax(34.0f, 6.0f, 34.0f);
// The sun in the south-west, 40 degrees up (the world's angles: the
// elevation is below 0, the sun vector is the way the light travels).
constexpr float kSunAzimuth = 0.6f;
constexpr float kSunElevation = -0.7f;

float Hill(float x, float z)
{
    return 0.4f * GMath::Sin(x * 0.2f) * GMath::Cos(z * 0.15f);
}

// The scene whose terrain step draws the grid (white) and the box (red):
// depth only for the shadow buffer, lit (one material pass per light) for
// the viewport.
class BoxScene : public GScene
{
public:
    BoxScene(GEngine& engine, GMaterial& ground, GMaterial& box)
        : GScene(engine, -1, false), Ground(ground), Box(box)
    {
    }
    int ShadowPasses = 0;

protected:
    void RenderTerrain(GViewport* viewport, int32 kind) override
    {
        if (kind == PASS_SHADOW)
        {
            ++ShadowPasses;
            GRenderBlock block;
            GMaterial::PrepareTerrainShadow(block, *viewport, *this);
            block.CullMode = D3DCULL_NONE;
            block.Apply();
            Draw(GroundVertices());
            Draw(BoxVertices());
            return;
        }
        GArray<GLightToRender> lights;
        GatherLights(lights, GBox3(0.0f, float(kCells), -8.0f, 8.0f, 0.0f, float(kCells)));
        for (const GLightToRender& light : lights)
            for (GMaterial* material : {&Ground, &Box})
            {
                GRenderBlock block;
                material->Prepare(block, *viewport, *this, light, 0, 2, 0, 0, nullptr);
                block.CullMode = D3DCULL_NONE;
                block.Apply();
                Draw(material == &Ground ? GroundVertices() : BoxVertices());
            }
    }

private:
    void Emit(std::vector<LitVertex>& out, const GVector3& p, const GVector3& n)
    {
        out.push_back({p.x, p.y, p.z, n.x, n.y, n.z, 0.0f, 0.0f});
    }
    void Quad(std::vector<LitVertex>& out, const GVector3& a, const GVector3& b, const GVector3& c, const GVector3& d,
              const GVector3& n)
    {
        for (const GVector3* p : {&a, &b, &c, &c, &b, &d})
            Emit(out, *p, n);
    }
    std::vector<LitVertex> GroundVertices()
    {
        const GTerrain& terrain = *GetTerrain();
        std::vector<LitVertex> v;
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x)
            {
                const int corners[6][2] = {{x, z}, {x, z + 1}, {x + 1, z}, {x + 1, z}, {x, z + 1}, {x + 1, z + 1}};
                for (const auto& c : corners)
                    Emit(v, GVector3(float(c[0]), terrain.GetVertexHeight(c[0], c[1]), float(c[1])),
                         terrain.GetVertexNormal(c[0], c[1]));
            }
        return v;
    }
    std::vector<LitVertex> BoxVertices()
    {
        std::vector<LitVertex> v;
        const GVector3 &lo = kBoxMin, &hi = kBoxMax;
        Quad(v, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {0, 1, 0});
        Quad(v, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {0, 0, -1});
        Quad(v, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {0, 0, 1});
        Quad(v, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {-1, 0, 0});
        Quad(v, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {1, 0, 0});
        return v;
    }
    void Draw(const std::vector<LitVertex>& v)
    {
        GEngine& engine = GetEngine();
        for (size_t first = 0; first < v.size(); first += 3 * 2000)
        {
            const uint32 count = uint32(std::min<size_t>(3 * 2000, v.size() - first));
            auto* out =
                static_cast<LitVertex*>(engine.GetBufferTable().LockDynamicVB(engine.GetBufferTable().FormatPNT, count));
            ASSERT_NE(out, nullptr);
            std::memcpy(out, v.data() + first, count * sizeof(LitVertex));
            engine.GetBufferTable().UnlockDynamicVB();
            engine.GetBufferTable().DrawDynamicVB(D3DPT_TRIANGLELIST, count / 3);
            engine.GetBufferTable().AdvanceDynamicVB(count);
        }
    }

    GMaterial& Ground;
    GMaterial& Box;
};

class ShadowGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        GEngineStartParams params;
        std::string failure;
        Engine = StartGLEngine(Dir, Units, params, failure);
        ASSERT_NE(Engine, nullptr) << failure;
        Engine->SetOption(kPerPixelShading, 1);
        Engine->SetOption(kSoftParticles, 0);
        Engine->SetOption(kShadowMethod, SHADOW_DEPTH_TEXTURE);
        Engine->SetOption(kShadowBufferSize, 1024);
        GMaterial::InitDefaultRenderState();

        Ground = PlainMaterial(0xFFFFFFFFu);
        Box = PlainMaterial(0xFFFF2020u);
        ASSERT_NE(Ground->DiffuseTexture, 0u);
        ASSERT_NE(Box->DiffuseTexture, 0u);

        Scene = new BoxScene(*Engine, *Ground, *Box);
        GTerrain* terrain = Scene->CreateTerrain(kCells, kCells, 1);
        ASSERT_NE(terrain, nullptr);
        GField<float> heights(terrain->GetHeights());
        for (int z = 0; z <= kCells; ++z)
            for (int x = 0; x <= kCells; ++x)
                heights(x, z) = Hill(float(x), float(z));
        terrain->InvalidateRect(0, 0, kCells + 1, kCells + 1);
        terrain->Refresh();
        const GColor sun(0.8f, 0.8f, 0.8f, 1.0f);
        Scene->SetSun(&sun, kSunAzimuth, kSunElevation);
        Scene->SetAmbientColor(GColor(0.12f, 0.12f, 0.12f, 1.0f));
    }

    void TearDown() override
    {
        if (Engine == nullptr)
            return;
        for (std::unique_ptr<GMaterial>* material : {&Ground, &Box})
            if (*material != nullptr)
            {
                (*material)->RefCount = 0;
                material->reset();
            }
        if (Scene != nullptr)
        {
            Scene->DestroyTerrain();
            Scene->Release();
        }
        EngineInit::DestroyEngine();
        GLogger::CloseLogFile();
    }

    std::unique_ptr<GMaterial> PlainMaterial(uint32 colour)
    {
        GImage image;
        image.Create(PF_A8R8G8B8, 4, 4);
        image.FillRaw32(colour);
        auto material = std::make_unique<GMaterial>(*Engine);
        Engine->CreateTextureFromImage(material->DiffuseTexture, "", &image, PF_A8R8G8B8, 0, false, true, true);
        return material;
    }

    // Where the light through a point meets the ground.
    static GVector3 GroundUnder(const GVector3& point)
    {
        const GVector3 travel = -ShadowLightDirection(kSunAzimuth, kSunElevation);
        GVector3 p = point;
        for (int i = 0; i < 4; ++i) // the hills are gentle: a few steps settle
            p = point + travel * ((Hill(p.x, p.z) - point.y) / travel.y);
        return GVector3(p.x, Hill(p.x, p.z), p.z);
    }

    static uint32 PixelAt(const GImage& image, GViewport& view, const GVector3& point, float factor)
    {
        float x = 0.0f, y = 0.0f, scale = 0.0f;
        view.ProjectToScreen(point, x, y, scale);
        uint32 pixel = 0;
        std::memcpy(&pixel, image.PixelAddress(int32(x * factor), int32(y * factor)), 4);
        return pixel;
    }
    static int Red(uint32 pixel) { return int((pixel >> 16) & 0xFF); }
    static int Green(uint32 pixel) { return int((pixel >> 8) & 0xFF); }

    TempDir Dir;
    GRTTIUnits Units;
    GEngine* Engine = nullptr;
    BoxScene* Scene = nullptr;
    std::unique_ptr<GMaterial> Ground;
    std::unique_ptr<GMaterial> Box;
};
} // namespace

TEST_F(ShadowGLTest, TheBoxCastsItsShadowOnTheTerrainAndTheMinimapShowsTheMap)
{
    ASSERT_GE(Scene->GetShadowTarget(), 0);
    // From the side of the light, so that the box hides none of its shadow.
    const GVector3 camera(52.0f, 30.0f, 14.0f);
    const float heading = -0.9f, pitch = 0.85f;
    std::unique_ptr<GImage> image(Scene->RenderViewToImage(256, 256, camera, heading, pitch, 1.3f, 1.0f, 150.0f));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Width, 256);
    EXPECT_EQ(Scene->ShadowPasses, 1);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(image->SaveTGA(TESS_BINARY_DIR "/pictures/shadow_box.tga", "ShadowGLTest"));

    // The same view at the image's size, to find the points in it.
    GViewport view(nullptr, 0, 0, 256, 256);
    view.SetProjection(1.3f, 1.0f, 150.0f);
    view.SetCamera(camera, heading, pitch, 0.0f);
    // Ground shaded by the box's upper part, and ground as far off to the
    // side, in the open; the lit top of the box.
    const GVector3 shaded = GroundUnder(GVector3(32.0f, 4.5f, 32.0f));
    const GVector3 travel = -ShadowLightDirection(kSunAzimuth, kSunElevation);
    const GVector3 side = GVector3(travel.z, 0.0f, -travel.x).GetNormalized() * 9.0f;
    const GVector3 open(shaded.x + side.x, Hill(shaded.x + side.x, shaded.z + side.z), shaded.z + side.z);
    const uint32 inShadow = PixelAt(*image, view, shaded, 1.0f);
    const uint32 beside = PixelAt(*image, view, open, 1.0f);
    const uint32 top = PixelAt(*image, view, GVector3(32.0f, 6.0f, 32.0f), 1.0f);
    // Stated margin: the shadow is at least 80 levels (of 255) darker.
    EXPECT_GT(Green(beside), Green(inShadow) + 80) << std::hex << beside << " " << inShadow;
    EXPECT_GT(Red(top), Green(top) + 80) << std::hex << top;
    EXPECT_GT(Red(top), Green(inShadow) + 80) << std::hex << top;
    EXPECT_GT(Green(inShadow), 8) << "ambient light reaches the shadow";

    // The minimap: the middle of the map from above, no shadows drawn.
    std::unique_ptr<GImage> minimap(Scene->RenderMinimapToImage(128, 128));
    ASSERT_NE(minimap, nullptr);
    EXPECT_TRUE(minimap->SaveTGA(TESS_BINARY_DIR "/pictures/shadow_minimap.tga", "ShadowGLTest"));
    // 32 cells across 128 pixels, centred on (32, 32): 4 pixels a cell.
    auto mapPixel = [&](float x, float z)
    {
        uint32 pixel = 0;
        std::memcpy(&pixel, minimap->PixelAddress(int32((x - 16.0f) * 4.0f), int32((48.0f - z) * 4.0f)), 4);
        return pixel;
    };
    const uint32 boxTop = mapPixel(32.0f, 32.0f);
    const uint32 mapShaded = mapPixel(shaded.x, shaded.z);
    const uint32 mapOpen = mapPixel(open.x, open.z);
    EXPECT_EQ(boxTop >> 24, 0xFFu);
    EXPECT_GT(Red(boxTop), Green(boxTop) + 80) << std::hex << boxTop;
    EXPECT_LT(std::abs(Red(mapOpen) - Green(mapOpen)), 8) << std::hex << mapOpen;
    EXPECT_LT(std::abs(Green(mapShaded) - Green(mapOpen)), 40) << std::hex << mapShaded << " " << mapOpen;
    EXPECT_EQ(Engine->GetOption(kShadowMethod), SHADOW_DEPTH_TEXTURE);
}

// The shadow map the receivers sample (the depth texture of this method)
// is read linearly, with no mipmaps and never anisotropically, whatever the
// texture options say: an anisotropic filter over depths means nothing,
// and on the software rasteriser it could stall a frame for minutes.
TEST_F(ShadowGLTest, TheSampledShadowMapIsReadLinearlyEvenWithAnisotropicTextures)
{
    Engine->SetOption(kAnisotropy, 1);
    Engine->SetOption(kTextureFiltering, 1);
    Scene->ReleaseDynamicResources();
    Scene->CreateRenderBuffers();
    ASSERT_GE(Scene->GetShadowTarget(), 0);
    std::unique_ptr<GImage> image(
        Scene->RenderViewToImage(64, 64, GVector3(52.0f, 30.0f, 14.0f), -0.9f, 0.85f, 1.3f, 1.0f, 150.0f));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Scene->ShadowPasses, 1);
    const uint32 sampled = Scene->GetShadowTexture();
    ASSERT_NE(sampled, 0u);
    const GBaseTexture* texture = Engine->GetTextureObject(sampled);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->FilterMode, uint32(kFilterLinear));
}
