// The render-block set-ups of water materials: the lit fog constants and
// the register, stage, shader and blending contents of the full, simple and
// low-detail set-ups, on the recording device.

#include <string>

#include "StartedEngineSupport.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"
#include "engine/resources/WaterMaterial.h"

namespace
{
// Prepares water render blocks and compares the registers, texture stages, shader handles and
// blend state in them with values worked out by hand. Each test starts from the fixture's
// material, scene values and viewport, changes what it needs, calls a set-up method and reads the
// block back. The water constants are global state shared between the calls: the fixture resets
// and fills them, SetFogConstants writes the lit fog colour into them, and the set-ups take the
// cloud texture from them. Expected shaders come from the engine's own shader table, so each index
// names one variant choice.
void ExpectRegister(const float* reg, float x, float y, float z, float w, const char* what)
{
    EXPECT_FLOAT_EQ(reg[0], x) << what;
    EXPECT_FLOAT_EQ(reg[1], y) << what;
    EXPECT_FLOAT_EQ(reg[2], z) << what;
    EXPECT_FLOAT_EQ(reg[3], w) << what;
}

// Neighbouring inputs mostly differ, so a value that lands in the wrong register or component
// fails a comparison. Tests change Water, Scene and Viewport in place before they prepare a block.
class WaterSetupTest : public StartedEngineTest
{
protected:
    void Started() override
    {
        Water = new GWaterMaterial(*Engine);
        Water->Properties.Specular = 2.0f;
        Water->Properties.Glossiness = 50.0f;
        Water->Properties.Opacity = 0.5f;
        Water->Properties.RefractionScale = 0.3f;
        Water->Properties.ReflectionScale = 0.4f;
        Water->BumpTexture = 0; // a handle the block only carries
        Water->FogColor[0] = 0.5f;
        Water->FogColor[1] = 0.25f;
        Water->FogColor[2] = 1.0f;
        Water->NegativeFogDensity = -0.02f;
        Water->CausticsTexture = 0;

        // The sun 30 degrees up: -sin(elevation) is 0.5.
        Scene.SunElevation = -0.52359878f;
        Scene.SunDirection = GVector3(0.1f, 0.2f, 0.3f);
        // With the sine at 0.5, ambient + 0.5 x sun is 0.7 in red (0.2 + 0.5), green (0.3 + 0.4)
        // and blue (0.4 + 0.3), and 1.5 in alpha.
        const float ambient[4] = {0.2f, 0.3f, 0.4f, 1.0f}, sun[4] = {1.0f, 0.8f, 0.6f, 1.0f};
        for (int i = 0; i < 4; ++i)
        {
            Scene.AmbientColor[i] = ambient[i];
            Scene.SunColor[i] = sun[i];
            Scene.WaterVector[i] = float(i + 1);
        }
        Scene.FogStart = 10.0f;
        Scene.FogEnd = 110.0f;
        Scene.FogStartValue = 0.25f;
        Scene.FogEndValue = 1.0f;
        // The scale is 1 / (110 - 10), the inverse of the fog range, and has to be kept in step
        // with FogStart and FogEnd by hand.
        Scene.FogScale = 0.01f;
        Scene.TimeCounter = 2500000;
        Scene.EnvironmentTexture = 31;

        GWaterConstants& constants = GetWaterConstants();
        // This assigns through the reference and so clears the global itself; a cloud texture set
        // by an earlier test would otherwise select other shaders here.
        constants = GWaterConstants();
        constants.WaterLevel = 3.0f;
        for (int i = 0; i < 4; ++i)
            constants.PassVector[i] = float(10 + i);
        Viewport.SetCamera(GVector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f);
    }
    // The fixture made the material with plain new and so deletes it itself, before the base class
    // is torn down. The null check covers a start that never reached Started.
    void TearDown() override
    {
        if (Water != nullptr)
        {
            Water->RefCount = 0;
            delete Water;
        }
        // Cleared again at the end, so that tests outside this fixture don't inherit the fog,
        // level or cloud values.
        GetWaterConstants() = GWaterConstants();
        StartedEngineTest::TearDown();
    }

