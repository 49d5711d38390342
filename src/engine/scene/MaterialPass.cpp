// The render passes of a material: each fills the state part of a render
// block (shaders from the shader table, constants, texture stages, fog,
// blending, stencil) for one draw lit by one light. Lighting is additive:
// the first pass of a draw is the sun's, which also carries ambient light,
// fog and every base-pass term; each further light blends on top.
//
// Register maps (vertex c / pixel c):
//   full pass   VS c0-c3 world x view x projection, c4-c6 world x view,
//               c8 camera (unit pass), c8-c11 shadow or projected-light
//               matrix, c12 fog, c13-c14 texture transform, c15 colour and
//               global alpha, c16-c17 underwater, c18-c19 cloud projection,
//               c20 parcel-fade plane, c21 on bones or tween factors;
//               PS c0 view-space up, c1 ambient, c2 spec/gloss/bump/illum
//               scales, c3 light position or direction, c4 colour, c5
//               attenuation (or the underwater sun), c6 spot direction (or
//               cloud values), c7 cone, c8-c10 view to world, c11
//               reflection and refraction scales, c12-c15 projection, c18
//               player colour, c19 fade colour, c20 unit-pass colour.
//   low pass    VS as above up to c17, then c18 up, c19 ambient, c20
//               scales, c21-c25 the light, c26 underwater, c27 on bones or
//               tween factors; PS c0 player or unit-pass colour, c1 fade
//               colour.

#include <cmath>

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/resources/Material.h"
#include "engine/render/RenderBlock.h"
#include "engine/scene/Scene.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"

GMaterialRenderState GMaterial::RenderState;

void GMaterial::InitDefaultRenderState()
{
    RenderState = GMaterialRenderState();
}

const GLight& GSceneShading::GetLight(int32 index) const
{
    if (!Lights.IsValidIndex(index))
    {
        G_LOG_LOCATION("3d/Scene", "GSceneShading::GetLight");
        GLogger::Panic("Invalid light idx (%d)", index);
    }
    return Lights[index];
}

namespace
{
constexpr const char* kMaterialPassSource = "resources/Material";
constexpr uint32 kAllBits = 0xFFFFFFFFu;

void Set4(float (&reg)[4], float x, float y, float z, float w)
{
    reg[0] = x;
    reg[1] = y;
    reg[2] = z;
    reg[3] = w;
}

void Set4(float (&reg)[4], const float (&v)[4])
{
    Set4(reg, v[0], v[1], v[2], v[3]);
}

// Register n + k holds column k of the matrix.
void WriteTransposed(float (*regs)[4], const GMatrix4& m, int first)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            regs[first + column][row] = m.m[row][column];
}

// A 4 x 3 matrix as three registers, register k holding column k.
void WriteTransposed(float (*regs)[4], const GMatrix3& m, int first)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            regs[first + column][row] = m.m[row * 3 + column];
}

GMatrix4 ToMatrix4(const GMatrix3& a)
{
    GMatrix4 out;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
            out.m[row][column] = a.m[row * 3 + column];
        out.m[row][3] = row == 3 ? 1.0f : 0.0f;
    }
    return out;
}

GMatrix3 WorldOf(uint32 count, const GMatrix3* matrices)
{
    GMatrix3 world;
    if (count == 1 && matrices != nullptr)
        world = matrices[0];
    else
        world.SetIdentity();
    return world;
}

const GShaderTable& Table(GEngine& engine)
{
    return *engine.GetShaderTable();
}

// The deformation entry and the vertex registers of bones or tween factors
// from register first; returns the vertex-register count.
uint32 Deformation(GRenderBlock& block, uint32 first, uint32 count, const GMatrix3* matrices, int& entry)
{
    const GMaterialRenderState& state = GMaterial::RenderState;
    entry = 0;
    uint32 registers = first;
    if (count >= 2)
    {
        entry = state.SkinningVariant != 0 ? 2 : 1;
        registers = first + 3 * count;
        // Checked before writing, so that a count past the register file
        // stops the program instead of writing outside the block.
        if (registers > uint32(GRenderBlock::MaxVSConstants))
        {
            G_LOG_LOCATION(kMaterialPassSource, "GMaterial::Prepare");
            GLogger::Panic("Too many bone matrices (%u)", count);
        }
        for (uint32 i = 0; i < count; ++i)
            WriteTransposed(block.VSConstants, matrices[i], int(first + 3 * i));
    }
    else if (state.TweeningMode != 0)
    {
        entry = state.TweeningMode == 3 ? 4 : 3;
        registers = first + 1;
        Set4(block.VSConstants[first], state.TweenFactors);
    }
    return registers;
}

