// The two objectives the game adds to story missions, made once the
// mission has started and checked every logic frame: the civilians the
// player's side may kill, and the heroes who must live (kind 3, whose
// title holds the world index of the hero's unit).

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/dstruct/Localizer.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
constexpr int32 kHeroObjective = 3;
constexpr int32 kCiviliansObjective = 4;
// The logic frame after which the mission counts as started: the loading
// screen gives way then.
constexpr int32 kMissionStartedFrame = 20;

// The whole text as a decimal integer; false for anything else.
bool ReadIndex(const GBaseString<char>& text, int32& index)
{
    const char* begin = text.CStr();
    if (*begin == 0)
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (*end != 0 || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return false;
    index = int32(value);
    return true;
}

GMissionText Number(int32 value) { return GMissionText(GBaseString<char>(std::to_string(value).c_str())); }

// The civilians objective's text: the kills so far against the tolerance.
GMissionText CiviliansDescription(int32 killed)
{
    return GLocalizer::Fill(GLocalizer::Get().Lookup("KEY_Civ_Description"), Number(killed),
                            Number(GetGameVariables().CivilTolerance));
}

bool HasImplicitObjectives(const GWorld& world)
{
    for (int i = world.Objectives.FindNextUsed(-1); i >= 0; i = world.Objectives.FindNextUsed(i))
        if (world.Objectives[i].Type == kHeroObjective || world.Objectives[i].Type == kCiviliansObjective)
            return true;
    return false;
}
} // namespace

void GMission::CreateImplicitObjectives(int32 civiliansKilled)
{
    GCampaign* campaign = GetCurrentCampaign();
    if (campaign == nullptr || campaign->GetKind() == GCampaign::KindMultiplayer)
        return;
    const GLocalizer& localizer = GLocalizer::Get();
    if (campaign->GetKind() == GCampaign::KindSinglePlayer)
    {
        GWObjective& civilians = World.Objectives[World.Objectives.Add()];
        civilians.Type = kCiviliansObjective;
        civilians.Status = 1;
        civilians.LocalizedShortName = localizer.Lookup("KEY_Civ_Condition");
        civilians.LocalizedDescription = CiviliansDescription(civiliansKilled);
        ObjectivesChanged = 1;
    }
    const GArray<GHeroInfo>* roster = campaign->GetRoster();
    if (roster == nullptr)
        return;
    for (const GHeroInfo& hero : *roster)
    {
        if (!hero.KeyFigure || !hero.Active)
            continue;
        GWObjective& objective = World.Objectives[World.Objectives.Add()];
        objective.Type = kHeroObjective;
        objective.Status = 0;
        objective.ShortName = std::to_string(hero.ActiveIndex).c_str();
        objective.LocalizedShortName =
            GLocalizer::Fill(localizer.Lookup("KEY_HeroMustLive"), localizer.LookupW(hero.Hero.HeroName));
        ObjectivesChanged = 1;
    }
}

void GMission::RefreshCampaignObjectives(int32 civiliansKilled)
{
    GCampaign* campaign = GetCurrentCampaign();
    if (campaign == nullptr || campaign->GetKind() == GCampaign::KindMultiplayer)
        return;
    // Made in a logic frame, so that every run and every load makes them
    // in the same frame: once the mission has started, and again in the
    // first frame after a saved game (which does not hold them) is loaded.
    if (Logic.GetFrame() > kMissionStartedFrame && !HasImplicitObjectives(World))
        CreateImplicitObjectives(civiliansKilled);
    if (campaign->GetKind() == GCampaign::KindSinglePlayer)
    {
        const int32 tolerance = GetGameVariables().CivilTolerance;
        for (int i = World.Objectives.FindNextUsed(-1); i >= 0; i = World.Objectives.FindNextUsed(i))
        {
            GWObjective& objective = World.Objectives[i];
            if (objective.Type != kCiviliansObjective || objective.Status != 1)
                continue;
            // Rebuilt every frame: the count shown follows the kills at once.
            objective.LocalizedDescription = CiviliansDescription(civiliansKilled);
            ObjectivesChanged = 1;
            if (civiliansKilled > tolerance)
                FailObjective(i);
        }
    }
    const GArray<GHeroInfo>* roster = campaign->GetRoster();
    if (roster == nullptr)
        return;
    for (const GHeroInfo& hero : *roster)
    {
        if (!hero.KeyFigure || !hero.Active)
            continue;
        for (int i = World.Objectives.FindNextUsed(-1); i >= 0; i = World.Objectives.FindNextUsed(i))
        {
            GWObjective& objective = World.Objectives[i];
            int32 index = 0;
            if (objective.Type != kHeroObjective || !ReadIndex(objective.ShortName, index) ||
                index != hero.ActiveIndex)
                continue;
            const GUnit* unit = World.GetUnit(index);
            if (unit != nullptr)
            {
                // A hero another player took over is no longer the
                // player's to keep alive.
                const bool own = unit->Player == World.GetLocalPlayer();
                if (own && objective.Status == 0)
                {
                    objective.Status = 1;
                    ObjectivesChanged = 1;
                }
                else if (!own && objective.Status == 1)
                {
                    objective.Status = 0;
                    ObjectivesChanged = 1;
                }
            }
            if ((unit == nullptr || unit->Dying) && objective.Status == 1)
                FailObjective(i);
        }
    }
}
