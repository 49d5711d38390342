#pragma once
// What a picture test drew, read back from the device's back buffer.

#include <cstring>

#include "core/imagelib/Image.h"
#include "platform/Device.h"

// Ends the scene (if one is open) and copies the back buffer into image as
// 0xAARRGGBB values, row by row. False, with image untouched, when the
// buffer could not be read in that format: the caller's test fails then.
[[nodiscard]] inline bool ReadBackBuffer(Platform::GDevice& device, GImage& image)
{
    device.EndScene();
    Platform::GSurfaceHandle backBuffer = 0;
    if (!Platform::Succeeded(device.GetBackBuffer(0, 0, backBuffer)))
        return false;
    Platform::GSurfaceDesc desc;
    Platform::GSurfaceHandle copy = 0;
    Platform::GLockedRect locked;
    const bool read = Platform::Succeeded(device.GetSurfaceDesc(backBuffer, desc)) &&
                      desc.Format == uint32(D3DFMT_A8R8G8B8) &&
                      Platform::Succeeded(device.CreateOffscreenPlainSurface(
                          desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy)) &&
                      Platform::Succeeded(device.GetRenderTargetData(backBuffer, copy)) &&
                      Platform::Succeeded(device.LockSurface(copy, locked, nullptr, D3DLOCK_READONLY));
    if (read)
    {
        image.Create(PF_A8R8G8B8, int32(desc.Width), int32(desc.Height));
        for (uint32 y = 0; y < desc.Height; ++y)
            std::memcpy(image.Data + size_t(y) * desc.Width * 4,
                        static_cast<const uint8*>(locked.Bits) + size_t(y) * size_t(locked.Pitch),
                        size_t(desc.Width) * 4);
        device.UnlockSurface(copy);
    }
    if (copy != 0)
        device.Release(copy);
    device.Release(backBuffer);
    return read;
}