// The texture transform into c13-c14; true when there is one.
bool TextureTransform(GRenderBlock& block, float aspect, float inverseAspect)
{
    const GMaterialRenderState& state = GMaterial::RenderState;
    const float u = state.TextureOffset[0];
    const float v = state.TextureOffset[1];
    if (state.TextureTransformMode == 1)
    {
        Set4(block.VSConstants[13], 1.0f, 0.0f, u, 0.0f);
        Set4(block.VSConstants[14], 0.0f, 1.0f, v, 0.0f);
        return true;
    }
    if (state.TextureTransformMode == 2)
    {
        // Translate to the offset point, turn with the aspect correction,
        // translate back; the rows apply to (u, v, 1).
        const float c = std::cos(state.TextureRotation);
        const float s = std::sin(state.TextureRotation);
        const float r00 = c, r01 = -s * inverseAspect;
        const float r10 = s * aspect, r11 = c;
        Set4(block.VSConstants[13], r00, r01, u - (r00 * u + r01 * v), 0.0f);
        Set4(block.VSConstants[14], r10, r11, v - (r10 * u + r11 * v), 0.0f);
        return true;
    }
    return false;
}

// The parcel-fade plane in object space into vertex register reg.
void ParcelFadePlane(GRenderBlock& block, int reg, uint32 count, const GMatrix3* matrices)
{
    const float(&p)[4] = GMaterial::RenderState.ParcelFadePlane;
    if (count == 1 && matrices != nullptr)
    {
        // n . (x W + t) + d = x . (W n) + (n . t + d).
        const float* m = matrices[0].m;
        Set4(block.VSConstants[reg], m[0] * p[0] + m[1] * p[1] + m[2] * p[2],
             m[3] * p[0] + m[4] * p[1] + m[5] * p[2], m[6] * p[0] + m[7] * p[1] + m[8] * p[2],
             p[3] + m[9] * p[0] + m[10] * p[1] + m[11] * p[2]);
    }
    else
        Set4(block.VSConstants[reg], p);
}

void Tinted(float (&reg)[4], const GColor& colour)
{
    const GMaterialRenderState& state = GMaterial::RenderState;
    if (state.TintSwitch != 0)
        Set4(reg, colour.r * state.Tint[0], colour.g * state.Tint[1], colour.b * state.Tint[2],
             colour.a * state.Tint[3]);
    else
        Set4(reg, colour.r, colour.g, colour.b, colour.a);
}

// (ambient + 4 x intensity) x 0.5, tinted.
void Ambient(float (&reg)[4], const GSceneShading& scene)
{
    const float extra = 4.0f * scene.AmbientIntensity;
    const GColor ambient((scene.AmbientColor.r + extra) * 0.5f, (scene.AmbientColor.g + extra) * 0.5f,
                         (scene.AmbientColor.b + extra) * 0.5f, (scene.AmbientColor.a + extra) * 0.5f);
    Tinted(reg, ambient);
}

// The world's up direction in view space.
void SkyUp(float (&reg)[4], GViewport& viewport)
{
    const GVector3 down = viewport.RotateToViewSpace(GVector3(0.0f, -1.0f, 0.0f));
    Set4(reg, -down.x, -down.y, -down.z, 0.0f);
}

