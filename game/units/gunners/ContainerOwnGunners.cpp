// Passengers who fire their own weapons out of a container: the firing
// points read from the model, the choice of targets for the seats' gunners
// and the passengers' gunners, the seat priorities and passenger orders it
// hands to the next seat assignment, and the container's versions of the
// targeting, range, attack and gunner queries.
//
// Everything here answers as the unit's own unless the prototype lets its
// passengers use their own gunners (every building does: its occupants
// fire from its windows).

#include <cmath>
#include <cstdio>

#include "core/math/Elementary.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
using GPointChoice = GContainerUnit::GGunnerPointChoice;

// Squared distance on the ground plane, height ignored. Compare it with squared ranges: points 3
// apart in x and 4 in z give 25, not 5.
float GroundDistanceSq(const GPoint3& a, const GPoint3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

GPoint3 NodePoint(const GVector3& v)
{
    return GPoint3(v.x, v.y, v.z);
}
} // namespace

// The switch for this whole file: where it is false, the overrides below fall back to the unit's
// own behaviour or do nothing.
bool GContainerUnit::PassengersUseOwnGunners() const
{
    return GetKindPrototype()->CanStoredUnitUseOwnGunners();
}

// --- Gunner points -------------------------------------------------------------

void GContainerUnit::BuildGunnerPoints()
{
    // The list is rebuilt from nothing, so without a model or without own gunners it stays empty
    // and the loops over points do nothing.
    GunnerPoints.Clear();
    if (Model == nullptr || !PassengersUseOwnGunners())
        return;
    // The loop has no upper bound of its own. It runs through all the seats, then on through the
    // model's numbered nodes until one is missing. With 4 seats and nodes for man4 and man5 but
    // none for man6, it adds seats 4 and 5 and returns at 6.
    for (int32 i = 0;; ++i)
    {
        int32 node = -1;
        if (i < StorePositions.GetCount() && StorePositions[i].PositionType == POSITION_GUNNER)
        {
            // A gunner seat fires from its mount, so its point is the node the mount turns on, not
            // a node found by name.
            const int32 g = StorePositions[i].GunnerIdx;
            if (g >= 0 && g < Gunners.GetCount())
                node = Gunners[g]->GetOwnPrototype()->HorizontalNode;
        }
        else
        {
            // 32 characters hold the longest index: "man2147483647_owngun" takes 20 and the
            // terminator.
            char name[32];
            std::snprintf(name, sizeof name, "man%d_owngun", int(i));
            node = Model->FindNode(name);
            // The kneel node is only a fallback for a seat without an owngun node.
            if (node < 0)
            {
                std::snprintf(name, sizeof name, "man%d_kneel", int(i));
                node = Model->FindNode(name);
            }
        }
        if (node < 0)
        {
            // A seat without a node is merely skipped, as later seats may have one. Past the last
            // seat, the first gap ends the search.
            if (i >= StorePositions.GetCount())
                return;
            continue;
        }
        if (i >= StorePositions.GetCount())
        {
            // A firing point beyond the prototype's seats is one more
            // passenger seat.
            GStorePositionProperties seat;
            // Added seats continue the numbering of the last one: after priority 3 come 4, 5 and
            // so on.
            seat.Priority = StorePositions.IsEmpty() ? 0 : StorePositions[StorePositions.GetCount() - 1].Priority + 1;
            seat.NodeIdx = -1;
            StorePositions.Add(seat);
        }
        GGunnerPoint point;
        point.StorePositionIdx = i;
        point.Node = node;
        // Looked up only after a possible Add, since growing the array may move its elements.
        GStorePositionProperties& seat = StorePositions[i];
        seat.ShootablePosition = true;
        // Read before the point is added, so the count is the index the point is about to get.
        // Seat and point thus refer to each other.
        seat.GunnerPointIdx = GunnerPoints.GetCount();
        GunnerPoints.Add(point);
    }
}

