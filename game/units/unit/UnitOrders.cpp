// The unit's orders: the check an order passes before a unit adopts it,
// the task a click on another unit means, and how an adopted order becomes
// the work of the unit's driver and gunners.
//
// Orders arrive from other machines and from scripts; an order naming a
// projectile, a default order without a unit and a landing order for a unit
// that is no helicopter are refused with a warning, never a stop.

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/units/unit/BoatShore.h"
#include "game/units/unit/ContainerOrders.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Ferry.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/world/map/Angle.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// The smallest normal float. As a lower limit for a repair need it turns away a need of exactly
// zero while letting through even a tiny positive one.
constexpr float kSmallestPositive = 1.17549435e-38f;

bool IsGunnerTask(GTargetTask task)
{
    // Decides the branch in ApplyTarget: a task named here first gets a gunner, and the driver
    // follows if the unit can move. The rest go to the switch over plain tasks. An attack move is
    // left out on purpose of that split, since it is handed to the driver like a move.
    switch (task)
    {
    case TARGET_TASK_ATTACK:
    case TARGET_TASK_ATTACK_HOLDMOVE:
    case TARGET_TASK_MEDIC:
    case TARGET_TASK_REPAIR:
    case TARGET_TASK_AMMO:
    case TARGET_TASK_DEACTIVATE:
    case TARGET_TASK_DEPLOYMINE:
    case TARGET_TASK_EXECUTE_MODDING:
        return true;
    default:
        return false;
    }
}

bool NeedsMovement(GTargetTask task)
{
    // CheckComplexCommand refuses these for a unit with no active driver. A plain attack is
    // missing from the list, so a unit that cannot drive may still shoot, and so is docking,
    // because ApplyTarget gives a ferry its driver itself.
    switch (task)
    {
    case TARGET_TASK_MOVE:
    case TARGET_TASK_ATTACK_MOVE:
    case TARGET_TASK_REPAIR:
    case TARGET_TASK_AMMO:
    case TARGET_TASK_MEDIC:
    case TARGET_TASK_DEACTIVATE:
    case TARGET_TASK_GO_ABOARD:
    case TARGET_TASK_DEPLOYMINE:
    case TARGET_TASK_SWAP_EQUIPMENT:
    case TARGET_TASK_EXECUTE_MODDING:
        return true;
    default:
        return false;
    }
}

int32 ControllerOf(const GWorld& world, int32 player)
{
    // A player index outside the table, such as -1, counts as having no controller, so callers may
    // pass a unit's player unchecked.
    return player >= 0 && player < kPlayerCount ? world.GetPlayer(player).ControllerType : CONTROLLER_NONE;
}

} // namespace

// Hostile: another side whose player takes part in the fight (no civilians
// and no player whose units do not act).
static bool IsHostileTo(const GWorld& world, int32 player, const GUnit& other)
{
    if (world.AreAllies(player, other.Player))
        return false;
    const int32 controller = ControllerOf(world, other.Player);
    return controller != CONTROLLER_NONE && controller != CONTROLLER_CIVILIAN;
}

// --- Validation -------------------------------------------------------------

