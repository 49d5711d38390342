// The AI group's use of what stands around it: infantry crews abandoned
// vehicles, boards the group's own vehicles and occupies emplacements; in
// combat the best infantry leaves the vehicles; damaged members go to a
// supply base and come back.
//
// Sorts whose keys may tie take the unit index as the last key, so every
// machine picks the same unit.

#include <algorithm>

#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// The pointer is dereferenced unchecked, so callers need a world to exist. FindTCSMember tests
// GetWorld() for null itself.
GWorld& TheWorld()
{
    return *GetWorld();
}

// The y of a GVector2 holds the world's z here, hence the names dx and dz. The result stays
// squared, so compare it with a squared radius.
float DistanceSq(const GVector2& a, const GVector2& b)
{
    const float dx = a.x - b.x, dz = a.y - b.y;
    return dx * dx + dz * dz;
}

bool IsGroundVehicle(const GPUnit& kind)
{
    return kind.IsVehicle() && !kind.IsAircraft();
}

// The SF_ artillery and air defence types are not matched, so Collect treats them as vehicles to
// crew and not as places to occupy.
bool IsEmplacementKind(const GPUnit& kind)
{
    return kind.IsBuilding() || kind.UnitType == UNITTYPE_AIRDEFENSE || kind.UnitType == UNITTYPE_ARTILLERY;
}

// Gives null for a null unit and for one that is not a container, so callers must test the result.
GContainerUnit* AsContainer(GUnit* unit)
{
    return dynamic_cast<GContainerUnit*>(unit);
}

float Product(const GAIGroupMember& entry)
{
    return entry.efficiency * entry.efficiency2;
}

// Orders by key, then by unit index.
template <typename Entry, typename Key> void SortBy(GArray<Entry>& list, bool descending, Key key)
{
    // The index tie-break ascends in both directions. Equal keys must fall through to it, because
    // std::sort does not keep the order of equal elements.
    std::sort(list.begin(), list.end(),
              [&](const Entry& a, const Entry& b)
              {
                  const float ka = key(a), kb = key(b);
                  if (ka != kb)
                      return descending ? ka > kb : ka < kb;
                  return a.idx < b.idx;
              });
}

void OrderBoard(int32 unitIdx, int32 targetIdx)
{
    // Both indices are looked up again because the lists carry indices and not pointers; a unit
    // that is gone makes the order a no-op.
    GUnit* unit = TheWorld().GetUnit(unitIdx);
    if (unit == nullptr || TheWorld().GetUnit(targetIdx) == nullptr)
        return;
    GTarget* board = new GTarget(TARGET_TASK_GO_ABOARD);
    board->SetUnit(targetIdx);
    unit->AssignTarget(board, false);
    // Gives up the hold that came with creating the target, so board must not be used after this
    // line.
    board->Release();
}

void UnloadUnit(int32 unitIdx, int32 containerIdx)
{
    // An index that names no unit does nothing, so callers can pass an OwnerUnitIdx without
    // checking it first.
    GUnit* container = TheWorld().GetUnit(containerIdx);
    if (container != nullptr && TheWorld().GetUnit(unitIdx) != nullptr)
        container->Unload(unitIdx);
}

// The vehicle's crew, passenger places, and its infantry inside.
void FillVehicle(GAIGroupVehicle& entry, GUnit& unit, bool fight, const GArray<int32>& enemies,
                 float (*efficiency2)(GUnit&, bool, const GArray<int32>&, float), float divisor)
{
    // The cast is unchecked: pass only units whose prototype is a GPContainerUnit. Collect ensures
    // this by calling here for ground vehicles only.
    const GPContainerUnit* kind = static_cast<const GPContainerUnit*>(unit.GetPrototype());
    GContainerUnit* container = AsContainer(&unit);
    // In combat the capacity comes from the live container, otherwise from the prototype.
    const int32 capacity =
        fight && container != nullptr ? container->GetStorageCapacity() : kind->StorageCapacity;
    entry.idx = unit.WorldIdx;
    entry.crewcount = kind->CrewCount;
    // Zero for vehicles, so the gunnercount that FightUsage subtracts has no effect on them; only
    // emplacement entries set it.
    entry.gunnercount = 0;
    // What remains after vehicle storage and crew. A capacity of 10 with 2 for vehicles and a crew
    // of 3 leaves 5 passenger places.
    entry.passengercount = capacity - kind->VehicleStorageCapacity - kind->CrewCount;
    entry.canheal = false;
    entry.efficiency = unit.HP;
    entry.efficiency2 = efficiency2(unit, fight, enemies, divisor);
    if (container == nullptr)
        return;
    for (const GStoredUnitProperties& stored : container->StoredUnits)
    {
        // A stored index counts only if the unit exists, is infantry and names this vehicle as its
        // owner; other stored units take no part in the counts made with walkersinside.
        GUnit* walker = TheWorld().GetUnit(stored.Idx);
        if (walker == nullptr || !walker->GetPrototype()->IsInfantry() ||
            walker->OwnerUnitIdx != unit.WorldIdx)
            continue;
        GAIGroupMember w;
        w.idx = stored.Idx;
        // Set for walkers in a vehicle as well, so the flag means inside any container.
        // OccupyBuildings drops entries that carry it.
        w.inbuilding = true;
        w.efficiency = walker->HP;
        w.efficiency2 = efficiency2(*walker, fight, enemies, 1.0f);
        entry.walkersinside.Add(w);
    }
}

