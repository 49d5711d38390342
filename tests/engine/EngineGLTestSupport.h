#pragma once
// The engine started on the OpenGL back end, off screen, in a scratch
// folder: its search path and home, its log in "gl.log" there.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderBlock.h"
#include "engine/include/EngineInit.h"
#include "engine/include/EngineStartParams.h"
#include "platform/Device.h"
#include "support/TempDir.h"

// The started engine, or null with failure saying why there is no OpenGL
// context (the caller skips). units must outlive the engine; params are
// filled by the start.
inline GEngine* StartGLEngine(const TempDir& dir, const GRTTIUnits& units, GEngineStartParams& params,
                              std::string& failure)
{
    if (Platform::CreateGLGraphics(&failure) == nullptr)
    {
        failure = "no OpenGL 4.5 context: " + failure;
        return nullptr;
    }
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(dir.Path().c_str()));
    GetFileSystem().SetSearchPaths(paths, dir.Path().c_str());
    GLogger::OpenLogFile((dir / "gl.log").c_str(), "Tessarine", 1);
    GEngine::SetPlatform(GEnginePlatform::Default());
    params.SoundEnabled = 0;
    params.Units = &units;
    EngineInit::CreateEngine(params);
    return GEngine::GetCurrent();
}

// StartGLEngine with what it needs kept alive beside the engine. The test
// skips when Failure is set:
//
//     GLTestEngine started(dir);
//     if (!started.Failure.empty())
//         SKIP_WITHOUT_DISPLAY() << started.Failure;
struct GLTestEngine
{
    explicit GLTestEngine(const TempDir& dir) : Engine(StartGLEngine(dir, Units, Params, Failure)) {}
    const GRTTIUnits Units;
    GEngineStartParams Params;
    std::string Failure;
    GEngine* Engine;
};

// The 32-bit pixel at (x, y) of a picture in A8R8G8B8.
inline uint32 ImagePixel(const GImage& image, int x, int y)
{
    uint32 pixel = 0;
    std::memcpy(&pixel, image.Data + size_t(y) * size_t(image.Pitch) + size_t(x) * 4, 4);
    return pixel;
}

// A square A8R8G8B8 colour target with a D24S8 depth surface, selected on
// the device with a viewport over all of it; Release gives the device its
// back buffer again. Read copies the colour into a 32-bit picture.
struct GLTestTarget
{
    uint32 Size = 0;
    Platform::GDevice* Device = nullptr;
    Platform::GSurfaceHandle Colour = 0;
    Platform::GSurfaceHandle Depth = 0;

    ::testing::AssertionResult Create(Platform::GDevice& device, uint32 size)
    {
        Device = &device;
        Size = size;
        if (device.CreateRenderTarget(size, size, D3DFMT_A8R8G8B8, 0, 0, false, Colour) != D3D_OK ||
            device.CreateDepthStencilSurface(size, size, D3DFMT_D24S8, 0, 0, false, Depth) != D3D_OK ||
            device.SetRenderTarget(0, Colour) != D3D_OK || device.SetDepthStencilSurface(Depth) != D3D_OK)
            return ::testing::AssertionFailure() << "the off-screen target cannot be made";
        Platform::GDeviceViewport viewport;
        viewport.Width = size;
        viewport.Height = size;
        if (device.SetViewport(viewport) != D3D_OK)
            return ::testing::AssertionFailure() << "SetViewport failed";
        GRenderBlock::ResetStateCache();
        return ::testing::AssertionSuccess();
    }

    void Release()
    {
        if (Device == nullptr)
            return;
        Platform::GSurfaceHandle backBuffer = 0;
        Device->GetBackBuffer(0, 0, backBuffer);
        Device->SetRenderTarget(0, backBuffer);
        Device->Release(backBuffer);
        Device->Release(Colour);
        Device->Release(Depth);
        Device = nullptr;
    }

    void Read(GImage& image) const
    {
        image.Create(PF_A8R8G8B8, int32(Size), int32(Size));
        Platform::GSurfaceHandle copy = 0;
        EXPECT_EQ(Device->CreateOffscreenPlainSurface(Size, Size, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, copy), D3D_OK);
        EXPECT_EQ(Device->GetRenderTargetData(Colour, copy), D3D_OK);
        Platform::GLockedRect locked;
        EXPECT_EQ(Device->LockSurface(copy, locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        if (locked.Bits != nullptr)
            for (uint32 y = 0; y < Size; ++y)
                std::memcpy(image.PixelAddress(0, int32(y)),
                            static_cast<const uint8*>(locked.Bits) + y * uint32(locked.Pitch), Size * 4);
        Device->UnlockSurface(copy);
        Device->Release(copy);
    }
};
