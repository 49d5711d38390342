// One logic frame of a live unit: its life state, its orders moving from
// the queue to the primary and current order, the thinking rhythm spread
// over the frames by world index, the reach of the current order, and the
// driver and gunner steps. Also the world's step that refreshes every top
// level unit in world-heap order.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/geometry/Circle.h"

#include "game/units/unit/ContainerOrders.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/TerrainEdge.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitLastingEffects.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// The smallest normal float, used as a test for more than zero: a gunner whose Ammo reaches it
// still has something to fire, and a repair need below it counts as none.
constexpr float kSmallestPositive = 1.17549435e-38f;
// The obstacle type of the terrain edge around the playable area.
constexpr uint16 kTerrainEdgeBit = 0x1;

// Relies on the order of the enum: a value placed between GUNNERTYPE_MEDIC and
// GUNNERTYPE_MINEHANDLER becomes a tool here and gets the touching-distance test of
// RefreshTargetRange instead of weapon ranges.
bool IsToolType(GGunnerType type)
{
    return type >= GUNNERTYPE_MEDIC && type <= GUNNERTYPE_MINEHANDLER;
}
} // namespace

// --- The world's step ----------------------------------------------------------

void GWorld::RefreshUnits(int32 frame)
{
    // Must come before the loop, because units rebuild their near lists during their own refresh
    // and read UngriddedUnits there.
    RefreshUngriddedUnits();
    // A unit's refresh may create or remove others: each slot is looked up
    // when its turn comes, and units made in this frame take their turn
    // when their slot is reached.
    for (int32 i = 0; i < UnitHeap.GetCount(); ++i)
    {
        GUnit* unit = GetUnit(i);
        // A carried unit is not stepped from here even when it is visible, since its OwnerUnitIdx
        // is set.
        if (unit == nullptr || unit->OwnerUnitIdx != -1 || unit->Hidden || unit->GetPrototype()->IsCoverpoint())
            continue;
        // The refresh may delete the unit, so afterwards the slot is compared with the old pointer
        // before anything more is called on it.
        unit->ServerRefresh(frame);
        // The controller's frame: stance transitions, idles, the dying.
        if (GetUnit(i) == unit)
            unit->RefreshAnimation();
    }
    // What the units now do shows in their lasting effects (presentation).
    GUnitLastingEffects::RefreshWorld(*this);
}

void GWorld::RefreshUngriddedUnits()
{
    // The list holds heap indices, not pointers. A unit removed later in the frame leaves a stale
    // index behind, which RefreshNearUnits looks up again and drops when the slot is empty.
    UngriddedUnits.Clear();
    // Only kinds a near-unit list takes: projectiles, barriers and wasters
    // never count as near, and a sky full of shells would make every list a
    // scan of all of them.
    for (int32 i = 0; i < UnitHeap.GetCount(); ++i)
        if (const GUnit* unit = GetUnit(i); unit != nullptr && !unit->IsParcelTrackedKind())
        {
            const GPUnit& kind = *unit->GetPrototype();
            if (!kind.IsProjectile() && !kind.IsBarrier() && !kind.IsWaster())
                UngriddedUnits.Add(i);
        }
}

// --- ServerRefresh ------------------------------------------------------------

