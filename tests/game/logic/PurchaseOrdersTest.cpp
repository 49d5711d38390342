// Units for players by script and by command: scripted orders and units,
// the supports with their recharge, and the purchase commands.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "PurchaseTestSupport.h"

namespace
{
// --- Scripted orders and units ------------------------------------------------------

TEST_F(PurchaseTest, ScriptedOrdersQueueOneLoadByKind)
{
    // Player 0 is asked for three kinds that are accepted and for several that are not. Answer 0
    // means queued, 9 a bad player number, and 7 a request that cannot be met: gear instead of a
    // unit, an unknown name, or a race without a usable transport.
    GGameLogic& logic = Start();
    const GPoint2 point(30.0f, 40.0f);
    EXPECT_EQ(logic.Script_OrderUnits(kRifleman, &point, 0, "units/equipment/Medkit.unit"), 0);
    EXPECT_EQ(logic.Script_OrderUnits(kGunship, &point, 0, ""), 0);
    EXPECT_EQ(logic.Script_OrderUnits(kTank, &point, 0, ""), 0);
    EXPECT_EQ(logic.Script_OrderUnits(kRifleman, &point, 12, ""), 9);
    EXPECT_EQ(logic.Script_OrderUnits(kMedkit, &point, 0, ""), 7);
    EXPECT_EQ(logic.Script_OrderUnits("units/Nothing.unit", &point, 0, ""), 7);
    // Race 7 lies outside the race tables, so no transport can be found for player 1 and even a
    // valid rifleman is refused.
    World().GetPlayer(1).Race = 7;
    EXPECT_EQ(logic.Script_OrderUnits(kRifleman, &point, 1, ""), 7);
    // A transport without seats is refused instead of flying empty.
    Prototypes.Add<GPVehicleUnit>("units/Full.unit").CrewCount = 2;
    GetGameVariables().TransportHeli[3] = "units/Full.unit";
    World().GetPlayer(2).Race = 3;
    EXPECT_EQ(logic.Script_OrderUnits(kRifleman, &point, 2, ""), 7);

    // This is a reference to player 0's live queue, so the count taken after
    // ClearAcceptedOrders(3) shows whether the wrong queue was touched.
    const GArray<GAcceptedOrder>& queue = logic.OrderQueues[0];
    // Three of the calls for player 0 were accepted, in the order rifleman, gunship, tank; the
    // refused ones must leave no empty order behind.
    ASSERT_EQ(queue.GetCount(), 3);
    ASSERT_EQ(queue[0].InfantryLines.GetCount(), 1);
    EXPECT_EQ(queue[0].InfantryLines[0].Count, 8);
    ASSERT_EQ(queue[0].GearLists.GetCount(), 1);
    // One rifleman order becomes a full load of eight, and the single gear name is repeated for
    // each soldier. Index 7 is the last of them, so a list filled only at its start fails here.
    ASSERT_EQ(queue[0].GearLists[0].GetCount(), 8);
    EXPECT_STREQ(queue[0].GearLists[0][7].CStr(), "units/equipment/Medkit.unit");
    EXPECT_EQ(queue[0].X, 30.0f);
    EXPECT_EQ(queue[0].AIGroup, -1);
    EXPECT_EQ(queue[1].AircraftLines.GetCount(), 1);
    EXPECT_EQ(queue[1].VehicleLines.GetCount(), 0);
    EXPECT_EQ(queue[2].VehicleLines.GetCount(), 1);
    // Scripted orders stay out of the on-order count, unlike those from CmdOrderReinforcements,
    // which raise it.
    EXPECT_EQ(logic.UnitsOnOrder[0], 0);

    // Clearing a remote player's orders changes nothing this machine
    // sees; the local player's (a lost game) shows every unit.
    EXPECT_EQ(logic.Script_OrderUnits(kTank, &point, 3, ""), 0);
    // The flag is lowered first, so that it can only be up again because the local player's orders
    // were cleared.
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
    // No unit has index -5, so a refused call that still writes its result shows up in the check
    // below.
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
        // Whether the script asks for a crew. It makes no difference to a rifleman, but decides
        // whether a tank comes with two crew or empty.
        bool crew;
        bool exact;
        // Expected passengers in storage order, compared only when the created unit is a
        // container.
        std::vector<std::string> cargo;
        // Whether the unit keeps the medkit. Each case passes one, but only the riflemen are
        // expected to own it afterwards.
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
    // The units of earlier cases stay in the world, so by the time the tent and the landing pad
    // are made the point has already been used, which gives the exact position check its meaning.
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
        // Cargo needs a container; the cast skips kinds that have no storage, such as a soldier on
        // foot.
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
    // The path and the pad must both exist before AssignLandingZones. With a working pad in place,
    // the purchase below can fail because of the player number and not for want of a building.
    AddPath("Landing 1", {{40.0f, 40.0f}, {40.0f, 50.0f}});
    const int32 pad = Create(kLanding, 42.0f, 42.0f);
    logic.AssignLandingZones();
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        // Money and presence get values other than zero, so that a payment or a departure booked
        // to a real player by mistake changes something the final loop compares.
        World().GetPlayer(p).Money = 1000;
        logic.Present[p] = 1;
    }
    const size_t before = Live().size();
    const GPoint2 point(50.0f, 50.0f);
    // -1 and kPlayerCount are the nearest numbers outside the valid range 0 to kPlayerCount - 1;
    // the two INT32 limits cover the far ends, where arithmetic on the number could overflow.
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
        // Point lookups have no error code to give, so they answer with zero coordinates for a
        // number that names no player.
        EXPECT_EQ(logic.GetStartPoint(p).x, 0.0f) << p;
        EXPECT_EQ(logic.GetExitPoint(p).y, 0.0f) << p;
        // These two return nothing that is checked here; their effect is judged by the queues and
        // the Present flags after the loop.
        logic.ClearAcceptedOrders(p);
        logic.OnPlayerLeft(p);
    }
    // A real player can still order, so the refusals above come from the number and not from some
    // general ban.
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
    // Type 41 lies outside the support types 42 to 46 and answers as fully charged.
    EXPECT_EQ(logic.GetSupportRechargeRatio(0, 41), 1.0f);

    int32 strike = -1;
    // The fifth argument makes the call obey the recharge and stamp it: 10 is paid, 1000 - 10 =
    // 990, and the ratio of type 43 falls back to 0.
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
    // Every race loses its missile strike, so the refusal does not depend on which race player 0
    // has.
    for (GBaseString<char>& name : GetGameVariables().MissileStrike)
        name = "units/Nothing.unit";
    EXPECT_EQ(logic.Script_CallSupport(&target, 0, 3), 7);
    // Still 990: the script's successful call cost nothing, and neither refused call took money.
    EXPECT_EQ(World().GetPlayer(0).Money, 990);
    // The sweep is stamped even when a script calls it.
    EXPECT_EQ(logic.Script_CallSupport(&target, 0, 4), 0);
    EXPECT_EQ(logic.GetSupportRechargeRatio(0, 46), 0.0f);
    // The stamp just set also holds for scripts: a second sweep is refused with 7 until it has
    // recharged.
    EXPECT_EQ(logic.Script_CallSupport(&target, 0, 4), 7);
}

