#include <cstring>

#include "platform/DeviceCore.h"
#include "platform/RecordingDeviceTrace.h"

namespace Platform
{
// ---------------------------------------------------------------------------
// The recording decorator: every call is logged with its arguments, the
// values it hands back and its result; an injected failure answers in place
// of the device, which then never sees the call.

namespace
{
class GRecordingDevice final : public GDevice
{
public:
    GRecordingDevice(std::unique_ptr<GDevice> inner, std::shared_ptr<GRecording> recording)
        : Inner(std::move(inner)), Recording(std::move(recording))
    {
    }

    uint32 AddRef(GDeviceHandle object) override
    {
        GTrace t(Recording.get(), "AddRef", {object});
        return uint32(t.Done(GResult(Inner->AddRef(object))));
    }

    uint32 Release(GDeviceHandle object) override
    {
        GTrace t(Recording.get(), "Release", {object});
        return uint32(t.Done(GResult(Inner->Release(object))));
    }

    GResult TestCooperativeLevel() override
    {
        GTrace t(Recording.get(), "TestCooperativeLevel", {});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->TestCooperativeLevel();
        return t.Done(r);
    }

    GResult GetDeviceCaps(GDeviceCaps& caps) override
    {
        GTrace t(Recording.get(), "GetDeviceCaps", {});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetDeviceCaps(caps);
        return t.Done(r);
    }

    GResult Reset(GPresentParameters& parameters) override
    {
        GTrace t(Recording.get(), "Reset",
                 {parameters.BackBufferWidth, parameters.BackBufferHeight, parameters.BackBufferFormat,
                  parameters.Windowed, parameters.MultiSampleType, parameters.EnableAutoDepthStencil,
                  parameters.AutoDepthStencilFormat, parameters.PresentationInterval});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->Reset(parameters);
        return t.Done(r);
    }

    GResult Present() override
    {
        GTrace t(Recording.get(), "Present", {});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->Present();
        return t.Done(r);
    }

    GResult GetBackBuffer(uint32 swapChain, uint32 backBuffer, GSurfaceHandle& surface) override
    {
        GTrace t(Recording.get(), "GetBackBuffer", {swapChain, backBuffer});
        surface = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetBackBuffer(swapChain, backBuffer, surface);
        if (Succeeded(r))
            t.Out(surface);
        return t.Done(r);
    }

    GResult GetSwapChain(uint32 swapChain, GSwapChainHandle& chain) override
    {
        GTrace t(Recording.get(), "GetSwapChain", {swapChain});
        chain = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetSwapChain(swapChain, chain);
        if (Succeeded(r))
            t.Out(chain);
        return t.Done(r);
    }

    GResult CreateAdditionalSwapChain(GPresentParameters& parameters, GSwapChainHandle& chain) override
    {
        GTrace t(Recording.get(), "CreateAdditionalSwapChain",
                 {parameters.BackBufferWidth, parameters.BackBufferHeight, parameters.BackBufferFormat,
                  parameters.MultiSampleType});
        chain = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateAdditionalSwapChain(parameters, chain);
        t.Out(chain);
        return t.Done(r);
    }

    GResult SwapChainGetBackBuffer(GSwapChainHandle chain, uint32 backBuffer,
                                   GSurfaceHandle& surface) override
    {
        GTrace t(Recording.get(), "SwapChainGetBackBuffer", {chain, backBuffer});
        surface = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SwapChainGetBackBuffer(chain, backBuffer, surface);
        if (Succeeded(r))
            t.Out(surface);
        return t.Done(r);
    }

    GResult SwapChainPresent(GSwapChainHandle chain, uint32 flags) override
    {
        GTrace t(Recording.get(), "SwapChainPresent", {chain, flags});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SwapChainPresent(chain, flags);
        return t.Done(r);
    }