float Efficiency2(GUnit& unit, bool fight, const GArray<int32>& enemies, float divisor)
{
    // Outside combat the value depends on the unit alone. In combat it is divided by firepower: HP
    // 0.5 with a maximum of 400 against a firepower of 20 gives 200 / 20 = 10. With no firepower
    // against it the unit keeps the undivided 200, which also avoids a division by zero.
    if (!fight)
        return unit.HP * unit.GetMaxHP();
    // The time the enemies need to destroy the unit: its hit points over
    // their best firepower against it.
    const float firepower = TheWorld().GetBestFirepowerAgainst(unit.WorldIdx, enemies, divisor);
    return firepower > 0.0f ? unit.HP * unit.GetMaxHP() / firepower : unit.HP * unit.GetMaxHP();
}
} // namespace

// Working lists for one RefreshUsage or FightUsage call. Entries move between them as orders are
// given, so a unit that has been assigned is not offered to the next step.
struct GAIUsageLists
{
    GArray<GAIGroupVehicle> Abandoned;
    GArray<GAIGroupVehicle> Vehicles;
    GArray<GAIGroupMember> Infantry;
    GArray<GAIGroupVehicle> Buildings;
    GArray<GAIGroupMember> Cover;
};

namespace
{
// Fills the lists in two passes: the group's members give Infantry and Vehicles, then the units
// seen near the group give Abandoned, Buildings and Cover. The lists come out unsorted; SortLists
// must follow before they are used.
void Collect(GWAIGroup& group, GAIUsageLists& lists, bool fight)
{
    GWorld& world = TheWorld();
    for (int32 i = 0; i < group.Members.GetCount(); ++i)
    {
        GUnit* unit = world.GetUnit(group.Members[i]);
        // Members on a supply trip are left out so that no boarding order replaces their way to
        // the base. They return once UpdateService clears UnderService.
        if (unit == nullptr || unit->UnderService)
            continue;
        const GPUnit& kind = *unit->GetPrototype();
        if (!IsGroundVehicle(kind))
        {
            if (!kind.IsInfantry())
                continue;
            // Infantry inside a vehicle is skipped here because FillVehicle lists it under that
            // vehicle. Infantry on foot has no owner unit and is taken, as is infantry in an
            // emplacement, which is marked inbuilding.
            GUnit* owner = world.GetUnit(unit->OwnerUnitIdx);
            if (owner != nullptr && !IsEmplacementKind(*owner->GetPrototype()))
                continue;
            GAIGroupMember entry;
            entry.idx = unit->WorldIdx;
            entry.inbuilding = owner != nullptr;
            entry.efficiency = unit->HP;
            entry.efficiency2 = Efficiency2(*unit, fight, group.EnemyIndices, 1.0f);
            lists.Infantry.Add(entry);
            continue;
        }
        // Such a vehicle gets no entry at all, so its walkers are neither unloaded nor counted and
        // nobody is sent to it.
        if (static_cast<const GPContainerUnit&>(kind).OnlyCrewCanDriveThisUnit)
            continue;
        GAIGroupVehicle entry;
        const float divisor =
            fight ? world.GetArmorTypeRatio(unit->WorldIdx, group.EnemyFirepower, group.OwnArmorCounts)
                  : 1.0f;
        FillVehicle(entry, *unit, fight, group.EnemyIndices, &Efficiency2, divisor);
        lists.Vehicles.Add(entry);
    }

    // The search circle lies around the start position, or around the nearest point of the base
    // path if there is one. With Tactic 2 it follows the group and grows: a range of 100 and a
    // fled radius of 50 give 150.
    float radius = group.MaxDefenseRange;
    GVector2 centre(group.StartPos.x, group.StartPos.y);
    if (group.Tactic == 2)
    {
        radius += GetGameVariables().AIGroupEnemyFledRadius;
        centre = group.CurrentPos;
    }
    else if (group.BasePathIdx >= 0)
        world.GetNearestPathPoint(group.BasePathIdx, group.CurrentPos, centre);
    const int32 player = group.GetPlayer();
    // Guards the SeenByPlayer index below. A group without a valid player keeps its own lists but
    // finds no abandoned vehicles or emplacements.
    if (player < 0 || player >= kPlayerCount)
        return;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = world.UnitHeap[i];
        // The edge is outside: with a radius of 100, a unit 60 and 80 away gives 10000, which is
        // not below 10000.
        if (!unit->SeenByPlayer[player] ||
            !(DistanceSq(GVector2(unit->Pos.x, unit->Pos.z), centre) < radius * radius))
            continue;
        const GPUnit& kind = *unit->GetPrototype();
        const GUnitType type = kind.UnitType;
        if (unit->Abandoned && IsGroundVehicle(kind) &&
            (type == UNITTYPE_RECON || type == UNITTYPE_TANK || type == UNITTYPE_APC ||
             type == UNITTYPE_SF_ARTILLERY || type == UNITTYPE_SF_AIRDEFENSE || type == UNITTYPE_TCS))
        {
            if (static_cast<const GPContainerUnit&>(kind).OnlyCrewCanDriveThisUnit)
                continue;
            GAIGroupVehicle entry;
            const float divisor =
                fight ? world.GetArmorTypeRatio(unit->WorldIdx, group.EnemyFirepower, group.OwnArmorCounts)
                      : 1.0f;
            FillVehicle(entry, *unit, fight, group.EnemyIndices, &Efficiency2, divisor);
            // The crew is counted from zero, so the boarding steps see only walkers they have
            // assigned themselves.
            entry.walkersinside.Clear();
            lists.Abandoned.Add(entry);
        }
        else if (IsEmplacementKind(kind) && (unit->Abandoned || unit->Player == player))
        {
            GContainerUnit* container = AsContainer(unit);
            if (container == nullptr)
                continue;
            GAIGroupVehicle entry;
            entry.idx = i;
            entry.efficiency = unit->HP;
            // The gunner count stands in for efficiency2, so sorting by Product puts sturdy
            // emplacements with many gunners first.
            entry.efficiency2 = float(unit->GetGunners().GetCount());
            // For emplacements the counts mean something else than for vehicles: crewcount is the
            // whole capacity, gunnercount the places at weapons, and passengercount the units
            // already inside. OccupyBuildings relies on this.
            entry.crewcount = fight ? container->GetStorageCapacity()
                                    : static_cast<const GPContainerUnit&>(kind).StorageCapacity;
            entry.gunnercount = unit->GetGunners().GetCount();
            entry.passengercount = container->StoredUnits.GetCount();
            lists.Buildings.Add(entry);
        }
        else if (kind.IsCoverpoint())
        {
            GAIGroupMember entry;
            entry.idx = i;
            lists.Cover.Add(entry);
        }
    }
}

