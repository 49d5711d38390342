#pragma once
// The part of the graphics device both back ends share: handles and object
// lifetimes, argument checks and the Direct3D state the device holds.
// Call recording and failure injection wrap a device from outside
// (platform/RecordingDevice.h). A back end derives from GDeviceCore and
// does the real work in the Backend* hooks, reading the state at draw time
// (the dirty flags say what changed since it last looked).
//
// Internal to the platform layer.

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"

namespace Platform
{
enum class GObjectKind : uint8
{
    None,
    Texture,
    CubeTexture,
    VolumeTexture,
    Surface,
    VertexBuffer,
    IndexBuffer,
    Declaration,
    VertexShader,
    PixelShader,
    Query,
    SwapChain,
};

// What a back end attaches to an object.
struct GBackendObject
{
    virtual ~GBackendObject() = default;
};

struct GLockState
{
    bool Locked = false;
    uint32 Flags = 0;
    GDeviceBox Region; // pixels (buffers: Left = offset, Right = end)
};

struct GObject
{
    GObjectKind Kind = GObjectKind::None;
    uint32 Refs = 1;     // the application's references
    uint32 Bindings = 0; // the device's own: bindings, surfaces of a texture, swap-chain buffers

    // Textures and surfaces.
    uint32 Format = D3DFMT_UNKNOWN;
    uint32 Usage = 0;
    uint32 Pool = D3DPOOL_DEFAULT;
    uint32 Width = 0;
    uint32 Height = 0;
    uint32 Depth = 1;
    uint32 Levels = 1;
    uint32 Faces = 1;
    uint32 MultiSample = D3DMULTISAMPLE_NONE;
    uint32 MultiSampleQuality = 0;
    bool Lockable = false;

    // Surfaces: the texture level (and face) they are, or the swap chain
    // whose buffer they are.
    GDeviceHandle Container = 0;
    uint32 Level = 0;
    uint32 Face = 0;
    GDeviceHandle Chain = 0;
    bool Implicit = false; // buffers of the device's own swap chain

    // Textures: the surface handed out per subresource (0 when none).
    std::vector<GDeviceHandle> Surfaces;

    // Buffers.
    uint32 Length = 0;
    uint32 Fvf = 0;

    // Locks: one per subresource (face * Levels + level) for textures, one
    // for surfaces and buffers. Memory holds the contents when the back end
    // keeps them in memory.
    std::vector<GLockState> Locks;
    uint32 LockCount = 0;
    std::vector<std::vector<uint8>> Memory;

    // Declarations.
    std::vector<GVertexElement> Elements;

    // Shaders.
    CompiledShader Code;

    // Queries: 0 created, 1 begun, 2 ended.
    uint32 QueryType = 0;
    uint32 QueryState = 0;
    uint32 QueryPolls = 0;

    // Swap chains.
    GPresentParameters Present;
    GDeviceHandle BackBuffer = 0;
    GDeviceHandle DepthStencil = 0;

    std::unique_ptr<GBackendObject> Backend;