    void SetGammaRamp(uint32 swapChain, uint32 flags, const GGammaRamp& ramp) override
    {
        GTrace t(Recording.get(), "SetGammaRamp",
                 {swapChain, flags, ramp.Red[0], ramp.Red[128], ramp.Red[255]});
        t.Data(&ramp, sizeof(ramp));
        if (!t.Injected())
            Inner->SetGammaRamp(swapChain, flags, ramp);
    }

    void GetGammaRamp(uint32 swapChain, GGammaRamp& ramp) override
    {
        GTrace t(Recording.get(), "GetGammaRamp", {swapChain});
        Inner->GetGammaRamp(swapChain, ramp);
    }

    GResult SetCursorProperties(uint32 hotSpotX, uint32 hotSpotY, GSurfaceHandle image) override
    {
        GTrace t(Recording.get(), "SetCursorProperties", {hotSpotX, hotSpotY, image});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetCursorProperties(hotSpotX, hotSpotY, image);
        return t.Done(r);
    }

    void SetCursorPosition(int32 x, int32 y, uint32 flags) override
    {
        GTrace t(Recording.get(), "SetCursorPosition", {x, y, flags});
        if (!t.Injected())
            Inner->SetCursorPosition(x, y, flags);
    }

    // An injected failure leaves the cursor as it is and answers whether it
    // was shown, which the decorator follows as every call passes it.
    bool ShowCursor(bool show) override
    {
        GTrace t(Recording.get(), "ShowCursor", {show});
        if (t.Injected())
            return CursorShown;
        const bool previous = Inner->ShowCursor(show);
        CursorShown = show;
        t.Done(previous);
        return previous;
    }

    GResult CreateTexture(uint32 width, uint32 height, uint32 levels, uint32 usage, uint32 format,
                          uint32 pool, GTextureHandle& texture) override
    {
        GTrace t(Recording.get(), "CreateTexture", {width, height, levels, usage, format, pool});
        texture = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateTexture(width, height, levels, usage, format, pool, texture);
        t.Out(texture);
        return t.Done(r);
    }

    GResult CreateCubeTexture(uint32 edgeLength, uint32 levels, uint32 usage, uint32 format, uint32 pool,
                              GTextureHandle& texture) override
    {
        GTrace t(Recording.get(), "CreateCubeTexture", {edgeLength, levels, usage, format, pool});
        texture = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateCubeTexture(edgeLength, levels, usage, format, pool, texture);
        t.Out(texture);
        return t.Done(r);
    }

    GResult CreateVolumeTexture(uint32 width, uint32 height, uint32 depth, uint32 levels, uint32 usage,
                                uint32 format, uint32 pool, GTextureHandle& texture) override
    {
        GTrace t(Recording.get(), "CreateVolumeTexture", {width, height, depth, levels, usage, format, pool});
        texture = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r =
            Inner->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, texture);
        t.Out(texture);
        return t.Done(r);
    }

    GResult CreateVertexBuffer(uint32 length, uint32 usage, uint32 fvf, uint32 pool,
                               GBufferHandle& buffer) override
    {
        GTrace t(Recording.get(), "CreateVertexBuffer", {length, usage, fvf, pool});
        buffer = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateVertexBuffer(length, usage, fvf, pool, buffer);
        t.Out(buffer);
        return t.Done(r);
    }

    GResult CreateIndexBuffer(uint32 length, uint32 usage, uint32 format, uint32 pool,
                              GBufferHandle& buffer) override
    {
        GTrace t(Recording.get(), "CreateIndexBuffer", {length, usage, format, pool});
        buffer = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateIndexBuffer(length, usage, format, pool, buffer);
        t.Out(buffer);
        return t.Done(r);
    }

    GResult CreateRenderTarget(uint32 width, uint32 height, uint32 format, uint32 multiSample,
                               uint32 multiSampleQuality, bool lockable, GSurfaceHandle& surface) override
    {
        GTrace t(Recording.get(), "CreateRenderTarget",
                 {width, height, format, multiSample, multiSampleQuality, lockable});
        surface = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateRenderTarget(width, height, format, multiSample, multiSampleQuality,
                                                    lockable, surface);
        t.Out(surface);
        return t.Done(r);
    }

