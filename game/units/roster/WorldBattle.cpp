// The world's battle estimates for the AI (armour counts, firepower, side
// strength), and its kill and experience accounting.

#include <cmath>

#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// The common filter of the estimates: null for a missing, dying or abandoned unit. Hidden units
// pass, because each caller treats them differently.
const GUnit* Counted(const GWorld& world, int32 index)
{
    const GUnit* unit = world.GetUnit(index);
    return unit != nullptr && !unit->Dying && !unit->Abandoned ? unit : nullptr;
}

// Every index into the per-row arrays goes through here; -1 means the unit has no armour class and
// must be left out.
int32 ArmourRow(const GUnit& unit)
{
    const int32 row = unit.GetPrototype()->ArmorType;
    return row >= 0 && row < kDamageRows ? row : -1;
}
// The operators of a vehicle's or building's mounts that stand in the
// open (a shootable mount, not while a hybrid seat has its occupant
// driving) are their own target class: their hit points count in the
// exposed-crew row.
void AddExposedCrewStrength(const GUnit& unit, float strength[kDamageRows])
{
    const GPUnit* prototype = unit.GetPrototype();
    if (!prototype->IsVehicle() && !prototype->IsBuilding())
        return;
    const auto* container = dynamic_cast<const GContainerUnit*>(&unit);
    if (container == nullptr || unit.HybridPositionState == HPS_ONLY_PARTIALLYACTIVE_GUNNER)
        return;
    const GWorld& world = unit.GetWorld();
    const GArray<GGunner*>& gunners = unit.GetGunners();
    for (int32 g = 0; g < gunners.GetCount(); ++g)
    {
        if (gunners[g]->Enabled == 0 || !gunners[g]->IsShootablePosition())
            continue;
        // An empty mount has no operator unit and adds nothing. HP is a share, so a crew member
        // with 200 at most and HP 0.5 adds 100.
        if (const GUnit* crew = world.GetUnit(container->GetGunnerOperator(g)))
            strength[kDamageRowExposedCrew] += crew->GetMaxHP() * crew->HP;
    }
}
} // namespace

// Counts heads, not hit points, and overwrites out.
void GWorld::CountUnitsByArmorType(float out[kDamageRows], const GArray<int32>& units) const
{
    for (int i = 0; i < kDamageRows; ++i)
        out[i] = 0.0f;
    for (int32 index : units)
        if (const GUnit* unit = Counted(*this, index))
            if (ArmourRow(*unit) >= 0)
                out[ArmourRow(*unit)] += 1.0f;
}

// Compares the two sides in the unit's own armour class: 6 in a against 3 in b gives 2. Zero also
// stands for a missing unit or one without a class.
float GWorld::GetArmorTypeRatio(int32 index, const float a[kDamageRows], const float b[kDamageRows]) const
{
    const GUnit* unit = GetUnit(index);
    if (unit == nullptr || ArmourRow(*unit) < 0)
        return 0.0f;
    const int32 row = ArmourRow(*unit);
    // No units of the class on the other side: no ratio.
    return b[row] != 0.0f ? a[row] / b[row] : 0.0f;
}