    uint32 SubresourceCount() const { return Levels * Faces; }
    uint32 LevelWidth(uint32 level) const { return Width >> level ? Width >> level : 1; }
    uint32 LevelHeight(uint32 level) const { return Height >> level ? Height >> level : 1; }
    uint32 LevelDepth(uint32 level) const { return Depth >> level ? Depth >> level : 1; }
    bool IsTexture() const
    {
        return Kind == GObjectKind::Texture || Kind == GObjectKind::CubeTexture ||
               Kind == GObjectKind::VolumeTexture;
    }
    bool IsBuffer() const { return Kind == GObjectKind::VertexBuffer || Kind == GObjectKind::IndexBuffer; }
};

// Groups of state a back end re-applies when they changed.
enum GDirtyFlags : uint32
{
    kDirtyBlend = 1u << 0,        // blend, colour write, blend factor
    kDirtyDepthStencil = 1u << 1, // depth test, stencil
    kDirtyRaster = 1u << 2,       // cull, fill, depth bias, multisample
    kDirtyFixed = 1u << 3,        // alpha test, fog, texture-stage ops
    kDirtyViewport = 1u << 4,
    kDirtyScissor = 1u << 5,
    kDirtyTargets = 1u << 6,
    kDirtyLayout = 1u << 7,  // declaration or FVF
    kDirtyStreams = 1u << 8, // stream sources and frequencies
    kDirtyIndices = 1u << 9,
    kDirtyShaders = 1u << 10,
    kDirtyVSConstants = 1u << 11,
    kDirtyPSConstants = 1u << 12,
    kDirtyTextures = 1u << 13,
    kDirtySamplers = 1u << 14,
    kDirtyAll = 0xFFFFFFFFu,
};

// Sampler numbers as slots: 0-15 pixel samplers, 16-19 vertex samplers.
constexpr uint32 kSamplerSlots = kPixelSamplerCount + kVertexSamplerCount;
constexpr uint32 kVertexConstantRegisters = 256;
constexpr uint32 kPixelConstantRegisters = 224;
constexpr uint32 kMaxRenderTargets = 4;
constexpr uint32 kMaxClipPlanes = 6;

struct GStreamSource
{
    GBufferHandle Buffer = 0;
    uint32 Offset = 0;
    uint32 Stride = 0;
    uint32 Frequency = 1;
};

struct GDeviceState
{
    uint32 RenderStates[kRenderStateCount] = {};
    uint32 SamplerStates[kSamplerSlots][kSamplerStateCount] = {};
    uint32 StageStates[kTextureStageCount][kTextureStageStateCount] = {};
    GTextureHandle Textures[kSamplerSlots] = {};
    GSurfaceHandle RenderTargets[kMaxRenderTargets] = {};
    GSurfaceHandle DepthStencil = 0;
    GDeviceViewport Viewport;
    GDeviceRect Scissor;
    float ClipPlanes[kMaxClipPlanes][4] = {};
    GDeclarationHandle Declaration = 0;
    uint32 Fvf = 0;
    std::vector<GVertexElement> Elements; // the layout in force (declaration or FVF)
    GStreamSource Streams[kMaxVertexStreams];
    GBufferHandle Indices = 0;
    GShaderHandle VertexShader = 0;
    GShaderHandle PixelShader = 0;
    float VSConstants[kVertexConstantRegisters][4] = {};
    float PSConstants[kPixelConstantRegisters][4] = {};
    bool InScene = false;

    uint32 Dirty = kDirtyAll;
    uint32 DirtySamplers = 0xFFFFFFFFu; // slot bits
    uint32 DirtyTextures = 0xFFFFFFFFu; // slot bits
    // Stream bits: buffer, offset, stride or frequency set since the back
    // end last applied the streams.
    uint32 DirtyStreamSources = 0xFFFFFFFFu;
};

// One validated draw as the back end receives it.
struct GDrawCall
{
    uint32 Type = D3DPT_TRIANGLELIST;
    uint32 PrimitiveCount = 0;
    uint32 VertexCount = 0; // vertices (or indices, when indexed) the primitives use
    bool Indexed = false;
    uint32 StartVertex = 0; // non-indexed
    int32 BaseVertex = 0;   // indexed
    uint32 MinIndex = 0;
    uint32 NumVertices = 0;
    uint32 StartIndex = 0;
    bool Instanced = false;   // an indexed draw with a stream of D3DSTREAMSOURCE_INDEXEDDATA
    uint32 InstanceCount = 1; // instances of an instanced draw
    // Drawing from memory.
    const void* UserVertices = nullptr;
    uint32 UserStride = 0;
    uint32 UserVertexBytes = 0;
    const void* UserIndices = nullptr;
    uint32 UserIndexFormat = D3DFMT_INDEX16;
};

class GDeviceCore : public GDevice
{
public:
    explicit GDeviceCore(const GDeviceCaps& caps);
    ~GDeviceCore() override;

