// The game skin's resources on a started engine: the build's skin and
// sheets load whole, the grids are cut by the skin's cell sizes, and a
// missing skin stops the program unless "-saveskin" asks for it to be
// written.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "../WorldTestSupport.h"
#include "game/view/hud/GameResources.h"

namespace
{
class GameResourcesTest : public WorldTest
{
protected:
    void TearDown() override
    {
        if (Loaded)
            GameResources::ReleaseTextures(*Engine);
        WorldTest::TearDown();
    }
    void Load(bool saveSkin)
    {
        GameResources::LoadGameResources(*Engine, saveSkin);
        Loaded = true;
    }
    bool Loaded = false;
};

// Sheets given back are no longer published, so a later reader (the next
// screen, the next test) finds none instead of a handle the engine refuses.
TEST_F(GameResourcesTest, GivenBackSheetsAreNoLongerPublished)
{
    UseProjectData();
    Load(false);
    GameResources::ReleaseTextures(*Engine);
    Loaded = false;
    for (int32 sheet = 0; sheet < GameResources::kSheetCount; ++sheet)
        EXPECT_EQ(GameResources::GetSheet(GameResources::Sheet(sheet)), 0u) << "sheet " << sheet;
}

TEST_F(GameResourcesTest, TheBuildsSkinLoadsEverySheet)
{
    UseProjectData();
    Load(false);
    const GameResources::GPublished& published = GameResources::Get();
    for (int32 sheet = 0; sheet < GameResources::kSheetCount; ++sheet)
        EXPECT_NE(published.Sheets[sheet], 0u) << "sheet " << sheet;
    EXPECT_EQ(published.UnitIconWidth, 48);
    EXPECT_EQ(published.LargeUnitIconHeight, 100);
    EXPECT_EQ(published.InfantryIconIndexOffset, 60);
    EXPECT_EQ(published.HeroIconWidth, 56);
    EXPECT_EQ(published.GearIconSize, 30);

    // Glyph sizes: the panels' backgrounds, and grid cells of the skin's
    // sizes (the infantry sheet takes the large sheet's, the skill sheet
    // the small sheet's).
    const struct
    {
        GameResources::Sheet Sheet;
        int Glyph, Width, Height;
    } glyphs[] = {
        {GameResources::GameMinimapWidgetInfo, 0, 262, 256},
        {GameResources::GameCommandWidgetInfo, 0, 330, 190},
        {GameResources::GameUpperPanelWidgetInfo, 1, 300, 44},
        {GameResources::UnitIconsInfo, 99, 48, 48},
        {GameResources::LargeUnitIconsInfo, 43, 166, 100},
        {GameResources::LargeIntantryUnitIconsInfo, 7, 166, 100},
        {GameResources::SkillIconsInfo, 19, 48, 48},
    };
    for (const auto& g : glyphs)
    {
        int width = 0, height = 0;
        Engine->GetGlyphSize(GameResources::GetSheet(g.Sheet), g.Glyph, width, height);
        EXPECT_EQ(width, g.Width) << "sheet " << g.Sheet << " glyph " << g.Glyph;
        EXPECT_EQ(height, g.Height) << "sheet " << g.Sheet << " glyph " << g.Glyph;
    }
}

TEST_F(GameResourcesTest, SaveSkinWritesTheMissingSkinAndGoesOn)
{
    // The sheets come from the build; the skin file from nowhere.
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(Dir.Path().c_str()));
    paths.Add(GBaseString<char>(TESS_BINARY_DIR "/data"));
    GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    ASSERT_FALSE(GetFileSystem().FileExists("game_skin.ini")) << "the build's skin is in the way";
    Load(true);
    EXPECT_TRUE(std::filesystem::exists(Dir / "game_skin.ini"));
    EXPECT_NE(GameResources::GetSheet(GameResources::UnitIconsInfo), 0u);
}

using GameResourcesDeathTest = GameResourcesTest;

TEST_F(GameResourcesDeathTest, AMissingSkinStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(Dir.Path().c_str()));
    GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    EXPECT_DEATH(GameResources::LoadGameResources(*Engine, false), "Could not locate game_skin.ini");
}
} // namespace
