// What a unit carries, what it needs of a supply truck, how a resupply and a
// repair restore it, which friend a medic or a supply truck serves on its
// own, the engineers of a supply truck, and taking, lending and dropping
// equipment.
#include <cfloat>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// A need counts only above the smallest positive normal float.
constexpr float kEpsilon = FLT_MIN;

// Null both for a missing unit and for one whose prototype is no equipment, so callers need a
// single test.
const GPEquipmentUnit* EquipmentPrototypeOf(const GUnit* unit)
{
    return unit != nullptr ? dynamic_cast<const GPEquipmentUnit*>(unit->GetPrototype()) : nullptr;
}

GPUnit* FindUnitPrototype(const char* name)
{
    // A missing registry, a null name and an empty name all give null, so callers can pass an
    // unset file name directly.
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    if (prototypes == nullptr || name == nullptr || name[0] == 0)
        return nullptr;
    return prototypes->FindPrototype(name, false, true);
}

// The passive flag of an equipment type (15-18), null for any other.
bool* PassiveFlag(GPassiveEquipments& items, GEquipmentType type)
{
    switch (type)
    {
    case EQUIPMENT_TYPE_MINEDETECTOR:
        return &items.MineDetector;
    case EQUIPMENT_TYPE_NIGHTVISION:
        return &items.NightVision;
    case EQUIPMENT_TYPE_GASMASK:
        return &items.GasMask;
    case EQUIPMENT_TYPE_CAMOUFLAGE:
        return &items.Camouflage;
    default:
        return nullptr;
    }
}

bool PassiveFlagValue(const GPassiveEquipments& items, GEquipmentType type)
{
    // The const_cast only lets both versions share one switch; the flag is read and never written
    // here.
    const bool* flag = PassiveFlag(const_cast<GPassiveEquipments&>(items), type);
    return flag != nullptr && *flag;
}

// Pairs with PassiveFlag: both must know the same types, because callers take a non-null name as
// proof that the type is passive.
const GBaseString<char>* PassiveFileName(GEquipmentType type)
{
    const GGameVariables& variables = GetGameVariables();
    switch (type)
    {
    case EQUIPMENT_TYPE_MINEDETECTOR:
        return &variables.MineDetectorEquipFileName;
    case EQUIPMENT_TYPE_NIGHTVISION:
        return &variables.NightvisionEquipFileName;
    case EQUIPMENT_TYPE_GASMASK:
        return &variables.GasMaskEquipFileName;
    case EQUIPMENT_TYPE_CAMOUFLAGE:
        return &variables.CamoflageEquipFileName;
    default:
        return nullptr;
    }
}

} // namespace

// --- What the unit carries --------------------------------------------------------

bool GUnit::HasEquipment(GEquipmentType type) const
{
    // Passive types are decided by their flag alone; the held item is not looked at.
    if (PassiveFileName(type) != nullptr)
        return PassiveFlagValue(PassiveEquipments, type);
    const GPEquipmentUnit* held = EquipmentPrototypeOf(World.GetUnit(EquipmentUnitIdx));
    return held != nullptr && held->EquipmentType == type;
}

GPUnit* GUnit::GetEquipmentPUnit(GEquipmentType type) const
{
    // A passive item has no unit in the world, so its prototype is found through the configured
    // file name, and only if the flag is set.
    if (const GBaseString<char>* name = PassiveFileName(type))
        return PassiveFlagValue(PassiveEquipments, type) ? FindUnitPrototype(name->CStr()) : nullptr;
    const GUnit* held = World.GetUnit(EquipmentUnitIdx);
    const GPEquipmentUnit* prototype = EquipmentPrototypeOf(held);
    return prototype != nullptr && prototype->EquipmentType == type ? held->GetPrototype() : nullptr;
}