void GUnit::ServerRefresh(int32 frame)
{
    // A unit that starts inside a container keeps the flag pending, so its movement mask is set up
    // on the first refresh it gets without an owner.
    if (FirstRefreshPending && OwnerUnitIdx == -1)
    {
        InitMovementMask(0);
        FirstRefreshPending = false;
        // Who sees the unit is recomputed by the game logic's visibility
        // step, which runs every frame.
    }
    // A second call with the same frame number ends here, which keeps the counters below from
    // stepping twice. LastRefreshFrame is also where RefreshOrders reads the frame number from.
    if (LastRefreshFrame == frame)
        return;
    LastRefreshFrame = frame;
    // Index and world are copied to locals because the steps below can delete this unit, after
    // which no member may be read. The gone() check compares the pointer in the slot, so a new
    // unit that has taken over the same index also counts as gone.
    const int32 self = WorldIdx;
    GWorld& world = World;
    auto gone = [&]() { return world.GetUnit(self) != this; };

    // A target that has been put off waits while the unit is stepping aside and is applied on the
    // first refresh after that.
    if (NextCurrentTarget != nullptr && !IsSteppingAside())
        ApplyTarget(NextCurrentTarget);
    // A driver being replaced still brakes.
    if (DeceleraterDriver != ActiveDriver)
        if (GDriver* braking = GetDriver(DeceleraterDriver))
            braking->BrakeStep();
    if (Dead)
        return;
    if (Dying)
    {
        // With DyingCounter at 3, RefreshDying runs on three frames and FinishDying follows in the
        // third of them. A unit that starts dying with the counter at 0 finishes at once, without
        // a RefreshDying.
        if (DyingCounter > 0)
        {
            RefreshDying();
            --DyingCounter;
        }
        if (DyingCounter == 0)
        {
            Dead = true;
            FinishDying();
        }
        return;
    }
    if (IsWreck || NonUsable)
    {
        // Wrecks and unusable units take no orders and step no driver or gunners. A unit that is
        // both gets the wreck step alone, and a pending removal is still carried out here because
        // the return below skips the one at the end.
        if (IsWreck)
            RefreshWreck();
        if (NonUsable && !IsWreck && !gone())
            RefreshMisc();
        if (!gone() && PendingRemoval)
            World.RemoveUnit(self);
        return;
    }

    // A live unit.
    IsInSmoke = GetUnitLogic().IsPointInSmoke(Pos);
    // False means this object no longer exists, so the return must not touch any member.
    if (!RefreshTargets())
        return;
    // The world index shifts the rhythm so that units do not all think on the same frame: unit 7
    // thinks on frames 7, 27 and 47. Attack aeroplanes think on every frame.
    if (IsAttackAeroplane() || (frame - WorldIdx) % 20 == 0)
        CalcAI = true;
    RefreshOrders();
    if (gone())
        return;
    if (Prototype->IsInfantry() || Prototype->IsVehicle())
        GetUnitLogic().UpdateActiveLocations(*this);
    RefreshGunnerChanging();
    RefreshStateChange();
    if (gone())
        return;

    if (!Hidden)
    {
        // A projectile flies inside its own refresh, after its time-bomb
        // and cluster steps.
        if (GDriver* driver = GetActiveDriver(); driver != nullptr && !Prototype->IsProjectile())
            driver->ServerRefresh();
        if (gone())
            return;
    }
    else
    {
        // Only passengers who fire their own weapons out of their
        // container go on (the container runs their step).
        const auto* carrier = dynamic_cast<const GContainerUnit*>(World.GetUnit(OwnerUnitIdx));
        // A hidden unit whose owner is missing or is not a container stops here as well, because
        // the cast then gives null.
        if (carrier == nullptr || !carrier->PassengersUseOwnGunners())
            return;
    }

    // While a weapon change is running no gunner is refreshed here, neither the old one nor the
    // new.
    if (!GunnerChangeState.IsChanging && !Prototype->IsEquipment())
    {
        // Infantry takes up the weapon its order asks for, but waits until the target is in range
        // and it has stopped moving.
        if (Prototype->IsInfantry() && CurrentTarget != nullptr && CurrentTarget->MainAttackerGunner >= 0 &&
            CurrentTarget->MainAttackerGunner != MainGunner && CurrentTarget->TargetRange == TARGET_RANGE_OK &&
            MoveState == MOVESTATE_IDLE)
            StartGunnerChange(CurrentTarget->MainAttackerGunner, 0, false);
        // A gunner's refresh can remove the unit, so gone() is asked first in the condition,
        // before Gunners is read again.
        for (int32 i = 0; !gone() && i < Gunners.GetCount(); ++i)
        {
            GGunner* gunner = Gunners[i];
            if (gunner->Ammo >= kSmallestPositive || gunner->HasInfiniteAmmo())
            {
                gunner->Refresh();
                continue;
            }
            // An empty main gunner hands over when one gunner works at a time: from 0 to 1 if
            // there is a second, from any other index back to 0. Orders naming the empty gunner
            // are rewritten too, otherwise they would go on asking for it. With 0 as the only
            // gunner nothing is replaced.
            if (i == MainGunner && HasSingleActiveGunner())
            {
                const int32 replacement = i == 0 ? (Gunners.GetCount() > 1 ? 1 : -1) : 0;
                if (replacement >= 0)
                {
                    MainGunner = replacement;
                    for (GTarget* order : {PrimaryTarget, CurrentTarget})
                        if (order != nullptr && order->MainAttackerGunner == i)
                            order->MainAttackerGunner = replacement;
                }
                continue;
            }
            gunner->Refresh();
        }
        if (gone())
            return;
    }
    RefreshMisc();
    if (gone())
        return;
    if (const GUnit* cover = World.GetUnit(CoverUnitIdx))
    {
        const float dx = cover->Pos.x - Pos.x, dy = cover->Pos.y - Pos.y, dz = cover->Pos.z - Pos.z;
        if (dx * dx + dy * dy + dz * dz > GetGameVariables().CoverLeavingDistance)
            LeaveCover();
    }
    // Removal is the last step, as nothing of the unit may be read once it is done. It uses the
    // index saved at the top.
    if (PendingRemoval)
        World.RemoveUnit(self);
}

