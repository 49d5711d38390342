// What a unit does without being told: each gunner serves the current order
// or picks its own target among the units near it, and a unit that thinks
// this frame searches an enemy, takes cover, answers fire or guards its
// place. Candidates come from NearUnits only, never from the whole world.
//
// The last attacker is named by world index and may have left the world or
// be dying by the time the unit reacts: every reaction tests that it is
// still a live unit before reading it.

#include <cfloat>
#include <cmath>

#include "core/math/Elementary.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// The smallest normalised positive float. Needs are compared with it by >=, which means "anything
// above zero", and it is the score of a gunner when there is no unit to rate.
constexpr float kSmallestPositive = 1.17549435e-38f;

// Squared and without height, for comparison with squared ranges: a range of 50 is tested as 2500.
// Comparing the result with a plain range would be wrong.
float GroundDistanceSqr(const GPoint3& a, const GPoint3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

float SpaceDistanceSqr(const GPoint3& a, const GPoint3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Units may carry a player index outside the table; those read as CONTROLLER_NONE, so callers need
// no bounds test of their own.
int32 ControllerOf(const GWorld& world, int32 player)
{
    return player >= 0 && player < kPlayerCount ? world.GetPlayer(player).ControllerType : CONTROLLER_NONE;
}

// Used for the guard's leash in RefreshAI, where a guard busy with one of these tasks may stray
// further.
bool IsAttackTask(GTargetTask task)
{
    return task == TARGET_TASK_ATTACK || task == TARGET_TASK_ATTACK_MOVE || task == TARGET_TASK_ATTACK_HOLDMOVE;
}

// A live unit that may still be answered: in the world, neither dying nor
// abandoned.
const GUnit* LiveAttacker(const GWorld& world, int32 idx)
{
    const GUnit* attacker = world.GetUnit(idx);
    return attacker != nullptr && !attacker->Dying && !attacker->Abandoned ? attacker : nullptr;
}
} // namespace

// --- Filters --------------------------------------------------------------------

bool GUnit::IsValidAutoTarget(const GUnit& unit) const
{
    // The common filter of every automatic choice in this code. Flags on the candidate come first,
    // then ownership, then what this unit's player knows about it, and the smoke query runs last,
    // for candidates that passed everything else.
    if (&unit == this || unit.Dying || unit.Abandoned || unit.Hidden)
        return false;
    // An invulnerable unit remains a target while some of its crew is exposed.
    if (unit.Invulnerable && unit.GetExposedCrewCount() <= 0)
        return false;
    const GPUnit& kind = *unit.GetPrototype();
    if (kind.IsTankMine() || kind.IsBomb())
        return false;
    if (World.AreAllies(unit.Player, Player))
        return false;
    const int32 controller = ControllerOf(World, unit.Player);
    if (controller >= 2 && controller <= 5)
        return false;
    // The range test on Player must stay ahead of the lookup: this table and SeenByPlayer below
    // are indexed with it. A unit without a valid player therefore finds no automatic target.
    if (Player < 0 || Player >= kPlayerCount || unit.SeemsToBeCivilByPlayer[Player])
        return false;
    if (!IsLiveUnhiddenUnit(World, unit.WorldIdx))
        return false;
    const GUnit* owner = World.GetUnit(unit.OwnerUnitIdx);
    // One source of knowledge is enough. A unit carried by another also counts as known when its
    // carrier has been seen.
    const bool known = unit.SeenByPlayer[Player] || (owner != nullptr && owner->SeenByPlayer[Player]) ||
                       unit.IsHeardByPlayer(Player) || unit.IsSpottedByRadarForPlayer(Player);
    return known && !GetUnitLogic().IsPointInSmoke(unit.Pos);
}

// Decides whether a grenade, charge or fire weapon is well spent on the target by counting the
// units around it within the damage radius. The target itself is not counted, one friend in the
// radius refuses the shot, and the fewer rounds are left, the more further enemies are needed.
bool GUnit::IsWorthAreaWeapon(const GUnit& target, const GGunner& gunner) const
{
    const GPGunner& prototype = *gunner.GetOwnPrototype();
    const bool fire = prototype.WeaponType == WEAPONTYPE_FIRE;
    // Fire against anything but infantry skips the head count: one burning bottle is enough, so a
    // target that already has one attached is refused.
    if (fire && !target.GetPrototype()->IsInfantry())
        return target.NumOfAttachedMolotovs == 0 && IsValidAutoTarget(target);

    const float radius2 = prototype.DamageRadius * prototype.DamageRadius;
    const int32 team = Player >= 0 && Player < kPlayerCount ? World.GetPlayer(Player).Team : 0;
    int32 friends = 0;
    int32 enemies = 0;
    for (int32 idx : target.NearUnits)
    {
        const GUnit* other = World.GetUnit(idx);
        // An entry that no longer resolves to a unit makes the whole answer no, not just this
        // neighbour.
        if (other == nullptr)
            return false;
        if (other == &target || SpaceDistanceSqr(other->Pos, target.Pos) >= radius2)
            continue;
        const int32 otherTeam =
            other->Player >= 0 && other->Player < kPlayerCount ? World.GetPlayer(other->Player).Team : 0;
        // Team 0 stands for no team, and then only units of the same player are friends. The
        // shooter itself is counted as a friend when it is in the list and inside the radius, so
        // it does not throw at its own feet.
        if (team != 0 ? otherTeam == team : other->Player == Player)
            ++friends;
        else if (IsValidAutoTarget(*other) && gunner.CanAttackUnit(other))
            ++enemies;
    }
    if (friends > 0)
        return false;
    if (fire && enemies >= 2)
        return true;
    // The gunner's ammunition scales the prototype's count, rounded to the nearest whole round.
    // With a prototype count of 5 and a gunner value of 0.5, 2.5 + 0.5 gives 3 rounds, so two
    // other enemies are needed; below 2 rounds it takes three, from 4 rounds on just one.
    const int32 rounds = int32(float(prototype.Ammo) * gunner.Ammo + 0.5f);
    const int32 needed = rounds < 2 ? 3 : (rounds < 4 ? 2 : 1);
    return enemies >= needed;
}

// Picks the scoring mode that ScoreCandidate switches on. A fanatic has a fixed mode, the listed
// behaviours follow the player's level, and everything else uses 2.
int32 GUnit::GetTargetingMode() const
{
    switch (Behavior)
    {
    case UNIT_BEHAVIOR_FANATIC:
        return 1;
    case UNIT_BEHAVIOR_FREEMOVE:
    case UNIT_BEHAVIOR_HOLDMOVE:
    case UNIT_BEHAVIOR_GUARD:
    case UNIT_BEHAVIOR_PARTISAN:
    {
        const int32 mode = Player >= 0 && Player < kPlayerCount ? World.GetPlayer(Player).BehaviourLevel : 2;
        // A level outside 0 to 5 falls back to 2, so a stored 7 scores like the default and does
        // not reach the last scoring branch by accident.
        return mode >= 0 && mode <= 5 ? mode : 2;
    }
    default:
        return 2;
    }
}

// --- Scoring --------------------------------------------------------------------

namespace
{
// One candidate scored by the mode; true when it was taken.
bool ScoreCandidate(const GUnit& self, const GUnit& candidate, const GGunner& gunner, int32 mode, float min2,
                    float max2, GBestCandidate& best, bool& firstInRing)
{
    // Two distances with two uses: the ground distance decides whether the candidate lies in the
    // range ring, the spatial one ranks candidates. With ranges 10 and 50, a ground distance of 30
    // is in the ring because 900 lies between 100 and 2500.
    const float space = SpaceDistanceSqr(self.Pos, candidate.Pos);
    const float ground = GroundDistanceSqr(self.Pos, candidate.Pos);
    // An airborne candidate passes whatever its distance, both here and in the minimum test of
    // mode 0.
    const bool inRing = (ground < max2 && ground > min2) || candidate.InTheAir;
    if (mode == 0)
    {
        // FLT_MAX marks a search that has accepted nothing yet. Seeding it with the squared
        // maximum range lets a single "nearer than the best" test also enforce the range.
        if (best.Distance == FLT_MAX)
            best.Distance = max2;
        if (candidate.GetWeaponFactorFrom(self.Pos, self.WorldIdx, &gunner) > 0.0f && space < best.Distance &&
            (space > min2 || candidate.InTheAir))
        {
            // Mode 0 ranks by distance alone, but the score must be above zero: the callers use a
            // positive best score as the sign that a grenade needs a worthwhile target.
            best.Distance = space;
            best.Score = 1.0f;
            best.Any = true;
            return true;
        }
        return false;
    }
    if (!inRing)
        return false;
    // Rates an exchange of fire: the damage this gunner does to the candidate times the kill rate
    // the candidate's main gunner has against this unit. A dangerous enemy that can also be hurt
    // well scores highest.
    auto exchange = [&]() {
        const GArray<GGunner*>& theirs = candidate.GetGunners();
        const int32 main = candidate.MainGunner;
        const GGunner* theirGunner = main >= 0 && main < theirs.GetCount() ? theirs[main] : nullptr;
        const float score = candidate.GetDamageRateFrom(self.Pos, self.WorldIdx, &gunner) *
                            self.GetKillRateFrom(candidate.Pos, candidate.WorldIdx, theirGunner);
        // The first candidate to get here is taken even with a score of zero, so a unit facing
        // only enemies it can barely hurt still ends up with a target. Later ones have to win
        // through Offer.
        if (!firstInRing)
        {
            firstInRing = true;
            best.Score = score;
            best.Distance = space;
            best.Any = true;
            return true;
        }
        return best.Offer(score, space);
    };
    switch (mode)
    {
    case 1:
        // The plain weapon factor is offered first; the exchange rating is tried only when that
        // offer is turned down.
        if (best.Offer(candidate.GetWeaponFactorFrom(self.Pos, self.WorldIdx, &gunner), space))
            return true;
        return exchange();
    case 2:
        return exchange();
    case 3:
    case 4:
        return best.Offer(candidate.GetKillRateFrom(self.Pos, self.WorldIdx, &gunner), space);
    default:
    {
        // Without an entry for this player the danger stays zero and so does the score. Otherwise
        // it multiplies kill rate and price: 0.5 times a price of 40 times a danger of 2 gives 40.
        float danger = 0.0f;
        if (self.Player >= 0 && self.Player < candidate.DangerFactors.GetCount())
            danger = candidate.DangerFactors[self.Player];
        const float score = candidate.GetKillRateFrom(self.Pos, self.WorldIdx, &gunner) *
                            float(candidate.GetPrototype()->Price) * danger;
        return best.Offer(score, space);
    }
    }
}

// Whether ScoreCandidate is sure to turn the candidate down without
// touching `best`: asked before a candidate's costly line of fire, which a
// candidate outside the gunner's ring (or, in mode 0, no nearer than the
// best) need not be asked. False where the first scoring would set the
// best distance, and where the candidate would lift the minimum range.
bool IsSurelyRefusedByScore(const GUnit& self, const GUnit& candidate, const GPGunner& prototype, int32 mode,
                            float minRange, float maxRange, const GBestCandidate& best)
{
    // The callers set the minimum range to zero for such a candidate only just before scoring it.
    // Judged by the present minimum it could be refused here although the scoring would accept it.
    if (prototype.NoMinRangeWhenEnemyIsInDifferentLevel && candidate.InTheAir != self.InTheAir && minRange != 0.0f)
        return false;
    const float min2 = minRange * minRange, max2 = maxRange * maxRange;
    if (mode == 0)
    {
        // Skipping this candidate would also skip the seeding of the best distance in
        // ScoreCandidate, so it has to go through.
        if (best.Distance == FLT_MAX)
            return false;
        const float space = SpaceDistanceSqr(self.Pos, candidate.Pos);
        // The exact opposite of the distance tests in ScoreCandidate, as is the ring test below.
        // The two functions must be changed together, or targets are dropped that the scoring
        // would have taken.
        return !(space < best.Distance && (space > min2 || candidate.InTheAir));
    }
    const float ground = GroundDistanceSqr(self.Pos, candidate.Pos);
    return !((ground < max2 && ground > min2) || candidate.InTheAir);
}
} // namespace

// Picks a target for one gunner from the near units and returns its world index, or -1. Each
// candidate passes the filters and is then scored against the best so far; the last one
// ScoreCandidate takes is the result. The caller passes the range, so the same search serves any
// ring.
int32 GUnit::ChooseGunnerTarget(int32 mode, int32 gunnerIdx, float minRange, float maxRange) const
{
    if (gunnerIdx < 0 || gunnerIdx >= Gunners.GetCount())
        return -1;
    const GGunner& gunner = *Gunners[gunnerIdx];
    const GPGunner& prototype = *gunner.GetOwnPrototype();
    // The unit may drive towards a target only with an active driver and no primary order other
    // than an attack-move. If it may not, or holds its position, a candidate has to be hittable
    // from where the unit stands.
    const bool mayChase = ActiveDriver >= 0 && (PrimaryTarget == nullptr || PrimaryTarget->Task == TARGET_TASK_ATTACK_MOVE);
    const bool mustHitFromHere = !(mayChase && Behavior != UNIT_BEHAVIOR_HOLDMOVE);
    GBestCandidate best;
    bool firstInRing = false;
    int32 chosen = -1;
    for (int32 idx : NearUnits)
    {
        const GUnit* candidate = World.GetUnit(idx);
        if (candidate == nullptr || !IsValidAutoTarget(*candidate) || !gunner.CanAttackUnit(candidate))
            continue;
        // The main gunner is exempt from the arc test; the others have to have the candidate in
        // their arc already.
        if (gunnerIdx != MainGunner &&
            !gunner.IsInFiringArc(candidate->Pos, gunner.GetMountPosition(), gunner.GetMountHeading()))
            continue;
        // Projects the way from the current target to the candidate onto the plane's heading and
        // drops what lies more than 10 units behind. With heading 0 only z counts: a current
        // target at z 115 and a candidate at z 100 give -15, so the candidate is skipped.
        if (Prototype->UnitType == UNITTYPE_ANTITANK_AIRPLANE && CurrentTarget != nullptr)
        {
            const float ahead = (candidate->Pos.x - CurrentTarget->Point.x) * GMath::Sin(Dir) +
                                (candidate->Pos.z - CurrentTarget->Point.z) * GMath::Cos(Dir);
            if (ahead < -10.0f)
                continue;
        }
        // The order inside the bracket matters for cost: the distance test is cheap and spares the
        // line-of-fire query for candidates the scoring would refuse anyway.
        if (mustHitFromHere &&
            (IsSurelyRefusedByScore(*this, *candidate, prototype, mode, minRange, maxRange, best) ||
             !gunner.CanHitUnitAt(idx, nullptr)))
            continue;
        if (prototype.NoAutoAttackInfantry && candidate->GetPrototype()->IsInfantry())
            continue;
        if (candidate->IsHitAtBodyHeightBy(prototype))
            continue;
        // Applies only once something with a positive score is in hand. Until then a grenade or
        // charge may take a target that is not worth it, so the gunner is not left without one.
        if (best.Any && best.Score > 0.0f && gunner.IsGrenadeOrCharge() && !IsWorthAreaWeapon(*candidate, gunner))
            continue;
        if (prototype.GunnerType == GUNNERTYPE_AT_MISSILE && candidate->GetPrototype()->IsBuilding())
            continue;
        // Inside a container the main gunner is held to its arc too, since its mount cannot be
        // turned by moving the unit.
        if (OwnerUnitIdx >= 0 &&
            !gunner.IsInFiringArc(candidate->Pos, gunner.GetMountPosition(), gunner.GetMountHeading()))
            continue;
        if (prototype.NoMinRangeWhenEnemyIsInDifferentLevel && candidate->InTheAir != InTheAir)
            minRange = 0.0f;
        if (ScoreCandidate(*this, *candidate, gunner, mode, minRange * minRange, maxRange * maxRange, best,
                           firstInRing))
            chosen = idx;
    }
    return chosen;
}

// Searches over all usable gunners and all near units at once and returns the best pair. The best
// candidate is shared between the gunners, so a later gunner takes over only by beating what an
// earlier one found. Both results are -1 when nothing fits and are otherwise set together, which
// lets callers index Gunners with the second once the first is valid.
void GUnit::ChooseUnitTarget(int32 mode, int32& targetIdx, int32& gunnerIdx, bool weaponRange) const
{
    targetIdx = -1;
    gunnerIdx = -1;
    const GGameVariables& variables = GetGameVariables();
    const GUnit* owner = World.GetUnit(OwnerUnitIdx);
    const bool mayChase = ActiveDriver >= 0 && (PrimaryTarget == nullptr || PrimaryTarget->Task == TARGET_TASK_ATTACK_MOVE);
    const bool mustHitFromHere = !(mayChase && Behavior != UNIT_BEHAVIOR_HOLDMOVE);
    GBestCandidate best;
    bool firstInRing = false;
    int32 mainTarget = -1;
    for (int32 g = 0; g < Gunners.GetCount(); ++g)
    {
        const GGunner& gunner = *Gunners[g];
        const GPGunner& prototype = *gunner.GetOwnPrototype();
        // A disabled gunner is ruled out only on vehicles. Holding fire rules out every gunner, so
        // the search then returns nothing.
        if ((Prototype->IsVehicle() && gunner.Enabled == 0) || gunner.Ammo == 0.0f || gunner.IsParallelGunner ||
            IsHoldFire() || !gunner.IsWeapon() || gunner.OuterGunnerHidden)
            continue;
        // Special weapons need the automatic-use setting for their type; for a carried unit the
        // carrier's setting decides, not its own.
        if (prototype.GunnerType != GUNNERTYPE_DEFAULT &&
            !(owner != nullptr ? owner->GetGunnerAutoUsage(prototype.GunnerType)
                               : GetGunnerAutoUsage(prototype.GunnerType)))
            continue;
        float maxRange = gunner.GetMaxRange();
        float minRange = gunner.GetMinRange();
        const bool roams = Behavior != UNIT_BEHAVIOR_HOLDMOVE ||
                           (PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_ATTACK_MOVE);
        // A unit that may move looks beyond its weapon, because it can close in afterwards. With a
        // weapon range of 40, a sight of 50 and a range factor of 1.2 the search reaches 60, and
        // further still if the radar does. With weaponRange set the gunner's true ring is kept.
        if (!weaponRange && roams)
        {
            maxRange = MaxFloat(maxRange, Prototype->Sight * variables.AIRangeFactor);
            maxRange = MaxFloat(maxRange, Prototype->RadarRange);
            minRange = 0.0f;
        }
        for (int32 idx : NearUnits)
        {
            const GUnit* candidate = World.GetUnit(idx);
            if (candidate == nullptr)
                continue;
            if (prototype.NoAutoAttackInfantry && candidate->GetPrototype()->IsInfantry())
                continue;
            if (candidate->IsHitAtBodyHeightBy(prototype))
                continue;
            if (OwnerUnitIdx >= 0 &&
                !gunner.IsInFiringArc(candidate->Pos, gunner.GetMountPosition(), gunner.GetMountHeading()))
                continue;
            // Once a soldier's main gunner has a target, the other gunners are weighed against
            // that same target only. They can change which weapon is used, not whom the soldier
            // fights. This binds only gunners that come after the main one in the array.
            if (Prototype->IsInfantry() && g != MainGunner && mainTarget >= 0 && idx != mainTarget)
                continue;
            if (!IsValidAutoTarget(*candidate) || !gunner.CanAttackUnit(candidate))
                continue;
            if (mustHitFromHere &&
                (IsSurelyRefusedByScore(*this, *candidate, prototype, mode, minRange, maxRange, best) ||
                 !gunner.CanHitUnitAt(idx, nullptr)))
                continue;
            if (best.Any && best.Score > 0.0f && gunner.IsGrenadeOrCharge() &&
                !IsWorthAreaWeapon(*candidate, gunner))
                continue;
            if (prototype.GunnerType == GUNNERTYPE_AT_MISSILE && candidate->GetPrototype()->IsBuilding())
                continue;
            if (prototype.NoMinRangeWhenEnemyIsInDifferentLevel && candidate->InTheAir != InTheAir)
                minRange = 0.0f;
            if (ScoreCandidate(*this, *candidate, gunner, mode, minRange * minRange, maxRange * maxRange, best,
                               firstInRing))
            {
                targetIdx = idx;
                gunnerIdx = g;
                if (g == MainGunner)
                    mainTarget = idx;
            }
        }
    }
}

// Answers the reverse question: the target is given and a gunner is wanted. With a named weapon
// type the first match wins; with the default type the gunner doing the most damage to the unit is
// chosen. Returns -1 when no gunner fits or the named unit is gone.
int32 GUnit::ChooseGunnerForTarget(GGunnerType type, GTargetType targetType, int32 unitIdx) const
{
    const GUnit* target = nullptr;
    if (targetType == TARGET_TYPE_UNIT)
    {
        target = World.GetUnit(unitIdx);
        if (target == nullptr)
            return -1;
    }
    // An airborne unit needs a gunner that can attack air units; ground units and targets that are
    // not units need one for the ground.
    auto levelOk = [&](const GGunner& gunner) {
        const GPGunner& prototype = *gunner.GetOwnPrototype();
        return target != nullptr && target->InTheAir ? prototype.CanAttackAirUnits : prototype.CanAttackGroundUnits;
    };
    if (type != GUNNERTYPE_DEFAULT)
    {
        auto fits = [&](const GGunner& gunner) {
            return levelOk(gunner) && (targetType != TARGET_TYPE_POINT || gunner.CanAttackGround());
        };
        // The requested type is preferred, not required: if no gunner of that type fits, the
        // second pass takes the first one that does.
        for (int32 g = 0; g < Gunners.GetCount(); ++g)
            if (Gunners[g]->GetGunnerType() == type && fits(*Gunners[g]))
                return g;
        for (int32 g = 0; g < Gunners.GetCount(); ++g)
            if (fits(*Gunners[g]))
                return g;
        return -1;
    }
    // True when the unit cannot be expected to close the distance: it has no driver, sits in a
    // container, or holds its position under a different order. Only then does range exclude a
    // gunner; otherwise the unit can move until the weapon reaches.
    const bool stuck = ActiveDriver < 0 || OwnerUnitIdx >= 0 ||
                       (Behavior == UNIT_BEHAVIOR_HOLDMOVE && PrimaryTarget != nullptr &&
                        PrimaryTarget->UnitIdx != unitIdx && PrimaryTarget->Task != TARGET_TASK_ATTACK_MOVE);
    int32 chosen = -1;
    float bestScore = 0.0f;
    for (int32 g = 0; g < Gunners.GetCount(); ++g)
    {
        const GGunner& gunner = *Gunners[g];
        const GPGunner& prototype = *gunner.GetOwnPrototype();
        if (prototype.GunnerType != GUNNERTYPE_DEFAULT && !GetGunnerAutoUsage(prototype.GunnerType))
            continue;
        if (!levelOk(gunner))
            continue;
        // Damage cannot be rated against bare ground, so the first gunner able to fire at it is
        // returned at once.
        if (targetType == TARGET_TYPE_POINT)
        {
            if (gunner.CanAttackGround())
                return g;
            continue;
        }
        if (stuck && target != nullptr)
        {
            const float d2 = SpaceDistanceSqr(Pos, target->Pos);
            const float low = gunner.GetMinRange(), high = gunner.GetMaxRange();
            // Compared in squares: with ranges 10 and 50, a target 60 away gives 3600 against 2500
            // and the gunner is passed over.
            if (d2 < low * low || d2 > high * high)
                continue;
        }
        if (chosen >= 0 && bestScore > 0.0f && gunner.IsGrenadeOrCharge() && target != nullptr &&
            !IsWorthAreaWeapon(*target, gunner))
            continue;
        if (prototype.GunnerType != GUNNERTYPE_DEFAULT && prototype.NoAutoAttackInfantry && target != nullptr &&
            target->GetPrototype()->IsInfantry())
            continue;
        if (prototype.GunnerType == GUNNERTYPE_AT_MISSILE && bestScore > 0.0f && target != nullptr &&
            target->GetPrototype()->IsBuilding())
            continue;
        const float score = target != nullptr ? target->GetDamageRateFrom(Pos, WorldIdx, &gunner) : kSmallestPositive;
        // The first gunner that passes is kept even with a score of zero, and a tie leaves the
        // earlier gunner in place.
        if (chosen < 0 || score > bestScore)
        {
            chosen = g;
            bestScore = score;
        }
    }
    return chosen;
}

// --- Gunner tasking -----------------------------------------------------------------

void GUnit::GunnerAttackUnit(int32 unitIdx, int32 gunnerIdx)
{
    // Only an idle gunner takes a new target. RefreshGunnerTargets can therefore call this on
    // every pass without breaking off an attack in progress.
    if (gunnerIdx < 0 || gunnerIdx >= Gunners.GetCount() || !Gunners[gunnerIdx]->IsIdle())
        return;
    GGunner& gunner = *Gunners[gunnerIdx];
    const GUnit* unit = World.GetUnit(unitIdx);
    // Exposed passengers are the container kinds'; the hull itself must be
    // a target for the gunner.
    if (unit == nullptr || !gunner.CanAttackUnit(unit))
        return;
    // The gunner gets a target object of its own, separate from the unit's order, with the hold
    // task so that it shoots from where the unit is. The local reference is released once the
    // gunner has been given the target.
    GTarget* target = new GTarget(TARGET_TASK_ATTACK_HOLDMOVE);
    target->SetUnit(unitIdx);
    target->Point = unit->Pos;
    target->TargetRange = TARGET_RANGE_OK;
    gunner.SetTarget(target);
    target->Release();
}

// The counterpart for a spot on the ground, with the same idle rule. Whether the gunner can use
// its weapon there is left to the caller.
void GUnit::GunnerAttackPoint(float x, float z, int32 gunnerIdx)
{
    if (gunnerIdx < 0 || gunnerIdx >= Gunners.GetCount() || !Gunners[gunnerIdx]->IsIdle())
        return;
    GTarget* target = new GTarget(TARGET_TASK_ATTACK);
    target->SetGroundPoint(World, GPoint2(x, z));
    target->TargetRange = TARGET_RANGE_OK;
    Gunners[gunnerIdx]->SetTarget(target);
    target->Release();
}

// Gives each gunner its work. A gunner that fits the current order serves that order; if the order
// does not suit it, or cannot be served from here, it looks for a target of its own. Gunners that
// are disabled, empty or coupled to another are left alone.
void GUnit::RefreshGunnerTargets()
{
    // Smoke silences the whole unit, including gunners serving an explicit order.
    if (IsInSmoke)
    {
        for (GGunner* gunner : Gunners)
            gunner->StopShooting();
        return;
    }
    const GUnit* owner = World.GetUnit(OwnerUnitIdx);
    const bool lying = Prototype->IsInfantry() && UnitStateProperties.ActiveState == UNITSTATE_LAY;
    for (int32 g = 0; g < Gunners.GetCount(); ++g)
    {
        GGunner& gunner = *Gunners[g];
        const GPGunner& prototype = *gunner.GetOwnPrototype();
        if (gunner.IsParallelGunner || gunner.Enabled == 0 || gunner.Ammo == 0.0f)
            continue;
        // A soldier, or a crew with one operator for all weapons, can work one weapon at a time,
        // so only the main gunner is given work.
        if ((Prototype->IsInfantry() || OneOperatorHandlesOneOfAllGunners()) && g != MainGunner)
            continue;
        const float minRange = GetGunnerMinRange(g);
        const float maxRange = GetGunnerMaxRange(g);
        GTarget* order = CurrentTarget;
        const GTargetTask task = order != nullptr ? order->Task : TARGET_TASK_UNSPECIFIED;
        // An order of the default gunner type addresses every gunner, any other only those of its
        // type. An attack-move is not in the list, so on the way the gunners choose their own
        // targets.
        const bool served = order != nullptr &&
                            (order->GunnerType == GUNNERTYPE_DEFAULT || order->GunnerType == prototype.GunnerType) &&
                            (task == TARGET_TASK_ATTACK || task == TARGET_TASK_ATTACK_HOLDMOVE ||
                             task == TARGET_TASK_MEDIC || task == TARGET_TASK_REPAIR || task == TARGET_TASK_AMMO ||
                             task == TARGET_TASK_DEACTIVATE || task == TARGET_TASK_DEPLOYMINE ||
                             task == TARGET_TASK_EXECUTE_MODDING);
        if (served)
        {
            const GUnit* named = order->Type == TARGET_TYPE_UNIT ? World.GetUnit(order->UnitIdx) : nullptr;
            if (!gunner.IsWeapon())
            {
                // Tools such as medic or repair kits act only while there is something to do: a
                // soldier below full health, a repair or ammunition need above zero, or a unit
                // waiting to swap equipment. Otherwise the gunner is passed over, without falling
                // into the enemy search below.
                bool needed = false;
                switch (task)
                {
                case TARGET_TASK_MEDIC:
                    needed = prototype.GunnerType == GUNNERTYPE_MEDIC && named != nullptr &&
                             named->GetPrototype()->IsInfantry() && named->HP < 1.0f;
                    break;
                case TARGET_TASK_REPAIR:
                    needed = prototype.GunnerType == GUNNERTYPE_SUPPLY && named != nullptr &&
                             named->GetRepairNeed() >= kSmallestPositive;
                    break;
                case TARGET_TASK_AMMO:
                    needed = prototype.GunnerType == GUNNERTYPE_SUPPLY && named != nullptr &&
                             named->GetAmmoNeed() >= kSmallestPositive;
                    break;
                case TARGET_TASK_DEACTIVATE:
                case TARGET_TASK_DEPLOYMINE:
                    needed = prototype.GunnerType == GUNNERTYPE_MINEHANDLER;
                    break;
                case TARGET_TASK_EXECUTE_MODDING:
                    needed = prototype.GunnerType == GUNNERTYPE_MODDER && named != nullptr &&
                             named->PrimaryTarget != nullptr &&
                             named->PrimaryTarget->Task == TARGET_TASK_SWAP_EQUIPMENT;
                    break;
                default:
                    break;
                }
                if (!needed)
                    continue;
                if (order->Type != TARGET_TYPE_UNIT)
                    GunnerAttackPoint(order->Point.x, order->Point.z, g);
                else if (order->TargetRange == TARGET_RANGE_OK)
                    GunnerAttackUnit(order->UnitIdx, g);
                else
                    gunner.StopShooting();
                continue;
            }
            // Holding fire blocks targets the unit picked itself but not its primary order, so an
            // explicit attack is still carried out.
            if (IsHoldFire() && !order->IsEqual(PrimaryTarget, false))
            {
                gunner.StopShooting();
                continue;
            }
            if (named != nullptr)
            {
                const bool ownOrder = order->IsEqual(PrimaryTarget, false) || task == TARGET_TASK_ATTACK_MOVE;
                // A lying soldier does not open fire on a self-chosen target whose player has not
                // seen him yet. An attack that matches the primary order ignores this.
                if (lying && !ownOrder && named->Player >= 0 && named->Player < kPlayerCount &&
                    !SeenByPlayer[named->Player])
                    continue;
                const bool inArc = gunner.IsInFiringArc(order->Point, gunner.GetMountPosition(), gunner.GetMountHeading());
                // Carried units can't turn towards the target, so the gunner waits and does not
                // pick another one.
                if (OwnerUnitIdx >= 0 && !inArc)
                    continue;
                float low = minRange;
                if (prototype.NoMinRangeWhenEnemyIsInDifferentLevel && named->InTheAir != InTheAir)
                    low = 0.0f;
                // As in ChooseGunnerTarget, the main gunner need not have the target in its arc.
                const bool arcOk = g == MainGunner || inArc;
                const bool attackOk = Behavior == UNIT_BEHAVIOR_FANATIC || gunner.CanAttackUnit(named);
                const float d2 = GetDistanceSqr2D(order->Point.x, order->Point.y, order->Point.z);
                // C4 is exempt from the ring. For the rest the squared distance has to lie within
                // it, borders included: with ranges 5 and 40, from 25 to 1600.
                const bool rangeOk =
                    (d2 >= low * low && d2 <= maxRange * maxRange) || order->GunnerType == GUNNERTYPE_C4;
                // When one of the three fails the code runs on into the automatic choice, so a
                // gunner that cannot reach the ordered unit may shoot at something nearer
                // meanwhile.
                if (arcOk && attackOk && rangeOk)
                {
                    GunnerAttackUnit(order->UnitIdx, g);
                    continue;
                }
            }
            else if (order->Type != TARGET_TYPE_UNIT)
            {
                const float d2 = GetDistanceSqr2D(order->Point.x, order->Point.y, order->Point.z);
                if (d2 >= minRange * minRange && d2 <= maxRange * maxRange)
                {
                    GunnerAttackPoint(order->Point.x, order->Point.z, g);
                    continue;
                }
            }
        }
        // The automatic choice.
        if (IsHoldFire())
        {
            gunner.StopShooting();
            continue;
        }
        const bool autoUse = prototype.GunnerType == GUNNERTYPE_DEFAULT ||
                             (owner != nullptr ? owner->GetGunnerAutoUsage(prototype.GunnerType)
                                               : GetGunnerAutoUsage(prototype.GunnerType));
        if (!autoUse)
        {
            gunner.StopShooting();
            continue;
        }
        // The search below is limited to frames in which the unit thinks. In between, the gunner
        // keeps the target it has.
        if (!CalcAI)
            continue;
        // Searches with the gunner's own range, not the widened one of ChooseUnitTarget, because
        // this target is to be shot at without moving the unit.
        const int32 found = ChooseGunnerTarget(GetTargetingMode(), g, minRange, maxRange);
        const GUnit* victim = World.GetUnit(found);
        if (victim != nullptr)
        {
            // The same restraint as for orders: a lying soldier nobody on the victim's side has
            // seen stays quiet.
            const bool unseen = victim->Player >= 0 && victim->Player < kPlayerCount && !SeenByPlayer[victim->Player];
            if (!(lying && unseen))
                GunnerAttackUnit(found, g);
        }
        else if (gunner.CanInterruptShot())
            gunner.StopShooting();
    }
}

// --- Reactions ------------------------------------------------------------------------

void GUnit::RefreshTargetChoice(int32 level)
{
    // Null once the cover has left the world. A unit heading for a cover point that no longer
    // exists is thus free to search again.
    const GUnit* cover = CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_MOVE_TO_COVER
                             ? World.GetUnit(CurrentTarget->UnitIdx)
                             : nullptr;
    const bool bomb = (PrimaryTarget != nullptr && PrimaryTarget->GunnerType == GUNNERTYPE_BOMB) ||
                      (CurrentTarget != nullptr && CurrentTarget->GunnerType == GUNNERTYPE_BOMB);
    // The unit picks for itself only when nothing binds it: no way to cover, no bomb order, no
    // interrupted move to resume, and no primary order except an attack-move, which leaves targets
    // to the unit.
    if (cover != nullptr || bomb || InterruptedMoveTarget != nullptr ||
        (PrimaryTarget != nullptr && PrimaryTarget->Task != TARGET_TASK_ATTACK_MOVE))
        return;
    SearchTarget(level);
}

namespace
{
// Orders an attack-move to a free spot near the point when it lies more
// than 2 units away and the straight way or a path leads there.
bool AttackMoveNear(GUnit& unit, const GPoint2& point)
{
    GWorld& world = unit.GetWorld();
    // The unit is ignored in the search for free space; otherwise its own body could block a spot
    // close by.
    GArray<int32> ignore;
    ignore.Add(unit.WorldIdx);
    GPoint2 spot;
    if (!GetRouteServices(world).FindEmptySpace(point, unit.GetPrototype()->UnitSize, unit.MovementMask, ignore,
                                                spot))
        return false;
    // The spot is two-dimensional, its y being the world's z. An offset of 1.5 and 1 gives 3.25,
    // not above 4, and the order is refused as too short to be worth a move.
    const float dx = spot.x - unit.Pos.x, dz = spot.y - unit.Pos.z;
    if (dx * dx + dz * dz <= 4.0f || !unit.IsSpotReachable(spot))
        return false;
    GTarget* order = new GTarget(TARGET_TASK_ATTACK_MOVE);
    order->SetGroundPoint(world, spot);
    unit.ApplyTarget(order);
    order->Release();
    return true;
}

// A computer unit with nothing to shoot joins its AI group's hunt: of the
// near enemies its side hears or spots by radar within its sight times the
// AI range factor, and that one of its enabled gunners can attack from a
// stop within the group's defence range, the one whose free spot has the
// shortest route gets an attack-move there.
bool JoinGroupHunt(GUnit& unit)
{
    // A group without hunt rules ends the hunt here, and SearchTarget goes on with its other
    // reactions.
    GIAIGroups::HuntRules rules;
    if (!GetAIGroups().GetHuntRules(unit.AIGroup, rules))
        return false;
    GWorld& world = unit.GetWorld();
    GIRouteServices& routes = GetRouteServices(world);
    const GPUnit& kind = *unit.GetPrototype();
    const float reach = kind.Sight * GetGameVariables().AIRangeFactor;
    const GPoint2 from(unit.Pos.x, unit.Pos.z);
    GArray<int32> ignore;
    ignore.Add(unit.WorldIdx);
    float best = FLT_MAX;
    GPoint2 goal(0.0f, 0.0f);
    for (int32 idx : unit.NearUnits)
    {
        const GUnit* enemy = world.GetUnit(idx);
        // Being seen is enough for IsValidAutoTarget but not here: the hunt follows enemies that
        // are heard or on radar.
        if (enemy == nullptr || !unit.IsValidAutoTarget(*enemy) ||
            !(enemy->IsHeardByPlayer(unit.Player) || enemy->IsSpottedByRadarForPlayer(unit.Player)))
            continue;
        const float dx = enemy->Pos.x - from.x, dz = enemy->Pos.z - from.y;
        const float distance = std::sqrt(dx * dx + dz * dz);
        if (distance > reach)
            continue;
        const GGunner* gunner = nullptr;
        for (const GGunner* candidate : unit.GetGunners())
            if (candidate != nullptr && candidate->Enabled != 0 && candidate->CanAttackUnit(enemy))
            {
                gunner = candidate;
                break;
            }
        if (gunner == nullptr)
            continue;
        // Works out where the unit would stop to fire and tests that point, not the enemy's,
        // against the defence range. At a distance of 100 with a weapon range of 40 the advance is
        // 0.6, so the stop lies 60 units along the way. Without a limit the whole test is skipped.
        if (rules.MaxDefenseRange < FLT_MAX)
        {
            const float advance = distance > 0.0f ? (distance - gunner->GetMaxRange()) / distance : 0.0f;
            const GVector2 stop(from.x + dx * advance, from.y + dz * advance);
            float fromBase = 0.0f;
            // The distance from the base follows the base path where that can be measured; without
            // a path, or when the measurement fails, it is the straight line to the start
            // position.
            if (rules.BasePathIdx < 0 || !world.GetPathDistance(stop, rules.BasePathIdx, fromBase))
                fromBase = (stop - rules.StartPos).Length();
            if (fromBase > rules.MaxDefenseRange)
                continue;
        }
        GPoint2 spot;
        routes.FindEmptySpace(GPoint2(enemy->Pos.x, enemy->Pos.z), kind.UnitSize, unit.MovementMask, ignore, spot);
        GArray<GPoint2> path;
        routes.SearchPath(from, spot, kind.UnitSize, unit.MovementMask, path);
        // Adds up the legs of the route from the unit's position. From (0, 0) over (3, 4) to (3,
        // 10) that is 5 + 6 = 11. An enemy across a river may be near in a straight line and still
        // lose to one with a shorter road.
        float length = 0.0f;
        GPoint2 at = from;
        for (const GPoint2& point : path)
        {
            length += (point - at).Length();
            at = point;
        }
        // An empty path means no route was found and must not count as length zero, which would
        // beat every real one.
        if (path.GetCount() > 0 && length < best)
        {
            best = length;
            goal = spot;
        }
    }
    if (best == FLT_MAX)
        return false;
    GTarget* order = new GTarget(TARGET_TASK_ATTACK_MOVE);
    order->SetGroundPoint(world, goal);
    unit.ApplyTarget(order);
    order->Release();
    return true;
}
} // namespace

// Moves a set distance in the attacker's direction, not to its position. Returns false when the
// attacker is gone or AttackMoveNear finds no suitable spot, so the caller can try the next
// reaction.
bool GUnit::AdvanceOnAttacker()
{
    const GUnit* attacker = LiveAttacker(World, LastAttackerUnitIdx);
    if (attacker == nullptr)
        return false;
    // The unit's AI group scales the distance by its tactic.
    const float distance = GetGameVariables().SearchDistanceOfInvisibleAttacker * GetAIGroups().GetTacticFactor(AIGroup);
    // The angle is measured from the z axis, hence x before z here and sine for x, cosine for z
    // below. An attacker straight ahead in +z gives 0 and moves only z.
    const float heading = GMath::Atan2(attacker->Pos.x - Pos.x, attacker->Pos.z - Pos.z);
    return AttackMoveNear(*this, GPoint2(Pos.x + GMath::Sin(heading) * distance, Pos.z + GMath::Cos(heading) * distance));
}

bool GUnit::StepAwayFromAttacker()
{
    const GUnit* attacker = LiveAttacker(World, LastAttackerUnitIdx);
    if (attacker == nullptr)
        return false;
    // Each axis steps 10 units away from the attacker on its own. A unit at (50, 50) attacked from
    // (60, 40) heads for (40, 60), about 14 units off; equal coordinates count as the attacker
    // being on the plus side.
    const float x = attacker->Pos.x >= Pos.x ? Pos.x - 10.0f : Pos.x + 10.0f;
    const float z = attacker->Pos.z >= Pos.z ? Pos.z - 10.0f : Pos.z + 10.0f;
    return AttackMoveNear(*this, GPoint2(x, z));
}

// Searches with the widened range and turns the result into an order right away. Returns false,
// leaving the current order alone, when there is no target.
bool GUnit::AttackAutomaticTarget(int32 level)
{
    int32 target = -1;
    int32 gunner = -1;
    ChooseUnitTarget(level, target, gunner, false);
    if (target < 0)
        return false;
    // A unit that cannot move by itself gets the hold variant, which does not ask it to drive to
    // the target.
    GTarget* order = new GTarget(CanMoveOnItsOwn() ? TARGET_TASK_ATTACK : TARGET_TASK_ATTACK_HOLDMOVE);
    order->SetUnit(target);
    order->Point = World.GetUnit(target)->Pos;
    order->TargetRange = TARGET_RANGE_OK;
    order->MainAttackerGunner = gunner;
    order->GunnerType = Gunners[gunner]->GetGunnerType();
    ApplyTarget(order);
    order->Release();
    return true;
}

// The unit's thinking step: reports enemies to its AI group, calls a guard back that strayed too
// far, then lets RefreshTargetChoice decide on a target. New orders can end with the unit leaving
// the world, so its place there is checked before its members are used again.
void GUnit::RefreshAI()
{
    if (World.IsEditMode() || IsAIDisabledHere() || Abandoned || Dying)
        return;
    if (ControllerOf(World, Player) == CONTROLLER_NONE)
        return;
    if (Hidden)
        return; // passengers with their own gunners are the container kinds'
    // Copied while the unit is certain to exist; reading WorldIdx from a removed unit to find out
    // whether it was removed would already be too late.
    const int32 self = WorldIdx;
    if (AIGroup >= 0)
        for (int32 idx : NearUnits)
            if (const GUnit* other = World.GetUnit(idx); other != nullptr && IsValidAutoTarget(*other))
                GetCombatLogic().MarkEnemiesNear(AIGroup, idx);
    if (IsLonelyGuard())
    {
        // A primary order that follows a path takes the guard off its post, so the remembered
        // position no longer calls it back.
        if (PrimaryTarget != nullptr && PrimaryTarget->PathIdx >= 0)
            IsGuardPosLeft = false;
        if (IsGuardPosLeft)
        {
            const float limit = GetGameVariables().GuardMaxDistance;
            const bool attacking = CurrentTarget != nullptr && IsAttackTask(CurrentTarget->Task);
            // Squared limits: while attacking the guard may go twice as far, hence the factor 4.
            // With a limit of 30 it turns back beyond 30 units, or beyond 60 in an attack (900 and
            // 3600).
            const float allowed = attacking ? 4.0f * limit * limit : limit * limit;
            const float dx = GuardPos.x - Pos.x, dz = GuardPos.y - Pos.z;
            if (dx * dx + dz * dz > allowed)
            {
                // Cleared before the order is given, so the way back is ordered once and the next
                // attack notes a new guard position.
                IsGuardPosLeft = false;
                GTarget* back = new GTarget(TARGET_TASK_MOVE);
                back->SetGroundPoint(World, GuardPos);
                AssignTarget(back, false);
                back->Release();
                if (World.GetUnit(self) != this)
                    return;
            }
        }
    }
    if (CurrentTarget == nullptr || CurrentTarget->Task != TARGET_TASK_STOP)
        RefreshTargetChoice(GetTargetingMode());
    // The mark is cleared only after the reactions have run, and only if the unit is still there.
    if (World.GetUnit(self) == this)
        IsAttacked = false;
}

// Chooses what to do in a fixed order: civilians go their own way, support units help a friend,
// then an enemy is sought. Without an enemy the unit hunts or answers recent fire; with one, a
// soldier may take cover before the attack order is given. ApplyTarget comes last on its paths, so
// nothing touches the unit after a new order.
void GUnit::SearchTarget(int32 level)
{
    ShootAtInvulnerableEnemies = false;
    if (ControllerOf(World, Player) == CONTROLLER_CIVILIAN ||
        (Prototype->UnitType == UNITTYPE_MILITIA && !IsActiveMilitia))
    {
        RefreshCivilian();
        return;
    }
    // Support roles first: a wounded friend for a medic, a vehicle to
    // repair or resupply for a supply truck.
    {
        int32 friendIdx = -1;
        GTargetTask supportTask = TARGET_TASK_UNSPECIFIED;
        GGunnerType toolType = GUNNERTYPE_DEFAULT;
        if (Prototype->UnitType == UNITTYPE_MEDIC && HasGunnerOfType(GUNNERTYPE_MEDIC))
            FindWoundedToHeal(friendIdx, supportTask, toolType);
        else if (const auto* truck = dynamic_cast<const GContainerUnit*>(this);
                 truck != nullptr && Prototype->UnitType == UNITTYPE_TCS && truck->AutoSupply && Cargo > 0)
            FindUnitToSupply(friendIdx, supportTask);
        if (const GUnit* served = World.GetUnit(friendIdx))
        {
            // Only a medic sets a tool type. For a supply truck it stays at the default, the loop
            // does not run, and the order names no gunner.
            int32 tool = -1;
            for (int32 g = 0; g < Gunners.GetCount() && tool < 0 && toolType != GUNNERTYPE_DEFAULT; ++g)
                if (Gunners[g]->GetGunnerType() == toolType)
                    tool = g;
            GTarget* order = new GTarget(supportTask);
            order->SetUnit(friendIdx);
            order->Point = served->Pos;
            order->GunnerType = toolType;
            order->MainAttackerGunner = tool;
            ApplyTarget(order);
            order->Release();
            return;
        }
    }

    int32 found = -1;
    int32 gunner = -1;
    // A carried unit does not search here and so runs into the branch without an enemy, where the
    // moves are barred to it as well. Its gunners still find targets through RefreshGunnerTargets.
    if (OwnerUnitIdx < 0)
    {
        const bool saved = ShootAtInvulnerableEnemies;
        ShootAtInvulnerableEnemies = false;
        // In cover, or on the way there, the unit first looks for something it can shoot without
        // leaving. Only when that fails is the search widened.
        if (CoverUnitIdx >= 0 || (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_MOVE_TO_COVER))
            ChooseUnitTarget(level, found, gunner, true);
        if (found < 0)
            ChooseUnitTarget(level, found, gunner, false);
        ShootAtInvulnerableEnemies = saved;
    }

    const int32 frame = int32(GetUnitLogic().GetFrame());
    const bool computer = ControllerOf(World, Player) == CONTROLLER_COMPUTER;
    const bool soldierMayLie = Prototype->IsInfantry() && CanLieDown() && DirectController == -1 &&
                               UnitStateProperties.ActiveState == UNITSTATE_NORMAL;
    if (found < 0)
    {
        const bool attackMove = (PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_ATTACK_MOVE) ||
                                (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_ATTACK_MOVE);
        const GUnit* attacker = LiveAttacker(World, LastAttackerUnitIdx);
        if (!attackMove)
        {
            // A hunt's attack-move is then the current order, left alone.
            if (computer && Behavior != UNIT_BEHAVIOR_HOLDMOVE && ActiveDriver >= 0 && OwnerUnitIdx < 0 &&
                JoinGroupHunt(*this))
                return;
            // A stale order is dropped because nothing was found, but a move to cover is allowed
            // to finish.
            if (CurrentTarget != nullptr && CurrentTarget->Task != TARGET_TASK_MOVE_TO_COVER)
                ClearCurrentTarget();
            // Reactions to an attack within the last 100 frames, tried in turn: take cover,
            // advance on an attacker not in sight, step away. The first that yields an order ends
            // the search. A unit left with none may still lie down if it is a soldier.
            if (frame - LastAttackedFrameForAI < 100 && OwnerUnitIdx < 0 && attacker != nullptr)
            {
                if (SearchCover())
                    return;
                const bool seen = Player >= 0 && Player < kPlayerCount && attacker->SeenByPlayer[Player];
                if (CanMoveOnItsOwn() && !seen && AdvanceOnAttacker())
                    return;
                if (CanMoveOnItsOwn() && StepAwayFromAttacker())
                    return;
                if (computer)
                    AttackAutomaticTarget(level);
                if (soldierMayLie && !IsSteppingAside())
                    ChangeUnitState(UNITSTATE_LAY, true);
            }
            return;
        }
        const bool patrol = PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_ATTACK_MOVE &&
                            PrimaryTarget->PatrolTime >= 0;
        // The unit is under an attack-move here, so holding means that the attack-move is its
        // primary order but not what it is doing now.
        const bool holding = Behavior == UNIT_BEHAVIOR_HOLDMOVE &&
                             !(CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_ATTACK_MOVE);
        // Patrolling or holding soldiers react for 300 frames, longer than the 100 above: they
        // halt, lie down and shoot back at what they can find.
        if ((patrol || holding) && frame - LastAttackedFrameForAI < 300 && OwnerUnitIdx < 0 && attacker != nullptr &&
            soldierMayLie)
        {
            ClearActiveDriverTarget();
            if (Animation != nullptr)
                Animation->IdleCounter = -1;
            if (!IsSteppingAside())
                ChangeUnitState(UNITSTATE_LAY, true);
            AttackAutomaticTarget(level);
            return;
        }
        if (patrol)
            AttackAutomaticTarget(level);
        else if (CurrentTarget != nullptr && CurrentTarget->Task != TARGET_TASK_ATTACK_MOVE)
            ClearCurrentTarget();
        return;
    }

    // An enemy was found: a soldier may first take a cover point to fight
    // it from.
    if (Prototype->IsInfantry() && EnableSearchCover && OwnerUnitIdx < 0)
    {
        // These go in as the enemy and its attack and come back changed when ChooseCover finds a
        // place: the index then names the cover unit, not the enemy. That is why copies are
        // passed; found and gunner are still needed for the attack below.
        int32 coverIdx = found;
        GTargetTask coverTask = TARGET_TASK_ATTACK;
        int32 coverGunner = gunner;
        ChooseCover(coverIdx, coverTask, Gunners[gunner]->GetGunnerType(), coverGunner);
        if (coverTask == TARGET_TASK_MOVE_TO_COVER)
        {
            GTarget* order = new GTarget(TARGET_TASK_MOVE_TO_COVER);
            order->SetUnit(coverIdx);
            order->Point = World.GetUnit(coverIdx)->Pos;
            ApplyTarget(order);
            order->Release();
            return;
        }
    }
    GTargetTask task = TARGET_TASK_ATTACK;
    // Units that hold their position or have no driver attack from where they are. A lonely guard
    // gets the plain attack and may leave its post.
    if (!IsLonelyGuard())
    {
        const bool holdsStill = Behavior == UNIT_BEHAVIOR_HOLDMOVE &&
                                !(PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_ATTACK_MOVE);
        if (holdsStill || ActiveDriver < 0)
            task = TARGET_TASK_ATTACK_HOLDMOVE;
    }
    else if (!IsGuardPosLeft)
    {
        // Noted only on the first departure. Taking it again with each new target would let the
        // post creep along with the guard, and the distance check in RefreshAI would not bring it
        // back.
        GuardPos = GPoint2(Pos.x, Pos.z);
        IsGuardPosLeft = true;
    }
    GTarget* order = new GTarget(task);
    order->SetUnit(found);
    order->Point = World.GetUnit(found)->Pos;
    order->TargetRange = TARGET_RANGE_OK;
    // Target and gunner come from the same search, so the gunner index is valid whenever this
    // point is reached.
    order->MainAttackerGunner = gunner;
    order->GunnerType = Gunners[gunner]->GetGunnerType();
    // Movement groups follow their members' new orders in their own code.
    ApplyTarget(order);
    order->Release();
}