    std::string Defines(bool vertex, uint32 shader)
    {
        const GShaderProp* record = Engine->GetShaderRecord(vertex, shader);
        return record != nullptr ? std::string(record->Defines.CStr()) : "<none>";
    }

    GWaterMaterial* Water = nullptr;
    GWaterSceneValues Scene;
    GViewport Viewport{nullptr, 0, 0, 800, 600};
};
} // namespace

TEST_F(WaterSetupTest, FogConstantsLightTheFogColour)
{
    // Differs from the fixture's 0, so the check below proves that the handle was copied and not
    // just left at its reset value.
    Water->CausticsTexture = 9;
    Water->SetFogConstants(Scene);
    const GWaterConstants& constants = GetWaterConstants();
    // fog x (ambient + 0.5 x sun)
    ExpectRegister(constants.LitFogColor, 0.5f * 0.7f, 0.25f * 0.7f, 1.0f * 0.7f, 1.0f * 1.5f, "lit fog");
    EXPECT_EQ(constants.NegativeFogDensity, -0.02f);
    EXPECT_EQ(constants.CausticsTexture, 9u);
}

TEST_F(WaterSetupTest, FullSetUpRegistersStagesAndStencil)
{
    Water->BumpTexture = 21;
    Water->SetFogConstants(Scene);
    GRenderBlock block;
    // The two flags show up in the shader indices: the first as the vertex shader's texcoords
    // index, the second as the pixel shader's specular index. Here true, false gives 1 and 0; the
    // simple test passes false, true and gets 0 and 1.
    Water->Prepare(block, Viewport, Scene, true, false);
    const GShaderTable* table = Engine->GetShaderTable();
    ASSERT_NE(table, nullptr);

    // The count covers c0 to c16, so the two cloud registers c15 and c16 are included even though
    // no cloud texture is set.
    EXPECT_EQ(block.NumVSConstants, 17u);
    EXPECT_EQ(block.NumPSConstants, 10u);
    ExpectRegister(block.VSConstants[7], 0.0f, 0.0f, 0.0f, 1.0f, "camera");
    ExpectRegister(block.VSConstants[8], 10.0f, 11.0f, 12.0f, 13.0f, "pass vector");
    // The time register holds the counter divided by a million: 2500000 becomes 2.5.
    ExpectRegister(block.VSConstants[9], -0.02f, 3.0f, 0.0f, 2.5f, "density, level, time");
    // The first two values form a line over distance, -scale and end x scale (110 x 0.01 = 1.1).
    // At distance 10 it gives -0.1 + 1.1 = 1, at 110 it gives 0. The last value, 0.75, equals the
    // span from the start value 0.25 to the end value 1.
    ExpectRegister(block.VSConstants[14], -0.01f, 1.1f, 0.0f, 0.75f, "fog");
    EXPECT_EQ(block.FogMode, uint32(GRenderBlock::FogScene));
    // The sun direction (0.1, 0.2, 0.3) times minus the specular strength 2 is (-0.2, -0.4, -0.6);
    // exchanging y and z gives the expected order.
    ExpectRegister(block.PSConstants[0], -0.2f, -0.6f, -0.4f, 0.0f, "specular sun, y and z exchanged");
    ExpectRegister(block.PSConstants[1], 1.0f, 0.8f, 0.6f, 1.0f, "sun");
    ExpectRegister(block.PSConstants[2], 50.0f, 0.0f, 0.5f, 0.5f, "gloss and opacity");
    ExpectRegister(block.PSConstants[3], 0.5f, 0.25f, 1.0f, 1.0f, "fog colour");
    // Fog colour times ambient, channel by channel: 0.5 x 0.2, 0.25 x 0.3, 1 x 0.4.
    ExpectRegister(block.PSConstants[5], 0.1f, 0.075f, 0.4f, 1.0f, "ambient fog");
    // Fog colour times sun times the sine 0.5, for example green 0.25 x 0.8 x 0.5 = 0.1. Added to
    // the ambient fog in c5 this gives the lit fog colour, for example red 0.1 + 0.25 = 0.35.
    ExpectRegister(block.PSConstants[6], 0.25f, 0.1f, 0.3f, 0.5f, "sunlit fog");
    ExpectRegister(block.PSConstants[7], 1.0f, 2.0f, 3.0f, 4.0f, "scene vector");
    ExpectRegister(block.PSConstants[8], 0.3f, -0.3f, 0.0f, 0.0f, "refraction");
    ExpectRegister(block.PSConstants[9], 0.4f, 0.4f, 0.0f, 0.0f, "reflection");
    EXPECT_EQ(block.Textures[2], 21u);
    // The full set-up leaves stage 0 empty although the scene has an environment texture; the
    // simple one binds it there.
    EXPECT_EQ(block.Textures[0], 0u);
    EXPECT_EQ(block.Textures[5], 0u);

    // [shadow][texcoords][fog][refraction][cloud] and
    // [shadow][refraction][specular][cloud].
    EXPECT_EQ(block.VertexShader, table->WaterVS[0][1][1][WaterRefractionFull][0]);
    EXPECT_EQ(block.PixelShader, table->WaterPS[0][WaterRefractionFull][0][0]);
    EXPECT_NE(Defines(true, block.VertexShader).find("WATER_REFRACTION"), std::string::npos);
    // WATER_REFRACTION is also the beginning of WATER_REFRACTION_LOW, so the search above would
    // succeed for both variants; this one rules out the low one.
    EXPECT_EQ(Defines(true, block.VertexShader).find("WATER_REFRACTION_LOW"), std::string::npos);

    // Opaque blending stays; every water pixel writes depth and stencil 1.
    EXPECT_EQ(block.AlphaBlendEnable, 0);
    EXPECT_EQ(block.ZWriteEnable, 1);
    EXPECT_EQ(block.StencilEnable, 1);
    EXPECT_EQ(block.StencilFunc, uint32(D3DCMP_ALWAYS));
    EXPECT_EQ(block.StencilRef, 1u);
    EXPECT_EQ(block.StencilMask, 0xFFFFFFFFu);
}

