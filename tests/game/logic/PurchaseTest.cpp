// Units for players: the race tables, vehicle purchases at a building,
// the delivery of accepted orders load by load, supports, scripted orders
// and units, the purchase commands, active locations and landing zones,
// and the saved form of accepted orders.

#include <cmath>
#include <cstdint>
#include <cstring>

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

namespace
{
const char* const kRifleman = "units/Rifleman.unit";
const char* const kMedic = "units/Medic.unit";
const char* const kHero = "units/Hero.unit";
const char* const kCrew = "units/Crew.unit";
const char* const kPilot = "units/Pilot.unit";
const char* const kEngineer = "units/Engineer.unit";
const char* const kHeli = "units/Transport Heli.unit";
const char* const kPlane = "units/Transport Plane.unit";
const char* const kTank = "units/Tank.unit";
const char* const kTCS = "units/TCS.unit";
const char* const kGunship = "units/Gunship.unit";
const char* const kBomber = "units/Bomber.unit";
const char* const kStriker = "units/Striker.unit";
const char* const kSatellite = "units/Satellite.unit";
const char* const kLanding = "units/Landing Pad.unit";
const char* const kTent = "units/Tent.unit";
const char* const kMine = "units/equipment/Eq Tankmine.unit";
const char* const kMedkit = "units/equipment/Medkit.unit";
constexpr float kHeliSpeed = 0.5f;

// Counts lookups by name.
class CountingPrototypes : public FakePrototypes
{
public:
    GPUnit* FindPrototype(const char* fileName, bool load, bool warn) override
    {
        ++Lookups;
        return FakePrototypes::FindPrototype(fileName, load, warn);
    }
    int Lookups = 0;
};

class PurchaseTest : public LogicTest
{
protected:
    void Started() override
    {
        LogicTest::Started();
        SavedVariables = GetGameVariables();
        SetUnitPrototypes(&Prototypes);
        for (const char* name : {kRifleman, kMedic, kCrew, kPilot, kEngineer})
        {
            GPInfantryUnit& kind = Prototypes.Add<GPInfantryUnit>(name, 2.0f / 3.0f);
            kind.UnitType = UNITTYPE_RANGER;
        }
        GPInfantryUnit& hero = Prototypes.Add<GPInfantryUnit>(kHero, 2.0f / 3.0f);
        hero.HeroPicture = 0;
        hero.Skills.Branches.AddEmpty();
        static_cast<GPInfantryUnit&>(*Prototypes.ByName[kEngineer]).UnitType = UNITTYPE_ENGINEER;
        Prototypes.Add<GPEquipmentUnit>(kMine, 0.5f).EquipmentType = EQUIPMENT_TYPE_TANKMINE;
        Prototypes.Add<GPEquipmentUnit>(kMedkit, 0.5f);

        GPVehicleUnit& heli = Vehicle(kHeli, UNITTYPE_TRANSPORT_HELICOPTER, 2, 10, 0);
        heli.StorageType = STORAGETYPE_ALL;
        auto* rotor = new GPTurnInPlaceDriver();
        rotor->MaxMoveSpeed = kHeliSpeed;
        heli.Drivers.Add(rotor);
        Vehicle(kPlane, UNITTYPE_TRANSPORT_AIRPLANE, 1, 3, 1);
        GPVehicleUnit& tank = Vehicle(kTank, UNITTYPE_TANK, 2, 4, 0);
        tank.DefaultFill.Add(GBaseString<char>(kRifleman));
        tank.DefaultFill.Add(GBaseString<char>(kMedic));
        tank.DefaultFill.Add(GBaseString<char>(kRifleman));
        tank.Drivers.Add(new GPTurnInPlaceDriver());
        Vehicle(kTCS, UNITTYPE_TCS, 1, 8, 0).Drivers.Add(new GPTurnInPlaceDriver());
        Vehicle(kGunship, UNITTYPE_ASSAULT_HELICOPTER, 2, 2, 0);
        Vehicle(kBomber, UNITTYPE_ASSAULT_AIRPLANE, 1, 1, 0);
        Vehicle(kStriker, UNITTYPE_ASSAULT_AIRPLANE, 1, 1, 0);
        Prototypes.Add<GPEquipmentUnit>(kSatellite, 1.0f);
        Prototypes.Add<GPBuildingUnit>(kLanding, 8.0f).BuildingType = BUILDINGTYPE_LANDING;
        Prototypes.Add<GPVehicleUnit>(kTent, 3.0f).UnitType = UNITTYPE_TENT;

        GGameVariables& v = GetGameVariables();
        for (int32 race = 0; race < kRaceCount; ++race)
        {
            v.Crew[race] = v.MultiCrew[race] = kCrew;
            v.Pilot[race] = v.MultiPilot[race] = kPilot;
            v.TransportHeli[race] = v.MultiTransportHeli[race] = kHeli;
            v.TransportPlane[race] = v.MultiTransportPlane[race] = kPlane;
            v.Engineer[race] = v.MultiEngineer[race] = kEngineer;
            v.Recon[race] = v.MultiRecon[race] = kStriker;
            v.AirStrike[race] = v.MultiAirStrike[race] = kStriker;
            v.Bombardment[race] = v.MultiBombardment[race] = kBomber;
            v.MissileStrike[race] = v.MultiMissileStrike[race] = kStriker;
            v.Satellite[race] = kSatellite;
        }
        v.HeliDeliveryDelay = 400;
        v.MaxControlledEngineersBySupport = 2;
        v.RepairPack = 25;
        v.ReconInterval = 10;
        v.AirSupportInterval = 10;
        v.BombardmentInterval = 10;
        v.MissileInterval = 10;
        v.SatelliteInterval = 10;
        v.ChainBombSpacing = 3.0f;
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
        Logic.reset();
        SetUnitPrototypes(nullptr);
        GetGameVariables() = SavedVariables;
        LogicTest::TearDown();
    }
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
        Logic.reset();
        Made.reset();
        WorldWithMap(128, 128);
        AddPath("Start 1", {{10.0f, 10.0f}});
        AddPath("Exit 1", {{5.0f, 5.0f}});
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
        World().Paths[path].NodeCount = int32(points.size());
        return path;
    }
    int32 AddSquare(float x0, float z0, float x1, float z1, uint8 filter, bool active = true)
    {
        const int32 location = World().Locations.Add();
        World().Locations[location].Kind = filter;
        World().Locations[location].Flag = active;
        for (const auto& [x, z] : {std::pair{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}})
        {
            const int32 v = World().LocationVertices.Add();
            World().LocationVertices[v].Location = location;
            World().LocationVertices[v].X = x;
            World().LocationVertices[v].Z = z;
            World().Locations[location].Vertices.Add(v);
        }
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
    GUnit& Unit(int32 index) { return *World().GetUnit(index); }
    std::vector<int32> Live()
    {
        std::vector<int32> units;
        for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
            if (World().GetUnit(i) != nullptr)
                units.push_back(i);
        return units;
    }
    // The stored units of a container by prototype name.
    std::vector<std::string> Cargo(int32 container)
    {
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
            GArray<GBaseString<char>>& gear = order.GearLists[order.GearLists.AddEmpty()];
            for (int32 i = 0; i < count; ++i)
                gear.Add(GBaseString<char>(i == 0 ? kMedkit : ""));
        }
        return order;
    }
    // The transports flown in so far, in world order.
    std::vector<int32> Transports()
    {
        std::vector<int32> found;
        for (int32 i : Live())
            if (Unit(i).GetPrototype()->FileName.CompareCStr(kHeli, false) == 0)
                found.push_back(i);
        return found;
    }
    std::vector<GTargetTask> Tasks(int32 unit)
    {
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

// --- Race tables ------------------------------------------------------------------

TEST_F(PurchaseTest, RaceTablesAnswerByRaceKindAndGame)
{
    GGameVariables& v = GetGameVariables();
    v.Crew[2] = "units/Campaign Crew.unit";
    v.MultiCrew[2] = "units/Multi Crew.unit";
    GGameLogic& logic = Start();
    World().GetPlayer(1).Race = 2;
    EXPECT_STREQ(logic.GetRaceUnitName(1, GGameLogic::kRaceCrew).CStr(), "units/Campaign Crew.unit");
    for (int32 race : {6, -1})
    {
        World().GetPlayer(1).Race = race;
        for (int32 kind = 0; kind < GGameLogic::kRaceKindCount; ++kind)
            EXPECT_TRUE(logic.GetRaceUnitName(1, kind).IsEmpty()) << race << " " << kind;
    }
    World().GetPlayer(1).Race = 2;
    EXPECT_TRUE(logic.GetRaceUnitName(1, 10).IsEmpty());
    EXPECT_STREQ(logic.GetSupportUnitName(46, 1).CStr(), kSatellite);
    EXPECT_STREQ(logic.GetSupportUnitName(44, 1).CStr(), kBomber);
    EXPECT_TRUE(logic.GetSupportUnitName(41, 1).IsEmpty());
    EXPECT_TRUE(logic.GetSupportUnitName(47, 1).IsEmpty());
    EXPECT_EQ(logic.GetRepairPack(), 25);

    // A network game uses the multiplayer set, a co-operative one the
    // campaign's; the satellite is the same in both; the repair pack doubles
    // in either.
    for (bool cooperative : {false, true})
    {
        GLocalFrameExchange exchange(0, cooperative);
        GGameLogic& network = Start(&exchange);
        World().GetPlayer(1).Race = 2;
        EXPECT_STREQ(network.GetRaceUnitName(1, GGameLogic::kRaceCrew).CStr(),
                     cooperative ? "units/Campaign Crew.unit" : "units/Multi Crew.unit");
        EXPECT_STREQ(network.GetRaceUnitName(1, GGameLogic::kRaceSatellite).CStr(), kSatellite);
        EXPECT_EQ(network.GetRepairPack(), 50);
        Logic.reset();
    }
}

TEST_F(PurchaseTest, PreloadLooksUpNineTablesOfSixRaces)
{
    Start();
    Prototypes.Lookups = 0;
    GGameLogic::PreloadRaceUnits(World(), 60, false);
    EXPECT_EQ(Prototypes.Lookups, 54);
}

// --- Vehicle purchases -------------------------------------------------------------

TEST_F(PurchaseTest, BuyingAVehicleFliesItInAndEveryRefusalChangesNothing)
{
    GGameLogic& logic = Start();
    AddPath("Landing 1", {{40.0f, 40.0f}, {40.0f, 50.0f}});
    const int32 pad = Create(kLanding, 42.0f, 42.0f);
    logic.AssignLandingZones();
    World().GetPlayer(0).Money = 1000;
    const size_t before = Live().size();

    // Refusals: too little money, no building, an unknown or non-vehicle
    // name, a player out of range.
    EXPECT_EQ(logic.CreateUnitForPlayer(0, pad, 2000, kTank, false), -1);
    EXPECT_EQ(logic.CreateUnitForPlayer(0, 999, 10, kTank, false), -1);
    EXPECT_EQ(logic.CreateUnitForPlayer(0, pad, 10, "units/Nothing.unit", false), -1);
    EXPECT_EQ(logic.CreateUnitForPlayer(0, pad, 10, kRifleman, false), -1);
    EXPECT_EQ(logic.CreateUnitForPlayer(12, pad, 10, kTank, false), -1);
    EXPECT_EQ(World().GetPlayer(0).Money, 1000);
    EXPECT_EQ(static_cast<GBuildingUnit&>(Unit(pad)).Delay, 0);
    EXPECT_EQ(Live().size(), before);

    const int32 tank = logic.CreateUnitForPlayer(0, pad, 300, kTank, true);
    ASSERT_GE(tank, 0);
    EXPECT_EQ(World().GetPlayer(0).Money, 700);
    EXPECT_EQ(static_cast<GBuildingUnit&>(Unit(pad)).Delay, 400);
    // Crew first, then the fill up to the capacity; gear by fill position
    // modulo the list, when the unit can use it.
    EXPECT_EQ(Cargo(tank), (std::vector<std::string>{kCrew, kCrew, kRifleman, kMedic}));
    const GContainerUnit& vehicle = static_cast<GContainerUnit&>(Unit(tank));
    const bool medkit = Prototypes.ByName[kRifleman]->CanUseEquipment(Prototypes.ByName[kMedkit]);
    EXPECT_STREQ(Unit(vehicle.StoredUnits[2].Idx).OwnedGear.CStr(), medkit ? kMedkit : "");
    // Only engineers lay mines: no gear for the medic at fill position 1.
    EXPECT_STREQ(Unit(vehicle.StoredUnits[3].Idx).OwnedGear.CStr(), "");
    const int32 plane = Unit(tank).OwnerUnitIdx;
    ASSERT_GE(plane, 0);
    EXPECT_EQ(Cargo(plane), (std::vector<std::string>{kPilot, kTank}));
    GUnit& flight = Unit(plane);
    EXPECT_FALSE(flight.Hidden);
    EXPECT_NEAR(flight.Pos.x, 40.0f, 1e-3f);
    EXPECT_NEAR(flight.Pos.z, -60.0f, 1e-3f);
    EXPECT_FALSE(flight.IsSelectable());
    EXPECT_TRUE(flight.IsShootableSpecial());
    EXPECT_TRUE(flight.DeliveringVehicle);
    EXPECT_EQ(Tasks(plane).back(), TARGET_TASK_UNLOAD_PASSENGERS);

    // The building is busy: the second purchase of the frame is refused.
    EXPECT_EQ(logic.CreateUnitForPlayer(0, pad, 0, kTank, false), -1);
    EXPECT_EQ(logic.Script_CreateUnitForPlayer(kTank, pad, 0), 7);
    EXPECT_EQ(logic.Script_CreateUnitForPlayer(kTank, pad, 12), 9);
    EXPECT_EQ(World().GetPlayer(0).Money, 700);
}

TEST_F(PurchaseTest, SupplyVehicleEngineersCarryMinesOnlyInNetworkGamesThatAreNotCooperative)
{
    const struct
    {
        bool network, cooperative, mines;
    } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const auto& c : cases)
    {
        GLocalFrameExchange exchange(0, c.cooperative);
        GGameLogic& logic = Start(c.network ? &exchange : nullptr);
        const int32 pad = Create(kLanding, 42.0f, 42.0f);
        const int32 tcs = logic.CreateUnitForPlayer(0, pad, 0, kTCS, false);
        ASSERT_GE(tcs, 0);
        const GContainerUnit& vehicle = static_cast<GContainerUnit&>(Unit(tcs));
        ASSERT_EQ(Cargo(tcs), (std::vector<std::string>{kCrew, kEngineer, kEngineer}));
        for (int32 i = 1; i < 3; ++i)
            EXPECT_STREQ(Unit(vehicle.StoredUnits[i].Idx).OwnedGear.CStr(), c.mines ? kMine : "")
                << c.network << c.cooperative;
        Logic.reset();
    }
}

TEST_F(PurchaseTest, NetworkCapRefusesAPurchaseWhoseUnitsDoNotFit)
{
    GLocalFrameExchange exchange(0);
    GGameLogic& logic = Start(&exchange);
    const int32 pad = Create(kLanding, 42.0f, 42.0f);
    World().GetPlayer(0).Money = 500;
    logic.CountedUnits[0] = 50;
    logic.UnitsOnOrder[0] = 5;
    // Crew 2 and a fill of 2: 4 units, 5 places left.
    EXPECT_GE(logic.CreateUnitForPlayer(0, pad, 100, kTank, true), 0);
    static_cast<GBuildingUnit&>(Unit(pad)).Delay = 0;
    logic.UnitsOnOrder[0] = 7;
    EXPECT_EQ(logic.CreateUnitForPlayer(0, pad, 100, kTank, true), -1);
    EXPECT_EQ(World().GetPlayer(0).Money, 400);
}

// --- Delivery ---------------------------------------------------------------------

TEST_F(PurchaseTest, TwelveInfantryArriveAsEightThenFourAfterTheCountdown)
{
    GGameLogic& logic = Start();
    logic.OrderQueues[0].Add(InfantryOrder({{kRifleman, 12}}));
    logic.UnitsOnOrder[0] = 12;
    logic.RefreshOrderStatus(1);
    ASSERT_EQ(Transports().size(), 1u);
    const int32 first = Transports()[0];
    EXPECT_EQ(Cargo(first).size(), 10u);
    EXPECT_EQ(logic.UnitsOnOrder[0], 4);
    // From the start point (10, 10) to (60, 10) at 0.5 a frame.
    EXPECT_EQ(logic.DeliveryCountdown[0], int32(50.0f / kHeliSpeed + 500.0f));
    EXPECT_EQ(Tasks(first), (std::vector<GTargetTask>{TARGET_TASK_MOVE, TARGET_TASK_UNLOAD_PASSENGERS,
                                                      TARGET_TASK_MOVE, TARGET_TASK_DISAPPEAR}));
    EXPECT_FALSE(Unit(first).IsSelectable());
    EXPECT_TRUE(Unit(first).OrderedUnit);
    EXPECT_TRUE(Unit(first).DeliveringInfantry);
    ASSERT_EQ(logic.OrderQueues[0].GetCount(), 1);
    EXPECT_EQ(logic.OrderQueues[0][0].InfantryLines[0].Count, 4);
    EXPECT_EQ(logic.CountPendingOrderUnits(0), 1);

    logic.RefreshOrderStatus(logic.DeliveryCountdown[0] - 1);
    EXPECT_EQ(Transports().size(), 1u);
    logic.RefreshOrderStatus(1);
    ASSERT_EQ(Transports().size(), 2u);
    EXPECT_EQ(Cargo(Transports()[1]).size(), 6u);
    EXPECT_EQ(logic.UnitsOnOrder[0], 0);
    EXPECT_TRUE(logic.OrderQueues[0].IsEmpty());
    // The first name of each line's gear went to the first unit.
    const GContainerUnit& heli = static_cast<GContainerUnit&>(Unit(Transports()[0]));
    EXPECT_STREQ(Unit(heli.StoredUnits[2].Idx).OwnedGear.CStr(), kMedkit);
    EXPECT_STREQ(Unit(heli.StoredUnits[3].Idx).OwnedGear.CStr(), "");
}

TEST_F(PurchaseTest, LoadsShareLinesCarryInfantryFirstAndOneVehicleEach)
{
    GGameLogic& logic = Start();
    GAcceptedOrder order = InfantryOrder({{kRifleman, 3}, {kMedic, 3}});
    GOrderElement tanks;
    tanks.UnitName = kTank;
    tanks.Count = 2;
    order.VehicleLines.Add(tanks);
    logic.OrderQueues[0].Add(order);
    EXPECT_EQ(logic.CountPendingOrderUnits(0), 3);
    std::vector<std::vector<std::string>> loads;
    for (int32 frame = 0; frame < 4000 && !logic.OrderQueues[0].IsEmpty(); ++frame)
        logic.RefreshOrderStatus(1);
    for (int32 t : Transports())
        loads.push_back(Cargo(t));
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0], (std::vector<std::string>{kPilot, kPilot, kRifleman, kRifleman, kRifleman, kMedic, kMedic,
                                                  kMedic}));
    EXPECT_EQ(loads[1], (std::vector<std::string>{kPilot, kPilot, kTank}));
    EXPECT_EQ(loads[2], loads[1]);
}

