// The TV window's animation sheet as the build's sheet maker writes it:
// fifty glyphs of the window picture's size, each row with the look its
// drawing needs (interference drawn additively, the signal lost over the
// picture, the closing steps, the two damage overlays).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/resources/Font.h"
#include "support/TempDir.h"
#include "tools/fontsheet/SkinSheets.h"

namespace
{
constexpr int kArea = kTVNoiseGlyphWidth * kTVNoiseGlyphHeight;

// Counts of a glyph's pixels: opaque, clear, and opaque ones not black.
struct GlyphPixels
{
    int Opaque = 0, Clear = 0, Lit = 0;
};

class TVNoiseSheetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
        std::string failure;
        ASSERT_TRUE(WriteTVNoiseSheet(Dir / "ingame-tvnoise", &failure)) << failure;
        ASSERT_TRUE(GRTTI::LoadVariablesAsText("ingame-tvnoise.gui", GRTTIOf<GFontInfo>(), &Info, nullptr));
        ASSERT_TRUE(Sheet.LoadTGA((Dir / "ingame-tvnoise.tga").c_str(), "TVNoiseSheetTest"));
    }
    GlyphPixels Count(int glyph) const
    {
        GlyphPixels counts;
        const GGlyphInfo& place = Info.Glyphs[glyph];
        for (int y = place.Y; y < place.Y + place.Height; ++y)
            for (int x = place.X; x < place.X + place.Width; ++x)
            {
                uint32 pixel = 0;
                std::memcpy(&pixel, Sheet.Data + (size_t(y) * Sheet.Width + size_t(x)) * 4, 4);
                counts.Opaque += pixel >> 24 == 0xFF ? 1 : 0;
                counts.Clear += pixel >> 24 == 0 ? 1 : 0;
                counts.Lit += pixel >> 24 == 0xFF && (pixel & 0xFFFFFFu) != 0 ? 1 : 0;
            }
        return counts;
    }

    TempDir Dir;
    GFontInfo Info;
    GImage Sheet;
};
} // namespace

TEST_F(TVNoiseSheetTest, FiftyGlyphsOfThePicturesSizeInsideTheSheet)
{
    ASSERT_EQ(Info.Glyphs.GetCount(), kTVNoiseGlyphs);
    for (int glyph = 0; glyph < kTVNoiseGlyphs; ++glyph)
    {
        const GGlyphInfo& place = Info.Glyphs[glyph];
        EXPECT_EQ(place.ResID, glyph);
        EXPECT_EQ(place.Width, 200) << glyph;
        EXPECT_EQ(place.Height, 150) << glyph;
        EXPECT_LE(place.X + place.Width, int(Sheet.Width)) << glyph;
        EXPECT_LE(place.Y + place.Height, int(Sheet.Height)) << glyph;
        if (glyph > 0)
        {
            EXPECT_TRUE(place.Y > Info.Glyphs[glyph - 1].Y ||
                        place.X > Info.Glyphs[glyph - 1].X + Info.Glyphs[glyph - 1].Width)
                << "glyph " << glyph << " overlaps the one before";
        }
    }
}

// Additive glyphs (interference, scratches) are black with sparse light;
// the signal lost covers the picture; the cracks are clear but for lines.
TEST_F(TVNoiseSheetTest, EachRowHasTheLookItsDrawingNeeds)
{
    for (int glyph = 0; glyph < kTVNoiseGlyphs; ++glyph)
    {
        const GlyphPixels counts = Count(glyph);
        const int row = glyph / 10;
        if (glyph == 48)
        {
            EXPECT_GT(counts.Clear, kArea * 9 / 10) << glyph;
            EXPECT_GT(kArea - counts.Clear, 100) << glyph;
        }
        else if (glyph == 49 || row < 3)
        {
            EXPECT_EQ(counts.Opaque, kArea) << glyph;
            EXPECT_GT(counts.Lit, 300) << glyph;
            EXPECT_LT(counts.Lit, kArea / 4) << glyph;
        }
        else if (row == 3)
        {
            EXPECT_GT(counts.Lit, kArea * 95 / 100) << glyph;
        }
    }
    // Neighbouring steps differ, so a looping row flickers.
    EXPECT_NE(Count(0).Lit, Count(1).Lit);
}

// The closing row: the first step shows the whole picture, the clear
// opening then shrinks to nothing, and the lit line left in its place
// shortens step by step.
TEST_F(TVNoiseSheetTest, ClosingStepsSqueezeThePictureToALine)
{
    EXPECT_EQ(Count(40).Clear, kArea);
    for (int glyph = 41; glyph < 48; ++glyph)
    {
        const GlyphPixels before = Count(glyph - 1), counts = Count(glyph);
        if (glyph < 44)
        {
            EXPECT_LT(counts.Clear, before.Clear) << glyph;
            EXPECT_GT(counts.Clear, 0) << glyph;
        }
        else
        {
            EXPECT_EQ(counts.Clear, 0) << glyph;
            EXPECT_GT(counts.Lit, 0) << glyph;
            EXPECT_LT(counts.Lit, glyph == 44 ? kArea / 50 : before.Lit) << glyph;
        }
    }
}
