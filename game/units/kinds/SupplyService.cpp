// A supply truck's service: which load a vehicle needs, sending engineers
// out with one load each, calling them back aboard, the cargo they take
// and give back, and the supply box that fills the truck again. The truck
// runs its step once a logic frame while its current order is a supply or
// an equip order.
#include <cfloat>

#include "game/units/unit/Gunner.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// A need counts only above the smallest positive normal float.
constexpr float kEpsilon = FLT_MIN;
// Indices of ReceivedLeaderFactors, as the game logic fills them.
constexpr int32 kResourceLeaderFactor = 5;
constexpr int32 kRepairsLeaderFactor = 6;

// Squared, to spare the root; callers compare it with range * range.
float DistanceSq3D(const GUnit& a, const GUnit& b)
{
    return (a.Pos - b.Pos).LengthSquared();
}
} // namespace

bool GContainerUnit::IsSupplyTruck() const
{
    return Prototype->UnitType == UNITTYPE_TCS;
}

bool GContainerUnit::IsTruckInSupplyMode() const
{
    return UnitStateProperties.ActiveState == UNITSTATE_SUPPLYMODE;
}

// Returns the task the next engineer should get, or 0 for none. Loads already under way are
// counted as delivered, so that no more engineers go out than the target needs. Heavy damage comes
// before ammunition, and ammunition before the last fifth of the repair.
int32 GContainerUnit::ChooseServiceForTarget(int32 unitIdx) const
{
    const GUnit* target = World.GetUnit(unitIdx);
    if (target == nullptr)
        return 0;
    int32 repairing = 0, loading = 0;
    for (int32 idx : ControlledEngineers)
        if (const GUnit* engineer = World.GetUnit(idx); engineer != nullptr && engineer->PrimaryTarget != nullptr)
        {
            repairing += engineer->PrimaryTarget->Task == TARGET_TASK_REPAIR ? 1 : 0;
            loading += engineer->PrimaryTarget->Task == TARGET_TASK_AMMO ? 1 : 0;
        }
    const float maxHP = target->GetMaxHP();
    // HP is a fraction of the maximum while a repair pack is in points, hence the division. For
    // example, HP 0.5 of 400 with a pack of 100 and one engineer repairing gives 0.75, so another
    // repair goes first; with two repairing it gives 1.0 and only ammunition can still be wanted.
    const float expected =
        target->HP + (maxHP > 0.0f ? float(GetUnitLogic().GetRepairPack()) * float(repairing) / maxHP : 0.0f);
    const float missing = target->GetAmmoNeed() - target->GetAmmoDelivered(loading);
    if (expected < 0.8f)
        return TARGET_TASK_REPAIR;
    if (missing > kEpsilon)
        return TARGET_TASK_AMMO;
    if (expected < 1.0f)
        return TARGET_TASK_REPAIR;
    return 0;
}

// Below the limit any engineer will do. At the limit only those already on the list pass, so they
// can still be sent or recalled without the number growing.
bool GContainerUnit::MayControlEngineer(int32 engineerIdx) const
{
    if (ControlledEngineers.GetCount() < GetGameVariables().MaxControlledEngineersBySupport)
        return true;
    for (int32 idx : ControlledEngineers)
        if (idx == engineerIdx)
            return true;
    return false;
}

