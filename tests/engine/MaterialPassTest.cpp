// The material render passes on the recording device: what each pass writes
// into a render block (registers, texture stages, blending, stencil) and
// which shader records it picks, named by their define words.

#include <cmath>
#include "core/math/Elementary.h"
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Material.h"
#include "engine/render/RenderBlock.h"
#include "engine/scene/Scene.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"

namespace
{
using Words = std::set<std::string>;

// A set drops order and repeats, so the expected words in the tables may be written in any order.
// An empty text gives an empty set, which stands for a record without defines.
Words Split(const std::string& text)
{
    Words words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.insert(word);
    return words;
}

// The set hands the words out sorted, so a literal compared directly with the result has to list
// them alphabetically, as in "DIRECTIONAL_LIGHT SKYLIGHT". Comparing joined text rather than sets
// makes a failure print both lists.
std::string Join(const Words& words)
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

using GMath::kPi;

// Fills any group of four floats, planes and tween factors as well as colours. The reference to an
// array makes the compiler reject one of another length.
void Set4Colour(float (&reg)[4], float x, float y, float z, float w)
{
    reg[0] = x;
    reg[1] = y;
    reg[2] = z;
    reg[3] = w;
}

// Fixture with a started engine, a scene, a camera and one texture of each alpha kind.
// GMaterial::RenderState is static and outlives a test, so it is put back to its defaults at both
// ends, and tests that change it reset it between their steps. Each check prepares a GRenderBlock
// and reads it back without drawing.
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
        // The shadow method is chosen before the scene and the textures are made, because a later
        // change resets the device and releases the scene's shadow texture.
        Engine->SetOption(kShadowMethod, 5);
        Engine->SetOption(kCloudShadows, 1);
        // Read back from the engine, since DefinesOf has to enumerate the shader table with the
        // method in force to match its records.
        ShadowMethod = Engine->GetCap(kCapShadowMethod);
        Scene = dynamic_cast<GScene*>(Engine->CreateScene(false));
        ASSERT_NE(Scene, nullptr);
        GMaterial::InitDefaultRenderState();

        View = std::make_unique<GViewport>(nullptr, 0, 0, 800, 600);
        View->SetProjection(kPi / 2, 1.0f, 100.0f);
        // Off the origin and turned about two axes, so a direction or position that was not taken
        // to view space differs from the expected one.
        View->SetCamera(GVector3(1.0f, 2.0f, 3.0f), 0.3f, 0.2f, 0.0f);

        Opaque = Texture(GRenderBlock::AlphaNone);
        Tested = Texture(GRenderBlock::AlphaTest);
        Blended = Texture(GRenderBlock::AlphaBlend);
        Shadow = Texture(GRenderBlock::AlphaNone);
        Reflection = Texture(GRenderBlock::AlphaNone);

        GSceneShading& s = Scene->Shading;
        // A sun of the test's own, made through AddLight and then given its direction and colour;
        // SunEntry and the passes find it by this index.
        s.SunLight = AddLight(LIGHT_DIRECTIONAL, 0);
        GLight& sun = s.Lights[s.SunLight];
        sun.Direction = GVector3(0.0f, -1.0f, 0.0f);
        sun.Color = GColor(0.8f, 0.7f, 0.6f, 1.0f);
        s.AmbientColor = GColor(0.2f, 0.3f, 0.4f, 1.0f);
        s.AmbientIntensity = 0.05f;
        s.ShadowTexture = Shadow;
        // The elements count from 1 to 16 row by row, which makes every one recognisable: a
        // register holding 1, 5, 9, 13 can only be the first column.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                s.LightMatrix.m[i][j] = float(i * 4 + j + 1);
    }

    // The null checks cover a SetUp that stopped half way. The shared state goes back to its
    // defaults first, as it may still hold handles of textures released further down, and the
    // engine goes last because the scene and the textures belong to it.
    void TearDown() override
    {
        GMaterial::InitDefaultRenderState();
        View.reset();
        if (Scene != nullptr)
            Scene->Release();
        if (Engine != nullptr)
        {
            for (uint32 texture : {Opaque, Tested, Blended, Shadow, Reflection})
                Engine->ReleaseTexture(texture);
            Engine->Release();
        }
        EngineTestBase::TearDown();
    }

    // The pixels are not filled in: the passes are judged by the handle and by the alpha kind
    // given here. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    uint32 Texture(uint32 alphaKind)
    {
        GImage image;
        image.Create(PF_A8R8G8B8, 4, 4);
        uint32 handle = 0;
        Engine->CreateTextureFromImage(handle, "", &image, PF_A8R8G8B8, alphaKind, false, true, true);
        EXPECT_NE(handle, 0u);
        return handle;
    }

    // Adds a light with fixed values and returns its index. Type and attenuation are not checked,
    // so that bad ones can be made too.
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
        // With n = 2 and f = 10 the attenuation pair is f n / (f - n) = 2.5 and n / (f - n) = 0.25
        // for inverse, and 400 / 96 and 4 / 96 for inverse square. First number over distance (or
        // its square) minus the second gives 1 at distance 2 and 0 at 10.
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
        // Set by hand to match the texture, since the handle is assigned directly and nothing else
        // here keeps the flag in step. A diffuse of 0 is allowed and makes a material without a
        // texture.
        material->DiffuseHasAlpha = Engine->GetTextureAlpha(diffuse) != 0;
        return material;
    }

    // Call it on each material from Material() before its unique_ptr goes. The handles are cleared
    // because TearDown releases those textures, and the count is set to 0 because the object is
    // destroyed directly.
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
        // The callback receives a pointer to a writable slot inside the table passed in, so a copy
        // is walked instead of the engine's own table.
        auto table = std::make_unique<GShaderTable>(*Engine->GetShaderTable());
        // A marker that differs from an empty define list, because a record without defines is a
        // valid find.
        std::string found = "<none>";
        EnumerateShaderTable(ShadowMethod, table.get(),
                             [&](const GShaderRecordDesc& desc, uint32* slot)
                             {
                                 // Handle 0 is refused so that it cannot match an empty slot, and
                                 // the member name has to agree too, so a pixel shader is not
                                 // accepted where a vertex shader is asked for. Otherwise the
                                 // result is one odd word that shows up in the failure text.
                                 if (handle != 0 && *slot == handle && std::string(desc.Member) == member)
                                     found = desc.Defines;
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

    // Compares with an absolute tolerance of 1e-4, enough for values that went through the view's
    // rotation. The whole register is printed with each failing component, which shows a shift or
    // a swap at once.
    static void ExpectReg(const float (&r)[4], float x, float y, float z, float w, const std::string& what)
    {
        EXPECT_NEAR(r[0], x, 1e-4f) << what << ": " << Reg(r);
        EXPECT_NEAR(r[1], y, 1e-4f) << what << ": " << Reg(r);
        EXPECT_NEAR(r[2], z, 1e-4f) << what << ": " << Reg(r);
        EXPECT_NEAR(r[3], w, 1e-4f) << what << ": " << Reg(r);
    }

    // The entry of the first pass, which carries the sky's ambient terms along with the sun. The
    // shadows byte only asks for shadows; the shadow method decides whether they are drawn.
    GLightToRender SunEntry(uint8 shadows = 0) const
    {
        GLightToRender entry;
        entry.BasePass = 1;
        entry.Shadows = shadows;
        entry.LightIndex = Scene->Shading.SunLight;
        return entry;
    }

    // Engine and scene are raw pointers that TearDown releases; they stay null when SetUp stops
    // early.
    GEngine* Engine = nullptr;
    GScene* Scene = nullptr;
    std::unique_ptr<GViewport> View;
    int ShadowMethod = 0;
    uint32 Opaque = 0, Tested = 0, Blended = 0, Shadow = 0, Reflection = 0;
};
} // namespace