// A transport knows what it delivers (the unload order ropes infantry down
// or lowers the vehicle), and a vehicle comes in on its wire.
TEST_F(PurchaseTest, TransportsCarryTheirDropFlagsAndAVehicleHangsOnItsWire)
{
    GGameLogic& logic = Start();
    GAcceptedOrder order = InfantryOrder({{kRifleman, 2}});
    GOrderElement tank;
    tank.UnitName = kTank;
    tank.Count = 1;
    order.VehicleLines.Add(tank);
    logic.OrderQueues[0].Add(order);
    for (int32 frame = 0; frame < 4000 && !logic.OrderQueues[0].IsEmpty(); ++frame)
        logic.RefreshOrderStatus(1);
    const std::vector<int32> transports = Transports();
    ASSERT_EQ(transports.size(), 2u);
    const auto& infantry = dynamic_cast<const GVehicleUnit&>(Unit(transports[0]));
    const auto& vehicle = dynamic_cast<const GVehicleUnit&>(Unit(transports[1]));
    EXPECT_TRUE(infantry.DeliveringInfantry);
    EXPECT_FALSE(infantry.DeliveringVehicle);
    EXPECT_EQ(infantry.DescendDWireIdx, -1);
    EXPECT_FALSE(vehicle.DeliveringInfantry);
    EXPECT_TRUE(vehicle.DeliveringVehicle);
    EXPECT_GE(vehicle.DescendDWireIdx, 0);
    EXPECT_TRUE(infantry.OrderedUnit && vehicle.OrderedUnit);
}