// Reads position and axis of every point from the model's current pose. The points of a vehicle
// move with it, so RefreshSeatedPassengers calls this again before the passengers fire.
void GContainerUnit::RefreshGunnerPointDirections()
{
    if (Model == nullptr)
        return;
    for (GGunnerPoint& point : GunnerPoints)
    {
        GVector3 position, axis;
        Model->GetNodePositionAndAxis(point.Node, position, axis);
        point.Pos = NodePoint(position);
        // RelPos holds the unnormalised ground part of the node's axis, not a position. RelDir is
        // the heading exactly opposite to Dir.
        point.RelPos = GVector2(axis.x, axis.z);
        point.Dir = GMath::Atan2(axis.x, axis.z);
        point.RelDir = WrapHeading(point.Dir + 3.14159265358979f);
        point.DirVector = point.RelPos;
        const float lengthSq = axis.x * axis.x + axis.z * axis.z;
        // An axis that points almost straight up or down has no usable ground direction. Dividing
        // by its near-zero length would blow up, so DirVector then keeps the raw values.
        if (lengthSq > 0.000001f)
        {
            const float length = std::sqrt(lengthSq);
            point.DirVector = GVector2(axis.x / length, axis.z / length);
        }
        // The maximum only grows here and is not reset between calls, so it covers the farthest
        // point seen so far.
        const float distance = std::sqrt(GroundDistanceSq(point.Pos, Pos));
        if (distance > MaxGunnerPointDistance)
            MaxGunnerPointDistance = distance;
    }
    // A building sees, and is seen, through its gunner points.
    if (Prototype->IsBuilding())
    {
        VisionPoints.Clear();
        for (const GGunnerPoint& point : GunnerPoints)
            VisionPoints.Add(GVisionPoint{point.Pos, point.DirVector});
        MaxVisionPointDistance = MaxGunnerPointDistance;
    }
}

// --- Rating targets from the points ---------------------------------------------

bool GContainerUnit::IsNamedPreferred(int32 storedIdx) const
{
    // The index is a place in StoredUnits, not a world index. A passenger named by one seat is
    // thereby taken, which keeps the searches from giving him a second.
    for (const GStorePositionProperties& seat : StorePositions)
        if (seat.PreferredStoredUnitIdx == storedIdx)
            return true;
    return false;
}

// Tells whether a gunner could fire from this point at a unit or, when candidate is null, at the
// ground. The firing arc is tested from the point itself, but the range from the container's
// centre, so all points share one range circle.
bool GContainerUnit::GunnerFitsPoint(const GGunner& gunner, const GGunnerPoint& point, const GUnit* candidate,
                                     const GPoint3& aim) const
{
    const GPGunner& prototype = *gunner.GetOwnPrototype();
    const GGunnerType type = prototype.GunnerType;
    // An order fixes the weapon type. Without one, only types released for automatic use may fire.
    if (PrimaryTarget != nullptr ? type != PrimaryTarget->GunnerType : !GetGunnerAutoUsage(type))
        return false;
    // A disabled gunner is ruled out only in vehicles; in a building the Enabled flag is ignored.
    if (!gunner.IsWeapon() || (gunner.Enabled == 0 && Prototype->IsVehicle()) || gunner.Ammo == 0.0f ||
        gunner.IsParallelGunner || gunner.OuterGunnerHidden)
        return false;
    if (candidate != nullptr)
    {
        if (candidate->GetPrototype()->IsInfantry() && prototype.NoAutoAttackInfantry)
            return false;
        if (candidate->IsHitAtBodyHeightBy(prototype) || !gunner.CanAttackUnit(candidate))
            return false;
    }
    else if (!gunner.CanAttackGround())
        return false;
    if (!gunner.IsInFiringArc(aim, point.Pos, point.Dir))
        return false;
    const float d = GroundDistanceSq(Pos, aim);
    const float high = gunner.GetMaxRange(), low = gunner.GetMinRange();
    // A unit in the air has no minimum range. For others both limits are strict: with ranges 5 and
    // 40, a target at 30 passes (900 lies between 25 and 1600), one at exactly 40 does not.
    if (candidate != nullptr && candidate->InTheAir)
        return d < high * high;
    return d < high * high && d > low * low;
}

