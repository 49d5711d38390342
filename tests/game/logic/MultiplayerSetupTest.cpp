// The set-up of a skirmish game from the host's settings: start positions,
// team placement, the order of the lock-step draws, colours, money and
// heroes, support switches, computer players, and the refusal of settings
// outside their tables.

#include <algorithm>
#include <set>

#include "RulesTestSupport.h"

namespace
{
using namespace RulesFixture;

// Units of the player by prototype name.
std::multiset<std::string> UnitsOf(GWorld& world, int32 player)
{
    // A multiset keeps repeated names, so an army with two units of one kind differs from an army
    // with one, and the comparisons below check numbers as well as kinds.
    std::multiset<std::string> names;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        if (const GUnit* unit = world.GetUnit(i); unit != nullptr && unit->Player == player)
            names.insert(unit->GetPrototype()->FileName.CStr());
    return names;
}

// Positions are counted up from "Player 1" and the count ends at the first gap. StartGame gets two
// spots here, so a path named "Player 4" lies behind a gap and must not give a third player a
// place.
TEST_F(RulesTest, StartPositionsStopAtTheFirstMissingNumber)
{
    GMultiplayerSetup setup = Settings();
    // "Player 3" missing: "Player 4" is never used.
    BeforeSetUp = [this] { AddNamedPath("Player 4", 40.0f, 200.0f); };
    // Four humans want a place and two exist, so two of them have to go without.
    StartGame(setup, {{40.0f, 40.0f}, {200.0f, 200.0f}}, {kHuman, kHuman, kHuman, kHuman});
    EXPECT_EQ(World().GetPlayer(0).SlotState, 1);
    EXPECT_EQ(World().GetPlayer(1).SlotState, 1);
    // Slots 2 and 3 have no position: they watch.
    EXPECT_EQ(World().GetPlayer(2).SlotState, 4);
    EXPECT_EQ(World().GetPlayer(3).SlotState, 4);
    EXPECT_TRUE(UnitsOf(World(), 2).empty());
    // Which of the two gets which spot depends on the draws, so the pair is compared as a set. If
    // both stood on the same spot, the set would hold one element and fail. StartSlot counts from
    // 0, the path names from 1.
    std::set<int32> used = {World().GetPlayer(0).StartSlot, World().GetPlayer(1).StartSlot};
    EXPECT_EQ(used, (std::set<int32>{0, 1}));
}

TEST_F(RulesTest, TeamMatesTakeTheFreePositionNearestToTheirMate)
{
    // Two teams on four corners; whatever the draws, each player's mate
    // stands on the corner next to it along the near side.
    const std::vector<std::pair<float, float>> corners = {
        {20.0f, 20.0f}, {60.0f, 20.0f}, {20.0f, 230.0f}, {60.0f, 230.0f}};
    // Several seeds give different draws for the first member of each team, while the expected
    // pairing stays the same.
    for (int32 seed : {1, 2, 3, 4, 5, 6, 7, 8})
    {
        // The teams cross the slot order, 0 with 2 and 1 with 3, so handing out positions in slot
        // order alone would not pair the mates.
        GMultiplayerSetup setup = Settings(seed);
        setup.Slots[0].Team = 1;
        setup.Slots[1].Team = 2;
        setup.Slots[2].Team = 1;
        setup.Slots[3].Team = 2;
        StartGame(setup, corners, {kHuman, kHuman, kHuman, kHuman});
        for (auto [a, b] : {std::pair{0, 2}, std::pair{1, 3}})
        {
            // Corners 0 and 1 are 40 apart, as are 2 and 3, while 0 and 2 are 210 apart. Halving
            // the position number gives 0 for the first pair and 1 for the second, so equal halves
            // mean neighbouring corners.
            const int32 sa = World().GetPlayer(a).StartSlot;
            const int32 sb = World().GetPlayer(b).StartSlot;
            // These checks must come before the halving: -1 / 2 is 0 in C++, so a player without a
            // position would otherwise pass as standing on corner 0 or 1.
            ASSERT_GE(sa, 0);
            ASSERT_GE(sb, 0);
            // 0-1 and 2-3 are the near pairs.
            EXPECT_EQ(sa / 2, sb / 2) << "seed " << seed << " players " << a << " " << b;
        }
    }
}

TEST_F(RulesTest, PlacementDrawsInterleaveWithComputerArmies)
{
    // Player 0 (human) draws its position; player 1 (computer) draws its
    // position and then its army, in that order from the settings' seed.
    const std::vector<std::pair<float, float>> spots = {{30.0f, 30.0f}, {220.0f, 30.0f}, {30.0f, 220.0f}};
    for (int32 seed : {11, 12, 13, 14, 15, 16})
    {
        // Slot 0 names its army outright, so the human takes one number from the generator, for
        // the position, and the next number belongs to the computer.
        GMultiplayerSetup setup = Settings(seed);
        setup.Slots[0].Army = 1;
        StartGame(setup, spots);
        // The lock-step generator: 15 bits of the seed's next step.
        uint32 state = uint32(seed);
        // The 15-bit value times the range, shifted down by 15, gives a number from 0 to range -
        // 1. For seed 11 the state becomes 4885154, its upper part is 74, and 74 * 3 >> 15 is 0.
        // The state is captured by reference, so each call moves the sequence on by one step.
        auto draw = [&state](uint32 range) {
            state = state * 214013u + 2531011u;
            return int32((((state >> 16) & 0x7FFFu) * range) >> 15);
        };
        // The second draw is made over the positions still free, in their old order, with the
        // range reduced to match. For seed 11 the three draws are 0, 1 and 1: player 0 gets spot
        // 0, player 1 gets free[1] of {1, 2}, which is spot 2, and army 1, the tank. Swapping the
        // position and army draws would break the match with the game.
        std::vector<int32> free = {0, 1, 2};
        const int32 first = free[draw(3)];
        free.erase(std::find(free.begin(), free.end(), first));
        const int32 second = free[draw(2)];
        const int32 army = draw(2);
        EXPECT_EQ(World().GetPlayer(0).StartSlot, first) << seed;
        EXPECT_EQ(World().GetPlayer(1).StartSlot, second) << seed;
        // The human's chosen army, the computer's drawn one.
        EXPECT_EQ(UnitsOf(World(), 0), (std::multiset<std::string>{kTank}));
        const std::multiset<std::string> drawn =
            army == 0 ? std::multiset<std::string>{kRifleman, kHero} : std::multiset<std::string>{kTank};
        EXPECT_EQ(UnitsOf(World(), 1), drawn) << seed;
    }
}

TEST_F(RulesTest, SlotsBecomePlayersWithRaceTeamNameMoneyAndHero)
{
    // Side and race are numbered differently: side 1 is expected to become race 2 and side 2 to
    // become race 0, so a plain copy of the number would fail.
    GMultiplayerSetup setup = Settings();
    setup.Slots[0].Side = 1;
    setup.Slots[0].Team = 3;
    setup.Slots[0].Name = GBaseString<GWChar>(GBaseString<char>("Ann"));
    setup.Slots[1].Side = 2;
    // Slot 2 was a human who left before the start: not in the game. The
    // map's record of slot 1 holds earnings, which the countdown would
    // count as a head start.
    BeforeSetUp = [&] { World().GetPlayer(1).TotalEarned = 5000; };
    // There is a third position on the map, so slot 2 stays out of the game because of its flag 0
    // and not for want of a place.
    GGameLogic& logic = StartGame(setup, {{30.0f, 30.0f}, {220.0f, 220.0f}, {30.0f, 220.0f}},
                                  {kHuman, kComputer, 0});
    EXPECT_EQ(World().GetPlayer(1).TotalEarned, 0);
    const GPlayer& human = World().GetPlayer(0);
    EXPECT_EQ(human.ControllerType, CONTROLLER_HUMAN);
    EXPECT_EQ(human.Participant, 1);
    EXPECT_EQ(human.Race, 2);
    EXPECT_EQ(human.Team, 3);
    EXPECT_STREQ(GBaseString<char>(human.Name).CStr(), "Ann");
    EXPECT_EQ(human.Money, 5000);
    const GPlayer& computer = World().GetPlayer(1);
    EXPECT_EQ(computer.ControllerType, CONTROLLER_COMPUTER);
    EXPECT_EQ(computer.Race, 0);
    EXPECT_EQ(World().GetPlayer(2).ControllerType, CONTROLLER_NONE);
    EXPECT_EQ(World().GetPlayer(2).SlotState, 0);
    EXPECT_TRUE(UnitsOf(World(), 2).empty());
    // Players 8 to 11 lie beyond the eight slots of the settings and stay out of play here.
    for (int32 p = 8; p < 12; ++p)
        EXPECT_EQ(World().GetPlayer(p).SlotState, 0) << p;
    // The hero of the infantry army is its player's hero, at the first
    // hero level.
    const int32 hero = human.HeroUnit;
    // Stops the test if there is no living hero, since the lines after it look the unit up by this
    // number.
    ASSERT_TRUE(Alive(hero));
    EXPECT_STREQ(Unit(hero).GetPrototype()->FileName.CStr(), kHero);
    EXPECT_EQ(Unit(hero).XP, 500.0f);
    EXPECT_FALSE(Unit(hero).Hidden);
    EXPECT_EQ(World().GetLocalPlayer(), 0);
    // An empty refusal text is the sign that the settings were accepted.
    EXPECT_TRUE(logic.GetSetupRefusal().empty());
}

// The search begins one past the map player's own colour, goes round after 11 and comes back to
// its own colour last.
TEST_F(RulesTest, PlayersEightToElevenTakeTheNextFreeColour)
{
    struct Case
    {
        const char* what;
        int32 mapColour;
        std::vector<int32> slotColours;
        int32 expected;
    };
    // In the first row 4 is expected although no slot holds 3, because the search starts after the
    // own colour. In the third row it goes from 11 to 0 and 1, both taken by slots, and ends at 2.
    // In the last row 9 to 11 and 0 to 7 are all held, so it arrives back at 8.
    const Case cases[] = {
        {"next colour free", 3, {0, 1}, 4},
        {"skips taken colours", 3, {4, 5}, 6},
        {"wraps round", 11, {0, 1}, 2},
        // Twelve colours: slots 0-7 and the other map players 9-11 hold them.
        {"all taken keeps its own", 8, {0, 1, 2, 3, 4, 5, 6, 7}, 8},
    };
    for (const Case& c : cases)
    {
        GMultiplayerSetup setup = Settings();
        std::vector<uint8> flags;
        for (size_t i = 0; i < c.slotColours.size(); ++i)
        {
            setup.Slots[i].Colour = c.slotColours[i];
            flags.push_back(i == 0 ? kHuman : kComputer);
        }
        // The logic was built on the previous case's world and on a raw pointer to its exchange,
        // so it has to go before either of them is replaced.
        Logic.reset();
        Made.reset();
        WorldWithMap(256, 256);
        for (int32 p = 8; p < 12; ++p)
        {
            // Player 8 is the one under test and gets the case's colour; 9 to 11 hold the colours
            // of their own numbers.
            World().GetPlayer(p).Colour = p == 8 ? c.mapColour : p;
            World().GetPlayer(p).ControllerType = CONTROLLER_COMPUTER;
        }
        AddNamedPath("Player 1", 30.0f, 30.0f);
        Exchange = std::make_unique<GLocalFrameExchange>(0);
        // Starts at 1 because slot 0 is the local human.
        for (size_t i = 1; i < flags.size(); ++i)
            Exchange->AddComputerSlot(int32(i));
        // The settings must be in the exchange before the logic is made: its constructor does the
        // whole set-up, and the colour is checked right after it without running a frame.
        Exchange->SetGameSetup(setup);
        Logic = std::make_unique<GGameLogic>(World(), Exchange.get(), &Steps, &Presentation);
        EXPECT_EQ(World().GetPlayer(8).Colour, c.expected) << c.what;
    }
}

TEST_F(RulesTest, SupportSwitchesReachTheMissionOnceItIsThere)
{
    struct Case
    {
        int32 rule;
        std::vector<std::string> switches;
    };
    const std::string tcs = kTCS;
    // The lists are compared with their order. Each case turns one rule off, so any entry from
    // another rule would also fail. Switching off the landing zone rule allows the TCS entry,
    // while the TCS rule itself denies it.
    const Case cases[] = {
        {MUTATOR_RF_AIRCRAFT, {"kind 2 off"}},
        {MUTATOR_RF_HELIDROP, {"kind 8 off", "kind 9 off", "kind 0 off", "kind 1 off"}},
        {MUTATOR_RF_LZ, {"kind 3 off", tcs + " in 3 allowed"}},
        {MUTATOR_RF_STRIKE, {"kind 5 off", "kind 6 off", "kind 7 off", "kind 4 off", "kind 10 off"}},
        {MUTATOR_RF_TCS, {tcs + " in 3 denied"}},
    };
    for (const Case& c : cases)
    {
        GMultiplayerSetup setup = Settings();
        setup.Rules[c.rule].On = 0;
        // The recorded switches outlive a single game, so without this the next case would also
        // see those of the one before.
        Services.Switches.clear();
        StartGame(setup, {{30.0f, 30.0f}});
        EXPECT_EQ(Services.Switches, c.switches) << c.rule;
    }
    // Bounty: a share of the price.
    GMultiplayerSetup setup = Settings();
    // The fields are the switch and two parameters; the first parameter is a percentage, so 25
    // becomes a factor of 0.25.
    setup.Rules[MUTATOR_BOUNTY] = {1, 25, 0};
    EXPECT_FLOAT_EQ(StartGame(setup, {{30.0f, 30.0f}}).BountyFactor, 0.25f);
}

TEST_F(RulesTest, RulesAreMadeInTheirOrderAndStarted)
{
    GMultiplayerSetup setup = Settings();
    // The default rule is not in this list, yet it is expected first. The others are expected in a
    // fixed order, the reverse of the one written here.
    for (int32 k : {MUTATOR_CTF, MUTATOR_COUNTDOWN, MUTATOR_CLAIRVOYANCE, MUTATOR_VIETNAM, MUTATOR_DANGER_ZONE,
                    MUTATOR_SUDDEN_DEATH, MUTATOR_ARMAGEDDON, MUTATOR_SUPPLY, MUTATOR_CASH_FLOW})
        setup.Rules[k] = {1, 2, 25};
    GGameLogic& logic = StartGame(setup, {{30.0f, 30.0f}});
    std::vector<int32> types;
    for (GMutator* mutator : logic.Mutators)
        types.push_back(mutator->GetType());
    EXPECT_EQ(types, (std::vector<int32>{MUTATOR_DEFAULT, MUTATOR_CASH_FLOW, MUTATOR_SUPPLY, MUTATOR_ARMAGEDDON,
                                         MUTATOR_SUDDEN_DEATH, MUTATOR_DANGER_ZONE, MUTATOR_VIETNAM,
                                         MUTATOR_CLAIRVOYANCE, MUTATOR_COUNTDOWN, MUTATOR_CTF}));
    // The danger zone's start made its sector.
    EXPECT_GE(Rule<GBlackHole>()->DangerSector, 0);
    // The first parameter counts minutes: 2 * 60 seconds * 20 frames is 2400. The second is a
    // percentage for the sudden death rule, so 25 becomes a cap of 0.25.
    EXPECT_EQ(Rule<GSponsorship>()->Interval, 2400);
    EXPECT_FLOAT_EQ(Rule<GSuddenDeath>()->HealthCap, 0.25f);
}

TEST_F(RulesTest, HostSettingsOutsideTheirTablesAreRefused)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*spoil)(GMultiplayerSetup&);
    };
    // Each row spoils one field of otherwise good settings, so a refusal can be put down to that
    // field. Several values lie just past the end of their table, such as colour 12 when the
    // colours run from 0 to 11.
    const Case cases[] = {
        {"side", [](GMultiplayerSetup& s) { s.Slots[1].Side = 3; }},
        {"negative side", [](GMultiplayerSetup& s) { s.Slots[0].Side = -1; }},
        {"team", [](GMultiplayerSetup& s) { s.Slots[1].Team = -2; }},
        {"colour", [](GMultiplayerSetup& s) { s.Slots[0].Colour = 12; }},
        {"army", [](GMultiplayerSetup& s) { s.Slots[0].Army = 2; }},
        {"rule parameter", [](GMultiplayerSetup& s) { s.Rules[MUTATOR_CASH_FLOW] = {1, 100001, 0}; }},
        {"default rule below its limit", [](GMultiplayerSetup& s) { s.Rules[MUTATOR_DEFAULT].Param1 = -1; }},
    };
    for (const Case& c : cases)
    {
        GMultiplayerSetup setup = Settings();
        c.spoil(setup);
        GGameLogic& logic = StartGame(setup, {{30.0f, 30.0f}, {220.0f, 220.0f}});
        EXPECT_FALSE(logic.GetSetupRefusal().empty()) << c.what;
        // A refusal must leave nothing half made: no rules, no units, and all twelve players out
        // of play.
        EXPECT_TRUE(logic.Mutators.IsEmpty()) << c.what;
        EXPECT_TRUE(UnitsOf(World(), 0).empty() && UnitsOf(World(), 1).empty()) << c.what;
        for (int32 p = 0; p < 12; ++p)
            EXPECT_EQ(World().GetPlayer(p).SlotState, 0) << c.what;
    }
    // A rule that is off is not checked.
    GMultiplayerSetup setup = Settings();
    // The value -5 would be out of place for a payment interval, but the switch in front of it is
    // 0.
    setup.Rules[MUTATOR_CASH_FLOW] = {0, -5, 0};
    EXPECT_TRUE(StartGame(setup, {{30.0f, 30.0f}}).GetSetupRefusal().empty());
}