// Gives how full the held item is, from 0 to 1, and 0 if nothing is held. ArriveForEquipment takes
// this share off the price of a new item.
float GUnit::GetEquipmentAmmoRatio(const char* name) const
{
    const auto* held = dynamic_cast<const GEquipmentUnit*>(World.GetUnit(EquipmentUnitIdx));
    if (held == nullptr)
        return 0.0f;
    const GPEquipmentUnit& prototype = *held->GetKindPrototype();
    // Mines are counted in pieces: 3 left of 4 gives 0.75. A prototype with no pieces gives 0 and
    // avoids the division.
    if (prototype.EquipmentType == EQUIPMENT_TYPE_TANKMINE)
        return prototype.Pieces > 0 ? float(held->ActualPieces) / float(prototype.Pieces) : 0.0f;
    // The ammunition counts only if the held item is the one named; another weapon gives 0.
    if (name != nullptr && prototype.FileName.CompareCStr(name, true) == 0 &&
        !held->GetGunners().IsEmpty())
        return held->GetGunners()[0]->Ammo;
    return 0.0f;
}

GBaseString<char> GUnit::GetEquipmentName() const
{
    const GUnit* held = World.GetUnit(EquipmentUnitIdx);
    return held != nullptr ? held->GetPrototype()->FileName : GBaseString<char>();
}

bool GUnit::HasPassiveEquipmentOfUnit(const char* fileName) const
{
    const GPEquipmentUnit* prototype = dynamic_cast<const GPEquipmentUnit*>(FindUnitPrototype(fileName));
    // The file name leads to the prototype, and its type then selects the flag; an unknown name is
    // simply false.
    return prototype != nullptr && PassiveFlagValue(PassiveEquipments, prototype->EquipmentType);
}

// Units that are no containers always may; a container must be of one kind and in supply mode at
// the moment.
bool GUnit::CanHandOutEquipment() const
{
    if (!Prototype->IsContainer())
        return true;
    const auto* truck = dynamic_cast<const GVehicleUnit*>(this);
    return Prototype->UnitType == UNITTYPE_TCS && truck != nullptr && truck->IsInSupplyMode();
}

// --- Ammunition and repair -----------------------------------------------------------

float GUnit::GetAmmoNeed() const
{
    if (!Prototype->IsVehicle())
        return 0.0f;
    float need = 0.0f;
    const GGunner* first = Gunners.IsEmpty() ? nullptr : Gunners[0];
    // Guns with endless ammunition and plain bullet weapons never ask for supplies.
    if (first != nullptr && !first->HasInfiniteAmmo() && first->GetWeaponType() != WEAPONTYPE_BULLET)
        need = 1.0f - first->Ammo;
    if (!Prototype->SmokeGrenadeUnit.IsEmpty() && Prototype->SmokeCasterCount > 0)
        need += SmokeGrenadeCount < Prototype->SmokeCasterCount ? 1.0f : 0.0f;
    if (first != nullptr)
    {
        const GPGunner& gun = *first->GetOwnPrototype();
        // A large magazine may lack almost one load before it counts: with Ammo 40 and AmmoLoad 5
        // the allowance is 4/40, so a gun at 0.95 needs nothing.
        if (gun.Ammo > 20)
            need -= float(gun.AmmoLoad - 1) / float(gun.Ammo);
    }
    // The allowance can push the sum below zero, which would otherwise upset the comparisons
    // between units.
    return need < 0.0f ? 0.0f : need;
}

// The counterpart of GetAmmoNeed, in the same fractions: a load of 5 out of 40 delivered twice
// gives 0.25.
float GUnit::GetAmmoDelivered(int32 count) const
{
    float delivered = 0.0f;
    if (!Gunners.IsEmpty())
    {
        const GPGunner& gun = *Gunners[0]->GetOwnPrototype();
        if (gun.Ammo > 0)
            delivered = float(gun.AmmoLoad) / float(gun.Ammo) * float(count);
    }
    // A smoke refill counts as 1 however many grenades are missing, just as it does in the need.
    if (!Prototype->SmokeGrenadeUnit.IsEmpty() && Prototype->SmokeCasterCount > 0 &&
        SmokeGrenadeCount < Prototype->SmokeCasterCount)
        delivered += 1.0f;
    return delivered;
}