// Offers every free gunner who could man this point and leaves the best in the caller's record.
// The record carries over between calls, so the same method serves a search over many points, many
// candidates or both.
void GContainerUnit::RateGunnerPointTarget(const GUnit& candidate, int32 pointIdx, GGunnerPointChoice& best) const
{
    const GGunnerPoint& point = GunnerPoints[pointIdx];
    if (point.StorePositionIdx < 0 || point.StorePositionIdx >= StorePositions.GetCount())
        return;
    const GStorePositionProperties& seat = StorePositions[point.StorePositionIdx];
    // A seat that already has its man is out of the search. AssignPassengerGunnerTargets relies on
    // this: each seat it fills shrinks the next search, so its loop ends.
    if (seat.PreferredStoredUnitIdx != -1)
        return;
    const float d = GroundDistanceSq(Pos, candidate.Pos);
    const GArray<GGunner*>& theirs = candidate.GetGunners();
    // Stays null when the candidate has no valid main gunner; the rating below is then asked
    // without one.
    const GGunner* theirGunner =
        candidate.MainGunner >= 0 && candidate.MainGunner < theirs.GetCount() ? theirs[candidate.MainGunner] : nullptr;
    auto offer = [&](const GGunner& gunner, int32 gunnerOwner, int32 storedIdx) {
        if (!GunnerFitsPoint(gunner, point, &candidate, candidate.Pos))
            return;
        // The product weighs the damage done to the candidate against how the container fares
        // under the candidate's main gunner.
        const float value = candidate.GetDamageRateFrom(point.Pos, gunnerOwner, &gunner) *
                            GetKillRateFrom(candidate.Pos, candidate.WorldIdx, theirGunner);
        // The first fitting offer is always taken. After that, a slightly worse but nearer target
        // can win: against a best value of 10, an offer of 9.5 replaces it at any distance, one of
        // 8 only if it is closer, and one of 7 or less not at all. The result therefore depends on
        // the order of the offers.
        if (best.Target >= 0 && !(value > best.Value * 0.9f) && !(value > best.Value * 0.7f && d < best.DistanceSq))
            return;
        best.Target = candidate.WorldIdx;
        best.Value = value;
        best.DistanceSq = d;
        best.Point = pointIdx;
        best.StoredUnit = storedIdx;
        best.Type = gunner.GetGunnerType();
    };
    if (seat.PositionType == POSITION_GUNNER)
    {
        if (seat.GunnerIdx < 0 || seat.GunnerIdx >= Gunners.GetCount())
            return;
        // The first infantry aboard whom no seat names yet will man it.
        int32 crew = -1;
        for (int32 s = 0; s < StoredUnits.GetCount() && crew < 0; ++s)
        {
            const GUnit* unit = World.GetUnit(StoredUnits[s].Idx);
            if (unit != nullptr && unit->GetPrototype()->IsInfantry() && !IsNamedPreferred(s))
                crew = s;
        }
        // The mount belongs to the container, so the container is the gunner's owner here. With
        // nobody free to man it, crew stays -1: the target may still be chosen, but callers that
        // need a man must check StoredUnit.
        offer(*Gunners[seat.GunnerIdx], WorldIdx, crew);
        return;
    }
    if (seat.PositionType != POSITION_PASSENGER)
        return;
    for (int32 s = 0; s < StoredUnits.GetCount(); ++s)
    {
        const GUnit* unit = World.GetUnit(StoredUnits[s].Idx);
        if (unit == nullptr || !unit->GetPrototype()->IsInfantry() || IsNamedPreferred(s))
            continue;
        // Each weapon of each free infantry passenger competes, so the record ends with the best
        // pairing of man, weapon and target for this seat.
        for (const GGunner* gunner : unit->GetGunners())
            offer(*gunner, unit->WorldIdx, s);
    }
}

void GContainerUnit::SearchGunnerPointTargets(const GUnit& candidate, GGunnerPointChoice& best) const
{
    for (int32 p = 0; p < GunnerPoints.GetCount(); ++p)
        RateGunnerPointTarget(candidate, p, best);
}

// One record runs through all valid near units and all points, so a single overall winner comes
// back: the target as the result, its point, passenger and weapon type through the parameters.
int32 GContainerUnit::FindPassengerTarget(int32& pointIdx, int32& storedIdx, GGunnerType& type) const
{
    GPointChoice best;
    for (int32 idx : NearUnits)
        if (const GUnit* candidate = World.GetUnit(idx); candidate != nullptr && IsValidAutoTarget(*candidate))
            SearchGunnerPointTargets(*candidate, best);
    pointIdx = best.Point;
    storedIdx = best.StoredUnit;
    type = best.Type;
    return best.Target;
}

// --- Seat priorities and passenger orders -------------------------------------

void GContainerUnit::OrderPassenger(int32 storedIdx, const GTarget& on, GTargetTask task, GGunnerType type)
{
    // Also catches the -1 that stands for no passenger.
    if (storedIdx < 0 || storedIdx >= StoredUnits.GetCount())
        return;
    GUnit* passenger = World.GetUnit(StoredUnits[storedIdx].Idx);
    if (passenger == nullptr)
        return;
    // The passenger gets an order of his own instead of sharing the given one, so changes to
    // either don't reach the other.
    GTarget* order = new GTarget(task);
    if (on.Type == TARGET_TYPE_UNIT)
        order->SetUnit(on.UnitIdx);
    else
        order->SetPoint(on.Point);
    order->Point = on.Point;
    order->GunnerType = type;
    // Range and arc were judged from the container's point, so the order starts out as in range.
    order->TargetRange = TARGET_RANGE_OK;
    // Set as the primary order first and then applied, so primary and current order agree. Release
    // comes last, when this method no longer needs its own reference.
    HoldTarget(passenger->PrimaryTarget, order);
    passenger->ApplyTarget(order);
    order->Release();
}

