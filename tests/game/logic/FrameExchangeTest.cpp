#include "LogicTestSupport.h"

namespace
{
TEST_F(LogicTest, LatencyThreeAppliesTheFirstFramesAtSixEightAndTen)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    exchange.SetLatency(3);
    GGameLogic& logic = MakeLogic(&exchange);
    // Logic frame at which each network frame was applied.
    std::vector<int32> appliedAt;
    for (int32 frame = 0; frame < 12; ++frame)
    {
        const int32 before = logic.GetProcessedFrames();
        logic.Update(50000);
        for (int32 n = before; n < logic.GetProcessedFrames(); ++n)
            appliedAt.push_back(frame);
    }
    EXPECT_EQ(appliedAt, (std::vector<int32>{6, 8, 10}));
    EXPECT_EQ(logic.GetFrame(), 12);
}

TEST_F(LogicTest, SinglePlayerAppliesItsFrameEveryLogicFrame)
{
    GGameLogic& logic = MakeLogic();
    for (int32 i = 0; i < 5; ++i)
        logic.Update(50000);
    EXPECT_EQ(logic.GetFrame(), 5);
    EXPECT_EQ(logic.GetProcessedFrames(), 5);
}

TEST_F(LogicTest, NetworkStepWaitsWhilePausedOrWithNobodyInPlay)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    GGameLogic& logic = MakeLogic(&exchange);
    logic.SetSpeed(0);
    EXPECT_FALSE(logic.RefreshNetwork());
    logic.SetSpeed(1);
    for (int32 p = 0; p < GGameLogic::kPlayerCount; ++p)
        World().GetPlayer(p).SlotState = 0;
    EXPECT_FALSE(logic.RefreshNetwork());
    EXPECT_TRUE(exchange.GetSentFrames().empty());
}

TEST_F(LogicTest, LeaversMoneyGoesToMatesAndATeamWithoutMatesLeaves)
{
    GLocalFrameExchange exchange(0);
    GGameLogic& logic = MakeLogic(&exchange);
    for (int32 p = 0; p < GGameLogic::kPlayerCount; ++p)
        World().GetPlayer(p).Team = 0;
    for (int32 p : {1, 2, 3, 4})
        World().GetPlayer(p).Team = 2;
    World().GetPlayer(1).Money = 100;
    logic.OnPlayerLeft(1);
    EXPECT_EQ(World().GetPlayer(1).Money, 1);
    EXPECT_EQ(World().GetPlayer(1).TotalGiven, 99);
    for (int32 p : {2, 3, 4})
        EXPECT_EQ(World().GetPlayer(p).Money, 33) << p;
    EXPECT_EQ(logic.Present[1], 0);
    EXPECT_EQ(logic.ShareVision[1], 1);

    World().GetPlayer(5).Team = 3;
    World().GetPlayer(6).Team = 3;
    logic.Present[6] = 0;
    World().GetPlayer(6).ControllerType = CONTROLLER_HUMAN;
    logic.OnPlayerLeft(5);
    EXPECT_EQ(World().GetPlayer(5).ControllerType, CONTROLLER_NONE);
    EXPECT_EQ(World().GetPlayer(6).ControllerType, CONTROLLER_NONE);
}

TEST_F(LogicTest, DisconnectedPeerIsTakenOutBeforeTheFrameIsApplied)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    exchange.SetLatency(0);
    GGameLogic& logic = MakeLogic(&exchange);
    exchange.Disconnect(1);
    logic.Update(50000);
    EXPECT_EQ(logic.Present[1], 0);
    EXPECT_EQ(logic.GetFrame(), 1);
}

TEST_F(LogicTest, LatencyCommandOnlyFromTheHostSlot)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    exchange.SetLatency(0);
    GGameLogic& logic = MakeLogic(&exchange);
    exchange.SetPeerCommands(1, 0, {12, 9});
    logic.Update(50000);
    EXPECT_EQ(exchange.GetLatency(), 0);
    logic.CmdSetNetworkLatency(4);
    logic.Update(50000);
    logic.Update(50000);
    EXPECT_EQ(exchange.GetLatency(), 4);
}
} // namespace
