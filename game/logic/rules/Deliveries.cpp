// Delivery of accepted orders: each player's queue is flown in one load at
// a time (infantry first, then one vehicle per load, aircraft on their
// own) by the race's transport helicopter, which comes in at the player's
// start point, unloads at the order's point, leaves through the exit point
// and disappears. The next load waits for the previous one's countdown.

#include <algorithm>
#include <cmath>

#include "core/base/Logger.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/UnitTreeHelpers.h"
#include "game/units/drivers/AircraftDrivers.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/PUnit.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/HeroPlacement.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
// An empty name and an absent registry both give null, so callers need one test to learn that a
// kind cannot be built.
const GPUnit* Prototype(const GBaseString<char>& name)
{
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    if (prototypes == nullptr || name.IsEmpty())
        return nullptr;
    return prototypes->FindPrototype(name.CStr(), false, true);
}

// The cast gives null for an unknown name and also for a prototype that is not a vehicle kind, so
// a known infantry name yields null here too.
const GPVehicleUnit* VehiclePrototype(const GBaseString<char>& name)
{
    return dynamic_cast<const GPVehicleUnit*>(Prototype(name));
}

// Seats are what the storage leaves after its vehicle part and the crew: a storage of 12 with 2
// for vehicles and a crew of 2 leaves 8. The result can be zero or negative, so callers must test
// or clamp it before dividing by it or filling seats.
int32 FreeSeats(const GPVehicleUnit& transport)
{
    return transport.StorageCapacity - transport.VehicleStorageCapacity - transport.CrewCount;
}

} // namespace

int32 GGameLogic::GetTransportSeats(int32 player) const
{
    const GPVehicleUnit* transport = VehiclePrototype(GetRaceUnitName(player, kRaceTransportHeli));
    return transport != nullptr ? FreeSeats(*transport) : 0;
}

// Infantry is counted in loads, vehicles and aircraft one by one. With 8 seats, an order of 20
// infantry, 2 vehicles and 1 aircraft adds 20 / 8 = 2, then 2 and 1, so 5; the integer division
// rounds down.
int32 GGameLogic::CountPendingOrderUnits(int32 player) const
{
    if (player < 0 || player >= kPlayerCount)
        return 0;
    // One seat is the floor, which keeps the division below valid when the race has no transport
    // or the transport has no room.
    int32 free = 1;
    if (const GPVehicleUnit* transport = VehiclePrototype(GetRaceUnitName(player, kRaceTransportHeli)))
        free = std::max(1, FreeSeats(*transport));
    int32 total = 0;
    for (const GAcceptedOrder& order : OrderQueues[player])
    {
        int32 infantry = 0;
        for (const GOrderElement& line : order.InfantryLines)
            infantry += line.Count;
        // An order without infantry still counts one load.
        total += std::max(1, infantry / free);
        for (const GOrderElement& line : order.VehicleLines)
            total += line.Count;
        for (const GOrderElement& line : order.AircraftLines)
            total += line.Count;
    }
    return total;
}

// A load starts once the countdown has run out and an order is waiting. DeliverNextLoad sets a new
// countdown only when it creates a unit; after a refused load the value stays at or below zero, so
// the next call goes straight on to the next load.
void GGameLogic::RefreshOrderStatus(int32 frames)
{
    // The landing buildings count their own delivery delays down.
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        DeliveryCountdown[p] -= frames;
        if (DeliveryCountdown[p] > 0)
            continue;
        // An idle player's countdown is held at zero, otherwise it would keep falling with each
        // call.
        if (OrderQueues[p].IsEmpty())
        {
            DeliveryCountdown[p] = 0;
            continue;
        }
        DeliverNextLoad(p);
    }
}

