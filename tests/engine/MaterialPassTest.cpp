// The material render passes on the recording device: what each pass writes
// into a render block (registers, texture stages, blending, stencil) and
// which shader records it picks, named by their define words.

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "EngineTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/3d/Material.h"
#include "engine/3d/RenderBlock.h"
#include "engine/3d/Scene.h"
#include "engine/3d/Shader.h"
#include "engine/3d/Viewport.h"

namespace
{
using Words = std::set<std::string>;

Words Split(const std::string& text)
{
    Words words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.insert(word);
    return words;
}

std::string Join(const Words& words)
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

constexpr float kPi = 3.14159265f;

void Set4Colour(float (&reg)[4], float x, float y, float z, float w)
{
    reg[0] = x;
    reg[1] = y;
    reg[2] = z;
    reg[3] = w;
}

class MaterialPassTest : public EngineTestBase
{
protected:
    void SetUp() override
    {
        EngineTestBase::SetUp();
        Engine = new GEngine();
        ASSERT_EQ(Start(*Engine), 0);
        Engine->SetOption(kPerPixelShading, 1);
        Engine->SetOption(kBumpMapping, 1);
        Engine->SetOption(kShadowMethod, 5);
        Engine->SetOption(kCloudShadows, 1);
        ShadowMethod = Engine->GetCap(kCapShadowMethod);
        Scene = dynamic_cast<GScene*>(Engine->CreateScene(false));
        ASSERT_NE(Scene, nullptr);
        GMaterial::InitDefaultRenderState();

        View = std::make_unique<GViewport>(nullptr, 0, 0, 800, 600);
        View->SetProjection(kPi / 2, 1.0f, 100.0f);
        View->SetCamera(GVector3(1.0f, 2.0f, 3.0f), 0.3f, 0.2f, 0.0f);

        Opaque = Texture(GRenderBlock::AlphaNone);
        Tested = Texture(GRenderBlock::AlphaTest);
        Blended = Texture(GRenderBlock::AlphaBlend);
        Shadow = Texture(GRenderBlock::AlphaNone);
        Reflection = Texture(GRenderBlock::AlphaNone);

        GSceneShading& s = Scene->Shading;
        s.SunLight = AddLight(LIGHT_DIRECTIONAL, 0);
        GLight& sun = s.Lights[s.SunLight];
        sun.Direction = GVector3(0.0f, -1.0f, 0.0f);
        sun.Color = GColor(0.8f, 0.7f, 0.6f, 1.0f);
        s.AmbientColor = GColor(0.2f, 0.3f, 0.4f, 1.0f);
        s.AmbientIntensity = 0.05f;
        s.ShadowTexture = Shadow;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                s.LightMatrix.m[i][j] = float(i * 4 + j + 1);
    }

    void TearDown() override
    {
        GMaterial::InitDefaultRenderState();
        View.reset();
        if (Scene != nullptr)
            Scene->Release();
        if (Engine != nullptr)
            Engine->Release();
        EngineTestBase::TearDown();
    }

    uint32 Texture(uint32 alphaKind)
    {
        GImage image;
        image.Create(PF_A8R8G8B8, 4, 4);
        uint32 handle = 0;
        Engine->CreateTextureFromImage(handle, "", &image, PF_A8R8G8B8, alphaKind, false, true, true);
        EXPECT_NE(handle, 0u);
        return handle;
    }

    int AddLight(int32 type, int32 attenuation)
    {
        const int index = Scene->Shading.Lights.Add();
        GLight& light = Scene->Shading.Lights[index];
        light.Type = type;
        light.AttenuationType = attenuation;
        light.Color = GColor(1.0f, 0.5f, 0.25f, 1.0f);
        light.Position = GVector3(4.0f, 5.0f, 6.0f);
        light.Direction = GVector3(0.0f, 0.0f, 1.0f);
        light.Up = GVector3(0.0f, 1.0f, 0.0f);
        light.MinRange = 2.0f;
        light.MaxRange = 10.0f;
        light.Theta = 1.0f;
        light.Phi = 0.5f;
        return index;
    }

    // A material with the given diffuse texture and nothing else.
    std::unique_ptr<GMaterial> Material(uint32 diffuse)
    {
        auto material = std::make_unique<GMaterial>(*Engine);
        material->DiffuseTexture = diffuse;
        material->DiffuseHasAlpha = Engine->GetTextureAlpha(diffuse) != 0;
        return material;
    }

    void Release(GMaterial& material)
    {
        // The test's textures stay with the engine.
        material.DiffuseTexture = material.SpecularTexture = material.BumpTexture = material.IllumTexture = 0;
        material.RefCount = 0;
    }