// Each call loads the first gun by one step of LoadAmmo, but fills the smoke grenades completely.
void GUnit::Resupply()
{
    if (!Gunners.IsEmpty() && Gunners[0]->Ammo < 1.0f)
        Gunners[0]->LoadAmmo();
    if (!Prototype->SmokeGrenadeUnit.IsEmpty() && Prototype->SmokeCasterCount > 0 &&
        SmokeGrenadeCount < Prototype->SmokeCasterCount)
        SmokeGrenadeCount = Prototype->SmokeCasterCount;
}

// The amount is in hit points while HP is a share of the maximum: 50 on a unit with 200 adds 0.25.
// Only vehicles are repaired.
void GUnit::Repair(float amount)
{
    if (!Prototype->IsVehicle())
        return;
    if (HP < 1.0f)
    {
        HP += amount / GetMaxHP();
        // Reached only on the call that completes the repair, since a full unit skips this block;
        // the speech therefore plays once.
        if (HP >= 1.0f)
        {
            HP = 1.0f;
            if (GetUnitLogic().HasGameLogic() && World.IsLocalPlayer(Player))
                GetCombatLogic().PlaySpeech(-1, "RepairsComplete");
        }
    }
    // The non-usable effects belong to the effect lists, which stop with
    // the flag.
    if (HP > 0.05f)
        NonUsable = false;
}

// --- Friends to serve ------------------------------------------------------------------

void GUnit::FindWoundedToHeal(int32& targetIdx, GTargetTask& task, GGunnerType& gunnerType) const
{
    // The outputs are written only when someone is found, so the caller's values stand otherwise.
    const float range = GetGameVariables().MedicRange;
    // Team 0 means no team: such players heal only their own units, or all teamless players would
    // count as friends.
    const bool ownTeamOnly = Player < 0 || Player >= kPlayerCount || World.GetPlayer(Player).Team == 0;
    float best = FLT_MAX;
    for (int32 idx : NearUnits)
    {
        const GUnit* unit = World.GetUnit(idx);
        if (unit == nullptr || unit->Hidden || unit->Dying || Player < 0 || Player >= kPlayerCount ||
            !unit->SeenByPlayer[Player] || !IsWoundedUnit(*unit))
            continue;
        const bool side = ownTeamOnly ? unit->Player == Player
                                      : unit->Player >= 0 && unit->Player < kPlayerCount &&
                                            World.GetPlayer(unit->Player).Team == World.GetPlayer(Player).Team;
        if (!side)
            continue;
        const float d2 = (unit->Pos - Pos).LengthSquared();
        // Squared distances are compared with the squared range, which avoids a square root for
        // each unit.
        if (d2 >= range * range)
            continue;
        // Later candidates win ties and near-ties within 0.2.
        if (d2 - 0.2f < best)
        {
            targetIdx = unit->WorldIdx;
            task = TARGET_TASK_MEDIC;
            gunnerType = GUNNERTYPE_MEDIC;
            best = d2;
        }
    }
}

