#include "engine/render/RenderBlock.h"

#include <cstring>

#include "core/base/Logger.h"
#include "engine/include/Engine.h"

namespace
{
constexpr const char* kSource = "3d/RenderBlock";

// The last value sent to the device for each filtered state. Process-wide,
// main thread only, as the device is.
struct GStateCache
{
    uint32 VertexShader = 0;
    uint32 ShadeMode = D3DSHADE_GOURAUD;
    uint32 CullMode = D3DCULL_CW;
    uint8 ScissorEnable = 0;
    int32 ScissorRect[4] = {};
    uint32 PixelShader = 0;
    uint32 StageMask = 0;
    uint32 FogMode = GRenderBlock::FogOff;
    uint32 FogColor = 0;
    uint8 ColorWriteMask = 15;
    uint32 BlendOp = D3DBLENDOP_ADD;
    uint8 AlphaBlendEnable = 0;
    uint8 SeparateAlphaBlendEnable = 0;
    uint8 AlphaTestEnable = 0;
    uint8 ZEnable = 1;
    uint32 ZFunc = D3DCMP_LESSEQUAL;
    uint8 ZWriteEnable = 1;
    uint8 StencilEnable = 0;
};

GStateCache Cache;
uint8 SceneFogEnable = 0;
uint32 SceneFogColor = 0;

[[noreturn]] void TooManyConstants(int line, const char* function, const char* kind, int64 count)
{
    GLogger::SetLocation(kSource, line, function);
    GLogger::Panic("Too many %s shader constants (%lld)", kind, static_cast<long long>(count));
}

// Sends a filtered state when it differs from the cache.
template <typename T> inline void SendCached(Platform::GDevice& device, uint32 state, T value, T& cached)
{
    if (value != cached)
    {
        cached = value;
        device.SetRenderState(state, uint32(value));
    }
}
} // namespace

const GRenderBlock GRenderBlock::DefaultBlock;

GRenderBlock::GRenderBlock()
{
    // Zeroes the padding too, so copies and comparisons of state parts
    // are of defined bytes.
    std::memset(static_cast<void*>(this), 0, kRenderBlockStateSize);
    ShadeMode = D3DSHADE_GOURAUD;
    CullMode = D3DCULL_CW;
    ScissorEnable = 0;
    PixelShader = 0;
    NumPSConstants = 0;
    TextureMask = 0;
    FogMode = FogScene;
    FogColor = 0;
    ColorWriteMask = 15;
    BlendOp = D3DBLENDOP_ADD;
    AlphaBlendEnable = 0;
    SrcBlend = D3DBLEND_ONE;
    DestBlend = D3DBLEND_ZERO;
    SeparateAlphaBlendEnable = 0;
    SrcBlendAlpha = D3DBLEND_ONE;
    DestBlendAlpha = D3DBLEND_ZERO;
    AlphaTestEnable = 0;
    AlphaRef = 0;
    AlphaFunc = D3DCMP_ALWAYS;
    ZEnable = 1;
    ZFunc = D3DCMP_LESSEQUAL;
    ZWriteEnable = 1;
    StencilEnable = 1;
    StencilFail = D3DSTENCILOP_KEEP;
    StencilZFail = D3DSTENCILOP_KEEP;
    StencilPass = D3DSTENCILOP_REPLACE;
    StencilFunc = D3DCMP_ALWAYS;
    StencilRef = 0;
    StencilMask = 0xFFFFFFFFu;
    StencilWriteMask = 0xFFFFFFFFu;
}

void GRenderBlock::CopyState(const GRenderBlock& other)
{
    std::memcpy(static_cast<void*>(this), &other, kRenderBlockStateSize);
}

void GRenderBlock::AddVSConstants(int count)
{
    if (count <= 0)
        return;
    if (int64(NumVSConstants) + count > MaxVSConstants)
        TooManyConstants(__LINE__, "GRenderBlock::AddVSConstants", "vertex", int64(NumVSConstants) + count);
    NumVSConstants += uint32(count);
}

