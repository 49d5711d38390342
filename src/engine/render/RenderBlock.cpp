/*
 * Holds one draw's render state (shaders, constants, textures, fog, blending, depth, stencil) and
 * turns it into device calls. The setters and presets only write fields of the block; Apply later
 * sends them, skipping many that already match the engine's render state cache, which the blocks
 * share. That filtering is right only while the cache mirrors the device, so the static reset
 * methods change both sides together. Shader constants sit outside the block in register files
 * borrowed from one process-wide pool, either as sparse segments or as one whole file, and must go
 * back to the pool before a block's bytes are overwritten.
 */
#include "engine/render/RenderBlock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "platform/ZeroedMemory.h"

namespace
{
constexpr const char* kRenderBlockSource = "3d/RenderBlock";

// Takes the line and function from its caller, so the log names the place where the count was
// exceeded and not this helper. Callers rely on it not returning: they carry on with the count as
// if it were valid.
[[noreturn]] void TooManyConstants(int line, const char* function, const char* kind, int64 count)
{
    GLogger::SetLocation(kRenderBlockSource, line, function);
    GLogger::Panic("Too many %s shader constants (%lld)", kind, static_cast<long long>(count));
}

// Sends a filtered state when it differs from the cache.
template <typename T> inline void SendCached(Platform::GDevice& device, uint32 state, T value, T& cached)
{
    // A state sent to the device by any other route has to update the cache as well, otherwise the
    // next equal value is dropped here and the device keeps the wrong one.
    if (value != cached)
    {
        cached = value;
        device.SetRenderState(state, uint32(value));
    }
}

// Fixed-size register files for the three sizes a block uses (segments and
// the two whole files), carved from chunks that live as long as the program
// and recycled through free lists. A steady pass takes back the files the
// last one gave up: a queue slot being reused gives its files up just
// before the block taking it asks for files again, so every slot keeps its
// registers from pass to pass.
//
// The chunks lie on the system's huge pages where it offers them: a pass of
// thousands of blocks reads its registers back long after writing them,
// and with 4 KB pages most of those reads missed the address cache too.
class GRegisterPool
{
public:
    // Takes the most recently released file of that size first, and carves a new one from a chunk
    // only when the free list is empty. A recycled file still holds its former owner's values, so
    // the caller must clear or overwrite what it will read.
    GRegisterFile Acquire(uint32 registers)
    {
        Size& size = SizeOf(registers);
        ++InUse;
        if (size.Free.empty())
        {
            if (size.Left == 0)
            {
                // A register is four floats, 16 bytes, so a file of 256 registers would take 4096
                // bytes and a 4 MB chunk would give 1024 files. A remainder too small for a whole
                // file stays unused.
                const uint32 files = uint32(kChunkBytes / (size_t(registers) * sizeof(float[4])));
                void* memory = Platform::ZeroedAlloc(kChunkBytes);
                if (memory == nullptr)
                {
                    G_LOG_LOCATION(kRenderBlockSource, "GRegisterPool::Acquire");
                    GLogger::Panic("Out of memory for shader constants");
                }
                size.Chunks.emplace_back(static_cast<float(*)[4]>(memory));
                size.Left = files;
                Allocated += files;
            }
            // Files are handed out from the end of the chunk towards its start. A new chunk is
            // added only when Left is 0, so the last chunk is the only one that can still have
            // uncarved files.
            --size.Left;
            return size.Chunks.back().get() + size_t(size.Left) * registers;
        }
        GRegisterFile file = size.Free.back();
        size.Free.pop_back();
        return file;
    }
    // The register count must be the one the file was acquired with, as it alone picks the free
    // list; a shorter file put in a longer size's list would later be written past its end.
    void Release(GRegisterFile file, uint32 registers)
    {
        SizeOf(registers).Free.push_back(file);
        --InUse;
    }
    uint32 InUse = 0;
    // Counts files carved or ready to be carved, of the three sizes together. It grows by a whole
    // chunk's worth at a time and never falls, since chunks are not given back while the pool
    // lives.
    uint32 Allocated = 0;

private:
    // From 4 MB the zeroed allocation is laid on huge pages.
    static constexpr size_t kChunkBytes = size_t(4) << 20;
    struct FreeChunk
    {
        void operator()(float (*chunk)[4]) const { Platform::ZeroedFree(chunk); }
    };
    struct Size
    {
        std::vector<std::unique_ptr<float[][4], FreeChunk>> Chunks;
        uint32 Left = 0;
        std::vector<GRegisterFile> Free;
    };
    // Any count other than the two whole-file sizes lands in Segment, so segments must all have
    // one size: the free list keeps no length with a file.
    Size& SizeOf(uint32 registers)
    {
        return registers == GRenderBlock::MaxVSConstants ? Vertex
               : registers == GRenderBlock::MaxPSConstants ? Pixel
                                                           : Segment;
    }
    Size Vertex;
    Size Pixel;
    Size Segment;
};

GRegisterPool& Pool()
{
    // Never destroyed: blocks with static storage may hand files back at exit.
    static GRegisterPool* pool = new GRegisterPool;
    return *pool;
}
} // namespace

