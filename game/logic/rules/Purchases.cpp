// Units the game logic creates for players: the race tables that name
// crews, pilots, transports and support aircraft, the purchase of a vehicle
// at a building (flown in by transport plane), the free unit a script puts
// on the map, and the purchase commands of the buy panel.

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/logic/frame/CommandCodes.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/UnitTreeHelpers.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/PUnit.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
// 20 m, at 2/3 world unit a metre, squared.
constexpr float kWarnDistanceSq = (20.0f * 2.0f / 3.0f) * (20.0f * 2.0f / 3.0f);
// The transport plane starts this far behind the landing point.
constexpr float kPlaneRunUp = 100.0f;
const char* const kTankMine = "units/equipment/Eq Tankmine.unit";

// Returns the first entry of a table indexed by race, or null for a kind without one. The race is
// not checked here, so callers must do it before indexing. Satellites have a single table for both
// sorts of game.
const GBaseString<char>* RaceTable(const GGameVariables& v, int32 kind, bool multiplayer)
{
    switch (kind)
    {
    case GGameLogic::kRaceCrew:
        return multiplayer ? v.MultiCrew : v.Crew;
    case GGameLogic::kRacePilot:
        return multiplayer ? v.MultiPilot : v.Pilot;
    case GGameLogic::kRaceTransportHeli:
        return multiplayer ? v.MultiTransportHeli : v.TransportHeli;
    case GGameLogic::kRaceTransportPlane:
        return multiplayer ? v.MultiTransportPlane : v.TransportPlane;
    case GGameLogic::kRaceRecon:
        return multiplayer ? v.MultiRecon : v.Recon;
    case GGameLogic::kRaceAirStrike:
        return multiplayer ? v.MultiAirStrike : v.AirStrike;
    case GGameLogic::kRaceBombardment:
        return multiplayer ? v.MultiBombardment : v.Bombardment;
    case GGameLogic::kRaceMissileStrike:
        return multiplayer ? v.MultiMissileStrike : v.MissileStrike;
    case GGameLogic::kRaceEngineer:
        return multiplayer ? v.MultiEngineer : v.Engineer;
    case GGameLogic::kRaceSatellite:
        return v.Satellite;
    default:
        return nullptr;
    }
}

// Gives null for a missing registry and for a null or empty name, so the result of GetRaceUnitName
// can be passed in directly, even when the race has no such unit.
GPUnit* FindPrototype(const char* name, bool load, bool warn)
{
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    if (prototypes == nullptr || name == nullptr || name[0] == 0)
        return nullptr;
    return prototypes->FindPrototype(name, load, warn);
}

} // namespace

// Answers a bad player, race or kind with an empty string, which FindPrototype turns into null. A
// co-operative game uses the single-player tables.
GBaseString<char> GGameLogic::GetRaceUnitName(int32 player, int32 kind) const
{
    if (player < 0 || player >= kPlayerCount)
        return GBaseString<char>();
    const int32 race = World.GetPlayer(player).Race;
    if (race < 0 || race >= kRaceCount)
        return GBaseString<char>();
    const GBaseString<char>* table = RaceTable(GetGameVariables(), kind, IsMultiplayer() && !IsCooperative());
    return table != nullptr ? table[race] : GBaseString<char>();
}

// The support types 42 to 46 index the list by type - 42, so 44 gives entry 2, the bombardment
// aircraft. The order of the list must follow the order of the types.
GBaseString<char> GGameLogic::GetSupportUnitName(int32 type, int32 player) const
{
    static const int32 kinds[] = {kRaceRecon, kRaceAirStrike, kRaceBombardment, kRaceMissileStrike, kRaceSatellite};
    if (type < 42 || type > 46)
        return GBaseString<char>();
    return GetRaceUnitName(player, kinds[type - 42]);
}

// Doubled in each multiplayer game, co-operative ones included, unlike the race tables, which
// treat those as single-player.
int32 GGameLogic::GetRepairPack() const
{
    const int32 pack = GetGameVariables().RepairPack;
    return IsMultiplayer() ? pack * 2 : pack;
}