void GRenderBlock::AddPSConstants(int count)
{
    if (count <= 0)
        return;
    if (int64(NumPSConstants) + count > MaxPSConstants)
        TooManyConstants(__LINE__, "GRenderBlock::AddPSConstants", "pixel", int64(NumPSConstants) + count);
    NumPSConstants += uint32(count);
}

void GRenderBlock::SetScissorRect(const int32 rect[4])
{
    ScissorEnable = 1;
    std::memcpy(ScissorRect, rect, sizeof ScissorRect);
}

void GRenderBlock::SetTexture(uint32 stage, uint32 texture)
{
    // Stages are 0-7: a handle for any other stage is not stored, so it
    // never lands outside the array; Apply binds stages 0-7 only.
    if (stage < uint32(MaxStages))
        Textures[stage] = texture;
    TextureMask |= 1u << (stage % 32);
}

void GRenderBlock::SetFogMode(uint32 mode, uint32 color)
{
    FogMode = mode;
    FogColor = color;
}

void GRenderBlock::SetStencilFunc(uint32 func, uint32 ref, uint32 mask)
{
    StencilFunc = func;
    StencilRef = ref;
    StencilMask = mask;
}

void GRenderBlock::SetStencilOp(uint32 fail, uint32 zfail, uint32 pass)
{
    StencilFail = fail;
    StencilZFail = zfail;
    StencilPass = pass;
}

void GRenderBlock::SetAlphaMode(uint32 kind, uint8 ref)
{
    BlendOp = D3DBLENDOP_ADD;
    if (kind == AlphaBlend)
    {
        AlphaBlendEnable = 1;
        SrcBlend = D3DBLEND_SRCALPHA;
        DestBlend = D3DBLEND_INVSRCALPHA;
        AlphaTestEnable = 1;
        AlphaRef = 4;
        AlphaFunc = D3DCMP_GREATER;
        ZWriteEnable = 0;
        StencilEnable = 0;
        return;
    }
    AlphaBlendEnable = 0;
    SrcBlend = D3DBLEND_ONE;
    DestBlend = D3DBLEND_ZERO;
    AlphaTestEnable = kind == AlphaTest ? 1 : 0;
    AlphaRef = kind == AlphaTest ? ref : 0;
    AlphaFunc = kind == AlphaTest ? uint32(D3DCMP_GREATER) : uint32(D3DCMP_ALWAYS);
    ZWriteEnable = 1;
    StencilEnable = 1;
}

namespace
{
struct GBlendPreset
{
    uint32 BlendOp;
    uint32 SrcBlend;
    uint32 DestBlend;
    bool Tested; // alpha blend with test: depth and stencil writes stay on
    bool BlackFog;
};

// Modes 1-9.
constexpr GBlendPreset kBlendPresets[9] = {
    {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE, false, true},               // additive
    {D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false, false},     // darken by source colour
    {D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, false, false},        // multiply
    {D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, false, false},   // multiply x2
    {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE, false, true},          // alpha-weighted additive
    {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, false}, // alpha blend
    {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, false},  // alpha blend with test
    {D3DBLENDOP_MAX, D3DBLEND_ONE, D3DBLEND_ONE, false, false},              // maximum
    {D3DBLENDOP_MAX, D3DBLEND_SRCALPHA, D3DBLEND_ONE, false, false},         // alpha-weighted maximum
};
} // namespace

void GRenderBlock::SetBlendMode(uint32 mode, uint32 texture)
{
    if (mode < 1 || mode > 9)
    {
        GEngine* engine = GEngine::GetCurrent();
        const uint32 kind = engine != nullptr ? engine->GetTextureAlpha(texture) : uint32(AlphaNone);
        SetAlphaMode(kind, 128);
        return;
    }
    const GBlendPreset& preset = kBlendPresets[mode - 1];
    BlendOp = preset.BlendOp;
    AlphaBlendEnable = 1;
    SrcBlend = preset.SrcBlend;
    DestBlend = preset.DestBlend;
    ZWriteEnable = preset.Tested ? 1 : 0;
    StencilEnable = preset.Tested ? 1 : 0;
    AlphaTestEnable = preset.Tested ? 1 : 0;
    AlphaRef = preset.Tested ? 4 : 0;
    AlphaFunc = preset.Tested ? uint32(D3DCMP_GREATER) : uint32(D3DCMP_ALWAYS);
    if (preset.BlackFog)
        FogMode = FogSceneBlack;
}