bool GUnit::CheckComplexCommand(GTarget& target)
{
    // The check also rewrites the order as it goes: a default task is resolved, a patrol turned
    // into an attack move, and the gunner type and cover point filled in. The later tests rely on
    // those rewrites, so their order matters, and an order that ends up refused may already have
    // been changed. Near the end it can also touch the unit's queue.
    const GPUnit& prototype = *Prototype;
    const GTargetTask task = target.Task;
    if (!prototype.IsContainer() &&
        (task == TARGET_TASK_UNLOAD || task == TARGET_TASK_UNLOAD_PASSENGERS || task == TARGET_TASK_UNLOAD_ALL))
        return false;

    GUnit* named = nullptr;
    if (target.Type == TARGET_TYPE_UNIT)
    {
        named = World.GetUnit(target.UnitIdx);
        if (named == nullptr)
            return false;
        // The unload tasks may name a hidden unit because the index they carry is that of the
        // passenger to let out, and units aboard are hidden.
        if (named->Hidden && task != TARGET_TASK_UNLOAD && task != TARGET_TASK_UNLOAD_AND_SELECT)
            return false;
        if (named == this && task != TARGET_TASK_SUPPLY)
            return false;
        if (named->GetPrototype()->IsProjectile())
        {
            GLogger::Warning("Unit %d refused an order on projectile %d", WorldIdx, target.UnitIdx);
            return false;
        }
    }

    if (target.Task == TARGET_TASK_DEFAULT)
    {
        if (target.Type != TARGET_TYPE_UNIT)
        {
            GLogger::Warning("Unit %d refused a default order without a unit", WorldIdx);
            return false;
        }
        // The click is resolved on the receiving unit, so each unit given the same default order
        // can arrive at a different task. An assault on a building is left as it is here; only
        // GetCommandTaskOnUnit refines it further.
        target.Task = GetDefaultTaskOnUnit(target.UnitIdx);
        if (target.Task == TARGET_TASK_UNSPECIFIED)
            return false;
    }
    if (target.Task == TARGET_TASK_PATROL)
    {
        // From here on a patrol is an attack move with its PatrolTime set, so the tests below and
        // ApplyTarget need no case of their own for it.
        target.Task = TARGET_TASK_ATTACK_MOVE;
        target.PatrolTime = 1;
    }
    if (target.Task == TARGET_TASK_LAND && !prototype.IsHelicopter())
    {
        GLogger::Warning("Unit %d refused a landing order: it is no helicopter", WorldIdx);
        return false;
    }

    // The task after the rewrites above. Tests from here on must use this one, since the copy
    // taken at the start may still say default or patrol.
    const GTargetTask now = target.Task;
    if (prototype.UnitType == UNITTYPE_FERRY)
    {
        // Docking and the ferry's attack belong to the ferry kind; its
        // unloading is a container's.
        const bool allowed = now == TARGET_TASK_DOCK || IsUnloadTask(now) || now == TARGET_TASK_ATTACK;
        if (!allowed || now == TARGET_TASK_ATTACK)
            return false;
    }
    if (NeedsMovement(now) && ActiveDriver < 0)
        return false;
    // Units of a player without a controller do not go on the offensive, though their other orders
    // still pass.
    if (ControllerOf(World, Player) == CONTROLLER_NONE && (now == TARGET_TASK_ATTACK || now == TARGET_TASK_ATTACK_MOVE))
        return false;
    if (now == TARGET_TASK_ATTACK && target.Type == TARGET_TYPE_POINT &&
        !HasGroundAttackGunnerOfType(target.GunnerType))
        return false;
    if (now == TARGET_TASK_ATTACK && target.Type == TARGET_TYPE_UNIT)
    {
        if (!HasGunnerOfType(target.GunnerType))
            return false;
        if (named != nullptr && (named->GetPrototype()->IsEquipment() || !CanAttackTarget(&target)))
            return false;
    }
    if (now == TARGET_TASK_ATTACK)
    {
        // Smoke stops a direct attack only; an attack move is still accepted, since it is first of
        // all a move.
        if (IsInSmoke)
            return false;
        target.TargetRange = TARGET_RANGE_OK;
    }
    if ((now == TARGET_TASK_REPAIR || now == TARGET_TASK_AMMO || now == TARGET_TASK_EXECUTE_MODDING ||
         now == TARGET_TASK_DEPLOYMINE) &&
        prototype.UnitType != UNITTYPE_ENGINEER)
        return false;
    // A charge is laid on something that can hold units, hangars excepted. The cast below is sound
    // only because IsBuilding was tested first.
    if (now == TARGET_TASK_ATTACK && target.GunnerType == GUNNERTYPE_C4 && named != nullptr)
    {
        const GPUnit& victim = *named->GetPrototype();
        if (!victim.IsContainer())
            return false;
        if (victim.IsBuilding() &&
            static_cast<const GPBuildingUnit&>(victim).BuildingType == BUILDINGTYPE_HANGAR)
            return false;
    }
    if (now == TARGET_TASK_DEACTIVATE && prototype.UnitType != UNITTYPE_ENGINEER &&
        prototype.UnitType != UNITTYPE_COMMANDOS)
        return false;
    // A cover point takes no order but the one to move into cover, so a default click that
    // resolved to a plain move is turned away here as well.
    if (named != nullptr && named->GetPrototype()->IsCoverpoint() && now != TARGET_TASK_MOVE_TO_COVER)
        return false;
    if (now == TARGET_TASK_MOVE_TO_COVER)
    {
        // The cover the unit already holds is refused too, which keeps a repeated click from
        // making it leave and enter again.
        if (named == nullptr || !named->GetPrototype()->IsCoverpoint() || named->WorldIdx == CoverUnitIdx)
            return false;
        if (!static_cast<const GCoverpointUnit*>(named)->IsFreeFor(WorldIdx))
            return false;
        // The driver steers by the order's point, so the cover's own position replaces whatever
        // place the click gave.
        target.Point = named->Pos;
    }
    // The task settles the gunner type, whatever the sender wrote. ApplyTarget later hands this
    // type to ChooseGunnerForTarget, so a repair order has to ask for the supply gunner before it
    // gets there.
    switch (now)
    {
    case TARGET_TASK_MEDIC:
        target.GunnerType = GUNNERTYPE_MEDIC;
        break;
    case TARGET_TASK_REPAIR:
    case TARGET_TASK_AMMO:
        target.GunnerType = GUNNERTYPE_SUPPLY;
        break;
    case TARGET_TASK_EXECUTE_MODDING:
        target.GunnerType = GUNNERTYPE_MODDER;
        break;
    case TARGET_TASK_DEACTIVATE:
    case TARGET_TASK_DEPLOYMINE:
        target.GunnerType = GUNNERTYPE_MINEHANDLER;
        break;
    default:
        break;
    }
    if (now == TARGET_TASK_CHANGE_UNITSTATE && target.UnitState == UNITSTATE_LAY && !CanLieDown())
        return false;
    if (prototype.IsInfantry() && PrimaryTarget != nullptr && PrimaryTarget->Task != TARGET_TASK_CHANGE_UNITSTATE &&
        (now == TARGET_TASK_CHANGE_UNITSTATE || now == TARGET_TASK_DROP_GEAR))
    {
        // A soldier told to change stance or drop gear goes back to his work afterwards: the
        // running order moves to the front of the queue. It needs a reference of its own there,
        // because TakeOrder releases the one in PrimaryTarget next. A stance change is not put
        // back, or it would repeat itself.
        PrimaryTarget->AddRef();
        OrderQueue[OrderQueue.Insert(0)] = PrimaryTarget;
    }
    if (prototype.IsAircraft() && CurrentTarget != nullptr &&
        (CurrentTarget->Task == TARGET_TASK_LAND || CurrentTarget->Task == TARGET_TASK_TAKEOFF))
    {
        // An aircraft that is landing or taking off finishes that first. The false returned here
        // means postponed, not lost: the order waits in the queue, which holds its own reference.
        target.AddRef();
        OrderQueue.Add(&target);
        return false;
    }
    if (now == TARGET_TASK_SUPPLY && (named == nullptr || named->InTheAir || named->IsWreck))
        return false;
    // Fire positions are the vehicle kind's: the base kind never stands in
    // one.
    if (now == TARGET_TASK_DEPLOYMINE && GetGunnerAmmoCount(GUNNERTYPE_TANKMINE) < 1)
        return false;
    // Ground vehicles cannot be sent to a point covered by a building. Infantry and aircraft are
    // let through, and so is an order that names a unit instead of a point.
    if (now == TARGET_TASK_MOVE && target.Type == TARGET_TYPE_POINT && !prototype.IsInfantry() &&
        !prototype.IsAircraft() && World.GetBuildingAt(target.Point.x, target.Point.z) >= 0)
        return false;
    // The container's rules come last so that they see the order in its final form, with the task
    // resolved and the gunner type set.
    auto* container = dynamic_cast<GContainerUnit*>(this);
    return container == nullptr || CheckContainerOrder(*container, target);
}

