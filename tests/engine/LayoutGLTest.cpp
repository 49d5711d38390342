// The 2D layout on the OpenGL back end: a frame tree with an image, a
// sheet-font text, a system-font text and a clock drawn into the primary
// target's back buffer, read back, saved as "layout_gl.tga" in the build
// folder for a person to look at, and checked at a few pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BackBufferReadBack.h"
#include "EngineGLTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/2d/Layout.h"
#include "engine/render/RenderTarget.h"
#include "support/DisplaySkip.h"
#include "support/SearchPaths.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"

namespace
{
struct Pixels
{
    GImage Image;
    uint32 At(int x, int y) const
    {
        uint32 pixel = 0;
        std::memcpy(&pixel, Image.PixelAddress(x, y), 4);
        return pixel;
    }
    // Pixels in [x0, x1) x [y0, y1) whose colour is near (r, g, b): each
    // channel within 64.
    int CountNear(int x0, int y0, int x1, int y1, uint32 colour) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const uint32 p = At(x, y);
                bool near = true;
                for (int shift : {0, 8, 16})
                {
                    const int a = int((p >> shift) & 0xFF);
                    const int b = int((colour >> shift) & 0xFF);
                    near = near && (a > b ? a - b : b - a) < 64;
                }
                count += near ? 1 : 0;
            }
        return count;
    }
};
} // namespace

TEST(LayoutGLTest, FrameTreeWithImageAndBothFontKindsIsDrawn)
{
    TempDir dir;
    const GRTTIUnits units;
    GEngineStartParams params;
    std::string failure;
    GEngine* engine = StartGLEngine(dir, units, params, failure);
    if (!failure.empty())
        SKIP_WITHOUT_DISPLAY() << failure;
    ASSERT_NE(engine, nullptr);
    // The project's fonts: sheets made at build time, system-font
    // descriptions from the source data.
    UseScratchSearchPaths(dir, {TESS_BINARY_DIR "/data", TESS_SOURCE_DIR "/data"});

    GLayout* layout = engine->GetLayoutObject();
    auto* target = static_cast<GRenderTarget*>(engine->GetRenderTarget(0));
    const uint32 root = target->GetRootFrame();

    // A 32 x 32 checker of 8-pixel red and green squares, shown at 64 x 64.
    GImage checker;
    checker.Create(PF_A8R8G8B8, 32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const uint32 colour = ((x / 8 + y / 8) % 2) == 0 ? 0xFFFF0000u : 0xFF00FF00u;
            std::memcpy(checker.PixelAddress(x, y), &colour, 4);
        }
    uint32 checkerFont = 0;
    engine->CreateFontFromImage(checkerFont, &checker);
    uint32 sheetFont = 0;
    uint32 systemFont = 0;
    engine->LoadFont(sheetFont, "menu/fonts/sans_14.gui");
    engine->LoadFont(systemFont, "menu/fonts/sans_bold_16.ttfont");
    ASSERT_NE(engine->GetFont(sheetFont), nullptr);
    ASSERT_NE(engine->GetFont(systemFont), nullptr);

    uint32 panel = 0, image = 0, sheetText = 0, systemText = 0, clock = 0;
    layout->CreateFrame(panel, GFrame::KindPlain, root, 0, 0, 400, 300, 5);
    layout->CreateFrame(image, GFrame::KindImage, panel, 20, 20, 0, 0, 5);
    layout->SetImage(image, checkerFont, 0);
    layout->SetSize(image, 64, 64);
    layout->CreateFrame(sheetText, GFrame::KindText, panel, 20, 120, 0, 0, 5);
    layout->SetTextA(sheetText, sheetFont, 0, "Sheet font text");
    layout->SetColor(sheetText, 0xFFFFFF00u);
    layout->CreateFrame(systemText, GFrame::KindText, panel, 20, 160, 0, 0, 5);
    const GWChar systemWords[] = u"System font \u0141\u00F3d\u017A";
    layout->SetText(systemText, systemFont, 0, systemWords);
    layout->SetColor(systemText, 0xFF00FFFFu);
    layout->CreateFrame(clock, GFrame::KindClock, panel, 120, 20, 64, 64, 5);
    layout->SetClockValue(clock, 0.25f);
    layout->SetColor(clock, 0xFF0000FFu);

    target->Render(nullptr, 0xFF000000u);
    Pixels shot;
    ASSERT_TRUE(ReadBackBuffer(*engine->GetDevice(), shot.Image));
    EXPECT_TRUE(shot.Image.SaveTGA(TESS_BINARY_DIR "/layout_gl.tga", "LayoutGLTest"));

    // The image: the checker's squares at their places.
    EXPECT_EQ(shot.At(28, 28) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(shot.At(44, 28) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(shot.At(44, 44) & 0xFFFFFFu, 0xFF0000u);
    // The clock at 0.25 covers all but the top-right quarter.
    EXPECT_EQ(shot.At(136, 36) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(shot.At(150, 70) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(shot.At(168, 36) & 0xFFFFFFu, 0x000000u);
    // Each text shows its colour where its glyphs are and nothing beside.
    const GFrameRect sheetRect = layout->GetRect(sheetText);
    const GFrameRect systemRect = layout->GetRect(systemText);
    EXPECT_GT(shot.CountNear(20, 120, 20 + sheetRect.Width, 120 + sheetRect.Height, 0xFFFF00u), 40);
    EXPECT_GT(shot.CountNear(20, 160, 20 + systemRect.Width, 160 + systemRect.Height, 0x00FFFFu), 40);
    EXPECT_EQ(shot.CountNear(20, 120, 20 + sheetRect.Width, 120 + sheetRect.Height, 0x00FFFFu), 0);
    const int right = 20 + std::max(sheetRect.Width, systemRect.Width) + 4;
    EXPECT_EQ(shot.CountNear(right, 110, right + 100, 200, 0x000000u), 100 * 90);
    EXPECT_EQ(shot.CountNear(0, 100, 18, 200, 0x000000u), 18 * 100);
    // The system-font line is as wide on screen as the font measures it: its
    // ink spans the measured width less the side bearings of its end glyphs
    // and their faint edges.
    const int measured =
        engine->GetTextWidth(systemFont, systemWords, int(std::char_traits<GWChar>::length(systemWords)));
    int first = -1, last = -1;
    for (int x = 0; x < 400; ++x)
        if (shot.CountNear(x, 160, x + 1, 160 + systemRect.Height, 0x00FFFFu) > 0)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    ASSERT_GE(first, 0);
    EXPECT_LE(last - first + 1, measured);
    EXPECT_GE(last - first + 1, measured - 5);

    layout->DestroyFrame(panel);
    engine->ReleaseFont(checkerFont);
    engine->ReleaseFont(sheetFont);
    engine->ReleaseFont(systemFont);
    EngineInit::DestroyEngine();
    GLogger::CloseLogFile();
}