void GRenderBlock::SaveBlendState(GBlendState& out) const
{
    out.ZEnable = ZEnable;
    out.ZFunc = ZFunc;
    out.ZWriteEnable = ZWriteEnable;
    out.StencilEnable = StencilEnable;
    out.StencilFail = StencilFail;
    out.StencilZFail = StencilZFail;
    out.StencilPass = StencilPass;
    out.StencilFunc = StencilFunc;
    out.StencilRef = StencilRef;
    out.StencilMask = StencilMask;
    out.StencilWriteMask = StencilWriteMask;
    out.ColorWriteMask = ColorWriteMask;
    out.BlendOp = BlendOp;
    out.AlphaBlendEnable = AlphaBlendEnable;
    out.SrcBlend = SrcBlend;
    out.DestBlend = DestBlend;
    out.SeparateAlphaBlendEnable = SeparateAlphaBlendEnable;
    out.SrcBlendAlpha = SrcBlendAlpha;
    out.DestBlendAlpha = DestBlendAlpha;
    out.AlphaTestEnable = AlphaTestEnable;
    out.AlphaRef = AlphaRef;
    out.AlphaFunc = AlphaFunc;
    out.FogMode = FogMode;
}

void GRenderBlock::RestoreBlendState(const GBlendState& in)
{
    ZEnable = in.ZEnable;
    ZFunc = in.ZFunc;
    ZWriteEnable = in.ZWriteEnable;
    StencilEnable = in.StencilEnable;
    StencilFail = in.StencilFail;
    StencilZFail = in.StencilZFail;
    StencilPass = in.StencilPass;
    StencilFunc = in.StencilFunc;
    StencilRef = in.StencilRef;
    StencilMask = in.StencilMask;
    StencilWriteMask = in.StencilWriteMask;
    ColorWriteMask = in.ColorWriteMask;
    BlendOp = in.BlendOp;
    AlphaBlendEnable = in.AlphaBlendEnable;
    SrcBlend = in.SrcBlend;
    DestBlend = in.DestBlend;
    SeparateAlphaBlendEnable = in.SeparateAlphaBlendEnable;
    SrcBlendAlpha = in.SrcBlendAlpha;
    DestBlendAlpha = in.DestBlendAlpha;
    AlphaTestEnable = in.AlphaTestEnable;
    AlphaRef = in.AlphaRef;
    AlphaFunc = in.AlphaFunc;
    FogMode = in.FogMode;
}

