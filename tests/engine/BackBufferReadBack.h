#pragma once
// What a picture test drew, read back from the device's back buffer.

#include <gtest/gtest.h>

#include <cstring>

#include "core/imagelib/Image.h"
#include "platform/Device.h"

// Ends the scene and copies the back buffer into image as 0xAARRGGBB
// values, row by row.
inline void ReadBackBuffer(Platform::GDevice& device, GImage& image)
{
    device.EndScene();
    Platform::GSurfaceHandle backBuffer = 0;
    EXPECT_TRUE(Platform::Succeeded(device.GetBackBuffer(0, 0, backBuffer)));
    Platform::GSurfaceDesc desc;
    device.GetSurfaceDesc(backBuffer, desc);
    Platform::GSurfaceHandle copy = 0;
    device.CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy);
    EXPECT_TRUE(Platform::Succeeded(device.GetRenderTargetData(backBuffer, copy)));
    Platform::GLockedRect locked;
    if (Platform::Succeeded(device.LockSurface(copy, locked, nullptr, D3DLOCK_READONLY)))
    {
        image.Create(PF_A8R8G8B8, int32(desc.Width), int32(desc.Height));
        for (uint32 y = 0; y < desc.Height; ++y)
            std::memcpy(image.Data + size_t(y) * desc.Width * 4,
                        static_cast<const uint8*>(locked.Bits) + size_t(y) * size_t(locked.Pitch),
                        size_t(desc.Width) * 4);
        device.UnlockSurface(copy);
    }
    device.Release(copy);
    device.Release(backBuffer);
}
