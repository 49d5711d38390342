// Equipment handed out by a player's units: sending the selected units to
// the nearest supplier by path cost while the money lasts, and what the
// suppliers offer for the HUD. The exchange and the payment happen when a
// unit arrives (the unit's own arrival code).
#include <cfloat>

#include "core/base/Logger.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
GPUnit* LookUp(const GBaseString<char>& name)
{
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    if (prototypes == nullptr || name.IsEmpty())
        return nullptr;
    return prototypes->FindPrototype(name.CStr(), false, true);
}

// Case is ignored here, while SameNames and the lists for the HUD compare with it.
bool NamesNoCase(const GArray<GBaseString<char>>& names, const GBaseString<char>& name)
{
    for (const GBaseString<char>& entry : names)
        if (entry.Compare(name, true) == 0)
            return true;
    return false;
}

// Two option lists match only with equal length and the same names in the same order, so A, B and
// B, A count as different.
bool SameNames(const GModOptions& a, const GModOptions& b)
{
    if (a.Mods.GetCount() != b.Mods.GetCount())
        return false;
    for (int32 i = 0; i < a.Mods.GetCount(); ++i)
        if (a.Mods[i].Compare(b.Mods[i], false) != 0)
            return false;
    return true;
}
} // namespace

// Appends to out without clearing it. Suppliers are the player's own living units that can hand
// out equipment, and those of team mates who share control.
void GGameLogic::CollectSuppliers(int32 player, GArray<int32>& out) const
{
    if (player < 0 || player >= kPlayerCount)
        return;
    const int32 team = World.GetPlayer(player).Team;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.GetUnit(i);
        if (unit == nullptr || unit->Dying || unit->IsWreck || !unit->CanHandOutEquipment())
            continue;
        const int32 owner = unit->Player;
        // Team 0 means no team: two players who both have 0 are not mates, whatever their shared
        // control says.
        const bool mate = owner >= 0 && owner < kPlayerCount && owner != player && team != 0 &&
                          World.GetPlayer(owner).Team == team &&
                          World.GetPlayer(owner).SharedControl != 0;
        if (owner == player || mate)
            out.Add(i);
    }
}

// Adds squared segment lengths, so the result is no distance and serves only to compare routes.
// One straight stretch of 10 costs 100, while the same stretch cut into two steps of 5 costs 25 +
// 25 = 50. Fewer than two points cost 0.
float GGameLogic::GetPathCost(GArray<GPoint2> path)
{
    float cost = 0.0f;
    for (int32 i = 1; i < path.GetCount(); ++i)
    {
        const float dx = path[i].x - path[i - 1].x, dz = path[i].y - path[i - 1].y;
        cost += dx * dx + dz * dz;
    }
    return cost;
}

