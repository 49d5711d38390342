// What the unit commands do when a frame is applied: direct control of the
// sender's own side, the steering inputs, the unit options and the rules
// of which hero skill may be learnt. Every case is followed by shared
// vision switched on, which shows that the frame stayed aligned. Also the
// warning for units of the co-operative game's second player.

#include <cstring>

#include "LogicTestSupport.h"
#include "../units/FakeUnitPrototypes.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"

namespace
{
class CommandEffectsTest : public LogicTest
{
protected:
    void Started() override
    {
        LogicTest::Started();
        SetUnitPrototypes(&Prototypes);
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        Prototypes.Add<GPBuildingUnit>("units/House.unit", 100.0f);
        auto& hero = Prototypes.Add<GPInfantryUnit>("units/Hero.unit", 1.0f);
        hero.HeroPicture = 0;
        GSkillTreeBranch& branch = hero.Skills.Branches[hero.Skills.Branches.AddEmpty()];
        for (int i = 0; i < 3; ++i)
            branch.Skills.Add(GSkill());
        hero.Skills.Branches.Add(branch);
    }
    void TearDown() override
    {
        Logic.reset();
        SetUnitPrototypes(nullptr);
        LogicTest::TearDown();
    }
    GUnit& Make(const char* name, int32 player)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Pos = GPoint2(float(2 + 2 * World().UnitHeap.GetUsedCount()), 4.0f);
        descriptor.Player = player;
        const int32 index = World().CreateUnit(descriptor);
        EXPECT_GE(index, 0);
        GUnit& unit = *World().GetUnit(index);
        // A land mover, so that its player may select and steer it.
        unit.MovementMask = 1;
        return unit;
    }
    // Applies the local player's frame holding the bytes, then shared
    // vision; false when the frame did not stay aligned.
    bool Apply(const std::vector<uint8>& bytes)
    {
        World().GetPlayer(0).SharedControl = 0;
        Logic->GetCommandStream().Write(bytes.data(), uint32(bytes.size()));
        Logic->CmdSetShareVision(true);
        Logic->RefreshNetwork();
        return World().GetPlayer(0).SharedControl == 1;
    }

    FakePrototypes Prototypes;
};