void GRenderBlock::Apply() const
{
    GEngine& engine = *GEngine::GetCurrent();
    Platform::GDevice& device = *engine.GetDevice();

    // 1-2. Vertex shader and its constants (never filtered). A count past
    // the register file would make the device read past this block.
    if (VertexShader != Cache.VertexShader)
    {
        engine.SetVertexShader(VertexShader);
        Cache.VertexShader = VertexShader;
    }
    if (NumVSConstants != 0)
    {
        if (NumVSConstants > uint32(MaxVSConstants))
            TooManyConstants(__LINE__, "GRenderBlock::Apply", "vertex", NumVSConstants);
        device.SetVertexShaderConstantF(0, &VSConstants[0][0], NumVSConstants);
    }

    // 3-4.
    SendCached(device, D3DRS_SHADEMODE, ShadeMode, Cache.ShadeMode);
    SendCached(device, D3DRS_CULLMODE, CullMode, Cache.CullMode);

    // 5. Scissor: the rectangle is filtered only while the test stays on.
    if (ScissorEnable != 0)
    {
        const bool wasOn = Cache.ScissorEnable != 0;
        if (!wasOn)
        {
            Cache.ScissorEnable = 1;
            device.SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
        }
        if (!wasOn || std::memcmp(ScissorRect, Cache.ScissorRect, sizeof ScissorRect) != 0)
        {
            std::memcpy(Cache.ScissorRect, ScissorRect, sizeof ScissorRect);
            Platform::GDeviceRect rect;
            rect.Left = ScissorRect[0];
            rect.Top = ScissorRect[1];
            rect.Right = ScissorRect[2];
            rect.Bottom = ScissorRect[3];
            device.SetScissorRect(rect);
        }
    }
    else if (Cache.ScissorEnable != 0)
    {
        Cache.ScissorEnable = 0;
        device.SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    }

    // 6-7. Pixel shader and its constants.
    if (PixelShader != Cache.PixelShader)
    {
        engine.SetPixelShader(PixelShader);
        Cache.PixelShader = PixelShader;
    }
    if (NumPSConstants != 0)
    {
        if (NumPSConstants > uint32(MaxPSConstants))
            TooManyConstants(__LINE__, "GRenderBlock::Apply", "pixel", NumPSConstants);
        device.SetPixelShaderConstantF(0, &PSConstants[0][0], NumPSConstants);
    }

    // 8. Textures: every stage this block or the previous one used, so a
    // stage the previous block left bound is unbound.
    const uint32 stages = engine.GetTextureStages() < uint32(MaxStages) ? engine.GetTextureStages()
                                                                          : uint32(MaxStages);
    const uint32 mask = TextureMask | Cache.StageMask;
    for (uint32 stage = 0; stage < stages; ++stage)
        if ((mask & (1u << stage)) != 0)
            engine.ApplyTexture(stage, Textures[stage]);
    Cache.StageMask = TextureMask;

    // 9. Fog.
    if (FogMode != Cache.FogMode || (FogMode == FogOwnColor && FogColor != Cache.FogColor))
    {
        switch (FogMode)
        {
        case FogScene:
        case FogSceneBlack:
            if (SceneFogEnable != 0)
            {
                device.SetRenderState(D3DRS_FOGCOLOR, FogMode == FogScene ? SceneFogColor : 0u);
                device.SetRenderState(D3DRS_FOGENABLE, 1);
            }
            else
                device.SetRenderState(D3DRS_FOGENABLE, 0);
            break;
        case FogOff:
            device.SetRenderState(D3DRS_FOGENABLE, 0);
            break;
        case FogOwnColor:
            device.SetRenderState(D3DRS_FOGCOLOR, FogColor);
            device.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
            device.SetRenderState(D3DRS_FOGENABLE, 1);
            Cache.FogColor = FogColor;
            break;
        default:
            break;
        }
        Cache.FogMode = FogMode;
    }

    // 10-11. A block that writes no colour leaves blending and alpha test
    // as they are.
    SendCached(device, D3DRS_COLORWRITEENABLE, ColorWriteMask, Cache.ColorWriteMask);
    if (ColorWriteMask != 0)
    {
        SendCached(device, D3DRS_BLENDOP, BlendOp, Cache.BlendOp);
        SendCached(device, D3DRS_ALPHABLENDENABLE, AlphaBlendEnable, Cache.AlphaBlendEnable);
        if (AlphaBlendEnable != 0)
        {
            device.SetRenderState(D3DRS_SRCBLEND, SrcBlend);
            device.SetRenderState(D3DRS_DESTBLEND, DestBlend);
        }
        SendCached(device, D3DRS_SEPARATEALPHABLENDENABLE, SeparateAlphaBlendEnable,
                   Cache.SeparateAlphaBlendEnable);
        if (SeparateAlphaBlendEnable != 0)
        {
            device.SetRenderState(D3DRS_SRCBLENDALPHA, SrcBlendAlpha);
            device.SetRenderState(D3DRS_DESTBLENDALPHA, DestBlendAlpha);
        }
        SendCached(device, D3DRS_ALPHATESTENABLE, AlphaTestEnable, Cache.AlphaTestEnable);
        if (AlphaTestEnable != 0)
        {
            device.SetRenderState(D3DRS_ALPHAREF, AlphaRef);
            device.SetRenderState(D3DRS_ALPHAFUNC, AlphaFunc);
        }
    }

    // 12. With the depth test off, function and write are left as they are.
    SendCached(device, D3DRS_ZENABLE, ZEnable, Cache.ZEnable);
    if (ZEnable != 0)
    {
        SendCached(device, D3DRS_ZFUNC, ZFunc, Cache.ZFunc);
        SendCached(device, D3DRS_ZWRITEENABLE, ZWriteEnable, Cache.ZWriteEnable);
    }

    // 13.
    SendCached(device, D3DRS_STENCILENABLE, StencilEnable, Cache.StencilEnable);
    if (StencilEnable != 0)
    {
        device.SetRenderState(D3DRS_STENCILFAIL, StencilFail);
        device.SetRenderState(D3DRS_STENCILZFAIL, StencilZFail);
        device.SetRenderState(D3DRS_STENCILPASS, StencilPass);
        device.SetRenderState(D3DRS_STENCILFUNC, StencilFunc);
        device.SetRenderState(D3DRS_STENCILREF, StencilRef);
        device.SetRenderState(D3DRS_STENCILMASK, StencilMask);
        device.SetRenderState(D3DRS_STENCILWRITEMASK, StencilWriteMask);
    }
}