// Each row sets up the shared state, prepares one block with the same material and compares shader
// words, register counts and bound stages; its Check then looks at the registers special to that
// row. The first row checks the common terms in full, so the later ones leave them out.
TEST_F(MaterialPassTest, TableOfLitPasses)
{
    struct Case
    {
        const char* Name;
        int32 LightType; // 0: the sun
        int32 Attenuation;
        uint8 Shadows;
        // Runs right after the render state has been reset. A row that changes the material here
        // has to undo it in its Check, because the reset does not touch the material.
        std::function<void()> Arrange; // render state and material set-up
        const char* VSWords;
        const char* PSWords;
        // 21 registers without deformation; bones add three each, so 30 bones make 111, and
        // tweening adds one.
        uint32 VSCount;
        uint32 PSCount;
        // One bit per texture stage: 0x27 is stages 0, 1, 2 and 5, and 0x2F has the shadow map on
        // stage 3 as well.
        uint32 Stages; // TextureMask
        std::function<void(const GRenderBlock&, const GLight&)> Check;
    };
    GMatrix3 bones[30];
    for (int i = 0; i < 30; ++i)
    {
        bones[i].SetIdentity();
        // Element 9 is the x translation. A different one for each bone shows whether the
        // registers hold the right bone in the right order.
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
             // Each channel is half the ambient colour plus 0.1, which is twice the intensity of
             // 0.05: green is 0.3 / 2 + 0.1 = 0.25 and alpha 1 / 2 + 0.1 = 0.6.
             ExpectReg(b.PSConstants[1], 0.2f, 0.25f, 0.3f, 0.6f, "c1");
             ExpectReg(b.PSConstants[2], 1.0f, 100.0f, 1.0f, 1.0f, "c2");
             const GVector3 d = View->RotateToViewSpace(light.Direction);
             // Negated, so the register points from the surface towards the light.
             ExpectReg(b.PSConstants[3], -d.x, -d.y, -d.z, 0.0f, "c3");
             ExpectReg(b.PSConstants[4], 0.8f, 0.7f, 0.6f, 1.0f, "c4");
             // The light matrix transposed into c8-c11, the shadow map on 3.
             ExpectReg(b.VSConstants[8], 1, 5, 9, 13, "vs c8");
             ExpectReg(b.VSConstants[11], 4, 8, 12, 16, "vs c11");
             EXPECT_EQ(b.Textures[3], Shadow);
             // x and y belong to the gradient frame and w is the fade alpha; all ones means no
             // turn and no fade.
             ExpectReg(b.VSConstants[15], 1, 1, 1, 1, "vs c15");
             EXPECT_EQ(b.AlphaBlendEnable, 0);
             EXPECT_EQ(b.ZWriteEnable, 1);
             EXPECT_EQ(b.FogMode, 0u);
         }},
        {"point, constant", LIGHT_POINT, 0, 0, [] {}, "", "POINT_LIGHT ATTENUATION_CONSTANT DIFF", 21, 21, 0x07,
         [&](const GRenderBlock& b, const GLight& light)
         {
             const GVector3 p = View->TransformToViewSpace(light.Position);
             // The same register that holds a direction for the sun holds a view-space position
             // for a light with a place.
             ExpectReg(b.PSConstants[3], p.x, p.y, p.z, 0.0f, "c3");
             ExpectReg(b.PSConstants[4], 1.0f, 0.5f, 0.25f, 1.0f, "c4");
             // Constant attenuation needs only the reach: the far range squared, 10 x 10 = 100.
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
             // Theta and Phi as AddLight set them, 1 and 0.5.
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
             // Each of c8 to c11 gives one output coordinate as its dot product with the
             // view-space point, w taken as 1.
             for (int k = 0; k < 4; ++k)
                 out[k] = p.x * b.VSConstants[8 + k][0] + p.y * b.VSConstants[8 + k][1] +
                          p.z * b.VSConstants[8 + k][2] + b.VSConstants[8 + k][3];
             // A positive w means the point is in front of the light; only then do the divisions
             // below give a place in the image.
             EXPECT_GT(out[3], 0.0f);
             EXPECT_NEAR(out[0] / out[3], 0.5f, 1e-4f);
             EXPECT_NEAR(out[1] / out[3], 0.5f, 1e-4f);
             // The scissor rectangle of a light that reaches only part of
             // the screen.
             EXPECT_EQ(b.ScissorEnable, 1);
             // The rectangle comes from the light itself, which the loop below gives a screen
             // state of 2 and the corners 10, 20, 30, 40.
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
             // The first three numbers equal the camera position given in SetUp.
             ExpectReg(b.VSConstants[8], 1.0f, 2.0f, 3.0f, 0.1f, "vs c8");
             // With the depth test turned round, the pass draws where something nearer already
             // covers the object.
             EXPECT_EQ(b.ZFunc, uint32(D3DCMP_GREATER));
             EXPECT_EQ(b.StencilEnable, 1);
             // Draws only where the stencil is still 0 and leaves it unchanged. The stencil mark
             // checked further down writes 1, so marked pixels are left out here.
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
                 // Three registers a bone from c21 on: bone 29 takes c108 to c110, the last of the
                 // 111.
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
             // ALWAYS with reference 1 marks the drawn pixels whatever the stencil held before.
             EXPECT_EQ(b.StencilFunc, uint32(D3DCMP_ALWAYS));
             EXPECT_EQ(b.StencilRef, 1u);
         }},
        {"tweening of three frames, texture rotation, selection fog", 0, 0, 0,
         [&] {
             GMaterialRenderState& s = GMaterial::RenderState;
             s.TweeningMode = 3;
             // Three weights that add up to 1, one for each frame; they travel in c21, the one
             // register beyond the usual 21.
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
             // The last numbers are what keeps the offset point in place: 0.5 + 0.5 x 0.25 = 0.625
             // for u and 0.25 - 2 x 0.5 = -0.75 for v.
             ExpectReg(b.VSConstants[14], 2.0f, 0.0f, -0.75f, 0.0f, "vs c14");
             EXPECT_EQ(b.FogMode, 3u);
             EXPECT_EQ(b.FogColor, 0x80FF4000u);
             // The packed colour split into floats in the order red, green, blue, alpha: FF, 40,
             // 00 and 80 of 255.
             ExpectReg(b.VSConstants[12], 1.0f, 64.0f / 255.0f, 0.0f, 128.0f / 255.0f, "vs c12");
             material->Aspect = material->InverseAspect = 1.0f;
         }},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Has to come before Arrange: the rows write to static state, and the switches of the
        // previous row would otherwise still be on.
        GMaterial::InitDefaultRenderState();
        c.Arrange();
        GLightToRender entry = SunEntry(c.Shadows);
        if (c.LightType != 0)
        {
            // Not the base pass, so the expected words have no SKYLIGHT and the block adds to what
            // is already drawn.
            entry.BasePass = 0;
            entry.LightIndex = AddLight(c.LightType, c.Attenuation);
            GLight& light = Scene->Shading.Lights[entry.LightIndex];
            if (c.LightType == LIGHT_PROJECTED_SPOT)
            {
                light.Texture = Reflection;
                // Together with the rectangle this makes the pass switch the scissor test on,
                // which the row's Check looks for.
                light.ScreenState = 2;
                const int32 rect[4] = {10, 20, 30, 40};
                for (int k = 0; k < 4; ++k)
                    light.ScissorRect[k] = rect[k];
            }
        }
        const GLight& light = Scene->Shading.GetLight(entry.LightIndex);
        // The expected words also steer the input: bones are passed only to rows that expect a
        // skinning shader.
        const bool skinned = std::string(c.VSWords).find("SKINNING") != std::string::npos;
        GRenderBlock block;
        // The numbers after the entry are the alpha-blend request, the gradient mode (0 turns the
        // frame by the scene's phase, 1 asks for true gradients, 2 does neither), the per-vertex
        // colour switch and the matrix count, followed by the matrices.
        material->Prepare(block, *View, *Scene, entry, 0, 2, 0, skinned ? 30 : 0, skinned ? bones : nullptr);
        EXPECT_EQ(Join(DefinesOf("GenericVS", block.VertexShader)), Join(Split(c.VSWords)));
        EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), Join(Split(c.PSWords)));
        EXPECT_EQ(block.NumVSConstants, c.VSCount);
        EXPECT_EQ(block.NumPSConstants, c.PSCount);
        EXPECT_EQ(block.TextureMask, c.Stages);
        // The unit pass has no stage 0 in its mask, so its texture has to stay 0 there.
        EXPECT_EQ(block.Textures[0], c.Stages & 1 ? Opaque : 0u);
        c.Check(block, light);
        // Takes the row's light out again so that the lights do not pile up from row to row; the
        // sun stays.
        if (c.LightType != 0)
            Scene->Shading.Lights.Remove(entry.LightIndex);
    }
    Release(*material);
}

