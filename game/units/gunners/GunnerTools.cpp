// The tool mounts' actions where a weapon would shoot: healing, repairs,
// loading ammunition, modding, disarming mines; laying the soldier's own
// tank mines; and the ends of the tool orders.
#include <cfloat>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// A need counts from the smallest positive normal float.
constexpr float kEpsilon = FLT_MIN;
// A healed soldier shows the healing marker for one second (microseconds).
constexpr uint64 kHealMarkerDelay = 1000000;
// The mine is laid 2/3 x 0.7 in front of the soldier.
constexpr float kMineReach = 2.0f / 3.0f * 0.7f;

// Chooses the call by the unit's runtime type: infantry gets the call with an extra false
// argument, other units get the amount alone.
void GiveExperience(GUnit& unit, float xp)
{
    if (auto* soldier = dynamic_cast<GInfantryUnit*>(&unit))
        soldier->AddExperience(xp, false);
    else
        unit.AddExperience(xp);
}

// The experience of a healed or repaired hit point: paid against the
// target's buffer for the player, and only while the damage the player's
// side dealt to it is healed back (balance 0 or more).
template <typename Award> void PayForHitPoints(GUnit& target, int32 player, float amount, Award award)
{
    // The player number indexes both arrays below, so an owner outside 0 to kPlayerCount - 1 has
    // to leave first.
    if (player < 0 || player >= kPlayerCount)
        return;
    // The buffer is charged before it is tested, so the amount that empties it earns nothing. With
    // buffer 50, balance -30 and three heals of 20, the first leaves 30 and a balance of -10, the
    // second leaves 10 and a balance of 10, both unpaid. The third takes the buffer to -10, which
    // is set back to 0, again unpaid.
    target.HPBufferForHealingXP[player] -= amount;
    if (target.HPBufferForHealingXP[player] > 0.0f)
    {
        // The balance is read before this amount is added, so the heal that lifts it past 0 is not
        // paid itself; only a later one can be.
        if (target.HPBalanceForHealingXP[player] >= 0.0f)
            award();
        target.HPBalanceForHealingXP[player] += amount;
    }
    else
        target.HPBufferForHealingXP[player] = 0.0f;
}
} // namespace

// --- The mount -------------------------------------------------------------------------

void GGunner::SetOwner(GUnit* owner, const GPUnit* ownerPrototype, GUnitAnimation* animation, int gunnerIdx)
{
    OwnerUnit = owner;
    OwnerPrototype = ownerPrototype;
    Animation = animation;
    GunnerIdx = gunnerIdx;
}

void GGunner::ReleaseModel()
{
    // The early return together with the cleared pointer below lets this be called again with no
    // model held.
    if (Model == nullptr)
        return;
    Model->Detach();
    Model->SetFlags(0);
    Model->Release();
    Model = nullptr;
}

// Shared by the tool actions once they go ahead: the counter restarts from the full ReshotTime,
// and unload also empties the mount, so it must be loaded before its next use.
void GGunner::MarkToolInUse(bool unload)
{
    ContinuousShootingStarted = true;
    ContinuousShotCounter = Prototype->ReshotTime;
    if (unload)
        Loaded = false;
}

// Needs a unit target that is still wounded, else the shooting stops. A dying patient still costs
// a use of the tool, because the mount is marked before that test, but receives no hit points and
// brings no experience.
void GGunner::Heal(GTarget* target)
{
    GUnit* patient = target != nullptr && target->Type == TARGET_TYPE_UNIT ? World->GetUnit(target->UnitIdx) : nullptr;
    if (patient == nullptr || !IsWoundedUnit(*patient))
    {
        StopShooting();
        return;
    }
    MarkToolInUse(true);
    if (patient->Dying)
        return;
    const float h = float(GetGameVariables().HealPack) * OwnerUnit->GetHealBonus();
    patient->SetTimestampFromNow(kHealMarkerDelay);
    patient->AddHealing(h);
    GUnit* medic = OwnerUnit;
    // The award runs inside the call or not at all, so capturing locals by reference is fine here.
    PayForHitPoints(*patient, medic->Player, h,
                    [&] { GiveExperience(*medic, GetGameVariables().XpForHealingOneHp * h); });
}

