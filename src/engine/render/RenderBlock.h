#pragma once
// GRenderBlock: one draw as a plain record. The state part (shaders and
// their constants, the textures of eight stages, fog, colour mask,
// blending, alpha test, depth, stencil, culling, scissor) is sent to the
// device by Apply through the engine's state cache (GRenderStateCache),
// which filters what the device already holds; the geometry part is read
// only by the engine's render-block queue (GEngine::AddRenderBlock and the
// flushes).
//
// The constant registers are not inline: VSConstants and PSConstants are
// small views over segments of 16 registers taken from a recycled pool as
// registers are written (GShaderConstants below), so a block that sets a
// few registers costs a few registers, not 5.7 KB of zeroes, and the
// registers of a queue's blocks lie close together. They read and write
// like the arrays they replace.
//
// Renderers never set device state themselves: they fill a block (presets
// for groups of fields, single fields directly), apply it and draw through
// the engine's draw calls, or queue it. Numbers are the Direct3D 9 render
// state values (platform/D3DTypes.h).
//
// Anything that changes device state behind Apply must restore it or call
// ResetStateCache / ResetScissor, or the cache goes stale. Main thread only.

#include <cstddef>
#include <type_traits>

#include "platform/D3DTypes.h"
#include "platform/Types.h"

// Register files come from one pool of fixed-size files (segments of 16
// registers, and whole files of a stage's size), handed back when their
// block goes (or when its queue slot is reused), so a steady frame allocates
// nothing. Main thread only, as the device is.
using GRegisterFile = float (*)[4];
namespace RegisterPool
{
GRegisterFile Acquire(uint32 registers);
void Release(GRegisterFile file, uint32 registers);
// Files held by blocks, and files allocated in all (for tests).
uint32 FilesInUse();
uint32 FilesAllocated();
} // namespace RegisterPool

