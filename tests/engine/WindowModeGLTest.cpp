// The primary render target of a real window (SDL's offscreen driver in
// headless runs): resizing, full screen and back to a window, each followed
// by a frame that reaches the whole new back buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BackBufferReadBack.h"
#include "EngineGLTestSupport.h"
#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderTarget.h"
#include "engine/include/EngineInit.h"
#include "platform/Device.h"
#include "platform/Window.h"
#include "support/TempDir.h"
#include "support/DisplaySkip.h"

namespace
{
// The back buffer's size and its pixels at the four corners and the
// centre after a frame cleared in colour.
struct Frame
{
    uint32 Width = 0;
    uint32 Height = 0;
    std::vector<uint32> Samples;
};

Frame DrawAndRead(GEngine& engine, GRenderTarget& target, uint32 colour)
{
    target.Render(nullptr, colour);
    Frame frame;
    GImage shot;
    if (!ReadBackBuffer(*engine.GetDevice(), shot))
    {
        ADD_FAILURE() << "the back buffer was not read";
        return frame;
    }
    frame.Width = uint32(shot.Width);
    frame.Height = uint32(shot.Height);
    const int points[][2] = {{0, 0},
                             {shot.Width - 1, 0},
                             {0, shot.Height - 1},
                             {shot.Width - 1, shot.Height - 1},
                             {shot.Width / 2, shot.Height / 2}};
    for (const auto& p : points)
    {
        uint32 pixel = 0;
        std::memcpy(&pixel, shot.PixelAddress(p[0], p[1]), 4);
        frame.Samples.push_back(pixel);
    }
    return frame;
}
} // namespace