// Names a passenger for each seat that can fire and gives out the matching orders, in three steps:
// the container's current target, then free points seeking their own enemies, then clearing the
// orders of those left over. It expects the seats to have been reset by RefreshGunnerTargets, as a
// seat still naming someone counts as taken.
void GContainerUnit::AssignPassengerGunnerTargets()
{
    if (!PassengersUseOwnGunners())
        return;
    // Priorities are handed out in rising order. With a driver's seat first, that seat keeps 0 and
    // the first firing seat gets 1; otherwise the first firing seat gets 0.
    int32 counter = 0;
    if (!StorePositions.IsEmpty() && StorePositions[0].PositionType == POSITION_DRIVER)
    {
        StorePositions[0].Priority = 0;
        counter = 1;
    }
    auto prefer = [&](int32 seatIdx, int32 storedIdx) {
        StorePositions[seatIdx].Priority = counter++;
        StorePositions[seatIdx].PreferredStoredUnitIdx = storedIdx;
    };
    auto isPassengerSeat = [&](int32 seatIdx) {
        return seatIdx >= 0 && seatIdx < StorePositions.GetCount() &&
               StorePositions[seatIdx].PositionType == POSITION_PASSENGER;
    };
    GTarget* current = CurrentTarget;
    const GUnit* targetUnit = current != nullptr && current->Type == TARGET_TYPE_UNIT ? World.GetUnit(current->UnitIdx)
                                                                                     : nullptr;
    if (targetUnit != nullptr)
    {
        // The seat and passenger chosen when the target was set come first, before the others are
        // searched.
        const int32 seatIdx = current->BestPositionIdx;
        if (seatIdx >= 0 && seatIdx < StorePositions.GetCount())
        {
            prefer(seatIdx, current->BestStoredUnitIdx);
            // Only a man in a passenger seat needs an order for his own weapon; in a gunner seat
            // it is the container's mount that fires.
            if (isPassengerSeat(seatIdx))
                OrderPassenger(current->BestStoredUnitIdx, *current, current->Task, current->GunnerType);
        }
        // Every further passenger who can reach the same unit joins in.
        for (;;)
        {
            // A fresh record every round: the last winner's value would otherwise shut out weaker
            // but usable pairings.
            GPointChoice best;
            SearchGunnerPointTargets(*targetUnit, best);
            if (best.Point < 0)
                break;
            const int32 seat = GunnerPoints[best.Point].StorePositionIdx;
            // The search returns only its single best pairing, so if that one is a mount or has no
            // man, the joining stops here.
            if (!isPassengerSeat(seat) || best.StoredUnit < 0)
                break;
            prefer(seat, best.StoredUnit);
            OrderPassenger(best.StoredUnit, *current, current->Task, best.Type);
        }
    }
    else if (current != nullptr && current->Type != TARGET_TYPE_NONE && current->Type != TARGET_TYPE_UNIT)
    {
        // A point on the ground: the first gunner point that reaches it.
        for (int32 p = 0; p < GunnerPoints.GetCount(); ++p)
        {
            const GGunnerPoint& point = GunnerPoints[p];
            const int32 seatIdx = point.StorePositionIdx;
            if (seatIdx < 0 || seatIdx >= StorePositions.GetCount())
                continue;
            const GStorePositionProperties& seat = StorePositions[seatIdx];
            if (seat.PositionType == POSITION_GUNNER)
            {
                // A mount that can't reach the point leaves the search open for the next gunner
                // point.
                if (seat.GunnerIdx < 0 || seat.GunnerIdx >= Gunners.GetCount() ||
                    !GunnerFitsPoint(*Gunners[seat.GunnerIdx], point, nullptr, current->Point))
                    continue;
                for (int32 s = 0; s < StoredUnits.GetCount(); ++s)
                {
                    const GUnit* unit = World.GetUnit(StoredUnits[s].Idx);
                    if (unit != nullptr && unit->GetPrototype()->IsInfantry() && !IsNamedPreferred(s))
                    {
                        prefer(seatIdx, s);
                        break;
                    }
                }
                // Once a mount reaches the point the search ends, whether or not somebody was free
                // to man it.
                break;
            }
            if (seat.PositionType != POSITION_PASSENGER)
                continue;
            bool seated = false;
            for (int32 s = 0; s < StoredUnits.GetCount(); ++s)
            {
                const GUnit* unit = World.GetUnit(StoredUnits[s].Idx);
                if (unit == nullptr || !unit->GetPrototype()->IsInfantry() || IsNamedPreferred(s))
                    continue;
                for (const GGunner* gunner : unit->GetGunners())
                    if (GunnerFitsPoint(*gunner, point, nullptr, current->Point))
                    {
                        // A later one takes the seat; the earlier keeps its
                        // order.
                        if (seated)
                            StorePositions[seatIdx].PreferredStoredUnitIdx = s;
                        else
                            prefer(seatIdx, s);
                        seated = true;
                        OrderPassenger(s, *current, current->Task, current->GunnerType);
                        break;
                    }
            }
        }
    }
    else
    {
        // Without a target the passengers drop their orders as well. The qualified call runs the
        // plain unit version and skips any override.
        for (const GStoredUnitProperties& entry : StoredUnits)
            if (isPassengerSeat(entry.StorePositionIdx))
                if (GUnit* unit = World.GetUnit(entry.Idx))
                    unit->GUnit::ClearPrimaryTarget();
    }
    if (HoldFire)
        return;
    // Every point still free looks for its own enemy.
    for (int32 p = 0; p < GunnerPoints.GetCount(); ++p)
    {
        const int32 seatIdx = GunnerPoints[p].StorePositionIdx;
        if (seatIdx < 0 || seatIdx >= StorePositions.GetCount() || StorePositions[seatIdx].PreferredStoredUnitIdx != -1)
            continue;
        // Each point starts with its own empty record, so different windows can pick different
        // enemies, or the same one.
        GPointChoice best;
        for (int32 idx : NearUnits)
            if (const GUnit* candidate = World.GetUnit(idx); candidate != nullptr && IsValidAutoTarget(*candidate))
                RateGunnerPointTarget(*candidate, p, best);
        // Negative both when no enemy fits and when a mount has nobody to man it.
        if (best.StoredUnit < 0)
            continue;
        prefer(seatIdx, best.StoredUnit);
        // Only a carrier for the target and its position: OrderPassenger builds the passenger's
        // real order from it. The hold-move task is used since the man fires from his seat.
        GTarget* on = new GTarget(TARGET_TASK_ATTACK_HOLDMOVE);
        on->SetUnit(best.Target);
        on->Point = World.GetUnit(best.Target)->Pos;
        OrderPassenger(best.StoredUnit, *on, TARGET_TASK_ATTACK_HOLDMOVE, best.Type);
        on->Release();
    }
    // Whoever was named by no seat in this pass must not go on with an order from an earlier one.
    for (int32 s = 0; s < StoredUnits.GetCount(); ++s)
        if (!IsNamedPreferred(s))
            if (GUnit* unit = World.GetUnit(StoredUnits[s].Idx))
                unit->GUnit::ClearPrimaryTarget();
}