TEST_F(PurchaseTest, HeroOrderedByCommandArrivesAloneAndBecomesThePlayersHero)
{
    GGameLogic& logic = Start();
    logic.PlayerHeroes[0].Hero.UnitName = kHero;
    World().GetPlayer(0).Money = 1000;
    logic.OrderQueues[0].Add(InfantryOrder({{kRifleman, 2}}));
    logic.CmdBuyHero(1, 300, 30.0f, 30.0f);
    logic.RefreshNetwork();
    ASSERT_EQ(logic.OrderQueues[0].GetCount(), 2);
    EXPECT_EQ(World().GetPlayer(0).HeroUnit, -2);
    logic.RefreshOrderStatus(1);
    ASSERT_EQ(Transports().size(), 1u);
    EXPECT_EQ(Cargo(Transports()[0]), (std::vector<std::string>{kPilot, kPilot, kHero}));
    const int32 hero = static_cast<GContainerUnit&>(Unit(Transports()[0])).StoredUnits[2].Idx;
    EXPECT_EQ(World().GetPlayer(0).HeroUnit, hero);
    EXPECT_EQ(logic.OrderQueues[0].GetCount(), 1);
}

TEST_F(PurchaseTest, AircraftFlyThemselvesInAndTheNextLoadWaitsTheDeliveryDelay)
{
    GGameLogic& logic = Start();
    GAcceptedOrder order;
    order.X = 50.0f;
    GOrderElement line;
    line.UnitName = kGunship;
    line.Count = 2;
    order.AircraftLines.Add(line);
    logic.OrderQueues[0].Add(order);
    logic.RefreshOrderStatus(1);
    EXPECT_TRUE(Transports().empty());
    std::vector<int32> gunships;
    for (int32 i : Live())
        if (Unit(i).GetPrototype()->FileName.CompareCStr(kGunship, false) == 0)
            gunships.push_back(i);
    ASSERT_EQ(gunships.size(), 1u);
    EXPECT_EQ(Cargo(gunships[0]), (std::vector<std::string>{kPilot, kPilot}));
    // Single player: an assault helicopter is not for the player to steer.
    EXPECT_FALSE(Unit(gunships[0]).IsSelectable());
    EXPECT_EQ(Tasks(gunships[0]), (std::vector<GTargetTask>{TARGET_TASK_MOVE}));
    EXPECT_EQ(logic.DeliveryCountdown[0], 400);
    // An empty queue whose countdown ran out restarts at 0.
    logic.OrderQueues[0].Clear();
    logic.RefreshOrderStatus(1000);
    EXPECT_EQ(logic.DeliveryCountdown[0], 0);
}