void GGameLogic::PreloadRaceUnits(GWorld& world, int32 total, bool multiplayer)
{
    // Each kind listed here must have a table in RaceTable, because the loop indexes the result
    // without a null test.
    static const int32 order[] = {kRaceTransportHeli, kRaceTransportPlane, kRacePilot,         kRaceCrew,    kRaceRecon,
                                  kRaceAirStrike,     kRaceBombardment,    kRaceMissileStrike, kRaceEngineer};
    const GGameVariables& v = GetGameVariables();
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    for (int32 race = 0; race < kRaceCount; ++race)
        for (int32 kind : order)
        {
            const GBaseString<char>& name = RaceTable(v, kind, multiplayer)[race];
            if (prototypes != nullptr)
                prototypes->FindPrototype(name.CStr(), true, true);
            // Reported whether or not a prototype was looked up, so the steps add up the same:
            // nine kinds at 3 each make 27 per race. A change to the list changes that sum, which
            // the caller's total has to match.
            world.ReportLoadProgress(3, total, false);
        }
}

namespace
{
// Puts the live units of the description's stored descriptions into its
// live unit, innermost first, in storage order.
void StoreTree(GWorld& world, const GWTmpUnit& description)
{
    // Null when the live unit cannot hold others. The loop still walks the stored descriptions
    // then and sets their gear, but links nothing.
    auto* container = dynamic_cast<GContainerUnit*>(world.GetUnit(description.UnitIdx));
    for (const GWTmpUnit& stored : description.StoredTmpUnits)
    {
        // Going down first means that a vehicle already has its crew inside when it is put into
        // the plane itself.
        StoreTree(world, stored);
        GUnit* inside = world.GetUnit(stored.UnitIdx);
        if (inside != nullptr)
            inside->OwnedGear = stored.OwnedGear;
        // A unit that is already stored is passed over, or it would get a second entry in a
        // container's list.
        if (container == nullptr || inside == nullptr || inside->Stored)
            continue;
        // The link has to be made on both sides: the unit names its owner and is marked as stored,
        // and the container lists the unit's index. CountUnits follows the owner index to find out
        // which aircraft a pilot sits in.
        inside->Hide();
        inside->OwnerUnitIdx = container->WorldIdx;
        inside->Stored = true;
        GStoredUnitProperties entry;
        entry.Idx = inside->WorldIdx;
        container->StoredUnits.Add(entry);
    }
    // Done once, after the whole load is in, rather than for each unit.
    if (container != nullptr && !container->StoredUnits.IsEmpty())
        container->RefreshStorePositions(container->HybridPositionState);
}
} // namespace

// Creates live units for the whole description, then stows them. The description is changed on the
// way: each entry's UnitIdx names its live unit afterwards, which StoreTree needs and
// CreateUnitForPlayer reads. The top unit is not shown yet; callers apply the description and
// unhide it.
int32 GGameLogic::CreateUnitTree(GWTmpUnit& description)
{
    const int32 index = World.InitializeWUnitTree(description);
    StoreTree(World, description);
    return index;
}

// Puts a new unit at the nearest place the search finds for its size. The movement mask must be
// set first, because the search reads it.
void GGameLogic::PlaceNewUnit(GUnit& unit, const GWTmpUnit& description, const GPoint2& point, int32 maskMode)
{
    unit.InitMovementMask(maskMode);
    GArray<int32> ignore;
    // The unit itself must not count as an obstacle to its own placing.
    ignore.Add(unit.WorldIdx);
    // Starts as the wished point, so a search that writes no result leaves the unit there.
    GPoint2 found = point;
    GetRouteServices(World).FindEmptySpace(point, unit.GetPrototype()->UnitSize, unit.MovementMask, ignore, found);
    // The second coordinate of a ground point is the world's z. The comparison uses squares to
    // avoid a root: the limit is about 13.3 units, or 177.8 squared, so an offset of 10 and 10
    // gives 200 and is logged. The unit is placed all the same.
    const float dx = found.x - point.x;
    const float dz = found.y - point.y;
    if (dx * dx + dz * dz > kWarnDistanceSq)
        GLogger::Warning("No empty place within 20m");
    ApplyDescription(unit, description);
    // Unhide comes last and takes the found place, since the description still holds the wished
    // one.
    unit.Unhide(found, description.Dir);
}

