// The rules of a multiplayer game: the basic rules (unit count, defeat,
// victory, flag income), the timed rules, the flag and zone rules, the end
// reasons, and the rules' saved state.

#include "RulesTestSupport.h"
#include "game/units/unit/UnitKinds.h"
#include "core/io/Stream.h"

namespace
{
using namespace RulesFixture;

const std::vector<std::pair<float, float>> kTwoStarts = {{30.0f, 30.0f}, {220.0f, 220.0f}};

TEST(EndReasons, EachReasonHasItsKey)
{
    // Reasons 0 and 3 share one key, while each negative reason in the table has its own.
    const std::pair<int32, const char*> table[] = {
        {0, "KEY_Msg_ObjectiveFailed"},    {3, "KEY_Msg_ObjectiveFailed"}, {-1, "KEY_Msg_FailMainHero"},
        {-2, "KEY_Msg_SuccAllObjectives"}, {-3, "KEY_Msg_FailAllUnits"},   {-4, "KEY_Msg_FailAllFlags"},
        {-5, "KEY_Msg_FailPoints"},        {-6, "KEY_Msg_SuccAllUnits"},   {-7, "KEY_Msg_SuccAllFlags"},
        {-8, "KEY_Msg_SuccPoints"},
    };
    for (const auto& [reason, key] : table)
        EXPECT_STREQ(EndReasonKey(reason), key) << reason;
    // The first number past the table gives a null pointer and not a default key, so a caller has
    // to be ready for null.
    EXPECT_EQ(EndReasonKey(-9), nullptr);
}

// --- Basic rules ----------------------------------------------------------------

TEST_F(RulesTest, PlayerWithoutUnitsLosesAndTheLastSideWins)
{
    // Each case runs one refresh on a hand-made set of units and compares the state and reason of
    // each player. State 1 is still playing, 2 has won and 3 has lost.
    struct Case
    {
        const char* what;
        std::vector<int32> teams;
        // Units left after the armies are removed: player and kind.
        std::vector<std::pair<int32, const char*>> left;
        std::vector<int32> states;
        std::vector<int32> reasons;
    };
    // Team 0 means no team, so in the first two cases the players are enemies. In the last case
    // player 2 owns nothing but shares team 1 with player 0, whose rifleman keeps both in; player
    // 1 falls, and the same refresh then gives the win to both mates.
    const Case cases[] = {
        {"player 1 beaten", {0, 0}, {{0, kRifleman}}, {2, 3}, {-6, -3}},
        {"a living hero keeps its player in", {0, 0}, {{0, kRifleman}, {1, kHero}}, {1, 1}, {0, 0}},
        {"a team mate's units keep a player in", {1, 2, 1}, {{2, kRifleman}, {1, kRifleman}}, {1, 1, 1}, {0, 0, 0}},
        {"the last team wins in the same second", {1, 2, 1}, {{0, kRifleman}}, {2, 3, 2}, {-6, -3, -6}},
    };
    for (const Case& c : cases)
    {
        GMultiplayerSetup setup = Settings();
        std::vector<uint8> flags;
        for (size_t i = 0; i < c.teams.size(); ++i)
        {
            setup.Slots[i].Team = c.teams[i];
            flags.push_back(i == 0 ? kHuman : kComputer);
        }
        StartGame(setup, {{30.0f, 30.0f}, {220.0f, 220.0f}, {30.0f, 220.0f}}, flags);
        // The starting armies must go, or they would keep their players in whatever the case
        // lists.
        World().RemoveAllUnits();
        // With the number set to -1, a player has a hero here just where the case itself creates
        // one.
        for (size_t i = 0; i < c.teams.size(); ++i)
            World().GetPlayer(int32(i)).HeroUnit = -1;
        for (const auto& [player, kind] : c.left)
        {
            const int32 unit = Create(kind, 100.0f, 100.0f, player);
            if (std::string(kind) == kHero)
                World().GetPlayer(player).HeroUnit = unit;
        }
        // Cleared for each case, so the two message checks after the loop speak of the last case
        // alone, in which the local player wins and computer player 1 loses.
        Services.Messages.clear();
        // Refreshes fall on frames 0, 20, 40 and so on. RunTo stops before the frame it is given,
        // so 1 runs frame 0 and exactly one refresh.
        RunTo(1);
        for (size_t i = 0; i < c.teams.size(); ++i)
        {
            EXPECT_EQ(World().GetPlayer(int32(i)).SlotState, c.states[i]) << c.what << " player " << i;
            EXPECT_EQ(World().GetPlayer(int32(i)).ResultCode, c.reasons[i]) << c.what << " player " << i;
        }
    }
    // The local player's win says its key; a computer's loss is numbered.
    EXPECT_TRUE(Services.Said("KEY_Msg_EnemiesDefeated"));
    EXPECT_TRUE(Services.Said("KEY_Msg_ComputerLostTheGame"));
}

TEST_F(RulesTest, PilotsInTransportsAndPlanesAreNotCounted)
{
    GGameLogic& logic = StartGame(Settings(), kTwoStarts);
    World().RemoveAllUnits();
    // Player 1 gets three aircraft with a pilot in each, a pilot on foot and a hero. The expected
    // count of 2 shows that the aircraft themselves do not count either, just two of the four
    // pilots.
    const int32 transport = Create(kTransportHeli, 100.0f, 100.0f, 1);
    const int32 plane = Create(kStriker, 120.0f, 100.0f, 1);
    const int32 gunship = Create(kGunship, 140.0f, 100.0f, 1);
    Board(kPilot, transport, 1);
    Board(kPilot, plane, 1);
    Board(kPilot, gunship, 1);
    Create(kPilot, 60.0f, 60.0f, 1);
    Create(kHero, 60.0f, 70.0f, 1);
    Create(kRifleman, 60.0f, 80.0f, 0);
    // A dying unit is still in the world but no longer counts, which leaves player 0 with one.
    Unit(Create(kRifleman, 60.0f, 90.0f, 0)).Dying = true;
    RunTo(1);
    // Player 1: the gunship's pilot and the one on foot; heroes never count.
    EXPECT_EQ(logic.CountedUnits[1], 2);
    EXPECT_EQ(logic.CountedUnits[0], 1);
}

// One flag pays one member of the owner's team per refresh, and the turn then moves to the next
// member, whoever owns the flag.
TEST_F(RulesTest, TeamFlagIncomePassesFromMemberToMemberEachSecond)
{
    GMultiplayerSetup setup = Settings();
    // Slots 2 and 5 form team 4 with empty slots between them, so passing the turn has to skip the
    // gap and later wrap back. Slot 0 stays without a team and must not be paid.
    for (int32 i : {0, 2, 5})
        setup.Slots[i].Team = i == 0 ? 0 : 4;
    int32 flag = -1;
    // The flag is made before the set-up, so the rules find it on the map when they start.
    BeforeSetUp = [&] { flag = Create(kFlag, 100.0f, 100.0f, 2); };
    std::vector<std::pair<float, float>> starts(6, {30.0f, 30.0f});
    for (size_t i = 0; i < starts.size(); ++i)
        starts[i] = {30.0f + 30.0f * float(i), 30.0f};
    StartGame(setup, starts, {kHuman, 0, kComputer, 0, 0, kComputer});
    std::vector<int32> paid;
    for (int32 second = 0; second < 4; ++second)
    {
        const int32 before2 = World().GetPlayer(2).Money;
        const int32 before5 = World().GetPlayer(5).Money;
        // The frames are 1, 21, 41 and 61, so each pass of the loop holds exactly one refresh and
        // so one payment.
        RunTo(second * 20 + 1);
        // Gives -1 if neither member was paid, which would show up in the list as a missed second.
        paid.push_back(World().GetPlayer(2).Money > before2 ? 2 : World().GetPlayer(5).Money > before5 ? 5 : -1);
    }
    EXPECT_EQ(paid, (std::vector<int32>{2, 5, 2, 5}));
    // The cargo is the flag's fuel: it starts at 1900 and each payment takes 10, so 1860 are left
    // after four.
    EXPECT_EQ(Unit(flag).Cargo, 1900 - 4 * 10);
}

TEST_F(RulesTest, FlagRunsDryAfterItsFuelUnlessFlagsArePermanent)
{
    for (uint8 permanent : {0, 1})
    {
        GMultiplayerSetup setup = Settings();
        setup.Rules[MUTATOR_PERM_FLAGS].On = permanent;
        int32 flag = -1;
        BeforeSetUp = [&] { flag = Create(kFlag, 100.0f, 100.0f, 0); };
        StartGame(setup, kTwoStarts);
        // Read after the set-up, which hands out the starting money, so the difference holds the
        // flag's income alone.
        const int32 before = World().GetPlayer(0).Money;
        // 190 payments at the refreshes of frames 0 to 3780.
        RunTo(3781);
        // One payment every 20 frames from 0 to 3780 makes 3780 / 20 + 1 = 190, and 190 * 10 uses
        // up the fuel exactly. The flag still stands at this point in both cases.
        EXPECT_EQ(World().GetPlayer(0).Money - before, 1900) << int(permanent);
        EXPECT_TRUE(Alive(flag));
        // Adds the refresh at frame 3800, the first to find the fuel at zero. An ordinary flag
        // dies there without paying; a permanent one pays another 10.
        RunTo(3801);
        if (permanent)
        {
            EXPECT_TRUE(Alive(flag));
            EXPECT_EQ(World().GetPlayer(0).Money - before, 1910);
        }
        else
        {
            EXPECT_FALSE(Alive(flag));
            EXPECT_EQ(World().GetPlayer(0).Money - before, 1900);
        }
    }
}

// The answer follows from the players' states at the moment of the call, so the test changes them
// directly and runs no frames.
TEST_F(RulesTest, MissionIsOverForAllWhenNoHumanPlays)
{
    GGameLogic& logic = StartGame(Settings(), {{30.0f, 30.0f}, {220.0f, 220.0f}, {30.0f, 220.0f}},
                                  {kHuman, kComputer, kComputer});
    EXPECT_FALSE(logic.IsMissionOverForAllPlayers());
    // The two computer players are still playing, but they do not keep the mission open.
    World().GetPlayer(0).SlotState = 3;
    EXPECT_TRUE(logic.IsMissionOverForAllPlayers());
    // A second human who still plays keeps it going until he is done.
    World().GetPlayer(1).ControllerType = CONTROLLER_HUMAN;
    World().GetPlayer(1).SlotState = 1;
    EXPECT_FALSE(logic.IsMissionOverForAllPlayers());
    // Having won counts as being done, just as having lost does.
    World().GetPlayer(1).SlotState = 2;
    EXPECT_TRUE(logic.IsMissionOverForAllPlayers());
}

// --- Timed rules ----------------------------------------------------------------

TEST_F(RulesTest, CashFlowPaysFirstAfterTheIntervalThenEveryIntervalAndASecond)
{
    GMultiplayerSetup setup = Settings();
    // An interval of 2 minutes, which is 2400 frames, and a payment of 300.
    setup.Rules[MUTATOR_CASH_FLOW] = {1, 2, 300};
    StartGame(setup, kTwoStarts);
    std::vector<int32> payments;
    int32 last = World().GetPlayer(1).TotalEarned;
    // Each step runs 20 frames and so holds one refresh, at the frame where the step began; that
    // is why the frame noted below is the current one minus 20.
    while (Logic->GetFrame() <= 4860)
    {
        RunTo(Logic->GetFrame() + 20);
        const int32 now = World().GetPlayer(1).TotalEarned;
        // The refresh of the last frame run is the next window's first.
        if (now - last >= 300)
            payments.push_back(Logic->GetFrame() - 20);
        last = now;
    }
    // A payment needs more than the interval to have passed. At frame 2400 exactly 2400 have
    // passed, so it falls to the next refresh at 2420. The count then starts anew from there,
    // which gives 2420 + 2420 = 4840 and not 4820.
    EXPECT_EQ(payments, (std::vector<int32>{2420, 4840}));
}

TEST_F(RulesTest, ContainersGoToTheSlotsInTurnWithDrawnEquipment)
{
    GMultiplayerSetup setup = Settings();
    setup.Rules[MUTATOR_SUPPLY] = {1, 1, 0};
    // Slots 0, 3 and 5 are in the game. The turn has to skip the empty ones and return to 0 after
    // 5.
    std::vector<uint8> flags = {kHuman, 0, 0, kComputer, 0, kComputer};
    StartGame(setup, {{30.0f, 30.0f}, {220.0f, 220.0f}, {30.0f, 220.0f}, {220.0f, 30.0f}}, flags);
    // The orders stay queued: no delivery flies in while the test looks.
    for (int32& countdown : Logic->DeliveryCountdown)
        countdown = 1 << 30;
    GContainerDrop& drop = *Rule<GContainerDrop>();
    std::vector<int32> recipients;
    for (int32 n = 1; n <= 4; ++n)
    {
        // Read before the frames run, because the field names the slot that the coming drop will
        // serve.
        recipients.push_back(drop.Recipient);
        // With an interval of one minute, 1200 frames, the drop falls on the first refresh after
        // it, 1220 frames after the last one: 1220, 2440, 3660 and 4880. One frame more is run so
        // that the refresh itself is included.
        const int32 frame = int32(n * 1220);
        RunTo(frame + 1);
    }
    EXPECT_EQ(recipients, (std::vector<int32>{0, 3, 5, 0}));
    EXPECT_TRUE(Services.Said("KEY_Msg_Container"));
    // The order: one filled box with four drawn names, at a point on the map.
    ASSERT_FALSE(Logic->OrderQueues[3].IsEmpty());
    // Slot 3 was served once, by the second drop, so the first entry of its queue is that order.
    const GAcceptedOrder& order = Logic->OrderQueues[3][0];
    ASSERT_EQ(order.VehicleLines.GetCount(), 1);
    EXPECT_STREQ(order.VehicleLines[0].UnitName.CStr(), kBox);
    EXPECT_EQ(order.VehicleLines[0].Filled, 1);
    ASSERT_EQ(order.GearLists.GetCount(), 1);
    EXPECT_EQ(order.GearLists[0].GetCount(), 4);
    // The upper bounds are exclusive: a coordinate of 256 would already lie off the map.
    EXPECT_TRUE(order.X >= 0.0f && order.X < 256.0f && order.Y >= 0.0f && order.Y < 256.0f);
}

TEST_F(RulesTest, ContainerDropWithoutEquipmentListSkipsAndPassesTheTurn)
{
    // An empty list leaves nothing to draw equipment from; the drop then has to be skipped without
    // an order.
    GetGameVariables().DropEquipments.Clear();
    GMultiplayerSetup setup = Settings();
    setup.Rules[MUTATOR_SUPPLY] = {1, 0, 0};
    StartGame(setup, kTwoStarts);
    // With an interval of 0 nothing is due at frame 0, since no time has passed, and the drop
    // falls to the refresh at frame 20. Exactly one turn is therefore used up and the recipient
    // goes from 0 to 1; a second one would have brought it back to 0.
    RunTo(21);
    for (const auto& queue : Logic->OrderQueues)
        EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(Rule<GContainerDrop>()->Recipient, 1);
}

TEST_F(RulesTest, ArmageddonSparesAircraftInfantryAndPermanentFlags)
{
    // Everything runs twice, since permanent flags change the fate of the flag and the landing
    // zone but not that of the tank.
    for (uint8 permanent : {0, 1})
    {
        GMultiplayerSetup setup = Settings();
        setup.Rules[MUTATOR_ARMAGEDDON] = {1, 0, 0};
        setup.Rules[MUTATOR_PERM_FLAGS].On = permanent;
        StartGame(setup, kTwoStarts);
        const int32 tank = Create(kTank, 100.0f, 100.0f, 1);
        // Somebody aboard: an empty vehicle takes no unload order.
        ASSERT_TRUE(Man(tank));
        const int32 heli = Create(kTransportHeli, 120.0f, 100.0f, 1);
        const int32 striker = Create(kStriker, 140.0f, 100.0f, 1);
        const int32 rifleman = Create(kRifleman, 160.0f, 100.0f, 1);
        const int32 flag = Create(kFlag, 100.0f, 160.0f, 1);
        const int32 landing = Create(kLanding, 140.0f, 160.0f, 1);
        // Nothing at minute 0 itself; past it, the orders as given.
        RunTo(1);
        // At frame 0 the elapsed time equals the limit of 0 minutes, and the rule acts when the
        // time is past it.
        EXPECT_TRUE(Tasks(tank).empty());
        // Called by hand at frame 1, so that the orders can be read before any further frame
        // starts to carry them out.
        Rule<GArmageddon>()->Refresh();
        // The order of the two tasks matters: those aboard get out before the vehicle dies.
        EXPECT_EQ(Tasks(tank), (std::vector<GTargetTask>{TARGET_TASK_UNLOAD_ALL, TARGET_TASK_DIE}));
        // The spared units may have other tasks of their own, so the check looks just for the
        // unload order in first place.
        for (int32 spared : {heli, striker, rifleman})
            EXPECT_TRUE(Tasks(spared).empty() || Tasks(spared)[0] != TARGET_TASK_UNLOAD_ALL) << spared;
        EXPECT_EQ(Alive(flag), permanent != 0);
        EXPECT_EQ(Alive(landing), permanent != 0);
        EXPECT_EQ(Logic->RevealAll, 1);
        // The rule also turns off aircraft support, the same switch that the aircraft rule sets,
        // and does so as its last switch.
        EXPECT_EQ(Services.Switches.back(), "kind 2 off");
    }
    EXPECT_TRUE(Services.Said("KEY_Msg_Armageddon"));
}

TEST_F(RulesTest, SuddenDeathCapsHealthAndSparesPlanes)
{
    GMultiplayerSetup setup = Settings();
    // The cap is 25 percent and the rule is due from minute 0, so the first refresh past frame 0
    // applies it.
    setup.Rules[MUTATOR_SUDDEN_DEATH] = {1, 0, 25};
    StartGame(setup, kTwoStarts);
    struct Case
    {
        const char* kind;
        float hp;
        float expected;
    };
    // The first row lies below the cap and must keep its 0.2: the rule lowers health and does not
    // set it. A helicopter is capped like the infantry, while the plane keeps its 0.9.
    const Case cases[] = {
        {kRifleman, 0.2f, 0.2f}, {kRifleman, 0.9f, 0.25f}, {kTransportHeli, 0.9f, 0.25f}, {kStriker, 0.9f, 0.9f}};
    std::vector<int32> units;
    for (const Case& c : cases)
    {
        units.push_back(Create(c.kind, 60.0f + 10.0f * float(units.size()), 100.0f, 1));
        Unit(units.back()).HP = c.hp;
    }
    const int32 tcs = Create(kTCS, 150.0f, 150.0f, 1);
    // The unload order needs somebody aboard, as with the tank in the armageddon test.
    ASSERT_TRUE(Man(tcs));
    const int32 medic = Create(kMedic, 160.0f, 150.0f, 1);
    RunTo(1);
    // Called directly at frame 1, past minute 0, so the results are those of this one refresh.
    Rule<GSuddenDeath>()->Refresh();
    for (size_t i = 0; i < units.size(); ++i)
        EXPECT_FLOAT_EQ(Unit(units[i]).HP, cases[i].expected) << cases[i].kind << " " << cases[i].hp;
    // This unit gets the same pair of orders as armageddon gives to vehicles, whatever its health.
    EXPECT_EQ(Tasks(tcs), (std::vector<GTargetTask>{TARGET_TASK_UNLOAD_ALL, TARGET_TASK_DIE}));
    // An order to die starts the dying at once.
    EXPECT_TRUE(Unit(medic).Dying);
    EXPECT_EQ(Services.Switches.back(), "kind 0 off");
}

TEST_F(RulesTest, CountdownRanksTeamsAndPlaysOnWhileTied)
{
    GMultiplayerSetup setup = Settings();
    // One minute, so the end lies at frame 1200.
    setup.Rules[MUTATOR_COUNTDOWN] = {1, 1, 0};
    setup.Slots[0].Team = 1;
    setup.Slots[2].Team = 1;
    setup.Slots[1].Team = 2;
    StartGame(setup, {{30.0f, 30.0f}, {220.0f, 220.0f}, {30.0f, 220.0f}}, {kHuman, kComputer, kComputer});
    GCountdown& countdown = *Rule<GCountdown>();
    // Team 1 has 100 + 50 = 150 from players 0 and 2, and player 1 has 150 alone, so the sides are
    // level.
    World().GetPlayer(0).TotalEarned = 100;
    World().GetPlayer(2).TotalEarned = 50;
    World().GetPlayer(1).TotalEarned = 150;
    GArray<PlayerCTDRank> ranking;
    countdown.Rank(ranking);
    // Three players make two entries, because the ranking holds one entry per team with the sum of
    // its members.
    ASSERT_EQ(ranking.GetCount(), 2);
    // Equal scores: the first player leads.
    EXPECT_EQ(ranking[0].Player, 0);
    EXPECT_EQ(ranking[0].Score, 150);
    EXPECT_EQ(ranking[1].Score, 150);
    // Past the end, a tie decides nothing.
    RunTo(1221);
    EXPECT_EQ(World().GetPlayer(0).SlotState, 1);
    // The rule stays active after a tie, so each later refresh compares the scores again until one
    // side leads.
    EXPECT_EQ(countdown.Active, 1);
    // The bar shows the time left, here past the end.
    EXPECT_EQ(Services.Info, "t-1");
    // A lead of one point, 151 to 150, is enough for the refresh at frame 1240 to decide the game.
    World().GetPlayer(1).TotalEarned = 151;
    RunTo(1241);
    EXPECT_EQ(World().GetPlayer(1).SlotState, 2);
    EXPECT_EQ(World().GetPlayer(1).ResultCode, -8);
    // Both members of the losing team get the loss by points, although player 2 brought in less
    // than player 0.
    for (int32 p : {0, 2})
    {
        EXPECT_EQ(World().GetPlayer(p).SlotState, 3);
        EXPECT_EQ(World().GetPlayer(p).ResultCode, -5);
    }
    // Once decided, the rule switches itself off.
    EXPECT_EQ(countdown.Active, 0);
}

TEST_F(RulesTest, CountdownBannerShowsTheLocalSideUnderTheLeader)
{
    GMultiplayerSetup setup = Settings();
    // Five minutes, so the game does not end while the banner is read.
    setup.Rules[MUTATOR_COUNTDOWN] = {1, 5, 0};
    // Colours that differ from the player numbers, so a banner that showed the player's number
    // instead of the colour would fail.
    setup.Slots[1].Colour = 6;
    setup.Slots[2].Colour = 9;
    StartGame(setup, {{30.0f, 30.0f}, {220.0f, 220.0f}, {30.0f, 220.0f}}, {kHuman, kComputer, kComputer});
    World().GetPlayer(1).TotalEarned = 300;
    World().GetPlayer(2).TotalEarned = 200;
    World().GetPlayer(0).TotalEarned = 100;
    // The scores are set before this first refresh, and each later change needs one more refresh
    // to reach the banner.
    RunTo(1);
    // Player 1 leads; the local player 0 is third but shown second.
    EXPECT_EQ(Services.BannerColours[0], 6);
    EXPECT_EQ(Services.BannerColours[1], 0);
    EXPECT_FALSE(Services.Banner[1].empty());
    World().GetPlayer(0).TotalEarned = 1000;
    RunTo(21);
    // The local player leads: the runner-up is shown.
    EXPECT_EQ(Services.BannerColours[0], 0);
    EXPECT_EQ(Services.BannerColours[1], 6);
    // A single side left in play: no second line (the others, absent,
    // still count as enemies, so the game goes on).
    World().GetPlayer(1).SlotState = 0;
    World().GetPlayer(2).SlotState = 0;
    RunTo(41);
    EXPECT_TRUE(Services.Banner[1].empty());
}

// --- Flags and zones ----------------------------------------------------------------

TEST_F(RulesTest, CaptureTheFlagEndsWhenOnePlayerHoldsEveryFlag)
{
    GMultiplayerSetup setup = Settings();
    setup.Rules[MUTATOR_CTF].On = 1;
    // Permanent flags do not run dry, so the number of flags stays at three for the whole test.
    setup.Rules[MUTATOR_PERM_FLAGS].On = 1;
    for (int32 p : {1, 3})
        setup.Slots[p].Team = 2;
    std::vector<int32> flags;
    BeforeSetUp = [&] {
        // Player 1 owns two flags and player 3 the last one, so their team holds all of them while
        // no single player does.
        for (int32 i = 0; i < 3; ++i)
            flags.push_back(Create(kFlag, 60.0f + 40.0f * float(i), 120.0f, i == 2 ? 3 : 1));
    };
    StartGame(setup, {{30.0f, 30.0f}, {220.0f, 220.0f}, {30.0f, 220.0f}, {220.0f, 30.0f}},
              {kHuman, kComputer, kComputer, kComputer});
    RunTo(21);
    // Players 1 and 3 are team mates, but the owners differ.
    for (int32 p = 0; p < 4; ++p)
        EXPECT_EQ(World().GetPlayer(p).SlotState, 1) << p;
    // Now one player owns all three flags, and the next refresh, at frame 40, ends the game.
    Unit(flags[2]).Player = 1;
    RunTo(41);
    // One player has to hold the flags, but the win goes to the whole team, so player 3 wins
    // without owning any.
    for (int32 p : {1, 3})
    {
        EXPECT_EQ(World().GetPlayer(p).SlotState, 2);
        EXPECT_EQ(World().GetPlayer(p).ResultCode, -7);
    }
    for (int32 p : {0, 2})
    {
        EXPECT_EQ(World().GetPlayer(p).SlotState, 3);
        EXPECT_EQ(World().GetPlayer(p).ResultCode, -4);
    }
    EXPECT_EQ(Logic->RevealAll, 1);
}

TEST_F(RulesTest, FlagRulesWaitOnAbandonedFlagsAndMapsWithoutFlags)
{
    // Capture the flag without a flag decides nothing; clairvoyance then
    // reveals at once.
    GMultiplayerSetup setup = Settings();
    setup.Rules[MUTATOR_CTF].On = 1;
    setup.Rules[MUTATOR_CLAIRVOYANCE].On = 1;
    StartGame(setup, kTwoStarts);
    RunTo(1);
    EXPECT_EQ(World().GetPlayer(0).SlotState, 1);
    // Capture the flag stays active and waits, since holding every flag of a map that has none
    // must not count as a win. Clairvoyance waits for the last abandoned flag to go; without any
    // flag that is already true, so it acts once and switches itself off.
    EXPECT_EQ(Rule<GCTF>()->Active, 1);
    EXPECT_EQ(Rule<GClairvoyance>()->Active, 0);
    EXPECT_TRUE(Services.Said("KEY_Msg_Clairvoyance"));

    // An abandoned flag blocks clairvoyance while it stands; dying, it
    // does not.
    int32 abandoned = -1;
    // An owner of -1 makes the flag abandoned from the start.
    BeforeSetUp = [&] { abandoned = Create(kFlag, 100.0f, 120.0f, -1); };
    setup.Rules[MUTATOR_CTF].On = 0;
    setup.Rules[MUTATOR_PERM_FLAGS].On = 1;
    StartGame(setup, kTwoStarts);
    ASSERT_TRUE(Unit(abandoned).Abandoned);
    // Two refreshes, at frames 0 and 20, pass without the rule acting while the flag stands.
    RunTo(21);
    EXPECT_EQ(Rule<GClairvoyance>()->Active, 1);
    // The flag is still in the world at the next refresh; being in the state of dying is enough to
    // lift the block.
    Unit(abandoned).Dying = true;
    RunTo(41);
    EXPECT_EQ(Rule<GClairvoyance>()->Active, 0);
}

TEST_F(RulesTest, HeroesOrderOnlyNearAFlagOfTheirSide)
{
    struct Case
    {
        const char* what;
        float distance;
        int32 flagOwner;
        bool inVehicle;
        uint8 allowed;
    };
    // The range is 12 and its end is not part of it: at 10 the hero may give orders, at exactly 12
    // he may not. In the last row he sits in a tank 10 away from the flag, and his place aboard
    // counts like a place on foot.
    const Case cases[] = {
        {"within range", 10.0f, 0, false, 1},
        {"at the range", 12.0f, 0, false, 0},
        {"an enemy flag", 10.0f, 1, false, 0},
        {"in a vehicle near the flag", 10.0f, 0, true, 1},
    };
    for (const Case& c : cases)
    {
        GMultiplayerSetup setup = Settings();
        setup.Rules[MUTATOR_VIETNAM].On = 1;
        setup.Rules[MUTATOR_PERM_FLAGS].On = 1;
        int32 hero = -1;
        // Flag and hero must exist before the set-up, because the rule bars the heroes when it
        // starts.
        BeforeSetUp = [&] {
            Create(kFlag, 100.0f, 100.0f, c.flagOwner);
            if (c.inVehicle)
            {
                const int32 tank = Create(kTank, 100.0f + c.distance, 100.0f, 0);
                hero = Board(kHero, tank, 0);
            }
            else
                hero = Create(kHero, 100.0f + c.distance, 100.0f, 0);
        };
        StartGame(setup, kTwoStarts);
        // Barred from the start until the first refresh.
        EXPECT_EQ(Unit(hero).OrderingAllowed, 0) << c.what;
        RunTo(1);
        EXPECT_EQ(Unit(hero).OrderingAllowed, c.allowed) << c.what;
    }
}

TEST_F(RulesTest, DangerZoneWarnsThenClosesTheOpenGroundRingByRing)
{
    GMultiplayerSetup setup = Settings();
    // The parameter counts seconds here: 60 of them are 1200 frames between two closings.
    setup.Rules[MUTATOR_DANGER_ZONE] = {1, 60, 0};
    // A closed border one tile wide round an open 14 x 14 field.
    BeforeSetUp = [this] {
        // The border tiles must be marked before the rule starts, because its first frontier is
        // the ring of open tiles next to closed ground.
        GTile* tiles = World().Tiles.GetData();
        const int32 width = World().Tiles.GetWidth();
        for (int32 y = 0; y < World().Tiles.GetHeight(); ++y)
            for (int32 x = 0; x < width; ++x)
                if (x == 0 || y == 0 || x == width - 1 || y == World().Tiles.GetHeight() - 1)
                    tiles[y * width + x].Flags = kTileBorder;
    };
    // Both armies start near the centre of the field, far from the first rings to close.
    StartGame(setup, {{120.0f, 120.0f}, {136.0f, 136.0f}});
    GBlackHole& zone = *Rule<GBlackHole>();
    // The zone's own sector, made at run time: value 255, disabled.
    ASSERT_TRUE(World().Sectors.IsValidIndex(zone.DangerSector));
    EXPECT_EQ(World().Sectors[zone.DangerSector].Value, 255);
    EXPECT_EQ(World().Sectors[zone.DangerSector].Flags, int32(kSectorDisabled));
    EXPECT_EQ(zone.Width, 16);
    // A side of 14 tiles, four times, minus the four corners counted twice, makes 52. The same 52
    // tiles blink on the minimap later.
    EXPECT_EQ(zone.Frontier.GetCount(), 14 * 4 - 4);
    // At 16 units a tile this is tile 1, 1, a corner of the outermost open ring; the point at 40
    // checked further down is tile 2, 2, on the ring after it.
    const int32 soldier = Create(kRifleman, 24.0f, 24.0f, 1);
    // The warning comes once more than 1000 frames have passed, 200 before the interval is up. The
    // refresh at frame 1000 is not past that mark, so the one at 1020 gives it.
    RunTo(1001);
    EXPECT_FALSE(Services.Said("KEY_Msg_DangerZone"));
    RunTo(1021);
    EXPECT_TRUE(Services.Said("KEY_Msg_DangerZone"));
    EXPECT_EQ(Logic->MinimapParcelBlinks.GetCount(), 52);
    EXPECT_GE(zone.Pick, 0);
    // At frame 1200 exactly the interval has passed and the ground is still open; it closes at the
    // first refresh beyond, 1220.
    RunTo(1201);
    EXPECT_TRUE(World().IsTileOpen(24.0f, 24.0f));
    RunTo(1221);
    // The first ring closed; the next ring is the frontier.
    EXPECT_FALSE(World().IsTileOpen(24.0f, 24.0f));
    EXPECT_TRUE(World().IsTileOpen(40.0f, 40.0f));
    // The next ring has a side of 12 tiles, so 12 * 4 - 4 = 44.
    EXPECT_EQ(zone.Frontier.GetCount(), 12 * 4 - 4);
    EXPECT_EQ(zone.LastStep, 1220);
    EXPECT_TRUE(Logic->MinimapParcelBlinks.IsEmpty());
    // Killed at the next refresh on the closed ground.
    RunTo(1240);
    // Frame 1239 was the last one run, so the refresh due at 1240 has not happened yet and the
    // soldier still lives on closed ground.
    EXPECT_FALSE(Unit(soldier).Dying);
    zone.Refresh();
    EXPECT_TRUE(Unit(soldier).Dying);
}

// --- Saved state ----------------------------------------------------------------

TEST_F(RulesTest, AFallenHeroLeavesHisRecordToBuyAgainAndItIsSaved)
{
    GGameLogic& logic = StartGame(Settings(), kTwoStarts);
    const int32 hero = World().GetPlayer(1).HeroUnit;
    // The computer's army is drawn, and not every army has a hero; this stops the test if the draw
    // gave none.
    ASSERT_TRUE(Alive(hero));
    auto& soldier = static_cast<GInfantryUnit&>(Unit(hero));
    soldier.XP = 2400.0f;
    soldier.SkillPoints = 3;
    soldier.HeroName = u"KEY_Hero_2";
    // While the hero lives, the record stays empty; it is filled when he falls.
    EXPECT_TRUE(logic.PlayerHeroes[1].Hero.UnitName.IsEmpty());
    const uint64 before = logic.HashRules(0);

    // Reports the death directly. The rules must copy the hero's data and clear the player's hero
    // number in this one call.
    logic.OnUnitKilled(hero, -1);
    EXPECT_EQ(World().GetPlayer(1).HeroUnit, -1);
    const GHeroBaseInfo& record = logic.PlayerHeroes[1].Hero;
    EXPECT_STREQ(record.UnitName.CStr(), kHero);
    // Experience is a float on the unit and a whole number in the record.
    EXPECT_EQ(record.XP, 2400);
    EXPECT_EQ(record.SkillPoints, 3);
    EXPECT_TRUE(record.HeroName == GBaseString<GWChar>(u"KEY_Hero_2"));
    EXPECT_TRUE(logic.PlayerHeroes[0].Hero.UnitName.IsEmpty());
    const uint64 after = logic.HashRules(0);
    EXPECT_NE(after, before);

    // The record travels with the rules' state.
    GStreamBuffer saved;
    logic.SaveRules(saved);
    // Wiping the record brings the hash back to its value from before the death. The record is
    // thus the one thing in the hash that the death changed; the player's hero number, still -1,
    // does not enter it.
    logic.PlayerHeroes[1] = GHeroInfo();
    EXPECT_EQ(logic.HashRules(0), before);
    // Writing leaves the stream at its end, so it has to go back to the start before it is read.
    saved.Rewind();
    logic.LoadRules(saved);
    EXPECT_EQ(logic.HashRules(0), after);
    EXPECT_EQ(logic.PlayerHeroes[1].Hero.XP, 2400);
}

TEST_F(RulesTest, RulesStateTravelsInItsChunkAndRefusesOtherRules)
{
    GMultiplayerSetup setup = Settings();
    setup.Rules[MUTATOR_CASH_FLOW] = {1, 1, 100};
    setup.Rules[MUTATOR_SUPPLY] = {1, 1, 0};
    setup.Rules[MUTATOR_COUNTDOWN] = {1, 1, 0};
    setup.Rules[MUTATOR_DANGER_ZONE] = {1, 10, 0};
    setup.Rules[MUTATOR_CTF].On = 1;
    GGameLogic& logic = StartGame(setup, kTwoStarts);
    // Past the one-minute mark, so the timed rules have already acted and their state no longer
    // equals that of a fresh game.
    RunTo(1300);
    GStreamBuffer saved;
    logic.SaveRules(saved);
    const uint64 before = logic.HashRules(0);
    // Changes state in three different rules and in the logic itself. If loading failed to restore
    // a hashed one of these, the final comparison would fail.
    Rule<GSponsorship>()->LastPayment = 5;
    Rule<GContainerDrop>()->Recipient = 0;
    Rule<GBlackHole>()->Frontier.Clear();
    logic.RevealAll = 0;
    EXPECT_NE(logic.HashRules(0), before);
    saved.Rewind();
    logic.LoadRules(saved);
    // Loading writes into the rules that already exist, and equal hashes show that their state
    // came back.
    EXPECT_EQ(logic.HashRules(0), before);

    // Damaged data: a recipient outside the slots, a shorter list of rules.
    struct Case
    {
        const char* what;
        uint32 offset;
        uint32 value;
    };
    // The data begins with the number of rules as a 32-bit value, followed at offset 4 by the type
    // of the first rule. Six rules are running, so a count of 2 does not fit, and the first rule
    // is the default one, not type 9.
    const Case cases[] = {{"rule count", 0, 2}, {"first rule type", 4, 9}};
    for (const Case& c : cases)
    {
        GStreamBuffer damaged;
        // Saved anew for each case, so the data differs from a good copy in exactly one value.
        logic.SaveRules(damaged);
        damaged.Seek(c.offset, GStream::SeekStart);
        damaged.WriteU32(c.value);
        damaged.Rewind();
        EXPECT_THROW(logic.LoadRules(damaged), GError) << c.what;
    }
    GStreamBuffer truncated;
    logic.SaveRules(truncated);
    // Half of the good data starts with a valid count and type, so the error has to come from the
    // stream running out and not from the checks above.
    std::vector<uint8> bytes(truncated.GetSize() / 2);
    truncated.Rewind();
    truncated.Read(bytes.data(), uint32(bytes.size()));
    GStreamBuffer half;
    half.Write(bytes.data(), uint32(bytes.size()));
    half.Rewind();
    EXPECT_THROW(logic.LoadRules(half), GError);
}
} // namespace
