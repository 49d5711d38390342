// A sheet font made with a drop shadow against the same face made without:
// both texts are drawn on a grey ground through the OpenGL back end, read
// back, saved as "shadowed_sheet_font_gl.tga" in the build folder for a
// person to look at, and compared pixel by pixel.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/BackBufferReadBack.h"
#include "engine/EngineGLTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/2d/Layout.h"
#include "engine/render/RenderTarget.h"
#include "engine/resources/Font.h"
#include "support/DisplaySkip.h"
#include "support/SearchPaths.h"
#include "tools/fontsheet/FontSheet.h"

namespace
{
int GreenOf(const GImage& image, int x, int y)
{
    uint32 pixel = 0;
    std::memcpy(&pixel, image.PixelAddress(x, y), 4);
    return int((pixel >> 8) & 0xFF);
}
} // namespace

TEST(ShadowedSheetFontGLTest, ShadowFallsDownRightOfTheTextAndOnlyInTheShadowedFont)
{
    TempDir dir;
    const GRTTIUnits units;
    GEngineStartParams params;
    std::string failure;
    GEngine* engine = StartGLEngine(dir, units, params, failure);
    if (!failure.empty())
        SKIP_WITHOUT_DISPLAY() << failure;
    ASSERT_NE(engine, nullptr);
    UseScratchSearchPaths(dir, {});
    std::filesystem::create_directories(dir / "fonts");
    ASSERT_TRUE(GenerateFontSheet(dir / "fonts/plain", "DejaVu Sans", 21, true, &failure, false)) << failure;
    ASSERT_TRUE(GenerateFontSheet(dir / "fonts/shadowed", "DejaVu Sans", 21, true, &failure, true)) << failure;

    uint32 plainFont = 0, shadowedFont = 0;
    engine->LoadFont(plainFont, "fonts/plain.gui");
    engine->LoadFont(shadowedFont, "fonts/shadowed.gui");
    ASSERT_NE(engine->GetFont(plainFont), nullptr);
    ASSERT_NE(engine->GetFont(shadowedFont), nullptr);
    // The shadow does not change how a text measures or where lines go.
    const GWChar words[] = u"Hold the ridge";
    const int length = int(std::char_traits<GWChar>::length(words));
    EXPECT_EQ(engine->GetTextWidth(shadowedFont, words, length), engine->GetTextWidth(plainFont, words, length));
    EXPECT_EQ(engine->GetFontLineHeight(shadowedFont), engine->GetFontLineHeight(plainFont));
    EXPECT_EQ(engine->GetFontHeight(shadowedFont), engine->GetFontHeight(plainFont));

    GLayout* layout = engine->GetLayoutObject();
    auto* target = static_cast<GRenderTarget*>(engine->GetRenderTarget(0));
    const uint32 root = target->GetRootFrame();
    constexpr int kX = 20, kPlainY = 40, kShadowY = 120;
    uint32 panel = 0, plainText = 0, shadowedText = 0;
    layout->CreateFrame(panel, GFrame::KindPlain, root, 0, 0, 400, 300, 5);
    layout->CreateFrame(plainText, GFrame::KindText, panel, kX, kPlainY, 0, 0, 5);
    layout->SetText(plainText, plainFont, 0, words);
    layout->SetColor(plainText, 0xFFFFFFFFu);
    layout->CreateFrame(shadowedText, GFrame::KindText, panel, kX, kShadowY, 0, 0, 5);
    layout->SetText(shadowedText, shadowedFont, 0, words);
    layout->SetColor(shadowedText, 0xFFFFFFFFu);

    target->Render(nullptr, 0xFF808080u);
    GImage shot;
    ASSERT_TRUE(ReadBackBuffer(*engine->GetDevice(), shot));
    EXPECT_TRUE(shot.SaveTGA(TESS_BINARY_DIR "/shadowed_sheet_font_gl.tga", "ShadowedSheetFontGLTest"));

    // Grey ground is 0x80. The plain text is white ink and never darker
    // than the ground; the shadowed text keeps the same ink and darkens the
    // ground around it, the darkness centred right of and below the ink
    // (further right than down: the ink covers the shadow's left parts).
    const int width = engine->GetTextWidth(plainFont, words, length);
    const int height = engine->GetFontLineHeight(plainFont);
    int inkPixels = 0, plainDark = 0, shadowDark = 0;
    double inkX = 0, inkY = 0, darkX = 0, darkY = 0, darkSum = 0;
    for (int y = 0; y < height + 4; ++y)
        for (int x = 0; x < width + 4; ++x)
        {
            const int plain = GreenOf(shot, kX + x, kPlainY + y);
            const int shadowed = GreenOf(shot, kX + x, kShadowY + y);
            plainDark += plain < 0x78 ? 1 : 0;
            shadowDark += shadowed < 0x50 ? 1 : 0;
            if (plain > 0xF0)
            {
                ++inkPixels;
                inkX += x;
                inkY += y;
                EXPECT_GT(shadowed, 0xC0) << "ink at " << x << ", " << y;
            }
            if (shadowed < 0x80)
            {
                const double weight = 0x80 - shadowed;
                darkX += weight * x;
                darkY += weight * y;
                darkSum += weight;
            }
        }
    ASSERT_GT(inkPixels, 100);
    EXPECT_EQ(plainDark, 0);
    EXPECT_GT(shadowDark, 100);
    ASSERT_GT(darkSum, 0.0);
    const double shiftX = darkX / darkSum - inkX / inkPixels;
    const double shiftY = darkY / darkSum - inkY / inkPixels;
    EXPECT_GT(shiftX, 1.0);
    EXPECT_LT(shiftX, 8.0);
    EXPECT_GT(shiftY, 1.0);
    EXPECT_LT(shiftY, 8.0);
    // Key pixels of the "H": right of its left stem, and under its bar
    // between the stems, ground in the plain text and shadow in the other.
    const struct
    {
        int X, Y;
    } keys[] = {{6, 7}, {7, 14}, {8, 15}};
    for (const auto& key : keys)
    {
        EXPECT_GE(GreenOf(shot, kX + key.X, kPlainY + key.Y), 0x80) << key.X << ", " << key.Y;
        EXPECT_LT(GreenOf(shot, kX + key.X, kShadowY + key.Y), 0x60) << key.X << ", " << key.Y;
    }
    // Left of and above the text nothing is darkened.
    for (int y = kShadowY - 6; y < kShadowY + height; ++y)
        EXPECT_EQ(GreenOf(shot, kX - 2, y), 0x80) << y;
    for (int x = kX; x < kX + width; ++x)
        EXPECT_EQ(GreenOf(shot, x, kShadowY - 2), 0x80) << x;

    layout->DestroyFrame(panel);
    engine->ReleaseFont(plainFont);
    engine->ReleaseFont(shadowedFont);
    EngineInit::DestroyEngine();
    GLogger::CloseLogFile();
}
