#pragma once
// The game skin's resources for the whole run: the fourteen sheets that
// "game_skin.ini" names, loaded once at start-up as engine fonts (the icon
// sheets as grids), and the eight cell sizes the HUD draws icons with. The
// HUD panels, icons and army buttons read them here.

#include "game/view/hud/GameSkin.h"
#include "platform/Types.h"

class GIEngine;

namespace GameResources
{
// The sheets in the skin's key order.
enum Sheet : int32
{
    GameCommandWidgetInfo,
    GameBuyWidgetInfo,
    GameSkillWidgetInfo,
    GameInfoWidgetInfo,
    GameMinimapWidgetInfo,
    GameUpperPanelWidgetInfo,
    UnitIconsInfo,
    LargeUnitIconsInfo,
    LargeIntantryUnitIconsInfo,
    HeroIconsInfo,
    SkillIconsInfo,
    DialogHeroIconsInfo,
    TvNoiseInfo,
    MArmyButtonInfo,
    kSheetCount
};

struct GPublished
{
    uint32 Sheets[kSheetCount] = {};
    int32 UnitIconWidth = 0, UnitIconHeight = 0;
    int32 LargeUnitIconWidth = 0, LargeUnitIconHeight = 0;
    int32 InfantryIconIndexOffset = 0;
    int32 HeroIconWidth = 0, HeroIconHeight = 0;
    int32 GearIconSize = 0;
    // The cells of the skill icon sheet: a skill's glyph beyond them shows
    // no icon.
    int32 SkillIconCount = 0;
};

// Reads "game_skin.ini" (fatal when it is missing, unless saveSkin, which
// keeps the defaults for what the file lacks and writes the file back
// whole), then loads the sheets through the engine.
void LoadGameResources(GIEngine& engine, bool saveSkin);
// Gives every sheet back, in key order.
void ReleaseTextures(GIEngine& engine);
// What the loader published (all 0 before it ran).
const GPublished& Get();
// The sheet of a key (0 when not loaded).
inline uint32 GetSheet(Sheet sheet) { return Get().Sheets[sheet]; }
} // namespace GameResources