// Works in two steps: damage per frame is summed by weapon class, then each armour row weighs
// those sums by its damage factors. So out tells how much damage per frame the units deal to each
// kind of armour.
void GWorld::GetFirepower(const GArray<int32>& units, float out[kDamageRows], bool includeHidden,
                          bool includeAircraft, bool useBravery) const
{
    const GGameVariables& variables = GetGameVariables();
    float perClass[kDamageColumns] = {};
    for (int32 index : units)
    {
        const GUnit* unit = Counted(*this, index);
        if (unit == nullptr || (unit->Hidden && !includeHidden) ||
            (unit->GetPrototype()->IsAircraft() && !includeAircraft))
            continue;
        for (const GGunner* gunner : unit->GetGunners())
        {
            const int32 column = gunner->GetEffectiveWeaponType();
            if (column < 0 || column >= kDamageColumns)
                continue;
            const GPGunner& weapon = *gunner->GetOwnPrototype();
            // An empty weapon is no threat, unless it never runs out.
            if (gunner->Ammo <= 0.0f && !weapon.InfiniteAmmo)
                continue;
            int32 shots = weapon.BurstShot < 1 ? 1 : weapon.BurstShot;
            // A continuous weapon is counted by the shots that fit into the period: a period of
            // 100 with a ReshotTime of 3 gives 33. A ReshotTime of 0 gives no shots instead of a
            // division by zero, and the weapon adds nothing.
            if (weapon.ContinuousShot)
                shots = weapon.ReshotTime > 0
                            ? int32(std::lround(variables.ContinuousShotPeriod / float(weapon.ReshotTime)))
                            : 0;
            const float damage = weapon.Damage * (useBravery ? variables.AIGroupWeaponBravery[column] : 1.0f);
            // Frames of one full cycle. Three shots with ReshotTime 4, ReloadTime 30 and ShotDelay
            // 8 take 50 frames; at damage 20 that is 60 / 50 = 1.2 per frame.
            const int32 frames = weapon.ReshotTime * shots + weapon.ReloadTime + weapon.ShotDelay;
            // A weapon whose cycle takes no time has no rate to count.
            if (frames > 0)
                perClass[column] += float(shots) * damage / float(frames);
        }
    }
    for (int row = 0; row < kDamageRows; ++row)
    {
        out[row] = 0.0f;
        // With sums of 4 and 2 in two weapon classes and factors of 0.5 and 1, the row gets 4.
        for (int column = 0; column < kDamageColumns; ++column)
            out[row] += GetDamageFactor(row, column) * perClass[column];
    }
}

// Firepower comes from the attackers, strength in hit points from the defenders. Strength is added
// to and never cleared here, so the caller must pass it zeroed; firepower is overwritten.
void GWorld::GetSideStrength(const GArray<int32>& attackers, const GArray<int32>& defenders,
                             float firepower[kDamageRows], float strength[kDamageRows], bool includeHidden,
                             bool includeAircraft, bool useBravery) const
{
    for (int32 index : defenders)
    {
        const GUnit* unit = Counted(*this, index);
        // includeHidden speaks for the attackers only: hidden defenders are left out in any case.
        // A defender without an armour class is skipped together with its exposed crew.
        if (unit == nullptr || unit->Hidden || (unit->GetPrototype()->IsAircraft() && !includeAircraft) ||
            ArmourRow(*unit) < 0)
            continue;
        strength[ArmourRow(*unit)] += unit->GetMaxHP() * unit->HP;
        AddExposedCrewStrength(*unit, strength);
    }
    GetFirepower(attackers, firepower, includeHidden, includeAircraft, useBravery);
}

GBattleEstimate GWorld::EstimateBattle(const GArray<int32>& attackers, const GArray<int32>& defenders,
                                       bool includeHidden, bool includeAircraft) const
{
    float firepower[kDamageRows] = {};
    float strength[kDamageRows] = {};
    // Weapons count at their plain damage here, without the bravery weights that
    // GetBestFirepowerAgainst asks for.
    GetSideStrength(attackers, defenders, firepower, strength, includeHidden, includeAircraft, false);
    return GetCombatLogic().CompareStrengths(firepower, strength);
}

// The unit is treated as a side of one, hidden or aircraft alike, and its best armour row is
// returned, divided by divisor.
float GWorld::GetBestFirepowerAgainst(int32 index, const GArray<int32>& enemies, float divisor) const
{
    GArray<int32> self;
    self.Add(index);
    float firepower[kDamageRows] = {};
    float strength[kDamageRows] = {};
    GetSideStrength(self, enemies, firepower, strength, true, true, true);
    float best = 0.0f;
    if (divisor == 0.0f)
        return best;
    // Rows where the enemies have no strength are passed over. Firepower of 4 and 10 against
    // strength of 50 and 0 with divisor 2 gives 2, not 5.
    for (int row = 0; row < kDamageRows; ++row)
        if (strength[row] != 0.0f && firepower[row] / divisor > best)
            best = firepower[row] / divisor;
    return best;
}