void GRenderBlock::SetSceneFog(uint8 on, uint32 color)
{
    SceneFogEnable = on;
    SceneFogColor = color;
    Cache.FogMode = FogOff;
    Cache.FogColor = 0;
    if (GEngine* engine = GEngine::GetCurrent(); engine != nullptr && engine->GetDevice() != nullptr)
        engine->GetDevice()->SetRenderState(D3DRS_FOGENABLE, 0);
}

void GRenderBlock::ResetScissor()
{
    Cache.ScissorEnable = 0;
    if (GEngine* engine = GEngine::GetCurrent(); engine != nullptr && engine->GetDevice() != nullptr)
        engine->GetDevice()->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
}

void GRenderBlock::ResetStateCache()
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr || engine->GetDevice() == nullptr)
        return;
    Platform::GDevice& device = *engine->GetDevice();

    engine->SetVertexShader(0);
    Cache.VertexShader = 0;
    Cache.ShadeMode = D3DSHADE_GOURAUD;
    device.SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    Cache.CullMode = D3DCULL_CW;
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    Cache.ScissorEnable = 0;
    device.SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    engine->SetPixelShader(0);
    Cache.PixelShader = 0;
    SceneFogEnable = 0;
    SceneFogColor = 0;
    Cache.FogMode = FogOff;
    Cache.FogColor = 0;
    device.SetRenderState(D3DRS_FOGENABLE, 0);
    const uint32 stages = engine->GetTextureStages() < uint32(MaxStages) ? engine->GetTextureStages()
                                                                           : uint32(MaxStages);
    Cache.StageMask = stages >= 32 ? 0xFFFFFFFFu : (1u << stages) - 1u;
    Cache.ColorWriteMask = 15;
    device.SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    Cache.BlendOp = D3DBLENDOP_ADD;
    device.SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    Cache.AlphaBlendEnable = 0;
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    Cache.SeparateAlphaBlendEnable = 0;
    device.SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
    Cache.AlphaTestEnable = 0;
    device.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    Cache.ZEnable = 1;
    device.SetRenderState(D3DRS_ZENABLE, 1);
    Cache.ZFunc = D3DCMP_LESSEQUAL;
    device.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    Cache.ZWriteEnable = 1;
    device.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    Cache.StencilEnable = 0;
    device.SetRenderState(D3DRS_STENCILENABLE, 0);
}
