// The engine on the OpenGL back end without a window: start-up with the
// real device, one cleared frame presented and read back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineGLTestSupport.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineOptions.h"
#include "engine/render/RenderTarget.h"
#include "engine/include/EngineInit.h"
#include "engine/include/IEngine.h"
#include "platform/Device.h"
#include "support/TempDir.h"
#include "support/DisplaySkip.h"

TEST(EngineGLTest, HeadlessFrameIsClearedPresentedAndReadBack)
{
    TempDir dir;
    const GRTTIUnits units;
    GEngineStartParams params;
    std::string failure;
    GEngine* engine = StartGLEngine(dir, units, params, failure);
    if (!failure.empty())
        SKIP_WITHOUT_DISPLAY() << failure;
    ASSERT_NE(engine, nullptr);
    EXPECT_GT(params.ScreenWidth, 0u);

    constexpr uint32 colour = 0xFF336699u;
    GIRenderTarget* target = engine->GetRenderTarget(0);
    ASSERT_NE(target, nullptr);
    target->Render(nullptr, colour);

    Platform::GDevice* device = engine->GetDevice();
    Platform::GSurfaceHandle backBuffer = 0;
    ASSERT_TRUE(Platform::Succeeded(device->GetBackBuffer(0, 0, backBuffer)));
    Platform::GSurfaceDesc desc;
    ASSERT_TRUE(Platform::Succeeded(device->GetSurfaceDesc(backBuffer, desc)));
    EXPECT_EQ(desc.Width, params.ScreenWidth);
    EXPECT_EQ(desc.Height, params.ScreenHeight);
    ASSERT_EQ(desc.Format, uint32(D3DFMT_A8R8G8B8));
    Platform::GSurfaceHandle copy = 0;
    ASSERT_TRUE(Platform::Succeeded(
        device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy)));
    ASSERT_TRUE(Platform::Succeeded(device->GetRenderTargetData(backBuffer, copy)));
    Platform::GLockedRect locked;
    ASSERT_TRUE(Platform::Succeeded(device->LockSurface(copy, locked, nullptr, D3DLOCK_READONLY)));
    const uint32 points[][2] = {{0, 0}, {desc.Width / 2, desc.Height / 2}, {desc.Width - 1, desc.Height - 1}};
    for (const auto& p : points)
    {
        uint32 pixel = 0;
        std::memcpy(&pixel,
                    static_cast<const uint8*>(locked.Bits) + size_t(p[1]) * size_t(locked.Pitch) + p[0] * 4,
                    4);
        EXPECT_EQ(pixel, colour) << "at " << p[0] << ", " << p[1];
    }
    device->UnlockSurface(copy);
    device->Release(copy);
    device->Release(backBuffer);

    EngineInit::DestroyEngine();
    EXPECT_EQ(GEngine::GetCurrent(), nullptr);
    GLogger::CloseLogFile();
    const std::string log = ReadWholeFile(dir / "gl.log");
    for (const char* line : {"<0>   Description ", "<1>  DeviceType = D3DDEVTYPE_HAL",
                             "<1>  PixelShaderVersion = ", "<0> Rendering engine successfully initialized",
                             "<0> Engine: option 16 (gamma-correct rendering) is not honoured by this device "
                             "(no sRGB texture reads, no linear presentation)",
                             "<0> Engine: 3D Engine shutdown completed"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_TRUE(log.find("<0> Choosing DX9 path") != std::string::npos ||
                log.find("<0> Choosing DX8") != std::string::npos)
        << log;
}