    GResult CreateDepthStencilSurface(uint32 width, uint32 height, uint32 format, uint32 multiSample,
                                      uint32 multiSampleQuality, bool discard,
                                      GSurfaceHandle& surface) override
    {
        GTrace t(Recording.get(), "CreateDepthStencilSurface",
                 {width, height, format, multiSample, multiSampleQuality, discard});
        surface = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateDepthStencilSurface(width, height, format, multiSample,
                                                           multiSampleQuality, discard, surface);
        t.Out(surface);
        return t.Done(r);
    }

    GResult CreateOffscreenPlainSurface(uint32 width, uint32 height, uint32 format, uint32 pool,
                                        GSurfaceHandle& surface) override
    {
        GTrace t(Recording.get(), "CreateOffscreenPlainSurface", {width, height, format, pool});
        surface = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateOffscreenPlainSurface(width, height, format, pool, surface);
        t.Out(surface);
        return t.Done(r);
    }

    uint32 GetLevelCount(GTextureHandle texture) override
    {
        GTrace t(Recording.get(), "GetLevelCount", {texture});
        return uint32(t.Done(GResult(Inner->GetLevelCount(texture))));
    }

    GResult GetLevelDesc(GTextureHandle texture, uint32 level, GSurfaceDesc& desc) override
    {
        GTrace t(Recording.get(), "GetLevelDesc", {texture, level});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetLevelDesc(texture, level, desc);
        return t.Done(r);
    }

    GResult GetSurfaceDesc(GSurfaceHandle surface, GSurfaceDesc& desc) override
    {
        GTrace t(Recording.get(), "GetSurfaceDesc", {surface});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetSurfaceDesc(surface, desc);
        return t.Done(r);
    }

    GResult GetBufferDesc(GBufferHandle buffer, GBufferDesc& desc) override
    {
        GTrace t(Recording.get(), "GetBufferDesc", {buffer});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetBufferDesc(buffer, desc);
        return t.Done(r);
    }

    GResult GetSurfaceLevel(GTextureHandle texture, uint32 level, GSurfaceHandle& surface) override
    {
        GTrace t(Recording.get(), "GetSurfaceLevel", {texture, level});
        surface = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetSurfaceLevel(texture, level, surface);
        t.Out(surface);
        return t.Done(r);
    }

    GResult GetCubeMapSurface(GTextureHandle texture, uint32 face, uint32 level,
                              GSurfaceHandle& surface) override
    {
        GTrace t(Recording.get(), "GetCubeMapSurface", {texture, face, level});
        surface = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetCubeMapSurface(texture, face, level, surface);
        t.Out(surface);
        return t.Done(r);
    }

    GResult LockRect(GTextureHandle texture, uint32 level, GLockedRect& locked, const GDeviceRect* rect,
                     uint32 flags) override
    {
        GTrace t(Recording.get(), "LockRect",
                 {texture, level, rect ? rect->Left : -1, rect ? rect->Top : -1, rect ? rect->Right : -1,
                  rect ? rect->Bottom : -1, flags});
        locked = GLockedRect{};
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->LockRect(texture, level, locked, rect, flags);
        return t.Done(r);
    }

    GResult UnlockRect(GTextureHandle texture, uint32 level) override
    {
        GTrace t(Recording.get(), "UnlockRect", {texture, level});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->UnlockRect(texture, level);
        return t.Done(r);
    }

    GResult LockCubeRect(GTextureHandle texture, uint32 face, uint32 level, GLockedRect& locked,
                         const GDeviceRect* rect, uint32 flags) override
    {
        GTrace t(Recording.get(), "LockCubeRect",
                 {texture, face, level, rect ? rect->Left : -1, rect ? rect->Top : -1,
                  rect ? rect->Right : -1, rect ? rect->Bottom : -1, flags});
        locked = GLockedRect{};
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->LockCubeRect(texture, face, level, locked, rect, flags);
        return t.Done(r);
    }

