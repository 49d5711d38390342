/*
 * Copies the pixels of a device surface into a new GImage of a chosen format. A lockable surface
 * is locked, described to CreateFrom as a borrowed view and unlocked; a render target is first
 * copied into a system-memory surface, which then takes the same path. A failed lock, query,
 * create, copy or unlock ends in DeviceFailure, which does not return, so callers get no error
 * result to test.
 */
#include "engine/render/SurfaceImage.h"

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "platform/Device.h"

namespace
{
constexpr const char* kSurfaceImageSource = "3d/Texture";

[[noreturn]] void DeviceFailure(int line, const char* function, const char* call, Platform::GResult result)
{
    GLogger::SetLocation(kSurfaceImageSource, line, function);
    GLogger::Panic("%s: %s", call, Platform::ResultName(result));
}
} // namespace

GImage* ReadDirect3DSurface(Platform::GDevice& device, Platform::GSurfaceHandle surface, GPixelFormat format)
{
    Platform::GLockedRect locked;
    Platform::GResult result = device.LockSurface(surface, locked, nullptr, 0);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "ReadDirect3DSurface", "LockRect", result);
    Platform::GSurfaceDesc desc;
    result = device.GetSurfaceDesc(surface, desc);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "ReadDirect3DSurface", "GetDesc", result);
    GImage view;
    view.Format = GetPixelFormatFromD3D(desc.Format);
    view.Width = int32(desc.Width);
    view.Height = int32(desc.Height);
    // The row step comes from the lock, since rows may be padded: 100 pixels of 4 bytes take 400
    // bytes but may sit 512 apart.
    view.Pitch = locked.Pitch;
    view.Data = static_cast<uint8*>(locked.Bits);
    view.UpdatePixelSize();
    GImage* image = new GImage();
    image->CreateFrom(format, view);
    // The pixels belong to the locked surface, so the view lets go of them before it goes out of
    // scope.
    view.Data = nullptr;
    result = device.UnlockSurface(surface);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "ReadDirect3DSurface", "UnlockRect", result);
    return image;
}

GImage* ReadRenderTargetImage(Platform::GDevice& device, Platform::GSurfaceHandle renderTarget, GPixelFormat format)
{
    Platform::GSurfaceDesc desc;
    Platform::GResult result = device.GetSurfaceDesc(renderTarget, desc);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "ReadRenderTargetImage", "GetDesc", result);
    Platform::GSurfaceHandle copy = 0;
    // GetRenderTargetData needs a system-memory target of the same size and format, so both come
    // from desc.
    result = device.CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "ReadRenderTargetImage", "CreateOffscreenPlainSurface", result);
    result = device.GetRenderTargetData(renderTarget, copy);
    if (Platform::Failed(result))
    {
        device.Release(copy);
        DeviceFailure(__LINE__, "ReadRenderTargetImage", "GetRenderTargetData", result);
    }
    GImage* image = ReadDirect3DSurface(device, copy, format);
    device.Release(copy);
    return image;
}