GRegisterFile RegisterPool::Acquire(uint32 registers)
{
    return Pool().Acquire(registers);
}
void RegisterPool::Release(GRegisterFile file, uint32 registers)
{
    Pool().Release(file, registers);
}
uint32 RegisterPool::FilesInUse()
{
    return Pool().InUse;
}
uint32 RegisterPool::FilesAllocated()
{
    return Pool().Allocated;
}

template <uint32 Count> const float GShaderConstants<Count>::kZeroRegisters[256][4] = {};

// The index arrives as a signed 64-bit value so that a negative or very large one is caught before
// it is narrowed. With a Count of 32, for example, 31 passes and 32 stops the program with
// "outside c0-c31".
template <uint32 Count> uint32 GShaderConstants<Count>::CheckedRegister(int64 index)
{
    if (index < 0 || index >= int64(Count))
    {
        G_LOG_LOCATION(kRenderBlockSource, "GShaderConstants::operator[]");
        GLogger::Panic("Shader constant register %lld outside c0-c%u", static_cast<long long>(index),
                       Count - 1);
    }
    return uint32(index);
}

namespace
{
void ZeroRegisters(float (*registers)[4], uint32 count)
{
    std::memset(registers, 0, size_t(count) * sizeof registers[0]);
}
} // namespace

// Clears only the registers below Reached, the part that already counts as written or zero. Those
// from Reached on keep stale pool contents until ZeroTo passes over them. With 16-register
// segments and Reached at 20, segment 1 starts at 16 and has its first 4 registers cleared.
template <uint32 Count> GRegisterFile GShaderConstants<Count>::NewSegment(uint32 index) const
{
    GRegisterFile segment = RegisterPool::Acquire(kSegmentRegisters);
    const uint32 first = index * kSegmentRegisters;
    if (Reached > first)
        ZeroRegisters(segment, std::min(Reached - first, kSegmentRegisters));
    return segment;
}

// Moves Reached up to end and clears the registers it passes, one segment at a time. With
// 16-register segments, going from 10 to 40 takes the steps 10-16, 16-32 and 32-40. Segments not
// held are skipped, because a missing segment reads as zero and NewSegment clears it if it is made
// later. The new Reached is stored unconditionally, so end must not lie below the old one.
template <uint32 Count> void GShaderConstants<Count>::ZeroTo(uint32 end) const
{
    // Usually the few registers after the last one written, in one segment.
    for (uint32 r = Reached; r < end;)
    {
        const uint32 segmentEnd = (r / kSegmentRegisters + 1) * kSegmentRegisters;
        const uint32 stop = std::min(end, segmentEnd);
        if (const GRegisterFile segment = Segments[r / kSegmentRegisters]; segment != nullptr)
            ZeroRegisters(segment + r % kSegmentRegisters, stop - r);
        r = stop;
    }
    Reached = end;
}

// Replaces the segments by one whole file. The registers are copied out before Reset gives the
// segments up, and File is set only after it, so that Reset does not take the new file away again.
template <uint32 Count> void GShaderConstants<Count>::Gather()
{
    GRegisterFile file = RegisterPool::Acquire(Count);
    std::memcpy(file, GatherCopy(Count), Count * sizeof file[0]);
    Reset();
    File = file;
}