TEST_F(CommandEffectsTest, DirectControlOfTheSendersSideOneUnitAtATime)
{
    GGameLogic& logic = MakeLogic();
    GWorld& world = World();
    for (int32 p : {0, 1, 2})
        world.GetPlayer(p).ControllerType = CONTROLLER_HUMAN;
    world.GetPlayer(0).Team = 1;
    world.GetPlayer(1).Team = 1;
    world.GetPlayer(2).Team = 2;
    GUnit& own = Make("units/Rifleman.unit", 0);
    GUnit& second = Make("units/Rifleman.unit", 0);
    GUnit& enemy = Make("units/Rifleman.unit", 2);
    GUnit& mates = Make("units/Rifleman.unit", 1);
    mates.DirectController = 1;
    GUnit& house = Make("units/House.unit", 0);
    (void)logic;
    struct Case
    {
        const char* What;
        int32 Unit;
        int32 Own, Second, Enemy, Mates; // controllers afterwards
    };
    const Case cases[] = {
        {"take an own unit", own.WorldIdx, 0, -1, -1, 1},
        {"a second unit: the first is released", second.WorldIdx, -1, 0, -1, 1},
        {"the same unit again: released", second.WorldIdx, -1, -1, -1, 1},
        {"an enemy's unit: nothing", enemy.WorldIdx, -1, -1, -1, 1},
        {"a unit another player steers: nothing", mates.WorldIdx, -1, -1, -1, 1},
        {"an own building: nothing", house.WorldIdx, -1, -1, -1, 1},
        {"an index past the units", 999, -1, -1, -1, 1},
        {"a negative index", -1, -1, -1, -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        EXPECT_TRUE(Apply(Cat({{4}, U16(c.Unit)})));
        EXPECT_EQ(own.DirectController, c.Own);
        EXPECT_EQ(second.DirectController, c.Second);
        EXPECT_EQ(enemy.DirectController, c.Enemy);
        EXPECT_EQ(mates.DirectController, c.Mates);
        EXPECT_EQ(house.DirectController, -1);
    }
}

// The local player's frame carries the inputs (sender 0): they move the
// unit he steers, never one another player steers.
TEST_F(CommandEffectsTest, SteeringInputsMoveOnlyTheUnitTheSenderSteers)
{
    MakeLogic();
    GUnit& own = Make("units/Rifleman.unit", 0);
    own.DirectController = 0;
    EXPECT_TRUE(Apply(Cat({{5}, U16(own.WorldIdx), F32(1.0f), F32(-0.5f), F32(0.25f)})));
    EXPECT_EQ(own.Direct_Control_Forward, 1.0f);
    EXPECT_EQ(own.Direct_Control_Turn, -0.5f);
    EXPECT_EQ(own.Direct_Control_Strafe, 0.25f);

    GUnit& other = Make("units/Rifleman.unit", 1);
    other.DirectController = 1;
    other.Direct_Control_Forward = 0.5f;
    EXPECT_TRUE(Apply(Cat({{5}, U16(other.WorldIdx), F32(-1.0f), F32(1.0f), F32(1.0f)})));
    EXPECT_EQ(other.Direct_Control_Forward, 0.5f);
    EXPECT_EQ(other.Direct_Control_Turn, 0.0f);
    EXPECT_EQ(other.Direct_Control_Strafe, 0.0f);
    // An index past the units is read whole.
    EXPECT_TRUE(Apply(Cat({{5}, U16(999), F32(0.0f), F32(0.0f), F32(0.0f)})));
}

// A player who leaves the game stops the unit he was steering: it would
// otherwise drive on with his last inputs on every peer.
TEST_F(CommandEffectsTest, ALeaverStopsTheUnitHeSteered)
{
    MakeLogic();
    GUnit& steered = Make("units/Rifleman.unit", 1);
    GUnit& mates = Make("units/Rifleman.unit", 2);
    steered.DirectController = 1;
    mates.DirectController = 2;
    for (GUnit* unit : {&steered, &mates})
    {
        unit->Direct_Control_Forward = 1.0f;
        unit->Direct_Control_Turn = -0.5f;
        unit->Direct_Control_Strafe = 0.25f;
    }
    Logic->OnPlayerLeft(1);
    EXPECT_EQ(steered.Direct_Control_Forward, 0.0f);
    EXPECT_EQ(steered.Direct_Control_Turn, 0.0f);
    EXPECT_EQ(steered.Direct_Control_Strafe, 0.0f);
    EXPECT_EQ(mates.Direct_Control_Forward, 1.0f);
    EXPECT_EQ(World().GetPlayer(1).SharedControl, 1);
}

// A peer names units by index: it marks, orders and switches only units it
// may command, whatever else its frame names, and also while this machine
// shows the whole map (where its own view may select any unit). A mark left
// on a unit that is no longer the sender's to command (here set by hand)
// orders nothing.
TEST_F(CommandEffectsTest, ASenderMarksOrdersAndSwitchesOnlyUnitsItMayCommand)
{
    MakeLogic();
    GWorld& world = World();
    world.RevealAll = true;
    for (int32 p : {0, 1})
    {
        world.GetPlayer(p).ControllerType = CONTROLLER_HUMAN;
        world.GetPlayer(p).Team = p + 1;
    }
    GUnit& own = Make("units/Rifleman.unit", 0);
    GUnit& foreign = Make("units/Rifleman.unit", 1);
    GUnit& marked = Make("units/Rifleman.unit", 1);
    GUnit& nobodys = Make("units/Rifleman.unit", 0);
    nobodys.Player = -1;
    const std::vector<uint8> end = {0xFF, 0xFF};
    const std::vector<uint8> holdFire = {1, uint8(TARGET_TASK_HOLDFIRE_ON), 0};
    const std::vector<uint8> smokeOn = Cat({{14}, U32(23), {1}, U16(own.WorldIdx), U16(foreign.WorldIdx),
                                            U16(nobodys.WorldIdx), end});
    const std::vector<uint8> formation = Cat({{13}, U32(0), F32(0.0f), U16(foreign.WorldIdx), end});
    EXPECT_TRUE(Apply(Cat({{2}, U16(own.WorldIdx), {2}, U16(foreign.WorldIdx), {2}, U16(nobodys.WorldIdx)})));
    EXPECT_EQ(own.SyncedSelection, 1u);
    EXPECT_EQ(foreign.SyncedSelection, 0u);
    EXPECT_EQ(nobodys.SyncedSelection, 0u);
    marked.SyncedSelection = 1u;
    EXPECT_TRUE(Apply(Cat({holdFire, smokeOn, formation})));
    EXPECT_TRUE(own.HoldFire);
    EXPECT_TRUE(own.SmokeAutoCast);
    for (GUnit* unit : {&foreign, &marked, &nobodys})
    {
        SCOPED_TRACE(unit->WorldIdx);
        EXPECT_FALSE(unit->HoldFire);
        EXPECT_FALSE(unit->SmokeAutoCast);
        EXPECT_EQ(unit->PrimaryTarget, nullptr);
        EXPECT_EQ(unit->NextCurrentTarget, nullptr);
    }
    // A mark may always be dropped.
    EXPECT_TRUE(Apply(Cat({{3}, U16(marked.WorldIdx)})));
    EXPECT_EQ(marked.SyncedSelection, 0u);
}

TEST_F(CommandEffectsTest, UnitOptionsSwitchTheListedUnitsOnly)
{
    MakeLogic();
    GUnit& listed = Make("units/Rifleman.unit", 0);
    GUnit& other = Make("units/Rifleman.unit", 0);
    auto option = [&](uint32 number, uint8 on, std::vector<int32> units) {
        std::vector<uint8> bytes = Cat({{14}, U32(number), {on}});
        for (int32 unit : units)
            bytes = Cat({bytes, U16(unit)});
        return Cat({bytes, {0xFF, 0xFF}});
    };
    struct Case
    {
        const char* What;
        std::vector<uint8> Bytes;
        bool Listed, Other; // smoke screen switches afterwards
    };
    const Case cases[] = {
        {"smoke on", option(23, 1, {listed.WorldIdx, 999}), true, false},
        {"an option without an effect", option(11, 0, {listed.WorldIdx, other.WorldIdx}), true, false},
        {"an option past the table", option(77, 0, {listed.WorldIdx}), true, false},
        {"a gunner type the riflemen lack", option(25, 0, {listed.WorldIdx}), true, false},
        {"smoke off", option(23, 0, {listed.WorldIdx}), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        EXPECT_TRUE(Apply(c.Bytes));
        EXPECT_EQ(listed.SmokeAutoCast, c.Listed);
        EXPECT_EQ(other.SmokeAutoCast, c.Other);
    }
}

TEST_F(CommandEffectsTest, HeroSkillsFollowTheirBranchPointsAndLevel)
{
    MakeLogic();
    auto& hero = dynamic_cast<GInfantryUnit&>(Make("units/Hero.unit", 0));
    auto& soldier = dynamic_cast<GInfantryUnit&>(Make("units/Rifleman.unit", 0));
    ASSERT_EQ(hero.Skills.Branches.GetCount(), 2);
    hero.SkillPoints = 3;
    hero.Skills.Branches[1].Skills[1].MinimumHeroLevel = 99;
    auto learn = [](int32 unit, uint32 skill) { return Cat({{11}, U32(uint32(unit)), U32(skill)}); };
    struct Case
    {
        const char* What;
        std::vector<uint8> Bytes;
        int32 Points; // left afterwards
    };
    const Case cases[] = {
        {"position 1 before position 0", learn(hero.WorldIdx, 1), 3},
        {"branch 0, position 0", learn(hero.WorldIdx, 0), 2},
        {"the same skill again", learn(hero.WorldIdx, 0), 2},
        {"branch 1, position 0", learn(hero.WorldIdx, 3), 1},
        {"a level above the hero's", learn(hero.WorldIdx, 4), 1},
        {"a branch the tree lacks", learn(hero.WorldIdx, 6), 1},
        {"a soldier who is no hero", learn(soldier.WorldIdx, 0), 1},
        {"no unit", learn(999, 0), 1},
        {"branch 0, position 1", learn(hero.WorldIdx, 1), 0},
        {"no points left", learn(hero.WorldIdx, 2), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        EXPECT_TRUE(Apply(c.Bytes));
        EXPECT_EQ(hero.SkillPoints, c.Points);
    }
    EXPECT_TRUE(hero.Skills.Branches[0].Skills[0].Available);
    EXPECT_TRUE(hero.Skills.Branches[0].Skills[1].Available);
    EXPECT_FALSE(hero.Skills.Branches[0].Skills[2].Available);
    EXPECT_TRUE(hero.Skills.Branches[1].Skills[0].Available);
    EXPECT_FALSE(hero.Skills.Branches[1].Skills[1].Available);
}

TEST_F(CommandEffectsTest, UnitsOfTheSecondCooperativePlayerAreNamedInSinglePlayerOnly)
{
    WorldWithMap(8, 8);
    Make("units/Rifleman.unit", 7);
    Make("units/Hero.unit", 0);
    Make("units/Hero.unit", 7);
    const std::string line = "Unit units/Hero.unit with player 8 [reserved for cooperative game]";
    auto count = [](const std::string& log, const std::string& text) {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
    EXPECT_EQ(count(Log(), "with player 8 [reserved for cooperative game]"), 2);
    EXPECT_EQ(count(Log(), line), 1);
    // The units stay as they are.
    EXPECT_EQ(World().UnitHeap.GetUsedCount(), 3);
    Logic.reset();
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    Logic = std::make_unique<GGameLogic>(World(), &exchange, &Steps, &Presentation);
    EXPECT_EQ(count(Log(), "with player 8 [reserved for cooperative game]"), 2);
}
} // namespace