TEST_F(PurchaseTest, CapRefusedLoadSpawnsNothingAndRefundsItsBuyer)
{
    GLocalFrameExchange exchange(0);
    GGameLogic& logic = Start(&exchange);
    GAcceptedOrder order = InfantryOrder({{kRifleman, 8}});
    order.InfantryLines[0].Price = 25;
    logic.OrderQueues[0].Add(order);
    logic.UnitsOnOrder[0] = 8;
    logic.CountedUnits[0] = 55;
    const size_t before = Live().size();
    logic.RefreshOrderStatus(1);
    EXPECT_EQ(Live().size(), before);
    EXPECT_EQ(World().GetPlayer(0).Money, 200);
    EXPECT_TRUE(logic.OrderQueues[0].IsEmpty());
}

TEST_F(PurchaseTest, PendingDeliveriesCountLoadsOfTheTransport)
{
    GGameLogic& logic = Start();
    const struct
    {
        int32 infantry, vehicles;
        int32 loads;
    } cases[] = {{10, 0, 1}, {16, 0, 2}, {3, 0, 1}, {0, 2, 3}};
    for (const auto& c : cases)
    {
        logic.OrderQueues[1].Clear();
        GAcceptedOrder order = c.infantry > 0 ? InfantryOrder({{kRifleman, c.infantry}}) : GAcceptedOrder();
        if (c.vehicles > 0)
        {
            GOrderElement line;
            line.UnitName = kTank;
            line.Count = c.vehicles;
            order.VehicleLines.Add(line);
        }
        logic.OrderQueues[1].Add(order);
        EXPECT_EQ(logic.CountPendingOrderUnits(1), c.loads) << c.infantry << " " << c.vehicles;
    }
}

// --- Scripted orders and units ------------------------------------------------------

TEST_F(PurchaseTest, ScriptedOrdersQueueOneLoadByKind)
{
    GGameLogic& logic = Start();
    const GPoint2 point(30.0f, 40.0f);
    EXPECT_EQ(logic.Script_OrderUnits(kRifleman, &point, 0, "units/equipment/Medkit.unit"), 0);
    EXPECT_EQ(logic.Script_OrderUnits(kGunship, &point, 0, ""), 0);
    EXPECT_EQ(logic.Script_OrderUnits(kTank, &point, 0, ""), 0);
    EXPECT_EQ(logic.Script_OrderUnits(kRifleman, &point, 12, ""), 9);
    EXPECT_EQ(logic.Script_OrderUnits(kMedkit, &point, 0, ""), 7);
    EXPECT_EQ(logic.Script_OrderUnits("units/Nothing.unit", &point, 0, ""), 7);
    World().GetPlayer(1).Race = 7;
    EXPECT_EQ(logic.Script_OrderUnits(kRifleman, &point, 1, ""), 7);
    // A transport without seats is refused instead of flying empty.
    Prototypes.Add<GPVehicleUnit>("units/Full.unit").CrewCount = 2;
    GetGameVariables().TransportHeli[3] = "units/Full.unit";
    World().GetPlayer(2).Race = 3;
    EXPECT_EQ(logic.Script_OrderUnits(kRifleman, &point, 2, ""), 7);

    const GArray<GAcceptedOrder>& queue = logic.OrderQueues[0];
    ASSERT_EQ(queue.GetCount(), 3);
    ASSERT_EQ(queue[0].InfantryLines.GetCount(), 1);
    EXPECT_EQ(queue[0].InfantryLines[0].Count, 8);
    ASSERT_EQ(queue[0].GearLists.GetCount(), 1);
    ASSERT_EQ(queue[0].GearLists[0].GetCount(), 8);
    EXPECT_STREQ(queue[0].GearLists[0][7].CStr(), "units/equipment/Medkit.unit");
    EXPECT_EQ(queue[0].X, 30.0f);
    EXPECT_EQ(queue[0].AIGroup, -1);
    EXPECT_EQ(queue[1].AircraftLines.GetCount(), 1);
    EXPECT_EQ(queue[1].VehicleLines.GetCount(), 0);
    EXPECT_EQ(queue[2].VehicleLines.GetCount(), 1);
    EXPECT_EQ(logic.UnitsOnOrder[0], 0);

    // Clearing a remote player's orders changes nothing this machine
    // sees; the local player's (a lost game) shows every unit.
    EXPECT_EQ(logic.Script_OrderUnits(kTank, &point, 3, ""), 0);
    World().RevealAll = false;
    World().SetLocalPlayer(0);
    logic.ClearAcceptedOrders(3);
    EXPECT_TRUE(logic.OrderQueues[3].IsEmpty());
    EXPECT_EQ(queue.GetCount(), 3);
    EXPECT_FALSE(World().RevealAll);
    logic.ClearAcceptedOrders(0);
    EXPECT_TRUE(logic.OrderQueues[0].IsEmpty());
    EXPECT_TRUE(World().RevealAll);
}

