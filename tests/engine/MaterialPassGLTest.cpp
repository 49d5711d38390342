// The material passes drawing on the OpenGL back end with the shaders of
// data/shaders: a quad lit by the sun reads back N.L x diffuse x light
// colour in the per-pixel and the low-detail pass, the flat variant its
// diffuse, and a point light's falloff follows its attenuation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "EngineGLTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/resources/Material.h"
#include "engine/render/RenderBlock.h"
#include "engine/scene/Scene.h"
#include "engine/render/Viewport.h"
#include "engine/include/EngineInit.h"
#include "platform/Device.h"
#include "support/TempDir.h"
#include "support/DisplaySkip.h"

namespace
{
struct LitVertex // FormatPNT
{
    float X, Y, Z;
    float NX, NY, NZ;
    float U, V;
};

class MaterialPassGLTest : public ::testing::Test
{
protected:
    static constexpr uint32 kSize = 32;
    // Quantisation of the target and of the texture, and interpolation.
    static constexpr int kTolerance = 3;

    void SetUp() override
    {
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        GEngineStartParams params;
        std::string failure;
        Engine = StartGLEngine(Dir, Units, params, failure);
        if (!failure.empty())
            SKIP_WITHOUT_DISPLAY() << failure;
        ASSERT_NE(Engine, nullptr);
        Device = Engine->GetDevice();
        ASSERT_TRUE(Target.Create(*Device, kSize));
        Engine->SetOption(kPerPixelShading, 1);
        // An odd method, so that a sun entry with its shadows byte draws
        // shadows; set before the scene exists, which would reset the device.
        Engine->SetOption(kShadowMethod, 5);
        GMaterial::InitDefaultRenderState();

        // The camera at the origin looking along +z; the quad, one unit
        // wide, fills the target at depth 20.
        View = std::make_unique<GViewport>(nullptr, 0, 0, int(kSize), int(kSize));
        View->SetCamera(GVector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f);
        View->SetOrthoProjection(2.0f, 2.0f, 1.0f, 100.0f);
        Scene = dynamic_cast<GScene*>(Engine->CreateScene(false));
        ASSERT_NE(Scene, nullptr);
        // The scene made its sun; the tests set its colour and direction.
        Scene->Shading.AmbientColor = GColor(0.0f, 0.0f, 0.0f, 0.0f);
    }

    void TearDown() override
    {
        if (Engine == nullptr)
            return;
        if (Material != nullptr)
        {
            Material->RefCount = 0;
            Material.reset();
        }
        View.reset();
        Scene->Release();
        Target.Release();
        EngineInit::DestroyEngine();
        GLogger::CloseLogFile();
    }

    // A material whose diffuse texture is one colour (the material owns it).
    void MakeMaterial(uint32 argb)
    {
        GImage image;
        image.Create(PF_A8R8G8B8, 4, 4);
        for (int32 y = 0; y < 4; ++y)
            for (int32 x = 0; x < 4; ++x)
                std::memcpy(image.PixelAddress(x, y), &argb, 4);
        Material = std::make_unique<GMaterial>(*Engine);
        Engine->CreateTextureFromImage(Material->DiffuseTexture, "", &image, PF_A8R8G8B8, 0, false, true, true);
        ASSERT_NE(Material->DiffuseTexture, 0u);
    }

    // The scene's sun made a directional light of colour shining along
    // direction; the entry that draws it.
    GLightToRender LightSun(const GColor& colour, const GVector3& direction)
    {
        GLight& sun = Scene->Shading.Lights[Scene->Shading.SunLight];
        sun.Type = LIGHT_DIRECTIONAL;
        sun.Color = colour;
        sun.Direction = direction;
        GLightToRender entry;
        entry.BasePass = 1;
        entry.LightIndex = Scene->Shading.SunLight;
        return entry;
    }