GTargetTask GUnit::GetDefaultTaskOnUnit(int32 idx) const
{
    // The first rule that fits wins, so their order is part of the behaviour. Buildings come
    // before hostility, for example, so a click on an enemy building yields the assault task, and
    // RefineAssaultBuildingTask then decides between attacking, entering and walking there.
    // Nothing on the unit changes.
    const GUnit* clicked = World.GetUnit(idx);
    if (clicked == nullptr || clicked->Hidden || clicked == this)
        return TARGET_TASK_UNSPECIFIED;
    const GPUnit& prototype = *Prototype;
    if (prototype.IsTankMine() || prototype.IsBomb())
        return TARGET_TASK_UNSPECIFIED;
    const GPUnit& other = *clicked->GetPrototype();
    if (prototype.UnitType == UNITTYPE_FERRY)
    {
        // A ferry only docks, at a dock it does not lie at, and not while a
        // vehicle rolls on or off.
        const auto* ferry = dynamic_cast<const GVehicleUnit*>(this);
        const bool docking = CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_DOCK;
        return dynamic_cast<const GDockUnit*>(clicked) != nullptr && ferry != nullptr && !ferry->IsVehicleRolling &&
                       !docking && ferry->DockUnitIdx != idx
                   ? TARGET_TASK_DOCK
                   : TARGET_TASK_RESTRICT;
    }
    if (other.IsBuilding())
    {
        const GBuildingType type = static_cast<const GPBuildingUnit&>(other).BuildingType;
        return type == BUILDINGTYPE_LANDING || type == BUILDINGTYPE_FLAG ? TARGET_TASK_MOVE
                                                                         : TARGET_TASK_ASSAULT_BUILDING;
    }
    // Tested before boarding, so an enemy carrier is shot at rather than entered. A unit without a
    // usable weapon falls through to the rules below.
    if (IsHostileTo(World, Player, *clicked) && HasUsableWeapon())
        return TARGET_TASK_ATTACK;
    if (clicked->CanStoreUnit(WorldIdx) && !clicked->InTheAir)
    {
        // A boat is boarded from the shore beside it; without one the
        // soldier only walks to it.
        GPoint2 shore;
        // The shore search runs only for boats, as the test before it settles every other carrier.
        // The point it finds is not kept; what counts here is whether one exists.
        return other.UnitType != UNITTYPE_BOAT || FindBoatBoardingPoint(*clicked, shore, WorldIdx)
                   ? TARGET_TASK_GO_ABOARD
                   : TARGET_TASK_MOVE;
    }
    if (prototype.UnitType == UNITTYPE_TCS)
    {
        // Collecting comes before supplying, and the prototype's cargo is the limit: a vehicle
        // with 3 of 5 picks the box up, while a full one goes on to the supply test.
        if (other.UnitType == UNITTYPE_SUPPLYBOX && Cargo < prototype.Cargo)
            return TARGET_TASK_PICKUP_SUPPLYBOX;
        if (clicked->GetRepairNeed() > kSmallestPositive && !clicked->InTheAir && Cargo > 0)
            return TARGET_TASK_SUPPLY;
    }
    // Hit points are a fraction of the most, so anything under 1.0 counts as hurt.
    if (prototype.UnitType == UNITTYPE_MEDIC && other.IsInfantry() && clicked->HP < 1.0f)
        return TARGET_TASK_MEDIC;
    return TARGET_TASK_MOVE;
}

GTargetTask GUnit::GetCommandTaskOnUnit(int32 idx) const
{
    const GTargetTask task = GetDefaultTaskOnUnit(idx);
    return task == TARGET_TASK_ASSAULT_BUILDING ? RefineAssaultBuildingTask(idx) : task;
}

GTargetTask GUnit::RefineAssaultBuildingTask(int32 idx) const
{
    // The result for a building depends on whose it is: hostile ones are attacked, others are
    // entered if they have room for this unit and otherwise only approached. Without game logic,
    // or for something that is no building, there is no task.
    const GUnit* building = World.GetUnit(idx);
    if (!GetUnitLogic().HasGameLogic() || building == nullptr || !building->GetPrototype()->IsBuilding())
        return TARGET_TASK_UNSPECIFIED;
    if (IsHostileTo(World, Player, *building))
        return TARGET_TASK_ATTACK;
    return building->CanStoreUnit(WorldIdx) ? TARGET_TASK_GO_ABOARD : TARGET_TASK_MOVE;
}

void GUnit::EndCurrentTarget()
{
    // A move to cover has claimed the cover point in CoverUnitIdx, and giving the order up must
    // free that claim. This comes before the order is cleared because the order's unit index is
    // needed for the comparison.
    if (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_MOVE_TO_COVER)
        if (World.GetUnit(CurrentTarget->UnitIdx) != nullptr && CoverUnitIdx == CurrentTarget->UnitIdx)
            CoverUnitIdx = -1;
    ClearCurrentTarget();
    RefreshGunnerTasks();
    // A unit that is making room for another keeps its driver's target and finishes that short
    // move. Otherwise the driver is reset, so it does not drive on for an order that has ended.
    if (!IsSteppingAside())
        if (GDriver* driver = GetActiveDriver())
            driver->ResetToTarget(nullptr);
}

bool GUnit::CanSwitchOrderNow() const
{
    // False while gunners are being changed, while passengers are getting out, or while the
    // attacking gunner is in a shot he cannot break off. Callers then park the new order in
    // NextCurrentTarget instead of applying it. An attacker index outside the gunner list, such as
    // -1, gives nothing to wait for.
    if (GunnerChangeState.IsChanging)
        return false;
    if (CurrentTarget == nullptr)
        return true;
    if (CurrentTarget->Task == TARGET_TASK_UNLOAD_PASSENGERS)
        return false;
    const int32 attacker = CurrentTarget->MainAttackerGunner;
    return attacker < 0 || attacker >= Gunners.GetCount() || Gunners[attacker]->CanInterruptShot();
}