// From view space into the projected image's texture space of a projected
// spot light: back to world, the light's own view and perspective of its
// cone, then the texture bias.
GMatrix4 ProjectedLightMatrix(const GLight& light, GViewport& viewport)
{
    GVector3 z = light.Direction;
    z.Normalize();
    GVector3 x = light.Up.Cross(z);
    if (x.LengthSquared() <= 1e-12f)
        x = (std::fabs(z.y) < 0.9f ? GVector3(0.0f, 1.0f, 0.0f) : GVector3(1.0f, 0.0f, 0.0f)).Cross(z);
    x.Normalize();
    const GVector3 y = z.Cross(x);
    GMatrix4 lightView;
    lightView.SetIdentity();
    const GVector3 axes[3] = {x, y, z};
    for (int column = 0; column < 3; ++column)
    {
        lightView.m[0][column] = column == 0 ? x.x : column == 1 ? y.x : z.x;
        lightView.m[1][column] = column == 0 ? x.y : column == 1 ? y.y : z.y;
        lightView.m[2][column] = column == 0 ? x.z : column == 1 ? y.z : z.z;
        lightView.m[3][column] = -light.Position.Dot(axes[column]);
    }
    const float farPlane = light.MaxRange > 0.0f ? light.MaxRange : 1.0f;
    const float nearPlane = farPlane * 0.01f;
    const float halfAngle = light.Theta > 0.0f ? light.Theta * 0.5f : 0.5f;
    const float scale = 1.0f / std::tan(halfAngle);
    const float q = farPlane / (farPlane - nearPlane);
    GMatrix4 projection = {};
    projection.m[0][0] = scale;
    projection.m[1][1] = scale;
    projection.m[2][2] = q;
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -q * nearPlane;
    GMatrix4 bias = {};
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = -0.5f;
    bias.m[2][2] = 1.0f;
    bias.m[3][0] = 0.5f;
    bias.m[3][1] = 0.5f;
    bias.m[3][3] = 1.0f;
    GMatrix4 out = ToMatrix4(viewport.GetViewInverse());
    out.MultiplyInPlace(lightView);
    out.MultiplyInPlace(projection);
    out.MultiplyInPlace(bias);
    return out;
}

// The light's registers, scissor and projected image; returns the light
// entry (0-10) and sets projected when the vertex entry is needed. Every
// lit pass lays its registers out alike from regs on (pixel registers for
// the full pass and the sketch, vertex ones for the low pass): sky up and
// ambient for the sun at +0 and +1, the light's position or direction at
// +3, colour +4, attenuation +5, spot direction +6, cone +7.
int LightTerms(GRenderBlock& block, GViewport& viewport, const GSceneShading& scene, const GLightToRender& entry,
               float (*regs)[4], const char* function, bool& projected)
{
    if (entry.BasePass != 0)
    {
        SkyUp(regs[0], viewport);
        Ambient(regs[1], scene);
    }
    const GLight& light = scene.GetLight(entry.LightIndex);
    projected = false;
    int base = 0;
    switch (light.Type)
    {
    case LIGHT_DIRECTIONAL:
    {
        const GVector3 d = viewport.RotateToViewSpace(light.Direction);
        Set4(regs[3], -d.x, -d.y, -d.z, 0.0f);
        Tinted(regs[4], light.Color);
        if (light.ScreenState == 2)
            block.SetScissorRect(light.ScissorRect);
        // The shadow variant only where a shadow map is bound (odd methods).
        const bool shadowed = entry.Shadows != 0 && (GEngine::GetCurrent()->GetOption(kShadowMethod) & 1) != 0;
        return shadowed ? 1 : 0;
    }
    case LIGHT_POINT:
        base = 2;
        break;
    case LIGHT_SPOT:
        base = 5;
        break;
    case LIGHT_PROJECTED_SPOT:
        base = 8;
        break;
    default:
        G_LOG_LOCATION(kMaterialPassSource, function);
        GLogger::Panic("Unsupported light type");
    }
    const GVector3 p = viewport.TransformToViewSpace(light.Position);
    Set4(regs[3], p.x, p.y, p.z, 0.0f);
    Tinted(regs[4], light.Color);
    const float n = light.MinRange;
    const float f = light.MaxRange;
    switch (light.AttenuationType)
    {
    case LIGHT_ATTENUATION_CONSTANT:
        Set4(regs[5], f * f, 0.0f, 0.0f, 0.0f);
        break;
    case LIGHT_ATTENUATION_INVERSE:
    {
        const float a = n / (f - n);
        Set4(regs[5], f * a, a, 0.0f, 0.0f);
        break;
    }
    case LIGHT_ATTENUATION_INVERSE_SQUARE:
    {
        const float a = n * n / (f * f - n * n);
        Set4(regs[5], f * f * a, a, 0.0f, 0.0f);
        break;
    }
    default:
        G_LOG_LOCATION(kMaterialPassSource, function);
        GLogger::Panic("Unknown attenuation type");
    }
    if (light.Type != LIGHT_POINT)
    {
        const GVector3 d = viewport.RotateToViewSpace(light.Direction);
        Set4(regs[6], -d.x, -d.y, -d.z, 0.0f);
        Set4(regs[7], light.Theta, light.Phi, 0.0f, 0.0f);
    }
    if (light.Type == LIGHT_PROJECTED_SPOT)
    {
        WriteTransposed(block.VSConstants, ProjectedLightMatrix(light, viewport), 8);
        block.SetTexture(3, light.Texture);
        projected = true;
    }
    if (light.ScreenState == 2)
        block.SetScissorRect(light.ScissorRect);
    return base + light.AttenuationType;
}

