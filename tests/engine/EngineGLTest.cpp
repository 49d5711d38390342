// The engine on the OpenGL back end without a window: start-up with the
// real device, one cleared frame presented and read back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BackBufferReadBack.h"
#include "EngineGLTestSupport.h"
#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineOptions.h"
#include "engine/render/RenderTarget.h"
#include "engine/include/EngineInit.h"
#include "engine/include/IEngine.h"
#include "platform/Device.h"
#include "support/TempDir.h"
#include "support/DisplaySkip.h"

// Starts the engine off screen, has its first render target draw a frame with no scene, then
// compares the back buffer with the clear colour. It shuts the engine down and checks the log
// written along the way. The engine has to be gone and the log closed before that, because the
// shutdown line is among those looked for.
TEST(EngineGLTest, HeadlessFrameIsClearedPresentedAndReadBack)
{
    TempDir dir;
    const GRTTIUnits units;
    GEngineStartParams params;
    std::string failure;
    GEngine* engine = StartGLEngine(dir, units, params, failure);
    // Only a missing OpenGL context skips. A start that fails later leaves failure empty and the
    // engine null, so the next line reports a real error.
    if (!failure.empty())
        SKIP_WITHOUT_DISPLAY() << failure;
    ASSERT_NE(engine, nullptr);
    EXPECT_GT(params.ScreenWidth, 0u);

    // Red, green and blue differ (0x33, 0x66, 0x99), so swapped channels would show up as a wrong
    // pixel.
    constexpr uint32 colour = 0xFF336699u;
    GIRenderTarget* target = engine->GetRenderTarget(0);
    ASSERT_NE(target, nullptr);
    target->Render(nullptr, colour);

    GImage shot;
    ASSERT_TRUE(ReadBackBuffer(*engine->GetDevice(), shot));
    EXPECT_EQ(uint32(shot.Width), params.ScreenWidth);
    EXPECT_EQ(uint32(shot.Height), params.ScreenHeight);
    // Two opposite corners and the centre catch a clear that covers only part of the buffer.
    const int points[][2] = {{0, 0}, {shot.Width / 2, shot.Height / 2}, {shot.Width - 1, shot.Height - 1}};
    for (const auto& p : points)
    {
        uint32 pixel = 0;
        std::memcpy(&pixel, shot.PixelAddress(p[0], p[1]), 4);
        EXPECT_EQ(pixel, colour) << "at " << p[0] << ", " << p[1];
    }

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