    GResult UnlockCubeRect(GTextureHandle texture, uint32 face, uint32 level) override
    {
        GTrace t(Recording.get(), "UnlockCubeRect", {texture, face, level});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->UnlockCubeRect(texture, face, level);
        return t.Done(r);
    }

    GResult LockBox(GTextureHandle texture, uint32 level, GLockedBox& locked, const GDeviceBox* box,
                    uint32 flags) override
    {
        GTrace t(Recording.get(), "LockBox", {texture, level, flags});
        locked = GLockedBox{};
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->LockBox(texture, level, locked, box, flags);
        return t.Done(r);
    }

    GResult UnlockBox(GTextureHandle texture, uint32 level) override
    {
        GTrace t(Recording.get(), "UnlockBox", {texture, level});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->UnlockBox(texture, level);
        return t.Done(r);
    }

    GResult LockSurface(GSurfaceHandle surface, GLockedRect& locked, const GDeviceRect* rect,
                        uint32 flags) override
    {
        GTrace t(Recording.get(), "LockSurface",
                 {surface, rect ? rect->Left : -1, rect ? rect->Top : -1, rect ? rect->Right : -1,
                  rect ? rect->Bottom : -1, flags});
        locked = GLockedRect{};
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->LockSurface(surface, locked, rect, flags);
        return t.Done(r);
    }

    GResult UnlockSurface(GSurfaceHandle surface) override
    {
        GTrace t(Recording.get(), "UnlockSurface", {surface});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->UnlockSurface(surface);
        return t.Done(r);
    }

    GResult LockBuffer(GBufferHandle buffer, uint32 offset, uint32 size, void*& data, uint32 flags) override
    {
        GTrace t(Recording.get(), "LockBuffer", {buffer, offset, size, flags});
        data = nullptr;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->LockBuffer(buffer, offset, size, data, flags);
        return t.Done(r);
    }

    GResult UnlockBuffer(GBufferHandle buffer) override
    {
        GTrace t(Recording.get(), "UnlockBuffer", {buffer});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->UnlockBuffer(buffer);
        return t.Done(r);
    }

    GResult StretchRect(GSurfaceHandle source, const GDeviceRect* sourceRect, GSurfaceHandle dest,
                        const GDeviceRect* destRect, uint32 filter) override
    {
        GTrace t(Recording.get(), "StretchRect",
                 {source, sourceRect ? sourceRect->Left : -1, sourceRect ? sourceRect->Top : -1,
                  sourceRect ? sourceRect->Right : -1, sourceRect ? sourceRect->Bottom : -1, dest,
                  destRect ? destRect->Left : -1, destRect ? destRect->Top : -1,
                  destRect ? destRect->Right : -1, destRect ? destRect->Bottom : -1, filter});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->StretchRect(source, sourceRect, dest, destRect, filter);
        return t.Done(r);
    }

    GResult GetRenderTargetData(GSurfaceHandle renderTarget, GSurfaceHandle dest) override
    {
        GTrace t(Recording.get(), "GetRenderTargetData", {renderTarget, dest});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetRenderTargetData(renderTarget, dest);
        return t.Done(r);
    }

    GResult SetRenderTarget(uint32 index, GSurfaceHandle surface) override
    {
        GTrace t(Recording.get(), "SetRenderTarget", {index, surface});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetRenderTarget(index, surface);
        return t.Done(r);
    }

    GResult GetRenderTarget(uint32 index, GSurfaceHandle& surface) override
    {
        GTrace t(Recording.get(), "GetRenderTarget", {index});
        surface = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetRenderTarget(index, surface);
        if (Succeeded(r))
            t.Out(surface);
        return t.Done(r);
    }

    GResult SetDepthStencilSurface(GSurfaceHandle surface) override
    {
        GTrace t(Recording.get(), "SetDepthStencilSurface", {surface});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetDepthStencilSurface(surface);
        return t.Done(r);
    }