// Lays the first count registers out contiguously, with zeros for missing segments and for
// everything from Reached on. The result points into a scratch array shared by all views of the
// same Count, so it is good only until the next call for that Count.
template <uint32 Count> const float* GShaderConstants<Count>::GatherCopy(uint32 count) const
{
    // The device copies what it is given at once: one scratch file serves.
    static float scratch[Count][4];
    const uint32 held = std::min(count, Reached);
    for (uint32 first = 0; first < held; first += kSegmentRegisters)
    {
        const uint32 n = std::min(kSegmentRegisters, held - first);
        if (const GRegisterFile segment = Segments[first / kSegmentRegisters]; segment != nullptr)
            std::memcpy(scratch + first, segment, n * sizeof scratch[0]);
        else
            ZeroRegisters(scratch + first, n);
    }
    if (count > held)
        ZeroRegisters(scratch + held, count - held);
    return &scratch[0][0];
}

// Gives this view files of its own, so that no two views release the same one. Reset runs first,
// so other must be a different object. Segments are copied whole, stale tail included; that is
// harmless because Reached is copied too and still marks where the defined registers end.
template <uint32 Count> void GShaderConstants<Count>::CopyFrom(const GShaderConstants& other)
{
    Reset();
    if (other.File != nullptr)
    {
        File = RegisterPool::Acquire(Count);
        std::memcpy(File, other.File, Count * sizeof File[0]);
        return;
    }
    for (uint32 i = 0; i < kSegments; ++i)
        if (other.Segments[i] != nullptr)
        {
            Segments[i] = RegisterPool::Acquire(kSegmentRegisters);
            std::memcpy(Segments[i], other.Segments[i], kSegmentRegisters * sizeof Segments[i][0]);
        }
    Reached = other.Reached;
}

// The member templates are defined in this source file, so the two sizes in use are instantiated
// here; a view of another Count would not link without a line of its own.
template class GShaderConstants<GRenderBlock::MaxVSConstants>;
template class GShaderConstants<GRenderBlock::MaxPSConstants>;

const GRenderBlock GRenderBlock::DefaultBlock;

// The memset also runs over the two register views, which are already constructed by then, so an
// empty view has to be all zero bytes.
GRenderBlock::GRenderBlock()
{
    // Zeroes the padding too, so copies and comparisons of state parts
    // are of defined bytes.
    std::memset(static_cast<void*>(this), 0, kRenderBlockStateSize);
    // The defaults draw opaque: blending and alpha test off, depth test and write on, and a
    // stencil test that always passes and writes reference 0 where the depth test passes too.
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

// Copies the state part only; the geometry part behind kRenderBlockStateSize stays as it was.
// Copying the views as bytes would leave two blocks owning the same register files, so they go
// through their own assignment.
void GRenderBlock::CopyState(const GRenderBlock& other)
{
    // The plain fields around the two register views, then the registers.
    auto copy = [this, &other](size_t from, size_t to)
    {
        std::memcpy(reinterpret_cast<char*>(this) + from, reinterpret_cast<const char*>(&other) + from,
                    to - from);
    };
    copy(0, offsetof(GRenderBlock, VSConstants));
    // The byte ranges resume at the count that follows each view. A field placed between a view
    // and its count would fall into neither range and be silently left out of the copy.
    copy(offsetof(GRenderBlock, NumVSConstants), offsetof(GRenderBlock, PSConstants));
    copy(offsetof(GRenderBlock, NumPSConstants), kRenderBlockStateSize);
    VSConstants = other.VSConstants;
    PSConstants = other.PSConstants;
}

// The views are reset before the byte copy because it overwrites their pointers: files still held
// at that point would never return to the pool.
void GRenderBlock::ResetToDefault()
{
    // With both views empty, the state part is byte for byte the default
    // block's (whose views are empty too) and the geometry part all zero.
    VSConstants.Reset();
    PSConstants.Reset();
    // In cache-line pieces of fixed size, which compile to vector moves (a
    // single copy of the whole size becomes a string move, whose start-up
    // costs as much as the copy).
    constexpr size_t kPiece = 64;
    char* to = reinterpret_cast<char*>(this);
    const char* from = reinterpret_cast<const char*>(&DefaultBlock);
    size_t at = 0;
    for (; at + kPiece <= kRenderBlockStateSize; at += kPiece)
        std::memcpy(to + at, from + at, kPiece);
    // Copies what is left after the full pieces. A state part of 200 bytes, for example, takes
    // three pieces of 64 and then these last 8.
    std::memcpy(to + at, from + at, kRenderBlockStateSize - at);
    std::memset(to + kRenderBlockStateSize, 0, sizeof(GRenderBlock) - kRenderBlockStateSize);
}

// Raises the number of registers Apply will send, counted from c0; it writes no register values.
// Zero and negative counts are ignored, and the sum is formed in 64 bits so that a huge count
// cannot wrap round below the limit.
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

// The order is left, top, right, bottom, as Apply unpacks it.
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
    // The modulo keeps the shift below 32, where it is defined. Stage 9 sets bit 9, which Apply's
    // loop never looks at. Handle 0 sets its bit as well, so the stage is still visited and passed
    // that 0.
    TextureMask |= 1u << (stage % 32);
}