void GGameLogic::ApplyDescription(GUnit& unit, const GWTmpUnit& description)
{
    // The plain unit's update: a container's own would take the carried
    // units from the placed-unit slots a temporary description has not.
    unit.GUnit::Update(description);
    unit.OwnedGear = description.OwnedGear;
}

// Builds the vehicle with its people, loads it into a transport plane and sends that to the
// building. The result is the vehicle's unit index, or -1 for a refusal. The refusals stand before
// the payment, so a refused purchase costs nothing and creates no unit.
int32 GGameLogic::CreateUnitForPlayer(int32 player, int32 building, int32 price, GBaseString<char> unitName,
                                      bool filled)
{
    if (player < 0 || player >= kPlayerCount)
        return -1;
    GPlayer& record = World.GetPlayer(player);
    // The cast also gives null for an index without a unit, so one test below covers both that and
    // a unit that is no building. A building whose delay still runs refuses as well.
    auto* site = dynamic_cast<GBuildingUnit*>(World.GetUnit(building));
    if (record.Money < price || site == nullptr || site->Delay > 0)
        return -1;
    const GBaseString<char> planeName = GetRaceUnitName(player, kRaceTransportPlane);
    const GBaseString<char> pilotName = GetRaceUnitName(player, kRacePilot);
    const GBaseString<char> crewName = GetRaceUnitName(player, kRaceCrew);
    auto* vehicle = dynamic_cast<GPVehicleUnit*>(FindPrototype(unitName.CStr(), false, true));
    auto* plane = dynamic_cast<GPVehicleUnit*>(FindPrototype(planeName.CStr(), false, true));
    // Refused before anything is paid: a plane, crew or pilot that is no
    // prototype would stop the world when it makes the units.
    if (vehicle == nullptr || plane == nullptr ||
        (vehicle->CrewCount > 0 && FindPrototype(crewName.CStr(), false, true) == nullptr) ||
        (plane->CrewCount > 0 && FindPrototype(pilotName.CStr(), false, true) == nullptr))
        return -1;

    GWTmpUnit v;
    v.Name = vehicle->FileName;
    v.Player = player;
    // Counts the people who arrive with the vehicle: crew, passengers and engineers. The plane's
    // pilots are left out, in line with CountUnits, which ignores pilots aboard transport planes.
    int32 count = 0;
    for (int32 i = 0; i < vehicle->CrewCount; ++i, ++count)
        UnitTrees::AddStored(v, crewName.CStr(), player);
    const GGameVariables& vars = GetGameVariables();
    // Race 1 takes the first list and each other race the second.
    const GArray<GBaseString<char>>& gear = record.Race == 1 ? vars.QZRDefaultFill : vars.OPFDefaultFill;
    // The crew is already among the stored units and takes up room: with a crew of 3, a capacity
    // of 5 and four names in the default fill, two passengers are added. A name without a
    // prototype is skipped and takes no place.
    if (filled)
        for (int32 i = 0; i < vehicle->DefaultFill.GetCount() && v.StoredTmpUnits.GetCount() < vehicle->StorageCapacity;
             ++i)
        {
            const GPUnit* fill = FindPrototype(vehicle->DefaultFill[i].CStr(), false, true);
            if (fill == nullptr)
                continue;
            GWTmpUnit& unit = UnitTrees::AddStored(v, vehicle->DefaultFill[i].CStr(), player);
            // The game variables refuse an empty list; the test keeps a
            // hand-made record from dividing by zero.
            if (!gear.IsEmpty())
            {
                // The gear list is dealt out in turn: with three items, the passenger at i = 4
                // gets item 1. A passenger who cannot use the item goes without, and the turn
                // still moves on.
                const GPUnit* item = FindPrototype(gear[i % gear.GetCount()].CStr(), false, false);
                if (item != nullptr && fill->CanUseEquipment(item))
                    unit.OwnedGear = item->FileName;
            }
            ++count;
        }
    // This vehicle type brings its engineers whether or not a filled vehicle was asked for. In a
    // competitive multiplayer game each of them carries a tank mine.
    if (vehicle->UnitType == UNITTYPE_TCS)
    {
        const GBaseString<char> engineer = GetRaceUnitName(player, kRaceEngineer);
        if (FindPrototype(engineer.CStr(), false, true) != nullptr)
            for (int32 i = 0; i < vars.MaxControlledEngineersBySupport; ++i, ++count)
            {
                GWTmpUnit& unit = UnitTrees::AddStored(v, engineer.CStr(), player);
                if (IsMultiplayer() && !IsCooperative())
                    unit.OwnedGear = kTankMine;
            }
    }
    // Ordered units count as if they had arrived, so several purchases cannot pass the cap
    // together. Were the cap 50, with 40 counted and 5 on order, a vehicle with five people would
    // pass and one with six would be refused. Without an Exchange the cap is not applied.
    if (Exchange != nullptr && count > kUnitCap - UnitsOnOrder[player] - CountedUnits[player])
        return -1;

    // From here on the purchase is final; a new reason to refuse belongs above this line.
    record.SpendMoney(uint32(price));
    site->ResetDeliveryDelay();

    const float h = site->LandingDirection;
    const GPoint2 landing = site->LandingPoint;
    GWTmpUnit p;
    p.Name = plane->FileName;
    p.Player = player;
    for (int32 i = 0; i < plane->CrewCount; ++i)
        UnitTrees::AddStored(p, pilotName.CStr(), player);
    // The plane's description takes a copy, so v must be complete by now. The live indices are
    // later written into that copy and not into v.
    p.StoredTmpUnits.Add(v);
    // The start lies behind the landing point against the heading (sin h, cos h): for h = 0 it is
    // 100 units lower in y at the same x, and the plane flies straight in.
    p.Pos = GPoint2(landing.x - GMath::Sin(h) * kPlaneRunUp, landing.y - GMath::Cos(h) * kPlaneRunUp);
    p.Dir = h;
    p.Hidden = true;
    const int32 index = CreateUnitTree(p);
    GUnit& flight = *World.GetUnit(index);
    // Shown exactly at the computed start, without the search for free ground that PlaceNewUnit
    // makes. The altitude is refreshed after that, when the plane has its position.
    ApplyDescription(flight, p);
    flight.Unhide(p.Pos, p.Dir);
    if (GDriver* driver = flight.GetDriver(0))
        driver->RefreshAltitude();
    flight.DeliveringVehicle = true;
    flight.CanMoveOn_VB_TERRAIN_EDGE_Flag = true;

    // Looks for the vehicle in the plane's load. The pilots were stored before it and are passed
    // over, as they are no mobile vehicles.
    int32 result = -1;
    for (const GWTmpUnit& stored : p.StoredTmpUnits)
        if (const GUnit* unit = World.GetUnit(stored.UnitIdx); unit != nullptr && unit->GetPrototype()->IsMobileVehicle())
        {
            result = stored.UnitIdx;
            break;
        }

    // The flight to the landing point is given first and the unloading is appended, so the plane
    // unloads after it arrives. The targets are not released here, unlike in Rules::Order:
    // GiveOrder takes them over.
    GTarget* move = new GTarget(TARGET_TASK_MOVE);
    move->SetGroundPointAndDir(World, landing, h);
    UnitTrees::GiveOrder(flight, move, false);
    flight.SetSelectable(false);
    flight.SetShootableSpecial(true);
    UnitTrees::GiveOrder(flight, new GTarget(TARGET_TASK_UNLOAD_PASSENGERS), true);
    return result;
}

