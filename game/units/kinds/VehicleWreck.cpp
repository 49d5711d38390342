// A vehicle knocked out (non-usable: 0.05 hit points, abandoned, repairable)
// or wrecked (negative hit points: a wreck that takes further hits until
// its reserve is gone, and a temporary wreck that dies after a while), with
// what happens to the people inside.
#include "core/base/Logger.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

// Notes the side that held the vehicle, pays the killer and records the kill. Callers must run it
// before they set NonUsable or IsWreck, since those flags keep one vehicle from being counted
// twice.
void GVehicleUnit::CountVehicleKill(int32 killerIdx)
{
    LastControllingPlayer = Abandoned ? -1 : Player;
    const GUnit* killer = World.GetUnit(killerIdx);
    if (killer != nullptr && killer->Player >= 0 && killer->Player < kPlayerCount &&
        !World.AreAllies(killer->Player, Player))
    {
        // The fraction is cut off: a price of 150 at a factor of 0.25 pays 37. Killers without a
        // valid player, or allied to the owner, earn nothing, yet the kill is still recorded
        // below.
        const int32 reward = int32(float(Prototype->Price) * GetCombatLogic().GetKillRewardFactor());
        World.GetPlayer(killer->Player).AddMoney(reward, uint32(killer->Player));
    }
    World.RecordKill(killerIdx, WorldIdx);
}

// Indices whose unit is gone or is no projectile give a null cast and are passed over.
void GVehicleUnit::DetonateTimeBombs()
{
    for (int32 idx : TimebombProjectiles)
        if (auto* bomb = dynamic_cast<GProjectileUnit*>(World.GetUnit(idx)))
            bomb->Detonate();
}

void GVehicleUnit::AnnounceVehicleKill(int32 killerIdx)
{
    if (MovementGroup >= 0)
        GetUnitLogic().LeaveMovementGroup(WorldIdx);
    MovementGroup = -1;
    GetCombatLogic().OnUnitKilled(WorldIdx, killerIdx);
    for (int32 p = 0; p < kPlayerCount; ++p)
        World.CancelAttacksOnUnit(WorldIdx, p);
}

// Empties the vehicle in one of two ways: those stored in aircraft or in vehicles of non-human
// players die with it, while a human player's ground vehicle lets them out.
void GVehicleUnit::KillOrUnloadStoredUnits(int32 killerIdx)
{
    const GUnitType type = Prototype->UnitType;
    const bool helicopter = type == UNITTYPE_TRANSPORT_HELICOPTER || type == UNITTYPE_ASSAULT_HELICOPTER;
    if (helicopter || Prototype->IsAircraft() || !World.IsHumanPlayer(Player))
    {
        while (!StoredUnits.IsEmpty())
        {
            // Copied, because the entry is removed before its unit is touched. Removing it first
            // also makes the loop end whatever StartDying does, and when the unit no longer
            // exists.
            const GStoredUnitProperties entry = StoredUnits[0];
            StoredUnits.Remove(0);
            GUnit* unit = World.GetUnit(entry.Idx);
            if (unit == nullptr)
                continue;
            if (entry.NodeAttach && unit->GetModel() != nullptr)
                unit->GetModel()->Detach();
            unit->OwnerUnitIdx = -1;
            unit->Stored = false;
            unit->Hidden = false;
            unit->StartDying(killerIdx);
        }
        RefreshStorePositions(HybridPositionState);
    }
    else
        UnloadAll(false);
    // Those dying inside finish at once: the vehicle no longer carries them.
    while (!DyingStoredUnits.IsEmpty())
    {
        const int32 idx = DyingStoredUnits[0].Idx;
        GUnit* unit = World.GetUnit(idx);
        if (unit != nullptr && !unit->Dead)
        {
            unit->Dead = true;
            unit->FinishDying();
        }
        // FinishDying may already have taken the entry out. With 7 and 9 listed and 7 gone, the
        // front is 9 and must stay; if 7 is still there, it is removed so that the loop can end.
        if (!DyingStoredUnits.IsEmpty() && DyingStoredUnits[0].Idx == idx)
            DyingStoredUnits.Remove(0);
    }
}