// Picks whom to serve next: the unit already being supplied, else the truck itself if damaged,
// else a better case nearby. The outputs stay untouched if nobody qualifies.
void GUnit::FindUnitToSupply(int32& targetIdx, GTargetTask& task) const
{
    // Stays with the current unit while it needs repair, so the truck doesn't switch back and
    // forth. A need for ammunition alone doesn't hold it.
    if (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_SUPPLY)
        if (const GUnit* unit = World.GetUnit(CurrentTarget->UnitIdx);
            unit != nullptr && !unit->Hidden && unit->GetRepairNeed() > kEpsilon)
        {
            targetIdx = unit->WorldIdx;
            task = TARGET_TASK_SUPPLY;
            return;
        }
    float bestRepair = 0.0f, bestAmmo = 0.0f;
    bool usableTaken = false;
    // The truck's own damage sets the mark to beat; a nearby unit must need more repair to be
    // chosen instead.
    if (Prototype->IsVehicle() && 1.0f - HP > kEpsilon)
    {
        targetIdx = WorldIdx;
        task = TARGET_TASK_SUPPLY;
        bestRepair = 1.0f - HP;
        bestAmmo = GetAmmoNeed();
    }
    const float range = GetGameVariables().SupportRange;
    for (int32 idx : NearUnits)
    {
        const GUnit* unit = World.GetUnit(idx);
        if (unit == nullptr || unit->Hidden)
            continue;
        const float repair = unit->GetRepairNeed();
        const float ammo = unit->GetAmmoNeed();
        const bool seen = Player >= 0 && Player < kPlayerCount && unit->SeenByPlayer[Player];
        // Once a usable unit is chosen, unusable ones are passed over, however badly damaged.
        if (unit->Dying || unit->InTheAir || unit->GetPrototype()->UnitType == UNITTYPE_CIVIL_VEHICLE ||
            (unit->NonUsable && usableTaken) || unit->IsWreck || !seen || !World.AreAllies(unit->Player, Player))
            continue;
        if (repair <= kEpsilon && ammo <= kEpsilon)
            continue;
        // Repair comes before ammunition: with a best repair of 0.3, a unit needing 0.5 wins and
        // one needing 0.1 plus ammunition loses. Ammunition decides only while the best repair
        // need is zero.
        if (!(repair > bestRepair || (bestRepair < kEpsilon && ammo > bestAmmo)))
            continue;
        // The distance and smoke tests come last, so they run only for units that would win.
        if ((unit->Pos - Pos).LengthSquared() >= range * range || GetUnitLogic().IsPointInSmoke(unit->Pos))
            continue;
        targetIdx = unit->WorldIdx;
        task = TARGET_TASK_SUPPLY;
        bestRepair = repair;
        bestAmmo = ammo;
        if (!unit->NonUsable)
            usableTaken = true;
    }
}

// --- Engineers of a supply truck --------------------------------------------------------

void GUnit::AssignToSupplyUnit(int32 truckIdx)
{
    if (OwnerSupplyUnitIdx == truckIdx)
        return;
    auto* truck = dynamic_cast<GContainerUnit*>(World.GetUnit(truckIdx));
    // Callers name a live container; anything else is refused whole.
    if (truck == nullptr)
    {
        GLogger::Warning("Unit %d cannot join supply unit %d: no container", WorldIdx, truckIdx);
        return;
    }
    // An engineer belongs to one truck at a time, so the old truck must drop it before the index
    // is overwritten.
    if (OwnerSupplyUnitIdx >= 0)
        ReleaseFromSupplyUnit();
    OwnerSupplyUnitIdx = truckIdx;
    // An engineer already listed is not added again, which keeps the list free of duplicates.
    for (int32 idx : truck->ControlledEngineers)
        if (idx == WorldIdx)
            return;
    truck->ControlledEngineers.Add(WorldIdx);
}

void GUnit::ReleaseFromSupplyUnit()
{
    if (OwnerSupplyUnitIdx < 0)
        return;
    // The truck may be gone already; the engineer's own side of the link is still cleared at the
    // end.
    if (auto* truck = dynamic_cast<GContainerUnit*>(World.GetUnit(OwnerSupplyUnitIdx)))
    {
        GArray<int32>& engineers = truck->ControlledEngineers;
        // Walks backwards so that removing an entry doesn't skip the next one.
        for (int32 i = engineers.GetCount() - 1; i >= 0; --i)
            if (engineers[i] == WorldIdx)
                engineers.Remove(i);
        // Only the last engineer's leaving can end the truck's order, and only if no idle engineer
        // of the same player is within support range of this one.
        if (engineers.IsEmpty())
        {
            const float range = GetGameVariables().SupportRange;
            int32 idle = 0;
            for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
            {
                const GUnit* unit = World.GetUnit(i);
                if (unit != nullptr && unit->Player == Player &&
                    unit->GetPrototype()->UnitType == UNITTYPE_ENGINEER && !unit->Hidden &&
                    unit->PrimaryTarget == nullptr && (unit->Pos - Pos).LengthSquared() < range * range)
                    ++idle;
            }
            // Calling a further engineer is the truck's own service step;
            // without one waiting the truck's order ends here.
            if (idle == 0)
                truck->ClearPrimaryTarget();
        }
    }
    OwnerSupplyUnitIdx = -1;
}