// Picks a stored engineer to send out, or -1. One in a passenger seat within the control limit is
// taken at once. Failing that, the last engineer found, such as one in a crew seat, goes when the
// truck controls nobody, or when he is himself the only one controlled and others are stored too.
int32 GContainerUnit::NextServiceEngineer(int32 start) const
{
    int32 last = -1;
    for (int32 i = start < 0 ? 0 : start; i < StoredUnits.GetCount(); ++i)
    {
        const GUnit* unit = World.GetUnit(StoredUnits[i].Idx);
        if (unit == nullptr || unit->Dying || unit->GetPrototype()->UnitType != UNITTYPE_ENGINEER)
            continue;
        // Noted before the seat is checked, so that the fallbacks below have a candidate even when
        // no passenger qualifies.
        last = unit->WorldIdx;
        const int32 seat = StoredUnits[i].StorePositionIdx;
        if (seat >= 0 && seat < StorePositions.GetCount() && StorePositions[seat].PositionType == POSITION_PASSENGER &&
            MayControlEngineer(last))
            return last;
    }
    if (last < 0)
        return -1;
    if (ControlledEngineers.IsEmpty())
        return last;
    if (ControlledEngineers.GetCount() == 1 && ControlledEngineers[0] == last && StoredUnits.GetCount() > 1)
        return last;
    return -1;
}

// Orders engineers of the truck's player who are outside and in range to go aboard, and takes them
// under control. It walks the world's units and not the truck's own list, so idle engineers nearby
// are gathered too. With toLimit it stops as soon as the list is full.
void GContainerUnit::CallEngineersBack(const GTarget* order, bool toLimit)
{
    const float range = GetGameVariables().SupportRange;
    const int32 limit = GetGameVariables().MaxControlledEngineersBySupport;
    const int32 served = order != nullptr && order->Type == TARGET_TYPE_UNIT ? order->UnitIdx : -1;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        if (toLimit && ControlledEngineers.GetCount() >= limit)
            return;
        GUnit* engineer = World.GetUnit(i);
        if (engineer == nullptr || engineer->Hidden || engineer->Dying || engineer->Player != Player ||
            engineer->GetPrototype()->UnitType != UNITTYPE_ENGINEER)
            continue;
        const bool ours = engineer->OwnerSupplyUnitIdx == WorldIdx;
        // An engineer who is not this truck's is left alone while he has orders of his own, and so
        // is one the limit does not admit.
        if ((!ours && engineer->PrimaryTarget != nullptr) || !MayControlEngineer(i))
            continue;
        const GTarget* current = engineer->CurrentTarget;
        // Already on his way here; a new order each frame would only replace the same one.
        if (IsTargetAt(current, TARGET_TASK_GO_ABOARD, WorldIdx))
            continue;
        // Those still working on the served unit stay at it. Without an order nobody is spared,
        // which is how a finished service calls everyone in.
        if (order != nullptr && served >= 0 &&
            (IsTargetAt(current, TARGET_TASK_REPAIR, served) || IsTargetAt(current, TARGET_TASK_AMMO, served) ||
             IsTargetAt(current, TARGET_TASK_EXECUTE_MODDING, served)))
            continue;
        // An engineer exactly at SupportRange counts as out of reach. The truck's own are then
        // released, so they no longer take up a place under the limit.
        if (DistanceSq3D(*engineer, *this) < range * range)
        {
            GTarget* aboard = new GTarget(TARGET_TASK_GO_ABOARD);
            aboard->SetUnit(WorldIdx);
            aboard->GivenBySupplyUnit = true;
            engineer->AssignTarget(aboard, false);
            aboard->Release();
            engineer->AssignToSupplyUnit(WorldIdx);
        }
        else if (ours)
            engineer->ReleaseFromSupplyUnit();
    }
}

void GContainerUnit::RecallEngineers(const GTarget* order)
{
    CallEngineersBack(order, false);
}

void GContainerUnit::RecallEngineersUpToLimit()
{
    CallEngineersBack(nullptr, true);
}

void GContainerUnit::EndServiceOrder(GTarget* order)
{
    // Clearing the two fields may give up the last references to the order, yet it is still
    // compared after the first. The extra reference keeps it alive to the end.
    order->AddRef();
    if (CurrentTarget == order)
        ClearCurrentTarget();
    if (PrimaryTarget == order)
        HoldTarget(PrimaryTarget, nullptr);
    order->Release();
}