TEST_F(PurchaseTest, ScriptUnitsStandFreeOrExactlyWithCrewOrGear)
{
    GGameLogic& logic = Start();
    const GPoint2 point(50.0f, 50.0f);
    int32 unit = -5;
    EXPECT_EQ(logic.ScriptCallback_CreateUnit(12, kRifleman, &point, &unit, false, ""), 7);
    EXPECT_EQ(logic.ScriptCallback_CreateUnit(-1, kRifleman, &point, &unit, false, ""), 7);
    // An unknown name creates nothing and answers 7.
    EXPECT_EQ(logic.ScriptCallback_CreateUnit(0, "units/Nothing.unit", &point, &unit, false, ""), 7);
    EXPECT_EQ(unit, -5);
    EXPECT_TRUE(Live().empty());

    // Fixed kinds stand exactly at the point even where others stand;
    // mobile ones where the free-space search finds room.
    const struct
    {
        const char* name;
        bool crew;
        bool exact;
        std::vector<std::string> cargo;
        bool gear;
    } cases[] = {
        {kRifleman, false, false, {}, true},
        {kRifleman, true, false, {}, true},
        {kTank, true, false, {kCrew, kCrew}, false},
        {kGunship, true, false, {kPilot, kPilot}, false},
        {kTank, false, false, {}, false},
        {kTent, false, true, {}, false},
        {kLanding, false, true, {}, false},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(logic.ScriptCallback_CreateUnit(3, c.name, &point, &unit, c.crew, kMedkit), 0) << c.name;
        if (c.exact)
        {
            EXPECT_EQ(Unit(unit).Pos.x, 50.0f) << c.name;
            EXPECT_EQ(Unit(unit).Pos.z, 50.0f) << c.name;
        }
        EXPECT_FALSE(Unit(unit).Hidden) << c.name;
        EXPECT_EQ(Unit(unit).Dir, 0.0f);
        EXPECT_EQ(Unit(unit).Player, 3);
        if (dynamic_cast<GContainerUnit*>(&Unit(unit)) != nullptr)
        {
            EXPECT_EQ(Cargo(unit), c.cargo) << c.name;
        }
        EXPECT_STREQ(Unit(unit).OwnedGear.CStr(), c.gear ? kMedkit : "") << c.name;
    }
}

// A script may pass any number as a player, and a unit of no player
// carries -1: no service takes such a number for a player.
TEST_F(PurchaseTest, ANumberNamingNoPlayerIsRefusedByEveryServiceAndChangesNothing)
{
    GGameLogic& logic = Start();
    AddPath("Landing 1", {{40.0f, 40.0f}, {40.0f, 50.0f}});
    const int32 pad = Create(kLanding, 42.0f, 42.0f);
    logic.AssignLandingZones();
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        World().GetPlayer(p).Money = 1000;
        logic.Present[p] = 1;
    }
    const size_t before = Live().size();
    const GPoint2 point(50.0f, 50.0f);
    for (int32 p : {-1, kPlayerCount, 1000, INT32_MIN, INT32_MAX})
    {
        int32 unit = -5;
        EXPECT_NE(logic.ScriptCallback_CreateUnit(p, kRifleman, &point, &unit, false, ""), 0) << p;
        EXPECT_EQ(unit, -5) << p;
        EXPECT_NE(logic.Script_CreateUnitForPlayer(kTank, pad, p), 0) << p;
        EXPECT_NE(logic.Script_OrderUnits(kRifleman, &point, p, ""), 0) << p;
        EXPECT_NE(logic.Script_CallSupport(&point, p, 0), 0) << p;
        EXPECT_FALSE(logic.CanPlayerOrderUnits(p, 1)) << p;
        EXPECT_EQ(logic.CountPendingOrderUnits(p), 0) << p;
        EXPECT_EQ(logic.GetStartPoint(p).x, 0.0f) << p;
        EXPECT_EQ(logic.GetExitPoint(p).y, 0.0f) << p;
        logic.ClearAcceptedOrders(p);
        logic.OnPlayerLeft(p);
    }
    EXPECT_TRUE(logic.CanPlayerOrderUnits(0, 1));
    EXPECT_EQ(Live().size(), before);
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        EXPECT_EQ(World().GetPlayer(p).Money, 1000) << p;
        EXPECT_EQ(logic.Present[p], 1) << p;
        EXPECT_TRUE(logic.OrderQueues[p].IsEmpty()) << p;
    }
    EXPECT_EQ(static_cast<GBuildingUnit&>(Unit(pad)).Delay, 0);
}

// --- Supports -----------------------------------------------------------------------

TEST_F(PurchaseTest, SupportsRechargeCommandsStampAndScriptsDoNot)
{
    GGameLogic& logic = Start();
    const GPoint2 target(60.0f, 10.0f);
    World().GetPlayer(0).Money = 1000;
    // Interval 10 s: 200 frames from the start of the mission.
    for (int32 f = 0; f < 199; ++f)
        logic.RefreshLogic();
    EXPECT_LT(logic.GetSupportRechargeRatio(0, 43), 1.0f);
    EXPECT_FALSE(logic.CreateSupportUnit(0, 43, &target, 10, true, nullptr));
    EXPECT_EQ(World().GetPlayer(0).Money, 1000);
    logic.RefreshLogic();
    EXPECT_EQ(logic.GetSupportRechargeRatio(0, 43), 1.0f);
    EXPECT_EQ(logic.GetSupportRechargeRatio(0, 41), 1.0f);

    int32 strike = -1;
    ASSERT_TRUE(logic.CreateSupportUnit(0, 43, &target, 10, true, &strike));
    EXPECT_EQ(World().GetPlayer(0).Money, 990);
    EXPECT_EQ(logic.GetSupportRechargeRatio(0, 43), 0.0f);
    EXPECT_EQ(Cargo(strike), (std::vector<std::string>{kPilot}));
    EXPECT_EQ(Tasks(strike), (std::vector<GTargetTask>{TARGET_TASK_ATSTRIKE}));
    EXPECT_TRUE(Unit(strike).CanMoveOn_VB_TERRAIN_EDGE_Flag);
    // Scripts call whatever the recharge, and leave it.
    EXPECT_EQ(logic.Script_CallSupport(&target, 0, 0), 0);
    EXPECT_EQ(logic.GetSupportRechargeRatio(0, 42), 1.0f);
    EXPECT_EQ(logic.Script_CallSupport(&target, 12, 0), 9);
    // A support type outside 42..46, or a race without its aircraft, is
    // refused before anything is paid.
    EXPECT_FALSE(logic.CreateSupportUnit(0, 47, &target, 10, false, nullptr));
    for (GBaseString<char>& name : GetGameVariables().MissileStrike)
        name = "units/Nothing.unit";
    EXPECT_EQ(logic.Script_CallSupport(&target, 0, 3), 7);
    EXPECT_EQ(World().GetPlayer(0).Money, 990);
    // The sweep is stamped even when a script calls it.
    EXPECT_EQ(logic.Script_CallSupport(&target, 0, 4), 0);
    EXPECT_EQ(logic.GetSupportRechargeRatio(0, 46), 0.0f);
    EXPECT_EQ(logic.Script_CallSupport(&target, 0, 4), 7);
}