// Abandoned vehicles are sorted best first, while infantry and own vehicles go weakest first, so
// weak infantry is the first to be used as crew. Combat weighs HP times efficiency2 instead of
// efficiency2 alone.
void SortLists(GAIUsageLists& lists, bool fight)
{
    // Taking the base type lets one lambda serve both the member lists and the vehicle lists.
    auto e2 = [](const GAIGroupMember& e) { return e.efficiency2; };
    auto e1 = [](const GAIGroupMember& e) { return e.efficiency; };
    if (!fight)
    {
        SortBy(lists.Abandoned, true, e2);
        SortBy(lists.Infantry, false, e2);
        SortBy(lists.Vehicles, false, e2);
        for (GAIGroupVehicle& v : lists.Vehicles)
            SortBy(v.walkersinside, true, e2);
        return;
    }
    SortBy(lists.Abandoned, true, Product);
    SortBy(lists.Infantry, false, Product);
    SortBy(lists.Vehicles, false, Product);
    // By HP only, which decides whom CrewVehicles takes from a carrier first. FightUsage sorts
    // these lists again by Product before it unloads anyone.
    for (GAIGroupVehicle& v : lists.Vehicles)
        SortBy(v.walkersinside, true, e1);
}
} // namespace

// Must run before the first boarding order. Once the status is AIS_BOARD it returns at once, so
// later calls do not stop members that already have their orders. A silent call, as made in
// combat, neither stops members nor changes the status.
void GWAIGroup::SwitchToBoarding(bool silent)
{
    if (silent || Status == AIS_BOARD)
        return;
    StopMembers(false);
    Status = AIS_BOARD;
}

