/*
 * Started fills a table of fake unit kinds and writes their names into the shared game variables,
 * so that code which looks up a crew, a transport or a support aircraft for a race finds one of
 * them. A test then calls Start, which makes the world and the logic, and only afterwards AddPath,
 * AddSquare and Create, as these write into that world. The prototype table and the variables are
 * global state, so TearDown uninstalls the one and puts back a copy of the other. Cargo,
 * Transports and Tasks read the outcome back from the world by unit index.
 */
#pragma once
// Units for players on the logic's world: the unit kinds the purchases,
// deliveries and supports name (infantry, a hero, crews and pilots,
// transports, a tank, support aircraft and a satellite, a landing pad, a
// tent, equipment), prototypes that count their lookups, and a fresh world
// and logic with its paths, locations, units, cargo, orders and tasks.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../script/ScriptTestSupport.h"
#include "LogicTestSupport.h"
#include "game/logic/frame/CommandCodes.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PGunner.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/roster/WorldHeroes.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/Locations.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/RouteServices.h"
#include "game/script/ScriptServices.h"

// Counts lookups by name.
class CountingPrototypes : public FakePrototypes
{
public:
    GPUnit* FindPrototype(const char* fileName, bool load, bool warn) override
    {
        // Counted before the call is handed on, so a lookup that finds nothing counts too.
        ++Lookups;
        return FakePrototypes::FindPrototype(fileName, load, warn);
    }
    // Nothing here sets it back to zero; a test that wants the lookups of one step takes the value
    // before it and subtracts.
    int Lookups = 0;
};

class PurchaseTest : public LogicTest
{
protected:
    // The unit kinds by file name: members, so that they meet no other
    // test's names where files share a unity batch.
    static constexpr const char* kRifleman = "units/Rifleman.unit";
    static constexpr const char* kMedic = "units/Medic.unit";
    static constexpr const char* kHero = "units/Hero.unit";
    static constexpr const char* kCrew = "units/Crew.unit";
    static constexpr const char* kPilot = "units/Pilot.unit";
    static constexpr const char* kEngineer = "units/Engineer.unit";
    static constexpr const char* kHeli = "units/Transport Heli.unit";
    static constexpr const char* kPlane = "units/Transport Plane.unit";
    static constexpr const char* kTank = "units/Tank.unit";
    static constexpr const char* kTCS = "units/TCS.unit";
    static constexpr const char* kGunship = "units/Gunship.unit";
    static constexpr const char* kBomber = "units/Bomber.unit";
    static constexpr const char* kStriker = "units/Striker.unit";
    static constexpr const char* kSatellite = "units/Satellite.unit";
    static constexpr const char* kLanding = "units/Landing Pad.unit";
    static constexpr const char* kTent = "units/Tent.unit";
    static constexpr const char* kMine = "units/equipment/Eq Tankmine.unit";
    static constexpr const char* kMedkit = "units/equipment/Medkit.unit";
    // The MaxMoveSpeed of the transport helicopter's driver; expected flight times have to be
    // worked out from this value.
    static constexpr float kHeliSpeed = 0.5f;

