// Units for players: the race tables, vehicle purchases at a building,
// the delivery of accepted orders load by load, a pilot hero waiting for
// his place, and the saved form of accepted orders.

#include <cmath>
#include <string>
#include <vector>

#include "PurchaseTestSupport.h"

namespace
{
// --- Race tables ------------------------------------------------------------------

TEST_F(PurchaseTest, RaceTablesAnswerByRaceKindAndGame)
{
    // The campaign and multiplayer crews of race 2 get different names, so each answer tells which
    // set it was read from.
    GGameVariables& v = GetGameVariables();
    v.Crew[2] = "units/Campaign Crew.unit";
    v.MultiCrew[2] = "units/Multi Crew.unit";
    GGameLogic& logic = Start();
    World().GetPlayer(1).Race = 2;
    EXPECT_STREQ(logic.GetRaceUnitName(1, GGameLogic::kRaceCrew).CStr(), "units/Campaign Crew.unit");
    // Six races use the indices 0 to 5, so these are the nearest values on either side. Every kind
    // must answer with an empty name instead of reading outside its table.
    for (int32 race : {6, -1})
    {
        World().GetPlayer(1).Race = race;
        for (int32 kind = 0; kind < GGameLogic::kRaceKindCount; ++kind)
            EXPECT_TRUE(logic.GetRaceUnitName(1, kind).IsEmpty()) << race << " " << kind;
    }
    World().GetPlayer(1).Race = 2;
    EXPECT_TRUE(logic.GetRaceUnitName(1, 10).IsEmpty());
    // Support types share the race tables: 46 gives the satellite and 44 the bomber, while 41 and
    // 47, just outside the range, give an empty name.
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
        // The exchange lives for one pass only, so the logic started with it is reset at the end
        // of the pass, before the exchange is destroyed.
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
    // Start may look up prototypes of its own; the counter is cleared so that only the preload is
    // measured.
    Prototypes.Lookups = 0;
    GGameLogic::PreloadRaceUnits(World(), 60, false);
    // 9 tables * 6 races = 54 lookups, one for each entry, even where several entries name the
    // same unit.
    EXPECT_EQ(Prototypes.Lookups, 54);
}

// --- Vehicle purchases -------------------------------------------------------------

TEST_F(PurchaseTest, BuyingAVehicleFliesItInAndEveryRefusalChangesNothing)
{
    GGameLogic& logic = Start();
    AddPath("Landing 1", {{40.0f, 40.0f}, {40.0f, 50.0f}});
    const int32 pad = Create(kLanding, 42.0f, 42.0f);
    // The landing zones can only be matched once both the path and the pad exist; the delivery
    // flight is later checked against this path.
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

    // The last argument asks for soldiers in the free seats, which is why a rifleman and a medic
    // follow the two crew members.
    const int32 tank = logic.CreateUnitForPlayer(0, pad, 300, kTank, true);
    ASSERT_GE(tank, 0);
    EXPECT_EQ(World().GetPlayer(0).Money, 700);
    // The delay keeps the building busy after a purchase; while it runs, further purchases there
    // are refused.
    EXPECT_EQ(static_cast<GBuildingUnit&>(Unit(pad)).Delay, 400);
    // Crew first, then the fill up to the capacity; gear by fill position
    // modulo the list, when the unit can use it.
    EXPECT_EQ(Cargo(tank), (std::vector<std::string>{kCrew, kCrew, kRifleman, kMedic}));
    const GContainerUnit& vehicle = static_cast<GContainerUnit&>(Unit(tank));
    // The expected gear follows the prototypes' own rule, so the check stays right if the
    // rifleman's abilities in the test data change.
    const bool medkit = Prototypes.ByName[kRifleman]->CanUseEquipment(Prototypes.ByName[kMedkit]);
    EXPECT_STREQ(Unit(vehicle.StoredUnits[2].Idx).OwnedGear.CStr(), medkit ? kMedkit : "");
    // Only engineers lay mines: no gear for the medic at fill position 1.
    EXPECT_STREQ(Unit(vehicle.StoredUnits[3].Idx).OwnedGear.CStr(), "");
    // The tank is delivered as cargo, so its owner is the aircraft that carries it. The tank's
    // passengers stay listed in the tank and do not appear in the aircraft's cargo.
    const int32 plane = Unit(tank).OwnerUnitIdx;
    ASSERT_GE(plane, 0);
    EXPECT_EQ(Cargo(plane), (std::vector<std::string>{kPilot, kTank}));
    GUnit& flight = Unit(plane);
    EXPECT_FALSE(flight.Hidden);
    // The path runs from (40, 40) towards larger z, and the aircraft starts 100 before its first
    // point: 40 - 100 = -60, with x unchanged.
    EXPECT_NEAR(flight.Pos.x, 40.0f, 1e-3f);
    EXPECT_NEAR(flight.Pos.z, -60.0f, 1e-3f);
    // The player cannot take command of the delivery aircraft, but it can still be shot at on its
    // way in.
    EXPECT_FALSE(flight.IsSelectable());
    EXPECT_TRUE(flight.IsShootableSpecial());
    EXPECT_TRUE(flight.DeliveringVehicle);
    EXPECT_EQ(Tasks(plane).back(), TARGET_TASK_UNLOAD_PASSENGERS);

    // The building is busy: the second purchase of the frame is refused.
    EXPECT_EQ(logic.CreateUnitForPlayer(0, pad, 0, kTank, false), -1);
    EXPECT_EQ(logic.Script_CreateUnitForPlayer(kTank, pad, 0), 7);
    // The pad is still busy here, yet the answer is 9 and not 7: the player number is checked
    // before the building.
    EXPECT_EQ(logic.Script_CreateUnitForPlayer(kTank, pad, 12), 9);
    EXPECT_EQ(World().GetPlayer(0).Money, 700);
}

TEST_F(PurchaseTest, SupplyVehicleEngineersCarryMinesOnlyInNetworkGamesThatAreNotCooperative)
{
    const struct
    {
        // The kind of game, and whether its engineers are expected to carry mines.
        bool network, cooperative, mines;
    } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const auto& c : cases)
    {
        GLocalFrameExchange exchange(0, c.cooperative);
        GGameLogic& logic = Start(c.network ? &exchange : nullptr);
        // No landing path is laid out in this test; the purchase goes through without one.
        const int32 pad = Create(kLanding, 42.0f, 42.0f);
        const int32 tcs = logic.CreateUnitForPlayer(0, pad, 0, kTCS, false);
        ASSERT_GE(tcs, 0);
        const GContainerUnit& vehicle = static_cast<GContainerUnit&>(Unit(tcs));
        ASSERT_EQ(Cargo(tcs), (std::vector<std::string>{kCrew, kEngineer, kEngineer}));
        // Index 0 is the crew member; the two engineers follow at 1 and 2.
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
    // 50 counted and 5 on order take 55 of the 60 places, so the tank's 4 units still fit.
    logic.CountedUnits[0] = 50;
    logic.UnitsOnOrder[0] = 5;
    // Crew 2 and a fill of 2: 4 units, 5 places left.
    EXPECT_GE(logic.CreateUnitForPlayer(0, pad, 100, kTank, true), 0);
    // The first purchase left the pad busy. Clearing the delay makes the unit cap the only reason
    // left to refuse the second.
    static_cast<GBuildingUnit&>(Unit(pad)).Delay = 0;
    // 50 + 7 leaves at most 3 places for 4 units. The purchase is refused as a whole, not cut down
    // to the units that fit, and only the first 100 has been paid.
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
    // The countdown starts at 0, so the first frame already sends a load.
    logic.RefreshOrderStatus(1);
    ASSERT_EQ(Transports().size(), 1u);
    const int32 first = Transports()[0];
    // Two pilots and eight riflemen; the other four stay in the order and in the on-order count.
    EXPECT_EQ(Cargo(first).size(), 10u);
    EXPECT_EQ(logic.UnitsOnOrder[0], 4);
    // From the start point (10, 10) to (60, 10) at 0.5 a frame.
    EXPECT_EQ(logic.DeliveryCountdown[0], int32(50.0f / kHeliSpeed + 500.0f));
    // The transport flies to the point, unloads, flies off and is removed from the world.
    EXPECT_EQ(Tasks(first), (std::vector<GTargetTask>{TARGET_TASK_MOVE, TARGET_TASK_UNLOAD_PASSENGERS,
                                                      TARGET_TASK_MOVE, TARGET_TASK_DISAPPEAR}));
    EXPECT_FALSE(Unit(first).IsSelectable());
    EXPECT_TRUE(Unit(first).OrderedUnit);
    EXPECT_TRUE(Unit(first).DeliveringInfantry);
    ASSERT_EQ(logic.OrderQueues[0].GetCount(), 1);
    // The line is reduced in place and the order stays queued until its last unit has been sent.
    EXPECT_EQ(logic.OrderQueues[0][0].InfantryLines[0].Count, 4);
    EXPECT_EQ(logic.CountPendingOrderUnits(0), 1);

    // 599 of the 600 frames pass without a second transport; the next single frame sends it. This
    // fixes the countdown to the exact frame.
    logic.RefreshOrderStatus(logic.DeliveryCountdown[0] - 1);
    EXPECT_EQ(Transports().size(), 1u);
    logic.RefreshOrderStatus(1);
    ASSERT_EQ(Transports().size(), 2u);
    // Two pilots and the remaining four riflemen. With nothing left to send, the order is removed
    // from the queue.
    EXPECT_EQ(Cargo(Transports()[1]).size(), 6u);
    EXPECT_EQ(logic.UnitsOnOrder[0], 0);
    EXPECT_TRUE(logic.OrderQueues[0].IsEmpty());
    // The first name of each line's gear went to the first unit.
    const GContainerUnit& heli = static_cast<GContainerUnit&>(Unit(Transports()[0]));
    // Stored units 0 and 1 are the pilots, so 2 is the first rifleman and 3 the second.
    EXPECT_STREQ(Unit(heli.StoredUnits[2].Idx).OwnedGear.CStr(), kMedkit);
    EXPECT_STREQ(Unit(heli.StoredUnits[3].Idx).OwnedGear.CStr(), "");
}

TEST_F(PurchaseTest, LoadsShareLinesCarryInfantryFirstAndOneVehicleEach)
{
    GGameLogic& logic = Start();
    // Three of each kind make six, which fits the eight seats, so both lines can share one
    // transport.
    GAcceptedOrder order = InfantryOrder({{kRifleman, 3}, {kMedic, 3}});
    GOrderElement tanks;
    tanks.UnitName = kTank;
    tanks.Count = 2;
    order.VehicleLines.Add(tanks);
    logic.OrderQueues[0].Add(order);
    EXPECT_EQ(logic.CountPendingOrderUnits(0), 3);
    std::vector<std::vector<std::string>> loads;
    // The limit only keeps a queue that never empties from hanging the test; in that case the
    // checks on the loads fail instead.
    for (int32 frame = 0; frame < 4000 && !logic.OrderQueues[0].IsEmpty(); ++frame)
        logic.RefreshOrderStatus(1);
    for (int32 t : Transports())
        loads.push_back(Cargo(t));
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0], (std::vector<std::string>{kPilot, kPilot, kRifleman, kRifleman, kRifleman, kMedic, kMedic,
                                                  kMedic}));
    // Vehicles wait until the infantry has gone and then travel one to a transport, so the two
    // tanks take two further flights.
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
    // A cast to a reference throws if the unit is no vehicle, so the flags below are never read
    // from a wrong type.
    const auto& infantry = dynamic_cast<const GVehicleUnit&>(Unit(transports[0]));
    const auto& vehicle = dynamic_cast<const GVehicleUnit&>(Unit(transports[1]));
    EXPECT_TRUE(infantry.DeliveringInfantry);
    EXPECT_FALSE(infantry.DeliveringVehicle);
    // -1 means no wire. Infantry is roped down without one, while the tank's transport holds the
    // index of a real wire unit.
    EXPECT_EQ(infantry.DescendDWireIdx, -1);
    EXPECT_FALSE(vehicle.DeliveringInfantry);
    EXPECT_TRUE(vehicle.DeliveringVehicle);
    EXPECT_GE(vehicle.DescendDWireIdx, 0);
    EXPECT_TRUE(infantry.OrderedUnit && vehicle.OrderedUnit);
}