TEST_F(PurchaseTest, BombardmentGunnersAimInALineAlongTheFlight)
{
    // Gunners are only ever added to the shared prototype, so the count of 3 has to be tried
    // before 4.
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
        // The first aim point is the unit's current target and the others wait in its queue;
        // reading them in that order gives the sequence in which they are flown.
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
        // Points lie 3 apart, starting gunners / 2 steps (rounded down) before the target. With 3
        // gunners that is 60 - 3 = 57 up to 63; with 4 it is 60 - 6 = 54 up to 63, so an even
        // count puts the extra point before the target.
        const std::vector<float> expected =
            gunners == 3 ? std::vector<float>{57.0f, 60.0f, 63.0f} : std::vector<float>{54.0f, 57.0f, 60.0f, 63.0f};
        ASSERT_EQ(xs.size(), expected.size());
        for (size_t i = 0; i < xs.size(); ++i)
        {
            EXPECT_NEAR(xs[i], expected[i], 1e-4f) << gunners;
            // Counters number the points from 1 in flight order.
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
    // Stands for units the local player has asked for but not yet seen confirmed; the accepted
    // order of 4 units brings it from 7 to 3.
    logic.LocalPendingUnits = 7;
    GArray<GReinforcementEntry> list;
    // The reference returned by indexing is only used until the next AddEmpty, since growing the
    // array may move its entries.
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
    // An entry with count 0 is left out of the order, so only one infantry line arrives.
    add(kMedic, 0, 0, 20, {});
    add(kTank, 1, 1, 100, {});
    logic.CmdOrderReinforcements(list, 0, 0, 30.0f, 40.0f);
    // The command takes effect only when the network step reads it back. The bill is 3 * 20 + 1 *
    // 100 = 160, which leaves 840.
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
    // Both refused orders and the share vision command travel in the same frame; if either refusal
    // stopped reading early, the last command would be lost or misread.
    logic.BeginCommandFrame();
    logic.CmdOrderReinforcements(list, 0, 0, 1.0f, 1.0f);
    list.Remove(3);
    // Three riflemen at 5000 cost 15000, far above the 840 left. The unknown unit at index 3 was
    // removed first, so that the price alone causes this refusal.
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
    // Least significant byte first, the order in which the command stream holds its numbers.
    auto u32 = [](uint32 v) { return Bytes{uint8(v), uint8(v >> 8), uint8(v >> 16), uint8(v >> 24)}; };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The command number 6 and five zero fields, 21 bytes in all. Each case continues from here
    // with the total of units, then the entries.
    const Bytes head = cat({{6}, u32(0), u32(0), u32(0), u32(0), u32(0)});
    const Bytes rifleman = {16, 0};
    // Names are sent as a 16-bit length, here 16, followed by that many bytes without a
    // terminator.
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
        // The bytes go straight into the stream, because CmdOrderReinforcements would leave out an
        // empty entry and could not produce these cases.
        logic.GetCommandStream().Write(bytes.data(), uint32(bytes.size()));
        // A valid command follows the malformed one. It must have no effect, since the rest of the
        // sender's frame is dropped, in contrast to an order that is well formed but refused.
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
    // Each Update of two steps brings one logic frame, so 200 passes complete the 200-frame
    // recharge of the support.
    for (int32 f = 0; f < 200; ++f)
        logic.Update(2 * GGameLogic::kStepMicroseconds);
    logic.CmdBuyUnit(pad, 300, 1.0f, 2.0f, kTank, 0);
    logic.CmdCallSupport(43, 60.0f, 10.0f, 50);
    // Too early for a second one.
    logic.CmdCallSupport(43, 60.0f, 10.0f, 50);
    logic.Update(2 * GGameLogic::kStepMicroseconds);
    // 1000 - 300 for the tank - 50 for one support = 650; the second call in the same frame finds
    // the recharge stamped and costs nothing.
    EXPECT_EQ(World().GetPlayer(0).Money, 650);
    // One logic frame has passed since.
    EXPECT_EQ(static_cast<GBuildingUnit&>(Unit(pad)).Delay, 399);
    EXPECT_LT(logic.GetSupportRechargeRatio(0, 43), 0.01f);
}

} // namespace
