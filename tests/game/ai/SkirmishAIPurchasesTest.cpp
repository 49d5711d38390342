// The computer player's purchases: units for its groups at landing zones
// and through its hero, joining their group once delivered, the limits that
// hold a purchase back, and the supply vehicle of its supply base.

#include <string>
#include <vector>

#include "SkirmishAITestSupport.h"
#include "game/network/LocalFrameExchange.h"
#include "game/units/animation/VehicleAnimation.h"
#include "game/units/unit/PUnitAnimation.h"

namespace
{
// --- Purchases ----------------------------------------------------------------------

// The fixture's units are made without their animation resources; a drop
// from a transport aeroplane runs on the vehicle's animation.
struct VehicleAnimationOf : GUnit
{
    // Naming the member through a derived struct gives access to it where the test itself has
    // none. The resulting pointer to member works on any GUnit, so no VehicleAnimationOf object is
    // ever made.
    static void Install(GUnit& unit, GUnitAnimation* animation) { unit.*(&VehicleAnimationOf::Animation) = animation; }
};

TEST_F(SkirmishAITest, BoughtUnitsJoinTheirGroupOnceDelivered)
{
    // Static, so that the resource whose address the animations receive stays valid for as long as
    // any of them exists.
    static GPVehicleAnimation vehicleAnimation;
    struct Case
    {
        const char* What;
        const char* Kind;
        bool Stored;
        bool Removed;
        int32 Slot;
        // The slot whose group the unit ends up in, or -1 for none. It differs from Slot for the
        // artillery: bought by slot 3, it joins the group of slot 2.
        int32 JoinsSlot;
        bool UnderCanopy = false;
    };
    const Case cases[] = {
        {"tank for the main group", kTank, false, false, 0, 0},
        {"tank for a follow-up group", kTank, false, false, 3, 3},
        {"artillery goes to the artillery group", kHowitzer, false, false, 3, 2},
        {"still in the plane", kTank, true, false, 0, -1},
        {"lost on the way", kTank, false, true, 0, -1},
        {"out of the plane, still under its canopy", kTank, false, false, 0, -1, true},
    };
    for (const Case& c : cases)
    {
        Begin();
        Create(kRifleman, 40.0f, 40.0f);
        GSkirmishAI& ai = Computer();
        const int32 bought = Create(c.Kind, 60.0f, 60.0f);
        // The purchase itself is skipped; the slot is simply told that it is waiting for this
        // unit.
        ai.Slots[c.Slot].pending = bought;
        // An owner index other than -1 means the unit is still being carried.
        if (c.Stored)
            Unit(bought).OwnerUnitIdx = 0;
        GVehicleUnit& vehicle = dynamic_cast<GVehicleUnit&>(Unit(bought));
        // The canopy state lives in the vehicle's animation, so one is installed if the unit came
        // without.
        if (vehicle.GetVehicleAnimation() == nullptr)
            VehicleAnimationOf::Install(vehicle, new GVehicleAnimation(&vehicle, &vehicleAnimation));
        GVehicleAnimation* drop = vehicle.GetVehicleAnimation();
        drop->ParachuteActive = c.UnderCanopy;
        // Removal comes last because the lines above still work on the unit. The loop also moves
        // on to the next case before the checks that would read it.
        if (c.Removed)
            World().RemoveUnit(bought);
        // The time since the last purchase would allow another one, so the unchanged money shows
        // that handling the pending unit uses up the slot's turn.
        ai.LastPurchaseFrame = -100000;
        const int32 money = World().GetPlayer(0).Money;
        ai.UpdateGroupSlot(c.Slot);
        EXPECT_EQ(World().GetPlayer(0).Money, money) << c.What << ": nothing else bought in that second";
        const bool waits = c.Stored || c.UnderCanopy;
        // A unit still in the plane or under its canopy keeps the slot waiting. One that was
        // delivered or lost frees it, and -1 stands for no pending unit.
        EXPECT_EQ(ai.Slots[c.Slot].pending, waits ? bought : -1) << c.What;
        if (c.Removed)
            continue;
        EXPECT_EQ(Unit(bought).AIGroup, c.JoinsSlot >= 0 ? ai.Slots[c.JoinsSlot].group : -1) << c.What;
        if (c.Kind == kHowitzer)
        {
            // Artillery gets one more order on joining, a change into its firing position, and is
            // set to take that position by itself from then on.
            const GUnit& unit = Unit(bought);
            ASSERT_EQ(unit.OrderQueue.GetCount(), 1) << c.What << ": appended to its orders";
            EXPECT_EQ(unit.OrderQueue[0]->Task, TARGET_TASK_CHANGE_UNITSTATE) << c.What;
            EXPECT_EQ(unit.OrderQueue[0]->UnitState, UNITSTATE_FIREPOSITION) << c.What;
            EXPECT_TRUE(dynamic_cast<const GVehicleUnit&>(unit).AutoFirePosition) << c.What;
        }
        // Undoes the faked carrying and canopy, so that no unit is left with them when the next
        // case rebuilds the world.
        Unit(bought).OwnerUnitIdx = -1;
        drop->ParachuteActive = false;
    }
}

TEST_F(SkirmishAITest, GroupsBuyAtTheNearestAlliedLandingZone)
{
    // Offers: tank (300), tank filled (400), supply vehicle, gun (200).
    // The supply vehicle is the supply base's and the unfilled tank gives
    // way to the filled one.
    std::vector<int32> seeds;
    // Collects eight seeds whose first draw passes the purchase chance of 20 in 100. The draws
    // after it differ from seed to seed, so the choice among the offers is tried several times.
    for (int32 seed = 1; seeds.size() < 8; ++seed)
    {
        World().SetRandomSeed(seed);
        if (World().RandomFloat(100.0f) < 20.0f)
            seeds.push_back(seed);
    }
    for (int32 seed : seeds)
    {
        Begin();
        Create(kRifleman, 40.0f, 40.0f);
        Zone(200.0f, 200.0f, 0);
        const int32 near = Zone(60.0f, 60.0f, 0);
        // The closest zone of all, but it belongs to player 1 and must be passed over.
        Zone(45.0f, 45.0f, 1);
        GSkirmishAI& ai = Computer();
        ai.LastPurchaseFrame = -100000;
        // Seeded again right before the call, so that the setup above cannot use up the draw the
        // seed was picked for.
        World().SetRandomSeed(seed);
        ai.UpdateGroupSlot(0);
        EXPECT_EQ(ai.LastPurchaseFrame, 0);
        const int32 bought = ai.Slots[0].pending;
        ASSERT_GE(bought, 0) << "seed " << seed;
        const std::string kind = Unit(bought).GetPrototype()->FileName.CStr();
        // The price tells the two tank offers apart, as they share a file name: 400 is the filled
        // one, and 300 would be the unfilled one that has to give way.
        const int32 paid = 5000 - World().GetPlayer(0).Money;
        EXPECT_TRUE((kind == kTank && paid == 400) || (kind == kGun && paid == 200)) << kind << " for " << paid;
        // The delay running at this zone shows which of the two allied zones was used.
        EXPECT_GT(Building(near).Delay, 0) << "bought at the nearest allied zone";
    }
}

TEST_F(SkirmishAITest, NoPurchaseWhileWaitingSavingFullOrUnlucky)
{
    struct Case
    {
        const char* What;
        int64 LastPurchase;
        bool Saving;
        // 20 members make a group full, so 19 is the largest size that still buys.
        int32 Members;
        bool Lucky;
        // Whether the purchase goes through, which sets LastPurchaseFrame to the current frame, 0,
        // and leaves a pending unit in the slot.
        bool Stamped;
    };
    const Case cases[] = {
        {"within three seconds of the last", -30, false, 1, true, false},
        {"saving for the hero", -100000, true, 1, true, false},
        {"group full", -100000, false, 20, true, false},
        {"the draw says no", -100000, false, 1, false, false},
        {"19 members buy", -100000, false, 19, true, true},
    };
    for (const Case& c : cases)
    {
        Begin();
        for (int32 i = 0; i < c.Members; ++i)
            Create(kRifleman, 30.0f + float(i), 40.0f);
        Zone(60.0f, 60.0f, 0);
        GSkirmishAI& ai = Computer();
        ai.LastPurchaseFrame = c.LastPurchase;
        ai.SavingMoney = c.Saving;
        const bool lucky = c.Lucky;
        // A purchase needs a first draw below 20. The unlucky case gets a seed where it is not,
        // with every other condition met.
        SeedWhere([lucky](GWorld& world) { return (world.RandomFloat(100.0f) < 20.0f) == lucky; });
        ai.UpdateGroupSlot(0);
        EXPECT_EQ(ai.LastPurchaseFrame == 0, c.Stamped) << c.What;
        EXPECT_EQ(ai.Slots[0].pending >= 0, c.Stamped) << c.What;
    }
}

TEST_F(SkirmishAITest, TheUnitCapRefusingEveryOfferBuysNothingButStampsTheFrame)
{
    GLocalFrameExchange exchange(0);
    Begin(&exchange);
    Create(kRifleman, 40.0f, 40.0f);
    Zone(60.0f, 60.0f, 0);
    GSkirmishAI& ai = Computer();
    // The player already stands at the cap, so each offer is refused although the zone, the money
    // and the draw would all allow it.
    Logic->CountedUnits[0] = GGameLogic::kUnitCap;
    ai.LastPurchaseFrame = -100000;
    SeedWhere([](GWorld& world) { return world.RandomFloat(100.0f) < 20.0f; });
    ai.UpdateGroupSlot(0);
    // The frame is stamped even though nothing was bought, so a refused attempt also has to wait
    // out the interval before the next one.
    EXPECT_EQ(ai.LastPurchaseFrame, 0);
    EXPECT_EQ(ai.Slots[0].pending, -1);
    EXPECT_EQ(World().GetPlayer(0).Money, 5000);
}

TEST_F(SkirmishAITest, WithoutALandingZoneTheHeroOrdersVehicles)
{
    struct Case
    {
        const char* What;
        std::vector<GBuildingUnit::GBuyEntry> Offers;
        // 1 means that one order is queued and 0 that none is. With -1 the queue is filled with
        // two orders beforehand and must not grow.
        int32 Queued;
        bool Aircraft;
    };
    const std::vector<Case> cases = {
        {"a vehicle line", {Offer(kTank, 300, false, 2)}, 1, false},
        {"an aircraft line", {Offer(kBomber, 700, false, 1)}, 1, true},
        {"infantry is not a vehicle", {Offer(kRifleman, 100)}, 0, false},
        {"a free offer is never bought", {Offer(kTank, 0, false, 2)}, 0, false},
        {"a queue of two waits", {Offer(kTank, 300, false, 2)}, -1, false},
    };
    for (const Case& c : cases)
    {
        Begin();
        const int32 hero = Create(kHero, 40.0f, 40.0f);
        GSkirmishAI& ai = Computer();
        HeroOffers.Offers = c.Offers;
        if (c.Queued < 0)
            for (int32 i = 0; i < 2; ++i)
                Logic->OrderQueues[0].AddEmpty();
        // Counted after the filling, so the check holds for both an empty and a full queue.
        const int32 before = Logic->OrderQueues[0].GetCount();
        ai.LastPurchaseFrame = -100000;
        // The purchase draw, the option, then a count of at least 1.
        SeedWhere(
            [](GWorld& world)
            {
                if (!(world.RandomFloat(100.0f) < 20.0f))
                    return false;
                // The result does not matter with a single option, but the draw has to be made to
                // bring the generator to the one for the count.
                world.Random(1);
                return world.Random(5) > 0;
            });
        ai.UpdateGroupSlot(0);
        const GArray<GAcceptedOrder>& queue = Logic->OrderQueues[0];
        if (c.Queued <= 0)
        {
            EXPECT_EQ(queue.GetCount(), before) << c.What;
            EXPECT_EQ(World().GetPlayer(0).Money, 5000) << c.What;
            continue;
        }
        ASSERT_EQ(queue.GetCount(), 1) << c.What;
        const GAcceptedOrder& order = queue[0];
        EXPECT_EQ(order.AIGroup, ai.Slots[0].group) << c.What;
        // The order is addressed to where the hero stands; its Y holds the map's z.
        EXPECT_FLOAT_EQ(order.X, Unit(hero).Pos.x) << c.What;
        EXPECT_FLOAT_EQ(order.Y, Unit(hero).Pos.z) << c.What;
        const GArray<GOrderElement>& lines = c.Aircraft ? order.AircraftLines : order.VehicleLines;
        ASSERT_EQ(lines.GetCount(), 1) << c.What;
        EXPECT_TRUE(order.InfantryLines.IsEmpty()) << c.What;
        const int32 count = lines[0].Count;
        const int32 price = c.Offers[0].Price;
        EXPECT_GE(count, 1) << c.What;
        // The count stays below what the money could pay for. For tanks 5000 / 300 is 16, so at
        // most 15 are ordered for 4500; for bombers 5000 / 700 is 7, so at most 6 for 4200.
        EXPECT_LT(count, 5000 / price) << c.What;
        EXPECT_EQ(lines[0].Filled, 0) << c.What;
        EXPECT_EQ(World().GetPlayer(0).Money, 5000 - count * price) << c.What << ": every unit paid";
    }
}

TEST_F(SkirmishAITest, FollowUpGroupsBuyOnlyOnceTheGroupBeforeIsLarge)
{
    // One purchase decision every three seconds: the second follow-up
    // group buys in a second where the first is waiting for its unit.
    struct Case
    {
        // Slot 3 buys once the main group has 15 members, and slot 4 once slot 3's group has 15.
        // The cases step over each limit by one member.
        int32 MainMembers;
        int32 FirstMembers;
        bool FirstWaiting;
        bool FirstBuys;
        bool SecondBuys;
    };
    const Case cases[] = {
        {14, 0, false, false, false},
        {15, 0, false, true, false},
        {15, 14, true, false, false},
        {15, 15, true, false, true},
    };
    for (const Case& c : cases)
    {
        Begin();
        for (int32 i = 0; i < c.MainMembers; ++i)
            Create(kRifleman, 30.0f + float(i), 40.0f);
        Zone(60.0f, 60.0f, 0);
        GSkirmishAI& ai = Computer();
        for (int32 i = 0; i < c.FirstMembers; ++i)
            SetUnitAIGroup(Create(kRifleman, 30.0f + float(i), 80.0f), ai.Slots[3].group);
        int32 waiting = -1;
        if (c.FirstWaiting)
        {
            // A tank that counts as still carried keeps slot 3 waiting, so the slot cannot buy and
            // the one purchase of that second is left for slot 4.
            waiting = Create(kTank, 80.0f, 80.0f);
            Unit(waiting).OwnerUnitIdx = 0;
            ai.Slots[3].pending = waiting;
        }
        ai.LastPurchaseFrame = -100000;
        SeedWhere([](GWorld& world) { return world.RandomFloat(100.0f) < 20.0f; });
        ai.UpdateFollowUpGroups();
        // The tank planted above is pending too, so a purchase by slot 3 shows as a different
        // unit.
        EXPECT_EQ(ai.Slots[3].pending >= 0 && ai.Slots[3].pending != waiting, c.FirstBuys)
            << c.MainMembers << "/" << c.FirstMembers;
        EXPECT_EQ(ai.Slots[4].pending >= 0, c.SecondBuys) << c.MainMembers << "/" << c.FirstMembers;
        if (waiting >= 0)
            Unit(waiting).OwnerUnitIdx = -1;
    }
}

TEST_F(SkirmishAITest, TheSupplyBaseBuysItsSupplyVehicleAndTakesItOnDelivery)
{
    Begin();
    Create(kRifleman, 40.0f, 40.0f);
    Zone(60.0f, 60.0f, 0);
    GSkirmishAI& ai = Computer();
    ai.LastPurchaseFrame = -100000;
    // The draw has to fall below 10 here, where the tests of the fighting groups ask for less than
    // 20.
    SeedWhere([](GWorld& world) { return world.RandomFloat(100.0f) < 10.0f; });
    ai.UpdateUnits();
    const int32 bought = ai.Slots[1].pending;
    ASSERT_GE(bought, 0);
    EXPECT_STREQ(Unit(bought).GetPrototype()->FileName.CStr(), kSupply);
    EXPECT_EQ(ai.LastPurchaseFrame, 0);
    // In the plane it waits.
    ai.UpdateUnits();
    EXPECT_EQ(ai.Slots[1].pending, bought);
    // The plane's index is kept so that the unit can be put back at the end.
    const int32 plane = Unit(bought).OwnerUnitIdx;
    ASSERT_GE(plane, 0);
    // Stands for the delivery, as no logic frame runs that would fly the plane and drop the
    // vehicle.
    Unit(bought).OwnerUnitIdx = -1;
    ai.UpdateUnits();
    EXPECT_EQ(ai.Slots[1].pending, -1);
    EXPECT_EQ(Unit(bought).AIGroup, ai.Slots[1].group);
    // Joining also enters the vehicle as the group's supply member, and that entry is what holds
    // back a second purchase below.
    EXPECT_EQ(SlotGroup(1).TCSMember, bought);
    // With a supply member no second one is bought.
    ai.LastPurchaseFrame = -100000;
    // The interval has passed and the draw is favourable again, so the member already present is
    // the one reason left not to buy.
    SeedWhere([](GWorld& world) { return world.RandomFloat(100.0f) < 10.0f; });
    ai.UpdateUnits();
    EXPECT_EQ(ai.Slots[1].pending, -1);
    // Puts the unit back into its plane, so that the two agree again when the world is torn down.
    Unit(bought).OwnerUnitIdx = plane;
}

} // namespace