// Takes one load off the first order, describes it as a tree of temporary units and creates that
// tree in the world. The queue must not be empty, because its first entry is read at once. True
// means a unit was created; false means the load was dropped or refused, and the queue has moved
// on in that case as well.
bool GGameLogic::DeliverNextLoad(int32 p)
{
    GArray<GAcceptedOrder>& queue = OrderQueues[p];
    GAcceptedOrder& o = queue[0];
    const GGameVariables& vars = GetGameVariables();
    const GBaseString<char> pilotName = GetRaceUnitName(p, kRacePilot);
    const GBaseString<char> crewName = GetRaceUnitName(p, kRaceCrew);
    const GPVehicleUnit* transport = VehiclePrototype(GetRaceUnitName(p, kRaceTransportHeli));
    const bool pilotKnown = Prototype(pilotName) != nullptr;
    const bool crewKnown = Prototype(crewName) != nullptr;

    // Infantry and vehicles need a transport with seats for them; without
    // one the order would wait for ever, so it is dropped.
    if (o.AircraftLines.IsEmpty() || !o.InfantryLines.IsEmpty() || !o.VehicleLines.IsEmpty())
        if (transport == nullptr || FreeSeats(*transport) <= 0 || (transport->CrewCount > 0 && !pilotKnown))
        {
            GLogger::Warning("No transport for the orders of player %d: order dropped", p);
            queue.Remove(0);
            return false;
        }

    // The root of the tree is the transport, with its crew stored first. Passengers therefore
    // start at index CrewCount, and a count equal to the crew later means that nothing was loaded.
    GWTmpUnit t;
    t.Player = o.Player;
    if (transport != nullptr)
    {
        t.Name = transport->FileName;
        for (int32 i = 0; i < transport->CrewCount; ++i)
            UnitTrees::AddStored(t, pilotName, o.Player, -1);
    }
    int32 carried = 0;
    int32 refund = 0;
    // Index in t.StoredTmpUnits of the last infantryman added, or -1 when there is no hero to
    // place.
    int32 heroPosition = -1;
    bool infantry = false;
    bool vehicle = false;
    bool returns = true;

    if (!o.InfantryLines.IsEmpty())
    {
        infantry = true;
        int32 free = FreeSeats(*transport);
        // Lines are loaded in order until the seats run out. With 8 seats and lines of 5 and 6,
        // the first line goes whole and leaves 3 seats; 3 men of the second board, free becomes 3
        // - 6 = -3, and the line stays in the queue with a count of 3 for the next load.
        while (!o.InfantryLines.IsEmpty())
        {
            GOrderElement& line = o.InfantryLines[0];
            const int32 n = std::min(free, line.Count);
            const bool known = Prototype(line.UnitName) != nullptr;
            for (int32 i = 0; i < n; ++i)
            {
                GBaseString<char> gear;
                // The first gear list belongs to the first infantry line and holds one entry per
                // man. Each entry is removed as it is used, so a line split over two loads carries
                // on with the right gear.
                if (!o.GearLists.IsEmpty() && !o.GearLists[0].IsEmpty())
                {
                    gear = o.GearLists[0][0];
                    o.GearLists[0].Remove(0);
                }
                // These counters move before the check for a known name, so a skipped man still
                // comes off the order count and still adds to the refund.
                --UnitsOnOrder[p];
                ++carried;
                refund += line.Price;
                // A name no prototype has is skipped: the world would stop
                // on it.
                if (!known)
                    continue;
                heroPosition = t.StoredTmpUnits.GetCount();
                UnitTrees::AddStored(t, line.UnitName, o.Player, o.AIGroup).OwnedGear = gear;
            }
            const GPUnit* kind = Prototype(line.UnitName);
            // The position survives only if the line just handled is of a hero kind; an ordinary
            // line resets it.
            if (kind == nullptr || !kind->IsHero())
                heroPosition = -1;
            free -= line.Count;
            if (free < 0)
            {
                line.Count = -free;
                break;
            }
            // The line and its gear list go together, which keeps the two arrays in step for the
            // following line.
            o.InfantryLines.Remove(0);
            if (!o.GearLists.IsEmpty())
                o.GearLists.Remove(0);
        }
    }
    else if (!o.VehicleLines.IsEmpty())
    {
        vehicle = true;
        GOrderElement& line = o.VehicleLines[0];
        const GPVehicleUnit* kind = VehiclePrototype(line.UnitName);
        refund += line.Price;
        // A vehicle of unknown kind, or one whose crew kind is unknown, is not built, yet the line
        // is still counted down below. The transport then holds only its crew and the load is
        // refused before creation.
        if (kind != nullptr && (kind->CrewCount == 0 || crewKnown))
        {
            GWTmpUnit v;
            v.Name = kind->FileName;
            v.Player = o.Player;
            v.AIGroup = o.AIGroup;
            for (int32 i = 0; i < kind->CrewCount; ++i, ++carried)
            {
                UnitTrees::AddStored(v, crewName, o.Player, o.AIGroup);
                --UnitsOnOrder[p];
            }
            if (line.Filled != 0)
            {
                const bool fromGear = !o.GearLists.IsEmpty() && !o.GearLists[0].IsEmpty();
                const GArray<GBaseString<char>>& cargo = fromGear ? o.GearLists[0] : kind->DefaultFill;
                // The crew is already stored and counts against the capacity: a capacity of 10
                // with a crew of 2 leaves room for at most 8 entries of cargo. Unknown names take
                // no place.
                for (int32 i = 0; i < cargo.GetCount() && v.StoredTmpUnits.GetCount() < kind->StorageCapacity; ++i)
                {
                    const GPUnit* fill = Prototype(cargo[i]);
                    if (fill == nullptr)
                        continue;
                    UnitTrees::AddStored(v, cargo[i], o.Player, o.AIGroup);
                    // Of the cargo, only infantry from the prototype's default fill comes off the
                    // order count and enters the unit cap check.
                    if (!fromGear && fill->IsInfantry())
                    {
                        --UnitsOnOrder[p];
                        ++carried;
                    }
                }
            }
            t.StoredTmpUnits.Add(v);
        }
        if (--line.Count <= 0)
            o.VehicleLines.Remove(0);
    }
    else
    {
        returns = false;
        GOrderElement& line = o.AircraftLines[0];
        const GPVehicleUnit* kind = VehiclePrototype(line.UnitName);
        refund += line.Price;
        // An aircraft flies itself in, so it replaces the transport as root of the tree; the
        // transport's crew stored above must go first.
        t.StoredTmpUnits.Clear();
        t.Name = line.UnitName;
        t.AIGroup = o.AIGroup;
        // When the aircraft cannot be crewed or is unknown, the name is emptied, which marks the
        // load as one that must not be created.
        if (kind != nullptr && (kind->CrewCount == 0 || pilotKnown))
            for (int32 i = 0; i < kind->CrewCount; ++i, ++carried)
            {
                UnitTrees::AddStored(t, pilotName, o.Player, -1);
                --UnitsOnOrder[p];
            }
        else
            t.Name = GBaseString<char>();
        if (--line.Count <= 0)
            o.AircraftLines.Remove(0);
    }

    // Removing the queue entry ends the life of what o refers to, while the player and the target
    // point are still needed below, hence the copy.
    const GAcceptedOrder order = o;
    if (o.IsEmpty())
        queue.Remove(0);

    // The cap refuses the load on every machine alike; its buyer gets the
    // money back instead of losing it with the units.
    if (Exchange != nullptr && carried > kUnitCap - UnitsOnOrder[p] - CountedUnits[p])
    {
        // This load has already left UnitsOnOrder, so the room is the cap less what is still on
        // order and what is counted. If the cap were 100, with 10 on order and 85 counted, a load
        // of 6 would be refused and one of 5 let through.
        World.GetPlayer(order.Player).Money += refund;
        return false;
    }
    // A transport with nobody but its crew has nothing to deliver. The countdown is left alone, so
    // the next load need not wait.
    if (t.Name.IsEmpty() || (returns && t.StoredTmpUnits.GetCount() == (transport != nullptr ? transport->CrewCount : 0)))
        return false;

    const GPoint2 start = GetStartPoint(p);
    t.Pos = start;
    // The tree is created hidden, and Unhide shows it only after a free spot has been looked for
    // with the real unit's size and movement mask.
    t.Hidden = true;
    const int32 index = CreateUnitTree(t);
    GUnit& unit = *World.GetUnit(index);
    if (unit.GetPrototype()->UnitType == UNITTYPE_ASSAULT_HELICOPTER && (!IsMultiplayer() || IsCooperative()))
        unit.SetSelectable(false);
    // The new unit is excluded from the search, so that it does not block its own place.
    GArray<int32> ignore;
    ignore.Add(index);
    GPoint2 spot = start;
    GetRouteServices(World).FindEmptySpace(start, unit.GetPrototype()->UnitSize, unit.MovementMask, ignore, spot);
    unit.OrderedUnit = true;
    ApplyDescription(unit, t);
    unit.Unhide(spot, t.Dir);
    // A transport comes in flying.
    if (auto* rotor = dynamic_cast<GHelicopterDriver*>(unit.GetDriver(0)))
        rotor->StartInTheAir();
    unit.DeliveringInfantry = infantry;
    unit.DeliveringVehicle = vehicle;
    // A vehicle comes in hanging on its wire.
    if (auto* carrier = dynamic_cast<GVehicleUnit*>(&unit); carrier != nullptr && vehicle)
        carrier->CreateDeliveryWire();

    if (infantry && heroPosition >= 0 && heroPosition < t.StoredTmpUnits.GetCount())
    {
        // A copy is handed over, so PlayerHeroes[p] stays as it is.
        GHeroInfo hero = PlayerHeroes[p];
        const int32 heroUnit = t.StoredTmpUnits[heroPosition].UnitIdx;
        World.GetPlayer(p).HeroUnit = GetHeroPlacement().PlaceHeroUnit(World, heroUnit, hero, false);
    }
    else if (!infantry && !vehicle && !PilotHeroes[p].Hero.UnitName.IsEmpty() && Exchange == nullptr &&
             !t.StoredTmpUnits.IsEmpty())
    {
        // Only pilots are stored in an aircraft load, so entry 0 is the first pilot.
        const int32 pilot =
            GetHeroPlacement().PlaceHeroUnit(World, t.StoredTmpUnits[0].UnitIdx, PilotHeroes[p], false);
        // Placing the hero aboard an aircraft already orders its take-off;
        // a second one would wait in the queue behind the first.
        if (unit.PrimaryTarget == nullptr || unit.PrimaryTarget->Task != TARGET_TASK_TAKEOFF)
            UnitTrees::GiveOrder(unit, new GTarget(TARGET_TASK_TAKEOFF), false);
        // The roster entry he waited for takes part again, with his unit.
        GCampaign* campaign = GetCurrentCampaign();
        GArray<GHeroInfo>* roster = campaign != nullptr ? campaign->GetRoster() : nullptr;
        // ActiveIndex has two meanings here: in PilotHeroes[p] it is a position in the roster,
        // while the roster entry receives the result of placing the pilot. It must be read before
        // PilotHeroes[p] is reset below.
        const int32 entry = PilotHeroes[p].ActiveIndex;
        if (roster != nullptr && roster->IsValidIndex(entry))
        {
            (*roster)[entry].ActiveIndex = pilot;
            (*roster)[entry].Active = true;
        }
        PilotHeroes[p] = GHeroInfo();
        PilotHeroes[p].Active = true;
    }

    // The orders are given in the sequence in which they are to be carried out: move, and for a
    // transport then unload, leave and disappear.
    GTarget* move = new GTarget(TARGET_TASK_MOVE);
    move->SetGroundPoint(World, GPoint2(order.X, order.Y));
    UnitTrees::GiveOrder(unit, move, true);
    GLogger::Message(1, "Go Here: %f, %f", double(order.X), double(order.Y));

    if (returns)
    {
        const GDriver* driver = unit.GetDriver(0);
        const float speed = driver != nullptr ? driver->GetMaxSpeed() : 0.0f;
        const float dx = order.X - spot.x;
        const float dz = order.Y - spot.y;
        const float distance = std::sqrt(dx * dx + dz * dz);
        // Time for the flight in plus 500 frames: a distance of 3000 at speed 2 gives 1500 + 500 =
        // 2000. Without a usable speed the division is avoided and 500 stands alone.
        DeliveryCountdown[p] = speed > 0.0f ? int32(distance / speed + 500.0f) : 500;
        unit.AIGroup = -1;
        unit.SetSelectable(false);
        unit.SetShootableSpecial(true);
        UnitTrees::GiveOrder(unit, new GTarget(TARGET_TASK_UNLOAD_PASSENGERS), true);
        GTarget* leave = new GTarget(TARGET_TASK_MOVE);
        leave->SetGroundPoint(World, GPoint2(GetExitPoint(p).x, GetExitPoint(p).y));
        UnitTrees::GiveOrder(unit, leave, true);
        UnitTrees::GiveOrder(unit, new GTarget(TARGET_TASK_DISAPPEAR), true);
    }
    else
        DeliveryCountdown[p] = vars.HeliDeliveryDelay;
    return true;
}

