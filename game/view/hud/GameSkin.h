#pragma once
// The game skin ("game_skin.ini"): the sprite and icon sheets of the
// in-game screen and the cell sizes of its icon grids. The record's member
// names are the file's keys; a key missing from the file keeps its
// default, and "-saveskin" writes the record back whole.

#include "core/dstruct/RTTI.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GGameSkinInfo
{
public:
    GBaseString<char> GameCommandWidgetInfo = "menu/panel/commandpanel.gui";
    GBaseString<char> GameBuyWidgetInfo = "menu/panel/buypanel.gui";
    GBaseString<char> GameSkillWidgetInfo = "menu/panel/skillpanel.gui";
    GBaseString<char> GameInfoWidgetInfo = "menu/panel/infopanel.gui";
    GBaseString<char> GameMinimapWidgetInfo = "menu/panel/minimappanel.gui";
    GBaseString<char> GameUpperPanelWidgetInfo = "menu/panel/upperpanel.gui";
    GBaseString<char> UnitIconsInfo = "menu/icons/units_small_panel.tga";
    GBaseString<char> LargeUnitIconsInfo = "menu/icons/units_infopanel.tga";
    // Spelled so in the file format.
    GBaseString<char> LargeIntantryUnitIconsInfo = "menu/icons/units_infantry_infopanel.tga";
    GBaseString<char> HeroIconsInfo = "menu/icons/heroes_photos.tga";
    GBaseString<char> SkillIconsInfo = "menu/icons/skill_icons.tga";
    GBaseString<char> DialogHeroIconsInfo = "menu/icons/interface_heroes_messages.gui";
    GBaseString<char> TvNoiseInfo = "menu/panel/ingame-tvnoise.gui";
    GBaseString<char> MArmyButtonInfo = "menu/panel/multiplayer hero frames.gui";
    int32 UnitIconWidth = 48;
    int32 UnitIconHeight = 48;
    int32 UnitIconXSpace = 1;
    int32 UnitIconYSpace = 1;
    int32 NumUnitIcons = 100;
    int32 NumUnitIconsInRow = 20;
    int32 LargeUnitIconWidth = 166;
    int32 LargeUnitIconHeight = 100;
    int32 NumLargeUnitIcons = 44;
    int32 NumLargeUnitIconsInRow = 6;
    int32 NumLargeInfantryUnitIcons = 8;
    int32 NumLargeInfantryUnitIconsInRow = 6;
    int32 InfantryIconIndexOffset = 60;
    int32 NumHeroIcons = 1;
    int32 NumHeroIconsInRow = 1;
    int32 HeroIconWidth = 68;
    int32 HeroIconHeight = 93;
    int32 GearIconSize = 30;
    int32 NumSkillIcons = 20;
    int32 NumSkillIconsInRow = 10;

    static constexpr const char* kFileName = "game_skin.ini";
    static constexpr int32 kKeyCount = 34;

    // False, with the record untouched, when the file does not exist.
    static bool Load(const char* fileName, GGameSkinInfo& skin);
    // Every key (under the home path); false when it cannot be written.
    static bool Save(const char* fileName, const GGameSkinInfo& skin);
};
G_RTTI_CLASS(GGameSkinInfo)

// The cells of an icon sheet: glyph n is the cell in column n modulo the
// cells per row and row n divided by it, cells the cell size plus the
// spacing apart.
struct GIconGrid
{
    int32 CellWidth = 0, CellHeight = 0, PerRow = 0, Count = 0, XSpace = 0, YSpace = 0;
    // The glyph's top-left pixel; false for a glyph outside the sheet.
    bool GlyphOrigin(int32 glyph, int32& x, int32& y) const;
};
// The grids of the four grid sheets: the large infantry sheet has the large
// unit sheet's cells and the skill sheet the small unit sheet's cells and
// spacing.
GIconGrid UnitIconGrid(const GGameSkinInfo& skin);
GIconGrid LargeUnitIconGrid(const GGameSkinInfo& skin);
GIconGrid LargeInfantryIconGrid(const GGameSkinInfo& skin);
GIconGrid SkillIconGrid(const GGameSkinInfo& skin);