void GUnit::RequestNewRoute()
{
    GDriver* driver = GetActiveDriver();
    if (CurrentTarget == nullptr || driver == nullptr)
        return;
    driver->RequestReroute();
    NeedNewRouteInThisFrame = true;
}

bool GUnit::IsSteppingAside() const
{
    // The driver's move target is asked, not CurrentTarget: MoveAsideFrom gives its order straight
    // to the driver, and the unit's own current order stays in place meanwhile.
    const GDriver* driver = GetActiveDriver();
    return driver != nullptr && driver->GetMoveTarget() != nullptr &&
           driver->GetMoveTarget()->Task == TARGET_TASK_MOVE_PRIORITY;
}

// --- Taking orders ----------------------------------------------------------

void GUnit::AssignTarget(GTarget* target, bool append)
{
    if (target == nullptr || World.TileHasFlag8(Pos.x, Pos.z))
        return;
    // An order of the unit's own, not one its movement group hands out,
    // takes it out of the group; a stance change keeps it there.
    if (!append && !SendGroup && MovementGroup >= 0 && target->Task != TARGET_TASK_CHANGE_UNITSTATE)
        GetUnitLogic().LeaveMovementGroup(WorldIdx);
    if (append)
    {
        // The queue keeps raw pointers, so each entry counts one reference, which must be released
        // before the entry is removed.
        target->AddRef();
        OrderQueue.Add(target);
        return;
    }
    // A new order replaces everything waiting, except a soldier's change of stance. The queue
    // survives that, and CheckComplexCommand puts the interrupted order back at its front.
    if (!(target->Task == TARGET_TASK_CHANGE_UNITSTATE && Prototype->IsInfantry()))
    {
        for (GTarget* queued : OrderQueue)
            queued->Release();
        OrderQueue.Clear();
    }
    TakeOrder(target);
}

void GUnit::TakeOrder(GTarget* target)
{
    auto bombing = [](const GTarget* order) { return order != nullptr && order->GunnerType == GUNNERTYPE_BOMB; };
    // A unit busy with a bomb takes no other order until that one is over. This stands before the
    // immediate tasks, so it holds for stop and die as well.
    if (bombing(PrimaryTarget) || bombing(CurrentTarget))
        return;
    if (Prototype->UnitType == UNITTYPE_ENGINEER && !target->GivenBySupplyUnit)
    {
        // The supply vehicle's side (automatic supply, cargo, its list of
        // engineers) is the container kind's.
        HasStuffToRepair = false;
        HasAmmoToLoad = false;
    }
    // Immediate tasks are carried out on the spot. They skip the validation below and do not
    // become the primary order.
    if (ApplyImmediateTask(target))
        return;
    GICombatLogic& combat = GetCombatLogic();
    const bool local = World.IsLocalPlayer(Player);
    // The check may rewrite the order, so the speech below goes by the resolved task: a default
    // click that turned into an attack is answered as an attack.
    if (!CheckComplexCommand(*target))
    {
        if (target->MouseTarget && local &&
            (target->Task == TARGET_TASK_ATTACK || target->Task == TARGET_TASK_ATTACK_MOVE))
            combat.PlaySpeech(WorldIdx, "CantAttack");
        return;
    }
    if (target->MouseTarget && local)
    {
        if (target->Task == TARGET_TASK_MOVE)
            combat.PlaySpeech(WorldIdx, "Move");
        else if (target->Task == TARGET_TASK_ATTACK || target->Task == TARGET_TASK_ATTACK_MOVE)
            combat.PlaySpeech(WorldIdx, "Attack");
    }
    // A move that was set aside while the unit made room must not come back after a new order, so
    // it is forgotten before the new one is stored.
    HoldTarget(InterruptedMoveTarget, nullptr);
    HoldTarget(PrimaryTarget, target);
    if (CanSwitchOrderNow())
    {
        // With the old order cleared first, ApplyTarget does not find an equal one running, and
        // giving the same order again starts it afresh.
        ClearCurrentTarget();
        ApplyTarget(PrimaryTarget);
    }
    else
        HoldTarget(NextCurrentTarget, target);
}

bool GUnit::ApplyImmediateTask(GTarget* target)
{
    // Returns true when the task has been dealt with here and TakeOrder should stop, false when it
    // needs the full check and adoption.
    switch (target->Task)
    {
    case TARGET_TASK_STOP:
        ClearPrimaryTarget();
        if (target->MouseTarget)
        {
            // A stop clicked by the player stays on as the current order with its counter set,
            // while one from elsewhere leaves the unit without any. It is stored after
            // ClearPrimaryTarget, which would otherwise clear it again.
            target->Counter = 20;
            HoldTarget(CurrentTarget, target);
        }
        return true;
    case TARGET_TASK_DIE:
        StartDying(-1);
        return true;
    case TARGET_TASK_BOOMDIE:
        DiedByBoom = true;
        StartDying(-1);
        return true;
    case TARGET_TASK_DISAPPEAR:
        // The removal is only marked here, so the unit still exists while the code that called
        // this finishes with it.
        PendingRemoval = true;
        return true;
    case TARGET_TASK_CHANGE_BEHAVIOR:
        SetBehavior(target->Behavior);
        return true;
    case TARGET_TASK_HIDE_OUTERGUNNERS:
        for (GGunner* gunner : Gunners)
            gunner->HideOuterGunner();
        return true;
    case TARGET_TASK_UNHIDE_OUTERGUNNERS:
        for (GGunner* gunner : Gunners)
            gunner->UnhideOuterGunner();
        return true;
    case TARGET_TASK_HOLDFIRE_ON:
        SetHoldFire(true);
        return true;
    case TARGET_TASK_HOLDFIRE_OFF:
        SetHoldFire(false);
        return true;
    case TARGET_TASK_CAST_SMOKE:
        CastSmoke();
        return true;
    default:
        return false;
    }
}

void GUnit::ClearPrimaryTarget()
{
    // The current order goes first, since ending it also frees a claimed cover and resets the
    // driver. Then each held order is released in turn; the orders waiting in the queue are left
    // alone.
    EndCurrentTarget();
    HoldTarget(PrimaryTarget, nullptr);
    HoldTarget(NextCurrentTarget, nullptr);
    HoldTarget(InterruptedMoveTarget, nullptr);
}