// The fog entry (0 none, 1 linear, 2 selection) and vertex c12.
int Fog(GRenderBlock& block, const GSceneShading& scene)
{
    const uint32 colour = GMaterial::RenderState.SelectionFogColor;
    if (colour != 0)
    {
        block.SetFogMode(GRenderBlock::FogOwnColor, colour);
        Set4(block.VSConstants[12], float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
             float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
        return 2;
    }
    if (scene.FogEnd > scene.FogStart)
    {
        block.SetFogMode(GRenderBlock::FogScene, block.FogColor);
        const float f = scene.FogScale;
        Set4(block.VSConstants[12], -f, scene.FogEnd * f, 1.0f - scene.FogEndVal, scene.FogEndVal - scene.FogStartVal);
        return 1;
    }
    return 0;
}

// The sun pass under water: the entry (0, 1, 2 with caustics).
int Underwater(GRenderBlock& block, int constantsReg, bool allowCaustics)
{
    const GMaterialRenderState& state = GMaterial::RenderState;
    Set4(block.VSConstants[constantsReg], state.UnderwaterConstants);
    Set4(block.VSConstants[17], state.UnderwaterScale, 0.0f, 0.0f, state.UnderwaterFog);
    if (allowCaustics && state.CausticsTexture != 0)
    {
        block.SetTexture(7, state.CausticsTexture);
        return 2;
    }
    return 1;
}

// Vertex c18-c19 take view-space positions to cloud texture
// coordinates along the sun's direction.
void CloudProjection(GRenderBlock& block, GViewport& viewport, const GSceneShading& scene)
{
    const float a = scene.SunAzimuth;
    const float b = scene.SunElevation;
    const float cot = std::cos(b) / std::sin(b);
    const float s1 = scene.CloudScale[0];
    const float s2 = scene.CloudScale[1];
    GMatrix4 cloud = {};
    cloud.m[0][0] = s1;
    cloud.m[1][0] = -s1 * std::sin(a) * cot;
    cloud.m[1][1] = -s2 * std::cos(a) * cot;
    cloud.m[2][1] = s2;
    cloud.m[2][2] = 1.0f;
    cloud.m[3][0] = scene.CloudOffset[0];
    cloud.m[3][1] = scene.CloudOffset[1];
    cloud.m[3][3] = 1.0f;
    GMatrix4 product;
    ToMatrix4(viewport.GetViewInverse()).Multiply(product, cloud);
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 4; ++row)
            block.VSConstants[18 + column][row] = product.m[row][column];
}

// Further lights add to the sun's pass; the sun's pass blends by alpha
// when asked or fading, otherwise as its diffuse texture's alpha says.
void Blending(GRenderBlock& block, bool sun, uint8 alphaBlend, bool fadeBlends, uint32 diffuse)
{
    if (!sun)
        block.SetBlendMode(5, 0);
    else if (alphaBlend != 0 || fadeBlends)
        block.SetAlphaMode(GRenderBlock::AlphaBlend, 128);
    else
        block.SetBlendMode(0, diffuse);
}

// The unit pass's depth and stencil set-up: only where the unit is hidden.
void UnitPassState(GRenderBlock& block)
{
    block.ZFunc = D3DCMP_GREATER;
    block.SetStencilEnable(1);
    block.SetStencilFunc(D3DCMP_EQUAL, 0, kAllBits);
    block.SetStencilOp(D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
}

void Transforms(GRenderBlock& block, GViewport& viewport, uint32 count, const GMatrix3* matrices)
{
    const GMatrix3 world = WorldOf(count, matrices);
    viewport.SetWorldViewProjConstants(world, block);
    viewport.SetWorldViewConstants(world, block);
}

void LightMatrix(GRenderBlock& block, const GSceneShading& scene)
{
    WriteTransposed(block.VSConstants, scene.LightMatrix, 8);
}
// Binds stage 0 (the override or the material's diffuse image) and gives
// the diffuse variant: 0 none, 1 opaque, 2 with alpha, 3 recoloured by the
// player colour, which then goes to the given pixel register.
int BindDiffuse(GRenderBlock& block, const GMaterial& material, const GMaterialRenderState& state,
                float (&playerColourRegister)[4])
{
    block.SetTexture(0, state.DiffuseOverride != 0 ? state.DiffuseOverride : material.DiffuseTexture);
    if (material.DiffuseTexture == 0)
        return 0;
    if (material.DiffuseHasAlpha)
        return 2;
    if (material.Properties.MultiColor && state.DiffuseOverride == 0)
    {
        Set4(playerColourRegister, state.PlayerColor);
        return 3;
    }
    return 1;
}

} // namespace