// An invulnerable vehicle loses its target and nothing more. The silent form, used by
// MatchDamageStateToHP, changes the state without reward, announcement or effects.
void GVehicleUnit::BecomeNonUsable(int32 killerIdx, bool silent)
{
    ClearPrimaryTarget();
    if (Invulnerable)
        return;
    if (!silent && !NonUsable)
        CountVehicleKill(killerIdx);
    DetonateTimeBombs();
    // Exactly the limit in MatchDamageStateToHP: at 0.05 the vehicle stays knocked out, and any
    // repair above it makes it usable again.
    HP = 0.05f;
    if (!silent)
    {
        AnnounceVehicleKill(killerIdx);
        GetCombatLogic().StartUnitEffects(WorldIdx, "NonUsableEffects");
    }
    LastControllingPlayer = -1;
    // The crew's radio: a loaded ground vehicle of ours knocked out.
    if (!StoredUnits.IsEmpty() && Prototype->IsMobileVehicle() && !Prototype->IsAircraft() &&
        World.IsLocalPlayer(Player) && !Prototype->Drivers.IsEmpty())
        GetCombatLogic().PlaySpeech(-1, "VehicleLost");
    // Must follow the radio message, whose condition needs StoredUnits still filled.
    KillOrUnloadStoredUnits(killerIdx);
    Abandoned = true;
    NonUsable = true;
    AIGroup = -1;
}

// Abandoned is left as it is, so a repaired vehicle does not regain an owner's crew here.
void GVehicleUnit::ClearNonUsable()
{
    NonUsable = false;
    UnitDiedEventStarted = false;
}

void GVehicleUnit::BecomeWreck(int32 killerIdx, bool silent)
{
    // A vehicle already knocked out was counted then, so wrecking it later brings no second
    // reward.
    if (!silent && !NonUsable && !IsWreck)
        CountVehicleKill(killerIdx);
    DetonateTimeBombs();
    const GGameVariables& variables = GetGameVariables();
    const float reserve = Prototype->ArmorType == ARMORTYPE_SOFT_VEHICLE ? variables.WreckReserveHP_SoftVehicles
                                                                          : variables.WreckReserveHP;
    // Starts below zero by half the reserve: a reserve of 0.4 gives -0.2. MatchDamageStateToHP
    // keeps it a wreck while HP is 0 or less.
    HP = -0.5f * reserve;
    if (!silent)
    {
        AnnounceVehicleKill(killerIdx);
        if (!Prototype->IsAircraft() && !Prototype->IsBoat())
            GetCombatLogic().StartUnitEffects(WorldIdx, "DieEffects");
    }
    IsWreck = true;
    KillOrUnloadStoredUnits(killerIdx);
    UseWreckModel();
    Abandoned = true;
    if (!silent)
    {
        // Counted in frames at 20 a second: a setting of 30 gives 600. A silent wreck gets no
        // countdown from here.
        WreckDuration = variables.WreckDurationBeforeDying * 20;
        IsTemporaryWreck = true;
    }
    AIGroup = -1;
}

void GVehicleUnit::ClearWreck()
{
    UseIntactModel();
    IsWreck = false;
}

// Brings the state into line after HP has changed, without counting a kill. HP is a share of the
// maximum: with 200 points, below 0.005 is a wreck, from there to 0.05 knocked out, and above that
// usable. The wreck test comes first because its range lies inside the knocked-out one.
void GVehicleUnit::MatchDamageStateToHP()
{
    const float maxHP = GetMaxHP();
    if (IsWreck)
    {
        if (HP <= 0.0f)
            return;
        // A wreck brought back keeps no countdown to its end.
        ClearWreck();
        IsTemporaryWreck = false;
        // A wreck repaired only to 0.03 becomes a knocked-out vehicle, which lifts its HP to 0.05.
        if (HP < 0.05f)
            BecomeNonUsable(-1, true);
        else
            ClearNonUsable();
    }
    else if (maxHP > 0.0f && HP < 1.0f / maxHP)
        BecomeWreck(-1, true);
    else if (NonUsable && HP > 0.05f)
        ClearNonUsable();
    else if (!NonUsable && HP <= 0.05f)
        BecomeNonUsable(-1, true);
}

// Called once a frame, it ends a temporary wreck with no killer named. A duration of 600 runs out
// on the 600th call, and one of 0 ends at once; the Dying test keeps the death from starting
// again.
void GVehicleUnit::RefreshWreck()
{
    if (!IsTemporaryWreck || Dying)
        return;
    if (WreckDuration > 0)
        --WreckDuration;
    if (WreckDuration <= 0)
        StartDying(-1);
}