// --- Taking, lending and dropping equipment --------------------------------------------

void GUnit::AttachEquipmentGunner()
{
    GUnit* equipment = World.GetUnit(EquipmentUnitIdx);
    if (equipment == nullptr || equipment->Gunners.IsEmpty())
        return;
    GGunner* gunner = equipment->Gunners[0];
    // A second call finds the gunner already in the list and changes nothing.
    for (const GGunner* own : Gunners)
        if (own == gunner)
            return;
    // Taken before the gunner is added, so it is the place the gunner will have: with two guns
    // already there, it gets index 2.
    const int32 index = Gunners.GetCount();
    Gunners.Add(gunner);
    gunner->SetOwner(this, Prototype, Animation, index);
    const bool militia = Prototype->UnitType == UNITTYPE_MILITIA;
    if (!gunner->IsGrenadeOrCharge() && gunner->GetOwnPrototype()->ModelHandle != 0 && !militia)
    {
        gunner->CreateModel(GetWorldScene());
        AttachModelToHolster(gunner->GetModel());
    }
    if (Animation != nullptr && Model != nullptr)
        Animation->Start(Model);
    // A grenade or charge is not taken in hand at once; the unit goes to its first gunner.
    if (gunner->IsGrenadeOrCharge() && !Gunners.IsEmpty())
        StartGunnerChange(0, 1, false);
}

// Gives the lent gunner back to its item. It needs EquipmentUnitIdx to find the item, so it must
// run before that index is cleared.
void GUnit::DetachEquipmentGunner()
{
    GUnit* equipment = World.GetUnit(EquipmentUnitIdx);
    if (equipment == nullptr || equipment->Gunners.IsEmpty())
        return;
    GGunner* gunner = equipment->Gunners[0];
    for (int32 i = Gunners.GetCount() - 1; i >= 0; --i)
        if (Gunners[i] == gunner)
        {
            // Shooting and model end while this unit still owns the gunner; after SetOwner they
            // would belong to the item.
            gunner->StopShooting();
            gunner->ReleaseModel();
            Gunners.Remove(i);
            gunner->SetOwner(equipment, equipment->Prototype, equipment->Animation, 0);
            // The removal may leave MainGunner past the end: with two gunners and MainGunner 1,
            // one remains and it falls back to 0, or to -1 when none is left.
            if (MainGunner >= Gunners.GetCount())
                MainGunner = Gunners.IsEmpty() ? -1 : 0;
            // The unit then returns to the gun its prototype prefers, if that gun is in the list.
            if (MainGunner != Prototype->MainGunner && !Gunners.IsEmpty() && Prototype->MainGunner >= 0 &&
                Prototype->MainGunner < Gunners.GetCount())
                StartGunnerChange(Prototype->MainGunner, 1, false);
            return;
        }
}

