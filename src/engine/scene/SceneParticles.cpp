// The scene's side of the particle renderers: the light their colours take
// and the render block and draws of one particle system's vertex list; the
// flares' occlusion queries and draws.

#include <algorithm>
#include <cstring>

#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderRecords.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "platform/Device.h"

namespace
{
// A water surface's particles are drawn this much nearer in depth than the
// surface they lie on.
constexpr float kSceneParticleWaterBias = 0.00001f;
// The ring is cut at whole quads (and so at whole tape segments of twelve).
constexpr uint32 kSceneParticleQuadVertices = 6;
// Blend preset of the add mode: source alpha onto the target, fog in black.
constexpr uint32 kSceneParticleAddPreset = 5;
// The flare's test quad counts pixels only; the flare itself adds its
// light, source alpha onto the picture.
constexpr uint8 kSceneFlareAllChannels = 0x0F;
} // namespace

GColor GScene::GetParticleLight()
{
    return GColor(Shading.AmbientColor.r + SunColor.r, Shading.AmbientColor.g + SunColor.g,
                  Shading.AmbientColor.b + SunColor.b, 1.0f);
}

void GScene::DrawParticles(GIViewport* iviewport, const GParticleDraw& draw, const GVertexVolumetricParticle* vertices,
                           uint32 count)
{
    if (count == 0 || GetEngineDevice() == nullptr)
        return;
    auto* viewport = static_cast<GViewport*>(iviewport);
    const GShaderTable* shaders = Shaders.GetShaderTable();
    const bool fog = Shading.FogEnd > Shading.FogStart;
    const bool volumetric = GetOption(kSoftParticles) != 0 && !draw.Water && DistanceTexture != 0;

    GRenderBlock block;
    if (draw.Water)
        viewport->SetProjectionConstantsBiased(block, kSceneParticleWaterBias);
    else
        viewport->SetProjectionConstants(block);
    // The positions are world positions.
    GMatrix3 identity;
    identity.SetIdentity();
    viewport->SetWorldViewConstants(identity, block);
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 4; ++k)
            block.VSConstants[7 + axis][k] = draw.Axes[axis][k];
    for (int k = 0; k < 4; ++k)
    {
        block.VSConstants[10][k] = 0.0f;
        block.VSConstants[11][k] = 0.0f;
    }
    if (fog)
        WriteFogConstants(block, 10);
    block.SetTexture(0, draw.Texture);
    block.SetTexture(1, 0);
    if (volumetric)
    {
        block.SetTexture(1, DistanceTexture);
        const int32 w = GetOption(kParticleDepthWidth);
        const int32 h = GetOption(kParticleDepthHeight);
        block.VSConstants[11][0] = w > 0 ? 1.0f / float(w) : 0.0f;
        block.VSConstants[11][1] = h > 0 ? 1.0f / float(h) : 0.0f;
    }
    block.AddVSConstants(12);
    block.CullMode = D3DCULL_NONE;
    switch (draw.RenderMode)
    {
    case PARTICLE_RENDER_MODE_BLEND:
        block.SetAlphaMode(GRenderBlock::AlphaBlend, 128);
        block.SetFogMode(fog ? GRenderBlock::FogScene : GRenderBlock::FogOff, 0);
        break;
    case PARTICLE_RENDER_MODE_ADD:
        block.SetBlendMode(kSceneParticleAddPreset, draw.Texture);
        if (!fog)
            block.SetFogMode(GRenderBlock::FogOff, 0);
        break;
    default:
        block.SetAlphaMode(GRenderBlock::AlphaNone, 0);
        block.SetFogMode(GRenderBlock::FogOff, 0);
        break;
    }
    if (shaders != nullptr)
    {
        const int shape = std::clamp(int(draw.Shape), 0, 4);
        block.VertexShader = shaders->ParticleVS[shape][fog ? 1 : 0][volumetric ? 1 : 0][0];
        block.PixelShader = shaders->ParticlePS[volumetric ? 1 : 0];
    }
    block.Apply();

    // More vertices than the ring holds are drawn in several draws, each cut
    // at a whole quad, instead of stopping the program.
    uint32 done = 0;
    while (done < count)
    {
        uint32 room = 0;
        auto* out = static_cast<GVertexVolumetricParticle*>(
            Buffers.LockDynamicVBRemaining(Buffers.FormatVolumetricParticle, kSceneParticleQuadVertices, room));
        room -= room % kSceneParticleQuadVertices;
        const uint32 n = std::min(room, count - done);
        std::copy(vertices + done, vertices + done + n, out);
        Buffers.UnlockDynamicVB();
        Buffers.DrawDynamicVB(D3DPT_TRIANGLELIST, n / 3);
        Buffers.AdvanceDynamicVB(n);
        done += n;
    }
}