    // Clears, prepares the pass for the light and draws the quad facing the
    // camera; returns the centre pixel.
    uint32 Draw(const GLightToRender& light, bool low = false)
    {
        EXPECT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u,
                                1.0f, 0),
                  D3D_OK);
        GRenderBlock block;
        if (low)
            Material->PrepareLow(block, *View, *Scene, light, 0, 2, 0, 0, nullptr);
        else
            Material->Prepare(block, *View, *Scene, light, 0, 2, 0, 0, nullptr);
        block.CullMode = D3DCULL_NONE;
        auto* v = static_cast<LitVertex*>(Engine->GetBufferTable().LockDynamicVB(Engine->GetBufferTable().FormatPNT, 4));
        EXPECT_NE(v, nullptr);
        if (v == nullptr)
            return 0;
        v[0] = {-0.5f, 0.5f, 20.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f};
        v[1] = {0.5f, 0.5f, 20.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f};
        v[2] = {-0.5f, -0.5f, 20.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f};
        v[3] = {0.5f, -0.5f, 20.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f};
        Engine->GetBufferTable().UnlockDynamicVB();
        block.Apply();
        Engine->GetBufferTable().DrawDynamicVB(D3DPT_TRIANGLESTRIP, 2);
        Engine->GetBufferTable().AdvanceDynamicVB(4);
        return ReadCentre();
    }

    uint32 ReadCentre()
    {
        GImage image;
        Target.Read(image);
        return ImagePixel(image, int(kSize / 2), int(kSize / 2));
    }

    static ::testing::AssertionResult Near(uint32 actual, const float expected[3])
    {
        for (int c = 0; c < 3; ++c)
        {
            const int got = int((actual >> (16 - 8 * c)) & 0xFF);
            const int want = int(std::lround(expected[c] * 255.0f));
            if (std::abs(got - want) > kTolerance)
            {
                char text[96];
                std::snprintf(text, sizeof text, "0x%08X, expected %d %d %d", actual,
                              int(std::lround(expected[0] * 255.0f)), int(std::lround(expected[1] * 255.0f)),
                              int(std::lround(expected[2] * 255.0f)));
                return ::testing::AssertionFailure() << text;
            }
        }
        return ::testing::AssertionSuccess();
    }

    TempDir Dir;
    GRTTIUnits Units;
    GEngine* Engine = nullptr;
    Platform::GDevice* Device = nullptr;
    GLTestTarget Target;
    std::unique_ptr<GViewport> View;
    GScene* Scene = nullptr;
    std::unique_ptr<GMaterial> Material;
};
} // namespace

TEST_F(MaterialPassGLTest, SunLitQuadIsNDotLTimesDiffuse)
{
    MakeMaterial(0xFFC89664u); // 200, 150, 100
    const float diffuse[3] = {200.0f / 255.0f, 150.0f / 255.0f, 100.0f / 255.0f};
    const GLightToRender entry = LightSun(GColor(1.0f, 0.8f, 0.6f, 1.0f), GVector3(0.0f, 0.0f, 1.0f));
    GLight& sun = Scene->Shading.Lights[Scene->Shading.SunLight];
    // The quad faces -z; the sun shines along its direction.
    for (float degrees : {0.0f, 30.0f, 60.0f, 80.0f, 120.0f})
    {
        SCOPED_TRACE(degrees);
        const float a = degrees * 3.14159265f / 180.0f;
        sun.Direction = GVector3(std::sin(a), 0.0f, std::cos(a));
        const float nDotL = std::max(0.0f, std::cos(a));
        const float expected[3] = {diffuse[0] * 1.0f * nDotL, diffuse[1] * 0.8f * nDotL, diffuse[2] * 0.6f * nDotL};
        EXPECT_TRUE(Near(Draw(entry), expected));
        // The low-detail pass lights per vertex: the same on a flat quad.
        EXPECT_TRUE(Near(Draw(entry, true), expected)) << "low";
    }
    // The flat variant draws the diffuse unlit.
    GMaterial::RenderState.FlatSwitch = 1;
    EXPECT_TRUE(Near(Draw(entry), diffuse)) << "flat";
    GMaterial::RenderState.FlatSwitch = 0;
    // The sky's ambient light adds on top: from straight above the quad's
    // normal is side-on to the sky, so it gets the ambient term once.
    Scene->Shading.AmbientColor = GColor(0.2f, 0.2f, 0.2f, 1.0f);
    sun.Direction = GVector3(0.0f, 0.0f, 1.0f);
    const float lit[3] = {diffuse[0] * (1.0f + 0.1f), diffuse[1] * (0.8f + 0.1f), diffuse[2] * (0.6f + 0.1f)};
    EXPECT_TRUE(Near(Draw(entry), lit));
    EXPECT_TRUE(Near(Draw(entry, true), lit)) << "low";
}