// --- The container's versions of the unit's queries ----------------------------

void GContainerUnit::RefreshGunnerTargets()
{
    // An empty building keeps its owner: the seat assignment below would
    // give it up every frame, and a capture building is owned by presence.
    if (!PassengersUseOwnGunners() || (Prototype->IsBuilding() && StoredUnits.IsEmpty()))
    {
        GUnit::RefreshGunnerTargets();
        return;
    }
    for (GStorePositionProperties& seat : StorePositions)
    {
        // Every seat starts equal and unclaimed. The counted priorities given out later are far
        // smaller, so claimed seats stand apart from the rest.
        seat.Priority = 2147483646;
        seat.PreferredStoredUnitIdx = -1;
    }
    // Only a plain attack order on a unit is looked up here; for other orders this stays null and
    // best stays empty.
    const GUnit* ordered = PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_ATTACK &&
                                   PrimaryTarget->Type == TARGET_TYPE_UNIT
                               ? World.GetUnit(PrimaryTarget->UnitIdx)
                               : nullptr;
    GPointChoice best;
    if (ordered != nullptr)
        SearchGunnerPointTargets(*ordered, best);
    // The current target is updated in place with the seat, passenger and weapon, which
    // AssignPassengerGunnerTargets reads just below. Where no point can serve the order, the
    // automatic search may choose a target instead.
    if (best.Target >= 0 && CurrentTarget != nullptr)
    {
        CurrentTarget->UnitIdx = best.Target;
        CurrentTarget->BestPositionIdx = GunnerPoints[best.Point].StorePositionIdx;
        CurrentTarget->BestStoredUnitIdx = best.StoredUnit;
        CurrentTarget->GunnerType = best.Type;
    }
    else if (best.Target < 0 && CalcAI)
        SearchTarget(0);
    // The index is kept aside because giving out orders may end this unit. The check after it
    // compares pointers only and touches no member.
    const int32 self = WorldIdx;
    AssignPassengerGunnerTargets();
    if (World.GetUnit(self) != this)
        return;
    // Must follow the assignment, whose priorities and preferred passengers it works from.
    RefreshStorePositions(HybridPositionState);
    // The container's own mounts still aim as any unit's do.
    GUnit::RefreshGunnerTargets();
    // The container's own gunners and the seated passengers' are the
    // container's ammunition for an attack order.
    if (PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_ATTACK)
    {
        // The order is dropped when no gunner of its type has ammunition left, neither on the
        // container nor with a passenger who holds a seat. Passengers without a seat don't count,
        // as they can't fire.
        const GGunnerType type = PrimaryTarget->GunnerType;
        bool loaded = false;
        auto check = [&](const GUnit& unit) {
            for (const GGunner* gunner : unit.GetGunners())
                loaded = loaded || (gunner->GetGunnerType() == type && gunner->Ammo > 0.0f);
        };
        check(*this);
        for (const GStoredUnitProperties& entry : StoredUnits)
            if (const GUnit* unit = World.GetUnit(entry.Idx); unit != nullptr && entry.StorePositionIdx >= 0)
                check(*unit);
        if (!loaded)
            ClearPrimaryTarget();
    }
}