TEST_F(PurchaseTest, BombardmentGunnersAimInALineAlongTheFlight)
{
    for (int32 gunners : {3, 4})
    {
        GPVehicleUnit& bomber = static_cast<GPVehicleUnit&>(*Prototypes.ByName[kBomber]);
        while (bomber.Gunners.GetCount() < gunners)
            bomber.Gunners.Add(new GPGunner());
        GGameLogic& logic = Start();
        // From the start point (10, 10) towards (60, 10): v = (3, 0).
        const GPoint2 target(60.0f, 10.0f);
        int32 unit = -1;
        ASSERT_TRUE(logic.CreateSupportUnit(0, 44, &target, 0, false, &unit));
        std::vector<float> xs;
        std::vector<int32> counters;
        GUnit& u = Unit(unit);
        for (GTarget* t : {u.PrimaryTarget})
            if (t != nullptr)
            {
                xs.push_back(t->Point.x);
                counters.push_back(t->Counter);
            }
        for (GTarget* t : u.OrderQueue)
        {
            xs.push_back(t->Point.x);
            counters.push_back(t->Counter);
        }
        const std::vector<float> expected =
            gunners == 3 ? std::vector<float>{57.0f, 60.0f, 63.0f} : std::vector<float>{54.0f, 57.0f, 60.0f, 63.0f};
        ASSERT_EQ(xs.size(), expected.size());
        for (size_t i = 0; i < xs.size(); ++i)
        {
            EXPECT_NEAR(xs[i], expected[i], 1e-4f) << gunners;
            EXPECT_EQ(counters[i], int32(i) + 1);
        }
        Logic.reset();
    }
}

// --- Commands -------------------------------------------------------------------------

TEST_F(PurchaseTest, ReinforcementCommandQueuesACheckedOrder)
{
    GGameLogic& logic = Start();
    World().GetPlayer(0).Money = 1000;
    logic.LocalPendingUnits = 7;
    GArray<GReinforcementEntry> list;
    auto add = [&list](const char* name, uint32 count, uint8 flag, uint32 price, std::vector<const char*> names) {
        GReinforcementEntry& entry = list[list.AddEmpty()];
        entry.UnitName = name;
        entry.Count = count;
        entry.Flag = flag;
        entry.Price = price;
        for (const char* n : names)
            entry.Names.Add(GBaseString<char>(n));
    };
    add(kRifleman, 3, 0, 20, {kMedkit, "", ""});
    add(kMedic, 0, 0, 20, {});
    add(kTank, 1, 1, 100, {});
    logic.CmdOrderReinforcements(list, 0, 0, 30.0f, 40.0f);
    logic.RefreshNetwork();
    ASSERT_EQ(logic.OrderQueues[0].GetCount(), 1);
    const GAcceptedOrder& order = logic.OrderQueues[0][0];
    EXPECT_EQ(order.InfantryLines.GetCount(), 1);
    EXPECT_EQ(order.VehicleLines.GetCount(), 1);
    EXPECT_EQ(order.VehicleLines[0].Filled, 1);
    ASSERT_EQ(order.GearLists.GetCount(), 1);
    EXPECT_STREQ(order.GearLists[0][0].CStr(), kMedkit);
    EXPECT_EQ(order.X, 30.0f);
    EXPECT_EQ(order.Y, 40.0f);
    EXPECT_EQ(World().GetPlayer(0).Money, 840);
    EXPECT_EQ(logic.UnitsOnOrder[0], 4);
    EXPECT_EQ(logic.LocalPendingUnits, 3);

    // Refused after being read: an unknown name, a bill above the money;
    // the frame stays aligned (share vision after them applies).
    add("units/Nothing.unit", 1, 0, 5, {});
    logic.BeginCommandFrame();
    logic.CmdOrderReinforcements(list, 0, 0, 1.0f, 1.0f);
    list.Remove(3);
    list[0].Price = 5000;
    logic.CmdOrderReinforcements(list, 0, 0, 1.0f, 1.0f);
    logic.CmdSetShareVision(true);
    logic.RefreshNetwork();
    EXPECT_EQ(logic.OrderQueues[0].GetCount(), 1);
    EXPECT_EQ(World().GetPlayer(0).Money, 840);
    EXPECT_EQ(World().GetPlayer(0).SharedControl, 1);
}

TEST_F(PurchaseTest, MalformedReinforcementCommandsEndTheSendersFrame)
{
    using Bytes = std::vector<uint8>;
    auto u32 = [](uint32 v) { return Bytes{uint8(v), uint8(v >> 8), uint8(v >> 16), uint8(v >> 24)}; };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Bytes head = cat({{6}, u32(0), u32(0), u32(0), u32(0), u32(0)});
    const Bytes rifleman = {16, 0};
    const Bytes cases[] = {
        cat({head, u32(0), u32(0)}),                                                         // no units
        cat({head, u32(61)}),                                                                // above the cap
        cat({head, u32(2), {16, 0}, Bytes(kRifleman, kRifleman + 16), u32(3), {0}, u32(0)}), // more than the total
        cat({head, u32(2), {16, 0}, Bytes(kRifleman, kRifleman + 16), u32(0), {0}, u32(0)}), // an empty entry
    };
    (void)rifleman;
    for (const Bytes& bytes : cases)
    {
        GGameLogic& logic = Start();
        World().GetPlayer(0).Money = 1000;
        logic.GetCommandStream().Write(bytes.data(), uint32(bytes.size()));
        logic.CmdSetShareVision(true);
        logic.RefreshNetwork();
        EXPECT_TRUE(logic.OrderQueues[0].IsEmpty());
        EXPECT_EQ(World().GetPlayer(0).SharedControl, 0);
        Logic.reset();
    }
}

TEST_F(PurchaseTest, BuyAndSupportCommandsTakeEffect)
{
    GGameLogic& logic = Start();
    AddPath("Landing 1", {{40.0f, 40.0f}, {40.0f, 50.0f}});
    const int32 pad = Create(kLanding, 42.0f, 42.0f);
    logic.AssignLandingZones();
    World().GetPlayer(0).Money = 1000;
    for (int32 f = 0; f < 200; ++f)
        logic.Update(2 * GGameLogic::kStepMicroseconds);
    logic.CmdBuyUnit(pad, 300, 1.0f, 2.0f, kTank, 0);
    logic.CmdCallSupport(43, 60.0f, 10.0f, 50);
    // Too early for a second one.
    logic.CmdCallSupport(43, 60.0f, 10.0f, 50);
    logic.Update(2 * GGameLogic::kStepMicroseconds);
    EXPECT_EQ(World().GetPlayer(0).Money, 650);
    // One logic frame has passed since.
    EXPECT_EQ(static_cast<GBuildingUnit&>(Unit(pad)).Delay, 399);
    EXPECT_LT(logic.GetSupportRechargeRatio(0, 43), 0.01f);
}