void GMaterial::Prepare(GRenderBlock& block, GViewport& viewport, const GScene& sceneObject,
                        const GLightToRender& light, uint8 alphaBlend, uint32 gradientMode, uint8 vertexColour,
                        uint32 matrixCount, const GMatrix3* matrices) const
{
    const GMaterialRenderState& state = RenderState;
    if (state.FlatSwitch != 0)
    {
        PrepareFlat(block, viewport, alphaBlend, vertexColour, matrixCount, matrices);
        return;
    }
    const GSceneShading& scene = sceneObject.Shading;
    const bool sun = light.BasePass != 0;

    int deformation = 0;
    const uint32 vsCount = Deformation(block, 21, matrixCount, matrices, deformation);
    block.AddPSConstants(21);
    block.AddVSConstants(int(vsCount));

    const int gradients = gradientMode == 1 ? 1 : 0;
    const int vertexColourEntry = vertexColour != 0 ? 1 : 0;
    int shadow = 0, underwater = 0, cloud = 0, fog = 0, textureTransform = 0, projected = 0, parcelFade = 0;
    int lightEntry = 0, diffuse = 0, specular = 0, normal = 0, illumination = 0;
    const int unitPass = state.UnitPassSwitch != 0 ? 1 : 0;

    if (unitPass != 0)
    {
        Set4(block.PSConstants[20], state.UnitPassColor);
        const GVector3 camera = viewport.GetPosition();
        Set4(block.VSConstants[8], camera.x, camera.y, camera.z, 0.1f);
        UnitPassState(block);
    }
    else
    {
        if (Engine.GetOption(kMaterialOption33) != 0 && state.ParcelFadeSwitch != 0)
        {
            parcelFade = 1;
            ParcelFadePlane(block, 20, matrixCount, matrices);
            if (sun)
                Set4(block.PSConstants[19], scene.FadeColor.r, scene.FadeColor.g, scene.FadeColor.b,
                     scene.FadeColor.a);
            else
                Set4(block.PSConstants[19], 0.0f, 0.0f, 0.0f, 0.0f);
        }
        textureTransform = TextureTransform(block, Aspect, InverseAspect) ? 1 : 0;

        // The normal-map entry first: it decides c15.
        const int bumpOption = Engine.GetOption(kBumpMapping);
        if (BumpTexture != 0 && bumpOption != 0)
            normal = !OffsetMapping ? 1 : bumpOption == 2 ? 3 : 2;

        Set4(block.VSConstants[15], 1.0f, 1.0f, 1.0f, state.FadeSwitch != 0 ? state.FadeAlpha : 1.0f);
        if (gradientMode == 0 && normal != 0)
        {
            const bool odd = (int64(2.0f * scene.GradientPhase) & 1) != 0;
            block.VSConstants[15][0] = odd ? 0.0f : 1.0f;
            block.VSConstants[15][1] = odd ? 1.0f : 0.0f;
            block.VSConstants[15][2] = 1.0f;
        }

        Set4(block.PSConstants[2], Properties.SpecScale, Properties.GlossScale, Properties.BumpScale,
             Properties.IllumScale);
        bool projectedLight = false;
        lightEntry =
            LightTerms(block, viewport, scene, light, block.PSConstants, "GMaterial::Prepare", projectedLight);
        projected = projectedLight ? 1 : 0;
        if (sun && lightEntry <= 1 && state.UnderwaterSwitch != 0)
            Set4(block.PSConstants[5], state.UnderwaterLight);

        diffuse = BindDiffuse(block, *this, state, block.PSConstants[18]);

        block.SetTexture(1, SpecularTexture);
        if (SpecularTexture != 0)
        {
            if (Properties.ReflectionScale != 0.0f && scene.ReflectionTexture != 0)
            {
                // View to world: the columns of the inverse view.
                const float* vi = viewport.GetViewInverse().m;
                for (int row = 0; row < 3; ++row)
                    Set4(block.PSConstants[8 + row], vi[row], vi[3 + row], vi[6 + row], vi[9 + row]);
                block.PSConstants[11][0] = Properties.ReflectionScale;
                block.SetTexture(4, scene.ReflectionTexture);
                specular = SpecularHasAlpha ? 4 : 3;
            }
            else
                specular = SpecularHasAlpha ? 2 : 1;
        }

        block.SetTexture(2, BumpTexture);

        if (sun)
        {
            if (Properties.RefractionScale != 0.0f && state.FadeSwitch != 0)
            {
                GMatrix4 projection;
                viewport.GetProjectionMatrix().Transpose(projection);
                for (int row = 0; row < 4; ++row)
                    Set4(block.PSConstants[12 + row], projection.m[row][0], projection.m[row][1],
                         projection.m[row][2], projection.m[row][3]);
                block.PSConstants[11][1] = Properties.RefractionScale;
                illumination = 2;
            }
            else
            {
                block.SetTexture(5, IllumTexture);
                illumination = IllumTexture != 0 ? 1 : 0;
            }
        }

        fog = Fog(block, scene);

        if (sun && state.UnderwaterSwitch != 0)
            underwater = Underwater(block, 16, true);

        if (Engine.GetOption(kCloudShadows) != 0 && sun && state.CloudTexture != 0)
        {
            block.SetTexture(6, state.CloudTexture);
            cloud = 1;
            block.PSConstants[6][0] = scene.CloudShadowValues[0];
            block.PSConstants[6][1] = scene.CloudShadowValues[1];
            CloudProjection(block, viewport, scene);
        }

        // A shadow map exists only for the odd methods; an even
        // one draws the light unshadowed.
        if (light.Shadows != 0 && (Engine.GetOption(kShadowMethod) & 1) != 0)
        {
            LightMatrix(block, scene);
            block.SetTexture(3, scene.ShadowTexture);
            shadow = 1;
        }
    }

    Blending(block, sun, alphaBlend, state.FadeSwitch != 0 && Properties.RefractionScale == 0.0f, DiffuseTexture);
    if (unitPass == 0 && state.StencilMarkSwitch != 0)
        block.SetStencilFunc(D3DCMP_ALWAYS, 1, kAllBits);

    Transforms(block, viewport, matrixCount, matrices);
    const GShaderTable& table = Table(Engine);
    block.VertexShader = table.GenericVS[shadow][underwater][cloud][gradients][vertexColourEntry][fog]
                                        [textureTransform][deformation][projected][parcelFade][unitPass];
    block.PixelShader = table.GenericPS[lightEntry][diffuse][specular][normal][illumination][underwater][cloud][0]
                                       [parcelFade][unitPass];
}