// A live unit's orders, once a frame and once when the game logic starts:
// the queued order is taken, the primary target followed or given up, an
// unload carried out where the unit stands, and the current target kept,
// served or ended by its task. False when the unit is gone.
bool GUnit::RefreshTargets()
{
    const int32 self = WorldIdx;
    GWorld& world = World;
    auto gone = [&]() { return world.GetUnit(self) != this; };

    // The queue moves on when there is no primary order, and by one order per call. The order
    // leaves the queue before TakeOrder runs, and the queue's hold on it is released afterwards,
    // through the local pointer, even if taking it removed the unit.
    if (OrderQueue.GetCount() > 0 && PrimaryTarget == nullptr)
    {
        GTarget* next = OrderQueue[0];
        OrderQueue.Remove(0);
        TakeOrder(next);
        next->Release();
        if (gone())
            return false;
    }
    if (PrimaryTarget != nullptr && !PrimaryTarget->Refresh(World, WorldIdx))
    {
        // What is needed from the lost order is read before any branch below replaces or clears
        // it.
        GTarget* lost = PrimaryTarget;
        const GUnit* victim = World.GetUnit(lost->UnitIdx);
        const GUnitState stance = UnitStateProperties.ActiveState;
        const bool fixedStance =
            stance == UNITSTATE_FIREPOSITION || stance == UNITSTATE_DUG_IN_GROUND || stance == UNITSTATE_SUPPLYMODE;
        // The search needs a victim that still exists and is not dying, and a last known point
        // outside smoke. A point with neither x nor z above zero counts as unknown. Units in a
        // fixed stance do not leave their place, so for them the order is dropped.
        if (lost->Task == TARGET_TASK_ATTACK && lost->Type == TARGET_TYPE_UNIT && victim != nullptr &&
            !victim->Dying && (lost->Point.x > 0.0f || lost->Point.z > 0.0f) &&
            !GetUnitLogic().IsPointInSmoke(lost->Point) && !fixedStance)
        {
            // Lost from sight: go where it was last seen.
            GTarget* search = new GTarget(TARGET_TASK_ATTACK_MOVE);
            search->SetGroundPoint(World, GPoint2(lost->Point.x, lost->Point.z));
            AssignTarget(search, false);
            search->Release();
        }
        else if (lost->Task == TARGET_TASK_SWAP_EQUIPMENT)
        {
            // The errand asks again for this unit alone; refused, it ends.
            GArray<int32> self;
            self.Add(WorldIdx);
            // The item name comes from the current target when there is one, otherwise from the
            // lost primary order.
            const GBaseString<char> item = CurrentTarget != nullptr ? CurrentTarget->StringParam : lost->StringParam;
            if (!GetUnitLogic().AssignEquipment(Player, self, item.CStr(), Prototype->IsInfantry()))
                ClearPrimaryTarget();
        }
        else
        {
            // Orders are refreshed straight away, so that the unit can choose something new in the
            // same frame instead of standing without an order.
            ClearPrimaryTarget();
            RefreshOrders();
        }
        if (gone())
            return false;
    }
    // An aeroplane unloads in passing, everything else once it stands.
    if (CurrentTarget != nullptr && IsUnloadTask(CurrentTarget->Task) && (!IsMoving() || Prototype->IsAircraft()))
    {
        // The task is copied first because unloading may change the current target, which is why
        // the pointer is tested again below.
        const GTargetTask task = CurrentTarget->Task;
        if (task == TARGET_TASK_UNLOAD_PASSENGERS || task == TARGET_TASK_UNLOAD_ALL)
            UnloadAll(task == TARGET_TASK_UNLOAD_PASSENGERS);
        else if (auto* container = dynamic_cast<GContainerUnit*>(this))
            UnloadAndSelect(*container, CurrentTarget->UnitIdx, task == TARGET_TASK_UNLOAD_AND_SELECT);
        if (gone())
            return false;
        // A roping or a lowering keeps its order until it ends it.
        const auto* vehicle = dynamic_cast<const GVehicleUnit*>(this);
        // For a finished unload both orders go, the primary as well. If it stayed, it could be
        // applied again and repeat the unloading.
        if (CurrentTarget != nullptr && (vehicle == nullptr || !vehicle->IsDescentRunning()))
        {
            HoldTarget(PrimaryTarget, nullptr);
            ClearCurrentTarget();
        }
    }
    if (CurrentTarget != nullptr && !CurrentTarget->Refresh(World, WorldIdx))
        EndCurrentTarget();
    if (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_SUPPLY)
    {
        RefreshSupplyService(CurrentTarget);
        if (gone())
            return false;
    }
    else if (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_EQUIP_UNIT)
    {
        RefreshEquipService(CurrentTarget);
        if (gone())
            return false;
    }
    // The target is looked at afresh, since the supply or equip service above may have ended or
    // replaced it.
    if (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_ACTIVATE_MILITIA)
    {
        RefreshMilitiaActivation();
        if (gone())
            return false;
    }
    if (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_STOP)
    {
        // A Counter of 3 ends the stop on the third call, and a Counter of 1 or less ends it on
        // the first. Until then RefreshOrders picks no gunner targets.
        --CurrentTarget->Counter;
        if (CurrentTarget->Counter < 1)
            ClearCurrentTarget();
    }
    return true;
}