// --- Active locations and landing zones -----------------------------------------------

TEST_F(PurchaseTest, UnitsEnteringAndLeavingActiveLocationsRaiseEvents)
{
    WorldWithMap(128, 128);
    const int32 ground = AddSquare(0.0f, 0.0f, 20.0f, 20.0f, 1);
    AddSquare(30.0f, 30.0f, 40.0f, 40.0f, 1, false);
    const int32 air = AddSquare(0.0f, 0.0f, 20.0f, 20.0f, 2);
    const int32 inside = Create(kRifleman, 10.0f, 10.0f);
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
    GGameLogic& logic = *Logic;
    // The map's triggers of events 2 and 7 take the unit and the location
    // into their event locals; each runs an action of its own (40 and 45)
    // that the fake services record in order.
    using namespace ScriptTest;
    FakeServices services;
    Script::cProject& script = logic.GetScript();
    script.SetServices(&services);
    for (uint32 kind : {2u, 7u})
    {
        cTrigger& trigger = AddTrigger(script, kind, {Act(38 + kind, {})});
        for (int32 local = 0; local < 2; ++local)
            trigger.Locals.push_back(MakeVariable(sValue::Make(VT_Int, -1), 1));
    }
    auto events = [&]() {
        std::vector<std::string> seen = std::move(services.Calls);
        services.Calls.clear();
        return seen;
    };
    auto locals = [&](size_t trigger) {
        return std::make_pair(script.Triggers[trigger].Locals[0].Value.Data,
                              script.Triggers[trigger].Locals[1].Value.Data);
    };
    ASSERT_EQ(logic.ActiveLocations.GetCount(), 2);
    // Set silently at construction.
    EXPECT_EQ(Unit(inside).ActiveLocationMask, 1u);
    logic.UpdateActiveLocations(Unit(inside), true);
    EXPECT_TRUE(events().empty());

    // Taking off leaves the ground location and enters the air one, in
    // the order of the locations' bits.
    Unit(inside).InTheAir = true;
    logic.UpdateActiveLocations(Unit(inside), true);
    EXPECT_EQ(events(), (std::vector<std::string>{"action 45", "action 40"}));
    EXPECT_EQ(locals(0), std::make_pair(inside, air));
    EXPECT_EQ(locals(1), std::make_pair(inside, ground));
    Unit(inside).InTheAir = false;
    Unit(inside).Pos.x = 25.0f;
    logic.UpdateActiveLocations(Unit(inside), true);
    EXPECT_EQ(events(), (std::vector<std::string>{"action 45"}));
    EXPECT_EQ(locals(1), std::make_pair(inside, air));
    EXPECT_EQ(Unit(inside).ActiveLocationMask, 0u);

    // In the running game the unit reports where it stands in its own
    // frame: back on the ground square, the logic frame raises the entry.
    Unit(inside).Pos.x = 10.0f;
    logic.RefreshLogic();
    EXPECT_EQ(events(), (std::vector<std::string>{"action 40"}));
    EXPECT_EQ(Unit(inside).ActiveLocationMask, 1u);
    script.SetServices(nullptr);
}

// A unit taken into a container and unloaded from it raises script events
// 4 and 5, each with the unit and then the container.
TEST_F(PurchaseTest, BoardingAndUnloadingRaiseTheirEventsWithUnitAndContainer)
{
    WorldWithMap(128, 128);
    const int32 heli = Create(kHeli, 20.0f, 20.0f);
    const int32 soldier = Create(kRifleman, 24.0f, 20.0f);
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
    using namespace ScriptTest;
    FakeServices services;
    Script::cProject& script = Logic->GetScript();
    script.SetServices(&services);
    // Trigger 0 hears event 4 (action 40), trigger 1 event 5 (action 45).
    for (auto [kind, action] : {std::pair{4u, 40}, std::pair{5u, 45}})
    {
        cTrigger& trigger = AddTrigger(script, kind, {Act(action, {})});
        for (int32 local = 0; local < 2; ++local)
            trigger.Locals.push_back(MakeVariable(sValue::Make(VT_Int, -1), 1));
    }
    auto locals = [&](size_t trigger) {
        return std::make_pair(script.Triggers[trigger].Locals[0].Value.Data,
                              script.Triggers[trigger].Locals[1].Value.Data);
    };
    auto& container = static_cast<GContainerUnit&>(Unit(heli));
    ASSERT_TRUE(container.StoreUnit(soldier));
    EXPECT_EQ(services.Calls, (std::vector<std::string>{"action 40"}));
    EXPECT_EQ(locals(0), std::make_pair(soldier, heli));
    services.Calls.clear();

    ASSERT_TRUE(container.Unload(soldier));
    EXPECT_EQ(services.Calls, (std::vector<std::string>{"action 45"}));
    EXPECT_EQ(locals(1), std::make_pair(soldier, heli));
    script.SetServices(nullptr);
}

TEST_F(PurchaseTest, ThirtyTwoActiveLocationsWorkAndMoreRefuseTheMap)
{
    for (int32 count : {32, 33})
    {
        Logic.reset();
        Made.reset();
        WorldWithMap(64, 64);
        for (int32 i = 0; i < count; ++i)
            AddSquare(0.0f, float(i), 1.0f, float(i) + 1.0f, 1);
        Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
        std::string message;
        EXPECT_EQ(Logic->ActiveLocationsMessage.empty(), count == 32);
        if (count == 33)
        {
            EXPECT_FALSE(Logic->LoadScript(Script::GetServicesWithoutMission(), message));
            EXPECT_EQ(message, "Too many active Locations! (33)");
        }
    }
}

TEST_F(PurchaseTest, LandingPathsGoToTheNearestFreeLandingBuilding)
{
    WorldWithMap(128, 128);
    const int32 far = Create(kLanding, 100.0f, 100.0f);
    const int32 near = Create(kLanding, 12.0f, 10.0f);
    const int32 other = Create(kLanding, 60.0f, 60.0f);
    AddPath("landingZone", {{10.0f, 10.0f}, {20.0f, 10.0f}});
    AddPath("LANDING 2", {{14.0f, 10.0f}, {14.0f, 20.0f}});
    AddPath("Landing 3", {{100.0f, 100.0f}});
    AddPath("Landin", {{100.0f, 100.0f}, {100.0f, 110.0f}});
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
    auto& a = static_cast<GBuildingUnit&>(Unit(near));
    auto& b = static_cast<GBuildingUnit&>(Unit(other));
    auto& c = static_cast<GBuildingUnit&>(Unit(far));
    EXPECT_EQ(a.LandingPoint.x, 10.0f);
    EXPECT_NEAR(a.LandingDirection, 1.5707963f, 1e-5f);
    // The second path's nearest free building is the middle one.
    EXPECT_EQ(b.LandingPoint.x, 14.0f);
    EXPECT_NEAR(b.LandingDirection, 0.0f, 1e-6f);
    // One node, or a name shorter than seven letters: no landing point.
    EXPECT_LT(c.LandingPoint.x, 0.0f);
}