TEST(WindowModeGLTest, ResizeFullScreenAndBackToAWindow)
{
    std::string failure;
    GWindowHandle window = Platform::CreateGameWindow("Tessarine test", 320, 240, &failure);
    if (window == nullptr)
        SKIP_WITHOUT_DISPLAY() << "no window: " << failure;
    TempDir dir;
    const GRTTIUnits units;
    GEngineStartParams params;
    params.Window = window;
    GEngine* engine = StartGLEngine(dir, units, params, failure);
    if (!failure.empty())
    {
        Platform::DestroyGameWindow(window);
        SKIP_WITHOUT_DISPLAY() << failure;
    }
    ASSERT_NE(engine, nullptr);
    GRenderTarget* primary = engine->GetRenderTargetObject(0);
    ASSERT_NE(primary, nullptr);
    auto viewport = [&]()
    {
        int x = 0, y = 0, w = 0, h = 0;
        primary->GetViewport(0)->GetRect(x, y, w, h);
        return std::vector<int>{x, y, w, h};
    };
    const std::vector<uint32> everywhere(5, 0xFF336699u);

    // The window's client size from the start.
    EXPECT_EQ(primary->GetWidth(), 320u);
    EXPECT_EQ(primary->GetHeight(), 240u);
    Frame frame = DrawAndRead(*engine, *primary, 0xFF336699u);
    EXPECT_EQ(frame.Width, 320u);
    EXPECT_EQ(frame.Height, 240u);
    EXPECT_EQ(frame.Samples, everywhere);

    // The player makes the window larger: the target follows its client
    // area, whatever size it is told.
    ASSERT_TRUE(Platform::SetWindowClientSize(window, 400, 300));
    primary->Resize(1, 1);
    EXPECT_EQ(primary->GetWidth(), 400u);
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 400, 300}));
    frame = DrawAndRead(*engine, *primary, 0xFF336699u);
    EXPECT_EQ(frame.Width, 400u);
    EXPECT_EQ(frame.Height, 300u);
    EXPECT_EQ(frame.Samples, everywhere);

    // Full screen in the adapter's first mode.
    const GArray<GDisplayMode>& modes = engine->GetDisplayModeList();
    ASSERT_GT(modes.GetCount(), 0);
    const uint32 fullWidth = modes[0].Width;
    const uint32 fullHeight = modes[0].Height;
    primary->SetFullScreenMode(fullWidth, fullHeight, false, 0, 0);
    EXPECT_TRUE(Platform::IsWindowFullScreen(window));
    bool fullScreen = false;
    uint32 width = 0, height = 0, multiSample = 0;
    primary->GetMode(fullScreen, width, height, multiSample);
    EXPECT_TRUE(fullScreen);
    EXPECT_EQ(width, fullWidth);
    EXPECT_EQ(height, fullHeight);
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, int(fullWidth), int(fullHeight)}));
    frame = DrawAndRead(*engine, *primary, 0xFF336699u);
    EXPECT_EQ(frame.Width, fullWidth);
    EXPECT_EQ(frame.Height, fullHeight);
    EXPECT_EQ(frame.Samples, everywhere);

    // Back to the window: it has its windowed size again, and the target
    // takes it.
    primary->SetWindowedMode(0, 0, 0);
    EXPECT_FALSE(Platform::IsWindowFullScreen(window));
    uint32 clientWidth = 0, clientHeight = 0;
    ASSERT_TRUE(Platform::GetWindowClientSize(window, clientWidth, clientHeight));
    EXPECT_EQ(clientWidth, 400u);
    EXPECT_EQ(clientHeight, 300u);
    primary->GetMode(fullScreen, width, height, multiSample);
    EXPECT_FALSE(fullScreen);
    EXPECT_EQ(width, clientWidth);
    EXPECT_EQ(height, clientHeight);
    frame = DrawAndRead(*engine, *primary, 0xFF336699u);
    EXPECT_EQ(frame.Width, clientWidth);
    EXPECT_EQ(frame.Height, clientHeight);
    EXPECT_EQ(frame.Samples, everywhere);

    // A further window draws through a swap chain of its own and follows
    // its client area; the game window's picture is untouched.
    GWindowHandle second = Platform::CreateGameWindow("Tessarine second", 200, 100, &failure);
    ASSERT_NE(second, nullptr) << failure;
    const int index = engine->CreateRenderTarget(second, 0);
    GRenderTarget* further = engine->GetRenderTargetObject(index);
    ASSERT_NE(further, nullptr);
    int originX = 0, originY = 0;
    for (const uint32 size : {0u, 1u})
    {
        if (size == 1)
        {
            ASSERT_TRUE(Platform::SetWindowClientSize(second, 240, 120));
            further->Resize(0, 0);
        }
        const uint32 expectedWidth = size == 0 ? 200 : 240;
        const uint32 expectedHeight = size == 0 ? 100 : 120;
        EXPECT_EQ(further->GetWidth(), expectedWidth);
        EXPECT_EQ(further->GetHeight(), expectedHeight);
        further->Render(nullptr, 0xFF80FF20u);
        EXPECT_EQ(engine->GetCurrentRenderTarget(), 0);
        // The area at the window's client origin on the screen.
        Platform::GetWindowClientPosition(second, originX, originY);
        further->FrontBufferScreenshot("window.tga", false, originX, originY);
        GImage shot;
        ASSERT_TRUE(shot.LoadTGA("window.tga", "test"));
        EXPECT_EQ(uint32(shot.Width), expectedWidth);
        EXPECT_EQ(uint32(shot.Height), expectedHeight);
        size_t wrong = 0;
        for (int32 y = 0; y < shot.Height; ++y)
            for (int32 x = 0; x < shot.Width; ++x)
            {
                uint32 pixel = 0;
                std::memcpy(&pixel, shot.PixelAddress(x, y), 4);
                wrong += pixel != 0xFF80FF20u;
            }
        EXPECT_EQ(wrong, 0u) << "size " << size;
    }
    frame = DrawAndRead(*engine, *primary, 0xFF336699u);
    EXPECT_EQ(frame.Samples, everywhere);
    engine->DestroyRenderTarget(index);
    Platform::DestroyGameWindow(second);

    EngineInit::DestroyEngine();
    GLogger::CloseLogFile();
    Platform::DestroyGameWindow(window);
}