TEST_F(PurchaseTest, HeroOrderedByCommandArrivesAloneAndBecomesThePlayersHero)
{
    GGameLogic& logic = Start();
    // CmdBuyHero carries no unit name here; the unit to deliver comes from the player's hero
    // record.
    logic.PlayerHeroes[0].Hero.UnitName = kHero;
    World().GetPlayer(0).Money = 1000;
    // The riflemen are queued first on purpose: the hero's order is added behind them and must
    // still be delivered before them.
    logic.OrderQueues[0].Add(InfantryOrder({{kRifleman, 2}}));
    logic.CmdBuyHero(1, 300, 30.0f, 30.0f);
    logic.RefreshNetwork();
    ASSERT_EQ(logic.OrderQueues[0].GetCount(), 2);
    // -2 marks a hero who is ordered but not yet in the world; delivery replaces it with his unit
    // index.
    EXPECT_EQ(World().GetPlayer(0).HeroUnit, -2);
    logic.RefreshOrderStatus(1);
    ASSERT_EQ(Transports().size(), 1u);
    // The hero has the transport to himself although seats are free and riflemen are waiting;
    // their order is the one still queued at the end.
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
    // Aircraft need no carrier: each gunship is created with its own pilots and counts as a load
    // by itself, so only one of the two appears now.
    EXPECT_TRUE(Transports().empty());
    std::vector<int32> gunships;
    for (int32 i : Live())
        if (Unit(i).GetPrototype()->FileName.CompareCStr(kGunship, false) == 0)
            gunships.push_back(i);
    ASSERT_EQ(gunships.size(), 1u);
    EXPECT_EQ(Cargo(gunships[0]), (std::vector<std::string>{kPilot, kPilot}));
    // Single player: an assault helicopter is not for the player to steer.
    EXPECT_FALSE(Unit(gunships[0]).IsSelectable());
    // A single move to the order's point. Unlike a transport, it has nothing to unload and does
    // not leave afterwards.
    EXPECT_EQ(Tasks(gunships[0]), (std::vector<GTargetTask>{TARGET_TASK_MOVE}));
    // The wait after an aircraft is the fixed delivery delay of 400 frames and does not depend on
    // the distance.
    EXPECT_EQ(logic.DeliveryCountdown[0], 400);
    // An empty queue whose countdown ran out restarts at 0.
    logic.OrderQueues[0].Clear();
    // 1000 frames go well past the 400 left; the countdown must stop at 0 and not turn negative,
    // which would count as time already waited for the next order.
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
    // 55 counted units and a load of 8 make 63, above the cap of 60.
    logic.CountedUnits[0] = 55;
    const size_t before = Live().size();
    logic.RefreshOrderStatus(1);
    EXPECT_EQ(Live().size(), before);
    // The refund is price times units refused: 25 * 8 = 200.
    EXPECT_EQ(World().GetPlayer(0).Money, 200);
    // A refused load is dropped for good and is not tried again when places become free.
    EXPECT_TRUE(logic.OrderQueues[0].IsEmpty());
}