// Finds crews for abandoned vehicles, first from the infantry list, then from surplus walkers in
// other vehicles. A fully crewed vehicle moves to the vehicles list, where BoardVehicles can fill
// its passenger places. The result is the group's status, so it is also true if boarding began
// before this call.
bool GWAIGroup::CrewVehicles(GArray<GAIGroupVehicle>& abandoned, GArray<GAIGroupVehicle>& vehicles,
                             GArray<GAIGroupMember>& infantry, bool silent)
{
    GWorld& world = TheWorld();
    if (abandoned.IsEmpty() || infantry.IsEmpty())
        return Status == AIS_BOARD;
    // The index advances only when the vehicle stays, because Remove moves the next entry into its
    // slot.
    for (int32 a = 0; a < abandoned.GetCount();)
    {
        GAIGroupVehicle& vehicle = abandoned[a];
        GUnit* target = world.GetUnit(vehicle.idx);
        int32 filled = 0;
        for (int32 place = 0; place < vehicle.crewcount && target != nullptr; ++place)
        {
            int32 chosen = -1;
            // Takes the first entry the vehicle accepts, so the order set by SortLists decides who
            // goes.
            for (int32 k = 0; k < infantry.GetCount() && chosen < 0; ++k)
                if (target->CanStoreUnit(infantry[k].idx))
                    chosen = k;
            if (chosen < 0)
                break;
            SwitchToBoarding(silent);
            // A copy, since the entry is removed from the list below. The same holds for the
            // walker in the second pass.
            const GAIGroupMember entry = infantry[chosen];
            // A walker in an emplacement has to leave it before the boarding order is given.
            if (entry.inbuilding)
                if (const GUnit* walker = world.GetUnit(entry.idx))
                    UnloadUnit(entry.idx, walker->OwnerUnitIdx);
            OrderBoard(entry.idx, vehicle.idx);
            vehicle.walkersinside.Add(entry);
            infantry.Remove(chosen);
            ++filled;
        }
        // With a crew of 3 and only 2 takers the vehicle stays in the abandoned list for the
        // second pass; the two orders already given stand.
        if (filled == vehicle.crewcount && target != nullptr)
        {
            // The copy must come before Remove, because vehicle refers to the slot that is
            // removed.
            vehicles.Add(vehicle);
            abandoned.Remove(a);
        }
        else
            ++a;
    }
    // Second pass: crew taken from group vehicles that carry more walkers
    // than their own crew.
    for (int32 a = 0; a < abandoned.GetCount();)
    {
        GAIGroupVehicle& vehicle = abandoned[a];
        GUnit* target = world.GetUnit(vehicle.idx);
        int32 filled = 0;
        for (int32 place = 0; place < vehicle.crewcount && target != nullptr; ++place)
        {
            bool found = false;
            for (int32 v = 0; v < vehicles.GetCount() && !found; ++v)
            {
                GAIGroupVehicle& carrier = vehicles[v];
                // A carrier keeps its own crew: with 4 walkers and a crew of 3 it gives up one,
                // then no more. Vehicles crewed in the first pass hold exactly their crew and so
                // give none.
                if (carrier.walkersinside.GetCount() <= carrier.crewcount)
                    continue;
                for (int32 w = 0; w < carrier.walkersinside.GetCount() && !found; ++w)
                {
                    const GAIGroupMember walker = carrier.walkersinside[w];
                    if (!target->CanStoreUnit(walker.idx))
                        continue;
                    SwitchToBoarding(silent);
                    UnloadUnit(walker.idx, carrier.idx);
                    OrderBoard(walker.idx, vehicle.idx);
                    vehicle.walkersinside.Add(walker);
                    carrier.walkersinside.Remove(w);
                    found = true;
                }
            }
            if (!found)
                break;
            ++filled;
        }
        if (filled == vehicle.crewcount && target != nullptr)
        {
            vehicles.Add(vehicle);
            abandoned.Remove(a);
        }
        else
            ++a;
    }
    return Status == AIS_BOARD;
}