// Walks through the optional terms one after the other on a single material. The steps depend on
// their order: each switches its feature off again before the next, since a leftover flag or
// texture would add words to the later comparisons. The block is made new for most steps, so a
// register that was not written reads as 0.
TEST_F(MaterialPassTest, BasePassTermsByMaterialAndScene)
{
    auto material = Material(Opaque);
    GRenderBlock block;

    // No diffuse of its own: the empty entry, the override on stage 0.
    auto bare = Material(0);
    GMaterial::RenderState.DiffuseOverride = Tested;
    bare->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    // No DIFF among the words although a texture is bound: the record follows the material's own
    // diffuse, not the override.
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "DIRECTIONAL_LIGHT SKYLIGHT");
    EXPECT_EQ(block.Textures[0], Tested);
    GMaterial::InitDefaultRenderState();

    // Multi-colour: the player colour in c18; not with an override.
    material->Properties.MultiColor = true;
    GMaterial::RenderState.PlayerColor[0] = 0.5f;
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "DIFF DIRECTIONAL_LIGHT MULTI_COLOR SKYLIGHT");
    // Only the first component was set here; the others are the render state's defaults.
    ExpectReg(block.PSConstants[18], 0.5f, 0.0f, 1.0f, 0.0f, "c18");
    // MultiColor is still on, so it is the override alone that drops the word.
    GMaterial::RenderState.DiffuseOverride = Opaque;
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "DIFF DIRECTIONAL_LIGHT SKYLIGHT");
    GMaterial::InitDefaultRenderState();
    material->Properties.MultiColor = false;

    // A later light adds, whatever the diffuse's alpha; the sun's pass
    // blends by it.
    auto blended = Material(Blended);
    GLightToRender second;
    // This point light stays for the whole test and serves later on as the light for which
    // sun-only terms must be missing.
    second.LightIndex = AddLight(LIGHT_POINT, 0);
    block = GRenderBlock();
    blended->Prepare(block, *View, *Scene, second, 0, 2, 0, 0, nullptr);
    EXPECT_EQ(block.SrcBlend, uint32(D3DBLEND_SRCALPHA));
    EXPECT_EQ(block.DestBlend, uint32(D3DBLEND_ONE));
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "ATTENUATION_CONSTANT DIFF OPACITY POINT_LIGHT");
    block = GRenderBlock();
    blended->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(block.DestBlend, uint32(D3DBLEND_INVSRCALPHA));
    // A blended surface does not write depth, so it cannot hide what is drawn behind it
    // afterwards.
    EXPECT_EQ(block.ZWriteEnable, 0);
    // The alpha-blend request blends an opaque one too.
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 1, 2, 0, 0, nullptr);
    EXPECT_EQ(block.AlphaBlendEnable, 1);
    EXPECT_EQ(block.DestBlend, uint32(D3DBLEND_INVSRCALPHA));

    // Specular with gloss and reflection: view to world in c8-c10.
    material->SpecularTexture = Tested;
    material->SpecularHasAlpha = true;
    material->Properties.ReflectionScale = 0.75f;
    Scene->Shading.ReflectionTexture = Reflection;
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "DIFF DIRECTIONAL_LIGHT GLOSS REFLECT SKYLIGHT SPEC");
    EXPECT_EQ(block.Textures[4], Reflection);
    // The first number of c11 is the reflection scale; the refraction scale sits next to it.
    EXPECT_EQ(block.PSConstants[11][0], 0.75f);
    {
        // A view-space point through c8-c10 is back in the world.
        const GVector3 world(3.0f, -2.0f, 7.0f);
        const GVector3 v = View->TransformToViewSpace(world);
        // Register c8 + k gives world coordinate k. Going to view space and back checks the matrix
        // without writing out its elements.
        for (int k = 0; k < 3; ++k)
        {
            const float* r = block.PSConstants[8 + k];
            EXPECT_NEAR(v.x * r[0] + v.y * r[1] + v.z * r[2] + r[3], k == 0 ? world.x : k == 1 ? world.y : world.z,
                        1e-4f);
        }
    }
    // Without a reflection texture only the specular terms.
    Scene->Shading.ReflectionTexture = 0;
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "DIFF DIRECTIONAL_LIGHT GLOSS SKYLIGHT SPEC");
    material->SpecularTexture = 0;
    material->SpecularHasAlpha = false;

    // Normal maps by the bump option; offset mapping needs option 2.
    material->BumpTexture = Opaque;
    // The offset flag also tells the two map layouts apart: without it the map is read as
    // NORM_DXT5, with it as plain NORM, even at option 1, where no offset is applied.
    const struct
    {
        int Option;
        bool Offset;
        const char* Words;
    } normals[] = {{0, false, ""}, {1, false, "NORM NORM_DXT5"}, {1, true, "NORM"}, {2, true, "NORM OFFSET"}};
    for (const auto& n : normals)
    {
        Engine->SetOption(kBumpMapping, n.Option);
        material->OffsetMapping = n.Offset;
        block = GRenderBlock();
        material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
        // The three words that each of these draws has are removed, so that only those of the
        // normal map are left to compare.
        Words words = DefinesOf("GenericPS", block.PixelShader);
        for (const char* w : {"DIFF", "DIRECTIONAL_LIGHT", "SKYLIGHT"})
            words.erase(w);
        EXPECT_EQ(Join(words), Join(Split(n.Words))) << n.Option;
    }
    // Gradient mode 0 turns the frame of a normal-mapped draw by the
    // scene's phase; mode 1 asks for true gradients instead.
    Scene->Shading.GradientPhase = 0.75f; // 1.5: odd
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 0, 0, 0, nullptr);
    ExpectReg(block.VSConstants[15], 0, 1, 1, 1, "vs c15");
    Scene->Shading.GradientPhase = 1.0f;
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 0, 0, 0, nullptr);
    // The phase 1.0 doubles to 2, which is even, so the other of the two components is 1. Modes
    // other than 0 leave both at 1.
    ExpectReg(block.VSConstants[15], 1, 0, 1, 1, "vs c15");
    block = GRenderBlock();
    // Gradient mode 1 and per-vertex colour 1 in one call; each adds its own word to the vertex
    // shader.
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 1, 1, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericVS", block.VertexShader)), "PER_VERTEX_DIFFUSE_COLOR TRUE_GRADIENTS");
    material->BumpTexture = 0;

    // Refraction of a faded draw: no self-illumination stage, the
    // projection in c12-c15, and no fade blending.
    material->Properties.RefractionScale = 0.2f;
    material->IllumTexture = Tested;
    GMaterial::RenderState.FadeSwitch = 1;
    GMaterial::RenderState.FadeAlpha = 0.4f;
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "DIFF DIRECTIONAL_LIGHT REFRACT SKYLIGHT");
    EXPECT_EQ(block.TextureMask & 0x20, 0u);
    EXPECT_EQ(block.PSConstants[11][1], 0.2f);
    EXPECT_EQ(block.PSConstants[12][0], View->GetProjectionMatrix().m[0][0]);
    EXPECT_EQ(block.PSConstants[13][1], View->GetProjectionMatrix().m[1][1]);
    // The registers hold the columns of the projection. The two elements checked before lie on the
    // diagonal and would look the same untransposed; this one, row 2 of column 3, settles it.
    EXPECT_EQ(block.PSConstants[15][2], View->GetProjectionMatrix().m[2][3]);
    EXPECT_EQ(block.AlphaBlendEnable, 0);
    // The fade alpha still reaches the shader in w, although the block itself does not blend.
    ExpectReg(block.VSConstants[15], 1, 1, 1, 0.4f, "vs c15");
    // Without refraction the fade blends and the illumination map is bound.
    material->Properties.RefractionScale = 0.0f;
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "DIFF DIRECTIONAL_LIGHT SELF_ILLUMINATION SKYLIGHT");
    EXPECT_EQ(block.Textures[5], Tested);
    EXPECT_EQ(block.AlphaBlendEnable, 1);
    GMaterial::InitDefaultRenderState();
    material->IllumTexture = 0;

    // Linear fog from the scene.
    GSceneShading& s = Scene->Shading;
    s.FogStart = 10.0f;
    s.FogEnd = 50.0f;
    s.FogScale = 1.0f / 40.0f;
    s.FogStartVal = 0.1f;
    s.FogEndVal = 0.9f;
    block = GRenderBlock();
    // Starts from a leftover fog mode to show that Prepare writes 0 itself and does not rely on a
    // new block.
    block.FogMode = 2;
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(block.FogMode, 0u);
    // Depth times the first number plus the second falls from 1 at depth 10 to 0 at depth 50: (50
    // - 10) / 40 and (50 - 50) / 40. The other two are the start value and the span to the end
    // value, 0.9 - 0.1 = 0.8.
    ExpectReg(block.VSConstants[12], -1.0f / 40.0f, 50.0f / 40.0f, 0.1f, 0.8f, "vs c12");
    EXPECT_EQ(Join(DefinesOf("GenericVS", block.VertexShader)), "LINEAR_FOG");
    // An empty range switches the linear fog off; otherwise LINEAR_FOG would turn up in the vertex
    // words compared below.
    s.FogEnd = s.FogStart;

    // An even shadow method binds no shadow map: the plain sun.
    Engine->SetOption(kShadowMethod, 4);
    block = GRenderBlock();
    // The entry does ask for shadows here, so it is the method that leaves the map out.
    material->Prepare(block, *View, *Scene, SunEntry(1), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "DIFF DIRECTIONAL_LIGHT SKYLIGHT");
    EXPECT_EQ(block.TextureMask & 0x08, 0u);
    Engine->SetOption(kShadowMethod, 5);

    // Underwater with caustics, under the sun only.
    GMaterialRenderState& r = GMaterial::RenderState;
    r.UnderwaterSwitch = 1;
    r.CausticsTexture = Reflection;
    r.UnderwaterScale = 0.5f;
    r.UnderwaterFog = 0.25f;
    Set4Colour(r.UnderwaterLight, 0.1f, 0.2f, 0.3f, 1.0f);
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericVS", block.VertexShader)), "CAUSTICS UNDERWATER");
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "CAUSTICS DIFF DIRECTIONAL_LIGHT SKYLIGHT UNDERWATER");
    EXPECT_EQ(block.Textures[7], Reflection);
    ExpectReg(block.VSConstants[16], 1, 0, 0, 0, "vs c16");
    ExpectReg(block.VSConstants[17], 0.5f, 0, 0, 0.25f, "vs c17");
    // Under the sun c5 carries the underwater light; for a point light the same register holds the
    // attenuation numbers.
    ExpectReg(block.PSConstants[5], 0.1f, 0.2f, 0.3f, 1.0f, "c5");
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, second, 0, 2, 0, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericVS", block.VertexShader)), "");
    GMaterial::InitDefaultRenderState();

    // Cloud shadows: c18-c19 take a view-space point to its cloud texture
    // coordinates along the sun.
    r.CloudTexture = Reflection;
    s.SunAzimuth = 0.6f;
    s.SunElevation = 0.9f;
    s.CloudScale[0] = 0.01f;
    s.CloudScale[1] = 0.02f;
    s.CloudOffset[0] = 0.3f;
    s.CloudOffset[1] = -0.4f;
    s.CloudShadowValues[0] = 0.7f;
    s.CloudShadowValues[1] = 0.2f;
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(Join(DefinesOf("GenericVS", block.VertexShader)), "CLOUD_SHADOW");
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "CLOUD_SHADOW DIFF DIRECTIONAL_LIGHT SKYLIGHT");
    EXPECT_EQ(block.Textures[6], Reflection);
    EXPECT_EQ(block.PSConstants[6][0], 0.7f);
    EXPECT_EQ(block.PSConstants[6][1], 0.2f);
    {
        const GVector3 p(20.0f, 4.0f, -9.0f);
        const GVector3 v = View->TransformToViewSpace(p);
        // The cotangent of the sun's elevation: how far a ray moves sideways for one unit of
        // height.
        const float cot = std::cos(0.9f) / std::sin(0.9f);
        // Slides the point along the sun's ray down to height 0, then applies the clouds' scale
        // and offset. Points on the same ray so share one place in the cloud texture.
        const float u = 0.01f * (p.x - p.y * std::sin(0.6f) * cot) + 0.3f;
        const float w = 0.02f * (p.z - p.y * std::cos(0.6f) * cot) - 0.4f;
        const float* c18 = block.VSConstants[18];
        const float* c19 = block.VSConstants[19];
        EXPECT_NEAR(v.x * c18[0] + v.y * c18[1] + v.z * c18[2] + c18[3], u, 1e-4f);
        EXPECT_NEAR(v.x * c19[0] + v.y * c19[1] + v.z * c19[2] + c19[3], w, 1e-4f);
    }
    GMaterial::InitDefaultRenderState();

    // Parcel fade with option 33: the plane in object space, the fade
    // colour in the sun's pass only.
    Engine->SetOption(kMaterialOption33, 1);
    r.ParcelFadeSwitch = 1;
    Set4Colour(r.ParcelFadePlane, 0.0f, 1.0f, 0.0f, -3.0f); // y = 3
    s.FadeColor = GColor(0.1f, 0.2f, 0.3f, 0.4f);
    GMatrix3 world;
    world.SetIdentity();
    world.FromAxisAngle(GVector3(1.0f, 0.0f, 0.0f), 0.5f);
    world.SetTranslation(GVector3(0.0f, 1.0f, 2.0f));
    block = GRenderBlock();
    // A count of 1 passes a plain world matrix: the expected words name no skinning.
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 1, &world);
    EXPECT_EQ(Join(DefinesOf("GenericVS", block.VertexShader)), "PARCELFADE");
    ExpectReg(block.PSConstants[19], 0.1f, 0.2f, 0.3f, 0.4f, "c19");
    for (const GVector3& object : {GVector3(1.0f, 2.0f, 3.0f), GVector3(-2.0f, 0.5f, 4.0f)})
    {
        const GVector3 w = world.TransformPoint(object);
        const float* c20 = block.VSConstants[20];
        // The plane is given in the world but evaluated on object-space points: the register has
        // to give the height of the transformed point above y = 3. The rotation in the world
        // matrix makes sure that the normal is turned as well and not only the offset moved.
        EXPECT_NEAR(object.x * c20[0] + object.y * c20[1] + object.z * c20[2] + c20[3], w.y - 3.0f, 1e-4f);
    }
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, second, 0, 2, 0, 1, &world);
    ExpectReg(block.PSConstants[19], 0, 0, 0, 0, "c19");
    GMaterial::InitDefaultRenderState();

    Release(*material);
    Release(*bare);
    Release(*blended);
}