    // Creates the device's own swap chain and sets the default state; the
    // derived class calls it once its back end is ready.
    GResult InitializeDevice(GPresentParameters& parameters);
    // Releases every object; the derived destructor calls it while its back
    // end still works.
    void ShutdownDevice();

    uint32 AddRef(GDeviceHandle object) override;
    uint32 Release(GDeviceHandle object) override;

    GResult TestCooperativeLevel() override;
    GResult GetDeviceCaps(GDeviceCaps& caps) override;
    GResult Reset(GPresentParameters& parameters) override;
    GResult Present() override;
    GResult GetBackBuffer(uint32 swapChain, uint32 backBuffer, GSurfaceHandle& surface) override;
    GResult GetSwapChain(uint32 swapChain, GSwapChainHandle& chain) override;
    GResult CreateAdditionalSwapChain(GPresentParameters& parameters, GSwapChainHandle& chain) override;
    GResult SwapChainGetBackBuffer(GSwapChainHandle chain, uint32 backBuffer,
                                   GSurfaceHandle& surface) override;
    GResult SwapChainPresent(GSwapChainHandle chain, uint32 flags) override;
    void SetGammaRamp(uint32 swapChain, uint32 flags, const GGammaRamp& ramp) override;
    void GetGammaRamp(uint32 swapChain, GGammaRamp& ramp) override;
    GResult SetCursorProperties(uint32 hotSpotX, uint32 hotSpotY, GSurfaceHandle image) override;
    void SetCursorPosition(int32 x, int32 y, uint32 flags) override;
    bool ShowCursor(bool show) override;

    GResult CreateTexture(uint32 width, uint32 height, uint32 levels, uint32 usage, uint32 format,
                          uint32 pool, GTextureHandle& texture) override;
    GResult CreateCubeTexture(uint32 edgeLength, uint32 levels, uint32 usage, uint32 format, uint32 pool,
                              GTextureHandle& texture) override;
    GResult CreateVolumeTexture(uint32 width, uint32 height, uint32 depth, uint32 levels, uint32 usage,
                                uint32 format, uint32 pool, GTextureHandle& texture) override;
    GResult CreateVertexBuffer(uint32 length, uint32 usage, uint32 fvf, uint32 pool,
                               GBufferHandle& buffer) override;
    GResult CreateIndexBuffer(uint32 length, uint32 usage, uint32 format, uint32 pool,
                              GBufferHandle& buffer) override;
    GResult CreateRenderTarget(uint32 width, uint32 height, uint32 format, uint32 multiSample,
                               uint32 multiSampleQuality, bool lockable, GSurfaceHandle& surface) override;
    GResult CreateDepthStencilSurface(uint32 width, uint32 height, uint32 format, uint32 multiSample,
                                      uint32 multiSampleQuality, bool discard,
                                      GSurfaceHandle& surface) override;
    GResult CreateOffscreenPlainSurface(uint32 width, uint32 height, uint32 format, uint32 pool,
                                        GSurfaceHandle& surface) override;
    uint32 GetLevelCount(GTextureHandle texture) override;
    GResult GetLevelDesc(GTextureHandle texture, uint32 level, GSurfaceDesc& desc) override;
    GResult GetSurfaceDesc(GSurfaceHandle surface, GSurfaceDesc& desc) override;
    GResult GetBufferDesc(GBufferHandle buffer, GBufferDesc& desc) override;
    GResult GetSurfaceLevel(GTextureHandle texture, uint32 level, GSurfaceHandle& surface) override;
    GResult GetCubeMapSurface(GTextureHandle texture, uint32 face, uint32 level,
                              GSurfaceHandle& surface) override;