// --- RefreshOrders --------------------------------------------------------------

void GUnit::RefreshOrders()
{
    // The range test protects the player lookup. A unit whose Player lies outside the range is not
    // stopped by it and goes on to take orders.
    if (Abandoned || Prototype->IsEquipment() || IsAIDisabledHere() ||
        (Player >= 0 && Player < kPlayerCount && World.GetPlayer(Player).ControllerType == CONTROLLER_NONE))
        return;
    if (Animation != nullptr && Animation->IsAnimationHeld())
        return;
    const int32 frame = LastRefreshFrame;
    const GGameVariables& variables = GetGameVariables();
    // Ten divides the twenty of the thinking rhythm, so the near list is rebuilt on the frames
    // when ServerRefresh sets CalcAI by rhythm: unit 7 rebuilds on 7, 17 and 27 and thinks on 7
    // and 27.
    if ((frame - WorldIdx) % 10 == 0 || IsAttackAeroplane())
    {
        // The largest of scaled sight, radar range and main gunner range wins, so that a weapon
        // reaching farther than the unit sees still gets its targets into the list.
        float range = Prototype->Sight * variables.AIRangeFactor;
        range = MaxFloat(range, Prototype->RadarRange);
        range = MaxFloat(range, GetGunnerMaxRange(MainGunner));
        RefreshNearUnits(range);
    }
    if (IsOutOfBounds())
        return;

    if (PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_ASSAULT_BUILDING)
    {
        GTarget* primary = PrimaryTarget;
        // The assault order is a standing goal that is translated into the step needed now. A new
        // step is made when its task differs from the current one, so a running step is not
        // restarted on every frame.
        const GTargetTask meaning = RefineAssaultBuildingTask(primary->UnitIdx);
        const GTargetTask now = CurrentTarget != nullptr ? CurrentTarget->Task : TARGET_TASK_UNSPECIFIED;
        if (meaning != TARGET_TASK_UNSPECIFIED && meaning != now)
        {
            GTarget* step = new GTarget(meaning);
            if (meaning == TARGET_TASK_MOVE)
                step->SetPoint(primary->Point);
            else
                step->SetUnit(primary->UnitIdx);
            // Set after SetPoint or SetUnit, so that the step starts from the point recorded in
            // the primary order.
            step->Point = primary->Point;
            if (meaning == TARGET_TASK_ATTACK)
            {
                // An attack replaces the assault order itself as the primary. The old order may be
                // freed by this, so the local pointer to it is not used afterwards.
                step->TargetRange = TARGET_RANGE_OK;
                HoldTarget(PrimaryTarget, step);
            }
            ApplyTarget(step);
            step->Release();
        }
    }

    // Healing, repair and resupply end when nothing is left to do.
    auto done = [&](const GTarget* order) {
        // A missing patient does not count as done here. That case is left to the order's own
        // Refresh, which reports a lost target.
        if (order == nullptr || order->Type != TARGET_TYPE_UNIT)
            return false;
        const GUnit* patient = World.GetUnit(order->UnitIdx);
        if (patient == nullptr)
            return false;
        switch (order->Task)
        {
        // HP of 1 is full health, so treatment goes on at 0.99 and ends at 1. A patient that is
        // not infantry ends the order at once.
        case TARGET_TASK_MEDIC:
            return !(patient->GetPrototype()->IsInfantry() && patient->HP < 1.0f);
        case TARGET_TASK_REPAIR:
            return patient->GetRepairNeed() < kSmallestPositive;
        default:
            return false;
        }
    };
    if (done(PrimaryTarget))
        HoldTarget(PrimaryTarget, nullptr);
    if (done(CurrentTarget))
    {
        // Read before EndCurrentTarget, which may leave no current target to ask. After healing
        // the unit goes back to its first gunner, so the medic tool does not stay selected.
        const bool medic = CurrentTarget->Task == TARGET_TASK_MEDIC;
        EndCurrentTarget();
        if (medic && Gunners.GetCount() > 0)
            MainGunner = 0;
    }

    // A PatrolTime of zero or more marks an attack-move as a patrol.
    if (PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_ATTACK_MOVE && PrimaryTarget->PatrolTime >= 0)
    {
        // After an interruption the patrol resumes at the path node nearest to where the unit now
        // stands, not at the one it was heading for before.
        if (CurrentTarget == nullptr)
        {
            if (PrimaryTarget->PathIdx >= 0)
                PrimaryTarget->PathNodeIdx =
                    World.GetNearestWPathNodeIndex(GVector2(Pos.x, Pos.z), PrimaryTarget->PathIdx, false);
            ApplyTarget(PrimaryTarget);
        }
        else if (CurrentTarget->Task == TARGET_TASK_PATROL_WAIT)
        {
            // With the counter at 2, the first call leaves 1 and the second reaches 0, ends the
            // wait and sends the patrol on.
            if (PatrolWaitingCounter > 0)
                --PatrolWaitingCounter;
            if (PatrolWaitingCounter <= 0)
            {
                ClearCurrentTarget();
                ApplyTarget(PrimaryTarget);
            }
        }
    }

    // Direct control overrides both orders and also leaves out the unit's own thinking for this
    // call.
    if (HasDirectControlInput())
    {
        ClearCurrentTarget();
        HoldTarget(PrimaryTarget, nullptr);
    }
    else if (CalcAI && !IsSteppingAside() && !IsInSmoke)
    {
        const int32 self = WorldIdx;
        RefreshAI();
        if (World.GetUnit(self) != this)
            return;
        // If thinking found nothing to do, the unit goes back to its primary order.
        if (CurrentTarget == nullptr && PrimaryTarget != nullptr)
            ApplyTarget(PrimaryTarget);
    }
    // The result is ignored on purpose of order: the call brings the target up to date before
    // gunners and range are worked out, and a lost target is ended by RefreshTargets.
    if (CurrentTarget != nullptr)
        CurrentTarget->Refresh(World, WorldIdx);
    if (CurrentTarget == nullptr || CurrentTarget->Task != TARGET_TASK_STOP)
        RefreshGunnerTargets();
    // A carried unit neither approaches its target nor picks its own stance, so both steps are
    // left out.
    if (OwnerUnitIdx < 0)
    {
        RefreshTargetRange();
        const int32 self = WorldIdx;
        RefreshAutoStance();
        if (World.GetUnit(self) != this)
            return;
    }
    // A counter of 2 falls to 1, then to 0, and the third call hides the outer gunners and sets
    // -1, which means idle. Whether any was hidden before is stored first, because hiding them
    // would destroy that answer.
    if (MolotovAttackCounter > 0)
        --MolotovAttackCounter;
    else if (MolotovAttackCounter == 0)
    {
        bool hidden = false;
        for (const GGunner* gunner : Gunners)
            hidden = hidden || gunner->OuterGunnerHidden;
        OuterGunnersHiddenBeforeMolotov = hidden;
        if (HybridPositionState != HPS_ONLY_PARTIALLYACTIVE_GUNNER)
            for (GGunner* gunner : Gunners)
                gunner->HideOuterGunner();
        MolotovAttackCounter = -1;
    }
    // A unit with a primary order but no current one thinks again on the next frame instead of
    // waiting for its turn in the rhythm. The early returns above skip this line, so a pending
    // CalcAI survives them.
    CalcAI = PrimaryTarget != nullptr && CurrentTarget == nullptr;
}