void GContainerUnit::SearchTarget(int32 level)
{
    if (!PassengersUseOwnGunners())
    {
        GUnit::SearchTarget(level);
        return;
    }
    // Used where no new enemy is chosen: a target picked automatically is dropped, one that equals
    // the primary order stays.
    auto keepOrClear = [this]() {
        if (CurrentTarget != nullptr && !CurrentTarget->IsEqual(PrimaryTarget, false))
            ClearCurrentTarget();
    };
    // Held fire chooses no enemy by itself, as the unit's own search.
    if (OwnerUnitIdx >= 0 || IsHoldFire())
    {
        keepOrClear();
        return;
    }
    int32 point = -1, stored = -1;
    GGunnerType type = GUNNERTYPE_DEFAULT;
    const int32 found = FindPassengerTarget(point, stored, type);
    const GUnit* enemy = World.GetUnit(found);
    if (enemy == nullptr)
    {
        keepOrClear();
        return;
    }
    // A full attack is kept in two cases: a computer player's unit with Behavior 2 and no AI
    // group, or a unit on an attack-move whose Behavior is not 1. Otherwise the container attacks
    // without moving.
    GTargetTask task = TARGET_TASK_ATTACK;
    const bool computer = Player >= 0 && Player < kPlayerCount &&
                          World.GetPlayer(Player).ControllerType == CONTROLLER_COMPUTER;
    if (computer && AIGroup < 0 && Behavior == 2)
    {
        // The position is stored only on first leaving it. Later searches would otherwise
        // overwrite it with wherever the unit has got to.
        if (!IsGuardPosLeft)
        {
            GuardPos = GPoint2(Pos.x, Pos.z);
            IsGuardPosLeft = true;
        }
    }
    else if (Behavior == 1 || PrimaryTarget == nullptr || PrimaryTarget->Task != TARGET_TASK_ATTACK_MOVE)
        task = TARGET_TASK_ATTACK_HOLDMOVE;
    GTarget* order = new GTarget(task);
    order->SetUnit(found);
    order->Point = enemy->Pos;
    order->TargetRange = TARGET_RANGE_OK;
    // Seat and passenger travel with the order, so the assignment can later seat the very man this
    // search had in mind.
    order->BestPositionIdx = point >= 0 ? GunnerPoints[point].StorePositionIdx : -1;
    order->BestStoredUnitIdx = stored;
    order->GunnerType = type;
    ApplyTarget(order);
    order->Release();
}