uint32 GScene::CreateFlareQuery()
{
    uint32 handle = 0;
    if (GetEngineDevice() != nullptr)
        Engine.CreateOcclusionQuery(handle, 0, FrameCounter, 0, 0);
    return handle;
}

uint32 GScene::ReadFlareQuery(uint32 query)
{
    // A query already read keeps its count (and no device object).
    return Engine.GetQuery(query) != nullptr ? Engine.GetQueryResult(query) : 0;
}

void GScene::DestroyFlareQuery(uint32 query)
{
    if (Engine.GetQuery(query) != nullptr)
        Engine.DestroyQuery(query);
}

void GScene::DrawFlare(GIViewport* iviewport, const GFlareDraw& draw, const GFlareVertex* quad, uint32 query)
{
    if (GetEngineDevice() == nullptr)
        return;
    auto* viewport = static_cast<GViewport*>(iviewport);
    const GShaderTable* shaders = Shaders.GetShaderTable();
    const bool fog = !draw.Occlusion && Shading.FogEnd > Shading.FogStart;

    GRenderBlock block;
    viewport->SetProjectionConstants(block);
    GMatrix3 identity;
    identity.SetIdentity();
    viewport->SetWorldViewConstants(identity, block);
    block.VSConstants[7][0] = draw.Up.x;
    block.VSConstants[7][1] = draw.Up.y;
    block.VSConstants[7][2] = draw.Up.z;
    block.VSConstants[7][3] = 0.0f;
    block.VSConstants[8][0] = float(viewport->GetWidth());
    block.VSConstants[8][1] = float(viewport->GetHeight());
    block.VSConstants[8][2] = 0.0f;
    block.VSConstants[8][3] = 0.0f;
    for (int k = 0; k < 4; ++k)
        block.VSConstants[9][k] = 0.0f;
    if (fog)
        WriteFogConstants(block, 9);
    block.AddVSConstants(10);
    block.CullMode = D3DCULL_NONE;
    block.SetTexture(0, draw.Texture);
    block.StencilEnable = 0;
    block.ZEnable = 1;
    block.ZWriteEnable = 0;
    if (draw.Occlusion)
    {
        block.ColorWriteMask = 0;
        block.AlphaBlendEnable = 0;
        block.SetFogMode(GRenderBlock::FogOff, 0);
    }
    else
    {
        // Drawn over whatever hides it partly: its visibility is the test's.
        block.ZEnable = 0;
        block.ColorWriteMask = kSceneFlareAllChannels;
        block.AlphaBlendEnable = 1;
        block.SrcBlend = D3DBLEND_SRCALPHA;
        block.DestBlend = D3DBLEND_ONE;
        block.SetFogMode(fog ? GRenderBlock::FogSceneBlack : GRenderBlock::FogOff, 0);
    }
    if (shaders != nullptr)
    {
        block.VertexShader = shaders->FlareVS[draw.Occlusion ? 1 : 0][fog ? 1 : 0];
        block.PixelShader = shaders->FlarePS[draw.Occlusion ? 1 : 0];
    }
    block.Apply();

    uint32 room = 0;
    auto* out = static_cast<uint8*>(Buffers.LockDynamicVBRemaining(Buffers.FormatPDT2x3, kFlareQuadVertices, room));
    // The engine's 36-byte vertex, field by field.
    for (uint32 i = 0; i < kFlareQuadVertices; ++i)
    {
        const GFlareVertex& v = quad[i];
        const float head[3] = {v.X, v.Y, v.Z};
        const float tail[5] = {v.U, v.V, v.CornerX, v.CornerY, v.Size};
        uint8* at = out + i * 36;
        std::memcpy(at, head, sizeof(head));
        std::memcpy(at + 12, &v.Colour, 4);
        std::memcpy(at + 16, tail, sizeof(tail));
    }
    Buffers.UnlockDynamicVB();
    if (query != 0)
        Engine.BeginQuery(query);
    Buffers.DrawDynamicVB(D3DPT_TRIANGLELIST, 2);
    if (query != 0)
        Engine.EndQuery(query);
    Buffers.AdvanceDynamicVB(kFlareQuadVertices);
}