TEST_F(MaterialPassGLTest, PointLightFallsOffByItsAttenuation)
{
    MakeMaterial(0xFFFFFFFFu);
    const int index = Scene->Shading.Lights.Add();
    GLight& light = Scene->Shading.Lights[index];
    light.Type = LIGHT_POINT;
    light.Color = GColor(1.0f, 1.0f, 1.0f, 1.0f);
    light.MinRange = 2.0f;
    light.MaxRange = 10.0f;
    GLightToRender entry;
    entry.LightIndex = index;
    const struct
    {
        int32 Attenuation;
        float Distance;
        float Expected; // of n = 2, f = 10 at that distance
    } cases[] = {
        {LIGHT_ATTENUATION_CONSTANT, 3.0f, 1.0f},
        {LIGHT_ATTENUATION_CONSTANT, 9.0f, 1.0f},
        {LIGHT_ATTENUATION_CONSTANT, 11.0f, 0.0f},
        // n / (f - n) x (f / d - 1)
        {LIGHT_ATTENUATION_INVERSE, 2.0f, 1.0f},
        {LIGHT_ATTENUATION_INVERSE, 4.0f, 0.25f * 1.5f},
        {LIGHT_ATTENUATION_INVERSE, 8.0f, 0.25f * 0.25f},
        // n^2 / (f^2 - n^2) x (f^2 / d^2 - 1)
        {LIGHT_ATTENUATION_INVERSE_SQUARE, 2.5f, 4.0f / 96.0f * (100.0f / 6.25f - 1.0f)},
        {LIGHT_ATTENUATION_INVERSE_SQUARE, 4.0f, 4.0f / 96.0f * (100.0f / 16.0f - 1.0f)},
        {LIGHT_ATTENUATION_INVERSE_SQUARE, 6.0f, 4.0f / 96.0f * (100.0f / 36.0f - 1.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Attenuation) + " at " + std::to_string(c.Distance));
        light.AttenuationType = c.Attenuation;
        // Straight in front of the quad's centre: N.L is 1 there.
        light.Position = GVector3(0.0f, 0.0f, 20.0f - c.Distance);
        const float expected[3] = {c.Expected, c.Expected, c.Expected};
        EXPECT_TRUE(Near(Draw(entry), expected));
    }
}

TEST_F(MaterialPassGLTest, SkinnedQuadFollowsItsWeightedBones)
{
    MakeMaterial(0xFFFFFFFFu);
    const GLightToRender entry = LightSun(GColor(0.5f, 0.5f, 0.5f, 1.0f), GVector3(0.0f, 0.0f, 1.0f));

    struct SkinVertex // FormatPNTSkin
    {
        float X, Y, Z;
        float NX, NY, NZ;
        float U, V;
        uint8 Indices[4];
        float Weights[4];
    };
    static_assert(sizeof(SkinVertex) == 52);
    // Bones 0-2 move the quad out of sight; bone 3 is the identity and
    // bones 4 and 5 move it by +1 and -1 in x, which cancel at equal
    // weights.
    GMatrix3 bones[6];
    for (int i = 0; i < 6; ++i)
    {
        bones[i].SetIdentity();
        bones[i].m[9] = i < 3 ? 50.0f : i == 4 ? 1.0f : i == 5 ? -1.0f : 0.0f;
    }
    const struct
    {
        const char* Name;
        uint8 Indices[4];
        float Weights[4];
        bool Seen;
    } cases[] = {
        {"the first index alone", {3, 0, 1, 2}, {1.0f, 0.0f, 0.0f, 0.0f}, true},
        {"two bones at equal weights", {4, 5, 0, 0}, {0.5f, 0.5f, 0.0f, 0.0f}, true},
        {"unequal weights move it away", {4, 5, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}, false},
        {"an out-of-sight bone", {0, 3, 3, 3}, {1.0f, 0.0f, 0.0f, 0.0f}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u,
                                1.0f, 0),
                  D3D_OK);
        GRenderBlock block;
        Material->Prepare(block, *View, *Scene, entry, 0, 2, 0, 6, bones);
        block.CullMode = D3DCULL_NONE;
        auto* v = static_cast<SkinVertex*>(Engine->GetBufferTable().LockDynamicVB(Engine->GetBufferTable().FormatPNTSkin, 4));
        ASSERT_NE(v, nullptr);
        const float corners[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
        for (int i = 0; i < 4; ++i)
        {
            v[i] = {corners[i][0], corners[i][1], 20.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, {}, {}};
            std::memcpy(v[i].Indices, c.Indices, 4);
            std::memcpy(v[i].Weights, c.Weights, sizeof c.Weights);
        }
        Engine->GetBufferTable().UnlockDynamicVB();
        block.Apply();
        Engine->GetBufferTable().DrawDynamicVB(D3DPT_TRIANGLESTRIP, 2);
        Engine->GetBufferTable().AdvanceDynamicVB(4);
        const float lit[3] = {0.5f, 0.5f, 0.5f};
        const float dark[3] = {0.0f, 0.0f, 0.0f};
        EXPECT_TRUE(Near(ReadCentre(), c.Seen ? lit : dark));
    }
}