// Fills the vehicles one after another with the infantry left over from CrewVehicles. Whoever
// finds no place stays in the list, ready for OccupyBuildings.
bool GWAIGroup::BoardVehicles(GArray<GAIGroupVehicle>& vehicles, GArray<GAIGroupMember>& infantry,
                              bool silent)
{
    GWorld& world = TheWorld();
    // Lowest HP first, so the most damaged walkers get the places when there are too few.
    SortBy(infantry, false, [](const GAIGroupMember& e) { return e.efficiency; });
    // No collector marks a vehicle as able to heal: the canheal-first order
    // keeps the list as it is, ties by unit index.
    SortBy(vehicles, true,
           [](const GAIGroupMember& e)
           { return static_cast<const GAIGroupVehicle&>(e).canheal ? 1.0f : 0.0f; });
    for (int32 k = 0; k < infantry.GetCount();)
    {
        const GAIGroupMember entry = infantry[k];
        int32 chosen = -1;
        // A vehicle with a crew of 3 and 5 passenger places is full at 8 walkers. The Add below
        // keeps this count current, so walkers still on their way hold their place.
        for (int32 v = 0; v < vehicles.GetCount() && chosen < 0; ++v)
            if (vehicles[v].walkersinside.GetCount() < vehicles[v].crewcount + vehicles[v].passengercount)
                chosen = v;
        if (chosen < 0)
        {
            ++k;
            continue;
        }
        SwitchToBoarding(silent);
        if (entry.inbuilding)
            if (const GUnit* walker = world.GetUnit(entry.idx))
                UnloadUnit(entry.idx, walker->OwnerUnitIdx);
        OrderBoard(entry.idx, vehicles[chosen].idx);
        vehicles[chosen].walkersinside.Add(entry);
        infantry.Remove(k);
    }
    return Status == AIS_BOARD;
}

// Fills the places at weapons first and then spreads the rest over the emplacements, serving listA
// completely before listB. With two emplacements of 2 gunners and 4 places each, both empty, six
// walkers go as 2 and 2, then one more to each.
bool GWAIGroup::OccupyBuildings(GArray<GAIGroupMember>& listA, GArray<GAIGroupMember>& listB,
                                GArray<GAIGroupVehicle>& buildings, bool silent)
{
    // Walkers already inside something keep their place and get no order. Counting down keeps the
    // indices still to be visited valid while entries are removed.
    for (GArray<GAIGroupMember>* list : {&listA, &listB})
        for (int32 k = list->GetCount() - 1; k >= 0; --k)
            if ((*list)[k].inbuilding)
                list->Remove(k);
    SortBy(buildings, true, Product);
    SortBy(listB, false, Product);
    // Raises the count at once, so the next walker sees the place as taken before this one
    // arrives. No unloading is needed because entries marked inbuilding are gone by now.
    auto board = [&](GArray<GAIGroupMember>& list, int32 k, GAIGroupVehicle& building)
    {
        SwitchToBoarding(silent);
        OrderBoard(list[k].idx, building.idx);
        ++building.passengercount;
        list.Remove(k);
    };
    for (GArray<GAIGroupMember>* list : {&listA, &listB})
    {
        for (int32 k = 0; k < list->GetCount();)
        {
            int32 chosen = -1;
            for (int32 b = 0; b < buildings.GetCount() && chosen < 0; ++b)
                if (buildings[b].passengercount < buildings[b].gunnercount)
                    chosen = b;
            if (chosen < 0)
                ++k;
            else
                board(*list, k, buildings[chosen]);
        }
        // The cursor moves on after each walker, whether or not a place was found, and the search
        // wraps round: with 3 buildings and the cursor at 2 it tries 2, 0, 1.
        int32 cursor = 0;
        // The test for an empty list also protects the modulo at the end of the loop from dividing
        // by zero.
        for (int32 k = 0; k < list->GetCount() && !buildings.IsEmpty();)
        {
            int32 chosen = -1;
            for (int32 step = 0; step < buildings.GetCount() && chosen < 0; ++step)
            {
                const int32 b = (cursor + step) % buildings.GetCount();
                if (buildings[b].passengercount < buildings[b].crewcount)
                    chosen = b;
            }
            if (chosen < 0)
                ++k;
            else
                board(*list, k, buildings[chosen]);
            cursor = (cursor + 1) % buildings.GetCount();
        }
    }
    return Status == AIS_BOARD;
}

// Infantry riding in vehicles is left alone; only those whose owner is an emplacement get out.
void GWAIGroup::UnloadFromEmplacements()
{
    GWorld& world = TheWorld();
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        const GUnit* unit = world.GetUnit(Members[i]);
        if (unit == nullptr || !unit->GetPrototype()->IsInfantry())
            continue;
        const GUnit* owner = world.GetUnit(unit->OwnerUnitIdx);
        if (owner != nullptr && IsEmplacementKind(*owner->GetPrototype()))
            UnloadUnit(Members[i], unit->OwnerUnitIdx);
    }
}