// Hands out one repair pack and then ends the owner's order. A vehicle without repair need only
// stops the shooting and leaves the order's targets in place; a dying one gets no hit points, yet
// the order still ends.
void GGunner::Repair(GTarget* target)
{
    GUnit* vehicle = target != nullptr && target->Type == TARGET_TYPE_UNIT ? World->GetUnit(target->UnitIdx) : nullptr;
    if (vehicle == nullptr || vehicle->GetRepairNeed() < kEpsilon)
    {
        StopShooting();
        return;
    }
    MarkToolInUse(true);
    GUnit* owner = OwnerUnit;
    if (!vehicle->Dying)
    {
        // Only infantry owners apply their repair bonus; other owners give the plain pack. With a
        // pack of 100 and a bonus of 1.5, a soldier repairs 150 and a vehicle 100.
        const float factor = owner->GetPrototype()->IsInfantry() ? owner->GetRepairBonus() : 1.0f;
        const float amount = float(GetUnitLogic().GetRepairPack()) * factor;
        vehicle->Repair(amount);
        const int32 ownerIdx = owner->WorldIdx;
        PayForHitPoints(*vehicle, owner->Player, amount, [&] {
            const float xp = GetGameVariables().XpForRepairingOneHp * amount;
            // Follows two links to find who shares the experience: the owner's supply unit, then
            // that unit's leader hero. If either is absent, or the owner is a hero itself, the
            // owner keeps everything.
            const GUnit* truck = World->GetUnit(owner->OwnerSupplyUnitIdx);
            GUnit* hero = truck != nullptr ? World->GetUnit(truck->LeaderHeroIdx) : nullptr;
            if (!owner->IsHero() && hero != nullptr && hero != owner && !hero->Dying)
            {
                // The two parts add up to the whole: with 10 experience and a factor of 0.25, the
                // hero gets 2.5 and the owner 7.5.
                const float share = GetGameVariables().XPToDonorHero * xp;
                GiveExperience(*hero, share);
                if (World->GetUnit(ownerIdx) == owner)
                    GiveExperience(*owner, xp - share);
            }
            else
                GiveExperience(*owner, xp);
        });
        owner->ForcedRepMod = -1.0f;
        owner->CarriedCargo = 0;
    }
    owner->FinishRepairTask();
}

// Follows the same path as Repair, with ammunition need as the test and no experience paid. The
// cargo is spent only when the vehicle is not dying, while the order ends in both cases.
void GGunner::LoadAmmoInto(GTarget* target)
{
    GUnit* vehicle = target != nullptr && target->Type == TARGET_TYPE_UNIT ? World->GetUnit(target->UnitIdx) : nullptr;
    if (vehicle == nullptr || vehicle->GetAmmoNeed() < kEpsilon)
    {
        StopShooting();
        return;
    }
    MarkToolInUse(true);
    if (!vehicle->Dying)
    {
        vehicle->Resupply();
        OwnerUnit->CarriedCargo = 0;
    }
    OwnerUnit->FinishAmmoTask();
}

// The target argument is not used: FinishModdingTask reads the unit and its new prototype from the
// owner's own target slots. The mount stays loaded, unlike after the other tools.
void GGunner::Modify(GTarget* target)
{
    (void)target;
    MarkToolInUse(false);
    OwnerUnit->FinishModdingTask();
}

// Unlike Heal and Repair, this has no early exit: with no live mine at the target, the tool is
// still used up and the order still ends.
void GGunner::Deactivate(GTarget* target)
{
    MarkToolInUse(true);
    GUnit* owner = OwnerUnit;
    const int32 mineIdx = target != nullptr && target->Type == TARGET_TYPE_UNIT ? target->UnitIdx : -1;
    if (auto* mine = dynamic_cast<GMineUnit*>(World->GetUnit(mineIdx)); mine != nullptr && !mine->Dying)
    {
        // Set before RemoveUnit, while the mine object can still be reached.
        mine->Deactivated = true;
        GiveExperience(*owner, float(GetGameVariables().XpForDeactivating));
        // The mine leaves the world now: its index is not used again here.
        World->RemoveUnit(mineIdx);
    }
    owner->FinishDeactivateTask();
}

// --- The owner's side ------------------------------------------------------------------