TEST_F(MaterialPassGLTest, NormalMapTurnsTheLitNormal)
{
    MakeMaterial(0xFFFFFFFFu);
    // Grazing the quad from +x: a flat normal gets no light.
    const GLightToRender entry = LightSun(GColor(1.0f, 1.0f, 1.0f, 1.0f), GVector3(-1.0f, 0.0f, 0.0f));
    Engine->SetOption(kBumpMapping, 1);

    struct TangentVertex // FormatTangent
    {
        float X, Y, Z;
        float TX, TY, TZ;
        float BX, BY, BZ;
        float NX, NY, NZ;
        float U, V;
    };
    static_assert(sizeof(TangentVertex) == 56);
    const struct
    {
        const char* Name;
        bool Offset;   // 32-bit map (x, y, z in red, green, blue)
        uint32 Texel;  // otherwise x in alpha, y in green
        float Expected;
    } cases[] = {
        {"32-bit, turned to +x", true, 0x80FF8080u, 1.0f},
        {"32-bit, flat", true, 0x808080FFu, 0.0f},
        {"two-channel, turned to +x", false, 0xFF008000u, 1.0f},
        {"two-channel, turned by 44 degrees", false, 0xDB008000u, 219.0f / 255.0f * 2.0f - 1.0f},
        {"two-channel, flat", false, 0x80008000u, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GImage image;
        image.Create(PF_A8R8G8B8, 4, 4);
        for (int32 y = 0; y < 4; ++y)
            for (int32 x = 0; x < 4; ++x)
                std::memcpy(image.PixelAddress(x, y), &c.Texel, 4);
        Engine->ReleaseTexture(Material->BumpTexture);
        Material->BumpTexture = 0;
        Engine->CreateTextureFromImage(Material->BumpTexture, "", &image, PF_A8R8G8B8, 0, false, true, true);
        Material->OffsetMapping = c.Offset;

        EXPECT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u,
                                1.0f, 0),
                  D3D_OK);
        GRenderBlock block;
        Material->Prepare(block, *View, *Scene, entry, 0, 1, 0, 0, nullptr);
        block.CullMode = D3DCULL_NONE;
        auto* v =
            static_cast<TangentVertex*>(Engine->GetBufferTable().LockDynamicVB(Engine->GetBufferTable().FormatTangent, 4));
        ASSERT_NE(v, nullptr);
        // u grows along +x, v downwards: tangent +x, binormal -y.
        const float corners[4][4] = {{-0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 1, 0}, {-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 1, 1}};
        for (int i = 0; i < 4; ++i)
            v[i] = {corners[i][0], corners[i][1], 20.0f, 1, 0, 0, 0, -1, 0, 0, 0, -1, corners[i][2], corners[i][3]};
        Engine->GetBufferTable().UnlockDynamicVB();
        block.Apply();
        Engine->GetBufferTable().DrawDynamicVB(D3DPT_TRIANGLESTRIP, 2);
        Engine->GetBufferTable().AdvanceDynamicVB(4);
        const float expected[3] = {c.Expected, c.Expected, c.Expected};
        EXPECT_TRUE(Near(ReadCentre(), expected));
    }
    Engine->ReleaseTexture(Material->BumpTexture);
    Material->BumpTexture = 0;
}

TEST_F(MaterialPassGLTest, SunShadowDarkensWhereTheMapHoldsANearerDepth)
{
    MakeMaterial(0xFFFFFFFFu);
    GLightToRender entry = LightSun(GColor(0.8f, 0.8f, 0.8f, 1.0f), GVector3(0.0f, 0.0f, 1.0f));
    entry.Shadows = 1;
    // Every point lands in the middle of the map at depth 0.5.
    GMatrix4& m = Scene->Shading.LightMatrix;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = i == 3 ? (j == 3 ? 1.0f : 0.5f) : 0.0f;

    const struct
    {
        uint32 Stored; // the depth in red
        bool Lit;
    } cases[] = {{0xFFFFFFFFu, true}, {0xFF404040u, false}, {0xFF8A8A8Au, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Stored);
        GImage image;
        image.Create(PF_A8R8G8B8, 4, 4);
        for (int32 y = 0; y < 4; ++y)
            for (int32 x = 0; x < 4; ++x)
                std::memcpy(image.PixelAddress(x, y), &c.Stored, 4);
        uint32 map = 0;
        Engine->CreateTextureFromImage(map, "", &image, PF_A8R8G8B8, 0, false, false, false);
        Scene->Shading.ShadowTexture = map;
        const float value = c.Lit ? 0.8f : 0.0f;
        const float expected[3] = {value, value, value};
        EXPECT_TRUE(Near(Draw(entry), expected));
        EXPECT_TRUE(Near(Draw(entry, true), expected)) << "low";
        Engine->ReleaseTexture(map);
    }
}