// The usage step outside combat. It returns whether the group is boarding, and its calls are not
// silent, so the first order stops the members and sets AIS_BOARD.
bool GWAIGroup::RefreshUsage(bool allowBuildings)
{
    if (!EnableAdvancedVehicleUsage && !EnableAdvancedBuildingUsage)
        return false;
    GAIUsageLists lists;
    Collect(*this, lists, false);
    SortLists(lists, false);
    bool boarding = false;
    if (EnableAdvancedVehicleUsage)
    {
        // The call stands left of the || so that it runs even when boarding is already true;
        // swapped, the short circuit would skip it. Crewing comes first because it adds vehicles
        // whose passenger places the next step can fill.
        boarding = CrewVehicles(lists.Abandoned, lists.Vehicles, lists.Infantry, false) || boarding;
        boarding = BoardVehicles(lists.Vehicles, lists.Infantry, false) || boarding;
    }
    if (EnableAdvancedBuildingUsage && allowBuildings)
    {
        // There is no second group of walkers outside combat, so listB is empty.
        GArray<GAIGroupMember> none;
        boarding = OccupyBuildings(lists.Infantry, none, lists.Buildings, false) || boarding;
    }
    if (!allowBuildings)
        UnloadFromEmplacements();
    return boarding;
}

// The combat step: strong walkers leave the vehicles as fighters, weak ones board, and what
// remains occupies emplacements. It passes silent, so the group's status stays as it is and its
// members are not stopped.
void GWAIGroup::FightUsage(float aggression)
{
    if (!EnableAdvancedVehicleUsage && !EnableAdvancedBuildingUsage)
        return;
    GAIUsageLists lists;
    Collect(*this, lists, true);
    SortLists(lists, true);
    const float threshold = GetGameVariables().AIGroupEfficiencyThreshold;
    GArray<GAIGroupMember> fighters;
    if (EnableAdvancedVehicleUsage)
    {
        CrewVehicles(lists.Abandoned, lists.Vehicles, lists.Infantry, true);
        for (GAIGroupVehicle& vehicle : lists.Vehicles)
        {
            // Strongest first, so the best leave and the weakest remain as crew. It has to follow
            // CrewVehicles, which adds and removes walkers.
            SortBy(vehicle.walkersinside, true, Product);
            // The bound shrinks with each removal, so the crew always stays behind. With 7 walkers
            // and a crew of 3 it starts at 4; after four have left it is 0 and 3 remain.
            for (int32 w = 0; w < vehicle.walkersinside.GetCount() - vehicle.crewcount - vehicle.gunnercount;)
            {
                const GAIGroupMember walker = vehicle.walkersinside[w];
                // Higher aggression sends out weaker walkers: a product of 200 against a threshold
                // of 250 stays at aggression 1 but leaves at 1.5.
                if (Product(walker) * aggression > threshold)
                {
                    UnloadUnit(walker.idx, vehicle.idx);
                    fighters.Add(walker);
                    vehicle.walkersinside.Remove(w);
                }
                else
                    ++w;
            }
        }
    }
    // Fighters are taken out of the infantry list before BoardVehicles runs, or they would be sent
    // straight into the vehicles.
    for (int32 k = lists.Infantry.GetCount() - 1; k >= 0; --k)
        if (Product(lists.Infantry[k]) * aggression > threshold)
        {
            fighters.Add(lists.Infantry[k]);
            lists.Infantry.Remove(k);
        }
    if (EnableAdvancedVehicleUsage)
        BoardVehicles(lists.Vehicles, lists.Infantry, true);
    // The fighters come second, so they get only the places the weaker infantry leaves. Those
    // still marked inbuilding are dropped there and get no order.
    if (EnableAdvancedBuildingUsage)
        OccupyBuildings(lists.Infantry, fighters, lists.Buildings, true);
}

// True means that the group has Tactic 3 and a world exists, not that a unit was found: TCSMember
// is -1 if there is none. If several members match, the last one counts.
bool GWAIGroup::FindTCSMember()
{
    if (Tactic != 3)
        return false;
    GWorld* world = GetWorld();
    if (world == nullptr)
        return false;
    TCSMember = -1;
    for (int32 i = 0; i < Members.GetCount(); ++i)
        if (const GUnit* unit = world->GetUnit(Members[i]);
            unit != nullptr && unit->GetPrototype()->UnitType == UNITTYPE_TCS)
            TCSMember = Members[i];
    return true;
}

