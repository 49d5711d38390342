#pragma once
// The graphics device: the operations of the Direct3D 9 object and device
// that the engine calls, taking the Direct3D numbers the game stores.
//
// Two back ends implement it: OpenGL 4.5 core over SDL2 (a real window or
// SDL's offscreen driver) and a recording back end for tests
// (platform/RecordingDevice.h), which logs every call and answers from a
// configurable profile.
//
// Behaviour common to both back ends (argument checks, object lifetimes,
// state, results) follows Direct3D 9 with these deliberate differences:
//  - Objects are handles. A released object's handle stays invalid, and an
//    object still bound to the device (texture stage, stream, index buffer,
//    render target, depth surface) lives on until it is unbound, so no call
//    can reach freed memory. Release returns the application's count only.
//  - Every range is checked: locks outside a resource, draws that would
//    read past a bound buffer (by the vertex range the call declares),
//    constants beyond the register file all answer D3DERR_INVALIDCALL.
//  - A buffer can hold one lock at a time; a resource that is locked cannot
//    be drawn from.
//  - Depth textures sample as the depth value in red, green and blue (no
//    built-in comparison): shadow shaders compare themselves.
//  - Reset fails with D3DERR_INVALIDCALL while the application still holds
//    default-pool resources, additional swap chains or references to the
//    implicit back buffer or depth surface, as the original device does.

#include <memory>
#include <string>

#include "platform/DeviceTypes.h"
#include "platform/ShaderCode.h"

namespace Platform
{
class GRecording;

class GDevice
{
public:
    virtual ~GDevice() = default;

    // Objects. AddRef and Release answer the new count (0 for a handle that
    // is not valid); the last Release destroys the object.
    virtual uint32 AddRef(GDeviceHandle object) = 0;
    virtual uint32 Release(GDeviceHandle object) = 0;

    // Device and presentation. Swap chain 0 is the device's own (implicit).
    virtual GResult TestCooperativeLevel() = 0;
    virtual GResult GetDeviceCaps(GDeviceCaps& caps) = 0;
    virtual GResult Reset(GPresentParameters& parameters) = 0;
    virtual GResult Present() = 0;
    virtual GResult GetBackBuffer(uint32 swapChain, uint32 backBuffer, GSurfaceHandle& surface) = 0;
    virtual GResult GetSwapChain(uint32 swapChain, GSwapChainHandle& chain) = 0;
    virtual GResult CreateAdditionalSwapChain(GPresentParameters& parameters, GSwapChainHandle& chain) = 0;
    virtual GResult SwapChainGetBackBuffer(GSwapChainHandle chain, uint32 backBuffer,
                                           GSurfaceHandle& surface) = 0;
    virtual GResult SwapChainPresent(GSwapChainHandle chain, uint32 flags) = 0;
    virtual void SetGammaRamp(uint32 swapChain, uint32 flags, const GGammaRamp& ramp) = 0;
    virtual void GetGammaRamp(uint32 swapChain, GGammaRamp& ramp) = 0;
    // Colour cursor from an A8R8G8B8 surface of at most 64 x 64 pixels.
    virtual GResult SetCursorProperties(uint32 hotSpotX, uint32 hotSpotY, GSurfaceHandle image) = 0;
    virtual void SetCursorPosition(int32 x, int32 y, uint32 flags) = 0;
    // Answers whether the cursor was shown before.
    virtual bool ShowCursor(bool show) = 0;

    // Resources. Levels 0 means the full mip chain.
    virtual GResult CreateTexture(uint32 width, uint32 height, uint32 levels, uint32 usage, uint32 format,
                                  uint32 pool, GTextureHandle& texture) = 0;
    virtual GResult CreateCubeTexture(uint32 edgeLength, uint32 levels, uint32 usage, uint32 format,
                                      uint32 pool, GTextureHandle& texture) = 0;
    virtual GResult CreateVolumeTexture(uint32 width, uint32 height, uint32 depth, uint32 levels,
                                        uint32 usage, uint32 format, uint32 pool,
                                        GTextureHandle& texture) = 0;
    virtual GResult CreateVertexBuffer(uint32 length, uint32 usage, uint32 fvf, uint32 pool,
                                       GBufferHandle& buffer) = 0;
    virtual GResult CreateIndexBuffer(uint32 length, uint32 usage, uint32 format, uint32 pool,
                                      GBufferHandle& buffer) = 0;
    virtual GResult CreateRenderTarget(uint32 width, uint32 height, uint32 format, uint32 multiSample,
                                       uint32 multiSampleQuality, bool lockable, GSurfaceHandle& surface) = 0;
    virtual GResult CreateDepthStencilSurface(uint32 width, uint32 height, uint32 format, uint32 multiSample,
                                              uint32 multiSampleQuality, bool discard,
                                              GSurfaceHandle& surface) = 0;
    virtual GResult CreateOffscreenPlainSurface(uint32 width, uint32 height, uint32 format, uint32 pool,
                                                GSurfaceHandle& surface) = 0;