// --- Applying an order --------------------------------------------------------

void GUnit::ApplyTarget(GTarget* target)
{
    if (target == nullptr)
        return;
    if (CurrentTarget != nullptr && CurrentTarget->IsEqual(target, false))
        return;
    // The target may be the primary order that a release below lets go.
    target->AddRef();
    // Every way out after the reference taken above must give it back once, through this helper or
    // by a direct release. An applied order also clears the waiting one, since it has taken its
    // place; a refused or parked order leaves that one held.
    auto finish = [&](bool applied) {
        if (applied)
            HoldTarget(NextCurrentTarget, nullptr);
        ShootAtInvulnerableEnemies = false;
        target->Release();
    };
    if (!CanSwitchOrderNow())
    {
        HoldTarget(NextCurrentTarget, target);
        finish(false);
        return;
    }
    // A move to cover that is replaced before it is done frees its cover point. This reads the old
    // current order, so it has to come before the new one is stored.
    if (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_MOVE_TO_COVER &&
        CoverUnitIdx == CurrentTarget->UnitIdx)
        CoverUnitIdx = -1;
    if (MainGunner >= 0 && MainGunner < Gunners.GetCount() && !target->GivenBySupplyUnit)
    {
        // An engineer who was repairing or modding goes back to his usual gunner for a new order.
        // Orders from a supply vehicle are exempt, so he keeps his tool while he works for it.
        const GGunnerType held = Gunners[MainGunner]->GetGunnerType();
        if (held == GUNNERTYPE_SUPPLY || held == GUNNERTYPE_MODDER)
            MainGunner = Prototype->MainGunner;
    }

    GDriver* driver = GetActiveDriver();
    auto becomeCurrent = [&]() { HoldTarget(CurrentTarget, target); };
    // This passes on CurrentTarget, so becomeCurrent has to run first. Hidden units stay put, and
    // ferries are steered by their docking case alone.
    auto toDriver = [&]() {
        if (driver != nullptr && !Hidden && Prototype->UnitType != UNITTYPE_FERRY)
            driver->SetTarget(CurrentTarget);
    };
    // The order being applied may be a step towards a larger primary order, and failing at the
    // step must not throw that larger order away.
    auto dropPrimary = [&]() {
        if (PrimaryTarget == target)
            HoldTarget(PrimaryTarget, nullptr);
    };

    const GTargetTask task = target->Task;
    if (IsGunnerTask(task))
    {
        target->TargetRange = TARGET_RANGE_OK;
        int32 gunnerIdx = MainGunner;
        if (Prototype->IsInfantry() || OneOperatorHandlesOneOfAllGunners())
        {
            // Infantry, and units where one operator serves all guns, pick a gunner that suits the
            // task and target. The others keep their main gunner. If none suits, the order is
            // dropped without becoming current.
            gunnerIdx = ChooseGunnerForTarget(target->GunnerType, target->Type, target->UnitIdx);
            if (gunnerIdx < 0)
            {
                dropPrimary();
                target->Release();
                return;
            }
        }
        target->MainAttackerGunner = gunnerIdx;
        // Compared a second time, now that the range and the gunner are filled in. If the running
        // order proves equal, it goes on undisturbed.
        if (CurrentTarget != nullptr && CurrentTarget->IsEqual(target, false))
        {
            target->Release();
            return;
        }
        const GGunner* gunner = gunnerIdx >= 0 && gunnerIdx < Gunners.GetCount() ? Gunners[gunnerIdx] : nullptr;
        // Tools and charges work only up close, so the order starts as out of range and the unit
        // travels first. On arrival OnDriverReachedTarget sets the range to OK and the work can
        // begin.
        if ((gunner != nullptr && !gunner->IsWeapon()) || target->GunnerType == GUNNERTYPE_C4)
            target->TargetRange = TARGET_RANGE_TOOFAR;
        // A supply or modder gunner takes over as main gunner at once. Another choice goes through
        // a gunner change on vehicles, but on infantry only for a bomb.
        if (gunner != nullptr && gunnerIdx != MainGunner)
        {
            const GGunnerType type = gunner->GetGunnerType();
            if (type == GUNNERTYPE_SUPPLY || type == GUNNERTYPE_MODDER)
                MainGunner = gunnerIdx;
            else if (!Prototype->IsInfantry() || type == GUNNERTYPE_BOMB)
                StartGunnerChange(gunnerIdx, 0, false);
        }
        if (target->MainAttackerGunner < 0)
            target->MainAttackerGunner = MainGunner;
        const GUnit* victim = target->Type == TARGET_TYPE_UNIT ? World.GetUnit(target->UnitIdx) : nullptr;
        if (victim != nullptr && gunner != nullptr && !gunner->CanAttackUnit(victim))
        {
            if (PrimaryTarget == target)
            {
                if (target->MouseTarget && World.IsLocalPlayer(Player))
                    GetCombatLogic().PlaySpeech(WorldIdx, "CantAttack");
                HoldTarget(PrimaryTarget, nullptr);
            }
            target->Release();
            return;
        }
        target->UseAlternativePoint = false;
        becomeCurrent();
        if (target->GunnerType == GUNNERTYPE_BOMB)
            ChangeUnitState(UNITSTATE_LAY, false);
        // Asked after a bomb order has told the unit to lie down, so the driver gets a target only
        // if the resulting state allows movement.
        if (CanMoveInState())
            toDriver();
        finish(true);
        return;
    }

    switch (task)
    {
    case TARGET_TASK_DROP_GEAR:
        ClearActiveDriverTarget();
        becomeCurrent();
        DropEquipment();
        break;
    case TARGET_TASK_CHANGE_UNITSTATE:
        ClearActiveDriverTarget();
        ChangeUnitState(target->UnitState, false);
        becomeCurrent();
        break;
    case TARGET_TASK_SUPPLY:
    case TARGET_TASK_EQUIP_UNIT:
    {
        target->TargetRange = TARGET_RANGE_OK;
        becomeCurrent();
        // The served unit shows the service mark while this unit's
        // engineers work on it.
        if (auto* served = dynamic_cast<GContainerUnit*>(World.GetUnit(target->UnitIdx)))
            served->ServingUnitIdx = WorldIdx;
        // The service starts in the frame the order is taken (and may end
        // the order there: this call holds its own reference).
        if (task == TARGET_TASK_SUPPLY)
            RefreshSupplyService(target);
        else
            RefreshEquipService(target);
        break;
    }
    case TARGET_TASK_DETONATE_C4:
        // Without a live charge the order changes nothing.
        if (auto* charge = dynamic_cast<GProjectileUnit*>(World.GetUnit(C4ProjectileIdx));
            charge != nullptr && !charge->Dying)
            charge->Detonate();
        // The detonation never becomes the current order. It is finished as not applied, so an
        // order that was waiting its turn remains held.
        dropPrimary();
        finish(false);
        return;
    case TARGET_TASK_PATROL_WAIT:
        becomeCurrent();
        ClearActiveDriverTarget();
        break;
    case TARGET_TASK_DOCK:
    {
        // The ferry sails to where the dock takes a ferry of its size.
        const auto* dock = dynamic_cast<const GDockUnit*>(World.GetUnit(target->UnitIdx));
        // A ferry carries no crew: its own driver sails it.
        if (driver == nullptr && !Drivers.IsEmpty())
        {
            SetActiveDriver(0);
            driver = GetActiveDriver();
        }
        if (dock == nullptr || driver == nullptr)
        {
            dropPrimary();
            finish(false);
            return;
        }
        // The point lies on the ground plane, so its y is the world's z: a dock position of (30,
        // 50) becomes the point (30, water height, 50).
        const GPoint2 at = dock->GetDockPosition(Prototype->UnitSize);
        target->SetPoint(GPoint3(at.x, World.GetWaterHeight(at.x, at.y), at.y));
        becomeCurrent();
        // Set directly, because toDriver skips ferries.
        driver->SetTarget(CurrentTarget);
        break;
    }
    case TARGET_TASK_GO_ABOARD:
        if (const GUnit* ferry = World.GetUnit(target->UnitIdx);
            ferry != nullptr && ferry->GetPrototype()->UnitType == UNITTYPE_FERRY && Prototype->IsVehicle())
        {
            // A vehicle drives to the ferry's boarding point and turns its
            // back or its front to the deck, whichever way it rolls on. A
            // route that ends 6.67 or more short of it loses the order.
            const GPoint2 at = GetFerryBoardingPoint(*ferry, *this);
            GArray<GPoint2> route;
            GetRouteServices(World).SearchPath(GPoint2(Pos.x, Pos.z), at, Prototype->UnitSize, MovementMask, route);
            const float dx = route.IsEmpty() ? 0.0f : route[route.GetCount() - 1].x - at.x;
            const float dz = route.IsEmpty() ? 0.0f : route[route.GetCount() - 1].y - at.y;
            // Only the end of the route matters, and squared distances spare the root. The limit
            // is about 44.4: ending 4 and 5 off gives 41 and is accepted, 5 and 5 gives 50 and is
            // refused. No route at all is refused too.
            if (route.IsEmpty() || dx * dx + dz * dz >= (20.0f / 3.0f) * (20.0f / 3.0f))
            {
                dropPrimary();
                finish(false);
                return;
            }
            target->SetPointAndDir(GPoint3(at.x, World.GetGroundHeight(at.x, at.y), at.y), WrapHeading(ferry->Dir + kPi));
            // Already there and lined up: it rolls on at once.
            const float half = Prototype->UnitSize * 0.5f;
            const float ax = Pos.x - at.x, az = Pos.z - at.y;
            // Close means within half the unit's size, and lined up means within 0.349 radians,
            // about 20 degrees. A vehicle of size 6 thus has to stand less than 3 from the point.
            if (ax * ax + az * az < half * half && GAngle::Distance(Dir, target->Dir) < 0.349f)
            {
                becomeCurrent();
                ClearActiveDriverTarget();
                // Arrival works on CurrentTarget, so the order was made current first. It may let
                // the order go, which the reference held by this call outlasts.
                OnDriverReachedTarget();
                break;
            }
        }
        becomeCurrent();
        toDriver();
        break;
    default:
        // Unloading, docking, ferries and doors come with their kinds: here
        // they are plain orders for the driver. An unload without a point
        // happens where the unit is: its driver stops (an aircraft hovers)
        // rather than heading for the order's empty point.
        becomeCurrent();
        if (IsUnloadTask(task) && target->Type == TARGET_TYPE_NONE)
            ClearActiveDriverTarget();
        else
            toDriver();
        break;
    }
    finish(true);
}