// A free and filled purchase for scripts. It returns 0 for success, 9 for a player above 11 and 7
// for a refusal; a negative player passes the first test and is refused by CreateUnitForPlayer, so
// it gives 7.
int32 GGameLogic::Script_CreateUnitForPlayer(const char* unitName, int32 building, int32 player)
{
    if (player > 11)
        return 9;
    return CreateUnitForPlayer(player, building, 0, GBaseString<char>(unitName), true) >= 0 ? 0 : 7;
}

int32 GGameLogic::ScriptCallback_CreateUnit(int32 player, const char* unitName, const GPoint2* point, int32* newUnit,
                                            bool withCrew, const char* gear)
{
    // The unsigned comparison catches negative players too: -1 becomes 4294967295.
    if (uint32(player) > 11u || point == nullptr)
        return 7;
    const GPUnit* prototype = FindPrototype(unitName, false, true);
    // A name no prototype has would stop the world when it makes the unit.
    if (prototype == nullptr)
        return 7;
    GWTmpUnit t;
    t.Name = unitName;
    t.Pos = *point;
    t.Player = player;
    t.Hidden = true;
    // Aircraft get pilots and other vehicles the normal crew. If the race has no usable crew name,
    // the vehicle is still made, but empty. The gear argument matters for infantry alone.
    if (withCrew && prototype->IsVehicle())
    {
        const GBaseString<char> crew = GetRaceUnitName(player, prototype->IsAircraft() ? kRacePilot : kRaceCrew);
        const auto* vehicle = dynamic_cast<const GPVehicleUnit*>(prototype);
        if (vehicle != nullptr && FindPrototype(crew.CStr(), false, true) != nullptr)
            for (int32 i = 0; i < vehicle->CrewCount; ++i)
                UnitTrees::AddStored(t, crew.CStr(), player);
    }
    else if (prototype->IsInfantry())
        t.OwnedGear = gear != nullptr ? gear : "";
    const int32 index = CreateUnitTree(t);
    GUnit& unit = *World.GetUnit(index);
    const GPUnit& kind = *unit.GetPrototype();
    // These kinds go exactly where the script asks, even if the ground is taken; the others are
    // moved to free ground by PlaceNewUnit.
    if (kind.IsBuilding() || kind.IsWaster() || kind.IsProjectile() || kind.UnitType == UNITTYPE_TENT)
    {
        ApplyDescription(unit, t);
        unit.Unhide(t.Pos, t.Dir);
    }
    else
    {
        PlaceNewUnit(unit, t, *point, 0);
    }
    // The index is optional for the caller and written only on success.
    if (newUnit != nullptr)
        *newUnit = index;
    return 0;
}