void GMaterial::PrepareFlat(GRenderBlock& block, GViewport& viewport, uint8 alphaBlend, uint8 vertexColour,
                            uint32 matrixCount, const GMatrix3* matrices) const
{
    const GMaterialRenderState& state = RenderState;
    int deformation = 0;
    block.AddVSConstants(int(Deformation(block, 27, matrixCount, matrices, deformation)));
    const int textureTransform = TextureTransform(block, Aspect, InverseAspect) ? 1 : 0;
    Set4(block.VSConstants[15], 1.0f, 1.0f, 1.0f, state.FadeSwitch != 0 ? state.FadeAlpha : 1.0f);
    block.SetTexture(0, DiffuseTexture);
    Transforms(block, viewport, matrixCount, matrices);
    if (alphaBlend != 0 || state.FadeSwitch != 0)
        block.SetAlphaMode(GRenderBlock::AlphaBlend, 128);
    else
        block.SetBlendMode(0, DiffuseTexture);
    const GShaderTable& table = Table(Engine);
    block.VertexShader = table.GenericFlatVS[vertexColour != 0 ? 1 : 0][textureTransform][deformation];
    block.PixelShader = table.GenericFlatPS[DiffuseTexture == 0 ? 0 : DiffuseHasAlpha ? 2 : 1];
}