// --- Saved form -------------------------------------------------------------------------

void Saved(GStreamBuffer& stream, const GArray<GAcceptedOrder>& orders)
{
    stream.BeginWriteChunk(GStream::MakeTag("VARS"));
    WriteAcceptedOrders(stream, orders);
    stream.EndWriteChunk();
    stream.Rewind();
    stream.BeginReadChunk();
}

TEST_F(PurchaseTest, OrdersInFlightReadBackWhole)
{
    GGameLogic& logic = Start();
    GAcceptedOrder order = InfantryOrder({{kRifleman, 12}});
    order.InfantryLines[0].First = 7;
    order.InfantryLines[0].Price = 33;
    order.InfantryLines[0].Bytes[1] = 9;
    order.InfantryLines[0].Last = -4;
    order.AIGroup = 3;
    GOrderElement tank;
    tank.UnitName = kTank;
    tank.Count = 1;
    tank.Filled = 1;
    order.VehicleLines.Add(tank);
    order.GearLists.AddEmpty();
    logic.OrderQueues[0].Add(order);
    logic.RefreshOrderStatus(1);
    const GArray<GAcceptedOrder>& queue = logic.OrderQueues[0];
    GStreamBuffer stream;
    Saved(stream, queue);
    GArray<GAcceptedOrder> read;
    ReadAcceptedOrders(stream, read);
    EXPECT_TRUE(stream.IsChunkEnd());
    EXPECT_EQ(HashAcceptedOrders(1, read), HashAcceptedOrders(1, queue));
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_EQ(read[0].InfantryLines[0].Count, 4);
    EXPECT_EQ(read[0].InfantryLines[0].First, 7);
    EXPECT_EQ(read[0].InfantryLines[0].Bytes[1], 9);
    EXPECT_EQ(read[0].InfantryLines[0].Last, -4);
    EXPECT_EQ(read[0].GearLists.GetCount(), 2);
    EXPECT_EQ(read[0].GearLists[1].GetCount(), 0);
    EXPECT_EQ(read[0].AIGroup, 3);
}

TEST_F(PurchaseTest, DamagedSavedOrdersFailTheLoad)
{
    const struct
    {
        const char* what;
        void (*damage)(GAcceptedOrder&);
    } cases[] = {
        {"player 12", [](GAcceptedOrder& o) { o.Player = 12; }},
        {"player -1", [](GAcceptedOrder& o) { o.Player = -1; }},
        {"negative count", [](GAcceptedOrder& o) { o.InfantryLines[0].Count = -1; }},
        {"point not finite", [](GAcceptedOrder& o) { o.X = std::nanf(""); }},
        {"short gear list", [](GAcceptedOrder& o) { o.GearLists[0].Remove(0); }},
        {"no gear list", [](GAcceptedOrder& o) { o.GearLists.Clear(); }},
    };
    for (const auto& c : cases)
    {
        GArray<GAcceptedOrder> orders;
        orders.Add(InfantryOrder({{kRifleman, 2}}));
        c.damage(orders[0]);
        GStreamBuffer stream;
        Saved(stream, orders);
        GArray<GAcceptedOrder> read;
        EXPECT_THROW(ReadAcceptedOrders(stream, read), GError) << c.what;
    }
    // A count larger than the chunk can hold is refused before allocation.
    GStreamBuffer stream;
    stream.BeginWriteChunk(GStream::MakeTag("VARS"));
    stream.WriteU32(0x00FFFFFF);
    stream.EndWriteChunk();
    stream.Rewind();
    stream.BeginReadChunk();
    GArray<GAcceptedOrder> read;
    EXPECT_THROW(ReadAcceptedOrders(stream, read), GError);
}
} // namespace

TEST_F(PurchaseTest, APilotHeroWithoutAPlaceHolderWaitsInThePlayersPilotRecord)
{
    GGameLogic& logic = Start();
    Prototypes.Add<GPInfantryUnit>("units/Ace.unit", 2.0f / 3.0f).UnitType = UNITTYPE_PILOT;
    GHeroInfo hero;
    hero.Hero.UnitName = "units/Ace.unit";
    hero.Hero.HeroName = u"KEY_Ace";
    hero.Active = hero.KeyFigure = true;
    int32 counters[2] = {0, 0};
    EXPECT_EQ(WorldHeroes::CreateHeroUnit(World(), 3, 5, counters, hero, true, false), -1);
    const GHeroInfo& kept = logic.PilotHeroes[3];
    EXPECT_STREQ(kept.Hero.UnitName.CStr(), "units/Ace.unit");
    EXPECT_TRUE(kept.Hero.HeroName == GBaseString<GWChar>(u"KEY_Ace"));
    EXPECT_EQ(kept.ActiveIndex, 5);
    EXPECT_FALSE(kept.Active);
    EXPECT_FALSE(kept.KeyFigure);

    // The next aircraft of the player brings him: he flies it, it takes
    // off, and his roster entry takes part again with his unit.
    auto* scenario = new GScenario("maps/test.map");
    scenario->HeroRoster.Clear();
    for (int32 i = 0; i < 6; ++i)
        scenario->HeroRoster.Add(GHeroInfo());
    ReplaceCurrentCampaign(scenario);
    // The placement takes the hero back aboard: seats that take pilots.
    static_cast<GPVehicleUnit&>(*Prototypes.ByName[kGunship]).StorageType = STORAGETYPE_ALL;
    GAcceptedOrder order;
    GOrderElement line;
    line.UnitName = kGunship;
    line.Count = 1;
    order.AircraftLines.Add(line);
    order.Player = 3;
    logic.OrderQueues[3].Add(order);
    logic.RefreshOrderStatus(1);
    std::vector<int32> gunships;
    for (int32 i : Live())
        if (Unit(i).GetPrototype()->FileName.CompareCStr(kGunship, false) == 0)
            gunships.push_back(i);
    ASSERT_EQ(gunships.size(), 1u);
    const int32 pilot = scenario->HeroRoster[5].ActiveIndex;
    EXPECT_TRUE(scenario->HeroRoster[5].Active);
    ASSERT_TRUE(World().GetUnit(pilot) != nullptr);
    EXPECT_STREQ(Unit(pilot).GetPrototype()->FileName.CStr(), "units/Ace.unit");
    bool aboard = false;
    for (const auto& stored : static_cast<GContainerUnit&>(Unit(gunships[0])).StoredUnits)
        aboard = aboard || stored.Idx == pilot;
    EXPECT_TRUE(aboard);
    // One take-off, then the flight to the order's point.
    EXPECT_EQ(Tasks(gunships[0]), (std::vector<GTargetTask>{TARGET_TASK_TAKEOFF, TARGET_TASK_MOVE}));
    EXPECT_FALSE(scenario->HeroRoster[4].Active);
    EXPECT_TRUE(logic.PilotHeroes[3].Hero.UnitName.IsEmpty());
    EXPECT_TRUE(logic.PilotHeroes[3].Active);
    ReplaceCurrentCampaign(nullptr);
}
