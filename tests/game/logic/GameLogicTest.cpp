/*
 * Tests the life of the single game logic and what its set-up derives from the world and the
 * exchange: start and exit points, player fields and the kind of game. A constructed logic
 * registers itself in g_GameLogic and its destruction clears that again, so a test must not build
 * one while another lives.
 */
#include <cstring>

#include "LogicTestSupport.h"

namespace
{
using LogicDeathTest = LogicTest;

TEST_F(LogicDeathTest, SecondGameLogicIsFatal)
{
    GGameLogic& logic = MakeLogic();
    (void)logic;
    // The statement runs in a child process, so the logic made above survives in this one.
    EXPECT_DEATH(GGameLogic(World(), nullptr, &Steps, nullptr), "Duplicate GameLogic creation");
}

TEST_F(LogicTest, NextMapCreatesANewGameLogic)
{
    MakeLogic();
    EXPECT_EQ(g_GameLogic, Logic.get());
    // The reset must come first: make_unique builds the new logic before the assignment would
    // destroy the old one, which would be a fatal duplicate.
    Logic.reset();
    EXPECT_EQ(g_GameLogic, nullptr);
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, nullptr);
    EXPECT_EQ(g_GameLogic, Logic.get());
}

void AddPath(GWorld& world, const char* name, float x, float z)
{
    const int node = world.PathNodes.Add();
    world.PathNodes[node].X = x;
    world.PathNodes[node].Z = z;
    const int path = world.Paths.Add();
    world.Paths[path].Name = name;
    world.Paths[path].Nodes.Add(node);
    world.Paths[path].NodeCount = 1;
    world.PathNodes[node].Path = path;
}

TEST_F(LogicTest, StartAndExitPointsByNameWithFallbacks)
{
    GWorld& world = WorldWithMap(8, 8);
    world.GetPlayer(0).StartSlot = -1; // looks for "Start 0"
    world.GetPlayer(1).StartSlot = 0;
    world.GetPlayer(2).StartSlot = 1;
    AddPath(world, "start 0", 10.0f, 20.0f);
    AddPath(world, "EXIT 0", 30.0f, 40.0f);
    AddPath(world, "Start 1", 50.0f, 60.0f);
    Logic = std::make_unique<GGameLogic>(world, nullptr, &Steps, nullptr);
    const GVector2 centre(float(world.GetWidth()) * 0.5f, float(world.GetHeight()) * 0.5f);
    struct Case
    {
        int32 Player;
        GVector2 Start, Exit;
    };
    // Names match regardless of case. Player 1 has "Start 1" but no exit path, so its exit is its
    // start; player 2 has neither and gets the map centre.
    const Case cases[] = {
        {0, {10.0f, 20.0f}, {30.0f, 40.0f}},
        {1, {50.0f, 60.0f}, {50.0f, 60.0f}},
        {2, centre, centre},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Player);
        EXPECT_EQ(Logic->GetStartPoint(c.Player).x, c.Start.x);
        EXPECT_EQ(Logic->GetStartPoint(c.Player).y, c.Start.y);
        EXPECT_EQ(Logic->GetExitPoint(c.Player).x, c.Exit.x);
        EXPECT_EQ(Logic->GetExitPoint(c.Player).y, c.Exit.y);
    }
}

TEST_F(LogicTest, CooperativeSetUpFromASlotAboveZero)
{
    GLocalFrameExchange exchange(3, true);
    exchange.AddScriptedPeer(0);
    exchange.AddScriptedPeer(7);
    GWorld& world = WorldWithMap(8, 8);
    // Set before the logic is built, because player 7, the local player of slot 3, is expected to
    // end up on this same team.
    world.GetPlayer(0).Team = 4;
    Logic = std::make_unique<GGameLogic>(world, &exchange, &Steps, nullptr);
    EXPECT_TRUE(Logic->IsMultiplayer());
    EXPECT_TRUE(Logic->IsCooperative());
    EXPECT_EQ(world.GetLocalPlayerField(), 7);
    for (int32 p = 8; p < 12; ++p)
        EXPECT_EQ(world.GetPlayer(p).SlotState, 0) << p;
    EXPECT_EQ(world.GetPlayer(7).Team, 4);
    EXPECT_EQ(world.GetPlayer(7).ControllerType, CONTROLLER_HUMAN);
    EXPECT_EQ(world.GetPlayer(0).Race, 1);
}

TEST_F(LogicTest, NotInTheGameMeansSinglePlayer)
{
    GLocalFrameExchange exchange(0);
    // An exchange alone does not make a network game: the local slot must be in it.
    exchange.Disconnect(0);
    GGameLogic& logic = MakeLogic(&exchange);
    EXPECT_FALSE(logic.IsMultiplayer());
    EXPECT_FALSE(logic.IsCooperative());
}
} // namespace
