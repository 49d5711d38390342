/*
 * Reads and writes the game skin as text through the member list registered here, and works out
 * where icons lie on their sheets. Load and Save both go through that list, so it decides which
 * fields reach the file. The grid functions pick the matching sizes and counts out of a loaded
 * skin, and GlyphOrigin turns a glyph number into a pixel position on such a grid.
 */
#include "game/view/hud/GameSkin.h"

#include "core/io/FileSystem.h"

// A field added to the class must be listed here too, or it is neither read nor saved. The list
// has 34 entries, the value of kKeyCount.
G_RTTI_DESCRIBE(GGameSkinInfo)
{
    G_RTTI_MEMBER(GameCommandWidgetInfo);
    G_RTTI_MEMBER(GameBuyWidgetInfo);
    G_RTTI_MEMBER(GameSkillWidgetInfo);
    G_RTTI_MEMBER(GameInfoWidgetInfo);
    G_RTTI_MEMBER(GameMinimapWidgetInfo);
    G_RTTI_MEMBER(GameUpperPanelWidgetInfo);
    G_RTTI_MEMBER(UnitIconsInfo);
    G_RTTI_MEMBER(LargeUnitIconsInfo);
    G_RTTI_MEMBER(LargeIntantryUnitIconsInfo);
    G_RTTI_MEMBER(HeroIconsInfo);
    G_RTTI_MEMBER(SkillIconsInfo);
    G_RTTI_MEMBER(DialogHeroIconsInfo);
    G_RTTI_MEMBER(TvNoiseInfo);
    G_RTTI_MEMBER(MArmyButtonInfo);
    G_RTTI_MEMBER(UnitIconWidth);
    G_RTTI_MEMBER(UnitIconHeight);
    G_RTTI_MEMBER(UnitIconXSpace);
    G_RTTI_MEMBER(UnitIconYSpace);
    G_RTTI_MEMBER(NumUnitIcons);
    G_RTTI_MEMBER(NumUnitIconsInRow);
    G_RTTI_MEMBER(LargeUnitIconWidth);
    G_RTTI_MEMBER(LargeUnitIconHeight);
    G_RTTI_MEMBER(NumLargeUnitIcons);
    G_RTTI_MEMBER(NumLargeUnitIconsInRow);
    G_RTTI_MEMBER(NumLargeInfantryUnitIcons);
    G_RTTI_MEMBER(NumLargeInfantryUnitIconsInRow);
    G_RTTI_MEMBER(InfantryIconIndexOffset);
    G_RTTI_MEMBER(NumHeroIcons);
    G_RTTI_MEMBER(NumHeroIconsInRow);
    G_RTTI_MEMBER(HeroIconWidth);
    G_RTTI_MEMBER(HeroIconHeight);
    G_RTTI_MEMBER(GearIconSize);
    G_RTTI_MEMBER(NumSkillIcons);
    G_RTTI_MEMBER(NumSkillIconsInRow);
}

bool GGameSkinInfo::Load(const char* fileName, GGameSkinInfo& skin)
{
    if (!GetFileSystem().FileExists(fileName))
        return false;
    // Values are read over what skin already holds, which is how keys absent from the file keep
    // their defaults.
    GRTTI::LoadVariablesAsText(fileName, GRTTIOf<GGameSkinInfo>(), &skin, nullptr);
    return true;
}

bool GGameSkinInfo::Save(const char* fileName, const GGameSkinInfo& skin)
{
    return GRTTI::SaveVariablesAsText(fileName, GRTTIOf<GGameSkinInfo>(), &skin, nullptr);
}

bool GIconGrid::GlyphOrigin(int32 glyph, int32& x, int32& y) const
{
    // Rejecting PerRow <= 0 also prevents a division by zero below. x and y are left unchanged on
    // false.
    if (glyph < 0 || glyph >= Count || PerRow <= 0)
        return false;
    // With the default unit grid (20 per row, 48 pixel cells, spacing 1), glyph 25 is column 5,
    // row 1: x = 5 * 49 = 245, y = 49.
    x = (glyph % PerRow) * (CellWidth + XSpace);
    y = (glyph / PerRow) * (CellHeight + YSpace);
    return true;
}

GIconGrid UnitIconGrid(const GGameSkinInfo& s)
{
    // The values follow the member order of GIconGrid: per row comes before count. All are int32,
    // so a swap would still compile.
    return {s.UnitIconWidth, s.UnitIconHeight, s.NumUnitIconsInRow, s.NumUnitIcons, s.UnitIconXSpace,
            s.UnitIconYSpace};
}

GIconGrid LargeUnitIconGrid(const GGameSkinInfo& s)
{
    // Large cells touch each other, so spacing is 0: by default glyph 7 of 6 per row lies at x =
    // 166, y = 100.
    return {s.LargeUnitIconWidth, s.LargeUnitIconHeight, s.NumLargeUnitIconsInRow, s.NumLargeUnitIcons, 0, 0};
}

GIconGrid LargeInfantryIconGrid(const GGameSkinInfo& s)
{
    return {s.LargeUnitIconWidth, s.LargeUnitIconHeight, s.NumLargeInfantryUnitIconsInRow,
            s.NumLargeInfantryUnitIcons, 0, 0};
}

GIconGrid SkillIconGrid(const GGameSkinInfo& s)
{
    // Only the row length and count are the skill sheet's own; changing the small unit cell or
    // spacing moves the skill glyphs as well.
    return {s.UnitIconWidth, s.UnitIconHeight, s.NumSkillIconsInRow, s.NumSkillIcons, s.UnitIconXSpace,
            s.UnitIconYSpace};
}