// Buys nothing itself: it appends a command for the local player to the command stream. The fields
// carry no names, so whatever reads the command must take them in exactly this order.
void GGameLogic::CmdBuyUnit(int32 building, uint32 price, float x, float y, const char* unitName, uint8 filled)
{
    // Without a line there is nothing to buy: a command without its name
    // would not read back.
    if (unitName == nullptr || *unitName == 0)
        return;
    GStreamBuffer& stream = *CommandStream;
    const uint8 code = kCmdBuyUnit;
    stream.Write(&code, 1);
    stream.WriteU32(uint32(World.GetLocalPlayer()));
    stream.WriteU32(uint32(building));
    stream.WriteU32(price);
    stream.WriteFloat(x);
    stream.WriteFloat(y);
    GBaseString<char>(unitName).Save(stream);
    stream.Write(&filled, 1);
}

// Writes one command for the whole list. Entries with a count of zero are left out of the sums and
// the lines alike, and a list of nothing else writes no command.
void GGameLogic::CmdOrderReinforcements(const GArray<GReinforcement>& list, uint32 buildingAt, uint32 entryValue,
                                        float x, float z)
{
    uint32 total = 0;
    uint32 cost = 0;
    for (const GReinforcement& entry : list)
        if (entry.Count > 0)
        {
            total += entry.Count;
            cost += entry.Price * entry.Count;
        }
    if (total == 0)
        return;
    GStreamBuffer& stream = *CommandStream;
    const uint8 code = kCmdReinforcements;
    stream.Write(&code, 1);
    stream.WriteU32(uint32(World.GetLocalPlayer()));
    stream.WriteU32(buildingAt);
    stream.WriteU32(entryValue);
    stream.WriteFloat(x);
    stream.WriteFloat(z);
    // This is the number of units, not of lines: two entries of 3 and 4 write 7. The cost follows
    // after the last line; at prices of 100 and 50 it would be 500.
    stream.WriteU32(total);
    for (const GReinforcement& entry : list)
    {
        if (entry.Count == 0)
            continue;
        entry.UnitName.Save(stream);
        stream.WriteU32(entry.Count);
        stream.Write(&entry.Flag, 1);
        stream.WriteU32(uint32(entry.Names.GetCount()));
        for (const GBaseString<char>& name : entry.Names)
            name.Save(stream);
    }
    stream.WriteU32(cost);
}