    GResult LockRect(GTextureHandle texture, uint32 level, GLockedRect& locked, const GDeviceRect* rect,
                     uint32 flags) override;
    GResult UnlockRect(GTextureHandle texture, uint32 level) override;
    GResult LockCubeRect(GTextureHandle texture, uint32 face, uint32 level, GLockedRect& locked,
                         const GDeviceRect* rect, uint32 flags) override;
    GResult UnlockCubeRect(GTextureHandle texture, uint32 face, uint32 level) override;
    GResult LockBox(GTextureHandle texture, uint32 level, GLockedBox& locked, const GDeviceBox* box,
                    uint32 flags) override;
    GResult UnlockBox(GTextureHandle texture, uint32 level) override;
    GResult LockSurface(GSurfaceHandle surface, GLockedRect& locked, const GDeviceRect* rect,
                        uint32 flags) override;
    GResult UnlockSurface(GSurfaceHandle surface) override;
    GResult LockBuffer(GBufferHandle buffer, uint32 offset, uint32 size, void*& data, uint32 flags) override;
    GResult UnlockBuffer(GBufferHandle buffer) override;

    GResult StretchRect(GSurfaceHandle source, const GDeviceRect* sourceRect, GSurfaceHandle dest,
                        const GDeviceRect* destRect, uint32 filter) override;
    GResult GetRenderTargetData(GSurfaceHandle renderTarget, GSurfaceHandle dest) override;

    GResult SetRenderTarget(uint32 index, GSurfaceHandle surface) override;
    GResult GetRenderTarget(uint32 index, GSurfaceHandle& surface) override;
    GResult SetDepthStencilSurface(GSurfaceHandle surface) override;
    GResult GetDepthStencilSurface(GSurfaceHandle& surface) override;
    GResult BeginScene() override;
    GResult EndScene() override;
    GResult Clear(uint32 rectCount, const GDeviceRect* rects, uint32 flags, uint32 color, float z,
                  uint32 stencil) override;
    GResult SetViewport(const GDeviceViewport& viewport) override;
    GResult GetViewport(GDeviceViewport& viewport) override;
    GResult SetScissorRect(const GDeviceRect& rect) override;
    GResult SetClipPlane(uint32 index, const float plane[4]) override;
    GResult GetClipPlane(uint32 index, float plane[4]) override;
    GResult GetScissorRect(GDeviceRect& rect) override;

    GResult SetRenderState(uint32 state, uint32 value) override;
    GResult GetRenderState(uint32 state, uint32& value) override;
    GResult SetSamplerState(uint32 sampler, uint32 type, uint32 value) override;
    GResult GetSamplerState(uint32 sampler, uint32 type, uint32& value) override;
    GResult SetTextureStageState(uint32 stage, uint32 type, uint32 value) override;
    GResult GetTextureStageState(uint32 stage, uint32 type, uint32& value) override;
    GResult SetTexture(uint32 sampler, GTextureHandle texture) override;

    GResult CreateVertexDeclaration(const GVertexElement* elements, GDeclarationHandle& declaration) override;
    GResult SetVertexDeclaration(GDeclarationHandle declaration) override;
    GResult SetFVF(uint32 fvf) override;
    GResult SetStreamSource(uint32 stream, GBufferHandle buffer, uint32 offset, uint32 stride) override;
    GResult SetStreamSourceFreq(uint32 stream, uint32 setting) override;
    GResult SetIndices(GBufferHandle buffer) override;
    GResult DrawPrimitive(uint32 type, uint32 startVertex, uint32 primitiveCount) override;
    GResult DrawIndexedPrimitive(uint32 type, int32 baseVertexIndex, uint32 minIndex, uint32 numVertices,
                                 uint32 startIndex, uint32 primitiveCount) override;
    GResult DrawPrimitiveUP(uint32 type, uint32 primitiveCount, const void* vertices, uint32 stride) override;
    GResult DrawIndexedPrimitiveUP(uint32 type, uint32 minIndex, uint32 numVertices, uint32 primitiveCount,
                                   const void* indices, uint32 indexFormat, const void* vertices,
                                   uint32 stride) override;

    GResult CreateVertexShader(const CompiledShader& code, GShaderHandle& shader) override;
    GResult SetVertexShader(GShaderHandle shader) override;
    GResult SetVertexShaderConstantF(uint32 startRegister, const float* data, uint32 registerCount) override;
    GResult CreatePixelShader(const CompiledShader& code, GShaderHandle& shader) override;
    GResult SetPixelShader(GShaderHandle shader) override;
    GResult SetPixelShaderConstantF(uint32 startRegister, const float* data, uint32 registerCount) override;

