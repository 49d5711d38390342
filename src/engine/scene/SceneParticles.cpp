// The scene's side of the particle renderers: the light their colours take
// and the render block and draws of one particle system's vertex list.

#include <algorithm>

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