void GUnit::ClearActiveDriverTarget()
{
    if (GDriver* driver = GetActiveDriver())
        driver->ResetToTarget(nullptr);
}

// --- Arrival ------------------------------------------------------------------

void GUnit::OnDriverReachedTarget()
{
    GTarget* current = CurrentTarget;
    if (current == nullptr)
        return;
    // Reaching an alternative point is not the end of the order. Only the flag is taken off, and
    // the order stays current.
    if (current->UseAlternativePoint)
    {
        current->UseAlternativePoint = false;
        return;
    }
    // A case that breaks goes on to the common end below, which finishes the order. One that
    // returns leaves the order in place, because work or a roll aboard still follows.
    switch (current->Task)
    {
    case TARGET_TASK_DOCK:
        if (auto* ferry = dynamic_cast<GVehicleUnit*>(this); ferry != nullptr && World.GetUnit(current->UnitIdx) != nullptr)
            ferry->DockUnitIdx = current->UnitIdx;
        break;
    case TARGET_TASK_GO_ABOARD:
        // A vehicle at a ferry's boarding point rolls aboard (the roll
        // stores it); every other boarding stores the unit here.
        if (auto* ferry = dynamic_cast<GVehicleUnit*>(World.GetUnit(current->UnitIdx));
            ferry != nullptr && ferry->GetPrototype()->UnitType == UNITTYPE_FERRY && Prototype->IsVehicle())
        {
            // Once the roll has started the order must live on until the vehicle is stored. If it
            // cannot start, the order ends below like any other.
            if (auto* self = dynamic_cast<GVehicleUnit*>(this); self != nullptr && StartRollingToFerry(*self, *ferry))
                return;
        }
        else if (GUnit* carrier = World.GetUnit(current->UnitIdx); carrier != nullptr)
        {
            if (carrier->StoreUnit(WorldIdx) && carrier->GetPrototype()->UnitType == UNITTYPE_TCS &&
                MainGunner >= 0 && MainGunner < Gunners.GetCount())
            {
                const GGunnerType held = Gunners[MainGunner]->GetGunnerType();
                if (held == GUNNERTYPE_SUPPLY || held == GUNNERTYPE_MODDER)
                    MainGunner = Prototype->MainGunner;
            }
            // The primary order is let go whether or not the carrier had room, so the unit does
            // not keep trying to board.
            HoldTarget(PrimaryTarget, nullptr);
        }
        break;
    case TARGET_TASK_PICKUP_SUPPLYBOX:
        PickUpSupplyBox(current->UnitIdx);
        break;
    case TARGET_TASK_PICKUP_EQUIPMENT:
        TakeEquipment(current->UnitIdx);
        break;
    case TARGET_TASK_DROP_GEAR:
        DropEquipment();
        break;
    case TARGET_TASK_SWAP_EQUIPMENT:
        ArriveForEquipment(*current);
        break;
    case TARGET_TASK_MOVE_TO_COVER:
        EnterCover(current->UnitIdx);
        break;
    case TARGET_TASK_REPAIR:
    case TARGET_TASK_AMMO:
    case TARGET_TASK_MEDIC:
    case TARGET_TASK_DEACTIVATE:
    case TARGET_TASK_EXECUTE_MODDING:
    case TARGET_TASK_DEPLOYMINE:
        // For these tasks arriving only starts the work: the order stays current, now in range,
        // for the gunner to carry out.
        current->TargetRange = TARGET_RANGE_OK;
        return;
    case TARGET_TASK_CHANGE_UNITSTATE:
        return;
    case TARGET_TASK_UNLOAD:
    case TARGET_TASK_UNLOAD_AND_SELECT:
    case TARGET_TASK_UNLOAD_ALL:
    case TARGET_TASK_UNLOAD_PASSENGERS:
        // A vehicle that braked for an unload order lets its people out
        // where it stopped.
        if (auto* vehicle = dynamic_cast<GVehicleUnit*>(this))
        {
            // Copied first, since letting people out may end the order and the task is still
            // needed to choose the call.
            const GTargetTask task = current->Task;
            if (task == TARGET_TASK_UNLOAD || task == TARGET_TASK_UNLOAD_AND_SELECT)
                UnloadAndSelect(*vehicle, current->UnitIdx, task == TARGET_TASK_UNLOAD_AND_SELECT);
            else
                vehicle->UnloadAll(task == TARGET_TASK_UNLOAD_PASSENGERS);
            // The driver may have been among those who got out. Nobody is left to drive, so the
            // primary order is dropped.
            if (ActiveDriver < 0)
            {
                HoldTarget(PrimaryTarget, nullptr);
                return;
            }
            // A roping or a lowering keeps its order until it ends it.
            if (CurrentTarget != current || vehicle->IsDescentRunning())
                return;
        }
        break;
    default:
        break;
    }
    if (CurrentTarget == nullptr)
        return;
    if (GetActiveDriver() != nullptr && current->PathIdx >= 0)
    {
        // A path that goes on (its continuation flag) is the path's own;
        // placed paths here end at their last node.
        if (PrimaryTarget == current)
            HoldTarget(PrimaryTarget, nullptr);
        else if (PrimaryTarget != nullptr)
            GLogger::Warning("CurrentTarget was path, PrimaryTarget is different");
        ClearCurrentTarget();
        return;
    }
    if (current->Task == TARGET_TASK_ATTACK && current->GunnerType == GUNNERTYPE_C4)
    {
        current->TargetRange = TARGET_RANGE_OK;
        return;
    }
    // The primary order is done if it is the one just finished, or if it was a building assault
    // and this was the move towards it. Any other primary order stays, and only the current step
    // ends.
    if (PrimaryTarget == current ||
        (PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_ASSAULT_BUILDING &&
         current->Task == TARGET_TASK_MOVE))
        HoldTarget(PrimaryTarget, nullptr);
    ClearCurrentTarget();
    CalcAI = true;
}