void GContainerUnit::RefreshTargetRange()
{
    GUnit::RefreshTargetRange();
    GTarget* order = CurrentTarget;
    if (!PassengersUseOwnGunners() || order == nullptr || order->Type != TARGET_TYPE_UNIT)
        return;
    // With a valid mount of its own as main attacker, the unit's own result stands. What follows
    // is for targets that only passengers can engage.
    if (order->MainAttackerGunner >= 0 && order->MainAttackerGunner < Gunners.GetCount())
        return;
    const GUnit* named = World.GetUnit(order->UnitIdx);
    const GGameVariables& variables = GetGameVariables();
    // The distance goes to the order's stored point, and the limits are common game variables, not
    // the passengers' weapon ranges. With limits 5 and 50, a distance of 60 is too far (3600 >
    // 2500) and 3 too close (9 < 25); exactly 5 or 50 is in range.
    const float d2 = GetDistanceSqr2D(order->Point.x, order->Point.y, order->Point.z);
    const float high = variables.BoatAttackMaxRange, low = variables.BoatAttackMinRange;
    const bool known = named != nullptr && GetCombatLogic().IsUnitKnown(Player, named->WorldIdx);
    // A target that is gone or not known to the player counts as too far, whatever its distance.
    if (d2 > high * high || !known)
        order->TargetRange = TARGET_RANGE_TOOFAR;
    else if (d2 < low * low)
        order->TargetRange = TARGET_RANGE_TOOCLOSE;
    else
        order->TargetRange = TARGET_RANGE_OK;
}

bool GContainerUnit::CanAttackTarget(const GTarget* target) const
{
    // The container's own weapons are asked first; passengers matter only if these can't do it.
    // The target must not be null.
    if (GUnit::CanAttackTarget(target))
        return true;
    if (!PassengersUseOwnGunners() || target->Type != TARGET_TYPE_UNIT)
        return false;
    const GUnit* unit = World.GetUnit(target->UnitIdx);
    if (unit == nullptr)
        return false;
    for (const GStoredUnitProperties& entry : StoredUnits)
    {
        const GUnit* passenger = World.GetUnit(entry.Idx);
        if (passenger == nullptr || entry.StorePositionIdx < 0)
            continue;
        // The type must match the order and the weapon be loaded. A unit the weapon can't attack
        // still qualifies while it has exposed crew.
        for (const GGunner* gunner : passenger->GetGunners())
            if (gunner->GetGunnerType() == target->GunnerType && gunner->Ammo > 0.0f &&
                (gunner->CanAttackUnit(unit) || unit->GetExposedCrewCount() > 0))
                return true;
    }
    return false;
}

// Passenger seats follow the container's order, so clearing it clears theirs too. Men in driver or
// gunner seats keep their own.
void GContainerUnit::ClearPrimaryTarget()
{
    GUnit::ClearPrimaryTarget();
    if (!PassengersUseOwnGunners())
        return;
    for (const GStoredUnitProperties& entry : StoredUnits)
        if (entry.StorePositionIdx >= 0 && entry.StorePositionIdx < StorePositions.GetCount() &&
            StorePositions[entry.StorePositionIdx].PositionType == POSITION_PASSENGER)
            if (GUnit* unit = World.GetUnit(entry.Idx))
                unit->GUnit::ClearPrimaryTarget();
}

// True only for a single occupant in seat 0, and only if that is a driver's seat. The weapon
// queries use it to report a container without anyone to fire.
bool GContainerUnit::OnlyDriverAboard() const
{
    return StoredUnits.GetCount() == 1 && StoredUnits[0].StorePositionIdx == 0 && !StorePositions.IsEmpty() &&
           StorePositions[0].PositionType == POSITION_DRIVER;
}

// Puts one of the unit's yes-or-no queries, passed as a member pointer, to each stored unit and
// stops at the first yes.
bool GContainerUnit::AnyPassenger(bool (GUnit::*query)(GGunnerType) const, GGunnerType type) const
{
    for (const GStoredUnitProperties& entry : StoredUnits)
        if (const GUnit* unit = World.GetUnit(entry.Idx); unit != nullptr && (unit->*query)(type))
            return true;
    return false;
}

bool GContainerUnit::HasUsableWeapon() const
{
    if (!PassengersUseOwnGunners())
        return GUnit::HasUsableWeapon();
    if (OnlyDriverAboard() || StoredUnits.IsEmpty())
        return false;
    for (const GStoredUnitProperties& entry : StoredUnits)
        if (const GUnit* unit = World.GetUnit(entry.Idx); unit != nullptr && unit->HasUsableWeapon())
            return true;
    // The container's mounts count only once someone besides the driver is aboard, as the check
    // above has already returned otherwise.
    for (const GGunner* gunner : Gunners)
        if (gunner->Ammo > 0.0f && gunner->IsWeapon())
            return true;
    return false;
}