// Here the shaders are compared with slots of the table, not by their define words, since
// DefinesOf is used only for the generic records. The register counts tell the passes apart: the
// flat and the low pass place bones from c27, the shadow pass from c21.
TEST_F(MaterialPassTest, FlatShadowAndLowPasses)
{
    auto material = Material(Opaque);
    GMatrix3 bones[30];
    for (GMatrix3& bone : bones)
        bone.SetIdentity();
    // A reference to the engine's table, so that after the changes of shadow method below the
    // comparison reads the handles then in force.
    const GShaderTable& table = *Engine->GetShaderTable();
    GRenderBlock block;

    // The flat variant: its own diffuse, the low pass's vertex registers,
    // no pixel constants, no light.
    GMaterial::RenderState.FlatSwitch = 1;
    // Set only to be ignored: the flat pass has to bind the material's own diffuse all the same.
    GMaterial::RenderState.DiffuseOverride = Tested;
    GMaterial::RenderState.TweeningMode = 1;
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 1, 0, nullptr);
    // The first index is the per-vertex colour switch and the last the deformation: 3 for tweening
    // mode 1 here, 1 for the bones below. Tweening needs one register after the first 27, hence
    // 28.
    EXPECT_EQ(block.VertexShader, table.GenericFlatVS[1][0][3]);
    EXPECT_EQ(block.PixelShader, table.GenericFlatPS[1]);
    EXPECT_EQ(block.NumVSConstants, 28u);
    EXPECT_EQ(block.NumPSConstants, 0u);
    EXPECT_EQ(block.TextureMask, 1u);
    EXPECT_EQ(block.Textures[0], Opaque);
    EXPECT_EQ(block.AlphaBlendEnable, 0);
    GMaterial::RenderState.FadeSwitch = 1;
    GMaterial::RenderState.FadeAlpha = 0.5f;
    block = GRenderBlock();
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 30, bones);
    EXPECT_EQ(block.VertexShader, table.GenericFlatVS[0][0][1]);
    EXPECT_EQ(block.NumVSConstants, 27u + 90u);
    // The same opaque material now blends, because the fade is on.
    EXPECT_EQ(block.AlphaBlendEnable, 1);
    ExpectReg(block.VSConstants[15], 1, 1, 1, 0.5f, "vs c15");
    ExpectReg(block.VSConstants[27], 1, 0, 0, 0, "first bone");
    GMaterial::InitDefaultRenderState();

    // The shadow-map pass: an alpha-tested diffuse is bound and tested at
    // 128 except with method 5; an opaque one binds nothing.
    auto tested = Material(Tested);
    Scene->Shading.ShadowCullMode = 3;
    // Three methods on the same two materials. Each change resets the device, which is why the
    // scene's shadow texture has to be set again before the shadowed low pass.
    for (int method : {3, 4, 5})
    {
        SCOPED_TRACE(method);
        Engine->SetOption(kShadowMethod, method);
        block = GRenderBlock();
        tested->PrepareShadow(block, *View, *Scene, 0, nullptr);
        EXPECT_EQ(block.FogMode, 2u);
        EXPECT_EQ(block.CullMode, 3u);
        EXPECT_EQ(block.NumVSConstants, 21u);
        EXPECT_EQ(block.TextureMask, 1u);
        EXPECT_EQ(block.VertexShader, table.ShadowWriteVS[1][0]);
        EXPECT_EQ(block.PixelShader, table.ShadowWritePS[1]);
        EXPECT_EQ(block.AlphaTestEnable, method == 5 ? 0 : 1);
        EXPECT_EQ(block.AlphaRef, method == 5 ? 0 : 128);
        // The light matrix except for the depth-texture method.
        EXPECT_EQ(block.VSConstants[8][1], method == 3 ? 0.0f : 5.0f);

        block = GRenderBlock();
        material->PrepareShadow(block, *View, *Scene, 30, bones);
        EXPECT_EQ(block.TextureMask, 0u);
        EXPECT_EQ(block.NumVSConstants, 21u + 90u);
        // The first index is 0 when no texture is bound, 1 with an alpha-tested diffuse and 2 when
        // its coordinates are transformed too; the second is 1 with bones.
        EXPECT_EQ(block.VertexShader, table.ShadowWriteVS[0][1]);
        EXPECT_EQ(block.PixelShader, table.ShadowWritePS[0]);
        EXPECT_EQ(block.AlphaTestEnable, 0);
    }
    GMaterial::RenderState.TextureTransformMode = 1;
    block = GRenderBlock();
    tested->PrepareShadow(block, *View, *Scene, 0, nullptr);
    EXPECT_EQ(block.VertexShader, table.ShadowWriteVS[2][0]);

    block = GRenderBlock();
    // Static and without a material, so it must use the same shaders as an opaque material without
    // bones.
    GMaterial::PrepareTerrainShadow(block, *View, *Scene);
    EXPECT_EQ(block.NumVSConstants, 21u);
    EXPECT_EQ(block.VertexShader, table.ShadowWriteVS[0][0]);
    EXPECT_EQ(block.PixelShader, table.ShadowWritePS[0]);
    EXPECT_EQ(block.CullMode, 3u);
    GMaterial::InitDefaultRenderState();

    // The low pass: the light in vertex registers, bones from c27.
    GLightToRender point;
    point.LightIndex = AddLight(LIGHT_POINT, 2);
    block = GRenderBlock();
    material->PrepareLow(block, *View, *Scene, point, 0, 2, 1, 30, bones);
    EXPECT_EQ(block.NumVSConstants, 27u + 90u);
    EXPECT_EQ(block.NumPSConstants, 2u);
    // The 1 in fourth place is the per-vertex colour and the one in seventh place the skinning;
    // the unit pass further down has the deformation in that same place.
    EXPECT_EQ(block.VertexShader, table.GenericLowVS[4][0][0][1][0][0][1][0][0]);
    EXPECT_EQ(block.PixelShader, table.GenericLowPS[0][1][0][0][0][0]);
    // The same pair that the per-pixel pass keeps in pixel register c5: 400 / 96 and 4 / 96.
    ExpectReg(block.VSConstants[23], 100.0f * 4.0f / 96.0f, 4.0f / 96.0f, 0, 0, "vs c23");
    const GVector3 p = View->TransformToViewSpace(GVector3(4.0f, 5.0f, 6.0f));
    ExpectReg(block.VSConstants[21], p.x, p.y, p.z, 0, "vs c21");
    ExpectReg(block.VSConstants[27], 1, 0, 0, 0, "first bone");
    EXPECT_EQ(block.DestBlend, uint32(D3DBLEND_ONE));

    // The method changes above reset the device, which released the
    // buffer's texture: the stand-in again.
    Scene->Shading.ShadowTexture = Shadow;
    block = GRenderBlock();
    material->PrepareLow(block, *View, *Scene, SunEntry(1), 0, 2, 0, 0, nullptr);
    EXPECT_EQ(block.VertexShader, table.GenericLowVS[1][1][0][0][0][0][0][0][0]);
    EXPECT_EQ(block.PixelShader, table.GenericLowPS[1][1][0][0][0][0]);
    EXPECT_EQ(block.Textures[3], Shadow);
    const GVector3 up = View->RotateToViewSpace(GVector3(0.0f, 1.0f, 0.0f));
    ExpectReg(block.VSConstants[18], up.x, up.y, up.z, 0, "vs c18");
    // The same half ambient plus 0.1 as in the per-pixel pass, now in a vertex register because
    // this pass lights per vertex.
    ExpectReg(block.VSConstants[19], 0.2f, 0.25f, 0.3f, 0.6f, "vs c19");

    // Its unit pass keeps only deformation and the unit-pass entry.
    GMaterial::RenderState.UnitPassSwitch = 1;
    GMaterial::RenderState.TweeningMode = 3;
    block = GRenderBlock();
    material->PrepareLow(block, *View, *Scene, SunEntry(1), 0, 2, 1, 0, nullptr);
    // Tweening mode 3 gives the 4 and the unit pass the 1 at the end. The shadow and the
    // per-vertex colour that the call asks for leave no trace in the other indices.
    EXPECT_EQ(block.VertexShader, table.GenericLowVS[0][0][0][0][0][0][4][0][1]);
    EXPECT_EQ(block.PixelShader, table.GenericLowPS[0][0][0][0][0][1]);
    EXPECT_EQ(block.NumVSConstants, 28u);
    EXPECT_EQ(block.ZFunc, uint32(D3DCMP_GREATER));
    ExpectReg(block.PSConstants[0], 0, 0, 0, 1, "c0");
    GMaterial::InitDefaultRenderState();

    // The sketch: the given texture lit by one light.
    block = GRenderBlock();
    // Takes a bare texture handle, not a material, so it is static and only the light and the
    // texture decide the shader.
    GMaterial::PrepareSketch(block, Tested, *View, *Scene, point);
    EXPECT_EQ(block.NumPSConstants, 8u);
    EXPECT_EQ(block.NumVSConstants, 21u);
    EXPECT_EQ(block.Textures[0], Tested);
    EXPECT_EQ(Join(DefinesOf("GenericPS", block.PixelShader)), "ATTENUATION_INVERSE_SQUARE DIFF POINT_LIGHT");
    EXPECT_EQ(block.DestBlend, uint32(D3DBLEND_ONE));
    block = GRenderBlock();
    GMaterial::PrepareSketch(block, Tested, *View, *Scene, SunEntry());
    EXPECT_EQ(block.AlphaTestEnable, 1); // the texture's alpha test
    EXPECT_EQ(block.AlphaRef, 128);

    Release(*material);
    Release(*tested);
}

