/*
 * Loads the sheets named by the game skin into engine fonts and publishes their handles, with the
 * icon sizes, in one shared record. LoadGameResources reads the skin, optionally writes it back,
 * and fills the record; Get hands out that same record, and ReleaseTextures returns the handles to
 * the engine and zeroes them. Readers therefore have to come after the load and before the release
 * to find a sheet.
 */
#include "game/view/hud/GameResources.h"

#include "core/base/Logger.h"
#include "engine/include/IEngine.h"

namespace
{
GameResources::GPublished Published;

uint32 LoadGrid(GIEngine& engine, const GBaseString<char>& name, const GIconGrid& grid)
{
    // Starts at 0, the value GetSheet's callers take as not loaded.
    uint32 handle = 0;
    engine.CreateFixedFont(handle, name.CStr(), grid.CellWidth, grid.CellHeight, grid.PerRow, grid.Count,
                           grid.XSpace, grid.YSpace);
    return handle;
}

uint32 LoadSheet(GIEngine& engine, const GBaseString<char>& name)
{
    uint32 handle = 0;
    engine.LoadFont(handle, name.CStr());
    return handle;
}
} // namespace

void GameResources::LoadGameResources(GIEngine& engine, bool saveSkin)
{
    GGameSkinInfo skin;
    const char* fileName = GGameSkinInfo::kFileName;
    // Load stands first so that an existing file is read even with saveSkin; the flag only excuses
    // a missing one, in which case skin keeps its defaults.
    if (!GGameSkinInfo::Load(fileName, skin) && !saveSkin)
    {
        G_LOG_LOCATION("GameResources", "GameResources::LoadGameResources");
        GLogger::Panic("Could not locate %s", fileName);
    }
    // Saving after loading keeps the file's own values and adds defaults for the keys it lacked. A
    // failed write only warns, since the skin in memory is still usable.
    if (saveSkin && !GGameSkinInfo::Save(fileName, skin))
        GLogger::Warning("GameResources: cannot write %s", fileName);

    uint32* sheets = Published.Sheets;
    sheets[GameCommandWidgetInfo] = LoadSheet(engine, skin.GameCommandWidgetInfo);
    sheets[GameBuyWidgetInfo] = LoadSheet(engine, skin.GameBuyWidgetInfo);
    sheets[GameSkillWidgetInfo] = LoadSheet(engine, skin.GameSkillWidgetInfo);
    sheets[GameInfoWidgetInfo] = LoadSheet(engine, skin.GameInfoWidgetInfo);
    sheets[GameMinimapWidgetInfo] = LoadSheet(engine, skin.GameMinimapWidgetInfo);
    sheets[GameUpperPanelWidgetInfo] = LoadSheet(engine, skin.GameUpperPanelWidgetInfo);
    // These icon sheets are cut into equal cells, so the engine needs the grid's size, count and
    // spacing as well as the name.
    sheets[UnitIconsInfo] = LoadGrid(engine, skin.UnitIconsInfo, UnitIconGrid(skin));
    sheets[LargeUnitIconsInfo] = LoadGrid(engine, skin.LargeUnitIconsInfo, LargeUnitIconGrid(skin));
    sheets[LargeIntantryUnitIconsInfo] =
        LoadGrid(engine, skin.LargeIntantryUnitIconsInfo, LargeInfantryIconGrid(skin));
    sheets[HeroIconsInfo] = LoadSheet(engine, skin.HeroIconsInfo);
    sheets[SkillIconsInfo] = LoadGrid(engine, skin.SkillIconsInfo, SkillIconGrid(skin));
    sheets[DialogHeroIconsInfo] = LoadSheet(engine, skin.DialogHeroIconsInfo);
    sheets[TvNoiseInfo] = LoadSheet(engine, skin.TvNoiseInfo);
    sheets[MArmyButtonInfo] = LoadSheet(engine, skin.MArmyButtonInfo);

    // The skin record is local to this call, so the numbers needed later are copied out.
    Published.UnitIconWidth = skin.UnitIconWidth;
    Published.UnitIconHeight = skin.UnitIconHeight;
    Published.LargeUnitIconWidth = skin.LargeUnitIconWidth;
    Published.LargeUnitIconHeight = skin.LargeUnitIconHeight;
    Published.InfantryIconIndexOffset = skin.InfantryIconIndexOffset;
    Published.HeroIconWidth = skin.HeroIconWidth;
    Published.SkillIconCount = skin.NumSkillIcons;
    Published.HeroIconHeight = skin.HeroIconHeight;
    Published.GearIconSize = skin.GearIconSize;
}

void GameResources::ReleaseTextures(GIEngine& engine)
{
    // A sheet given back is no longer published: a later reader finds none
    // rather than a handle the engine refuses.
    for (uint32& sheet : Published.Sheets)
    {
        engine.ReleaseFont(sheet);
        sheet = 0;
    }
}

// Returns the live record, not a copy: a reference kept by a caller sees later loads and releases.
const GameResources::GPublished& GameResources::Get() { return Published; }