    virtual uint32 GetLevelCount(GTextureHandle texture) = 0;
    virtual GResult GetLevelDesc(GTextureHandle texture, uint32 level, GSurfaceDesc& desc) = 0;
    virtual GResult GetSurfaceDesc(GSurfaceHandle surface, GSurfaceDesc& desc) = 0;
    virtual GResult GetBufferDesc(GBufferHandle buffer, GBufferDesc& desc) = 0;
    // The surface of one level (and face) of a texture; the caller releases it.
    virtual GResult GetSurfaceLevel(GTextureHandle texture, uint32 level, GSurfaceHandle& surface) = 0;
    virtual GResult GetCubeMapSurface(GTextureHandle texture, uint32 face, uint32 level,
                                      GSurfaceHandle& surface) = 0;

    // Locks. A null rectangle or box is the whole level; size 0 with offset
    // 0 is the whole buffer.
    virtual GResult LockRect(GTextureHandle texture, uint32 level, GLockedRect& locked,
                             const GDeviceRect* rect, uint32 flags) = 0;
    virtual GResult UnlockRect(GTextureHandle texture, uint32 level) = 0;
    virtual GResult LockCubeRect(GTextureHandle texture, uint32 face, uint32 level, GLockedRect& locked,
                                 const GDeviceRect* rect, uint32 flags) = 0;
    virtual GResult UnlockCubeRect(GTextureHandle texture, uint32 face, uint32 level) = 0;
    virtual GResult LockBox(GTextureHandle texture, uint32 level, GLockedBox& locked, const GDeviceBox* box,
                            uint32 flags) = 0;
    virtual GResult UnlockBox(GTextureHandle texture, uint32 level) = 0;
    virtual GResult LockSurface(GSurfaceHandle surface, GLockedRect& locked, const GDeviceRect* rect,
                                uint32 flags) = 0;
    virtual GResult UnlockSurface(GSurfaceHandle surface) = 0;
    virtual GResult LockBuffer(GBufferHandle buffer, uint32 offset, uint32 size, void*& data,
                               uint32 flags) = 0;
    virtual GResult UnlockBuffer(GBufferHandle buffer) = 0;

    // Copies between surfaces.
    virtual GResult StretchRect(GSurfaceHandle source, const GDeviceRect* sourceRect, GSurfaceHandle dest,
                                const GDeviceRect* destRect, uint32 filter) = 0;
    // Copies a render target into a system-memory surface of the same size
    // and format.
    virtual GResult GetRenderTargetData(GSurfaceHandle renderTarget, GSurfaceHandle dest) = 0;

    // Targets and frames. Setting render target 0 resets the viewport and
    // the scissor rectangle to the whole target.
    virtual GResult SetRenderTarget(uint32 index, GSurfaceHandle surface) = 0;
    virtual GResult GetRenderTarget(uint32 index, GSurfaceHandle& surface) = 0;
    virtual GResult SetDepthStencilSurface(GSurfaceHandle surface) = 0;
    virtual GResult GetDepthStencilSurface(GSurfaceHandle& surface) = 0;
    virtual GResult BeginScene() = 0;
    virtual GResult EndScene() = 0;
    // Clears the viewport (within the scissor rectangle while the scissor
    // test is on, and within the rectangles when given). Colour is ARGB.
    virtual GResult Clear(uint32 rectCount, const GDeviceRect* rects, uint32 flags, uint32 color, float z,
                          uint32 stencil) = 0;
    virtual GResult SetViewport(const GDeviceViewport& viewport) = 0;
    virtual GResult GetViewport(GDeviceViewport& viewport) = 0;
    virtual GResult SetScissorRect(const GDeviceRect& rect) = 0;
    virtual GResult GetScissorRect(GDeviceRect& rect) = 0;
    // User clip planes 0-5 (a, b, c, d) in clip space, as the original
    // device takes them with shaders: a vertex is kept where a x + b y + c z
    // + d w >= 0 while the plane's bit of D3DRS_CLIPPLANEENABLE is set.
    virtual GResult SetClipPlane(uint32 index, const float plane[4]) = 0;
    virtual GResult GetClipPlane(uint32 index, float plane[4]) = 0;

    // States. Samplers are 0-15 and D3DVERTEXTEXTURESAMPLER0-3; texture
    // stages are 0-7.
    virtual GResult SetRenderState(uint32 state, uint32 value) = 0;
    virtual GResult GetRenderState(uint32 state, uint32& value) = 0;
    virtual GResult SetSamplerState(uint32 sampler, uint32 type, uint32 value) = 0;
    virtual GResult GetSamplerState(uint32 sampler, uint32 type, uint32& value) = 0;
    virtual GResult SetTextureStageState(uint32 stage, uint32 type, uint32 value) = 0;
    virtual GResult GetTextureStageState(uint32 stage, uint32 type, uint32& value) = 0;
    virtual GResult SetTexture(uint32 sampler, GTextureHandle texture) = 0;

