// The menus' sheet fonts draw the letters of every language our locale
// speaks: Russian words in Cyrillic and the accented capitals of Czech,
// Polish and Hungarian come out as their own glyphs, with ink above the
// baseline, not as the "_" a missing character is drawn as. The picture is
// saved as "sheet_font_letters_gl.tga" in the build folder.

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
int LettersGreenAt(const GImage& image, int x, int y)
{
    return int((ImagePixel(image, x, y) >> 8) & 0xFF);
}

struct GSheetLettersCase
{
    const char16_t* Text;
    bool Letters; // false: characters the sheet lacks, drawn as "_"
};
constexpr GSheetLettersCase kSheetLettersCases[] = {
    {u"\u041e\u0442\u043c\u0435\u043d\u0430", true},       // Russian "Cancel"
    {u"\u0416\u0429\u042f\u0401\u0411", true},             // Cyrillic capitals
    {u"\u017d\u0158\u011a \u0141\u0104\u015a \u0150\u0170", true}, // Czech, Polish, Hungarian capitals
    {u"\u0300\u0301\u0302\u2013", false},                  // outside the sheet
};
} // namespace

TEST(SheetFontLettersGLTest, CyrillicAndCentralEuropeanLettersDrawAsTheirOwnGlyphs)
{
    TempDir dir;
    GLTestEngine started(dir);
    if (!started.Failure.empty())
        SKIP_WITHOUT_DISPLAY() << started.Failure;
    GEngine* engine = started.Engine;
    ASSERT_NE(engine, nullptr);
    UseScratchSearchPaths(dir, {});
    std::filesystem::create_directories(dir / "fonts");
    std::string failure;
    ASSERT_TRUE(GenerateFontSheet(dir / "fonts/letters", "DejaVu Sans", 21, false, &failure, false)) << failure;
    uint32 font = 0;
    engine->LoadFont(font, "fonts/letters.gui");
    ASSERT_NE(engine->GetFont(font), nullptr);

    GLayout* layout = engine->GetLayoutObject();
    auto* target = static_cast<GRenderTarget*>(engine->GetRenderTarget(0));
    uint32 panel = 0;
    layout->CreateFrame(panel, GFrame::KindPlain, target->GetRootFrame(), 0, 0, 400, 300, 5);
    constexpr int kLettersX = 20, kLettersTop = 20, kLettersStep = 50;
    int row = 0;
    for (const GSheetLettersCase& c : kSheetLettersCases)
    {
        uint32 text = 0;
        layout->CreateFrame(text, GFrame::KindText, panel, kLettersX, kLettersTop + kLettersStep * row++, 0, 0, 5);
        layout->SetText(text, font, 0, c.Text);
        layout->SetColor(text, 0xFFFFFFFFu);
    }
    target->Render(nullptr, 0xFF808080u);
    GImage shot;
    ASSERT_TRUE(ReadBackBuffer(*engine->GetDevice(), shot));
    ASSERT_GT(shot.Width, 0);
    EXPECT_TRUE(shot.SaveTGA(TESS_BINARY_DIR "/sheet_font_letters_gl.tga", "SheetFontLettersGLTest"));

    // Ink (white over the grey ground) in the upper half of each line: the
    // letters have it, the underscores a missing character becomes do not.
    const int line = engine->GetFontHeight(font);
    row = 0;
    for (const GSheetLettersCase& c : kSheetLettersCases)
    {
        const std::u16string text(c.Text);
        const int width = engine->GetTextWidth(font, text.c_str(), int(text.size()));
        const int top = kLettersTop + kLettersStep * row++;
        int upperInk = 0, lowerInk = 0;
        for (int y = 0; y < line; ++y)
            for (int x = 0; x < width; ++x)
                (y < line / 2 ? upperInk : lowerInk) += LettersGreenAt(shot, kLettersX + x, top + y) > 0xE0 ? 1 : 0;
        if (c.Letters)
        {
            EXPECT_GT(upperInk, 10 * int(text.size()) / 2) << row;
        }
        else
        {
            EXPECT_EQ(upperInk, 0) << row;
            EXPECT_GT(lowerInk, 0) << row;
        }
    }

    layout->DestroyFrame(panel);
    engine->ReleaseFont(font);
    EngineInit::DestroyEngine();
    GLogger::CloseLogFile();
}