    void Started() override
    {
        LogicTest::Started();
        // The copy must be taken before the assignments below, or TearDown would hand this
        // fixture's values on to later tests.
        SavedVariables = GetGameVariables();
        SetUnitPrototypes(&Prototypes);
        for (const char* name : {kRifleman, kMedic, kCrew, kPilot, kEngineer})
        {
            GPInfantryUnit& kind = Prototypes.Add<GPInfantryUnit>(name, 2.0f / 3.0f);
            // The engineer starts as a ranger like the other four and gets his own type after the
            // loop.
            kind.UnitType = UNITTYPE_RANGER;
        }
        GPInfantryUnit& hero = Prototypes.Add<GPInfantryUnit>(kHero, 2.0f / 3.0f);
        hero.HeroPicture = 0;
        hero.Skills.Branches.AddEmpty();
        // The cast is unchecked and holds because the loop added this name as a GPInfantryUnit.
        static_cast<GPInfantryUnit&>(*Prototypes.ByName[kEngineer]).UnitType = UNITTYPE_ENGINEER;
        Prototypes.Add<GPEquipmentUnit>(kMine, 0.5f).EquipmentType = EQUIPMENT_TYPE_TANKMINE;
        Prototypes.Add<GPEquipmentUnit>(kMedkit, 0.5f);

        // The numbers are the crew, the units it stores and the vehicles it stores: two crew, ten
        // units and no vehicle here, against one, three and one for the plane below.
        GPVehicleUnit& heli = Vehicle(kHeli, UNITTYPE_TRANSPORT_HELICOPTER, 2, 10, 0);
        heli.StorageType = STORAGETYPE_ALL;
        auto* rotor = new GPTurnInPlaceDriver();
        rotor->MaxMoveSpeed = kHeliSpeed;
        heli.Drivers.Add(rotor);
        Vehicle(kPlane, UNITTYPE_TRANSPORT_AIRPLANE, 1, 3, 1);
        GPVehicleUnit& tank = Vehicle(kTank, UNITTYPE_TANK, 2, 4, 0);
        // Three names for a crew of two and a hold of four. The rifleman stands on both sides of
        // the medic, so order and repeats both show in a list of names.
        tank.DefaultFill.Add(GBaseString<char>(kRifleman));
        tank.DefaultFill.Add(GBaseString<char>(kMedic));
        tank.DefaultFill.Add(GBaseString<char>(kRifleman));
        tank.Drivers.Add(new GPTurnInPlaceDriver());
        Vehicle(kTCS, UNITTYPE_TCS, 1, 8, 0).Drivers.Add(new GPTurnInPlaceDriver());
        // The three support aircraft get no driver here; only the transport helicopter, the tank
        // and the TCS do.
        Vehicle(kGunship, UNITTYPE_ASSAULT_HELICOPTER, 2, 2, 0);
        Vehicle(kBomber, UNITTYPE_ASSAULT_AIRPLANE, 1, 1, 0);
        Vehicle(kStriker, UNITTYPE_ASSAULT_AIRPLANE, 1, 1, 0);
        Prototypes.Add<GPEquipmentUnit>(kSatellite, 1.0f);
        Prototypes.Add<GPBuildingUnit>(kLanding, 8.0f).BuildingType = BUILDINGTYPE_LANDING;
        Prototypes.Add<GPVehicleUnit>(kTent, 3.0f).UnitType = UNITTYPE_TENT;

        GGameVariables& v = GetGameVariables();
        // Every race gets the same kinds, in the plain and the Multi tables alike, so the kind
        // found does not depend on the player's race.
        for (int32 race = 0; race < kRaceCount; ++race)
        {
            v.Crew[race] = v.MultiCrew[race] = kCrew;
            v.Pilot[race] = v.MultiPilot[race] = kPilot;
            v.TransportHeli[race] = v.MultiTransportHeli[race] = kHeli;
            v.TransportPlane[race] = v.MultiTransportPlane[race] = kPlane;
            v.Engineer[race] = v.MultiEngineer[race] = kEngineer;
            // Recon, air strike and missile strike share the striker, so its name alone does not
            // tell these three apart; bombardment has the bomber to itself.
            v.Recon[race] = v.MultiRecon[race] = kStriker;
            v.AirStrike[race] = v.MultiAirStrike[race] = kStriker;
            v.Bombardment[race] = v.MultiBombardment[race] = kBomber;
            v.MissileStrike[race] = v.MultiMissileStrike[race] = kStriker;
            v.Satellite[race] = kSatellite;
        }
        v.HeliDeliveryDelay = 400;
        v.MaxControlledEngineersBySupport = 2;
        v.RepairPack = 25;
        // The five intervals are equal; a test that has to tell them apart changes one after
        // Started, and TearDown undoes it.
        v.ReconInterval = 10;
        v.AirSupportInterval = 10;
        v.BombardmentInterval = 10;
        v.MissileInterval = 10;
        v.SatelliteInterval = 10;
        v.ChainBombSpacing = 3.0f;
        // Emptied first, since entries already in the lists would otherwise stay in front of the
        // ones added below.
        v.OPFDefaultFill.Clear();
        v.QZRDefaultFill.Clear();
        for (const char* gear : {kMedkit, kMine, ""})
        {
            v.OPFDefaultFill.Add(GBaseString<char>(gear));
            v.QZRDefaultFill.Add(GBaseString<char>(gear));
        }
    }
    void TearDown() override
    {
        // The logic goes first, while its world, the prototypes and the variables are all still in
        // place.
        Logic.reset();
        // The table is a member of this fixture, so a pointer left installed would dangle once the
        // fixture is destroyed.
        SetUnitPrototypes(nullptr);
        GetGameVariables() = SavedVariables;
        LogicTest::TearDown();
    }
    // Returns the prototype itself, so that the caller can go on to set its storage type, fill and
    // drivers.
    GPVehicleUnit& Vehicle(const char* name, GUnitType type, int32 crew, int32 capacity, int32 vehicles)
    {
        GPVehicleUnit& kind = Prototypes.Add<GPVehicleUnit>(name, 3.0f);
        kind.UnitType = type;
        kind.CrewCount = crew;
        kind.StorageCapacity = capacity;
        kind.VehicleStorageCapacity = vehicles;
        return kind;
    }
    // A fresh world and logic (each case of a table starts anew).
    GGameLogic& Start(GIFrameExchange* exchange = nullptr)
    {
        // The logic refers to the world, so it is dropped before it. Unit indices and references
        // from an earlier Start mean nothing afterwards.
        Logic.reset();
        Made.reset();
        WorldWithMap(128, 128);
        // Both paths exist before the logic is constructed, and paths a test adds come after them.
        AddPath("Start 1", {{10.0f, 10.0f}});
        AddPath("Exit 1", {{5.0f, 5.0f}});
        // The exchange is passed as a bare pointer: the caller keeps ownership and must keep it
        // alive until the logic is dropped.
        Logic = std::make_unique<GGameLogic>(World(), exchange, &Steps, &Presentation);
        return *Logic;
    }
    int32 AddPath(const char* name, std::vector<std::pair<float, float>> points)
    {
        const int32 path = World().Paths.Add();
        World().Paths[path].Name = name;
        for (const auto& [x, z] : points)
        {
            const int32 node = World().PathNodes.Add();
            World().PathNodes[node].Path = path;
            World().PathNodes[node].X = x;
            World().PathNodes[node].Z = z;
            World().Paths[path].Nodes.Add(node);
        }
        // The count is stored apart from the node list, so the two have to be set together: two
        // points give two nodes and a count of 2.
        World().Paths[path].NodeCount = int32(points.size());
        return path;
    }
    int32 AddSquare(float x0, float z0, float x1, float z1, uint8 filter, bool active = true)
    {
        const int32 location = World().Locations.Add();
        World().Locations[location].Kind = filter;
        World().Locations[location].Flag = active;
        // The corners run round the outline, so neighbours in the list share a side: 10, 20, 30,
        // 40 gives (10,20), (30,20), (30,40), (10,40). The sides need not be equal.
        for (const auto& [x, z] : {std::pair{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}})
        {
            const int32 v = World().LocationVertices.Add();
            World().LocationVertices[v].Location = location;
            World().LocationVertices[v].X = x;
            World().LocationVertices[v].Z = z;
            World().Locations[location].Vertices.Add(v);
        }
        // Comes last because the edges are built from the vertices; any vertex added later would
        // be missing from them.
        GLocationRecords::BuildEdges(World().Locations[location], World().LocationVertices);
        return location;
    }
    int32 Create(const char* kind, float x, float z, int32 player = 0)
    {
        GAUnit descriptor;
        descriptor.Name = kind;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        return World().CreateUnit(descriptor);
    }
    // Dereferences without a check, so the index must belong to a living unit.
    GUnit& Unit(int32 index) { return *World().GetUnit(index); }
    std::vector<int32> Live()
    {
        // Empty places in the heap are skipped and the indices rise: with places 0, 2 and 3 filled
        // the result is 0, 2, 3.
        std::vector<int32> units;
        for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
            if (World().GetUnit(i) != nullptr)
                units.push_back(i);
        return units;
    }
    // The stored units of a container by prototype name.
    std::vector<std::string> Cargo(int32 container)
    {
        // The cast below is unchecked, so the index has to be that of a container unit.
        std::vector<std::string> names;
        for (const GStoredUnitProperties& stored : static_cast<GContainerUnit&>(Unit(container)).StoredUnits)
            names.push_back(Unit(stored.Idx).GetPrototype()->FileName.CStr());
        return names;
    }
    static GAcceptedOrder InfantryOrder(std::vector<std::pair<const char*, int32>> lines, float x = 60.0f)
    {
        GAcceptedOrder order;
        order.X = x;
        order.Y = 10.0f;
        for (const auto& [name, count] : lines)
        {
            GOrderElement line;
            line.UnitName = name;
            line.Count = count;
            order.InfantryLines.Add(line);
            // Each order line gets its own gear list at the same index, with one entry per unit: a
            // line of three riflemen has a list of three, the medkit first. A count of 0 leaves
            // the list empty.
            GArray<GBaseString<char>>& gear = order.GearLists[order.GearLists.AddEmpty()];
            for (int32 i = 0; i < count; ++i)
                gear.Add(GBaseString<char>(i == 0 ? kMedkit : ""));
        }
        return order;
    }
    // The transports flown in so far, in world order.
    std::vector<int32> Transports()
    {
        // Chosen by prototype name among the living units, so a helicopter the test placed with
        // Create is found as well, and a transport plane is not.
        std::vector<int32> found;
        for (int32 i : Live())
            if (Unit(i).GetPrototype()->FileName.CompareCStr(kHeli, false) == 0)
                found.push_back(i);
        return found;
    }
    std::vector<GTargetTask> Tasks(int32 unit)
    {
        // The current order comes first and the queued ones follow in their order; a unit with no
        // orders gives an empty list.
        std::vector<GTargetTask> tasks;
        GUnit& u = Unit(unit);
        if (u.PrimaryTarget != nullptr)
            tasks.push_back(u.PrimaryTarget->Task);
        for (GTarget* queued : u.OrderQueue)
            tasks.push_back(queued->Task);
        return tasks;
    }

    CountingPrototypes Prototypes;
    GGameVariables SavedVariables;
};