// --- RefreshTargetRange -----------------------------------------------------------

void GUnit::RefreshTargetRange()
{
    // Judges whether the current order's target is too far, too close or in reach. The previous
    // TargetRange is an input as well, because several branches use it to keep the result from
    // flickering at a border.
    GTarget* order = CurrentTarget;
    if (order == nullptr)
        return;
    const int32 g = order->MainAttackerGunner;
    const GGunner* gunner = g >= 0 && g < Gunners.GetCount() ? Gunners[g] : nullptr;
    const bool lying = UnitStateProperties.ActiveState == UNITSTATE_LAY;
    const GUnit* named = order->Type == TARGET_TYPE_UNIT ? World.GetUnit(order->UnitIdx) : nullptr;
    const float allowance = GetGameVariables().TargetFollowingDistanceAllowance;

    if (gunner != nullptr && gunner->IsWeapon())
    {
        const GPGunner& prototype = *gunner->GetOwnPrototype();
        // A shot that cannot be broken off, from a weapon that cannot fire on the move, pins the
        // result to OK so that the unit does not start walking in the middle of it.
        if (!gunner->CanInterruptShot() && !prototype.CanAttackWhenMoving)
        {
            order->TargetRange = TARGET_RANGE_OK;
            return;
        }
        if (order->GunnerType == GUNNERTYPE_C4 && order->TargetRange == TARGET_RANGE_OK)
            return;
        const float d2 = GetDistanceSqr2D(order->Point.x, order->Point.y, order->Point.z);
        const float maxRange = GetGunnerMaxRange(g);
        float minRange = GetGunnerMinRange(g);
        const float max2 = maxRange * maxRange;
        // The minimum range is dropped when exactly one of the two units is in the air.
        if (prototype.NoMinRangeWhenEnemyIsInDifferentLevel && named != nullptr && named->InTheAir != InTheAir)
            minRange = 0.0f;
        const float min2 = minRange * minRange;
        const bool known = named == nullptr || GetCombatLogic().IsUnitKnown(Player, named->WorldIdx);
        const bool canMoveAndFire = prototype.CanAttackWhenMoving;
        const bool bomb = gunner->GetGunnerType() == GUNNERTYPE_BOMB;
        // A unit the player does not know of counts as too far however near it is. An order on a
        // plain point is always known. An alternative point switches off the too-close test and
        // the search for a firing position until the order is in range.
        if (d2 > max2 || (order->Type == TARGET_TYPE_UNIT && !known))
            order->TargetRange = TARGET_RANGE_TOOFAR;
        else if (min2 > d2 && !order->UseAlternativePoint)
            order->TargetRange = TARGET_RANGE_TOOCLOSE;
        else
        {
            const bool hits = named != nullptr ? gunner->CanHitUnitAt(named->WorldIdx, nullptr)
                                               : gunner->CanHitTargetPos(order->Point.x, order->Point.y,
                                                                         order->Point.z, nullptr);
            if (!hits && !order->UseAlternativePoint)
                FindFiringPosition();
            else if (Prototype->IsInfantry() && !GunnerChangeState.IsChanging && g != MainGunner)
            {
                if (MoveState == MOVESTATE_IDLE)
                    StartGunnerChange(g, 0, false);
                order->TargetRange = TARGET_RANGE_OK;
            }
            else if (Behavior == UNIT_BEHAVIOR_FANATIC && canMoveAndFire && !lying && d2 > min2 + 25.0f)
                order->TargetRange = TARGET_RANGE_TOOFAR;
            else if (canMoveAndFire && !bomb && !lying && CoverUnitIdx < 0)
            {
                // Two borders prevent flicker. With an optimal range of 20 and, say, an allowance
                // of 0.8, a unit in range stays OK up to a squared distance of 400, while one
                // still approaching walks on until it is down to 320.
                const float optimal = GetGunnerOptimalRange(g);
                const float o2 = optimal * optimal;
                const float factor = order->TargetRange == TARGET_RANGE_TOOFAR ? allowance : 1.0f;
                if (d2 > factor * o2)
                    order->TargetRange = TARGET_RANGE_TOOFAR;
                else if (d2 <= o2)
                    order->TargetRange = TARGET_RANGE_OK;
            }
            else if (order->TargetRange != TARGET_RANGE_TOOFAR)
                order->TargetRange = TARGET_RANGE_OK;
            else
            {
                // The branch above already took the same case for units without cover, so
                // keepWalking can be true only for a unit in cover. With ranges 0 and 30 and an
                // allowance of 0.8, it stays too far until the squared distance falls to 720.
                const bool keepWalking =
                    d2 > min2 + (max2 - min2) * allowance && !lying && canMoveAndFire && !bomb;
                order->TargetRange = keepWalking ? TARGET_RANGE_TOOFAR : TARGET_RANGE_OK;
            }
        }
        // This attack is carried out without moving, so the distance found above is overruled.
        if (order->Task == TARGET_TASK_ATTACK_HOLDMOVE)
            order->TargetRange = TARGET_RANGE_OK;
        if (order->TargetRange == TARGET_RANGE_OK)
            order->UseAlternativePoint = false;
        // Infantry under attack lies down once it can fire from where it is. Units in cover,
        // stepping aside or under direct control are left as they are.
        if (IsAttacked && CoverUnitIdx < 0 && order->TargetRange == TARGET_RANGE_OK &&
            (order->Task == TARGET_TASK_ATTACK || order->Task == TARGET_TASK_ATTACK_HOLDMOVE) &&
            Prototype->IsInfantry() && !lying && prototype.IsNonMissileWeapon() && CanLieDown() &&
            !IsSteppingAside() && CanSwitchOrderNow() && DirectController == -1)
            ChangeUnitState(UNITSTATE_LAY, true);
    }
    else if (gunner != nullptr && IsToolType(gunner->GetGunnerType()) && named != nullptr)
    {
        // Tools need near contact: for a target of size 3 and a unit of size 1 the reach is (3 +
        // 1) * 0.5 + 1 = 3. This branch can set too far but does not set OK again.
        const float reach = (named->GetPrototype()->UnitSize + 1.0f) * 0.5f + Prototype->UnitSize;
        if (GetDistanceSqr2D(named->Pos.x, named->Pos.y, named->Pos.z) > reach * reach)
            order->TargetRange = TARGET_RANGE_TOOFAR;
    }
    // Lying infantry has to get up before it can close the distance. The stance was read at the
    // top, and the lie-down above requires OK, so one call does not do both.
    if (order->TargetRange == TARGET_RANGE_TOOFAR && order->Task != TARGET_TASK_MEDIC &&
        order->Task != TARGET_TASK_STOP && Prototype->IsInfantry() && lying)
        ChangeUnitState(UnitStateProperties.BackupState, false);
}