// The constant registers of one stage, c0 to c(Count-1), all 0.0 until
// written. Indexing for writing takes the 16-register segment that holds
// the register on first use and zeroes registers only as far as they are
// reached; segments never move, so a reference from indexing stays valid
// while other registers are taken. A pointer to the whole file (the array
// decaying, as in `regs + 18`) gathers the segments into one file of Count
// registers, zeroed where nothing was written; from then on every register
// lives there, so references taken by indexing before it are not to be
// used after it. All-zero bytes are the empty state, so a zero-filled
// block is a valid one. Copies copy the registers.
template <uint32 Count> class GShaderConstants
{
public:
    static constexpr uint32 kSegmentRegisters = 16;
    static constexpr uint32 kSegments = (Count + kSegmentRegisters - 1) / kSegmentRegisters;

    GShaderConstants() = default;
    GShaderConstants(const GShaderConstants& other) { CopyFrom(other); }
    GShaderConstants& operator=(const GShaderConstants& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    GShaderConstants(GShaderConstants&& other) noexcept { TakeFrom(other); }
    GShaderConstants& operator=(GShaderConstants&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            TakeFrom(other);
        }
        return *this;
    }
    ~GShaderConstants() { Reset(); }

    template <typename Index, typename = std::enable_if_t<std::is_integral_v<Index>>>
    float (&operator[](Index index))[4]
    {
        const uint32 r = CheckedRegister(int64(index));
        if (File != nullptr)
            return File[r];
        GRegisterFile& segment = Segments[r / kSegmentRegisters];
        if (segment == nullptr)
            segment = NewSegment(r / kSegmentRegisters);
        if (r == Reached)
        {
            // Registers are mostly written in order: the next one alone.
            float* next = segment[r % kSegmentRegisters];
            next[0] = next[1] = next[2] = next[3] = 0.0f;
            Reached = r + 1;
        }
        else if (r > Reached)
            ZeroTo(r + 1);
        return segment[r % kSegmentRegisters];
    }
    template <typename Index, typename = std::enable_if_t<std::is_integral_v<Index>>>
    const float (&operator[](Index index) const)[4]
    {
        const uint32 r = CheckedRegister(int64(index));
        if (File != nullptr)
            return File[r];
        const GRegisterFile segment = Segments[r / kSegmentRegisters];
        return segment != nullptr && r < Reached ? segment[r % kSegmentRegisters] : kZeroRegisters[0];
    }
    operator GRegisterFile()
    {
        if (File == nullptr)
            Gather();
        return File;
    }

    // The first `count` registers as the device reads them (count <= Count),
    // valid until the next call for a stage of this size.
    const float* Registers(uint32 count) const
    {
        if (File != nullptr)
            return &File[0][0];
        if (count <= kSegmentRegisters)
        {
            if (Segments[0] == nullptr)
                return &kZeroRegisters[0][0];
            if (count > Reached)
                ZeroTo(count); // the registers read stay 0.0
            return &Segments[0][0][0];
        }
        return GatherCopy(count);
    }
    // Asks the processor for the first `count` registers (as far as the
    // first segment or the gathered file's start reaches): a queue's blocks
    // are drawn after all of them were filled, so their registers have left
    // the cache by then.
    void Prefetch(uint32 count) const
    {
        const GRegisterFile first = File != nullptr ? File : Segments[0];
        if (first == nullptr)
            return;
        const uint32 registers = count < kSegmentRegisters ? count : kSegmentRegisters;
        for (uint32 r = 0; r < registers; r += 4) // four registers a cache line
            __builtin_prefetch(first[r]);
    }
    // Every register back to 0.0 and the files back to the pool.
    void Reset()
    {
        if (File != nullptr)
        {
            RegisterPool::Release(File, Count);
            File = nullptr;
        }
        // Last first, so the pool hands them out again in register order.
        for (uint32 i = kSegments; i-- > 0;)
            if (Segments[i] != nullptr)
            {
                RegisterPool::Release(Segments[i], kSegmentRegisters);
                Segments[i] = nullptr;
            }
        Reached = 0;
    }

private:
    static uint32 CheckedRegister(int64 index);
    // A segment whose registers below Reached are zeroed (those above read
    // as 0.0 whatever its memory says: it may come back dirty from the pool).
    GRegisterFile NewSegment(uint32 index) const;
    // Registers [Reached, end) of the segments held to 0.0; Reached = end.
    void ZeroTo(uint32 end) const;
    void Gather();
    const float* GatherCopy(uint32 count) const;
    void CopyFrom(const GShaderConstants& other);
    void TakeFrom(GShaderConstants& other) noexcept
    {
        File = other.File;
        other.File = nullptr;
        for (uint32 i = 0; i < kSegments; ++i)
        {
            Segments[i] = other.Segments[i];
            other.Segments[i] = nullptr;
        }
        Reached = other.Reached;
        other.Reached = 0;
    }

    // Enough zero registers for the larger file.
    static const float kZeroRegisters[256][4];

    // Either the whole file, or the segments taken so far (null: all 0.0).
    GRegisterFile File = nullptr;
    GRegisterFile Segments[kSegments] = {};
    // Registers [0, Reached) of the segments held hold their values; the
    // rest read as 0.0. Mutable: Registers zeroes as far as the device reads.
    mutable uint32 Reached = 0;
};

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
    GShaderConstants<MaxVSConstants> VSConstants;
    uint32 NumVSConstants;
    uint32 ShadeMode;
    uint32 CullMode;
    uint8 ScissorEnable;
    int32 ScissorRect[4]; // left, top, right, bottom
    uint32 PixelShader;
    GShaderConstants<MaxPSConstants> PSConstants;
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

    // Sends the state part to the engine's device, only what the engine's
    // state cache says differs (plus constants and the dependent states
    // always sent).
    void Apply() const;

    // Back to the constructor's state part and an all-zero geometry part
    // (a queue slot being reused); the register files go back to the pool.
    void ResetToDefault();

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

// The last value sent to the device for each filtered state of Apply, and
// the scene fog that fog modes 0 and 1 read. Owned by the engine (one per
// device); main thread only.
struct GRenderStateCache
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

    uint8 SceneFogEnable = 0;
    uint32 SceneFogColor = 0;
};

// Where the geometry part starts: everything before it is the state part.
inline constexpr size_t kRenderBlockStateSize = offsetof(GRenderBlock, IndexBuffer);