TEST_F(PurchaseTest, PendingDeliveriesCountLoadsOfTheTransport)
{
    GGameLogic& logic = Start();
    const struct
    {
        int32 infantry, vehicles;
        // The expected answer of CountPendingOrderUnits, which counts loads and not units. It is
        // not the number of flights: 10 riflemen count as one load although a transport seats
        // eight, and two tanks without infantry count as three.
        int32 loads;
    } cases[] = {{10, 0, 1}, {16, 0, 2}, {3, 0, 1}, {0, 2, 3}};
    for (const auto& c : cases)
    {
        // All cases use the same queue, so the order of the previous case must go first or its
        // loads would be added.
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


// --- Saved form -------------------------------------------------------------------------

void Saved(GStreamBuffer& stream, const GArray<GAcceptedOrder>& orders)
{
    // Writes the orders as one chunk, rewinds and opens that chunk again, so the caller can read
    // the orders at once. Reading has to happen inside the chunk, because its end is what bounds
    // the reader.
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
    // The fields get distinct values other than zero, so one that is skipped or swapped when
    // saving cannot pass by matching a default.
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
    // A second, empty gear list: it must come back as an empty list and not disappear, or later
    // lists would shift.
    order.GearLists.AddEmpty();
    logic.OrderQueues[0].Add(order);
    // One load leaves before saving, so the order is saved half delivered, with 12 - 8 = 4
    // riflemen to come.
    logic.RefreshOrderStatus(1);
    const GArray<GAcceptedOrder>& queue = logic.OrderQueues[0];
    GStreamBuffer stream;
    Saved(stream, queue);
    GArray<GAcceptedOrder> read;
    ReadAcceptedOrders(stream, read);
    // The reader must use exactly the bytes that were written; any left over would show that the
    // two sides disagree on the layout.
    EXPECT_TRUE(stream.IsChunkEnd());
    // The hash covers the orders as a whole, with the same starting value on both sides; the
    // single checks after it help to find which field differs.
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
        // Spoils one thing in an otherwise valid order. Lambdas without captures convert to this
        // plain function pointer.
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
        // Writing checks nothing and must not throw, which is why it stands outside EXPECT_THROW;
        // the reader is the one that has to refuse.
        Saved(stream, orders);
        GArray<GAcceptedOrder> read;
        EXPECT_THROW(ReadAcceptedOrders(stream, read), GError) << c.what;
    }
    // A count larger than the chunk can hold is refused before allocation.
    GStreamBuffer stream;
    stream.BeginWriteChunk(GStream::MakeTag("VARS"));
    // The chunk holds a count of 16777215 and no data at all, so the reader has to compare the
    // count with the bytes left before it makes room for the orders.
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
    // Both flags start as true, so the false values found in the waiting record show that storing
    // him cleared them.
    hero.Active = hero.KeyFigure = true;
    int32 counters[2] = {0, 0};
    // Player 3, roster entry 5. The answer -1 means that no unit was created; the hero is kept in
    // the player's record instead.
    EXPECT_EQ(WorldHeroes::CreateHeroUnit(World(), 3, 5, counters, hero, true, false), -1);
    const GHeroInfo& kept = logic.PilotHeroes[3];
    EXPECT_STREQ(kept.Hero.UnitName.CStr(), "units/Ace.unit");
    EXPECT_TRUE(kept.Hero.HeroName == GBaseString<GWChar>(u"KEY_Ace"));
    // While he waits, ActiveIndex holds his roster entry, 5. In the roster itself the same field
    // holds the index of his unit once he is placed.
    EXPECT_EQ(kept.ActiveIndex, 5);
    EXPECT_FALSE(kept.Active);
    EXPECT_FALSE(kept.KeyFigure);

    // The next aircraft of the player brings him: he flies it, it takes
    // off, and his roster entry takes part again with his unit.
    auto* scenario = new GScenario("maps/test.map");
    scenario->HeroRoster.Clear();
    // Six entries, so that index 5, the one the waiting record points to, exists.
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
    // The order names its player as well as lying in his queue; both must be 3 for the aircraft to
    // find the waiting pilot.
    order.Player = 3;
    logic.OrderQueues[3].Add(order);
    logic.RefreshOrderStatus(1);
    std::vector<int32> gunships;
    for (int32 i : Live())
        if (Unit(i).GetPrototype()->FileName.CompareCStr(kGunship, false) == 0)
            gunships.push_back(i);
    ASSERT_EQ(gunships.size(), 1u);
    // Read after the delivery, when the roster entry has received the index of the newly created
    // unit.
    const int32 pilot = scenario->HeroRoster[5].ActiveIndex;
    EXPECT_TRUE(scenario->HeroRoster[5].Active);
    ASSERT_TRUE(World().GetUnit(pilot) != nullptr);
    EXPECT_STREQ(Unit(pilot).GetPrototype()->FileName.CStr(), "units/Ace.unit");
    bool aboard = false;
    // Looks through all seats, because his position among the stored units is not part of what is
    // tested.
    for (const auto& stored : static_cast<GContainerUnit&>(Unit(gunships[0])).StoredUnits)
        aboard = aboard || stored.Idx == pilot;
    EXPECT_TRUE(aboard);
    // One take-off, then the flight to the order's point.
    EXPECT_EQ(Tasks(gunships[0]), (std::vector<GTargetTask>{TARGET_TASK_TAKEOFF, TARGET_TASK_MOVE}));
    // The neighbouring entry stays inactive: only the hero's own entry was switched on.
    EXPECT_FALSE(scenario->HeroRoster[4].Active);
    // An empty unit name together with a raised Active flag is the record's free state, so the
    // next aircraft does not bring him a second time.
    EXPECT_TRUE(logic.PilotHeroes[3].Hero.UnitName.IsEmpty());
    EXPECT_TRUE(logic.PilotHeroes[3].Active);
    // Takes the test's campaign away again, after the last use of the scenario pointer, so that
    // later tests do not run with it.
    ReplaceCurrentCampaign(nullptr);
}
