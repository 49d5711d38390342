// The render-block set-ups of water materials: the fog constants, the two
// shader-model-2 set-ups (full and simple) and the low-detail one.

#include "core/math/Elementary.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"
#include "engine/resources/WaterMaterial.h"

namespace
{
constexpr uint8 kAlphaReference = 128;
constexpr uint32 kAllStencilBits = 0xFFFFFFFFu;
// The scene's time counter is in microseconds; the shaders take seconds.
constexpr double kSecondsPerCount = 0.000001;

// Texture stages of the full set-ups.
constexpr uint32 kStageEnvironment = 0;
constexpr uint32 kStageBump = 2;
constexpr uint32 kStageShadow = 4;
constexpr uint32 kStageCloud = 5;
// And of the low-detail one.
constexpr uint32 kStageLowBump = 0;
constexpr uint32 kStageLowFoamBump = 1;
constexpr uint32 kStageLowEnvironment = 3;

void Put(float* reg, float x, float y, float z, float w)
{
    reg[0] = x;
    reg[1] = y;
    reg[2] = z;
    reg[3] = w;
}

void Put(float* reg, const float* value)
{
    Put(reg, value[0], value[1], value[2], value[3]);
}

// -sin of the sun's elevation: how strongly the sun lights the water.
float SunStrength(const GWaterSceneValues& scene)
{
    // With this sign a sun shining downwards has a negative elevation: -pi/6 gives 0.5 and -pi/2
    // gives 1.
    return -GMath::Sin(scene.SunElevation);
}

float Seconds(const GWaterSceneValues& scene)
{
    return float(double(scene.TimeCounter) * kSecondsPerCount);
}

bool SceneFogApplies(const GWaterSceneValues& scene)
{
    // Equal ends count as no fog, so the defaults of 0 and 0 leave it off.
    return scene.FogEnd > scene.FogStart;
}

// Shadow methods 3 and 5 draw with the shadow buffer.
bool ShadowBufferUsed(GEngine& engine)
{
    // The low bit covers both methods: 3 & 1 and 5 & 1 give 1, while 2 and 4 give 0.
    return (engine.GetOption(kShadowMethod) & 1) != 0;
}

// c0-c3 and c4-c6 with the identity world, c7 the camera, c8 the pass
// vector.
void PutCameraRegisters(GRenderBlock& block, GViewport& viewport, const GWaterConstants& constants)
{
    GMatrix3 identity;
    identity.SetIdentity();
    viewport.SetWorldViewProjConstants(identity, block);
    viewport.SetWorldViewConstants(identity, block);
    const GVector3 camera = viewport.GetPosition();
    Put(block.VSConstants[7], camera.x, camera.y, camera.z, 1.0f);
    Put(block.VSConstants[8], constants.PassVector);
}

// The fog register (scene fog, fog mode 0) when the scene fog applies.
bool PutFogRegister(GRenderBlock& block, int index, const GWaterSceneValues& scene)
{
    if (!SceneFogApplies(scene))
        return false;
    const float f = scene.FogScale;
    // The first two values form a line over the distance d, (FogEnd - d) * FogScale: with FogEnd
    // 100 and FogScale 0.02 they are -0.02 and 2, giving 1 at 50 and 0 at 100. The fourth value
    // times that factor plus the third runs from 1 - FogEndValue at factor 0 to 1 - FogStartValue
    // at factor 1.
    Put(block.VSConstants[index], -f, scene.FogEnd * f, 1.0f - scene.FogEndValue,
        scene.FogEndValue - scene.FogStartValue);
    block.FogMode = GRenderBlock::FogScene;
    return true;
}

// Maps a world point along the sunlight onto the ground and into the cloud
// texture.
GMatrix4 CloudShadowMatrix(const GWaterSceneValues& scene)
{
    const float sinA = GMath::Sin(scene.SunAzimuth), cosA = GMath::Cos(scene.SunAzimuth);
    // The sine of the elevation must not be 0, as the cotangent divides by it.
    const float cotE = GMath::Cos(scene.SunElevation) / GMath::Sin(scene.SunElevation);
    const float sx = scene.CloudScale[0], sz = scene.CloudScale[1];
    GMatrix4 k;
    // Points are row vectors, so u = sx * (x - y * sinA * cotE) + offset. With azimuth 0 and
    // elevation -pi/4, cotE is -1, and a point at height 10 samples the clouds 10 units further
    // along z than the point at height 0 below it. PutCloudRegisters does not use the third
    // column.
    const float rows[4][4] = {{sx, 0.0f, 0.0f, 0.0f},
                              {-sx * sinA * cotE, -sz * cosA * cotE, 0.0f, 0.0f},
                              {0.0f, sz, 1.0f, 0.0f},
                              {scene.CloudOffset[0], scene.CloudOffset[1], 0.0f, 1.0f}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            k.m[r][c] = rows[r][c];
    return k;
}

// The first two columns of ViewInverse x K: view space to cloud texture.
void PutCloudRegisters(GRenderBlock& block, int first, GViewport& viewport, const GWaterSceneValues& scene)
{
    GMatrix4 product;
    viewport.GetViewInverse().MultiplyByMatrix4(product, CloudShadowMatrix(scene));
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 4; ++row)
            block.VSConstants[first + column][row] = product.m[row][column];
}

// Every water pixel marks the stencil with 1.
void MarkStencil(GRenderBlock& block)
{
    // Depth writing is switched on here too, so a set-up that must not write depth has to leave
    // before this call, as the foam does.
    block.ZWriteEnable = 1;
    block.SetStencilEnable(1);
    block.SetStencilFunc(D3DCMP_ALWAYS, 1, kAllStencilBits);
}
} // namespace