TEST_F(WaterSetupTest, SimpleSetUpBlendsOverTheEnvironment)
{
    GRenderBlock block;
    Water->PrepareSimple(block, Viewport, Scene, false, true);
    const GShaderTable* table = Engine->GetShaderTable();
    EXPECT_EQ(block.VertexShader, table->WaterVS[0][0][1][WaterRefractionLow][0]);
    EXPECT_EQ(block.PixelShader, table->WaterPS[0][WaterRefractionLow][1][0]);
    EXPECT_NE(Defines(false, block.PixelShader).find("WATER_REFRACTION_LOW"), std::string::npos);
    EXPECT_EQ(block.Textures[0], 31u);
    EXPECT_EQ(block.AlphaBlendEnable, 1);
    // The result is source + destination x source alpha, so the shader's alpha says how much of
    // the background remains: at alpha 0.25 a background of 0.8 adds 0.2.
    EXPECT_EQ(block.SrcBlend, uint32(D3DBLEND_ONE));
    EXPECT_EQ(block.DestBlend, uint32(D3DBLEND_SRCALPHA));
    EXPECT_EQ(block.AlphaTestEnable, 0);
    EXPECT_EQ(block.ZWriteEnable, 1);
    EXPECT_EQ(block.StencilEnable, 1);
    EXPECT_EQ(block.StencilRef, 1u);
}