    GResult GetDepthStencilSurface(GSurfaceHandle& surface) override
    {
        GTrace t(Recording.get(), "GetDepthStencilSurface", {});
        surface = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetDepthStencilSurface(surface);
        if (Succeeded(r))
            t.Out(surface);
        return t.Done(r);
    }

    GResult BeginScene() override
    {
        GTrace t(Recording.get(), "BeginScene", {});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->BeginScene();
        return t.Done(r);
    }

    GResult EndScene() override
    {
        GTrace t(Recording.get(), "EndScene", {});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->EndScene();
        return t.Done(r);
    }

    GResult Clear(uint32 rectCount, const GDeviceRect* rects, uint32 flags, uint32 color, float z,
                  uint32 stencil) override
    {
        GTrace t(Recording.get(), "Clear", {rectCount, flags, color, stencil});
        t.Floats(&z, 1);
        if (rects != nullptr && rectCount > 0 && rectCount <= 65536)
            t.Data(rects, uint32(rectCount * sizeof(GDeviceRect)));
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->Clear(rectCount, rects, flags, color, z, stencil);
        return t.Done(r);
    }

    GResult SetViewport(const GDeviceViewport& viewport) override
    {
        GTrace t(Recording.get(), "SetViewport", {viewport.X, viewport.Y, viewport.Width, viewport.Height});
        t.Floats(&viewport.MinZ, 1);
        t.Floats(&viewport.MaxZ, 1);
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetViewport(viewport);
        return t.Done(r);
    }

    GResult GetViewport(GDeviceViewport& viewport) override
    {
        GTrace t(Recording.get(), "GetViewport", {});
        const GResult r = Inner->GetViewport(viewport);
        return t.Done(r);
    }

    GResult SetScissorRect(const GDeviceRect& rect) override
    {
        GTrace t(Recording.get(), "SetScissorRect", {rect.Left, rect.Top, rect.Right, rect.Bottom});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetScissorRect(rect);
        return t.Done(r);
    }

    GResult SetClipPlane(uint32 index, const float plane[4]) override
    {
        GTrace t(Recording.get(), "SetClipPlane", {index});
        if (plane != nullptr)
            t.Floats(plane, 4);
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetClipPlane(index, plane);
        return t.Done(r);
    }

    GResult GetClipPlane(uint32 index, float plane[4]) override
    {
        GTrace t(Recording.get(), "GetClipPlane", {index});
        const GResult r = Inner->GetClipPlane(index, plane);
        return t.Done(r);
    }

    GResult GetScissorRect(GDeviceRect& rect) override
    {
        GTrace t(Recording.get(), "GetScissorRect", {});
        const GResult r = Inner->GetScissorRect(rect);
        return t.Done(r);
    }

    GResult SetRenderState(uint32 state, uint32 value) override
    {
        GTrace t(Recording.get(), "SetRenderState", {state, value});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetRenderState(state, value);
        return t.Done(r);
    }

    GResult GetRenderState(uint32 state, uint32& value) override
    {
        GTrace t(Recording.get(), "GetRenderState", {state});
        const GResult r = Inner->GetRenderState(state, value);
        return t.Done(r);
    }

    GResult SetSamplerState(uint32 sampler, uint32 type, uint32 value) override
    {
        GTrace t(Recording.get(), "SetSamplerState", {sampler, type, value});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetSamplerState(sampler, type, value);
        return t.Done(r);
    }

    GResult GetSamplerState(uint32 sampler, uint32 type, uint32& value) override
    {
        GTrace t(Recording.get(), "GetSamplerState", {sampler, type});
        const GResult r = Inner->GetSamplerState(sampler, type, value);
        return t.Done(r);
    }

    GResult SetTextureStageState(uint32 stage, uint32 type, uint32 value) override
    {
        GTrace t(Recording.get(), "SetTextureStageState", {stage, type, value});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetTextureStageState(stage, type, value);
        return t.Done(r);
    }

