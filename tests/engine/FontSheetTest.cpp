// Sheet fonts and cursor sets made from DejaVu and drawn shapes by the
// sheet makers, loaded through the engine: the sheet font measures as the
// face does character by character, and the cursor set gives its cells.

#include <filesystem>
#include <string>

#include "StartedEngineSupport.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"
#include "engine/resources/Texture.h"
#include "platform/FontFace.h"
#include "tools/fontsheet/FontSheet.h"

namespace
{
class FontSheetTest : public StartedEngineTest
{
protected:
    void Started() override { std::filesystem::create_directories(Dir / "menu/fonts"); }
};

TEST_F(FontSheetTest, SheetIsSampledLinearlyWhateverTheFilterOptions)
{
    // Glyphs are drawn texel for pixel; anisotropic filtering smeared them
    // (an i's dot ran into its stem, a shadow into the ink).
    std::string failure;
    ASSERT_TRUE(GenerateFontSheet(Dir / "menu/fonts/sans_10", "DejaVu Sans", 10, false, &failure)) << failure;
    Engine->SetOption(kAnisotropy, 1);
    uint32 font = 0;
    Engine->LoadFont(font, "menu/fonts/sans_10.gui");
    ASSERT_NE(Engine->GetFont(font), nullptr);
    const GBaseTexture* sheet = Engine->GetTextureObject(Engine->GetFont(font)->Texture);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->FilterMode, uint32(kFilterLinear));
    // Changing the filter options leaves it so.
    Engine->SetOption(kAnisotropy, 0);
    Engine->SetOption(kAnisotropy, 1);
    EXPECT_EQ(sheet->FilterMode, uint32(kFilterLinear));
    Engine->ReleaseFont(font);
}

TEST_F(FontSheetTest, GeneratedSheetFontMeasuresLikeItsFace)
{
    std::string failure;
    ASSERT_TRUE(GenerateFontSheet(Dir / "menu/fonts/sans_serif_14", "DejaVu Sans", 14, false, &failure))
        << failure;
    uint32 font = 0;
    Engine->LoadFont(font, "menu/fonts/sans_serif_14.gui");
    ASSERT_NE(Engine->GetFont(font), nullptr);
    // Latin-1, Latin Extended-A and basic Cyrillic, each at its own code.
    EXPECT_EQ(Engine->GetFont(font)->Glyphs.GetCount(), 0x460);

    Platform::GFontFace* face = Platform::OpenFontFace("DejaVu Sans", 14, false);
    ASSERT_NE(face, nullptr);
    int sum = 0;
    // Latin-1, Czech, Polish, Hungarian and Russian letters all measure as
    // their own glyphs.
    const std::u16string text = u"Fort Ironwall holds: \u00e9t\u00e9 P\u0159\u00edb\u011bh \u0142\u0105ka "
                                u"\u0151r \u0428\u0442\u0443\u0440\u043c \u0451\u0436";
    for (char16_t c : text)
        sum += Platform::MeasureFontText(*face, &c, 1);
    Platform::GFontFaceMetrics metrics;
    Platform::GetFontFaceMetrics(*face, metrics);
    Platform::CloseFontFace(face);
    EXPECT_EQ(Engine->GetTextWidth(font, text.c_str(), int(text.size())), sum);
    // A character the sheet lacks draws and measures as "_".
    EXPECT_EQ(Engine->GetFont(font)->DrawnGlyph(u'\u0300'), int('_'));
    EXPECT_EQ(Engine->GetFont(font)->DrawnGlyph(u'\u0416'), 0x416);
    const GWChar combining[] = u"\u0300";
    const GWChar underscore[] = u"_";
    EXPECT_EQ(Engine->GetTextWidth(font, combining, 1), Engine->GetTextWidth(font, underscore, 1));
    EXPECT_EQ(Engine->GetFontHeight(font), metrics.Height);
    EXPECT_EQ(Engine->GetFontLineHeight(font), metrics.Height + metrics.ExternalLeading);

    // The line-breaking examples on real glyph widths.
    const std::u16string words = u"aaa bbb ccc";
    const int twoWords = Engine->GetTextWidth(font, words.c_str(), 7);
    GBaseString<GWChar> rest(words.c_str());
    GBaseString<GWChar> line;
    Engine->BreakTextLine(line, font, twoWords, rest);
    EXPECT_EQ(std::u16string(line.CStr()), u"aaa bbb");
    EXPECT_EQ(std::u16string(rest.CStr()), u"ccc");
    rest = words.c_str();
    Engine->BreakTextLine(line, font, 2, rest);
    EXPECT_EQ(std::u16string(line.CStr()), u"aaa");
    EXPECT_EQ(std::u16string(rest.CStr()), u"bbb ccc");
    Engine->ReleaseFont(font);
}

TEST_F(FontSheetTest, GeneratedCursorSetLoadsWithItsHotSpots)
{
    std::string failure;
    ASSERT_TRUE(GenerateCursorSet(Dir / "menu/cursor", &failure)) << failure;
    Engine->LoadCursorSet("menu/cursor.crs");
    // The menus' four and the game view's entries up to 29.
    ASSERT_NE(Engine->GetCursorInfo(29), nullptr);
    EXPECT_EQ(Engine->GetCursorInfo(30), nullptr);
    EXPECT_EQ(Engine->GetCursorInfo(0)->HotspotX, 0);
    EXPECT_EQ(Engine->GetCursorInfo(1)->HotspotX, 15);
    EXPECT_TRUE(Engine->GetCursorInfo(2)->ForceSoftware);
    // The top-left edge arrow points with its tip.
    EXPECT_EQ(Engine->GetCursorInfo(13)->HotspotX, 1);
    EXPECT_EQ(Engine->GetCursorInfo(13)->HotspotY, 1);
    const GFont* sheet = Engine->GetFont(Engine->GetCursorSheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->Glyphs.GetCount(), 30);
    EXPECT_FLOAT_EQ(sheet->Glyphs[2].U0, 64.0f / 256);
    int width = 0, height = 0;
    Engine->GetGlyphSize(Engine->GetCursorSheet(), 1, width, height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    Engine->ReleaseCursorSet();
}
} // namespace
