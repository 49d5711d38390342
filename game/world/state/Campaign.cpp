/*
 * Keeps the running campaign in one owning pointer, tracks the result of its map and fills new
 * hero rosters from the game variables. Those must be loaded before a campaign is constructed, as
 * the pool is copied there.
 */
#include "game/world/state/Campaign.h"

#include "core/base/Logger.h"
#include "game/world/base/GameVariables.h"

namespace
{
GCampaign* Current = nullptr;
} // namespace

GCampaign* GetCurrentCampaign() { return Current; }

void ReplaceCurrentCampaign(GCampaign* campaign)
{
    // Without this test, handing in the campaign already held would delete it and leave Current
    // dangling.
    if (campaign == Current)
        return;
    GCampaign* old = Current;
    // Switched before the delete, so code run by the destructor already finds the new campaign.
    Current = campaign;
    delete old;
}

GCampaign* TakeCurrentCampaign()
{
    GCampaign* taken = Current;
    Current = nullptr;
    return taken;
}

void GCampaign::SetMissionResult(int32 failed)
{
    // A value other than 0 or 1 leaves MapState unchanged.
    if (failed == 0)
        MapState = MapCompleted;
    else if (failed == 1)
        MapState = MapFailed;
}

void GCampaign::CopyHeroes(const GCampaign& other)
{
    GArray<GHeroInfo>* roster = GetRoster();
    const GArray<GHeroInfo>* from = other.GetRoster();
    if (roster != nullptr && from != nullptr && roster != from)
        *roster = *from;
}

void GCampaign::StartCurrentMap()
{
    if (MapName.IsEmpty())
    {
        GLogger::SetLocation("game/world/Campaign", __LINE__, "GCampaign::StartCurrentMap");
        GLogger::Panic("Invalid map name at map load!");
    }
    MapState = MapRunning;
}

GScenario::GScenario(const GBaseString<char>& mapName) : GCampaign(KindScenario, mapName)
{
    // Named heroes belong to the campaign's story, not to a scenario.
    for (const GHeroInfo& hero : GetGameVariables().HeroPool)
        if (hero.Hero.HeroName.IsEmpty())
            HeroRoster.Add(hero);
}

GSinglePlayerCampaign::GSinglePlayerCampaign(const GBaseString<char>& mapName)
    : GCampaign(KindSinglePlayer, mapName)
{
    HeroRoster = GetGameVariables().HeroPool;
}