    GResult GetTextureStageState(uint32 stage, uint32 type, uint32& value) override
    {
        GTrace t(Recording.get(), "GetTextureStageState", {stage, type});
        const GResult r = Inner->GetTextureStageState(stage, type, value);
        return t.Done(r);
    }

    GResult SetTexture(uint32 sampler, GTextureHandle texture) override
    {
        GTrace t(Recording.get(), "SetTexture", {sampler, texture});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetTexture(sampler, texture);
        return t.Done(r);
    }

    GResult CreateVertexDeclaration(const GVertexElement* elements, GDeclarationHandle& declaration) override
    {
        GTrace t(Recording.get(), "CreateVertexDeclaration", {});
        declaration = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateVertexDeclaration(elements, declaration);
        if (Succeeded(r))
        {
            // Each element as one number: stream, offset, type, usage, index.
            for (uint32 i = 0; !IsDeclarationEnd(elements[i]); ++i)
            {
                const GVertexElement& e = elements[i];
                t.Out((int64(e.Stream) << 40) | (int64(e.Offset) << 24) | (int64(e.Type) << 16) |
                      (int64(e.Usage) << 8) | e.UsageIndex);
            }
        }
        t.Out(declaration);
        return t.Done(r);
    }

    GResult SetVertexDeclaration(GDeclarationHandle declaration) override
    {
        GTrace t(Recording.get(), "SetVertexDeclaration", {declaration});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetVertexDeclaration(declaration);
        return t.Done(r);
    }

    GResult SetFVF(uint32 fvf) override
    {
        GTrace t(Recording.get(), "SetFVF", {fvf});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetFVF(fvf);
        return t.Done(r);
    }

    GResult SetStreamSource(uint32 stream, GBufferHandle buffer, uint32 offset, uint32 stride) override
    {
        GTrace t(Recording.get(), "SetStreamSource", {stream, buffer, offset, stride});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetStreamSource(stream, buffer, offset, stride);
        return t.Done(r);
    }

    GResult SetStreamSourceFreq(uint32 stream, uint32 setting) override
    {
        GTrace t(Recording.get(), "SetStreamSourceFreq", {stream, setting});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetStreamSourceFreq(stream, setting);
        return t.Done(r);
    }

    GResult SetIndices(GBufferHandle buffer) override
    {
        GTrace t(Recording.get(), "SetIndices", {buffer});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetIndices(buffer);
        return t.Done(r);
    }

    GResult DrawPrimitive(uint32 type, uint32 startVertex, uint32 primitiveCount) override
    {
        GTrace t(Recording.get(), "DrawPrimitive", {type, startVertex, primitiveCount});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->DrawPrimitive(type, startVertex, primitiveCount);
        return t.Done(r);
    }

    GResult DrawIndexedPrimitive(uint32 type, int32 baseVertexIndex, uint32 minIndex, uint32 numVertices,
                                 uint32 startIndex, uint32 primitiveCount) override
    {
        GTrace t(Recording.get(), "DrawIndexedPrimitive",
                 {type, baseVertexIndex, minIndex, numVertices, startIndex, primitiveCount});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->DrawIndexedPrimitive(type, baseVertexIndex, minIndex, numVertices,
                                                      startIndex, primitiveCount);
        return t.Done(r);
    }

    // Draws from memory record the vertex bytes the draw read.
    GResult DrawPrimitiveUP(uint32 type, uint32 primitiveCount, const void* vertices, uint32 stride) override
    {
        GTrace t(Recording.get(), "DrawPrimitiveUP", {type, primitiveCount, stride});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
        if (Succeeded(r))
            t.Data(vertices, PrimitiveVertexCount(type, primitiveCount) * stride);
        return t.Done(r);
    }