// Queues an order straight from a script, with no payment taken. It returns 0 when queued, 9 for a
// player number above 11 and 7 for any other argument it cannot use.
int32 GGameLogic::Script_OrderUnits(const char* unitName, const GPoint2* point, int32 player, const char* gearName)
{
    if (player > 11)
        return 9;
    // A coordinate that is not finite would reach the countdown calculation in DeliverNextLoad,
    // where its conversion to an integer is undefined.
    if (player < 0 || point == nullptr || !std::isfinite(point->x) || !std::isfinite(point->y))
        return 7;
    const GPUnit* kind = Prototype(GBaseString<char>(unitName));
    const GPVehicleUnit* transport = VehiclePrototype(GetRaceUnitName(player, kRaceTransportHeli));
    if (kind == nullptr || transport == nullptr)
        return 7;
    GAcceptedOrder order;
    order.X = point->x;
    order.Y = point->y;
    order.Player = player;
    GOrderElement line;
    line.UnitName = unitName;
    line.Count = 1;
    if (kind->IsInfantry())
    {
        // One full load of the transport; none with no seats for it.
        line.Count = FreeSeats(*transport);
        if (line.Count <= 0)
            return 7;
        order.InfantryLines.Add(line);
        // One gear entry per man, empty when no gear is named, matches the way DeliverNextLoad
        // takes entries off the list.
        GArray<GBaseString<char>>& gear = order.GearLists[order.GearLists.AddEmpty()];
        for (int32 i = 0; i < line.Count; ++i)
            gear.Add(GBaseString<char>(gearName != nullptr ? gearName : ""));
    }
    else if (kind->IsAircraft())
        order.AircraftLines.Add(line);
    else if (kind->IsVehicle())
        order.VehicleLines.Add(line);
    else
        return 7;
    OrderQueues[player].Add(order);
    return 0;
}

// Only waiting loads are dropped; a transport already created is a unit in the world and keeps its
// orders.
void GGameLogic::ClearAcceptedOrders(int32 player)
{
    if (player < 0 || player >= kPlayerCount)
        return;
    OrderQueues[player].Clear();
    // A local player who has lost watches the rest of the game.
    if (player == World.GetLocalPlayer())
        World.RevealAll = true;
}

uint64 GGameLogic::HashPurchases(uint64 hash) const
{
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        hash = HashAcceptedOrders(hash, OrderQueues[p]);
        const int32 countdown = DeliveryCountdown[p];
        hash = FoldHash(hash, reinterpret_cast<const uint8*>(&countdown), sizeof countdown);
        // The low 32 bits, as saved games keep them.
        for (int64 use : SupportLastUse[p])
        {
            // Going through unsigned types keeps just the low half: 4294967301 becomes 5.
            const int32 kept = int32(uint32(uint64(use)));
            hash = FoldHash(hash, reinterpret_cast<const uint8*>(&kept), sizeof kept);
        }
    }
    return hash;
}