    // The define words of the record behind a handle of a table member
    // (without the shadow method's prefix).
    Words DefinesOf(const char* member, uint32 handle)
    {
        auto table = std::make_unique<GShaderTable>(*Engine->GetShaderTable());
        std::string found = "<none>";
        EnumerateShaderTable(ShadowMethod, table.get(),
                             [&](const GShaderRecordSpec& spec, uint32* slot)
                             {
                                 if (handle != 0 && *slot == handle && std::string(spec.Member) == member)
                                     found = spec.Defines;
                             });
        if (found == "<none>")
            return Words{"<not a " + std::string(member) + " record>"};
        // The depth-texture method's prefix is the table's, not the pass's.
        Words words = Split(found);
        words.erase("NV_SHADOW");
        return words;
    }

    static std::string Reg(const float (&r)[4])
    {
        std::ostringstream out;
        out << r[0] << ", " << r[1] << ", " << r[2] << ", " << r[3];
        return out.str();
    }

    static void ExpectReg(const float (&r)[4], float x, float y, float z, float w, const std::string& what)
    {
        EXPECT_NEAR(r[0], x, 1e-4f) << what << ": " << Reg(r);
        EXPECT_NEAR(r[1], y, 1e-4f) << what << ": " << Reg(r);
        EXPECT_NEAR(r[2], z, 1e-4f) << what << ": " << Reg(r);
        EXPECT_NEAR(r[3], w, 1e-4f) << what << ": " << Reg(r);
    }

    GLightToRender SunEntry(uint8 shadows = 0) const
    {
        GLightToRender entry;
        entry.Sun = 1;
        entry.Shadows = shadows;
        entry.Index = uint32(Scene->Shading.SunLight);
        return entry;
    }

    GEngine* Engine = nullptr;
    GScene* Scene = nullptr;
    std::unique_ptr<GViewport> View;
    int ShadowMethod = 0;
    uint32 Opaque = 0, Tested = 0, Blended = 0, Shadow = 0, Reflection = 0;
};
} // namespace