// --- Queries of the frame ---------------------------------------------------------

bool GUnit::IsAttackAeroplane() const
{
    return Prototype->UnitType == UNITTYPE_ASSAULT_AIRPLANE || Prototype->UnitType == UNITTYPE_ANTITANK_AIRPLANE;
}

bool GUnit::IsOnTerrainEdge() const
{
    // UnitSize is a width, so half of it is the radius.
    const GCircle circle(GVector2(Pos.x, Pos.z), Prototype->UnitSize * 0.5f);
    return GetRouteServices(World).IsCircleBlocked(circle, kTerrainEdgeBit);
}

void GUnit::UpdatePlayableAreaFlag()
{
    // While the unit still touches the edge nothing changes. Once it is clear, the edge joins its
    // movement mask and the unit counts as inside, which IsOutOfBounds reads.
    if (CanMoveOn_VB_TERRAIN_EDGE_Flag || IsOnTerrainEdge())
        return;
    MovementMask |= kTerrainEdgeBit;
    InsidePlayableArea = true;
}

void RefreshTerrainEdgeMask(GUnit& unit)
{
    // The edge bit goes when the unit may move on the edge and comes back when it may not. A unit
    // still standing on the edge is left alone, since restricting it there would put it on ground
    // its own mask forbids.
    if (unit.CanMoveOn_VB_TERRAIN_EDGE_Flag)
        unit.MovementMask &= uint16(~kTerrainEdgeBit);
    else if ((unit.MovementMask & kTerrainEdgeBit) == 0 && !unit.GetPrototype()->IsProjectile() &&
             !unit.IsOnTerrainEdge())
        unit.RestrictToPlayableArea();
}