// --- Computer players ----------------------------------------------------------------

struct FakeComputer : GIComputerPlayer
{
    // Shared by all instances because the test reads it after they are deleted. It must point to a
    // list before the first one is made, as the constructor and destructor write through it
    // without a check.
    static std::vector<std::string>* Log;
    explicit FakeComputer(int32 player) : Player(player) { Log->push_back("make " + std::to_string(player)); }
    ~FakeComputer() override { Log->push_back("delete " + std::to_string(Player)); }
    int32 GetPlayer() const override { return Player; }
    void Initialize() override
    {
        // The rules have started: the basic rule listed the flags.
        Log->push_back("initialize " + std::to_string(Player));
    }
    void RunStages() override
    {
        Log->push_back("stages " + std::to_string(Player) + " at " + std::to_string(g_GameLogic->GetFrame()));
    }
    // It keeps nothing but its player.
    void Save(GStream&) const override {}
    void Load(GStream&) override {}
    uint64 Hash(uint64 hash) const override { return hash; }
    int32 Player;
};
std::vector<std::string>* FakeComputer::Log = nullptr;

// Checks the life of the computer players through the order of their log entries: all are made
// before the first is initialised, and deletion runs in reverse.
TEST_F(RulesTest, ComputerPlayersAreMadeInitialisedRunOnceASecondAndDeletedLastFirst)
{
    std::vector<std::string> log;
    FakeComputer::Log = &log;
    SetComputerPlayerMaker([](int32 player) -> GIComputerPlayer* { return new FakeComputer(player); });
    GMultiplayerSetup setup = Settings();
    GGameLogic& logic = StartGame(setup, {{30.0f, 30.0f}, {220.0f, 30.0f}, {30.0f, 220.0f}},
                                  {kHuman, kComputer, kComputer});
    EXPECT_EQ(log, (std::vector<std::string>{"make 1", "make 2", "initialize 1", "initialize 2"}));
    log.clear();
    // Player 2 has lost: its stages no longer run.
    RunTo(1);
    // Both players have logged frame 0 by now, so the change of state takes effect from the
    // refresh at frame 20 on.
    World().GetPlayer(2).SlotState = 3;
    RunTo(41);
    EXPECT_EQ(log, (std::vector<std::string>{"stages 1 at 0", "stages 2 at 0", "stages 1 at 20", "stages 1 at 40"}));
    // The beaten player's object stays in the list and is deleted with the others at the end;
    // losing stops its stages and nothing else.
    EXPECT_EQ(logic.SkirmishAIs.GetCount(), 2);
    log.clear();
    Logic.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"delete 2", "delete 1"}));
    // The list is local to this test, so the static pointer must not outlive it.
    FakeComputer::Log = nullptr;
}

TEST_F(RulesTest, WithoutAMakerComputerSlotsStillPlayTheirArmies)
{
    GMultiplayerSetup setup = Settings();
    GGameLogic& logic = StartGame(setup, {{30.0f, 30.0f}, {220.0f, 30.0f}});
    // No maker is set in this test, so no computer player object exists, but the slot still gets
    // its place and its units.
    EXPECT_TRUE(logic.SkirmishAIs.IsEmpty());
    EXPECT_EQ(World().GetPlayer(1).SlotState, 1);
    EXPECT_FALSE(UnitsOf(World(), 1).empty());
}
} // namespace