// Takes the held item away and either lays it on the ground or, in a swap, removes it from the
// world.
void GUnit::DropEquipment()
{
    auto* equipment = dynamic_cast<GEquipmentUnit*>(World.GetUnit(EquipmentUnitIdx));
    if (!Prototype->IsInfantry() || equipment == nullptr)
    {
        // Only infantry lays items down; for other units, or if the item is gone, just the index
        // is cleared.
        EquipmentUnitIdx = -1;
        return;
    }
    GArray<int32> ignore;
    ignore.Add(WorldIdx);
    // Starts at the unit's own position, so there is a place even if the search writes nothing.
    GPoint2 place(Pos.x, Pos.z);
    GetRouteServices(World).FindEmptySpace(GPoint2(Pos.x, Pos.z), equipment->GetPrototype()->UnitSize,
                                           equipment->MovementMask, ignore, place);
    OwnedGear = GBaseString<char>();
    const bool swapping = PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_SWAP_EQUIPMENT;
    const bool lends = !equipment->Gunners.IsEmpty();
    DetachEquipmentGunner();
    // Only an item with a gunner or with mines left appears on the ground; a used-up mine item is
    // released but not shown.
    const bool placed = lends || (equipment->GetKindPrototype()->EquipmentType == EQUIPMENT_TYPE_TANKMINE &&
                                  equipment->ActualPieces > 0);
    const int32 equipmentIdx = EquipmentUnitIdx;
    // Cleared before the item is released or removed, so this unit never points at an item it no
    // longer holds.
    EquipmentUnitIdx = -1;
    if (!swapping)
    {
        if (placed)
        {
            const float heading = GMath::Atan2(place.x - Pos.x, place.y - Pos.z);
            equipment->Unhide(place, heading);
            equipment->Pos.y = World.GetGroundHeight(place.x, place.y);
        }
        equipment->OwnerUnitIdx = -1;
        equipment->SetSelectable(true);
        equipment->Stored = false;
    }
    else
        World.RemoveUnit(equipmentIdx);
    // Dropping may have been the order itself, so it is ended in both slots, or the unit would try
    // again with empty hands.
    for (GTarget** order : {&PrimaryTarget, &CurrentTarget})
        if (*order != nullptr && (*order)->Task == TARGET_TASK_DROP_GEAR)
        {
            if (order == &CurrentTarget)
                ClearCurrentTarget();
            else
                HoldTarget(PrimaryTarget, nullptr);
        }
}

// Completes a purchase on arrival. A vehicle receives a further order to mount the item, while
// infantry gets it at once and pays here.
void GUnit::ArriveForEquipment(const GTarget& order)
{
    // Taking the item ends the order: keep its name.
    const GBaseString<char> wantedName = order.StringParam;
    const char* name = wantedName.CStr();
    GPUnit* wanted = FindUnitPrototype(name);
    if (wanted == nullptr)
        return;
    const bool computer = Player >= 0 && Player < kPlayerCount &&
                          World.GetPlayer(Player).ControllerType == CONTROLLER_COMPUTER;
    const int32 money = Player >= 0 && Player < kPlayerCount ? World.GetPlayer(Player).Money : 0;
    if (!Prototype->IsInfantry())
    {
        const GPUnit* mounted = FindUnitPrototype(wanted->MountedEquipment.CStr());
        const int32 cost = mounted != nullptr ? mounted->Price : 0;
        // This test holds for computer players too; no money is taken here, as only the mounting
        // order is given.
        if (money < cost)
            return;
        GTarget* equip = new GTarget(TARGET_TASK_EQUIP_UNIT);
        equip->SetUnit(WorldIdx);
        equip->Point = Pos;
        equip->StringParam = wantedName;
        AssignTarget(equip, true);
        // Gives up the reference held here once the order is assigned.
        equip->Release();
        return;
    }
    const auto* item = dynamic_cast<const GPEquipmentUnit*>(wanted);
    float cost = float(wanted->Price);
    // Tested against the full price, before any discount for ammunition left. Computer players get
    // infantry items whatever they cost.
    if (item == nullptr || (money < int32(cost) && !computer))
        return;
    if (bool* flag = PassiveFlag(PassiveEquipments, item->EquipmentType))
        *flag = true;
    else
    {
        // Must be read before the new item is taken, because afterwards EquipmentUnitIdx no longer
        // leads to the old one.
        const float left = GetEquipmentAmmoRatio(name);
        const int32 created = World.CreateUnitForPlayer(Player, name, Pos, Dir, 1.0f, -1, "");
        // Without an item nothing is charged, and the old one is kept.
        if (created < 0)
        {
            GLogger::Warning("Equipment '%s' cannot be created", name);
            return;
        }
        TakeEquipment(created);
        // Only the missing part is paid: at a price of 100 with 0.75 left, the cost is 25.
        if (left > 0.0f)
            cost *= 1.0f - left;
    }
    if (!computer && Player >= 0 && Player < kPlayerCount)
        World.GetPlayer(Player).SpendMoney(uint32(cost));
}