// Puts a new order for the player's hero into the queue, with the unit name from the saved hero
// record. Money and unit cap are not tested here, so that belongs before the call.
void GGameLogic::QueueHeroOrder(int32 player, int32 price, float x, float z)
{
    if (player < 0 || player >= kPlayerCount)
        return;
    GPlayer& record = World.GetPlayer(player);
    // Marks the hero as on order. The value is no unit index, and Rules::LiveUnit gives null for
    // it.
    record.HeroUnit = -2;
    record.SpendMoney(uint32(price));
    GAcceptedOrder order;
    order.X = x;
    order.Y = z;
    order.Player = player;
    GOrderElement line;
    line.UnitName = PlayerHeroes[player].Hero.UnitName;
    line.Count = 1;
    line.Price = price;
    order.InfantryLines.Add(line);
    // One (empty) gear name for the one hero: delivery takes a name per
    // unit.
    order.GearLists[order.GearLists.AddEmpty()].AddEmpty();
    // The hero goes to the front of the queue, ahead of reinforcements, which
    // QueueReinforcementOrder adds at the end.
    OrderQueues[player].Insert(0);
    OrderQueues[player][0] = order;
    ++UnitsOnOrder[player];
}

// Makes its tests before it changes anything: the order must be buildable, the money must cover
// the cost, and the units must be allowed. After a refusal, money, queue and units on order are as
// before.
bool GGameLogic::QueueReinforcementOrder(int32 player, const GArray<GReinforcement>& entries, int32 cost, float x,
                                         float z, int32 aiGroup)
{
    if (player < 0 || player >= kPlayerCount)
        return false;
    int32 total = 0;
    for (const GReinforcement& entry : entries)
        total += int32(entry.Count);
    GAcceptedOrder order;
    if (!BuildReinforcementOrder(player, entries, cost, order) || World.GetPlayer(player).Money < cost ||
        !CanPlayerOrderUnits(player, total))
        return false;
    order.X = x;
    order.Y = z;
    order.AIGroup = aiGroup;
    World.GetPlayer(player).SpendMoney(uint32(cost));
    OrderQueues[player].Add(order);
    // Keeps the ordered units in the cap's sum, which CreateUnitForPlayer also reads.
    UnitsOnOrder[player] += total;
    return true;
}

// Sorts the entries into infantry, aircraft and vehicle lines. It fails for an unknown name, for a
// unit of another kind, and for a load the player has no transport seats for. The order may be
// half filled then, so callers must drop it.
bool GGameLogic::BuildReinforcementOrder(int32 player, const GArray<GReinforcement>& entries, int32 cost,
                                         GAcceptedOrder& order) const
{
    int32 total = 0;
    for (const GReinforcement& entry : entries)
        total += int32(entry.Count);
    // Each unit's share of the bill, which a refused load gives back.
    const int32 each = total > 0 ? cost / total : 0;
    // Set by infantry and ground vehicles, which need transport. Aircraft leave it unset, so an
    // order of aircraft alone passes without a transport seat.
    bool carried = false;
    order.Player = player;
    for (const GReinforcement& entry : entries)
    {
        const GPUnit* kind = FindPrototype(entry.UnitName.CStr(), false, true);
        if (kind == nullptr)
            return false;
        GOrderElement line;
        line.UnitName = kind->FileName;
        line.Count = int32(entry.Count);
        line.Price = each;
        line.Filled = entry.Flag;
        if (kind->IsInfantry())
        {
            carried = true;
            // Every unit of the line takes one name: the entry's, in order,
            // and empty ones for the rest.
            while (order.GearLists.GetCount() <= order.InfantryLines.GetCount())
                order.GearLists.AddEmpty();
            // Infantry line and gear list share the same index, so the list is fetched before the
            // line is added below. With a count of 3 and two names, the third unit gets an empty
            // name; names beyond the count are ignored.
            GArray<GBaseString<char>>& gear = order.GearLists[order.InfantryLines.GetCount()];
            for (int32 i = 0; i < line.Count; ++i)
                gear.Add(i < entry.Names.GetCount() ? entry.Names[i] : GBaseString<char>());
            order.InfantryLines.Add(line);
        }
        else if (kind->IsAircraft())
            order.AircraftLines.Add(line);
        else if (kind->IsVehicle())
        {
            // Reached by ground vehicles only. Aircraft can be vehicles too, so they must be
            // tested first or they would land in this list.
            carried = true;
            order.VehicleLines.Add(line);
        }
        else
            return false;
    }
    return !carried || GetTransportSeats(player) > 0;
}