TEST_F(WaterSetupTest, VariantsFollowOpacityFogAndClouds)
{
    // Nearly opaque water draws without refraction; without scene fog the
    // fog register and mode stay as they were.
    Water->Properties.Opacity = 1.0f;
    // An empty fog range is what switches scene fog off, and the fog index of the vertex shader
    // drops to 0.
    Scene.FogEnd = Scene.FogStart;
    GRenderBlock block;
    block.FogMode = GRenderBlock::FogOff;
    // A marker no set-up would produce here, so an untouched register can be told from one that
    // was rewritten.
    block.VSConstants[14][0] = 77.0f;
    Water->Prepare(block, Viewport, Scene, false, false);
    const GShaderTable* table = Engine->GetShaderTable();
    EXPECT_EQ(block.VertexShader, table->WaterVS[0][0][0][WaterRefractionNone][0]);
    EXPECT_EQ(block.FogMode, uint32(GRenderBlock::FogOff));
    EXPECT_EQ(block.VSConstants[14][0], 77.0f);

    // Clouds: stage 5, the two shading values, and c15-c16 taking a
    // view-space point (camera at the origin, unturned) to the cloud
    // texture: u = sx x (x - y cot e sin a) + ox, v = sz x (z - y cot e cos a) + oz.
    GetWaterConstants().CloudTexture = 44;
    Scene.SunAzimuth = 0.0f;
    // With azimuth 0 the sine term vanishes and the cosine is 1, so u = 0.5x + 0.1 and v = 0.25(z
    // - y) + 0.2. The point (2, 4, 8) maps to u 1.1 and v 1.2.
    Scene.SunElevation = 0.78539816f; // cot e = 1
    Scene.CloudScale[0] = 0.5f;
    Scene.CloudScale[1] = 0.25f;
    Scene.CloudOffset[0] = 0.1f;
    Scene.CloudOffset[1] = 0.2f;
    Scene.CloudShadowValues[0] = 0.6f;
    Scene.CloudShadowValues[1] = 0.7f;
    GRenderBlock cloudy;
    Water->Prepare(cloudy, Viewport, Scene, false, false);
    EXPECT_EQ(cloudy.VertexShader, table->WaterVS[0][0][0][WaterRefractionNone][1]);
    EXPECT_EQ(cloudy.PixelShader, table->WaterPS[0][WaterRefractionNone][0][1]);
    EXPECT_EQ(cloudy.Textures[5], 44u);
    ExpectRegister(cloudy.PSConstants[4], 0.6f, 0.7f, 0.0f, 0.0f, "cloud values");
    ExpectRegister(cloudy.VSConstants[15], 0.5f, 0.0f, 0.0f, 0.1f, "cloud u");
    ExpectRegister(cloudy.VSConstants[16], 0.0f, -0.25f, 0.25f, 0.2f, "cloud v");

    // Shadow methods 3 and 5 read the shadow buffer through the transposed
    // shadow texture matrix; 4 does not.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            Scene.ShadowTextureMatrix.m[r][c] = float(r * 4 + c);
    Scene.ShadowTexture = 55;
    // Without this the cloud index would stay 1 and the shader comparisons in the loop would fail.
    GetWaterConstants().CloudTexture = 0;
    for (const int method : {3, 4, 5})
    {
        Engine->SetOption(kShadowMethod, method);
        // Reads the option back, so that a value the engine refused or changed can't pass as a
        // test of that method.
        ASSERT_EQ(Engine->GetOption(kShadowMethod), method);
        // Used both as a condition and as the shadow index into the shader tables, where false is
        // 0 and true is 1. Column 1 of the matrix is 1, 5, 9, 13; without the transposition c11
        // would hold 4, 5, 6, 7.
        const bool odd = method != 4;
        GRenderBlock shadowed;
        Water->Prepare(shadowed, Viewport, Scene, false, false);
        EXPECT_EQ(shadowed.VertexShader, table->WaterVS[odd][0][0][WaterRefractionNone][0]) << method;
        EXPECT_EQ(shadowed.PixelShader, table->WaterPS[odd][WaterRefractionNone][0][0]) << method;
        EXPECT_EQ(shadowed.Textures[4], odd ? 55u : 0u) << method;
        if (odd)
            ExpectRegister(shadowed.VSConstants[11], 1.0f, 5.0f, 9.0f, 13.0f, "shadow matrix column 1");
    }
}