    // Geometry. A declaration list ends with kDeclarationEnd (at most 64
    // elements before it).
    virtual GResult CreateVertexDeclaration(const GVertexElement* elements,
                                            GDeclarationHandle& declaration) = 0;
    virtual GResult SetVertexDeclaration(GDeclarationHandle declaration) = 0;
    virtual GResult SetFVF(uint32 fvf) = 0;
    virtual GResult SetStreamSource(uint32 stream, GBufferHandle buffer, uint32 offset, uint32 stride) = 0;
    // 1, D3DSTREAMSOURCE_INDEXEDDATA | instances, D3DSTREAMSOURCE_INSTANCEDATA | divider.
    virtual GResult SetStreamSourceFreq(uint32 stream, uint32 setting) = 0;
    virtual GResult SetIndices(GBufferHandle buffer) = 0;
    virtual GResult DrawPrimitive(uint32 type, uint32 startVertex, uint32 primitiveCount) = 0;
    virtual GResult DrawIndexedPrimitive(uint32 type, int32 baseVertexIndex, uint32 minIndex,
                                         uint32 numVertices, uint32 startIndex, uint32 primitiveCount) = 0;
    // Draws from memory; afterwards stream 0 (and the index buffer for the
    // indexed form) are unbound, as on the original device.
    virtual GResult DrawPrimitiveUP(uint32 type, uint32 primitiveCount, const void* vertices,
                                    uint32 stride) = 0;
    virtual GResult DrawIndexedPrimitiveUP(uint32 type, uint32 minIndex, uint32 numVertices,
                                           uint32 primitiveCount, const void* indices, uint32 indexFormat,
                                           const void* vertices, uint32 stride) = 0;

    // Shaders: float4 constant registers, 256 for vertex shaders, 224 for
    // pixel shaders.
    virtual GResult CreateVertexShader(const CompiledShader& code, GShaderHandle& shader) = 0;
    virtual GResult SetVertexShader(GShaderHandle shader) = 0;
    virtual GResult SetVertexShaderConstantF(uint32 startRegister, const float* data,
                                             uint32 registerCount) = 0;
    virtual GResult CreatePixelShader(const CompiledShader& code, GShaderHandle& shader) = 0;
    virtual GResult SetPixelShader(GShaderHandle shader) = 0;
    virtual GResult SetPixelShaderConstantF(uint32 startRegister, const float* data,
                                            uint32 registerCount) = 0;

    // Queries (occlusion). GetQueryData answers S_OK with the data, S_FALSE
    // while the result is not there yet, D3DERR_DEVICELOST.
    virtual GResult CreateQuery(uint32 type, GQueryHandle& query) = 0;
    virtual GResult IssueQuery(GQueryHandle query, uint32 flags) = 0;
    virtual GResult GetQueryData(GQueryHandle query, void* data, uint32 size, uint32 flags) = 0;

    // Why the last failed call failed, when the back end knows more than
    // the result code (shader translation and link logs, ...); "" otherwise.
    virtual const char* GetLastErrorDetail() = 0;
};

// The Direct3D object: adapters, modes, capabilities, format checks and
// device creation.
class GGraphics
{
public:
    virtual ~GGraphics() = default;

    virtual uint32 GetAdapterCount() = 0;
    virtual GResult GetAdapterIdentifier(uint32 adapter, uint32 flags, GAdapterIdentifier& identifier) = 0;
    virtual uint32 GetAdapterModeCount(uint32 adapter, uint32 format) = 0;
    virtual GResult EnumAdapterModes(uint32 adapter, uint32 format, uint32 mode,
                                     GDeviceDisplayMode& result) = 0;
    virtual GResult GetAdapterDisplayMode(uint32 adapter, GDeviceDisplayMode& mode) = 0;
    virtual GResult CheckDeviceFormat(uint32 adapter, uint32 deviceType, uint32 adapterFormat, uint32 usage,
                                      uint32 resourceType, uint32 checkFormat) = 0;
    virtual GResult CheckDeviceMultiSampleType(uint32 adapter, uint32 deviceType, uint32 surfaceFormat,
                                               bool windowed, uint32 multiSampleType,
                                               uint32* qualityLevels) = 0;
    virtual GResult CheckDepthStencilMatch(uint32 adapter, uint32 deviceType, uint32 adapterFormat,
                                           uint32 renderTargetFormat, uint32 depthStencilFormat) = 0;
    virtual GResult GetDeviceCaps(uint32 adapter, uint32 deviceType, GDeviceCaps& caps) = 0;
    // focusWindow and parameters.DeviceWindow are SDL windows created with
    // SDL_WINDOW_OPENGL (or null: the device then draws off screen only).
    virtual GResult CreateDevice(uint32 adapter, uint32 deviceType, GWindowHandle focusWindow,
                                 uint32 behaviorFlags, GPresentParameters& parameters,
                                 std::unique_ptr<GDevice>& device) = 0;
    // Local video memory in megabytes; 0 when the driver does not tell.
    virtual GResult GetVideoMemory(uint32& megabytes) = 0;
};

// The OpenGL back end, or null when no OpenGL 4.5 core context can be made
// (then `failure`, when given, says why).
std::unique_ptr<GGraphics> CreateGLGraphics(std::string* failure = nullptr);

// The recording back end (platform/RecordingDevice.h has the profile, the
// call log and failure injection).
std::unique_ptr<GGraphics> CreateRecordingGraphics(std::shared_ptr<GRecording> recording);
} // namespace Platform