// The colour matters only for FogOwnColor; in the scene modes Apply takes the scene's colour or
// black instead.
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

// Sets blending, alpha test, depth write and stencil together for one kind of texture alpha, and
// treats any kind other than AlphaBlend and AlphaTest as opaque. The fog mode is not touched.
void GRenderBlock::SetAlphaMode(uint32 kind, uint8 ref)
{
    BlendOp = D3DBLENDOP_ADD;
    if (kind == AlphaBlend)
    {
        AlphaBlendEnable = 1;
        SrcBlend = D3DBLEND_SRCALPHA;
        DestBlend = D3DBLEND_INVSRCALPHA;
        AlphaTestEnable = 1;
        // Fixed threshold, whatever ref was passed: with the GREATER test alpha 0-4 is dropped and
        // 5 is the first value drawn, so almost invisible pixels cost no blending.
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

// Modes 1-9 pick a preset and ignore the texture; any other mode, 0 included, derives the state
// from the texture's alpha kind. Without a current engine that kind cannot be looked up and the
// block becomes opaque.
void GRenderBlock::SetBlendMode(uint32 mode, uint32 texture)
{
    if (mode < 1 || mode > 9)
    {
        GEngine* engine = GEngine::GetCurrent();
        const uint32 kind = engine != nullptr ? engine->GetTextureAlpha(texture) : uint32(AlphaNone);
        SetAlphaMode(kind, 128);
        return;
    }
    // Mode 7, for example, reads entry 6: ordinary alpha blending that keeps depth and stencil on
    // and draws only pixels with alpha above 4.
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
    // An additive layer fogged with the scene's colour would add that colour to the picture;
    // fogged with black it fades out instead. The other modes leave FogMode alone, so black fog
    // set by an earlier call stays until something else changes it.
    if (preset.BlackFog)
        FogMode = FogSceneBlack;
}

// Covers the fields the blend presets change, together with the rest of the depth, stencil and
// colour-write state. FogMode is included because SetBlendMode may change it, but FogColor is not.
// RestoreBlendState lists the same fields, so a new one has to be added to both.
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

// Shaders, constants, textures, cull mode, scissor and FogColor keep the values they have at the
// time of the call.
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

// Needs a current engine with a device, as neither pointer is tested. Where a state is skipped
// because its test is off, its cache entry is left alone too, so the cache still says what the
// device really holds.
void GRenderBlock::Apply() const
{
    GEngine& engine = *GEngine::GetCurrent();
    Platform::GDevice& device = *engine.GetDevice();
    GRenderStateCache& cache = engine.GetRenderStateCache();

    // 1-2. Vertex shader and its constants (never filtered). A count past
    // the register file would make the device read past this block.
    if (VertexShader != cache.VertexShader)
    {
        engine.SetVertexShader(VertexShader);
        cache.VertexShader = VertexShader;
    }
    if (NumVSConstants != 0)
    {
        if (NumVSConstants > uint32(MaxVSConstants))
            TooManyConstants(__LINE__, "GRenderBlock::Apply", "vertex", NumVSConstants);
        // Sends c0 up to the count in one call, from contiguous memory. A block with a count of 0
        // sends nothing and draws with whatever constants the device already has.
        device.SetVertexShaderConstantF(0, VSConstants.Registers(NumVSConstants), NumVSConstants);
    }

    // 3-4.
    SendCached(device, D3DRS_SHADEMODE, ShadeMode, cache.ShadeMode);
    SendCached(device, D3DRS_CULLMODE, CullMode, cache.CullMode);

    // 5. Scissor: the rectangle is filtered only while the test stays on.
    if (ScissorEnable != 0)
    {
        // Read before the cache changes, because the rectangle has to be sent again whenever the
        // test is switched on, even if it equals the cached one.
        const bool wasOn = cache.ScissorEnable != 0;
        if (!wasOn)
        {
            cache.ScissorEnable = 1;
            device.SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
        }
        if (!wasOn || std::memcmp(ScissorRect, cache.ScissorRect, sizeof ScissorRect) != 0)
        {
            std::memcpy(cache.ScissorRect, ScissorRect, sizeof ScissorRect);
            Platform::GDeviceRect rect;
            rect.Left = ScissorRect[0];
            rect.Top = ScissorRect[1];
            rect.Right = ScissorRect[2];
            rect.Bottom = ScissorRect[3];
            device.SetScissorRect(rect);
        }
    }
    else if (cache.ScissorEnable != 0)
    {
        cache.ScissorEnable = 0;
        device.SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    }

    // 6-7. Pixel shader and its constants.
    if (PixelShader != cache.PixelShader)
    {
        engine.SetPixelShader(PixelShader);
        cache.PixelShader = PixelShader;
    }
    if (NumPSConstants != 0)
    {
        if (NumPSConstants > uint32(MaxPSConstants))
            TooManyConstants(__LINE__, "GRenderBlock::Apply", "pixel", NumPSConstants);
        device.SetPixelShaderConstantF(0, PSConstants.Registers(NumPSConstants), NumPSConstants);
    }

    // 8. Textures: every stage this block or the previous one used, so a
    // stage the previous block left bound is unbound.
    const uint32 stages = engine.GetTextureStages() < uint32(MaxStages) ? engine.GetTextureStages()
                                                                          : uint32(MaxStages);
    // If this block uses stages 0 and 1 (mask 3) and the previous one used 0 and 2 (mask 5), the
    // union is 7. Stage 2 is then given this block's handle, which is 0 unless it was set, and the
    // cache keeps 3 for the next block.
    const uint32 mask = TextureMask | cache.StageMask;
    for (uint32 stage = 0; stage < stages; ++stage)
        if ((mask & (1u << stage)) != 0)
            engine.ApplyTexture(stage, Textures[stage]);
    cache.StageMask = TextureMask;

    // 9. Fog.
    if (FogMode != cache.FogMode || (FogMode == FogOwnColor && FogColor != cache.FogColor))
    {
        // Reached when the mode changes, or when the colour changes under FogOwnColor. A new scene
        // colour alone is not noticed here, which is why SetSceneFog also sets the cached mode
        // back.
        switch (FogMode)
        {
        case FogScene:
        case FogSceneBlack:
            if (cache.SceneFogEnable != 0)
            {
                device.SetRenderState(D3DRS_FOGCOLOR, FogMode == FogScene ? cache.SceneFogColor : 0u);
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
            cache.FogColor = FogColor;
            break;
        default:
            break;
        }
        // An unknown mode sends nothing but is still recorded, so the next block with a known mode
        // differs from it and sends its fog again.
        cache.FogMode = FogMode;
    }

    // 10-11. A block that writes no colour leaves blending and alpha test
    // as they are.
    SendCached(device, D3DRS_COLORWRITEENABLE, ColorWriteMask, cache.ColorWriteMask);
    if (ColorWriteMask != 0)
    {
        SendCached(device, D3DRS_BLENDOP, BlendOp, cache.BlendOp);
        SendCached(device, D3DRS_ALPHABLENDENABLE, AlphaBlendEnable, cache.AlphaBlendEnable);
        if (AlphaBlendEnable != 0)
        {
            // The blend factors are not filtered: they go out each time a block blends, so they
            // need no cache entry to stay right.
            device.SetRenderState(D3DRS_SRCBLEND, SrcBlend);
            device.SetRenderState(D3DRS_DESTBLEND, DestBlend);
        }
        SendCached(device, D3DRS_SEPARATEALPHABLENDENABLE, SeparateAlphaBlendEnable,
                   cache.SeparateAlphaBlendEnable);
        if (SeparateAlphaBlendEnable != 0)
        {
            device.SetRenderState(D3DRS_SRCBLENDALPHA, SrcBlendAlpha);
            device.SetRenderState(D3DRS_DESTBLENDALPHA, DestBlendAlpha);
        }
        SendCached(device, D3DRS_ALPHATESTENABLE, AlphaTestEnable, cache.AlphaTestEnable);
        if (AlphaTestEnable != 0)
        {
            device.SetRenderState(D3DRS_ALPHAREF, AlphaRef);
            device.SetRenderState(D3DRS_ALPHAFUNC, AlphaFunc);
        }
    }

    // 12. With the depth test off, function and write are left as they are.
    SendCached(device, D3DRS_ZENABLE, ZEnable, cache.ZEnable);
    if (ZEnable != 0)
    {
        SendCached(device, D3DRS_ZFUNC, ZFunc, cache.ZFunc);
        SendCached(device, D3DRS_ZWRITEENABLE, ZWriteEnable, cache.ZWriteEnable);
    }

    // 13.
    SendCached(device, D3DRS_STENCILENABLE, StencilEnable, cache.StencilEnable);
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

// Stores the scene's fog for later blocks and switches fog off on the device for now. The values
// are stored even without a device, as long as there is a current engine.
void GRenderBlock::SetSceneFog(uint8 on, uint32 color)
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
        return;
    GRenderStateCache& cache = engine->GetRenderStateCache();
    cache.SceneFogEnable = on;
    cache.SceneFogColor = color;
    // Matches the device state set below. The next block with FogScene or FogSceneBlack then
    // differs from the cache and sends the new settings, even if the block before this call used
    // the same mode.
    cache.FogMode = FogOff;
    cache.FogColor = 0;
    if (engine->GetDevice() != nullptr)
        engine->GetDevice()->SetRenderState(D3DRS_FOGENABLE, 0);
}

// Sent without comparing, so it also works when the scissor test was changed behind the cache. The
// cached rectangle may stay stale, as Apply sends the rectangle anew when it turns the test on.
void GRenderBlock::ResetScissor()
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
        return;
    engine->GetRenderStateCache().ScissorEnable = 0;
    if (engine->GetDevice() != nullptr)
        engine->GetDevice()->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
}

// Puts cache and device into one known state, sending each value whatever the cache says. Without
// a device it returns before touching the cache. It also forgets the scene fog, so SetSceneFog has
// to be called again afterwards for scene-fogged blocks to have fog.
void GRenderBlock::ResetStateCache()
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr || engine->GetDevice() == nullptr)
        return;
    Platform::GDevice& device = *engine->GetDevice();
    GRenderStateCache& cache = engine->GetRenderStateCache();

    engine->SetVertexShader(0);
    cache.VertexShader = 0;
    cache.ShadeMode = D3DSHADE_GOURAUD;
    device.SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    cache.CullMode = D3DCULL_CW;
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    cache.ScissorEnable = 0;
    device.SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    engine->SetPixelShader(0);
    cache.PixelShader = 0;
    cache.SceneFogEnable = 0;
    cache.SceneFogColor = 0;
    cache.FogMode = FogOff;
    cache.FogColor = 0;
    device.SetRenderState(D3DRS_FOGENABLE, 0);
    const uint32 stages = engine->GetTextureStages() < uint32(MaxStages) ? engine->GetTextureStages()
                                                                           : uint32(MaxStages);
    // Marks all usable stages as bound without unbinding them here: with 8 stages the mask is
    // 0xFF, so the next Apply goes through each one and replaces or clears what was left there.
    // The test for 32 avoids a shift by the full width, which is undefined.
    cache.StageMask = stages >= 32 ? 0xFFFFFFFFu : (1u << stages) - 1u;
    cache.ColorWriteMask = 15;
    device.SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    cache.BlendOp = D3DBLENDOP_ADD;
    device.SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    cache.AlphaBlendEnable = 0;
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    cache.SeparateAlphaBlendEnable = 0;
    device.SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
    cache.AlphaTestEnable = 0;
    device.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    cache.ZEnable = 1;
    device.SetRenderState(D3DRS_ZENABLE, 1);
    cache.ZFunc = D3DCMP_LESSEQUAL;
    device.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    cache.ZWriteEnable = 1;
    device.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    // Unlike a default block, which has stencil on; the first such block applied therefore sends
    // the enable.
    cache.StencilEnable = 0;
    device.SetRenderState(D3DRS_STENCILENABLE, 0);
}
