// The world's services and logic-frame steps of a running game: what the
// game in a window and the headless runner install.

#include "LogicTestSupport.h"
#include "core/time/Timer.h"
#include "game/logic/frame/RunningGame.h"
#include "game/world/base/Player.h"

namespace
{
class RunningGameTest : public LogicTest
{
protected:
    void SetUp() override
    {
        LogicTest::SetUp();
        Kept = GTimerInstance;
        Timer = std::make_unique<GTimer>();
        Timer->StopTime();
        GTimerInstance = Timer.get();
    }
    void TearDown() override
    {
        LogicTest::TearDown();
        GTimerInstance = Kept;
    }
    GTimer* Kept = nullptr;
    std::unique_ptr<GTimer> Timer;
};

TEST_F(RunningGameTest, TheServicesAnswerFromTheGameWhileInstalledAndThenComeOff)
{
    GIWorldServices& before = GetWorldServices();
    {
        const GRunningGameServices services;
        GIWorldServices& installed = GetWorldServices();
        EXPECT_NE(&installed, &before);
        // The world loads before the logic exists.
        EXPECT_FALSE(installed.HasGameLogic());
        GGameLogic& logic = MakeLogic();
        EXPECT_TRUE(installed.HasGameLogic());
        EXPECT_FALSE(installed.IsMultiplayer());
        EXPECT_FALSE(installed.IsCircleBlocked(4.0f, 4.0f, 1.0f, 0xFFFF));
        EXPECT_EQ(installed.GetBuildingAt(4.0f, 4.0f), -1);
        GVector2 position;
        float heading = 0.0f;
        EXPECT_FALSE(installed.GetUnitPlacement(0, position, heading));

        // An income stamps the player's time (the view blinks the money);
        // nothing, or a player past the twelve, stamps nothing.
        Timer->AddOffset(7000000);
        const int64 now = Timer->GetTimeH();
        World().GetPlayer(2).AddMoney(5, 2);
        World().GetPlayer(3).AddMoney(0, 3);
        World().GetPlayer(4).AddMoney(5, 40);
        EXPECT_EQ(logic.LastIncomeTime[2], now);
        EXPECT_EQ(logic.LastIncomeTime[3], -10000);
        EXPECT_EQ(logic.LastIncomeTime[4], -10000);
        EXPECT_EQ(World().GetPlayer(2).Money, 5);
        Logic.reset();
    }
    EXPECT_EQ(&GetWorldServices(), &before);
}

TEST_F(RunningGameTest, TheGameStepsApplyTheFramesGraphAndGroundChanges)
{
    const GRunningGameServices services;
    MakeLogic();
    GGameLogicSteps steps(World());
    // A door or a destroyed building marks graph updates during the frame;
    // the frame's search-graph step applies them before the next one.
    World().SetUpdateFlags(0x1F);
    steps.Run(GILogicSteps::kSearchGraph, 5);
    EXPECT_EQ(World().GetUpdateFlags(), 0);
    // Steps the logic runs itself are left alone; the rest keep their
    // stand-in.
    for (const GILogicSteps::Step step : {GILogicSteps::kWeatherBlend, GILogicSteps::kGroundHeights,
                                          GILogicSteps::kGroundFlags, GILogicSteps::kSectorChanges,
                                          GILogicSteps::kMusicFade, GILogicSteps::kWires})
        steps.Run(step, 5);
    EXPECT_EQ(World().GetUpdateFlags(), 0);
}
} // namespace