GWaterConstants& GetWaterConstants()
{
    // One instance for the process, built on the first call; callers get a reference, so what one
    // stores the next one reads.
    static GWaterConstants constants;
    return constants;
}

// Call this before the material's set-ups: they read the density from the shared constants and not
// from the member, so otherwise they would use the density of the material stored last.
void GWaterMaterial::SetFogConstants(const GWaterSceneValues& scene) const
{
    GWaterConstants& constants = GetWaterConstants();
    const float s = SunStrength(scene);
    // For a fog channel of 0.5, ambient 0.2, sun 0.8 and strength 0.5 the result is 0.5 * (0.2 +
    // 0.4) = 0.3.
    for (int i = 0; i < 4; ++i)
        constants.LitFogColor[i] = FogColor[i] * (scene.AmbientColor[i] + s * scene.SunColor[i]);
    constants.NegativeFogDensity = NegativeFogDensity;
    constants.CausticsTexture = CausticsTexture;
}

void GWaterMaterial::PrepareShared(GRenderBlock& block, GViewport& viewport, const GWaterSceneValues& scene,
                                   bool texcoordsVariant, bool specularVariant, bool simple) const
{
    const GWaterConstants& constants = GetWaterConstants();
    const bool shadow = ShadowBufferUsed(Engine);
    const bool cloud = constants.CloudTexture != 0;

    PutCameraRegisters(block, viewport, constants);
    Put(block.VSConstants[9], constants.NegativeFogDensity, constants.WaterLevel, 0.0f, Seconds(scene));
    if (shadow)
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                block.VSConstants[10 + column][row] = scene.ShadowTextureMatrix.m[row][column];
    const bool fog = PutFogRegister(block, 14, scene);
    if (cloud)
        PutCloudRegisters(block, 15, viewport, scene);
    // Registers 0 to 16 count even when shadow, fog or cloud is off. Those of a feature that is
    // off are not written, and the same three flags pick the shader variant below.
    block.NumVSConstants = 17;

    const GVector3& sun = scene.SunDirection;
    const float specular = Properties.Specular;
    // The direction is negated and its y and z change places: a sun of (0, -1, 0) with specular
    // 0.5 gives (0, 0, 0.5, 0).
    Put(block.PSConstants[0], -specular * sun.x, -specular * sun.z, -specular * sun.y, 0.0f);
    Put(block.PSConstants[1], scene.SunColor);
    Put(block.PSConstants[2], Properties.Glossiness, 0.0f, 1.0f - Properties.Opacity, Properties.Opacity);
    Put(block.PSConstants[3], FogColor[0], FogColor[1], FogColor[2], 1.0f);
    if (cloud)
        Put(block.PSConstants[4], scene.CloudShadowValues[0], scene.CloudShadowValues[1], 0.0f, 0.0f);
    // Registers 5 and 6 hold the ambient and the sun part of the lit fog colour apart; their sum
    // is what SetFogConstants stores as LitFogColor.
    const float s = SunStrength(scene);
    for (int i = 0; i < 4; ++i)
    {
        block.PSConstants[5][i] = scene.AmbientColor[i] * FogColor[i];
        block.PSConstants[6][i] = scene.SunColor[i] * FogColor[i] * s;
    }
    Put(block.PSConstants[7], scene.WaterVector);
    Put(block.PSConstants[8], Properties.RefractionScale, -Properties.RefractionScale, 0.0f, 0.0f);
    Put(block.PSConstants[9], Properties.ReflectionScale, Properties.ReflectionScale, 0.0f, 0.0f);
    block.NumPSConstants = 10;

    block.SetTexture(kStageBump, BumpTexture);
    if (cloud)
        block.SetTexture(kStageCloud, constants.CloudTexture);
    if (shadow)
        block.SetTexture(kStageShadow, scene.ShadowTexture);

    const int refraction = GetRefractionVariant(simple);
    if (const GShaderTable* shaders = Engine.GetShaderTable())
    {
        // The flags index as 0 or 1 and the refraction enum as 0 to 2, so its values must match
        // the table's order. Without a table the block keeps its shaders.
        block.VertexShader = shaders->WaterVS[shadow][texcoordsVariant][fog][refraction][cloud];
        block.PixelShader = shaders->WaterPS[shadow][refraction][specularVariant][cloud];
    }
    MarkStencil(block);
}

