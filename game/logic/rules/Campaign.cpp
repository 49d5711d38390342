// The campaign's move to its next map, hero ranks, and the campaign state
// a map meets at its start.

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "game/entities/WorldBuilder.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/unit/Unit.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/HeroPlacement.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/World.h"

GBaseString<char> GCampaign::NextMap(const char* directory)
{
    GMissionVariables& mission = GetMissionVariables();
    if (mission.NextCampaignMap.IsEmpty())
        return GBaseString<char>();
    const int32 keptState = MapState;
    const GBaseString<char> keptName = MapName;
    const GArray<GBaseString<char>> keptPlaylist = mission.MusicPlaylist;
    const GBaseString<char> nextMap = mission.NextCampaignMap;

    GBaseString<char> fileName = nextMap.GetFileName();
    fileName.SetExtension("save");
    // Reading the next map's settings record replaces the mission settings
    // and loads its locale, so its mission name can be looked up. A map
    // that cannot be read sends the player back to the menus instead of
    // stopping the program.
    if (!LoadMapWorldRecord(nextMap.CStr()))
    {
        GLogger::Warning("Can't load map: %s", nextMap.CStr());
        return GBaseString<char>();
    }
    const GLocalizer& localizer = GLocalizer::Get();
    GBaseString<GWChar> description = localizer.Translate("Start");
    description += u" ";
    description += localizer.Translate(GetMissionVariables().MissionNameKey.CStr());

    MapName = nextMap;
    MapState = MapNotStarted;
    const bool saved = SaveGame(directory, fileName.CStr(), description.CStr());
    MapName = keptName;
    MapState = keptState;
    GetMissionVariables().MusicPlaylist = keptPlaylist;
    if (!saved)
        return GBaseString<char>();
    return fileName;
}

int32 GHeroBaseInfo::ComputeRank(const GHeroBaseInfo& hero)
{
    if (hero.HeroName.IsEmpty())
        return 0;
    // A hero whose prototype is missing or has no skill tree counts its
    // unspent points against a full tree of three branches of three.
    const GSkillTree* tree = nullptr;
    if (GIUnitPrototypes* prototypes = GetUnitPrototypes())
        if (const GPUnit* prototype = prototypes->FindPrototype(hero.UnitName.CStr(), false, false))
            if (prototype->IsInfantry())
                tree = &static_cast<const GPInfantryUnit*>(prototype)->Skills;
    int32 total = 0;
    int32 known = hero.SkillPoints;
    if (tree == nullptr)
        total = 9;
    else
        for (int32 b = 0; b < 3 && b < tree->Branches.GetCount(); ++b)
            for (int32 s = 0; s < 3 && s < tree->Branches[b].Skills.GetCount(); ++s)
            {
                ++total;
                if (b < hero.KnownSkills.GetCount() && s < hero.KnownSkills[b].KnownSkills.GetCount() &&
                    hero.KnownSkills[b].KnownSkills[s])
                    ++known;
            }
    if (known >= total)
        return 4;
    if (known >= 6)
        return 3;
    if (known >= 3)
        return 2;
    return 1;
}

namespace
{
bool SameHero(const GHeroBaseInfo& a, const GHeroBaseInfo& b)
{
    return a.UnitName.Compare(b.UnitName, true) == 0 && a.HeroName.Compare(b.HeroName, true) == 0;
}

// The roster entry of a mission hero: found (and made active) or appended
// with the experience of its rank, as a key figure.
GHeroInfo& JoinRoster(GArray<GHeroInfo>& roster, const GHeroBaseInfo& hero)
{
    for (GHeroInfo& entry : roster)
        if (SameHero(entry.Hero, hero))
        {
            entry.Active = true;
            return entry;
        }
    GHeroInfo& added = roster[roster.Add(GHeroInfo())];
    added.Hero = hero;
    added.Hero.XP = GetGameVariables().GetHeroXpForLevel(hero.Rank);
    added.KeyFigure = true;
    added.Active = true;
    added.ActiveIndex = -1;
    return added;
}
} // namespace

void GGameLogic::ApplyCampaignState()
{
    GCampaign* campaign = GetCurrentCampaign();
    if (campaign == nullptr || campaign->Kind == GCampaign::KindMultiplayer)
        return;
    GArray<GHeroInfo>* held = campaign->GetRoster();
    if (held == nullptr)
        return;
    GArray<GHeroInfo>& roster = *held;
    const GMissionVariables& mission = GetMissionVariables();
    if (roster.GetCount() > 0 && roster[0].Hero.XP == 0)
        roster[0].Hero.XP = GetGameVariables().XpLevel_4;
    // A campaign's first hero is the player's own and stays.
    for (int32 i = campaign->Kind == GCampaign::KindSinglePlayer ? 1 : 0; i < roster.GetCount(); ++i)
        if (roster[i].KeyFigure)
            roster[i].Active = false;
    for (const GHeroBaseInfo& hero : mission.MissionHeroes)
        JoinRoster(roster, hero);
    for (GHeroInfo& entry : roster)
        entry.ActiveIndex = -1;
    for (const GHiddenMissionHero& hidden : mission.HiddenHeroes)
    {
        if (hidden.ScriptID.IsEmpty())
            continue;
        int32 unitIndex = -1;
        for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0 && unitIndex < 0; i = World.UnitHeap.FindNextUsed(i))
        {
            const GUnit* unit = World.GetUnit(i);
            if (unit != nullptr && unit->GetPrototype() != nullptr && unit->GetPrototype()->IsInfantry() &&
                unit->ScriptID.Compare(hidden.ScriptID, true) == 0)
                unitIndex = i;
        }
        if (unitIndex < 0)
            continue;
        GHeroInfo& entry = JoinRoster(roster, hidden.Hero);
        entry.ActiveIndex = GetHeroPlacement().PlaceHeroUnit(World, unitIndex, entry, entry.KeyFigure);
    }
    for (GHeroInfo& entry : roster)
        entry.Hero.Rank = GHeroBaseInfo::ComputeRank(entry.Hero);
}
