// The game skin record: "-saveskin" writing every key with its default, a
// partial file keeping its values, and the icon grids the sheets are cut
// by.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/io/FileSystem.h"
#include "game/view/hud/GameSkin.h"
#include "support/TempDir.h"

namespace
{
// Each test gets a new fixture with its own temporary directory as the one search path. A skin
// file is found only after the test has written it, so the build's skin cannot influence the
// defaults checked here.
class GameSkinTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    }
    void Write(const char* name, const std::string& text)
    {
        // Binary mode keeps the line ends exactly as the test spells them on every platform.
        FILE* file = std::fopen((Dir / name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    TempDir Dir;
};

// The file's keys in the order the record writes them.
const char* const kKeys[GGameSkinInfo::kKeyCount] = {
    "GameCommandWidgetInfo", "GameBuyWidgetInfo", "GameSkillWidgetInfo", "GameInfoWidgetInfo",
    "GameMinimapWidgetInfo", "GameUpperPanelWidgetInfo", "UnitIconsInfo", "LargeUnitIconsInfo",
    "LargeIntantryUnitIconsInfo", "HeroIconsInfo", "SkillIconsInfo", "DialogHeroIconsInfo", "TvNoiseInfo",
    "MArmyButtonInfo", "UnitIconWidth", "UnitIconHeight", "UnitIconXSpace", "UnitIconYSpace", "NumUnitIcons",
    "NumUnitIconsInRow", "LargeUnitIconWidth", "LargeUnitIconHeight", "NumLargeUnitIcons",
    "NumLargeUnitIconsInRow", "NumLargeInfantryUnitIcons", "NumLargeInfantryUnitIconsInRow",
    "InfantryIconIndexOffset", "NumHeroIcons", "NumHeroIconsInRow", "HeroIconWidth", "HeroIconHeight",
    "GearIconSize", "NumSkillIcons", "NumSkillIconsInRow"};
} // namespace

// Covers the round trip: a failed load, a save of the defaults, then a load into a record whose
// values were changed first.
TEST_F(GameSkinTest, SaveSkinWithoutAFileWritesAll34KeysWithTheirDefaults)
{
    GGameSkinInfo skin;
    // 7 differs from the default of 68, so a load that reset the record before failing would be
    // noticed.
    skin.HeroIconWidth = 7;
    EXPECT_FALSE(GGameSkinInfo::Load(GGameSkinInfo::kFileName, skin));
    EXPECT_EQ(skin.HeroIconWidth, 7) << "a missing file leaves the record";
    ASSERT_TRUE(GGameSkinInfo::Save(GGameSkinInfo::kFileName, GGameSkinInfo()));
    const std::string text = ReadWholeFile(Dir / GGameSkinInfo::kFileName);
    size_t at = 0;
    for (const char* key : kKeys)
    {
        // The search starts at the previous key, which makes the order of the keys part of the
        // check. The leading space keeps UnitIconWidth from matching inside LargeUnitIconWidth,
        // and the " = " keeps NumSkillIcons from matching NumSkillIconsInRow.
        const size_t found = text.find(std::string(" ") + key + " = ", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    EXPECT_NE(text.find("\"menu/panel/multiplayer hero frames.gui\""), std::string::npos);
    GGameSkinInfo reread;
    // Both values are moved off their defaults, so finding the defaults afterwards proves that
    // they were read from the file.
    reread.GearIconSize = 0;
    reread.UnitIconsInfo = "x";
    ASSERT_TRUE(GGameSkinInfo::Load(GGameSkinInfo::kFileName, reread));
    EXPECT_EQ(reread.GearIconSize, 30);
    EXPECT_STREQ(reread.UnitIconsInfo.CStr(), "menu/icons/units_small_panel.tga");
    EXPECT_EQ(reread.HeroIconWidth, 68);
    EXPECT_EQ(reread.HeroIconHeight, 93);
}

TEST_F(GameSkinTest, PartialFileKeepsItsValuesAndUnitIconSpacingShapesBothSheets)
{
    // Only two keys are given. The others must keep the defaults the record was constructed with.
    Write(GGameSkinInfo::kFileName, "{\n\tint UnitIconXSpace = 5;\n\tint NumSkillIconsInRow = 4;\n}\n");
    GGameSkinInfo skin;
    ASSERT_TRUE(GGameSkinInfo::Load(GGameSkinInfo::kFileName, skin));
    EXPECT_EQ(skin.UnitIconXSpace, 5);
    EXPECT_EQ(skin.UnitIconYSpace, 1);
    EXPECT_STREQ(skin.GameInfoWidgetInfo.CStr(), "menu/panel/infopanel.gui");

    // Glyph n: column n mod the row, row n / the row, cells plus spacing.
    int32 x = 0, y = 0;
    // With 20 icons in a row, glyph 21 is column 1 of row 1: x = 48 + 5 = 53 with the file's
    // spacing, y = 48 + 1 = 49 with the default one.
    ASSERT_TRUE(UnitIconGrid(skin).GlyphOrigin(21, x, y));
    EXPECT_EQ(x, 53);
    EXPECT_EQ(y, 49);
    // The file's row of 4 puts glyph 5 at column 1, row 1. The origin equals the unit sheet's
    // because the skill grid takes its cell size and spacing from the unit icons.
    ASSERT_TRUE(SkillIconGrid(skin).GlyphOrigin(5, x, y));
    EXPECT_EQ(x, 53);
    EXPECT_EQ(y, 49);
    // The large sheets have no spacing; infantry shares the large cells.
    ASSERT_TRUE(LargeInfantryIconGrid(skin).GlyphOrigin(7, x, y));
    // Glyph 7 in rows of 6 is column 1, row 1, so its origin is exactly one 166 by 100 cell in.
    EXPECT_EQ(x, 166);
    EXPECT_EQ(y, 100);
    // Glyph 8 would still fit in the second row, but the sheet holds 8 glyphs, 0 to 7. The count
    // sets the limit, not the row.
    EXPECT_FALSE(LargeInfantryIconGrid(skin).GlyphOrigin(8, x, y));
    EXPECT_FALSE(UnitIconGrid(skin).GlyphOrigin(-1, x, y));
    GGameSkinInfo broken = skin;
    // Even glyph 0 must be refused here, as its column and row both come from dividing by the row
    // length.
    broken.NumUnitIconsInRow = 0;
    EXPECT_FALSE(UnitIconGrid(broken).GlyphOrigin(0, x, y)) << "no division by a row of 0";
}