// EXPECT_DEATH runs its statement in a child process, so a stop inside a pass leaves this test's
// engine as it was. The changes to the light between the checks are made outside and therefore
// build on each other.
TEST_F(MaterialPassTest, BadLightsAndAlphaBlendedShadowsStop)
{
    auto material = Material(Opaque);
    GRenderBlock block;
    GLightToRender entry;
    // A light type with no case in the passes.
    entry.LightIndex = AddLight(7, 0);
    EXPECT_DEATH(material->Prepare(block, *View, *Scene, entry, 0, 2, 0, 0, nullptr), "Unsupported light type");
    EXPECT_DEATH(material->PrepareLow(block, *View, *Scene, entry, 0, 2, 0, 0, nullptr), "Unsupported light type");
    // The type has to be valid now, or the check for the type would stop the pass before it
    // reaches the attenuation. The known attenuations are 0 to 2.
    Scene->Shading.Lights[entry.LightIndex].Type = LIGHT_SPOT;
    Scene->Shading.Lights[entry.LightIndex].AttenuationType = 3;
    EXPECT_DEATH(material->Prepare(block, *View, *Scene, entry, 0, 2, 0, 0, nullptr), "Unknown attenuation type");
    EXPECT_DEATH(GMaterial::PrepareSketch(block, Opaque, *View, *Scene, entry), "Unknown attenuation type");
    entry.LightIndex = 99;
    // The expected text is a regular expression, hence the escaped brackets around the index.
    EXPECT_DEATH(material->Prepare(block, *View, *Scene, entry, 0, 2, 0, 0, nullptr), "Invalid light idx \\(99\\)");
    // More bones than the register file holds stop before writing.
    std::vector<GMatrix3> bones(80);
    EXPECT_DEATH(material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 80, bones.data()),
                 "Too many bone matrices");
    auto blended = Material(Blended);
    // A blended diffuse has no single depth to store, and the pass stops with the text of its own
    // condition.
    EXPECT_DEATH(blended->PrepareShadow(block, *View, *Scene, 0, nullptr),
                 "Engine->GetTextureAlpha\\(DiffuseTexture\\) == ALPHA_BLEND");
    Release(*material);
    Release(*blended);
}