void GMaterial::PrepareLow(GRenderBlock& block, GViewport& viewport, const GScene& sceneObject,
                           const GLightToRender& light, uint8 alphaBlend, uint32 /*gradientMode*/,
                           uint8 vertexColour, uint32 matrixCount, const GMatrix3* matrices) const
{
    const GMaterialRenderState& state = RenderState;
    const GSceneShading& scene = sceneObject.Shading;
    const bool sun = light.BasePass != 0;

    int deformation = 0;
    const uint32 vsCount = Deformation(block, 27, matrixCount, matrices, deformation);
    block.AddPSConstants(2);
    block.AddVSConstants(int(vsCount));

    int lightEntry = 0, shadow = 0, underwater = 0, fog = 0, textureTransform = 0, parcelFade = 0;
    int diffuse = 0, specular = 0;
    int vertexColourEntry = vertexColour != 0 ? 1 : 0;
    const int unitPass = state.UnitPassSwitch != 0 ? 1 : 0;

    if (unitPass != 0)
    {
        Set4(block.PSConstants[0], state.UnitPassColor);
        const GVector3 camera = viewport.GetPosition();
        Set4(block.VSConstants[8], camera.x, camera.y, camera.z, 0.1f);
        UnitPassState(block);
        vertexColourEntry = 0;
    }
    else
    {
        if (Engine.GetOption(kMaterialOption33) != 0 && state.ParcelFadeSwitch != 0)
        {
            parcelFade = 1;
            ParcelFadePlane(block, 16, matrixCount, matrices);
            if (sun)
                Set4(block.PSConstants[1], scene.FadeColor.r, scene.FadeColor.g, scene.FadeColor.b,
                     scene.FadeColor.a);
        }
        textureTransform = TextureTransform(block, Aspect, InverseAspect) ? 1 : 0;
        Set4(block.VSConstants[15], 1.0f, 1.0f, 1.0f, state.FadeSwitch != 0 ? state.FadeAlpha : 1.0f);
        Set4(block.VSConstants[20], Properties.SpecScale, Properties.GlossScale, Properties.BumpScale,
             Properties.IllumScale);
        bool projectedLight = false;
        lightEntry =
            LightTerms(block, viewport, scene, light, block.VSConstants + 18, "GMaterial::PrepareLow", projectedLight);

        diffuse = BindDiffuse(block, *this, state, block.PSConstants[0]);
        block.SetTexture(1, SpecularTexture);
        if (SpecularTexture != 0)
            specular = SpecularHasAlpha ? 2 : 1;

        fog = Fog(block, scene);
        if (sun && state.UnderwaterSwitch != 0)
            underwater = Underwater(block, 26, false);
        if (light.Shadows != 0 && (Engine.GetOption(kShadowMethod) & 1) != 0)
        {
            LightMatrix(block, scene);
            block.SetTexture(3, scene.ShadowTexture);
            shadow = 1;
        }
    }

    Blending(block, sun, alphaBlend, state.FadeSwitch != 0, DiffuseTexture);
    if (unitPass == 0 && state.StencilMarkSwitch != 0)
        block.SetStencilFunc(D3DCMP_ALWAYS, 1, kAllBits);

    Transforms(block, viewport, matrixCount, matrices);
    const GShaderTable& table = Table(Engine);
    block.VertexShader = table.GenericLowVS[lightEntry][shadow][underwater][vertexColourEntry][fog][textureTransform]
                                           [deformation][parcelFade][unitPass];
    block.PixelShader = table.GenericLowPS[shadow][diffuse][specular][underwater][parcelFade][unitPass];
}

void GMaterial::PrepareShadow(GRenderBlock& block, GViewport& viewport, const GScene& scene, uint32 matrixCount,
                              const GMatrix3* matrices) const
{
    const uint32 alpha = Engine.GetTextureAlpha(DiffuseTexture);
    if (alpha == GRenderBlock::AlphaBlend)
    {
        G_LOG_LOCATION(kMaterialPassSource, "GMaterial::PrepareShadow");
        GLogger::Panic("Engine->GetTextureAlpha(DiffuseTexture) == ALPHA_BLEND");
    }
    const int shadowMethod = Engine.GetOption(kShadowMethod);
    block.SetFogMode(GRenderBlock::FogOff, block.FogColor);
    block.CullMode = scene.Shading.ShadowCullMode;
    int deformation = 0;
    block.AddVSConstants(int(Deformation(block, 21, matrixCount, matrices, deformation)));
    int texture = 0;
    if (alpha == GRenderBlock::AlphaTest)
    {
        block.SetTexture(0, DiffuseTexture);
        texture = TextureTransform(block, Aspect, InverseAspect) ? 2 : 1;
        if (shadowMethod != 5)
            block.SetAlphaMode(GRenderBlock::AlphaTest, 128);
    }
    Transforms(block, viewport, matrixCount, matrices);
    const GShaderTable& table = Table(Engine);
    block.VertexShader = table.ShadowWriteVS[texture][deformation];
    block.PixelShader = table.ShadowWritePS[alpha == GRenderBlock::AlphaTest ? 1 : 0];
    if (shadowMethod != 3)
        LightMatrix(block, scene.Shading);
}