bool GUnit::IsOutOfBounds() const
{
    // A carried unit is where its carrier is (it never had a first refresh
    // of its own to find itself inside the playable area).
    if (const GUnit* owner = World.GetUnit(OwnerUnitIdx))
        return owner->IsOutOfBounds();
    const float width = float(World.GetWidth());
    const float height = float(World.GetHeight());
    const bool outside = Pos.x < 0.0f || Pos.z < 0.0f || Pos.x >= width || Pos.z >= height;
    // A unit allowed on the edge is out of bounds while it touches it. Any other is out until
    // InsidePlayableArea has been set, even if its position is within the map.
    if (CanMoveOn_VB_TERRAIN_EDGE_Flag)
        return outside || IsOnTerrainEdge();
    return !InsidePlayableArea || outside;
}

float GUnit::GetDistanceSqr2D(float x, float y, float z) const
{
    (void)y;
    // A passenger is measured from its carrier's position. Height is left out, so a target
    // straight above is at distance 0.
    const GUnit* from = World.GetUnit(OwnerUnitIdx);
    const GPoint3& p = from != nullptr ? from->Pos : Pos;
    const float dx = p.x - x, dz = p.z - z;
    return dx * dx + dz * dz;
}

bool GUnit::GetGunnerAutoUsage(GGunnerType type) const
{
    if (!Prototype->IsInfantry() && !OneOperatorHandlesOneOfAllGunners())
        return false;
    // A passenger passes the question to its owner, so the owner's gunner settings decide. Without
    // an owner the first gunner of the type answers, and having none means false.
    if (const GUnit* owner = World.GetUnit(OwnerUnitIdx))
        return owner->GetGunnerAutoUsage(type);
    for (const GGunner* gunner : Gunners)
        if (gunner->GetGunnerType() == type)
            return gunner->AutoUsage;
    return false;
}