    GResult CreateQuery(uint32 type, GQueryHandle& query) override;
    GResult IssueQuery(GQueryHandle query, uint32 flags) override;
    GResult GetQueryData(GQueryHandle query, void* data, uint32 size, uint32 flags) override;

    const char* GetLastErrorDetail() override { return LastError.c_str(); }

    // The object behind a handle of one of the kinds, or null. Inline: a
    // draw looks up every bound object.
    GObject* Find(GDeviceHandle handle) const
    {
        const uint32 index = handle & ((1u << kHandleIndexBits) - 1);
        if (index == 0 || index > Slots.size())
            return nullptr;
        const Slot& slot = Slots[index - 1];
        if (!slot.Object || slot.Generation != (handle >> kHandleIndexBits))
            return nullptr;
        return slot.Object.get();
    }
    GObject* Find(GDeviceHandle handle, GObjectKind kind) const
    {
        GObject* o = Find(handle);
        return o != nullptr && o->Kind == kind ? o : nullptr;
    }

    // A handle is a slot index (from 1) below a generation count.
    static constexpr uint32 kHandleIndexBits = 20;

protected:
    // --- Back-end hooks ----------------------------------------------------
    // Whether the core keeps an object's contents in memory (then the
    // default lock hooks serve it) or the back end holds them.
    virtual bool KeepsMemory(const GObject& object) const = 0;
    // Whether a (format, resource type) supports the usages.
    virtual bool FormatSupported(uint32 format, uint32 resourceType, uint32 usage) const = 0;
    virtual bool MultiSampleSupported(uint32 format, uint32 type, uint32 quality) const = 0;
    // The window size of a swap chain whose back buffer size is 0.
    virtual void WindowSize(GWindowHandle window, uint32& width, uint32& height) = 0;
    virtual GResult CooperativeLevel() { return D3D_OK; }

    virtual GResult BackendCreate(GDeviceHandle handle, GObject& object) = 0;
    virtual void BackendDestroy(GObject& object) = 0;
    // Lock of a texture subresource or a surface region (rows and slices of
    // the region, pitches of the format).
    virtual GResult BackendLock(GObject& object, uint32 subresource, const GDeviceBox& region, uint32 flags,
                                GLockedBox& locked);
    virtual void BackendUnlock(GObject& object, uint32 subresource);
    virtual GResult BackendLockBuffer(GObject& object, uint32 offset, uint32 size, uint32 flags, void*& data);
    virtual void BackendUnlockBuffer(GObject& object);
    // Clear of the given rectangles (already within viewport and scissor).
    virtual GResult BackendClear(const std::vector<GDeviceRect>& rects, uint32 flags, uint32 color, float z,
                                 uint32 stencil) = 0;
    virtual GResult BackendDraw(const GDrawCall& draw) = 0;
    virtual GResult BackendPresent(GObject& chain, uint32 flags) = 0;
    // The device's own swap chain gets new parameters (its buffers have
    // been recreated through BackendCreate before).
    virtual GResult BackendReset(GObject& chain) = 0;
    virtual GResult BackendStretchRect(GObject& source, const GDeviceRect& sourceRect, GObject& dest,
                                       const GDeviceRect& destRect, uint32 filter) = 0;
    // Copies a render target into a system-memory surface of the same size
    // through ReadSurface.
    GResult CopyRenderTargetData(GObject& source, GObject& dest);
    virtual GResult BackendIssueQuery(GObject& query, uint32 flags) = 0;
    // S_OK with the pixel count, or S_FALSE while it is not there yet.
    virtual GResult BackendQueryResult(GObject& query, uint32& pixels) = 0;
    virtual void BackendGammaRamp(const GGammaRamp& ramp) = 0;
    virtual GResult BackendCursor(uint32 hotSpotX, uint32 hotSpotY, const std::vector<uint8>& argb,
                                  uint32 width, uint32 height) = 0;
    virtual void BackendCursorPosition(int32 x, int32 y) = 0;
    virtual void BackendShowCursor(bool show) = 0;