TEST_F(MaterialPassTest, EngineEntryPointsPickThePassByTheDetailOption)
{
    // The material releases its texture when it goes.
    uint32 texture = 0;
    // Takes a second reference for the material to give back, so that Opaque is still there for
    // TearDown to release.
    Engine->AddTextureRef(texture, Opaque);
    uint32 handle = 0;
    ASSERT_NE(Engine->CreateMaterialFromTexture(handle, texture), 0u);
    const GShaderTable& table = *Engine->GetShaderTable();
    GMatrix3 world;
    world.SetIdentity();
    world.SetTranslation(GVector3(5.0f, 0.0f, 0.0f));

    GRenderBlock block;
    Engine->PrepareMaterialWithMatrix(block, handle, *View, *Scene, SunEntry(), 0, 1, world);
    // The 1 is the per-vertex colour switch, the last number of the call; the single world matrix
    // does not choose a skinning shader.
    EXPECT_EQ(block.VertexShader, table.GenericVS[0][0][0][1][0][0][0][0][0][0][0]);
    EXPECT_EQ(block.NumPSConstants, 21u);
    // The world matrix reaches c4-c6: its translation in the w column.
    const GVector3 origin = View->TransformToViewSpace(GVector3(5.0f, 0.0f, 0.0f));
    // The matrix arrives joined with the view, so the object's origin has to land where the camera
    // sees the world point (5, 0, 0).
    EXPECT_NEAR(block.VSConstants[4][3], origin.x, 1e-4f);

    // From here the same kind of call has to choose the low-detail pass, told by its two pixel
    // registers in place of 21.
    Engine->SetOption(kPerPixelShading, 0);
    block = GRenderBlock();
    Engine->PrepareMaterial(block, handle, *View, *Scene, SunEntry(), 0, 1);
    EXPECT_EQ(block.VertexShader, table.GenericLowVS[0][0][0][1][0][0][0][0][0]);
    EXPECT_EQ(block.NumPSConstants, 2u);
    // The shadow-map pass whatever the option.
    block = GRenderBlock();
    Engine->PrepareMaterialShadowWithMatrix(block, handle, *View, *Scene, world);
    EXPECT_EQ(block.VertexShader, table.ShadowWriteVS[0][0]);

    // An invalid handle leaves the block as it was.
    block = GRenderBlock();
    // Handle 999 was not handed out and 0 means no material. Both calls have to return without
    // writing, and the zeros of the new block show it.
    Engine->PrepareMaterialEx(block, 999, *View, *Scene, SunEntry(), 0, 2, 0, nullptr);
    Engine->PrepareMaterialShadowSkinned(block, 0, *View, *Scene, 0, nullptr);
    EXPECT_EQ(block.VertexShader, 0u);
    EXPECT_EQ(block.NumVSConstants, 0u);
    EXPECT_EQ(block.NumPSConstants, 0u);
    EXPECT_EQ(block.TextureMask, 0u);
    Engine->ReleaseMaterial(handle);
}