void GWaterMaterial::Prepare(GRenderBlock& block, GViewport& viewport, const GWaterSceneValues& scene,
                             bool texcoordsVariant, bool specularVariant) const
{
    PrepareShared(block, viewport, scene, texcoordsVariant, specularVariant, false);
}

void GWaterMaterial::PrepareSimple(GRenderBlock& block, GViewport& viewport, const GWaterSceneValues& scene,
                                   bool texcoordsVariant, bool specularVariant) const
{
    PrepareShared(block, viewport, scene, texcoordsVariant, specularVariant, true);
    block.SetTexture(kStageEnvironment, scene.EnvironmentTexture);
    block.SetAlphaMode(GRenderBlock::AlphaBlend, kAlphaReference);
    // These follow SetAlphaMode so that they hold whatever it stores. The result is source +
    // target * source alpha: 0.2 over 0.5 with alpha 0.7 gives 0.55.
    block.SrcBlend = D3DBLEND_ONE;
    block.DestBlend = D3DBLEND_SRCALPHA;
    block.AlphaTestEnable = 0;
    // Repeated after SetAlphaMode, so that the depth and stencil states stand whatever the mode
    // set.
    MarkStencil(block);
}

void GWaterMaterial::PrepareDX8(GRenderBlock& block, GViewport& viewport, const GWaterSceneValues& scene,
                                bool texcoordsVariant, bool foam) const
{
    const GWaterConstants& constants = GetWaterConstants();
    PutCameraRegisters(block, viewport, constants);
    float yaw = 0.0f, pitch = 0.0f;
    viewport.GetAngles(yaw, pitch);
    // The third value is the camera's pitch here, where PrepareShared puts 0.
    Put(block.VSConstants[9], constants.NegativeFogDensity, constants.WaterLevel, pitch, Seconds(scene));
    Put(block.VSConstants[10], FogColor);
    Put(block.VSConstants[11], scene.AmbientColor);
    const float s = SunStrength(scene);
    for (int i = 0; i < 4; ++i)
        block.VSConstants[12][i] = scene.SunColor[i] * s;
    Put(block.VSConstants[13], Properties.Glossiness, Properties.RefractionScale, Properties.ReflectionScale,
        Properties.Opacity);
    const bool fog = PutFogRegister(block, 14, scene);
    block.NumVSConstants = 15;
    Put(block.PSConstants[0], scene.WaterVector);
    block.NumPSConstants = 1;

    const GShaderTable* shaders = Engine.GetShaderTable();
    if (shaders != nullptr)
        block.VertexShader = shaders->WaterLowVS[0][texcoordsVariant][fog];
    block.SetAlphaMode(GRenderBlock::AlphaBlend, kAlphaReference);
    block.AlphaTestEnable = 0;
    if (foam)
    {
        block.SetTexture(kStageLowBump, BumpTexture);
        block.SetTexture(kStageLowFoamBump, BumpTexture);
        if (shaders != nullptr)
            block.PixelShader = shaders->WaterFoamLowPS;
        // Adds source * (1 - alpha) to the target: 0.4 with alpha 0.75 over 0.5 gives 0.6, and
        // alpha 1 leaves the target as it was.
        block.SrcBlend = D3DBLEND_INVSRCALPHA;
        block.DestBlend = D3DBLEND_ONE;
        // Foam turns depth writing off and returns before MarkStencil, which would turn it on
        // again.
        block.ZWriteEnable = 0;
        return;
    }
    block.SetTexture(kStageLowBump, BumpTexture);
    block.SetTexture(kStageLowEnvironment, scene.EnvironmentTexture);
    if (shaders != nullptr)
        block.PixelShader = shaders->WaterLowPS[0];
    block.SrcBlend = D3DBLEND_ONE;
    block.DestBlend = D3DBLEND_SRCALPHA;
    MarkStencil(block);
}