bool GUnit::IsHitAtBodyHeightBy(const GPGunner& gunner) const
{
    if (gunner.DirectDamage || !Prototype->IsInfantry())
        return false;
    return !gunner.Ballistic;
}

bool GUnit::IsLiveUnhiddenUnit(const GWorld& world, int32 idx)
{
    const GUnit* unit = world.GetUnit(idx);
    return unit != nullptr && !unit->Hidden;
}

namespace
{
bool CountsAsNear(const GUnit& self, const GUnit& other, float radius)
{
    if (&other == &self || other.Hidden)
        return false;
    const GPUnit& kind = *other.GetPrototype();
    if (kind.IsProjectile() || kind.IsBarrier() || kind.IsWaster())
        return false;
    const float dx = other.Pos.x - self.Pos.x, dy = other.Pos.y - self.Pos.y, dz = other.Pos.z - self.Pos.z;
    // Buildings count at twice the radius: with a radius of 30, one at 50 is near while a soldier
    // at 50 is not.
    const float reach = kind.IsBuilding() ? 2.0f * radius : radius;
    return dx * dx + dy * dy + dz * dz < reach * reach;
}
} // namespace

void GUnit::CollectNearUnitsByScan(float radius, GArray<int32>& out) const
{
    // A plain walk over the whole heap with the same filter and the same ascending order as
    // RefreshNearUnits, without using the grid.
    out.Clear();
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
        if (const GUnit* other = World.GetUnit(i); other != nullptr && CountsAsNear(*this, *other, radius))
            out.Add(i);
}

void GUnit::RefreshNearUnits(float radius)
{
    NearUnits.Clear();
    // The grid holds infantry, vehicles, mines and bombs by where they
    // stand; the other kinds come from the world's list of them. Both are
    // marked in a bit set by world index and read back in world-heap order,
    // as a walk over the heap would find them; a unit spanning several
    // cells is marked once.
    thread_local std::vector<uint64> marks;
    // These start values form an empty span, so the reading loop does not run when nothing was
    // marked.
    size_t lowWord = SIZE_MAX;
    size_t highWord = 0;
    auto mark = [&](int32 index) {
        const GUnit* other = World.GetUnit(index);
        if (other == nullptr || !CountsAsNear(*this, *other, radius))
            return;
        // Index 130 falls in word 2 as bit 2, since 130 = 2 * 64 + 2. The array grows on demand
        // and new words start at zero.
        const size_t word = size_t(index) >> 6;
        if (word >= marks.size())
            marks.resize(word + 1, 0);
        marks[word] |= uint64(1) << (uint32(index) & 63u);
        lowWord = std::min(lowWord, word);
        highWord = std::max(highWord, word);
    };
    int32 range[4];
    // The range holds first and last column, then first and last row, with both ends included.
    World.GetParcelRange(Pos.x, Pos.z, radius, range);
    for (int32 row = range[2]; row <= range[3]; ++row)
        for (int32 column = range[0]; column <= range[1]; ++column)
            for (int32 index : World.UnitGrid(column, row).Indices)
                mark(index);
    for (int32 index : World.UngriddedUnits)
        mark(index);
    for (size_t word = lowWord; word <= highWord && word < marks.size(); ++word)
    {
        // The lowest set bit gives the next index and is then cleared by bits & (bits - 1), so
        // indices come out in rising order.
        for (uint64 bits = marks[word]; bits != 0; bits &= bits - 1)
            NearUnits.Add(int32(word * 64 + size_t(std::countr_zero(bits))));
        // The marks outlive the call and serve the next unit on this thread, so the words read
        // must be zeroed again. Left set, they would show up as near units of another one.
        marks[word] = 0;
    }
}