TEST_F(WaterSetupTest, LowDetailWaterAndFoam)
{
    Water->BumpTexture = 21;
    Water->SetFogConstants(Scene);
    // A camera away from the origin and with a pitch makes the position in c7 and the angle in c9
    // visible; the fixture's zeros would not.
    Viewport.SetCamera(GVector3(1.0f, 2.0f, 3.0f), 0.0f, 0.5f, 0.0f);
    const GShaderTable* table = Engine->GetShaderTable();

    GRenderBlock water;
    Water->PrepareDX8(water, Viewport, Scene, true, false);
    EXPECT_EQ(water.NumVSConstants, 15u);
    EXPECT_EQ(water.NumPSConstants, 1u);
    ExpectRegister(water.VSConstants[7], 1.0f, 2.0f, 3.0f, 1.0f, "camera");
    ExpectRegister(water.VSConstants[9], -0.02f, 3.0f, 0.5f, 2.5f, "density, level, pitch, time");
    ExpectRegister(water.VSConstants[10], 0.5f, 0.25f, 1.0f, 1.0f, "fog colour");
    ExpectRegister(water.VSConstants[11], 0.2f, 0.3f, 0.4f, 1.0f, "ambient");
    // The sun colour times the sine 0.5. Unlike the full set-up, fog colour, ambient and sunlight
    // are passed separately in vertex registers, not multiplied together beforehand.
    ExpectRegister(water.VSConstants[12], 0.5f, 0.4f, 0.3f, 0.5f, "sunlight");
    ExpectRegister(water.VSConstants[13], 50.0f, 0.3f, 0.4f, 0.5f, "gloss, refraction, reflection, opacity");
    ExpectRegister(water.VSConstants[14], -0.01f, 1.1f, 0.0f, 0.75f, "fog");
    ExpectRegister(water.PSConstants[0], 1.0f, 2.0f, 3.0f, 4.0f, "scene vector");
    EXPECT_EQ(water.VertexShader, table->WaterLowVS[0][1][1]);
    EXPECT_EQ(water.PixelShader, table->WaterLowPS[0]);
    EXPECT_EQ(water.Textures[0], 21u);
    // The environment sits on stage 3 here, not on stage 0 as in the simple set-up.
    EXPECT_EQ(water.Textures[3], 31u);
    EXPECT_EQ(water.AlphaBlendEnable, 1);
    EXPECT_EQ(water.SrcBlend, uint32(D3DBLEND_ONE));
    EXPECT_EQ(water.DestBlend, uint32(D3DBLEND_SRCALPHA));
    EXPECT_EQ(water.AlphaTestEnable, 0);
    EXPECT_EQ(water.ZWriteEnable, 1);
    EXPECT_EQ(water.StencilEnable, 1);
    EXPECT_EQ(water.StencilFunc, uint32(D3DCMP_ALWAYS));

    GRenderBlock foam;
    // The last flag asks for the foam, which has its own pixel shader and takes the bump texture
    // on two stages and no environment.
    Water->PrepareDX8(foam, Viewport, Scene, false, true);
    EXPECT_EQ(foam.VertexShader, table->WaterLowVS[0][0][1]);
    EXPECT_EQ(foam.PixelShader, table->WaterFoamLowPS);
    EXPECT_EQ(foam.Textures[0], 21u);
    EXPECT_EQ(foam.Textures[1], 21u);
    EXPECT_EQ(foam.Textures[3], 0u);
    // The result is source x (1 - alpha) + destination, so foam only adds light to what is already
    // drawn, and nothing at all where alpha is 1. It doesn't write depth either.
    EXPECT_EQ(foam.SrcBlend, uint32(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(foam.DestBlend, uint32(D3DBLEND_ONE));
    EXPECT_EQ(foam.AlphaTestEnable, 0);
    EXPECT_EQ(foam.ZWriteEnable, 0);
}