    GResult DrawIndexedPrimitiveUP(uint32 type, uint32 minIndex, uint32 numVertices, uint32 primitiveCount,
                                   const void* indices, uint32 indexFormat, const void* vertices,
                                   uint32 stride) override
    {
        GTrace t(Recording.get(), "DrawIndexedPrimitiveUP",
                 {type, minIndex, numVertices, primitiveCount, indexFormat, stride});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->DrawIndexedPrimitiveUP(type, minIndex, numVertices, primitiveCount, indices,
                                                        indexFormat, vertices, stride);
        if (Succeeded(r))
            t.Data(vertices, (minIndex + numVertices) * stride);
        return t.Done(r);
    }

    GResult CreateVertexShader(const CompiledShader& code, GShaderHandle& shader) override
    {
        GTrace t(Recording.get(), "CreateVertexShader", {int64(code.Spirv.size()), code.Version});
        shader = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateVertexShader(code, shader);
        t.Out(shader);
        return t.Done(r);
    }

    GResult SetVertexShader(GShaderHandle shader) override
    {
        GTrace t(Recording.get(), "SetVertexShader", {shader});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetVertexShader(shader);
        return t.Done(r);
    }

    GResult SetVertexShaderConstantF(uint32 startRegister, const float* data, uint32 registerCount) override
    {
        GTrace t(Recording.get(), "SetVertexShaderConstantF", {startRegister, registerCount});
        if (registerCount <= kVertexConstantRegisters)
            t.Floats(data, registerCount * 4);
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetVertexShaderConstantF(startRegister, data, registerCount);
        return t.Done(r);
    }

    GResult CreatePixelShader(const CompiledShader& code, GShaderHandle& shader) override
    {
        GTrace t(Recording.get(), "CreatePixelShader", {int64(code.Spirv.size()), code.Version});
        shader = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreatePixelShader(code, shader);
        t.Out(shader);
        return t.Done(r);
    }

    GResult SetPixelShader(GShaderHandle shader) override
    {
        GTrace t(Recording.get(), "SetPixelShader", {shader});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetPixelShader(shader);
        return t.Done(r);
    }

    GResult SetPixelShaderConstantF(uint32 startRegister, const float* data, uint32 registerCount) override
    {
        GTrace t(Recording.get(), "SetPixelShaderConstantF", {startRegister, registerCount});
        if (registerCount <= kPixelConstantRegisters)
            t.Floats(data, registerCount * 4);
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->SetPixelShaderConstantF(startRegister, data, registerCount);
        return t.Done(r);
    }

    GResult CreateQuery(uint32 type, GQueryHandle& query) override
    {
        GTrace t(Recording.get(), "CreateQuery", {type});
        query = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->CreateQuery(type, query);
        t.Out(query);
        return t.Done(r);
    }

    GResult IssueQuery(GQueryHandle query, uint32 flags) override
    {
        GTrace t(Recording.get(), "IssueQuery", {query, flags});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->IssueQuery(query, flags);
        return t.Done(r);
    }

    GResult GetQueryData(GQueryHandle query, void* data, uint32 size, uint32 flags) override
    {
        GTrace t(Recording.get(), "GetQueryData", {query, size, flags});
        if (t.Injected())
            return t.Done(t.Injected());
        const GResult r = Inner->GetQueryData(query, data, size, flags);
        if (r == D3D_OK && data != nullptr)
        {
            uint32 pixels;
            std::memcpy(&pixels, data, 4);
            t.Out(pixels);
        }
        return t.Done(r);
    }

    const char* GetLastErrorDetail() override { return Inner->GetLastErrorDetail(); }

private:
    std::unique_ptr<GDevice> Inner;
    std::shared_ptr<GRecording> Recording;
    bool CursorShown = false; // a device starts with the cursor hidden
};
} // namespace

std::unique_ptr<GDevice> CreateRecordingDevice(std::unique_ptr<GDevice> device,
                                               std::shared_ptr<GRecording> recording)
{
    if (!device || !recording)
        return nullptr;
    return std::make_unique<GRecordingDevice>(std::move(device), std::move(recording));
}
} // namespace Platform