void GUnit::MoveAsideFrom(GUnit& other)
{
    // The unit passed in is the one that moves; this unit is what it makes room for. Without an
    // active driver it cannot move, and the sole case handled is a vehicle in the way of a
    // transport airplane, which is destroyed.
    GDriver* driver = other.GetActiveDriver();
    if (driver == nullptr)
    {
        if (Prototype->UnitType == UNITTYPE_TRANSPORT_AIRPLANE && other.GetPrototype()->IsVehicle())
        {
            other.DyingCounter = 0;
            other.StartDying(-1);
        }
        return;
    }
    // A unit already stepping aside is left alone. A second call would store the evasive move as
    // the interrupted one, and the real order would be lost.
    if (driver->GetMoveTarget() != nullptr && driver->GetMoveTarget()->Task == TARGET_TASK_MOVE_PRIORITY)
        return;

    const GPUnit& own = *Prototype;
    const float otherSize = other.GetPrototype()->UnitSize;
    GPoint2 point;
    int32 avoid = WorldIdx;
    const bool flier = own.IsHelicopter() || own.UnitType == UNITTYPE_TRANSPORT_AIRPLANE;
    if (flier || own.UnitType == UNITTYPE_GAS_GRENADE)
    {
        const GUnit* centre = this;
        // A helicopter or transport airplane keeps other helicopters clear of itself, but
        // everything else is sent away from its barrier unit, which is looked up separately.
        // Without a barrier nothing happens.
        if (flier && !other.GetPrototype()->IsHelicopter())
            centre = World.GetUnit(BarrierIdx);
        if (centre == nullptr)
            return;
        avoid = centre->WorldIdx;
        float dx = other.Pos.x - centre->Pos.x;
        float dz = other.Pos.z - centre->Pos.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        // Two units on the same spot have no direction between them, and dividing by the length
        // would fail, so the other one is sent along the x axis.
        if (std::fabs(dx) < 1e-6f && std::fabs(dz) < 1e-6f)
            dx = 1.0f, dz = 0.0f;
        else
            dx /= length, dz /= length;
        // Half of both sizes plus a gap of 1: sizes 4 and 6 put the other unit 6 away from the
        // centre.
        const float reach = (otherSize + centre->GetPrototype()->UnitSize) * 0.5f + 1.0f;
        point = GPoint2(centre->Pos.x + dx * reach, centre->Pos.z + dz * reach);
    }
    else
    {
        const float d = Dir;
        const float ax = other.Pos.x - Pos.x;
        const float az = other.Pos.z - Pos.z;
        // The side of the heading the other unit stands on: the cross
        // product of the heading (sin d, cos d) and the offset.
        const float side = GMath::Cos(d) * ax - GMath::Sin(d) * az;
        // The other unit leaves on the side it already stands on, square to the heading. With
        // heading 0, which looks along z, and an offset of 2 in x, side is 2 and the direction
        // becomes plus x. One standing exactly ahead counts as being on that side.
        const float across = side >= 0.0f ? d + kPi * 0.5f : d - kPi * 0.5f;
        const float sx = GMath::Sin(across);
        const float sz = GMath::Cos(across);
        if (!other.GetPrototype()->IsInfantry())
        {
            const float reach = (otherSize + own.UnitSize) * 0.5f;
            point = GPoint2(other.Pos.x + sx * reach, other.Pos.z + sz * reach);
        }
        else
        {
            // A soldier moves only as far as he still needs to. With a width of 3 and a size of 1,
            // wanted is 2.2; standing 0.5 to the side already, he goes 1.7 further.
            const float offset = ax * sx + az * sz;
            const float wanted = (own.UnitWidth + otherSize) * 0.5f + 0.2f;
            point = GPoint2(other.Pos.x + sx * (wanted - offset), other.Pos.z + sz * (wanted - offset));
        }
    }

    GTarget* aside = new GTarget(TARGET_TASK_MOVE_PRIORITY);
    aside->SetGroundPoint(World, point);
    aside->UnitIdx = avoid;
    // Supply mode and fire positions belong to the vehicle kind: the base
    // kind is in neither, so its driver steps aside and comes back.
    HoldTarget(other.InterruptedMoveTarget, driver->GetMoveTarget());
    // The extra reference keeps the interrupted order alive while SetTarget empties the field.
    // Without it the order could be freed before it is stored again below.
    GTarget* interrupted = other.InterruptedMoveTarget;
    if (interrupted != nullptr)
        interrupted->AddRef();
    driver->SetTarget(aside);
    // Taking a new target lets go of the interrupted one; keep it.
    if (interrupted != nullptr)
    {
        HoldTarget(other.InterruptedMoveTarget, interrupted);
        interrupted->Release();
    }
    aside->Release();
}