void GWAIGroup::RefreshTCS()
{
    if (!FindTCSMember())
        return;
    // GetWorld() cannot be null here, since FindTCSMember returned true.
    GUnit* supply = GetWorld()->GetUnit(TCSMember);
    // A supply unit that is busy with a primary target is left to finish it.
    if (supply == nullptr || supply->PrimaryTarget != nullptr)
        return;
    GVehicleUnit* vehicle = dynamic_cast<GVehicleUnit*>(supply);
    if (vehicle != nullptr && !vehicle->IsInSupplyMode())
    {
        GTarget* change = new GTarget(TARGET_TASK_CHANGE_UNITSTATE);
        change->UnitState = UNITSTATE_SUPPLYMODE;
        supply->AssignTarget(change, true);
        change->Release();
    }
    if (GContainerUnit* container = AsContainer(supply))
        container->AutoSupply = true;
}

// The largest member stands for the whole group. Infantry counts only on foot, the first of equal
// size is kept, and a group with no eligible member cannot reach anything.
bool GWAIGroup::CanBiggestMemberReach(const GVector2& point) const
{
    GWorld& world = TheWorld();
    const GUnit* biggest = nullptr;
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        const GUnit* unit = world.GetUnit(Members[i]);
        if (unit == nullptr)
            continue;
        const GPUnit& kind = *unit->GetPrototype();
        const bool eligible =
            (kind.IsInfantry() && world.GetUnit(unit->OwnerUnitIdx) == nullptr) || kind.IsMobileVehicle();
        if (eligible && (biggest == nullptr || kind.UnitSize > biggest->GetPrototype()->UnitSize))
            biggest = unit;
    }
    return biggest != nullptr && biggest->IsPointReachable(GPoint2(point.x, point.y));
}

// Answers whether this group's supply unit can serve the requester. It depends on TCSMember, which
// FindTCSMember must have set before.
bool GWAIGroup::CanServe(uint32 helpTypes, int32 requesterIndex, GWAIGroup& requester)
{
    if (TheWorld().GetUnit(TCSMember) == nullptr || Tactic != 3 || (helpTypes & kHelpService) == 0)
        return false;
    if (FindIndex(IgnoreList, requesterIndex) >= 0)
        return false;
    if (requester.CanBiggestMemberReach(CurrentPos))
        return true;
    // A refusal is remembered, so the reach test is not repeated for this requester while it stays
    // on the list.
    IgnoreList.Add(requesterIndex);
    return false;
}