void GUnit::DeployMine()
{
    auto* pack = dynamic_cast<GEquipmentUnit*>(World.GetUnit(EquipmentUnitIdx));
    // Does nothing unless an infantry unit carries tank mines; the null test must come before the
    // pack's kind is read.
    if (!Prototype->IsInfantry() || pack == nullptr ||
        pack->GetKindPrototype()->EquipmentType != EQUIPMENT_TYPE_TANKMINE)
        return;
    const GPEquipmentUnit& kind = *pack->GetKindPrototype();
    // GPoint2 holds the ground plane, so its y is the world's z. Dir 0 gives a sine of 0 and a
    // cosine of 1, which puts the spot straight along +z.
    GPoint2 spot(Pos.x + GMath::Sin(Dir) * kMineReach, Pos.z + GMath::Cos(Dir) * kMineReach);
    // The circle's radius is half of the pack's UnitSize. If it is blocked, the mine goes down at
    // the soldier's own position instead.
    if (GetRouteServices(World).IsCircleBlocked(GCircle(GVector2(spot.x, spot.y), kind.UnitSize * 0.5f),
                                                MovementMask))
        spot = GPoint2(Pos.x, Pos.z);
    const GPoint3 ground(spot.x, World.GetGroundHeight(spot.x, spot.y), spot.y);
    if (World.CreateUnitForPlayer(Player, kind.UnitToDeployFileName.CStr(), ground, 0.0f, 1.0f, -1, "") < 0)
        GLogger::Warning("Mine '%s' cannot be created", kind.UnitToDeployFileName.CStr());
    // The pack is looked up again: making the mine may have moved the heap.
    pack = dynamic_cast<GEquipmentUnit*>(World.GetUnit(EquipmentUnitIdx));
    if (pack != nullptr && --pack->ActualPieces <= 0)
    {
        OwnedGear = GBaseString<char>();
        // The index is kept in a local because the field is reset to -1 before the empty pack is
        // removed.
        const int32 packIdx = EquipmentUnitIdx;
        DetachEquipmentGunner();
        EquipmentUnitIdx = -1;
        World.RemoveUnit(packIdx);
    }
    if (PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_DEPLOYMINE)
        HoldTarget(PrimaryTarget, nullptr);
    if (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_DEPLOYMINE)
        ClearCurrentTarget();
    // Runs after both slots have lost the mine order, so the gunners' tasks are worked out without
    // it.
    RefreshGunnerTasks();
    // MainGunner may lie outside the gunner list, and then no change of gunner is started.
    if (Prototype->MainGunner >= 0 && Prototype->MainGunner < Gunners.GetCount())
        StartGunnerChange(Prototype->MainGunner, 1, false);
}

namespace
{
// Releases a target of the task from the slot; true when it did.
bool DropTask(GTarget*& slot, GTargetTask task)
{
    if (slot == nullptr || slot->Task != task)
        return false;
    HoldTarget(slot, nullptr);
    return true;
}
} // namespace

// Called by GGunner::Repair after the pack is given. The order can sit in either slot or both, so
// each is tested by itself and other tasks stay untouched.
void GUnit::FinishRepairTask()
{
    HasStuffToRepair = false;
    DropTask(PrimaryTarget, TARGET_TASK_REPAIR);
    DropTask(CurrentTarget, TARGET_TASK_REPAIR);
    RefreshGunnerTasks();
}

void GUnit::FinishAmmoTask()
{
    HasAmmoToLoad = false;
    DropTask(PrimaryTarget, TARGET_TASK_AMMO);
    DropTask(CurrentTarget, TARGET_TASK_AMMO);
    RefreshGunnerTasks();
}

void GUnit::FinishModdingTask()
{
    // One conversion per call: the first target with the task converts,
    // a second one is only released.
    int32 convert = -1;
    GBaseString<char> into;
    for (GTarget** slot : {&PrimaryTarget, &CurrentTarget})
    {
        if (*slot == nullptr || (*slot)->Task != TARGET_TASK_EXECUTE_MODDING)
            continue;
        if (convert < 0)
        {
            // Index and name are copied out before the slot is released, since the target may not
            // outlive HoldTarget.
            convert = (*slot)->UnitIdx;
            into = (*slot)->StringParam;
        }
        HoldTarget(*slot, nullptr);
    }
    RefreshGunnerTasks();
    // The replacement comes last, working only from the copied values, when this unit's slots no
    // longer refer to the order. The unit is looked up first, as it may have left the world.
    if (convert >= 0 && World.GetUnit(convert) != nullptr)
        World.ReplaceUnitByPrototype(convert, into.CStr(), true);
}

// Ends the order like the repair and ammunition versions, then also starts the change back to the
// main gunner, as DeployMine does.
void GUnit::FinishDeactivateTask()
{
    DropTask(PrimaryTarget, TARGET_TASK_DEACTIVATE);
    DropTask(CurrentTarget, TARGET_TASK_DEACTIVATE);
    RefreshGunnerTasks();
    if (Prototype->MainGunner >= 0 && Prototype->MainGunner < Gunners.GetCount())
        StartGunnerChange(Prototype->MainGunner, 1, false);
}