// Lets the engineer out, gives him the task and then the order to come back aboard. Both are
// marked as given by the supply unit.
void GContainerUnit::SendEngineer(GUnit& engineer, GTarget* task)
{
    const int32 engineerIdx = engineer.WorldIdx;
    Unload(engineerIdx);
    // Unloading can end with the engineer gone from the world, so his slot is checked before he is
    // given anything.
    if (World.GetUnit(engineerIdx) != &engineer)
        return;
    task->GivenBySupplyUnit = true;
    engineer.AssignTarget(task, false);
    GTarget* aboard = new GTarget(TARGET_TASK_GO_ABOARD);
    aboard->SetUnit(WorldIdx);
    aboard->GivenBySupplyUnit = true;
    engineer.AssignTarget(aboard, true);
    aboard->Release();
    engineer.AssignToSupplyUnit(WorldIdx);
}

// One step of a supply order. It ends the order when nothing is left to do or the truck cannot do
// it; otherwise it sends engineers while there is a need, a free engineer and enough cargo, then
// calls back those who are no longer busy with the target.
void GContainerUnit::RefreshSupplyService(GTarget* order)
{
    if (order == nullptr || order->Type != TARGET_TYPE_UNIT)
        return;
    const GUnit* target = World.GetUnit(order->UnitIdx);
    const float range = GetGameVariables().SupportRange;
    const bool over = target == nullptr ||
                      (target->GetRepairNeed() < kEpsilon && target->GetAmmoNeed() < kEpsilon) ||
                      !IsTruckInSupplyMode() || DistanceSq3D(*target, *this) > range * range;
    if (over)
    {
        // The recall passes no order, so engineers still at work on the target are called in as
        // well.
        RecallEngineers(nullptr);
        EndServiceOrder(order);
        return;
    }
    const int32 targetIdx = target->WorldIdx;
    for (int32 e = NextServiceEngineer(0); e >= 0; e = NextServiceEngineer(0))
    {
        // Asked anew for each engineer, because those just sent change what the target still
        // lacks.
        const int32 task = ChooseServiceForTarget(targetIdx);
        if (task == 0)
            break;
        const bool repairsLeader = ReceivedLeaderFactors[kRepairsLeaderFactor] > 0.0f;
        // A repair costs 2 cargo under a repairs leader without a resource leader, and 1 with both
        // or with neither. Ammunition costs 1. If the cargo does not cover the cost, sending stops
        // for this frame.
        const int32 cost = task == TARGET_TASK_REPAIR && repairsLeader &&
                                   !(ReceivedLeaderFactors[kResourceLeaderFactor] > 0.0f)
                               ? 2
                               : 1;
        if (Cargo < cost)
            break;
        GUnit& engineer = *World.GetUnit(e);
        Cargo -= cost;
        if (task == TARGET_TASK_AMMO)
        {
            engineer.CarriedCargo = 1;
            engineer.ForcedRepMod = -1.0f;
            engineer.HasAmmoToLoad = true;
        }
        else
        {
            const float modifier = GetGameVariables().SkillPrototypes[SKILL_REPAIRS_LEADER].Modifier;
            engineer.CarriedCargo = cost;
            engineer.ForcedRepMod = repairsLeader ? modifier : 1.0f;
            engineer.ReceivedLeaderFactors[kRepairsLeaderFactor] = repairsLeader ? modifier : 0.0f;
            engineer.HasStuffToRepair = true;
        }
        GTarget* service = new GTarget(GTargetTask(task));
        service->SetUnit(targetIdx);
        SendEngineer(engineer, service);
        service->Release();
        // An engineer the truck could not let out would be chosen again.
        if (engineer.Stored)
            break;
    }
    RecallEngineers(order);
}

