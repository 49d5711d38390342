#pragma once
// GRenderBlock: one draw as a plain record. The state part (shaders and
// their constants, the textures of eight stages, fog, colour mask,
// blending, alpha test, depth, stencil, culling, scissor) is sent to the
// device by Apply through a process-wide cache that filters what the device
// already holds; the geometry part is read only by the engine's render-block
// queue (GEngine::AddRenderBlock and the flushes).
//
// Renderers never set device state themselves: they fill a block (presets
// for groups of fields, single fields directly), apply it and draw through
// the engine's draw calls, or queue it. Numbers are the Direct3D 9 render
// state values (platform/D3DTypes.h).
//
// Anything that changes device state behind Apply must restore it or call
// ResetStateCache / ResetScissor, or the cache goes stale. Main thread only.

#include <cstddef>

#include "platform/D3DTypes.h"
#include "platform/Types.h"

// The fields SaveBlendState / RestoreBlendState carry (the 2D layer brackets
// temporary blend changes with them).
struct GBlendState
{
    uint8 ZEnable;
    uint32 ZFunc;
    uint8 ZWriteEnable;
    uint8 StencilEnable;
    uint32 StencilFail;
    uint32 StencilZFail;
    uint32 StencilPass;
    uint32 StencilFunc;
    uint32 StencilRef;
    uint32 StencilMask;
    uint32 StencilWriteMask;
    uint8 ColorWriteMask;
    uint32 BlendOp;
    uint8 AlphaBlendEnable;
    uint32 SrcBlend;
    uint32 DestBlend;
    uint8 SeparateAlphaBlendEnable;
    uint32 SrcBlendAlpha;
    uint32 DestBlendAlpha;
    uint8 AlphaTestEnable;
    uint8 AlphaRef;
    uint32 AlphaFunc;
    uint32 FogMode;
};

struct GRenderBlock
{
    static constexpr int MaxVSConstants = 256;
    static constexpr int MaxPSConstants = 100;
    static constexpr int MaxStages = 8;

    // Fog modes.
    enum : uint32
    {
        FogScene = 0,      // the scene fog
        FogSceneBlack = 1, // the scene fog drawn in black (additive blends)
        FogOff = 2,
        FogOwnColor = 3, // FogColor, whatever the scene says
    };

    // Alpha kinds of a texture (SetAlphaMode).
    enum : uint32
    {
        AlphaNone = 0,
        AlphaTest = 1,
        AlphaBlend = 2,
    };

    // --- State part ------------------------------------------------------
    uint32 VertexShader;
    float VSConstants[MaxVSConstants][4];
    uint32 NumVSConstants;
    uint32 ShadeMode;
    uint32 CullMode;
    uint8 ScissorEnable;
    int32 ScissorRect[4]; // left, top, right, bottom
    uint32 PixelShader;
    float PSConstants[MaxPSConstants][4];
    uint32 NumPSConstants;
    uint32 Textures[MaxStages];
    uint32 TextureMask;
    uint32 FogMode;
    uint32 FogColor;
    uint8 ColorWriteMask;
    uint32 BlendOp;
    uint8 AlphaBlendEnable;
    uint32 SrcBlend;
    uint32 DestBlend;
    uint8 SeparateAlphaBlendEnable;
    uint32 SrcBlendAlpha;
    uint32 DestBlendAlpha;
    uint8 AlphaTestEnable;
    uint8 AlphaRef;
    uint32 AlphaFunc;
    uint8 ZEnable;
    uint32 ZFunc;
    uint8 ZWriteEnable;
    uint8 StencilEnable;
    uint32 StencilFail;
    uint32 StencilZFail;
    uint32 StencilPass;
    uint32 StencilFunc;
    uint32 StencilRef;
    uint32 StencilMask;
    uint32 StencilWriteMask;

    // --- Geometry part (the queue's) ---------------------------------------
    uint32 IndexBuffer = 0;
    uint32 VertexBuffers[3] = {};
    uint32 StreamOffsets[3] = {};
    uint32 VertexFormat = 0; // 0: the format binding the buffers selects
    uint32 PrimitiveType = 0;
    uint32 MinIndex = 0;
    uint32 NumVertices = 0;
    uint32 StartIndex = 0;
    uint32 PrimitiveCount = 0;
    uint8 Drawn = 0;
    uint32 Transparent = 0;
    float SortKey = 0.0f; // greater keys are drawn first

    // The state part to the defaults; a default block writes stencil
    // reference 0 wherever it draws.
    GRenderBlock();

    // Copies the state part of another block; the geometry stays.
    void CopyState(const GRenderBlock& other);

    // After writing registers from NumVSConstants / NumPSConstants on, adds
    // count to the number; 0 or less changes nothing. Counts that would
    // pass the register file stop the program.
    void AddVSConstants(int count);
    void AddPSConstants(int count);

    void SetScissorRect(const int32 rect[4]);
    void SetTexture(uint32 stage, uint32 texture);
    void SetFogMode(uint32 mode, uint32 color);
    void SetStencilEnable(uint8 on) { StencilEnable = on; }
    void SetStencilFunc(uint32 func, uint32 ref, uint32 mask);
    void SetStencilOp(uint32 fail, uint32 zfail, uint32 pass);

    // Presets by a texture's alpha kind (AlphaNone, AlphaTest, AlphaBlend).
    void SetAlphaMode(uint32 kind, uint8 ref);
    // Blend presets 1-9; any other mode takes the alpha preset of the
    // texture's alpha kind with reference 128.
    void SetBlendMode(uint32 mode, uint32 texture);

    void SaveBlendState(GBlendState& out) const;
    void RestoreBlendState(const GBlendState& in);

    // Sends the state part to the engine's device, only what the cache says
    // differs (plus constants and the dependent states always sent).
    void Apply() const;

    // A block in the constructor's state, made when the program starts.
    static const GRenderBlock DefaultBlock;

    // The scene fog read by fog modes 0 and 1; the next block with fog sends
    // its fog state again.
    static void SetSceneFog(uint8 on, uint32 color);
    // Scissor test off, device and cache (a render target was selected).
    static void ResetScissor();
    // Device and cache to the baseline (the device was created or reset).
    static void ResetStateCache();
};

// Where the geometry part starts: everything before it is the state part.
inline constexpr size_t kRenderBlockStateSize = offsetof(GRenderBlock, IndexBuffer);