// Both units must still be in the world, so this has to run before the victim is removed. Hurting
// allies or abandoned units teaches nothing.
void GWorld::AwardExperience(int32 attackerIdx, int32 victimIdx, float amount)
{
    GUnit* attacker = GetUnit(attackerIdx);
    const GUnit* victim = GetUnit(victimIdx);
    if (attacker == nullptr || victim == nullptr)
        return;
    if (!AreAllies(attacker->Player, victim->Player) && !victim->Abandoned)
        attacker->AddExperience(amount);
}

// The loss is booked even when there is no killer; the kill is credited only to a valid player who
// is no ally. The range checks matter because both numbers index the player records.
void GWorld::RecordKill(int32 killerIdx, int32 victimIdx)
{
    const GUnit* victim = GetUnit(victimIdx);
    if (victim == nullptr || victim->Player < 0 || victim->Player >= kPlayerCount)
        return;
    const GUnit* killer = GetUnit(killerIdx);
    const bool enemyKiller = killer != nullptr && killer->Player >= 0 && killer->Player < kPlayerCount &&
                             !AreAllies(killer->Player, victim->Player);
    const GPUnit* prototype = victim->GetPrototype();
    if (prototype->IsInfantry())
    {
        if (enemyKiller)
            GetPlayer(killer->Player).InfantryKilled += 1;
        GetPlayer(victim->Player).InfantryLost += 1;
    }
    else if (prototype->IsMobileVehicle() && victim->Player == victim->LastControllingPlayer)
    {
        if (enemyKiller)
            GetPlayer(killer->Player).VehiclesKilled += 1;
        GetPlayer(victim->Player).VehiclesLost += 1;
    }
}

// A vehicle has the highest rank among the units it carries, 0 without a hero. Since the method
// calls itself, a carried vehicle answers for its own passengers.
int32 GWorld::GetHeroRank(const GUnit& unit) const
{
    const GPUnit* prototype = unit.GetPrototype();
    if (prototype->IsVehicle())
    {
        int32 best = 0;
        for (int32 i = 0; i < UnitHeap.GetCount(); ++i)
        {
            const GUnit* carried = GetUnit(i);
            // Without the comparison with unit itself, a unit listed as its own owner would
            // recurse without end.
            if (carried != nullptr && carried != &unit && carried->OwnerUnitIdx == unit.WorldIdx)
            {
                const int32 rank = GetHeroRank(*carried);
                best = rank > best ? rank : best;
            }
        }
        return best;
    }
    if (!prototype->IsHero())
        return 0;
    int32 total = 0;
    // Unspent skill points count like learnt skills, so the rank does not wait for them to be
    // spent.
    int32 known = unit.SkillPoints;
    const GArray<GSkillTreeBranch>& branches = unit.Skills.Branches;
    for (int32 b = 0; b < branches.GetCount() && b < 3; ++b)
        for (int32 s = 0; s < branches[b].Skills.GetCount() && s < 3; ++s)
        {
            ++total;
            known += branches[b].Skills[s].Available ? 1 : 0;
        }
    // Tested first, so that a small tree fully learnt still gives 4. With nine skills, 2 known
    // give rank 1, 5 give 2, 8 give 3 and 9 give 4.
    if (known >= total)
        return 4;
    return known < 3 ? 1 : (known < 6 ? 2 : 3);
}

// The group is taken from the member, so a unit without one raises no alarm.
void GWorld::AlertAIGroup(int32 memberIdx, int32 otherIdx)
{
    const GUnit* member = GetUnit(memberIdx);
    if (member != nullptr && member->AIGroup >= 0)
        GetCombatLogic().MarkEnemiesNear(member->AIGroup, otherIdx);
}
