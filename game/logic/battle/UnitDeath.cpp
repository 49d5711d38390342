// The mission's bookkeeping of a death: the multiplayer hero, civilians
// killed by the local side, script event 1 and the media ratings.

#include <cmath>

#include "game/logic/frame/GameLogic.h"
#include "game/script/ScriptProject.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/roster/WorldHeroes.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// Carries one death through the mission's records: the hero and civilian bookkeeping first, then
// script event 1, then the players' income factors. Media vans that have the death in sight move
// those factors, while the death of a media van itself resets them all to the minimum. The ratings
// work from values copied before the event, because its scripts may change the world.
constexpr float kMinRating = 0.5f;
constexpr float kMaxRating = 1.5f;
} // namespace

void GGameLogic::OnUnitKilled(int32 index, int32 killer)
{
    GUnit* unit = World.GetUnit(index);
    if (unit == nullptr || unit->UnitDiedEventStarted)
        return;
    // Set before the event is raised, so a second call for the same unit, even from within a
    // script, stops at the test above.
    unit->UnitDiedEventStarted = true;
    const GPUnit* prototype = unit->GetPrototype();
    const int32 owner = unit->Player;
    // Guards the player lookups below; a dead unit without a valid owner is rated as an enemy's.
    const bool validOwner = owner >= 0 && owner < kPlayerCount;

    if (prototype->IsInfantry())
    {
        // The fallen hero's record keeps what he learnt: he can be bought
        // again at his level.
        if (IsMultiplayer() && validOwner && World.GetPlayer(owner).HeroUnit == index)
        {
            World.GetPlayer(owner).HeroUnit = -1;
            GHeroBaseInfo& record = PlayerHeroes[owner].Hero;
            WorldHeroes::CopyHeroState(static_cast<const GInfantryUnit&>(*unit), record);
            record.UnitName = prototype->FileName;
        }
        const GUnit* killerUnit = World.GetUnit(killer);
        // Judged from the local player's side, so this count can differ between machines, unlike
        // the ratings below.
        if (prototype->UnitType == UNITTYPE_CIVIL && killerUnit != nullptr &&
            World.AreAllies(killerUnit->Player, World.GetLocalPlayer()))
            ++CiviliansKilled;
    }

    // The media ratings scale the money scripts give, so every machine
    // keeps every player's, each judged from that player's side.
    const bool mediaVan = prototype->UnitType == UNITTYPE_MEDIAVAN;
    const bool infantry = prototype->IsInfantry();
    const bool vehicle = prototype->IsVehicle();
    const bool building = prototype->IsBuilding();
    // From here to the event, copy whatever the ratings need: the unit is not touched again
    // afterwards.
    const GPoint3 pos = unit->Pos;
    const float price = float(unit->GetPrice());
    const float penalty = prototype->MediaPenaltyOnDying;
    bool seemsCivil[kPlayerCount];
    for (int32 p = 0; p < kPlayerCount; ++p)
        seemsCivil[p] = unit->SeemsToBeCivilByPlayer[p];

    Script::cEvent event(1);
    event.AddParam(Script::VT_Unit, index);
    event.AddParam(Script::VT_Unit, killer);
    GetScript().RaiseEvent(event);

    if (mediaVan)
    {
        // Applies at any distance and ends here, so no other van rates this death.
        for (int32 p = 0; p < kPlayerCount; ++p)
            World.GetPlayer(p).IncomeFactor = kMinRating;
        return;
    }
    if (!infantry && !building && !vehicle)
        return;
    const GGameVariables& variables = GetGameVariables();
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* van = World.GetUnit(i);
        if (van == nullptr || van->GetPrototype()->UnitType != UNITTYPE_MEDIAVAN)
            continue;
        const float dx = van->Pos.x - pos.x;
        const float dy = van->Pos.y - pos.y;
        const float dz = van->Pos.z - pos.z;
        // Negated so that a distance that is not a number also skips the van.
        if (!(std::sqrt(dx * dx + dy * dy + dz * dz) < van->GetSightRange(0)))
            continue;
        for (int32 p = 0; p < kPlayerCount; ++p)
        {
            float& rating = World.GetPlayer(p).IncomeFactor;
            // Charged to each player, whichever side the dead unit was on.
            if (penalty > 0.0f)
                rating -= penalty;
            if (!seemsCivil[p])
            {
                const bool ally = validOwner && World.AreAllies(owner, p);
                if (infantry)
                    rating += price * (ally ? variables.Media_AllyKillFactor : variables.Media_EnemyKillFactor);
                else if (vehicle)
                    rating += price *
                              (ally ? variables.Media_AllyVehicleKillFactor : variables.Media_EnemyVehicleKillFactor);
            }
            else if (infantry)
                rating += variables.Media_CivilKill;
            else if (building)
                rating += variables.Media_CivilBuildingDemolish;
            // Clamped once per van, so several vans add up in steps: with a penalty of 0.3 alone,
            // 0.7 falls to 0.4 and is raised to 0.5, and a second van leaves it at 0.5.
            rating = rating < kMinRating ? kMinRating : (rating > kMaxRating ? kMaxRating : rating);
        }
    }
}