// Each call first follows the members already sent to supply and sends finished ones back. Only in
// low-frequency phase 0 does it then look for a base and send new members.
void GWAIGroup::UpdateService()
{
    if ((HelpTypes & kHelpService) == 0)
        return;
    GWorld& world = TheWorld();
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        GUnit* unit = world.GetUnit(Members[i]);
        if (unit == nullptr || IsInsideContainer(*unit))
            continue;
        int32 b = 0;
        // Idx in a backup is the position in Members, not a unit index, so a member must keep its
        // position while its backup exists.
        while (b < UnitBackups.GetCount() && UnitBackups[b].Idx != i)
            ++b;
        if (b == UnitBackups.GetCount())
            continue;
        GUnitBackup& backup = UnitBackups[b];
        const GUnit* supply = world.GetUnit(backup.SupplyIdx);
        // A supply unit that is gone, dying or out of cargo ends the trip in whatever state it is.
        if (supply == nullptr || supply->Dying || supply->Cargo < 1)
            backup.State = GSS_FINISHED;
        if (unit->GetPrototype()->IsInfantry())
        {
            // Infantry is done when it has equipment again, has no gear to fetch, or has been
            // given another task. A missing primary target alone does not end the trip.
            if (backup.State != GSS_FINISHED &&
                (world.GetUnit(unit->EquipmentUnitIdx) != nullptr || unit->LastOwnedGear.IsEmpty() ||
                 (unit->PrimaryTarget != nullptr && unit->PrimaryTarget->Task != TARGET_TASK_SWAP_EQUIPMENT)))
            {
                backup.State = GSS_FINISHED;
                unit->UnderService = false;
            }
        }
        else if (unit->GetPrototype()->IsVehicle())
        {
            if (backup.State == GSS_WAITING)
            {
                // Service is recognised by a gain over the values stored at departure: a vehicle
                // sent with an empty gun counts as served once that gunner has ammunition. Damage
                // taken on the way does not lower the stored HP.
                bool served = unit->HP > backup.HP;
                const GArray<GGunner*>& gunners = unit->GetGunners();
                for (int32 g = 0; g < gunners.GetCount() && g < backup.Ammo.GetCount() && !served; ++g)
                    served = gunners[g]->Ammo > backup.Ammo[g];
                if (served)
                    backup.State = GSS_UNDER_SERVICE;
            }
            // Not an else branch: a vehicle just found to be served is checked in the same call,
            // and is finished if the supply unit is already busy with something else.
            if (backup.State == GSS_UNDER_SERVICE)
            {
                const bool supplying = supply != nullptr && supply->CurrentTarget != nullptr &&
                                       supply->CurrentTarget->Task == TARGET_TASK_SUPPLY &&
                                       supply->CurrentTarget->UnitIdx == Members[i];
                if (!supplying)
                {
                    backup.State = GSS_FINISHED;
                    unit->UnderService = false;
                }
            }
        }
        if (backup.State == GSS_FINISHED)
        {
            GTarget* back = new GTarget(TARGET_TASK_ATTACK_MOVE);
            // PosBackup must be read before Remove below, because backup refers to the entry that
            // is removed.
            back->SetGroundPoint(world, backup.PosBackup);
            unit->AssignTarget(back, false);
            back->Release();
            UnitBackups.Remove(b);
            unit->AIGroupNote = AIN_NONE;
            // A service ended by a lost supply unit frees the member too,
            // or it would never count for the group again.
            unit->UnderService = false;
        }
    }

    if (LoFreqPhase != 0)
        return;
    GWAIGroup* base = nullptr;
    // Starting with the squared help range makes it the outer limit, and each accepted group
    // narrows it, so the nearest suitable one wins.
    float best = MaxHelpRange * MaxHelpRange;
    GHeap<GWAIGroup>& groups = GetAIGroupSet().Groups;
    for (int32 g = groups.FindNextUsed(-1); g >= 0; g = groups.FindNextUsed(g))
    {
        GWAIGroup& other = groups[g];
        if (g == WorldIndex || other.IsDisabled() || !IsSameTeam(other.GetPlayer()))
            continue;
        const float d = DistanceSq(other.CurrentPos, CurrentPos);
        // The distance is tested first because CanServe can write to the other group's IgnoreList;
        // groups too far away are not asked.
        if (d < best && other.CanServe(HelpTypes, WorldIndex, *this) &&
            world.GetUnit(other.TCSMember) != nullptr)
        {
            best = d;
            base = &other;
        }
    }
    if (base == nullptr)
        return;
    const GGameVariables& v = GetGameVariables();
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        GUnit* unit = world.GetUnit(Members[i]);
        if (unit == nullptr || IsInsideContainer(*unit) || unit->UnderService)
            continue;
        GUnitBackup backup;
        backup.Idx = i;
        backup.SupplyIdx = base->TCSMember;
        backup.State = GSS_WAITING;
        backup.HP = unit->HP;
        backup.PosBackup = GPoint2(unit->Pos.x, unit->Pos.z);
        if (unit->GetPrototype()->IsVehicle())
        {
            const float r = float(world.Random(32768));
            // The random share blurs the limit so that equally damaged vehicles do not all leave
            // at the same value. With a threshold of 0.3, a spread of 0.4 and r at 16384 the limit
            // is 0.5.
            bool send = unit->HP <= v.AIGroupHealingThreshold + r * v.AIGroupHealingSpread / 32768.0f;
            // The loop runs through all gunners even when send is already true, because the later
            // comparison goes by gunner position and needs each value. One empty gunner is enough
            // to send the vehicle.
            for (const GGunner* gunner : unit->GetGunners())
            {
                backup.Ammo.Add(gunner->Ammo);
                send = send || gunner->Ammo == 0.0f;
            }
            if (!send)
                continue;
            // Keeps the member out of Collect and stops the next search from sending it a second
            // time.
            unit->UnderService = true;
            UnitBackups.Add(backup);
            GTarget* go = new GTarget(TARGET_TASK_MOVE);
            go->SetGroundPoint(world, base->CurrentPos);
            unit->AssignTarget(go, false);
            go->Release();
        }
        else if (unit->GetPrototype()->IsInfantry() && !unit->LastOwnedGear.IsEmpty() &&
                 world.GetUnit(unit->EquipmentUnitIdx) == nullptr)
        {
            // Only a draw within the lowest quarter of the spread sends the walker: with a spread
            // of 40, that is up to 10. The others may be drawn again in a later low-frequency
            // phase.
            if (!(world.RandomFloat(v.AIGroupHealingSpread) <= 0.25f * v.AIGroupHealingSpread))
                continue;
            unit->UnderService = true;
            UnitBackups.Add(backup);
            GTarget* swap = new GTarget(TARGET_TASK_SWAP_EQUIPMENT);
            swap->SetUnit(base->TCSMember);
            // Asks for the gear the walker last owned. The check above for finished infantry
            // expects this task and ends the trip if another replaces it.
            swap->StringParam = unit->LastOwnedGear;
            unit->AssignTarget(swap, false);
            swap->Release();
        }
    }
}