// The sun's pass shades by the clouds with the scene's two cloud values:
// those of the weather's default cloud amount until the weather sets its
// own (clear share of the sky, contrast). No cloud term without option 31,
// without a cloud texture, or for a further light.
TEST_F(MaterialPassTest, CloudShadowsTakeTheScenesCloudValues)
{
    auto material = Material(Opaque);
    GMaterialRenderState& r = GMaterial::RenderState;
    GLightToRender lamp;
    lamp.LightIndex = uint32(AddLight(LIGHT_POINT, 0));
    struct Case
    {
        const char* Name;
        int Option;
        uint32 Texture;
        // Chooses between the sun's entry and the point light.
        bool Sun;
        bool Shaded;
    };
    const Case cases[] = {
        {"sun, clouds on", 1, Reflection, true, true},
        {"clouds off", 0, Reflection, true, false},
        {"no cloud texture", 1, 0, true, false},
        {"a further light", 1, Reflection, false, false},
    };
    for (const Case& c : cases)
    {
        Engine->SetOption(kCloudShadows, c.Option);
        r.CloudTexture = c.Texture;
        GRenderBlock block;
        material->Prepare(block, *View, *Scene, c.Sun ? SunEntry() : lamp, 0, 2, 0, 0, nullptr);
        // Looks for this one word and ignores the rest, because the lamp's shader differs from the
        // sun's in other words as well. A set holds a word once at most, so the count is 0 or 1.
        EXPECT_EQ(DefinesOf("GenericPS", block.PixelShader).count("CLOUD_SHADOW"), c.Shaded ? 1u : 0u) << c.Name;
        EXPECT_EQ(block.Textures[6], c.Shaded ? Reflection : 0u) << c.Name;
        // The fixture does not set the cloud values, so 0.5 and 3.2 are those the scene starts
        // with. An unshaded block must keep its zeros in this register.
        if (c.Shaded)
            ExpectReg(block.PSConstants[6], 0.5f, 3.2f, 0.0f, 0.0f, c.Name);
        else
            ExpectReg(block.PSConstants[6], 0.0f, 0.0f, 0.0f, 0.0f, c.Name);
    }

    // The weather's values for a cloud amount of 300 of 400.
    Scene->SetCloudColor(0.25f, 3.2f, 0.328125f);
    // Set again here so that this check does not depend on which row of the table came last.
    Engine->SetOption(kCloudShadows, 1);
    r.CloudTexture = Reflection;
    GRenderBlock block;
    material->Prepare(block, *View, *Scene, SunEntry(), 0, 2, 0, 0, nullptr);
    ExpectReg(block.PSConstants[6], 0.25f, 3.2f, 0.0f, 0.0f, "after SetCloudColor");
    GMaterial::InitDefaultRenderState();
    Release(*material);
}