// One step of an equip order, which lasts only while the target itself still wants to swap
// equipment. Unlike supply, it uses no cargo.
void GContainerUnit::RefreshEquipService(GTarget* order)
{
    if (order == nullptr || order->Type != TARGET_TYPE_UNIT)
        return;
    const GUnit* target = World.GetUnit(order->UnitIdx);
    const float range = GetGameVariables().SupportRange;
    const bool wanted = target != nullptr && target->PrimaryTarget != nullptr &&
                        target->PrimaryTarget->Task == TARGET_TASK_SWAP_EQUIPMENT && IsTruckInSupplyMode() &&
                        DistanceSq3D(*target, *this) <= range * range;
    if (!wanted)
    {
        RecallEngineers(nullptr);
        EndServiceOrder(order);
        return;
    }
    const int32 targetIdx = target->WorldIdx;
    // One engineer at a time does the change. While one under control already has this task for
    // this target, nobody else is sent.
    bool working = false;
    for (int32 idx : ControlledEngineers)
        if (const GUnit* engineer = World.GetUnit(idx))
            working = working || IsTargetAt(engineer->PrimaryTarget, TARGET_TASK_EXECUTE_MODDING, targetIdx);
    if (!working)
        if (GUnit* engineer = World.GetUnit(NextServiceEngineer(0)))
        {
            GTarget* modding = new GTarget(TARGET_TASK_EXECUTE_MODDING);
            modding->SetUnit(targetIdx);
            // The order's string goes along to the engineer's task.
            modding->StringParam = order->StringParam;
            SendEngineer(*engineer, modding);
            modding->Release();
        }
    RecallEngineers(order);
}

// The engineer leaves the truck's control in any container, but cargo and load flags are settled
// only in a supply truck.
void GContainerUnit::TakeBackEngineer(GUnit& engineer)
{
    engineer.ReleaseFromSupplyUnit();
    if (!IsSupplyTruck())
        return;
    const int32 most = Prototype->Cargo;
    // Returned cargo never lifts the truck above its prototype's amount: with a maximum of 10, 9
    // aboard and 2 brought back give 10.
    Cargo = Cargo + engineer.CarriedCargo < most ? Cargo + engineer.CarriedCargo : most;
    // Cleared after it has been added, so the same load cannot be returned twice.
    engineer.CarriedCargo = 0;
    engineer.ForcedRepMod = -1.0f;
    engineer.HasStuffToRepair = false;
    engineer.HasAmmoToLoad = false;
}

// Fills the truck to its full cargo whatever was left in it, uses up the box and drops the order
// that led here. Any other unit or box type changes nothing.
void GContainerUnit::PickUpSupplyBox(int32 boxIdx)
{
    GUnit* box = World.GetUnit(boxIdx);
    if (!IsSupplyTruck() || box == nullptr || box->GetPrototype()->UnitType != UNITTYPE_SUPPLYBOX)
        return;
    box->Hide();
    World.RemoveUnit(boxIdx);
    Cargo = Prototype->Cargo;
    ClearPrimaryTarget();
}

// Tells whether service could start now: the truck must be fully in supply mode, not changing into
// or out of it, with cargo left. Stored engineers are looked at first, since that list is short;
// the world is searched only when none is aboard.
bool GContainerUnit::HasEngineersForService() const
{
    const GUnitStateProperties& states = UnitStateProperties;
    if (!IsSupplyTruck() || states.ActiveState != UNITSTATE_SUPPLYMODE || states.StateChanging ||
        states.StartStateChanging || Cargo < 1)
        return false;
    for (const GStoredUnitProperties& entry : StoredUnits)
        if (const GUnit* unit = World.GetUnit(entry.Idx); unit != nullptr &&
                                                          unit->GetPrototype()->UnitType == UNITTYPE_ENGINEER)
            return true;
    const float range = GetGameVariables().SupportRange;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.GetUnit(i);
        if (unit != nullptr && !unit->Hidden && !unit->Dying && unit->Player == Player &&
            unit->GetPrototype()->UnitType == UNITTYPE_ENGINEER && DistanceSq3D(*unit, *this) < range * range)
            return true;
    }
    return false;
}