TEST_F(MaterialPassTest, TableOfLitPasses)
{
    struct Case
    {
        const char* Name;
        int32 LightType; // 0: the sun
        int32 Attenuation;
        uint8 Shadows;
        std::function<void()> Arrange; // render state and material set-up
        const char* VSWords;
        const char* PSWords;
        uint32 VSCount;
        uint32 PSCount;
        uint32 Stages; // TextureMask
        std::function<void(const GRenderBlock&, const GLight&)> Check;
    };
    GMatrix3 bones[30];
    for (int i = 0; i < 30; ++i)
    {
        bones[i].SetIdentity();
        bones[i].m[9] = float(i);
    }
    auto material = Material(Opaque);
    const Case cases[] = {
        {"sun, directional, shadow", 0, 0, 1, [] {}, "SHADOW", "SKYLIGHT DIRECTIONAL_LIGHT SHADOW DIFF", 21, 21,
         0x2F,
         [&](const GRenderBlock& b, const GLight& light)
         {
             // Up in view space, negated light direction, ambient with the
             // intensity, the material's scales.
             const GVector3 up = View->RotateToViewSpace(GVector3(0.0f, 1.0f, 0.0f));
             ExpectReg(b.PSConstants[0], up.x, up.y, up.z, 0.0f, "c0");
             ExpectReg(b.PSConstants[1], 0.2f, 0.25f, 0.3f, 0.6f, "c1");
             ExpectReg(b.PSConstants[2], 1.0f, 100.0f, 1.0f, 1.0f, "c2");
             const GVector3 d = View->RotateToViewSpace(light.Direction);
             ExpectReg(b.PSConstants[3], -d.x, -d.y, -d.z, 0.0f, "c3");
             ExpectReg(b.PSConstants[4], 0.8f, 0.7f, 0.6f, 1.0f, "c4");
             // The light matrix transposed into c8-c11, the shadow map on 3.
             ExpectReg(b.VSConstants[8], 1, 5, 9, 13, "vs c8");
             ExpectReg(b.VSConstants[11], 4, 8, 12, 16, "vs c11");
             EXPECT_EQ(b.Textures[3], Shadow);
             ExpectReg(b.VSConstants[15], 1, 1, 1, 1, "vs c15");
             EXPECT_EQ(b.AlphaBlendEnable, 0);
             EXPECT_EQ(b.ZWriteEnable, 1);
             EXPECT_EQ(b.FogMode, 0u);
         }},
        {"point, constant", LIGHT_POINT, 0, 0, [] {}, "", "POINT_LIGHT ATTENUATION_CONSTANT DIFF", 21, 21, 0x07,
         [&](const GRenderBlock& b, const GLight& light)
         {
             const GVector3 p = View->TransformToViewSpace(light.Position);
             ExpectReg(b.PSConstants[3], p.x, p.y, p.z, 0.0f, "c3");
             ExpectReg(b.PSConstants[4], 1.0f, 0.5f, 0.25f, 1.0f, "c4");
             ExpectReg(b.PSConstants[5], 100.0f, 0.0f, 0.0f, 0.0f, "c5");
             // A further light adds, alpha-weighted, with fog in black.
             EXPECT_EQ(b.AlphaBlendEnable, 1);
             EXPECT_EQ(b.SrcBlend, uint32(D3DBLEND_SRCALPHA));
             EXPECT_EQ(b.DestBlend, uint32(D3DBLEND_ONE));
             EXPECT_EQ(b.FogMode, 1u);
         }},
        {"point, inverse", LIGHT_POINT, 1, 0, [] {}, "", "POINT_LIGHT ATTENUATION_INVERSE DIFF", 21, 21, 0x07,
         [&](const GRenderBlock& b, const GLight&)
         { ExpectReg(b.PSConstants[5], 10.0f * 2.0f / 8.0f, 2.0f / 8.0f, 0.0f, 0.0f, "c5"); }},
        {"point, inverse square", LIGHT_POINT, 2, 0, [] {}, "", "POINT_LIGHT ATTENUATION_INVERSE_SQUARE DIFF", 21,
         21, 0x07,
         [&](const GRenderBlock& b, const GLight&)
         { ExpectReg(b.PSConstants[5], 100.0f * 4.0f / 96.0f, 4.0f / 96.0f, 0.0f, 0.0f, "c5"); }},
        {"spot", LIGHT_SPOT, 2, 0, [] {}, "", "SPOT_LIGHT ATTENUATION_INVERSE_SQUARE DIFF", 21, 21, 0x07,
         [&](const GRenderBlock& b, const GLight& light)
         {
             const GVector3 d = View->RotateToViewSpace(light.Direction);
             ExpectReg(b.PSConstants[6], -d.x, -d.y, -d.z, 0.0f, "c6");
             ExpectReg(b.PSConstants[7], 1.0f, 0.5f, 0.0f, 0.0f, "c7");
         }},
        {"projected spot", LIGHT_PROJECTED_SPOT, 0, 0, [] {}, "PROJECTED_SPOT_LIGHT",
         "PROJECTED_SPOT_LIGHT ATTENUATION_CONSTANT DIFF", 21, 21, 0x0F,
         [&](const GRenderBlock& b, const GLight& light)
         {
             EXPECT_EQ(b.Textures[3], light.Texture);
             // A point on the light's axis lands in the middle of the image.
             const GVector3 p = View->TransformToViewSpace(GVector3(4.0f, 5.0f, 11.0f));
             float out[4];
             for (int k = 0; k < 4; ++k)
                 out[k] = p.x * b.VSConstants[8 + k][0] + p.y * b.VSConstants[8 + k][1] +
                          p.z * b.VSConstants[8 + k][2] + b.VSConstants[8 + k][3];
             EXPECT_GT(out[3], 0.0f);
             EXPECT_NEAR(out[0] / out[3], 0.5f, 1e-4f);
             EXPECT_NEAR(out[1] / out[3], 0.5f, 1e-4f);
             // The scissor rectangle of a light that reaches only part of
             // the screen.
             EXPECT_EQ(b.ScissorEnable, 1);
             EXPECT_EQ(b.ScissorRect[2], 30);
         }},
        {"unit pass", 0, 0, 0,
         [] {
             GMaterial::RenderState.UnitPassSwitch = 1;
             Set4Colour(GMaterial::RenderState.UnitPassColor, 0.1f, 0.2f, 0.3f, 0.4f);
         },
         "UNITPASS_INVZCOMP", "SKYLIGHT DIRECTIONAL_LIGHT UNITPASS_INVZCOMP", 21, 21, 0x00,
         [&](const GRenderBlock& b, const GLight&)
         {
             ExpectReg(b.PSConstants[20], 0.1f, 0.2f, 0.3f, 0.4f, "c20");
             ExpectReg(b.VSConstants[8], 1.0f, 2.0f, 3.0f, 0.1f, "vs c8");
             EXPECT_EQ(b.ZFunc, uint32(D3DCMP_GREATER));
             EXPECT_EQ(b.StencilEnable, 1);
             EXPECT_EQ(b.StencilFunc, uint32(D3DCMP_EQUAL));
             EXPECT_EQ(b.StencilRef, 0u);
             EXPECT_EQ(b.StencilPass, uint32(D3DSTENCILOP_KEEP));
             // No light, fog or c15.
             ExpectReg(b.PSConstants[3], 0, 0, 0, 0, "c3");
             ExpectReg(b.VSConstants[15], 0, 0, 0, 0, "vs c15");
         }},
        {"skinning with 30 bones", 0, 0, 0, [] {}, "SKINNING", "SKYLIGHT DIRECTIONAL_LIGHT DIFF", 21 + 90, 21,
         0x27,
         [&](const GRenderBlock& b, const GLight&)
         {
             // Bone i's translation is (i, 0, 0): the w of its first column.
             for (int i = 0; i < 30; ++i)
             {
                 ExpectReg(b.VSConstants[21 + 3 * i], 1, 0, 0, float(i), "bone x");
                 ExpectReg(b.VSConstants[23 + 3 * i], 0, 0, 1, 0, "bone z");
             }
         }},
        {"one-bone skinning and a stencil mark", 0, 0, 0,
         [] {
             GMaterial::RenderState.SkinningVariant = 1;
             GMaterial::RenderState.StencilMarkSwitch = 1;
         },
         "SKINNING SKINNING1", "SKYLIGHT DIRECTIONAL_LIGHT DIFF", 21 + 90, 21, 0x27,
         [&](const GRenderBlock& b, const GLight&)
         {
             EXPECT_EQ(b.StencilFunc, uint32(D3DCMP_ALWAYS));
             EXPECT_EQ(b.StencilRef, 1u);
         }},
        {"tweening of three frames, texture rotation, selection fog", 0, 0, 0,
         [&] {
             GMaterialRenderState& s = GMaterial::RenderState;
             s.TweeningMode = 3;
             Set4Colour(s.TweenFactors, 0.2f, 0.3f, 0.5f, 0.0f);
             s.TextureTransformMode = 2;
             s.TextureOffset[0] = 0.5f;
             s.TextureOffset[1] = 0.25f;
             s.TextureRotation = kPi / 2;
             s.SelectionFogColor = 0x80FF4000u;
             material->Aspect = 2.0f;
             material->InverseAspect = 0.5f;
         },
         "TWEENING TWEENING3 TEXTURE_TRANSFORM SELECTION_FOG", "SKYLIGHT DIRECTIONAL_LIGHT DIFF", 22, 21, 0x27,
         [&](const GRenderBlock& b, const GLight&)
         {
             ExpectReg(b.VSConstants[21], 0.2f, 0.3f, 0.5f, 0.0f, "tween");
             // Turned a quarter about (0.5, 0.25) with the aspect: the
             // offset point stays, (1.5, 0.25) goes to (0.5, 2.25).
             ExpectReg(b.VSConstants[13], 0.0f, -0.5f, 0.625f, 0.0f, "vs c13");
             ExpectReg(b.VSConstants[14], 2.0f, 0.0f, -0.75f, 0.0f, "vs c14");
             EXPECT_EQ(b.FogMode, 3u);
             EXPECT_EQ(b.FogColor, 0x80FF4000u);
             ExpectReg(b.VSConstants[12], 1.0f, 64.0f / 255.0f, 0.0f, 128.0f / 255.0f, "vs c12");
             material->Aspect = material->InverseAspect = 1.0f;
         }},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GMaterial::InitDefaultRenderState();
        c.Arrange();
        GLightToRender entry = SunEntry(c.Shadows);
        if (c.LightType != 0)
        {
            entry.Sun = 0;
            entry.Index = uint32(AddLight(c.LightType, c.Attenuation));
            GLight& light = Scene->Shading.Lights[int(entry.Index)];
            if (c.LightType == LIGHT_PROJECTED_SPOT)
            {
                light.Texture = Reflection;
                light.ScreenState = 2;
                const int32 rect[4] = {10, 20, 30, 40};
                for (int k = 0; k < 4; ++k)
                    light.ScissorRect[k] = rect[k];
            }
        }
        const GLight& light = Scene->Shading.GetLight(int32(entry.Index));
        const bool skinned = std::string(c.VSWords).find("SKINNING") != std::string::npos;
        GRenderBlock block;
        material->Prepare(block, *View, *Scene, entry, 0, 2, 0, skinned ? 30 : 0, skinned ? bones : nullptr);
        EXPECT_EQ(Join(DefinesOf("GenericVS", block.VertexShader)), Join(Split(c.VSWords)));
        EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), Join(Split(c.PSWords)));
        EXPECT_EQ(block.NumVSConstants, c.VSCount);
        EXPECT_EQ(block.NumPSConstants, c.PSCount);
        EXPECT_EQ(block.TextureMask, c.Stages);
        EXPECT_EQ(block.Textures[0], c.Stages & 1 ? Opaque : 0u);
        c.Check(block, light);
        if (c.LightType != 0)
            Scene->Shading.Lights.Remove(int(entry.Index));
    }
    Release(*material);
}