bool GContainerUnit::HasGunnerOfType(GGunnerType type) const
{
    if (!PassengersUseOwnGunners())
        return GUnit::HasGunnerOfType(type);
    if (OnlyDriverAboard())
        return false;
    return AnyPassenger(&GUnit::HasGunnerOfType, type) || GUnit::HasGunnerOfType(type);
}

bool GContainerUnit::HasGroundAttackGunnerOfType(GGunnerType type) const
{
    if (!PassengersUseOwnGunners())
        return GUnit::HasGroundAttackGunnerOfType(type);
    if (OnlyDriverAboard())
        return false;
    return AnyPassenger(&GUnit::HasGroundAttackGunnerOfType, type) || GUnit::HasGroundAttackGunnerOfType(type);
}

// Adds what every stored unit carries to the container's own, whether or not the unit has a seat.
int32 GContainerUnit::GetGunnerAmmoCount(GGunnerType type) const
{
    int32 count = GUnit::GetGunnerAmmoCount(type);
    if (PassengersUseOwnGunners())
        for (const GStoredUnitProperties& entry : StoredUnits)
            if (const GUnit* unit = World.GetUnit(entry.Idx))
                count += unit->GetGunnerAmmoCount(type);
    return count;
}

bool GContainerUnit::GetGunnerAutoUsage(GGunnerType type) const
{
    if (!PassengersUseOwnGunners())
        return GUnit::GetGunnerAutoUsage(type);
    // The first mount of this type decides with its own setting. The table by type is used only
    // for weapons the container itself doesn't have, such as those of its passengers.
    for (const GGunner* gunner : Gunners)
        if (gunner->GetGunnerType() == type)
            return gunner->AutoUsage;
    return type >= 0 && type < kGunnerTypeCount && AutoUsageOfGunnerTypes[type];
}

// A valid index means one of the container's mounts. Any other, such as -1, asks for the
// passengers: the longest range among their first gunners, or 0 if none has one.
float GContainerUnit::GetGunnerMaxRange(int32 gunnerIdx) const
{
    if (gunnerIdx >= 0 && gunnerIdx < Gunners.GetCount())
        return GUnit::GetGunnerMaxRange(gunnerIdx);
    float range = 0.0f;
    for (const GStoredUnitProperties& entry : StoredUnits)
        if (const GUnit* unit = World.GetUnit(entry.Idx); unit != nullptr && !unit->GetGunners().IsEmpty())
            range = MaxFloat(range, unit->GetGunners()[0]->GetOwnPrototype()->MaxRange);
    return range;
}

float GContainerUnit::GetGunnerMinRange(int32 gunnerIdx) const
{
    if (gunnerIdx >= 0 && gunnerIdx < Gunners.GetCount())
        return GUnit::GetGunnerMinRange(gunnerIdx);
    // Marks whether range holds a real value yet. Without it the starting 0 would always win as
    // the smallest: for passengers with 8 and 3, the result goes from 8 to 3.
    bool found = false;
    float range = 0.0f;
    for (const GStoredUnitProperties& entry : StoredUnits)
        if (const GUnit* unit = World.GetUnit(entry.Idx); unit != nullptr && !unit->GetGunners().IsEmpty())
        {
            const float reach = unit->GetGunners()[0]->GetOwnPrototype()->MinRange;
            range = found && range < reach ? range : reach;
            found = true;
        }
    return range;
}

// Steps the passengers in passenger seats from the container's own refresh, using the container's
// frame number.
void GContainerUnit::RefreshSeatedPassengers()
{
    if (!PassengersUseOwnGunners())
        return;
    if (Prototype->IsVehicle())
        RefreshGunnerPointDirections();
    // A passenger's step may end anything, its own stay aboard included:
    // each is looked up again.
    const GArray<GStoredUnitProperties> aboard = StoredUnits;
    // The loop runs over a copy because a passenger's step may change StoredUnits. Seats are still
    // checked against the live list, and a man who has left or changed container during the loop
    // is passed over.
    for (const GStoredUnitProperties& entry : aboard)
    {
        if (entry.StorePositionIdx < 0 || entry.StorePositionIdx >= StorePositions.GetCount() ||
            StorePositions[entry.StorePositionIdx].PositionType != POSITION_PASSENGER)
            continue;
        GUnit* unit = World.GetUnit(entry.Idx);
        if (unit != nullptr && unit->OwnerUnitIdx == WorldIdx && FindStored(entry.Idx) >= 0)
            unit->ServerRefresh(LastRefreshFrame);
    }
}