void GMaterial::PrepareTerrainShadow(GRenderBlock& block, GViewport& viewport, const GScene& scene)
{
    GEngine& engine = *GEngine::GetCurrent();
    block.SetFogMode(GRenderBlock::FogOff, block.FogColor);
    block.CullMode = scene.Shading.ShadowCullMode;
    block.AddVSConstants(21);
    Transforms(block, viewport, 0, nullptr);
    const GShaderTable& table = Table(engine);
    block.VertexShader = table.ShadowWriteVS[0][0];
    block.PixelShader = table.ShadowWritePS[0];
    if (engine.GetOption(kShadowMethod) != 3)
        LightMatrix(block, scene.Shading);
}

void GMaterial::PrepareSketch(GRenderBlock& block, uint32 texture, GViewport& viewport, const GScene& sceneObject,
                              const GLightToRender& light, uint8 alphaBlend)
{
    GEngine& engine = *GEngine::GetCurrent();
    const GSceneShading& scene = sceneObject.Shading;
    const bool sun = light.BasePass != 0;
    block.AddPSConstants(8);
    block.AddVSConstants(21);
    bool projected = false;
    const int lightEntry =
        LightTerms(block, viewport, scene, light, block.PSConstants, "GMaterial::PrepareSketch", projected);
    // The sketch has no shadow terms: the plain sun entry.
    const int pixelLight = lightEntry == 1 ? 0 : lightEntry;
    const int fog = Fog(block, scene);
    int underwater = 0;
    if (sun && RenderState.UnderwaterSwitch != 0)
    {
        underwater = Underwater(block, 16, true);
        if (pixelLight == 0)
            Set4(block.PSConstants[5], RenderState.UnderwaterLight);
    }
    block.SetTexture(0, texture);
    Blending(block, sun, alphaBlend, false, texture);
    Transforms(block, viewport, 0, nullptr);
    const GShaderTable& table = Table(engine);
    block.VertexShader = table.GenericVS[0][underwater][0][0][0][fog][0][0][projected ? 1 : 0][0][0];
    block.PixelShader = table.GenericPS[pixelLight][1][0][0][0][underwater][0][0][0][0];
}

void GMaterial::PrepareFlora(GRenderBlock& block, uint32 texture, GViewport& viewport, const GScene& sceneObject,
                             const GLightToRender& light, bool low)
{
    GEngine& engine = *GEngine::GetCurrent();
    const GSceneShading& scene = sceneObject.Shading;
    const bool sun = light.BasePass != 0;
    block.AddPSConstants(8);
    block.AddVSConstants(16);
    bool projected = false;
    const int lightEntry =
        LightTerms(block, viewport, scene, light, block.PSConstants, "GTerrain::PrepareFlora", projected);
    // Flora takes no shadow terms: the plain sun entry.
    const int pixelLight = lightEntry == 1 ? 0 : lightEntry;
    const int fog = Fog(block, scene);
    Set4(block.VSConstants[15], 1.0f, 1.0f, 1.0f, 1.0f);
    block.SetTexture(0, texture);
    // The sun's pass is the alpha-tested base; further lights add to it.
    block.SetBlendMode(sun ? 7 : 5, texture);
    Transforms(block, viewport, 0, nullptr);
    const GShaderTable& table = Table(engine);
    if (low)
    {
        block.VertexShader = table.FloraLowVS[pixelLight][0][0][fog][1][0];
        block.PixelShader = table.FloraLowPS[0][0][0];
    }
    else
    {
        block.VertexShader = table.FloraVS[0][0][fog][0];
        block.PixelShader = table.FloraPS[pixelLight][0][0];
    }
}