// Finds the suppliers that offer the name, then sends each qualifying unit to the one with the
// cheapest route. With isEquipment set the name is a piece of equipment; otherwise it is the kind
// a unit is to be converted into. True means at least one unit received an order.
bool GGameLogic::AssignEquipment(int32 player, GArray<int32> units, GBaseString<char> name, bool isEquipment)
{
    const GPUnit* wanted = LookUp(name);
    if (wanted == nullptr)
        return false;
    int32 price = wanted->Price;
    // A conversion costs the price of the equipment mounted on the wanted kind, or nothing if that
    // kind has none.
    if (!isEquipment)
    {
        const GPUnit* mounted = LookUp(wanted->MountedEquipment);
        price = mounted != nullptr ? mounted->Price : 0;
    }

    GArray<int32> candidates;
    CollectSuppliers(player, candidates);
    GArray<int32> suppliers;
    // Kinds that may be converted, gathered from the option lists that contain the wanted name. If
    // a list holds A, B and C and B is wanted, units of kind A and C qualify; B itself is ruled
    // out below. For equipment this stays empty, so vehicles cannot qualify.
    GArray<GBaseString<char>> convertible;
    for (int32 idx : candidates)
    {
        const GPUnit& kind = *World.GetUnit(idx)->GetPrototype();
        if (isEquipment)
        {
            if (NamesNoCase(kind.Equipments.Mods, name))
                suppliers.Add(idx);
            continue;
        }
        for (const GModOptions& options : kind.ModOptions)
        {
            if (!NamesNoCase(options.Mods, name))
                continue;
            suppliers.Add(idx);
            for (const GBaseString<char>& mod : options.Mods)
                if (!NamesNoCase(convertible, mod))
                    convertible.Add(mod);
        }
    }
    if (suppliers.IsEmpty())
        return false;

    const GUnit* first = units.IsEmpty() ? nullptr : World.GetUnit(units[0]);
    // The money is that of the first unit's owner, who need not be the player passed in. Without a
    // valid first unit it is 0, which only a price of 0 can meet.
    int32 budget = 0;
    if (first != nullptr && first->Player >= 0 && first->Player < kPlayerCount)
        budget = World.GetPlayer(first->Player).Money;
    bool sent = false;
    for (int32 idx : units)
    {
        // The price is the same for each unit, so the first one that cannot be paid for ends the
        // loop. With 250 in hand and a price of 100, two units go and the third stops at 50.
        if (budget < price)
            break;
        GUnit* unit = World.GetUnit(idx);
        if (unit == nullptr)
            continue;
        const GPUnit& kind = *unit->GetPrototype();
        // Infantry must be able to use the item, must not hold it as passive equipment already and
        // must have less than full ammunition for it.
        bool qualifies;
        if (kind.IsInfantry())
            qualifies = kind.CanUseEquipment(wanted) && !unit->HasPassiveEquipmentOfUnit(name.CStr()) &&
                        unit->GetEquipmentAmmoRatio(name.CStr()) < 1.0f;
        else
            qualifies = NamesNoCase(convertible, kind.FileName) && kind.FileName.Compare(name, true) != 0;
        if (!qualifies)
            continue;
        int32 winner = -1;
        float best = FLT_MAX;
        for (int32 s : suppliers)
        {
            const GUnit* supplier = World.GetUnit(s);
            GArray<GPoint2> route;
            GetRouteServices(World).SearchPath(GPoint2(unit->Pos.x, unit->Pos.z),
                                               GPoint2(supplier->Pos.x, supplier->Pos.z), kind.UnitSize,
                                               unit->MovementMask, route);
            if (route.IsEmpty())
                continue;
            // The unit's own position goes in front of the route so that the first leg counts; a
            // route of one point would otherwise cost 0.
            GArray<GPoint2> path;
            path.Add(GPoint2(unit->Pos.x, unit->Pos.z));
            for (const GPoint2& point : route)
                path.Add(point);
            const float cost = GetPathCost(path);
            // The strict comparison leaves a tie with the earlier supplier, which also makes a
            // supplier listed twice harmless to the choice.
            if (cost < best)
            {
                best = cost;
                winner = s;
            }
        }
        if (winner < 0)
            continue;
        GTarget* order = new GTarget(TARGET_TASK_SWAP_EQUIPMENT);
        order->SetUnit(winner);
        order->Point = World.GetUnit(winner)->Pos;
        order->StringParam = name;
        // The order is complete before it is assigned. Release then gives up this function's
        // reference, so the order must not be used after it.
        unit->AssignTarget(order, false);
        order->Release();
        // Only the local budget shrinks, so that later units in this call see what the earlier
        // ones will need.
        budget -= price;
        sent = true;
    }
    return sent;
}

// Appends to both arrays, and entries the caller left in them count as already held. The order is
// that in which the suppliers are met in the unit heap.
void GGameLogic::ListAvailableEquipment(int32 player, GArray<GBaseString<char>>& equipment,
                                        GArray<GModOptions>& conversions) const
{
    GArray<int32> suppliers;
    CollectSuppliers(player, suppliers);
    for (int32 idx : suppliers)
    {
        const GPUnit& kind = *World.GetUnit(idx)->GetPrototype();
        for (const GBaseString<char>& name : kind.Equipments.Mods)
        {
            bool held = false;
            for (const GBaseString<char>& entry : equipment)
                held = held || entry.Compare(name, false) == 0;
            if (!held)
                equipment.Add(name);
        }
        for (const GModOptions& options : kind.ModOptions)
        {
            bool held = false;
            for (const GModOptions& entry : conversions)
                held = held || SameNames(entry, options);
            if (!held)
                conversions.Add(options);
        }
    }
}