// --- Small actions --------------------------------------------------------------

bool GUnit::CanCastSmoke(float& readiness) const
{
    // The reload time is turned into frames, 20 to each unit of it: a time of 30 makes 600 frames,
    // so 300 frames after the last cast readiness is 0.5. With no reload time the caster is ready
    // at once.
    const int32 reload = GetGameVariables().SmokeCasterReloadTime * 20;
    const float elapsed = float(int64(GetUnitLogic().GetFrame()) - LastSmokerFrame);
    readiness = reload > 0 ? elapsed / float(reload) : 1.0f;
    readiness = readiness < 0.0f ? 0.0f : (readiness > 1.0f ? 1.0f : readiness);
    // The result covers the means to cast, not the reload. A caller must test readiness as well,
    // as CastSmoke does.
    return !Abandoned && !IsWreck && SmokeGrenadeCount > 0 && !Prototype->SmokeGrenadeUnit.IsEmpty();
}

void GUnit::CastSmoke()
{
    float readiness = 0.0f;
    if (!CanCastSmoke(readiness) || readiness < 1.0f)
        return;
    const GPoint3 ground(Pos.x, World.GetGroundHeight(Pos.x, Pos.z), Pos.z);
    World.CreateUnitForPlayer(Player, Prototype->SmokeGrenadeUnit.CStr(), ground, Dir, 1.0f, -1, nullptr);
    --SmokeGrenadeCount;
    LastSmokerFrame = int32(GetUnitLogic().GetFrame());
}

void GUnit::TakeEquipment(int32 equipmentUnitIdx)
{
    GUnit* equipment = World.GetUnit(equipmentUnitIdx);
    if (!Prototype->IsInfantry() || equipment == nullptr || !equipment->GetPrototype()->IsEquipment())
        return;
    // A soldier carries one piece of gear, and the index is overwritten below, so the old piece is
    // put down first or its link would be lost.
    if (World.GetUnit(EquipmentUnitIdx) != nullptr)
        DropEquipment();
    // The gear remains a unit of the world, hidden and marked as stored with its owner, so it can
    // be dropped again later. The gunner is attached once the index names the new piece.
    equipment->Hide();
    equipment->OwnerUnitIdx = WorldIdx;
    equipment->Stored = true;
    EquipmentUnitIdx = equipmentUnitIdx;
    LastOwnedGear = equipment->GetPrototype()->FileName;
    AttachEquipmentGunner();
    HoldTarget(PrimaryTarget, nullptr);
}

void GUnit::SetBehavior(int32 behavior)
{
    // Setting the same behaviour again does nothing, so the orders are refreshed only on a real
    // change.
    if (Behavior == behavior)
        return;
    Behavior = behavior;
    RefreshOrders();
}