    // --- Helpers for back ends --------------------------------------------
    // Copies the contents of a surface (any pool) into `bytes` with the
    // format's tight pitch; used for cursors and by back ends.
    virtual GResult ReadSurface(GObject& surface, std::vector<uint8>& bytes);
    GObject* SurfaceTexture(const GObject& surface) const;
    // The memory of a surface kept in memory (its texture's level when it is one).
    std::vector<uint8>& SurfaceMemory(GObject& surface);
    void EnsureMemory(GObject& object);
    void SetError(std::string text) { LastError = std::move(text); }
    GDeviceHandle ImplicitChain() const { return OwnChain; }

    GDeviceCaps Caps;
    GDeviceState State;
    std::string LastError;

private:
    struct Slot
    {
        std::unique_ptr<GObject> Object;
        uint32 Generation = 1;
    };

    GDeviceHandle Insert(std::unique_ptr<GObject> object);
    GResult CreateObject(std::unique_ptr<GObject> object, GDeviceHandle& handle);
    GResult CreateWithMemory(std::unique_ptr<GObject> object, GDeviceHandle& handle);
    GResult CreateBuffer(GObjectKind kind, uint32 format, uint32 length, uint32 usage, uint32 fvf,
                         uint32 pool, GBufferHandle& buffer);
    void Bind(GDeviceHandle handle);
    void Unbind(GDeviceHandle handle);
    void Destroy(GDeviceHandle handle);
    void SetDefaultState();
    void UnbindEverything();
    GResult CreateSwapChain(GPresentParameters& parameters, bool implicit, GDeviceHandle& chain);
    GResult CreateChainBuffers(GObject& chain, GDeviceHandle chainHandle);
    void ReleaseChainBuffers(GObject& chain);
    GResult CheckPresentParameters(GPresentParameters& parameters, bool implicit);
    GResult NewTexture(GObjectKind kind, uint32 width, uint32 height, uint32 depth, uint32 levels,
                       uint32 usage, uint32 format, uint32 pool, GTextureHandle& texture);
    GResult NewSurface(uint32 width, uint32 height, uint32 format, uint32 usage, uint32 pool,
                       uint32 multiSample, uint32 quality, bool lockable, GSurfaceHandle& surface);
    GResult TextureSurface(GTextureHandle texture, GObjectKind kind, uint32 face, uint32 level,
                           GSurfaceHandle& surface);
    GResult LockSubresource(GObject& object, uint32 subresource, const GDeviceBox* region, uint32 flags,
                            GLockedBox& locked);
    GResult UnlockSubresource(GObject& object, uint32 subresource);
    GResult TextureLock(GTextureHandle texture, GObjectKind kind, uint32 face, uint32 level,
                        const GDeviceBox* box, uint32 flags, GLockedBox& locked);
    GResult TextureUnlock(GTextureHandle texture, GObjectKind kind, uint32 face, uint32 level);
    bool SurfaceLockable(const GObject& surface) const;
    GResult ValidateDraw(GDrawCall& draw, bool fromMemory);
    GResult DrawFromMemory(GDrawCall& draw);
    GResult DrawChecked(GDrawCall& draw, bool fromMemory);
    GResult SetShader(GShaderHandle shader, bool vertex);
    GResult CreateShader(const CompiledShader& code, bool vertex, GShaderHandle& shader);
    GResult SetConstants(uint32 start, const float* data, uint32 count, bool vertex);
    void DescribeSurface(const GObject& surface, GSurfaceDesc& desc) const;

    std::vector<Slot> Slots;
    std::vector<uint32> FreeSlots;
    GDeviceHandle OwnChain = 0;
    GDeviceHandle ActiveOcclusion = 0;
    bool CursorShown = false;
    bool ShuttingDown = false;
    GGammaRamp Gamma;
};
} // namespace Platform
